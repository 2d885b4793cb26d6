// The file dialogs: the file types turned into Qt's name filters (each
// choice keeps its description and offers its patterns, and "all files"
// shows names without a dot too), and Qt's own dialog driven as a person
// drives it, with every setting of the open and save dialogs holding.

#include "QtDesktop.h"
#include "ModalAnswer.h"
#include "QtOwnDialogMain.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

// Descriptions and patterns alternate between the bars, so these four parts make two choices:
// index 0 for text, index 1 for all files.
const QString kProgramFilter = QStringLiteral("Solo testo (*.txt)|*.txt|Tutti i files (*.*)|*.*");

// A Qt name filter read the way Qt's file dialog reads it: the description,
// then the patterns between the last parentheses, separated by blanks.
struct NameFilter
{
    QString description;
    QStringList patterns;
};

// The first group is greedy and runs to the last opening parenthesis, so "Solo testo (*.txt)
// (*.txt)" gives the description "Solo testo (*.txt)" and the single pattern "*.txt". The blank
// before the last parenthesis is trimmed away.
NameFilter readNameFilter(const QString &nameFilter)
{
    static const QRegularExpression shape(
        QStringLiteral("^(.*)\\(([a-zA-Z0-9_.,*? +;#\\-\\[\\]@\\{\\}/!<>\\$%&=^~:\\|]*)\\)$"));
    const QRegularExpressionMatch match = shape.match(nameFilter);
    // Text without a closing pair of parentheses is taken as a bare list of patterns with no
    // description.
    if (!match.hasMatch())
        return {QString(), nameFilter.split(QLatin1Char(' '), Qt::SkipEmptyParts)};
    return {match.captured(1).trimmed(), match.captured(2).split(QLatin1Char(' '), Qt::SkipEmptyParts)};
}

// Leaves an empty file at the path; one that was already there is emptied, as WriteOnly truncates.
// False means it could not be opened.
bool touch(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

// Writes a name into Qt's own file dialog and clicks its Open or Save
// button. A dialog that does not let the name through is cancelled, so that
// the test goes on and fails.
void typeAndConfirm(QFileDialog *dialog, const QString &name)
{
    // These are the object names of the widgets inside Qt's own dialog. Either pointer is null
    // when the dialog is not built from those widgets.
    auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    const auto *box = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    if (!edit || !box) {
        // Rejected before QFAIL, which returns from this function only: the caller's callback goes
        // on, and a dialog left open would keep the test waiting.
        dialog->reject();
        QFAIL("not Qt's own file dialog");
    }
    edit->setText(name);
    const QList<QAbstractButton *> buttons = box->buttons();
    // Looked up by role because the button is Open in one dialog and Save in the other, while both
    // have the accept role.
    const auto accept = std::find_if(buttons.cbegin(), buttons.cend(), [box](QAbstractButton *button) {
        return box->buttonRole(button) == QDialogButtonBox::AcceptRole;
    });
    // Checked after the name is written, since the dialog enables the button according to the name
    // in the field.
    if (accept == buttons.cend() || !(*accept)->isEnabled()) {
        dialog->reject();
        QFAIL(qPrintable(QStringLiteral("the dialog does not take \"%1\"").arg(name)));
    }
    (*accept)->click();
}

// Answers the next question box with the button of `answer`, noting
// whether the dialog it came from was still on the screen. Keep what it
// returns until the box has come and gone.
std::unique_ptr<ModalAnswer<QMessageBox>> answerBox(QMessageBox::StandardButton answer, QString *text,
                                                    bool *dialogShown)
{
    // The capture copies the answer and the two pointers, not what they point to, so the caller's
    // variables have to outlive the returned object.
    return std::make_unique<ModalAnswer<QMessageBox>>([=](QMessageBox *box) {
        *text = box->text();
        // The box's parent tells which dialog it came from. A box with no file dialog as its
        // parent counts as "not shown".
        const auto *dialog = qobject_cast<QFileDialog *>(box->parentWidget());
        *dialogShown = dialog && dialog->isVisible();
        QAbstractButton *button = box->button(answer);
        // A box that only reports something may not have the button asked for, so its OK button is
        // used.
        if (!button)
            button = box->button(QMessageBox::Ok);
        // Clicking ends the box as a person would, so the code that opened it sees the matching
        // result.
        button->click();
    });
}

FileDialogSettings openSettings()
{
    FileDialogSettings settings;
    settings.filter = kProgramFilter;
    settings.allowMultiSelect = true;
    settings.fileMustExist = true;
    return settings;
}

// The default extension and the overwrite prompt are set together on purpose: a typed "c" has to
// be checked against an existing "c.txt".
FileDialogSettings saveSettings()
{
    FileDialogSettings settings;
    settings.filter = kProgramFilter;
    settings.defaultExtension = QStringLiteral("txt");
    settings.overwritePrompt = true;
    return settings;
}

// Keeps the process's current directory as it was.
class CurrentDirectoryGuard final
{
public:
    // The directory is noted when the guard is built, so it has to be declared before the dialog
    // runs. Choosing a file moves the process into that file's folder, here a temporary one, and
    // later tests would otherwise start in a folder that is gone.
    CurrentDirectoryGuard() = default;
    CurrentDirectoryGuard(const CurrentDirectoryGuard &) = delete;
    CurrentDirectoryGuard &operator=(const CurrentDirectoryGuard &) = delete;
    ~CurrentDirectoryGuard() { QDir::setCurrent(m_before); }

private:
    QString m_before = QDir::currentPath();
};

} // namespace

