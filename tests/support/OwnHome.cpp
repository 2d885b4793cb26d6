/*
 * Overwrites four environment variables for this process and the children it starts later; the
 * folders under the home are named, not created.
 */
#include "OwnHome.h"

#include <QFile>
#include <QTemporaryDir>

void useOwnHome(const QTemporaryDir &home)
{
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral(".local/share"))));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.filePath(QStringLiteral(".cache"))));
}
