#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <array>

// The controls that become available and unavailable together, in the
// order in which that is done.
enum class Control { Elimina, EliminaTutto, Su, Giu, Destinazione, Sfoglia, Vai };
inline constexpr std::array kDependentControls
    = {Control::Elimina,      Control::EliminaTutto, Control::Su, Control::Giu,
       Control::Destinazione, Control::Sfoglia,      Control::Vai};

// Each control's object name in the window's form, the one place it is
// spelt: the form finds its widgets by it, the fake window and the tests
// write it.
constexpr QLatin1StringView controlName(Control control)
{
    switch (control) {
    case Control::Elimina:
        return QLatin1StringView("Elimina");
    case Control::EliminaTutto:
        return QLatin1StringView("EliminaTutto");
    case Control::Su:
        return QLatin1StringView("Su");
    case Control::Giu:
        return QLatin1StringView("Giu");
    case Control::Destinazione:
        return QLatin1StringView("Destinazione");
    case Control::Sfoglia:
        return QLatin1StringView("Sfoglia");
    case Control::Vai:
        return QLatin1StringView("Vai");
    }
    return {};
}

// What a join verified of one entry against the checksum file that travels
// with it.
struct EntryVerdict
{
    int entry = 0;
    bool matched = false;
    // The checksum file's name and the digest's ("film.sfv", "CRC32").
    QString checksumFile;
    QString digest;

    bool operator==(const EntryVerdict &) const = default;
};

// What the list commands work on in the window: the source list
// (ListaFiles), the destination field (Destinazione) and the availability of
// the dependent controls. The window implements it over its widgets; the
// command tests over plain data.
class SourceList
{
public:
    virtual ~SourceList() = default;

    // Entries 0 to entryCount() - 1, in display order. An index outside
    // that range throws "List index out of bounds (%1)".
    virtual int entryCount() const = 0;
    virtual QString entry(int index) const = 0;
    // Leaves the entry unselected and the focused position where it was.
    virtual void replaceEntry(int index, const QString &text) = 0;
    // Deletes every selected entry at once; the others keep their order.
    // The focused position goes where the list puts it when the selected
    // entries are deleted one by one from the last.
    virtual void deleteSelectedEntries() = 0;
    virtual void deleteAllEntries() = 0;
    // Appends the batch at the end, unselected; the list is redrawn once.
    virtual void appendEntries(const QStringList &texts) = 0;
    // The entry carrying the focus mark; negative for none.
    virtual int focusedPosition() const = 0;
    virtual void setFocusedPosition(int index) = 0;
    virtual int selectedCount() const = 0;
    virtual void markSelected(int index) = 0;

    virtual QString destinationText() const = 0;
    virtual void setDestinationText(const QString &text) = 0;

    virtual void setControlEnabled(Control control, bool enabled) = 0;

    // Shows beside the entries what the last join verified of them.
    virtual void showVerdicts(const QList<EntryVerdict> &verdicts) = 0;
};
