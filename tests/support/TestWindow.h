#pragma once

#include "FakeCommPort.h"
#include "FakeSerialDevices.h"
#include "RecordingMessageBox.h"
#include "app/SettingsStore.h"
#include "app/ZelmarFocus.h"

#include <QMap>
#include <QTemporaryDir>

#include <memory>

class CommPort;
class NightColorLibrary;

// The real window with a fake or real serial port, the message recorder and
// the real settings store in a throwaway config folder.
class TestWindow {
public:
    struct Options {
        QMap<QString, QString> settings;    // keys of section "User" stored before start-up
        std::unique_ptr<CommPort> commPort; // a FakeCommPort when empty
        std::unique_ptr<NightColorLibrary> nightColors;
        std::unique_ptr<SerialDeviceList> serialDevices; // a FakeSerialDevices with none when empty
        bool load = true;
    };

    TestWindow();
    explicit TestWindow(Options options);
    ~TestWindow();

    ZelmarFocus& operator*() const { return *window; }
    ZelmarFocus* operator->() const { return window.get(); }

    // A key as the store now holds it (after a close, what shut-down wrote).
    QString storedSetting(const QString& key) const;
    bool hasStoredSetting(const QString& key) const;
    QString settingsFile() const;
    QString configFolder() const { return config.path(); }

    // Starts a second run on the same config folder, as the next start would,
    // on a fresh fake port (nextPort).
    std::unique_ptr<ZelmarFocus> restart();

    QTemporaryDir config;
    FakeCommPort* port = nullptr;     // null when a real port was given
    FakeCommPort* nextPort = nullptr; // the port of the last restart()
    RecordingMessageBox* messages = nullptr;
    FakeSerialDevices* devices = nullptr; // null when a device list was given
    std::unique_ptr<ZelmarFocus> window;

private:
    std::unique_ptr<ZelmarFocus> makeWindow(std::unique_ptr<CommPort> commPort,
                                            std::unique_ptr<MessageBox> messageBox,
                                            std::unique_ptr<NightColorLibrary> nightColors,
                                            std::unique_ptr<SerialDeviceList> serialDevices = {}) const;
};
