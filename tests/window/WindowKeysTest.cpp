// The window's keys: menu shortcuts from wherever the focus is, Esc as the
// cancel key, Alt with a letter (or the letter alone on a button) for the
// buttons, and Enter and Space on a focused button.
//
// Every case starts from a fresh window, either as it comes up ("start") or
// after one Aggiungi answered with three files ("loaded": the second file
// selected and current, the destination set). The case then presses one key
// on the focused control and compares the whole visible state of the window
// and of the dialogs with what the expected command, and only it, leaves.

#include "TGauge.h"
#include "TListBox.h"
#include "TStatusBar.h"
#include "TestFiles.h"
#include "WindowCommands.h"
#include "WindowHarness.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The state names are also the first half of the keys in expectedEnd, as in "loaded SuClick", and
// prepare accepts only these two. A new state needs its own branch in prepare and its own entries
// in that table.
const QString kStart = QStringLiteral("start");
const QString kLoaded = QStringLiteral("loaded");
// Stands where a command name would, for a key that must run nothing. The entries "start none" and
// "loaded none" also describe the window before any key is pressed.
const QString kNone = QStringLiteral("none");
// init puts this text on the clipboard and WindowState expects it by default. No entry of the
// expected table overrides it, so a key that makes the edit field cut or copy its marked text
// fails the comparison.
const QString kClipboardText = QStringLiteral("appunti di prima");

// The command each button and menu item runs.
QString commandOf(const QString &trigger)
{
    // A button and a menu item of the same entry give the same command name, so callers need not
    // care which of the two a key went through. A name that is in no entry comes back as readable
    // text, which then shows up in the failed comparison.
    for (const WindowCommand &command : kWindowCommands) {
        if (trigger == command.button || trigger == QLatin1String(command.menuItem))
            return QLatin1String(command.name);
    }
    return QStringLiteral("unknown trigger ") + trigger;
}

// The order counts: snapshot gathers the names in the order of its own loop, and lines() joins
// them into one string. These three keep the relative order they have there.
const QStringList kStartControls = {QStringLiteral("Aggiungi"), QStringLiteral("Chiudi"), QStringLiteral("ListaFiles")};
const QStringList kAllControls
    = {QStringLiteral("Aggiungi"),   QStringLiteral("Elimina"),      QStringLiteral("EliminaTutto"),
       QStringLiteral("Chiudi"),     QStringLiteral("Su"),           QStringLiteral("Giu"),
       QStringLiteral("ListaFiles"), QStringLiteral("Destinazione"), QStringLiteral("Sfoglia"),
       QStringLiteral("Vai")};
// In the order of m_sources. The expected results build on it: with the second file current,
// moving up gives due, uno, tre and moving down gives uno, tre, due.
const QStringList kThreeFiles = {QStringLiteral("uno.txt"), QStringLiteral("due.txt"), QStringLiteral("tre.txt")};
const QString kDestinationName = QStringLiteral("unito.txt");
// The status left by the files added in prepare. Commands that write no status of their own, such
// as SuClick or a cancelled dialog, must leave it standing.
const QString kAdded = QStringLiteral("Ho aggiunto uno o più file");

// All that a person could see of the window and of the dialogs; entries and
// the destination by their names within the test's folder. The defaults are
// the window as it comes up.
struct WindowState
{
    // The designated initializers in expectedEnd must name the fields in this order, and a field
    // they omit takes its default from here. Reordering the fields breaks that table, and changing
    // a default changes the meaning of each entry that omits the field.
    QStringList entries = {};
    // -1 means that no entry is current. This is kept apart from selectedRows because the two can
    // differ: after EliminaClick row 0 is current while nothing is selected.
    int currentRow = -1;
    QList<int> selectedRows = {};
    QString destination = {};
    QString status = {};
    QString gauges = QStringLiteral("0% 0%");
    QStringList availableControls = kStartControls;
    bool visible = true;
    // The dialog and beep counts run from the creation of the window, not from the key press. In
    // the loaded state adding the files has already used one open dialog and one beep, so
    // AggiungiClick there ends with two open dialogs.
    qsizetype openDialogs = 0;
    qsizetype saveDialogs = 0;
    int beeps = 0;
    QStringList errorBoxes = {};
    QStringList messageBoxes = {};
    QString clipboard = kClipboardText;
    // Tells a missing file from an empty one, which would read as an empty string. snapshot uses
    // the same literal.
    QString joinedFile = QStringLiteral("(none)");

