#include "NumberedParts.h"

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

// The token of the name that begins at nameStart, with any key but 0 when
// there is one.
Part tokenAt(QStringView path, qsizetype nameStart)
{
    const QStringView name = path.mid(nameStart);
    Part part;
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

// The rest of the name around the token, after its folder's hash. Letters
// of another length are another set; digits are of any length.
size_t keyOf(size_t folderHash, QStringView path, qsizetype nameStart, const Part &part)
{
    const size_t kind = part.letters ? static_cast<size_t>(part.length) : 0;
    const size_t hash = hashOf(path.mid(nameStart, part.start - nameStart), folderHash ^ kind);
    return finished(hashOf(path.mid(part.start + part.length), hash));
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
    return aPart.letters == bPart.letters && (!aPart.letters || aPart.length == bPart.length)
        && a.left(aPart.start) == b.left(bPart.start)
        && a.mid(aPart.start + aPart.length) == b.mid(bPart.start + bPart.length);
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

// The members that stand where the longest run in natural order (equal
// tokens in any order) leaves them out.
std::vector<bool> outOfOrder(const std::vector<Member> &members)
{
    const auto count = static_cast<int>(members.size());
    const auto numberAt = [&](int member) { return members[static_cast<size_t>(member)].number; };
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

bool inOrder(const std::vector<Member> &members)
{
    return std::is_sorted(members.cbegin(), members.cend(), byNumber);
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
        const Part part = partOf(path);
        if (part.letters)
            return part.length;
        widest = std::max(widest, part.length);
        padded = padded || (part.length > 1 && path.at(part.start) == u'0');
    }
    return padded ? widest : 0;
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

// The hints for one group of alike names, in list order, and what was found
// of its order on the way.
SetLook lookAtMembers(const QStringList &paths, const std::vector<Member> &members, const SizeOf &sizeOf)
{
    SetLook look;
    const std::optional<Tokens> tokens = tokensOf(members);
    if (!tokens)
        return look;
    look.isSet = true;
    // For each token there, how far below it the next one there is.
    const bool gaps = !tokens->whole;
    std::vector<size_t> stepBelow(gaps ? tokens->present.size() : 0, 1);
    for (size_t below = 0, i = 1; i < stepBelow.size(); ++i) {
        if (!tokens->present[i])
            continue;
        stepBelow[i] = i - below;
        below = i;
    }
    look.inOrder = inOrder(members);
    const std::vector<bool> misplaced = look.inOrder ? std::vector<bool>() : outOfOrder(members);
    // A small part 0 ahead of larger parts is an information file.
    look.smallPartZero = tokens->lowest == 0 && beginsWithSmallPart(members, sizeOf);
    const bool infoPart = look.smallPartZero && othersAreData(members, sizeOf);
    if (!gaps && misplaced.empty() && !infoPart)
        return look;

    const auto width = static_cast<qint16>(gaps ? tokenWidth(paths, members) : 0);
    const bool letters = partOf(paths.at(members.front().index)).letters;
    // One sentence an entry: what most needs the person's eye wins.
    for (size_t i = 0; i < members.size(); ++i) {
        const Member &member = members[i];
        if (infoPart && member.number == 0)
            look.hints.append({member.index, Hint::Kind::InfoPart});
        else if (!misplaced.empty() && misplaced[i])
            look.hints.append({member.index, Hint::Kind::OutOfOrder});
        else if (const size_t step = gaps ? stepBelow[static_cast<size_t>(member.number - tokens->lowest)] : 1;
                 step > 1)
            look.hints.append(
                {member.index, Hint::Kind::PartsMissing, letters, width, member.number - step + 1, member.number - 1});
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
                  const SizeOf &sizeOf)
{
    std::vector<Member> members(static_cast<size_t>(indexes.size()));
    for (size_t i = 0; i < members.size(); ++i) {
        const int index = indexes[static_cast<qsizetype>(i)];
        members[i] = {index, entries[index].number};
    }
    return lookAtMembers(paths, members, sizeOf);
}

QList<Hint> listHints(const QStringList &paths, const QList<Entry> &entries, const SizeOf &sizeOf)
{
    QList<Hint> hints;
    for (const QList<int> &group : sharedKeys(entries))
        hints.append(lookAtSet(paths, entries, group, sizeOf).hints);
    sortByIndex(hints);
    return hints;
}

QList<Hint> listHints(const QStringList &paths, const SizeOf &sizeOf)
{
    return listHints(paths, entriesOf(paths), sizeOf);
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
    if (!tokensOf(members))
        return {};
    QList<int> set;
    set.reserve(static_cast<qsizetype>(members.size()));
    for (const Member &member : std::as_const(members))
        set.append(member.index);
    return set;
}

QList<int> naturalOrder(const QStringList &paths, QList<int> members)
{
    std::vector<Member> numbered;
    numbered.reserve(static_cast<size_t>(members.size()));
    for (const int index : std::as_const(members))
        numbered.push_back({index, partOf(paths.at(index)).number});
    std::stable_sort(numbered.begin(), numbered.end(), byNumber);
    for (size_t i = 0; i < numbered.size(); ++i)
        members[static_cast<qsizetype>(i)] = numbered[i].index;
    return members;
}

} // namespace NumberedParts
