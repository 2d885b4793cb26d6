/*
 * Asks for a destination file and puts the chosen name in the window; no file is opened or written
 * here.
 */
#include "DestinationChoice.h"

#include "CommandSupport.h"
#include "Desktop.h"
#include "SourceList.h"
#include "StatusDisplay.h"

namespace Commands {

void SfogliaClick(SourceList &list, StatusDisplay &display, Desktop &desktop)
{
    FileDialogSettings settings;
    settings.filter = kFileFilter;
    settings.defaultExtension = QStringLiteral("txt");
    settings.overwritePrompt = true;

    const std::optional<QString> chosen = desktop.chooseFileToSave(settings);
    // Without a choice, the earlier destination and status text both stay.
    if (!chosen)
        return;
    list.setDestinationText(*chosen);
    display.setStatusText(QStringLiteral("Ho scelto il file di destinazione"));
}

} // namespace Commands
