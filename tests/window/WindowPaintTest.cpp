// The gauges reach the screen while a join is still running, not only when
// the command is over, the total gauge ends full, and neither paints more
// than once a shown step.
//
// This runs on a real X server (xcb), where what reaches the screen can be
// read back from it.

#include "ChildRun.h"
#include "EventCounter.h"
#include "TGauge.h"
#include "TestFiles.h"
#include "TestStick.h"
#include "WindowHarness.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cstdlib>

namespace {

// Why the test's own mount namespace could not be had; empty when it was.
QString g_noNamespace;

constexpr qint64 kSourceSize = qint64 {12} << 20;
constexpr int kSources = 3;
// A screen frame at 60 Hz, and a little more: the gauges paint no more than
// once a frame.
constexpr unsigned long kFrameAndMore = 17;
const QRgb kNavy = qRgb(0, 0, 128);
const QRgb kWhite = qRgb(255, 255, 255);

// How the gauge looks on the screen, read along the first row inside its
// border: how many pixels from the left are navy, and whether every pixel
// after them is white.
struct ScreenBar
{
    int navy = -1;
    int inside = 0;
    bool restWhite = false;

    QString toString() const
    {
        return QStringLiteral("%1 of %2 navy, rest %3")
            .arg(navy)
            .arg(inside)
            .arg(restWhite ? QStringLiteral("white") : QStringLiteral("not white"));
    }
};

ScreenBar barOnScreen(const QWidget *window, const TGauge *gauge)
{
    ScreenBar bar;
    QScreen *screen = window->screen();
    if (!screen)
        return bar;
    const QPoint at = gauge->mapTo(window, QPoint(0, 0));
    const QImage image = screen->grabWindow(window->winId(), at.x(), at.y(), gauge->width(), gauge->height())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    if (image.size() != gauge->size())
        return bar;
    constexpr int row = 1;
    bar.inside = image.width() - 2;
    int x = 1;
    while (x <= bar.inside && image.pixel(x, row) == kNavy)
        ++x;
    bar.navy = x - 1;
    bar.restWhite = true;
    for (; x <= bar.inside; ++x)
        bar.restWhite = bar.restWhite && image.pixel(x, row) == kWhite;
    return bar;
}

struct GaugePaint
{
    qint64 progress;
    qint64 maxValue;
    QString text;
    // What the screen showed of the gauge just before this paint: the
    // picture of the paint before it.
    ScreenBar screenBefore;
};

// Writes down what the gauge showed each time it painted while armed, and
// what the screen held of it at that moment.
class PaintRecorder final : public QObject
{
public:
    PaintRecorder(const QWidget *window, TGauge *gauge)
        : m_window(window)
        , m_gauge(gauge)
    {
        gauge->installEventFilter(this);
    }

    bool armed = false;
    QList<GaugePaint> paints;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (armed && watched == m_gauge && event->type() == QEvent::Paint)
            paints.append({m_gauge->progress(), m_gauge->maxValue(), m_gauge->text(), barOnScreen(m_window, m_gauge)});
        return QObject::eventFilter(watched, event);
    }

private:
    const QWidget *m_window;
    TGauge *m_gauge;
};

// A status bar that takes longer than a screen frame to paint, as on a slow
// display. The run changes the status text once, after its first block, so
// the total gauge's next step comes more than a frame after its last paint
// and must be painted at once; without this a fast disk could finish the
// whole join inside one frame.
class SlowPaint final : public QObject
{
public:
    bool armed = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (armed && event->type() == QEvent::Paint)
            QThread::msleep(kFrameAndMore);
        return QObject::eventFilter(watched, event);
    }
};

int percentOf(const QString &gaugeText)
{
    return QStringView(gaugeText).chopped(1).toInt();
}

} // namespace

class WindowPaintTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void totalGaugeReachesTheScreenDuringTheJoin();
    void gaugesPaintAtMostOnceAStep();
};

void WindowPaintTest::initTestCase()
{
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        QSKIP("reading the screen back needs the xcb platform on a real X server");
    WindowHarness::prepareApplication();
}

