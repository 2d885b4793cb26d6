/*
 * Opens the file and tries once, without waiting, for an open-file-description lock, which
 * conflicts even with other opens in the same process.
 */
#include "ForeignLock.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

ForeignLock::ForeignLock(const QString &path, bool exclusive)
    : m_fd(::open(QFile::encodeName(path).constData(), (exclusive ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC))
{
    struct flock lock = {};
    lock.l_type = exclusive ? F_WRLCK : F_RDLCK;
    lock.l_whence = SEEK_SET;
    m_locked = m_fd >= 0 && ::fcntl(m_fd, F_OFD_SETLK, &lock) == 0;
}

ForeignLock::~ForeignLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}
