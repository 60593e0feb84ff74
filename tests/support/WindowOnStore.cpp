/*
 * Builds the window on a settings folder with a fake port and reads back what it shows.
 * StartOnStore adds a recorder and loads the window; StartAndCloseOnStore then collects the shown
 * values, closes the window and copies the messages last, so those raised by closing are included.
 */
#include "support/WindowOnStore.h"

#include "support/FakeCommPort.h"

#include "app/SettingsStore.h"
#include "core/TextConversions.h"

#include <QLineEdit>

std::unique_ptr<ZelmarFocus> WindowOnStore(const QString& configFolder, std::unique_ptr<MessageBox> messages)
{
    ZelmarFocusServices services;
    services.commPort = std::make_unique<FakeCommPort>();
    services.settings = std::make_unique<UserSettingsStore>(configFolder, QStringLiteral("ZelmarFocus"));
    services.messages = std::move(messages);
    return std::make_unique<ZelmarFocus>(std::move(services));
}

StartedWindow StartOnStore(const QString& configFolder)
{
    auto recorder = std::make_unique<RecordingMessageBox>();
    StartedWindow started;
    // Taken before the move; the pointer is valid only as long as the recorder's new owner keeps
    // it.
    started.messages = recorder.get();
    started.window = WindowOnStore(configFolder, std::move(recorder));
    started.window->Load();
    return started;
}

QString ShownForSetting(const ZelmarFocus& w, const QString& key)
{
    if (key == "Port") return IntegerToText(w.state().PortNumber);
    if (key == "PollTime") return w.txtPollTime->text();
    if (key == "Offset") return SingleToText(w.state().ZeroOffset);
    // The last digit is a row counted from 1: "Note3" gives index 2.
    const int row = key.right(1).toInt() - 1;
    // Must come before the "Setpoint" test, which "SetpointValue1" would match as well.
    if (key.startsWith("SetpointValue")) return SingleToText(w.state().SetpointValue[row]);
    if (key.startsWith("Setpoint")) return w.txtSetpoint[row]->text();
    if (key.startsWith("Note")) return w.txtNote[row]->text();
    return {};
}

StoreRun StartAndCloseOnStore(const QString& configFolder, const QStringList& keys)
{
    const StartedWindow started = StartOnStore(configFolder);
    StoreRun run;
    for (const QString& key : keys)
        run.shown.insert(key, ShownForSetting(*started.window, key));
    started.window->close();
    run.messages = started.messages->shown;
    return run;
}
