/*
 * Helpers shared by the commands, which reach the window only through the interfaces passed in.
 */
#include "CommandSupport.h"

#include "Desktop.h"
#include "SourceList.h"
#include "StatusDisplay.h"

namespace Commands {

QStringList sourceEntries(const SourceList &list)
{
    QStringList entries;
    // The count is read once, so the list must not shrink during the loop; an empty list gives an
    // empty result.
    const int count = list.entryCount();
    entries.reserve(count);
    for (int i = 0; i < count; ++i)
        entries.append(list.entry(i));
    return entries;
}

void setDependentControlsEnabled(SourceList &list, bool enabled)
{
    for (const Control control : kDependentControls)
        list.setControlEnabled(control, enabled);
}

void FormCreate(SourceList &list)
{
    setDependentControlsEnabled(list, false);
}

void report(Desktop &desktop, StatusDisplay &display, const QString &text)
{
    desktop.beep();
    display.setStatusText(text);
}

} // namespace Commands
