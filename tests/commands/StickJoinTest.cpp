// The join on sticks: FAT and exFAT through their FUSE drivers and the
// kernel's own file systems, ext4 through FUSE and on a loop device. A
// destination that is a source under another spelling is refused with the
// source intact; a stick pulled during the run, or while the join waits for
// it, ends in an error, never in the completion box; only a detachable
// medium is waited for.
//
// Each case runs in a forked child with a mount namespace of its own, where
// the stick is mounted; a machine that allows no such namespace, or lacks a
// driver or a kernel file system, skips the case and says why.

#include "ChildRun.h"
#include "CommandRun.h"
#include "FakeForm.h"
#include "JoinConstants.h"
#include "StatusDisplay.h"
#include "StorageMedium.h"
#include "TestFiles.h"
#include "TestStick.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <memory>

Q_DECLARE_METATYPE(TestStick::Kind)

namespace {

const QString kSelfJoin = QStringLiteral("Il file di destinazione è anche uno dei file da concatenare: %1");

// The form's gauges and status text, with a word to the test whenever the
// status text changes.
class WatchedDisplay final : public StatusDisplay
{
public:
    WatchedDisplay(FakeForm &form, std::function<void(const QString &)> onText)
        : m_form(form)
        , m_onText(std::move(onText))
    { }

    qint64 progress(Gauge gauge) const override { return m_form.progress(gauge); }
    void setProgress(Gauge gauge, qint64 value) override { m_form.setProgress(gauge, value); }
    void setMaxValue(Gauge gauge, qint64 value) override { m_form.setMaxValue(gauge, value); }
    void setStatusText(const QString &text) override
    {
        if (text != m_form.statusText())
            m_onText(text);
        m_form.setStatusText(text);
    }
    std::chrono::milliseconds refreshInterval() const override { return m_form.refreshInterval(); }

private:
    FakeForm &m_form;
    std::function<void(const QString &)> m_onText;
};

// In the child: the stick mounted in a namespace of the child's own, or why not.
QString mountStick(TestStick &stick)
{
    const QString refused = enterOwnMountNamespace();
    return refused.isEmpty() ? stick.mount() : refused;
}

// Files on the stick, each name with its bytes.
using StickFiles = QMap<QString, QByteArray>;

QString writeFiles(const QString &root, const StickFiles &files)
{
    for (auto file = files.cbegin(); file != files.cend(); ++file) {
        const QString path = root + QLatin1Char('/') + file.key();
        if (!QDir().mkpath(QFileInfo(path).path()))
            return QStringLiteral("can't make the folder of ") + file.key();
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(*file) != file->size())
            return QStringLiteral("can't write %1: %2").arg(file.key(), out.errorString());
    }
    return {};
}

void addStickRows(const QList<TestStick::Kind> &kinds, const char *what,
                  const std::function<void(const QString &, TestStick::Kind)> &add)
{
    for (const TestStick::Kind kind : kinds)
        add(TestStick::nameOf(kind) + QStringLiteral(": ") + QString::fromUtf8(what), kind);
}

const QList<TestStick::Kind> kFoldingSticks
    = {TestStick::Kind::ExfatFuse, TestStick::Kind::FuseFat, TestStick::Kind::KernelVfat, TestStick::Kind::KernelExfat,
       TestStick::Kind::Ext4Casefold};

} // namespace

class StickJoinTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void anotherSpellingOfASourceIsRefused_data();
    void anotherSpellingOfASourceIsRefused();
    void namesThatDifferInCaseJoin_data();
    void namesThatDifferInCaseJoin();
    void pulledStickEndsInAnError_data();
    void pulledStickEndsInAnError();
    void onlyDetachableMediaAreWaitedFor_data();
    void onlyDetachableMediaAreWaitedFor();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

void StickJoinTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY2(m_dir->isValid(), qPrintable(m_dir->errorString()));
}

void StickJoinTest::cleanup()
{
    m_dir.reset();
}