// The first tests check the filter and extension functions on tables of values; the others open
// real dialogs through m_desktop. Those calls block until the dialog closes, so the ModalAnswer
// that will close it has to exist before the call, and results travel out of its callback through
// local variables captured by reference.
class QtDesktopTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void nameFilters_data();
    void nameFilters();
    void programFilterShowsTheRightNames_data();
    void programFilterShowsTheRightNames();
    void defaultExtension_data();
    void defaultExtension();

    void openDialogOffersTheFiltersFirstOneChosen();
    void openDialogReturnsSeveralFilesAndFollowsTheFolder();
    void openDialogStaysOpenOnAMissingFile();
    void saveDialogAddsTheExtension_data();
    void saveDialogAddsTheExtension();
    void saveDialogAsksBeforeReplacing_data();
    void saveDialogAsksBeforeReplacing();
    void saveDialogStaysShownWhileAMissingFolderIsReported();
    void sideBarShowsItsNamesWhole();

private:
    QTemporaryDir m_folder;
    QtDesktop m_desktop {nullptr};
};

// Each row gives the program's filter text, then the descriptions and the pattern lists expected
// from it, one entry for each choice.
void QtDesktopTest::nameFilters_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("descriptions");
    QTest::addColumn<QList<QStringList>>("patterns");

    // The pattern *.* is expected back as a plain *, because in Qt *.* asks for a dot and would
    // hide a name such as README.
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
    // The replacement applies to each pattern by itself: *.txt stays and only its neighbour *.*
    // becomes *.
    QTest::newRow("all files among other patterns")
        << QStringLiteral("Testo e resto|*.txt;*.*") << QStringList {QStringLiteral("Testo e resto")}
        << QList<QStringList> {{QStringLiteral("*.txt"), QStringLiteral("*")}};
    // The descriptions hold parentheses and semicolons of their own, which must not be taken for
    // patterns.
    QTest::newRow("three choices") << QStringLiteral("Testo (*.txt)|*.txt|Log (*.log;*.out)|*.log;*.out|Tutto|*.*")
                                   << QStringList {QStringLiteral("Testo (*.txt)"), QStringLiteral("Log (*.log;*.out)"),
                                                   QStringLiteral("Tutto")}
                                   << QList<QStringList> {{QStringLiteral("*.txt")},
                                                          {QStringLiteral("*.log"), QStringLiteral("*.out")},
                                                          {QStringLiteral("*")}};
}

void QtDesktopTest::nameFilters()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, descriptions);
    QFETCH(QList<QStringList>, patterns);

    const QStringList result = QtDesktop::nameFilters(filter);
    // A failed comparison returns from the test, so the loop below never indexes past the end of
    // the descriptions.
    QCOMPARE(result.size(), descriptions.size());
    for (qsizetype i = 0; i < result.size(); ++i) {
        const NameFilter parsed = readNameFilter(result.at(i));
        QCOMPARE(parsed.description, descriptions.at(i));
        QCOMPARE(parsed.patterns, patterns.at(i));
    }
}

