#pragma once

#include "support/RecordingMessageBox.h"

#include "app/ZelmarFocus.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>

// The window on the real settings store in `configFolder` (the file
// <configFolder>/ZelmarFocus/ZelmarFocus.conf), on a fake port; without a
// message box it shows the real one. Not loaded yet.
std::unique_ptr<ZelmarFocus> WindowOnStore(const QString& configFolder, std::unique_ptr<MessageBox> messages);

// The same with a recorder for its messages, loaded.
struct StartedWindow {
    std::unique_ptr<ZelmarFocus> window;
    RecordingMessageBox* messages = nullptr;
};
StartedWindow StartOnStore(const QString& configFolder);

// What the window shows for a settings key after start-up.
QString ShownForSetting(const ZelmarFocus& w, const QString& key);

// One start and close: the keys as the window showed them, and every message.
struct StoreRun {
    QStringList messages;
    QMap<QString, QString> shown;
};
StoreRun StartAndCloseOnStore(const QString& configFolder, const QStringList& keys);
