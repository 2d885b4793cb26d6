// The join on sticks: FAT and exFAT through their FUSE drivers and the
// kernel's own file systems, ext4 through FUSE and on a loop device. A
// destination that is a source under another spelling is refused with the
// source intact; a stick pulled during the join, or while it waits for the
// device, ends in an error; only a detachable medium is waited for.
//
// Each case runs in a forked child with a mount namespace of its own, where
// the stick is mounted; a machine that allows no such namespace, or lacks a
// driver or a kernel file system, skips the case and says why.

#include "ChildRun.h"
#include "JoinConstants.h"
#include "RecordingObserver.h"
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

// Test rows carry this type through QVariant, which addColumn and QFETCH rely on. The macro has to
// stand outside every namespace, so it comes before the unnamed one below.
Q_DECLARE_METATYPE(TestStick::Kind)

namespace {

// The refusal is compared as a whole string, so this wording must match the join's own exactly. %1
// takes the source's full path as spelled in the source list, not the destination's.
const QString kSelfJoin = QStringLiteral("Il file di destinazione è anche uno dei file da concatenare: %1");

// Files on the stick, each name with its bytes.
using StickFiles = QMap<QString, QByteArray>;

// Returns an empty string when every file was written, otherwise the reason. It stops at the first
// failure and leaves the earlier files in place; callers turn the reason into a skip.
QString writeFiles(const QString &root, const StickFiles &files)
{
    // QMap walks its keys in order, "PART.001" before "Part.001" before "part.001". On a stick
    // that folds case such keys would be one file, each overwriting the last, so only a
    // case-keeping file system may be given them together.
    for (auto file = files.cbegin(); file != files.cend(); ++file) {
        const QString path = root + QLatin1Char('/') + file.key();
        // A key may hold a folder: "Dir/JOIN.BIN" needs root/Dir first. For a plain "JOIN.BIN" the
        // parent is the root itself, and mkpath succeeds on a folder that exists.
        if (!QDir().mkpath(QFileInfo(path).path()))
            return QStringLiteral("can't make the folder of ") + file.key();
        // Going out of scope at the end of each turn flushes and closes the file, so the join
        // started later reads it from the file system and not from a buffer here.
        QFile out(path);
        // A short write counts as a failure too: write() returns the bytes taken, or -1.
        if (!out.open(QIODevice::WriteOnly) || out.write(*file) != file->size())
            return QStringLiteral("can't write %1: %2").arg(file.key(), out.errorString());
    }
    return {};
}

// Calls add once for each kind, at once and in list order, so callers may pass lambdas that
// capture their locals by reference. The kind's name leads the row name, which keeps rows of
// different kinds apart.
void addStickRows(const QList<TestStick::Kind> &kinds, const char *what,
                  const std::function<void(const QString &, TestStick::Kind)> &add)
{
    for (const TestStick::Kind kind : kinds)
        add(TestStick::nameOf(kind) + QStringLiteral(": ") + QString::fromUtf8(what), kind);
}

// The kinds on which two spellings that differ only in case are expected to reach one file.
// Fuse2fs must stay out: namesThatDifferInCaseJoin depends on it keeping such names apart.
const QList<TestStick::Kind> kFoldingSticks
    = {TestStick::Kind::ExfatFuse, TestStick::Kind::FuseFat, TestStick::Kind::KernelVfat, TestStick::Kind::KernelExfat,
       TestStick::Kind::Ext4Casefold};

} // namespace

// Qt Test calls each _data slot to build the rows, then init, the test and cleanup for every row.
// The tests share one pattern: a lambda given to inChild mounts, joins and measures, and the
// parent judges the ChildReport it brings back.
class JoinSticksTest final : public QObject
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
    // Made anew for each row, before the child is forked, so parent and child know it by the same
    // path.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void JoinSticksTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY2(m_dir->isValid(), qPrintable(m_dir->errorString()));
}

void JoinSticksTest::cleanup()
{
    // Deletes the folder with all it holds. By now inChild has returned, and the stick mounted
    // below this folder lived only inside the lambda given to it.
    m_dir.reset();
}

