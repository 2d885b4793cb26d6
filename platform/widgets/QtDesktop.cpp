#include "QtDesktop.h"

#include "FileNames.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QSettings>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTimer>
#include <QTreeView>
#include <QWindow>

#include <algorithm>
#include <iterator>

#include <sys/stat.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

// Whatever the running command changed on screen is shown before a box
// takes the user's attention: the paints Qt has waiting, and only those.
void paintPendingChanges()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}

// The frame the window system puts around a window of ours, as the main
// window has it; a box or dialog that is not mapped yet has no frame to ask.
QMargins frameOf(const QWidget *owner)
{
    const QWindow *window = owner ? owner->window()->windowHandle() : nullptr;
    return window ? window->frameMargins() : QMargins();
}

// Where a window whose frame is `frame` goes in `available`: at `wanted`,
// moved inside; the right and bottom edges give way first, so that the
// title bar stays on the screen.
QPoint keptInside(const QRect &available, const QSize &frame, QPoint wanted)
{
    wanted.setX(std::max(available.left(), std::min(wanted.x(), available.right() + 1 - frame.width())));
    wanted.setY(std::max(available.top(), std::min(wanted.y(), available.bottom() + 1 - frame.height())));
    return wanted;
}

// The main window's keyboard, taken back when a box or dialog over it
// closes: its window activated again, the control that had the focus given
// it once more. Window managers differ in what they focus when a transient
// window goes (openbox may focus none), and without one the X server
// gives the focus to no window at all.
class KeyboardReturn final
{
public:
    explicit KeyboardReturn(QWidget *owner)
        : m_window(owner ? owner->window() : nullptr)
        , m_control(m_window ? m_window->focusWidget() : nullptr)
    { }
    KeyboardReturn(const KeyboardReturn &) = delete;
    KeyboardReturn &operator=(const KeyboardReturn &) = delete;

    ~KeyboardReturn()
    {
        if (!m_window || !m_window->isVisible())
            return;
        if (m_control && m_control->isVisible() && m_control->isEnabled())
            m_control->setFocus(Qt::ActiveWindowFocusReason);
        m_window->activateWindow();
    }

private:
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_control;
};

// A box with the application's title, modal to the window it is shown over
// and its child to the window system (transient for it on X11, its child
// surface on Wayland), centred on the screen where the window system lets
// a program place its windows.
class Box final : public QMessageBox
{
public:
    Box(QWidget *over, Icon icon, const QString &text, StandardButtons buttons, StandardButton defaultButton)
        : QMessageBox(icon, QApplication::applicationName(), text, buttons, over)
    {
        setTextFormat(Qt::PlainText);
        if (over)
            setWindowModality(Qt::WindowModal);
        if (defaultButton != NoButton)
            setDefaultButton(defaultButton);
    }

protected:
    void showEvent(QShowEvent *event) override
    {
        // Sized now; not yet on the screen.
        QMessageBox::showEvent(event);
        const QScreen *screen = this->screen();
        // A Wayland client places no window of its own: the compositor puts
        // the box over its parent.
        if (!screen || QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
            return;
        const QMargins frame = frameOf(parentWidget());
        const QSize outer = size().grownBy(frame);
        const QRect available = screen->availableGeometry();
        move(keptInside(available, outer, available.center() - QRect(QPoint(), outer).center()));
    }
};

// The first box a process builds takes several times as long as the next
// ones: the style, the fonts and the standard buttons are looked up once.
// One is built, and thrown away, once the window it belongs to has painted
// for the first time: the box that ends a join then comes up at once, and
// the window's start doesn't wait for it.
class BoxAhead final : public QObject
{
public:
    explicit BoxAhead(QWidget *owner)
        : QObject(owner)
    {
        owner->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                {
                    const Box box(static_cast<QWidget *>(parent()), QMessageBox::NoIcon, QString(), QMessageBox::Ok,
                                  QMessageBox::Ok);
                }
                deleteLater();
            });
        }
        return false;
    }
};

