#pragma once

#include <QList>

#include <algorithm>
#include <limits>
#include <utility>

// Runs of neighbouring rows of a list, rows first to last, both included. A
// removal names its rows this way, from the top down, neither overlapping
// nor touching, so that every list that follows it (the entries, what is
// known of their sets) moves each remaining row once.
struct RowRun
{
    int first;
    int last;
};

// Takes the runs out of `rows`: the rows between two runs close up behind
// the removed ones, the rows below the last run move up once, over all of
// them. After a large removal the room it left is given back.
template<typename T> void removeRowRuns(QList<T> &rows, const QList<RowRun> &runs)
{
    if (runs.isEmpty())
        return;
    qsizetype kept = runs.constFirst().first;
    qsizetype next = kept;
    for (const RowRun &run : runs) {
        while (next < run.first)
            rows[kept++] = std::move(rows[next++]);
        next = run.last + 1;
    }
    rows.remove(kept, next - kept);
    if (rows.capacity() > 2 * rows.size())
        rows.squeeze();
}

// Takes out of `items`, which say their row in `rowOf` and come from the top
// down, those of the runs' rows; the others' rows move up with their rows.
template<typename T> void removeItemsOfRowRuns(QList<T> &items, const QList<RowRun> &runs, int T::*rowOf)
{
    QList<T> kept;
    auto run = runs.cbegin();
    int removedAbove = 0;
    for (const T &item : std::as_const(items)) {
        while (run != runs.cend() && run->last < item.*rowOf) {
            removedAbove += run->last - run->first + 1;
            ++run;
        }
        if (run != runs.cend() && run->first <= item.*rowOf)
            continue;
        kept.append(item);
        kept.last().*rowOf -= removedAbove;
    }
    items = std::move(kept);
}

// The first and last rows whose item came, went or changed between `was`
// and `is`, both from the top down and saying their row in `rowOf`; a last
// row of -1 when none did.
template<typename T, typename Iterator>
std::pair<int, int> changedRows(Iterator was, Iterator wasEnd, Iterator is, Iterator isEnd, int T::*rowOf)
{
    int first = std::numeric_limits<int>::max();
    int last = -1;
    const auto changed = [&](int row) {
        first = std::min(first, row);
        last = std::max(last, row);
    };
    while (was != wasEnd || is != isEnd) {
        if (is == isEnd || (was != wasEnd && (*was).*rowOf < (*is).*rowOf)) {
            changed((*was++).*rowOf);
        } else if (was == wasEnd || (*is).*rowOf < (*was).*rowOf) {
            changed((*is++).*rowOf);
        } else {
            if (!(*was == *is))
                changed((*is).*rowOf);
            ++was;
            ++is;
        }
    }
    return {first, last};
}
