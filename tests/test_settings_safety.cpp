// The settings survive a hostile world: a nearly full disk, a settings path
// that leads somewhere odd, a lock held by another program, leftovers of a
// killed save, hand edits, and a decimal separator that changed between two
// runs. The real store on real files (a real small tmpfs for the full disk):
// what start-up shows, whether the user is told the save failed, and what the
// file, or whatever stands in its place, holds afterwards.
#include "support/FakeCommPort.h"
#include "support/ProgramFiles.h"
#include "support/RecordingMessageBox.h"
#include "support/SmallDisk.h"
#include "support/UserNumbers.h"
#include "support/WindowOnStore.h"

#include "app/IniText.h"
#include "app/SettingsFile.h"
#include "app/SettingsStore.h"
#include "app/ZelmarFocus.h"
#include "core/TextConversions.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLocalServer>
#include <QLockFile>
#include <QMap>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {
// The same name goes to the store's constructor and to its read, and it matches the ZelmarFocus
// folder and file names that the tests spell out in their paths.
const QString kApplication = QStringLiteral("ZelmarFocus");
using Keys = QMap<QString, QString>;

// Opening write-only creates the file or truncates the one there, and follows a link, so
// afterwards the file behind the path holds exactly these bytes. The folder must exist already. An
// empty array gives an empty file and still returns true, which the empty lock relies on.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The file as the program writes it, with these keys.
QByteArray asQtWrites(const Keys& keys)
{
    QTemporaryDir scratch;
    const QString path = scratch.filePath(QStringLiteral("written.conf"));
    {
        // QSettings writes its changes out when it is destroyed, so this inner scope has to end
        // before the file is read back. Read sooner, the file could be missing or stale.
        QSettings settings(path, QSettings::IniFormat);
        for (auto it = keys.cbegin(); it != keys.cend(); ++it)
            settings.setValue(QStringLiteral("User/") + it.key(), it.value());
    }
    return readAll(path);
}

// Expects a number written with a point and gives it the separator that the current locale does
// not use: with a point locale 1.5 becomes 1,5, with a comma locale it stays 1.5. The rows built
// on it therefore test a foreign separator wherever they run.
QString otherSeparatorNumber(const char* text)
{
    return QString::fromLatin1(text).replace(QChar('.'), QLocale().decimalPoint() == "," ? "." : ",");
}

// Uses lstat, so a link is reported as a link and not as what it leads to. Callers pass the link's
// target to learn what lies behind it, and the settings path to learn whether the link itself
// survived. A name with nothing at it gives "none".
QString fileType(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return QStringLiteral("none");
    if (S_ISREG(info.st_mode)) return QStringLiteral("file");
    if (S_ISLNK(info.st_mode)) return QStringLiteral("link");
    if (S_ISCHR(info.st_mode)) return QStringLiteral("device");
    if (S_ISFIFO(info.st_mode)) return QStringLiteral("fifo");
    if (S_ISSOCK(info.st_mode)) return QStringLiteral("socket");
    if (S_ISDIR(info.st_mode)) return QStringLiteral("folder");
    return QStringLiteral("other");
}
} // namespace

