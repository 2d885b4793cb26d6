#pragma once

#include "Desktop.h"

#include <QPointer>
#include <QWidget>

// The dialogs on Qt: the beep, message and error boxes with the application's
// title as caption, and the file dialogs: the desktop's own where the
// desktop offers one through Qt's platform theme (GTK, KDE, the portal), Qt's
// own elsewhere. Either way the same settings hold: what a desktop dialog
// does not do itself (the default extension, the question before writing
// over an existing file, the folder and files that must exist) is checked before the dialog closes.
class QtDesktop final : public Desktop
{
public:
    // File dialogs are owned by `owner` while they are shown.
    explicit QtDesktop(QWidget *owner);

    void beep() override;
    void messageBox(const QString &text) override;
    void errorBox(const QString &text) override;
    std::optional<QStringList> chooseFilesToOpen(const FileDialogSettings &settings) override;
    std::optional<QString> chooseFileToSave(const FileDialogSettings &settings) override;

    // The "Description|patterns|..." form turned into Qt's name filters.
    // "*.*" becomes "*", so that names without a dot are shown too.
    static QStringList nameFilters(const QString &filter);

    // `name` with `extension` added when its last component has no dot.
    static QString withDefaultExtension(const QString &name, const QString &extension);

private:
    QPointer<QWidget> m_owner;
};
