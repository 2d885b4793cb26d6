// Aggiungi and Sfoglia on the real window with its own file dialogs: what
// the dialog that comes up offers (its file types, the first one chosen,
// the files it lists, where it opens), and what a person typing into it gets
// (a folder typed opens that folder, a missing file is refused, the
// extension added, the replace question, the missing folder), and where
// the current directory is afterwards.

#include "ModalAnswer.h"
#include "QtOwnDialogMain.h"
#include "TStatusBar.h"
#include "WindowHarness.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

const QString kAdded = QStringLiteral("Ho aggiunto uno o più file");
const QString kDestinationChosen = QStringLiteral("Ho scelto il file di destinazione");

bool touch(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

QString canonical(const QString &path)
{
    return QDir(path).canonicalPath();
}

// Writes `text` where a person types a file name in Qt's own dialog and
// presses Enter. False when the dialog has no such field.
bool typeAndEnter(QFileDialog *dialog, const QString &text)
{
    auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    if (!edit)
        return false;
    // Typed where the focus is, as the dialog expects: its list follows
    // the name in the field only then.
    QApplication::setActiveWindow(dialog);
    edit->setFocus(Qt::OtherFocusReason);
    edit->setText(text);
    QTest::keyClick(edit, Qt::Key_Return);
    return true;
}

// The names the dialog lists in the folder it shows, once its listing
// settles on `expected` (the listing fills in from another thread), or as
// it stands after a while.
QStringList listedNames(QFileDialog *dialog, const QStringList &expected)
{
    const auto *view = dialog->findChild<QListView *>(QStringLiteral("listView"));
    if (!view)
        return {QStringLiteral("(no list)")};
    const auto names = [view] {
        QStringList result;
        const QAbstractItemModel *model = view->model();
        const QModelIndex folder = view->rootIndex();
        for (int row = 0; row < model->rowCount(folder); ++row)
            result.append(model->index(row, 0, folder).data().toString());
        std::sort(result.begin(), result.end());
        return result;
    };
    (void)QTest::qWaitFor([&] { return names() == expected; }, 5000);
    return names();
}

// Answers every message box with `answer` (with its escape button when the
// box has no such button), noting its text and whether the file dialog was
// still on the screen under it.
struct BoxAnswer
{
    explicit BoxAnswer(QMessageBox::StandardButton answer)
        : hook(
            [this, answer](QMessageBox *box) {
                texts.append(box->text());
                const auto *dialog = qobject_cast<QFileDialog *>(box->parentWidget());
                overTheDialog = dialog && dialog->isVisible();
                QAbstractButton *button = box->button(answer);
                if (!button)
                    button = box->escapeButton();
                if (button)
                    button->click();
                else
                    box->reject();
            },
            ModalAnswer<QMessageBox>::Every)
    { }

    QStringList texts;
    bool overTheDialog = false;
    ModalAnswer<QMessageBox> hook;
};

} // namespace

class WindowFileDialogsTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void dialogOffersTextFilesFirst_data();
    void dialogOffersTextFilesFirst();
    void aggiungiTakesExistingFilesFromTheFolderTypedIn();
    void sfogliaFillsInTheDestination_data();
    void sfogliaFillsInTheDestination();

private:
    QString statusText() const;

    // The process's current directory before each case, brought back after.
    QString m_currentBefore;
    // Where the program runs, and where the user goes in the dialog.
    std::unique_ptr<QTemporaryDir> m_startFolder;
    std::unique_ptr<QTemporaryDir> m_otherFolder;
    std::unique_ptr<WindowHarness> m_window;
};

void WindowFileDialogsTest::initTestCase()
{
    WindowHarness::prepareApplication();
}

void WindowFileDialogsTest::init()
{
    m_currentBefore = QDir::currentPath();
    m_startFolder = std::make_unique<QTemporaryDir>();
    m_otherFolder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_startFolder->isValid());
    QVERIFY(m_otherFolder->isValid());
    QVERIFY(QDir::setCurrent(m_startFolder->path()));
    m_window = std::make_unique<WindowHarness>();
    // The window's own dialogs, not the harness's fakes.
    m_window->form().setDesktop(nullptr);
    QVERIFY(m_window->showExposed());
}

