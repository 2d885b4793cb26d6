// The program's boxes and file dialogs, on the real window with Qt's own
// dialog: the file types (turned into Qt's name filters, offered text first),
// what a person typing into the dialog gets (a folder typed opens it, a
// missing file is refused, several names typed are added whether the file
// type shows them or not, the extension added, the replace question, the
// missing folder) and where the current directory is afterwards; the
// folder the dialog opens on; the side bar and the columns shown whole;
// Ctrl+A on many files.
//
// Under Xvfb: every box and dialog is a child of the window to the X
// server, and the keyboard is back on the control that had it when one
// closes, by key or by mouse through the X server. At scale 2 on a
// 1280×800 screen: every dialog fits the screen, its buttons in reach.

#include "EventCounter.h"
#include "ModalAnswer.h"
#include "QtOwnDialogMain.h"
#include "StringComparisons.h"
#include "TStatusBar.h"
#include "WindowHarness.h"
#include "XServerInput.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

// Bars separate descriptions from patterns, two fields to a choice, so this string makes two
// choices: index 0 shows the text files, index 1 shows everything. The rows of
// programFilterShowsTheRightNames pick a choice by that index, so the order here matters to them.
const QString kProgramFilter = QStringLiteral("Solo testo (*.txt)|*.txt|Tutti i files (*.*)|*.*");
const QString kDestinationChosen = QStringLiteral("Ho scelto il file di destinazione");
// Ten seconds serves two purposes: how long a box or dialog may stay open before closeInTime
// rejects it, and how long the X server may take to give the keyboard back to the window.
constexpr int kPatienceMs = 10000;

// Opening for writing creates a missing file and empties an existing one, so a touched file is
// always 0 bytes long. The file closes as it goes out of scope; false means it could not be
// opened.
bool touch(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

// Resolves symbolic links and dots, so that a temporary folder reached through a link compares
// equal to the same folder as the system reports it. It works for a file's path as well as a
// folder's, and gives an empty string for a path that does not exist.
QString canonical(const QString &path)
{
    return QDir(path).canonicalPath();
}

// A Qt name filter read the way Qt's file dialog reads it: the description,
// then the patterns between the last parentheses, separated by blanks.
struct NameFilter
{
    QString description;
    QStringList patterns;
};

// The first group is greedy and the second admits no parentheses, so only the last pair counts:
// "Solo testo (*.txt) (*.txt)" gives the description "Solo testo (*.txt)" and the single pattern
// "*.txt". A string without that shape is taken as bare patterns, with an empty description.
NameFilter readNameFilter(const QString &nameFilter)
{
    static const QRegularExpression shape(
        QStringLiteral("^(.*)\\(([a-zA-Z0-9_.,*? +;#\\-\\[\\]@\\{\\}/!<>\\$%&=^~:\\|]*)\\)$"));
    const QRegularExpressionMatch match = shape.match(nameFilter);
    if (!match.hasMatch())
        return {QString(), nameFilter.split(QLatin1Char(' '), Qt::SkipEmptyParts)};
    return {match.captured(1).trimmed(), match.captured(2).split(QLatin1Char(' '), Qt::SkipEmptyParts)};
}

// Writes `text` where a person types a file name in Qt's own dialog and
// presses Enter. False when the dialog has no such field.
bool typeAndEnter(QFileDialog *dialog, const QString &text)
{
    // The field is found by the object name it has inside Qt's own dialog; a native dialog has no
    // such child, and callers report the false as a failure.
    auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (!edit)
        return false;
    // Typed where the focus is, as the dialog expects: its list follows
    // the name in the field only then.
    QApplication::setActiveWindow(dialog);
    edit->setFocus(Qt::OtherFocusReason);
    edit->setText(text);
    // The key is delivered before this call returns, along with everything it sets off, including
    // a message box that the dialog opens and a hook answers. Callers can therefore look at
    // dialog->isVisible() right after it.
    QTest::keyClick(edit, Qt::Key_Return);
    return true;
}

// The dialog's list of the folder it shows, once it holds `rows` rows (the
// listing fills in from another thread).
QListView *listOf(QFileDialog *dialog, int rows)
{
    // The wait is for at least `rows` rows, not exactly that many. If the minute runs out the view
    // is returned all the same, and it is for the caller's later checks to notice the short list;
    // null means only that there is no such view.
    auto *view = dialog->findChild<QListView *>(QStringLiteral("listView"));
    if (!view)
        return nullptr;
    (void)QTest::qWaitFor([&] { return view->model()->rowCount(view->rootIndex()) >= rows; }, 60000);
    return view;
}

// The names the dialog lists in the folder it shows, once its listing
// settles on `expected`, or as it stands after a while.
QStringList listedNames(QFileDialog *dialog, const QStringList &expected)
{
    const auto *view = dialog->findChild<QListView *>(QStringLiteral("listView"));
    if (!view)
        return {QStringLiteral("(no list)")};
    // The model and the root index are asked for again at each poll, because the folder shown and
    // its rows change while the listing comes in. Only column 0, the name, is read.
    const auto names = [view] {
        QStringList result;
        const QAbstractItemModel *model = view->model();
        const QModelIndex folder = view->rootIndex();
        for (int row = 0; row < model->rowCount(folder); ++row)
            result.append(model->index(row, 0, folder).data().toString());
        // Sorted by character code and not by language, so capitals come before small letters:
        // LEGGIMI, a.txt, b.log. A list passed as `expected` must be in that same order or the
        // wait runs to its end.
        std::sort(result.begin(), result.end());
        return result;
    };
    (void)QTest::qWaitFor([&] { return names() == expected; }, 5000);
    // Read once more after the wait, so that on a timeout the caller's comparison prints the names
    // really listed.
    return names();
}

// How many entries of `folder` a file system model has listed, found the
// way a view walks the model: without asking it for anything it has not
// listed yet.
int entriesListed(const QFileSystemModel *model, const QString &folder)
{
    // An invalid index stands for the top of the model, whose child is the root folder. For
    // "/tmp/x" the walk goes through "/", "tmp" and "x", one level for each name.
    QModelIndex at;
    QStringList names = QDir::cleanPath(folder).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    names.prepend(QStringLiteral("/"));
    for (const QString &name : std::as_const(names)) {
        QModelIndex next;
        for (int row = 0; row < model->rowCount(at) && !next.isValid(); ++row) {
            const QModelIndex child = model->index(row, 0, at);
            if (child.data(QFileSystemModel::FileNameRole).toString() == name)
                next = child;
        }
        // A step of the path that the model does not hold means nothing below it has been listed
        // either, so the count is zero and not an error.
        if (!next.isValid())
            return 0;
        at = next;
    }
    return model->rowCount(at);
}

// Answers every message box with `answer` (with its escape button when the
// box has no such button), noting its text and whether the file dialog was
// still on the screen under it.
struct BoxAnswer
{
    // The callback keeps a pointer to this object, so a BoxAnswer must stay where it was built for
    // as long as boxes may appear. It has to be built before the action that brings the box up,
    // because that action does not return until the box is answered.
    explicit BoxAnswer(QMessageBox::StandardButton answer)
        : hook(
            [this, answer](QMessageBox *box) {
                texts.append(box->text());
                // The parent is looked at before any button is pressed, since the press may close
                // the dialog too. A box with no parent, or with one that is not a file dialog,
                // counts as not over the dialog; with several boxes the last one decides.
                const auto *dialog = qobject_cast<QFileDialog *>(box->parentWidget());
                overTheDialog = dialog && dialog->isVisible();
                QAbstractButton *button = box->button(answer);
                if (!button)
                    button = box->escapeButton();
                // A box may have no escape button either; reject() then closes it, as otherwise
                // the modal loop would go on and the test would hang.
                if (button)
                    button->click();
                else
                    box->reject();
            },
            ModalAnswer<QMessageBox>::Every)
    { }

    QStringList texts;
    bool overTheDialog = false;
    // Declared last so that the text list and the flag are built before the hook that writes to
    // them, and are destroyed after it.
    ModalAnswer<QMessageBox> hook;
};

// What the window system is told of a box or dialog: whose child it is,
// how modal, its title, its buttons; and, on X11, the same as the X server
// holds it.
struct Belonging
{
    QWindow *transientParent = nullptr;
    Qt::WindowModality modality = Qt::NonModal;
    QString title;
    // This default and NonModal above are the failing values: if the box never comes up and
    // nothing is filled in, the checks on them fail.
    bool minimizeOrMaximize = true;
    QRect frame;
    // The three X strings stay empty when there is no X server to ask; the checks that use them
    // are skipped in that case.
    QString xTransientFor;
    QString xMotifHints;
    QString xState;
};

// The wait comes first because the native handle and the properties are there to be read only once
// the window is up. A wait that times out is not reported here; a missing handle then leaves no
// transient parent and no modality, which the caller's checks refuse.
Belonging belongingOf(QWidget *window)
{
    Belonging seen;
    (void)QTest::qWaitForWindowExposed(window);
    const QWindow *handle = window->windowHandle();
    seen.transientParent = handle ? handle->transientParent() : nullptr;
    seen.modality = handle ? handle->modality() : Qt::NonModal;
    seen.title = window->windowTitle();
    seen.minimizeOrMaximize = window->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    seen.frame = window->frameGeometry();
    if (XServerInput::available()) {
        seen.xTransientFor = XServerInput::property(window->winId(), QStringLiteral("WM_TRANSIENT_FOR"));
        seen.xMotifHints = XServerInput::property(window->winId(), QStringLiteral("_MOTIF_WM_HINTS"));
        seen.xState = XServerInput::property(window->winId(), QStringLiteral("_NET_WM_STATE"));
    }
    return seen;
}

// The functions and decorations of _MOTIF_WM_HINTS offer a minimize or a
// maximize button.
bool motifOffersMinimizeOrMaximize(const QString &hints)
{
    // The text after the equals sign is a list of numbers: flags, functions, decorations and more.
    // With fewer than three fields the hints say nothing of the buttons, so the answer is true,
    // which fails the caller's check instead of passing it on no evidence.
    const QStringList fields = hints.section(QLatin1Char('='), 1).split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (fields.size() < 3)
        return true;
    // Base 0 lets the 0x prefix choose hexadecimal, and trimming takes away the blank after each
    // comma.
    const uint functions = fields.at(1).trimmed().toUInt(nullptr, 0);
    const uint decorations = fields.at(2).trimmed().toUInt(nullptr, 0);
    // The first bit of each stands for all of them.
    constexpr uint kAll = 0x01, kMinimize = 0x08, kMaximize = 0x10;
    constexpr uint kMinimizeButton = 0x20, kMaximizeButton = 0x40;
    // The masks come to 0x19 for the functions and 0x61 for the decorations. With functions 0x26
    // and decorations 0x1e both results are 0, so no such button is offered; functions 0x2e would
    // leave 0x08, minimize, and give true.
    return (functions & (kAll | kMinimize | kMaximize)) != 0
        || (decorations & (kAll | kMinimizeButton | kMaximizeButton)) != 0;
}

// Closes `window` if the answer has not done so in time, so that a failing
// case fails instead of waiting for ever.
void closeInTime(QDialog *window)
{
    // The window is the timer's context, so a window destroyed in the meantime cancels the call
    // and is never touched. One that is closed but still alive is left alone by the visibility
    // test, which keeps its result from being changed afterwards.
    QTimer::singleShot(kPatienceMs, window, [window] {
        if (window->isVisible())
            window->reject();
    });
}

// Only the distance from the screen's corner is scaled, while the corner itself stays put. On a
// screen at 0,0 with ratio 2, a centre at 300,200 becomes 600,400. Use this only for input sent
// through the X server; Qt's own geometry stays in unscaled pixels.
QPoint centreOnScreen(const QWidget *widget)
{
    const QPoint centre = widget->mapToGlobal(widget->rect().center());
    const QScreen *screen = widget->screen();
    // Device pixels, where the X server's input goes.
    return screen ? (centre - screen->geometry().topLeft()) * screen->devicePixelRatio() + screen->geometry().topLeft()
                  : centre;
}

// A widget's own rectangle on the screen.
QRect onScreen(const QWidget *widget)
{
    // In Qt's logical pixels and without any window frame, so it can be compared directly with a
    // screen's availableGeometry().
    return {widget->mapToGlobal(QPoint(0, 0)), widget->size()};
}

// Calls `shown` as a box is being shown, before it is on the screen.
class BoxShowing final : public QObject
{
public:
    explicit BoxShowing(std::function<void()> shown)
        : m_shown(std::move(shown))
    {
        // A filter on the application sees the events of every widget before the widget does, so
        // the box need not be known beforehand: it may be created deep inside the call under test.
        // QObject takes the filter off when this object is destroyed.
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<QMessageBox *>(watched))
            m_shown();
        // False lets the event go on to the box, which would otherwise never handle its own
        // showing.
        return false;
    }

private:
    std::function<void()> m_shown;
};

} // namespace

