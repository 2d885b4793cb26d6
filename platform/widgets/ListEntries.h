#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QStringList>

// The entries of a TListBox: one line of text a row, nothing else, so that
// a hundred thousand of them cost little more than their text. Batches join
// and leave in one pass: a batch is appended with one insertion, and any
// number of runs of rows are removed at once, each row that stays moved once.
class ListEntries final : public QAbstractListModel
{
public:
    // Rows first to last, both included.
    struct Run
    {
        int first;
        int last;
    };

    using QAbstractListModel::QAbstractListModel;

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

private:
    QStringList m_texts;
};
