#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// The real program on weston, a Wayland compositor of the test's own: weston
// on a socket in a runtime folder of its own, then the program on Qt's
// Wayland platform, with libwayland's log of its requests on its standard
// error. Both end with the session.
class WestonSession final
{
public:
    enum class Backend {
        // No screen and no input device.
        Headless,
        // A window on the X display of the test, whose keys weston takes.
        X11,
    };

    WestonSession() = default;
    ~WestonSession();
    WestonSession(const WestonSession &) = delete;
    WestonSession &operator=(const WestonSession &) = delete;

    // Whether weston is installed.
    static bool available();

    // Starts weston, waiting for its socket; what went wrong, or nothing.
    QString startCompositor(Backend backend, int width, int height);
    // Starts the program in `workingFolder`; what went wrong, or nothing.
    QString startProgram(const QString &workingFolder);

    // The program's standard error so far.
    QString programLog();

    QProcess &program() { return m_program; }
    QProcess &compositor() { return m_compositor; }
    QString runtimeFolder() const { return m_runtime.path(); }

private:
    QTemporaryDir m_runtime;
    QProcess m_compositor;
    QProcess m_program;
    QString m_programLog;
};
