#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QSocketNotifier;

// One running program per settings file: two would each write their own
// settings at the end, and the last to close would undo the other's changes.
//
// The first start holds an flock() on the settings folder itself, and on the
// marker file in it that earlier versions lock, for as long as it runs; the
// kernel drops them when the process ends however it ends, so nothing left by
// a crash stops a start, and nothing put at the marker's name lets a second
// one in. The holder listens on a socket in the user's own runtime folder
// ($XDG_RUNTIME_DIR, mode 0700), where no other user can put one first; a
// later start connects there, which brings the running window to the front.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    // The folder that holds the settings file (<config>/ZelmarFocus).
    explicit SingleInstance(const QByteArray& settingsFolder, QObject* parent = nullptr);
    explicit SingleInstance(const QString& settingsFolder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // No other program runs with these settings.
    bool isFirst() const { return m_first; }

    // Asks the running program to show its window; false when it did not answer.
    bool bringRunningToFront(int timeoutMs) const;

signals:
    // A later start asked for the window.
    void activationRequested();

private:
    void listen();

    QByteArray m_socketPath; // empty without a usable runtime folder
    int m_markerLock = -1;
    int m_folderLock = -1;
    int m_server = -1;
    bool m_first = true;
    QSocketNotifier* m_notifier = nullptr;
};
