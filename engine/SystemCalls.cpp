/*
 * Wraps POSIX file calls so that opens, writes and locks interrupted by a signal are repeated
 * here. Opening a regular file takes two stages: openRegular inspects it through an O_PATH
 * descriptor, then reopen turns that into one fit for use. Failures are told through errno, which
 * later calls may overwrite.
 */
#include "SystemCalls.h"

#include <QDebug>

#include <cerrno>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SystemCalls {

int open(const QByteArray &path, int flags, mode_t mode)
{
    return openAt(AT_FDCWD, path.constData(), flags, mode);
}

int openAt(int folder, const char *name, int flags, mode_t mode)
{
    int fd;
    do {
        fd = ::openat(folder, name, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

void closeQuietly(int fd) noexcept
{
    if (fd >= 0)
        ::close(fd);
}

int openRegular(int folder, const char *name, int flags, struct stat &info)
{
    const int looked = openAt(folder, name, O_PATH);
    if (looked < 0)
        return -1;
    int fd = -1;
    if (::fstat(looked, &info) != 0) {
        // errno says why.
    } else if (!S_ISREG(info.st_mode)) {
        errno = EINVAL;
    } else {
        fd = reopen(looked, folder, name, flags);
    }
    // close() may change errno, so the reason for a failure is carried across it.
    const int error = errno;
    ::close(looked);
    errno = error;
    return fd;
}

int reopen(int fd, int folder, const char *name, int flags)
{
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    const int opened = openAt(AT_FDCWD, link.constData(), flags);
    // Only ENOENT together with a missing /proc/self/fd leads on to the name; any other error is
    // the final answer.
    if (opened >= 0 || errno != ENOENT || ::access("/proc/self/fd", F_OK) == 0)
        return opened;
    // No /proc: the name, while it still leads to the same file.
    struct stat wanted = {};
    struct stat found = {};
    const int byName = openAt(folder, name, flags);
    if (byName < 0)
        return -1;
    if (::fstat(fd, &wanted) == 0 && ::fstat(byName, &found) == 0 && wanted.st_dev == found.st_dev
        && wanted.st_ino == found.st_ino)
        return byName;
    ::close(byName);
    errno = ESTALE;
    return -1;
}

qint64 writeAll(int fd, const char *data, qint64 size)
{
    qint64 written = 0;
    while (written < size) {
        // If 4 of 10 bytes went out, the next call starts at data + 4 and asks for 6.
        const ssize_t put = ::write(fd, data + written, static_cast<size_t>(size - written));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            break;
        written += put;
    }
    return written;
}

bool lockWholeFile(int fd, short type)
{
    // Zeroing matters: open-file-description locks require l_pid to be 0.
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    // Length 0 reaches to the end of the file, however far it grows.
    lock.l_len = 0;
    int result;
    do {
        result = ::fcntl(fd, F_OFD_SETLK, &lock);
    } while (result < 0 && errno == EINTR);
    return result == 0 || (errno != EAGAIN && errno != EACCES);
}

void logFailure(const char *call, const QString &path)
{
    // Taken first, before building the message can change it.
    const int error = errno;
    qWarning().noquote() << call << path << ":" << QString::fromStdString(std::generic_category().message(error));
}

} // namespace SystemCalls