    // Turns the state into labelled strings, so that a failed QCOMPARE of two lists names the
    // field that differs, for example "current row: 1" against "current row: 0". A new field takes
    // part in the comparisons only once it has a line here.
    QStringList lines() const
    {
        // Rows are listed in the order of selectedRows, which snapshot fills from the top of the
        // list down. Expected rows must therefore be in ascending order.
        QStringList selected;
        for (const int row : selectedRows)
            selected.append(QString::number(row));
        return {
            QStringLiteral("entries: ") + entries.join(QLatin1Char('|')),
            QStringLiteral("current row: %1").arg(currentRow),
            QStringLiteral("selected rows: ") + selected.join(QLatin1Char(' ')),
            QStringLiteral("destination: ") + destination,
            QStringLiteral("status: ") + status,
            QStringLiteral("gauges: ") + gauges,
            QStringLiteral("available: ") + availableControls.join(QLatin1Char(' ')),
            QStringLiteral("visible: %1").arg(visible),
            QStringLiteral("open dialogs: %1").arg(openDialogs),
            QStringLiteral("save dialogs: %1").arg(saveDialogs),
            QStringLiteral("beeps: %1").arg(beeps),
            QStringLiteral("error boxes: ") + errorBoxes.join(QLatin1Char('|')),
            QStringLiteral("message boxes: ") + messageBoxes.join(QLatin1Char('|')),
            QStringLiteral("clipboard: ") + clipboard,
            QStringLiteral("joined file: ") + joinedFile,
        };
    }
};

