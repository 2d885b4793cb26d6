// The checks before the join: a missing list or destination, with which
// message; a destination used as typed; and that a join the command starts
// and the engine refuses reaches the command's caller with the engine's
// message, the gauges and the status bar exactly as they were. What the
// join itself refuses, with which message, and what a refusal leaves on
// disk, is tested on the engine (JoinChecksTest).

#include "CommandErrors.h"
#include "ConcatenationRun.h"
#include "FakeForm.h"
#include "JoinConstants.h"
#include "TestFiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kNoSources = u"Devi inserire dei file da concatenare"_s;
const QString kNoDestination = u"Devi indicare il nome del file di destinazione"_s;

} // namespace

class ConcatenationChecksTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void missingListOrDestination_data();
    void missingListOrDestination();
    void blankDestinationIsUsedAsTyped();
    void refusedJoinLeavesTheScreenAsItWas();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    QString source(const QString &name, int seed);

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_startFolder;
};

void ConcatenationChecksTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY2(m_dir->isValid(), qPrintable(m_dir->errorString()));
    m_startFolder = QDir::currentPath();
}

void ConcatenationChecksTest::cleanup()
{
    QDir::setCurrent(m_startFolder);
    m_dir.reset();
}

QString ConcatenationChecksTest::source(const QString &name, int seed)
{
    return TestFiles::write(m_dir->path(), name, TestFiles::pattern(1000 + seed * 7, seed));
}

void ConcatenationChecksTest::missingListOrDestination_data()
{
    QTest::addColumn<bool>("listGiven");
    QTest::addColumn<int>("sourceCount");
    QTest::addColumn<QString>("destination");
    QTest::addColumn<QString>("message");

    const QString out = u"out.txt"_s;
    QTest::newRow("no list, destination given") << false << 0 << out << kNoSources;
    QTest::newRow("empty list, destination given") << true << 0 << out << kNoSources;
    QTest::newRow("no list, no destination") << false << 0 << QString() << kNoSources;
    QTest::newRow("empty list, no destination") << true << 0 << QString() << kNoSources;
    QTest::newRow("two sources, no destination") << true << 2 << QString() << kNoDestination;
}

void ConcatenationChecksTest::missingListOrDestination()
{
    QFETCH(bool, listGiven);
    QFETCH(int, sourceCount);
    QFETCH(QString, destination);
    QFETCH(QString, message);

    QStringList sources;
    for (int i = 0; i < sourceCount; ++i)
        sources.append(source(u"s%1.txt"_s.arg(i), i));
    const QString destinationPath = destination.isEmpty() ? QString() : path(destination);
    const QStringList before = QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    FakeForm form;
    leaveEarlierRunOnScreen(form);
    const QString screen = visibleState(form);

    QCOMPARE(errorOf([&] { Commands::Controlla(form, listGiven ? &sources : nullptr, destinationPath); }), message);
    if (listGiven) {
        // The command takes the same list and destination from the window.
        form.entries = sources;
        form.destination = destinationPath;
        QCOMPARE(errorOf([&] { Commands::VaiClick(form, form, form.desktop); }), message);
    }

    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    QCOMPARE(visibleState(form), screen);
    QVERIFY2(form.log.isEmpty(), qPrintable(form.log.join(u'\n')));
}

void ConcatenationChecksTest::blankDestinationIsUsedAsTyped()
{
    const QByteArray first = TestFiles::pattern(300, 1);
    const QByteArray second = TestFiles::pattern(70000, 2);
    FakeForm form;
    form.entries
        = {TestFiles::write(m_dir->path(), u"a.txt"_s, first), TestFiles::write(m_dir->path(), u"b.txt"_s, second)};
    form.destination = u"   "_s;
    QVERIFY(QDir::setCurrent(m_dir->path()));

    QCOMPARE(errorOf([&] { Commands::VaiClick(form, form, form.desktop); }), kNoError);

    QCOMPARE(TestFiles::read(path(u"   "_s)), first + second);
    QCOMPARE(form.desktop.messageBoxes, QStringList {kDone});
}

void ConcatenationChecksTest::refusedJoinLeavesTheScreenAsItWas()
{
    // Refused on the join's thread, after the command started it: the
    // failure comes back to the window's thread, and nothing showed.
    FakeForm form;
    form.entries = {source(u"a.txt"_s, 1), path(u"missing.txt"_s), source(u"c.txt"_s, 3)};
    form.destination = path(u"out.txt"_s);
    leaveEarlierRunOnScreen(form);
    const QString screen = visibleState(form);

    QCOMPARE(errorOf([&] { Commands::VaiClick(form, form, form.desktop); }),
             u"Cannot open file "_s + path(u"missing.txt"_s));

    QCOMPARE(visibleState(form), screen);
    QVERIFY2(form.log.isEmpty(), qPrintable(form.log.join(u'\n')));
}

QTEST_GUILESS_MAIN(ConcatenationChecksTest)

#include "ConcatenationChecksTest.moc"
