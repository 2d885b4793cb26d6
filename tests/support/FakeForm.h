#pragma once

#include "FakeDesktop.h"
#include "GaugeValue.h"
#include "SourceList.h"
#include "StatusDisplay.h"

#include <QList>
#include <QMap>
#include <QStringList>

#include <functional>

// The window as plain data, for the commands: a list with selected flags and
// a focused position, the destination text, the availability of each
// dependent control, two gauges kept by the gauge's own value rules, and the
// status text. Every change that a person could see is written to `log`, in
// order; the dialogs write to the same log.
class FakeForm final : public SourceList, public StatusDisplay
{
public:
    FakeForm();
    // The dialogs write to this form's log: a copy would write to another's.
    FakeForm(const FakeForm &) = delete;
    FakeForm &operator=(const FakeForm &) = delete;

    // SourceList.
    int entryCount() const override;
    QString entry(int index) const override;
    void replaceEntry(int index, const QString &text) override;
    void deleteSelectedEntries() override;
    void deleteAllEntries() override;
    void appendEntries(const QStringList &texts) override;
    int focusedPosition() const override;
    void setFocusedPosition(int index) override;
    int selectedCount() const override;
    void markSelected(int index) override;
    QString destinationText() const override;
    void setDestinationText(const QString &text) override;
    void setControlEnabled(Control control, bool enabled) override;
    void showVerdicts(const QList<EntryVerdict> &shown) override;

    // StatusDisplay.
    qint64 progress(Gauge gauge) const override;
    void setProgress(Gauge gauge, qint64 value) override;
    void setMaxValue(Gauge gauge, qint64 value) override;
    void setStatusText(const QString &text) override;
    std::chrono::milliseconds refreshInterval() const override { return std::chrono::milliseconds(1); }

    GaugeValue &gauge(Gauge which);
    const GaugeValue &gauge(Gauge which) const;
    QString statusText() const { return status; }
    // The indexes of the selected entries, in order.
    QList<int> selectedRows() const;

    QStringList log;
    FakeDesktop desktop {&log};

    QStringList entries;
    QList<bool> selected;
    int focused = -1;
    QString destination;
    QMap<Control, bool> enabled;
    QList<EntryVerdict> verdicts;

    GaugeValue progressione;
    GaugeValue progressioneTotale;
    QString status;
    int statusTextSets = 0;

    // Called with every progress value a command sets, before the gauge
    // takes it, and with every maximum, after: the run sets the total's
    // maximum between its two passes, and a source's maximum before copying it.
    std::function<void(Gauge, qint64)> onProgress;
    std::function<void(Gauge, qint64)> onMaxValue;

private:
    void checkIndex(int index) const;
};

// The text a gauge shows for its values: the whole percentage and "%".
QString gaugeText(const GaugeValue &gauge);

// Gauges and a status text left over from an earlier run (the current gauge
// at 30 of 40, the total at 20 of 80, kBefore), so that a run that should
// leave them, or should start them afresh, shows whether it did.
void leaveEarlierRunOnScreen(FakeForm &form);

// Everything on the fake window that a person could see of a run, in one
// line: the gauges, the status text, the beeps and the boxes.
QString visibleState(const FakeForm &form);

// Leaves the fake window as `given` describes it: its entries, the rows
// selected, the focused position, the destination, and whether the dependent
// controls are available; then clears the log, so that it holds only what
// comes next. Each test describes the window with a struct of its own, with
// the defaults that suit its cases.
template<class Given> void setUp(FakeForm &form, const Given &given)
{
    form.entries = given.entries;
    form.selected = QList<bool>(given.entries.size(), false);
    for (const int row : given.selected)
        form.selected[row] = true;
    form.focused = given.focused;
    form.destination = given.destination;
    for (const Control control : kDependentControls)
        form.enabled[control] = given.available;
    form.log.clear();
}
