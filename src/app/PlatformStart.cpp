#include "app/PlatformStart.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

namespace {

struct HeldMessage {
    QtMsgType type;
    QByteArray category;
    QString text;
};

QList<HeldMessage>& heldMessages()
{
    static QList<HeldMessage> messages;
    return messages;
}

// Qt's own output, or whatever handler was in place before the guard.
QtMessageHandler& handlerBeforeGuard()
{
    static QtMessageHandler handler = nullptr;
    return handler;
}

void passOn(const HeldMessage& message)
{
    const QMessageLogContext context(nullptr, 0, nullptr, message.category.constData());
    handlerBeforeGuard()(message.type, context, message.text);
}

void holdOrGiveUp(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (type == QtFatalMsg) {
        // Qt would abort next; end here, without a core dump. What Qt said on
        // the way is its reason (which display, which plugin): it follows our
        // line, as Qt prints it, the fatal text as an error of its own.
        std::fprintf(stderr, "%s\n", NoDisplayMessage());
        std::fflush(stderr);
        for (const HeldMessage& message : std::as_const(heldMessages()))
            passOn(message);
        passOn({QtCriticalMsg, QByteArray(context.category), text});
        std::fflush(stderr);
        std::_Exit(1);
    }
    heldMessages().append({type, QByteArray(context.category), text});
}

} // namespace

const char* NoDisplayMessage()
{
    return "zelmarfocus: no display found (no X display or Wayland compositor could be reached); start it on "
           "a "
           "desktop.";
}

namespace {

bool xDisplayNamed()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY");
}

// The compositor's socket, where the Wayland library will look for it. Checked
// here because that library complains on its own (past Qt) when it finds none.
bool waylandCompositorThere()
{
    if (!qEnvironmentVariableIsEmpty("WAYLAND_SOCKET")) return true; // handed over by the launcher
    QString socket = qEnvironmentVariable("WAYLAND_DISPLAY", QStringLiteral("wayland-0"));
    if (!QDir::isAbsolutePath(socket)) {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (runtime.isEmpty()) return false;
        socket = runtime + QLatin1Char('/') + socket;
    }
    return QFileInfo(socket).exists();
}

// Whether the platform plugin of this name has something to talk to; plugins
// other than X and Wayland (offscreen, vnc, eglfs, ...) are left to Qt.
bool platformReachable(const QString& entry)
{
    const QString name = entry.section(QLatin1Char(':'), 0, 0).trimmed();
    if (name == QLatin1String("xcb")) return xDisplayNamed();
    if (name.startsWith(QLatin1String("wayland"))) return waylandCompositorThere();
    return true;
}

} // namespace

bool ChooseDisplayPlatform()
{
    const QString named = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (named.isEmpty()) {
        if (xDisplayNamed()) return true; // Qt's own choice, X or the session's Wayland
        if (!waylandCompositorThere()) return false;
        qputenv("QT_QPA_PLATFORM", "wayland");
        return true;
    }
    // Only the platforms of the user's list that can start, in the user's order.
    QStringList reachable;
    for (const QString& entry : named.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        if (platformReachable(entry)) reachable.append(entry);
    }
    if (reachable.isEmpty()) return false;
    qputenv("QT_QPA_PLATFORM", reachable.join(QLatin1Char(';')).toLocal8Bit());
    return true;
}

PlatformStartGuard::PlatformStartGuard()
    : m_previous(qInstallMessageHandler(holdOrGiveUp))
{
    handlerBeforeGuard() = m_previous;
}

PlatformStartGuard::~PlatformStartGuard()
{
    qInstallMessageHandler(m_previous);
    for (const HeldMessage& message : std::as_const(heldMessages()))
        passOn(message);
    heldMessages().clear();
}
