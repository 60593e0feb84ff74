// focuser-sim: the simulated readout unit as a program of its own. It prints the
// path of its end of the line and answers queries until it is stopped.
#include "FocuserSimulator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("focuser-sim"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Simulated focuser readout unit on a pseudo-terminal."));
    parser.addHelpOption();
    const QCommandLineOption position({QStringLiteral("p"), QStringLiteral("position")},
                                      QStringLiteral("Starting position."), QStringLiteral("value"),
                                      QStringLiteral("12.345"));
    const QCommandLineOption step({QStringLiteral("s"), QStringLiteral("step")},
                                  QStringLiteral("How far the focuser moves after each answer."),
                                  QStringLiteral("value"), QStringLiteral("0"));
    const QCommandLineOption delay({QStringLiteral("d"), QStringLiteral("delay")},
                                   QStringLiteral("Milliseconds before each answer."), QStringLiteral("ms"),
                                   QStringLiteral("0"));
    const QCommandLineOption echo(QStringLiteral("echo"),
                                  QStringLiteral("Echo each query before the answer."));
    const QCommandLineOption link({QStringLiteral("l"), QStringLiteral("link")},
                                  QStringLiteral("Also make a symbolic link at this path to the line."),
                                  QStringLiteral("path"));
    parser.addOptions({position, step, delay, echo, link});
    parser.process(app);

    FocuserSimulator unit;
    if (!unit.isValid()) {
        std::fprintf(stderr, "focuser-sim: cannot open a pseudo-terminal\n");
        return 1;
    }
    unit.setPosition(parser.value(position).toDouble());
    unit.setStep(parser.value(step).toDouble());
    unit.setReplyDelay(parser.value(delay).toInt());
    unit.setEcho(parser.isSet(echo));
    if (parser.isSet(link)) {
        const QString path = parser.value(link);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile::remove(path);
        if (!QFile::link(unit.devicePath(), path)) {
            std::fprintf(stderr, "focuser-sim: cannot make the link %s\n", qPrintable(path));
            return 1;
        }
    }
    std::printf("%s\n", qPrintable(unit.devicePath()));
    std::fflush(stdout);
    return QCoreApplication::exec();
}
