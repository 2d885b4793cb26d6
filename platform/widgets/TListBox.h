#pragma once

#include "ListEntries.h"

#include <QItemSelectionModel>
#include <QList>
#include <QListView>
#include <QStringList>
#include <QUrl>

#include <functional>

class QMenu;

// A list box of text entries, several selected at once (extended selection:
// a click selects one entry alone, Ctrl and Shift add to the selection), one
// of them carrying the focus mark. Its entries are its own ListEntries, so a
// hundred thousand of them are added, selected and deleted in one pass each.
//
// An entry too long for the list shows its whole text in a tooltip. Files
// dragged onto the list are handed on, not added: filesDropped says which.
//
// An entry may carry an annotation given from above (ListEntries): a mark
// beside its text, and a sentence in its tooltip and to assistive
// technology. What the marks mean, and what the context menu offers, the
// list's owner decides: the list asks it (annotationsAsked, the context menu
// maker) and shows what it is told.
class TListBox final : public QListView
{
    Q_OBJECT

public:
    explicit TListBox(QWidget *parent = nullptr);

    int count() const;
    QString text(int row) const;
    void setText(int row, const QString &text);
    // Rows from `first` on take `texts` in one change.
    void setTexts(int first, const QStringList &texts);
    void append(const QStringList &texts);
    void clear();

    // The entry with the focus mark; -1 for none.
    int currentRow() const;
    // Moves the focus mark; the selection changes as a click would change it.
    void setCurrentRow(int row);
    void setCurrentRow(int row, QItemSelectionModel::SelectionFlags command);

    bool isSelected(int row) const;
    void setSelected(int row, bool selected);
    int selectedCount() const;
    // Deletes every selected entry at once; the focus mark follows the list's
    // own rule, as if they had gone one by one from the last. Gives the rows
    // deleted, from the top down.
    QList<RowRun> deleteSelected();

    // The pictures of the marks, by the annotations' index, each drawn as
    // high as a line of text.
    void setMarkPictures(const QList<QIcon> &pictures);
    // Puts `annotations` (from the top down, all within rows first to last)
    // in place of those of rows first to last.
    void annotate(int first, int last, QList<ListEntries::Annotation> annotations);
    // The sentence told about the entry at `row`; empty when none is.
    QString annotation(int row) const;

    // Fills the context menu of the entry at `row` (-1: no entry); an empty
    // menu does not open.
    using ContextMenuMaker = std::function<void(QMenu &menu, int row)>;
    void setContextMenuMaker(ContextMenuMaker maker);

Q_SIGNALS:
    // What was dropped on the list: the dragged items, in their order.
    void filesDropped(const QList<QUrl> &urls);
    // Sent just before an annotation is shown or the context menu is made,
    // so that its owner may bring the annotations up to the last edit.
    void annotationsAsked();

protected:
    bool viewportEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    bool showsWhole(const QModelIndex &index) const;
    void fitMarkPictures();

    ListEntries *m_entries;
    ContextMenuMaker m_contextMenuMaker;
};
