// Lookups made from a held folder must answer as the plain calls on the
// whole path would: the same file found, the same error where none is, for
// paths that change folder, leave it, pass through links and files, or end
// in a slash.

#include "FolderLookup.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <climits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// What a call gave: the file found, or the error.
struct Answer
{
    // 0 means found, and then device and inode together name the file. With an error both stay 0,
    // so two failures are equal when their errors are.
    int error = 0;
    dev_t device = 0;
    ino_t inode = 0;

    // Reads errno, so it has to run straight after the call that gave the result. The struct comes
    // by reference, which lets a caller write the call and the struct it fills in one expression:
    // by the time the body reads it, the call is done.
    static Answer of(int result, const struct stat &info)
    {
        return result == 0 ? Answer {0, info.st_dev, info.st_ino} : Answer {errno, 0, 0};
    }
    bool operator==(const Answer &other) const = default;
};

QString describe(const Answer &answer)
{
    return answer.error != 0 ? u"error %1"_s.arg(answer.error) : u"inode %1"_s.arg(answer.inode);
}

// Takes over the descriptor and closes it. With -1 no call is made in between, so errno is still
// the one the failed open left.
Answer opened(int fd)
{
    struct stat info = {};
    const int result = fd >= 0 ? ::fstat(fd, &info) : -1;
    // Worked out before the close, which could change errno.
    const Answer answer = Answer::of(result, info);
    if (fd >= 0)
        ::close(fd);
    return answer;
}

} // namespace

class FolderLookupTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void answersAsThePlainCalls_data();
    void answersAsThePlainCalls();
    void refusesAPathTooLongForThePlainCalls();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    // The working folder belongs to the whole process, so the one found at the start is kept and
    // put back.
    QString m_working;
};

void FolderLookupTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    const QDir dir(m_dir->path());
    QVERIFY(dir.mkpath(u"a"_s) && dir.mkpath(u"b"_s));
    for (const QString &name : {u"a/one"_s, u"a/two"_s, u"b/three"_s, u"here"_s}) {
        QFile file(dir.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("x") == 1);
    }
    // The first argument is what the link points to, the second is the link itself. Both targets
    // are absolute, so they mean the same from any working folder.
    QVERIFY(QFile::link(dir.filePath(u"a"_s), dir.filePath(u"link"_s)));
    QVERIFY(QFile::link(dir.filePath(u"nowhere"_s), dir.filePath(u"a/dangling"_s)));
    // For the relative paths.
    m_working = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir->path()));
}

void FolderLookupTest::cleanup()
{
    // Leaves the folder before it is deleted; otherwise the process would stand in a folder that
    // is gone.
    QDir::setCurrent(m_working);
    m_dir.reset();
}

void FolderLookupTest::answersAsThePlainCalls_data()
{
    // In the test's folder unless absolute or starting with "./".
    QTest::addColumn<QStringList>("paths");

    QTest::newRow("two files of one folder") << QStringList {u"a/one"_s, u"a/two"_s};
    // The third path goes back to the first folder, so a lookup that still answered from b would
    // miss a/two.
    QTest::newRow("a folder, another, the first again") << QStringList {u"a/one"_s, u"b/three"_s, u"a/two"_s};
    // A missing name must not spoil what is held: a/two in the same folder has to be found right
    // after the failure.
    QTest::newRow("a name missing from a held folder") << QStringList {u"a/one"_s, u"a/none"_s, u"a/two"_s};
    // Both names in the missing folder must fail, the second as well as the first, and the failure
    // must not stick to the real folder after them.
    QTest::newRow("a missing folder, then a real one") << QStringList {u"none/one"_s, u"none/two"_s, u"a/one"_s};
    QTest::newRow("through a file") << QStringList {u"a/one/x"_s, u"a/one"_s};
    // A final slash asks for a folder, so a/ is found while a/one/ fails, although a/one without
    // the slash is a file that exists.
    QTest::newRow("a folder named with a final slash") << QStringList {u"a/"_s, u"a/one/"_s, u"a/one"_s};
    QTest::newRow("through a link to a folder") << QStringList {u"link/one"_s, u"a/one"_s, u"link"_s};
    QTest::newRow("a dangling link") << QStringList {u"a/dangling"_s, u"a/one"_s};
    QTest::newRow("dot and dot-dot") << QStringList {u"a/."_s, u"a/.."_s, u"a/../b/three"_s};
    QTest::newRow("names in the root folder") << QStringList {u"/proc"_s, u"/no-such-name-here"_s, u"/"_s};
    QTest::newRow("relative to the working folder") << QStringList {u"./here"_s, u"here"_s, u"./a/one"_s};
}

