#pragma once

#include "NumberedParts.h"

#include <QAbstractListModel>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QSet>
#include <QStringList>

#include <optional>

// The entries of a TListBox: one line of text a row, nothing else, so that
// a hundred thousand of them cost little more than their text. Batches join
// and leave in one pass: a batch is appended with one insertion, and any
// number of runs of rows are removed at once, each row that stays moved once.
//
// An entry of a set of numbered parts (NumberedParts) that stands out of
// order, lacks a part below it or is a small information part carries a
// hint: a picture beside its text, and one sentence as its tooltip and its
// description to assistive technology. Each row's set key is kept beside its
// text, so that an edit looks again only at the sets it touched; the hints
// follow at the event loop's next turn, once for all of a command's edits.
// A move of an entry by one row (Sposta su, Sposta giù) is two rows trading
// texts: the hints follow it from what the last look at its set found of the
// set's order, without looking at the set whole, where that is enough.
class ListEntries final : public QAbstractListModel
{
public:
    // Rows first to last, both included.
    struct Run
    {
        int first;
        int last;
    };

    explicit ListEntries(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    QString text(int row) const { return m_texts.at(row); }
    void setText(int row, const QString &text);
    void append(const QStringList &texts);
    // Removes the runs, given from the top down, neither overlapping nor
    // touching, in one reset of the model: a removal a run would cost each
    // run a walk over every index the views keep, so that deleting every
    // other row of a long list took time in the square of its length.
    void removeRuns(const QList<Run> &runs);
    // Removes every row and gives back the memory they held.
    void clear();

    // What is told about the entry at `row`; empty when nothing is.
    QString hint(int row) const;
    void setHintPicture(const QIcon &picture);
    // Brings the hints up to the last edit now.
    void refreshHints();
    // Whether the entry at `row` is one of a set out of natural order.
    bool canOrderSetAt(int row);
    // Puts the entries of that set in natural order in the rows they hold;
    // every other row stays as it is.
    void orderSetAt(int row);

private:
    // A row's text before setText changed it.
    struct Replaced
    {
        int row;
        QString before;
    };
    // What the last look at a set found of its order, for a set whose hints
    // follow from the order of its tokens alone (no small part 0).
    struct SetOrder
    {
        bool isSet = false;
        // Every entry in natural order but two neighbours in the set, the
        // wrong way round; otherwise every entry in natural order.
        bool reversed = false;
        // The hint the upper of those two carries once back in order, which
        // its mark out of order hides meanwhile.
        std::optional<NumberedParts::Hint> hidden;
    };

    QList<NumberedParts::Hint> lookAgain();
    void showHints(QList<NumberedParts::Hint> hints);
    void noteReplaced(int row);
    void noteOtherEdit();
    int swappedRows() const;
    bool followSwap(int row);
    bool followSwapWithinSet(int row, SetOrder &order);
    void rememberOrder(size_t key, const NumberedParts::SetLook &look);
    QList<NumberedParts::Hint> hintsOfPair(int row) const;
    void setHintsOfPair(int row, QList<NumberedParts::Hint> told);
    void hintsStale(size_t key);
    void hintsDue();
    QList<int> rowsOfKey(size_t key) const;
    QList<int> setOutOfOrderAt(int row);
    const NumberedParts::Hint *hintAt(int row) const;

    QStringList m_texts;
    // What the hints need of each row's text.
    QList<NumberedParts::Entry> m_parts;
    // By row, from the top down.
    QList<NumberedParts::Hint> m_hints;
    QSet<size_t> m_staleKeys;
    bool m_allStale = false;
    // The rows setText changed since the hints were last found, while those
    // are all the edits and no more than two (a move): otherwise
    // m_otherEdits.
    QList<Replaced> m_replaced;
    bool m_otherEdits = false;
    QHash<size_t, SetOrder> m_setOrders;
    bool m_hintsDue = false;
    QIcon m_hintPicture;
};
