/*
 * Runs a command on the fake window and copies the gauges, texts and box count it left into a
 * ChildReport, plain data that can cross to another process.
 */
#include "CommandRun.h"

#include "CommandErrors.h"
#include "ConcatenationRun.h"
#include "FakeForm.h"

#include <functional>

namespace {

ChildReport reportOn(FakeForm &form, const std::function<void()> &run)
{
    ChildReport report;
    report.error = errorOf(run);
    report.currentProgress = form.progressione.progress();
    report.currentMax = form.progressione.maxValue();
    report.totalProgress = form.progressioneTotale.progress();
    report.totalMax = form.progressioneTotale.maxValue();
    report.totalText = gaugeText(form.progressioneTotale);
    report.status = form.statusText();
    report.messageBoxes = form.desktop.messageBoxes.size();
    return report;
}

} // namespace

// The figures are read from the form even when `display` took the calls.
ChildReport runVai(FakeForm &form, StatusDisplay *display)
{
    return reportOn(form, [&] { Commands::VaiClick(form, display ? *display : form, form.desktop); });
}
