// The join's checks: what it refuses before it writes a byte, with which
// message, and that a refusal leaves the destination as it was and tells
// nothing.

#include "CommandErrors.h"
#include "ForeignLock.h"
#include "Join.h"
#include "RecordingObserver.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <climits>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// How the destination looked before a run, to compare with after it.
struct DestinationSnapshot
{
    bool exists = false;
    bool isFile = false;
    QByteArray bytes;

    static DestinationSnapshot of(const QString &path)
    {
        const QFileInfo info(path);
        DestinationSnapshot shot;
        // exists follows links and calls a dangling one missing, so the link itself is asked for
        // too. Otherwise a link left behind would look like no destination at all.
        shot.exists = info.exists() || info.isSymLink();
        shot.isFile = info.isFile();
        // Bytes are read from regular files alone, as reading a FIFO would wait for a writer.
        if (shot.isFile)
            shot.bytes = TestFiles::read(path);
        return shot;
    }
    bool operator==(const DestinationSnapshot &other) const = default;
};

QByteArray describe(const DestinationSnapshot &shot)
{
    if (!shot.exists)
        return "missing";
    if (!shot.isFile)
        return "present, not a regular file";
    return "file of " + QByteArray::number(shot.bytes.size()) + " bytes, starting " + shot.bytes.left(16).toHex();
}

// Joins `sources` into `destination` and checks that the join stops with
// `message`, having told nothing, and leaves the destination as it was: an
// existing destination keeps its bytes, one the join made is gone again.
void verifyRefused(const QStringList &sources, const QString &destination, const QString &message)
{
    // Taken before the run, since afterwards nothing could tell an old file from one that the join
    // left behind.
    const DestinationSnapshot before = DestinationSnapshot::of(destination);

    RecordingObserver observer;
    // errorOf turns the outcome into a text, so the wording is checked together with the fact that
    // the join stopped.
    QCOMPARE(errorOf([&] { joinFiles(sources, destination, observer); }), message);

    const DestinationSnapshot after = DestinationSnapshot::of(destination);
    QVERIFY2(after == before, describe(after).constData());
    // Compared with an empty list: a refusal has to come before the first progress report.
    QCOMPARE(observer.reports, QList<JoinReport>());
}

bool makeFifo(const QString &path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

enum class BadDestination { Folder, InMissingFolder, ThroughRegularFile, Fifo, WriteLocked, ReadLocked };
enum class BadSource { Missing, Folder, Fifo, ThroughRegularFile, NameTooLong, WriteLocked, EmptyName };
// Ways to name one and the same file. Comparing the texts would catch the first and miss the
// others, so each has to be recognised by the file it leads to.
enum class Spelling { SamePath, DotSegment, DotDotSegment, HardLink, SymbolicLink, RelativeName };

} // namespace

Q_DECLARE_METATYPE(BadDestination)
Q_DECLARE_METATYPE(BadSource)
Q_DECLARE_METATYPE(Spelling)

class JoinChecksTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void destinationCannotBeCreated_data();
    void destinationCannotBeCreated();
    void sourceCannotBeOpened_data();
    void sourceCannotBeOpened();
    void sourceIsTheDestination_data();
    void sourceIsTheDestination();
    void firstFailingSourceIsReported_data();
    void firstFailingSourceIsReported();
    void sourceSharedWithAnotherReaderIsJoined();

private:
    // Puts the name into the row's folder and makes nothing, which is why it also serves for files
    // that must be missing.
    QString path(const QString &name) const { return m_dir->filePath(name); }
    // Writes a file and returns its path. The seed sets both length and content: seed 1 gives 1007
    // bytes and seed 2 gives 1014, so sources that were swapped or cut short would show.
    QString source(const QString &name, int seed);

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_startFolder;
};

void JoinChecksTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY2(m_dir->isValid(), qPrintable(m_dir->errorString()));
    m_startFolder = QDir::currentPath();
}

void JoinChecksTest::cleanup()
{
    // The test with a relative name moves into the folder that is about to be deleted. Going back
    // here works for failed rows too, since cleanup runs after those as well.
    QDir::setCurrent(m_startFolder);
    m_dir.reset();
}

QString JoinChecksTest::source(const QString &name, int seed)
{
    return TestFiles::write(m_dir->path(), name, TestFiles::pattern(1000 + seed * 7, seed));
}