void StickJoinTest::anotherSpellingOfASourceIsRefused_data()
{
    QTest::addColumn<TestStick::Kind>("kind");
    QTest::addColumn<StickFiles>("files");
    QTest::addColumn<QStringList>("sources");
    QTest::addColumn<QString>("destination");
    // The source the refusal names.
    QTest::addColumn<QString>("named");

    const QByteArray first = TestFiles::pattern(10, 1);
    const QByteArray second = TestFiles::pattern(300000, 2);
    const StickFiles join = {{QStringLiteral("JOIN.BIN"), second}};
    const StickFiles parts = {{QStringLiteral("a.bin"), first}, {QStringLiteral("PART.001"), second}};
    const StickFiles inFolder = {{QStringLiteral("Dir/JOIN.BIN"), second}};
    const auto add = [](const QString &row, TestStick::Kind kind, const StickFiles &files, const QStringList &sources,
                        const QString &destination, const QString &named) {
        QTest::newRow(qPrintable(row)) << kind << files << sources << destination << named;
    };
    addStickRows(kFoldingSticks, "destination in lower case", [&](const QString &row, TestStick::Kind kind) {
        add(row, kind, join, {QStringLiteral("JOIN.BIN")}, QStringLiteral("join.bin"), QStringLiteral("JOIN.BIN"));
    });
    addStickRows(kFoldingSticks, "second source in another case", [&](const QString &row, TestStick::Kind kind) {
        add(row, kind, parts, {QStringLiteral("a.bin"), QStringLiteral("part.001")}, QStringLiteral("PART.001"),
            QStringLiteral("part.001"));
    });
    addStickRows(kFoldingSticks, "folder in another case", [&](const QString &row, TestStick::Kind kind) {
        add(row, kind, inFolder, {QStringLiteral("Dir/JOIN.BIN")}, QStringLiteral("DIR/Join.bin"),
            QStringLiteral("Dir/JOIN.BIN"));
    });
}

void StickJoinTest::anotherSpellingOfASourceIsRefused()
{
    SKIP_JOINS_IN_A_CHILD_UNDER_TSAN();
    QFETCH(TestStick::Kind, kind);
    QFETCH(StickFiles, files);
    QFETCH(QStringList, sources);
    QFETCH(QString, destination);
    QFETCH(QString, named);

    FakeForm form;
    form.status = kBefore;
    const ChildReport report = inChild([&] {
        // Made in the child, so that it unmounts there.
        TestStick stick(kind, m_dir->path());
        const QString refused = mountStick(stick);
        if (!refused.isEmpty())
            return skipped(refused);
        const QString unwritten = writeFiles(stick.root(), files);
        if (!unwritten.isEmpty())
            return skipped(unwritten);
        for (const QString &source : sources)
            form.entries.append(stick.root() + QLatin1Char('/') + source);
        form.destination = stick.root() + QLatin1Char('/') + destination;
        ChildReport result = runVai(form);
        result.texts[QStringLiteral("root")] = stick.root();
        // What the stick holds now, and nothing else.
        for (auto file = files.cbegin(); file != files.cend(); ++file) {
            const bool kept = TestFiles::read(stick.root() + QLatin1Char('/') + file.key()) == *file;
            result.numbers[file.key()] = kept ? 1 : 0;
        }
        result.numbers[QStringLiteral("names")]
            = QDir(stick.root()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).size();
        return result;
    });
    if (!report.skipReason.isEmpty())
        QSKIP(qPrintable(TestStick::nameOf(kind) + QStringLiteral(" can't be had here: ") + report.skipReason));

    QCOMPARE(report.error, kSelfJoin.arg(report.texts.value(QStringLiteral("root")) + QLatin1Char('/') + named));
    for (auto file = files.cbegin(); file != files.cend(); ++file)
        QVERIFY2(report.numbers.value(file.key()) == 1, qPrintable(file.key() + QStringLiteral(" changed")));
    // No name was added beside them, under any spelling.
    QSet<QString> topNames;
    for (auto file = files.cbegin(); file != files.cend(); ++file)
        topNames.insert(file.key().section(QLatin1Char('/'), 0, 0));
    QCOMPARE(report.numbers.value(QStringLiteral("names")), qint64 {topNames.size()});
    QCOMPARE(report.messageBoxes, qint64 {0});
    QCOMPARE(report.status, kBefore);
}

void StickJoinTest::namesThatDifferInCaseJoin_data()
{
    QTest::addColumn<bool>("onStick");

    // fuse2fs is served, so the listings are read, and keeps case.
    QTest::newRow("ext4 through fuse2fs") << true;
    QTest::newRow("the test's own folder") << false;
}

