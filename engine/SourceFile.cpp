#include "SourceFile.h"

#include "DestinationFile.h"
#include "Exception.h"
#include "FileNames.h"
#include "FolderLookup.h"
#include "SystemCalls.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// Non-blocking, should the path have become a FIFO between the look and the
// open: such a descriptor is never read, since the fstat that follows finds
// it out. On a regular file the flag changes nothing.
constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY;

} // namespace

SourceFile::SourceFile(const QString &path)
    : m_path(path)
{ }

SourceFile SourceFile::open(const QString &path, DestinationFile &destination, FolderLookup &folders, Hold hold)
{
    SourceFile source(path);
    const QByteArray name = FileNames::encode(path);
    if (name.isEmpty())
        throw Exception(QStringLiteral("Cannot open file %1").arg(path));
    struct stat info = {};
    if (folders.stat(name, &info) != 0)
        source.cannotOpen("stat");
    if (!S_ISREG(info.st_mode)) {
        errno = EINVAL;
        source.cannotOpen("not a regular file");
    }
    source.m_identity = FileIdentity::of(info);
    if (destination.isReachedBy(name, info))
        throw Exception(QStringLiteral("Il file di destinazione è anche uno dei file da concatenare: %1").arg(path));

    // Proved readable by opening it: permission bits tell nothing of ACLs,
    // leases, security modules or a network server's own refusals.
    // Which file was opened is checked as its copy starts (sizeForCopy,
    // reopen), where a look is made anyway.
    source.m_fd = folders.open(name, kReadFlags);
    if (source.m_fd < 0)
        source.cannotOpen("open");
    if (!SystemCalls::lockWholeFile(source.m_fd, F_RDLCK))
        source.cannotOpen("lock");
    source.m_measuredSize = info.st_size;
    if (hold == Hold::LetGo)
        source.letGo();
    return source;
}

void SourceFile::cannotOpen(const char *call)
{
    SystemCalls::logFailure(call, m_path);
    letGo();
    throw Exception(QStringLiteral("Cannot open file %1").arg(m_path));
}

SourceFile::SourceFile(SourceFile &&other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
    , m_path(std::move(other.m_path))
    , m_identity(other.m_identity)
    , m_measuredSize(other.m_measuredSize)
{ }

SourceFile::~SourceFile()
{
    SystemCalls::closeQuietly(m_fd);
}

void SourceFile::letGo() noexcept
{
    SystemCalls::closeQuietly(std::exchange(m_fd, -1));
}

void SourceFile::reopen(FolderLookup &folders)
{
    if (m_fd >= 0)
        return;
    // Looked at before it is opened: a FIFO or a device now at the path is
    // refused untouched. A swap between the look and the open is caught by
    // sizeForCopy's look at the descriptor, before anything is read.
    const QByteArray name = FileNames::encode(m_path);
    struct stat info = {};
    if (folders.stat(name, &info) != 0)
        cannotOpen("stat");
    if (!S_ISREG(info.st_mode) || FileIdentity::of(info) != m_identity) {
        errno = ESTALE;
        cannotOpen("no longer the file looked at");
    }
    m_fd = folders.open(name, kReadFlags);
    if (m_fd < 0)
        cannotOpen("open");
    if (!SystemCalls::lockWholeFile(m_fd, F_RDLCK))
        cannotOpen("lock");
}

qint64 SourceFile::sizeForCopy()
{
    // One call tells the size, whether this is the regular file that was
    // looked at (a path changed between the look and the open leads
    // elsewhere), and whether it still has a name.
    struct stat info = {};
    if (::fstat(m_fd, &info) != 0)
        cannotOpen("fstat");
    if (!S_ISREG(info.st_mode) || FileIdentity::of(info) != m_identity) {
        errno = ESTALE;
        cannotOpen("no longer the file looked at");
    }
    if (info.st_nlink == 0) {
        errno = ENOENT;
        cannotOpen("removed since it was measured");
    }
    return info.st_size;
}
