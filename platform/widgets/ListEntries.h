#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QStringList>

// The entries of a TListBox: one line of text a row, nothing else, so that
// a hundred thousand of them cost little more than their text. Batches join
// and leave in one pass: a batch is appended with one insertion, and any
// number of runs of rows are removed with one move of the rows that stay.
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

    QString text(int row) const { return m_texts.at(stored(row)); }
    void setText(int row, const QString &text);
    void append(const QStringList &texts);
    // Removes the runs, given from the top down, neither overlapping nor
    // touching: one removal a run, as the views expect, but every row that
    // stays is moved at most once, however many runs there are.
    void removeRuns(const QList<Run> &runs);
    // Removes every row and gives back the memory they held.
    void clear();

private:
    // While runs are being removed, the rows from m_gapStart on are stored
    // m_gapLength places further on.
    qsizetype stored(int row) const { return row < m_gapStart ? row : row + m_gapLength; }

    QStringList m_texts;
    qsizetype m_gapStart = 0;
    qsizetype m_gapLength = 0;
};
