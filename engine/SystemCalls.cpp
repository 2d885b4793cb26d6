#include "SystemCalls.h"

#include <QDebug>

#include <cerrno>
#include <cstring>
#include <system_error>

#include <fcntl.h>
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

qint64 writeAll(int fd, const char *data, qint64 size)
{
    qint64 written = 0;
    while (written < size) {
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
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    int result;
    do {
        result = ::fcntl(fd, F_OFD_SETLK, &lock);
    } while (result < 0 && errno == EINTR);
    return result == 0 || (errno != EAGAIN && errno != EACCES);
}

void logFailure(const char *call, const QString &path)
{
    const int error = errno;
    qWarning().noquote() << call << path << ":" << QString::fromStdString(std::generic_category().message(error));
}

} // namespace SystemCalls
