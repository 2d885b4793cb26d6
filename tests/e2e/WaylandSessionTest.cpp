// The real program on a Wayland desktop, with no X server anywhere: weston's
// headless backend is the compositor. The program must come up on Qt's
// Wayland platform, name the desktop entry it belongs to, show its window,
// and end when the session asks it to.
//
// Everything is watched from outside: libwayland's log of the requests the
// program sends (WAYLAND_DEBUG=client, read from its standard error).
// Headless weston offers no input device and no way to ask a window to close,
// so F12 cannot be pressed here: the session's end is SIGTERM, as a logout
// sends it.

#include "WestonSession.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <csignal>

namespace {

constexpr int kPatienceMs = 30000;

// What the program asked of the compositor for its first top-level window.
struct Toplevel
{
    QString title;
    QString appId;
    // The compositor's first configure acknowledged, then a buffer attached
    // and committed: the window is on the screen.
    bool shown = false;
};

QString firstCapture(const QString &log, const QString &pattern, qsizetype from = 0)
{
    const QRegularExpressionMatch match = QRegularExpression(pattern).match(log, from);
    return match.hasMatch() ? match.captured(1) : QString();
}

Toplevel readToplevel(const QString &log)
{
    Toplevel toplevel;
    const QRegularExpressionMatch surfaces
        = QRegularExpression(QStringLiteral(R"(-> xdg_wm_base@\d+\.get_xdg_surface\(new id xdg_surface@(\d+), )"
                                            R"(wl_surface@(\d+)\))"))
              .match(log);
    if (!surfaces.hasMatch())
        return toplevel;
    const QString xdgSurface = surfaces.captured(1);
    const QString surface = surfaces.captured(2);
    const QString id = firstCapture(
        log, QStringLiteral(R"(-> xdg_surface@%1\.get_toplevel\(new id xdg_toplevel@(\d+)\))").arg(xdgSurface));
    if (id.isEmpty())
        return toplevel;
    toplevel.title = firstCapture(log, QStringLiteral(R"re(-> xdg_toplevel@%1\.set_title\("([^"]*)"\))re").arg(id));
    toplevel.appId = firstCapture(log, QStringLiteral(R"re(-> xdg_toplevel@%1\.set_app_id\("([^"]*)"\))re").arg(id));

    const qsizetype acknowledged = log.indexOf(QStringLiteral("-> xdg_surface@%1.ack_configure(").arg(xdgSurface));
    if (acknowledged < 0)
        return toplevel;
    const qsizetype attached
        = log.indexOf(QStringLiteral("-> wl_surface@%1.attach(wl_buffer@").arg(surface), acknowledged);
    toplevel.shown
        = attached >= 0 && log.indexOf(QStringLiteral("-> wl_surface@%1.commit()").arg(surface), attached) >= 0;
    return toplevel;
}

// The lines of the program's standard error that are not libwayland's log
// and tell of a failure: of the connection, of a plugin, of a request.
QStringList programErrors(const QString &log)
{
    static const QRegularExpression protocolLine(QStringLiteral(R"(^\[\s*\d+\.\d+\] )"));
    static const QRegularExpression failure(QStringLiteral("error|fatal|broke|could not|cannot|failed"),
                                            QRegularExpression::CaseInsensitiveOption);
    QStringList errors;
    const QStringList lines = log.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        if (!protocolLine.match(line).hasMatch() && failure.match(line).hasMatch())
            errors.append(line);
    }
    return errors;
}

} // namespace

class WaylandSessionTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void showsItsWindowNatively();
    void namesItsDesktopEntry();
    void endsWhenTheSessionEnds();

private:
    QString programLog() { return m_session.programLog(); }

    WestonSession m_session;
    QProcess &m_program = m_session.program();
};

void WaylandSessionTest::initTestCase()
{
    if (!WestonSession::available())
        QSKIP("weston, the headless Wayland compositor of these tests, is not installed");
    const QString compositor = m_session.startCompositor(WestonSession::Backend::Headless, 1024, 768);
    QVERIFY2(compositor.isEmpty(), qPrintable(compositor));
    const QString program = m_session.startProgram(m_session.runtimeFolder());
    QVERIFY2(program.isEmpty(), qPrintable(program));
}

void WaylandSessionTest::showsItsWindowNatively()
{
    QTRY_VERIFY2_WITH_TIMEOUT(readToplevel(programLog()).shown || m_program.state() == QProcess::NotRunning,
                              "no window reached the compositor", kPatienceMs);
    QVERIFY2(m_program.state() == QProcess::Running,
             qPrintable(QStringLiteral("the program ended: ") + programErrors(programLog()).join(QLatin1Char('\n'))));
    QVERIFY2(readToplevel(programLog()).shown, "the window was never shown");
    QCOMPARE(readToplevel(programLog()).title, QStringLiteral("Grelisto"));
    QCOMPARE(programErrors(programLog()), QStringList());
}

void WaylandSessionTest::namesItsDesktopEntry()
{
    // Docks and task bars find the entry, and with it the icon and the name,
    // by the window's app id.
    const QString appId = readToplevel(programLog()).appId;
    QCOMPARE(appId, QStringLiteral("it.grelisto.Grelisto"));
    QVERIFY(QFile::exists(qEnvironmentVariable("GRELISTO_SOURCE_DIR") + QStringLiteral("/packaging/") + appId
                          + QStringLiteral(".desktop")));
}

void WaylandSessionTest::endsWhenTheSessionEnds()
{
    QVERIFY2(m_program.state() == QProcess::Running, "the program is no longer running");
    ::kill(static_cast<pid_t>(m_program.processId()), SIGTERM);
    QVERIFY2(m_program.waitForFinished(kPatienceMs), "the program did not end on SIGTERM");
    // Ending by the signal itself, or by an exit with status 0, are both
    // clean; a crash on the way out (SIGSEGV, SIGABRT) or an error status are not.
    const bool byTheSignal = m_program.exitStatus() == QProcess::CrashExit && m_program.exitCode() == SIGTERM;
    const bool byExit = m_program.exitStatus() == QProcess::NormalExit && m_program.exitCode() == 0;
    QVERIFY2(byTheSignal || byExit,
             qPrintable(QStringLiteral("ended with %1 %2")
                            .arg(m_program.exitStatus() == QProcess::CrashExit ? QStringLiteral("signal")
                                                                               : QStringLiteral("status"))
                            .arg(m_program.exitCode())));
    QCOMPARE(programErrors(programLog()), QStringList());
    QVERIFY2(m_session.compositor().state() == QProcess::Running, "weston ended with the program");
}

QTEST_GUILESS_MAIN(WaylandSessionTest)
#include "WaylandSessionTest.moc"
