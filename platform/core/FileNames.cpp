/*
 * Turns file names from the bytes on disk into UTF-16 text and back, and finds the bytes again for
 * a path whose odd ones were replaced. decode() takes one well-formed sequence at a time and
 * escapes each byte that fits none; encode() reverses both steps. recover() goes down a path
 * component by component, lists a folder where the name is in doubt, and returns its result in the
 * form decode() gives.
 */
#include "FileNames.h"

#include <QStringList>

#include <dirent.h>

#include <algorithm>

#include <memory>

namespace FileNames {

namespace {

constexpr char16_t kEscapeBase = 0xDC00;

bool isEscapedByte(char16_t unit)
{
    return unit >= 0xDC80 && unit <= 0xDCFF;
}

// The lead byte tells the length and carries the highest bits, six more following in each later
// byte: U+00E9 becomes 0xC3 0xA9.
void appendUtf8(QByteArray &out, char32_t codePoint)
{
    if (codePoint < 0x80) {
        out.append(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        out.append(static_cast<char>(0xC0 | (codePoint >> 6)));
        out.append(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        out.append(static_cast<char>(0xE0 | (codePoint >> 12)));
        out.append(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.append(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        out.append(static_cast<char>(0xF0 | (codePoint >> 18)));
        out.append(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        out.append(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        out.append(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

// The length of the well-formed UTF-8 sequence at `at`, or 0 if there is none.
qsizetype sequenceLength(const QByteArray &bytes, qsizetype at, char32_t &codePoint)
{
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(bytes.at(i)); };
    const unsigned char lead = byte(at);
    qsizetype length;
    char32_t minimum;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    // 0xC0 and 0xC1 could only begin overlong forms, and leads above 0xF4 would pass U+10FFFF, so
    // both fall through to 0.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        minimum = 0x80;
        codePoint = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        minimum = 0x800;
        codePoint = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        minimum = 0x10000;
        codePoint = lead & 0x07u;
    } else {
        return 0;
    }
    if (at + length > bytes.size())
        return 0;
    for (qsizetype i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        codePoint = (codePoint << 6) | (byte(at + i) & 0x3Fu);
    }
    // Overlong forms, such as 0xE0 0x80 0x80 for zero, would encode back to fewer bytes, and an
    // encoded surrogate could be taken for an escape. Refused here, their bytes are escaped one by
    // one instead.
    if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

QByteArray encode(const QString &name)
{
    // Without surrogates there is nothing to escape, and the name is plain
    // UTF-8: Qt's own encoder makes it several times faster.
    if (std::none_of(name.cbegin(), name.cend(), [](QChar unit) { return unit.isSurrogate(); }))
        return name.toUtf8();

    QByteArray out;
    out.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t unit = name.at(i).unicode();
        // Pairs are tried before escapes, because the low half of a real pair can lie in the
        // escape range: U+1F480 is 0xD83D 0xDC80, and its second unit alone would become the byte
        // 0x80.
        if (QChar::isHighSurrogate(unit) && i + 1 < name.size() && QChar::isLowSurrogate(name.at(i + 1).unicode())) {
            appendUtf8(out, QChar::surrogateToUcs4(unit, name.at(i + 1).unicode()));
            ++i;
        } else if (isEscapedByte(unit)) {
            out.append(static_cast<char>(unit - kEscapeBase));
        } else {
            appendUtf8(out, unit);
        }
    }
    return out;
}

QString decode(const QByteArray &name)
{
    QString out;
    out.reserve(name.size());
    for (qsizetype i = 0; i < name.size();) {
        char32_t codePoint = 0;
        const qsizetype length = sequenceLength(name, i, codePoint);
        if (length == 0) {
            // A byte below 0x80 is a sequence by itself, so the escape stays within U+DC80 to
            // U+DCFF. Only one byte is consumed, as the next may begin a valid sequence: 0xE2 0x41
            // gives U+DCE2, then "A".
            out.append(QChar(static_cast<char16_t>(kEscapeBase + static_cast<unsigned char>(name.at(i)))));
            ++i;
            continue;
        }
        if (QChar::requiresSurrogates(codePoint)) {
            out.append(QChar(QChar::highSurrogate(codePoint)));
            out.append(QChar(QChar::lowSurrogate(codePoint)));
        } else {
            out.append(QChar(static_cast<char16_t>(codePoint)));
        }
        i += length;
    }
    return out;
}

std::optional<QString> recover(const QString &pathFromQt)
{
    if (!pathFromQt.contains(QChar::ReplacementCharacter))
        return pathFromQt;

    const QStringList components = pathFromQt.split(QLatin1Char('/'));
    QByteArray folder;
    for (qsizetype i = 0; i < components.size(); ++i) {
        const QString &component = components.at(i);
        QByteArray found = encode(component);
        if (component.contains(QChar::ReplacementCharacter)) {
            // The folder built so far: "" is the root of an absolute path.
            const QByteArray listed = i == 0 ? QByteArrayLiteral(".")
                : folder.isEmpty()           ? QByteArrayLiteral("/")
                                             : folder;
            // A folder that cannot be opened yields no matches, and the component keeps its
            // encoded form.
            const std::unique_ptr<DIR, int (*)(DIR *)> dir(::opendir(listed.constData()), &::closedir);
            int matches = 0;
            // NOLINTNEXTLINE(concurrency-mt-unsafe): the stream is this call's own
            while (const dirent *entry = dir ? ::readdir(dir.get()) : nullptr) {
                const QByteArray candidate(entry->d_name);
                // Each entry is read with the same loss before comparing: "a" plus 0xE8 and "a"
                // plus 0xE9 both read as "a" plus U+FFFD, which makes two matches.
                if (QString::fromUtf8(candidate) == component) {
                    found = candidate;
                    ++matches;
                }
            }
            if (matches > 1)
                return std::nullopt;
        }
        if (i > 0)
            folder.append('/');
        // The bytes found go into the folder, so the next component is looked up under the real
        // name. For "/a/b" it grows from "" to "/a" to "/a/b".
        folder.append(found);
    }
    return decode(folder);
}

} // namespace FileNames
