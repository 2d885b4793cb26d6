// The status bar's one panel: new text is shown at once, the same text
// again costs nothing.

#include "TStatusBar.h"

#include <QEvent>
#include <QLabel>
#include <QTest>

namespace {

class PaintCounter final : public QObject
{
public:
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }

    int paints = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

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
    PaintCounter counter(panel);

    bar.setSimpleText(QStringLiteral("Stò elaborando il file: "));
    // No event loop ran: a command busy for minutes still shows it.
    QVERIFY(counter.paints >= 1);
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
    PaintCounter panelPaints(panel);
    PaintCounter barPaints(&bar);

    for (int i = 0; i < 50; ++i)
        bar.setSimpleText(QStringLiteral("Operazione completata"));
    QCOMPARE(panelPaints.paints, 0);
    QCoreApplication::processEvents();
    QCOMPARE(panelPaints.paints, 0);
    QCOMPARE(barPaints.paints, 0);
    QCOMPARE(bar.simpleText(), QStringLiteral("Operazione completata"));
    QCOMPARE(bar.accessibleDescription(), QStringLiteral("Operazione completata"));
}

QTEST_MAIN(TStatusBarTest)

#include "TStatusBarTest.moc"
