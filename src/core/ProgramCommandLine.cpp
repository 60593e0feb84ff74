#include "core/ProgramCommandLine.h"

#include <QCoreApplication>

#include <cstdio>

namespace {
QCommandLineOption VersionOption(ProgramCommandLine::VersionNames names)
{
    QStringList spellings{QStringLiteral("version")};
    if (names == ProgramCommandLine::VersionNames::ShortAndLong) spellings.prepend(QStringLiteral("v"));
    return QCommandLineOption(spellings, QStringLiteral("Displays version information."));
}
} // namespace

ProgramCommandLine::ProgramCommandLine(QString command, const QString& description, VersionNames versionNames)
    : m_command(std::move(command))
    , m_help({QStringLiteral("h"), QStringLiteral("help")},
             QStringLiteral("Displays help on commandline options."))
    , m_version(VersionOption(versionNames))
{
    m_parser.setApplicationDescription(description);
    // "-platform" is one unknown option, not the letters p, l, a, ...
    m_parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    m_parser.addOption(m_help);
    m_parser.addOption(m_version);
}

std::optional<int> ProgramCommandLine::answer(const QStringList& arguments)
{
    if (!m_parser.parse(arguments)) return refuse(m_parser.errorText());
    if (m_parser.isSet(m_help)) {
        std::fputs(qPrintable(m_parser.helpText()), stdout);
        return 0;
    }
    if (m_parser.isSet(m_version)) {
        std::printf("%s %s\n", qPrintable(QCoreApplication::applicationName()),
                    qPrintable(QCoreApplication::applicationVersion()));
        return 0;
    }
    if (!m_parser.positionalArguments().isEmpty())
        return refuse(
            QStringLiteral("Unexpected argument '%1'.").arg(m_parser.positionalArguments().constFirst()));
    return std::nullopt;
}

int ProgramCommandLine::refuse(const QString& why) const
{
    std::fprintf(stderr, "%s: %s Try '%s --help'.\n", qPrintable(m_command), qPrintable(why),
                 qPrintable(m_command));
    return 2;
}