// Most cases share one course: arm a ModalAnswer, trigger an action of the window, and check
// afterwards. The trigger blocks in the dialog's modal loop while the callback works the dialog
// and notes what it sees in local variables. The checks wait until the trigger has returned,
// because a failing QCOMPARE inside a callback would only leave the callback, with the dialog
// still open. Each row of each case gets a fresh window and two fresh folders from init(), taken
// down again by cleanup().
class DialogsTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls these by name: initTestCase() once, init() and cleanup() around each row of
    // each case, and a slot ending in _data before the case it feeds.
    void initTestCase();
    void init();
    void cleanup();

    void nameFilters_data();
    void nameFilters();
    void programFilterShowsTheRightNames_data();
    void programFilterShowsTheRightNames();
    void defaultExtension_data();
    void defaultExtension();

    void dialogOffersTextFilesFirst_data();
    void dialogOffersTextFilesFirst();
    void aggiungiTakesExistingFilesFromTheFolderTypedIn();
    void aggiungiTakesEveryNameTyped_data();
    void aggiungiTakesEveryNameTyped();
    void sfogliaFillsInTheDestination_data();
    void sfogliaFillsInTheDestination();
    void dialogOpensOnTheFolderItShows();
    void sideBarAndColumnsShowTheirTextsWhole();
    void selectingAllFilesGrowsLinearly();

    void everyBoxAndDialogBelongsToTheWindow_data();
    void everyBoxAndDialogBelongsToTheWindow();
    void keyboardComesBackWhenOneCloses_data();
    void keyboardComesBackWhenOneCloses();
    void everyDialogFitsTheScreen_data();
    void everyDialogFitsTheScreen();
    void boxComesUpOverTheWindowsLastChange();

