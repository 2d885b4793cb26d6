// The status bar's one panel: new text is shown at once, the same text
// again costs nothing.

#include "TStatusBar.h"
#include "EventCounter.h"

#include <QLabel>
#include <QTest>

class TStatusBarTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newTextIsPaintedAtOnce();
    void sameTextAgainDoesNothing();
};

void TStatusBarTest::newTextIsPaintedAtOnce()
{
    TStatusBar bar;
    bar.resize(400, 30);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QCoreApplication::processEvents();
    auto *panel = bar.findChild<QLabel *>(QStringLiteral("simplePanel"));
    QVERIFY(panel);
    EventCounter counter(panel, QEvent::Paint);

    bar.setSimpleText(QStringLiteral("Stò elaborando il file: "));
    // No event loop ran: a command busy for minutes still shows it.
    QVERIFY(counter.count() >= 1);
    QCOMPARE(bar.simpleText(), QStringLiteral("Stò elaborando il file: "));
    QCOMPARE(panel->text(), QStringLiteral("Stò elaborando il file: "));
    QCOMPARE(bar.accessibleDescription(), QStringLiteral("Stò elaborando il file: "));
}

void TStatusBarTest::sameTextAgainDoesNothing()
{
    TStatusBar bar;
    bar.resize(400, 30);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    bar.setSimpleText(QStringLiteral("Operazione completata"));
    QCoreApplication::processEvents();
    auto *panel = bar.findChild<QLabel *>(QStringLiteral("simplePanel"));
    QVERIFY(panel);
    EventCounter panelPaints(panel, QEvent::Paint);
    EventCounter barPaints(&bar, QEvent::Paint);

    for (int i = 0; i < 50; ++i)
        bar.setSimpleText(QStringLiteral("Operazione completata"));
    QCOMPARE(panelPaints.count(), 0);
    QCoreApplication::processEvents();
    QCOMPARE(panelPaints.count(), 0);
    QCOMPARE(barPaints.count(), 0);
    QCOMPARE(bar.simpleText(), QStringLiteral("Operazione completata"));
    QCOMPARE(bar.accessibleDescription(), QStringLiteral("Operazione completata"));
}

QTEST_MAIN(TStatusBarTest)

#include "TStatusBarTest.moc"
