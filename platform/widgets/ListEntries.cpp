#include "ListEntries.h"

#include <utility>

int ListEntries::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_texts.size());
}

QVariant ListEntries::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return text(index.row());
    return {};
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

void ListEntries::append(const QStringList &texts)
{
    if (texts.isEmpty())
        return;
    const int first = rowCount();
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(texts.size()) - 1);
    m_texts.append(texts);
    endInsertRows();
}

void ListEntries::removeRuns(const QList<Run> &runs)
{
    if (runs.isEmpty())
        return;
    beginResetModel();
    // The rows between two runs close up behind the removed ones; the rows
    // below the last run move up once, over all of them.
    qsizetype kept = runs.constFirst().first;
    qsizetype next = kept;
    for (const Run &run : runs) {
        while (next < run.first)
            m_texts[kept++] = std::move(m_texts[next++]);
        next = run.last + 1;
    }
    m_texts.remove(kept, next - kept);
    // After a large removal the room it left is given back.
    if (m_texts.capacity() > 2 * m_texts.size())
        m_texts.squeeze();
    endResetModel();
}

void ListEntries::clear()
{
    beginResetModel();
    QStringList().swap(m_texts);
    endResetModel();
}
