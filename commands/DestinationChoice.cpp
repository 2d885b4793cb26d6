#include "DestinationChoice.h"

#include "Dialogs.h"
#include "FormOperations.h"

void SfogliaClick(FormOperations &form)
{
    FileDialogSettings settings;
    settings.filter = kFileFilter;
    settings.defaultExtension = QStringLiteral("txt");
    settings.overwritePrompt = true;

    const std::optional<QString> chosen = form.dialogs().chooseFileToSave(settings);
    if (!chosen)
        return;
    form.setDestinationText(*chosen);
    form.setStatusText(QStringLiteral("Ho scelto il file di destinazione"));
}
