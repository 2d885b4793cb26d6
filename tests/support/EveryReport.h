#pragma once

#include <QString>
#include <QStringList>

class FakeForm;
class StatusDisplay;

// Runs the join of the fake window's entries into its destination on this
// thread, the window following each of the join's reports at once, as the
// window would if it looked after every one: a test can look at the
// destination, or change a source, at the very point of any report. Throws
// what the join throws.
void joinFollowingEveryReport(FakeForm &form);

// The same for any list and destination, shown on `display`.
void joinFollowingEveryReport(const QStringList &sources, const QString &destination, StatusDisplay &display);
