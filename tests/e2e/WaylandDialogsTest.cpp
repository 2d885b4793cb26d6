// The real program's boxes and file dialogs on a Wayland desktop: weston,
// with its X11 backend on the test's Xvfb, takes the keys xdotool sends
// to its window and hands them to the program as a seat's keyboard.
//
// A person's round, by the keyboard alone: F5 on an empty list (the error
// box), F1 and Escape (the open dialog), F2 with the name of an existing
// file and "Sì" (the save dialog and its replace question), F1 with a file
// (the list filled), F5 (the completion box), F1 once more. Each key after
// a close reaches the window only if the keyboard came back to it. Watched
// from outside, in libwayland's log of the program's requests: every box
// and dialog is a toplevel whose parent is the window (or, for the
// question, the dialog it asks about), titled, and gone when answered.

#include "WestonSession.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

constexpr int kPatienceMs = 30000;

// A toplevel the program asked the compositor for, as the log tells it.
struct Toplevel
{
    QString id;
    QString parent;
    QString title;
    bool destroyed = false;
};

QList<Toplevel> toplevelsIn(const QString &log)
{
    static const QRegularExpression created(
        QStringLiteral(R"(-> xdg_surface@\d+\.get_toplevel\(new id xdg_toplevel@(\d+)\))"));
    QList<Toplevel> toplevels;
    auto matches = created.globalMatch(log);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        Toplevel toplevel;
        toplevel.id = match.captured(1);
        // Ids are used again once a toplevel is gone: read this one's
        // requests up to the next creation of the same id.
        const qsizetype from = match.capturedEnd();
        qsizetype to = log.indexOf(QStringLiteral("new id xdg_toplevel@%1)").arg(toplevel.id), from);
        if (to < 0)
            to = log.size();
        const QString own = log.mid(from, to - from);
        const QString prefix = QStringLiteral("-> xdg_toplevel@%1.").arg(toplevel.id);
        const QRegularExpression parent(QRegularExpression::escape(prefix)
                                        + QStringLiteral(R"(set_parent\(xdg_toplevel@(\d+)\))"));
        const QRegularExpression title(QRegularExpression::escape(prefix)
                                       + QStringLiteral("set_title\\(\"([^\"]*)\"\\)"));
        toplevel.parent = parent.match(own).captured(1);
        toplevel.title = title.match(own).captured(1);
        toplevel.destroyed = own.contains(prefix + QStringLiteral("destroy()"));
        toplevels.append(toplevel);
    }
    return toplevels;
}

// The application title the program gives its boxes: its file name cut
// before the first dot, all but the first character in lower case.
QString applicationTitle()
{
    const QString name = QFileInfo(QStringLiteral(GRELISTO_EXECUTABLE)).fileName().section(QLatin1Char('.'), 0, 0);
    return name.left(1) + name.mid(1).toLower();
}

} // namespace

class WaylandDialogsTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void eachBoxAndDialogIsAChildAndGivesTheKeyboardBack();

private:
    QString programLog() { return m_session.programLog(); }
    // Sends keys to weston's window, then waits until the program has
    // asked for `toplevels` toplevels in all, every one but the first
    // `open` of them gone, and the keyboard given to one of them since.
    bool keysThenWait(const QStringList &keys, qsizetype toplevels, qsizetype open, int patienceMs = kPatienceMs);
    QString xdotool(const QStringList &arguments) const;

    QTemporaryDir m_work;
    WestonSession m_session;
    QString m_westonWindow;
};

QString WaylandDialogsTest::xdotool(const QStringList &arguments) const
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    process.waitForFinished(kPatienceMs);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