private:
    QString statusText() const;
    // Brings up, with the trigger of `kind`, the box or dialog of that kind,
    // and runs `look` on it as it shows; `look` must close it on every path.
    // Cases are the rows of the *_data tables below.
    void bringUp(const QString &kind, const std::function<void(QDialog *)> &look);
    void addDataRowsOfEveryKind();

    // The process's current directory before each case, brought back after.
    QString m_currentBefore;
    // Where the program runs, and where the user goes in the dialog.
    std::unique_ptr<QTemporaryDir> m_startFolder;
    std::unique_ptr<QTemporaryDir> m_otherFolder;
    // The window is replaced for each row, so entries, destination and status text never carry
    // over from one row to the next.
    std::unique_ptr<WindowHarness> m_window;
};

void DialogsTest::initTestCase()
{
    WindowHarness::prepareApplication();
}

void DialogsTest::init()
{
    // Must be read before setCurrent() below, as cleanup() returns to it.
    m_currentBefore = QDir::currentPath();
    m_startFolder = std::make_unique<QTemporaryDir>();
    m_otherFolder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_startFolder->isValid());
    QVERIFY(m_otherFolder->isValid());
    // The program takes the current directory as the place where its dialogs open, and choosing a
    // file moves it. Starting from an empty folder of its own makes both visible to the cases.
    QVERIFY(QDir::setCurrent(m_startFolder->path()));
    m_window = std::make_unique<WindowHarness>();
    // The window's own dialogs, not the harness's fakes.
    m_window->form().setDesktop(nullptr);
    // On X11 the window has to become active, since the keyboard cases depend on it. On other
    // platforms a window that does not is let through.
    QVERIFY(m_window->showActive() || QGuiApplication::platformName() != QLatin1String("xcb"));
}

void DialogsTest::cleanup()
{
    // The order matters: the window goes while its folders still exist, then the process steps out
    // of the temporary folder, and only then are the folders deleted. Deleting first would leave
    // the process in a directory that is gone.
    m_window.reset();
    QDir::setCurrent(m_currentBefore);
    m_otherFolder.reset();
    m_startFolder.reset();
}

QString DialogsTest::statusText() const
{
    return m_window->child<TStatusBar>(QStringLiteral("BarraStato"))->simpleText();
}

// File types

void DialogsTest::nameFilters_data()
{
    // The last two columns run in parallel, one description and one list of patterns for each
    // choice. "*.*" is expected to turn into "*", because Qt matches the dot literally and would
    // hide a name such as README.
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("descriptions");
    QTest::addColumn<QList<QStringList>>("patterns");

    QTest::newRow("the program's two choices")
        << kProgramFilter << QStringList {QStringLiteral("Solo testo (*.txt)"), QStringLiteral("Tutti i files (*.*)")}
        << QList<QStringList> {{QStringLiteral("*.txt")}, {QStringLiteral("*")}};
    QTest::newRow("one choice") << QStringLiteral("Immagini|*.png") << QStringList {QStringLiteral("Immagini")}
                                << QList<QStringList> {{QStringLiteral("*.png")}};
    QTest::newRow("one choice with two patterns")
        << QStringLiteral("Sorgenti|*.a;*.b") << QStringList {QStringLiteral("Sorgenti")}
        << QList<QStringList> {{QStringLiteral("*.a"), QStringLiteral("*.b")}};
    QTest::newRow("all files alone") << QStringLiteral("Tutto|*.*") << QStringList {QStringLiteral("Tutto")}
                                     << QList<QStringList> {{QStringLiteral("*")}};
    // The change to "*" is made pattern by pattern, not only when "*.*" stands alone.
    QTest::newRow("all files among other patterns")
        << QStringLiteral("Testo e resto|*.txt;*.*") << QStringList {QStringLiteral("Testo e resto")}
        << QList<QStringList> {{QStringLiteral("*.txt"), QStringLiteral("*")}};
    // The semicolon inside the description "Log (*.log;*.out)" has to survive, while the same
    // characters in the pattern field are split into two patterns.
    QTest::newRow("three choices") << QStringLiteral("Testo (*.txt)|*.txt|Log (*.log;*.out)|*.log;*.out|Tutto|*.*")
                                   << QStringList {QStringLiteral("Testo (*.txt)"), QStringLiteral("Log (*.log;*.out)"),
                                                   QStringLiteral("Tutto")}
                                   << QList<QStringList> {{QStringLiteral("*.txt")},
                                                          {QStringLiteral("*.log"), QStringLiteral("*.out")},
                                                          {QStringLiteral("*")}};
}

void DialogsTest::nameFilters()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, descriptions);
    QFETCH(QList<QStringList>, patterns);

    const QStringList result = QtDesktop::nameFilters(filter);
    // Compared first because a failure ends the case here, which keeps the indexing below within
    // the expected lists.
    QCOMPARE(result.size(), descriptions.size());
    for (qsizetype i = 0; i < result.size(); ++i) {
        const NameFilter parsed = readNameFilter(result.at(i));
        QCOMPARE(parsed.description, descriptions.at(i));
        QCOMPARE(parsed.patterns, patterns.at(i));
    }
}

void DialogsTest::programFilterShowsTheRightNames_data()
{
    // `choice` is an index into the two choices of kProgramFilter.
    QTest::addColumn<int>("choice");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("shown");

    QTest::newRow("text: a.txt") << 0 << QStringLiteral("a.txt") << true;
    QTest::newRow("text: README") << 0 << QStringLiteral("README") << false;
    QTest::newRow("text: a.b") << 0 << QStringLiteral("a.b") << false;
    // The pattern has to match the whole name, so ".txt" in the middle does not count.
    QTest::newRow("text: a.txt.bak") << 0 << QStringLiteral("a.txt.bak") << false;
    QTest::newRow("all: README, no dot") << 1 << QStringLiteral("README") << true;
    QTest::newRow("all: a.b") << 1 << QStringLiteral("a.b") << true;
    QTest::newRow("all: a.txt") << 1 << QStringLiteral("a.txt") << true;
    QTest::newRow("all: name ending in a dot") << 1 << QStringLiteral("fine.") << true;
}

void DialogsTest::programFilterShowsTheRightNames()
{
    QFETCH(int, choice);
    QFETCH(QString, name);
    QFETCH(bool, shown);

    // Built and never shown: Qt's own dialog reads the patterns out of the
    // choice, and its model lists a folder by them.
    QFileDialog dialog;
    // Without this option the platform may supply its own dialog, and there would be no
    // QFileSystemModel among the children to ask.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    const QStringList filters = QtDesktop::nameFilters(kProgramFilter);
    QCOMPARE(filters.size(), 2);
    dialog.setNameFilters(filters);
    dialog.selectNameFilter(filters.at(choice));
    QCOMPARE(dialog.selectedNameFilter(), filters.at(choice));
    const auto *model = dialog.findChild<QFileSystemModel *>();
    if (!model)
        QSKIP("this Qt keeps the file dialog's model out of reach");

    QVERIFY(touch(m_otherFolder->filePath(name)));
    // QDir applies the model's patterns at once, so there is no wait for the model's own listing,
    // which fills in from another thread.
    const QStringList listed = QDir(m_otherFolder->path()).entryList(model->nameFilters(), QDir::Files);
    QCOMPARE(listed.contains(name), shown);
}

