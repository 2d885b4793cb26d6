/*
 * Answers dialogs from scripted lists and records each request, adding a line to the caller's log
 * when there is one. That log is only pointed to, so it has to outlive this object.
 */
#include "FakeDialogs.h"

FakeDialogs::FakeDialogs(QStringList *log)
    : m_log(log)
{ }

void FakeDialogs::write(const QString &line)
{
    if (m_log)
        m_log->append(line);
}

void FakeDialogs::beep()
{
    ++beeps;
    write(QStringLiteral("beep"));
}

void FakeDialogs::messageBox(const QString &text)
{
    // Called before the box is recorded: a hook that counts boxes doesn't find this one yet.
    if (onBox)
        onBox();
    messageBoxes.append(text);
    write(QStringLiteral("message: ") + text);
}

void FakeDialogs::errorBox(const QString &text)
{
    if (onBox)
        onBox();
    errorBoxes.append(text);
    write(QStringLiteral("error: ") + text);
}

std::optional<QStringList> FakeDialogs::chooseFilesToOpen(const FileDialogSettings &settings)
{
    openSettings.append(settings);
    write(QStringLiteral("open dialog"));
    // Each dialog uses up one answer; an empty queue gives nullopt, as a cancelled dialog does.
    return openAnswers.isEmpty() ? std::nullopt : openAnswers.takeFirst();
}

std::optional<QString> FakeDialogs::chooseFileToSave(const FileDialogSettings &settings)
{
    saveSettings.append(settings);
    write(QStringLiteral("save dialog"));
    return saveAnswers.isEmpty() ? std::nullopt : saveAnswers.takeFirst();
}
