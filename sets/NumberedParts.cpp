#include "NumberedParts.h"

#include <QHash>

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace NumberedParts {

namespace {

// Longer tokens than these would not fit a 64-bit count.
constexpr qsizetype kMostDigits = 18;
constexpr qsizetype kMostLetters = 13;
constexpr quint64 kLetters = 26;

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isSmallLetter(QChar c)
{
    return c >= u'a' && c <= u'z';
}

constexpr size_t kFolderSeed = 0x2545f4914f6cdd1dULL;

quint64 rotated(quint64 value, int by)
{
    return (value << by) | (value >> (64 - by));
}

// Murmur's 64-bit steps, four characters a step. The key of every entry is
// made as the list fills; Qt's own string hash is built to withstand
// collisions an attacker chooses, which a list of one's own files need not
// fear, and costs more.
size_t hashOf(QStringView text, size_t hash)
{
    constexpr quint64 kFirst = 0x87c37b91114253d5ULL;
    constexpr quint64 kSecond = 0x4cf5ad432745937fULL;
    const auto mix = [&](quint64 word) {
        hash ^= rotated(word * kFirst, 31) * kSecond;
        hash = rotated(hash, 27) * 5 + 0x52dce729;
    };
    const char16_t *at = text.utf16();
    qsizetype left = text.size();
    for (; left >= 4; left -= 4, at += 4) {
        quint64 word;
        std::memcpy(&word, at, sizeof word);
        mix(word);
    }
    quint64 tail = 0;
    for (; left > 0; --left, ++at)
        tail = (tail << 16) | *at;
    mix(tail ^ static_cast<quint64>(text.size()));
    return hash;
}

// Murmur's last step, so that every character moves every bit of the key.
size_t finished(size_t hash)
{
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdULL;
    hash ^= hash >> 33;
    hash *= 0xc4ceb9fe1a85ec53ULL;
    hash ^= hash >> 33;
    return hash == 0 ? 1 : hash;
}

qsizetype nameStartOf(QStringView path)
{
    // Not lastIndexOf: the call cost more than the short walk back.
    qsizetype start = path.size();
    while (start > 0 && path.at(start - 1) != u'/')
        --start;
    return start;
}

// Where the stem of a bare name ends, or -1 when the name is none: app.log
// stands before app.log.1 (its stem and a dot), archive.rar before
// archive.r00 and archive.zip before archive.z01 (their stems archive.r and
// archive.z). Only a name without digits is taken as bare: the digits of
// parte-000123.log or IMG_0001.zip are their own numbers, so that
// access2.log does not join access2.log.1.
qsizetype bareStemEnd(QStringView name, qsizetype nameEnd)
{
    if (name.size() <= 4)
        return -1;
    qsizetype stemEnd = -1;
    if (name.endsWith(u".log", Qt::CaseInsensitive))
        stemEnd = nameEnd;
    else if (name.endsWith(u".rar", Qt::CaseInsensitive) || name.endsWith(u".zip", Qt::CaseInsensitive))
        stemEnd = nameEnd - 2;
    return stemEnd < 0 || std::any_of(name.cbegin(), name.cend(), isDigit) ? -1 : stemEnd;
}

// The token of the name that begins at nameStart, with any key but 0 when
// there is one.
Part tokenAt(QStringView path, qsizetype nameStart)
{
    const QStringView name = path.mid(nameStart);
    Part part;
    if (const qsizetype stemEnd = bareStemEnd(name, path.size()); stemEnd >= 0) {
        part.start = stemEnd;
        part.bare = true;
        part.key = 1;
        return part;
    }
    qsizetype end = name.size();
    while (end > 0 && !isDigit(name.at(end - 1)))
        --end;
    qsizetype begin = end;
    if (end > 0) {
        while (begin > 0 && isDigit(name.at(begin - 1)))
            --begin;
        if (end - begin > kMostDigits)
            return {};
        for (qsizetype i = begin; i < end; ++i)
            part.number = part.number * 10 + static_cast<quint64>(name.at(i).unicode() - u'0');
    } else {
        end = name.size();
        begin = end;
        while (begin > 0 && isSmallLetter(name.at(begin - 1)))
            --begin;
        if (end - begin < 2 || end - begin > kMostLetters)
            return {};
        for (qsizetype i = begin; i < end; ++i)
            part.number = part.number * kLetters + static_cast<quint64>(name.at(i).unicode() - u'a');
        part.letters = true;
    }
    part.start = nameStart + begin;
    part.length = end - begin;
    part.key = 1;
    return part;
}

// A name around its token: the stem before it, without the dot that ends
// it, and the rest after it. A bare name is its stem alone. Letters of
// another length are another set; digits are of any length.
struct Around
{
    QStringView stem;
    QStringView suffix;
    // The stem ended in a dot before a number (app.log.1), as a bare log's does.
    bool dotted = false;
    size_t kind = 0;
};

Around aroundOf(QStringView path, const Part &part)
{
    if (part.bare) {
        const bool dotted = part.start == path.size();
        return {path.left(part.start), {}, dotted, dotted ? size_t {1} : 0};
    }
    if (part.letters)
        return {path.left(part.start), path.mid(part.start + part.length), false, static_cast<size_t>(part.length)};
    const bool dotted = part.start > 0 && path.at(part.start - 1) == u'.';
    return {path.left(dotted ? part.start - 1 : part.start), path.mid(part.start + part.length), dotted,
            dotted ? size_t {1} : 0};
}

size_t keyOf(size_t folderHash, QStringView path, qsizetype nameStart, const Part &part)
{
    const Around around = aroundOf(path, part);
    const size_t hash = hashOf(around.stem.mid(nameStart), folderHash ^ around.kind);
    return finished(hashOf(around.suffix, hash));
}

struct Member
{
    int index;
    quint64 number;
};

bool byNumber(const Member &a, const Member &b)
{
    return a.number < b.number;
}

// Whether two names are alike but for their token.
bool alike(QStringView a, const Part &aPart, QStringView b, const Part &bPart)
{
    const Around aAround = aroundOf(a, aPart);
    const Around bAround = aroundOf(b, bPart);
    return aAround.kind == bAround.kind && aAround.stem == bAround.stem && aAround.suffix == bAround.suffix;
}

// The tokens of a set, from the lowest to the highest, each there or not.
struct Tokens
{
    quint64 lowest = 0;
    std::vector<bool> present;
    bool whole = true;
};

// At least two tokens, and at least half of those from the lowest to the
// highest there; a group where they are further apart is no set.
std::optional<Tokens> tokensOf(const std::vector<Member> &members)
{
    if (members.size() < 2)
        return std::nullopt;
    const auto [lowest, highest] = std::minmax_element(members.cbegin(), members.cend(), byNumber);
    const quint64 spread = highest->number - lowest->number;
    // There are no more tokens than members.
    if (spread >= 2 * static_cast<quint64>(members.size()))
        return std::nullopt;
    Tokens tokens {lowest->number, std::vector<bool>(static_cast<size_t>(spread) + 1, false)};
    for (const Member &member : members)
        tokens.present[static_cast<size_t>(member.number - tokens.lowest)] = true;
    const auto distinct = static_cast<quint64>(std::count(tokens.present.cbegin(), tokens.present.cend(), true));
    if (distinct < 2 || spread >= 2 * distinct)
        return std::nullopt;
    tokens.whole = distinct == spread + 1;
    return tokens;
}

bool isCompressed(QStringView suffix)
{
    for (const QStringView ending : {u".gz", u".bz2", u".xz", u".zst"}) {
        if (suffix.compare(ending, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// What the names of a group of alike names are.
struct Style
{
    // Volumes of an archive: no set to join.
    bool archive = false;
    // Rotated logs: the natural order counts back, oldest first.
    bool countsBack = false;
    // Either way round is taken as in order: rotated logs, and numbers
    // after a dot that end the name unpadded, which may be rotations of a
    // log not named .log (syslog.1, syslog.2).
    bool eitherWay = false;
    bool letters = false;
    // Numbers end the name: split's pieces are named so.
    bool numberEndsName = false;
    bool dotted = false;
    // A number of the lowest token is written with a leading 0 (001).
    bool padded = false;
};

Style styleOf(const QStringList &paths, const std::vector<Member> &members)
{
    Style style;
    // Any member but a bare one says what the names around the token are.
    const auto numbered = std::find_if(members.cbegin(), members.cend(), [&](const Member &member) {
        return !tokenAt(paths.at(member.index), nameStartOf(paths.at(member.index))).bare;
    });
    const Member &sample = numbered == members.cend() ? members.front() : *numbered;
    const QString &path = paths.at(sample.index);
    const Part part = tokenAt(path, nameStartOf(path));
    const Around around = aroundOf(path, part);
    style.letters = part.letters;
    if (part.letters)
        return style;
    style.dotted = around.dotted;
    style.numberEndsName = around.suffix.isEmpty();
    const QStringView stemName = around.stem.mid(nameStartOf(around.stem));
    style.archive
        = (around.suffix.compare(u".rar", Qt::CaseInsensitive) == 0 && stemName.endsWith(u".part", Qt::CaseInsensitive))
        || (!around.dotted && around.suffix.isEmpty()
            && (stemName.endsWith(u".r", Qt::CaseInsensitive) || stemName.endsWith(u".z", Qt::CaseInsensitive)));
    if (style.archive)
        return style;
    const quint64 lowest = std::min_element(members.cbegin(), members.cend(), byNumber)->number;
    for (const Member &member : members) {
        if (member.number != lowest)
            continue;
        const QString &text = paths.at(member.index);
        const Part own = tokenAt(text, nameStartOf(text));
        style.padded = style.padded || (own.length > 1 && text.at(own.start) == u'0');
    }
    const bool rotation = around.dotted && (around.suffix.isEmpty() || isCompressed(around.suffix));
    style.countsBack = rotation && stemName.endsWith(u".log", Qt::CaseInsensitive);
    style.eitherWay = style.countsBack || (rotation && !style.padded);
    return style;
}

// The members that stand where the longest run in natural order (equal
// tokens in any order), counting up or back, leaves them out.
std::vector<bool> outOfOrder(const std::vector<Member> &members, bool up)
{
    const auto count = static_cast<int>(members.size());
    const auto numberAt = [&](int member) {
        const quint64 number = members[static_cast<size_t>(member)].number;
        return up ? number : ~number;
    };
    std::vector<int> tails; // the member ending the best run of each length
    tails.reserve(members.size());
    std::vector<int> previous(members.size(), -1);
    for (int i = 0; i < count; ++i) {
        const quint64 number = numberAt(i);
        // Most of a list is in order already: a run grows at its end.
        const auto length = tails.empty() || number >= numberAt(tails.back())
            ? tails.size()
            : static_cast<size_t>(std::upper_bound(tails.cbegin(), tails.cend(), number,
                                                   [&](quint64 n, int tail) { return n < numberAt(tail); })
                                  - tails.cbegin());
        if (length > 0)
            previous[static_cast<size_t>(i)] = tails[length - 1];
        if (length == tails.size())
            tails.push_back(i);
        else
            tails[length] = i;
    }
    std::vector<bool> out(members.size(), true);
    for (int i = tails.empty() ? -1 : tails.back(); i >= 0; i = previous[static_cast<size_t>(i)])
        out[static_cast<size_t>(i)] = false;
    return out;
}

bool inOrder(const std::vector<Member> &members, bool up)
{
    return up ? std::is_sorted(members.cbegin(), members.cend(), byNumber)
              : std::is_sorted(members.crbegin(), members.crend(), byNumber);
}

QString tokenText(quint64 number, bool letters, qsizetype width)
{
    if (!letters)
        return QString::number(number).rightJustified(width, u'0');
    QString text(width, u'a');
    for (qsizetype i = width - 1; i >= 0; --i, number /= kLetters)
        text[i] = QChar(u'a' + static_cast<char16_t>(number % kLetters));
    return text;
}

// How wide a missing token is written: letters all have one length, and
// numbers are padded as wide as the widest token when any token is padded.
qsizetype tokenWidth(const QStringList &paths, const std::vector<Member> &members)
{
    qsizetype widest = 0;
    bool padded = false;
    for (const Member &member : members) {
        const QString &path = paths.at(member.index);
        const Part part = tokenAt(path, nameStartOf(path));
        if (part.letters)
            return part.length;
        widest = std::max(widest, part.length);
        padded = padded || (part.length > 1 && path.at(part.start) == u'0');
    }
    return padded ? widest : 0;
}

// The first token of a set counting up that begins past it, or the lowest
// when none is known to be missing. Split's letters begin at aa; padded
// numbers that end the name (film.mkv.001, split's x01) at 1, since a piece
// 0 is as often an information file as data and is told only when listed;
// plain numbers after a dot (serie.avi.2) at 1 when the folder holds it.
// Numbers inside a name (IMG_0012.jpg) are no pieces' numbers to count
// from.
quint64 firstToken(const QStringList &paths, const std::vector<Member> &members, const Style &style, quint64 lowest,
                   const InFolder &inFolder)
{
    if (style.letters)
        return lowest - lowest % (kLetters * kLetters);
    if (lowest <= 1 || !style.numberEndsName)
        return lowest;
    if (style.padded)
        return 1;
    if (!style.dotted || !inFolder)
        return lowest;
    const Member &first = *std::find_if(members.cbegin(), members.cend(),
                                        [lowest](const Member &member) { return member.number == lowest; });
    const QString &path = paths.at(first.index);
    const Part part = tokenAt(path, nameStartOf(path));
    QString pieceOne = path;
    pieceOne.replace(part.start, part.length, u'1');
    return inFolder(pieceOne) ? 1 : lowest;
}

// The first part 0 in list order, when it is smaller than kInfoPartBytes.
bool beginsWithSmallPart(const std::vector<Member> &members, const SizeOf &sizeOf)
{
    const auto zero = std::find_if(members.cbegin(), members.cend(), [](const Member &m) { return m.number == 0; });
    if (zero == members.cend())
        return false;
    const qint64 zeroSize = sizeOf(zero->index);
    return zeroSize >= 0 && zeroSize < kInfoPartBytes;
}

// Whether the set's other pieces, all but number 0, are kInfoPartBytes or larger.
// The first few stand for them all: a set of thousands is looked at again
// on every edit, and its files must not be, one by one.
bool othersAreData(const std::vector<Member> &members, const SizeOf &sizeOf)
{
    constexpr int kPartsWeighed = 8;
    int weighed = 0;
    for (auto member = members.cbegin(); member != members.cend() && weighed < kPartsWeighed; ++member) {
        if (member->number == 0)
            continue;
        if (sizeOf(member->index) < kInfoPartBytes)
            return false;
        ++weighed;
    }
    return weighed > 0;
}

// For each token of the set, the tokens missing just before it in the way
// the list runs, as a range from `lowest` to `highest`; none where
// lowest > highest. Only the tokens there are told.
struct Missing
{
    quint64 lowest = 1;
    quint64 highest = 0;
};

std::vector<Missing> missingBefore(const Tokens &tokens, bool up, quint64 first)
{
    const size_t count = tokens.present.size();
    std::vector<Missing> missing(count);
    if (up) {
        if (first < tokens.lowest)
            missing[0] = {first, tokens.lowest - 1};
        for (size_t before = 0, i = 1; i < count; ++i) {
            if (!tokens.present[i])
                continue;
            if (i - before > 1)
                missing[i] = {tokens.lowest + before + 1, tokens.lowest + i - 1};
            before = i;
        }
    } else {
        for (size_t before = count - 1, i = count - 1; i-- > 0;) {
            if (!tokens.present[i])
                continue;
            if (before - i > 1)
                missing[i] = {tokens.lowest + i + 1, tokens.lowest + before - 1};
            before = i;
        }
    }
    return missing;
}

// Which way the list runs a set that may count back: the way whose longest
// run in order is the longer, its natural way when both are as long.
bool runsUp(const std::vector<Member> &members, const Style &style, std::vector<bool> &misplaced)
{
    if (inOrder(members, true))
        return true;
    if (!style.eitherWay) {
        misplaced = outOfOrder(members, true);
        return true;
    }
    if (inOrder(members, false))
        return false;
    std::vector<bool> up = outOfOrder(members, true);
    std::vector<bool> back = outOfOrder(members, false);
    const auto upOff = std::count(up.cbegin(), up.cend(), true);
    const auto backOff = std::count(back.cbegin(), back.cend(), true);
    const bool countsUp = upOff < backOff || (upOff == backOff && !style.countsBack);
    misplaced = std::move(countsUp ? up : back);
    return countsUp;
}

// The hints for one group of alike names, in list order, and what was found
// of its order on the way.
SetLook lookAtMembers(const QStringList &paths, const std::vector<Member> &members, const SizeOf &sizeOf,
                      const InFolder &inFolder)
{
    SetLook look;
    if (members.size() < 2)
        return look;
    const Style style = styleOf(paths, members);
    if (style.archive) {
        for (const Member &member : members)
            look.hints.append({member.index, Hint::Kind::ArchiveVolume});
        return look;
    }
    const std::optional<Tokens> tokens = tokensOf(members);
    if (!tokens)
        return look;
    look.isSet = true;
    std::vector<bool> misplaced;
    const bool up = runsUp(members, style, misplaced);
    look.inOrder = up && misplaced.empty() && !style.eitherWay;
    const quint64 first
        = up && !style.countsBack ? firstToken(paths, members, style, tokens->lowest, inFolder) : tokens->lowest;
    const bool gaps = !tokens->whole || first < tokens->lowest;
    // A small part 0 ahead of larger parts is an information file; a
    // rotated log's newest is often small and is a log all the same.
    look.smallPartZero = !style.countsBack && tokens->lowest == 0 && beginsWithSmallPart(members, sizeOf);
    const bool infoPart = look.smallPartZero && othersAreData(members, sizeOf);
    if (!gaps && misplaced.empty() && !infoPart)
        return look;

    const std::vector<Missing> missing = gaps ? missingBefore(*tokens, up, first) : std::vector<Missing>();
    const auto width = static_cast<qint16>(gaps ? tokenWidth(paths, members) : 0);
    // One sentence an entry: what most needs the person's eye wins.
    for (size_t i = 0; i < members.size(); ++i) {
        const Member &member = members[i];
        if (infoPart && member.number == 0) {
            look.hints.append({member.index, Hint::Kind::InfoPart});
        } else if (!misplaced.empty() && misplaced[i]) {
            look.hints.append({member.index, Hint::Kind::OutOfOrder});
        } else if (gaps) {
            const Missing &before = missing[static_cast<size_t>(member.number - tokens->lowest)];
            if (before.lowest <= before.highest)
                look.hints.append(
                    {member.index, Hint::Kind::PartsMissing, style.letters, width, before.lowest, before.highest});
        }
    }
    return look;
}

void sortByIndex(QList<Hint> &hints)
{
    std::sort(hints.begin(), hints.end(), [](const Hint &a, const Hint &b) { return a.index < b.index; });
}

// The indexes of each key held by two entries or more, each key's in list
// order, one group after another: a table open at a power of two, then the
// entries dealt out by key, so that a long list is looked at in two passes
// and no sort.
QList<QList<int>> sharedKeys(const QList<Entry> &entries)
{
    qsizetype capacity = 16;
    while (capacity < 2 * entries.size())
        capacity *= 2;
    const auto mask = static_cast<size_t>(capacity - 1);
    struct Slot
    {
        size_t key = 0;
        int count = 0;
        int group = -1;
    };
    QList<Slot> table(capacity);
    QList<qsizetype> slotOf(entries.size(), -1);
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const size_t key = entries.at(i).key;
        if (key == 0)
            continue;
        auto at = static_cast<qsizetype>(key & mask);
        while (table.at(at).count > 0 && table.at(at).key != key)
            at = static_cast<qsizetype>((static_cast<size_t>(at) + 1) & mask);
        table[at].key = key;
        ++table[at].count;
        slotOf[i] = at;
    }
    QList<QList<int>> groups;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (slotOf.at(i) < 0)
            continue;
        Slot &slot = table[slotOf.at(i)];
        if (slot.count < 2)
            continue;
        if (slot.group < 0) {
            slot.group = static_cast<int>(groups.size());
            groups.append(QList<int>());
            groups.last().reserve(slot.count);
        }
        groups[slot.group].append(static_cast<int>(i));
    }
    return groups;
}

} // namespace

QString Hint::sentence() const
{
    switch (kind) {
    case Kind::OutOfOrder:
        return QStringLiteral("Questa parte è fuori ordine rispetto alle altre della serie.");
    case Kind::InfoPart:
        return QStringLiteral("Questa parte sembra un piccolo file di informazioni, non dati da unire.");
    case Kind::ArchiveVolume:
        return QStringLiteral("Questo è un volume di un archivio: si apre con il programma d'archivio, "
                              "unire i volumi non ricrea l'archivio.");
    case Kind::AmongOtherSet:
        return QStringLiteral("Questo file sta in mezzo alle parti di una serie a cui non appartiene.");
    case Kind::PartsMissing:
        break;
    }
    if (lowestMissing == highestMissing)
        return QStringLiteral("Prima di questa manca la parte %1 della serie.")
            .arg(tokenText(lowestMissing, letters, width));
    return QStringLiteral("Prima di questa mancano le parti da %1 a %2 della serie.")
        .arg(tokenText(lowestMissing, letters, width), tokenText(highestMissing, letters, width));
}

Part partOf(QStringView path)
{
    const qsizetype nameStart = nameStartOf(path);
    Part part = tokenAt(path, nameStart);
    if (part.key != 0)
        part.key = keyOf(hashOf(path.left(nameStart), kFolderSeed), path, nameStart, part);
    return part;
}

QList<Entry> entriesOf(const QStringList &paths, qsizetype from)
{
    // Written in place: a list fills a hundred thousand at a time.
    QList<Entry> entries(paths.size() - from);
    Entry *entry = entries.data();
    QStringView folder;
    size_t folderHash = 0;
    for (qsizetype i = from; i < paths.size(); ++i, ++entry) {
        const QStringView path = paths.at(i);
        const qsizetype nameStart = nameStartOf(path);
        const Part part = tokenAt(path, nameStart);
        if (part.key == 0)
            continue;
        if (folder.isNull() || path.left(nameStart) != folder) {
            folder = path.left(nameStart);
            folderHash = hashOf(folder, kFolderSeed);
        }
        *entry = {keyOf(folderHash, path, nameStart, part), part.number};
    }
    return entries;
}

SetLook lookAtSet(const QStringList &paths, const QList<Entry> &entries, const QList<int> &indexes,
                  const SizeOf &sizeOf, const InFolder &inFolder)
{
    std::vector<Member> members(static_cast<size_t>(indexes.size()));
    for (size_t i = 0; i < members.size(); ++i) {
        const int index = indexes[static_cast<qsizetype>(i)];
        members[i] = {index, entries[index].number};
    }
    return lookAtMembers(paths, members, sizeOf, inFolder);
}

ListLook lookAtList(const QStringList &paths, const QList<Entry> &entries, const SizeOf &sizeOf,
                    const InFolder &inFolder)
{
    ListLook look;
    for (const QList<int> &group : sharedKeys(entries)) {
        const SetLook set = lookAtSet(paths, entries, group, sizeOf, inFolder);
        look.hints.append(set.hints);
        if (set.isSet)
            look.spans.append({entries.at(group.constFirst()).key, group.constFirst(), group.constLast(),
                               static_cast<int>(group.size())});
    }
    sortByIndex(look.hints);
    return look;
}

QList<int> strangersIn(const QList<Entry> &entries, const QList<Span> &spans)
{
    // Only the spans with rows not their own, by key.
    QHash<size_t, Span> gapped;
    // Where a span's inside begins (+1) and where it has ended (-1).
    std::vector<std::pair<int, int>> edges;
    for (const Span &span : spans) {
        if (span.last - span.first + 1 == span.count)
            continue;
        gapped.insert(span.key, span);
        edges.emplace_back(span.first + 1, 1);
        edges.emplace_back(span.last, -1);
    }
    QList<int> strangers;
    if (edges.empty())
        return strangers;
    std::sort(edges.begin(), edges.end());
    int open = 0;
    for (size_t edge = 0; edge < edges.size();) {
        const int from = edges[edge].first;
        for (; edge < edges.size() && edges[edge].first == from; ++edge)
            open += edges[edge].second;
        const int to = edge < edges.size() ? edges[edge].first : from;
        for (int row = from; open > 0 && row < to; ++row) {
            // The entry's own set, when its span holds it, is no other set.
            const auto own = gapped.constFind(entries.at(row).key);
            const bool inOwn = own != gapped.cend() && own->first < row && row < own->last;
            if (open > (inOwn ? 1 : 0))
                strangers.append(row);
        }
    }
    return strangers;
}

QList<Hint> listHints(const QStringList &paths, const QList<Entry> &entries, const SizeOf &sizeOf,
                      const InFolder &inFolder)
{
    ListLook look = lookAtList(paths, entries, sizeOf, inFolder);
    // An entry with a hint of its own set keeps it.
    const QList<Hint> own = look.hints;
    qsizetype at = 0;
    for (const int row : strangersIn(entries, look.spans)) {
        while (at < own.size() && own.at(at).index < row)
            ++at;
        if (at == own.size() || own.at(at).index != row)
            look.hints.append({row, Hint::Kind::AmongOtherSet});
    }
    sortByIndex(look.hints);
    return look.hints;
}

QList<Hint> listHints(const QStringList &paths, const SizeOf &sizeOf, const InFolder &inFolder)
{
    return listHints(paths, entriesOf(paths), sizeOf, inFolder);
}

QList<int> setOf(const QStringList &paths, const QList<int> &indexes, int index)
{
    const Part own = partOf(paths.at(index));
    if (own.key == 0)
        return {};
    std::vector<Member> members;
    for (const int other : indexes) {
        const Part part = partOf(paths.at(other));
        if (alike(paths.at(index), own, paths.at(other), part))
            members.push_back({other, part.number});
    }
    if (!tokensOf(members) || styleOf(paths, members).archive)
        return {};
    QList<int> set;
    set.reserve(static_cast<qsizetype>(members.size()));
    for (const Member &member : std::as_const(members))
        set.append(member.index);
    return set;
}

QList<int> naturalOrder(const QStringList &paths, QList<int> members)
{
    if (members.isEmpty())
        return members;
    std::vector<Member> numbered;
    numbered.reserve(static_cast<size_t>(members.size()));
    for (const int index : std::as_const(members))
        numbered.push_back({index, tokenAt(paths.at(index), nameStartOf(paths.at(index))).number});
    if (styleOf(paths, numbered).countsBack)
        std::stable_sort(numbered.begin(), numbered.end(),
                         [](const Member &a, const Member &b) { return a.number > b.number; });
    else
        std::stable_sort(numbered.begin(), numbered.end(), byNumber);
    for (size_t i = 0; i < numbered.size(); ++i)
        members[static_cast<qsizetype>(i)] = numbered[i].index;
    return members;
}

QList<int> orderedSpan(const QStringList &paths, const QList<int> &set)
{
    if (set.isEmpty())
        return {};
    std::vector<Member> members;
    members.reserve(static_cast<size_t>(set.size()));
    for (const int index : set)
        members.push_back({index, tokenAt(paths.at(index), nameStartOf(paths.at(index))).number});
    // A set that may count back and counts up already is in an order of its own.
    QList<int> rows = styleOf(paths, members).eitherWay && inOrder(members, true) ? set : naturalOrder(paths, set);
    rows.reserve(set.constLast() - set.constFirst() + 1);
    for (int row = set.constFirst(), member = 0; row <= set.constLast(); ++row) {
        if (set.at(member) == row)
            ++member;
        else
            rows.append(row);
    }
    return rows;
}

} // namespace NumberedParts
