#pragma once

#include <QItemSelectionModel>
#include <QList>
#include <QListView>
#include <QStringList>
#include <QUrl>

class ListEntries;

// A list box of text entries, several selected at once (extended selection:
// a click selects one entry alone, Ctrl and Shift add to the selection), one
// of them carrying the focus mark. Its entries are its own ListEntries, so a
// hundred thousand of them are added, selected and deleted in one pass each.
//
// An entry too long for the list shows its whole text in a tooltip. Files
// dragged onto the list are handed on, not added: filesDropped says which.
//
// An entry of a set of numbered parts that is out of order, lacks a part or
// is a small information part carries a hint (ListEntries): the picture
// beside its text, and a sentence in its tooltip and to assistive
// technology. The list's context menu on such a set offers to put the set in
// order, in the rows it holds; nothing else ever reorders the list.
class TListBox final : public QListView
{
    Q_OBJECT

public:
    explicit TListBox(QWidget *parent = nullptr);

    int count() const;
    QString text(int row) const;
    void setText(int row, const QString &text);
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
    // own rule, as if they had gone one by one from the last.
    void deleteSelected();

    // The picture beside an entry with a hint, drawn as high as a line of text.
    void setHintPicture(const QIcon &picture);
    // What is told about the entry at `row`; empty when nothing is.
    QString hint(int row) const;

Q_SIGNALS:
    // What was dropped on the list: the dragged items, in their order.
    void filesDropped(const QList<QUrl> &urls);

protected:
    bool viewportEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    bool showsWhole(const QModelIndex &index) const;
    void fitHintPicture();

    ListEntries *m_entries;
};
