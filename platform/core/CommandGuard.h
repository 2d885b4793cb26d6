#pragma once

#include <QString>

#include <exception>

class Desktop;

// A message as an error box shows it: with a full stop added when its last
// character sorts after one.
QString withFullStop(const QString &message);

// Shows what a command threw in an error box, the message with its full stop.
void showCommandError(Desktop &desktop, const std::exception_ptr &error) noexcept;

// Runs one command for the message loop: whatever the command throws ends
// here, in an error box, and control goes back to the loop. No exception
// ever crosses into Qt.
template<typename Command> void runGuarded(Desktop &desktop, Command &&command) noexcept
{
    try {
        command();
    } catch (...) {
        showCommandError(desktop, std::current_exception());
    }
}
