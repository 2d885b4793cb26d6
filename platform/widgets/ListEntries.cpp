/*
 * Keeps a string for each row and, apart from them, a sparse list of annotations sorted by row, so
 * that a row without one costs nothing extra. data() joins the two by row number, finding the
 * annotation with a binary search. That search and the splice in annotate() both depend on the
 * sort order, which callers keep by passing annotations from the top down.
 */
#include "ListEntries.h"

#include <algorithm>
#include <utility>

namespace {

using Annotation = ListEntries::Annotation;

// Where the annotations of `row` and of the rows below it begin.
qsizetype firstFrom(const QList<Annotation> &annotations, int row)
{
    // With annotations on rows 2, 5 and 9, row 5 gives 1, row 6 gives 2, and row 10 gives 3, the
    // end of the list.
    return std::lower_bound(annotations.cbegin(), annotations.cend(), row,
                            [](const Annotation &annotation, int at) { return annotation.row < at; })
        - annotations.cbegin();
}

const QList<int> kAnnotationRoles {Qt::DecorationRole, Qt::ToolTipRole, Qt::AccessibleDescriptionRole};

} // namespace

ListEntries::ListEntries(QObject *parent)
    : QAbstractListModel(parent)
{ }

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
    case Qt::DecorationRole: {
        const Annotation *annotation = annotationAt(index.row());
        // A mark outside the pictures, such as -1, shows no picture, while the sentence still
        // serves the other two roles.
        if (!annotation || annotation->mark < 0 || annotation->mark >= m_markPictures.size())
            return {};
        return m_markPictures.at(annotation->mark);
    }
    case Qt::ToolTipRole:
    case Qt::AccessibleDescriptionRole: {
        const Annotation *annotation = annotationAt(index.row());
        return annotation && !annotation->sentence.isEmpty() ? QVariant(annotation->sentence) : QVariant();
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
    m_texts[row] = text;
    const QModelIndex changed = index(row);
    Q_EMIT dataChanged(changed, changed, {Qt::DisplayRole, Qt::EditRole});
}

void ListEntries::setTexts(int first, const QStringList &texts)
{
    if (texts.isEmpty())
        return;
    // Overwrites without growing the list: `first` plus the number of texts must not exceed the
    // row count.
    std::copy(texts.cbegin(), texts.cend(), m_texts.begin() + first);
    Q_EMIT dataChanged(index(first), index(first + static_cast<int>(texts.size()) - 1),
                       {Qt::DisplayRole, Qt::EditRole});
}

void ListEntries::append(const QStringList &texts)
{
    if (texts.isEmpty())
        return;
    const int first = rowCount();
    // The last row is inclusive: three texts added to ten rows announce rows 10 to 12.
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(texts.size()) - 1);
    m_texts.append(texts);
    endInsertRows();
}

void ListEntries::removeRuns(const QList<RowRun> &runs)
{
    if (runs.isEmpty())
        return;
    beginResetModel();
    // Both removals take the runs in the same numbering, that of the rows before anything is
    // removed.
    removeRowRuns(m_texts, runs);
    // The annotations of the rows that stay move up with them.
    removeItemsOfRowRuns(m_annotations, runs, &Annotation::row);
    endResetModel();
}

void ListEntries::clear()
{
    beginResetModel();
    // Swapping with an empty temporary lets the storage go; QList::clear() may keep its capacity.
    QStringList().swap(m_texts);
    QList<Annotation>().swap(m_annotations);
    endResetModel();
}

void ListEntries::setMarkPictures(const QList<QIcon> &pictures)
{
    m_markPictures = pictures;
    if (!m_annotations.isEmpty())
        Q_EMIT dataChanged(index(0), index(rowCount() - 1), {Qt::DecorationRole});
}

// Only the rows whose annotation came, went or changed are shown again.
void ListEntries::annotate(int first, int last, QList<Annotation> annotations)
{
    // The old annotations of the rows are the half-open range from `from` to `to`. With
    // annotations on rows 1, 4, 6 and 9, rows 3 to 7 give 1 and 3.
    const qsizetype from = firstFrom(m_annotations, first);
    const qsizetype to = firstFrom(m_annotations, last + 1);
    const auto [changedFirst, changedLast] = changedRows(m_annotations.cbegin() + from, m_annotations.cbegin() + to,
                                                         annotations.cbegin(), annotations.cend(), &Annotation::row);
    if (changedLast < 0)
        return;
    if (to - from == annotations.size()) {
        // The same number of annotations fits the old places, so nothing after them shifts.
        std::move(annotations.begin(), annotations.end(), m_annotations.begin() + from);
    } else if (from == 0 && to == m_annotations.size()) {
        m_annotations = std::move(annotations);
    } else {
        // The blanks open a gap of the right size in one shift of the tail, and the new
        // annotations are then moved into it.
        m_annotations.remove(from, to - from);
        m_annotations.insert(from, annotations.size(), Annotation());
        std::move(annotations.begin(), annotations.end(), m_annotations.begin() + from);
    }
    Q_EMIT dataChanged(index(changedFirst), index(changedLast), kAnnotationRoles);
}

const ListEntries::Annotation *ListEntries::annotationAt(int row) const
{
    const qsizetype found = firstFrom(m_annotations, row);
    // The search stops at the next annotated row when this one has none, hence the comparison. The
    // pointer leads into the list itself, so it must not be kept across a change to the
    // annotations.
    return found < m_annotations.size() && m_annotations.at(found).row == row ? &m_annotations.at(found) : nullptr;
}
