#pragma once

#include "Desktop.h"
#include "RunEndNotice.h"

#include <QObject>
#include <QTimer>

class DockProgress;
class QEvent;
class QWidget;
class TGauge;

// The window while a run is under way, as the desktop sees it.
//
// A run takes no input and reacts to no request to close the window until it
// has ended, but the join runs on a thread of its own, and the window's
// thread stays in an event loop meanwhile: the window manager's and the
// compositor's pings are answered, uncovered and moved parts are painted
// again, as for any idle window. The user's input is dropped as it comes, a
// drag finds no taker, and a close request is kept, to be carried out once
// the run and its box are over. The dock shows the run's progress a few
// times a second, from a quarter of a second in, and loses it when the run
// ends; then a window that is not the active one asks for attention, so that
// the box that follows is seen, and the box's text goes out as a desktop
// notification too (RunEndNotice).
//
// A run ends with the first thing it tells the person, its beep or a box (the
// desktop() below sees them), or else with its scope.
class RunOnDesktop final : public QObject
{
public:
    static constexpr int kDockIntervalMilliseconds = 250;

    RunOnDesktop(QWidget &window, TGauge &current, TGauge &total, DockProgress &dock, Desktop &desktop);

    // Where the dock's progress and the boxes go.
    void setDock(DockProgress &dock);
    void setDesktop(Desktop &desktop);
    // Where the end of a run the person did not see is told; see RunEndNotice.
    void setNotifier(Notifier *notifier) { m_endNotice.setNotifier(notifier); }
    RunEndNotice &endNotice() { return m_endNotice; }

    // The desktop as the commands see it: the one given, with the end of the
    // run noted before its beep or box.
    Desktop &desktop() { return m_boxes; }

    // Marks a run from its start; it ends, if nothing ended it before, with
    // the scope.
    class Scope
    {
    public:
        explicit Scope(RunOnDesktop &run);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        RunOnDesktop &m_run;
    };

    bool isUnderway() const { return m_underway; }

    // Whether a request to close the window is to be kept for later: true
    // while a run is under way, and it is then kept.
    bool keepCloseRequest();
    // A kept close request, handed over once: the caller carries it out.
    bool takeCloseRequest();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Forwards to the given desktop; the run's first word to the person ends
    // the run.
    class Boxes final : public Desktop
    {
    public:
        Boxes(RunOnDesktop &run, Desktop &desktop);

        void setTarget(Desktop &desktop) { m_target = &desktop; }

        void beep() override;
        void messageBox(const QString &text) override;
        void errorBox(const QString &text) override;
        std::optional<QStringList> chooseFilesToOpen(const FileDialogSettings &settings) override;
        std::optional<QString> chooseFileToSave(const FileDialogSettings &settings) override;

    private:
        RunOnDesktop &m_run;
        Desktop *m_target;
    };

    void begin();
    void end();
    void updateDock();

    QWidget &m_window;
    TGauge &m_current;
    TGauge &m_total;
    DockProgress *m_dock;
    Boxes m_boxes;
    RunEndNotice m_endNotice;

    bool m_underway = false;
    bool m_closeRequested = false;
    QTimer m_dockTimer;
    bool m_dockShown = false;
    int m_dockPercent = -1;
};
