#pragma once

#include "FakeDialogs.h"
#include "FormOperations.h"
#include "TGauge.h"
#include "TStatusBar.h"

#include <QList>
#include <QMap>
#include <QStringList>

#include <functional>

// The window as plain data, for the commands: a list with selected flags and
// a focused position, the destination text, the availability of each
// dependent control, and real gauges and status bar (never shown). Every
// change that a person could see is written to `log`, in order.
class FakeForm final : public FormOperations
{
public:
    FakeForm();

    int entryCount() const override;
    QString entry(int index) const override;
    void replaceEntry(int index, const QString &text) override;
    void deleteEntry(int index) override;
    void deleteAllEntries() override;
    void appendEntries(const QStringList &texts) override;
    int focusedPosition() const override;
    void setFocusedPosition(int index) override;
    int selectedCount() const override;
    bool isSelected(int index) const override;
    void markSelected(int index) override;
    QString destinationText() const override;
    void setDestinationText(const QString &text) override;
    void setControlEnabled(Control control, bool enabled) override;
    void FormCreate() override;
    qint64 progress(Gauge gauge) const override;
    void setProgress(Gauge gauge, qint64 value) override;
    void setMaxValue(Gauge gauge, qint64 value) override;
    void setStatusText(const QString &text) override;
    Dialogs &dialogs() override;

    TGauge &gauge(Gauge which);
    QString statusText() const { return statusBar.simpleText(); }
    // The indexes of the selected entries, in order.
    QList<int> selectedRows() const;

    QStringList log;
    FakeDialogs fakeDialogs {&log};

    QStringList entries;
    QList<bool> selected;
    int focused = -1;
    QString destination;
    QMap<Control, bool> enabled;

    TGauge progressione;
    TGauge progressioneTotale;
    TStatusBar statusBar;
    int statusTextSets = 0;

    // Called after a gauge's maximum is set: the run sets the total's maximum
    // between its two passes, and a source's maximum before copying it.
    std::function<void(Gauge, qint64)> onMaxValue;

private:
    void checkIndex(int index) const;
};

QString controlName(Control control);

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
