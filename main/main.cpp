// Grelisto: joins files, one after the other, into one.

#include "ApplicationTitle.h"
#include "DescriptorAllowance.h"
#include "GrelistoVersion.h"
#include "ItalianTranslations.h"
#include "Pictures.h"
#include "TForm1.h"

#include <QApplication>
#include <QGuiApplication>
#include <QStyle>

int main(int argc, char *argv[])
{
    // Before the application starts its threads.
    DescriptorAllowance::makeRoomAhead();
    QApplication app(argc, argv);
    QApplication::setApplicationName(applicationTitleFor(QApplication::applicationFilePath()));
    QApplication::setApplicationVersion(QStringLiteral(GRELISTO_VERSION));
    QApplication::setStyle(QStringLiteral("Windows"));
    QApplication::setWindowIcon(Pictures::application());

    // Ties the window to its desktop entry: the launcher's icon and name, the
    // Wayland app id.
    QGuiApplication::setDesktopFileName(QStringLiteral("it.grelisto.Grelisto"));
    installItalianTranslations(app);

    TForm1 form;
    form.adjustSize();
    form.placeAtScreenCentre();
    form.show();
    return QApplication::exec();
}
