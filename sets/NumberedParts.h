#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>

// Sets of numbered parts among the list's paths: a file split into
// film.mkv.001, film.mkv.002 ..., split's xaa, xab ..., rotated logs
// app.log.2, app.log.1, app.log ... The names of a set differ only in
// their token: the last run of digits of the file name, or, in a file name
// without digits, the run of small letters that ends it (split's suffix).
// Padded numbers compare as numbers; letters count as split counts them, so
// only tokens of one length make a set.
//
// Alike names are a set only when there are at least two tokens and at least
// half of the tokens from the lowest to the highest are there: two photos
// IMG_0012.jpg and IMG_0345.jpg are no split file.
//
// A set's natural order counts up, but for rotated logs: names whose stem
// ends in .log (app.log.1, app.log.2.gz), with the bare app.log as their
// newest, count back in time, oldest first. People join logs either way, so
// a set that may count back (rotated logs, and name.1, name.2 ... that could
// be rotations of a log named otherwise) is out of order only when it runs
// neither way. Compressed rotations are a set of their own, apart from the
// plain ones: joined, they still make one compressed stream.
//
// Volumes of an archive (archive.part1.rar, archive.r00 and archive.rar,
// archive.z01 and archive.zip) are no set to join: their bytes joined make no
// archive, and each is told so. Byte-split archives (.7z.001, .zip.001) are.
//
// What is noticed, each told by one sentence on the entries concerned:
// entries out of natural order (those off the longest run already in order,
// so that the one misplaced entry is told, not all its neighbours), parts
// missing below an entry's token, a part 0 that is a small information
// file, not data, ahead of larger parts, volumes of an archive, and entries
// that stand among the entries of a set they are not of.
namespace NumberedParts {

// The token of a name that may be one of a set.
struct Part
{
    // The same for the names of a set: a hash of the rest of the path and
    // of the token's kind; 0 when the name has no token.
    size_t key = 0;
    // The token's value: digits as a number, letters in base 26.
    quint64 number = 0;
    qsizetype start = 0;
    qsizetype length = 0;
    bool letters = false;
    // A name without digits that stands for token 0 of the set of its
    // numbered namesakes: app.log for app.log.1, archive.rar for
    // archive.r00, archive.zip for archive.z01. Its token is empty.
    bool bare = false;
};

Part partOf(QStringView path);

// What a list keeps of each path, so that an edit looks at no other path
// again. Names whose keys match are taken as alike when hints are sought: a
// chance match of 64 mixed bits among a million entries' keys has odds of
// about 3 in 100 million, and would cost no more than a wrong hint. setOf,
// whose set is then moved, compares the names themselves.
struct Entry
{
    size_t key = 0;
    quint64 number = 0;
};

// The entries of paths[from] onwards. A folder the path before shares is not
// hashed again: a list is filled a folder at a time.
QList<Entry> entriesOf(const QStringList &paths, qsizetype from = 0);

// What is told about one entry. A long list may hold many, so a hint keeps
// only what its sentence is made of.
struct Hint
{
    enum class Kind : quint8 { OutOfOrder, PartsMissing, InfoPart, ArchiveVolume, AmongOtherSet };

    int index = 0;
    Kind kind = Kind::OutOfOrder;
    // For PartsMissing: the missing tokens, letters or digits, written as
    // wide as `width` (0: as they come).
    bool letters = false;
    qint16 width = 0;
    quint64 lowestMissing = 0;
    quint64 highestMissing = 0;

    // One short sentence in Italian.
    QString sentence() const;

    friend bool operator==(const Hint &, const Hint &) = default;
};

// Below this a part 0 is an information file, when the other parts are not.
constexpr qint64 kInfoPartBytes = qint64 {64} * 1024;

// The size of the file at an index of the list, or -1 when it is not known.
// It is asked only of the sets that begin at 0: of part 0, and, when that is
// small, of up to eight other parts.
using SizeOf = std::function<qint64(int index)>;

// Whether a file is in the folder, as far as the caller knows, from what it
// has already found there: these rules look at no file themselves. It is
// asked only of the first piece of a set numbered 2, 3 ... (serie.avi.2)
// that the list begins past it. Empty: nothing is known of the folder.
using InFolder = std::function<bool(const QString &path)>;

// The rows a set to join spans in the list, from its first entry to its
// last, and how many of them are its own.
struct Span
{
    size_t key = 0;
    int first = 0;
    int last = 0;
    int count = 0;
};

// The hints for the whole list, by index, from the top down.
QList<Hint> listHints(const QStringList &paths, const SizeOf &sizeOf, const InFolder &inFolder = {});
// The same from the paths' entries.
QList<Hint> listHints(const QStringList &paths, const QList<Entry> &entries, const SizeOf &sizeOf,
                      const InFolder &inFolder = {});

// The hints each set gives its own entries, by index, and the spans of the
// sets to join: listHints without the entries that stand among another set.
struct ListLook
{
    QList<Hint> hints;
    QList<Span> spans;
};
ListLook lookAtList(const QStringList &paths, const QList<Entry> &entries, const SizeOf &sizeOf,
                    const InFolder &inFolder = {});
// The entries that stand within a span but are not of its set, from the top
// down. A span whose rows are all its own is passed over at once, so that a
// list of sets each in one piece costs a step a set.
QList<int> strangersIn(const QList<Entry> &entries, const QList<Span> &spans);

// What is found of the entries at `indexes`, all of one key, in list order:
// their hints, and enough of their order for a list to follow two
// neighbouring entries trading places without looking at them all again.
struct SetLook
{
    QList<Hint> hints;
    // A set to join, which spans its entries' rows. Alike names too far
    // apart carry no hint in any order; the volumes of an archive carry the
    // same hint in any order.
    bool isSet = false;
    // Every entry in natural order (equal tokens in any order), and that
    // order counts up, so that two neighbours traded leave the upper one
    // out of order. False for a set that may count back.
    bool inOrder = false;
    // A piece number 0 smaller than kInfoPartBytes: whether it is told
    // depends on the sizes of the pieces listed first, so on the order of
    // any two.
    bool smallPartZero = false;
};
SetLook lookAtSet(const QStringList &paths, const QList<Entry> &entries, const QList<int> &indexes,
                  const SizeOf &sizeOf, const InFolder &inFolder = {});

// The entries of the set of paths[index], in list order, among `indexes` (in
// list order too, those of its key); empty when it is in no set to join.
QList<int> setOf(const QStringList &paths, const QList<int> &indexes, int index);
// The same entries in natural order; entries of one token keep their order.
QList<int> naturalOrder(const QStringList &paths, QList<int> members);
// The rows from a set's first entry to its last as putting the set in order
// leaves them: its entries in natural order (a set that may count back and
// counts up keeps its order), then the entries that stood among them, in
// their order. Each is the index whose path goes there.
QList<int> orderedSpan(const QStringList &paths, const QList<int> &set);

} // namespace NumberedParts
