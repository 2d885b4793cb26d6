#pragma once

#include <QIcon>

// The program's pictures, drawn from its own SVG files.
namespace Pictures {

QIcon walkingFigure();
QIcon noEntry();
QIcon redCross();
QIcon openDoor();
QIcon twoTicks();
// The arrows carry their own picture for the unavailable state.
QIcon arrowUp();
QIcon arrowDown();
QIcon application();
// Beside a list entry that something was noticed about.
QIcon warningSign();
// Beside a list entry a checksum covers: to be verified, verified, and
// found not to match.
QIcon checkPlanned();
QIcon checkPassed();
QIcon checkFailed();

} // namespace Pictures