void QtDesktopTest::programFilterShowsTheRightNames_data()
{
    // The choice is an index into the program's filters: 0 for text, 1 for all files.
    QTest::addColumn<int>("choice");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("shown");

    QTest::newRow("text: a.txt") << 0 << QStringLiteral("a.txt") << true;
    QTest::newRow("text: README") << 0 << QStringLiteral("README") << false;
    QTest::newRow("text: a.b") << 0 << QStringLiteral("a.b") << false;
    // The pattern has to match the whole name, so ".txt" in the middle is not enough.
    QTest::newRow("text: a.txt.bak") << 0 << QStringLiteral("a.txt.bak") << false;
    QTest::newRow("all: README, no dot") << 1 << QStringLiteral("README") << true;
    QTest::newRow("all: a.b") << 1 << QStringLiteral("a.b") << true;
    QTest::newRow("all: a.txt") << 1 << QStringLiteral("a.txt") << true;
    QTest::newRow("all: name ending in a dot") << 1 << QStringLiteral("fine.") << true;
}

void QtDesktopTest::programFilterShowsTheRightNames()
{
    QFETCH(int, choice);
    QFETCH(QString, name);
    QFETCH(bool, shown);

    // Built and never shown: Qt's own dialog reads the patterns out of the
    // choice, and its model lists a folder by them.
    QFileDialog dialog;
    // The desktop's dialog would leave no Qt model to look at, so Qt's own is forced.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    const QStringList filters = QtDesktop::nameFilters(kProgramFilter);
    // Checked first because the choice, 0 or 1, is used as an index right after.
    QCOMPARE(filters.size(), 2);
    dialog.setNameFilters(filters);
    dialog.selectNameFilter(filters.at(choice));
    // Confirms that the selection took effect; otherwise the model could still hold the patterns
    // of the other choice.
    QCOMPARE(dialog.selectedNameFilter(), filters.at(choice));
    const auto *model = dialog.findChild<QFileSystemModel *>();
    if (!model)
        QSKIP("this Qt keeps the file dialog's model out of reach");

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(touch(dir.filePath(name)));
    // The folder is listed by QDir with the model's patterns, since the model itself fills in the
    // background and might not be ready. With choice 0 the pattern *.txt leaves README out; with
    // choice 1 it is listed.
    const QStringList listed = QDir(dir.path()).entryList(model->nameFilters(), QDir::Files);
    QCOMPARE(listed.contains(name), shown);
}

void QtDesktopTest::defaultExtension_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("result");

    QTest::newRow("no extension: added") << QStringLiteral("/d/uniti") << QStringLiteral("txt")
                                         << QStringLiteral("/d/uniti.txt");
    QTest::newRow("another extension: kept")
        << QStringLiteral("/d/uniti.bin") << QStringLiteral("txt") << QStringLiteral("/d/uniti.bin");
    // Only the last part of the path counts: the dot in "d.old" does not give "uniti" an
    // extension.
    QTest::newRow("dot in the folder only: added")
        << QStringLiteral("/d.old/uniti") << QStringLiteral("txt") << QStringLiteral("/d.old/uniti.txt");
    // A final dot counts as an extension given by the user, so nothing is added and the dot stays.
    QTest::newRow("name ending in a dot: kept")
        << QStringLiteral("/d/uniti.") << QStringLiteral("txt") << QStringLiteral("/d/uniti.");
    QTest::newRow("no default extension") << QStringLiteral("/d/uniti") << QString() << QStringLiteral("/d/uniti");
}

void QtDesktopTest::defaultExtension()
{
    QFETCH(QString, name);
    QFETCH(QString, extension);
    QFETCH(QString, result);

    QCOMPARE(QtDesktop::withDefaultExtension(name, extension), result);
}

