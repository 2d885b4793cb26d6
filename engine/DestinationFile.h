#pragma once

#include "DestinationAliases.h"
#include "FileIdentity.h"

#include <QString>

#include <mutex>
#include <optional>

// The file the join writes. It is opened without being emptied and held
// under an exclusive lock for the whole run, so that the checks can still
// give up and leave it as it was found (discard); once they pass it is
// emptied (truncate), written by BlockCopy, and closed with its errors.
// The lock is an open-file-description lock: it holds against this run's
// own source opens as well as against other cooperating openers.
//
// On overlayfs an existing file is open for reading alone until it is
// emptied: opened for writing, a file of the lower layer is first copied up
// whole, which may not fit the upper layer where the join would; opened as
// it is emptied, it goes up empty. Until then a lock for reading, with no
// other open holding one, stands in for the exclusive lock, taken as soon
// as the file is open for writing.
//
// On a detachable medium (StorageMedium: a stick, a card, a disk on USB, a
// file system served by FUSE or over a network) the bytes are sent on to
// the device as they are written, and closing waits until the device holds
// them all: someone who is told the join is done may pull the stick at once.
// The machine's own disks are left to write back in their own time.
class DestinationFile
{
public:
    // Opens the file for reading and writing, creating it when it is missing
    // but never truncating it; refuses anything but a regular file, which
    // it never opens, even one put in the file's place as it looks (where
    // /proc is mounted: SystemCalls::reopen).
    // Throws "Cannot create file %1".
    explicit DestinationFile(const QString &path);
    ~DestinationFile();
    Q_DISABLE_COPY_MOVE(DestinationFile)

    const QString &path() const { return m_path; }
    int descriptor() const { return m_fd; }

    // Whether the file a source's path leads to, where stat() found `info`,
    // is this one: the same device and inode, or another spelling of this
    // file's name on a file system that numbers spellings apart. Safe to ask
    // from several threads at once.
    bool isReachedBy(const QByteArray &name, const struct stat &info);

    // Whether closing waits for the device to hold every byte.
    bool waitsForDevice() const { return m_detachable; }

    // Tells the file that `bytes` more were written at its end. On a
    // detachable medium they set off for the device, and the bytes written
    // before them are waited for, so that the copy keeps the device's pace
    // and the wait on closing is short. Room set aside (reserve) is kept a
    // step ahead of them. False when the device reports an error.
    bool written(qint64 bytes);

    // Empties the file and rewinds it. Throws "Stream write error", or on
    // overlayfs "Cannot create file %1" when it can't be opened for writing
    // or another open locks it (it is then left as it was).
    void truncate();

    // Once emptied, before the copy: where the file system takes writes
    // into room set aside for them faster, sets room aside beyond the file's
    // end (its size doesn't change) for the `bytes` to come, a step at a
    // time, never more than two steps ahead of the bytes written: a run
    // killed halfway leaves a file that holds little more than its size.
    // What the join leaves unused is given back when the file is closed, or
    // let go of after a failure.
    void reserve(qint64 bytes);

    // How far ahead of the bytes written room is set aside, at most.
    static constexpr qint64 kReserveStep = qint64 {16} << 20;

    // Gives up before a byte is written: removes the file when this run made
    // it, but only while the path still names it; an existing file is left
    // as it was found.
    void discard() noexcept;

    // Closes the file, first waiting, on a detachable medium, until the
    // device holds every byte. An error the system reports on either throws
    // "Stream write error", since written data may be lost with it.
    void close();

private:
    bool sendTowardsDevice(qint64 bytes);
    void reserveAhead();
    void giveBackReserve() noexcept;
    int openExisting(const QByteArray &name, struct stat &info);
    void openEmptied();

    int m_fd = -1;
    // Whether the file is open for reading alone until it is emptied.
    bool m_writableOnceEmptied = false;
    QString m_path;
    bool m_created = false;
    FileIdentity m_identity;
    std::optional<DestinationAliases> m_aliases;
    std::mutex m_aliasesMutex;
    // The file system's magic number, as statfs() tells it.
    qint64 m_fileSystem = 0;
    bool m_detachable = false;
    bool m_reserved = false;
    // The bytes written, those the room set aside is to hold, and where
    // that room ends now.
    qint64 m_written = 0;
    qint64 m_toReserve = 0;
    qint64 m_reservedEnd = 0;
    // Writeback by ranges, where the file system offers it: the bytes sent
    // towards the device and those known to be there.
    bool m_rangeSync = true;
    qint64 m_sent = 0;
    qint64 m_settled = 0;
};