void JoinChecksTest::destinationCannotBeCreated_data()
{
    QTest::addColumn<BadDestination>("kind");

    QTest::newRow("a folder") << BadDestination::Folder;
    QTest::newRow("in a missing folder") << BadDestination::InMissingFolder;
    QTest::newRow("through a regular file") << BadDestination::ThroughRegularFile;
    QTest::newRow("a FIFO") << BadDestination::Fifo;
    QTest::newRow("write-locked by another open") << BadDestination::WriteLocked;
    QTest::newRow("read-locked by another open") << BadDestination::ReadLocked;
}

// Holds promise 6.
void JoinChecksTest::destinationCannotBeCreated()
{
    QFETCH(BadDestination, kind);

    const QStringList sources = {source(u"a.txt"_s, 1), source(u"b.txt"_s, 2)};
    // Kept because one of the kinds builds the destination's path through the first source, and a
    // refusal must leave the sources alone too.
    const QByteArray sourceBytes = TestFiles::read(sources[0]) + TestFiles::read(sources[1]);
    QString destination;
    // Declared outside the switch so that the lock lasts through the join. Inside a case it would
    // be let go before the run it is meant to disturb.
    std::unique_ptr<ForeignLock> lock;
    switch (kind) {
    case BadDestination::Folder:
        destination = path(u"folder"_s);
        QVERIFY(QDir(m_dir->path()).mkdir(u"folder"_s));
        break;
    case BadDestination::InMissingFolder:
        destination = path(u"missing/out.txt"_s);
        break;
    case BadDestination::ThroughRegularFile:
        // The path treats a.txt as a folder, so it can't be opened, though the part before the
        // last slash exists.
        destination = sources[0] + u"/out.txt"_s;
        break;
    case BadDestination::Fifo:
        destination = path(u"fifo"_s);
        QVERIFY(makeFifo(destination));
        break;
    case BadDestination::WriteLocked:
    case BadDestination::ReadLocked:
        destination = TestFiles::write(m_dir->path(), u"out.txt"_s, "kept as it was");
        // The second argument picks a write lock, or a read lock when false. Both must stop the
        // join: a file that someone else is reading can't be overwritten either.
        lock = std::make_unique<ForeignLock>(destination, kind == BadDestination::WriteLocked);
        // Without this check a lock that was not obtained would show up as a join that wrongly
        // went ahead.
        QVERIFY(lock->locked());
        break;
    }

    verifyRefused(sources, destination, u"Cannot create file "_s + destination);
    // A check that fails in verifyRefused returns from that helper alone, so the test has to stop
    // itself here.
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(TestFiles::read(sources[0]) + TestFiles::read(sources[1]), sourceBytes);
}

void JoinChecksTest::sourceCannotBeOpened_data()
{
    QTest::addColumn<BadSource>("kind");
    // The index at which the bad entry replaces a good one. Later positions show that sources
    // which opened well before it don't let the join start writing.
    QTest::addColumn<int>("position");
    QTest::addColumn<bool>("destinationExists");

    const struct
    {
        const char *name;
        BadSource kind;
        int position;
    } cases[] = {
        {"two sources, first missing", BadSource::Missing, 0},
        {"three sources, second missing", BadSource::Missing, 1},
        {"three sources, last missing", BadSource::Missing, 2},
        {"a folder", BadSource::Folder, 1},
        {"a FIFO", BadSource::Fifo, 1},
        {"a path through a regular file", BadSource::ThroughRegularFile, 1},
        {"a name longer than NAME_MAX", BadSource::NameTooLong, 1},
        {"write-locked by another open", BadSource::WriteLocked, 1},
        {"an empty entry", BadSource::EmptyName, 1},
    };
    for (const auto &c : cases) {
        // Each case runs twice, 18 rows in all. An existing destination must keep its bytes, and
        // one that was not there must not be there afterwards.
        for (const bool exists : {true, false}) {
            QTest::addRow("%s, destination %s", c.name, exists ? "exists" : "new") << c.kind << c.position << exists;
        }
    }
}

