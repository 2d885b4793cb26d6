#include "QtDialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

#include <memory>

namespace {

// Whatever the running command changed on screen is shown before a box
// takes the user's attention.
void paintPendingChanges()
{
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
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
    box.setEscapeButton(ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

std::unique_ptr<QFileDialog> makeFileDialog(QWidget *owner, const FileDialogSettings &settings)
{
    auto dialog = std::make_unique<QFileDialog>(owner);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setOption(QFileDialog::HideNameFilterDetails);
    dialog->setOption(QFileDialog::DontConfirmOverwrite, !settings.overwritePrompt);
    dialog->setNameFilters(QtDialogs::nameFilters(settings.filter));
    dialog->setDefaultSuffix(settings.defaultExtension);
    dialog->setDirectory(QDir::current());
    return dialog;
}

// A confirmed choice moves the current directory to the chosen file's
// folder, so that a relative name typed afterwards is found beside it.
void followChoice(const QString &chosenFile)
{
    QDir::setCurrent(QFileInfo(chosenFile).absolutePath());
}

} // namespace

QtDialogs::QtDialogs(QWidget *owner)
    : m_owner(owner)
{
}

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
    dialog->setFileMode(settings.allowMultiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return std::nullopt;
    const QStringList chosen = dialog->selectedFiles();
    followChoice(chosen.constFirst());
    return chosen;
}

std::optional<QString> QtDialogs::chooseFileToSave(const FileDialogSettings &settings)
{
    const auto dialog = makeFileDialog(m_owner, settings);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    for (;;) {
        if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
            return std::nullopt;
        const QString chosen = dialog->selectedFiles().constFirst();
        const QFileInfo folder(QFileInfo(chosen).absolutePath());
        if (folder.isDir()) {
            followChoice(chosen);
            return chosen;
        }
        // The folder must exist: say so and let the user choose again.
        QMessageBox::warning(dialog.get(), dialog->windowTitle(),
                             QFileDialog::tr("%1\nDirectory not found.\nPlease verify the correct directory name was given.")
                                 .arg(folder.filePath()));
    }
}

QStringList QtDialogs::nameFilters(const QString &filter)
{
    QStringList result;
    const QStringList parts = filter.split(QLatin1Char('|'));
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
