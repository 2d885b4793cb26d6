/*
 * Runs a join with an observer that redraws the display inside each report. The observer feeds the
 * report to a JoinProgress, then hands its snapshot to a JoinDisplay. All of it happens within
 * joinFiles' own calls, so the join waits while the display's hooks run.
 */
#include "EveryReport.h"

#include "FakeForm.h"
#include "Join.h"
#include "JoinDisplay.h"
#include "JoinProgress.h"

namespace {

// Each override updates m_progress before show(), or the display would lag one report behind.
class ShowEveryReport final : public JoinObserver
{
public:
    explicit ShowEveryReport(StatusDisplay &display)
        : m_display(display)
    { }

    void totalMeasured(qint64 total) override
    {
        m_progress.totalMeasured(total);
        show();
    }
    void sourceStarted(qint64 size) override
    {
        m_progress.sourceStarted(size);
        show();
    }
    void bytesCopied(qint64 bytes) override
    {
        m_progress.bytesCopied(bytes);
        show();
    }
    void waitingForDevice() override
    {
        m_progress.waitingForDevice();
        show();
    }

private:
    void show() { m_display.show(m_progress.snapshot()); }

    JoinProgress m_progress;
    JoinDisplay m_display;
};

} // namespace

void joinFollowingEveryReport(FakeForm &form)
{
    joinFollowingEveryReport(form.entries, form.destination, form);
}

void joinFollowingEveryReport(const QStringList &sources, const QString &destination, StatusDisplay &display)
{
    // Lives on the stack for this one join, so progress starts afresh each time.
    ShowEveryReport observer(display);
    joinFiles(sources, destination, observer);
}
