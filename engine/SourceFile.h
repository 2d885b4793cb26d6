#pragma once

#include "FileIdentity.h"

#include <QString>

class DestinationFile;
class FolderLookup;
class SightCheck;

// A file the join reads. The sizing pass looks at its path (nothing but a
// regular file is opened, so a FIFO or a device is refused without waking
// whoever waits at its other end), opens it read-only under a shared lock
// that shuts writers out, and learns its identity and size. Beyond the
// descriptor allowance a source is held closed ("let go"); its copy opens
// it again, as the same file.
//
//   open() ------------------------> held --measureForCopy--> held --letGo--> closed
//   lookAhead() --> let go --measureForCopy--> held --letGo--> closed
class SourceFile
{
public:
    // Looks, opens and locks, by way of this thread's `folders`. Throws
    // "Cannot open file %1", or the self-join message when the path leads to
    // the destination's file, by whatever spelling.
    static SourceFile open(const QString &path, DestinationFile &destination, FolderLookup &folders);
    // The same checks for a source that is not held until its turn: opened
    // and locked only when the look leaves in doubt what that would tell.
    static SourceFile lookAhead(const QString &path, DestinationFile &destination, const SightCheck &sight,
                                FolderLookup &folders);

    ~SourceFile();
    SourceFile(SourceFile &&other) noexcept;
    SourceFile &operator=(SourceFile &&other) = delete;
    SourceFile(const SourceFile &) = delete;
    SourceFile &operator=(const SourceFile &) = delete;

    const QString &path() const { return m_path; }
    // The size found by the sizing pass's look.
    qint64 size() const { return m_size; }
    int descriptor() const { return m_fd; }

    // Closes the descriptor, keeping what was found out about the file.
    void letGo() noexcept;

    // As the copy starts: opens the file again if it was let go, checks it is
    // still the regular file that was looked at and still has a name, and
    // gives its size now. Throws "Cannot open file %1".
    qint64 measureForCopy(FolderLookup &folders);

private:
    SourceFile(const QString &path, DestinationFile &destination, const SightCheck *sight, FolderLookup &folders);
    void openAndLock(const QByteArray &name, FolderLookup &folders);

    int m_fd = -1;
    QString m_path;
    FileIdentity m_identity;
    qint64 m_size = 0;
};
