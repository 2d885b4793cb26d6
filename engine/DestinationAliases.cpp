/*
 * Rules sources out by flag and device number before comparing resolved names, the costlier step.
 */
#include "DestinationAliases.h"

DestinationAliases::DestinationAliases(QByteArray destination, const struct stat &info, bool created, bool served)
    : m_path(std::move(destination))
    , m_info(info)
    , m_possible(served && !created)
{ }

bool DestinationAliases::isDestination(const QByteArray &path, const struct stat &info)
{
    if (!m_possible || info.st_dev != m_info.st_dev)
        return false;
    // Filled on first need and kept for later sources, so concurrent callers must hold a lock.
    if (!m_destination)
        m_destination = m_names.resolve(m_path, m_info);
    return ListedNames::maySame(*m_destination, m_names.resolve(path, info));
}
