/*
 * Shows message boxes and file dialogs, each blocking its caller until the user answers. Both file
 * choosers start from makeFileDialog, pass what Qt returns through FileNames::recover, and then
 * move the process's current directory to the chosen folder. The next dialog opens in that
 * directory, so one choice affects the following one. Cancelling gives an empty optional and
 * leaves the directory alone.
 */
#include "QtDialogs.h"

#include "FileNames.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Whatever the running command changed on screen is shown before a box
// takes the user's attention.
void paintPendingChanges()
{
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        // repaint() draws at once, where update() would wait for the event loop.
        if (window->isVisible() && !window->isMinimized())
            window->repaint();
    }
}

void showBox(QMessageBox::Icon icon, const QString &text)
{
    paintPendingChanges();
    QMessageBox box(icon, QApplication::applicationName(), text, QMessageBox::NoButton);
    QPushButton *ok = box.addButton(QMessageBox::Ok);
    box.setDefaultButton(ok);
    // Escape and the window's close button count as OK.
    box.setEscapeButton(ok);
    // Plain text keeps a file name containing "<b>" from being read as markup.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

std::unique_ptr<QFileDialog> makeFileDialog(QWidget *owner, const FileDialogSettings &settings)
{
    auto dialog = std::make_unique<QFileDialog>(owner);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setOption(QFileDialog::HideNameFilterDetails);
    // Qt's option is the negative of the setting, hence the inversion.
    dialog->setOption(QFileDialog::DontConfirmOverwrite, !settings.overwritePrompt);
    dialog->setNameFilters(QtDialogs::nameFilters(settings.filter));
    dialog->setDefaultSuffix(settings.defaultExtension);
    dialog->setDirectory(QDir::current());
    return dialog;
}

QString folderOf(const QString &path)
{
    // The slash is kept, so "/a.txt" gives "/" and "/home/x/a.txt" gives "/home/x/". With no
    // slash, lastIndexOf gives -1 and the result is empty.
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// A confirmed choice moves the current directory to the chosen file's
// folder, so that a relative name typed afterwards is found beside it.
// A folder we cannot enter leaves the current directory where it was.
void followChoice(const QString &chosenFile)
{
    const QString folder = folderOf(chosenFile);
    // The name is encoded back to the bytes on disk, so a folder whose name isn't valid UTF-8 can
    // still be entered.
    if (!folder.isEmpty() && ::chdir(FileNames::encode(folder).constData()) != 0)
        return;
}

bool folderExists(const QString &chosenFile)
{
    const QString folder = folderOf(chosenFile);
    struct stat info = {};
    // An empty folder means the current directory, which counts as existing.
    return folder.isEmpty() || (::stat(FileNames::encode(folder).constData(), &info) == 0 && S_ISDIR(info.st_mode));
}

QStringList recovered(const QStringList &chosen)
{
    QStringList paths;
    paths.reserve(chosen.size());
    for (const QString &path : chosen)
        paths.append(FileNames::recover(path));
    return paths;
}

} // namespace

// The owner is held by a QPointer, which turns null if the widget is destroyed; a later file
// dialog then simply has no parent.
QtDialogs::QtDialogs(QWidget *owner)
    : m_owner(owner)
{ }

void QtDialogs::beep()
{
    QApplication::beep();
}

void QtDialogs::messageBox(const QString &text)
{
    showBox(QMessageBox::NoIcon, text);
}

void QtDialogs::errorBox(const QString &text)
{
    showBox(QMessageBox::Critical, text);
}

std::optional<QStringList> QtDialogs::chooseFilesToOpen(const FileDialogSettings &settings)
{
    const auto dialog = makeFileDialog(m_owner, settings);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // Without fileMustExist a single new name may be typed, and allowMultiSelect has no effect.
    if (!settings.fileMustExist)
        dialog->setFileMode(QFileDialog::AnyFile);
    else
        dialog->setFileMode(settings.allowMultiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    // The check for an empty selection also protects constFirst() below.
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return std::nullopt;
    const QStringList chosen = recovered(dialog->selectedFiles());
    followChoice(chosen.constFirst());
    return chosen;
}

std::optional<QString> QtDialogs::chooseFileToSave(const FileDialogSettings &settings)
{
    const auto dialog = makeFileDialog(m_owner, settings);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // The same dialog object serves every round, so a refused folder brings it back rather than a
    // new one.
    for (;;) {
        if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
            return std::nullopt;
        const QString chosen = FileNames::recover(dialog->selectedFiles().constFirst());
        if (folderExists(chosen)) {
            followChoice(chosen);
            return chosen;
        }
        // The folder must exist: say so and let the user choose again.
        QMessageBox::warning(
            dialog.get(), dialog->windowTitle(),
            QFileDialog::tr("%1\nDirectory not found.\nPlease verify the correct directory name was given.")
                .arg(folderOf(chosen)));
    }
}

QStringList QtDialogs::nameFilters(const QString &filter)
{
    QStringList result;
    const QStringList parts = filter.split(QLatin1Char('|'));
    // Parts are taken in pairs, and a last description without patterns is dropped.
    // "Text|*.txt;*.md|All|*.*" gives "Text (*.txt *.md)" and "All (*)".
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns = parts.at(i + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (QString &pattern : patterns) {
            if (pattern == QLatin1String("*.*"))
                pattern = QStringLiteral("*");
        }
        result.append(QStringLiteral("%1 (%2)").arg(parts.at(i), patterns.join(QLatin1Char(' '))));
    }
    return result;
}
