// The status bar's one panel: new text is shown at once, the same text
// again costs nothing.

#include "TStatusBar.h"
#include "EventCounter.h"

#include <QLabel>
#include <QTest>

using namespace Qt::Literals::StringLiterals;

// Checks when TStatusBar::setSimpleText paints, by counting paint events on the bar and on its
// label "simplePanel". Each test shows the bar and lets pending events run before it creates its
// counters, so they see only paints caused by the calls that follow.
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
    // Without this, a paint left over from showing the bar could be counted as the new text's.
    QCoreApplication::processEvents();
    auto *panel = bar.findChild<QLabel *>(u"simplePanel"_s);
    QVERIFY(panel);
    EventCounter counter(panel, QEvent::Paint);

    bar.setSimpleText(u"Stò elaborando il file: "_s);
    // No event loop ran: a command busy for minutes still shows it.
    QVERIFY(counter.count() >= 1);
    QCOMPARE(bar.simpleText(), u"Stò elaborando il file: "_s);
    QCOMPARE(panel->text(), u"Stò elaborando il file: "_s);
    QCOMPARE(bar.accessibleDescription(), u"Stò elaborando il file: "_s);
}

void TStatusBarTest::sameTextAgainDoesNothing()
{
    TStatusBar bar;
    bar.resize(400, 30);
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    // Sets the text that the loop repeats; its own paints are over before the counters exist.
    bar.setSimpleText(u"Operazione completata"_s);
    QCoreApplication::processEvents();
    auto *panel = bar.findChild<QLabel *>(u"simplePanel"_s);
    QVERIFY(panel);
    EventCounter panelPaints(panel, QEvent::Paint);
    EventCounter barPaints(&bar, QEvent::Paint);

    for (int i = 0; i < 50; ++i)
        bar.setSimpleText(u"Operazione completata"_s);
    // Counted before and after the event loop runs: first for paints made inside the calls, then
    // for any they left queued.
    QCOMPARE(panelPaints.count(), 0);
    QCoreApplication::processEvents();
    QCOMPARE(panelPaints.count(), 0);
    QCOMPARE(barPaints.count(), 0);
    QCOMPARE(bar.simpleText(), u"Operazione completata"_s);
    QCOMPARE(bar.accessibleDescription(), u"Operazione completata"_s);
}

QTEST_MAIN(TStatusBarTest)

#include "TStatusBarTest.moc"
