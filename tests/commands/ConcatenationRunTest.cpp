// The join as the commands show it: the gauges and the status text block by
// block, where they end when a source changed between the sizing pass and
// the copy, and the Vai command run end to end on its own thread. What the
// join itself writes and tells is tested on the engine (JoinRunTest).

#include "ConcatenationRun.h"
#include "CommandErrors.h"
#include "EveryReport.h"
#include "FakeForm.h"
#include "JoinConstants.h"
#include "SourceGather.h"
#include "TestFiles.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Lists `entries` and names `destination` in the fake window, whose status
// text is one from before the run.
void list(FakeForm &form, const QStringList &entries, const QString &destination)
{
    form.entries = entries;
    form.destination = destination;
    form.status = kBefore;
}

// Where a gauge stands, as a person reads it.
struct GaugeReading
{
    qint64 progress = 0;
    qint64 maxValue = 0;
    QString text;

    static GaugeReading of(const GaugeValue &gauge) { return {gauge.progress(), gauge.maxValue(), gaugeText(gauge)}; }
    // Where a byte-by-byte copy leaves a gauge after `done` of `maxValue` bytes.
    static GaugeReading after(qint64 done, qint64 maxValue)
    {
        const qint64 shown = std::min(done, maxValue);
        return {shown, maxValue, QString::number(maxValue > 0 ? 100 * shown / maxValue : 0) + u'%'};
    }
    bool operator==(const GaugeReading &other) const = default;
};

char *toString(const GaugeReading &reading)
{
    return qstrdup(qPrintable(u"%1/%2 (%3)"_s.arg(reading.progress).arg(reading.maxValue).arg(reading.text)));
}

// Watches a run block by block: each advance of a gauge must count only bytes
// the destination holds, and no fewer than it holds but for one gathering of
// small sources, written out before they are told; the status must say the
// run is working. Also keeps where the current gauge stood as each source's
// copy ended.
class BlockWatch
{
public:
    BlockWatch(FakeForm &form, QString destination)
        : m_form(form)
        , m_destination(std::move(destination))
    {
        form.onProgress = [this](Gauge gauge, qint64 value) { see(gauge, value); };
    }

    QStringList faults;
    QList<GaugeReading> sourceEnds;
    int blocks = 0;

    // The current gauge after the last source the run started.
    void finish()
    {
        if (m_started > 0)
            sourceEnds.append(GaugeReading::of(m_form.progressione));
    }

private:
    void see(Gauge gauge, qint64 value)
    {
        const qint64 written = QFileInfo(m_destination).size();
        if (gauge == Gauge::Progressione) {
            if (value == 0) {
                // A source's copy starts; the gauge still shows the one before.
                if (m_started++ > 0) {
                    sourceEnds.append(GaugeReading::of(m_form.progressione));
                    m_base += m_form.progressione.progress();
                }
            } else {
                check(u"current gauge"_s, value, written - m_base, m_form.progressione.maxValue());
            }
            return;
        }
        if (value == 0)
            return;
        ++blocks;
        // A source that grew stops the gauge at its maximum early.
        check(u"total gauge"_s, value, written, m_form.progressioneTotale.maxValue());
        if (m_form.statusText() != kWorking)
            faults.append(u"status \"%1\" at a block's end"_s.arg(m_form.statusText()));
    }

    void check(const QString &what, qint64 value, qint64 written, qint64 maxValue)
    {
        const qint64 shown = std::min(value, maxValue);
        const qint64 held = std::min(written, maxValue);
        if (shown > held || held - shown > SourceGather::kCapacity)
            faults.append(u"%1 set to %2 with %3 bytes written"_s.arg(what).arg(value).arg(written));
    }

    FakeForm &m_form;
    QString m_destination;
    qint64 m_base = 0;
    int m_started = 0;
};

enum class Change { Grow, Shrink, Remove };

} // namespace

Q_DECLARE_METATYPE(Change)

class ConcatenationRunTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void joinsSourcesInListOrder_data();
    void joinsSourcesInListOrder();
    void sourceChangesBetweenThePasses_data();
    void sourceChangesBetweenThePasses();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    // Files of the given sizes, each with bytes of its own.
    QStringList makeSources(const QList<qint64> &sizes);

    std::unique_ptr<QTemporaryDir> m_dir;
};

void ConcatenationRunTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY2(m_dir->isValid(), qPrintable(m_dir->errorString()));
}

void ConcatenationRunTest::cleanup()
{
    m_dir.reset();
}

