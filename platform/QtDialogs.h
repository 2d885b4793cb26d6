#pragma once

#include "Dialogs.h"

#include <QPointer>
#include <QWidget>

// The dialogs on Qt: the beep, message and error boxes with the application's
// title as caption, and Qt's own file dialogs (the same on every desktop, and
// with the behaviour the commands rely on).
class QtDialogs final : public Dialogs
{
public:
    // File dialogs are owned by `owner` while they are shown.
    explicit QtDialogs(QWidget *owner);

    void beep() override;
    void messageBox(const QString &text) override;
    void errorBox(const QString &text) override;
    std::optional<QStringList> chooseFilesToOpen(const FileDialogSettings &settings) override;
    std::optional<QString> chooseFileToSave(const FileDialogSettings &settings) override;

    // The "Description|patterns|..." form turned into Qt's name filters.
    // "*.*" becomes "*", so that names without a dot are shown too.
    static QStringList nameFilters(const QString &filter);

private:
    QPointer<QWidget> m_owner;
};
