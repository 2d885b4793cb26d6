#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// What a join verifies its bytes against, as checksum files that travel with
// the pieces say: a digest per source, one of the whole destination, the
// whole destination's size. The join hashes each byte a check covers on its
// way to the destination (JoinVerifier.h); with nothing to check, it copies
// as it always has.

enum class DigestKind : quint8 { Crc32, Md5, Sha1, Sha256, Sha512 };

struct ExpectedDigest
{
    DigestKind kind = DigestKind::Crc32;
    // The raw digest; a CRC32 is its 4 bytes, most significant first.
    QByteArray digest;
    // The checksum file that gives it, as the user would find it.
    QString checksumFile;

    bool operator==(const ExpectedDigest &) const = default;
};

struct JoinChecks
{
    // By source index; a source past the end, or without one, is not
    // checked on its own.
    QList<std::optional<ExpectedDigest>> pieces;
    // Of the whole destination.
    std::optional<ExpectedDigest> whole;
    // The whole destination's size, and the checksum file that gives it:
    // a join whose sources add up to another size is refused before the
    // destination changes.
    std::optional<qint64> wholeSize;
    QString wholeSizeFile;

    bool isEmpty() const;
};

// The digest's name in the program's messages: "CRC32", "MD5", "SHA-1",
// "SHA-256", "SHA-512".
QString digestName(DigestKind kind);

// The refusal of a join of sources that add up to `total` bytes into
// `destination`, when `checks` expect another size; nothing otherwise.
std::optional<QString> sizeRefusal(const JoinChecks &checks, const QString &destination, qint64 total);

// The message of a file, `file`, whose digest `found` is not the one
// `expected` gives.
QString mismatchMessage(const QString &file, const ExpectedDigest &expected, const QByteArray &found);
