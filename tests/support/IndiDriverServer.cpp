#include "IndiDriverServer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QTcpServer>
#include <QTest>

#include <optional>

namespace {
// Generous: the machines are shared and busy.
constexpr int kTimeout = 20000;
const QString kDevice = QStringLiteral("ZelmarFocus");

quint16 freePort()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost) ? probe.serverPort() : 0;
}

// What the tool printed; nothing when it failed.
std::optional<QString> runTool(const QString& tool, const QStringList& arguments)
{
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForFinished(kTimeout) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}
} // namespace

IndiDriverServer::IndiDriverServer()
{
    // The driver keeps its configuration under $HOME/.indi: a fresh one here.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), m_home.path());
    environment.insert(QStringLiteral("PATH"), QCoreApplication::applicationDirPath() + QLatin1Char(':') +
                                                   environment.value(QStringLiteral("PATH")));
    m_server.setProcessEnvironment(environment);
    // Kept apart from the test's own output: each finished client is logged there.
    m_server.setStandardOutputFile(m_home.filePath(QStringLiteral("server.log")));
    m_server.setStandardErrorFile(m_home.filePath(QStringLiteral("server.log")), QIODevice::Append);
    QObject::connect(&m_watcher, &QTcpSocket::readyRead, [this] { m_received += m_watcher.readAll(); });
    // Another run may take the free port first: a few tries.
    for (int attempt = 0; attempt < 5 && !m_ready; ++attempt)
        m_ready = start();
}

IndiDriverServer::~IndiDriverServer()
{
    stop();
}

QByteArray IndiDriverServer::stop()
{
    m_watcher.abort();
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(kTimeout)) m_server.kill();
        m_server.waitForFinished();
    }
    QFile log(m_home.filePath(QStringLiteral("server.log")));
    return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
}

bool IndiDriverServer::start()
{
    m_server.kill();
    m_server.waitForFinished();
    m_port = freePort();
    if (m_port == 0) return false;
    // The local socket too is one per server: two servers on one name refuse each other.
    m_server.start(QStringLiteral("indiserver"),
                   {QStringLiteral("-p"), QString::number(m_port), QStringLiteral("-u"),
                    m_home.filePath(QStringLiteral("indiserver.socket")), QStringLiteral("-r"),
                    QStringLiteral("0"), QStringLiteral("indi_zelmarfocus")});
    if (!m_server.waitForStarted(kTimeout)) return false;
    const QDeadlineTimer deadline(kTimeout);
    while (m_watcher.state() != QAbstractSocket::ConnectedState) {
        if (deadline.hasExpired() || m_server.state() != QProcess::Running) return false;
        m_watcher.abort();
        m_watcher.connectToHost(QHostAddress::LocalHost, m_port);
        if (!m_watcher.waitForConnected(1000)) QTest::qWait(100);
    }
    m_watcher.write("<getProperties version=\"1.7\"/>\n");
    while (property(QStringLiteral("DEVICE_PORT.PORT")).isEmpty()) {
        if (deadline.hasExpired()) return false;
        QTest::qWait(100);
    }
    return true;
}

bool IndiDriverServer::setProperty(const QString& assignment)
{
    return runTool(QStringLiteral("indi_setprop"),
                   {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                    QString::number(m_port), QStringLiteral("-t"), QStringLiteral("3"),
                    kDevice + QLatin1Char('.') + assignment})
        .has_value();
}

bool IndiDriverServer::setPort(const QString& path)
{
    return setProperty(QStringLiteral("DEVICE_PORT.PORT=") + path);
}

bool IndiDriverServer::connectLine()
{
    return setProperty(QStringLiteral("CONNECTION.CONNECT=On"));
}

bool IndiDriverServer::disconnectLine()
{
    return setProperty(QStringLiteral("CONNECTION.DISCONNECT=On"));
}

QString IndiDriverServer::property(const QString& nameAndElement)
{
    return runTool(QStringLiteral("indi_getprop"),
                   {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                    QString::number(m_port), QStringLiteral("-t"), QStringLiteral("3"), QStringLiteral("-1"),
                    kDevice + QLatin1Char('.') + nameAndElement})
        .value_or(QString());
}

QByteArray IndiDriverServer::messages()
{
    QCoreApplication::processEvents();
    return m_received;
}
