#pragma once

// A run's progress as the desktop shows it on the program's launcher: in the
// dock or the task bar, drawn over the icon. UnityLauncherEntry tells it over
// the session bus; the tests can watch it through a fake.
class DockProgress
{
public:
    virtual ~DockProgress() = default;

    // Shows the bar at `fraction` of the run, from 0 to 1.
    virtual void showProgress(double fraction) = 0;
    // Takes the bar away.
    virtual void withdrawProgress() = 0;
};
