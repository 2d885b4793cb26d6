// The looker's own thread: what it finds of real files, that a look that
// does not come back holds up neither the asker's thread nor the looker's
// end, and that every path ends the thread.

#include "ThreadedFileLooker.h"
#include "LookGate.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// Stops at the gate for `slowPath`; any other path is one byte long.
ThreadedFileLooker::Look lookBehind(const std::shared_ptr<LookGate> &gate, const QString &slowPath)
{
    return LookGate::lookBehind(gate, slowPath, [](const QString &path) { return FileFact {path, 1}; });
}

// What the looker tells, as the asker's thread takes it: queued, as the list
// takes it. A spy would be told on the looker's own thread, beside the test
// reading it.
class Told final : public QObject
{
public:
    explicit Told(FileLooker &looker)
    {
        connect(&looker, &FileLooker::looked, this, [this](const QList<FileFact> &told) {
            facts.append(told);
            ++times;
        });
    }

    QList<FileFact> facts;
    int times = 0;
};

} // namespace

class ThreadedFileLookerTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void looksAtFilesOnDisk();
    void aLookThatDoesNotReturnHoldsUpNoOneElse();
    void endingDuringALookDoesNotWaitForIt();
    void endingWhileIdleEndsTheThreadAtOnce();
};

// Sizes of regular files, a link to one included; nothing else has one.
void ThreadedFileLookerTest::looksAtFilesOnDisk()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("film.mkv.001"));
    QFile made(file);
    QVERIFY(made.open(QIODevice::WriteOnly) && made.write("12345") == 5);
    made.close();
    const QString link = folder.filePath(QStringLiteral("film.mkv.002"));
    QVERIFY(QFile::link(file, link));
    const QString subfolder = folder.filePath(QStringLiteral("film.mkv.003"));
    QVERIFY(QDir().mkdir(subfolder));
    const QString missing = folder.filePath(QStringLiteral("film.mkv.004"));

    ThreadedFileLooker looker;
    Told looked(looker);
    looker.ask({file, link, subfolder});
    looker.ask({missing});
    QTRY_COMPARE(looked.facts.size(), 4);
    QCOMPARE(looked.facts, (QList<FileFact> {{file, 5}, {link, 5}, {subfolder, -1}, {missing, -1}}));
}

// While a look hangs, the asker's event loop runs on; the facts come once
// the look returns.
void ThreadedFileLookerTest::aLookThatDoesNotReturnHoldsUpNoOneElse()
{
    const auto gate = std::make_shared<LookGate>();
    const QString slow = QStringLiteral("/rete/ferma/disco.000");
    ThreadedFileLooker looker(lookBehind(gate, slow));
    Told looked(looker);

    looker.ask({slow, QStringLiteral("/dati/disco.001")});
    QTRY_VERIFY(gate->entered);
    bool turned = false;
    QTimer::singleShot(0, &looker, [&turned] { turned = true; });
    QTRY_VERIFY(turned);
    QCOMPARE(looked.times, 0);

    gate->openIt();
    QTRY_COMPARE(looked.facts, (QList<FileFact> {{slow, 1}, {QStringLiteral("/dati/disco.001"), 1}}));
}

// The looker's end returns at once, the thread is left to its look, and
// once that returns the thread ends, letting go of all it held, and sends
// nothing.
// Holds promise 16.
void ThreadedFileLookerTest::endingDuringALookDoesNotWaitForIt()
{
    auto gate = std::make_shared<LookGate>();
    const std::weak_ptr<LookGate> held = gate;
    const QString slow = QStringLiteral("/rete/ferma/disco.000");
    {
        ThreadedFileLooker looker(lookBehind(gate, slow));
        looker.ask({slow});
        QTRY_VERIFY(gate->entered);
    }
    QVERIFY(!held.expired());
    gate->openIt();
    gate.reset();
    QTRY_VERIFY(held.expired());
}

// With no look under way the thread is ended and joined by the looker's
// end: nothing of it is left afterwards.
void ThreadedFileLookerTest::endingWhileIdleEndsTheThreadAtOnce()
{
    auto gate = std::make_shared<LookGate>();
    const std::weak_ptr<LookGate> held = gate;
    {
        ThreadedFileLooker looker(lookBehind(gate, QStringLiteral("/rete/ferma/disco.000")));
        Told looked(looker);
        looker.ask({QStringLiteral("/dati/disco.001")});
        QTRY_COMPARE(looked.times, 1);
    }
    gate.reset();
    QVERIFY(held.expired());
}

QTEST_GUILESS_MAIN(ThreadedFileLookerTest)
#include "ThreadedFileLookerTest.moc"
