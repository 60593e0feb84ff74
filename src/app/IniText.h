#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// The settings file's INI text, read as Qt's QSettings reads it and changed
// line by line: a key that is not changed keeps its bytes exactly, comments,
// other groups and bytes that are not UTF-8 included.

// Section name -> key -> text (a file has a group or two: a map of them is
// cheaper to make and to walk than a hash). A value that Qt reads as a list
// (unquoted commas) comes back as it stands in the file where that gives the
// same items. A line whose quotes do not close is left out, and so are comments.
using IniValues = QMap<QString, QMap<QString, QString>>;
IniValues ReadIniValues(const QByteArray& text);

// The text with the keys of the section set to these values: each key's last
// line is replaced in place, a key not there yet goes at the end of the
// section's last group, and a section not there yet at the end of the text.
// Every other byte stays as it is.
QByteArray IniWithValues(const QByteArray& text, const QString& section,
                         const QMap<QString, QString>& values);

// "key=value" as QSettings writes a text value.
QByteArray IniLine(const QString& key, const QString& value);
