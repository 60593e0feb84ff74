// Settings files as hand edits, other programs and damaged disks leave them:
// what start-up reads from each, what shut-down writes back, and which message
// the user gets. Whatever the file holds, nothing crashes, no message is shown
// unless the save failed, and every key that could be read comes back unchanged.
#include "support/ReadOnlyFolder.h"
#include "support/RecordingMessageBox.h"
#include "support/UserNumbers.h"
#include "support/WindowOnStore.h"

#include "app/SettingsStore.h"
#include "app/ZelmarFocus.h"
#include "core/TextConversions.h"
#include "support/FakeCommPort.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QLockFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Serves both as the store's name and as the application argument of each read.
const QString kApplication = QStringLiteral("ZelmarFocus");
// All 13 keys. A successful close must write every one, even when the file held only one at start.
const QStringList kAllKeys = {"Port",      "PollTime",      "Setpoint1",  "Setpoint2", "Setpoint3",
                              "Setpoint4", "Note1",         "Note2",      "Note3",     "Note4",
                              "Offset",    "DisplayOffset", "NightVision"};
// Handed to read() as the default, so getting it back means that the key is not there. An empty
// string would not do, as a key may hold an empty value.
const QString kAbsent = QStringLiteral("\u0001absent");

// What the program's store reads for every key (absent keys left out).
QMap<QString, QString> readable(const QString& configFolder)
{
    // Reads through the program's own store, with a new one for each call, so the comparisons are
    // about the values the program gets and not about the bytes or layout of the file.
    UserSettingsStore store(configFolder, kApplication);
    QMap<QString, QString> keys;
    for (const QString& key : kAllKeys) {
        const QString text = store.read(kApplication, QStringLiteral("User"), key, kAbsent);
        // A key with an empty value stays in the map; only an absent one is left out.
        if (text != kAbsent) keys.insert(key, text);
    }
    return keys;
}

// Spaces stand at 1, 98, 195 and so on up to 1,048,571, so the text of 1,048,576 characters begins
// and ends with an x and loses nothing if blanks at the ends are trimmed.
QByteArray megabyteNote()
{
    QByteArray note(1024 * 1024, 'x');
    for (qsizetype i = 1; i < note.size(); i += 97)
        note[i] = ' ';
    return note;
}
} // namespace

