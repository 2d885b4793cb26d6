#include "TListBox.h"

#include "ListEntries.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QMimeData>
#include <QStyleOptionViewItem>
#include <QToolTip>

#include <algorithm>
#include <memory>
#include <utility>

namespace {

// The selected rows as runs of neighbours, from the top down.
QList<RowRun> runsOf(const QItemSelection &selection)
{
    QList<RowRun> ranges;
    ranges.reserve(selection.size());
    for (const QItemSelectionRange &range : selection) {
        if (range.isValid())
            ranges.append({range.top(), range.bottom()});
    }
    std::sort(ranges.begin(), ranges.end(), [](const RowRun &a, const RowRun &b) { return a.first < b.first; });
    QList<RowRun> runs;
    for (const RowRun &range : ranges) {
        if (!runs.isEmpty() && range.first <= runs.constLast().last + 1)
            runs.last().last = std::max(runs.constLast().last, range.last);
        else
            runs.append(range);
    }
    return runs;
}

// Where the focus mark goes when the runs are deleted one row at a time
// from the last, by the list's own rule: a deleted focused row hands it to
// the row above, or, at the top, to the row below; and the rows below a
// deleted one move up.
int focusAfter(const QList<RowRun> &runs, int focused, int count)
{
    if (focused < 0)
        return -1;
    int deletedAbove = 0;
    for (const RowRun &run : runs) {
        if (focused < run.first)
            break;
        if (focused <= run.last) {
            if (run.first > 0)
                return run.first - 1 - deletedAbove;
            return run.last + 1 < count ? 0 : -1;
        }
        deletedAbove += run.last - run.first + 1;
    }
    return focused - deletedAbove;
}

// Only what the desktop offers as a list of files or addresses is taken.
bool carriesUrls(const QDropEvent *event)
{
    return event->mimeData() && event->mimeData()->hasUrls();
}

// The dropped items are taken, never moved: the source keeps them.
void acceptAsCopy(QDropEvent *event)
{
    if (event->possibleActions() & Qt::CopyAction) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->acceptProposedAction();
    }
}

} // namespace

TListBox::TListBox(QWidget *parent)
    : QListView(parent)
    , m_entries(new ListEntries(this))
{
    setModel(m_entries);
    setSelectionMode(ExtendedSelection);
    setEditTriggers(NoEditTriggers);
    setAcceptDrops(true);
    setDropIndicatorShown(false);
}

int TListBox::count() const
{
    return m_entries->rowCount();
}

QString TListBox::text(int row) const
{
    return m_entries->text(row);
}

void TListBox::setText(int row, const QString &text)
{
    m_entries->setText(row, text);
}

void TListBox::setTexts(int first, const QStringList &texts)
{
    m_entries->setTexts(first, texts);
}

void TListBox::append(const QStringList &texts)
{
    m_entries->append(texts);
}

void TListBox::clear()
{
    m_entries->clear();
}

int TListBox::currentRow() const
{
    return currentIndex().row();
}

void TListBox::setCurrentRow(int row)
{
    setCurrentIndex(m_entries->index(row));
}

void TListBox::setCurrentRow(int row, QItemSelectionModel::SelectionFlags command)
{
    selectionModel()->setCurrentIndex(m_entries->index(row), command);
}

bool TListBox::isSelected(int row) const
{
    return selectionModel()->isSelected(m_entries->index(row));
}