void StickJoinTest::namesThatDifferInCaseJoin()
{
    SKIP_JOINS_IN_A_CHILD_UNDER_TSAN();
    QFETCH(bool, onStick);

    const QByteArray lower = TestFiles::pattern(70000, 1);
    const QByteArray upper = TestFiles::pattern(50000, 2);
    FakeForm form;
    const ChildReport report = inChild([&] {
        TestStick stick(TestStick::Kind::Fuse2fs, m_dir->path());
        QString root = m_dir->path();
        if (onStick) {
            const QString refused = mountStick(stick);
            if (!refused.isEmpty())
                return skipped(refused);
            root = stick.root();
        }
        // The destination is there before the run, as another spelling of
        // a source would be.
        const QString unwritten = writeFiles(root,
                                             {{QStringLiteral("Part.001"), lower},
                                              {QStringLiteral("PART.001"), upper},
                                              {QStringLiteral("part.001"), QByteArray("old")}});
        if (!unwritten.isEmpty())
            return skipped(unwritten);
        form.entries = {root + QStringLiteral("/Part.001"), root + QStringLiteral("/PART.001")};
        form.destination = root + QStringLiteral("/part.001");
        ChildReport result = runVai(form);
        result.numbers[QStringLiteral("joined")] = TestFiles::read(form.destination) == lower + upper ? 1 : 0;
        result.numbers[QStringLiteral("kept")]
            = TestFiles::read(form.entries.at(0)) == lower && TestFiles::read(form.entries.at(1)) == upper ? 1 : 0;
        return result;
    });
    if (!report.skipReason.isEmpty())
        QSKIP(qPrintable(QStringLiteral("fuse2fs can't be had here: ") + report.skipReason));

    QCOMPARE(report.error, kNoError);
    QCOMPARE(report.numbers.value(QStringLiteral("joined")), qint64 {1});
    QCOMPARE(report.numbers.value(QStringLiteral("kept")), qint64 {1});
    QCOMPARE(report.messageBoxes, qint64 {1});
}

void StickJoinTest::pulledStickEndsInAnError_data()
{
    QTest::addColumn<TestStick::Kind>("kind");
    // "pull" (a FUSE connection aborted, a kernel file system shut down) or
    // "kill" (the FUSE driver); at the second source's start, or at the start
    // of the wait for the device.
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("duringTheWait");

    const QString pull = QStringLiteral("pull");
    QTest::newRow("exfat-fuse: connection aborted mid-run") << TestStick::Kind::ExfatFuse << pull << false;
    QTest::newRow("exfat-fuse: driver killed mid-run") << TestStick::Kind::ExfatFuse << QStringLiteral("kill") << false;
    QTest::newRow("fusefat: connection aborted mid-run") << TestStick::Kind::FuseFat << pull << false;
    QTest::newRow("exfat-fuse: connection aborted during the wait") << TestStick::Kind::ExfatFuse << pull << true;
    QTest::newRow("fusefat: driver killed during the wait")
        << TestStick::Kind::FuseFat << QStringLiteral("kill") << true;
    // The kernel keeps the last bytes in the page cache and closes without
    // a word: only the wait finds out.
    QTest::newRow("ext4 on a loop device: shut down mid-run") << TestStick::Kind::Ext4 << pull << false;
    QTest::newRow("ext4 on a loop device: shut down during the wait") << TestStick::Kind::Ext4 << pull << true;
}

