// Renders an SVG picture to a square PNG: render-icon IN.svg SIZE OUT.png.
// Used at build time for the icon theme's fixed sizes.

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "minimal");
    QGuiApplication app(argc, argv);
    const QStringList arguments = QGuiApplication::arguments();
    bool sizeIsNumber = false;
    const int size = arguments.size() == 4 ? arguments.at(2).toInt(&sizeIsNumber) : 0;
    if (!sizeIsNumber || size <= 0) {
        static_cast<void>(std::fputs("usage: render-icon IN.svg SIZE OUT.png\n", stderr));
        return 2;
    }
    QSvgRenderer renderer(arguments.at(1));
    if (!renderer.isValid()) {
        static_cast<void>(std::fprintf(stderr, "render-icon: cannot read %s\n", qPrintable(arguments.at(1))));
        return 1;
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    return image.save(arguments.at(3), "PNG") ? 0 : 1;
}
