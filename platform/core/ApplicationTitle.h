#pragma once

#include <QString>

// The title the application goes by in message boxes and the task bar: the
// executable's file name without its folder, cut before its first dot, its
// first character as it is and the rest in lower case.
QString applicationTitleFor(const QString &executablePath);