void DialogsTest::defaultExtension_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("result");

    QTest::newRow("no extension: added") << QStringLiteral("/d/uniti") << QStringLiteral("txt")
                                         << QStringLiteral("/d/uniti.txt");
    QTest::newRow("another extension: kept")
        << QStringLiteral("/d/uniti.bin") << QStringLiteral("txt") << QStringLiteral("/d/uniti.bin");
    // Only the last part of the path is searched for a dot: the one in "d.old" must not pass for
    // an extension.
    QTest::newRow("dot in the folder only: added")
        << QStringLiteral("/d.old/uniti") << QStringLiteral("txt") << QStringLiteral("/d.old/uniti.txt");
    // A final dot counts as an extension already given, so the name stays "uniti." and does not
    // become "uniti.txt" or "uniti..txt".
    QTest::newRow("name ending in a dot: kept")
        << QStringLiteral("/d/uniti.") << QStringLiteral("txt") << QStringLiteral("/d/uniti.");
    // With no default extension the name comes back unchanged, without even a dot added.
    QTest::newRow("no default extension") << QStringLiteral("/d/uniti") << QString() << QStringLiteral("/d/uniti");
}

void DialogsTest::defaultExtension()
{
    QFETCH(QString, name);
    QFETCH(QString, extension);
    QFETCH(QString, result);

    QCOMPARE(QtDesktop::withDefaultExtension(name, extension), result);
}

// The dialogs as a person uses them

void DialogsTest::dialogOffersTextFilesFirst_data()
{
    // `item` is the object name of the action that opens the dialog.
    QTest::addColumn<QString>("item");
    QTest::addColumn<QFileDialog::AcceptMode>("acceptMode");
    QTest::addColumn<QFileDialog::FileMode>("fileMode");

    QTest::newRow("Aggiungi: several existing files to open")
        << QStringLiteral("Aggiungi1") << QFileDialog::AcceptOpen << QFileDialog::ExistingFiles;
    QTest::newRow("Salva con nome: one name to save under")
        << QStringLiteral("Salvaconnome1") << QFileDialog::AcceptSave << QFileDialog::AnyFile;
}

void DialogsTest::dialogOffersTextFilesFirst()
{
    QFETCH(QString, item);
    QFETCH(QFileDialog::AcceptMode, acceptMode);
    QFETCH(QFileDialog::FileMode, fileMode);

    // One file that the text choice shows and two that it hides, one of them with no dot at all,
    // so that the two choices give different lists.
    for (const char *name : {"a.txt", "b.log", "LEGGIMI"})
        QVERIFY(touch(m_startFolder->filePath(QString::fromUtf8(name))));
    const QStringList textFiles {QStringLiteral("a.txt")};
    const QStringList allFiles {QStringLiteral("LEGGIMI"), QStringLiteral("a.txt"), QStringLiteral("b.log")};

    QStringList types;
    // Stays at -1 if the dialog has no type box, which fails the comparison with 0 below.
    int chosenType = -1;
    QStringList listedFirst;
    QStringList listedSecond;
    QString folder;
    QFileDialog::AcceptMode shownAcceptMode {};
    QFileDialog::FileMode shownFileMode {};
    ModalAnswer<QFileDialog> answer([&](QFileDialog *dialog) {
        shownAcceptMode = dialog->acceptMode();
        shownFileMode = dialog->fileMode();
        folder = dialog->directory().path();
        if (auto *combo = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"))) {
            for (int i = 0; i < combo->count(); ++i)
                types.append(combo->itemText(i));
            chosenType = combo->currentIndex();
            listedFirst = listedNames(dialog, textFiles);
            // The other type, as a person picks it from the keyboard.
            QTest::keyClick(combo, Qt::Key_Down);
            listedSecond = listedNames(dialog, allFiles);
        }
        // Outside the test for the type box on purpose: the dialog has to close on every path, or
        // trigger() below would never return.
        dialog->reject();
    });

    auto *action = m_window->child<QAction>(item);
    QVERIFY(action);
    action->trigger();

    QVERIFY(answer.shown());
    QCOMPARE(shownAcceptMode, acceptMode);
    QCOMPARE(shownFileMode, fileMode);
    QCOMPARE(canonical(folder), canonical(m_startFolder->path()));
    QCOMPARE(types, QStringList({QStringLiteral("Solo testo (*.txt)"), QStringLiteral("Tutti i files (*.*)")}));
    QCOMPARE(chosenType, 0);
    QCOMPARE(listedFirst, textFiles);
    QCOMPARE(listedSecond, allFiles);

    // Cancelled: the window is as it was.
    QCOMPARE(m_window->form().entryCount(), 0);
    QCOMPARE(m_window->form().destinationText(), QString());
    QCOMPARE(canonical(QDir::currentPath()), canonical(m_startFolder->path()));
}

void DialogsTest::aggiungiTakesExistingFilesFromTheFolderTypedIn()
{
    const QString first = m_otherFolder->filePath(QStringLiteral("primo.txt"));
    const QString second = m_otherFolder->filePath(QStringLiteral("secondo.txt"));
    QVERIFY(touch(first));
    QVERIFY(touch(second));

    QStringList steps;
    BoxAnswer box(QMessageBox::Ok);
    ModalAnswer<QFileDialog> answer([&](QFileDialog *dialog) {
        // Each step leaves one line with what was typed, whether the dialog is still open and
        // which folder it shows, for example "manca.txt: open in" and the folder. All three steps
        // are then compared in one go.
        const auto step = [&](const QString &typed) {
            if (!typeAndEnter(dialog, typed)) {
                steps.append(QStringLiteral("not Qt's own dialog"));
                return;
            }
            steps.append(QStringLiteral("%1: %2 in %3")
                             .arg(typed, dialog->isVisible() ? QStringLiteral("open") : QStringLiteral("closed"),
                                  canonical(dialog->directory().path())));
        };
        // The steps build on one another in a single dialog. The folder typed first becomes the
        // one shown, so the bare names after it are looked up there and not in the folder where
        // the program started.
        step(m_otherFolder->path());
        step(QStringLiteral("manca.txt"));
        // Typed against the alphabet on purpose: the list must keep the order typed, so entry 0 is
        // secondo.txt and entry 1 is primo.txt.
        step(QStringLiteral("\"secondo.txt\" \"primo.txt\""));
        if (dialog->isVisible())
            dialog->reject();
    });

    auto *add = m_window->child<QPushButton>(QStringLiteral("Aggiungi"));
    QVERIFY(add);
    add->click();

    QVERIFY(answer.shown());
    const QString other = canonical(m_otherFolder->path());
    QCOMPARE(steps,
             QStringList({m_otherFolder->path() + QStringLiteral(": open in ") + other,
                          QStringLiteral("manca.txt: open in ") + other,
                          QStringLiteral("\"secondo.txt\" \"primo.txt\": closed in ") + other}));
    // The missing file was refused with a warning over the dialog.
    QCOMPARE(box.texts.size(), 1);
    QVERIFY2(box.texts.constFirst().contains(QStringLiteral("manca.txt")), qPrintable(box.texts.constFirst()));
    QVERIFY(box.overTheDialog);
    TForm1 &form = m_window->form();
    QCOMPARE(form.entryCount(), 2);
    QCOMPARE(canonical(form.entry(0)), canonical(second));
    QCOMPARE(canonical(form.entry(1)), canonical(first));
    QVERIFY(m_window->child(QStringLiteral("Vai"))->isEnabled());
    // Accepting the files moves the current directory to the folder they came from, although the
    // program started in another.
    QCOMPARE(canonical(QDir::currentPath()), other);
}