QStringList ConcatenationRunTest::makeSources(const QList<qint64> &sizes)
{
    QStringList paths;
    for (qsizetype i = 0; i < sizes.size(); ++i) {
        const int seed = static_cast<int>(i) + 1;
        paths.append(
            TestFiles::write(m_dir->path(), u"source%1.bin"_s.arg(seed), TestFiles::pattern(sizes.at(i), seed)));
    }
    return paths;
}

void ConcatenationRunTest::joinsSourcesInListOrder_data()
{
    QTest::addColumn<QList<qint64>>("sizes");
    QTest::addColumn<QList<int>>("listed");
    QTest::addColumn<qint64>("existingDestination");

    const qint64 none = -1;
    QTest::newRow("one byte") << QList<qint64> {1} << QList<int> {0} << none;
    QTest::newRow("empty source between two") << QList<qint64> {10, 0, 20} << QList<int> {0, 1, 2} << none;
    QTest::newRow("around 64 KiB") << QList<qint64> {65535, 65536, 65537} << QList<int> {0, 1, 2} << none;
    QTest::newRow("around 1 MiB") << QList<qint64> {kMiB - 1, kMiB, kMiB + 1} << QList<int> {0, 1, 2} << none;
    QTest::newRow("a byte, then 3 MiB and 5") << QList<qint64> {1, 3 * kMiB + 5} << QList<int> {0, 1} << none;
    QTest::newRow("listed in another order") << QList<qint64> {100, 65537, 7} << QList<int> {2, 0, 1} << none;
    QTest::newRow("same path twice") << QList<qint64> {70000} << QList<int> {0, 0} << none;
    QTest::newRow("same path again after another") << QList<qint64> {5, kMiB + 1} << QList<int> {0, 1, 0} << none;
    QTest::newRow("only empty sources") << QList<qint64> {0, 0} << QList<int> {0, 1} << none;
    QTest::newRow("longer destination replaced whole") << QList<qint64> {100, 200} << QList<int> {0, 1} << 2 * kMiB;
    QTest::newRow("destination replaced by nothing") << QList<qint64> {0} << QList<int> {0} << qint64 {1000};
    QTest::newRow("shorter destination replaced") << QList<qint64> {kMiB + 1} << QList<int> {0} << qint64 {10};
    // Enough sources for the sizing pass and the copy to share the work
    // with a helper: small ones gathered between large ones, out of order.
    QList<qint64> many;
    QList<int> shuffled;
    for (int i = 0; i < 300; ++i) {
        many.append(i % 37 == 5 ? 200000 + i : (i * 997) % 9000);
        shuffled.append((i * 7) % 300);
    }
    shuffled.append({299, 0, 5});
    QTest::newRow("three hundred sources, large among small, shuffled") << many << shuffled << none;
}

void ConcatenationRunTest::joinsSourcesInListOrder()
{
    QFETCH(QList<qint64>, sizes);
    QFETCH(QList<int>, listed);
    QFETCH(qint64, existingDestination);

    const QStringList paths = makeSources(sizes);
    QStringList entries;
    QByteArray expected;
    for (const int index : listed) {
        entries.append(paths.at(index));
        expected += TestFiles::read(paths.at(index));
    }
    const qint64 total = expected.size();
    const QString destination = path(u"out.bin"_s);
    if (existingDestination >= 0)
        TestFiles::write(m_dir->path(), u"out.bin"_s, TestFiles::pattern(existingDestination, 99));

    FakeForm form;
    list(form, entries, destination);
    BlockWatch watch(form, destination);

    QCOMPARE(errorOf([&] { joinFollowingEveryReport(form); }), kNoError);
    watch.finish();

    QCOMPARE(QFileInfo(destination).size(), total);
    QVERIFY(TestFiles::read(destination) == expected);
    QVERIFY2(watch.faults.isEmpty(), qPrintable(watch.faults.join(u'\n')));

    QList<GaugeReading> expectedEnds;
    for (const int index : listed)
        expectedEnds.append(GaugeReading::after(sizes.at(index), sizes.at(index)));
    QCOMPARE(watch.sourceEnds, expectedEnds);
    QCOMPARE(GaugeReading::of(form.progressioneTotale), GaugeReading::after(total, total));

    QCOMPARE(form.statusText(), total > 0 ? kWorking : kBefore);

    // The Vai command, the join on its own thread and the window looking
    // once a frame: the same bytes, the gauges where they ended above,
    // working while bytes moved, then the acknowledgement, in this order.
    const QString again = path(u"again.bin"_s);
    FakeForm vai;
    list(vai, entries, again);
    QCOMPARE(errorOf([&] { Commands::VaiClick(vai, vai, vai.desktop); }), kNoError);
    QVERIFY(TestFiles::read(again) == expected);
    QCOMPARE(GaugeReading::of(vai.progressione), GaugeReading::of(form.progressione));
    QCOMPARE(GaugeReading::of(vai.progressioneTotale), GaugeReading::of(form.progressioneTotale));
    QCOMPARE(vai.log.contains(u"status: "_s + kWorking), total > 0);
    const QStringList ending = {u"beep"_s, u"status: "_s + kDone, u"message: "_s + kDone};
    QCOMPARE(vai.log.mid(vai.log.size() - 3), ending);
    QCOMPARE(vai.desktop.beeps, 1);
    QVERIFY(vai.desktop.errorBoxes.isEmpty());
}

