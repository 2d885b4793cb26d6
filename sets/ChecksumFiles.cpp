#include "ChecksumFiles.h"

namespace Checksums {

QString nameOf(Algorithm algorithm)
{
    switch (algorithm) {
    case Algorithm::Crc32:
        return QStringLiteral("CRC32");
    case Algorithm::Md5:
        return QStringLiteral("MD5");
    case Algorithm::Sha1:
        return QStringLiteral("SHA-1");
    case Algorithm::Sha256:
        return QStringLiteral("SHA-256");
    case Algorithm::Sha512:
        return QStringLiteral("SHA-512");
    }
    return {};
}

bool Plan::isEmpty() const
{
    return pieces.isEmpty() && !whole && !wholeSize && missing.isEmpty();
}

// The reading comes next; until then no file is checked.
QList<Line> parse(const QByteArray &, const QString &)
{
    return {};
}

Plan planFor(const QStringList &, const QString &)
{
    return {};
}

} // namespace Checksums
