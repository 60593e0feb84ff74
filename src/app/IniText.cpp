#include "IniText.h"

#include <QList>
#include <QStringDecoder>
#include <QStringList>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>

namespace {
bool isLineEnd(char c)
{
    return c == '\n' || c == '\r';
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The bytes that the loops over every byte of a text stop at, looked up in
// one table: one test per byte rather than one per kind of byte, which counts
// where every comparison is traced, as in the fuzz build.
enum ByteClass : unsigned char {
    kLineEnd = 1,     // CR, LF
    kLineSpecial = 2, // what a line's scan acts on: line ends, escapes, quotes, '=', ';'
    kRunEnd = 4,      // what ends a value's run of plain bytes: escapes, quotes, ','
    kKeyEscape = 8,   // what a key is unescaped for, and bytes that are not ASCII
};

constexpr std::array<unsigned char, 256> kByteClasses = [] {
    std::array<unsigned char, 256> classes{};
    const auto add = [&classes](const char* bytes, unsigned char byteClass) {
        for (; *bytes; ++bytes)
            classes[static_cast<unsigned char>(*bytes)] |= byteClass;
    };
    add("\r\n", kLineEnd);
    add("\r\n\\\"=;", kLineSpecial);
    add("\\\",", kRunEnd);
    add("\\%", kKeyEscape);
    for (std::size_t byte = 0x80; byte < classes.size(); ++byte)
        classes[byte] |= kKeyEscape;
    return classes;
}();

bool hasClass(char c, ByteClass byteClass)
{
    return (kByteClasses[static_cast<unsigned char>(c)] & byteClass) != 0;
}

// Where the next byte of the class is, from `from` on; the text's size if none.
qsizetype nextOfClass(QByteArrayView text, qsizetype from, ByteClass byteClass)
{
    const auto* const begin = reinterpret_cast<const unsigned char*>(text.data());
    const auto* const end = begin + text.size();
    const auto* p = begin + from;
    while (p != end && (kByteClasses[*p] & byteClass) == 0)
        ++p;
    return p - begin;
}

// One line of the text, continued lines and a trailing comment included.
struct Line {
    enum class Kind { Blank, Section, Entry, Ignored } kind = Kind::Blank;
    qsizetype start = 0;      // first byte after the leading blanks
    qsizetype contentEnd = 0; // where a comment or the line end begins
    qsizetype lineEnd = 0;    // the line end itself, or the end of the text
    qsizetype equals = -1;
    // For Kind::Section: the name between the brackets, blanks trimmed. It is
    // decoded only where it is needed, so that the lines hold no strings.
    qsizetype nameStart = 0;
    qsizetype nameEnd = 0;
};

// Quotes, escapes and comments count as Qt's reader counts them: a backslash
// takes the next byte with it (a line end too, which continues the line), a
// quote opens or closes, and a semicolon outside quotes starts a comment that
// runs to the end of the line. A line whose quotes are still open at its end
// would swallow the lines after it in Qt's reader; it is left out instead.
// A short text's lines stay on the stack: no allocation for them.
using Lines = QVarLengthArray<Line, 32>;
void scanLines(QByteArrayView text, Lines& lines);

QString unescapedKey(QByteArrayView key)
{
    const QString decoded = QString::fromUtf8(key);
    // Most keys are plain names: nothing to unescape.
    if (!decoded.contains(QChar('\\')) && !decoded.contains(QChar('%'))) return decoded;
    QString result;
    const qsizetype size = decoded.size();
    result.reserve(size);
    qsizetype i = 0;
    while (i < size) {
        const QChar ch = decoded.at(i);
        if (ch == QChar('\\')) {
            result += QChar('/');
            ++i;
            continue;
        }
        if (ch != QChar('%') || i == size - 1) {
            result += ch;
            ++i;
            continue;
        }
        const bool wide = decoded.at(i + 1) == QChar('U');
        const qsizetype first = i + (wide ? 2 : 1);
        const qsizetype digits = wide ? 4 : 2;
        bool ok = false;
        const ushort code = first + digits <= size ? decoded.mid(first, digits).toUShort(&ok, 16) : 0;
        if (!ok) {
            result += QChar('%');
            ++i;
            continue;
        }
        result += QChar(code);
        i = first + digits;
    }
    return result;
}

void appendEscapedKey(QByteArray& result, const QString& key)
{
    static const char kHex[] = "0123456789ABCDEF";
    for (const QChar qch : key) {
        const ushort ch = qch.unicode();
        if (ch == '/') {
            result += '\\';
        } else if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
                   ch == '_' || ch == '-' || ch == '.') {
            result += char(ch);
        } else if (ch <= 0xFF) {
            result += '%';
            result += kHex[ch / 16];
            result += kHex[ch % 16];
        } else {
            result += "%U";
            for (int shift = 12; shift >= 0; shift -= 4)
                result += kHex[(ch >> shift) & 0xF];
        }
    }
}

// A run decoded by Qt's own UTF-8 decoder, as QString::fromUtf8 decodes it
// (malformed bytes included), into a buffer on the stack rather than a string
// of its own. A run that starts with a byte-order mark is fromUtf8's alone.
void decodeUtf8(QByteArrayView run, QVarLengthArray<QChar, 256>& out)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    out.resize(decoder.requiredSpace(run.size()));
    out.resize(decoder.appendToBuffer(out.data(), run) - out.data());
}

