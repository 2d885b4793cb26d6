#include "ListEditing.h"

#include "FormOperations.h"

namespace {

const QString kNothingToDelete = QStringLiteral("Non ci sono file da eliminare");

// Swaps the focused entry with its neighbour `offset` places away, then
// selects it and keeps the focus on it, so a repeated move moves it again.
void moveFocusedEntry(FormOperations &form, int offset)
{
    const int from = form.focusedPosition();
    const int to = from + offset;
    const QString neighbour = form.entry(to);
    const QString moving = form.entry(from);
    form.replaceEntry(to, moving);
    form.replaceEntry(from, neighbour);
    form.markSelected(to);
    form.setFocusedPosition(to);
}

} // namespace

void EliminaTuttoClick(FormOperations &form)
{
    QString message = kNothingToDelete;
    if (form.entryCount() > 0) {
        form.deleteAllEntries();
        form.setDestinationText(QString());
        form.FormCreate();
        message = QStringLiteral("Ho eliminato tutti i file");
    }
    report(form, message);
}

void EliminaClick(FormOperations &form)
{
    const int count = form.entryCount();
    if (count == 0) {
        report(form, kNothingToDelete);
        return;
    }
    if (count == 1) {
        EliminaTuttoClick(form);
        return;
    }
    if (form.focusedPosition() < 0)
        return;

    // Downwards, so a deletion never moves an entry still to be examined.
    bool deleted = false;
    for (int i = count - 1; i >= 0; --i) {
        if (form.isSelected(i)) {
            form.deleteEntry(i);
            report(form, QStringLiteral("Ho eliminato uno o più file"));
            deleted = true;
        }
    }
    if (!deleted)
        report(form, QStringLiteral("Devi selezionare uno o più file"));
}

void SuClick(FormOperations &form)
{
    if (form.selectedCount() == 1 && form.focusedPosition() > 0)
        moveFocusedEntry(form, -1);
}

void GiuClick(FormOperations &form)
{
    const int focused = form.focusedPosition();
    if (form.selectedCount() == 1 && focused >= 0 && focused < form.entryCount() - 1)
        moveFocusedEntry(form, +1);
}
