#pragma once

#include "FileIdentity.h"

#include <QString>

class DestinationFile;
class FolderLookup;

// A file the join reads. The sizing pass proves it readable by opening it
// read-only under a shared lock that shuts writers out, and learns its
// identity and size; only a regular file is opened (SystemCalls::
// openRegular), so a FIFO or a device is refused without waking whoever
// waits at its other end. Beyond the descriptor allowance a source is closed
// again at once ("let go"); its copy opens it again. Held or let go, it is
// copied only while its path still leads to the file measured.
//
//   open(kept) ------------------------------------> held --sizeForCopy--> held --letGo--> closed
//   open(let go) --> closed --reopen--> held --sizeForCopy--> held --letGo--> closed
class SourceFile
{
public:
    enum class Hold { Kept, LetGo };

    // Looks, opens and locks, by way of this thread's `folders`, and keeps
    // the file open or closes it again. Throws "Cannot open file %1", or the
    // self-join message when the path leads to the destination's file, by
    // whatever spelling.
    static SourceFile open(const QString &path, DestinationFile &destination, FolderLookup &folders, Hold hold);

    ~SourceFile();
    SourceFile(SourceFile &&other) noexcept;
    SourceFile &operator=(SourceFile &&other) = delete;
    SourceFile(const SourceFile &) = delete;
    SourceFile &operator=(const SourceFile &) = delete;

    const QString &path() const { return m_path; }
    // The size the sizing pass found; the copy takes the size of its own
    // time (sizeForCopy).
    qint64 measuredSize() const { return m_measuredSize; }
    int descriptor() const { return m_fd; }
    bool isHeld() const { return m_fd >= 0; }

    // Opens a source that was let go, where its path still leads to the
    // regular file (device and inode) that the sizing pass measured: nothing
    // but a regular file, a FIFO put in its place included, is ever opened
    // (where /proc is mounted: SystemCalls::reopen).
    // Gives its size now, as sizeForCopy would. Throws "Cannot open file %1".
    qint64 reopen(FolderLookup &folders);

    // As its copy starts, on a held source: its size now, the number of
    // bytes the join copies from it. Throws "Cannot open file %1" when its
    // path no longer leads to the file measured: removed, renamed away or
    // replaced. Looks the path up from `folders` when given.
    qint64 sizeForCopy(FolderLookup *folders = nullptr);

    // Closes the descriptor, keeping what was found out about the file.
    void letGo() noexcept;

private:
    explicit SourceFile(const QString &path);
    [[noreturn]] void cannotOpen(const char *call);

    int m_fd = -1;
    QString m_path;
    FileIdentity m_identity;
    qint64 m_measuredSize = 0;
};
