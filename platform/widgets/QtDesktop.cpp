#include "QtDesktop.h"

#include "FileNames.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QSplitter>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>
#include <xcb/xcb.h>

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

QString folderOf(const QString &path)
{
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

bool isFolder(const QString &path)
{
    struct stat info = {};
    return ::stat(FileNames::encode(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool exists(const QString &path)
{
    struct stat info = {};
    return ::stat(FileNames::encode(path).constData(), &info) == 0;
}

// A confirmed choice moves the current directory to the chosen file's
// folder, so that a relative name typed afterwards is found beside it.
// A folder we cannot enter leaves the current directory where it was:
// false then.
bool followChoice(const QString &chosenFile)
{
    const QString folder = folderOf(chosenFile);
    return !folder.isEmpty() && ::chdir(FileNames::encode(folder).constData()) == 0;
}

// Qt's file dialog, or the desktop's behind it, with the program's checks
// made before it closes: a refused choice keeps the dialog open, its
// warning shown over it.
class FileDialog final : public QFileDialog
{
public:
    FileDialog(QWidget *owner, const FileDialogSettings &settings, AcceptMode mode)
        : QFileDialog(owner)
        , m_settings(settings)
    {
        setAcceptMode(mode);
        setOption(HideNameFilterDetails);
        // The replace question and the default extension are ours, on every
        // dialog alike: a desktop dialog would ask about the name before
        // the extension is added.
        setOption(DontConfirmOverwrite);
        setNameFilters(QtDesktop::nameFilters(settings.filter));
        setDirectory(QDir::current());
        if (mode == AcceptSave)
            setFileMode(AnyFile);
        else
            setFileMode(settings.allowMultiSelect ? ExistingFiles : ExistingFile);
    }

    // The confirmed choice as the commands take it; empty when cancelled.
    QStringList choice() const { return m_choice; }

    void accept() override
    {
        const QStringList selected = selectedFiles();
        // Qt's own dialog opens a folder typed as the name.
        if (isOwnDialog() && selected.size() == 1 && isFolder(selected.constFirst())) {
            QFileDialog::accept();
            return;
        }
        QStringList choice;
        for (const QString &name : selected) {
            const std::optional<QString> traced = FileNames::recover(
                acceptMode() == AcceptSave ? QtDesktop::withDefaultExtension(name, m_settings.defaultExtension) : name);
            if (!traced) {
                warn(QStringLiteral("%1\nPiù file hanno un nome che si legge così: non si può sapere quale "
                                    "sia quello scelto.")
                         .arg(name));
                return;
            }
            choice.append(*traced);
        }
        if (choice.isEmpty() || !acceptable(choice))
            return;
        m_choice = choice;
        QFileDialog::accept();
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        QFileDialog::showEvent(event);
        if (isOwnDialog())
            widenSideBar();
    }

private:
    // The desktop's dialog stands in for the widgets, which stay off the screen.
    bool isOwnDialog() const { return !testAttribute(Qt::WA_DontShowOnScreen); }

    bool acceptable(const QStringList &choice)
    {
        if (acceptMode() == AcceptSave) {
            const QString &file = choice.constFirst();
            const QString folder = folderOf(file);
            if (!folder.isEmpty() && !isFolder(folder)) {
                warn(QFileDialog::tr("%1\nDirectory not found.\nPlease verify the correct directory name was given.")
                         .arg(folder));
                return false;
            }
            if (m_settings.overwritePrompt && exists(file)) {
                const auto answer = QMessageBox::warning(
                    boxParent(), windowTitle(),
                    QFileDialog::tr("%1 already exists.\nDo you want to replace it?").arg(file.mid(folder.size())),
                    QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
                return answer == QMessageBox::Yes;
            }
            return true;
        }
        if (m_settings.fileMustExist) {
            for (const QString &file : choice) {
                if (!exists(file)) {
                    warn(QFileDialog::tr("%1\nFile not found.\nPlease verify the correct file name was given.")
                             .arg(file));
                    return false;
                }
            }
        }
        return true;
    }

    // Over the dialog while it is on the screen; the desktop's own is not a
    // Qt window, so over the program's window then.
    QWidget *boxParent() { return isOwnDialog() ? this : parentWidget(); }

    void warn(const QString &text) { QMessageBox::warning(boxParent(), windowTitle(), text); }

    // The places on the left get the room their names need.
    void widenSideBar()
    {
        auto *sideBar = findChild<QListView *>(QStringLiteral("sidebar"));
        auto *splitter = findChild<QSplitter *>(QStringLiteral("splitter"));
        if (!sideBar || !splitter || splitter->count() < 2)
            return;
        const int needed = sideBar->sizeHintForColumn(0) + 2 * sideBar->frameWidth()
            + sideBar->verticalScrollBar()->sizeHint().width();
        QList<int> sizes = splitter->sizes();
        if (sizes.at(0) >= needed)
            return;
        const int total = sizes.at(0) + sizes.at(1);
        sizes[0] = needed;
        sizes[1] = std::max(total - needed, 0);
        splitter->setSizes(sizes);
    }

    FileDialogSettings m_settings;
    QStringList m_choice;
};

} // namespace

QtDesktop::QtDesktop(QWidget *owner)
    : m_owner(owner)
{ }

void QtDesktop::beep()
{
    // X's bell, as QApplication::beep rings it but without its flush after
    // each: the beeps of one command go out together when it returns to the
    // event loop, which flushes.
    const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (xcb_connection_t *connection = x11 ? x11->connection() : nullptr) {
        xcb_bell(connection, 0);
        return;
    }
    QApplication::beep();
}

void QtDesktop::messageBox(const QString &text)
{
    showBox(QMessageBox::NoIcon, text);
}

void QtDesktop::errorBox(const QString &text)
{
    showBox(QMessageBox::Critical, text);
}

std::optional<QStringList> QtDesktop::chooseFilesToOpen(const FileDialogSettings &settings)
{
    FileDialog dialog(m_owner, settings, QFileDialog::AcceptOpen);
    if (dialog.exec() != QDialog::Accepted || dialog.choice().isEmpty())
        return std::nullopt;
    const QStringList chosen = dialog.choice();
    followChoice(chosen.constFirst());
    return chosen;
}

std::optional<QString> QtDesktop::chooseFileToSave(const FileDialogSettings &settings)
{
    FileDialog dialog(m_owner, settings, QFileDialog::AcceptSave);
    if (dialog.exec() != QDialog::Accepted || dialog.choice().isEmpty())
        return std::nullopt;
    const QString chosen = dialog.choice().constFirst();
    followChoice(chosen);
    return chosen;
}

QStringList QtDesktop::nameFilters(const QString &filter)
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

QString QtDesktop::withDefaultExtension(const QString &name, const QString &extension)
{
    if (extension.isEmpty() || name.isEmpty() || name.endsWith(QLatin1Char('/')))
        return name;
    if (name.mid(name.lastIndexOf(QLatin1Char('/')) + 1).contains(QLatin1Char('.')))
        return name;
    return name + QLatin1Char('.') + extension;
}