// Qt Test runs each _data slot first and then the slot of the same name once per row. The tests of
// the whole window lay out files in a temporary config folder, start and close the window on the
// store, then compare the recorded messages and what is left on disk. The later ones call the INI,
// leftover-name and number functions directly, so a failure there points at the parsing and not at
// the window.
class SettingsSafetyTest : public QObject {
    Q_OBJECT
private slots:
    // What a hand edit or another locale left in the file: what start-up
    // shows, and that shut-down writes it back unchanged.
    void readsWhatTheUserHad_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<Keys>("shown"); // and written back as such, but for SetpointValue
        const Keys written{{"Offset", "1.5"}, {"PollTime", "500"}, {"Setpoint1", "12.34567"}};
        // The open quote costs no more than its own line: Note1 falls back to its default, Note 1,
        // while Offset, PollTime and Setpoint1 on the lines below are still read.
        QTest::newRow("unbalanced quote")
            << QByteArray("[User]\nNote1=\"abc\nOffset=" + UserNumber("1.5").toUtf8() +
                          "\nPollTime=500\nSetpoint1=12.34567\n")
            << Keys{{"Note1", "Note 1"},
                    {"Offset", UserNumber("1.5")},
                    {"PollTime", "500"},
                    {"Setpoint1", "12.34567"}};
        // The first quote is escaped and does not count, so the second one opens a quotation that
        // never closes and Note1 is dropped. The Note2 line ends in CR LF among LF lines, and the
        // CR must not become part of "kept".
        QTest::newRow("unbalanced quote after an escaped one")
            << QByteArray("[User]\nNote1=the \\\"good\" one\nNote2=kept\r\nPort=3\n")
            << Keys{{"Note1", "Note 1"}, {"Note2", "kept"}, {"Port", "3"}};
        QTest::newRow("unbalanced quote on the last line")
            << QByteArray("[User]\nPort=3\nNote4=\"open") << Keys{{"Port", "3"}, {"Note4", "Note 4"}};
        // A semicolon outside quotes starts a comment, so the quote after it opens nothing. The
        // blank before the semicolon is trimmed, which leaves "clear".
        QTest::newRow("quote in a comment")
            << QByteArray("[User]\nNote1=clear ; \"sky\nPort=3\n") << Keys{{"Note1", "clear"}, {"Port", "3"}};
        // The mark must be skipped for [User] to be recognised as a group. The commas would make a
        // list in Qt's format, yet the note has to come back as one text with its blanks in place.
        QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF[User]\nNote1=a, b ,c\nPort=3\n")
                                         << Keys{{"Note1", "a, b ,c"}, {"Port", "3"}};
        // In a point locale the file holds Offset=1,5 without quotes. The comma is then both a
        // list separator of the format and a foreign decimal separator, and the number has to
        // survive both readings.
        QTest::newRow("offset written with the other separator")
            << QByteArray("[User]\nOffset=" + otherSeparatorNumber("1.5").toUtf8() + "\n")
            << Keys{{"Offset", UserNumber("1.5")}};
        // The setpoint's text stays as it was stored, foreign separator included, while the number
        // taken from it is shown in the user's own form. Hence two expected entries for one line
        // in the file.
        QTest::newRow("setpoint written with the other separator")
            << QByteArray("[User]\nSetpoint1=\"" + otherSeparatorNumber("12.34567").toUtf8() + "\"\n")
            << Keys{{"Setpoint1", otherSeparatorNumber("12.34567")},
                    {"SetpointValue1", UserNumber("12.34567")}};
        // Three digits after the separator look like a thousands group: in a point locale 12,345
        // could be taken for twelve thousand. The expected value is 12.345.
        QTest::newRow("offset of five digits after the point")
            << QByteArray("[User]\nOffset=" + otherSeparatorNumber("12.345").toUtf8() + "\n")
            << Keys{{"Offset", UserNumber("12.345")}};
    }
    void readsWhatTheUserHad()
    {
        QFETCH(QByteArray, file);
        QFETCH(Keys, shown);
        QTemporaryDir config;
        const QString folder = config.filePath(QStringLiteral("ZelmarFocus"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(writeFile(folder + QStringLiteral("/ZelmarFocus.conf"), file));

        const StoreRun run = StartAndCloseOnStore(config.path(), shown.keys());
        QCOMPARE(run.messages, QStringList());
        QCOMPARE(run.shown, shown);
        // The second run starts from whatever the first one's closing left in the file, so a value
        // lost or altered by the write-back shows up here even if the first start displayed it
        // correctly.
        const StoreRun next = StartAndCloseOnStore(config.path(), shown.keys());
        QCOMPARE(next.shown, shown);
        UserSettingsStore store(config.path(), kApplication);
        for (auto it = shown.cbegin(); it != shown.cend(); ++it) {
            // SetpointValue1 stands for the number shown beside the Setpoint1 text, so its text is
            // not looked up in the file. Offset is left out because the file may spell it with
            // another separator than the window does, such as 1,5 against 1.5.
            if (!it.key().startsWith("SetpointValue") && !it.key().startsWith("Offset"))
                QCOMPARE(store.read(kApplication, "User", it.key(), {}), it.value());
        }
    }

    // Whatever stands at the settings path: what the save does to it.
    void savesOnlyWhereItMay_data()
    {
        QTest::addColumn<QString>("world");
        // False means two things together: the user is told that saving failed, and whatever stood
        // at the target keeps its type and, for a regular file, its bytes.
        QTest::addColumn<bool>("saved");
        QTest::newRow("disk without room") << "disk 0" << false;
        // The note alone takes 30,000 bytes and 20,480 are free, so a save can begin and then run
        // out of room partway. The old file must still be whole after that.
        QTest::newRow("disk with 20 KiB free, a 30 KB note") << "disk 20480" << false;
        QTest::newRow("disk with room") << "disk room" << true;
        QTest::newRow("symlink to a device") << "link device" << false;
        QTest::newRow("symlink to a FIFO") << "link fifo" << false;
        QTest::newRow("symlink to a socket") << "link socket" << false;
        QTest::newRow("symlink to a folder") << "link folder" << false;
        QTest::newRow("FIFO in place of the file") << "fifo" << false;
        QTest::newRow("symlink to a file") << "link file" << true;
        QTest::newRow("symlink to a name not there yet") << "link none" << true;
        QTest::newRow("lock of a live process of the same name") << "live lock" << false;
        // In this row and the next two the settings file is an ordinary one and just the lock's
        // name is taken by something that is no regular file. The save has to give up without
        // touching the settings.
        QTest::newRow("FIFO at the lock's name") << "lock fifo" << false;
        QTest::newRow("folder at the lock's name") << "lock folder" << false;
        QTest::newRow("symlink at the lock's name") << "lock link" << false;
        QTest::newRow("empty lock left by a killed save") << "lock empty" << true;
    }
    // Builds the world that the row names, runs the window on it once, then takes one of two ways:
    // a refused save must leave the target as it was, and an accepted one must leave a regular
    // file with the old values plus the defaults that were missing from it.
    void savesOnlyWhereItMay()
    {
        QFETCH(QString, world);
        QFETCH(bool, saved);
        QTemporaryDir home;
        std::unique_ptr<SmallDisk> disk;
        QString config = home.path();
        if (world.startsWith("disk")) {
            disk = std::make_unique<SmallDisk>();
            if (!disk->isMounted()) QSKIP("a tmpfs cannot be mounted here (not root)");
            config = disk->path();
        }
        const QString folder = config + QStringLiteral("/ZelmarFocus");
        const QString path = folder + QStringLiteral("/ZelmarFocus.conf");
        QVERIFY(QDir().mkpath(folder));
        const QString note =
            world == "disk 20480" ? QString(30000, QChar('n')) : QStringLiteral("first light");
        const QByteArray old = asQtWrites({{"Port", "3"}, {"Note1", note}, {"Offset", UserNumber("1.5")}});

        QString target = path; // what holds the old bytes, if anything
        const QString elsewhere = home.filePath(QStringLiteral("elsewhere"));
        // The link is made before anything exists at its target. The branches below then put
        // something there, or nothing at all for "link none", which leaves the link dangling.
        if (world.startsWith("link")) {
            target = elsewhere;
            QVERIFY(QFile::link(target, path));
        }
        // Both are declared out here so that they outlast the run. Destroying the server would
        // close the socket, and destroying the lock would release it, before the save had met
        // either.
        std::unique_ptr<QLocalServer> socket;
        std::unique_ptr<QLockFile> lock;
        if (world == "link device") {
            // A private node of the null device, never one from /dev.
            if (::mknod(QFile::encodeName(target).constData(), S_IFCHR | 0600, makedev(1, 3)) != 0)
                QSKIP("a device node cannot be made here (not root)");
        } else if (world == "link fifo" || world == "fifo") {
            if (world == "fifo") target = path;
            QCOMPARE(::mkfifo(QFile::encodeName(target).constData(), 0600), 0);
        } else if (world == "link socket") {
            socket = std::make_unique<QLocalServer>();
            socket->setSocketOptions(QLocalServer::WorldAccessOption);
            // Given an absolute path, QLocalServer creates the socket at exactly that place, so
            // the settings link leads to it.
            QVERIFY(socket->listen(target));
        } else if (world == "link folder") {
            QVERIFY(QDir().mkpath(target));
        } else if (world != "link none") {
            // The disk rows, the lock rows and the link to a file start from a regular file
            // holding the old settings. For "link none" nothing is written, since the point there
            // is a target that does not exist.
            QVERIFY(writeFile(target, old));
        }
        const QString lockName = path + QStringLiteral(".lock");
        if (world == "lock fifo") QCOMPARE(::mkfifo(QFile::encodeName(lockName).constData(), 0600), 0);
        if (world == "lock folder") QVERIFY(QDir().mkpath(lockName));
        // The lock's name leads to a file that is never created, so opening it carelessly for
        // writing would make a new file at the far end of the link.
        if (world == "lock link")
            QVERIFY(QFile::link(home.filePath(QStringLiteral("lock target")), lockName));
        if (world == "lock empty") QVERIFY(writeFile(lockName, {}));
        if (world == "live lock") {
            // Held by this very process, which is alive and has its own name.
            lock = std::make_unique<QLockFile>(path + QStringLiteral(".lock"));
            // A timeout of 0 makes a lock that cannot be had fail the test at once instead of
            // waiting.
            QVERIFY(lock->tryLock(0));
        }
        // Filling comes last because the folder and the old settings file need room on the same
        // disk. The row with room keeps 40,960 bytes free, plenty for its short note.
        if (disk) {
            const qint64 left = world == "disk 0" ? 0 : world == "disk 20480" ? 20480 : 40960;
            QVERIFY(disk->fillTo(left));
        }
        const QString typeBefore = fileType(target);

        const StoreRun run = StartAndCloseOnStore(config, {"Port", "Note1"});
        // The message names the settings path as the program knows it, even where that path is a
        // link and the trouble lies with its target.
        const QStringList failed{QStringLiteral("Your settings could not be saved to %1.").arg(path)};
        QCOMPARE(run.messages, saved ? QStringList() : failed);
        if (!saved) {
            QCOMPARE(fileType(target), typeBefore);
            // The bytes are compared for regular files alone: a FIFO with no writer would block
            // the reader, and a socket or a folder has no contents to read this way.
            if (typeBefore == "file") QCOMPARE(readAll(target), old);
            return;
        }
        QCOMPARE(fileType(target), QStringLiteral("file"));
        // The save has to go through the link and change what it leads to. Replacing the link by a
        // regular file would also pass the check above if that looked at the path instead of the
        // target.
        if (world.startsWith("link")) QCOMPARE(fileType(path), QStringLiteral("link"));
        UserSettingsStore store(config, kApplication);
        // Setpoint4 was not in the old file, so finding its default here proves that a new version
        // was written and not just that the old one survived.
        QCOMPARE(store.read(kApplication, "User", "Setpoint4", {}), QStringLiteral("Setpoint 4"));
        if (world != "link none") {
            QCOMPARE(store.read(kApplication, "User", "Port", {}), QStringLiteral("3"));
            QCOMPARE(store.read(kApplication, "User", "Note1", {}), note);
        }
    }

    // A file that is there but cannot be read whole is left exactly as it is:
    // the window runs on the defaults, says so in its status line, and
    // closing writes nothing over it (and says that too).
    void leavesAloneWhatItCannotRead_data()
    {
        QTest::addColumn<QString>("world");
        QTest::newRow("larger than any settings file (50 MB)") << "large";
        QTest::newRow("a read error") << "read error";
        QTest::newRow("a folder in place of the file") << "folder";
    }
    void leavesAloneWhatItCannotRead()
    {
        QFETCH(QString, world);
        QTemporaryDir config;
        const QString folder = config.filePath(QStringLiteral("ZelmarFocus"));
        const QString path = folder + QStringLiteral("/ZelmarFocus.conf");
        QVERIFY(QDir().mkpath(folder));
        QByteArray old;
        if (world == "large") {
            // These are valid settings at the head of a file that is then stretched to 50,000,000
            // bytes. The window must show the default Note 1 and port 1, not "mine" and 3, which
            // shows that the readable beginning is not used either.
            old = "[User]\nNote1=mine\nPort=3\n";
            QVERIFY(writeFile(path, old));
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.resize(50'000'000)); // sparse: quick to make
            file.close();
            // Read again after the resize, so the later comparison covers the added zeros as well
            // as the first lines.
            old = readAll(path);
        } else if (world == "read error") {
            // Opens as a regular file, and reading its start fails with EIO.
            QVERIFY(QFile::link(QStringLiteral("/proc/self/mem"), path));
        } else {
            QVERIFY(QDir().mkpath(path));
        }

        const StartedWindow started = StartOnStore(config.path());
        ZelmarFocus& window = *started.window;
        const RecordingMessageBox* messages = started.messages;
        QCOMPARE(window.lblStat->text(), QStringLiteral("Status: Settings unreadable, left unchanged"));
        QCOMPARE(window.txtNote[0]->text(), QStringLiteral("Note 1"));
        QCOMPARE(window.state().PortNumber, int16_t(1));
        // Gives closing a change that it would normally have to write, so the failure message and
        // the untouched file are tested with something really at stake.
        window.txtNote[0]->setText(QStringLiteral("changed"));
        window.close();
        QCOMPARE(messages->shown,
                 QStringList{QStringLiteral("Your settings could not be saved to %1.").arg(path)});
        if (world == "large") QCOMPARE(readAll(path), old);
        if (world == "read error")
            QCOMPARE(QFileInfo(path).symLinkTarget(), QStringLiteral("/proc/self/mem"));
        if (world == "folder") QVERIFY(QFileInfo(path).isDir());
        // The settings name must be the sole entry: no lock, temporary file or renamed copy may
        // stay behind. System is among the filters because without it Qt leaves out special files
        // and broken links.
        QCOMPARE(
            QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System),
            QStringList{QStringLiteral("ZelmarFocus.conf")});
    }

    // The disk is full as the program starts (the user's images took it) and
    // has room again at close: the settings shown are the file's, and the
    // file keeps them.
    void fullDiskAtStart()
    {
        SmallDisk disk;
        if (!disk.isMounted()) QSKIP("a tmpfs cannot be mounted here (not root)");
        const QString folder = disk.path() + QStringLiteral("/ZelmarFocus");
        const QString path = folder + QStringLiteral("/ZelmarFocus.conf");
        QVERIFY(QDir().mkpath(folder));
        // Has to come before TMPDIR is moved and the disk is filled, because asQtWrites needs a
        // temporary folder with room and the settings file itself takes space on this disk.
        QVERIFY(writeFile(path, asQtWrites({{"Port", "3"}, {"Note1", "first light"}})));
        const QByteArray tmp = qgetenv("TMPDIR");
        // Temporary files would now land on the full disk too, so start-up cannot get by with a
        // scratch copy of the settings somewhere else.
        qputenv("TMPDIR", QFile::encodeName(disk.path()));
        QVERIFY(disk.fillTo(0));

        const StartedWindow started = StartOnStore(disk.path());
        ZelmarFocus& window = *started.window;
        const RecordingMessageBox* messages = started.messages;
        QCOMPARE(window.txtNote[0]->text(), QStringLiteral("first light"));
        QCOMPARE(window.state().PortNumber, int16_t(3));
        // Deleting the filler makes room while the window is open, so the start meets a full disk
        // and the save at closing does not.
        QVERIFY(QFile::remove(disk.path() + QStringLiteral("/filler")));
        window.close();
        // A null result means that the variable was not set at all, which differs from set but
        // empty, so it is removed again and not given an empty value.
        if (tmp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", tmp);
        QCOMPARE(messages->shown, QStringList());
        UserSettingsStore store(disk.path(), kApplication);
        QCOMPARE(store.read(kApplication, "User", "Note1", {}), QStringLiteral("first light"));
        QCOMPARE(store.read(kApplication, "User", "Port", {}), QStringLiteral("3"));
    }

    // A link whose path goes up through a linked folder ("sub/../real.conf",
    // sub a link): the file read is the file replaced, as the kernel resolves it.
    void savesTheFileItRead_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::newRow("file there") << true;
        QTest::newRow("file not there yet") << false;
    }
    void savesTheFileItRead()
    {
        QFETCH(bool, exists);
        QTemporaryDir home;
        const QString folder = home.filePath(QStringLiteral("config/ZelmarFocus"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("a/b"))));
        QVERIFY(QFile::link(home.filePath(QStringLiteral("a/b")), folder + QStringLiteral("/sub")));
        QVERIFY(::symlink("sub/../real.conf",
                          QFile::encodeName(folder + QStringLiteral("/ZelmarFocus.conf"))) == 0);
        // The kernel follows sub to a/b first and then goes up to a, so sub/../real.conf is
        // a/real.conf. Shortening the path as text would cancel sub against the two dots and give
        // real.conf in the settings folder, a different file.
        const QString real = home.filePath(QStringLiteral("a/real.conf"));
        if (exists) QVERIFY(writeFile(real, asQtWrites({{"Port", "3"}})));

        const StoreRun run = StartAndCloseOnStore(home.filePath(QStringLiteral("config")), {"Port"});
        QCOMPARE(run.messages, QStringList());
        // With no file behind the link the port shown is the default 1; with one it is the stored
        // 3.
        QCOMPARE(run.shown.value("Port"), exists ? QStringLiteral("3") : QStringLiteral("1"));
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/real.conf")));
        QVERIFY(QFileInfo(folder + QStringLiteral("/ZelmarFocus.conf")).isSymLink());
        QVERIFY(readAll(real).contains("Setpoint4=Setpoint 4\n"));
        // A further start must find the value that the first run showed, so reading and saving
        // agree on the file in both rows.
        QCOMPARE(StartAndCloseOnStore(home.filePath(QStringLiteral("config")), {"Port"}).shown.value("Port"),
                 run.shown.value("Port"));
    }

    // What an editor changed while the program ran stays, but for the keys
    // the window changed; bytes that are not UTF-8 in a key the window left
    // alone stay as they were.
    void keepsWhatOthersWroteMeanwhile()
    {
        QTemporaryDir config;
        const QString folder = config.filePath(QStringLiteral("ZelmarFocus"));
        const QString path = folder + QStringLiteral("/ZelmarFocus.conf");
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(writeFile(path, "[User]\nNote1=first\nNote2=caf\xE9\nNote3=third\nPort=3\n"));

        const StartedWindow started = StartOnStore(config.path());
        ZelmarFocus& window = *started.window;
        const RecordingMessageBox* messages = started.messages;
        // Stands in for an editor that saves while the window is open: it adds a comment, changes
        // Note3 from third to edited and the port from 3 to 5. The window still holds the older
        // values of both.
        QVERIFY(writeFile(
            path, "; the user's comment\n[User]\nNote1=first\nNote2=caf\xE9\nNote3=edited\nPort=5\n"));
        window.txtNote[0]->setText(QStringLiteral("window's"));
        window.close();
        QCOMPARE(messages->shown, QStringList());

        const QByteArray saved = readAll(path);
        // Of the window's values Note1 alone was changed, so it alone replaces a line here;
        // writing the others as well would bring back third and 3. Just the start is compared
        // because keys that the file lacked, such as Setpoint4, are added after these lines.
        QVERIFY(saved.startsWith(
            "; the user's comment\n[User]\nNote1=window's\nNote2=caf\xE9\nNote3=edited\nPort=5\n"));
        UserSettingsStore store(config.path(), kApplication);
        QCOMPARE(store.read(kApplication, "User", "Setpoint4", {}), QStringLiteral("Setpoint 4"));
    }

    // A save removes the temporary files that killed saves of its own left
    // beside the file, once they are too old to be a save under way, and
    // nothing else: not the user's own backups, whatever their names.
    void removesOldLeftoversOfItsOwn()
    {
        QTemporaryDir config;
        const QString folder = config.filePath(QStringLiteral("ZelmarFocus"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(writeFile(folder + QStringLiteral("/ZelmarFocus.conf"), "[User]\nPort=3\n"));
        const QStringList leftovers{".ZelmarFocus.conf.new-aBcDe9", ".ZelmarFocus.conf.new-Q1w2E3"};
        // Near misses of the leftover pattern: no leading dot, no "new-" part, seven characters
        // instead of six, or another file's name. They are made as old as the real leftovers, so
        // age cannot be what spares them.
        const QStringList others{"ZelmarFocus.conf.backup",       "ZelmarFocus.conf.before",
                                 "ZelmarFocus.conf.orig01",       "ZelmarFocus.conf.old123",
                                 "ZelmarFocus.conf.aBcDe9",       "ZelmarFocus.conf.bak",
                                 ".ZelmarFocus.conf.new-abcdefg", ".Other.conf.new-aBcDe9",
                                 "ZelmarFocus.conf.new-aBcDe9",   "ZelmarFocus.instance"};
        const QStringList recent{".ZelmarFocus.conf.new-r3cEnt"}; // a save under way
        const QDateTime hourAgo = QDateTime::currentDateTime().addSecs(-3600);
        // The files all get the same half-written content, which leaves the name and the age as
        // the things that tell them apart.
        for (const QString& name : leftovers + others + recent) {
            QVERIFY(writeFile(folder + '/' + name, "[User]\nPort="));
            if (!recent.contains(name)) {
                QFile file(folder + '/' + name);
                QVERIFY(file.open(QIODevice::ReadWrite));
                // The time is set after writeFile has closed the file, since writing would move it
                // back to now. Qt needs the file open to change it.
                QVERIFY(file.setFileTime(hourAgo, QFileDevice::FileModificationTime));
            }
        }
        // A folder may bear a name of the leftover shape and must still be there afterwards.
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/.ZelmarFocus.conf.new-fOlDeR")));

        const StoreRun run = StartAndCloseOnStore(config.path(), {"Port", "Note1"});
        QCOMPARE(run.messages, QStringList());
        QCOMPARE(run.shown.value("Port"), QStringLiteral("3"));
        QStringList expected =
            others + recent + QStringList{"ZelmarFocus.conf", ".ZelmarFocus.conf.new-fOlDeR"};
        // Sorted like the listing below, which is ordered by name, so the two can be compared
        // entry by entry. The leftovers are absent from it, and so is a lock file.
        expected.sort();
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
                 expected);
    }

    void leftoverNames_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("leftover");
        // The pattern is a dot, the settings file's name, ".new-" and exactly six ASCII letters or
        // digits. The rows below each break one part of it, or carry another kind of name
        // altogether.
        QTest::newRow("six letters") << QByteArray(".ZelmarFocus.conf.new-aBcDeF") << true;
        QTest::newRow("six digits") << QByteArray(".ZelmarFocus.conf.new-012345") << true;
        QTest::newRow("not hidden") << QByteArray("ZelmarFocus.conf.new-aBcDeF") << false;
        QTest::newRow("a backup of six letters") << QByteArray("ZelmarFocus.conf.backup") << false;
        QTest::newRow("five") << QByteArray(".ZelmarFocus.conf.new-aBcDe") << false;
        QTest::newRow("seven") << QByteArray(".ZelmarFocus.conf.new-aBcDeFg") << false;
        QTest::newRow("a dash") << QByteArray(".ZelmarFocus.conf.new-aB-DeF") << false;
        // The accented letter takes two bytes in UTF-8, so this ending is six bytes long and would
        // pass a test of length alone.
        QTest::newRow("a non-ASCII letter") << QByteArray(".ZelmarFocus.conf.new-aBcD\xc3\xa9") << false;
        QTest::newRow("another file's") << QByteArray(".Other.conf.new-aBcDeF") << false;
        QTest::newRow("the lock") << QByteArray("ZelmarFocus.conf.lock") << false;
    }
    void leftoverNames()
    {
        QFETCH(QByteArray, name);
        QFETCH(bool, leftover);
        QCOMPARE(IsLeftoverOfSave("ZelmarFocus.conf", name), leftover);
    }

    // What is read of a hand-edited file: a line whose quotes do not close is
    // left out (Qt's reader would swallow the lines after it), comments too.
    void readsIniText_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<Keys>("read");
        QTest::newRow("as written") << QByteArray("[User]\nNote1=\"a, b\"\nPort=3\n")
                                    << Keys{{"Note1", "a, b"}, {"Port", "3"}};
        QTest::newRow("open quote") << QByteArray("[User]\nNote1=\"abc\nPort=3\n") << Keys{{"Port", "3"}};
        QTest::newRow("open quote, CR LF")
            << QByteArray("[User]\r\nNote1=\"abc\r\nPort=3\r\n") << Keys{{"Port", "3"}};
        QTest::newRow("open quote at the end")
            << QByteArray("[User]\nPort=3\nNote1=\"abc") << Keys{{"Port", "3"}};
        // The backslash makes the quote part of the text, so the line is complete and the note
        // reads a "b with a single quote in it.
        QTest::newRow("escaped quote")
            << QByteArray("[User]\nNote1=a \\\"b\nPort=3\n") << Keys{{"Note1", "a \"b"}, {"Port", "3"}};
        // The file has two backslashes before the quote. They pair up as one literal backslash,
        // which leaves the quote unescaped and open, so the line is left out.
        QTest::newRow("escaped backslash, then a quote")
            << QByteArray("[User]\nNote1=a\\\\\"b\nPort=3\n") << Keys{{"Port", "3"}};
        QTest::newRow("quote in a comment")
            << QByteArray("[User]\n; \"x\nPort=3 ; \"y\n") << Keys{{"Port", "3"}};
        // The semicolon stands inside quotes and starts no comment. With three quotes on the line
        // the last one stays open, and Note1 is dropped.
        QTest::newRow("semicolon in quotes")
            << QByteArray("[User]\nNote1=\"a;\"b\"\nPort=3\n") << Keys{{"Port", "3"}};
        // A backslash at the end of a line joins the next one to it, so a and the quoted b give
        // "ab". The quotes have to be balanced over the joined line, not over each half.
        QTest::newRow("continued line")
            << QByteArray("[User]\nNote1=a\\\n\"b\"\nPort=3\n") << Keys{{"Note1", "ab"}, {"Port", "3"}};
        QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF[User]\nPort=3\n") << Keys{{"Port", "3"}};
        QTest::newRow("byte-order mark not at the start")
            << QByteArray("[User]\n\xEF\xBB\xBFPort=3\n") << Keys{{"Port", "3"}}; // as Qt decodes the key
        QTest::newRow("empty") << QByteArray() << Keys{};
        QTest::newRow("a lone backslash at the end") << QByteArray("[User]\nPort=3\\") << Keys{{"Port", "3"}};
        // Blanks at the end of a value are normally trimmed, but here a backslash follows the
        // blank, so it stays: the result is N and one blank.
        QTest::newRow("blanks before a backslash that ends the file")
            << QByteArray("[User]\nNote1=N \\") << Keys{{"Note1", "N "}};
        QTest::newRow("list with blanks")
            << QByteArray("[User]\nNote1=a, b ,c\n") << Keys{{"Note1", "a, b ,c"}};
        // Port=1 belongs to another group and must not leak in. Within User the later line wins, 3
        // over 2, and a second [User] heading adds to the first instead of replacing it.
        QTest::newRow("other groups, last line wins")
            << QByteArray("[Other]\nPort=1\n[User]\nPort=2\nPort=3\n[User]\nNote1=x\n")
            << Keys{{"Port", "3"}, {"Note1", "x"}};
        // A lone E9 byte is not valid UTF-8 and is read as the replacement character. The raw byte
        // is lost in the text that is shown, which is why changes are made to the file's bytes and
        // not by writing this text back.
        QTest::newRow("Latin-1 byte")
            << QByteArray("[User]\nNote1=caf\xE9\n") << Keys{{"Note1", QStringLiteral("caf\uFFFD")}};
        // The escapes cut the value into pieces, and the two-byte and four-byte characters between
        // them must still be decoded whole.
        QTest::newRow("UTF-8 between escapes")
            << QByteArray("[User]\nNote1=\\tcaf\xC3\xA9\\t\xF0\x9F\x94\xAD\n")
            << Keys{{"Note1", QStringLiteral("\tcaf\u00e9\t\U0001F52D")}};
        QTest::newRow("empty @String, and @ByteArray")
            << QByteArray("[User]\nNote1=@String()\nNote2=@ByteArray(ab)\n")
            << Keys{{"Note1", ""}, {"Note2", "ab"}};
    }
    void readsIniText()
    {
        QFETCH(QByteArray, file);
        QFETCH(Keys, read);
        // A group that is not in the file gives an empty map, which is what the empty row expects.
        QCOMPARE(ReadIniValues(file).value("User"), read);
    }

    // A change touches the key's own line and nothing else.
    void changesIniText_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<Keys>("changes");
        QTest::addColumn<QByteArray>("changed");
        // New keys are added in the map's sorted order, so Note1 comes before Port however the row
        // lists them.
        QTest::newRow("new file") << QByteArray() << Keys{{"Port", "3"}, {"Note1", "a"}}
                                  << QByteArray("[User]\nNote1=a\nPort=3\n");
        QTest::newRow("in place") << QByteArray("[User]\nNote1=a\nPort=3\n") << Keys{{"Note1", "b"}}
                                  << QByteArray("[User]\nNote1=b\nPort=3\n");
        QTest::newRow("Latin-1 byte of another key kept")
            << QByteArray("[User]\nNote1=caf\xE9\nPort=3\n") << Keys{{"Port", "4"}}
            << QByteArray("[User]\nNote1=caf\xE9\nPort=4\n");
        // The blank before the comment counts as part of the old value and goes with it, while the
        // comment itself stays: "3 ; old" becomes "4; old".
        QTest::newRow("comments and other groups kept")
            << QByteArray("; mine\n[Other]\nPort=1\n\n[User]\nPort=3 ; old\nNote1=n\n") << Keys{{"Port", "4"}}
            << QByteArray("; mine\n[Other]\nPort=1\n\n[User]\nPort=4; old\nNote1=n\n");
        // The new line goes at the end of the User group, ahead of [Other], where it would
        // otherwise belong to the wrong group. It takes the CR LF that the file uses.
        QTest::newRow("new key, CR LF")
            << QByteArray("[User]\r\nPort=3\r\n[Other]\r\nX=1\r\n") << Keys{{"Note1", "x"}}
            << QByteArray("[User]\r\nPort=3\r\nNote1=x\r\n[Other]\r\nX=1\r\n");
        QTest::newRow("no line end at the end") << QByteArray("[User]\nPort=3") << Keys{{"Note1", "x"}}
                                                << QByteArray("[User]\nPort=3\nNote1=x\n");
        // One line end would be swallowed by the backslash and make Note1=x a continuation of the
        // port's value. The first line end therefore completes the backslash and the second ends
        // the line.
        QTest::newRow("a backslash at the very end") << QByteArray("[User]\nPort=3\\") << Keys{{"Note1", "x"}}
                                                     << QByteArray("[User]\nPort=3\\\n\nNote1=x\n");
        // Adding a bare LF would merge with the CR into one CR LF that the backslash still
        // swallows, and [User] would become part of X's value. A full CR LF after the CR ends the
        // line for certain.
        QTest::newRow("a backslash and a CR at the very end, no group yet")
            << QByteArray("[Other]\nX=1\\\r") << Keys{{"Port", "3"}}
            << QByteArray("[Other]\nX=1\\\r\r\n[User]\nPort=3\n");
        QTest::newRow("a backslash and CR LF at the very end")
            << QByteArray("[User]\r\nX=1\\\r\n") << Keys{{"Port", "3"}}
            << QByteArray("[User]\r\nX=1\\\r\n\r\nPort=3\r\n");
        QTest::newRow("no group yet") << QByteArray("[Other]\nX=1\n") << Keys{{"Port", "3"}}
                                      << QByteArray("[Other]\nX=1\n\n[User]\nPort=3\n");
        // The reader takes the last of several lines with one key, so that is the line to change;
        // a new value in the first would never be seen.
        QTest::newRow("the last of two lines")
            << QByteArray("[User]\nPort=1\nPort=2\n") << Keys{{"Port", "3"}}
            << QByteArray("[User]\nPort=1\nPort=3\n");
        // The reader ignores the line with the open quote, so it does not count as Note1's line.
        // The user's text stays, and the new line added at the end is the one that is read.
        QTest::newRow("a line with an open quote stays")
            << QByteArray("[User]\nNote1=\"abc\nPort=3\n") << Keys{{"Note1", "Note 1"}}
            << QByteArray("[User]\nNote1=\"abc\nPort=3\nNote1=Note 1\n");
        // %6F stands for the letter o, so the existing line already is Note1's. Comparing raw
        // bytes would miss it and add a second line.
        QTest::newRow("escaped key replaced in place")
            << QByteArray("[User]\nN%6Fte1=a\nPort=3\n") << Keys{{"Note1", "b"}}
            << QByteArray("[User]\nNote1=b\nPort=3\n");
        // %55 is the letter U, so the first group is User and keeps its own spelling. Group names
        // are compared with their case, so [user] is a different group.
        QTest::newRow("escaped group name, and one of another case")
            << QByteArray("[%55ser]\nNote1=a\n[user]\nNote1=c\n") << Keys{{"Note1", "b"}}
            << QByteArray("[%55ser]\nNote1=b\n[user]\nNote1=c\n");
        // The old value covers two lines of the file, and both must go; a remaining b would stand
        // there as a line of its own.
        QTest::newRow("continued line replaced whole")
            << QByteArray("[User]\nNote1=a\\\nb\nPort=3\n") << Keys{{"Note1", "c"}}
            << QByteArray("[User]\nNote1=c\nPort=3\n");
    }
    void changesIniText()
    {
        QFETCH(QByteArray, file);
        QFETCH(Keys, changes);
        QFETCH(QByteArray, changed);
        QCOMPARE(IniWithValues(file, "User", changes), changed);
        // Besides the exact bytes, the result must read back as the old values with the changes
        // laid over them, so no other key is lost or altered.
        Keys expected = ReadIniValues(file).value("User");
        expected.insert(changes);
        QCOMPARE(ReadIniValues(changed).value("User"), expected);
    }

    // Texts are written as QSettings writes them, and read back as it reads
    // them: files of other versions and of settings editors stay ours.
    void speaksQtsIni_data()
    {
        QTest::addColumn<QString>("text");
        int row = 0;
        // Texts that the format must quote or escape, or that resemble its own markers. The
        // control character before 1a checks that a hex escape does not run on into the digits
        // after it. The text with a zero in it is given its length, 9, because otherwise it would
        // end at "nul".
        for (const QString& text : {QString(),
                                    QStringLiteral("plain"),
                                    QStringLiteral(" lead"),
                                    QStringLiteral("trail "),
                                    QStringLiteral("a,b"),
                                    QStringLiteral("a, b"),
                                    QStringLiteral("a;b"),
                                    QStringLiteral("x=y"),
                                    QStringLiteral("quote\"in"),
                                    QStringLiteral("back\\slash"),
                                    QStringLiteral("new\nline\r"),
                                    QStringLiteral("tab\there"),
                                    QStringLiteral("\x01"
                                                   "1a"),
                                    QStringLiteral("\x7f"),
                                    QStringLiteral("@at"),
                                    QStringLiteral("@@two"),
                                    QStringLiteral("@String(x)"),
                                    QString::fromUtf16(u"nul\0after", 9),
                                    QStringLiteral("caf\u00e9 \u00fc"),
                                    QStringLiteral("\U0001F52D scope"),
                                    QStringLiteral("12,34567"),
                                    QStringLiteral("  "),
                                    QStringLiteral("\uFEFFmark first"),
                                    QStringLiteral("a\\0\uFEFF1")})
            QTest::addRow("text %d", row++) << text;
    }
    void speaksQtsIni()
    {
        QFETCH(QString, text);
        // Checked in both directions: this program reads back what it wrote, its bytes equal those
        // of QSettings, and it reads what QSettings wrote.
        const QByteArray ours = IniWithValues({}, "User", {{"Note1", text}});
        QCOMPARE(ReadIniValues(ours).value("User").value("Note1"), text);
        // Qt's reader drops a byte-order mark that starts a value, so this
        // program escapes the mark where Qt writes it as it is.
        if (text.contains(QChar(0xFEFF))) return;
        const QByteArray written = asQtWrites({{"Note1", text}});
        QCOMPARE(ours, written);
        QCOMPARE(ReadIniValues(written).value("User").value("Note1"), text);
    }

    void storedNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("locale");
        QTest::addColumn<float>("value");
        QTest::addColumn<bool>("valid");
        // The rows are the same for a point and a comma locale, because a stored number must mean
        // the same whichever locale wrote it. QLocale brings its own data, so de_DE need not be
        // installed on the system.
        for (const char* locale : {"C", "de_DE"}) {
            const QString name = QString::fromLatin1(locale);
            QTest::addRow("%s: 1.5", locale) << "1.5" << name << 1.5F << true;
            QTest::addRow("%s: 1,5", locale) << "1,5" << name << 1.5F << true;
            // In German the point groups thousands, which would make this 12345; the stored text
            // has to give 12.345 there too.
            QTest::addRow("%s: 12.345", locale) << "12.345" << name << 12.345F << true;
            // The comma is the decimal separator and the exponent multiplies by a thousand: -2.25
            // times 1000 is -2250.
            QTest::addRow("%s: -2,25E+03", locale) << "-2,25E+03" << name << -2250.0F << true;
            QTest::addRow("%s: 1E+07", locale) << "1E+07" << name << 1e7F << true;
            // With two different separators one of them would have to be a grouping mark, and such
            // a text is refused rather than guessed at.
            QTest::addRow("%s: 1.234,5", locale) << "1.234,5" << name << 0.0F << false;
            QTest::addRow("%s: abc", locale) << "abc" << name << 0.0F << false;
            QTest::addRow("%s: empty", locale) << "" << name << 0.0F << false;
        }
    }
    void storedNumbers()
    {
        QFETCH(QString, text);
        QFETCH(QString, locale);
        QFETCH(float, value);
        QFETCH(bool, valid);
        const auto read = StoredTextToSingle(text, QLocale(locale));
        QCOMPARE(read.has_value(), valid);
        // The value is looked at for valid rows alone: an empty optional must not be dereferenced,
        // and the 0 in the invalid rows just fills the column.
        if (valid) QCOMPARE(*read, value);
    }
};

// The tests open real windows, so they need the application object that this macro creates before
// it runs them.
QTEST_MAIN(SettingsSafetyTest)
#include "test_settings_safety.moc"
