#include "ListEntries.h"

#include <QFileInfo>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <utility>

namespace {

// More new keys than this and the whole list is looked at again, once,
// rather than the list once a key.
constexpr qsizetype kMostStaleKeys = 16;

// The rows between two runs close up behind the removed ones; the rows
// below the last run move up once, over all of them.
template<typename T> void removeFrom(QList<T> &rows, const QList<ListEntries::Run> &runs)
{
    qsizetype kept = runs.constFirst().first;
    qsizetype next = kept;
    for (const ListEntries::Run &run : runs) {
        while (next < run.first)
            rows[kept++] = std::move(rows[next++]);
        next = run.last + 1;
    }
    rows.remove(kept, next - kept);
    // After a large removal the room it left is given back.
    if (rows.capacity() > 2 * rows.size())
        rows.squeeze();
}

bool byRow(const NumberedParts::Hint &a, const NumberedParts::Hint &b)
{
    return a.index < b.index;
}

// Where the hints for `row` and the rows below it begin.
qsizetype firstHintFrom(const QList<NumberedParts::Hint> &hints, int row)
{
    return std::lower_bound(hints.cbegin(), hints.cend(), row,
                            [](const NumberedParts::Hint &hint, int at) { return hint.index < at; })
        - hints.cbegin();
}

} // namespace

ListEntries::ListEntries(QObject *parent)
    : QAbstractListModel(parent)
{ }

// Posted, not timed: the hints are then found before the paint the edit
// asked for, which shows them too, rather than in a second paint after it.
void ListEntries::hintsDue()
{
    if (m_hintsDue)
        return;
    m_hintsDue = true;
    QMetaObject::invokeMethod(this, &ListEntries::refreshHints, Qt::QueuedConnection);
}

int ListEntries::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_texts.size());
}

QVariant ListEntries::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return text(index.row());
    case Qt::DecorationRole:
        return hintAt(index.row()) ? QVariant(m_hintPicture) : QVariant();
    case Qt::ToolTipRole:
    case Qt::AccessibleDescriptionRole: {
        const QString told = hint(index.row());
        return told.isEmpty() ? QVariant() : QVariant(told);
    }
    default:
        return {};
    }
}

Qt::ItemFlags ListEntries::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

void ListEntries::setText(int row, const QString &text)
{
    noteReplaced(row);
    m_texts[row] = text;
    hintsStale(m_parts.at(row).key);
    const NumberedParts::Part part = NumberedParts::partOf(text);
    m_parts[row] = {part.key, part.number};
    hintsStale(part.key);
    const QModelIndex changed = index(row);
    Q_EMIT dataChanged(changed, changed, {Qt::DisplayRole, Qt::EditRole});
    // A move is whole once its two rows have traded texts: its hints are
    // found at once, so that a view lays its rows out again once for both
    // changes, not a second time when the hints would follow.
    if (swappedRows() >= 0)
        refreshHints();
}

void ListEntries::append(const QStringList &texts)
{
    if (texts.isEmpty())
        return;
    const int first = rowCount();
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(texts.size()) - 1);
    noteOtherEdit();
    m_texts.append(texts);
    const QList<NumberedParts::Entry> added = NumberedParts::entriesOf(m_texts, first);
    m_parts.append(added);
    // A batch is mostly a few split files, one piece after another.
    size_t previous = 0;
    for (const NumberedParts::Entry &entry : added) {
        if (entry.key != previous)
            hintsStale(entry.key);
        previous = entry.key;
    }
    endInsertRows();
}

void ListEntries::removeRuns(const QList<Run> &runs)
{
    if (runs.isEmpty())
        return;
    beginResetModel();
    noteOtherEdit();
    removeFrom(m_texts, runs);
    removeFrom(m_parts, runs);
    // The rows moved: every hint is found again.
    QList<NumberedParts::Hint>().swap(m_hints);
    m_allStale = true;
    hintsDue();
    endResetModel();
}

void ListEntries::clear()
{
    beginResetModel();
    QStringList().swap(m_texts);
    QList<NumberedParts::Entry>().swap(m_parts);
    QList<NumberedParts::Hint>().swap(m_hints);
    QSet<size_t>().swap(m_staleKeys);
    m_allStale = false;
    m_replaced.clear();
    m_otherEdits = false;
    QHash<size_t, SetOrder>().swap(m_setOrders);
    endResetModel();
}

void ListEntries::setHintPicture(const QIcon &picture)
{
    m_hintPicture = picture;
    if (!m_hints.isEmpty())
        Q_EMIT dataChanged(index(0), index(rowCount() - 1), {Qt::DecorationRole});
}

void ListEntries::hintsStale(size_t key)
{
    if (key == 0 || m_allStale)
        return;
    m_staleKeys.insert(key);
    if (m_staleKeys.size() > kMostStaleKeys) {
        m_allStale = true;
        m_staleKeys.clear();
    }
    hintsDue();
}

