/*
 * Answers what a join asks of its checks: whether there are any, whether the measured total agrees
 * with the expected size, and how to word a refusal or a mismatch for the user.
 */
#include "JoinChecks.h"

#include <QFileInfo>

#include <algorithm>

bool JoinChecks::isEmpty() const
{
    // A list whose entries all lack a digest counts as empty too, while wholeSize alone is enough
    // for joinFiles() to set up a verifier.
    return !whole && !wholeSize
        && std::none_of(pieces.cbegin(), pieces.cend(), [](const auto &piece) { return piece.has_value(); });
}

QString digestName(DigestKind kind)
{
    switch (kind) {
    case DigestKind::Crc32:
        return QStringLiteral("CRC32");
    case DigestKind::Md5:
        return QStringLiteral("MD5");
    case DigestKind::Sha1:
        return QStringLiteral("SHA-1");
    case DigestKind::Sha256:
        return QStringLiteral("SHA-256");
    case DigestKind::Sha512:
        return QStringLiteral("SHA-512");
    }
    return {};
}

std::optional<QString> sizeRefusal(const JoinChecks &checks, const QString &destination, qint64 total)
{
    if (!checks.wholeSize || *checks.wholeSize == total)
        return std::nullopt;
    // All four values go in through one arg() call, so a file name that itself holds %2 is not
    // filled in again.
    return QStringLiteral("Il file %1 dovrebbe essere di %2 byte secondo %3, ma le parti ne contano %4")
        .arg(QFileInfo(destination).fileName(), QString::number(*checks.wholeSize),
             QFileInfo(checks.wholeSizeFile).fileName(), QString::number(total));
}

QString mismatchMessage(const QString &file, const ExpectedDigest &expected, const QByteArray &found)
{
    return QStringLiteral("Il file %1 non corrisponde a %2: %3 atteso %4, trovato %5")
        .arg(QFileInfo(file).fileName(), QFileInfo(expected.checksumFile).fileName(), digestName(expected.kind),
             QString::fromLatin1(expected.digest.toHex()), QString::fromLatin1(found.toHex()));
}
