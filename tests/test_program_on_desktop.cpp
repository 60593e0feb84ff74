// The real program on a real X display in the user's comma locale: started as
// the user starts it, driven by mouse clicks, reading the simulated unit, and
// closed; what it showed and what it stored are checked from outside.
#include "support/ComPortLink.h"

#include "FocuserSimulator.h"
#include "core/PortMap.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <functional>

namespace {
constexpr int kTimeout = 30000;

int px(int twips)
{
    const double dpi = QGuiApplication::primaryScreen()->logicalDotsPerInch();
    return static_cast<int>(std::lround(twips * dpi / 1440.0));
}

QPoint centreOf(int left, int top, int width, int height)
{
    return {px(left + width / 2), px(top + height / 2)};
}

// Places in the window, in twips from its top-left corner, turned into pixels
// once the display is known.
struct Places {
    QPoint connect = centreOf(360, 1320, 1455, 375);
    QPoint runTab = centreOf(0, 0, 2047, 295);
    QPoint readFocus = centreOf(120, 2040, 1815, 375);
    QPoint setRow0 = centreOf(120, 3000, 420, 420);
    QRect positionBox{px(240) + 4, px(720) + 4, px(3615) - 8, px(1050) - 8};
    QRect statusLine{px(120), px(1800), px(3855), px(375)};
    QPoint setpointRow0Inside{px(720) + 4, px(3000) + 4};
};

QString xdotool(const QStringList& arguments)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!tool.waitForFinished(kTimeout)) return {};
    return QString::fromLatin1(tool.readAllStandardOutput()).trimmed();
}

// The program as the user starts it, in its own config folder.
class Program {
public:
    explicit Program(const QString& configFolder)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configFolder);
        m_process.setProcessEnvironment(env);
        m_process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/zelmarfocus"), {});
    }
    ~Program()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(kTimeout);
        }
    }

    void waitForWindow(const Places& at)
    {
        const QString pid = QString::number(m_process.processId());
        QTRY_VERIFY_WITH_TIMEOUT(!(m_window = xdotool({"search", "--all", "--pid", pid, "--name",
                                                       "^Zelmar Digital Focus Readout$"}))
                                      .isEmpty(),
                                 kTimeout);
        m_window = m_window.section(QChar('\n'), 0, 0);
        // Mapped and drawn: the grab has the window's size and more than one colour.
        QTRY_VERIFY_WITH_TIMEOUT(grab().pixelColor(at.connect) != grab().pixelColor(2, 2), kTimeout);
    }

    void click(QPoint where)
    {
        xdotool({"mousemove", "--window", m_window, QString::number(where.x()), QString::number(where.y()),
                 "click", "1"});
    }

    // A click that a window still settling after its first show may miss: it
    // is given again until its effect shows, a few times at most.
    // A second click on Connect would disconnect: it gets one long wait.
    bool clickUntil(QPoint where, const std::function<bool()>& done, int attempts = 3)
    {
        for (int attempt = 0; attempt < attempts && !done(); ++attempt) {
            click(where);
            if (QTest::qWaitFor(done, kTimeout / attempts)) return true;
        }
        return done();
    }

    QImage grab() const
    {
        return QGuiApplication::primaryScreen()->grabWindow(m_window.toULongLong()).toImage();
    }

    // Closed the way a desktop session closes it.
    bool terminate()
    {
        m_process.terminate();
        return m_process.waitForFinished(kTimeout) && m_process.exitCode() == 0;
    }

private:
    QProcess m_process;
    QString m_window;
};

int darkPixels(const QImage& image, const QRect& area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            count += qGray(image.pixel(x, y)) < 100 ? 1 : 0;
    }
    return count;
}
} // namespace

// Connect on "Setup", then "Run" and "Read Focus Position": each step is seen
// to take effect (the status line changes, the position box shows, the unit is asked).
void connectAndRead(Program& program, const Places& at, const FocuserSimulator& unit)
{
    const int statusBefore = darkPixels(program.grab(), at.statusLine);
    QVERIFY(program.clickUntil(
        at.connect, [&] { return darkPixels(program.grab(), at.statusLine) != statusBefore; }, 2));
    const QColor setupPage = program.grab().pixelColor(at.positionBox.center());
    QVERIFY(program.clickUntil(
        at.runTab, [&] { return program.grab().pixelColor(at.positionBox.center()) != setupPage; }));
    const int asked = unit.queriesAnswered();
    QVERIFY(program.clickUntil(at.readFocus, [&] { return unit.queriesAnswered() > asked; }));
}

class ProgramOnDesktopTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY2(QLocale().decimalPoint() == QStringLiteral(","),
                 "run in a comma locale such as de_DE.UTF-8");
        QVERIFY2(!xdotool({"version"}).isEmpty(), "xdotool is needed to click");
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    }

    void readingSetAndRestartedInACommaLocale()
    {
        const Places at;
        FocuserSimulator unit;
        QVERIFY(unit.isValid());
        QTemporaryDir config;
        QVERIFY(LinkComPort(config.path(), 1, unit.devicePath()));
        const QString settingsFile = config.path() + QStringLiteral("/ZelmarFocus/ZelmarFocus.conf");

        {
            Program program(config.path());
            program.waitForWindow(at);
            if (QTest::currentTestFailed()) return;
            connectAndRead(program, at, unit);
            if (QTest::currentTestFailed()) return;
            QTRY_VERIFY_WITH_TIMEOUT(darkPixels(program.grab(), at.positionBox) > 100, kTimeout);
            program.click(at.setRow0);
            QVERIFY(program.terminate());
        }
        // "Set" copies the text the position box showed.
        QSettings stored(settingsFile, QSettings::IniFormat);
        QCOMPARE(stored.value(QStringLiteral("User/Setpoint1")).toString(), QStringLiteral("12,34500"));
        QCOMPARE(stored.value(QStringLiteral("User/Port")).toString(), QStringLiteral("1"));

        {
            Program program(config.path());
            program.waitForWindow(at);
            if (QTest::currentTestFailed()) return;
            connectAndRead(program, at, unit);
            if (QTest::currentTestFailed()) return;
            // The restored setpoint is exact again: its box turns green.
            QTRY_COMPARE_WITH_TIMEOUT(program.grab().pixelColor(at.setpointRow0Inside), QColor(0, 255, 0),
                                      kTimeout);
            QVERIFY(program.terminate());
        }
        stored.sync();
        QCOMPARE(stored.value(QStringLiteral("User/Setpoint1")).toString(), QStringLiteral("12,34500"));
    }
};

QTEST_MAIN(ProgramOnDesktopTest)
#include "test_program_on_desktop.moc"
