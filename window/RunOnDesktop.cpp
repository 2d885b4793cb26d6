/*
 * Brackets a run between begin() and end(): meanwhile an event filter on the application swallows
 * input, a timer copies the total gauge's percentage to the dock, and a close request is kept in a
 * flag. Scope calls both ends, but Boxes calls end() sooner when a command beeps or shows a box,
 * so end() has to bear repeated calls.
 */
#include "RunOnDesktop.h"

#include "DockProgress.h"
#include "TGauge.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <utility>

namespace {

// What a person does to the program: keys, shortcuts, the mouse, touch, pens,
// typing through an input method, and files dragged onto it.
bool isInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::NonClientAreaMouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    // Paint, timer and close events land here and pass, so the window is still drawn and its
    // closeEvent() still hears of a close request.
    default:
        return false;
    }
}

} // namespace

RunOnDesktop::RunOnDesktop(QWidget &window, TGauge &current, TGauge &total, DockProgress &dock, Desktop &desktop)
    : m_window(window)
    , m_current(current)
    , m_total(total)
    , m_dock(&dock)
    , m_boxes(*this, desktop)
    , m_endNotice(window)
{
    m_dockTimer.setInterval(kDockIntervalMilliseconds);
    connect(&m_dockTimer, &QTimer::timeout, this, &RunOnDesktop::updateDock);
}

void RunOnDesktop::setDock(DockProgress &dock)
{
    m_dock = &dock;
}

void RunOnDesktop::setDesktop(Desktop &desktop)
{
    m_boxes.setTarget(desktop);
}

RunOnDesktop::Scope::Scope(RunOnDesktop &run)
    : m_run(run)
{
    m_run.begin();
}

RunOnDesktop::Scope::~Scope()
{
    m_run.end();
}

void RunOnDesktop::begin()
{
    m_underway = true;
    m_closeRequested = false;
    m_dockShown = false;
    // -1 lies outside 0 to 100, so a first reading of 0 still counts as a change and is shown.
    m_dockPercent = -1;
    m_dockTimer.start();
    QCoreApplication::instance()->installEventFilter(this);
}

void RunOnDesktop::updateDock()
{
    const int percent = m_total.percentDone();
    if (percent == m_dockPercent)
        return;
    m_dockPercent = percent;
    m_dockShown = true;
    // The dock takes a fraction: 42 percent goes out as 0.42.
    m_dock->showProgress(percent / 100.0);
}

void RunOnDesktop::end()
{
    // Reached again from the scope after a beep or box has ended the run, and from boxes shown
    // outside a run; neither may raise the alert or the notice anew.
    if (!m_underway)
        return;
    m_dockTimer.stop();
    // The filter has to be gone before a box opens, or the box could not be answered.
    QCoreApplication::instance()->removeEventFilter(this);
    m_underway = false;

    m_current.tellPendingChange();
    m_total.tellPendingChange();
    // A run that ends before the first timer tick, within 250 ms, has put nothing on the dock to
    // withdraw.
    if (m_dockShown)
        m_dock->withdrawProgress();
    m_dockShown = false;
    // Does nothing while the window is the active one.
    QApplication::alert(&m_window);
    // Has to come before the box opens: the box can take the activation from the window, and the
    // run would then count as unseen.
    m_endNotice.runEnded();
}

bool RunOnDesktop::keepCloseRequest()
{
    if (!m_underway)
        return false;
    m_closeRequested = true;
    return true;
}

bool RunOnDesktop::takeCloseRequest()
{
    return std::exchange(m_closeRequested, false);
}

bool RunOnDesktop::eventFilter(QObject *watched, QEvent *event)
{
    if (m_underway && isInput(event->type()))
        return true;
    return QObject::eventFilter(watched, event);
}

RunOnDesktop::Boxes::Boxes(RunOnDesktop &run, Desktop &desktop)
    : m_run(run)
    , m_target(&desktop)
{ }

void RunOnDesktop::Boxes::beep()
{
    m_run.end();
    m_target->beep();
}

void RunOnDesktop::Boxes::messageBox(const QString &text)
{
    // end() sets the notice's pending flag, so it goes before successShown(); the other way round
    // the text would be dropped.
    m_run.end();
    m_run.m_endNotice.successShown(text);
    m_target->messageBox(text);
}

void RunOnDesktop::Boxes::errorBox(const QString &text)
{
    m_run.end();
    m_run.m_endNotice.boxShown(text);
    m_target->errorBox(text);
}

// The file dialogs are forwarded without ending the run, unlike a beep or a box.
std::optional<QStringList> RunOnDesktop::Boxes::chooseFilesToOpen(const FileDialogSettings &settings)
{
    return m_target->chooseFilesToOpen(settings);
}

std::optional<QString> RunOnDesktop::Boxes::chooseFileToSave(const FileDialogSettings &settings)
{
    return m_target->chooseFileToSave(settings);
}