// Where each command leaves the window, from each of the two states the
// cases start in. A cancelled file dialog changes nothing but its count.
WindowState expectedEnd(const QString &state, const QString &command)
{
    using S = WindowState;
    // Built once, on the first call, when the constants it copies have already been constructed.
    // Each entry gives the complete end state rather than the change: "loaded VaiClick" has two
    // beeps, one from adding the files and one from the join, and still the one open dialog from
    // the set-up.
    static const QHash<QString, WindowState> ends = {
        {QStringLiteral("start none"), S {}},
        {QStringLiteral("start AggiungiClick"), S {.openDialogs = 1}},
        {QStringLiteral("start SfogliaClick"), S {.saveDialogs = 1}},
        {QStringLiteral("start ChiudiClick"), S {.visible = false}},
        {QStringLiteral("start VaiClick"),
         S {.errorBoxes = {QStringLiteral("Devi inserire dei file da concatenare.")}}},
        {QStringLiteral("start EliminaClick"),
         S {.status = QStringLiteral("Non ci sono file da eliminare"), .beeps = 1}},
        {QStringLiteral("start EliminaTuttoClick"),
         S {.status = QStringLiteral("Non ci sono file da eliminare"), .beeps = 1}},
        {QStringLiteral("start SuClick"), S {}},
        {QStringLiteral("start GiuClick"), S {}},

        {QStringLiteral("loaded none"),
         S {.entries = kThreeFiles,
            .currentRow = 1,
            .selectedRows = {1},
            .destination = kDestinationName,
            .status = kAdded,
            .availableControls = kAllControls,
            .openDialogs = 1,
            .beeps = 1}},
        {QStringLiteral("loaded AggiungiClick"),
         S {.entries = kThreeFiles,
            .currentRow = 1,
            .selectedRows = {1},
            .destination = kDestinationName,
            .status = kAdded,
            .availableControls = kAllControls,
            .openDialogs = 2,
            .beeps = 1}},
        {QStringLiteral("loaded SfogliaClick"),
         S {.entries = kThreeFiles,
            .currentRow = 1,
            .selectedRows = {1},
            .destination = kDestinationName,
            .status = kAdded,
            .availableControls = kAllControls,
            .openDialogs = 1,
            .saveDialogs = 1,
            .beeps = 1}},
        {QStringLiteral("loaded ChiudiClick"),
         S {.entries = kThreeFiles,
            .currentRow = 1,
            .selectedRows = {1},
            .destination = kDestinationName,
            .status = kAdded,
            .availableControls = kAllControls,
            .visible = false,
            .openDialogs = 1,
            .beeps = 1}},
        {QStringLiteral("loaded VaiClick"),
         S {.entries = kThreeFiles,
            .currentRow = 1,
            .selectedRows = {1},
            .destination = kDestinationName,
            .status = QStringLiteral("Operazione completata"),
            .gauges = QStringLiteral("100% 100%"),
            .availableControls = kAllControls,
            .openDialogs = 1,
            .beeps = 2,
            .messageBoxes = {QStringLiteral("Operazione completata")},
            .joinedFile = QStringLiteral("uno\ndue\ntre\n")}},
        // Qt's list moves its current mark to the entry before the deleted one.
        {QStringLiteral("loaded EliminaClick"),
         S {.entries = {QStringLiteral("uno.txt"), QStringLiteral("tre.txt")},
            .currentRow = 0,
            .selectedRows = {},
            .destination = kDestinationName,
            .status = QStringLiteral("Ho eliminato uno o più file"),
            .availableControls = kAllControls,
            .openDialogs = 1,
            .beeps = 2}},
        {QStringLiteral("loaded EliminaTuttoClick"),
         S {.status = QStringLiteral("Ho eliminato tutti i file"), .openDialogs = 1, .beeps = 2}},
        {QStringLiteral("loaded SuClick"),
         S {.entries = {QStringLiteral("due.txt"), QStringLiteral("uno.txt"), QStringLiteral("tre.txt")},
            .currentRow = 0,
            .selectedRows = {0},
            .destination = kDestinationName,
            .status = kAdded,
            .availableControls = kAllControls,
            .openDialogs = 1,
            .beeps = 1}},
        {QStringLiteral("loaded GiuClick"),
         S {.entries = {QStringLiteral("uno.txt"), QStringLiteral("tre.txt"), QStringLiteral("due.txt")},
            .currentRow = 2,
            .selectedRows = {2},
            .destination = kDestinationName,
            .status = kAdded,
            .availableControls = kAllControls,
            .openDialogs = 1,
            .beeps = 1}},
    };
    const QString key = state + QLatin1Char(' ') + command;
    // A missing entry stops the whole program. Without this check value() would return a default
    // WindowState, which is exactly the untouched start window, and a mistyped command name could
    // pass as a case that changes nothing.
    if (!ends.contains(key))
        qFatal("no expected state for %s", qPrintable(key));
    return ends.value(key);
}

} // namespace

// Qt Test calls init before and cleanup after each data row, so no row sees the window, files or
// clipboard changes of another. Within a row the order is prepare, then the focus or the open
// menu, then a check or snapshot of the state before the key, the key itself, and a second
// snapshot.
class WindowKeysTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void keyRunsItsCommand_data();
    void keyRunsItsCommand();
    void lettersTypeIntoTheDestination_data();
    void lettersTypeIntoTheDestination();
    void keysInAnOpenMenuStayThere_data();
    void keysInAnOpenMenuStayThere();

private:
    void prepare(const QString &state);
    // Reports failure by its return value, because a QVERIFY in here would leave only this helper
    // and let the test go on with the wrong control focused. It needs the window shown and active,
    // so it comes after prepare.
    [[nodiscard]] bool focusAndMark(const QString &focus);
    void recordTriggers();
    WindowState snapshot() const;

    std::unique_ptr<QTemporaryDir> m_folder;
    // Declared after m_folder, so that it is also destroyed first if cleanup has not already
    // released both.
    std::unique_ptr<WindowHarness> m_window;
    QStringList m_sources;
    QString m_destination;
    // Object names of the menu items and buttons that fired, in order and with repeats, so that a
    // key that sets off two of them is seen as two entries.
    QStringList m_triggers;
};

void WindowKeysTest::initTestCase()
{
    WindowHarness::prepareApplication();
}

