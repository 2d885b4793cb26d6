/*
 * Runs weston and the program as two child processes that meet at one socket in a temporary
 * runtime folder. The compositor must be started first, since the program's environment is built
 * from the one weston was given. Both start methods return an empty string on success and a
 * message otherwise. The destructor takes the two down in the opposite order.
 */
#include "WestonSession.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>

namespace {

constexpr int kPatienceMs = 30000;
const QString kSocket = QStringLiteral("grelisto-test");

} // namespace

WestonSession::~WestonSession()
{
    // The program goes first, while its compositor is still there to serve it. The runtime folder
    // is declared before both processes, so it is removed only after they are destroyed.
    if (m_program.state() != QProcess::NotRunning) {
        m_program.kill();
        m_program.waitForFinished(kPatienceMs);
    }
    if (m_compositor.state() != QProcess::NotRunning) {
        m_compositor.terminate();
        if (!m_compositor.waitForFinished(kPatienceMs))
            m_compositor.kill();
    }
}

bool WestonSession::available()
{
    return !QStandardPaths::findExecutable(QStringLiteral("weston")).isEmpty();
}

QString WestonSession::startCompositor(Backend backend, int width, int height)
{
    const QString weston = QStandardPaths::findExecutable(QStringLiteral("weston"));
    if (weston.isEmpty())
        return QStringLiteral("weston is not installed");
    if (!m_runtime.isValid())
        return QStringLiteral("no runtime folder for weston");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // The program inherits this removal too, so in a headless run it has no X display to fall back
    // on.
    if (backend == Backend::Headless)
        environment.remove(QStringLiteral("DISPLAY"));
    m_compositor.setProcessEnvironment(environment);
    m_compositor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // An idle time of 0 keeps weston from going idle, and --no-config keeps the user's own
    // weston.ini out of the run.
    m_compositor.start(weston,
                       {backend == Backend::Headless ? QStringLiteral("--backend=headless-backend.so")
                                                     : QStringLiteral("--backend=x11-backend.so"),
                        QStringLiteral("--socket=") + kSocket, QStringLiteral("--width=%1").arg(width),
                        QStringLiteral("--height=%1").arg(height), QStringLiteral("--idle-time=0"),
                        QStringLiteral("--no-config"),
                        QStringLiteral("--log=") + m_runtime.filePath(QStringLiteral("weston.log"))});
    if (!m_compositor.waitForStarted(kPatienceMs))
        return QStringLiteral("weston did not start");
    // A started process is not yet listening, so the socket's file is polled for, with a fresh 30
    // seconds.
    const QDeadlineTimer deadline(kPatienceMs);
    while (!QFile::exists(m_runtime.filePath(kSocket))) {
        if (deadline.hasExpired() || m_compositor.state() == QProcess::NotRunning)
            return QStringLiteral("weston opened no socket");
        QThread::msleep(50);
    }
    return {};
}

QString WestonSession::startProgram(const QString &workingFolder)
{
    // Carries over XDG_RUNTIME_DIR, the folder in which libwayland looks up the bare socket name.
    QProcessEnvironment environment = m_compositor.processEnvironment();
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), kSocket);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    environment.insert(QStringLiteral("WAYLAND_DEBUG"), QStringLiteral("client"));
    environment.remove(QStringLiteral("QT_QPA_PLATFORMTHEME"));
    m_program.setProcessEnvironment(environment);
    m_program.setWorkingDirectory(workingFolder);
    m_program.start(QStringLiteral(GRELISTO_EXECUTABLE), {});
    return m_program.waitForStarted(kPatienceMs) ? QString() : QStringLiteral("the program did not start");
}

QString WestonSession::programLog()
{
    // Reading drains the process's buffer, so the pieces are gathered here and every call returns
    // the whole log.
    m_programLog += QString::fromUtf8(m_program.readAllStandardError());
    return m_programLog;
}