void DialogsTest::aggiungiTakesEveryNameTyped_data()
{
    // An empty `added` means the dialog refuses the names and stays open; an empty `boxMentions`
    // means no box may appear.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QString>("boxMentions");

    // The folder holds a.txt, b.txt, notes.md and photo.jpg; the dialog
    // shows the text files.
    QTest::newRow("a text file and two others")
        << QStringLiteral("\"a.txt\" \"notes.md\" \"photo.jpg\"")
        << QStringList {QStringLiteral("a.txt"), QStringLiteral("notes.md"), QStringLiteral("photo.jpg")} << QString();
    QTest::newRow("two others first, then a text file")
        << QStringLiteral("\"photo.jpg\" \"notes.md\" \"b.txt\"")
        << QStringList {QStringLiteral("photo.jpg"), QStringLiteral("notes.md"), QStringLiteral("b.txt")} << QString();
    QTest::newRow("only files the dialog does not show")
        << QStringLiteral("\"photo.jpg\" \"notes.md\"")
        << QStringList {QStringLiteral("photo.jpg"), QStringLiteral("notes.md")} << QString();
    QTest::newRow("one file the dialog does not show")
        << QStringLiteral("notes.md") << QStringList {QStringLiteral("notes.md")} << QString();
    // With at least one name that the dialog lists, the missing one is dropped without a word and
    // the others are added.
    QTest::newRow("a missing name among text files")
        << QStringLiteral("\"a.txt\" \"manca.txt\" \"b.txt\"")
        << QStringList {QStringLiteral("a.txt"), QStringLiteral("b.txt")} << QString();
    QTest::newRow("a missing name beside a text file and another")
        << QStringLiteral("\"a.txt\" \"manca.txt\" \"notes.md\"")
        << QStringList {QStringLiteral("a.txt"), QStringLiteral("notes.md")} << QString();
    // Here no typed name is in the list shown, and the outcome is the opposite: a box names the
    // missing file, nothing is added, not even notes.md, and the dialog stays open.
    QTest::newRow("a missing name among files the dialog does not show")
        << QStringLiteral("\"notes.md\" \"manca.txt\"") << QStringList() << QStringLiteral("manca.txt");
}

void DialogsTest::aggiungiTakesEveryNameTyped()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, added);
    QFETCH(QString, boxMentions);

    for (const char *name : {"a.txt", "b.txt", "notes.md", "photo.jpg"})
        QVERIFY(touch(m_startFolder->filePath(QString::fromUtf8(name))));

    bool typedIn = false;
    bool openAfter = false;
    BoxAnswer box(QMessageBox::Ok);
    ModalAnswer<QFileDialog> answer([&](QFileDialog *dialog) {
        // Typed once the person sees the text files listed.
        (void)listOf(dialog, 2);
        typedIn = typeAndEnter(dialog, typed);
        openAfter = dialog->isVisible();
        // Read before rejecting, as the rejection would hide whether the names had closed the
        // dialog by themselves.
        if (openAfter)
            dialog->reject();
    });

    m_window->child<QAction>(QStringLiteral("Aggiungi1"))->trigger();

    QVERIFY(answer.shown());
    QVERIFY2(typedIn, "not Qt's own dialog");
    QCOMPARE(box.texts.size(), boxMentions.isEmpty() ? 0 : 1);
    // Every string contains the empty one, so rows that expect no box pass here and rest on the
    // count above.
    QVERIFY2(box.texts.join(QLatin1Char('\n')).contains(boxMentions), qPrintable(box.texts.join(QLatin1Char('\n'))));
    // The dialog closes exactly when something was added.
    QCOMPARE(openAfter, added.isEmpty());
    const TForm1 &form = m_window->form();
    QStringList entries;
    for (int i = 0; i < form.entryCount(); ++i)
        entries.append(canonical(form.entry(i)));
    // Built in the order typed, and compared with the entries in their order: a case that adds the
    // right files in another order fails.
    QStringList expected;
    for (const QString &name : std::as_const(added))
        expected.append(canonical(m_startFolder->filePath(name)));
    QCOMPARE(entries, expected);
}

void DialogsTest::sfogliaFillsInTheDestination_data()
{
    // `existing` is a file put in the other folder beforehand, if any. NoButton as the answer
    // means that no box is expected, and an empty `destination` that nothing gets chosen.
    QTest::addColumn<QString>("existing");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<QString>("boxMentions");
    QTest::addColumn<QString>("destination");

    QTest::newRow("a name without extension gets .txt")
        << QString() << QStringLiteral("uniti") << QMessageBox::NoButton << QString() << QStringLiteral("uniti.txt");
    QTest::newRow("a name with another extension keeps it")
        << QString() << QStringLiteral("uniti.bin") << QMessageBox::NoButton << QString()
        << QStringLiteral("uniti.bin");
    // The typed "c" has to get its extension before the dialog looks for an existing file;
    // otherwise c.txt would be replaced without the question.
    QTest::newRow("an existing file, replace it") << QStringLiteral("c.txt") << QStringLiteral("c") << QMessageBox::Yes
                                                  << QStringLiteral("c.txt") << QStringLiteral("c.txt");
    QTest::newRow("an existing file, keep it")
        << QStringLiteral("c.txt") << QStringLiteral("c") << QMessageBox::No << QStringLiteral("c.txt") << QString();
    QTest::newRow("a folder that does not exist")
        << QString() << QStringLiteral("manca/uniti.txt") << QMessageBox::Ok << QStringLiteral("manca") << QString();
}

void DialogsTest::sfogliaFillsInTheDestination()
{
    QFETCH(QString, existing);
    QFETCH(QString, typed);
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(QString, boxMentions);
    QFETCH(QString, destination);

    if (!existing.isEmpty())
        QVERIFY(touch(m_otherFolder->filePath(existing)));

    bool typedIn = false;
    bool openAfter = false;
    BoxAnswer box(answer);
    ModalAnswer<QFileDialog> dialogAnswer([&](QFileDialog *dialog) {
        // First the folder, then the name, which the dialog resolves against the folder it has
        // just entered. The second is typed only if the first found the field.
        typedIn = typeAndEnter(dialog, m_otherFolder->path()) && typeAndEnter(dialog, typed);
        openAfter = dialog->isVisible();
        if (openAfter)
            dialog->reject();
    });

    // F2's item: Sfoglia itself is not available before an add.
    auto *action = m_window->child<QAction>(QStringLiteral("Salvaconnome1"));
    QVERIFY(action);
    action->trigger();

    QVERIFY(dialogAnswer.shown());
    QVERIFY2(typedIn, "not Qt's own dialog");
    QCOMPARE(box.texts.size(), answer == QMessageBox::NoButton ? 0 : 1);
    QVERIFY2(box.texts.join(QLatin1Char('\n')).contains(boxMentions), qPrintable(box.texts.join(QLatin1Char('\n'))));
    // If a box came up it must have been over a dialog still on the screen; if none did, both
    // sides are false.
    QCOMPARE(box.overTheDialog, box.hook.shown());
    QCOMPARE(openAfter, destination.isEmpty());

    TForm1 &form = m_window->form();
    // A refusal has to leave no trace: no destination, no status text, and the current directory
    // where it was, although the dialog itself had moved to the other folder.
    if (destination.isEmpty()) {
        QCOMPARE(form.destinationText(), QString());
        QCOMPARE(statusText(), QString());
        QCOMPARE(canonical(QDir::currentPath()), canonical(m_startFolder->path()));
    } else {
        QCOMPARE(form.destinationText(), m_otherFolder->filePath(destination));
        QCOMPARE(statusText(), kDestinationChosen);
        QCOMPARE(canonical(QDir::currentPath()), canonical(m_otherFolder->path()));
    }
    // Only the run writes the destination.
    if (!existing.isEmpty())
        QCOMPARE(QFile(m_otherFolder->filePath(existing)).size(), qint64 {0});
    else
        QVERIFY(QDir(m_otherFolder->path()).entryList(QDir::Files).isEmpty());
}