void WindowKeysTest::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    // Each file holds its own name and a line break, so the joined text "uno\ndue\ntre\n" proves
    // both that all three were read and in which order.
    m_sources = {TestFiles::write(m_folder->path(), QStringLiteral("uno.txt"), "uno\n"),
                 TestFiles::write(m_folder->path(), QStringLiteral("due.txt"), "due\n"),
                 TestFiles::write(m_folder->path(), QStringLiteral("tre.txt"), "tre\n")};
    // Only the path is set and no file is created, so joinedFile stays "(none)" until a join
    // writes there.
    m_destination = m_folder->filePath(QStringLiteral("unito.txt"));
    // The same test object serves all rows, so the names recorded by the previous row have to go.
    m_triggers.clear();
    QApplication::clipboard()->setText(kClipboardText);
    // Reading the text back makes a clipboard that does not hold it fail here, and not later as a
    // difference that looks like the key's doing.
    QCOMPARE(QApplication::clipboard()->text(), kClipboardText);
    m_window = std::make_unique<WindowHarness>();
}

void WindowKeysTest::cleanup()
{
    // The window goes first, while the folder its entries point to still exists. Destroying the
    // QTemporaryDir then deletes the folder with the sources and any joined file.
    m_window.reset();
    m_folder.reset();
}

void WindowKeysTest::prepare(const QString &state)
{
    // Stops a mistyped state name, which would otherwise be treated as the start state.
    QVERIFY(state == kStart || state == kLoaded);
    if (state == kLoaded) {
        m_window->addFiles(m_sources);
        auto *list = m_window->child<TListBox>(QStringLiteral("ListaFiles"));
        QVERIFY(list);
        // The middle one of three rows, so that both moving up and moving down have somewhere to
        // go: row 1 becomes 0 or 2.
        list->setCurrentRow(1);
        // Set directly and not through the save dialog, so that saveDialogs is still 0 in the
        // loaded state.
        m_window->form().setDestinationText(m_destination);
    }
    QVERIFY(m_window->showActive());
    // Comes last, so that anything the set-up itself triggers is not counted as the work of the
    // key under test.
    recordTriggers();
}

bool WindowKeysTest::focusAndMark(const QString &focus)
{
    QWidget *widget = m_window->child(focus);
    if (!m_window->focus(widget))
        return false;
    // In the edit field part of the text is marked, so that a key the field
    // took for itself would change the text or the clipboard.
    if (auto *edit = qobject_cast<QLineEdit *>(widget))
        edit->setSelection(0, 4);
    return true;
}

void WindowKeysTest::recordTriggers()
{
    const auto actions = m_window->form().findChildren<QAction *>();
    for (QAction *action : actions) {
        // Only named items that do not open a submenu are followed, since commandOf looks a
        // trigger up by its object name.
        if (!action->objectName().isEmpty() && !action->menu())
            connect(action, &QAction::triggered, this, [this, action] { m_triggers.append(action->objectName()); });
    }
    // clicked is emitted for a click made by code or by a shortcut as well as by the mouse, so a
    // button set off from another control is recorded too.
    const auto buttons = m_window->form().findChildren<QPushButton *>();
    for (QPushButton *button : buttons)
        connect(button, &QAbstractButton::clicked, this, [this, button] { m_triggers.append(button->objectName()); });
}

