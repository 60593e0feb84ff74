// focuser-sim: the simulated readout unit as a program of its own. It prints the
// path of its end of the line and answers queries until it is stopped.
#include "FocuserSimulator.h"
#include "HandOnKnob.h"
#include "core/ProgramCommandLine.h"
#include "core/SignalPipe.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <cstdio>
#include <ctime>
#include <memory>
#include <unistd.h>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("focuser-sim"));
    QCoreApplication::setApplicationVersion(QStringLiteral(ZELMAR_VERSION));
    ProgramCommandLine commandLine(QStringLiteral("focuser-sim"),
                                   QStringLiteral("Simulated focuser readout unit on a pseudo-terminal."));
    QCommandLineParser& parser = commandLine.parser();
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
    const QCommandLineOption hand(QStringLiteral("hand"),
                                  QStringLiteral("Read positions from standard input, one a line, as a hand "
                                                 "turning the knob."));
    parser.addOptions({position, step, delay, echo, link, times, garbage, hand});
    // As the program it plays with: one line and status 2 for what it does not know.
    if (const std::optional<int> status = commandLine.answer(QCoreApplication::arguments())) return *status;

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
    std::unique_ptr<HandOnKnob> knob;
    if (parser.isSet(hand))
        knob = std::make_unique<HandOnKnob>(STDIN_FILENO, [&unit](double to) { unit.setPosition(to); });
    // SIGUSR1 makes the unit fall silent and SIGUSR2 makes it answer again, so
    // that a test in another process can switch the unit off and on behind its
    // line. A signal arrives when it arrives: the line on standard output says
    // when the switch holds, for a test that acts on it at once.
    const SignalPipe signalSwitch({SIGUSR1, SIGUSR2});
    QObject::connect(&signalSwitch, &SignalPipe::received, &unit, [&unit](int signalNumber) {
        unit.setSilent(signalNumber == SIGUSR1);
        std::printf("%s\n", signalNumber == SIGUSR1 ? "silent" : "answering");
        std::fflush(stdout);
    });
    std::printf("%s\n", qPrintable(unit.devicePath()));
    std::fflush(stdout);
    return QCoreApplication::exec();
}
