#pragma once

#include <QString>

#include <functional>

// What errorOf gives back for a command that went through.
inline const QString kNoError = QStringLiteral("(no error)");

// Runs `command` and gives back the message of the Exception it threw, or
// kNoError when it threw none.
QString errorOf(const std::function<void()> &command);
