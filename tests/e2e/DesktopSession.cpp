/*
 * Runs the program as a child process and drives it through short xdotool calls, whose printed
 * output is the only thing it learns about windows and focus. A successful start() must come
 * first: it records the main window, which waitForClosed() later hands the focus back to. Keys go
 * to whatever holds the focus, so callers wait for the focus to move before typing. The waits poll
 * until a deadline and report failure by their return value.
 */
#include "DesktopSession.h"

#include <QDeadlineTimer>
#include <QThread>

namespace {

// Applies to each wait separately, not to a whole test.
constexpr int kPatienceMs = 30000;
constexpr int kPollMs = 50;

} // namespace

DesktopSession::DesktopSession() = default;

// A test that fails midway leaves the program running, so it is killed and waited for here.
DesktopSession::~DesktopSession()
{
    if (m_program.state() != QProcess::NotRunning) {
        m_program.kill();
        m_program.waitForFinished();
    }
}

// If xdotool prints nothing, the result is empty, which the callers turn into window 0 or an empty
// list.
QString DesktopSession::xdotool(const QStringList &arguments) const
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    process.waitForFinished(kPatienceMs);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

bool DesktopSession::start(const QString &workingFolder)
{
    m_program.setWorkingDirectory(workingFolder);
    m_program.setProcessChannelMode(QProcess::ForwardedChannels);
    m_program.start(QStringLiteral(GRELISTO_EXECUTABLE), {});
    if (!m_program.waitForStarted(kPatienceMs))
        return false;
    // With --sync the search blocks until a visible window of this process exists.
    const QString found = xdotool({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                                   QStringLiteral("--pid"), QString::number(m_program.processId())});
    // The search prints one id per line and the first is taken; empty output converts to 0 and
    // fails the start.
    m_mainWindow = found.section(QLatin1Char('\n'), 0, 0).toULongLong();
    if (m_mainWindow == 0)
        return false;
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(m_mainWindow)});
    return waitForFocusOn(m_mainWindow);
}

qulonglong DesktopSession::focusedWindow() const
{
    // With -f the window is reported exactly as focused, without looking for the top-level window
    // it belongs to.
    return xdotool({QStringLiteral("getwindowfocus"), QStringLiteral("-f")}).toULongLong();
}

qulonglong DesktopSession::waitForFocusAwayFrom(qulonglong notThis) const
{
    const QDeadlineTimer deadline(kPatienceMs);
    while (!deadline.hasExpired()) {
        const qulonglong focused = focusedWindow();
        // Focus can rest on no window while one gives way to another, so 0 means keep polling.
        if (focused != 0 && focused != notThis)
            return focused;
        QThread::msleep(kPollMs);
    }
    return 0;
}

bool DesktopSession::waitForFocusOn(qulonglong window) const
{
    const QDeadlineTimer deadline(kPatienceMs);
    while (!deadline.hasExpired()) {
        if (focusedWindow() == window)
            return true;
        QThread::msleep(kPollMs);
    }
    return false;
}

// Skipping empty parts makes no output an empty list rather than a list with one empty id.
QStringList DesktopSession::visibleWindows() const
{
    return xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                    QString::number(m_program.processId())})
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool DesktopSession::waitForClosed(qulonglong window) const
{
    const QDeadlineTimer deadline(kPatienceMs);
    // The ids are compared as decimal text, the way xdotool prints them.
    while (visibleWindows().contains(QString::number(window))) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(kPollMs);
    }
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(m_mainWindow)});
    return waitForFocusOn(m_mainWindow);
}

void DesktopSession::keys(const QStringList &keyNames) const
{
    // No window is named, so the keys reach the focused one, 60 ms apart.
    xdotool(QStringList {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60")} + keyNames);
}

void DesktopSession::type(const QString &text) const
{
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
}

int DesktopSession::waitForExit()
{
    // A crash and a timeout both give -1; after a timeout the program is still running and is left
    // to the destructor.
    if (!m_program.waitForFinished(kPatienceMs) || m_program.exitStatus() != QProcess::NormalExit)
        return -1;
    return m_program.exitCode();
}
