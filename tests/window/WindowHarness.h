#pragma once

#include "FakeDesktop.h"
#include "TForm1.h"

#include <QStringList>
#include <QWidget>

#include <memory>

// The real main window with fake dialogs installed from the first moment,
// so that no box or file dialog can ever open during a test.
class WindowHarness final
{
public:
    WindowHarness();
    ~WindowHarness();

    WindowHarness(const WindowHarness &) = delete;
    WindowHarness &operator=(const WindowHarness &) = delete;

    // What every window test needs from the application: the program's own
    // style, and no quitting when a test closes the last window.
    static void prepareApplication();

    TForm1 &form() { return *m_form; }

    // A control of the window by object name; nullptr when there is none.
    template<typename T = QWidget> T *child(const QString &name) const { return m_form->findChild<T *>(name); }

    // Shows the window, sized as the program shows it, and waits until it is
    // the active window. False when the platform never activates it.
    [[nodiscard]] bool showActive();

    // Shows the window, sized as the program shows it, and waits until it is
    // on the screen.
    [[nodiscard]] bool showExposed();

    // Shows another window over the shown one and waits until it is the
    // active one, this window no longer. False when it never becomes so.
    [[nodiscard]] bool putAnotherWindowOver();
    QWidget *otherWindow() const { return m_other.get(); }

    // Runs Aggiungi once, with the open dialog answering `files`.
    void addFiles(const QStringList &files);

    // Gives the focus to a control and waits for it to take it.
    [[nodiscard]] bool focus(QWidget *widget);

    QStringList log;
    FakeDesktop desktop {&log};

private:
    std::unique_ptr<TForm1> m_form;
    std::unique_ptr<QWidget> m_other;
};
