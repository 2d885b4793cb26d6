/*
 * Makes and reads test files, partly through QFile and partly through plain POSIX calls.
 * numberedSources is built on write and pattern, while writeRaw and readRaw open a descriptor and
 * hand it to writeAll and readAll. A failure in write ends the whole test program; the raw
 * functions report theirs in the result.
 */
#include "TestFiles.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace TestFiles {

QByteArray pattern(qint64 size, int seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // The state depends on the seed alone, so a run repeats exactly, and a shorter pattern is the
    // beginning of a longer one with the same seed.
    quint32 state = 2166136261u ^ static_cast<quint32>(seed);
    for (qint64 i = 0; i < size; ++i) {
        state = state * 1664525u + 1013904223u;
        // The top byte is used because the low bits of such a generator repeat after very short
        // cycles.
        bytes[i] = static_cast<char>(state >> 24);
    }
    return bytes;
}

QString write(const QString &folder, const QString &name, const QByteArray &bytes)
{
    QString path = folder + QLatin1Char('/') + name;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        qFatal("cannot write test file %s", qPrintable(path));
    return path;
}

QStringList numberedSources(const QString &folder, const QList<qint64> &sizes)
{
    QStringList paths;
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        const int number = static_cast<int>(i) + 1;
        paths.append(write(folder, QStringLiteral("source%1.bin").arg(number), pattern(sizes.at(i), number)));
    }
    return paths;
}

QString crc32Hex(const QByteArray &bytes)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc ^= static_cast<quint8>(byte);
        // When the low bit is 1, 0 - 1 wraps to all ones and lets the polynomial through; when it
        // is 0, the mask is 0 and only the shift remains.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    // Padded to eight digits, so no bytes at all give 00000000.
    return QStringLiteral("%1").arg(crc ^ 0xFFFFFFFFu, 8, 16, QLatin1Char('0'));
}

QByteArray read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (put < 0 && errno == EINTR)
            continue;
        // A write that takes nothing counts as a failure, since trying again might never end.
        if (put <= 0)
            return false;
        done += put;
    }
    return true;
}

QByteArray readAll(int fd)
{
    QByteArray bytes;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        // The end of the file and an error both stop the loop, and the bytes got so far are
        // returned.
        if (got <= 0)
            break;
        bytes.append(buffer, got);
    }
    return bytes;
}

bool writeRaw(const QByteArray &path, const QByteArray &bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = writeAll(fd, bytes);
    // close stands first so that it runs even when the write failed.
    return ::close(fd) == 0 && written;
}

std::optional<QByteArray> readRaw(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    QByteArray bytes = readAll(fd);
    ::close(fd);
    return bytes;
}

} // namespace TestFiles
