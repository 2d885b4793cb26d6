/*
 * Stands in for the desktop: records each beep, box and file dialog in its lists and, if given
 * one, in a shared log. The log is not owned and must outlive this object.
 */
#include "FakeDesktop.h"

FakeDesktop::FakeDesktop(QStringList *log)
    : m_log(log)
{ }

void FakeDesktop::write(const QString &line)
{
    if (m_log)
        m_log->append(line);
}

void FakeDesktop::beep()
{
    ++beeps;
    write(QStringLiteral("beep"));
}

void FakeDesktop::messageBox(const QString &text)
{
    // Runs first, so the hook sees the lists and the log without this box.
    if (onBox)
        onBox();
    messageBoxes.append(text);
    write(QStringLiteral("message: ") + text);
}

void FakeDesktop::errorBox(const QString &text)
{
    if (onBox)
        onBox();
    errorBoxes.append(text);
    write(QStringLiteral("error: ") + text);
}

std::optional<QStringList> FakeDesktop::chooseFilesToOpen(const FileDialogSettings &settings)
{
    openSettings.append(settings);
    write(QStringLiteral("open dialog"));
    // A scripted answer may itself be nullopt, which cancels that dialog while later answers stay
    // queued.
    return openAnswers.isEmpty() ? std::nullopt : openAnswers.takeFirst();
}

std::optional<QString> FakeDesktop::chooseFileToSave(const FileDialogSettings &settings)
{
    saveSettings.append(settings);
    write(QStringLiteral("save dialog"));
    return saveAnswers.isEmpty() ? std::nullopt : saveAnswers.takeFirst();
}