// Holds promise 11.
void WindowPaintTest::totalGaugeReachesTheScreenDuringTheJoin()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // The sources on a stick, read through its FUSE driver a block at a
    // time: a join as slow as a slow device's, so that the window looks at
    // it several times on its way.
    TestStick stick(TestStick::Kind::Fuse2fs, folder.path());
    const QString refused = g_noNamespace.isEmpty() ? stick.mount() : g_noNamespace;
    if (!refused.isEmpty())
        QSKIP(qPrintable(QStringLiteral("no stick here: ") + refused));
    QStringList sources;
    QByteArray joined;
    for (int i = 0; i < kSources; ++i) {
        const QByteArray bytes = TestFiles::pattern(kSourceSize, i + 1);
        sources.append(TestFiles::write(stick.root(), QStringLiteral("parte%1.bin").arg(i + 1), bytes));
        joined += bytes;
    }
    const QString forgotten = TestStick::forgetCached(sources);
    QVERIFY2(forgotten.isEmpty(), qPrintable(forgotten));
    const QString destination = folder.filePath(QStringLiteral("unito.bin"));

    WindowHarness window;
    window.addFiles(sources);
    window.form().setDestinationText(destination);
    QVERIFY(window.showExposed());

    auto *total = window.child<TGauge>(QStringLiteral("ProgressioneTotale"));
    auto *vai = window.child<QPushButton>(QStringLiteral("Vai"));
    auto *statusPanel = window.child<QLabel>(QStringLiteral("simplePanel"));
    if (!total || !vai || !statusPanel)
        QFAIL("the window lacks its total gauge, its Vai button or its status panel");
    QVERIFY(vai->isEnabled());
    QTRY_COMPARE(barOnScreen(&window.form(), total).navy, 0);

    PaintRecorder recorder(&window.form(), total);
    SlowPaint slowStatus;
    statusPanel->installEventFilter(&slowStatus);

    // When the closing message would show, the command has not returned yet:
    // the screen holds what was painted while the join ran.
    ScreenBar beforeLoop;
    QList<GaugePaint> paintsInRun;
    window.desktop.onBox = [&] {
        recorder.armed = false;
        slowStatus.armed = false;
        paintsInRun = recorder.paints;
        beforeLoop = barOnScreen(&window.form(), total);
    };

    recorder.armed = true;
    slowStatus.armed = true;
    QTest::mouseClick(vai, Qt::LeftButton);

    QCOMPARE(window.desktop.errorBoxes, QStringList());
    QCOMPARE(window.desktop.messageBoxes, QStringList {QStringLiteral("Operazione completata")});
    QVERIFY(TestFiles::read(destination) == joined);

    // Some paint came while the copy was half done.
    const qint64 totalSize = kSourceSize * kSources;
    QVERIFY(!paintsInRun.isEmpty());
    const bool paintedMidway = std::any_of(paintsInRun.cbegin(), paintsInRun.cend(), [](const GaugePaint &p) {
        return p.maxValue == totalSize && p.progress > 0 && p.progress < totalSize;
    });
    QVERIFY2(paintedMidway, qPrintable(QStringLiteral("%1 paints, none midway").arg(paintsInRun.size())));

    // And every picture reached the screen while the run went on: each paint
    // found the one before it there, and the last one is there when the
    // closing message comes.
    const auto matches = [](const ScreenBar &screen, const QString &gaugeText) {
        return screen.restWhite && std::abs(screen.navy - screen.inside * percentOf(gaugeText) / 100) <= 1;
    };
    for (qsizetype i = 1; i < paintsInRun.size(); ++i) {
        const GaugePaint &previous = paintsInRun.at(i - 1);
        QVERIFY2(matches(paintsInRun.at(i).screenBefore, previous.text),
                 qPrintable(QStringLiteral("after painting %1 the screen showed %2")
                                .arg(previous.text, paintsInRun.at(i).screenBefore.toString())));
    }
    QVERIFY2(matches(beforeLoop, paintsInRun.last().text),
             qPrintable(QStringLiteral("after painting %1 the screen showed %2")
                            .arg(paintsInRun.last().text, beforeLoop.toString())));
    QVERIFY(beforeLoop.navy > 0);

    // Once back in the loop the gauge shows the whole join done.
    QCOMPARE(total->text(), QStringLiteral("100%"));
    QTRY_COMPARE(barOnScreen(&window.form(), total).navy, total->width() - 2);
}

// Holds promise 11.
void WindowPaintTest::gaugesPaintAtMostOnceAStep()
{
    // Sources of many blocks, and an empty one; the bytes don't matter here.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QList<qint64> sizes = {qint64 {40} << 20, (qint64 {24} << 20) + 3, 0, qint64 {8} << 20};
    QStringList sources;
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        sources.append(
            TestFiles::write(folder.path(), QStringLiteral("source%1.bin").arg(i), QByteArray(sizes.at(i), 'x')));
    }

    WindowHarness window;
    window.addFiles(sources);
    window.form().setDestinationText(folder.filePath(QStringLiteral("out.bin")));
    QVERIFY(window.showExposed());
    auto *currentGauge = window.child<TGauge>(QStringLiteral("Progressione"));
    auto *totalGauge = window.child<TGauge>(QStringLiteral("ProgressioneTotale"));
    auto *vai = window.child<QPushButton>(QStringLiteral("Vai"));
    QVERIFY(currentGauge && totalGauge && vai);
    QCoreApplication::processEvents();
    EventCounter current(currentGauge, QEvent::Paint);
    EventCounter total(totalGauge, QEvent::Paint);
    int currentDuringRun = -1;
    int totalDuringRun = -1;
    window.desktop.onBox = [&] {
        currentDuringRun = current.count();
        totalDuringRun = total.count();
    };

    QTest::mouseClick(vai, Qt::LeftButton);
    QCOMPARE(window.desktop.messageBoxes, QStringList {QStringLiteral("Operazione completata")});
    QCoreApplication::processEvents();

    // By steps: a gauge shows at most 101 whole percentages over one range,
    // and may paint once more for the reset and once for the new maximum:
    // 102 per source for the current gauge, 102 for the total. A gauge (or a
    // run) that painted every block would go past this. Afterwards the event
    // loop paints at most each gauge's last change.
    qInfo("paints up to the box: current %d, total %d; after it: current %d, total %d", currentDuringRun,
          totalDuringRun, current.count(), total.count());
    const auto sourceCount = static_cast<int>(sizes.size());
    QVERIFY(currentDuringRun <= 102 * sourceCount);
    QVERIFY(totalDuringRun <= 102);
    QVERIFY(current.count() <= currentDuringRun + 1);
    QVERIFY(total.count() <= totalDuringRun + 1);

    // Both gauges showed the run before its box.
    QVERIFY(currentDuringRun >= 1);
    QVERIFY(totalDuringRun >= 1);
    QCOMPARE(totalGauge->text(), QStringLiteral("100%"));
}

int main(int argc, char *argv[])
{
    // Before any thread starts: the stick is mounted here, seen by no one else.
    g_noNamespace = enterOwnMountNamespace();
    QApplication app(argc, argv);
    WindowPaintTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "WindowPaintTest.moc"
