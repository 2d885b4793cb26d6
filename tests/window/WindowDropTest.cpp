// Files dragged onto ListaFiles from another program's window, the way a
// file manager drags them: a GTK window (gtk-drag-source) hands them over
// through the X server's drag and drop protocol, and the mouse, moved
// through the X server too, carries them across.

#include "EventCounter.h"
#include "FileNames.h"
#include "TListBox.h"
#include "TStatusBar.h"
#include "TestFiles.h"
#include "WindowHarness.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kAdded = QStringLiteral("Ho aggiunto uno o più file");
// Controls expected to be enabled after a drop that adds something and disabled after one that
// adds nothing.
const QStringList kDependentControlNames = {
    QStringLiteral("Elimina"),      QStringLiteral("EliminaTutto"), QStringLiteral("Su"),  QStringLiteral("Giu"),
    QStringLiteral("Destinazione"), QStringLiteral("Sfoglia"),      QStringLiteral("Vai"),
};
// A name that is not UTF-8: "café.txt" in Latin-1.
const QByteArray kLatin1Name = "caf\xe9.txt";

// With the variable unset the path is relative, and so looked up from the current directory.
QString dragSource()
{
    return QDir(qEnvironmentVariable("GRELISTO_SOURCE_DIR")).filePath(QStringLiteral("tests/window/gtk-drag-source"));
}

// Whether the drag source can run here: Python with GTK 3's bindings.
bool dragSourceRuns()
{
    QProcess probe;
    probe.start(dragSource(), {QStringLiteral("--check")});
    // A script that cannot be started, or is still running after 10 seconds, counts as unable to
    // run. The exit status is checked before the code, which means nothing after a crash.
    return probe.waitForFinished(10'000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
}

} // namespace

class WindowDropTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void dropAddsLocalRegularFilesOnly_data();
    void dropAddsLocalRegularFilesOnly();

private:
    // Joined as bytes, not as a QString, so that the Latin-1 name reaches the system calls and the
    // drag source unchanged.
    QByteArray path(const QByteArray &name) const { return QFile::encodeName(m_folder->path()) + '/' + name; }
    [[nodiscard]] bool drag(const QList<QByteArray> &items, const QPoint &to);

    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<WindowHarness> m_window;
};

void WindowDropTest::initTestCase()
{
    WindowHarness::prepareApplication();
    // A QSKIP in initTestCase skips every test of the class, so a machine without these tools
    // reports a skip and not a failure.
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QSKIP("xdotool is missing (Debian package 'xdotool'): the mouse cannot be moved through the X server");
    if (!dragSourceRuns())
        QSKIP("Python's GTK 3 bindings are missing (Debian packages 'python3-gi', 'gir1.2-gtk-3.0'): "
              "no program here can start a drag as a file manager does");
}

void WindowDropTest::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    for (const QByteArray &name : {QByteArray("uno.txt"), QByteArray("due.txt"), kLatin1Name})
        QVERIFY(TestFiles::writeRaw(path(name), "x"));
    // The folder and the FIFO are the entries that exist but are not regular files, for the rows
    // where nothing may be added.
    QCOMPARE(::mkdir(path("cartella").constData(), 0755), 0);
    QCOMPARE(::mkfifo(path("coda").constData(), 0644), 0);
    m_window = std::make_unique<WindowHarness>();
    // Clear of the drag source's window at the top left.
    m_window->form().move(400, 300);
}

void WindowDropTest::cleanup()
{
    m_window.reset();
    // Qt cannot name this one to remove it.
    ::unlink(path(kLatin1Name).constData());
    // Comes after the unlink, since a folder that still holds a file cannot be removed.
    m_folder.reset();
}