void DialogsTest::dialogOpensOnTheFolderItShows()
{
    // The last dialog went to the other folder and was cancelled there: the
    // next one opens where the program is, and lists nothing else.
    const QString elsewhere = m_otherFolder->filePath(QStringLiteral("altrove.txt"));
    QVERIFY(touch(elsewhere));
    QVERIFY(touch(m_startFolder->filePath(QStringLiteral("qui.txt"))));
    ModalAnswer<QFileDialog> visit([&](QFileDialog *dialog) {
        // Sent there directly and then cancelled, so the dialog's last folder differs from the
        // program's current one when the second dialog opens.
        dialog->setDirectory(m_otherFolder->path());
        (void)listOf(dialog, 1);
        dialog->reject();
    });
    m_window->child<QAction>(QStringLiteral("Aggiungi1"))->trigger();
    QVERIFY(visit.shown());

    QStringList listedHere;
    // Starts as true so that a dialog whose model cannot be found fails the case instead of
    // passing unexamined.
    bool listedElsewhere = true;
    ModalAnswer<QFileDialog> look([&](QFileDialog *dialog) {
        listedHere = listedNames(dialog, {QStringLiteral("qui.txt")});
        // The list on the screen only shows where the dialog ended up. The model also keeps
        // folders it listed on the way, so it tells whether the other folder was read first.
        if (const auto *model = dialog->findChild<QFileSystemModel *>())
            listedElsewhere = entriesListed(model, m_otherFolder->path()) > 0;
        dialog->reject();
    });
    m_window->child<QAction>(QStringLiteral("Aggiungi1"))->trigger();
    QVERIFY(look.shown());
    QCOMPARE(listedHere, QStringList {QStringLiteral("qui.txt")});
    QVERIFY2(!listedElsewhere, "the dialog listed the folder it visited last time first");
}

void DialogsTest::sideBarAndColumnsShowTheirTextsWhole()
{
    QVERIFY(touch(m_startFolder->filePath(QStringLiteral("a.txt"))));
    QStringList cut;
    int places = 0;
    int columns = 0;
    ModalAnswer<QFileDialog> answer([&](QFileDialog *dialog) {
        if (const auto *sideBar = dialog->findChild<QListView *>(QStringLiteral("sidebar"))) {
            const QAbstractItemModel *model = sideBar->model();
            places = model->rowCount();
            for (int row = 0; row < places; ++row) {
                const QModelIndex index = model->index(row, 0);
                // The item's rectangle is cut to the part inside the viewport, so a name running
                // past the edge of the side bar counts as cut even when its item is wide enough.
                const QRect room = sideBar->visualRect(index).intersected(sideBar->viewport()->rect());
                if (room.width() < sideBar->sizeHintForIndex(index).width())
                    cut.append(index.data().toString());
            }
        }
        if (auto *details = dialog->findChild<QTreeView *>(QStringLiteral("treeView"))) {
            (void)listOf(dialog, 1);
            // The type and the date come in after the name.
            QTest::qWait(200);
            const QHeaderView *header = details->header();
            // Held through the base class because sizeHintForColumn() is public there and
            // protected in QTreeView.
            const QAbstractItemView *rows = details;
            columns = header->count();
            // Column 0, the name, is left out; the others must show both their titles and their
            // contents.
            for (int column = 1; column < columns; ++column) {
                const QString title = details->model()->headerData(column, Qt::Horizontal).toString();
                // The title is tried first, then the widest content. The suffix ": its rows" tells
                // the two apart when the list of cut texts is printed.
                if (header->sectionSize(column) < header->sectionSizeHint(column))
                    cut.append(title);
                else if (header->sectionSize(column) < rows->sizeHintForColumn(column))
                    cut.append(title + QStringLiteral(": its rows"));
            }
        }
        dialog->reject();
    });

    m_window->child<QAction>(QStringLiteral("Aggiungi1"))->trigger();
    QVERIFY(answer.shown());
    if (places == 0 || columns == 0)
        QSKIP("this Qt's own dialog has no side bar or no details to look at");
    QCOMPARE(cut, QStringList());
}

void DialogsTest::selectingAllFilesGrowsLinearly()
{
    // Ctrl+A in a folder of 1,000 files, then of 10,000, and Open: what the
    // dialog and the window do for each file may grow ten times, not a
    // hundred, and every file is added.
    qint64 comparisons[2] = {};
    const int counts[2] = {1000, 10000};
    for (int step = 0; step < 2; ++step) {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        // Numbers are padded to five digits, as in parte00007.txt, so the names are all of one
        // length in both rounds.
        for (int i = 0; i < counts[step]; ++i)
            QVERIFY(touch(folder.filePath(QStringLiteral("parte%1.txt").arg(i, 5, 10, QLatin1Char('0')))));
        QVERIFY(QDir::setCurrent(folder.path()));

        // Lives outside the callback so it can be read after the trigger returns. It stays null if
        // the callback gave up early, which the check below reports.
        std::unique_ptr<StringComparisons> counted;
        ModalAnswer<QFileDialog> answer([&](QFileDialog *dialog) {
            QListView *list = listOf(dialog, counts[step]);
            auto *buttons = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
            if (!list || !buttons) {
                dialog->reject();
                return;
            }
            list->setFocus(Qt::OtherFocusReason);
            // Counting begins only once all the files are listed and the list has the focus, so
            // the comparisons made in filling and sorting the list are not part of it.
            counted = std::make_unique<StringComparisons>();
            QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
            buttons->button(QDialogButtonBox::Open)->click();
            if (dialog->isVisible())
                dialog->reject();
        });
        m_window->child<QAction>(QStringLiteral("Aggiungi1"))->trigger();
        QVERIFY(answer.shown());
        QVERIFY2(counted, "not Qt's own dialog");
        comparisons[step] = counted->count();
        // The counter is ended here so that the checks and the next round's files are not counted.
        counted.reset();
        // The window keeps the first round's entries, so the totals are 1000 and then 1000 + 10000
        // = 11000.
        QCOMPARE(m_window->form().entryCount(), counts[0] * step + counts[step]);
    }
    qInfo("string comparisons: %lld for 1,000 files, %lld for 10,000", comparisons[0], comparisons[1]);
    // Ten times the files should cost about ten times the comparisons; 20 leaves room for twice
    // that, while quadratic work would need about 100. The floor of 1000 keeps a very small first
    // count from setting too tight a limit: a first count of 200 still allows 20,000.
    QVERIFY2(comparisons[1] <= 20 * std::max(comparisons[0], qint64 {1000}), "more than linear growth");

    // The count sees Qt's look-ups: a name found in a folder's list costs
    // comparisons.
    QTemporaryDir small;
    QVERIFY(small.isValid());
    QVERIFY(touch(small.filePath(QStringLiteral("a.txt"))));
    // A model of its own, without a dialog, shows that the counter works. If it counted nothing,
    // the limit above would hold with 0 on both sides and prove nothing.
    QFileSystemModel model;
    model.setRootPath(small.path());
    QTRY_COMPARE(model.rowCount(model.index(small.path())), 1);
    // Started only after the listing has arrived, so what it counts comes from the look-up by path
    // on the next line.
    const StringComparisons looked;
    QVERIFY(model.index(small.filePath(QStringLiteral("a.txt"))).isValid());
    QVERIFY(looked.count() > 0);
}

// Children of the window

