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

// Non-blocking: a file under another program's write lease is refused at
// once, rather than waited for until the lease is broken.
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
    // Proved readable by opening it: permission bits tell nothing of ACLs,
    // leases, security modules or a network server's own refusals.
    struct stat info = {};
    source.m_fd = folders.openRegular(name, kReadFlags, info);
    if (source.m_fd < 0)
        source.cannotOpen("open");
    source.m_identity = FileIdentity::of(info);
    // Before the lock, which the destination's own would refuse.
    if (destination.isReachedBy(name, info))
        throw Exception(QStringLiteral("Il file di destinazione è anche uno dei file da concatenare: %1").arg(path));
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

qint64 SourceFile::reopen(FolderLookup &folders)
{
    Q_ASSERT(m_fd < 0);
    struct stat info = {};
    m_fd = folders.openRegular(FileNames::encode(m_path), kReadFlags, info);
    if (m_fd < 0)
        cannotOpen("open");
    if (FileIdentity::of(info) != m_identity) {
        errno = ESTALE;
        cannotOpen("no longer the file measured");
    }
    if (!SystemCalls::lockWholeFile(m_fd, F_RDLCK))
        cannotOpen("lock");
    return info.st_size;
}

qint64 SourceFile::sizeForCopy(FolderLookup *folders)
{
    // The descriptor holds the file measured (SystemCalls::openRegular saw
    // to it): one look at the path tells whether it still leads there, and
    // the size.
    const QByteArray name = FileNames::encode(m_path);
    struct stat info = {};
    if ((folders ? folders->stat(name, &info) : ::stat(name.constData(), &info)) != 0)
        cannotOpen("stat");
    if (FileIdentity::of(info) != m_identity) {
        errno = ESTALE;
        cannotOpen("no longer the file measured");
    }
    return info.st_size;
}
