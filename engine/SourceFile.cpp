#include "SourceFile.h"

#include "DestinationFile.h"
#include "Exception.h"
#include "FileNames.h"
#include "FolderLookup.h"
#include "SightCheck.h"
#include "SystemCalls.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

[[noreturn]] void cannotOpen(const char *call, const QString &path)
{
    SystemCalls::logFailure(call, path);
    throw Exception(QStringLiteral("Cannot open file %1").arg(path));
}

// Non-blocking, in case the path has become a FIFO since the look; such a
// descriptor is never read, since the fstat that follows finds it out. On a
// regular file the flag changes nothing.
constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY;

} // namespace

SourceFile SourceFile::open(const QString &path, DestinationFile &destination, FolderLookup &folders)
{
    return SourceFile(path, destination, nullptr, folders);
}

SourceFile SourceFile::lookAhead(const QString &path, DestinationFile &destination, const SightCheck &sight,
                                 FolderLookup &folders)
{
    return SourceFile(path, destination, &sight, folders);
}

SourceFile::SourceFile(const QString &path, DestinationFile &destination, const SightCheck *sight,
                       FolderLookup &folders)
    : m_path(path)
{
    const QByteArray name = FileNames::encode(path);
    if (name.isEmpty())
        throw Exception(QStringLiteral("Cannot open file %1").arg(path));
    struct stat info = {};
    if (folders.stat(name, &info) != 0)
        cannotOpen("stat", path);
    if (!S_ISREG(info.st_mode)) {
        errno = EINVAL;
        cannotOpen("not a regular file", path);
    }
    m_identity = FileIdentity::of(info);
    if (destination.isReachedBy(name, info))
        throw Exception(QStringLiteral("Il file di destinazione è anche uno dei file da concatenare: %1").arg(path));
    m_size = info.st_size;

    if (sight && sight->clearlyReadable(info))
        return;
    openAndLock(name, folders);
    if (sight)
        letGo();
}

void SourceFile::openAndLock(const QByteArray &name, FolderLookup &folders)
{
    m_fd = folders.open(name, kReadFlags);
    if (m_fd < 0)
        cannotOpen("open", m_path);
    if (!SystemCalls::lockWholeFile(m_fd, F_RDLCK)) {
        SystemCalls::logFailure("lock", m_path);
        letGo();
        throw Exception(QStringLiteral("Cannot open file %1").arg(m_path));
    }
}

SourceFile::SourceFile(SourceFile &&other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
    , m_path(std::move(other.m_path))
    , m_identity(other.m_identity)
    , m_size(other.m_size)
{ }

SourceFile::~SourceFile()
{
    SystemCalls::closeQuietly(m_fd);
}

void SourceFile::letGo() noexcept
{
    SystemCalls::closeQuietly(std::exchange(m_fd, -1));
}

qint64 SourceFile::measureForCopy(FolderLookup &folders)
{
    // A source let go after the sizing pass is opened again without a new
    // look: the sizing pass looked, and should the path have changed kind
    // since, the non-blocking open can't wait and the check below finds it.
    const bool reopened = m_fd < 0;
    if (reopened) {
        m_fd = folders.open(FileNames::encode(m_path), kReadFlags);
        if (m_fd < 0)
            cannotOpen("open", m_path);
    }
    // One call tells the kind, the identity, whether the file still has a
    // name (a source removed since the sizing pass is not copied) and the size.
    struct stat info = {};
    const bool same = ::fstat(m_fd, &info) == 0 && S_ISREG(info.st_mode) && FileIdentity::of(info) == m_identity
        && info.st_nlink != 0;
    if (!same || (reopened && !SystemCalls::lockWholeFile(m_fd, F_RDLCK))) {
        if (!same)
            errno = ESTALE;
        SystemCalls::logFailure(same ? "lock" : "no longer the file looked at", m_path);
        letGo();
        throw Exception(QStringLiteral("Cannot open file %1").arg(m_path));
    }
    m_size = info.st_size;
    return m_size;
}
