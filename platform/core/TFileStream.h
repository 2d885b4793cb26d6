#pragma once

#include <QString>

#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <memory>

// A file opened for the join, with the sharing rules the run relies on:
// the destination is held exclusively for the whole run; a source is shared
// among readers and shut to writers while it is checked and while it is
// copied. The locks are open-file-description locks, so they hold between
// this program's own opens as well as against other cooperating ones.
//
// Nothing but a regular file is ever opened: a path is looked at before it is
// opened, so that a FIFO or a device is refused without waking whoever waits
// at its other end, and every open is non-blocking, so that a path that
// changes kind between the look and the open can't hold the run up; the
// opened file is measured again before a byte of it is read.
class TFileStream
{
public:
    // How a block copy ended: how many bytes reached the destination, and
    // which side stopped it early, if any.
    struct CopyOutcome
    {
        enum class Fault { None, Read, Write };
        qint64 copied = 0;
        Fault fault = Fault::None;
    };

    // Opens the destination for reading and writing, creating it when it is
    // missing but never truncating it; takes an exclusive lock. Throws
    // "Cannot create file %1".
    static TFileStream openDestination(const QString &path);

    // Opens a regular file read-only under a shared lock, as the sizing pass
    // does: its size and identity are those the look at the path found.
    // `exclusiveHolder`, when given, is a stream whose file this one must not
    // be: naming it throws the self-join message. Throws "Cannot open file %1".
    static TFileStream openSource(const QString &path, const TFileStream *exclusiveHolder = nullptr);

    TFileStream(TFileStream &&other) noexcept;
    TFileStream &operator=(TFileStream &&other) noexcept;
    TFileStream(const TFileStream &) = delete;
    TFileStream &operator=(const TFileStream &) = delete;
    ~TFileStream();

    // The size the file had when it was looked at or last measured.
    qint64 size() const { return m_size; }

    // Lets a source's descriptor go, keeping what was found out about it;
    // measure() opens it again.
    void release() noexcept;

    // Measures the source as its copy starts and gives its size, opening it
    // again (and locking it) if it was let go: it must still be the regular
    // file that was looked at and still have a name. Throws "Cannot open
    // file %1".
    qint64 measure();

    // Empties the destination and rewinds it. Throws "Stream write error".
    void truncate();

    // Undoes openDestination when it made a new file: removes that file,
    // but only while the path still names it. An existing file is left as
    // it was found.
    void discard() noexcept;

    // Copies up to `count` bytes from the source's position to this stream's
    // position, advancing both. Interrupted calls are retried, and so are
    // short transfers until `needed` bytes are in; past that, a short
    // transfer or the end of the source ends the copy without a fault. The
    // outcome says what stopped a copy that fell short of `needed`.
    CopyOutcome copyFrom(TFileStream &source, qint64 count, qint64 needed);
    CopyOutcome copyFrom(TFileStream &source, qint64 count) { return copyFrom(source, count, count); }

    // Closes the file; an error the system reports on closing throws
    // "Stream write error", since written data may be lost with it.
    void close();

    // For tests: called with the path right after a destination has been
    // created and before it is locked, where another opener may come in.
    static void setCreationHookForTests(std::function<void(const QString &)> hook);

private:
    TFileStream(int fd, QString path, bool created, const struct stat &info);
    void openLooked(const TFileStream *exclusiveHolder);
    CopyOutcome copyWithBuffer(TFileStream &source, qint64 count, qint64 needed, CopyOutcome outcome);

    int m_fd = -1;
    QString m_path;
    bool m_created = false;
    bool m_kernelCopy = true;
    std::unique_ptr<char[]> m_buffer;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    qint64 m_size = 0;
};
