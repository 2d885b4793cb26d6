// The list commands (Elimina, EliminaTutto, Su, Giu) on a window kept as
// plain data: what is left in the list, what is selected and focused, what
// the user sees and hears, and which controls stay available.

#include "ListEditing.h"
#include "Exception.h"
#include "FakeForm.h"

#include <QTest>

namespace {

// Runs sequences of list commands from a table and compares the window after the last one with
// what the row expects. Each row holds a Given, a list of commands and an Expected; setUp puts the
// Given on a fresh FakeForm, run() hands that form to the commands in turn, and the comparisons
// read it once at the end. What happened on the way shows only in the log, so an expected log
// strings together the entries of all the row's commands. The functions before run() build those
// logs and the short lists.
enum class Command { Elimina, EliminaTutto, Su, Giu };

// The window before the commands run.
struct Given
{
    // Rows name these fields with designated initializers, which C++ accepts only in the order of
    // declaration; a field moved here has to move in the rows too.
    QStringList entries = {};
    QList<int> selected = {};
    // Row of the focused entry, -1 for none. It is independent of the selection: a row may be
    // focused without being selected, and the other way round.
    int focused = -1;
    QString destination = QStringLiteral("/out/joined.txt");
    // Whether the dependent controls are enabled. It is given apart from the entries, since a
    // window can have an empty list and still have its controls available.
    bool available = true;
};

// The window afterwards, and every visible change on the way, in order.
struct Expected
{
    QStringList entries = {};
    QList<int> selected = {};
    int focused = -1;
    // The same default as in Given, as is `available` below: a row that leaves both out says that
    // the commands touched neither the destination nor the controls.
    QString destination = QStringLiteral("/out/joined.txt");
    bool available = true;
    // Left empty, it demands that nothing was logged at all, not even a beep; the rows that move
    // entries rely on this.
    QStringList log = {};
};

// The texts are compared letter by letter as part of the log, so a change of wording in the
// commands has to be made here as well.
const QString kAllDeleted = QStringLiteral("Ho eliminato tutti i file");
const QString kSomeDeleted = QStringLiteral("Ho eliminato uno o più file");
const QString kNothingToDelete = QStringLiteral("Non ci sono file da eliminare");
const QString kSelectSome = QStringLiteral("Devi selezionare uno o più file");

QStringList abc()
{
    return {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
}

QStringList abcd()
{
    return {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")};
}

QStringList abcde()
{
    return {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("e")};
}

QStringList list(std::initializer_list<const char *> texts)
{
    QStringList result;
    for (const char *text : texts)
        result.append(QString::fromUtf8(text));
    return result;
}

// A beep, then the text in the status bar. The status bar shows a text
// again without a visible change, so a repeated text is only a beep.
QStringList acknowledged(const QString &text)
{
    return {QStringLiteral("beep"), QStringLiteral("status: ") + text};
}

// The selected entries leave together, whatever their number.
QStringList deleted(const QList<int> &rows)
{
    // All the rows go into one log entry, so {1, 3} gives "delete 1 3". The text is compared as it
    // stands, which makes the order of the rows matter.
    QStringList numbers;
    for (const int row : rows)
        numbers.append(QString::number(row));
    return {QStringLiteral("delete ") + numbers.join(QLatin1Char(' '))};
}

QStringList beep()
{
    return {QStringLiteral("beep")};
}

// EliminaTutto on a list with entries: the list, the destination, the
// seven dependent controls in their order, then the acknowledgement.
QStringList clearedAll()
{
    // Nothing follows "destination: " because the destination is emptied. The controls are taken
    // from kDependentControls in its own order, so disabling them in another order fails the row.
    QStringList log {QStringLiteral("delete all"), QStringLiteral("destination: ")};
    for (const Control control : kDependentControls)
        log.append(QStringLiteral("disable ") + controlName(control));
    return log + acknowledged(kAllDeleted);
}

// The end state of EliminaTutto on a list with entries, and of Elimina on a list of one: besides
// the entries, the destination is gone and the controls are unavailable. Its log covers that one
// command; a row with an earlier command has to put that command's entries in front.
Expected emptiedWindow()
{
    return {.entries = {},
            .selected = {},
            .focused = -1,
            .destination = QString(),
            .available = false,
            .log = clearedAll()};
}

// The form is passed for two parameters of the deleting commands, with its desktop as the third.
// Su and Giu get the form alone.
void run(FakeForm &form, Command command)
{
    switch (command) {
    case Command::Elimina:
        Commands::EliminaClick(form, form, form.desktop);
        return;
    case Command::EliminaTutto:
        Commands::EliminaTuttoClick(form, form, form.desktop);
        return;
    case Command::Su:
        Commands::SuClick(form);
        return;
    case Command::Giu:
        Commands::GiuClick(form);
        return;
    }
}

} // namespace

// Lets QTest keep values of these types in the table's columns and QFETCH take them out again. The
// macro has to stand at global scope, hence after the namespace has closed.
Q_DECLARE_METATYPE(Command)
Q_DECLARE_METATYPE(Given)
Q_DECLARE_METATYPE(Expected)

class ListEditingTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs this with commandsOnTheList by the _data suffix: it fills the table first,
    // then the test runs once for each row. Renaming one without the other would leave the test
    // without its rows.
    void commandsOnTheList_data();
    void commandsOnTheList();
};

void ListEditingTest::commandsOnTheList_data()
{
    QTest::addColumn<Given>("given");
    QTest::addColumn<QList<Command>>("commands");
    QTest::addColumn<Expected>("expected");

    // Expects the window just as it was given, with `log` as the only trace. Rows that use it name
    // their Given first, so that the same value serves as start and as expectation.
    const auto unchanged = [](const Given &given, const QStringList &log = {}) {
        return Expected {.entries = given.entries,
                         .selected = given.selected,
                         .focused = given.focused,
                         .destination = given.destination,
                         .available = given.available,
                         .log = log};
    };
    // The values are streamed in the order in which the columns were added above; QTest checks
    // their types against the columns while the tests run.
    const auto row = [](const char *name, const Given &given, const QList<Command> &commands,
                        const Expected &expected) { QTest::newRow(name) << given << commands << expected; };
    using enum Command;

    // EliminaTutto.
    row("EliminaTutto, three entries, one selected", {.entries = abc(), .selected = {1}, .focused = 1}, {EliminaTutto},
        emptiedWindow());
    // Neither selection nor focus counts for EliminaTutto: the result is the same as in the row
    // above, which has both.
    row("EliminaTutto, nothing selected and no focus", {.entries = abc(), .selected = {}, .focused = -1},
        {EliminaTutto}, emptiedWindow());
    {
        const Given given {.entries = {}, .selected = {}, .focused = -1};
        row("EliminaTutto, empty list of a loaded window keeps the destination", given, {EliminaTutto},
            unchanged(given, acknowledged(kNothingToDelete)));
    }
    {
        const Given given {.entries = {}, .selected = {}, .focused = -1, .destination = QString(), .available = false};
        row("EliminaTutto, empty list, controls unavailable", given, {EliminaTutto},
            unchanged(given, acknowledged(kNothingToDelete)));
    }
    {
        const Given given {.entries = {},
                           .selected = {},
                           .focused = -1,
                           .destination = QStringLiteral("typed.txt"),
                           .available = false};
        row("EliminaTutto, empty list leaves a typed destination alone", given, {EliminaTutto},
            unchanged(given, acknowledged(kNothingToDelete)));
    }

    // Elimina on lists of none or one entry, or without focus.
    {
        // An empty list is acknowledged even without focus, whereas two entries without focus give
        // silence below: the emptiness of the list decides before the focus does.
        const Given given {.entries = {}, .selected = {}, .focused = -1};
        row("Elimina, empty list", given, {Elimina}, unchanged(given, acknowledged(kNothingToDelete)));
    }
    row("Elimina, one selected entry clears the window", {.entries = list({"a"}), .selected = {0}, .focused = 0},
        {Elimina}, emptiedWindow());
    row("Elimina, one unselected entry clears the window too", {.entries = list({"a"}), .selected = {}, .focused = 0},
        {Elimina}, emptiedWindow());
    // A single entry decides before focus and selection: with neither of them, the whole window is
    // still cleared, destination and controls included.
    row("Elimina, one entry without focus clears the window too",
        {.entries = list({"a"}), .selected = {}, .focused = -1}, {Elimina}, emptiedWindow());
    {
        const Given given {.entries = list({"a", "b"}), .selected = {0}, .focused = -1};
        row("Elimina, no focus among two entries does nothing", given, {Elimina}, unchanged(given));
    }
    {
        // Without focus there is not even the request to select something; that one needs a
        // focused entry, as in the row "Elimina, nothing selected".
        const Given given {.entries = abc(), .selected = {}, .focused = -1};
        row("Elimina, no focus and nothing selected does nothing", given, {Elimina}, unchanged(given));
    }

    // Elimina deleting some entries, from the last to the first.
    row("Elimina, entries 1 and 3 of five", {.entries = abcde(), .selected = {1, 3}, .focused = 3}, {Elimina},
        {.entries = list({"a", "c", "e"}),
         .selected = {},
         .focused = 2,
         .log = deleted({1, 3}) + acknowledged(kSomeDeleted) + beep()});
    // The focus was on the last row, which is gone: of the two entries left, the last one, at 1,
    // gets it.
    row("Elimina, the focused entry alone", {.entries = abc(), .selected = {2}, .focused = 2}, {Elimina},
        {.entries = list({"a", "b"}), .selected = {}, .focused = 1, .log = deleted({2}) + acknowledged(kSomeDeleted)});
    // The focus stays with its entry: "c" slides from row 2 to row 1 as "a" leaves above it.
    row("Elimina, a selected entry that is not the focused one", {.entries = abc(), .selected = {0}, .focused = 2},
        {Elimina},
        {.entries = list({"b", "c"}), .selected = {}, .focused = 1, .log = deleted({0}) + acknowledged(kSomeDeleted)});
    {
        const Given given {.entries = abc(), .selected = {}, .focused = 1};
        row("Elimina, nothing selected", given, {Elimina}, unchanged(given, acknowledged(kSelectSome)));
    }
    {
        const Given given {
            .entries = abc(), .selected = {}, .focused = 1, .destination = QString(), .available = false};
        row("Elimina, nothing selected, controls unavailable", given, {Elimina},
            unchanged(given, acknowledged(kSelectSome)));
    }
    row("Elimina, partial delete leaves unavailable controls unavailable",
        {.entries = abc(), .selected = {0}, .focused = 0, .destination = QStringLiteral("x.txt"), .available = false},
        {Elimina},
        {.entries = list({"b", "c"}),
         .selected = {},
         .focused = 0,
         .destination = QStringLiteral("x.txt"),
         .available = false,
         .log = deleted({0}) + acknowledged(kSomeDeleted)});

    // Elimina with every entry selected empties the list but not the window.
    const QStringList everyEntryDeleted = deleted({0, 1}) + acknowledged(kSomeDeleted) + beep();
    // Destination and controls are left out of the expectation and so keep their defaults, unlike
    // in emptiedWindow(). Two entries went, so there are two beeps, but the status text shows up
    // once because its repetition changes nothing visible.
    row("Elimina, every entry selected empties the list, the window stays loaded",
        {.entries = list({"a", "b"}), .selected = {0, 1}, .focused = 0}, {Elimina},
        {.entries = {}, .selected = {}, .focused = -1, .log = everyEntryDeleted});
    row("Elimina, every entry selected, then Elimina has nothing to delete",
        {.entries = list({"a", "b"}), .selected = {0, 1}, .focused = 1}, {Elimina, Elimina},
        {.entries = {}, .selected = {}, .focused = -1, .log = everyEntryDeleted + acknowledged(kNothingToDelete)});
    row("Elimina, every entry selected, then EliminaTutto has nothing to delete",
        {.entries = list({"a", "b"}), .selected = {0, 1}, .focused = 1}, {Elimina, EliminaTutto},
        {.entries = {}, .selected = {}, .focused = -1, .log = everyEntryDeleted + acknowledged(kNothingToDelete)});
    // The first Elimina leaves "b" alone in the list, so the second meets a single entry and
    // clears the window, although nothing is selected any more.
    row("Elimina, deleting down to one entry, then Elimina clears the window",
        {.entries = list({"a", "b"}), .selected = {0}, .focused = 0}, {Elimina, Elimina},
        {.entries = {},
         .selected = {},
         .focused = -1,
         .destination = QString(),
         .available = false,
         .log = deleted({0}) + acknowledged(kSomeDeleted) + clearedAll()});

    // Su.
    row("Su, last of three", {.entries = abc(), .selected = {2}, .focused = 2}, {Su},
        {.entries = list({"a", "c", "b"}), .selected = {1}, .focused = 1});
    row("Su twice, last of three reaches the top", {.entries = abc(), .selected = {2}, .focused = 2}, {Su, Su},
        {.entries = list({"c", "a", "b"}), .selected = {0}, .focused = 0});
    row("Su three times stops at the top", {.entries = abc(), .selected = {2}, .focused = 2}, {Su, Su, Su},
        {.entries = list({"c", "a", "b"}), .selected = {0}, .focused = 0});
    // The focused "c" moves, not the selected "b". Row 1 was selected already and "c" lands on it,
    // so one row stays selected, now holding "c".
    row("Su, the entry above the focus is the selected one", {.entries = abc(), .selected = {1}, .focused = 2}, {Su},
        {.entries = list({"a", "c", "b"}), .selected = {1}, .focused = 1});
    // The selected "a" only satisfies the demand for exactly one selection. The focused "d" goes
    // from row 3 to row 2 and is selected there, next to row 0.
    row("Su, selection elsewhere: the focused entry moves, two selected",
        {.entries = abcd(), .selected = {0}, .focused = 3}, {Su},
        {.entries = list({"a", "b", "d", "c"}), .selected = {0, 2}, .focused = 2});
    // The first Su left rows 0 and 2 selected, and with two selected rows a move is refused, so
    // the result equals that of a single Su.
    row("Su, selection elsewhere: a second Su does nothing", {.entries = abcd(), .selected = {0}, .focused = 3},
        {Su, Su}, {.entries = list({"a", "b", "d", "c"}), .selected = {0, 2}, .focused = 2});
    {
        const Given given {.entries = abc(), .selected = {0}, .focused = 0};
        row("Su, first entry stays", given, {Su}, unchanged(given));
    }
    {
        const Given given {.entries = abc(), .selected = {1, 2}, .focused = 2};
        row("Su, two selected does nothing", given, {Su}, unchanged(given));
    }
    {
        const Given given {.entries = abc(), .selected = {}, .focused = 2};
        row("Su, nothing selected does nothing", given, {Su}, unchanged(given));
    }
    {
        const Given given {.entries = abc(), .selected = {1}, .focused = -1};
        row("Su, no focus does nothing", given, {Su}, unchanged(given));
    }
    {
        const Given given {.entries = list({"a"}), .selected = {0}, .focused = 0};
        row("Su, single entry stays", given, {Su}, unchanged(given));
    }
    {
        const Given given {.entries = {}, .selected = {}, .focused = -1, .destination = QString(), .available = false};
        row("Su, empty list does nothing", given, {Su}, unchanged(given));
    }

    // Giu.
    row("Giu, first of three", {.entries = abc(), .selected = {0}, .focused = 0}, {Giu},
        {.entries = list({"b", "a", "c"}), .selected = {1}, .focused = 1});
    row("Giu twice, first of three reaches the bottom", {.entries = abc(), .selected = {0}, .focused = 0}, {Giu, Giu},
        {.entries = list({"b", "c", "a"}), .selected = {2}, .focused = 2});
    row("Giu three times stops at the bottom", {.entries = abc(), .selected = {0}, .focused = 0}, {Giu, Giu, Giu},
        {.entries = list({"b", "c", "a"}), .selected = {2}, .focused = 2});
    // The mirror of the row for Su: "a" moves from row 0 to row 1, which was selected already, and
    // "b" gives way upwards.
    row("Giu, the entry below the focus is the selected one", {.entries = abc(), .selected = {1}, .focused = 0}, {Giu},
        {.entries = list({"b", "a", "c"}), .selected = {1}, .focused = 1});
    row("Giu, selection elsewhere: the focused entry moves, two selected",
        {.entries = abcd(), .selected = {3}, .focused = 0}, {Giu},
        {.entries = list({"b", "a", "c", "d"}), .selected = {1, 3}, .focused = 1});
    // After the first Giu rows 1 and 3 are selected, so the second finds two selections and leaves
    // the list alone.
    row("Giu, selection elsewhere: a second Giu does nothing", {.entries = abcd(), .selected = {3}, .focused = 0},
        {Giu, Giu}, {.entries = list({"b", "a", "c", "d"}), .selected = {1, 3}, .focused = 1});
    {
        const Given given {.entries = abc(), .selected = {2}, .focused = 2};
        row("Giu, last entry stays", given, {Giu}, unchanged(given));
    }
    {
        const Given given {.entries = abc(), .selected = {0, 1}, .focused = 0};
        row("Giu, two selected does nothing", given, {Giu}, unchanged(given));
    }
    {
        const Given given {.entries = abc(), .selected = {}, .focused = 0};
        row("Giu, nothing selected does nothing", given, {Giu}, unchanged(given));
    }
    {
        const Given given {.entries = abc(), .selected = {0}, .focused = -1};
        row("Giu, no focus does nothing", given, {Giu}, unchanged(given));
    }
    {
        const Given given {.entries = list({"a"}), .selected = {0}, .focused = 0};
        row("Giu, single entry stays", given, {Giu}, unchanged(given));
    }
    {
        const Given given {.entries = {}, .selected = {}, .focused = -1, .destination = QString(), .available = false};
        row("Giu, empty list does nothing", given, {Giu}, unchanged(given));
    }

    // Moves one after the other.
    row("Su then Giu puts the entry back", {.entries = abc(), .selected = {2}, .focused = 2}, {Su, Giu},
        {.entries = abc(), .selected = {2}, .focused = 2});
    // Giu takes selection and focus along to row 1, so Elimina removes "a" there and not "b",
    // which has come up to row 0. The focus stays at 1, now on "c".
    row("Giu then Elimina deletes the moved entry", {.entries = abc(), .selected = {0}, .focused = 0}, {Giu, Elimina},
        {.entries = list({"b", "c"}), .selected = {}, .focused = 1, .log = deleted({1}) + acknowledged(kSomeDeleted)});
}

void ListEditingTest::commandsOnTheList()
{
    QFETCH(Given, given);
    QFETCH(QList<Command>, commands);
    QFETCH(Expected, expected);

    FakeForm form;
    // The log has to be empty after this, since the comparisons below take in whatever it holds.
    setUp(form, given);

    for (const Command command : commands) {
        try {
            run(form, command);
        } catch (const Exception &e) {
            // QFAIL returns from the test function, so neither the remaining commands nor the
            // comparisons run for this row.
            QFAIL(qPrintable(QStringLiteral("the command threw: ") + e.message()));
        }
    }

    QCOMPARE(form.entries, expected.entries);
    // Lists are equal only in the same order, so the expected rows are written in ascending order,
    // such as {0, 2}.
    QCOMPARE(form.selectedRows(), expected.selected);
    QCOMPARE(form.focused, expected.focused);
    QCOMPARE(form.log, expected.log);
    QCOMPARE(form.desktop.beeps, static_cast<int>(expected.log.count(QStringLiteral("beep"))));
    // Every beep of these commands comes with its status text, and nothing else sets one.
    QCOMPARE(form.statusTextSets, form.desktop.beeps);
    // Compared apart from the log, which tells of changes only: this also holds the destination to
    // its given value in rows that expect no change.
    QCOMPARE(form.destination, expected.destination);
    for (const Control control : kDependentControls)
        QVERIFY2(form.enabled.value(control) == expected.available, qPrintable(controlName(control)));
    // The list commands speak through beep and status bar alone; a message box, an error box or a
    // file dialog opened by one of them fails the row.
    QVERIFY(form.desktop.messageBoxes.isEmpty());
    QVERIFY(form.desktop.errorBoxes.isEmpty());
    QVERIFY(form.desktop.openSettings.isEmpty());
    QVERIFY(form.desktop.saveSettings.isEmpty());
}

// Starts a QCoreApplication without a GUI, which is enough because the window is plain data. The
// .moc file comes after the class because Q_OBJECT is used in a .cpp file.
QTEST_GUILESS_MAIN(ListEditingTest)
#include "ListEditingTest.moc"