// Holds promise 2.
void JoinChecksTest::sourceCannotBeOpened()
{
    QFETCH(BadSource, kind);
    QFETCH(int, position);
    QFETCH(bool, destinationExists);

    QStringList sources = {source(u"a.txt"_s, 1), source(u"b.txt"_s, 2), source(u"c.txt"_s, 3)};
    // Position 0 works on a list of two, the other positions on three.
    if (position == 0)
        sources.removeLast();
    QString bad;
    std::unique_ptr<ForeignLock> lock;
    switch (kind) {
    case BadSource::Missing:
        bad = path(u"missing.txt"_s);
        break;
    case BadSource::Folder:
        bad = path(u"folder"_s);
        QVERIFY(QDir(m_dir->path()).mkdir(u"folder"_s));
        break;
    case BadSource::Fifo:
        // Opening it to read would wait for a writer: the run must not.
        bad = path(u"fifo"_s);
        // Nobody opens the other end, so a plain blocking open for reading would hang the whole
        // test.
        QVERIFY(makeFifo(bad));
        break;
    case BadSource::ThroughRegularFile:
        bad = sources[0] + u"/x"_s;
        break;
    case BadSource::NameTooLong:
        // One character past the longest name allowed, so the open fails for the name and not
        // because the file is missing.
        bad = path(QString(NAME_MAX + 1, u'a'));
        break;
    case BadSource::WriteLocked:
        // The file is a good source in every other way, so the lock alone can be the reason for
        // the refusal.
        bad = source(u"locked.txt"_s, 4);
        lock = std::make_unique<ForeignLock>(bad, true);
        QVERIFY(lock->locked());
        break;
    case BadSource::EmptyName:
        break;
    }
    // The other entries stay good, which leaves this one as the only cause, and the message has to
    // name it.
    sources[position] = bad;

    const QString destination = path(u"out.txt"_s);
    if (destinationExists)
        TestFiles::write(m_dir->path(), u"out.txt"_s, TestFiles::pattern(5000, 9));

    verifyRefused(sources, destination, u"Cannot open file "_s + bad);
}

void JoinChecksTest::sourceIsTheDestination_data()
{
    QTest::addColumn<Spelling>("spelling");
    QTest::addColumn<int>("position");
    QTest::addColumn<bool>("destinationExists");

    const struct
    {
        const char *name;
        Spelling spelling;
        // False for the hard link alone: link needs a file to point at, while a symbolic link may
        // be made before its target exists.
        bool canBeNew;
    } cases[] = {
        {"same path", Spelling::SamePath, true},
        {"folder/./name", Spelling::DotSegment, true},
        {"folder/../folder/name", Spelling::DotDotSegment, true},
        {"a hard link to it", Spelling::HardLink, false},
        {"a symbolic link to it", Spelling::SymbolicLink, true},
        {"its name relative to the current folder", Spelling::RelativeName, true},
    };
    // Three rows for each spelling and two for the hard link, 17 in all.
    for (const auto &c : cases) {
        QTest::addRow("%s, only source, destination exists", c.name) << c.spelling << 0 << true;
        QTest::addRow("%s, second of three, destination exists", c.name) << c.spelling << 1 << true;
        if (c.canBeNew)
            QTest::addRow("%s, second of three, destination new", c.name) << c.spelling << 1 << false;
    }
}

// Holds promise 3.
void JoinChecksTest::sourceIsTheDestination()
{
    QFETCH(Spelling, spelling);
    QFETCH(int, position);
    QFETCH(bool, destinationExists);

    QVERIFY(QDir(m_dir->path()).mkdir(u"sub"_s));
    const QString destination = path(u"sub/out.txt"_s);
    if (destinationExists)
        TestFiles::write(path(u"sub"_s), u"out.txt"_s, TestFiles::pattern(4321, 5));

    QString listed;
    switch (spelling) {
    case Spelling::SamePath:
        listed = destination;
        break;
    case Spelling::DotSegment:
        listed = path(u"sub/./out.txt"_s);
        break;
    case Spelling::DotDotSegment:
        listed = path(u"sub/../sub/out.txt"_s);
        break;
    case Spelling::HardLink:
        listed = path(u"hard.txt"_s);
        // link takes the existing file first and the new name second. Both then lead to one inode,
        // and neither path gives that away.
        QVERIFY(::link(QFile::encodeName(destination).constData(), QFile::encodeName(listed).constData()) == 0);
        break;
    case Spelling::SymbolicLink:
        listed = path(u"soft.txt"_s);
        // With a new destination the link dangles at first and leads to a file only once the
        // destination has been made, so a look at the sources before that would find nothing to
        // compare.
        QVERIFY(QFile::link(destination, listed));
        break;
    case Spelling::RelativeName:
        // Makes the bare name out.txt lead to the destination, whose own path is absolute. cleanup
        // goes back.
        QVERIFY(QDir::setCurrent(path(u"sub"_s)));
        listed = u"out.txt"_s;
        break;
    }
    QStringList sources = {listed};
    if (position > 0)
        sources = {source(u"a.txt"_s, 1), listed, source(u"c.txt"_s, 3)};

    // The message ends with the entry as it was listed, not with the destination's path, so the
    // user can find it in the list.
    verifyRefused(sources, destination, u"Il file di destinazione è anche uno dei file da concatenare: "_s + listed);
}

