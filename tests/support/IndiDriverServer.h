#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTcpSocket>
#include <QTemporaryDir>

// The INDI driver indi_zelmarfocus under its own indiserver on a free port,
// as a user runs it beside the window, driven with INDI's own command-line
// tools; every message the server sends to a client is kept.
class IndiDriverServer {
public:
    IndiDriverServer();
    ~IndiDriverServer();

    // Whether the server listens and the driver has defined its connection.
    bool isReady() const { return m_ready; }
    qint64 serverPid() const { return m_server.processId(); }

    // Sets DEVICE_PORT to the path and asks the driver to connect or disconnect.
    bool setPort(const QString& path);
    bool connectLine();
    bool disconnectLine();
    // An element or attribute (_STATE) of a property of the device, "" when
    // there is none.
    QString property(const QString& nameAndElement);

    // Everything the server sent to the watching client so far.
    QByteArray messages();

    // Ends the server and its driver; what they wrote on their error output,
    // a sanitizer's findings in the driver included.
    QByteArray stop();

private:
    bool setProperty(const QString& assignment);
    bool start();

    QTemporaryDir m_home;
    QProcess m_server;
    QTcpSocket m_watcher;
    QByteArray m_received;
    quint16 m_port = 0;
    bool m_ready = false;
};
