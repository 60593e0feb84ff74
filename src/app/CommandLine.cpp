#include "app/CommandLine.h"
#include "app/ApplicationIdentity.h"
#include "core/ProgramCommandLine.h"

#include <QCoreApplication>

std::optional<int> AnswerCommandLine(int argc, char* argv[])
{
    // Started from the menu there is nothing to read: no need for even a core application.
    if (argc <= 1) return std::nullopt;

    // Qt's parser wants an application object for the program's name; a core one
    // opens no display, so --help works on a bare console.
    QCoreApplication core(argc, argv);
    SetApplicationIdentity();
    ProgramCommandLine commandLine(
        QStringLiteral("zelmarfocus"),
        QStringLiteral("Shows the position of a telescope focuser's digital readout on a serial port.\n"
                       "Settings: ~/.config/ZelmarFocus/ZelmarFocus.conf. See zelmarfocus(1)."));
    return commandLine.answer(QCoreApplication::arguments());
}
