// focuser-sim: the simulated readout unit as a program of its own. It prints the
// path of its end of the line and answers queries until it is stopped.
#include "FocuserSimulator.h"
#include "UnitSignals.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <ctime>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("focuser-sim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ZELMAR_VERSION));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Simulated focuser readout unit on a pseudo-terminal."));
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Displays help on commandline options."));
    parser.addOption(help);
    const QCommandLineOption version = parser.addVersionOption();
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
    const QCommandLineOption times(QStringLiteral("times"),
                                   QStringLiteral("Print \"query\" and the monotonic clock in nanoseconds "
                                                  "when each query arrives."));
    const QCommandLineOption garbage(
        QStringLiteral("garbage"), QStringLiteral("Answer with garbage instead of the position, a different "
                                                  "kind each time."));
    parser.addOptions({position, step, delay, echo, link, times, garbage});
    // As the program it plays with: one line and status 2 for what it does not know.
    const auto refuse = [](const QString& why) {
        std::fprintf(stderr, "focuser-sim: %s Try 'focuser-sim --help'.\n", qPrintable(why));
        return 2;
    };
    if (!parser.parse(QCoreApplication::arguments())) return refuse(parser.errorText());
    if (parser.isSet(help)) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("focuser-sim %s\n", qPrintable(QCoreApplication::applicationVersion()));
        return 0;
    }
    if (!parser.positionalArguments().isEmpty())
        return refuse(
            QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().constFirst()));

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
    if (parser.isSet(garbage)) {
        // Texts that hold no position, each in its own way: letters, a bare CR,
        // bytes no terminal prints, a number beyond any float, a piece without CR
        // that runs into the next one, an echo, a line longer than any reply.
        static const QList<QByteArray> kinds = {
            "ERR\r",
            "\r",
            QByteArray("\x01\xfe\xff\x7f\x00\r", 6),
            "1e99\r",
            "12.3",
            "?\r",
            QByteArray(300, '#') + '\r',
        };
        QObject::connect(&unit, &FocuserSimulator::queryReceived, [&unit, next = 0]() mutable {
            unit.setGarbage(kinds[next]);
            next = (next + 1) % kinds.size();
        });
    }
    if (parser.isSet(times)) {
        // The same clock as QElapsedTimer, so another process can set the
        // query's arrival against its own readings.
        QObject::connect(&unit, &FocuserSimulator::queryReceived, [] {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            std::printf("query %lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
            std::fflush(stdout);
        });
    }
    const UnitSignals signalSwitch(&unit);
    std::printf("%s\n", qPrintable(unit.devicePath()));
    std::fflush(stdout);
    return QCoreApplication::exec();
}
