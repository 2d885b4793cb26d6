#pragma once

#include "Desktop.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <optional>

// A desktop whose dialogs answer from a script and write what they were asked
// to a log.
class FakeDesktop final : public Desktop
{
public:
    explicit FakeDesktop(QStringList *log = nullptr);

    void beep() override;
    void messageBox(const QString &text) override;
    void errorBox(const QString &text) override;
    std::optional<QStringList> chooseFilesToOpen(const FileDialogSettings &settings) override;
    std::optional<QString> chooseFileToSave(const FileDialogSettings &settings) override;

    // Answers for the next file dialogs, in order; with none left, a dialog is cancelled.
    QList<std::optional<QStringList>> openAnswers;
    QList<std::optional<QString>> saveAnswers;

    int beeps = 0;
    QStringList messageBoxes;
    QStringList errorBoxes;
    QList<FileDialogSettings> openSettings;
    QList<FileDialogSettings> saveSettings;

    // Runs when a message or error box would show, as a person would look at the screen then.
    std::function<void()> onBox;

private:
    void write(const QString &line);

    QStringList *m_log;
};
