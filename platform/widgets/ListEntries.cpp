#include "ListEntries.h"

#include <utility>

int ListEntries::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_texts.size() - m_gapLength);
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
    m_texts[stored(row)] = text;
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
    // From the top down: the rows that stay close up behind the removed ones,
    // and the gap between them grows by each run; until the last run, the
    // rows below the gap are read across it.
    qsizetype kept = runs.constFirst().first;
    qsizetype next = kept;
    m_gapStart = kept;
    m_gapLength = 0;
    for (const Run &run : runs) {
        while (next < run.first)
            m_texts[kept++] = std::move(m_texts[next++]);
        m_gapStart = kept;
        const auto first = static_cast<int>(kept);
        beginRemoveRows(QModelIndex(), first, first + (run.last - run.first));
        next = run.last + 1;
        m_gapLength = next - kept;
        endRemoveRows();
    }
    // The rows below the last run move up once, over the gap.
    m_texts.remove(m_gapStart, m_gapLength);
    m_gapStart = 0;
    m_gapLength = 0;
    // After a large removal the room it left is given back.
    if (m_texts.capacity() > 2 * m_texts.size())
        m_texts.squeeze();
}

void ListEntries::clear()
{
    beginResetModel();
    QStringList().swap(m_texts);
    endResetModel();
}