// Each row works in a temporary folder of its own: it puts files there, starts and closes the
// program on them, then compares what was shown, reported and stored.
class OddSettingsTest : public QObject {
    Q_OBJECT
private slots:
    void oddSettingsFile_data()
    {
        QTest::addColumn<QByteArray>("file"); // the settings file's bytes at start
        QTest::addColumn<QString>("blocker"); // what stands in place of the file, if anything
        QTest::addColumn<QString>("key");     // the key that the row is about
        QTest::addColumn<QString>("shown");   // what start-up shows for it
        QTest::addColumn<QString>("written"); // what shut-down writes for it
        QTest::addColumn<bool>("saveFails");  // the user is told the save failed

        QTest::newRow("comment lines")
            << QByteArray("; hand edit\n[User]\n# old port\n;Port=9\nPort=3\n") << ""
            << "Port"
            << "3"
            << "3" << false;
        // An INI comment starts wherever a semicolon stands outside quotes.
        QTest::newRow("comment after a value") << QByteArray("[User]\nNote1=first light ; clear sky\n") << ""
                                               << "Note1"
                                               << "first light"
                                               << "first light" << false;
        // The broken lines must not keep [User] from being recognised, or PollTime would not be
        // found.
        QTest::newRow("garbage before the group")
            << QByteArray("\x01\x02garbage\n==\n[[[\n[User]\nPollTime=250\n") << ""
            << "PollTime"
            << "250"
            << "250" << false;
        // Control characters are no number, so Port falls back to 1, the same value as in the row
        // where there is no file to read.
        QTest::newRow("garbage value") << QByteArray("[User]\nPort=\x01\x02\x03\n") << ""
                                       << "Port"
                                       << "1"
                                       << "1" << false;
        // Shown and written are both the full text, so a length limit anywhere on the way would
        // fail this row.
        QTest::newRow("1 MB note") << QByteArray("[User]\nNote2=" + megabyteNote() + "\n") << ""
                                   << "Note2" << QString::fromLatin1(megabyteNote())
                                   << QString::fromLatin1(megabyteNote()) << false;
        QTest::newRow("quoted value") << QByteArray("[User]\nNote3=\"Saturn, first light\"\n") << ""
                                      << "Note3"
                                      << "Saturn, first light"
                                      << "Saturn, first light" << false;
        // After the C++ escapes the file holds \"good\" with its backslashes; reading removes them
        // and keeps the quotes.
        QTest::newRow("quotes inside a value")
            << QByteArray("[User]\nNote3=the \\\"good\\\" eyepiece\n") << ""
            << "Note3"
            << "the \"good\" eyepiece"
            << "the \"good\" eyepiece" << false;
        // In Qt's INI format unquoted commas separate the items of a list, so the items have to be
        // joined again into the one text, spaces included.
        QTest::newRow("unquoted commas") << QByteArray("[User]\nNote4=a, b, c\n") << ""
                                         << "Note4"
                                         << "a, b, c"
                                         << "a, b, c" << false;
        // Where the user's format gives 1,5 the file holds an unquoted comma, so a number can
        // arrive as a list too.
        QTest::newRow("comma as decimal separator")
            << QByteArray("[User]\nOffset=" + UserNumber("1.5").toUtf8() + "\n") << ""
            << "Offset" << UserNumber("1.5") << UserNumber("1.5") << false;
        // A stored value with no text form shows as an empty note, and closing then stores the
        // empty text.
        QTest::newRow("@Variant of a point")
            << QByteArray("[User]\nNote1=@Variant(\\0\\0\\0\\x13\\0\\0\\0\\x1\\0\\0\\0\\x2)\n") << ""
            << "Note1"
            << ""
            << "" << false;
        QTest::newRow("@ByteArray") << QByteArray("[User]\nNote2=@ByteArray(guide star)\n") << ""
                                    << "Note2"
                                    << "guide star"
                                    << "guide star" << false;
        // The wrapper has to come off before the number is parsed; otherwise Port would fall back
        // to 1 as it does for garbage.
        QTest::newRow("@ByteArray number") << QByteArray("[User]\nPort=@ByteArray(4)\n") << ""
                                           << "Port"
                                           << "4"
                                           << "4" << false;
        // A doubled @ stands for a plain one, so this is ordinary text and must not be decoded as
        // a variant.
        QTest::newRow("escaped @") << QByteArray("[User]\nNote1=@@Variant(x)\n") << ""
                                   << "Note1"
                                   << "@Variant(x)"
                                   << "@Variant(x)" << false;
        // The lone byte is not valid UTF-8 and reads as the replacement character, which is also
        // what gets saved; the original byte does not come back.
        QTest::newRow("non-UTF-8 byte")
            << QByteArray("[User]\nNote1=caf\xe9 au lait\n") << ""
            << "Note1" << QStringLiteral("caf\ufffd au lait") << QStringLiteral("caf\ufffd au lait") << false;
        // The replacement character makes the whole text unusable as a number, so the result is
        // the fallback 1000 and not the leading 25.
        QTest::newRow("non-UTF-8 byte in a number") << QByteArray("[User]\nPollTime=25\xff\n") << ""
                                                    << "PollTime"
                                                    << "1000"
                                                    << "1000" << false;
        // Nothing can be read, so Port shows its fallback. The written column is not compared when
        // the save fails.
        QTest::newRow("folder in place of the file") << QByteArray() << "file is a folder"
                                                     << "Port"
                                                     << "1" << QString() << true;
        // Reading still works here and only the save fails, so the stored note is shown and the
        // message follows at closing.
        QTest::newRow("read-only folder") << QByteArray("[User]\nPort=3\nNote1=kept\n") << "read-only folder"
                                          << "Note1"
                                          << "kept"
                                          << "kept" << true;
    }

