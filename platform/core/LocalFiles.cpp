#include "LocalFiles.h"

#include "FileNames.h"

#include <sys/stat.h>

namespace LocalFiles {

std::optional<QString> pathOf(const QUrl &url)
{
    if (!url.isValid() || url.scheme() != QLatin1String("file"))
        return std::nullopt;
    if (!url.host().isEmpty() && url.host() != QLatin1String("localhost"))
        return std::nullopt;
    // The path's bytes as the URL escapes them, so that none is lost to a
    // reading as UTF-8.
    const QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    if (!path.startsWith('/') || path.contains('\0'))
        return std::nullopt;
    return FileNames::decode(path);
}

bool isRegularFile(const QString &path)
{
    struct stat info = {};
    return ::stat(FileNames::encode(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

} // namespace LocalFiles
