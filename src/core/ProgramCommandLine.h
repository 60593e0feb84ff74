#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <optional>

// What every program of the project answers alike on its command line, before
// it does any work: -h/--help, --version ("<application name> <version>"), and
// one line on standard error with status 2 for an option or argument it does
// not know. A program adds its own options to parser() before answer().
class ProgramCommandLine {
public:
    // The window and the simulator also take -v, as Qt's own programs do; the
    // bridge leaves single letters to options of its own.
    enum class VersionNames { ShortAndLong, LongOnly };

    ProgramCommandLine(QString command, const QString& description,
                       VersionNames versionNames = VersionNames::ShortAndLong);

    QCommandLineParser& parser() { return m_parser; }

    // The exit status when the program ends here, nothing when it goes on.
    std::optional<int> answer(const QStringList& arguments);

    // "<command>: <why> Try '<command> --help'." on standard error; returns 2.
    int refuse(const QString& why) const;

private:
    QString m_command;
    QCommandLineParser m_parser;
    QCommandLineOption m_help;
    QCommandLineOption m_version;
};
