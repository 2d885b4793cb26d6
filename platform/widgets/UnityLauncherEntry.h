#pragma once

#include "DockProgress.h"

#include <QString>

// The launcher's progress bar through com.canonical.Unity.LauncherEntry, the
// signal that KDE Plasma's task manager, Ubuntu's dock and Dash to Dock draw:
// an Update on the session bus naming the application's desktop entry
// (application://NAME.desktop, NAME being the desktop file name the
// application gives) with the properties "progress" and "progress-visible".
//
// With no session bus, or no desktop file name to name, it sends nothing.
class UnityLauncherEntry final : public DockProgress
{
public:
    void showProgress(double fraction) override;
    void withdrawProgress() override;

    // What the signal names: "application://NAME.desktop", or nothing
    // without a desktop file name.
    static QString applicationUri();

private:
    void update(const QVariantMap &properties);
};