void QtDesktopTest::openDialogOffersTheFiltersFirstOneChosen()
{
    // The starting values are all wrong answers, so the test fails if the callback never runs or
    // the type list is not found.
    QStringList offered;
    int chosen = -1;
    bool multiple = false;
    const ModalAnswer<QFileDialog> dialogAnswer([&](QFileDialog *dialog) {
        offered = dialog->nameFilters();
        if (const auto *types = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo")))
            chosen = types->currentIndex();
        // ExistingFiles is the mode that takes several files at once; it is expected here because
        // the settings allow a multiple selection.
        multiple = dialog->fileMode() == QFileDialog::ExistingFiles;
        dialog->reject();
    });

    // The callback rejects the dialog, and a cancelled dialog has to give an empty optional, not
    // an empty list.
    QCOMPARE(m_desktop.chooseFilesToOpen(openSettings()), std::nullopt);
    QCOMPARE(offered, QtDesktop::nameFilters(kProgramFilter));
    QCOMPARE(chosen, 0);
    QVERIFY(multiple);
}

void QtDesktopTest::openDialogReturnsSeveralFilesAndFollowsTheFolder()
{
    const CurrentDirectoryGuard keep;
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QVERIFY(touch(folder.filePath(QStringLiteral("primo.txt"))));
    QVERIFY(touch(folder.filePath(QStringLiteral("secondo.txt"))));

    const ModalAnswer<QFileDialog> dialogAnswer([&](QFileDialog *dialog) {
        dialog->setDirectory(folder.path());
        // Several names are written each in double quotes, which is how Qt's dialog tells them
        // apart. They are out of alphabetical order on purpose.
        typeAndConfirm(dialog, QStringLiteral("\"secondo.txt\" \"primo.txt\""));
    });

    const auto chosen = m_desktop.chooseFilesToOpen(openSettings());
    QVERIFY(chosen);
    // The result keeps the order typed, "secondo.txt" before "primo.txt", so a sorted list would
    // fail.
    QCOMPARE(
        *chosen,
        QStringList({folder.filePath(QStringLiteral("secondo.txt")), folder.filePath(QStringLiteral("primo.txt"))}));
    // Both sides are made canonical because the temporary folder may be reached through a symbolic
    // link, while the system reports the current directory with links resolved.
    QCOMPARE(QDir::current().canonicalPath(), QDir(folder.path()).canonicalPath());
}

void QtDesktopTest::openDialogStaysOpenOnAMissingFile()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // Starts as true so that the check below fails if the dialog's field or buttons are not found.
    bool confirmable = true;
    QString warning;
    bool dialogShown = false;
    bool dialogAfter = false;
    const ModalAnswer<QFileDialog> dialogAnswer([&](QFileDialog *dialog) {
        dialog->setDirectory(folder.path());
        auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        const auto *box = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
        if (edit && box) {
            edit->setText(QStringLiteral("manca.txt"));
            // Qt's own dialog is expected to disable Open for a name that does not exist, so a
            // click could not test the program's check.
            confirmable = box->button(QDialogButtonBox::Open)->isEnabled();
        }
        // As a desktop dialog that lets the name through would confirm it.
        const auto boxAnswer = answerBox(QMessageBox::Ok, &warning, &dialogShown);
        // Called by name because accept is protected in QFileDialog. The direct connection runs it
        // here and now, with the warning box opening and closing inside the call, so the next line
        // sees the dialog as it is after the warning.
        QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
        dialogAfter = dialog->isVisible();
        // The refused name left the dialog open, so it has to be cancelled for chooseFilesToOpen
        // to return.
        dialog->reject();
    });

    QCOMPARE(m_desktop.chooseFilesToOpen(openSettings()), std::nullopt);
    QVERIFY(!confirmable);
    // The warning has to name the file that is missing, not just say that something went wrong.
    QVERIFY2(warning.contains(QStringLiteral("manca.txt")), qPrintable(warning));
    QVERIFY(dialogShown);
    QVERIFY(dialogAfter);
}

void QtDesktopTest::saveDialogAddsTheExtension_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("chosen");

    // The save settings have "txt" as default extension, so "uniti" gains it while "uniti.bin" in
    // the next row keeps its own.
    QTest::newRow("no extension typed") << QStringLiteral("uniti") << QStringLiteral("uniti.txt");
    QTest::newRow("another extension typed") << QStringLiteral("uniti.bin") << QStringLiteral("uniti.bin");
}

void QtDesktopTest::saveDialogAddsTheExtension()
{
    QFETCH(QString, typed);
    QFETCH(QString, chosen);

    const CurrentDirectoryGuard keep;
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const ModalAnswer<QFileDialog> dialogAnswer([&](QFileDialog *dialog) {
        dialog->setDirectory(folder.path());
        typeAndConfirm(dialog, typed);
    });

    // The extension has to be in the returned path: typing "uniti" gives the full path of
    // "uniti.txt" in the folder.
    QCOMPARE(m_desktop.chooseFileToSave(saveSettings()), std::optional<QString>(folder.filePath(chosen)));
    // Saving moves the current directory to the chosen folder, just as opening does.
    QCOMPARE(QDir::current().canonicalPath(), QDir(folder.path()).canonicalPath());
}