void JoinChecksTest::firstFailingSourceIsReported_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("missingAt");
    QTest::addColumn<int>("destinationAt");

    QTest::newRow("missing source listed before the destination") << 2 << 0 << 1;
    QTest::newRow("destination listed before a missing source") << 2 << 1 << 0;
    // Long lists are measured by two threads, which meet the two far apart.
    QTest::newRow("of 300, missing near the start, destination near the end") << 300 << 3 << 290;
    QTest::newRow("of 300, destination near the start, missing near the end") << 300 << 290 << 3;
    QTest::newRow("of 300, both in the middle, missing first") << 300 << 150 << 151;
    // Where one thread's first share of the list ends and the other's
    // begins: the later one in the list is met first.
    QTest::newRow("of 300, missing at 63, destination at 64") << 300 << 63 << 64;
    // The same border the other way round: the destination is now at 63, so its message has to win
    // over the missing file at 64.
    QTest::newRow("of 300, destination at 63, missing at 64") << 300 << 64 << 63;
}

// Holds promise 2.
void JoinChecksTest::firstFailingSourceIsReported()
{
    QFETCH(int, length);
    QFETCH(int, missingAt);
    QFETCH(int, destinationAt);

    const QString destination = TestFiles::write(m_dir->path(), u"out.txt"_s, "old");
    const QString missing = path(u"missing.txt"_s);
    const QString good = source(u"good.txt"_s, 1);
    // One good file fills the list, which is allowed: a source may be listed more than once. The
    // two bad entries then replace two of the copies.
    QStringList sources(length, good);
    sources[missingAt] = missing;
    sources[destinationAt] = destination;
    const auto openDescriptors
        = [] { return QDir(u"/proc/self/fd"_s).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(); };
    // Counted before the join, so descriptors the process already had open cancel out in the
    // comparison.
    const qsizetype openBefore = openDescriptors();

    RecordingObserver observer;
    // The smaller index decides which message is due, whichever failure was met first in time.
    // With 3 and 290 it is the missing file, with 290 and 3 the destination.
    QCOMPARE(errorOf([&] { joinFiles(sources, destination, observer); }),
             missingAt < destinationAt
                 ? u"Cannot open file "_s + missing
                 : u"Il file di destinazione è anche uno dei file da concatenare: "_s + destination);
    QCOMPARE(TestFiles::read(destination), QByteArray("old"));
    // Every source the pass opened, on either thread, is closed again.
    QCOMPARE(openDescriptors(), openBefore);
}

void JoinChecksTest::sourceSharedWithAnotherReaderIsJoined()
{
    const QString shared = source(u"shared.txt"_s, 1);
    const QString other = source(u"other.txt"_s, 2);
    // False asks for a read lock, which others can share. A write lock on a source is refused in
    // sourceCannotBeOpened, and a read lock on the destination in destinationCannotBeCreated.
    ForeignLock reader(shared, false);
    QVERIFY(reader.locked());

    const QString destination = path(u"out.txt"_s);
    RecordingObserver observer;

    // The file is listed twice, so the join must also get along with its own other use of it,
    // besides the reader's lock.
    QCOMPARE(errorOf([&] { joinFiles({shared, other, shared}, destination, observer); }), kNoError);
    // The bytes must follow the list's order, repeats included: 1007 + 1014 + 1007 = 3028 bytes.
    QCOMPARE(TestFiles::read(destination), TestFiles::read(shared) + TestFiles::read(other) + TestFiles::read(shared));
}

QTEST_GUILESS_MAIN(JoinChecksTest)

#include "JoinChecksTest.moc"