void DialogsTest::addDataRowsOfEveryKind()
{
    // These strings are what bringUp() branches on. A kind it does not name falls into its last
    // branch, the box over a file dialog, so a new row needs a branch of its own there unless it
    // is such a box.
    QTest::addColumn<QString>("kind");
    QTest::newRow("error box (F5, nothing to join)") << QStringLiteral("error");
    QTest::newRow("completion box (F5)") << QStringLiteral("completion");
    QTest::newRow("open dialog (F1)") << QStringLiteral("open");
    QTest::newRow("save dialog (F2)") << QStringLiteral("save");
    QTest::newRow("replace question (F2, an existing name)") << QStringLiteral("question");
    QTest::newRow("warning over the open dialog (a missing file)") << QStringLiteral("warning");
}

// The hooks are set up before the trigger, and the trigger returns only when everything it opened
// has closed, so `look` has run by the time this returns. A QVERIFY that fails in here ends this
// method but not the calling case, so callers should start their variables at values that fail
// their own checks.
void DialogsTest::bringUp(const QString &kind, const std::function<void(QDialog *)> &look)
{
    TForm1 &form = m_window->form();
    const QString source = m_startFolder->filePath(QStringLiteral("a.txt"));
    QVERIFY(touch(source));
    // The time limit is set before `look` runs, so it also covers a `look` that only sends input
    // and leaves the box to close later.
    const auto lookAndClose = [look](QDialog *window) {
        closeInTime(window);
        look(window);
    };
    std::unique_ptr<ModalAnswer<QMessageBox>> boxAnswer;
    std::unique_ptr<ModalAnswer<QFileDialog>> dialogAnswer;
    QString trigger;
    if (kind == QLatin1String("error") || kind == QLatin1String("completion")) {
        // The error kind leaves the window without entries, and that is what the run complains of.
        // Completion needs one source file and a destination so that the run can finish.
        if (kind == QLatin1String("completion")) {
            form.appendEntries({source});
            form.setDestinationText(m_startFolder->filePath(QStringLiteral("uniti.txt")));
        }
        boxAnswer = std::make_unique<ModalAnswer<QMessageBox>>(lookAndClose);
        trigger = QStringLiteral("Vai1");
    } else if (kind == QLatin1String("open") || kind == QLatin1String("save")) {
        dialogAnswer = std::make_unique<ModalAnswer<QFileDialog>>(lookAndClose);
        trigger = kind == QLatin1String("open") ? QStringLiteral("Aggiungi1") : QStringLiteral("Salvaconnome1");
    } else {
        // A box over the dialog: the dialog brings it up, and goes when it is answered.
        boxAnswer = std::make_unique<ModalAnswer<QMessageBox>>(lookAndClose);
        // Enter opens the box from inside typeAndEnter(), and the box hook runs `look` on it
        // before that call returns. What is tested afterwards is therefore the state the answer
        // left the dialog in.
        dialogAnswer = std::make_unique<ModalAnswer<QFileDialog>>([kind](QFileDialog *dialog) {
            closeInTime(dialog);
            // a.txt exists, having been created above, so saving under it raises the replace
            // question; manca.txt does not, so opening it raises the warning.
            const bool question = kind == QLatin1String("question");
            // "Sì" closes the dialog too; "No" and the warning leave it open.
            if (!typeAndEnter(dialog, question ? QStringLiteral("a.txt") : QStringLiteral("manca.txt"))
                || dialog->isVisible())
                dialog->reject();
        });
        trigger = kind == QLatin1String("question") ? QStringLiteral("Salvaconnome1") : QStringLiteral("Aggiungi1");
    }
    auto *action = m_window->child<QAction>(trigger);
    QVERIFY(action);
    action->trigger();
    // Either hook is enough: a row has one or both, and a trigger that does nothing must not pass
    // for a box that closed.
    QVERIFY2((boxAnswer && boxAnswer->shown()) || (dialogAnswer && dialogAnswer->shown()), "nothing came up");
}

void DialogsTest::everyBoxAndDialogBelongsToTheWindow_data()
{
    addDataRowsOfEveryKind();
}

void DialogsTest::everyBoxAndDialogBelongsToTheWindow()
{
    QFETCH(QString, kind);

    Belonging seen;
    QString parent;
    QString parentId;
    bool isBox = false;
    bringUp(kind, [&](QDialog *window) {
        seen = belongingOf(window);
        isBox = qobject_cast<QMessageBox *>(window);
        // Turned into words while the windows exist. After bringUp() the dialog may be gone and
        // the pointer in `seen` must not be followed.
        if (!seen.transientParent)
            parent = QStringLiteral("none");
        else if (seen.transientParent == m_window->form().windowHandle())
            parent = QStringLiteral("the window");
        else if (qobject_cast<QFileDialog *>(window->parentWidget())
                 && seen.transientParent == window->parentWidget()->windowHandle())
            parent = QStringLiteral("the file dialog");
        else
            parent = QStringLiteral("another window");
        // The native id is written in hexadecimal with 0x in front, to match the end of the X
        // property's text.
        if (seen.transientParent)
            parentId = QStringLiteral("0x%1").arg(seen.transientParent->winId(), 0, 16);
        window->reject();
    });

    const bool overTheDialog = kind == QLatin1String("question") || kind == QLatin1String("warning");
    QCOMPARE(parent, overTheDialog ? QStringLiteral("the file dialog") : QStringLiteral("the window"));
    QVERIFY(seen.modality != Qt::NonModal);
    QVERIFY(!seen.minimizeOrMaximize);
    // A box carries the program's name as its title; a file dialog has a title of its own, which
    // only has to be there.
    if (isBox)
        QCOMPARE(seen.title, QApplication::applicationName());
    else
        QVERIFY(!seen.title.isEmpty());

    if (!XServerInput::available())
        return;
    // As the X server has it, for the window manager to read.
    QVERIFY2(seen.xTransientFor.endsWith(parentId),
             qPrintable(seen.xTransientFor + QStringLiteral(" for ") + parentId));
    QVERIFY2(seen.xState.contains(QLatin1String("_NET_WM_STATE_MODAL")), qPrintable(seen.xState));
    QVERIFY2(!motifOffersMinimizeOrMaximize(seen.xMotifHints), qPrintable(seen.xMotifHints));
    if (isBox) {
        // Centred on the screen, whatever the window's place.
        const QRect available = m_window->form().screen()->availableGeometry();
        // Up to four pixels in all are allowed for rounding: an offset of 2,-2 adds up to 4 and
        // passes, 3,2 adds up to 5 and fails.
        const QPoint offset = seen.frame.center() - available.center();
        QVERIFY2(offset.manhattanLength() <= 4,
                 qPrintable(QStringLiteral("%1,%2 off the centre").arg(offset.x()).arg(offset.y())));
    }
}

// The keyboard after a close

void DialogsTest::keyboardComesBackWhenOneCloses_data()
{
    // `control` is the object name of the widget that has the keyboard beforehand and must have it
    // again afterwards.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("control");
    QTest::addColumn<bool>("byMouse");

    QTest::newRow("error box, Return") << QStringLiteral("error") << QStringLiteral("ListaFiles") << false;
    QTest::newRow("error box, a click on OK") << QStringLiteral("error") << QStringLiteral("Chiudi") << true;
    QTest::newRow("completion box, Return") << QStringLiteral("completion") << QStringLiteral("Destinazione") << false;
    QTest::newRow("open dialog, Escape") << QStringLiteral("open") << QStringLiteral("ListaFiles") << false;
    QTest::newRow("open dialog, a click on Annulla") << QStringLiteral("open") << QStringLiteral("Aggiungi") << true;
    QTest::newRow("save dialog, Escape") << QStringLiteral("save") << QStringLiteral("ListaFiles") << false;
    // In the two question rows the way of answering also decides the answer: the mouse goes to the
    // Yes button, while Return presses the default, No. The check on the destination after
    // bringUp() relies on this pairing.
    QTest::newRow("replace question, a click on Sì")
        << QStringLiteral("question") << QStringLiteral("ListaFiles") << true;
    QTest::newRow("replace question, Return on No, the dialog cancelled")
        << QStringLiteral("question") << QStringLiteral("Aggiungi") << false;
    QTest::newRow("warning over the open dialog, a click on OK")
        << QStringLiteral("warning") << QStringLiteral("ListaFiles") << true;
}

