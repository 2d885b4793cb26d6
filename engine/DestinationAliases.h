#pragma once

#include "ListedNames.h"

#include <QByteArray>

#include <sys/stat.h>

#include <optional>

// Tells a source that is the destination under another spelling where device
// and inode can't: on a file system served by a user-space driver or over a
// network, which may number each spelling of one file apart. Elsewhere the
// kernel gives every spelling of a file its one inode, and so does comparing
// device and inode; a destination the run has just created can't be another
// spelling of a source either, since creating it would have found the source.
// Only then are listings read, and only those of folders on the destination's
// file system.
class DestinationAliases
{
public:
    // `info` is what stat() found at the destination; `created` when the run
    // made it; `served` when its file system is served (StorageMedium).
    DestinationAliases(QByteArray destination, const struct stat &info, bool created, bool served);

    // Whether any source may be the destination under another spelling.
    bool possible() const { return m_possible; }

    // Whether the source at `path`, where stat() found `info`, may be the
    // destination under another spelling.
    bool isDestination(const QByteArray &path, const struct stat &info);

private:
    ListedNames m_names;
    QByteArray m_path;
    struct stat m_info = {};
    bool m_possible = false;
    std::optional<ListedNames::Entry> m_destination;
};
