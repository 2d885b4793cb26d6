// The Vai command run end to end: the join on a thread of its own while the
// window looks at it, then the acknowledgement, in this order; and a failure
// while it looks, which waits for the join's end. What the join
// writes and tells, case by case, is tested on the engine (JoinRunTest);
// what its reports show on the window, on JoinDisplay (JoinDisplayTest).

#include "ConcatenationRun.h"
#include "ChildRun.h"
#include "CommandErrors.h"
#include "FakeForm.h"
#include "JoinConstants.h"
#include "JoinProgress.h"
#include "TestFiles.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <new>
#include <thread>

using namespace Qt::Literals::StringLiterals;

namespace {

// The fake window's display, but for its refresh interval, asked for once
// the join's thread has started: asking for it fails as an allocation that
// finds no memory would.
class FailingRefresh final : public StatusDisplay
{
public:
    explicit FailingRefresh(FakeForm &form)
        : m_form(form)
    { }

    qint64 progress(Gauge gauge) const override { return m_form.progress(gauge); }
    void setProgress(Gauge gauge, qint64 value) override { m_form.setProgress(gauge, value); }
    void setMaxValue(Gauge gauge, qint64 value) override { m_form.setMaxValue(gauge, value); }
    void setStatusText(const QString &text) override { m_form.setStatusText(text); }
    std::chrono::milliseconds refreshInterval() const override { throw std::bad_alloc(); }

private:
    FakeForm &m_form;
};

} // namespace

class ConcatenationRunTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void vaiJoinsOnAThreadOfItsOwn();
    void failureWhileWatchingWaitsForTheJoin();
};

void ConcatenationRunTest::vaiJoinsOnAThreadOfItsOwn()
{
    QTemporaryDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    // A byte, a source of several blocks, an empty one, and the first again.
    const QStringList paths = TestFiles::numberedSources(dir.path(), {1, 3 * kMiB + 5, 0});
    const QStringList entries = {paths.at(0), paths.at(1), paths.at(2), paths.at(0)};
    QByteArray expected;
    for (const QString &entry : entries)
        expected += TestFiles::read(entry);
    const auto total = qint64 {expected.size()};

    FakeForm form;
    form.entries = entries;
    form.destination = dir.filePath(u"out.bin"_s);
    leaveEarlierRunOnScreen(form);

    // Every block is told on the join's thread, never on the window's.
    const std::thread::id windowThread = std::this_thread::get_id();
    int blocks = 0;
    int blocksOnTheWindowThread = 0;
    JoinProgress::setReportHookForTests([&] {
        ++blocks;
        blocksOnTheWindowThread += std::this_thread::get_id() == windowThread ? 1 : 0;
    });
    const auto noHook = qScopeGuard([] { JoinProgress::setReportHookForTests({}); });

    QCOMPARE(errorOf([&] { Commands::VaiClick(form, form, form.desktop); }), kNoError);

    QVERIFY(blocks > 0);
    QCOMPARE(blocksOnTheWindowThread, 0);
    QVERIFY(TestFiles::read(form.destination) == expected);
    // The gauges where the last source and the whole run ended; working
    // while bytes moved, then the acknowledgement.
    QCOMPARE(visibleState(form),
             u"current 1/1 100%, total %1/%1 100%, status \"%2\", beeps 1, boxes 1"_s.arg(total).arg(kDone));
    const QStringList log = {u"status: "_s + kWorking, u"beep"_s, u"status: "_s + kDone, u"message: "_s + kDone};
    QCOMPARE(form.log, log);
    QVERIFY(form.desktop.errorBoxes.isEmpty());
}

void ConcatenationRunTest::failureWhileWatchingWaitsForTheJoin()
{
    SKIP_JOINS_IN_A_CHILD_UNDER_TSAN();
    // In a child: a run that let its join's thread go unjoined would end the
    // whole process.
    QTemporaryDir dir;
    QVERIFY2(dir.isValid(), qPrintable(dir.errorString()));
    const QStringList sources = TestFiles::numberedSources(dir.path(), {100000, 3, 70000});
    QByteArray joined;
    for (const QString &source : sources)
        joined += TestFiles::read(source);
    const QString destination = dir.filePath(u"joined.bin"_s);

    const ChildReport child = inChild([&] {
        FakeForm form;
        FailingRefresh display(form);
        ChildReport report;
        try {
            Commands::Controlla(display, &sources, destination);
            report.error = u"the run went through"_s;
        } catch (const std::bad_alloc &) {
            report.error = u"out of memory"_s;
        }
        // The join had ended when the failure left the run.
        report.numbers[u"joined whole"_s] = TestFiles::read(destination) == joined ? 1 : 0;
        return report;
    });
    QCOMPARE(child.error, u"out of memory"_s);
    QCOMPARE(child.numbers.value(u"joined whole"_s), 1);
}

QTEST_GUILESS_MAIN(ConcatenationRunTest)

#include "ConcatenationRunTest.moc"
