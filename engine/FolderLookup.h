#pragma once

#include <QByteArray>

#include <optional>
#include <utility>

#include <sys/stat.h>

// stat() and open() for many files from the same folders, made from the
// folder held open: the kernel walks the folder's path once, and each file
// of it takes a single step. The answers are those of the plain calls, the
// errors included, but for one thing: a folder is the one its path led to
// at its first lookup, should it be renamed or a link to it changed since.
// So each is kept for a short stretch of lookups only (a batch, a run of a
// pass), and belongs to one thread.
class FolderLookup
{
public:
    FolderLookup() = default;
    ~FolderLookup();
    FolderLookup(const FolderLookup &) = delete;
    FolderLookup &operator=(const FolderLookup &) = delete;

    int stat(const QByteArray &path, struct stat *info);
    // As SystemCalls::open.
    int open(const QByteArray &path, int flags);
    // As SystemCalls::openRegular.
    int openRegular(const QByteArray &path, int flags, struct stat &info);

private:
    // The folder to look `path` up from, and what is left of it there; the
    // working folder and the whole path where the folder can't be held.
    std::pair<int, const char *> from(const QByteArray &path);

    // The folder held last, and its descriptor (-1 where it couldn't be
    // opened: its files are then looked up by their whole paths).
    std::optional<QByteArray> m_folder;
    int m_fd = -1;
};
