// The Vai command run end to end: the join on a thread of its own while the
// window looks at it, then the acknowledgement, in this order; and a failure
// while it looks, which waits for the join's end. What the join
// writes and tells, case by case, is tested on the engine (JoinRunTest);
// what its reports show on the window, on JoinDisplay (JoinDisplayTest).

#include "ConcatenationRun.h"
#include "ChildRun.h"
#include "CommandErrors.h"
#include "CommandRun.h"
#include "FakeForm.h"
#include "JoinConstants.h"
#include "TestFiles.h"
#include "TestStick.h"

#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <stop_token>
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
    const auto kind = TestStick::Kind::Fuse2fs;

    // The sources on a stick that stops answering as the join starts: the
    // join waits for it, and the window's thread handles its own events
    // meanwhile, which it could not do with the join on it.
    const ChildReport report = inChild([&] {
        TestStick stick(kind, dir.path());
        const QString refused = stick.mountInOwnNamespace();
        if (!refused.isEmpty())
            return skipped(refused);
        // A byte, a source of several blocks, an empty one, and the first again.
        const QStringList paths = TestFiles::numberedSources(stick.root(), {1, 3 * kMiB + 5, 0});
        const QStringList entries = {paths.at(0), paths.at(1), paths.at(2), paths.at(0)};
        QByteArray expected;
        for (const QString &entry : entries)
            expected += TestFiles::read(entry);

        FakeForm form;
        form.entries = entries;
        form.destination = dir.filePath(u"out.bin"_s);
        leaveEarlierRunOnScreen(form);

        QString stillLog = u"(not handled during the run)"_s;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [&] {
                stillLog = form.log.join(u'|');
                static_cast<void>(stick.resume());
            },
            Qt::QueuedConnection);
        const QString held = stick.pause();
        if (!held.isEmpty())
            return skipped(held);
        // A join on this thread would wait for the stick for ever: it is let
        // go after a while, for the test to fail rather than hang.
        std::mutex mutex;
        std::condition_variable_any never;
        const std::jthread patience([&](const std::stop_token &stop) {
            std::unique_lock lock(mutex);
            static_cast<void>(never.wait_for(lock, stop, std::chrono::seconds(30), [] { return false; }));
            static_cast<void>(stick.resume());
        });

        ChildReport result = runVai(form);
        result.texts[u"while the stick was still"_s] = stillLog;
        result.texts[u"visible"_s] = visibleState(form);
        result.texts[u"log"_s] = form.log.join(u'|');
        result.numbers[u"joined"_s] = TestFiles::read(form.destination) == expected ? 1 : 0;
        result.numbers[u"total"_s] = expected.size();
        return result;
    });
    if (!report.skipReason.isEmpty())
        QSKIP(qPrintable(TestStick::nameOf(kind) + u" can't be had here: "_s + report.skipReason));

    QCOMPARE(report.error, kNoError);
    // The window's thread went on while the join waited, before anything
    // was written or acknowledged.
    QCOMPARE(report.texts.value(u"while the stick was still"_s), QString());
    QCOMPARE(report.numbers.value(u"joined"_s), qint64 {1});
    // The gauges where the last source and the whole run ended; working
    // while bytes moved, then the acknowledgement.
    QCOMPARE(
        report.texts.value(u"visible"_s),
        u"current 1/1 100%, total %1/%1 100%, status \"%2\", beeps 1, boxes 1"_s.arg(report.numbers.value(u"total"_s))
            .arg(kDone));
    const QStringList log = {u"status: "_s + kWorking, u"beep"_s, u"status: "_s + kDone, u"message: "_s + kDone};
    QCOMPARE(report.texts.value(u"log"_s), log.join(u'|'));
}

void ConcatenationRunTest::failureWhileWatchingWaitsForTheJoin()
{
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
