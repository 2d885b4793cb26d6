// Where the window opens: at the centre of the screen's available area, and
// never past its edges, even when the window is larger than the screen (a
// small screen, or a large scale factor).

#include "WindowHarness.h"

#include <QApplication>
#include <QScreen>
#include <QTest>

// The placing rule is checked twice: as plain arithmetic on made-up rectangles, and on the real
// window, which main() makes larger than its screen.
class WindowPlacementTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void centredPositionStaysInside_data();
    void centredPositionStaysInside();
    void windowLargerThanTheScreenOpensInsideIt();
};

void WindowPlacementTest::initTestCase()
{
    WindowHarness::prepareApplication();
}

void WindowPlacementTest::centredPositionStaysInside_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QPoint>("position");

    // Half the room left over on each side: (1024 - 624) / 2 = 200 and (768 - 400) / 2 = 184.
    QTest::newRow("fits: centred") << QRect(0, 0, 1024, 768) << QSize(624, 400) << QPoint(200, 184);
    // The area's own origin counts: 64 + (960 - 624) / 2 = 232.
    QTest::newRow("fits beside a panel on the left: centred in what is left")
        << QRect(64, 0, 960, 768) << QSize(624, 400) << QPoint(232, 184);
    QTest::newRow("exactly the size of the area") << QRect(0, 0, 624, 400) << QSize(624, 400) << QPoint(0, 0);
    // Plain centring would give x = (512 - 722) / 2 = -105, so the left edge is held at 0, while y
    // is still centred: (384 - 300) / 2 = 42.
    QTest::newRow("wider than the area: left edge kept") << QRect(0, 0, 512, 384) << QSize(722, 300) << QPoint(0, 42);
    QTest::newRow("taller than the area: top edge kept") << QRect(0, 0, 1024, 300) << QSize(624, 400) << QPoint(200, 0);
    // Centring would give y = 28 + (356 - 400) / 2 = 6, under the panel, so the area's top, 28, is
    // the limit and not 0.
    QTest::newRow("larger, under a top panel: below the panel")
        << QRect(0, 28, 512, 356) << QSize(722, 400) << QPoint(0, 28);
    QTest::newRow("second screen to the right") << QRect(1920, 0, 1024, 768) << QSize(624, 400) << QPoint(2120, 184);
}

void WindowPlacementTest::centredPositionStaysInside()
{
    QFETCH(QRect, available);
    QFETCH(QSize, frame);
    QFETCH(QPoint, position);

    QCOMPARE(TForm1::centredPosition(available, frame), position);
}

void WindowPlacementTest::windowLargerThanTheScreenOpensInsideIt()
{
    WindowHarness window;
    window.form().adjustSize();
    const QRect available = window.form().screen()->availableGeometry();
    // One side too large is enough to go on, which is why the edges below are checked each on its
    // own condition.
    if (window.form().width() <= available.width() && window.form().height() <= available.height())
        QSKIP("the screen is large enough for the window at this scale factor");

    window.form().placeAtScreenCentre();
    QVERIFY(window.showExposed());

    const QRect frame = window.form().frameGeometry();
    // A frame larger than the area can't lie inside it whole, so its top left corner is what must
    // be.
    QVERIFY2(available.contains(frame.topLeft()), "the title bar and the menu are off the screen");
    if (frame.width() > available.width())
        QCOMPARE(frame.left(), available.left());
    if (frame.height() > available.height())
        QCOMPARE(frame.top(), available.top());
}

int main(int argc, char *argv[])
{
    // Twice the scale on the offscreen platform's 800 x 600 screen: 400 x 300
    // to the program, smaller than the window every way.
    qputenv("QT_SCALE_FACTOR", "2");
    // Qt reads the scale factor while the application object is built, so the variable has to be
    // set before this line.
    QApplication app(argc, argv);
    WindowPlacementTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "WindowPlacementTest.moc"
