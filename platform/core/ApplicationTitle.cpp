/*
 * Derives a display title from a path: "/opt/GRELISTO.bin" gives "Grelisto", while ".bin" gives an
 * empty title.
 */
#include "ApplicationTitle.h"

QString applicationTitleFor(const QString &executablePath)
{
    QString name = executablePath.section(QLatin1Char('/'), -1);
    name.truncate(name.indexOf(QLatin1Char('.')) < 0 ? name.size() : name.indexOf(QLatin1Char('.')));
    if (name.isEmpty())
        return name;
    return name.left(1) + name.mid(1).toLower();
}