void TListBox::setSelected(int row, bool selected)
{
    selectionModel()->select(m_entries->index(row),
                             selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
}

int TListBox::selectedCount() const
{
    int selected = 0;
    for (const RowRun &run : runsOf(selectionModel()->selection()))
        selected += run.last - run.first + 1;
    return selected;
}

QList<RowRun> TListBox::deleteSelected()
{
    QList<RowRun> runs = runsOf(selectionModel()->selection());
    if (runs.isEmpty())
        return runs;
    const int focused = focusAfter(runs, currentRow(), count());
    // Every selected entry goes, so nothing stays selected.
    selectionModel()->clearSelection();
    m_entries->removeRuns(runs);
    // The reset took the focus mark away: it comes back where the rule puts
    // it, and the list stays scrolled where it was.
    if (focused >= 0) {
        const bool autoScroll = hasAutoScroll();
        setAutoScroll(false);
        selectionModel()->setCurrentIndex(m_entries->index(focused), QItemSelectionModel::NoUpdate);
        setAutoScroll(autoScroll);
    }
    return runs;
}

void TListBox::setMarkPictures(const QList<QIcon> &pictures)
{
    m_entries->setMarkPictures(pictures);
    fitMarkPictures();
}

// No taller than a line of text, so that an entry with a mark keeps the
// height of every other.
void TListBox::fitMarkPictures()
{
    const int side = fontMetrics().height();
    setIconSize(QSize(side, side));
}

void TListBox::annotate(int first, int last, QList<ListEntries::Annotation> annotations)
{
    m_entries->annotate(first, last, std::move(annotations));
}

QString TListBox::annotation(int row) const
{
    const ListEntries::Annotation *annotation = m_entries->annotationAt(row);
    return annotation ? annotation->sentence : QString();
}

void TListBox::setContextMenuMaker(ContextMenuMaker maker)
{
    m_contextMenuMaker = std::move(maker);
}

// Whether the whole text of the entry is within the list's visible width.
bool TListBox::showsWhole(const QModelIndex &index) const
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QRect shown = visualRect(index);
    const int needed = itemDelegateForIndex(index)->sizeHint(option, index).width();
    return needed <= shown.width() && shown.left() >= 0 && shown.left() + needed <= viewport()->width();
}

bool TListBox::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto *help = static_cast<QHelpEvent *>(event);
        const QModelIndex index = indexAt(help->pos());
        Q_EMIT annotationsAsked();
        // The annotation under the whole text, when the list cuts the text short.
        QStringList lines;
        if (index.isValid() && !showsWhole(index))
            lines.append(text(index.row()));
        if (index.isValid() && !annotation(index.row()).isEmpty())
            lines.append(annotation(index.row()));
        if (!lines.isEmpty())
            QToolTip::showText(help->globalPos(), lines.join(u'\n'), viewport(), visualRect(index));
        else
            QToolTip::hideText();
        return true;
    }
    return QListView::viewportEvent(event);
}

void TListBox::changeEvent(QEvent *event)
{
    QListView::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        fitMarkPictures();
}

// What the menu offers is its owner's to say; a menu with nothing in it
// does not open.
void TListBox::contextMenuEvent(QContextMenuEvent *event)
{
    const bool byMouse = event->reason() == QContextMenuEvent::Mouse;
    const QModelIndex index = byMouse ? indexAt(event->pos()) : currentIndex();
    const int row = index.isValid() ? index.row() : -1;
    auto menu = std::make_unique<QMenu>(this);
    if (m_contextMenuMaker) {
        Q_EMIT annotationsAsked();
        m_contextMenuMaker(*menu, row);
    }
    if (menu->isEmpty()) {
        event->ignore();
        return;
    }
    event->accept();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const QRect entry = visualRect(index);
    // Owned by the list from here, and gone once closed.
    menu.release()->popup(byMouse ? event->globalPos() : viewport()->mapToGlobal(entry.bottomLeft()));
}

void TListBox::dragEnterEvent(QDragEnterEvent *event)
{
    if (carriesUrls(event))
        acceptAsCopy(event);
    else
        event->ignore();
}

void TListBox::dragMoveEvent(QDragMoveEvent *event)
{
    if (carriesUrls(event))
        acceptAsCopy(event);
    else
        event->ignore();
}

void TListBox::dropEvent(QDropEvent *event)
{
    if (!carriesUrls(event)) {
        event->ignore();
        return;
    }
    acceptAsCopy(event);
    Q_EMIT filesDropped(event->mimeData()->urls());
}
