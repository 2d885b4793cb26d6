#pragma once

#include "JoinProgress.h"

class StatusDisplay;

// Shows a join on the gauges and in the status text, from what it has told
// so far (JoinProgress), however many reports came since the last look:
// each look leaves the gauges and the text where a byte-by-byte copy would
// have left them at that point, on success and on failure alike. A join
// that stopped before its total was measured leaves the gauges as they were.
class JoinDisplay
{
public:
    explicit JoinDisplay(StatusDisplay &display);

    void show(const JoinProgress::Snapshot &now);

private:
    StatusDisplay &m_display;
    JoinProgress::Snapshot m_shown;
};