void WindowFileDialogsTest::cleanup()
{
    m_window.reset();
    QDir::setCurrent(m_currentBefore);
    m_otherFolder.reset();
    m_startFolder.reset();
}

QString WindowFileDialogsTest::statusText() const
{
    return m_window->child<TStatusBar>(QStringLiteral("BarraStato"))->simpleText();
}

void WindowFileDialogsTest::dialogOffersTextFilesFirst_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QFileDialog::AcceptMode>("acceptMode");
    QTest::addColumn<QFileDialog::FileMode>("fileMode");

    QTest::newRow("Aggiungi: several existing files to open")
        << QStringLiteral("Aggiungi1") << QFileDialog::AcceptOpen << QFileDialog::ExistingFiles;
    QTest::newRow("Salva con nome: one name to save under")
        << QStringLiteral("Salvaconnome1") << QFileDialog::AcceptSave << QFileDialog::AnyFile;
}

void WindowFileDialogsTest::dialogOffersTextFilesFirst()
{
    QFETCH(QString, item);
    QFETCH(QFileDialog::AcceptMode, acceptMode);
    QFETCH(QFileDialog::FileMode, fileMode);

    for (const char *name : {"a.txt", "b.log", "LEGGIMI"})
        QVERIFY(touch(m_startFolder->filePath(QString::fromUtf8(name))));
    const QStringList textFiles {QStringLiteral("a.txt")};
    const QStringList allFiles {QStringLiteral("LEGGIMI"), QStringLiteral("a.txt"), QStringLiteral("b.log")};

    QStringList types;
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

void WindowFileDialogsTest::aggiungiTakesExistingFilesFromTheFolderTypedIn()
{
    const QString first = m_otherFolder->filePath(QStringLiteral("primo.txt"));
    const QString second = m_otherFolder->filePath(QStringLiteral("secondo.txt"));
    QVERIFY(touch(first));
    QVERIFY(touch(second));

    QStringList steps;
    BoxAnswer box(QMessageBox::Ok);
    ModalAnswer<QFileDialog> answer([&](QFileDialog *dialog) {
        const auto step = [&](const QString &typed) {
            if (!typeAndEnter(dialog, typed)) {
                steps.append(QStringLiteral("not Qt's own dialog"));
                return;
            }
            steps.append(QStringLiteral("%1: %2 in %3")
                             .arg(typed, dialog->isVisible() ? QStringLiteral("open") : QStringLiteral("closed"),
                                  canonical(dialog->directory().path())));
        };
        step(m_otherFolder->path());
        step(QStringLiteral("manca.txt"));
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
    QCOMPARE(canonical(QDir::currentPath()), other);
}

void WindowFileDialogsTest::sfogliaFillsInTheDestination_data()
{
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
    QTest::newRow("an existing file, replace it") << QStringLiteral("c.txt") << QStringLiteral("c") << QMessageBox::Yes
                                                  << QStringLiteral("c.txt") << QStringLiteral("c.txt");
    QTest::newRow("an existing file, keep it")
        << QStringLiteral("c.txt") << QStringLiteral("c") << QMessageBox::No << QStringLiteral("c.txt") << QString();
    QTest::newRow("a folder that does not exist")
        << QString() << QStringLiteral("manca/uniti.txt") << QMessageBox::Ok << QStringLiteral("manca") << QString();
}

void WindowFileDialogsTest::sfogliaFillsInTheDestination()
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
    QCOMPARE(box.overTheDialog, box.hook.shown());
    QCOMPARE(openAfter, destination.isEmpty());

    TForm1 &form = m_window->form();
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

int main(int argc, char *argv[])
{
    return runOnQtOwnDialog<WindowFileDialogsTest>(argc, argv);
}

#include "WindowFileDialogsTest.moc"