// Presses the mouse on the drag source's window, which carries `items`,
// moves it to `to` as a hand would and lets go there.
bool WindowDropTest::drag(const QList<QByteArray> &items, const QPoint &to)
{
    QProcess source;
    source.start(dragSource(), {});
    // One item to a line, so an item must not contain a newline. Closing the channel then tells
    // the source that the list is complete.
    for (const QByteArray &item : items)
        source.write(item + '\n');
    source.closeWriteChannel();
    // The wait also ends when the process stops, so a source that fails to start is reported at
    // once: its first line is then empty, not "ready".
    if (!QTest::qWaitFor([&source] { return source.canReadLine() || source.state() == QProcess::NotRunning; }, 10'000)
        || source.readLine().trimmed() != "ready") {
        qWarning() << "the drag source did not start:" << source.readAllStandardError();
        return false;
    }

    // The event loop runs while the mouse moves: the list answers the drag.
    QStringList moves
        = {QStringLiteral("mousemove"), QStringLiteral("60"),        QStringLiteral("40"), QStringLiteral("sleep"),
           QStringLiteral("0.2"),       QStringLiteral("mousedown"), QStringLiteral("1")};
    // Eight equal steps from the press at (60, 40). For a target of (460, 360) the first stops at
    // (110, 80) and the eighth exactly on the target.
    for (int step = 1; step <= 8; ++step) {
        const QPoint at = QPoint(60, 40) + (to - QPoint(60, 40)) * step / 8;
        moves << QStringLiteral("sleep") << QStringLiteral("0.1") << QStringLiteral("mousemove")
              << QString::number(at.x()) << QString::number(at.y());
    }
    // A last move of 4 pixels, then a pause before the release: in the X protocol the source drops
    // only where the target's latest answer accepted the drag, and that answer needs time to
    // arrive. The target must therefore reach at least 4 pixels beyond `to`.
    moves << QStringLiteral("sleep") << QStringLiteral("0.3") << QStringLiteral("mousemove")
          << QString::number(to.x() + 4) << QString::number(to.y() + 4) << QStringLiteral("sleep")
          << QStringLiteral("0.3") << QStringLiteral("mouseup") << QStringLiteral("1");
    QProcess mouse;
    mouse.start(QStringLiteral("xdotool"), moves);
    const bool moved = QTest::qWaitFor([&mouse] { return mouse.state() == QProcess::NotRunning; }, 20'000)
        && mouse.exitStatus() == QProcess::NormalExit && mouse.exitCode() == 0;
    // Waited for even when the mouse failed, so that the source's output is complete when it is
    // read below.
    const bool ended = QTest::qWaitFor([&source] { return source.state() == QProcess::NotRunning; }, 10'000);
    if (!moved || !ended)
        qWarning() << "the drag did not end:" << mouse.readAllStandardError() << source.readAllStandardError();
    // The "ready" line has already been read, so this looks only at what the source printed after
    // it.
    return moved && ended && source.readAll().contains("ended");
}

void WindowDropTest::dropAddsLocalRegularFilesOnly_data()
{
    QTest::addColumn<QList<QByteArray>>("items");
    QTest::addColumn<QList<QByteArray>>("added");

    // Deliberately not alphabetical: a list that sorted what it received would fail here.
    QTest::newRow("two files, in the order dragged")
        << QList<QByteArray> {"due.txt", "uno.txt"} << QList<QByteArray> {"due.txt", "uno.txt"};
    QTest::newRow("a name that is not UTF-8") << QList<QByteArray> {kLatin1Name} << QList<QByteArray> {kLatin1Name};
    QTest::newRow("a folder") << QList<QByteArray> {"cartella"} << QList<QByteArray> {};
    QTest::newRow("a FIFO") << QList<QByteArray> {"coda"} << QList<QByteArray> {};
    // One unsuitable item refuses the whole drop: uno.txt, which would be added alone, is not
    // added either.
    QTest::newRow("a file and a folder") << QList<QByteArray> {"uno.txt", "cartella"} << QList<QByteArray> {};
    QTest::newRow("a remote address") << QList<QByteArray> {"https://example.org/uno.txt"} << QList<QByteArray> {};
}

void WindowDropTest::dropAddsLocalRegularFilesOnly()
{
    QFETCH(QList<QByteArray>, items);
    QFETCH(QList<QByteArray>, added);

    QVERIFY(m_window->showExposed());
    auto *list = m_window->child<TListBox>(QStringLiteral("ListaFiles"));
    QVERIFY(list);
    // Watches the viewport because that is the widget of a scrolling view that receives the drop
    // events.
    EventCounter drops(list->viewport(), QEvent::Drop);
    QList<QByteArray> dragged;
    // Anything with "://" is passed on as it is; the other names get the test folder's path in
    // front.
    for (const QByteArray &item : items)
        dragged.append(item.contains("://") ? item : path(item));

    QVERIFY(drag(dragged, list->mapToGlobal(list->rect().center())));
    // Expected for the refused rows too: the list receives the drop in every case, and the
    // contents are turned down only afterwards.
    QTRY_COMPARE(drops.count(), 1);
    // The command runs once the drop is over.
    QCoreApplication::processEvents();

    QStringList expected;
    // Decoded from the same raw path that was dragged, so the Latin-1 row compares the text the
    // program itself uses for such a name.
    for (const QByteArray &name : added)
        expected.append(FileNames::decode(path(name)));
    QStringList entries;
    for (int i = 0; i < list->count(); ++i)
        entries.append(list->text(i));
    QCOMPARE(entries, expected);
    const bool adds = !added.isEmpty();
    // One beep for each drop that adds, not for each file: the row with two files also expects 1.
    QCOMPARE(m_window->desktop.beeps, adds ? 1 : 0);
    QCOMPARE(m_window->child<TStatusBar>(QStringLiteral("BarraStato"))->simpleText(), adds ? kAdded : QString());
    for (const QString &control : kDependentControlNames)
        QVERIFY2(m_window->child(control)->isEnabled() == adds, qPrintable(control));
    // A refused drop is silent as well: no box explains it, and neither outcome opens a file
    // dialog.
    QVERIFY(m_window->desktop.errorBoxes.isEmpty());
    QVERIFY(m_window->desktop.messageBoxes.isEmpty());
    QVERIFY(m_window->desktop.openSettings.isEmpty());
}

QTEST_MAIN(WindowDropTest)
#include "WindowDropTest.moc"
