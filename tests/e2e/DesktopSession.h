#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// The real program on a real X display, driven with the keyboard the way a
// person drives it: keys go through the X server (XTEST), never into Qt
// directly.
class DesktopSession
{
public:
    DesktopSession();
    ~DesktopSession();

    // Starts the program in `workingFolder` and waits for its window.
    bool start(const QString &workingFolder);
    // The X window that has the keyboard focus; 0 when none.
    qulonglong focusedWindow() const;
    // Waits until a window other than `notThis` has the focus; returns it, or 0.
    qulonglong waitForFocusAwayFrom(qulonglong notThis) const;
    // Waits until `window` has the focus again.
    bool waitForFocusOn(qulonglong window) const;
    // Waits until `window` is no longer on the screen, then gives the main
    // window the focus back, as a window manager would (none runs here).
    bool waitForClosed(qulonglong window) const;

    void keys(const QStringList &keyNames) const;
    void type(const QString &text) const;

    // Waits for the program to end; its exit code, or -1.
    int waitForExit();

    qulonglong mainWindow() const { return m_mainWindow; }

private:
    QStringList visibleWindows() const;
    QString xdotool(const QStringList &arguments) const;

    QProcess m_program;
    qulonglong m_mainWindow = 0;
};