void ConcatenationRunTest::sourceChangesBetweenThePasses_data()
{
    QTest::addColumn<QList<qint64>>("sizes");
    QTest::addColumn<int>("changed");
    QTest::addColumn<Change>("change");
    QTest::addColumn<qint64>("amount");

    // The total keeps the measured size as its maximum: a source grown past
    // it stops the gauge at 100%, one shrunk or removed leaves it short, and
    // a join that failed before any byte moved leaves the status as it was.
    const QList<qint64> two = {300000, 200000};
    QTest::newRow("last of two grows") << two << 1 << Change::Grow << qint64 {65536};
    QTest::newRow("first of two shrinks") << two << 0 << Change::Shrink << qint64 {123457};
    QTest::newRow("first of two removed") << two << 0 << Change::Remove << qint64 {0};
}

void ConcatenationRunTest::sourceChangesBetweenThePasses()
{
    QFETCH(QList<qint64>, sizes);
    QFETCH(int, changed);
    QFETCH(Change, change);
    QFETCH(qint64, amount);

    const QStringList paths = makeSources(sizes);
    const QString &target = paths.at(changed);
    qint64 measured = 0;
    for (const qint64 size : sizes)
        measured += size;

    // What each source holds when the copy reaches it, and what the run
    // should leave behind.
    QList<QByteArray> contents;
    for (const QString &source : paths)
        contents.append(TestFiles::read(source));
    const QByteArray grown = TestFiles::pattern(amount, 77);
    QByteArray expected;
    QString expectedError = kNoError;
    for (qsizetype i = 0; i < contents.size(); ++i) {
        if (i == changed && change == Change::Remove) {
            expectedError = u"Cannot open file "_s + target;
            break;
        }
        if (i == changed)
            contents[i] = change == Change::Grow ? contents.at(i) + grown : contents.at(i).left(amount);
        expected += contents.at(i);
    }

    const QString destination = path(u"out.bin"_s);
    FakeForm form;
    list(form, paths, destination);
    BlockWatch watch(form, destination);
    bool changedInTime = false;
    form.onMaxValue = [&](Gauge gauge, qint64) {
        // The total's maximum is set once every source has been measured.
        if (gauge != Gauge::ProgressioneTotale)
            return;
        QFile file(target);
        switch (change) {
        case Change::Grow:
            changedInTime = file.open(QIODevice::Append) && file.write(grown) == grown.size();
            break;
        case Change::Shrink:
            changedInTime = file.resize(amount);
            break;
        case Change::Remove:
            changedInTime = file.remove();
            break;
        }
    };

    QCOMPARE(errorOf([&] { joinFollowingEveryReport(form); }), expectedError);
    watch.finish();
    QVERIFY(changedInTime);

    QCOMPARE(QFileInfo(destination).size(), qint64 {expected.size()});
    QVERIFY(TestFiles::read(destination) == expected);
    QVERIFY2(watch.faults.isEmpty(), qPrintable(watch.faults.join(u'\n')));

    // Each source copied was copied whole, at the size it had by then.
    QList<GaugeReading> expectedEnds;
    for (qsizetype i = 0; i < contents.size() && !(i == changed && change == Change::Remove); ++i)
        expectedEnds.append(GaugeReading::after(contents.at(i).size(), contents.at(i).size()));
    QCOMPARE(watch.sourceEnds, expectedEnds);
    // The total keeps the measured size as its maximum: a grown source stops
    // it at 100%, a shrunk or missing one leaves it short.
    QCOMPARE(GaugeReading::of(form.progressioneTotale), GaugeReading::after(expected.size(), measured));

    QCOMPARE(form.statusText(), expected.isEmpty() ? kBefore : kWorking);
}

QTEST_GUILESS_MAIN(ConcatenationRunTest)

#include "ConcatenationRunTest.moc"