WindowState WindowKeysTest::snapshot() const
{
    WindowState now;
    // The default already lists the start controls. Without clearing it the names appended below
    // would be added to them.
    now.availableControls.clear();
    TForm1 &form = m_window->form();
    const auto *list = m_window->child<TListBox>(QStringLiteral("ListaFiles"));
    // Entries are cut to their file names because the temporary folder has a different path on
    // each run.
    for (int i = 0; i < list->count(); ++i) {
        now.entries.append(QFileInfo(list->text(i)).fileName());
        if (list->isSelected(i))
            now.selectedRows.append(i);
    }
    now.currentRow = list->currentRow();
    now.destination = form.destinationText();
    // Removes the folder's path where it occurs in full. If typing has changed the beginning of
    // the text, nothing matches and the rest of the path stays, which
    // lettersTypeIntoTheDestination allows for.
    now.destination.remove(m_folder->path() + QLatin1Char('/'));
    now.status = m_window->child<TStatusBar>(QStringLiteral("BarraStato"))->simpleText();
    now.gauges = m_window->child<TGauge>(QStringLiteral("Progressione"))->text() + QLatin1Char(' ')
        + m_window->child<TGauge>(QStringLiteral("ProgressioneTotale"))->text();
    // The same names in the same order as kAllControls. The joined strings are compared, so a
    // control added to one list must be added at the same place in the other.
    for (const QString &name :
         {QStringLiteral("Aggiungi"), QStringLiteral("Elimina"), QStringLiteral("EliminaTutto"),
          QStringLiteral("Chiudi"), QStringLiteral("Su"), QStringLiteral("Giu"), QStringLiteral("ListaFiles"),
          QStringLiteral("Destinazione"), QStringLiteral("Sfoglia"), QStringLiteral("Vai")}) {
        if (m_window->child(name)->isEnabled())
            now.availableControls.append(name);
    }
    now.visible = form.isVisible();
    now.openDialogs = m_window->desktop.openSettings.size();
    now.saveDialogs = m_window->desktop.saveSettings.size();
    now.beeps = m_window->desktop.beeps;
    now.errorBoxes = m_window->desktop.errorBoxes;
    now.messageBoxes = m_window->desktop.messageBoxes;
    now.clipboard = QApplication::clipboard()->text();
    // The file is read only if it exists. The sources hold plain ASCII, so decoding as Latin-1
    // changes nothing.
    now.joinedFile
        = QFile::exists(m_destination) ? QString::fromLatin1(TestFiles::read(m_destination)) : QStringLiteral("(none)");
    return now;
}

