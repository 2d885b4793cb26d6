#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Files for tests, always made inside a folder the test owns.
namespace TestFiles {

// Bytes that differ from one seed to another and from one offset to the
// next, so a misplaced or repeated block shows.
QByteArray pattern(qint64 size, int seed);

// Writes `bytes` to `folder`/`name` and returns the path.
QString write(const QString &folder, const QString &name, const QByteArray &bytes);

// Sources of the given sizes in `folder`, source1.bin, source2.bin ..., each
// with the pattern of its number as seed, so that no two hold the same bytes.
QStringList numberedSources(const QString &folder, const QList<qint64> &sizes);

QByteArray read(const QString &path);

// The CRC32 of `bytes` as .sfv files write it (zip's and PNG's), eight
// hex digits: worked out bit by bit, slow and plainly not the program's.
QString crc32Hex(const QByteArray &bytes);

// The same through the system's own calls, for what Qt would stand in the
// way of: a name that is not UTF-8, a FIFO, a descriptor the test holds.

// Writes all of `bytes` to `fd`, however many calls that takes; false on an error.
bool writeAll(int fd, const QByteArray &bytes);
// Reads `fd` to its end.
QByteArray readAll(int fd);
// Creates the file named by exactly these bytes, or empties and writes over
// it in place.
bool writeRaw(const QByteArray &path, const QByteArray &bytes);
// The whole file named by exactly these bytes; nothing when it can't be opened.
std::optional<QByteArray> readRaw(const QByteArray &path);

} // namespace TestFiles
