#include "DestinationFile.h"

#include "Exception.h"
#include "FileNames.h"
#include "StorageMedium.h"
#include "SystemCalls.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <mutex>

#include <fcntl.h>
#include <sys/statfs.h>
#include <unistd.h>

namespace {

constexpr int kWriteFlags = O_RDWR | O_NONBLOCK | O_NOCTTY;

[[noreturn]] void cannotCreate(const char *call, const QString &path)
{
    SystemCalls::logFailure(call, path);
    throw Exception(QStringLiteral("Cannot create file %1").arg(path));
}

[[noreturn]] void writeError(const char *call, const QString &path)
{
    SystemCalls::logFailure(call, path);
    throw Exception(QStringLiteral("Stream write error"));
}

// A file larger than the size limit must turn into a write error, not
// kill the program.
void ignoreFileSizeSignal()
{
    static std::once_flag once;
    std::call_once(once, [] { static_cast<void>(std::signal(SIGXFSZ, SIG_IGN)); });
}

// statfs's magic number for overlayfs.
constexpr qint64 kOverlay = 0x794c7630;

// Whether another open holds a lock on part of the file, that a write lock
// of ours would meet. Asked on a descriptor open for reading alone, which
// may not take one itself.
bool othersHoldLocks(int fd)
{
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    int result;
    do {
        result = ::fcntl(fd, F_OFD_GETLK, &lock);
    } while (result < 0 && errno == EINTR);
    return result == 0 && lock.l_type != F_UNLCK;
}

} // namespace

DestinationFile::DestinationFile(const QString &path)
    : m_path(path)
{
    ignoreFileSizeSignal();
    const QByteArray name = FileNames::encode(path);
    if (name.isEmpty())
        throw Exception(QStringLiteral("Cannot create file %1").arg(path));

    // O_EXCL first, so that we know whether the file is ours to remove if
    // the run gives up before writing; O_EXCL never opens what is there.
    // Then an existing file, looked at before it is opened
    // (SystemCalls::openRegular): a FIFO put in its place is never opened,
    // as that would wake whoever waits at its other end.
    m_created = true;
    int fd = SystemCalls::open(name, kWriteFlags | O_CREAT | O_EXCL, 0666);
    struct stat info = {};
    if (fd < 0 && errno == EEXIST) {
        m_created = false;
        fd = openExisting(name, info);
    }
    if (fd < 0)
        cannotCreate(errno == EINVAL ? "not a regular file" : "open", path);

    // A file we created but could not lock is left alone: whoever holds the
    // lock opened it after us and may be writing it now. Where the file is
    // open for reading only until it is emptied, a lock for reading keeps
    // writers out, and no one else may hold one either.
    const bool locked = !m_writableOnceEmptied ? SystemCalls::lockWholeFile(fd, F_WRLCK)
                                               : !othersHoldLocks(fd) && SystemCalls::lockWholeFile(fd, F_RDLCK);
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || !locked) {
        SystemCalls::logFailure("lock", path);
        SystemCalls::closeQuietly(fd);
        throw Exception(QStringLiteral("Cannot create file %1").arg(path));
    }
    m_fd = fd;
    m_identity = FileIdentity::of(info);
    struct statfs fileSystem = {};
    const bool known = ::fstatfs(fd, &fileSystem) == 0;
    const bool served = known && StorageMedium::isServed(fileSystem.f_type);
    m_aliases.emplace(name, info, m_created, served);
    m_fileSystem = known ? static_cast<qint64>(fileSystem.f_type) : 0;
    m_detachable = known && StorageMedium::isDetachable(fd, m_fileSystem, info.st_dev);
}

bool DestinationFile::isReachedBy(const QByteArray &name, const struct stat &info)
{
    if (FileIdentity::of(info) == m_identity)
        return true;
    if (!m_aliases->possible())
        return false;
    // Asked from the sizing pass's two threads; the listings read are kept.
    const std::lock_guard lock(m_aliasesMutex);
    return m_aliases->isDestination(name, info);
}

bool DestinationFile::written(qint64 bytes)
{
    m_written += bytes;
    reserveAhead();
    return sendTowardsDevice(bytes);
}

bool DestinationFile::sendTowardsDevice(qint64 bytes)
{
    if (!m_detachable || !m_rangeSync || bytes <= 0)
        return true;
    const auto syncRange = [this](qint64 from, qint64 count, unsigned int how) {
        int result;
        do {
            result = ::sync_file_range(m_fd, from, count, how);
        } while (result < 0 && errno == EINTR);
        // A file system that has no writeback by ranges leaves it all to
        // the wait on closing.
        if (result != 0 && (errno == ENOSYS || errno == EINVAL || errno == ESPIPE || errno == EOPNOTSUPP)) {
            m_rangeSync = false;
            return true;
        }
        if (result != 0)
            SystemCalls::logFailure("sync_file_range", m_path);
        return result == 0;
    };

    // The bytes sent before these are waited for: no more than a block's
    // worth ever waits in the page cache.
    const qint64 start = m_sent;
    m_sent += bytes;
    // On a slow device this is where the copy waits, for as long as the
    // device takes.
    if (m_settled < start) {
        if (!syncRange(m_settled, start - m_settled,
                       SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER))
            return false;
        m_settled = start;
    }
    return !m_rangeSync || syncRange(start, bytes, SYNC_FILE_RANGE_WRITE);
}

DestinationFile::~DestinationFile()
{
    if (m_fd >= 0)
        giveBackReserve();
    SystemCalls::closeQuietly(m_fd);
}

