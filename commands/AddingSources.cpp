/*
 * Adds files to the end of the source list, from a dialog or from a drop. Both ways only gather
 * paths, then meet in appendSources, which alone changes the list, enables the dependent controls
 * and acknowledges.
 */
#include "AddingSources.h"

#include "CommandSupport.h"
#include "Desktop.h"
#include "LocalFiles.h"
#include "SourceList.h"
#include "StatusDisplay.h"

namespace {

// What a confirmed choice of files does, whoever chose them.
void appendSources(SourceList &list, StatusDisplay &display, Desktop &desktop, const QStringList &files)
{
    list.appendEntries(files);
    desktop.beep();
    Commands::setDependentControlsEnabled(list, true);
    display.setStatusText(QStringLiteral("Ho aggiunto uno o più file"));
}

} // namespace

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
    appendSources(list, display, desktop, *chosen);
}

void ListaFilesDragDrop(SourceList &list, StatusDisplay &display, Desktop &desktop, const QList<QUrl> &dropped)
{
    QStringList files;
    files.reserve(dropped.size());
    for (const QUrl &url : dropped) {
        const std::optional<QString> path = LocalFiles::pathOf(url);
        // Paths are only collected in this loop, so returning at the second of three URLs leaves
        // the list as it was, with no beep or status text.
        if (!path || !LocalFiles::isRegularFile(*path))
            return;
        files.append(*path);
    }
    // An empty drop passes the loop unrefused; without this test it would enable the controls and
    // announce added files.
    if (!files.isEmpty())
        appendSources(list, display, desktop, files);
}

} // namespace Commands