void WaylandDialogsTest::initTestCase()
{
    if (!WestonSession::available())
        QSKIP("weston, the Wayland compositor of these tests, is not installed");
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty() || qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("the keys reach weston through an X server: this runs under Xvfb, with xdotool");
    QVERIFY(m_work.isValid());
    for (const char *name : {"esiste.txt", "altro.txt"}) {
        QFile file(m_work.filePath(QString::fromUtf8(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(name);
    }

    const QString compositor = m_session.startCompositor(WestonSession::Backend::X11, 1280, 800);
    QVERIFY2(compositor.isEmpty(), qPrintable(compositor));
    m_westonWindow = xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--class"),
                              QStringLiteral("Weston Compositor")})
                         .section(QLatin1Char('\n'), 0, 0);
    QVERIFY2(!m_westonWindow.isEmpty(), "weston's window is not on the X display");
    const QString program = m_session.startProgram(m_work.path());
    QVERIFY2(program.isEmpty(), qPrintable(program));
}

bool WaylandDialogsTest::keysThenWait(const QStringList &keys, qsizetype toplevels, qsizetype open, int patienceMs)
{
    static const QRegularExpression toplevelChanges(
        QStringLiteral("get_toplevel\\(|xdg_toplevel@\\d+\\.destroy\\(\\)"));
    static const QRegularExpression keyboardEnters(QStringLiteral("wl_keyboard@\\d+\\.enter\\("));
    const qsizetype before = programLog().size();
    xdotool(QStringList {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("100")} + keys);
    const bool settled = QTest::qWaitFor(
        [&] {
            const QString log = programLog();
            const QList<Toplevel> all = toplevelsIn(log);
            if (all.size() != toplevels)
                return false;
            for (qsizetype i = open; i < all.size(); ++i) {
                if (!all.at(i).destroyed)
                    return false;
            }
            // The last change of windows, then the keyboard.
            const qsizetype changed = log.lastIndexOf(toplevelChanges);
            return changed >= before && log.indexOf(keyboardEnters, changed) > changed;
        },
        patienceMs);
    if (!settled) {
        // What the windows and the keyboard did since the keys, for the failure.
        static const QRegularExpression telling(
            QStringLiteral("get_toplevel|xdg_toplevel@\\d+\\.destroy|wl_keyboard@\\d+\\.(enter|leave|key)"));
        const QStringList lines = programLog().mid(before).split(QLatin1Char('\n'));
        for (const QString &line : lines) {
            if (telling.match(line).hasMatch())
                qWarning("%s", qPrintable(line));
        }
    }
    return settled;
}

void WaylandDialogsTest::eachBoxAndDialogIsAChildAndGivesTheKeyboardBack()
{
    QTRY_VERIFY_WITH_TIMEOUT(toplevelsIn(programLog()).size() == 1, kPatienceMs);
    // Shown, and given the keyboard by weston, as a new window is.
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), m_westonWindow});
    static const QRegularExpression keyboardMoves(QStringLiteral("wl_keyboard@\\d+\\.(enter|leave)\\("));
    QTRY_VERIFY_WITH_TIMEOUT(
        programLog().lastIndexOf(keyboardMoves) >= 0
            && programLog().indexOf(QStringLiteral(".enter("), programLog().lastIndexOf(keyboardMoves)) >= 0,
        kPatienceMs);

    // Each box or dialog comes up and takes the keyboard; answered, it
    // goes, and the keyboard is back for the next key.
    // The first key may come before weston has taken the X focus that
    // xdotool gave it: that one again, then.
    bool first = false;
    for (int attempt = 0; attempt < 3 && !first; ++attempt)
        first = keysThenWait({QStringLiteral("F5")}, 2, 2, 5000);
    QVERIFY2(first, "no error box");
    QVERIFY2(keysThenWait({QStringLiteral("Return")}, 2, 1), "the error box stayed, or took the keyboard along");
    QVERIFY2(keysThenWait({QStringLiteral("F1")}, 3, 3), "no open dialog");
    QVERIFY2(keysThenWait({QStringLiteral("Escape")}, 3, 1), "the open dialog stayed, or took the keyboard along");
    QVERIFY2(keysThenWait({QStringLiteral("F2")}, 4, 4), "no save dialog");
    QVERIFY2(keysThenWait({QStringLiteral("e"), QStringLiteral("s"), QStringLiteral("i"), QStringLiteral("s"),
                           QStringLiteral("t"), QStringLiteral("e"), QStringLiteral("Return")},
                          5, 5),
             "no replace question");
    QVERIFY2(keysThenWait({QStringLiteral("s")}, 5, 1), "the question or the dialog stayed, or took the keyboard");
    QVERIFY2(keysThenWait({QStringLiteral("F1")}, 6, 6), "no open dialog after the save dialog");
    QVERIFY2(keysThenWait({QStringLiteral("a"), QStringLiteral("l"), QStringLiteral("t"), QStringLiteral("r"),
                           QStringLiteral("o"), QStringLiteral("period"), QStringLiteral("t"), QStringLiteral("x"),
                           QStringLiteral("t"), QStringLiteral("Return")},
                          6, 1),
             "the open dialog did not take the file");
    QVERIFY2(keysThenWait({QStringLiteral("F5")}, 7, 7), "no completion box");
    QVERIFY2(keysThenWait({QStringLiteral("Return")}, 7, 1), "the completion box stayed, or took the keyboard along");
    QVERIFY2(keysThenWait({QStringLiteral("F1")}, 8, 8), "the keyboard did not come back after the completion box");
    QVERIFY2(keysThenWait({QStringLiteral("Escape")}, 8, 1), "the last dialog stayed");

    // The join ran: the question's "Sì" chose the existing file.
    QFile destination(m_work.filePath(QStringLiteral("esiste.txt")));
    QVERIFY(destination.open(QIODevice::ReadOnly));
    QCOMPARE(destination.readAll(), QByteArray("altro.txt"));

    const QList<Toplevel> all = toplevelsIn(programLog());
    const QString window = all.at(0).id;
    const QString saveDialog = all.at(3).id;
    const QStringList kinds
        = {QStringLiteral("the window"),     QStringLiteral("error box"),        QStringLiteral("open dialog"),
           QStringLiteral("save dialog"),    QStringLiteral("replace question"), QStringLiteral("open dialog"),
           QStringLiteral("completion box"), QStringLiteral("open dialog")};
    QStringList seen;
    QStringList expected;
    for (qsizetype i = 1; i < all.size(); ++i) {
        const bool box = kinds.at(i).endsWith(QLatin1String("box")) || kinds.at(i).endsWith(QLatin1String("question"));
        const QString parent = kinds.at(i) == QLatin1String("replace question") ? saveDialog : window;
        seen.append(
            QStringLiteral("%1: parent %2, %3")
                .arg(kinds.at(i), all.at(i).parent,
                     box ? all.at(i).title
                         : (all.at(i).title.isEmpty() ? QStringLiteral("untitled") : QStringLiteral("titled"))));
        expected.append(QStringLiteral("%1: parent %2, %3")
                            .arg(kinds.at(i), parent, box ? applicationTitle() : QStringLiteral("titled")));
    }
    QCOMPARE(seen, expected);
}

QTEST_GUILESS_MAIN(WaylandDialogsTest)
#include "WaylandDialogsTest.moc"