void StickJoinTest::pulledStickEndsInAnError()
{
    SKIP_JOINS_IN_A_CHILD_UNDER_TSAN();
    QFETCH(TestStick::Kind, kind);
    QFETCH(QString, how);
    QFETCH(bool, duringTheWait);

    // Sources on the machine's own disk, the destination on the stick.
    const QByteArray first = TestFiles::pattern(3 * kMiB, 1);
    const QByteArray second = TestFiles::pattern(3 * kMiB + 5, 2);
    FakeForm form;
    form.entries = {TestFiles::write(m_dir->path(), QStringLiteral("first.bin"), first),
                    TestFiles::write(m_dir->path(), QStringLiteral("second.bin"), second)};
    const ChildReport report = inChild([&] {
        // Made in the child, so that it unmounts there.
        TestStick stick(kind, m_dir->path());
        const QString refused = mountStick(stick);
        if (!refused.isEmpty())
            return skipped(refused);
        form.destination = stick.root() + QStringLiteral("/out.bin");

        QString pullFailed;
        bool pulled = false;
        const auto pullNow = [&] {
            if (pulled)
                return;
            pulled = true;
            pullFailed = how == QLatin1String("kill") ? stick.killDriver() : stick.pull();
        };
        int started = 0;
        form.onMaxValue = [&](Gauge gauge, qint64) {
            if (gauge == Gauge::Progressione && ++started == 2 && !duringTheWait)
                pullNow();
        };
        WatchedDisplay display(form, [&](const QString &text) {
            if (text == kFinishing && duringTheWait)
                pullNow();
        });
        ChildReport result = runJoinFollowingEveryReport(form, &display);
        if (!pullFailed.isEmpty())
            return skipped(QStringLiteral("can't pull the stick: ") + pullFailed);
        result.numbers[QStringLiteral("pulled")] = pulled ? 1 : 0;
        return result;
    });
    if (!report.skipReason.isEmpty())
        QSKIP(qPrintable(TestStick::nameOf(kind) + QStringLiteral(" can't be had here: ") + report.skipReason));

    QCOMPARE(report.numbers.value(QStringLiteral("pulled")), qint64 {1});
    QCOMPARE(report.error, QStringLiteral("Stream write error"));
    QVERIFY(report.status != kDone);
}

void StickJoinTest::onlyDetachableMediaAreWaitedFor_data()
{
    QTest::addColumn<bool>("onStick");
    QTest::addColumn<TestStick::Kind>("kind");

    QTest::newRow("the machine's own disk") << false << TestStick::Kind::Ext4;
    QTest::newRow("exfat-fuse") << true << TestStick::Kind::ExfatFuse;
    QTest::newRow("fusefat") << true << TestStick::Kind::FuseFat;
    QTest::newRow("ext4 on a loop device") << true << TestStick::Kind::Ext4;
}

void StickJoinTest::onlyDetachableMediaAreWaitedFor()
{
    SKIP_JOINS_IN_A_CHILD_UNDER_TSAN();
    QFETCH(bool, onStick);
    QFETCH(TestStick::Kind, kind);

    const QByteArray first = TestFiles::pattern(2 * kMiB + 3, 1);
    const QByteArray second = TestFiles::pattern(700000, 2);
    FakeForm form;
    form.entries = {TestFiles::write(m_dir->path(), QStringLiteral("first.bin"), first),
                    TestFiles::write(m_dir->path(), QStringLiteral("second.bin"), second)};
    const ChildReport report = inChild([&] {
        TestStick stick(kind, m_dir->path());
        QString root = m_dir->path();
        if (onStick) {
            const QString refused = mountStick(stick);
            if (!refused.isEmpty())
                return skipped(refused);
            root = stick.root();
        } else {
            const int fd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            const bool detachable = StorageMedium::isDetachable(fd);
            ::close(fd);
            if (detachable)
                return skipped(QStringLiteral("the test's folder lies on a detachable medium"));
        }
        form.destination = root + QStringLiteral("/out.bin");
        ChildReport result = runVai(form);
        result.numbers[QStringLiteral("joined")] = TestFiles::read(form.destination) == first + second ? 1 : 0;
        result.texts[QStringLiteral("log")] = form.log.join(QLatin1Char('\n'));
        return result;
    });
    if (!report.skipReason.isEmpty())
        QSKIP(qPrintable(TestStick::nameOf(kind) + QStringLiteral(" can't be had here: ") + report.skipReason));

    QCOMPARE(report.error, kNoError);
    QCOMPARE(report.numbers.value(QStringLiteral("joined")), qint64 {1});
    const QStringList log = report.texts.value(QStringLiteral("log")).split(QLatin1Char('\n'));
    const qsizetype waited = log.indexOf(QStringLiteral("status: ") + kFinishing);
    if (!onStick) {
        QCOMPARE(waited, qsizetype {-1});
        return;
    }
    // Last, after every byte was shown and before the completion.
    QVERIFY2(waited > 0, qPrintable(log.join(QLatin1Char('\n'))));
    QCOMPARE(log.at(waited - 1), QStringLiteral("status: ") + kWorking);
    QVERIFY(log.indexOf(QStringLiteral("status: ") + kDone) > waited);
    QCOMPARE(report.totalText, QStringLiteral("100%"));
}

QTEST_GUILESS_MAIN(StickJoinTest)

#include "StickJoinTest.moc"
