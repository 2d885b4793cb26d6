#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>

// Input that goes through the X server (XTEST, by xdotool), as a person's
// keys and clicks do, never into Qt directly; and the properties the window
// system reads off a window. For tests under Xvfb; each call returns at
// once, so that a modal window's own loop goes on and takes the input.
namespace XServerInput {

// Whether the tools are here and an X display is in use.
bool available();

// Keys by their X names ("Return", "Escape", "F1", "ctrl+a"), to the window that has the focus.
void pressKeys(const QStringList &keys);

// A click of the first mouse button at a point of the screen, in pixels.
void click(const QPoint &screenPoint);

// The X window that has the keyboard focus now; 0 when none does.
qulonglong focusedWindow();

// What xprop says of `property` on `window`, as one line ("" when not set).
QString property(qulonglong window, const QString &name);

} // namespace XServerInput