QList<int> ListEntries::rowsOfKey(size_t key) const
{
    // Counted first, so that a set of all the list is written in one go.
    const auto count = std::count_if(m_parts.cbegin(), m_parts.cend(),
                                     [key](const NumberedParts::Entry &entry) { return entry.key == key; });
    QList<int> rows(count);
    int *next = rows.data();
    for (qsizetype row = 0; row < m_parts.size(); ++row) {
        if (m_parts.at(row).key == key)
            *next++ = static_cast<int>(row);
    }
    return rows;
}

void ListEntries::refreshHints()
{
    m_hintsDue = false;
    const int swapped = swappedRows();
    m_replaced.clear();
    m_otherEdits = false;
    if (!m_allStale && m_staleKeys.isEmpty())
        return;
    if (swapped >= 0 && !m_allStale && followSwap(swapped)) {
        m_staleKeys.clear();
        return;
    }
    showHints(lookAgain());
}

QList<NumberedParts::Hint> ListEntries::lookAgain()
{
    const NumberedParts::SizeOf sizeOf = [this](int row) {
        const QFileInfo file(m_texts.at(row));
        return file.isFile() ? file.size() : qint64(-1);
    };
    QList<NumberedParts::Hint> hints;
    if (m_allStale) {
        hints = NumberedParts::listHints(m_texts, m_parts, sizeOf);
        m_setOrders.clear();
    } else {
        for (const NumberedParts::Hint &told : std::as_const(m_hints)) {
            if (!m_staleKeys.contains(m_parts.at(told.index).key))
                hints.append(told);
        }
        for (const size_t key : std::as_const(m_staleKeys)) {
            const QList<int> rows = rowsOfKey(key);
            if (rows.size() < 2) {
                m_setOrders.remove(key);
                continue;
            }
            const NumberedParts::SetLook look = NumberedParts::lookAtSet(m_texts, m_parts, rows, sizeOf);
            rememberOrder(key, look);
            hints.append(look.hints);
        }
        std::sort(hints.begin(), hints.end(), byRow);
    }
    m_allStale = false;
    m_staleKeys.clear();
    return hints;
}

// Only the rows whose hint came, went or changed are shown again.
void ListEntries::showHints(QList<NumberedParts::Hint> hints)
{
    int first = std::numeric_limits<int>::max();
    int last = -1;
    const auto changed = [&](int row) {
        first = std::min(first, row);
        last = std::max(last, row);
    };
    for (qsizetype was = 0, is = 0; was < m_hints.size() || is < hints.size();) {
        if (is == hints.size() || (was < m_hints.size() && m_hints.at(was).index < hints.at(is).index)) {
            changed(m_hints.at(was++).index);
        } else if (was == m_hints.size() || hints.at(is).index < m_hints.at(was).index) {
            changed(hints.at(is++).index);
        } else {
            if (!(m_hints.at(was) == hints.at(is)))
                changed(hints.at(is).index);
            ++was;
            ++is;
        }
    }
    m_hints = std::move(hints);
    if (last >= 0)
        Q_EMIT dataChanged(index(first), index(last),
                           {Qt::DecorationRole, Qt::ToolTipRole, Qt::AccessibleDescriptionRole});
}

// A move is two rows trading texts; more edits than that are looked at as
// they come.
void ListEntries::noteReplaced(int row)
{
    if (m_otherEdits)
        return;
    for (const Replaced &replaced : std::as_const(m_replaced)) {
        if (replaced.row == row)
            return;
    }
    if (m_replaced.size() == 2)
        noteOtherEdit();
    else
        m_replaced.append({row, m_texts.at(row)});
}

void ListEntries::noteOtherEdit()
{
    m_otherEdits = true;
    m_replaced.clear();
}

// The upper of two neighbouring rows whose texts traded places, when that
// is every edit since the hints were last found; -1 otherwise.
int ListEntries::swappedRows() const
{
    if (m_otherEdits || m_replaced.size() != 2)
        return -1;
    const Replaced &one = m_replaced.constFirst();
    const Replaced &other = m_replaced.constLast();
    if (std::abs(one.row - other.row) != 1 || m_texts.at(one.row) != other.before
        || m_texts.at(other.row) != one.before)
        return -1;
    return std::min(one.row, other.row);
}

// The entries of `row` and of the row below traded places. The set of each
// keeps the order of its entries, unless both are of one set: then what is
// known of that set's order tells its hints, or false asks for a new look.
bool ListEntries::followSwap(int row)
{
    const size_t upperKey = m_parts.at(row).key;
    const size_t lowerKey = m_parts.at(row + 1).key;
    if (upperKey == lowerKey) {
        const auto known = m_setOrders.find(upperKey);
        return known != m_setOrders.end() && followSwapWithinSet(row, *known);
    }
    QList<NumberedParts::Hint> told = hintsOfPair(row);
    for (NumberedParts::Hint &hint : told)
        hint.index = hint.index == row ? row + 1 : row;
    setHintsOfPair(row, std::move(told));
    return true;
}