// Shows a box over `over` and waits for the answer.
QMessageBox::StandardButton ask(QWidget *over, QMessageBox::Icon icon, const QString &text,
                                QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    const KeyboardReturn keyboard(over);
    Box box(over, icon, text, buttons, defaultButton);
    return static_cast<QMessageBox::StandardButton>(box.exec());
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

bool isRegularFile(const QString &path)
{
    struct stat info = {};
    return ::stat(FileNames::encode(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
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
    // Opened on the current directory from the start, so that it lists no
    // other folder first.
    FileDialog(QWidget *owner, const FileDialogSettings &settings, AcceptMode mode)
        : QFileDialog(owner, QString(), QDir::currentPath())
        , m_settings(settings)
    {
        if (owner)
            setWindowModality(Qt::WindowModal);
        setAcceptMode(mode);
        // Qt's own dialog is titled this way by itself; the desktop's takes
        // its title from here, and would have none.
        setWindowTitle(mode == AcceptSave ? QFileDialog::tr("Save As") : QFileDialog::tr("Open"));
        setOption(HideNameFilterDetails);
        // The replace question and the default extension are ours, on every
        // dialog alike: a desktop dialog would ask about the name before
        // the extension is added.
        setOption(DontConfirmOverwrite);
        setNameFilters(QtDesktop::nameFilters(settings.filter));
        if (mode == AcceptSave)
            setFileMode(AnyFile);
        else
            setFileMode(settings.allowMultiSelect ? ExistingFiles : ExistingFile);
        if (isOwnDialog() && fileMode() == ExistingFiles)
            nameTheSelectionInLinearTime();
    }

    // The confirmed choice as the commands take it; empty when cancelled.
    QStringList choice() const { return m_choice; }

    void accept() override
    {
        const QStringList selected = chosenFiles();
        // Qt's own dialog opens a folder typed as the name.
        if (isOwnDialog() && selected.size() == 1 && isFolder(selected.constFirst())) {
            QFileDialog::accept();
            return;
        }
        QStringList choice;
        choice.reserve(selected.size());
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
        if (isOwnDialog()) {
            widenSideBar();
            fitColumns();
            fitOnScreen();
        }
    }

private:
    // The desktop's dialog stands in for the widgets, which stay off the screen.
    bool isOwnDialog() const { return !testAttribute(Qt::WA_DontShowOnScreen); }

    // Qt's own dialog reads the names typed into its field only while none
    // of them is in its list: once one is, it hands back the list's
    // selection, which holds only the names its file type shows. The names
    // typed are then taken here, in the order typed, those of regular files
    // alone: a missing one is left out, as the selection leaves it out.
    QStringList chosenFiles() const
    {
        QStringList selected = selectedFiles();
        if (!isOwnDialog() || fileMode() != ExistingFiles || selected.isEmpty())
            return selected;
        const QStringList typed = typedPaths();
        const QSet<QString> typedOnes(typed.cbegin(), typed.cend());
        QSet<QString> listedOnes;
        listedOnes.reserve(selected.size());
        for (const QString &path : selected)
            listedOnes.insert(QDir::cleanPath(path));
        // Typing selects the names typed that the list shows; the field
        // filled in from a selection names nothing beyond it.
        const bool typedBeyondTheList = typedOnes.size() > listedOnes.size() && typedOnes.contains(listedOnes);
        if (!typedBeyondTheList)
            return selected;
        QStringList files;
        files.reserve(typed.size());
        std::copy_if(typed.cbegin(), typed.cend(), std::back_inserter(files), isRegularFile);
        return files;
    }

    // The names in the file name field, each in quotes as Qt reads several,
    // as paths in the folder shown; a name of the home folder's ("~/...")
    // in it, when the folder shown has no such name.
    QStringList typedPaths() const
    {
        const auto *field = findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        const QString text = field ? field->text() : QString();
        if (!text.contains(QLatin1Char('"')))
            return {};
        const QDir folder(directory().absolutePath());
        const QStringList parts = text.split(QLatin1Char('"'));
        QStringList paths;
        // Odd parts are the names, even ones what stands between them.
        for (qsizetype i = 1; i < parts.size(); i += 2) {
            QString path = folder.absoluteFilePath(parts.at(i));
            if (!exists(path) && (parts.at(i) == QLatin1String("~") || parts.at(i).startsWith(QLatin1String("~/"))))
                path = QDir::homePath() + parts.at(i).mid(1);
            paths.append(QDir::cleanPath(path));
        }
        return paths;
    }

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
                const auto answer = ask(
                    boxParent(), QMessageBox::Warning,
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

    void warn(const QString &text) { ask(boxParent(), QMessageBox::Warning, text, QMessageBox::Ok, QMessageBox::Ok); }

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

    // The columns after the name (size, type, date) as wide as their
    // titles and the rows in sight need, now and as the folder's listing
    // comes in; the name takes what is left, and the user can still
    // drag them.
    void fitColumns()
    {
        auto *details = findChild<QTreeView *>(QStringLiteral("treeView"));
        if (!details)
            return;
        const auto fit = [details] {
            QHeaderView *header = details->header();
            const QAbstractItemView *rows = details;
            for (int column = 1; column < header->count(); ++column) {
                const int needed = std::max(header->sectionSizeHint(column), rows->sizeHintForColumn(column));
                if (header->sectionSize(column) < needed)
                    header->resizeSection(column, needed);
            }
        };
        fit();
        // The types and dates come in after the names, a batch at a time.
        const QAbstractItemModel *model = details->model();
        connect(model, &QAbstractItemModel::dataChanged, this, fit);
        connect(model, &QAbstractItemModel::rowsInserted, this, fit);
        connect(model, &QAbstractItemModel::layoutChanged, this, fit);
    }

    // The whole dialog within the screen's available area, frame included,
    // so that its buttons and its file types stay in reach however large
    // its text is scaled.
    void fitOnScreen()
    {
        const QScreen *screen = this->screen();
        if (!screen)
            return;
        const QMargins frame = frameOf(parentWidget());
        const QRect available = screen->availableGeometry();
        const QSize room = available.size().shrunkBy(frame);
        if (minimumWidth() > room.width() || minimumHeight() > room.height())
            setMinimumSize(minimumSize().boundedTo(room));
        const QSize fitting = size().boundedTo(room);
        if (fitting != size())
            resize(fitting);
        const QSize outer = size().grownBy(frame);
        const QPoint at = keptInside(available, outer, frameGeometry().topLeft());
        if (at != frameGeometry().topLeft())
            move(at);
    }

    // Qt's dialog names every selected file in the name field, and then
    // looks each of them up in its folder's list, one after the other: a
    // thousand files cost a moment, a hundred thousand (Ctrl+A in a big
    // folder) many minutes. Here the selection fills in the field, and
    // enables Open, in one pass. What a person types into the field Qt
    // still follows, name by name, once the selection the typing replaces
    // is gone.
    void nameTheSelectionInLinearTime()
    {
        m_list = findChild<QListView *>(QStringLiteral("listView"));
        m_nameField = findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        auto *buttons = findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
        m_open = buttons ? buttons->button(QDialogButtonBox::Open) : nullptr;
        QItemSelectionModel *selection = m_list ? m_list->selectionModel() : nullptr;
        const QMetaObject *dialog = metaObject();
        if (!selection || !m_nameField || !m_open || dialog->indexOfSlot("_q_autoCompleteFileName(QString)") < 0
            || dialog->indexOfSlot("_q_updateOkButton()") < 0)
            return;
        disconnect(selection, &QItemSelectionModel::selectionChanged, this, nullptr);
        disconnect(selection, &QItemSelectionModel::currentChanged, this, nullptr);
        disconnect(m_nameField, &QLineEdit::textChanged, this, nullptr);
        connect(selection, &QItemSelectionModel::selectionChanged, this, &FileDialog::nameTheSelection);
        connect(selection, &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &current) {
            enableOpen();
            Q_EMIT currentChanged(current.data(QFileSystemModel::FilePathRole).toString());
        });
        connect(m_nameField, &QLineEdit::textChanged, this, [this, selection](const QString &text) {
            // Typing replaces the selection with the names typed.
            if (m_nameField->hasFocus())
                selection->clearSelection();
            QMetaObject::invokeMethod(this, "_q_autoCompleteFileName", Qt::DirectConnection, Q_ARG(QString, text));
            QMetaObject::invokeMethod(this, "_q_updateOkButton", Qt::DirectConnection);
        });
    }

    void enableOpen()
    {
        m_open->setEnabled(m_list->selectionModel()->hasSelection() || !m_nameField->text().trimmed().isEmpty());
    }

    void nameTheSelection()
    {
        const QModelIndexList rows = m_list->selectionModel()->selectedRows();
        const auto *model = qobject_cast<const QFileSystemModel *>(m_list->model());
        QStringList names;
        names.reserve(rows.size());
        for (const QModelIndex &row : rows) {
            if (!model || !model->isDir(row))
                names.append(row.data().toString());
        }
        if (!names.isEmpty() && !m_nameField->hasFocus() && m_nameField->isVisible()) {
            // As Qt writes it: one name bare, several each in quotes; as
            // many whole names as the field holds.
            QString text;
            if (names.size() == 1) {
                text = names.constFirst();
            } else {
                for (const QString &name : std::as_const(names)) {
                    if (text.size() + name.size() + 3 > m_nameField->maxLength())
                        break;
                    if (!text.isEmpty())
                        text += QLatin1Char(' ');
                    text += QLatin1Char('"') + name + QLatin1Char('"');
                }
            }
            // Qt's own reading of the field (look each name up, select it)
            // is for names a person types: these are selected already.
            const QSignalBlocker quiet(m_nameField);
            m_nameField->setText(text);
        }
        enableOpen();
    }

    FileDialogSettings m_settings;
    QStringList m_choice;
    QListView *m_list = nullptr;
    QLineEdit *m_nameField = nullptr;
    QPushButton *m_open = nullptr;
};

// Runs a file dialog over the window, and gives the window its keyboard back.
QStringList choose(QWidget *owner, const FileDialogSettings &settings, QFileDialog::AcceptMode mode)
{
    const KeyboardReturn keyboard(owner);
    FileDialog dialog(owner, settings, mode);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.choice();
}

} // namespace

QtDesktop::QtDesktop(QWidget *owner)
    : m_owner(owner)
{
    // Qt's own file dialog keeps its last folder, history and view in the
    // user's settings, and a new one first lists that folder, however many
    // files it holds, before the folder it is shown on. The program keeps
    // nothing from one use to the next: the settings the dialog reads and
    // writes are nowhere.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("/dev/null"));
    if (owner)
        new BoxAhead(owner);
}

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
    paintPendingChanges();
    ask(m_owner, QMessageBox::NoIcon, text, QMessageBox::Ok, QMessageBox::Ok);
}

void QtDesktop::errorBox(const QString &text)
{
    paintPendingChanges();
    ask(m_owner, QMessageBox::Critical, text, QMessageBox::Ok, QMessageBox::Ok);
}

std::optional<QStringList> QtDesktop::chooseFilesToOpen(const FileDialogSettings &settings)
{
    const QStringList chosen = choose(m_owner, settings, QFileDialog::AcceptOpen);
    if (chosen.isEmpty())
        return std::nullopt;
    followChoice(chosen.constFirst());
    return chosen;
}

std::optional<QString> QtDesktop::chooseFileToSave(const FileDialogSettings &settings)
{
    const QStringList chosen = choose(m_owner, settings, QFileDialog::AcceptSave);
    if (chosen.isEmpty())
        return std::nullopt;
    followChoice(chosen.constFirst());
    return chosen.constFirst();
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
