#include "ListEditing.h"

#include "CommandSupport.h"
#include "SourceList.h"

namespace {

const QString kNothingToDelete = QStringLiteral("Non ci sono file da eliminare");

// Swaps the focused entry with its neighbour `offset` places away, then
// selects it and keeps the focus on it, so a repeated move moves it again.
void moveFocusedEntry(SourceList &list, int offset)
{
    const int from = list.focusedPosition();
    const int to = from + offset;
    const QString neighbour = list.entry(to);
    const QString moving = list.entry(from);
    list.replaceEntry(to, moving);
    list.replaceEntry(from, neighbour);
    list.markSelected(to);
    list.setFocusedPosition(to);
}

} // namespace

namespace Commands {

void EliminaTuttoClick(SourceList &list, StatusDisplay &display, Desktop &desktop)
{
    QString message = kNothingToDelete;
    if (list.entryCount() > 0) {
        list.deleteAllEntries();
        list.setDestinationText(QString());
        FormCreate(list);
        message = QStringLiteral("Ho eliminato tutti i file");
    }
    report(desktop, display, message);
}

void EliminaClick(SourceList &list, StatusDisplay &display, Desktop &desktop)
{
    const int count = list.entryCount();
    if (count == 0) {
        report(desktop, display, kNothingToDelete);
        return;
    }
    if (count == 1) {
        EliminaTuttoClick(list, display, desktop);
        return;
    }
    if (list.focusedPosition() < 0)
        return;

    // The selected entries leave the list together; each is acknowledged
    // on its own, as one beep and one status text an entry.
    const int selected = list.selectedCount();
    if (selected == 0) {
        report(desktop, display, QStringLiteral("Devi selezionare uno o più file"));
        return;
    }
    list.deleteSelectedEntries();
    for (int i = 0; i < selected; ++i)
        report(desktop, display, QStringLiteral("Ho eliminato uno o più file"));
}

void SuClick(SourceList &list)
{
    if (list.selectedCount() == 1 && list.focusedPosition() > 0)
        moveFocusedEntry(list, -1);
}

void GiuClick(SourceList &list)
{
    const int focused = list.focusedPosition();
    if (list.selectedCount() == 1 && focused >= 0 && focused < list.entryCount() - 1)
        moveFocusedEntry(list, +1);
}

} // namespace Commands
