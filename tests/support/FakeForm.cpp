/*
 * Keeps the window's state in plain members that commands change through the SourceList and
 * StatusDisplay overrides, and tests read directly. `entries` and `selected` run in parallel, one
 * flag per entry, so whatever resizes one must resize the other. Many changes also add a line to
 * the log, while gauge changes go to the hooks instead.
 */
#include "FakeForm.h"

#include "Exception.h"
#include "JoinConstants.h"

// Gives each dependent control a key from the start, as disabled.
FakeForm::FakeForm()
{
    for (const Control control : kDependentControls)
        enabled[control] = false;
}

// Throws before anything is changed, so a refused call leaves the form as it was.
void FakeForm::checkIndex(int index) const
{
    if (index < 0 || index >= entries.size())
        throw Exception(QStringLiteral("List index out of bounds (%1)").arg(index));
}

int FakeForm::entryCount() const
{
    return static_cast<int>(entries.size());
}

QString FakeForm::entry(int index) const
{
    checkIndex(index);
    return entries.at(index);
}

// The new text loses its row's selection, and nothing is logged.
void FakeForm::replaceEntry(int index, const QString &text)
{
    checkIndex(index);
    entries[index] = text;
    selected[index] = false;
}

void FakeForm::deleteSelectedEntries()
{
    // From the last to the first, the focused position kept within the list.
    QStringList rows;
    // Going backwards keeps the rows still to be visited at their original numbers, and prepending
    // logs them in ascending order. With five entries, rows 1 and 3 selected and the focus on 4,
    // removing 3 moves the focus to 3, removing 1 moves it to 2, and the log says "delete 1 3".
    for (auto row = entries.size() - 1; row >= 0; --row) {
        if (!selected.at(row))
            continue;
        entries.removeAt(row);
        selected.removeAt(row);
        // Emptying the list brings the focus to -1, no position.
        if (focused >= entries.size())
            focused = static_cast<int>(entries.size()) - 1;
        rows.prepend(QString::number(row));
    }
    log.append(QStringLiteral("delete ") + rows.join(QLatin1Char(' ')));
}

void FakeForm::deleteAllEntries()
{
    entries.clear();
    selected.clear();
    focused = -1;
    log.append(QStringLiteral("delete all"));
}

void FakeForm::appendEntries(const QStringList &texts)
{
    entries.append(texts);
    // One flag for each new entry, unselected, to keep the two lists the same length.
    for (qsizetype i = 0; i < texts.size(); ++i)
        selected.append(false);
    log.append(QStringLiteral("append %1").arg(texts.size()));
}

int FakeForm::focusedPosition() const
{
    return focused;
}

void FakeForm::setFocusedPosition(int index)
{
    // Refuses -1 too: the focus can't be cleared through here.
    checkIndex(index);
    focused = index;
}

int FakeForm::selectedCount() const
{
    return static_cast<int>(selected.count(true));
}

void FakeForm::markSelected(int index)
{
    checkIndex(index);
    selected[index] = true;
}

QList<int> FakeForm::selectedRows() const
{
    QList<int> rows;
    for (int i = 0; i < selected.size(); ++i) {
        if (selected.at(i))
            rows.append(i);
    }
    return rows;
}

QString FakeForm::destinationText() const
{
    return destination;
}

void FakeForm::setDestinationText(const QString &text)
{
    destination = text;
    log.append(QStringLiteral("destination: ") + text);
}

// Logged on each call, even when the control was already in that state.
void FakeForm::setControlEnabled(Control control, bool on)
{
    enabled[control] = on;
    log.append(
        QStringLiteral("%1 %2").arg(on ? QStringLiteral("enable") : QStringLiteral("disable"), controlName(control)));
}

void FakeForm::showVerdicts(const QList<EntryVerdict> &shown)
{
    // A join with nothing verified shows nothing, and logs nothing.
    if (shown.isEmpty() && verdicts.isEmpty())
        return;
    // An empty list after earlier verdicts clears them, and that is logged.
    verdicts = shown;
    QStringList told;
    for (const EntryVerdict &verdict : shown)
        told.append(QStringLiteral("%1 %2")
                        .arg(verdict.entry)
                        .arg(verdict.matched ? QStringLiteral("matched") : QStringLiteral("differs")));
    log.append(QStringLiteral("verdicts: ") + told.join(QStringLiteral(", ")));
}

GaugeValue &FakeForm::gauge(Gauge which)
{
    return which == Gauge::Progressione ? progressione : progressioneTotale;
}

const GaugeValue &FakeForm::gauge(Gauge which) const
{
    return which == Gauge::Progressione ? progressione : progressioneTotale;
}

qint64 FakeForm::progress(Gauge which) const
{
    return gauge(which).progress();
}

void FakeForm::setProgress(Gauge which, qint64 value)
{
    // At this point progress() still gives the old value.
    if (onProgress)
        onProgress(which, value);
    gauge(which).setProgress(value);
}

void FakeForm::setMaxValue(Gauge which, qint64 value)
{
    gauge(which).setMaxValue(value);
    if (onMaxValue)
        onMaxValue(which, value);
}

void FakeForm::setStatusText(const QString &text)
{
    // Counts each call, while the log takes only a text that differs from the one shown.
    ++statusTextSets;
    if (text != status)
        log.append(QStringLiteral("status: ") + text);
    status = text;
}

QString gaugeText(const GaugeValue &gauge)
{
    return QStringLiteral("%1%").arg(gauge.percentDone());
}

// The maximum goes in before the progress, so that 30 and 20 lie within 40 and 80 when set.
// Writing to the members directly leaves the log, the hooks and statusTextSets untouched.
void leaveEarlierRunOnScreen(FakeForm &form)
{
    form.progressione.setMaxValue(40);
    form.progressione.setProgress(30);
    form.progressioneTotale.setMaxValue(80);
    form.progressioneTotale.setProgress(20);
    form.status = kBefore;
}

// After leaveEarlierRunOnScreen the line starts with "current 30/40". Message and error boxes are
// counted together, so one of each gives "boxes 2".
QString visibleState(const FakeForm &form)
{
    const auto gauge = [&](Gauge which) {
        const GaugeValue &shown = form.gauge(which);
        return QStringLiteral("%1/%2 %3").arg(shown.progress()).arg(shown.maxValue()).arg(gaugeText(shown));
    };
    return QStringLiteral("current %1, total %2, status \"%3\", beeps %4, boxes %5")
        .arg(gauge(Gauge::Progressione), gauge(Gauge::ProgressioneTotale), form.statusText())
        .arg(form.desktop.beeps)
        .arg(form.desktop.messageBoxes.size() + form.desktop.errorBoxes.size());
}
