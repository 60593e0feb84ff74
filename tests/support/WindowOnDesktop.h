#pragma once

#include "FocuserSimulator.h"
#include "app/ZelmarFocus.h"

#include <QMap>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

class QAbstractButton;
class QMessageBox;
class SerialCommPort;

// The real window as a user meets it on a desktop: shown and active, the real
// serial layer with "COM 1" linked to the simulated unit on a pty, the real
// settings store in a throwaway config folder, the real night colour library
// and the real modal message box.
class WindowOnDesktop {
public:
    struct Options {
        QMap<QString, QString> settings; // keys of section "User" stored before start-up
        QStringList lockFolders; // where other programs' lock files are looked for; the system's when empty
        QString com1Target;      // what "COM 1" links to; the simulated unit when empty
    };

    WindowOnDesktop();
    explicit WindowOnDesktop(Options options);
    ~WindowOnDesktop();

    ZelmarFocus& operator*() const { return *window; }
    ZelmarFocus* operator->() const { return window.get(); }

    // Shows the window and waits until it has the keyboard.
    bool showActive();
    // A click of the mouse on the tab's caption.
    void clickTab(int index);
    void click(QAbstractButton* button);
    // Presses the button and waits for the modal box it opens; `whileOpen` runs
    // with the box shown, then the box is closed with its OK button. False when
    // no box came.
    bool clickIntoBox(QAbstractButton* button, const std::function<void(QMessageBox&)>& whileOpen);
    // The same for the window's close button (shut-down).
    bool closeIntoBox(const std::function<void(QMessageBox&)>& whileOpen);
    QString storedSetting(const QString& key) const;
    QString settingsFile() const;

    FocuserSimulator unit;
    QTemporaryDir config;
    SerialCommPort* port = nullptr;
    std::unique_ptr<ZelmarFocus> window;

private:
    bool intoBox(const std::function<void()>& action, const std::function<void(QMessageBox&)>& whileOpen);
};

// Generous: the machines are shared and busy.
constexpr int kDesktopTimeout = 20000;
