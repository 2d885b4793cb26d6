#include "AddingSources.h"

#include "Dialogs.h"
#include "FormOperations.h"

void AggiungiClick(FormOperations &form)
{
    FileDialogSettings settings;
    settings.filter = kFileFilter;
    settings.allowMultiSelect = true;
    settings.fileMustExist = true;

    const std::optional<QStringList> chosen = form.dialogs().chooseFilesToOpen(settings);
    if (!chosen)
        return;
    form.appendEntries(*chosen);
    form.dialogs().beep();
    setDependentControlsEnabled(form, true);
    form.setStatusText(QStringLiteral("Ho aggiunto uno o più file"));
}
