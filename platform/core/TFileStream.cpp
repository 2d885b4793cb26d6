#include "TFileStream.h"

#include "Exception.h"
#include "FileNames.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qint64 kBufferSize = 1 << 20;

QString cannotCreate(const QString &path)
{
    return QStringLiteral("Cannot create file %1").arg(path);
}

QString cannotOpen(const QString &path)
{
    return QStringLiteral("Cannot open file %1").arg(path);
}

// A file larger than the size limit must turn into a write error, not
// kill the program.
void ignoreFileSizeSignal()
{
    static std::once_flag once;
    std::call_once(once, [] { static_cast<void>(std::signal(SIGXFSZ, SIG_IGN)); });
}

int openRetrying(const QByteArray &path, int flags, mode_t mode = 0)
{
    int fd;
    do {
        fd = ::open(path.constData(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

void closeQuietly(int fd)
{
    if (fd >= 0)
        ::close(fd);
}

// Takes a whole-file lock without waiting. Only a conflicting holder counts
// as failure: a file system that keeps no locks leaves the file unlocked.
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

std::function<void(const QString &)> &creationHook()
{
    static std::function<void(const QString &)> hook;
    return hook;
}

bool sameFile(const struct stat &info, dev_t device, ino_t inode)
{
    return info.st_dev == device && info.st_ino == inode;
}

} // namespace

TFileStream::TFileStream(int fd, QString path, bool created, const struct stat &info)
    : m_fd(fd)
    , m_path(std::move(path))
    , m_created(created)
    , m_device(info.st_dev)
    , m_inode(info.st_ino)
    , m_size(info.st_size)
{ }

TFileStream TFileStream::openDestination(const QString &path)
{
    ignoreFileSizeSignal();
    const QByteArray name = FileNames::encode(path);
    if (name.isEmpty())
        throw Exception(cannotCreate(path));

    // O_EXCL first, so that we know whether the file is ours to remove if
    // the run gives up before writing; O_EXCL never opens what is there.
    // Then an existing file, untouched, once a look has shown it is a
    // regular one: opening a FIFO would hand its reader an end of file.
    constexpr int kFlags = O_RDWR | O_NONBLOCK | O_NOCTTY;
    bool created = true;
    int fd = openRetrying(name, kFlags | O_CREAT | O_EXCL, 0666);
    if (fd < 0 && errno == EEXIST) {
        created = false;
        struct stat looked = {};
        if (::stat(name.constData(), &looked) != 0 || !S_ISREG(looked.st_mode))
            throw Exception(cannotCreate(path));
        fd = openRetrying(name, kFlags);
    }
    if (fd < 0)
        throw Exception(cannotCreate(path));

    if (created && creationHook())
        creationHook()(path);

    // A file we created but could not lock is left alone: whoever holds the
    // lock opened it after us and may be writing it now.
    struct stat info = {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || !lockWholeFile(fd, F_WRLCK)) {
        closeQuietly(fd);
        throw Exception(cannotCreate(path));
    }
    return TFileStream(fd, path, created, info);
}

void TFileStream::openLooked(const TFileStream *exclusiveHolder)
{
    const QByteArray name = FileNames::encode(m_path);
    struct stat info = {};
    if (name.isEmpty() || ::stat(name.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        throw Exception(cannotOpen(m_path));
    if (exclusiveHolder && sameFile(info, exclusiveHolder->m_device, exclusiveHolder->m_inode))
        throw Exception(QStringLiteral("Il file di destinazione è anche uno dei file da concatenare: %1").arg(m_path));

    // Non-blocking, in case the path has become a FIFO since the look; such
    // a descriptor is never read, since measure() finds it out first. On a
    // regular file the flag changes nothing.
    const int fd = openRetrying(name, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        throw Exception(cannotOpen(m_path));
    if (!lockWholeFile(fd, F_RDLCK)) {
        closeQuietly(fd);
        throw Exception(cannotOpen(m_path));
    }
    m_fd = fd;
    m_device = info.st_dev;
    m_inode = info.st_ino;
    m_size = info.st_size;
}

TFileStream TFileStream::openSource(const QString &path, const TFileStream *exclusiveHolder)
{
    TFileStream stream(-1, path, false, {});
    stream.openLooked(exclusiveHolder);
    return stream;
}

void TFileStream::release() noexcept
{
    closeQuietly(std::exchange(m_fd, -1));
}

qint64 TFileStream::measure()
{
    // A source let go after the sizing pass is opened again without a new
    // look: the sizing pass looked, and should the path have changed kind
    // since, the non-blocking open can't wait and the check below finds it.
    const bool reopened = m_fd < 0;
    if (reopened) {
        const QByteArray name = FileNames::encode(m_path);
        m_fd = name.isEmpty() ? -1 : openRetrying(name, O_RDONLY | O_NONBLOCK | O_NOCTTY);
        if (m_fd < 0)
            throw Exception(cannotOpen(m_path));
    }
    // One call tells the kind, the identity, whether the file still has a
    // name (a source removed since the sizing pass is not copied) and the size.
    struct stat info = {};
    if (::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode) || !sameFile(info, m_device, m_inode) || info.st_nlink == 0
        || (reopened && !lockWholeFile(m_fd, F_RDLCK))) {
        release();
        throw Exception(cannotOpen(m_path));
    }
    m_size = info.st_size;
    return m_size;
}

TFileStream::TFileStream(TFileStream &&other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
    , m_path(std::move(other.m_path))
    , m_created(other.m_created)
    , m_kernelCopy(other.m_kernelCopy)
    , m_buffer(std::move(other.m_buffer))
    , m_device(other.m_device)
    , m_inode(other.m_inode)
    , m_size(other.m_size)
{ }

TFileStream &TFileStream::operator=(TFileStream &&other) noexcept
{
    if (this != &other) {
        closeQuietly(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_path = std::move(other.m_path);
        m_created = other.m_created;
        m_kernelCopy = other.m_kernelCopy;
        m_buffer = std::move(other.m_buffer);
        m_device = other.m_device;
        m_inode = other.m_inode;
        m_size = other.m_size;
    }
    return *this;
}

TFileStream::~TFileStream()
{
    closeQuietly(m_fd);
}

void TFileStream::truncate()
{
    // An empty file is left alone: on ext4 a truncation to zero marks the
    // file for a flush of all its data when it is closed (the safeguard for
    // programs that rewrite a file in place), a wait the join need not pay
    // for a destination it has just created.
    struct stat info = {};
    int result = ::fstat(m_fd, &info);
    if (result == 0 && info.st_size != 0) {
        do {
            result = ::ftruncate(m_fd, 0);
        } while (result < 0 && errno == EINTR);
    }
    if (result != 0 || ::lseek(m_fd, 0, SEEK_SET) != 0)
        throw Exception(QStringLiteral("Stream write error"));
}

void TFileStream::discard() noexcept
{
    if (m_fd < 0)
        return;
    // Removed while still locked, so no cooperating opener sees it half-made,
    // and only while the path still names it: a file put in its place since
    // is someone else's.
    if (m_created) {
        const QByteArray name = FileNames::encode(m_path);
        struct stat info = {};
        if (::stat(name.constData(), &info) == 0 && sameFile(info, m_device, m_inode))
            ::unlink(name.constData());
    }
    closeQuietly(std::exchange(m_fd, -1));
}

TFileStream::CopyOutcome TFileStream::copyFrom(TFileStream &source, qint64 count, qint64 needed)
{
    CopyOutcome outcome;
    while (m_kernelCopy && outcome.copied < count) {
        const auto wanted = static_cast<size_t>(count - outcome.copied);
        const ssize_t moved = ::copy_file_range(source.m_fd, nullptr, m_fd, nullptr, wanted, 0);
        if (moved > 0) {
            outcome.copied += moved;
            // Short past what was needed: the end of the source, or near enough.
            if (static_cast<size_t>(moved) < wanted && outcome.copied >= needed)
                return outcome;
        } else if (moved < 0 && errno == EINTR) {
            continue;
        } else if (moved == 0 && outcome.copied >= needed) {
            return outcome;
        } else {
            // Not supported here, or an error or end of file whose side only
            // plain reads and writes can tell: let them carry on and judge.
            m_kernelCopy = false;
        }
    }
    return copyWithBuffer(source, count, needed, outcome);
}

TFileStream::CopyOutcome TFileStream::copyWithBuffer(TFileStream &source, qint64 count, qint64 needed,
                                                     CopyOutcome outcome)
{
    if (outcome.copied < count && !m_buffer)
        m_buffer = std::make_unique<char[]>(kBufferSize);

    while (outcome.copied < count) {
        const auto wanted = static_cast<size_t>(std::min(count - outcome.copied, kBufferSize));
        const ssize_t got = ::read(source.m_fd, m_buffer.get(), wanted);
        if (got < 0 && errno == EINTR)
            continue;
        if (got == 0 && outcome.copied >= needed)
            return outcome;
        if (got <= 0) {
            outcome.fault = CopyOutcome::Fault::Read;
            return outcome;
        }
        ssize_t written = 0;
        while (written < got) {
            const ssize_t put = ::write(m_fd, m_buffer.get() + written, static_cast<size_t>(got - written));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0) {
                outcome.copied += written;
                outcome.fault = CopyOutcome::Fault::Write;
                return outcome;
            }
            written += put;
        }
        outcome.copied += got;
    }
    return outcome;
}

void TFileStream::close()
{
    const int fd = std::exchange(m_fd, -1);
    if (fd >= 0 && ::close(fd) != 0)
        throw Exception(QStringLiteral("Stream write error"));
}

void TFileStream::setCreationHookForTests(std::function<void(const QString &)> hook)
{
    creationHook() = std::move(hook);
}