void QtDesktopTest::saveDialogAsksBeforeReplacing_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<bool>("chosen");

    QTest::newRow("name with its extension, replace") << QStringLiteral("c.txt") << QMessageBox::Yes << true;
    // No file is called "c", so a question appears only if the extension is added before looking
    // for an existing file.
    QTest::newRow("name without extension, replace") << QStringLiteral("c") << QMessageBox::Yes << true;
    QTest::newRow("name without extension, keep") << QStringLiteral("c") << QMessageBox::No << false;
}

void QtDesktopTest::saveDialogAsksBeforeReplacing()
{
    QFETCH(QString, typed);
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(bool, chosen);

    const CurrentDirectoryGuard keep;
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString existing = folder.filePath(QStringLiteral("c.txt"));
    QVERIFY(touch(existing));

    QString question;
    bool dialogShown = false;
    const ModalAnswer<QFileDialog> dialogAnswer([&](QFileDialog *dialog) {
        dialog->setDirectory(folder.path());
        // In place before the click, because the question opens inside typeAndConfirm, and kept
        // until the end of the callback so that it is still there when the box appears.
        const auto boxAnswer = answerBox(answer, &question, &dialogShown);
        typeAndConfirm(dialog, typed);
        // Kept: the dialog is still open for another name.
        if (!chosen)
            dialog->reject();
    });

    const auto result = m_desktop.chooseFileToSave(saveSettings());
    // The question names the file that would be replaced, "c.txt" even when only "c" was typed.
    QVERIFY2(question.contains(QStringLiteral("c.txt")), qPrintable(question));
    QVERIFY(dialogShown);
    // With Yes the path comes back, extension included. With No the callback cancels the dialog
    // that stayed open, and nothing is returned.
    QCOMPARE(result, chosen ? std::optional<QString>(existing) : std::nullopt);
    QCOMPARE(QFile(existing).size(), qint64 {0});
}

void QtDesktopTest::saveDialogStaysShownWhileAMissingFolderIsReported()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    QString warning;
    bool dialogShown = false;
    bool dialogAfter = false;
    const ModalAnswer<QFileDialog> dialogAnswer([&](QFileDialog *dialog) {
        dialog->setDirectory(folder.path());
        const auto boxAnswer = answerBox(QMessageBox::Ok, &warning, &dialogShown);
        // The folder "manca" does not exist below the current one. The click returns only once the
        // warning has been answered, so the visibility read next is the state after it.
        typeAndConfirm(dialog, QStringLiteral("manca/uniti.txt"));
        dialogAfter = dialog->isVisible();
        dialog->reject();
    });

    QCOMPARE(m_desktop.chooseFileToSave(saveSettings()), std::nullopt);
    QVERIFY2(warning.contains(QStringLiteral("manca")), qPrintable(warning));
    // Noted while the warning was up: the dialog must not vanish behind its own message.
    QVERIFY(dialogShown);
    // Still open afterwards, so another name can be typed. It would also be false if
    // typeAndConfirm had found the button disabled and cancelled the dialog.
    QVERIFY(dialogAfter);
}

void QtDesktopTest::sideBarShowsItsNamesWhole()
{
    QStringList cut;
    int places = 0;
    const ModalAnswer<QFileDialog> dialogAnswer([&](QFileDialog *dialog) {
        const auto *sideBar = dialog->findChild<QListView *>(QStringLiteral("sidebar"));
        if (sideBar) {
            const QAbstractItemModel *model = sideBar->model();
            places = model->rowCount();
            for (int row = 0; row < places; ++row) {
                const QModelIndex index = model->index(row, 0);
                // Only the part of the row inside the viewport counts as room, since a row can be
                // laid out wider than the visible area.
                const QRect room = sideBar->visualRect(index).intersected(sideBar->viewport()->rect());
                const int needed = sideBar->sizeHintForIndex(index).width();
                // A row that needs 120 pixels and has 90 in view is cut. Its name is kept, so a
                // failure can say which one.
                if (room.width() < needed)
                    cut.append(index.data().toString());
            }
        }
        dialog->reject();
    });

    QCOMPARE(m_desktop.chooseFilesToOpen(openSettings()), std::nullopt);
    // No places means there is no side bar or an empty one. The list of cut names would be empty
    // too, and the test would pass without having looked at anything.
    if (places == 0)
        QSKIP("this Qt's own dialog has no side bar to look at");
    // Compared with an empty list instead of tested for emptiness, so a failure shows the
    // difference between the two lists.
    QCOMPARE(cut, QStringList());
}

int main(int argc, char *argv[])
{
    return runOnQtOwnDialog<QtDesktopTest>(argc, argv);
}
#include "QtDesktopTest.moc"
