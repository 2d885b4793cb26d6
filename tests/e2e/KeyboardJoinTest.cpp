// A person's whole job, by keyboard only, on the real program under X:
// pick the sources and the destination in the real dialogs, order them and
// join them.

#include "DesktopSession.h"
#include "TestFiles.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

class KeyboardJoinTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void joinPickedInTheDialogs();
    void reorderBeforeJoining();

private:
    // F1, the paths typed into the open dialog; F2, the destination typed into the save dialog.
    void addSources(DesktopSession &session, const QStringList &paths);
    void chooseDestination(DesktopSession &session, const QString &path);
    // F5, and Enter on "Operazione completata".
    void join(DesktopSession &session);
};

void KeyboardJoinTest::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QSKIP("xdotool is needed to type on the X display");
}

void KeyboardJoinTest::addSources(DesktopSession &session, const QStringList &paths)
{
    session.keys({QStringLiteral("F1")});
    const qulonglong dialog = session.waitForFocusAwayFrom(session.mainWindow());
    QVERIFY2(dialog != 0, "the open dialog did not take the focus");
    QStringList quoted;
    for (const QString &path : paths)
        quoted.append(QLatin1Char('"') + path + QLatin1Char('"'));
    session.type(quoted.join(QLatin1Char(' ')));
    session.keys({QStringLiteral("Return")});
    QVERIFY2(session.waitForClosed(dialog), "the open dialog did not close");
}

void KeyboardJoinTest::chooseDestination(DesktopSession &session, const QString &path)
{
    session.keys({QStringLiteral("F2")});
    const qulonglong dialog = session.waitForFocusAwayFrom(session.mainWindow());
    QVERIFY2(dialog != 0, "the save dialog did not take the focus");
    session.type(path);
    session.keys({QStringLiteral("Return")});
    QVERIFY2(session.waitForClosed(dialog), "the save dialog did not close");
}

void KeyboardJoinTest::join(DesktopSession &session)
{
    session.keys({QStringLiteral("F5")});
    const qulonglong box = session.waitForFocusAwayFrom(session.mainWindow());
    QVERIFY2(box != 0, "no box after the join");
    session.keys({QStringLiteral("Return")});
    QVERIFY2(session.waitForClosed(box), "the box did not close");
}

void KeyboardJoinTest::joinPickedInTheDialogs()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QByteArray first = TestFiles::pattern(300000, 1);
    const QByteArray second = TestFiles::pattern(70000, 2);
    const QString firstPath = TestFiles::write(folder.path(), QStringLiteral("primo.txt"), first);
    const QString secondPath = TestFiles::write(folder.path(), QStringLiteral("secondo.txt"), second);
    const QString destination = folder.filePath(QStringLiteral("uniti.bin"));

    DesktopSession session;
    QVERIFY(session.start(folder.path()));
    addSources(session, {firstPath, secondPath});
    chooseDestination(session, destination);
    join(session);

    QCOMPARE(TestFiles::read(destination), first + second);
    session.keys({QStringLiteral("F12")});
    QCOMPARE(session.waitForExit(), 0);
}

void KeyboardJoinTest::reorderBeforeJoining()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QByteArray a = TestFiles::pattern(1000, 10);
    const QByteArray b = TestFiles::pattern(2000, 11);
    const QByteArray c = TestFiles::pattern(3000, 12);
    const QStringList paths = {TestFiles::write(folder.path(), QStringLiteral("a.txt"), a),
                               TestFiles::write(folder.path(), QStringLiteral("b.txt"), b),
                               TestFiles::write(folder.path(), QStringLiteral("c.txt"), c)};

    // Started elsewhere: only the open dialog can bring the program into the
    // sources' folder.
    QTemporaryDir startFolder;
    QVERIFY(startFolder.isValid());
    DesktopSession session;
    QVERIFY(session.start(startFolder.path()));
    addSources(session, paths);

    // Into the list (Aggiungi, Elimina, Chiudi, Destinazione, Elimina tutto,
    // Sfoglia, Vai, then the list), onto its last entry, and up twice.
    session.keys(QStringList(7, QStringLiteral("Tab")));
    session.keys({QStringLiteral("End"), QStringLiteral("F7"), QStringLiteral("F7")});
    // A relative name: the open dialog left the program in the sources' folder.
    session.keys({QStringLiteral("shift+Tab"), QStringLiteral("shift+Tab"), QStringLiteral("shift+Tab"),
                  QStringLiteral("shift+Tab")});
    session.type(QStringLiteral("ordinati.bin"));
    join(session);

    QCOMPARE(TestFiles::read(folder.filePath(QStringLiteral("ordinati.bin"))), c + a + b);
    QVERIFY(!QFile::exists(QDir(startFolder.path()).filePath(QStringLiteral("ordinati.bin"))));
}

QTEST_GUILESS_MAIN(KeyboardJoinTest)
#include "KeyboardJoinTest.moc"
