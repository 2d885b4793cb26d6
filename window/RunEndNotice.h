#pragma once

#include "DesktopNotifier.h"

#include <QString>

class Notifier;
class QWidget;

// The end of a run that the person did not see, told on the desktop as well.
//
// A run that ends while the window is not the active one (the person went
// on with something else during a long join) ends with its box all the
// same, and the box is then behind other windows: the box's text goes out
// as a desktop notification too, which brings the window forward when
// clicked. A run that ends in the active window tells nothing more. The box
// that closes the run is the one told: its beep comes before it, and a
// failure's box comes after the run's scope has ended the run.
class RunEndNotice final
{
public:
    explicit RunEndNotice(QWidget &window);

    // Where the notifications go; nullptr brings back the desktop's.
    void setNotifier(Notifier *notifier);

    // At the end of a run, before its box.
    void runEnded();
    // A box is about to show `text`, as it shows it.
    void boxShown(const QString &text);

private:
    QWidget &m_window;
    DesktopNotifier m_ownNotifier;
    Notifier *m_notifier;
    bool m_pending = false;
};