void FolderLookupTest::answersAsThePlainCalls()
{
    QFETCH(QStringList, paths);

    // One lookup serves all paths of a row, so each answer may depend on what the paths before it
    // left held. A fresh one per path would test none of that.
    FolderLookup folders;
    for (const QString &given : paths) {
        const bool relative = given.startsWith(u"./"_s) || given == u"here"_s;
        const QString path = relative || given.startsWith(u'/') ? given : m_dir->filePath(given);
        // The slash is put on again at the end, so that the name handed to both calls is sure to
        // keep it.
        const QByteArray name = QFile::encodeName(path) + (given.endsWith(u'/') ? "/" : "");
        struct stat info = {};

        const Answer plainLook = Answer::of(::stat(name.constData(), &info), info);
        // The struct can be used again because plainLook has already copied its device and inode.
        const Answer look = Answer::of(folders.stat(name, &info), info);
        QVERIFY2(look == plainLook,
                 qPrintable(u"stat %1: %2 against %3"_s.arg(path, describe(look), describe(plainLook))));

        constexpr int kFlags = O_RDONLY | O_NONBLOCK;
        const Answer plainOpen = opened(::open(name.constData(), kFlags | O_CLOEXEC));
        const Answer open = opened(folders.open(name, kFlags));
        QVERIFY2(open == plainOpen,
                 qPrintable(u"open %1: %2 against %3"_s.arg(path, describe(open), describe(plainOpen))));
    }
}

void FolderLookupTest::refusesAPathTooLongForThePlainCalls()
{
    // A file there, in a folder whose own path is short enough: the plain
    // calls refuse its whole path, and so must the lookup.
    QString folder = m_dir->path();
    // Each turn adds a slash and 200 letters while the result stays below PATH_MAX. With 4096 the
    // folder ends between 3895 and 4095 characters, so the slash and 200 letters of the file's
    // name take the whole path to 4096 or more.
    while (folder.size() + 201 < PATH_MAX)
        folder += u'/' + QString(200, u'd');
    QVERIFY(QDir().mkpath(folder));
    const QByteArray name(200, 'f');
    // O_PATH gives a handle that can't be read from but will do as the starting point for openat
    // and unlinkat.
    const int held = ::open(QFile::encodeName(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(held >= 0);
    // The kernel is given just the 200-letter name, so the file can be made although its whole
    // path is past the limit.
    const int made = ::openat(held, name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    QVERIFY(made >= 0);
    ::close(made);
    // Its whole path is too long for the temporary folder's own clean-up.
    const auto removeIt = qScopeGuard([&] {
        ::unlinkat(held, name.constData(), 0);
        ::close(held);
    });

    const QByteArray path = QFile::encodeName(folder) + '/' + name;
    QVERIFY(path.size() >= PATH_MAX);
    struct stat info = {};
    FolderLookup folders;
    const Answer plainLook = Answer::of(::stat(path.constData(), &info), info);
    // Pins the error itself: two calls that both failed for another reason, such as a missing
    // file, would also agree.
    QCOMPARE(plainLook.error, ENAMETOOLONG);
    QCOMPARE(Answer::of(folders.stat(path, &info), info), plainLook);
    QCOMPARE(opened(folders.open(path, O_RDONLY)), opened(::open(path.constData(), O_RDONLY | O_CLOEXEC)));
}

QTEST_APPLESS_MAIN(FolderLookupTest)

#include "FolderLookupTest.moc"
