// The checks before the join: a missing list or destination, with which
// message; a destination used as typed; and that a join the commands start
// and the engine refuses leaves the destination, the gauges and the status
// bar exactly as they were. What the join itself refuses, and with which
// message, is tested on the engine (JoinChecksTest).

#include "CommandErrors.h"
#include "ConcatenationRun.h"
#include "FakeForm.h"
#include "JoinConstants.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kNoSources = u"Devi inserire dei file da concatenare"_s;
const QString kNoDestination = u"Devi indicare il nome del file di destinazione"_s;

// Everything on the fake window that a person could see, in one line.
QString visibleState(FakeForm &form)
{
    const auto gauge = [&](Gauge which) {
        const GaugeValue &g = form.gauge(which);
        return u"%1/%2 %3"_s.arg(g.progress()).arg(g.maxValue()).arg(gaugeText(g));
    };
    return u"current %1, total %2, status \"%3\", beeps %4, boxes %5"_s
        .arg(gauge(Gauge::Progressione), gauge(Gauge::ProgressioneTotale), form.statusText())
        .arg(form.desktop.beeps)
        .arg(form.desktop.messageBoxes.size() + form.desktop.errorBoxes.size());
}

// Gauges and status bar left over from an earlier run, so that a refusal
// that touched them shows.
void leaveEarlierRunOnScreen(FakeForm &form)
{
    form.progressione.setMaxValue(40);
    form.progressione.setProgress(30);
    form.progressioneTotale.setMaxValue(80);
    form.progressioneTotale.setProgress(20);
    form.status = u"Pronto"_s;
}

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
        shot.exists = info.exists() || info.isSymLink();
        shot.isFile = info.isFile();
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

// Runs Vai on a window that lists `sources` and names `destination`, with an
// earlier run's gauges and status still on screen, and checks that it stops
// with `message` and leaves the destination, the screen and the log as they
// were: an existing destination keeps its bytes, one the run made is gone again.
void verifyRefused(const QStringList &sources, const QString &destination, const QString &message)
{
    const DestinationSnapshot before = DestinationSnapshot::of(destination);

    FakeForm form;
    form.entries = sources;
    form.destination = destination;
    leaveEarlierRunOnScreen(form);
    const QString screen = visibleState(form);

    QCOMPARE(errorOf([&] { Commands::VaiClick(form, form, form.desktop); }), message);

    const DestinationSnapshot after = DestinationSnapshot::of(destination);
    QVERIFY2(after == before, describe(after).constData());
    QCOMPARE(visibleState(form), screen);
    QVERIFY2(form.log.isEmpty(), qPrintable(form.log.join(u'\n')));
}

enum class Refusal { DestinationIsAFolder, SecondSourceMissing, SourceIsTheDestination };

} // namespace

Q_DECLARE_METATYPE(Refusal)

class ConcatenationChecksTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void missingListOrDestination_data();
    void missingListOrDestination();
    void blankDestinationIsUsedAsTyped();
    void refusedJoinLeavesTheScreenAsItWas_data();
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

void ConcatenationChecksTest::refusedJoinLeavesTheScreenAsItWas_data()
{
    QTest::addColumn<Refusal>("refusal");
    QTest::addColumn<bool>("destinationExists");

    // One of each kind the join refuses with: the destination, a source,
    // the two the same.
    QTest::newRow("destination a folder") << Refusal::DestinationIsAFolder << false;
    QTest::newRow("second of three sources missing, destination new") << Refusal::SecondSourceMissing << false;
    QTest::newRow("second of three sources missing, destination exists") << Refusal::SecondSourceMissing << true;
    QTest::newRow("second of three sources the destination") << Refusal::SourceIsTheDestination << true;
}

void ConcatenationChecksTest::refusedJoinLeavesTheScreenAsItWas()
{
    QFETCH(Refusal, refusal);
    QFETCH(bool, destinationExists);

    QStringList sources = {source(u"a.txt"_s, 1), source(u"b.txt"_s, 2), source(u"c.txt"_s, 3)};
    QString destination = path(u"out.txt"_s);
    if (destinationExists)
        TestFiles::write(m_dir->path(), u"out.txt"_s, TestFiles::pattern(5000, 9));
    QString message;
    switch (refusal) {
    case Refusal::DestinationIsAFolder:
        destination = path(u"folder"_s);
        QVERIFY(QDir(m_dir->path()).mkdir(u"folder"_s));
        message = u"Cannot create file "_s + destination;
        break;
    case Refusal::SecondSourceMissing:
        sources[1] = path(u"missing.txt"_s);
        message = u"Cannot open file "_s + sources[1];
        break;
    case Refusal::SourceIsTheDestination:
        sources[1] = destination;
        message = u"Il file di destinazione è anche uno dei file da concatenare: "_s + destination;
        break;
    }

    verifyRefused(sources, destination, message);
}

QTEST_GUILESS_MAIN(ConcatenationChecksTest)

#include "ConcatenationChecksTest.moc"
