// The copy pass's reading ahead, on its own: batches reach the join in list
// order, each source whole, and a batch that takes long to fill is handed
// over as it stands rather than held until it is full.

#include "CopyAhead.h"
#include "DestinationFile.h"
#include "FolderLookup.h"
#include "Join.h"
#include "SourceFile.h"
#include "TestFiles.h"

#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Counts what the batches tell, as the window would be told it.
class Told final : public JoinObserver
{
public:
    int sources = 0;
    qint64 bytes = 0;

    void totalMeasured(qint64) override { }
    void sourceStarted(qint64) override { ++sources; }
    void bytesCopied(qint64 count) override { bytes += count; }
    void waitingForDevice() override { }
    void stillWorking() override { }
};

} // namespace

class CopyAheadTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void batchIsHandedOverOnceItsTimeIsUp_data();
    void batchIsHandedOverOnceItsTimeIsUp();
};

void CopyAheadTest::batchIsHandedOverOnceItsTimeIsUp_data()
{
    QTest::addColumn<std::chrono::nanoseconds>("handOver");
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<int>>("batches");

    // A batch holds at least one source, however long that one took.
    QTest::newRow("no time at all: a source a batch")
        << std::chrono::nanoseconds(0ns) << 6 << QList<int> {1, 1, 1, 1, 1, 1};
    QTest::newRow("time enough: one batch") << std::chrono::nanoseconds(10s) << 6 << QList<int> {6};
    QTest::newRow("time enough: batches full by their count")
        << std::chrono::nanoseconds(10s) << 600 << QList<int> {256, 256, 88};
}

void CopyAheadTest::batchIsHandedOverOnceItsTimeIsUp()
{
    QFETCH(std::chrono::nanoseconds, handOver);
    QFETCH(int, count);
    QFETCH(QList<int>, batches);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    DestinationFile destination(dir.filePath(u"out.bin"_s));
    FolderLookup folders;
    std::vector<SourceFile> sources;
    QByteArray expected;
    for (int i = 0; i < count; ++i) {
        const QByteArray bytes = TestFiles::pattern(100 + i, i + 1);
        expected += bytes;
        sources.push_back(SourceFile::open(TestFiles::write(dir.path(), u"s%1"_s.arg(i), bytes), destination, folders));
    }
    destination.truncate();

    Told told;
    QList<int> seen;
    {
        CopyAhead ahead(sources, true, handOver);
        for (bool last = false; !last;) {
            CopyAhead::Batch &batch = ahead.next([] {});
            const int before = told.sources;
            batch.gathered.writeOut(destination, told);
            QVERIFY(!batch.failure && !batch.large);
            seen.append(told.sources - before);
            last = batch.last;
            ahead.done();
        }
    }
    destination.close([] {});

    QCOMPARE(seen, batches);
    QCOMPARE(told.bytes, qint64 {expected.size()});
    QVERIFY(TestFiles::read(dir.filePath(u"out.bin"_s)) == expected);
}

QTEST_APPLESS_MAIN(CopyAheadTest)

#include "CopyAheadTest.moc"
