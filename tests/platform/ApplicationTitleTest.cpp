// The title the program goes by, taken from the executable's name.

#include "ApplicationTitle.h"

#include <QTest>

using namespace Qt::Literals::StringLiterals;

// Feeds applicationTitleFor executable paths from a table and compares each result with the title
// beside it.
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

    QTest::newRow("installed program keeps its lower-case initial") << u"/usr/bin/grelisto"_s << u"grelisto"_s;
    QTest::newRow("upper case with an extension") << u"/opt/GRELISTO.bin"_s << u"Grelisto"_s;
    // The first dot counts, not the last, or the title would be "My.prog".
    QTest::newRow("cut at the first dot") << u"/x/My.prog.exe"_s << u"My"_s;
    QTest::newRow("hidden file has no name before its dot") << u"a/b/.hidden"_s << QString();
    // The first letter keeps its case; lowering the rest must leave the accented capital whole.
    QTest::newRow("accented capital kept, the rest lowered") << u"/x/ÈGRE"_s << u"Ègre"_s;
    QTest::newRow("mixed case after the first letter lowered") << u"/x/GreLISTO"_s << u"Grelisto"_s;
    QTest::newRow("bare name") << u"GreListo"_s << u"Grelisto"_s;
    // The folders have to go before the cut at the dot, which would otherwise fall inside "a.b".
    QTest::newRow("dot in a folder name only") << u"/home/a.b/Grelisto"_s << u"Grelisto"_s;
    // Nothing follows the last slash, so the title is empty.
    QTest::newRow("folder path ending in a slash") << u"/usr/bin/"_s << QString();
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
