/*
 * Splits a path at its last slash, keeps the folder's descriptor between calls and gives the
 * kernel that and the bare name, so a run of files in one folder opens it once.
 */
#include "FolderLookup.h"

#include "SystemCalls.h"

#include <climits>

#include <fcntl.h>

FolderLookup::~FolderLookup()
{
    SystemCalls::closeQuietly(m_fd);
}

int FolderLookup::stat(const QByteArray &path, struct stat *info)
{
    const auto [folder, name] = from(path);
    return ::fstatat(folder, name, info, 0);
}

int FolderLookup::open(const QByteArray &path, int flags)
{
    const auto [folder, name] = from(path);
    return SystemCalls::openAt(folder, name, flags);
}

int FolderLookup::openRegular(const QByteArray &path, int flags, struct stat &info)
{
    const auto [folder, name] = from(path);
    return SystemCalls::openRegular(folder, name, flags, info);
}

std::pair<int, const char *> FolderLookup::from(const QByteArray &path)
{
    // /a/b/c gives the folder /a/b and the name c; /c gives the folder /, not an empty one.
    const qsizetype slash = path.lastIndexOf('/');
    // A path that ends in a slash names a folder, and is left whole; so is
    // one too long for the plain calls, which refuse it.
    if (slash < 0 || slash + 1 == path.size() || path.size() >= PATH_MAX)
        return {AT_FDCWD, path.constData()};
    const QByteArrayView folder = slash == 0 ? QByteArrayView("/") : QByteArrayView(path).first(slash);
    if (!m_folder || QByteArrayView(*m_folder) != folder) {
        SystemCalls::closeQuietly(m_fd);
        // Remembered even if the open below fails, so the folder's other files don't try it again.
        m_folder = folder.toByteArray();
        m_fd = SystemCalls::open(*m_folder, O_PATH | O_DIRECTORY);
    }
    if (m_fd < 0)
        return {AT_FDCWD, path.constData()};
    // The name points into path, which must outlive its use; the descriptor lasts until a lookup
    // in another folder closes it.
    return {m_fd, path.constData() + slash + 1};
}
