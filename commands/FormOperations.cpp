/*
 * The same kind of helpers over FormOperations, working through its virtual methods alone, so any
 * implementation serves.
 */
#include "FormOperations.h"

#include "Dialogs.h"

QStringList sourceEntries(const FormOperations &form)
{
    QStringList entries;
    const int count = form.entryCount();
    entries.reserve(count);
    // Valid indexes end at count - 1: three entries are read as 0, 1, 2.
    for (int i = 0; i < count; ++i)
        entries.append(form.entry(i));
    return entries;
}

void setDependentControlsEnabled(FormOperations &form, bool enabled)
{
    for (const Control control : kDependentControls)
        form.setControlEnabled(control, enabled);
}

void report(FormOperations &form, const QString &text)
{
    form.dialogs().beep();
    form.setStatusText(text);
}
