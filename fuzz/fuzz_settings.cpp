// Any settings file, or any texts in the thirteen keys, through the settings
// file's reader and line-by-line writer, in memory:
// - texts written come back exactly as they were;
// - a change sets the keys changed and leaves every other key of every group
//   as it was read, its bytes included (no change gives the very same bytes);
// - a change made again is no change.
#include "FuzzSupport.h"

#include "app/IniText.h"

#include <QStringList>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>

namespace {

const QString kSection = QStringLiteral("User");

const QStringList& keys()
{
    static const QStringList all{"Port",      "PollTime",      "Setpoint1",  "Setpoint2", "Setpoint3",
                                 "Setpoint4", "Note1",         "Note2",      "Note3",     "Note4",
                                 "Offset",    "DisplayOffset", "NightVision"};
    return all;
}

QString describe(const QString& what, const QByteArray& text)
{
    return what + QStringLiteral(" in \"") + Escaped(QString::fromLatin1(text)) + QChar('"');
}

void checkChange(const QByteArray& text, const IniValues& before, const QMap<QString, QString>& changes)
{
    const QByteArray changed = IniWithValues(text, kSection, changes);
    const IniValues after = ReadIniValues(changed);
    // Compared group by group with what was read before and the changes over
    // it, rather than with a changed copy of it: copying the groups on every
    // run cost more than the reading.
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (it.key() == kSection) continue;
        FUZZ_CHECK(after.value(it.key()) == it.value(),
                   describe(QStringLiteral("group ") + it.key(), changed));
    }
    const QMap<QString, QString> stored = before.value(kSection);
    const QMap<QString, QString> section = after.value(kSection);
    qsizetype expectedKeys = stored.size();
    for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
        const auto found = section.constFind(it.key());
        FUZZ_CHECK(
            found != section.cend() && *found == it.value(),
            describe(QStringLiteral("group ") + kSection + QStringLiteral(", key ") + it.key(), changed));
        if (!stored.contains(it.key())) ++expectedKeys;
    }
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        if (changes.contains(it.key())) continue;
        const auto found = section.constFind(it.key());
        FUZZ_CHECK(
            found != section.cend() && *found == it.value(),
            describe(QStringLiteral("group ") + kSection + QStringLiteral(", key ") + it.key(), changed));
    }
    FUZZ_CHECK(section.size() == expectedKeys, describe(QStringLiteral("group ") + kSection, changed));
    const qsizetype expectedGroups = before.size() + (before.contains(kSection) ? 0 : 1);
    FUZZ_CHECK(after.size() == expectedGroups, describe(QStringLiteral("groups"), changed));
    FUZZ_CHECK(IniWithValues(changed, kSection, changes) == changed,
               describe(QStringLiteral("again"), changed));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    UseEnvironmentLocale();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider input(data, size);
    if (input.ConsumeBool()) {
        // Texts in the keys, as the window stores them.
        QMap<QString, QString> texts;
        for (const QString& key : keys()) {
            if (input.ConsumeBool()) continue;
            const std::string text = input.ConsumeRandomLengthString(200);
            texts.insert(key, QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
        }
        const QByteArray written = IniWithValues(QByteArray(), kSection, texts);
        const IniValues read = ReadIniValues(written);
        FUZZ_CHECK(read.value(kSection) == texts, describe(QStringLiteral("texts"), written));
        static const QMap<QString, QString> change{{QStringLiteral("Note1"), QStringLiteral("changed")}};
        checkChange(written, read, change);
    } else {
        // The file itself, as a hand edit or a damaged disk leaves it.
        const std::string bytes = input.ConsumeRemainingBytesAsString();
        const QByteArray text(bytes.data(), static_cast<qsizetype>(bytes.size()));
        FUZZ_CHECK(IniWithValues(text, kSection, {}) == text, describe(QStringLiteral("no change"), text));
        static const QMap<QString, QString> changes{
            {QStringLiteral("Note1"), QStringLiteral(" a \"note\", changed; \\ ")},
            {QStringLiteral("Port"), QStringLiteral("7")},
            {QStringLiteral("Zz"), QStringLiteral("new")}};
        checkChange(text, ReadIniValues(text), changes);
    }
    return 0;
}