void chopTrailingBlanks(QString& text, qsizetype limit)
{
    while (text.size() > limit && (text.back() == QChar(' ') || text.back() == QChar('\t')))
        text.chop(1);
}

// A value as Qt's reader unescapes it: the text, and its items when unquoted
// commas make it a list.
struct Unescaped {
    QString text;
    std::optional<QStringList> items;
};

Unescaped unescapedValue(QByteArrayView value)
{
    static const char kEscapes[][2] = {{'a', '\a'}, {'b', '\b'},  {'f', '\f'}, {'n', '\n'},
                                       {'r', '\r'}, {'t', '\t'},  {'v', '\v'}, {'"', '"'},
                                       {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
    Unescaped out;
    QString& text = out.text;
    // As Qt's reader decodes a value: a byte-order mark is dropped at the
    // start of its first run of plain bytes only.
    bool decodedAny = false;
    bool inQuotes = false;
    bool quoted = false;
    bool endedInEscape = false;
    qsizetype chopLimit = 0;
    const qsizetype size = value.size();
    const char* const d = value.data();
    qsizetype i = 0;
    // The text never grows past the value's bytes: a UTF-8 sequence, an
    // escape or an invalid byte each give at most one UTF-16 unit per byte.
    // One buffer of that size holds the whole text, reserved at the first
    // append unless the value is one run of plain bytes.
    QVarLengthArray<QChar, 256> decoded;
    const auto append = [&](auto&& part) {
        if (text.capacity() < size) text.reserve(size);
        text += part;
    };
    const auto skipBlanks = [&] {
        while (i < size && isBlank(d[i]))
            ++i;
        chopLimit = text.size();
    };
    // A numeric escape: its digits, as many as follow, in the base.
    const auto numeric = [&](char16_t start, int base) {
        char16_t code = start;
        while (i < size) {
            const char c = d[i];
            int digit = -1;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (base == 16 && c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (base == 16 && c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            if (digit < 0 || digit >= base) break;
            code = char16_t(code * base + digit);
            ++i;
        }
        append(QChar(code));
        chopLimit = text.size();
    };
    skipBlanks();
    while (i < size) {
        const char c = d[i];
        if (c == '\\') {
            ++i;
            if (i >= size) {
                endedInEscape = true;
                break;
            }
            const char escaped = d[i++];
            bool known = false;
            for (const auto& pair : kEscapes) {
                if (escaped == pair[0]) {
                    append(QChar(pair[1]));
                    known = true;
                    break;
                }
            }
            if (known) {
                chopLimit = text.size();
            } else if (escaped == 'x') {
                if (i >= size) {
                    endedInEscape = true;
                    break;
                }
                const char next = d[i];
                const bool hex = (next >= '0' && next <= '9') || (next >= 'a' && next <= 'f') ||
                                 (next >= 'A' && next <= 'F');
                if (hex)
                    numeric(0, 16);
                else
                    chopLimit = text.size();
            } else if (escaped >= '0' && escaped <= '7') {
                numeric(char16_t(escaped - '0'), 8);
            } else {
                // A line end after a backslash continues the line; any other
                // byte after one is dropped.
                if (isLineEnd(escaped) && i < size && isLineEnd(d[i]) && d[i] != escaped) ++i;
                chopLimit = text.size();
            }
        } else if (c == '"') {
            ++i;
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes) skipBlanks();
        } else if (c == ',' && !inQuotes) {
            if (!quoted) chopTrailingBlanks(text, chopLimit);
            // The first item is never null, as the text read before the list
            // was known; the items after it start from a cleared text.
            if (!out.items) {
                if (text.isNull()) text = QStringLiteral("");
                out.items.emplace();
            }
            out.items->append(text);
            text.clear();
            quoted = false;
            ++i;
            skipBlanks();
        } else {
            const qsizetype j = nextOfClass(value, i + 1, kRunEnd);
            const QByteArrayView run = value.sliced(i, j - i);
            if (decodedAny && run.startsWith("\xEF\xBB\xBF")) append(QChar(0xFEFF)); // fromUtf8 drops it
            // The usual value, one run, is the decoded run itself. Other runs
            // are appended without a string made for them.
            if (text.isNull() && j == size)
                text = QString::fromUtf8(run);
            else if (run.startsWith("\xEF\xBB\xBF"))
                append(QString::fromUtf8(run));
            else {
                decodeUtf8(run, decoded);
                append(QStringView(decoded.data(), decoded.size()));
            }
            decodedAny = true;
            i = j;
        }
    }
    // Qt's reader keeps the blanks before an escape that the value ends in.
    if (!quoted && !endedInEscape) chopTrailingBlanks(text, chopLimit);
    if (out.items)
        out.items->append(text);
    else if (text.isNull())
        text = QStringLiteral(""); // an empty value reads as an empty text, not a null one
    return out;
}

// What QSettings turns a text into when it reads it back as a string.
QString fromStoredString(const QString& text)
{
    if (!text.startsWith(QChar('@'))) return text;
    if (text.endsWith(QChar(')'))) {
        // One string for what is between the parentheses, not one for the
        // text after the opening one and another without the closing one.
        if (text.startsWith(QStringLiteral("@String("))) return text.sliced(8, text.size() - 9);
        if (text.startsWith(QStringLiteral("@ByteArray("))) return text.sliced(11, text.size() - 12);
        for (const char* other : {"@Variant(", "@DateTime(", "@Rect(", "@Size(", "@Point(", "@Invalid("}) {
            if (text.startsWith(QLatin1String(other))) return {};
        }
    }
    if (text.startsWith(QStringLiteral("@@"))) return text.mid(1);
    return text;
}

QString valueText(QByteArrayView raw)
{
    const Unescaped value = unescapedValue(raw);
    if (!value.items) return fromStoredString(value.text);
    // A hand-edited line with unquoted commas reads as a list with each item
    // trimmed; joining the items again would lose the blanks after the commas
    // ("a, b" would become "a,b"), so the line stands as written when it gives
    // the same items.
    const QString written = QString::fromUtf8(raw).trimmed();
    QStringList again = written.split(QChar(','));
    for (QString& item : again)
        item = item.trimmed();
    return again == *value.items ? written : value.items->join(QChar(','));
}

void scanLines(QByteArrayView text, Lines& lines)
{
    const qsizetype size = text.size();
    const char* const d = text.data(); // plain indexing: this loop sees every byte
    // At most one allocation for the lines: there are at most as many as line ends, plus one.
    lines.reserve(text.count('\n') + text.count('\r') + 1);
    qsizetype pos = text.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (pos < size) {
        Line line;
        qsizetype i = pos;
        while (i < size && isBlank(d[i]))
            ++i;
        line.start = i;
        bool inQuotes = false;
        qsizetype comment = -1;
        while ((i = nextOfClass(text, i, kLineSpecial)) < size) {
            const char c = d[i];
            if (isLineEnd(c)) break;
            if (c == '\\') {
                ++i;
                if (i < size) {
                    // "\\\r\n" and "\\\n\r" continue the line as one line end.
                    if (isLineEnd(d[i]) && i + 1 < size && isLineEnd(d[i + 1]) && d[i] != d[i + 1]) ++i;
                    ++i;
                }
                continue;
            }
            if (c == '"') {
                inQuotes = !inQuotes;
            } else if (c == '=' && !inQuotes && line.equals < 0) {
                line.equals = i;
            } else if (c == ';' && !inQuotes) {
                comment = i;
                i = nextOfClass(text, i, kLineEnd);
                break;
            }
            ++i;
        }
        line.lineEnd = i;
        line.contentEnd = comment >= 0 ? comment : i;
        const QByteArrayView content = text.sliced(line.start, line.contentEnd - line.start);
        if (inQuotes) {
            line.kind = Line::Kind::Ignored;
        } else if (content.trimmed().isEmpty()) {
            line.kind = Line::Kind::Blank;
        } else if (content.startsWith('[')) {
            line.kind = Line::Kind::Section;
            qsizetype close = content.indexOf(']');
            if (close < 0) close = content.size();
            const QByteArrayView name = content.sliced(1, close - 1).trimmed();
            line.nameStart = name.data() - d;
            line.nameEnd = line.nameStart + name.size();
        } else if (line.equals >= 0) {
            line.kind = Line::Kind::Entry;
        } else {
            line.kind = Line::Kind::Ignored;
        }
        lines.append(line);
        pos = i < size ? i + 1 : size;
    }
}

QByteArrayView sectionBytes(QByteArrayView text, const Line& line)
{
    return text.sliced(line.nameStart, line.nameEnd - line.nameStart);
}

QString sectionName(QByteArrayView text, const Line& line)
{
    const QByteArrayView name = sectionBytes(text, line);
    if (name.compare("general", Qt::CaseInsensitive) == 0) return QString();
    if (name.compare("%general", Qt::CaseInsensitive) == 0) return QString::fromLatin1(name.sliced(1));
    return unescapedKey(name);
}

QByteArrayView keyBytes(QByteArrayView text, const Line& line)
{
    return text.sliced(line.start, line.equals - line.start).trimmed();
}

QString entryKey(QByteArrayView text, const Line& line)
{
    return unescapedKey(keyBytes(text, line));
}

// ASCII without escapes decodes to its own bytes, one character each, so such
// a key compares with a name as Latin-1 without a string made for it.
bool isPlainKey(QByteArrayView raw)
{
    for (const char c : raw) {
        if (hasClass(c, kKeyEscape)) return false;
    }
    return true;
}

bool keyIs(QByteArrayView raw, const QString& name)
{
    if (isPlainKey(raw)) return name == QLatin1String(raw.data(), raw.size());
    return unescapedKey(raw) == name;
}

bool sectionIs(QByteArrayView text, const Line& line, const QString& name)
{
    const QByteArrayView raw = sectionBytes(text, line);
    if (raw.compare("general", Qt::CaseInsensitive) == 0) return name.isEmpty();
    if (raw.compare("%general", Qt::CaseInsensitive) == 0)
        return name == QLatin1String(raw.data() + 1, raw.size() - 1);
    return keyIs(raw, name);
}

// Where a line's line end stops: "\r\n" counts as one here.
qsizetype afterLineEnd(QByteArrayView text, qsizetype lineEnd)
{
    if (lineEnd >= text.size()) return lineEnd;
    if (text[lineEnd] == '\r' && lineEnd + 1 < text.size() && text[lineEnd + 1] == '\n') return lineEnd + 2;
    return lineEnd + 1;
}

// What must follow the text so that new lines after it start a line of their
// own: a line end where the text has none, and one more where a backslash at
// its end (alone, or before a CR, an LF or a pair of them) would take the next
// line end as its line's continuation. A blank line too many is harmless.
QByteArray lineBreakAfter(QByteArrayView before, const QByteArray& lineEnd)
{
    const qsizetype size = before.size();
    if (size == 0) return {};
    const char last = before[size - 1];
    if (!isLineEnd(last)) return last == '\\' ? lineEnd + lineEnd : lineEnd;
    if (size >= 2 && before[size - 2] == '\\')
        return QByteArray(1, last); // the same again pairs with nothing
    if (size >= 3 && isLineEnd(before[size - 2]) && before[size - 2] != last && before[size - 3] == '\\')
        return lineEnd;
    return {};
}

// A character of the Basic Multilingual Plane in UTF-8, as Qt encodes it,
// without a string made for it.
void appendUtf8(QByteArray& result, char16_t ch)
{
    if (ch < 0x800) {
        result += char(0xC0 | (ch >> 6));
    } else {
        result += char(0xE0 | (ch >> 12));
        result += char(0x80 | ((ch >> 6) & 0x3F));
    }
    result += char(0x80 | (ch & 0x3F));
}

// "\\x" and the code in lowercase hex digits without leading zeros, as
// QByteArray::number(code, 16) writes them, straight into the result.
void appendHexEscape(QByteArray& result, ushort code)
{
    static const char kHex[] = "0123456789abcdef";
    result += "\\x";
    int shift = 12;
    while (shift > 0 && (code >> shift) == 0)
        shift -= 4;
    for (; shift >= 0; shift -= 4)
        result += kHex[(code >> shift) & 0xF];
}

void appendEscapedValue(QByteArray& result, const QString& value)
{
    QString text = value;
    if (text.contains(QChar(0)))
        text = QStringLiteral("@String(") + text + QChar(')');
    else if (text.startsWith(QChar('@')))
        text.prepend(QChar('@'));

    const qsizetype start = result.size();
    bool needsQuotes = false;
    bool escapeNextIfDigit = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar qch = text.at(i);
        const ushort ch = qch.unicode();
        if (ch == ';' || ch == ',' || ch == '=') needsQuotes = true;
        const bool hexDigit =
            (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
        if (escapeNextIfDigit && hexDigit) {
            appendHexEscape(result, ch);
            continue;
        }
        escapeNextIfDigit = false;
        switch (ch) {
        case 0:
            result += "\\0";
            escapeNextIfDigit = true;
            break;
        case '\a': result += "\\a"; break;
        case '\b': result += "\\b"; break;
        case '\f': result += "\\f"; break;
        case '\n': result += "\\n"; break;
        case '\r': result += "\\r"; break;
        case '\t': result += "\\t"; break;
        case '\v': result += "\\v"; break;
        case '"':
        case '\\':
            result += '\\';
            result += char(ch);
            break;
        default:
            if (ch <= 0x1F) {
                appendHexEscape(result, ch);
                escapeNextIfDigit = true;
            } else if (ch < 0x80) {
                result += char(ch);
            } else if (ch == 0xFEFF) {
                // Qt's reader drops a byte-order mark at the start of a value:
                // escaped, it comes back wherever it stands.
                result += "\\xfeff";
                escapeNextIfDigit = true;
            } else if (qch.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
                result += text.mid(i, 2).toUtf8();
                ++i;
            } else if (qch.isSurrogate()) {
                result += QString(qch).toUtf8(); // a lone half, as Qt's encoder replaces it
            } else {
                appendUtf8(result, ch);
            }
        }
    }
    const QByteArrayView written = QByteArrayView(result).sliced(start);
    if (needsQuotes || written.startsWith(' ') || written.endsWith(' ')) {
        result.insert(start, '"');
        result += '"';
    }
}
} // namespace

IniValues ReadIniValues(const QByteArray& text)
{
    IniValues values;
    const Line* header = nullptr; // the current section's, none before the first
    // The current section's values, looked up at its first entry: a section
    // without entries makes no group.
    QMap<QString, QString>* group = nullptr;
    Lines lines;
    scanLines(text, lines);
    for (const Line& line : lines) {
        if (line.kind == Line::Kind::Section) {
            header = &line;
            group = nullptr;
        }
        if (line.kind != Line::Kind::Entry) continue;
        if (!group) group = &values[header ? sectionName(text, *header) : QString()];
        group->insert(entryKey(text, line), valueText(QByteArrayView(text).sliced(
                                                line.equals + 1, line.contentEnd - line.equals - 1)));
    }
    return values;
}

namespace {
void appendIniLine(QByteArray& result, const QString& key, const QString& value)
{
    appendEscapedKey(result, key);
    result += '=';
    appendEscapedValue(result, value);
}
} // namespace

QByteArray IniLine(const QString& key, const QString& value)
{
    QByteArray result;
    result.reserve(key.size() + value.size() + 3);
    appendIniLine(result, key, value);
    return result;
}

QByteArray IniWithValues(const QByteArray& text, const QString& section, const QMap<QString, QString>& values)
{
    if (values.isEmpty()) return text;
    Lines lines;
    scanLines(text, lines);
    // Each key's last line in the section, in the order of values. The file's
    // keys are only compared with these few, not each decoded and kept.
    QVarLengthArray<qsizetype, 16> lastLineOf(values.size(), -1);
    qsizetype anchor = -1;              // the section's last group: its last header or entry
    bool inSection = section.isEmpty(); // the lines before any header are in the general section
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const Line& line = lines.at(index);
        if (line.kind == Line::Kind::Section) {
            inSection = sectionIs(text, line, section);
            if (inSection) anchor = index;
        } else if (line.kind == Line::Kind::Entry && inSection) {
            anchor = index;
            const QByteArrayView raw = keyBytes(text, line);
            qsizetype wanted = 0;
            for (auto it = values.cbegin(); it != values.cend() && !keyIs(raw, it.key()); ++it)
                ++wanted;
            if (wanted < values.size()) lastLineOf[wanted] = index;
        }
    }
    const QByteArray lineEnd = text.contains("\r\n") ? QByteArrayLiteral("\r\n") : QByteArrayLiteral("\n");
    QByteArray added;
    struct Replacement {
        qsizetype line;
        QMap<QString, QString>::const_iterator entry;
    };
    QVarLengthArray<Replacement, 16> replaced; // by line, each line at most once
    qsizetype wanted = 0;
    for (auto it = values.cbegin(); it != values.cend(); ++it, ++wanted) {
        if (lastLineOf[wanted] >= 0)
            replaced.append({lastLineOf[wanted], it});
        else {
            // Room for the new lines as they stand when their text is plain
            // ASCII, in one allocation rather than one per doubling.
            if (added.isNull()) {
                qsizetype plainSize = 0;
                for (auto entry = it; entry != values.cend(); ++entry)
                    plainSize += entry.key().size() + entry.value().size() + 5; // "=", quotes, CR LF
                added.reserve(plainSize);
            }
            appendIniLine(added, it.key(), it.value());
            added += lineEnd;
        }
    }

    QByteArray result;
    result.reserve(text.size() + added.size() + 64);
    std::sort(replaced.begin(), replaced.end(),
              [](const Replacement& a, const Replacement& b) { return a.line < b.line; });
    const Replacement* next = replaced.cbegin();
    qsizetype copied = 0;
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const Line& line = lines.at(index);
        if (next != replaced.cend() && next->line == index) {
            result += QByteArrayView(text).sliced(copied, line.start - copied);
            appendIniLine(result, next->entry.key(), next->entry.value());
            copied = line.contentEnd;
            ++next;
        }
        if (index == anchor && !added.isEmpty()) {
            const qsizetype end = afterLineEnd(text, line.lineEnd);
            result += QByteArrayView(text).sliced(copied, end - copied);
            result += lineBreakAfter(result, lineEnd);
            result += added;
            copied = end;
        }
    }
    result += QByteArrayView(text).sliced(copied);
    if (anchor < 0) {
        // A new group, as QSettings starts one: after a blank line.
        result += lineBreakAfter(result, lineEnd);
        if (!result.isEmpty()) result += lineEnd;
        result += '[';
        appendEscapedKey(result, section);
        result += ']';
        result += lineEnd;
        result += added;
    }
    return result;
}
