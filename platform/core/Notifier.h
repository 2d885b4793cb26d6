#pragma once

#include <QString>

// A word to the person from outside the window: a notification on the
// desktop, which brings the window forward when clicked. DesktopNotifier
// sends it over the session bus; the tests watch it through a fake.
class Notifier
{
public:
    virtual ~Notifier() = default;

    // Tells `text` as the program's box would tell it. Returns at once,
    // whether or not anyone is there to show it.
    virtual void notify(const QString &text) = 0;
};