void DestinationFile::reserve(qint64 bytes)
{
    // ext4 allocates each block as its page is first written, and takes the
    // pages of a range set aside ahead for much less: a join of 1 GiB onto
    // a fixed disk took an eighth less time. Elsewhere we have measured no
    // gain, or know of a cost (btrfs doesn't compress a range set aside);
    // and on a detachable medium every write waits for the device anyway.
    constexpr qint64 kExt4 = 0xEF53;
    if (bytes <= 0 || m_detachable || m_fileSystem != kExt4)
        return;
    // Within the free space only: a join that can't fit fails where its
    // writes run out of room, as it would have, and takes the room it gets
    // a block at a time.
    struct statfs fileSystem = {};
    if (::fstatfs(m_fd, &fileSystem) != 0 || fileSystem.f_bsize <= 0
        || static_cast<quint64>(bytes / fileSystem.f_bsize) >= fileSystem.f_bavail)
        return;
    m_toReserve = bytes;
    reserveAhead();
}

void DestinationFile::reserveAhead()
{
    // A step at a time, once less than a step is left ahead: a run killed
    // halfway leaves no more than two steps set aside past its bytes.
    if (m_reservedEnd >= m_toReserve || m_reservedEnd - m_written >= kReserveStep)
        return;
    const qint64 end = std::min(m_toReserve, m_written + 2 * kReserveStep);
    // Beyond the end: the file's size still grows only as it is written.
    // Should the call fail halfway, what it set aside is given back too.
    m_reserved = true;
    if (::fallocate(m_fd, FALLOC_FL_KEEP_SIZE, m_reservedEnd, end - m_reservedEnd) != 0) {
        SystemCalls::logFailure("fallocate", m_path);
        // Left to the file system's own pace from here on.
        m_toReserve = 0;
        return;
    }
    m_reservedEnd = end;
}

void DestinationFile::giveBackReserve() noexcept
{
    if (!std::exchange(m_reserved, false))
        return;
    // A truncation to its own size frees what lies beyond a file's end.
    struct stat info = {};
    int result = ::fstat(m_fd, &info);
    while (result == 0 && ::ftruncate(m_fd, info.st_size) != 0) {
        if (errno != EINTR) {
            SystemCalls::logFailure("ftruncate", m_path);
            break;
        }
    }
}

void DestinationFile::truncate()
{
    if (std::exchange(m_writableOnceEmptied, false)) {
        openEmptied();
        return;
    }
    // An empty file is left alone: on ext4 a truncation to zero marks the
    // file for a flush of all its data when it is closed (the safeguard for
    // programs that rewrite a file in place), a wait the join need not pay
    // for a destination it has just created.
    struct stat info = {};
    if (::fstat(m_fd, &info) != 0)
        writeError("fstat", m_path);
    if (info.st_size != 0) {
        int result;
        do {
            result = ::ftruncate(m_fd, 0);
        } while (result < 0 && errno == EINTR);
        if (result != 0)
            writeError("ftruncate", m_path);
    }
    if (::lseek(m_fd, 0, SEEK_SET) != 0)
        writeError("lseek", m_path);
}

void DestinationFile::discard() noexcept
{
    if (m_fd < 0)
        return;
    // Removed while still locked, so no cooperating opener sees it half-made,
    // and only while the path still names it: a file put in its place since
    // is someone else's.
    if (m_created) {
        const QByteArray name = FileNames::encode(m_path);
        struct stat info = {};
        if (::stat(name.constData(), &info) == 0 && FileIdentity::of(info) == m_identity)
            ::unlink(name.constData());
    }
    SystemCalls::closeQuietly(std::exchange(m_fd, -1));
}

void DestinationFile::close()
{
    if (m_fd >= 0)
        giveBackReserve();
    if (m_fd >= 0 && m_detachable) {
        int result;
        do {
            result = ::fdatasync(m_fd);
        } while (result < 0 && errno == EINTR);
        if (result != 0) {
            const int error = errno;
            SystemCalls::closeQuietly(std::exchange(m_fd, -1));
            errno = error;
            writeError("fdatasync", m_path);
        }
    }
    const int fd = std::exchange(m_fd, -1);
    if (fd >= 0 && ::close(fd) != 0)
        writeError("close", m_path);
}

int DestinationFile::openExisting(const QByteArray &name, struct stat &info)
{
    // overlayfs copies a file of its lower layer up whole the moment it is
    // opened for writing, which may not fit where the join would, but one
    // opened as it is emptied goes up empty. There the file is opened for
    // reading until the checks pass, and for writing as it is emptied.
    struct statfs fileSystem = {};
    m_writableOnceEmptied
        = ::statfs(name.constData(), &fileSystem) == 0 && static_cast<qint64>(fileSystem.f_type) == kOverlay;
    return SystemCalls::openRegular(AT_FDCWD, name.constData(),
                                    m_writableOnceEmptied ? O_RDONLY | O_NONBLOCK | O_NOCTTY : kWriteFlags, info);
}

void DestinationFile::openEmptied()
{
    // Locks taken since the checks began still refuse the join here, while
    // the file is as it was.
    if (othersHoldLocks(m_fd))
        cannotCreate("lock", m_path);
    const int fd = SystemCalls::reopen(m_fd, AT_FDCWD, FileNames::encode(m_path).constData(), kWriteFlags | O_TRUNC);
    if (fd < 0)
        cannotCreate("open", m_path);
    SystemCalls::closeQuietly(std::exchange(m_fd, fd));
    if (!SystemCalls::lockWholeFile(m_fd, F_WRLCK))
        writeError("lock", m_path);
}