void JoinSticksTest::anotherSpellingOfASourceIsRefused_data()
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
    // The values are streamed in the order the columns were declared, and their types must match
    // the columns'. A new column needs its place here as well.
    const auto add = [](const QString &row, TestStick::Kind kind, const StickFiles &files, const QStringList &sources,
                        const QString &destination, const QString &named) {
        QTest::newRow(qPrintable(row)) << kind << files << sources << destination << named;
    };
    addStickRows(kFoldingSticks, "destination in lower case", [&](const QString &row, TestStick::Kind kind) {
        // As strings the two paths differ, so comparing path text would miss that both lead to one
        // file.
        add(row, kind, join, {QStringLiteral("JOIN.BIN")}, QStringLiteral("join.bin"), QStringLiteral("JOIN.BIN"));
    });
    addStickRows(kFoldingSticks, "second source in another case", [&](const QString &row, TestStick::Kind kind) {
        // Here the source list has the odd spelling and the destination the name as stored. The
        // refusal must name "part.001", as the caller gave it. Being second, it also shows that
        // the check goes past the first source.
        add(row, kind, parts, {QStringLiteral("a.bin"), QStringLiteral("part.001")}, QStringLiteral("PART.001"),
            QStringLiteral("part.001"));
    });
    addStickRows(kFoldingSticks, "folder in another case", [&](const QString &row, TestStick::Kind kind) {
        // Folder and file name both differ in case, so folding the last part of the path alone
        // would not find the match.
        add(row, kind, inFolder, {QStringLiteral("Dir/JOIN.BIN")}, QStringLiteral("DIR/Join.bin"),
            QStringLiteral("Dir/JOIN.BIN"));
    });
}

// Holds promise 3.
void JoinSticksTest::anotherSpellingOfASourceIsRefused()
{
    QFETCH(TestStick::Kind, kind);
    QFETCH(StickFiles, files);
    QFETCH(QStringList, sources);
    QFETCH(QString, destination);
    QFETCH(QString, named);

    // The child works on its own copy of the captured variables, and what it changes there never
    // reaches the parent. Whatever is to be checked has to travel in the report, and the QtTest
    // checks stay outside the lambda.
    const ChildReport report = inChild([&] {
        // Made in the child, so that it unmounts there.
        TestStick stick(kind, m_dir->path());
        const QString refused = stick.mountInOwnNamespace();
        if (!refused.isEmpty())
            return skipped(refused);
        const QString unwritten = writeFiles(stick.root(), files);
        if (!unwritten.isEmpty())
            return skipped(unwritten);
        QStringList paths;
        for (const QString &source : sources)
            paths.append(stick.root() + QLatin1Char('/') + source);
        RecordingObserver observer;
        ChildReport result = runJoin(paths, stick.root() + QLatin1Char('/') + destination, observer);
        // The parent needs the root to build the expected message, and the stick object exists
        // only in the child.
        result.texts[QStringLiteral("root")] = stick.root();
        // What the stick holds now, and nothing else.
        for (auto file = files.cbegin(); file != files.cend(); ++file) {
            // Read here because the mount is visible only in the child's namespace.
            const bool kept = TestFiles::read(stick.root() + QLatin1Char('/') + file.key()) == *file;
            // File names share this map with the key "names" set below, so no test file may be
            // called that.
            result.numbers[file.key()] = kept ? 1 : 0;
        }
        // Counts the top level only: a folder counts as one, whatever lies in it.
        result.numbers[QStringLiteral("names")]
            = QDir(stick.root()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).size();
        return result;
    });
    // Has to come before the checks, since a skipped run brings back no results to compare.
    if (!report.skipReason.isEmpty())
        QSKIP(qPrintable(TestStick::nameOf(kind) + QStringLiteral(" can't be had here: ") + report.skipReason));

    QCOMPARE(report.error, kSelfJoin.arg(report.texts.value(QStringLiteral("root")) + QLatin1Char('/') + named));
    // A missing key reads as 0, so a file the child never looked at fails here instead of passing.
    for (auto file = files.cbegin(); file != files.cend(); ++file)
        QVERIFY2(report.numbers.value(file.key()) == 1, qPrintable(file.key() + QStringLiteral(" changed")));
    // No name was added beside them, under any spelling.
    QSet<QString> topNames;
    // Keeps the part before the first slash: "Dir/JOIN.BIN" gives "Dir", "a.bin" stays as it is.
    // The set counts a folder once however many files it holds.
    for (auto file = files.cbegin(); file != files.cend(); ++file)
        topNames.insert(file.key().section(QLatin1Char('/'), 0, 0));
    // The rows with "a.bin" and "PART.001" expect 2, the others 1.
    QCOMPARE(report.numbers.value(QStringLiteral("names")), qint64 {topNames.size()});
    // Refused before the total: nothing told.
    QCOMPARE(report.reports, QList<JoinReport>());
}

