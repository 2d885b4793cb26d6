#pragma once

#include "OwnHome.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

// The main of a test of Qt's own file dialog: that dialog whatever desktop
// the test runs on, its history in a home of the test's own, and the
// program's style, in which the dialog's side bar was once cut short.
template<class Test> int runOnQtOwnDialog(int argc, char *argv[])
{
    qunsetenv("QT_QPA_PLATFORMTHEME");
    const QTemporaryDir home;
    if (!home.isValid())
        return 1;
    useOwnHome(home);

    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Windows"));
    Test test;
    return QTest::qExec(&test, argc, argv);
}
