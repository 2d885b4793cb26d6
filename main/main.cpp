// Grelisto: joins files, one after the other, into one.

#include "ApplicationTitle.h"
#include "GrelistoVersion.h"
#include "Pictures.h"
#include "TForm1.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QScreen>
#include <QStyle>
#include <QTranslator>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(applicationTitleFor(QApplication::applicationFilePath()));
    QApplication::setApplicationVersion(QStringLiteral(GRELISTO_VERSION));
    QApplication::setStyle(QStringLiteral("Windows"));
    QApplication::setWindowIcon(Pictures::application());

    // The interface is Italian, Qt's own dialogs and buttons included.
    const QLocale italian(QLocale::Italian, QLocale::Italy);
    QLocale::setDefault(italian);
    QTranslator qtTranslations;
    if (qtTranslations.load(italian, QStringLiteral("qtbase"), QStringLiteral("_"),
                            QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslations);

    TForm1 form;
    form.adjustSize();
    if (const QScreen *screen = form.screen())
        form.move(screen->availableGeometry().center() - form.rect().center());
    form.show();
    return QApplication::exec();
}
