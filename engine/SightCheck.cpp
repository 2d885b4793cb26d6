#include "SightCheck.h"

#include <QByteArray>
#include <QFile>
#include <QList>

#include <algorithm>

#include <unistd.h>

namespace {

// /proc/locks, one lock a line; a waiter's line has "->" after the number:
//   1: OFDLCK ADVISORY  WRITE -1 08:01:1234 0 EOF
//   2: -> POSIX  ADVISORY  WRITE 4321 08:01:1234 0 EOF
// Only fcntl locks (POSIX, OFDLCK) that a writer holds stop our shared one.
// The device in the list is the superblock's, which differs from what stat
// says on some file systems (btrfs subvolumes), so the inode number alone
// counts: a match on another device only costs a real open.
bool readWriteLocks(std::unordered_set<ino_t> &inodes)
{
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = locks.readAll().split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 6 || fields.at(1) == "->")
            continue;
        if ((fields.at(1) != "POSIX" && fields.at(1) != "OFDLCK") || fields.at(3) != "WRITE")
            continue;
        const QList<QByteArray> where = fields.at(5).split(':');
        bool ok = false;
        const qulonglong inode = where.size() == 3 ? where.at(2).toULongLong(&ok) : 0;
        if (!ok)
            return false;
        inodes.insert(static_cast<ino_t>(inode));
    }
    return true;
}

} // namespace

SightCheck::SightCheck()
    : m_user(::geteuid())
{
    m_locksKnown = readWriteLocks(m_writeLocked);
    const int count = ::getgroups(0, nullptr);
    m_groups.resize(static_cast<size_t>(std::max(count, 0)));
    if (count > 0 && ::getgroups(count, m_groups.data()) != count)
        m_groups.clear();
    m_groups.push_back(::getegid());
}

bool SightCheck::clearlyReadable(const struct stat &info) const
{
    if (!m_locksKnown || m_writeLocked.contains(info.st_ino))
        return false;
    if (info.st_uid == m_user)
        return (info.st_mode & S_IRUSR) != 0;
    if (std::find(m_groups.begin(), m_groups.end(), info.st_gid) != m_groups.end())
        return (info.st_mode & S_IRGRP) != 0;
    return (info.st_mode & S_IROTH) != 0;
}
