#pragma once

#include <functional>

class Dialogs;

// Runs one command for the message loop: whatever the command throws ends
// here, in an error box, and control goes back to the loop. No exception
// ever crosses into Qt.
void runGuarded(Dialogs &dialogs, const std::function<void()> &command) noexcept;
