#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What a file dialog is asked to do.
struct FileDialogSettings
{
    // Choices as "Description|patterns|Description|patterns"; the first is preselected.
    QString filter;
    // Added to a chosen name that has no extension; empty for none.
    QString defaultExtension;
    bool allowMultiSelect = false;
    bool fileMustExist = false;
    bool overwritePrompt = false;
};

// What the commands ask of the desktop outside the window: its default sound,
// its message boxes and its file dialogs. QtDesktop provides it; the tests
// answer with a fake.
class Desktop
{
public:
    virtual ~Desktop() = default;

    // The system's default sound.
    virtual void beep() = 0;
    // A modal box with the text and one OK button, no icon.
    virtual void messageBox(const QString &text) = 0;
    // A modal box with a stop icon; shows the text as given.
    virtual void errorBox(const QString &text) = 0;
    // The chosen files as full paths, or nothing when the user cancelled.
    virtual std::optional<QStringList> chooseFilesToOpen(const FileDialogSettings &settings) = 0;
    // The chosen file as a full path, or nothing when the user cancelled.
    virtual std::optional<QString> chooseFileToSave(const FileDialogSettings &settings) = 0;
};