// The entry now in `row` and the one below, neighbours in their set, traded
// places. From natural order that leaves one larger token just above a
// smaller one, and the longest run in order leaves out the one above, as a
// look at the whole set finds. Trading a pair the wrong way round, the only
// one there is then, puts the set back in order. Moves of other sets'
// entries between them change neither.
bool ListEntries::followSwapWithinSet(int row, SetOrder &order)
{
    if (!order.isSet)
        return true;
    const quint64 upper = m_parts.at(row).number;
    const quint64 lower = m_parts.at(row + 1).number;
    if (upper == lower) {
        // The tokens stand as they stood. Only which file is the first
        // part 0 may have changed, and with it what is told about it.
        return upper != 0;
    }
    QList<NumberedParts::Hint> told;
    if (!order.reversed && upper > lower) {
        told.append({row, NumberedParts::Hint::Kind::OutOfOrder});
        order.hidden.reset();
        for (NumberedParts::Hint hint : hintsOfPair(row)) {
            if (hint.index == row) {
                hint.index = row + 1;
                told.append(hint);
            } else {
                order.hidden = hint;
            }
        }
        order.reversed = true;
    } else if (order.reversed && upper < lower) {
        for (NumberedParts::Hint hint : hintsOfPair(row)) {
            // The one above carried the mark out of order.
            if (hint.index == row + 1) {
                hint.index = row;
                told.append(hint);
            }
        }
        if (order.hidden) {
            told.append(*order.hidden);
            told.last().index = row + 1;
        }
        order.reversed = false;
        order.hidden.reset();
    } else {
        return false;
    }
    setHintsOfPair(row, std::move(told));
    return true;
}

// A set's order is kept only where its hints follow from the order of its
// tokens alone: in natural order, with no small piece number 0 whose hint
// depends on the sizes of the pieces listed first; or no set at all.
void ListEntries::rememberOrder(size_t key, const NumberedParts::SetLook &look)
{
    if (!look.isSet || (look.inOrder && !look.smallPartZero))
        m_setOrders.insert(key, {look.isSet, false, std::nullopt});
    else
        m_setOrders.remove(key);
}

QList<NumberedParts::Hint> ListEntries::hintsOfPair(int row) const
{
    QList<NumberedParts::Hint> told;
    for (qsizetype i = firstHintFrom(m_hints, row); i < m_hints.size() && m_hints.at(i).index <= row + 1; ++i)
        told.append(m_hints.at(i));
    return told;
}

// Puts `told`, the hints for `row` and the row below, in place of theirs.
void ListEntries::setHintsOfPair(int row, QList<NumberedParts::Hint> told)
{
    std::sort(told.begin(), told.end(), byRow);
    const qsizetype first = firstHintFrom(m_hints, row);
    qsizetype count = 0;
    while (first + count < m_hints.size() && m_hints.at(first + count).index <= row + 1)
        ++count;
    if (std::equal(told.cbegin(), told.cend(), m_hints.cbegin() + first, m_hints.cbegin() + first + count))
        return;
    m_hints.remove(first, count);
    for (qsizetype i = 0; i < told.size(); ++i)
        m_hints.insert(first + i, told.at(i));
    Q_EMIT dataChanged(index(row), index(row + 1),
                       {Qt::DecorationRole, Qt::ToolTipRole, Qt::AccessibleDescriptionRole});
}

const NumberedParts::Hint *ListEntries::hintAt(int row) const
{
    const qsizetype found = firstHintFrom(m_hints, row);
    return found < m_hints.size() && m_hints.at(found).index == row ? &m_hints.at(found) : nullptr;
}

QString ListEntries::hint(int row) const
{
    const NumberedParts::Hint *told = hintAt(row);
    return told ? told->sentence() : QString();
}

QList<int> ListEntries::setOutOfOrderAt(int row)
{
    if (row < 0 || row >= m_parts.size() || m_parts.at(row).key == 0)
        return {};
    QList<int> set = NumberedParts::setOf(m_texts, rowsOfKey(m_parts.at(row).key), row);
    if (NumberedParts::naturalOrder(m_texts, set) == set)
        return {};
    return set;
}

bool ListEntries::canOrderSetAt(int row)
{
    return !setOutOfOrderAt(row).isEmpty();
}

void ListEntries::orderSetAt(int row)
{
    const QList<int> set = setOutOfOrderAt(row);
    if (set.isEmpty())
        return;
    QStringList ordered;
    ordered.reserve(set.size());
    for (const int member : NumberedParts::naturalOrder(m_texts, set))
        ordered.append(m_texts.at(member));
    // The set's rows keep their key; their texts and numbers trade places.
    for (qsizetype i = 0; i < set.size(); ++i) {
        m_texts[set.at(i)] = ordered.at(i);
        m_parts[set.at(i)].number = NumberedParts::partOf(ordered.at(i)).number;
    }
    Q_EMIT dataChanged(index(set.constFirst()), index(set.constLast()), {Qt::DisplayRole, Qt::EditRole});
    noteOtherEdit();
    hintsStale(m_parts.at(row).key);
    refreshHints();
}
