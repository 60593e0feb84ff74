#include "app/CommandLine.h"
#include "app/ApplicationIdentity.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

std::optional<int> AnswerCommandLine(int argc, char* argv[])
{
    // Started from the menu there is nothing to read: no need for even a core application.
    if (argc <= 1) return std::nullopt;

    // Qt's parser wants an application object for the program's name; a core one
    // opens no display, so --help works on a bare console.
    QCoreApplication core(argc, argv);
    SetApplicationIdentity();
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Shows the position of a telescope focuser's digital readout on a serial port.\n"
                       "Settings: ~/.config/ZelmarFocus/ZelmarFocus.conf. See zelmarfocus(1)."));
    // "-platform" is one unknown option, not the letters p, l, a, ...
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Displays help on commandline options."));
    parser.addOption(help);
    const QCommandLineOption version = parser.addVersionOption();

    const auto refuse = [](const QString& why) {
        std::fprintf(stderr, "zelmarfocus: %s Try 'zelmarfocus --help'.\n", qPrintable(why));
        return 2;
    };
    if (!parser.parse(QCoreApplication::arguments())) return refuse(parser.errorText());
    if (parser.isSet(help)) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("%s %s\n", qPrintable(QCoreApplication::applicationName()),
                    qPrintable(QCoreApplication::applicationVersion()));
        return 0;
    }
    if (!parser.positionalArguments().isEmpty())
        return refuse(
            QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().constFirst()));
    return std::nullopt;
}