void DialogsTest::keyboardComesBackWhenOneCloses()
{
    QFETCH(QString, kind);
    QFETCH(QString, control);
    QFETCH(bool, byMouse);

    if (!XServerInput::available())
        QSKIP("the keyboard's way back is the X server's: this runs under Xvfb, with xdotool and xprop");
    TForm1 &form = m_window->form();
    if (kind == QLatin1String("completion")) {
        // The destination field is available once there is something to join.
        form.setControlEnabled(Control::Destinazione, true);
    }
    QWidget *focused = m_window->child(control);
    QVERIFY(m_window->focus(focused));
    const auto mainWindow = static_cast<qulonglong>(form.winId());
    // The X server has to agree that the window has the keyboard before anything opens; otherwise
    // the last checks would not show that it came back.
    QTRY_COMPARE(XServerInput::focusedWindow(), mainWindow);

    bringUp(kind, [byMouse](QDialog *window) {
        // Input through the X server goes to whichever window has the keyboard, so nothing is sent
        // until this one is active. If it never is, it is closed here so that the trigger can
        // return.
        if (!QTest::qWaitForWindowActive(window)) {
            window->reject();
            return;
        }
        if (auto *box = qobject_cast<QMessageBox *>(window)) {
            // Only the question has a Yes button; the other boxes fall back to OK. The button
            // matters for the mouse alone, as Return goes to whichever button is the default.
            QAbstractButton *button = box->button(QMessageBox::Yes);
            if (!button)
                button = box->button(QMessageBox::Ok);
            if (byMouse)
                XServerInput::click(centreOnScreen(button));
            else
                XServerInput::pressKeys({QStringLiteral("Return")});
            // The box is not closed here: it closes when its event loop takes in the key or the
            // click, after this callback has returned. If the input never arrives, the time limit
            // set in bringUp() ends the wait.
            return;
        }
        auto *buttons = window->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
        if (byMouse && buttons)
            XServerInput::click(centreOnScreen(buttons->button(QDialogButtonBox::Cancel)));
        else
            XServerInput::pressKeys({QStringLiteral("Escape")});
    });
    // "Sì" chose the name, "No" did not.
    if (kind == QLatin1String("question"))
        QCOMPARE(form.destinationText().isEmpty(), !byMouse);

    // Checked from the outside in: first the window the X server sends keys to, then the window Qt
    // believes has the focus, then the control inside it. The first two are waited for, because
    // the news of a focus change arrives through the event loop.
    QTRY_COMPARE_WITH_TIMEOUT(XServerInput::focusedWindow(), mainWindow, kPatienceMs);
    QTRY_COMPARE(QGuiApplication::focusWindow(), form.windowHandle());
    QCOMPARE(QApplication::focusWidget(), focused);
}

// Room on the screen

void DialogsTest::everyDialogFitsTheScreen_data()
{
    addDataRowsOfEveryKind();
}

void DialogsTest::everyDialogFitsTheScreen()
{
    QFETCH(QString, kind);

    const QScreen *screen = m_window->form().screen();
    const QRect available = screen->availableGeometry();
    QRect frame;
    QList<QRect> controls;
    QStringList controlNames;
    bringUp(kind, [&](QDialog *window) {
        (void)QTest::qWaitForWindowExposed(window);
        // The frame is taken with the title bar and borders, which have to fit on the screen as
        // well.
        frame = window->frameGeometry();
        QList<QWidget *> wanted;
        // Searched by type and without a name, so the same code finds the buttons of a message box
        // and of a file dialog.
        if (auto *buttons = window->findChild<QDialogButtonBox *>()) {
            const auto pushButtons = buttons->findChildren<QPushButton *>();
            // A list of QPushButton pointers does not convert to a list of QWidget pointers, so it
            // is copied through its iterators.
            wanted.append(QList<QWidget *>(pushButtons.cbegin(), pushButtons.cend()));
        }
        if (auto *types = window->findChild<QComboBox *>(QStringLiteral("fileTypeCombo")))
            wanted.append(types);
        for (QWidget *widget : std::as_const(wanted)) {
            // Hidden controls are passed over, since their geometry says nothing about what a
            // person can reach.
            if (widget->isVisible()) {
                controls.append(onScreen(widget));
                // Read as a property because QWidget has no text() of its own; for the type box,
                // which has no such property, this part is empty.
                controlNames.append(widget->objectName() + QLatin1Char(' ') + widget->property("text").toString());
            }
        }
        window->reject();
    });

    QVERIFY2(available.contains(frame),
             qPrintable(QStringLiteral("%1x%2 at %3,%4 on %5x%6")
                            .arg(frame.width())
                            .arg(frame.height())
                            .arg(frame.x())
                            .arg(frame.y())
                            .arg(available.width())
                            .arg(available.height())));
    // Without this, a dialog in which no control was found would pass, as the loop below would
    // have nothing to check.
    QVERIFY(!controls.isEmpty());
    for (qsizetype i = 0; i < controls.size(); ++i)
        QVERIFY2(available.contains(controls.at(i)), qPrintable(controlNames.at(i) + QStringLiteral(" is cut off")));
}

void DialogsTest::boxComesUpOverTheWindowsLastChange()
{
    // A command changes the window and says so in a box, with no return to
    // the event loop in between: the change is painted before the box shows.
    auto *destination = m_window->child<QLineEdit>(QStringLiteral("Destinazione"));
    QVERIFY(destination);
    // Paints still pending from the window's opening are worked off here, so that they are not
    // taken for the paint of the change.
    QCoreApplication::processEvents();
    const EventCounter paints(destination, QEvent::Paint);
    // Changing the text only asks for a repaint, which normally waits for the event loop. The
    // check for 0 paints further down confirms that it is still waiting when the box is called
    // for.
    destination->setText(QStringLiteral("cambiato.bin"));

    // Counted as the box is shown, before its own event loop could paint
    // what the window had pending.
    int paintsAsTheBoxShows = -1;
    const BoxShowing showing([&] { paintsAsTheBoxShows = paints.count(); });
    const ModalAnswer<QMessageBox> answer([](QMessageBox *box) { box->accept(); });
    // A desktop made for this case on the same window, so that messageBox() can be called directly
    // with no command around it that might run the event loop first.
    QtDesktop desktop(&m_window->form());
    QCOMPARE(paints.count(), 0);
    // Blocks until the hook above accepts the box; by then the filter has already noted the paint
    // count at the moment of showing.
    desktop.messageBox(QStringLiteral("Fatto"));

    QVERIFY(answer.shown());
    QVERIFY2(paintsAsTheBoxShows >= 1, "the box came up over the window as it was before the change");
}

int main(int argc, char *argv[])
{
    return runOnQtOwnDialog<DialogsTest>(argc, argv);
}

#include "DialogsTest.moc"
