#pragma once

#include "RowRuns.h"

#include <QAbstractListModel>
#include <QIcon>
#include <QList>
#include <QStringList>

// The entries of a TListBox: one line of text a row, nothing else, so that
// a hundred thousand of them cost little more than their text. Batches join
// and leave in one pass: a batch is appended with one insertion, and any
// number of runs of rows are removed at once, each row that stays moved once.
//
// A row may carry an annotation given from above: a mark (one of the
// pictures set with setMarkPictures) beside its text, and one sentence as its
// tooltip and its description to assistive technology. The list decides
// none of them; it keeps them on their rows as rows are removed, and tells
// its views only of the rows whose annotation came, went or changed.
class ListEntries final : public QAbstractListModel
{
public:
    struct Annotation
    {
        int row = 0;
        // An index into the mark pictures.
        int mark = 0;
        QString sentence;

        friend bool operator==(const Annotation &, const Annotation &) = default;
    };

    explicit ListEntries(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    const QStringList &texts() const { return m_texts; }
    QString text(int row) const { return m_texts.at(row); }
    void setText(int row, const QString &text);
    // Rows from `first` on take `texts`, one change for all of them.
    void setTexts(int first, const QStringList &texts);
    void append(const QStringList &texts);
    // Removes the runs in one reset of the model: a removal a run would cost
    // each run a walk over every index the views keep, so that deleting
    // every other row of a long list took time in the square of its length.
    void removeRuns(const QList<RowRun> &runs);
    // Removes every row and gives back the memory they held.
    void clear();

    void setMarkPictures(const QList<QIcon> &pictures);
    // Puts `annotations`, from the top down and all within rows first to
    // last, in place of the annotations of those rows.
    void annotate(int first, int last, QList<Annotation> annotations);
    // The annotation of `row`; nullptr when it has none.
    const Annotation *annotationAt(int row) const;

private:
    QStringList m_texts;
    // By row, from the top down.
    QList<Annotation> m_annotations;
    QList<QIcon> m_markPictures;
};