void WindowKeysTest::keyRunsItsCommand_data()
{
    // Name and type of each column must match the QFETCH lines of keyRunsItsCommand, and the order
    // must match the values that the row helper streams in.
    QTest::addColumn<QString>("focus");
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("expected");

    const auto row = [](const QString &focus, Qt::Key key, Qt::KeyboardModifiers modifiers, const QString &state,
                        const QString &expected) {
        // Gives each row a name such as "Alt+A in ListaFiles, start". The portable form does not
        // depend on the language of the system, and it marks keypad keys, so the keypad's Del gets
        // a different row name from the ordinary Del.
        const QString keyName = QKeySequence(QKeyCombination(modifiers, key)).toString(QKeySequence::PortableText);
        QTest::addRow("%s in %s, %s", qPrintable(keyName), qPrintable(focus), qPrintable(state))
            << focus << key << modifiers << state << expected;
    };
    // Typed as the flags and not as the single enum value, which is the type the column was
    // declared with.
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Qt::KeyboardModifiers alt = Qt::AltModifier;

    const QString aggiungi = QStringLiteral("Aggiungi");
    const QString chiudi = QStringLiteral("Chiudi");
    const QString vai = QStringLiteral("Vai");
    const QString list = QStringLiteral("ListaFiles");
    const QString edit = QStringLiteral("Destinazione");

    // The menu's shortcuts win over whatever control has the focus; Del and
    // Shift+Del in the edit field delete files, not text.
    const QList<std::pair<QKeyCombination, QString>> menuKeys = {
        {QKeyCombination(Qt::Key_F1), QStringLiteral("AggiungiClick")},
        {QKeyCombination(Qt::Key_F2), QStringLiteral("SfogliaClick")},
        {QKeyCombination(Qt::Key_F12), QStringLiteral("ChiudiClick")},
        {QKeyCombination(Qt::Key_Delete), QStringLiteral("EliminaClick")},
        {QKeyCombination(Qt::ShiftModifier, Qt::Key_Delete), QStringLiteral("EliminaTuttoClick")},
        {QKeyCombination(Qt::Key_F7), QStringLiteral("SuClick")},
        {QKeyCombination(Qt::Key_F8), QStringLiteral("GiuClick")},
        {QKeyCombination(Qt::Key_F5), QStringLiteral("VaiClick")},
    };
    // The edit field and Vai appear only with the loaded state, because neither is available at
    // the start and so could not take the focus. Five places with eight keys each make forty rows.
    const QList<std::pair<QString, QString>> menuPlaces = {
        {list, kStart}, {list, kLoaded}, {edit, kLoaded}, {aggiungi, kStart}, {vai, kLoaded},
    };
    for (const auto &[focus, state] : menuPlaces) {
        for (const auto &[combination, command] : menuKeys)
            row(focus, combination.key(), combination.keyboardModifiers(), state, command);
    }

    // The keypad's Del is the same key to the menu.
    row(list, Qt::Key_Delete, Qt::KeypadModifier, kLoaded, QStringLiteral("EliminaClick"));
    row(edit, Qt::Key_Delete, Qt::KeypadModifier, kLoaded, QStringLiteral("EliminaClick"));
    // The keypad flag says only where the key sits, so Shift still decides between deleting the
    // selected file and deleting all of them.
    row(list, Qt::Key_Delete, Qt::KeypadModifier | Qt::ShiftModifier, kLoaded, QStringLiteral("EliminaTuttoClick"));
    row(edit, Qt::Key_Delete, Qt::KeypadModifier | Qt::ShiftModifier, kLoaded, QStringLiteral("EliminaTuttoClick"));

    // Esc is the cancel key: it clicks Elimina while that is available.
    row(aggiungi, Qt::Key_Escape, none, kStart, kNone);
    // Nothing at all may happen here, not even a beep. Del in the same state does run EliminaClick
    // through the menu, which beeps once and writes "Non ci sono file da eliminare"; Esc goes by
    // the button, which is disabled without files.
    row(list, Qt::Key_Escape, none, kStart, kNone);
    row(aggiungi, Qt::Key_Escape, none, kLoaded, QStringLiteral("EliminaClick"));
    row(vai, Qt::Key_Escape, none, kLoaded, QStringLiteral("EliminaClick"));
    row(list, Qt::Key_Escape, none, kLoaded, QStringLiteral("EliminaClick"));
    row(edit, Qt::Key_Escape, none, kLoaded, QStringLiteral("EliminaClick"));
    // With Shift or Ctrl held Esc is not the cancel key, although Elimina is available in these
    // rows.
    row(aggiungi, Qt::Key_Escape, Qt::ShiftModifier, kLoaded, kNone);
    row(aggiungi, Qt::Key_Escape, Qt::ControlModifier, kLoaded, kNone);
    row(list, Qt::Key_Escape, Qt::ShiftModifier, kLoaded, kNone);
    row(edit, Qt::Key_Escape, Qt::ControlModifier, kLoaded, kNone);

    // Alt with a letter clicks the first available button whose caption marks it.
    row(aggiungi, Qt::Key_A, alt, kStart, QStringLiteral("AggiungiClick"));
    row(list, Qt::Key_A, alt, kStart, QStringLiteral("AggiungiClick"));
    row(edit, Qt::Key_A, alt, kLoaded, QStringLiteral("AggiungiClick"));
    // Sfoglia is not available before files are added, so the same letter that opens the save
    // dialog in the loaded state must do nothing here.
    row(aggiungi, Qt::Key_S, alt, kStart, kNone);
    row(list, Qt::Key_S, alt, kStart, kNone);
    row(aggiungi, Qt::Key_S, alt, kLoaded, QStringLiteral("SfogliaClick"));
    row(list, Qt::Key_S, alt, kLoaded, QStringLiteral("SfogliaClick"));
    row(edit, Qt::Key_S, alt, kLoaded, QStringLiteral("SfogliaClick"));
    row(aggiungi, Qt::Key_V, alt, kStart, kNone);
    row(list, Qt::Key_V, alt, kLoaded, QStringLiteral("VaiClick"));
    row(edit, Qt::Key_V, alt, kLoaded, QStringLiteral("VaiClick"));
    row(aggiungi, Qt::Key_E, alt, kStart, kNone);
    row(list, Qt::Key_E, alt, kLoaded, QStringLiteral("EliminaClick"));
    row(edit, Qt::Key_E, alt, kLoaded, QStringLiteral("EliminaClick"));
    row(aggiungi, Qt::Key_T, alt, kStart, kNone);
    row(list, Qt::Key_T, alt, kLoaded, QStringLiteral("EliminaTuttoClick"));
    row(edit, Qt::Key_T, alt, kLoaded, QStringLiteral("EliminaTuttoClick"));
    row(aggiungi, Qt::Key_G, alt, kStart, kNone);
    row(list, Qt::Key_G, alt, kLoaded, QStringLiteral("GiuClick"));
    row(edit, Qt::Key_G, alt, kLoaded, QStringLiteral("GiuClick"));
    row(aggiungi, Qt::Key_C, alt, kStart, QStringLiteral("ChiudiClick"));
    row(list, Qt::Key_C, alt, kStart, QStringLiteral("ChiudiClick"));
    row(edit, Qt::Key_C, alt, kLoaded, QStringLiteral("ChiudiClick"));
    // A letter that no button marks runs nothing, even with every control available.
    row(list, Qt::Key_X, alt, kLoaded, kNone);

    // While a button has the focus the letter alone does the same; elsewhere it does not.
    row(aggiungi, Qt::Key_A, none, kStart, QStringLiteral("AggiungiClick"));
    // The letter clicks the button that marks it, not the one with the focus: A pressed on Vai
    // adds files and joins nothing.
    row(vai, Qt::Key_A, none, kLoaded, QStringLiteral("AggiungiClick"));
    row(aggiungi, Qt::Key_S, none, kStart, kNone);
    row(aggiungi, Qt::Key_S, none, kLoaded, QStringLiteral("SfogliaClick"));
    row(aggiungi, Qt::Key_V, none, kStart, kNone);
    row(aggiungi, Qt::Key_V, none, kLoaded, QStringLiteral("VaiClick"));
    row(chiudi, Qt::Key_E, none, kLoaded, QStringLiteral("EliminaClick"));
    row(aggiungi, Qt::Key_T, none, kLoaded, QStringLiteral("EliminaTuttoClick"));
    row(aggiungi, Qt::Key_G, none, kLoaded, QStringLiteral("GiuClick"));
    row(aggiungi, Qt::Key_C, none, kStart, QStringLiteral("ChiudiClick"));
    row(aggiungi, Qt::Key_X, none, kLoaded, kNone);
    // The list has the focus and is not a button, so the letter must run no command and must leave
    // the current and selected rows as they were.
    row(list, Qt::Key_S, none, kLoaded, kNone);
    row(list, Qt::Key_A, none, kStart, kNone);

    // Enter and Space press the focused button.
    row(aggiungi, Qt::Key_Return, none, kStart, QStringLiteral("AggiungiClick"));
    // Qt reports the keypad's Enter as a key of its own, apart from Return, so each needs a row.
    row(aggiungi, Qt::Key_Enter, Qt::KeypadModifier, kStart, QStringLiteral("AggiungiClick"));
    row(aggiungi, Qt::Key_Space, none, kStart, QStringLiteral("AggiungiClick"));
    row(aggiungi, Qt::Key_Return, none, kLoaded, QStringLiteral("AggiungiClick"));
    row(aggiungi, Qt::Key_Space, none, kLoaded, QStringLiteral("AggiungiClick"));
    row(vai, Qt::Key_Return, none, kLoaded, QStringLiteral("VaiClick"));
    row(vai, Qt::Key_Space, none, kLoaded, QStringLiteral("VaiClick"));
}

