#include "AddingSources.h"

#include "CommandSupport.h"
#include "Desktop.h"
#include "SourceList.h"
#include "StatusDisplay.h"

namespace Commands {

void AggiungiClick(SourceList &list, StatusDisplay &display, Desktop &desktop)
{
    FileDialogSettings settings;
    settings.filter = kFileFilter;
    settings.allowMultiSelect = true;
    settings.fileMustExist = true;

    const std::optional<QStringList> chosen = desktop.chooseFilesToOpen(settings);
    if (!chosen)
        return;
    list.appendEntries(*chosen);
    desktop.beep();
    setDependentControlsEnabled(list, true);
    display.setStatusText(QStringLiteral("Ho aggiunto uno o più file"));
}

} // namespace Commands
