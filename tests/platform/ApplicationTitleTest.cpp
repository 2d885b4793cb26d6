// The title the program goes by, taken from the executable's name.

#include "ApplicationTitle.h"

#include <QTest>

class ApplicationTitleTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void titleFromExecutablePath_data();
    void titleFromExecutablePath();
};

void ApplicationTitleTest::titleFromExecutablePath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");

    QTest::newRow("installed program keeps its lower-case initial")
        << QStringLiteral("/usr/bin/grelisto") << QStringLiteral("grelisto");
    QTest::newRow("upper case with an extension") << QStringLiteral("/opt/GRELISTO.bin") << QStringLiteral("Grelisto");
    QTest::newRow("cut at the first dot") << QStringLiteral("/x/My.prog.exe") << QStringLiteral("My");
    QTest::newRow("hidden file has no name before its dot") << QStringLiteral("a/b/.hidden") << QString();
    QTest::newRow("accented capital kept, the rest lowered") << QStringLiteral("/x/ÈGRE") << QStringLiteral("Ègre");
    QTest::newRow("mixed case after the first letter lowered")
        << QStringLiteral("/x/GreLISTO") << QStringLiteral("Grelisto");
    QTest::newRow("bare name") << QStringLiteral("GreListo") << QStringLiteral("Grelisto");
    QTest::newRow("dot in a folder name only") << QStringLiteral("/home/a.b/Grelisto") << QStringLiteral("Grelisto");
    QTest::newRow("folder path ending in a slash") << QStringLiteral("/usr/bin/") << QString();
    QTest::newRow("empty path") << QString() << QString();
}

void ApplicationTitleTest::titleFromExecutablePath()
{
    QFETCH(QString, path);
    QFETCH(QString, title);

    QCOMPARE(applicationTitleFor(path), title);
}

QTEST_APPLESS_MAIN(ApplicationTitleTest)

#include "ApplicationTitleTest.moc"
