#pragma once

#include <QString>

#include <sys/stat.h>
#include <sys/types.h>

#include <memory>

// A file opened for the join, with the sharing rules the run relies on:
// the destination is held exclusively for the whole run; a source is shared
// among readers and shut to writers while it is checked and while it is
// copied. The locks are open-file-description locks, so they hold between
// this program's own opens as well as against other cooperating ones.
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
    static TFileStream createDestination(const QString &path);

    // Opens a regular file read-only under a shared lock, without ever
    // blocking on a FIFO or device. `exclusiveHolder`, when given, is a stream
    // whose file this one must not be: naming it throws the self-join message.
    // Throws "Cannot open file %1".
    static TFileStream openSource(const QString &path, const TFileStream *exclusiveHolder = nullptr);

    // Makes every check openSource makes, then closes the file again and
    // gives its size. Throws as openSource does.
    static qint64 checkSource(const QString &path, const TFileStream *exclusiveHolder = nullptr);

    TFileStream(TFileStream &&other) noexcept;
    TFileStream &operator=(TFileStream &&other) noexcept;
    TFileStream(const TFileStream &) = delete;
    TFileStream &operator=(const TFileStream &) = delete;
    ~TFileStream();

    qint64 size() const;

    // Empties the destination and rewinds it. Throws "Stream write error".
    void truncate();

    // Undoes createDestination when it made a new file: removes that file.
    // An existing file is left as it was found.
    void discard() noexcept;

    // Copies up to `count` bytes from the source's position to this stream's
    // position, advancing both. Short transfers and interrupted calls are
    // retried; the outcome says what stopped a copy that fell short.
    CopyOutcome copyFrom(TFileStream &source, qint64 count);

    // Closes the file; an error the system reports on closing throws
    // "Stream write error", since written data may be lost with it.
    void close();

private:
    TFileStream(int fd, QString path, bool created, const struct stat &info);
    // openSource up to the point where the descriptor is ready: still
    // non-blocking, with the shared lock taken.
    static int openCheckedSource(const QString &path, const TFileStream *exclusiveHolder, struct stat &info);
    CopyOutcome copyWithBuffer(TFileStream &source, qint64 count, CopyOutcome outcome);

    int m_fd = -1;
    QString m_path;
    bool m_created = false;
    bool m_kernelCopy = true;
    std::unique_ptr<char[]> m_buffer;
    dev_t m_device = 0;
    ino_t m_inode = 0;
};