void WindowKeysTest::keyRunsItsCommand()
{
    QFETCH(QString, focus);
    QFETCH(Qt::Key, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QString, state);
    QFETCH(QString, expected);

    prepare(state);
    // A QVERIFY that fails inside prepare returns only from prepare. Without this check the test
    // would go on with a window that is only half set up.
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(focusAndMark(focus), qPrintable(focus));
    // Checks the complete state before the key is pressed. This shows that neither the set-up nor
    // giving the focus left traces, so any difference found at the end comes from the key.
    QCOMPARE(snapshot().lines(), expectedEnd(state, kNone).lines());

    // Goes to whichever widget really has the focus, as a keyboard would. keyClick sends the press
    // and the release, and Space needs both, since a button clicks on its release.
    QTest::keyClick(QApplication::focusWidget(), key, modifiers);

    QStringList ran;
    for (const QString &trigger : std::as_const(m_triggers))
        ran.append(commandOf(trigger));
    // Demands exactly one command, or none. The state alone cannot show this: "start SuClick" ends
    // in the same window as "start none", so only the recorded trigger tells that the command ran.
    QCOMPARE(ran, expected == kNone ? QStringList() : QStringList {expected});
    QCOMPARE(snapshot().lines(), expectedEnd(state, expected).lines());
}

