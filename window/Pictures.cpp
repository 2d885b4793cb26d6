/*
 * Draws the program's icons from SVG resources under :/icons. The public functions pick a drawing
 * by name and pass it to buttonPicture(), which has render() rasterise it at 16 and 32 pixels;
 * application() calls render() itself for a wider range of sizes. Nothing is cached here, so a
 * repeated call parses and draws the file again.
 */
#include "Pictures.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace {

QPixmap render(const QString &name, int size)
{
    QPixmap pixmap(size, size);
    // A new QPixmap starts with undefined pixels; unless it is cleared, the parts the drawing
    // leaves open would show whatever was in memory.
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(QStringLiteral(":/icons/%1.svg").arg(name));
    QPainter painter(&pixmap);
    renderer.render(&painter);
    return pixmap;
}

QIcon buttonPicture(const QString &name)
{
    QIcon icon;
    icon.addPixmap(render(name, 16));
    icon.addPixmap(render(name, 32));
    return icon;
}

QIcon buttonPicture(const QString &name, const QString &unavailableName)
{
    QIcon icon = buttonPicture(name);
    // The second name fills only the Disabled mode. Icons without such pixmaps get a greyed
    // picture that Qt derives from the normal one.
    icon.addPixmap(render(unavailableName, 16), QIcon::Disabled);
    icon.addPixmap(render(unavailableName, 32), QIcon::Disabled);
    return icon;
}

} // namespace

namespace Pictures {

QIcon walkingFigure()
{
    return buttonPicture(QStringLiteral("ignore"));
}

QIcon noEntry()
{
    return buttonPicture(QStringLiteral("no"));
}

QIcon redCross()
{
    return buttonPicture(QStringLiteral("abort"));
}

QIcon openDoor()
{
    return buttonPicture(QStringLiteral("close"));
}

QIcon twoTicks()
{
    return buttonPicture(QStringLiteral("all"));
}

QIcon arrowUp()
{
    return buttonPicture(QStringLiteral("su"), QStringLiteral("su-disabled"));
}

QIcon arrowDown()
{
    return buttonPicture(QStringLiteral("giu"), QStringLiteral("giu-disabled"));
}

QIcon application()
{
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(render(QStringLiteral("grelisto"), size));
    return icon;
}

QIcon warningSign()
{
    return buttonPicture(QStringLiteral("warning"));
}

QIcon checkPlanned()
{
    return buttonPicture(QStringLiteral("check-planned"));
}

QIcon checkPassed()
{
    return buttonPicture(QStringLiteral("check-passed"));
}

QIcon checkFailed()
{
    return buttonPicture(QStringLiteral("check-failed"));
}

} // namespace Pictures
