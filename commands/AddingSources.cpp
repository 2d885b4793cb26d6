#include "AddingSources.h"

#include "CommandSupport.h"
#include "Dialogs.h"
#include "SourceList.h"
#include "StatusDisplay.h"

namespace Commands {

void AggiungiClick(SourceList &list, StatusDisplay &display, Dialogs &dialogs)
{
    FileDialogSettings settings;
    settings.filter = kFileFilter;
    settings.allowMultiSelect = true;
    settings.fileMustExist = true;

    const std::optional<QStringList> chosen = dialogs.chooseFilesToOpen(settings);
    if (!chosen)
        return;
    list.appendEntries(*chosen);
    dialogs.beep();
    setDependentControlsEnabled(list, true);
    display.setStatusText(QStringLiteral("Ho aggiunto uno o più file"));
}

} // namespace Commands