    void oddSettingsFile()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, blocker);
        QFETCH(QString, key);
        QFETCH(QString, shown);
        QFETCH(QString, written);
        QFETCH(bool, saveFails);

        QTemporaryDir config;
        const QString folder = config.path() + QStringLiteral("/ZelmarFocus");
        const QString settingsFile = folder + QStringLiteral("/ZelmarFocus.conf");
        QVERIFY(QDir().mkpath(folder));
        // The inner block closes the file, which flushes it, before the program reads it.
        if (!file.isEmpty()) {
            QFile out(settingsFile);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(file);
        }
        if (blocker == "file is a folder") QVERIFY(QDir().mkpath(settingsFile));
        // Only this row calls MakeReadOnly; the row is skipped when the folder cannot be made to
        // refuse writes.
        if (blocker == "read-only folder" && !MakeReadOnly(folder))
            QSKIP("this user writes into read-only folders (root): the save cannot fail here");
        // Has to be read before the run, because closing rewrites the file.
        const QMap<QString, QString> before = readable(config.path());

        const StoreRun run = StartAndCloseOnStore(config.path(), {key});
        // Done before the first comparison: a failing QCOMPARE returns at once, and the temporary
        // folder could not be removed while its subfolder is read-only.
        if (blocker == "read-only folder")
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(run.shown.value(key), shown);
        const QStringList failed{QStringLiteral("Your settings could not be saved to %1.").arg(settingsFile)};
        QCOMPARE(run.messages, saveFails ? failed : QStringList());
        if (saveFails) {
            // The file or folder that was there is left as it was.
            if (blocker == "file is a folder") QVERIFY(QFileInfo(settingsFile).isDir());
            // Compares the raw bytes, so even a rewrite with equal values would be noticed. The
            // folder row has no bytes to compare.
            QFile kept(settingsFile);
            if (!file.isEmpty() && kept.open(QIODevice::ReadOnly)) QCOMPARE(kept.readAll(), file);
            return;
        }

        const QMap<QString, QString> after = readable(config.path());
        for (const QString& k : kAllKeys)
            QVERIFY2(after.contains(k), qPrintable(k));
        QCOMPARE(after.value(key), written);
        // Every note and setpoint text that could be read comes back as it was.
        for (auto it = before.cbegin(); it != before.cend(); ++it) {
            // Number keys are left out because an unreadable number is replaced: Port in the
            // garbage row goes in as control characters and comes out as 1.
            if (it.key().startsWith("Note") || it.key().startsWith("Setpoint"))
                QCOMPARE(after.value(it.key()), it.value());
        }
        // What this run wrote, the next reads and writes again the same.
        const StoreRun next = StartAndCloseOnStore(config.path(), {key});
        QCOMPARE(next.messages, QStringList());
        QCOMPARE(next.shown.value(key), written);
        QCOMPARE(readable(config.path()), after);
    }

    // What a save killed part way leaves beside the file never keeps the next
    // close from saving at once.
    void leftBehindByAKilledSave_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QProcess gone;
        gone.start(QStringLiteral("true"), {});
        QVERIFY(gone.waitForStarted());
        // Taken before waitForFinished(), since a QProcess with nothing running reports 0.
        const qint64 goneId = gone.processId();
        gone.waitForFinished();
        // A lock as Qt writes it, with the id of a process that has ended.
        QTemporaryDir scratch;
        QLockFile lock(scratch.filePath("probe.lock"));
        QVERIFY(lock.lock());
        QFile written(scratch.filePath("probe.lock"));
        QVERIFY(written.open(QIODevice::ReadOnly));
        // Read while the lock is held, because unlock() removes the file.
        QByteArray deadOwner = written.readAll();
        lock.unlock();
        // The first line of the lock is the process id. Only that is replaced, and mid() keeps the
        // line break: "1234\nprobe\n" with the id 987 becomes "987\nprobe\n".
        deadOwner = QByteArray::number(goneId) + deadOwner.mid(deadOwner.indexOf('\n'));
        QTest::newRow("empty lock (killed before writing its owner)")
            << "ZelmarFocus.conf.lock" << QByteArray();
        QTest::newRow("lock of a process that is gone") << "ZelmarFocus.conf.lock" << deadOwner;
        // Cut off after "Port=", so the test would not find Port 3 and the kept note if this file
        // were taken for the settings.
        QTest::newRow("temporary file of the save")
            << ".ZelmarFocus.conf.new-aBcDeF" << QByteArray("[User]\nPort=");
    }
    void leftBehindByAKilledSave()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QTemporaryDir config;
        const QString folder = config.path() + QStringLiteral("/ZelmarFocus");
        QVERIFY(QDir().mkpath(folder));
        QFile settings(folder + QStringLiteral("/ZelmarFocus.conf"));
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write("[User]\nPort=3\nNote1=kept\n");
        // Closed by hand, as the object lives to the end of the function and the text might
        // otherwise still sit in its buffer when the program starts.
        settings.close();
        QFile left(folder + '/' + name);
        QVERIFY(left.open(QIODevice::WriteOnly));
        left.write(content);
        left.close();

        QElapsedTimer closing;
        closing.start();
        const StoreRun run = StartAndCloseOnStore(config.path(), {QStringLiteral("Note1")});
        // The time covers start-up and closing together. Waiting out Qt's default of 30 seconds
        // for a stale lock would exceed it.
        QVERIFY2(closing.elapsed() < 10000, qPrintable(QStringLiteral("%1 ms").arg(closing.elapsed())));
        QCOMPARE(run.messages, QStringList());
        QCOMPARE(run.shown.value("Note1"), QStringLiteral("kept"));
        const QMap<QString, QString> after = readable(config.path());
        // The file began with two keys, so finding all 13 shows that the close really saved and
        // did not just stay silent.
        QCOMPARE(after.size(), kAllKeys.size());
        QCOMPARE(after.value("Port"), QStringLiteral("3"));
    }
};

// Creates the application object that the windows need, then runs the test slots, each preceded by
// its _data slot.
QTEST_MAIN(OddSettingsTest)
#include "test_odd_settings.moc"