void WindowKeysTest::lettersTypeIntoTheDestination_data()
{
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<QString>("typed");

    // These are the seven letters that run a command when a button has the focus. In the edit
    // field each of them must be plain text.
    QTest::newRow("a") << Qt::Key_A << QStringLiteral("a");
    QTest::newRow("s") << Qt::Key_S << QStringLiteral("s");
    QTest::newRow("v") << Qt::Key_V << QStringLiteral("v");
    QTest::newRow("e") << Qt::Key_E << QStringLiteral("e");
    QTest::newRow("t") << Qt::Key_T << QStringLiteral("t");
    QTest::newRow("g") << Qt::Key_G << QStringLiteral("g");
    QTest::newRow("c") << Qt::Key_C << QStringLiteral("c");
}

void WindowKeysTest::lettersTypeIntoTheDestination()
{
    QFETCH(Qt::Key, key);
    QFETCH(QString, typed);

    prepare(kLoaded);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(focusAndMark(QStringLiteral("Destinazione")));
    // Taken after part of the text has been marked, so that the key is the only thing between the
    // two snapshots.
    const WindowState before = snapshot();

    QTest::keyClick(QApplication::focusWidget(), key);

    // Compared as raw object names, since no trigger is expected and none has to be turned into a
    // command.
    QCOMPARE(m_triggers, QStringList());
    // A copy of the earlier state with only the destination changed, so everything else, the
    // clipboard included, must be as it was.
    WindowState expected = before;
    // The 4 is the length of the selection made in focusAndMark, and the two must change together.
    // With the path "/tmp/x/unito.txt" and the letter a, the marked "/tmp" is replaced and
    // "a/x/unito.txt" remains. The same removal as in snapshot is applied, so both sides are
    // shortened alike or not at all.
    expected.destination = QString(typed + m_destination.mid(4)).remove(m_folder->path() + QLatin1Char('/'));
    QCOMPARE(snapshot().lines(), expected.lines());
}

void WindowKeysTest::keysInAnOpenMenuStayThere_data()
{
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("closesTheMenu");

    // The modifiers are spelled out as Qt::KeyboardModifiers because Qt Test compares the type of
    // each streamed value with its column. A bare Qt::AltModifier is of the single enum type and
    // would be rejected at run time.
    QTest::newRow("Esc closes the menu, deletes nothing") << Qt::Key_Escape << Qt::KeyboardModifiers() << true;
    QTest::newRow("Alt+V is not the Vai button's") << Qt::Key_V << Qt::KeyboardModifiers(Qt::AltModifier) << false;
    QTest::newRow("the letter alone is not a button's") << Qt::Key_V << Qt::KeyboardModifiers() << false;
}

void WindowKeysTest::keysInAnOpenMenuStayThere()
{
    QFETCH(Qt::Key, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, closesTheMenu);

    prepare(kLoaded);
    if (QTest::currentTestFailed())
        return;
    auto *menu = m_window->child<QMenu>(QStringLiteral("Modifica1"));
    QVERIFY(menu);
    // popup returns at once, whereas exec would hold the test here until the menu closed.
    menu->popup(m_window->form().mapToGlobal(QPoint(10, 10)));
    QTRY_VERIFY(menu->isVisible());
    // Taken with the menu already open, so that opening it is not counted as an effect of the key.
    const WindowState before = snapshot();

    // Sent to the menu and not to the focus widget, because an open popup takes the keyboard ahead
    // of it.
    QTest::keyClick(menu, key, modifiers);

    // With the menu closed, Esc would run EliminaClick and Alt+V would run VaiClick in this state.
    // An empty list shows that the open menu kept the key to itself.
    QCOMPARE(m_triggers, QStringList());
    QCOMPARE(snapshot().lines(), before.lines());
    // Only Esc has to close the menu. The other rows do not say whether it stays open, so it is
    // hidden afterwards in either case, which does nothing to a menu that is already closed.
    if (closesTheMenu)
        QTRY_VERIFY(!menu->isVisible());
    menu->hide();
}

QTEST_MAIN(WindowKeysTest)
#include "WindowKeysTest.moc"