void JoinSticksTest::namesThatDifferInCaseJoin_data()
{
    QTest::addColumn<bool>("onStick");

    // fuse2fs is served, so the listings are read, and keeps case.
    QTest::newRow("ext4 through fuse2fs") << true;
    QTest::newRow("the test's own folder") << false;
}

void JoinSticksTest::namesThatDifferInCaseJoin()
{
    QFETCH(bool, onStick);

    const QByteArray lower = TestFiles::pattern(70000, 1);
    const QByteArray upper = TestFiles::pattern(50000, 2);
    const ChildReport report = inChild([&] {
        // Constructed for both rows but mounted only when the row asks for it; otherwise the root
        // stays the test's own folder.
        TestStick stick(TestStick::Kind::Fuse2fs, m_dir->path());
        QString root = m_dir->path();
        if (onStick) {
            const QString refused = stick.mountInOwnNamespace();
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
        const QStringList sources = {root + QStringLiteral("/Part.001"), root + QStringLiteral("/PART.001")};
        const QString destination = root + QStringLiteral("/part.001");
        RecordingObserver observer;
        ChildReport result = runJoin(sources, destination, observer);
        // Compares the whole content, so leftovers of "old" or a wrong order of the sources would
        // fail.
        result.numbers[QStringLiteral("joined")] = TestFiles::read(destination) == lower + upper ? 1 : 0;
        // Intact sources show that the output went to a third file and not into one of them.
        result.numbers[QStringLiteral("kept")]
            = TestFiles::read(sources.at(0)) == lower && TestFiles::read(sources.at(1)) == upper ? 1 : 0;
        return result;
    });
    if (!report.skipReason.isEmpty())
        QSKIP(qPrintable(QStringLiteral("fuse2fs can't be had here: ") + report.skipReason));

    QCOMPARE(report.error, kNoError);
    QCOMPARE(report.numbers.value(QStringLiteral("joined")), qint64 {1});
    QCOMPARE(report.numbers.value(QStringLiteral("kept")), qint64 {1});
    QCOMPARE(RecordingObserver::bytesTold(report.reports), qint64 {lower.size() + upper.size()});
}

void JoinSticksTest::pulledStickEndsInAnError_data()
{
    QTest::addColumn<TestStick::Kind>("kind");
    // "pull" (a FUSE connection aborted, a kernel file system shut down) or
    // "kill" (the FUSE driver); at the second source's start, or as the join
    // tells that it waits for the device.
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

// Holds promise 9.
void JoinSticksTest::pulledStickEndsInAnError()
{
    QFETCH(TestStick::Kind, kind);
    QFETCH(QString, how);
    QFETCH(bool, duringTheWait);

    // Sources on the machine's own disk, the destination on the stick.
    const QByteArray first = TestFiles::pattern(3 * kMiB, 1);
    // The two sources differ in content and length, so neither can stand in for the other.
    const QByteArray second = TestFiles::pattern(3 * kMiB + 5, 2);
    const QStringList sources = {TestFiles::write(m_dir->path(), QStringLiteral("first.bin"), first),
                                 TestFiles::write(m_dir->path(), QStringLiteral("second.bin"), second)};
    const ChildReport report = inChild([&] {
        // Made in the child, so that it unmounts there.
        TestStick stick(kind, m_dir->path());
        const QString refused = stick.mountInOwnNamespace();
        if (!refused.isEmpty())
            return skipped(refused);

        QString pullFailed;
        bool pulled = false;
        // Pulls at most once, however many reports match. The flag is set before the attempt, so a
        // failed one isn't repeated; its reason is kept for after the join.
        const auto pullNow = [&] {
            if (pulled)
                return;
            pulled = true;
            pullFailed = how == QLatin1String("kill") ? stick.killDriver() : stick.pull();
        };
        int started = 0;
        RecordingObserver observer;
        observer.onReport = [&](const JoinReport &told) {
            // The order of the conditions matters: only a SourceStarted report raises the count.
            // It is 1 at first.bin and 2 at second.bin, where the pull happens, inside the join's
            // own call to the observer.
            if (told.kind == JoinReport::Kind::SourceStarted && ++started == 2 && !duringTheWait)
                pullNow();
            if (told.kind == JoinReport::Kind::WaitingForDevice && duringTheWait)
                pullNow();
        };
        ChildReport result = runJoin(sources, stick.root() + QStringLiteral("/out.bin"), observer);
        // Can be asked only now, because the pull happens while runJoin is running.
        if (!pullFailed.isEmpty())
            return skipped(QStringLiteral("can't pull the stick: ") + pullFailed);
        result.numbers[QStringLiteral("pulled")] = pulled ? 1 : 0;
        return result;
    });
    if (!report.skipReason.isEmpty())
        QSKIP(qPrintable(TestStick::nameOf(kind) + QStringLiteral(" can't be had here: ") + report.skipReason));

    // Proves that the awaited moment came. If the join never told that it waits, the flag stays 0
    // and the row fails here, whatever error was returned.
    QCOMPARE(report.numbers.value(QStringLiteral("pulled")), qint64 {1});
    // An error, so never a completion.
    QCOMPARE(report.error, QStringLiteral("Stream write error"));
}

void JoinSticksTest::onlyDetachableMediaAreWaitedFor_data()
{
    QTest::addColumn<bool>("onStick");
    QTest::addColumn<TestStick::Kind>("kind");

    // The kind only fills its column here: with onStick false the stick is never mounted.
    QTest::newRow("the machine's own disk") << false << TestStick::Kind::Ext4;
    QTest::newRow("exfat-fuse") << true << TestStick::Kind::ExfatFuse;
    QTest::newRow("fusefat") << true << TestStick::Kind::FuseFat;
    QTest::newRow("ext4 on a loop device") << true << TestStick::Kind::Ext4;
}

// Holds promise 9.
void JoinSticksTest::onlyDetachableMediaAreWaitedFor()
{
    QFETCH(bool, onStick);
    QFETCH(TestStick::Kind, kind);

    const QByteArray first = TestFiles::pattern(2 * kMiB + 3, 1);
    const QByteArray second = TestFiles::pattern(700000, 2);
    const QStringList sources = {TestFiles::write(m_dir->path(), QStringLiteral("first.bin"), first),
                                 TestFiles::write(m_dir->path(), QStringLiteral("second.bin"), second)};
    const ChildReport report = inChild([&] {
        TestStick stick(kind, m_dir->path());
        QString root = m_dir->path();
        if (onStick) {
            const QString refused = stick.mountInOwnNamespace();
            if (!refused.isEmpty())
                return skipped(refused);
            root = stick.root();
        } else {
            // The folder that will hold the destination is asked about through a descriptor, which
            // is closed again before the join starts.
            const int fd = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            const bool detachable = StorageMedium::isDetachable(fd);
            ::close(fd);
            // This row expects no wait, which would be the wrong expectation if the temporary
            // folder itself lay on a detachable medium.
            if (detachable)
                return skipped(QStringLiteral("the test's folder lies on a detachable medium"));
        }
        const QString destination = root + QStringLiteral("/out.bin");
        RecordingObserver observer;
        ChildReport result = runJoin(sources, destination, observer);
        result.numbers[QStringLiteral("joined")] = TestFiles::read(destination) == first + second ? 1 : 0;
        return result;
    });
    if (!report.skipReason.isEmpty())
        QSKIP(qPrintable(TestStick::nameOf(kind) + QStringLiteral(" can't be had here: ") + report.skipReason));

    QCOMPARE(report.error, kNoError);
    QCOMPARE(report.numbers.value(QStringLiteral("joined")), qint64 {1});
    const QList<JoinReport> &reports = report.reports;
    // An empty list means the reports came in order; otherwise the failure message shows one fault
    // per line.
    QVERIFY2(RecordingObserver::orderFaults(reports).isEmpty(),
             qPrintable(RecordingObserver::orderFaults(reports).join(QLatin1Char('\n'))));
    // Told once, last, after every byte (orderFaults keeps it last).
    QCOMPARE(RecordingObserver::waited(reports), onStick);
    QCOMPARE(RecordingObserver::bytesTold(reports), qint64 {first.size() + second.size()});
    // Both sums are held to the sizes of the sources, so the total announced and the bytes told
    // must agree with each other too.
    QCOMPARE(RecordingObserver::total(reports), qint64 {first.size() + second.size()});
}

// Runs the tests with a QCoreApplication, so no display is needed. The .moc include after it is
// required because a Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(JoinSticksTest)

#include "JoinSticksTest.moc"
