#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The checksum files that travel with split pieces, and what they let a join
// check: a .sfv with the CRC32 of each piece, .md5/.sha1/.sha256/.sha512 and
// *SUMS files naming the pieces or the whole file, the .crc a file manager
// writes beside the pieces it split (the whole file's name, size and CRC32).
// Only the folders of the listed files are looked at, only regular files are
// read, and a file that can't be read or names nothing listed counts for
// nothing: a plan is what can be checked, never a reason to refuse a join.
namespace Checksums {

enum class Algorithm : quint8 { Crc32, Md5, Sha1, Sha256, Sha512 };

// "CRC32", "MD5", "SHA-1", "SHA-256", "SHA-512".
QString nameOf(Algorithm algorithm);

struct Expected
{
    Algorithm algorithm = Algorithm::Crc32;
    // Raw bytes; a CRC32 as 4 bytes, big-endian.
    QByteArray digest;
    // The full path of the checksum file it was read from.
    QString checksumFile;

    friend bool operator==(const Expected &, const Expected &) = default;
};

// One line read from a checksum file: the name as written (escapes undone,
// "./" and the binary mark left out), relative to the checksum file's folder.
struct Line
{
    QString name;
    Algorithm algorithm = Algorithm::Crc32;
    // Empty where a .crc states the size alone.
    QByteArray digest;
    std::optional<qint64> size;

    friend bool operator==(const Line &, const Line &) = default;
};

// The lines of a checksum file called fileName (its extension helps tell the
// algorithm) whose contents are `contents`. Lines that can't be read are
// skipped: a file that can't be read at all gives an empty list.
QList<Line> parse(const QByteArray &contents, const QString &fileName);

// What the list's files will be checked against.
struct Plan
{
    // By list index: empty when no piece has a checksum, else as long as the list.
    QList<std::optional<Expected>> pieces;
    // The file the join makes.
    std::optional<Expected> whole;
    // A size a checksum file states for the whole file, and that file.
    std::optional<qint64> wholeSize;
    QString wholeSizeFile;
    // Pieces a checksum file names beside listed pieces of the same set, that
    // are not in the list (full paths, in the checksum file's order).
    QStringList missing;

    bool isEmpty() const;
};

// Looks in the folders of the listed files for checksum files and reads
// them. It reads the file system: never on the window's thread. It runs on
// its caller's thread and starts none.
Plan planFor(const QStringList &paths, const QString &destination);

} // namespace Checksums
