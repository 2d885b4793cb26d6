#pragma once

#include <QString>
#include <QStringList>

#include <array>

class Dialogs;

// The controls that become available and unavailable together, in the
// order in which that is done.
enum class Control { Elimina, EliminaTutto, Su, Giu, Destinazione, Sfoglia, Vai };
inline constexpr std::array kDependentControls
    = {Control::Elimina,      Control::EliminaTutto, Control::Su, Control::Giu,
       Control::Destinazione, Control::Sfoglia,      Control::Vai};

enum class Gauge { Progressione, ProgressioneTotale };

// What the commands may do to the main window. The window implements it over
// its widgets; tests implement it over plain data.
class FormOperations
{
public:
    virtual ~FormOperations() = default;

    // ListaFiles: the source list, entries 0 to count - 1.
    virtual int entryCount() const = 0;
    virtual QString entry(int index) const = 0;
    // Leaves the entry unselected and the focused position where it was.
    virtual void replaceEntry(int index, const QString &text) = 0;
    virtual void deleteEntry(int index) = 0;
    virtual void deleteAllEntries() = 0;
    // Appends the batch at the end, unselected; the list is redrawn once.
    virtual void appendEntries(const QStringList &texts) = 0;
    // The entry carrying the focus mark; negative for none.
    virtual int focusedPosition() const = 0;
    virtual void setFocusedPosition(int index) = 0;
    virtual int selectedCount() const = 0;
    virtual bool isSelected(int index) const = 0;
    virtual void markSelected(int index) = 0;

    // Destinazione.
    virtual QString destinationText() const = 0;
    virtual void setDestinationText(const QString &text) = 0;

    virtual void setControlEnabled(Control control, bool enabled) = 0;
    // The reset: the dependent controls become unavailable.
    virtual void FormCreate() = 0;

    // Progressione and ProgressioneTotale.
    virtual qint64 progress(Gauge gauge) const = 0;
    virtual void setProgress(Gauge gauge, qint64 value) = 0;
    virtual void setMaxValue(Gauge gauge, qint64 value) = 0;

    // BarraStato.
    virtual void setStatusText(const QString &text) = 0;

    virtual Dialogs &dialogs() = 0;
};

// Every entry of the source list, in order.
QStringList sourceEntries(const FormOperations &form);

// Makes the dependent controls available or unavailable, in their order.
void setDependentControlsEnabled(FormOperations &form, bool enabled);

// Acknowledges a command: the default beep, then the text in the status bar.
void report(FormOperations &form, const QString &text);

// The file types the open and save dialogs offer.
inline const QString kFileFilter = QStringLiteral("Solo testo (*.txt)|*.txt|Tutti i files (*.*)|*.*");
