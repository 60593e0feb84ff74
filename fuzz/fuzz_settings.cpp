// Any settings file, or any texts in the thirteen keys, through start-up and
// shut-down of the real window on a real settings file in a temporary folder.
// Start-up never throws and never touches the port; shut-down always saves
// without a message; every note and plain setpoint text comes back unchanged;
// and what one run writes, the next run reads and writes again the same.
#include "FuzzSupport.h"

#include "app/ReadableIniText.h"
#include "app/SettingsStore.h"
#include "app/ZelmarFocus.h"
#include "core/TextConversions.h"
#include "link/CommPort.h"
#include "night/NightColorLibrary.h"
#include "platform/ControlValues.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMap>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>

namespace {

const QString kApplication = QStringLiteral("ZelmarFocus");

const QStringList& keys()
{
    static const QStringList all{"Port",      "PollTime",      "Setpoint1",  "Setpoint2", "Setpoint3",
                                 "Setpoint4", "Note1",         "Note2",      "Note3",     "Note4",
                                 "Offset",    "DisplayOffset", "NightVision"};
    return all;
}

// Start-up and shut-down never touch the port: any call is a finding.
class UntouchedPort : public CommPort {
public:
    void setCommPort(int16_t) override { touched("setCommPort"); }
    void setSettings(const QString&) override { touched("setSettings"); }
    void setPortOpen(bool) override { touched("setPortOpen"); }
    bool portOpen() const override { return false; }
    void setDTREnable(bool) override { touched("setDTREnable"); }
    void setRTSEnable(bool) override { touched("setRTSEnable"); }
    void setOutput(const QString&) override { touched("setOutput"); }
    QString input() override
    {
        touched("input");
        return {};
    }
    bool deviceIsBack() const override { touched("deviceIsBack"); }
    QString awaitedDevice() const override { touched("awaitedDevice"); }

private:
    [[noreturn]] static void touched(const char* call)
    {
        FuzzFailure("start-up leaves the port alone", call);
    }
};

class NoNightColors : public NightColorLibrary {
public:
    bool isAvailable() const override { return false; }
    QString unavailableReason() const override { return QStringLiteral("not in this test"); }
    void GetNumberOfSystemColors(int32_t& count) override { count = 0; }
    void SaveSystemColors(std::vector<int32_t>&) override {}
    void RestoreSystemColors(std::vector<int32_t>&) override {}
    void SetNightColors() override {}
};

class MessageRecorder : public MessageBox {
public:
    void show(const QString& text) override { shown.append(text); }
    QStringList shown;
};

QTemporaryDir* configFolder = nullptr;

QString settingsFile()
{
    return configFolder->path() + QStringLiteral("/ZelmarFocus/ZelmarFocus.conf");
}

// The thirteen keys as the store reads them; absent keys are left out.
QMap<QString, QString> storedKeys()
{
    UserSettingsStore store(configFolder->path(), kApplication);
    QMap<QString, QString> stored;
    const QString absent = QStringLiteral("\u0001absent");
    for (const QString& key : keys()) {
        const QString text = store.read(kApplication, QStringLiteral("User"), key, absent);
        if (text != absent) stored.insert(key, text);
    }
    return stored;
}

QString describe(const QString& key, const QString& expected, const QString& actual)
{
    return QStringLiteral("key %1: expected \"%2\", got \"%3\"").arg(key, Escaped(expected), Escaped(actual));
}

// One run of the program: start-up, then shut-down. Returns whether the offset
// display was on (its setpoint texts are rewritten from the values then).
bool runOnce(const QMap<QString, QString>& before)
{
    auto messages = std::make_unique<MessageRecorder>();
    MessageRecorder* recorder = messages.get();
    ZelmarFocusServices services;
    services.commPort = std::make_unique<UntouchedPort>();
    services.settings = std::make_unique<UserSettingsStore>(configFolder->path(), kApplication);
    services.messages = std::move(messages);
    services.nightColors = std::make_unique<NoNightColors>();
    ZelmarFocus window(std::move(services));
    try {
        window.Load();
    } catch (const std::exception& e) {
        FuzzFailure("start-up never throws", QString::fromUtf8(e.what()));
    }
    const bool offsetDisplay = CheckBoxValue(window.chkOffset) != 0;
    for (int row = 0; row < 4; ++row) {
        const QString noteKey = QStringLiteral("Note%1").arg(row + 1);
        const QString note = before.value(noteKey, QStringLiteral("Note %1").arg(row + 1));
        FUZZ_CHECK(window.txtNote[row]->text() == note, describe(noteKey, note, window.txtNote[row]->text()));
        const QString setpointKey = QStringLiteral("Setpoint%1").arg(row + 1);
        const QString setpoint = before.value(setpointKey, QStringLiteral("Setpoint %1").arg(row + 1));
        if (!offsetDisplay)
            FUZZ_CHECK(window.txtSetpoint[row]->text() == setpoint,
                       describe(setpointKey, setpoint, window.txtSetpoint[row]->text()));
    }
    window.Unload();
    FUZZ_CHECK(recorder->shown.isEmpty(), recorder->shown.join(QChar('|')));
    return offsetDisplay;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication application(*argc, *argv); // calls setlocale(LC_ALL, "") as the program does
    UseEnvironmentLocale();
    configFolder = new QTemporaryDir;
    if (!configFolder->isValid()) FuzzFailure("a temporary config folder", configFolder->errorString());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    QDir(configFolder->path() + QStringLiteral("/ZelmarFocus")).removeRecursively();
    QDir().mkpath(configFolder->path() + QStringLiteral("/ZelmarFocus"));
    if (input.ConsumeBool()) {
        // Texts in the keys, as another run or a settings editor stores them.
        QSettings settings(settingsFile(), QSettings::IniFormat);
        for (const QString& key : keys()) {
            if (input.ConsumeBool()) continue;
            const std::string text = input.ConsumeRandomLengthString(200);
            settings.setValue(QStringLiteral("User/") + key,
                              QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
        }
    } else {
        // The file itself, as a hand edit or a damaged disk leaves it.
        QFile file(settingsFile());
        if (!file.open(QIODevice::WriteOnly))
            FuzzFailure("the settings file can be written", file.errorString());
        const std::string bytes = input.ConsumeRemainingBytesAsString();
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
        // What the reader gets to see is already whole: nothing more to drop.
        const QByteArray text(bytes.data(), static_cast<qsizetype>(bytes.size()));
        const QByteArray readable = ReadableIniText(text);
        FUZZ_CHECK(readable.size() <= text.size(), Escaped(QString::fromLatin1(text)));
        FUZZ_CHECK(ReadableIniText('\n' + readable) == '\n' + readable, Escaped(QString::fromLatin1(text)));
    }

    const QMap<QString, QString> before = storedKeys();
    const bool offsetDisplay = runOnce(before);
    const QMap<QString, QString> written = storedKeys();
    FUZZ_CHECK(written.size() == keys().size(), QStringList(written.keys()).join(QChar(',')));
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        const bool keptAsText = it.key().startsWith(QStringLiteral("Note")) ||
                                (it.key().startsWith(QStringLiteral("Setpoint")) && !offsetDisplay);
        if (keptAsText)
            FUZZ_CHECK(written.value(it.key()) == it.value(),
                       describe(it.key(), it.value(), written.value(it.key())));
    }

    runOnce(written);
    const QMap<QString, QString> again = storedKeys();
    for (auto it = written.cbegin(); it != written.cend(); ++it) {
        const QString detail = describe(it.key(), it.value(), again.value(it.key()));
        if (it.key() == QStringLiteral("Offset")) {
            // Seven significant digits may move once more by a unit of the
            // last one where the single's spacing is coarser (near 1E+28).
            const auto first = TextToSingle(it.value());
            const auto second = TextToSingle(again.value(it.key()));
            FUZZ_CHECK(first && second, detail);
            FUZZ_CHECK(std::fabs(double(*second) - double(*first)) <= 1.2e-6 * std::fabs(double(*first)),
                       detail);
        } else {
            FUZZ_CHECK(again.value(it.key()) == it.value(), detail);
        }
    }
    return 0;
}
