// The real list, ListaFiles, under the list commands: where the entries,
// the selection and the focus mark end up after Elimina, Su and Giu; and
// what each operation costs as the list grows, counted in the changes the
// list announces to its views and to assistive technology.

#include "TStatusBar.h"
#include "WindowHarness.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>

namespace {

const QString kSomeDeleted = QStringLiteral("Ho eliminato uno o più file");

// One-letter entries let a row of the test data spell a whole list as a word: letters(5) is a, b,
// c, d, e, and after("ace", ...) names what is left. Past 26 entries the characters run on beyond
// z.
QStringList letters(int count)
{
    QStringList entries;
    for (int i = 0; i < count; ++i)
        entries.append(QString(QChar(u'a' + i)));
    return entries;
}

// The list as a person sees it: entries, selected rows, the focused row.
struct ListState
{
    QStringList entries;
    QList<int> selected;
    // -1 is what row() gives for an invalid model index, so a list with no focused entry compares
    // equal to this default.
    int focused = -1;

    // Compares the selected rows in order too, so an expected list has to name them from the top
    // down, as state() collects them.
    friend bool operator==(const ListState &, const ListState &) = default;
};

// The list after a command: `entries` one letter an entry.
ListState after(const char *entries, const QList<int> &selected, int focused)
{
    // Splitting at the empty string cuts between the characters but also yields an empty piece at
    // each end; SkipEmptyParts drops those, so "ace" gives three entries and "" gives none.
    return {QString::fromLatin1(entries).split(QString(), Qt::SkipEmptyParts), selected, focused};
}

// QCOMPARE finds this overload through the namespace of ListState and prints both states with it
// when they differ. QTest::toString allocates the text it returns, and QCOMPARE frees it.
char *toString(const ListState &state)
{
    QStringList selected;
    for (const int row : state.selected)
        selected.append(QString::number(row));
    return QTest::toString(QStringLiteral("entries %1, selected {%2}, focused %3")
                               .arg(state.entries.join(QLatin1Char(' ')), selected.join(QLatin1Char(' ')))
                               .arg(state.focused));
}

// Each thing a person does to a long list.
enum class Operation { Add, SelectAll, MoveUp, MoveDown, DeleteFirstHalf, DeleteEveryOther, DeleteAll, EliminaTutto };

// What one operation made happen.
struct Counts
{
    // Counts signals, not rows: one rowsRemoved that covers 500 rows adds 1.
    int modelChanges = 0;
    int accessibilityEvents = 0;
    int beeps = 0;
};

// Global because Qt takes a plain function as update handler, with no place for a pointer to the
// test. count() sets it to zero just before the operation and reads it just after.
int g_accessibilityEvents = 0;

void countAccessibilityEvent(QAccessibleEvent *)
{
    ++g_accessibilityEvents;
}

constexpr const char *kNoAccessibilityBus = "no accessibility bus listens here, so Qt tells assistive technology "
                                            "nothing; WindowListOnAccessibilityBus runs this on one";

// A path too long for the list, and one that fits it.
const QString kDeepPath = QStringLiteral("/home/utente/Documenti/registri/2024/server-applicazioni-principali/"
                                         "nodo-di-calcolo-numero-sette/settimana-quarantadue/parte-000017.log");
const QString kShortPath = QStringLiteral("/dati/uno.txt");

} // namespace

// The metatypes let both types serve as test data columns and be read back with QFETCH. The macro
// specialises a Qt template, so it has to stand outside the unnamed namespace and after the
// definitions.
Q_DECLARE_METATYPE(ListState)
Q_DECLARE_METATYPE(Operation)

class WindowListTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    // Qt Test calls init() before and cleanup() after each data row, so no row sees the entries,
    // selection or beeps another row left.
    void init();
    void cleanup();

    void commandsLeaveTheList_data();
    void commandsLeaveTheList();
    void deleteKeepsWhatIsInView_data();
    void deleteKeepsWhatIsInView();
    void tooltipShowsWhatTheListCuts_data();
    void tooltipShowsWhatTheListCuts();
    void longEntriesLeaveTheSizesAlone();
    void changesDoNotGrowWithTheList_data();
    void changesDoNotGrowWithTheList();
    void accessibilityEventsDoNotGrowWithTheList_data();
    void accessibilityEventsDoNotGrowWithTheList();

private:
    // Replaces m_window, so a pointer into the window taken before the call must not be used after
    // it.
    Counts count(Operation operation, int entries);
    // Looked up on each call rather than kept, because init() and count() put a new window in
    // place and a stored pointer would belong to the old one.
    QAbstractItemView *list() const { return m_window->child<QAbstractItemView>(QStringLiteral("ListaFiles")); }
    void select(const QList<int> &rows, int focused);
    ListState state() const;

    // Owns the window under test; null between cleanup() and the next init().
    std::unique_ptr<WindowHarness> m_window;
};

void WindowListTest::initTestCase()
{
    WindowHarness::prepareApplication();
}

void WindowListTest::init()
{
    m_window = std::make_unique<WindowHarness>();
}

// Runs after a failed check as well, so the window goes away before the next row whatever the
// outcome.
void WindowListTest::cleanup()
{
    m_window.reset();
}

// Selects `rows` alone and puts the focus mark on `focused`, as clicks with
// Ctrl would.
void WindowListTest::select(const QList<int> &rows, int focused)
{
    QItemSelectionModel *selection = list()->selectionModel();
    // Drops the current index along with the selection, so nothing that adding the entries may
    // have selected or focused mixes with the wanted rows.
    selection->clear();
    for (const int row : rows)
        selection->select(list()->model()->index(row, 0), QItemSelectionModel::Select);
    // NoUpdate moves the focus mark and leaves the selection as it is. The rows where the focus
    // lies outside the selection depend on it, such as {1, 3} selected with the focus on 4.
    selection->setCurrentIndex(list()->model()->index(focused, 0), QItemSelectionModel::NoUpdate);
}

ListState WindowListTest::state() const
{
    ListState now;
    const QAbstractItemModel *model = list()->model();
    // Walking from the top down gives the selected rows in rising order, the order the expected
    // states use.
    for (int row = 0; row < model->rowCount(); ++row) {
        now.entries.append(model->index(row, 0).data().toString());
        if (list()->selectionModel()->isRowSelected(row))
            now.selected.append(row);
    }
    now.focused = list()->currentIndex().row();
    return now;
}

void WindowListTest::commandsLeaveTheList_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<int>("focused");
    QTest::addColumn<QString>("button");
    QTest::addColumn<ListState>("expected");
    // One beep for each deleted entry, a single beep for Elimina with nothing selected, and none
    // for Su and Giu.
    QTest::addColumn<int>("beeps");

    const QString elimina = QStringLiteral("Elimina");
    // A deleted focused entry hands the focus mark to the entry above the
    // deleted ones next to it, or, at the top, to the first entry left.
    QTest::newRow("Elimina, 1 and 3 of five, focus on 3")
        << 5 << QList<int> {1, 3} << 3 << elimina << after("ace", {}, 1) << 2;
    // The focused entry e survives and keeps the mark; two entries above it go, so its row falls
    // from 4 to 2.
    QTest::newRow("Elimina, 1 and 3 of five, focus on 4")
        << 5 << QList<int> {1, 3} << 4 << elimina << after("ace", {}, 2) << 2;
    // Nothing is left above the deleted pair, so the mark goes to c, the first entry left, at row
    // 0.
    QTest::newRow("Elimina, the first two, focus on the first")
        << 5 << QList<int> {0, 1} << 0 << elimina << after("cde", {}, 0) << 2;
    QTest::newRow("Elimina, the last two, focus on the last")
        << 5 << QList<int> {3, 4} << 4 << elimina << after("abc", {}, 2) << 2;
    QTest::newRow("Elimina, three in the middle, focus below them")
        << 5 << QList<int> {1, 2, 3} << 4 << elimina << after("ae", {}, 1) << 3;
    // Rows 1 to 3 are one run of deleted entries, so the mark passes over the whole run to a, at
    // row 0.
    QTest::newRow("Elimina, three in the middle, focus on the lowest")
        << 5 << QList<int> {1, 2, 3} << 3 << elimina << after("ae", {}, 0) << 3;
    QTest::newRow("Elimina, every other, focus between")
        << 5 << QList<int> {0, 2, 4} << 1 << elimina << after("bd", {}, 0) << 3;
    // The mark goes from e to d, which stood at row 3 and stands at row 2 once a is gone too.
    QTest::newRow("Elimina, first and last, focus on the last")
        << 5 << QList<int> {0, 4} << 4 << elimina << after("bcd", {}, 2) << 2;
    // With no entry left there is no current index, hence the focus of -1.
    QTest::newRow("Elimina, every entry") << 5 << QList<int> {0, 1, 2, 3, 4} << 2 << elimina << after("", {}, -1) << 5;
    QTest::newRow("Elimina, nothing selected") << 3 << QList<int> {} << 1 << elimina << after("abc", {}, 1) << 1;

    const QString su = QStringLiteral("Su");
    const QString giu = QStringLiteral("Giu");
    QTest::newRow("Su, the last of four") << 4 << QList<int> {3} << 3 << su << after("abdc", {2}, 2) << 0;
    // Su moves the focused entry, not the selected one: d goes from row 3 to row 2 and is selected
    // there, while row 0 stays selected.
    QTest::newRow("Su, selection elsewhere") << 4 << QList<int> {0} << 3 << su << after("abdc", {0, 2}, 2) << 0;
    QTest::newRow("Giu, the first of four") << 4 << QList<int> {0} << 0 << giu << after("bacd", {1}, 1) << 0;
    // With two entries selected Giu changes nothing: order, selection and focus stay, and there is
    // no beep.
    QTest::newRow("Giu, two selected") << 4 << QList<int> {0, 1} << 0 << giu << after("abcd", {0, 1}, 0) << 0;
}

void WindowListTest::commandsLeaveTheList()
{
    QFETCH(int, count);
    QFETCH(QList<int>, selected);
    QFETCH(int, focused);
    QFETCH(QString, button);
    QFETCH(ListState, expected);
    QFETCH(int, beeps);

    m_window->addFiles(letters(count));
    select(selected, focused);
    // Set to zero after the list is filled, so that a beep from adding the files is not counted
    // against the button.
    m_window->desktop.beeps = 0;

    m_window->child<QPushButton>(button)->click();

    QCOMPARE(state(), expected);
    QCOMPARE(m_window->desktop.beeps, beeps);
    // The status text is compared only where entries were deleted; the rows for Su, Giu and an
    // empty selection make no claim about it.
    if (button == QStringLiteral("Elimina") && !selected.isEmpty())
        QCOMPARE(m_window->child<TStatusBar>(QStringLiteral("BarraStato"))->simpleText(), kSomeDeleted);
}

// The list stays scrolled to the same row: the entries that were in view
// move up by the deleted entries above them.
void WindowListTest::deleteKeepsWhatIsInView_data()
{
    QTest::addColumn<QList<int>>("selected");
    QTest::addColumn<int>("focused");
    QTest::addColumn<int>("focusedAfter");

    // Both ends are included: rows(0, 49) gives 50 rows.
    const auto rows = [](int first, int last) {
        QList<int> range;
        for (int row = first; row <= last; ++row)
            range.append(row);
        return range;
    };
    // The focused entry survives with 50 deleted above it: 105 - 50 = 55.
    QTest::newRow("entries above the view, focus in view") << rows(0, 49) << 105 << 55;
    // The focused 103 lies in the deleted run 102 to 104, so the mark goes to 101, whose row does
    // not change.
    QTest::newRow("entries in the view, focus on one of them") << rows(102, 104) << 103 << 101;
    QTest::newRow("entries below the view, focus below too") << rows(150, 199) << 160 << 149;
    // Entry 104 is deleted and 103 above it is not, so 103 takes the mark. Seven deleted entries
    // lie above it (0, 2, 4, 6, 8, 100 and 102), which puts it at row 96.
    QTest::newRow("every other entry, focus on one") << QList<int> {0, 2, 4, 6, 8, 100, 102, 104} << 104 << 96;
}

void WindowListTest::deleteKeepsWhatIsInView()
{
    QFETCH(QList<int>, selected);
    QFETCH(int, focused);
    QFETCH(int, focusedAfter);

    QStringList entries;
    for (int i = 0; i < 200; ++i)
        entries.append(QString::number(i));
    m_window->addFiles(entries);
    QVERIFY(m_window->showExposed());
    select(selected, focused);
    // Comes after select(), because moving the current index can itself scroll a visible view to
    // the focused row.
    list()->scrollTo(list()->model()->index(100, 0), QAbstractItemView::PositionAtTop);
    QTRY_COMPARE(list()->indexAt(QPoint(1, 1)).row(), 100);

    m_window->child<QPushButton>(QStringLiteral("Elimina"))->click();

    QCOMPARE(list()->currentIndex().row(), focusedAfter);
    // The row number at the top has to stay 100, not the entry: after rows 0 to 49 are deleted,
    // row 100 holds the entry "150".
    QTRY_COMPARE(list()->indexAt(QPoint(1, 1)).row(), 100);
}

void WindowListTest::tooltipShowsWhatTheListCuts_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("scrolledRight");
    QTest::addColumn<QString>("tooltip");

    // An empty text in the last column means that no tooltip may appear.
    QTest::newRow("an entry that fits") << QStringList {kShortPath, kDeepPath} << 0 << false << QString();
    QTest::newRow("an entry wider than the list") << QStringList {kShortPath, kDeepPath} << 1 << false << kDeepPath;
    QTest::newRow("a wide entry that came first") << QStringList {kDeepPath, kShortPath} << 0 << false << kDeepPath;
    // The long path beside it is what gives the list something to scroll; the short entry then
    // loses its start at the left edge.
    QTest::newRow("a short entry with its start scrolled away")
        << QStringList {kShortPath, kDeepPath} << 0 << true << kShortPath;
    QTest::newRow("a wide entry scrolled to its end") << QStringList {kShortPath, kDeepPath} << 1 << true << kDeepPath;
}

// An entry the list shows only in part shows the whole of it in a tooltip.
void WindowListTest::tooltipShowsWhatTheListCuts()
{
    QFETCH(QStringList, entries);
    QFETCH(int, row);
    QFETCH(bool, scrolledRight);
    QFETCH(QString, tooltip);

    m_window->addFiles(entries);
    QVERIFY(m_window->showActive());
    QScrollBar *across = list()->horizontalScrollBar();
    if (scrolledRight) {
        // Without a scroll range the next line would move nothing, and the row would test an
        // unscrolled list under the wrong name.
        QVERIFY(across->maximum() > 0);
        across->setValue(across->maximum());
    }
    // visualRect() is in viewport coordinates, so the event goes to the viewport and carries the
    // same point mapped to the screen.
    const QPoint at = list()->visualRect(list()->model()->index(row, 0)).center();
    QHelpEvent help(QEvent::ToolTip, at, list()->viewport()->mapToGlobal(at));
    // Sent directly, the event reaches the list at once, without a mouse resting there for the
    // tooltip delay.
    QApplication::sendEvent(list()->viewport(), &help);

    if (tooltip.isEmpty()) {
        QVERIFY(!QToolTip::isVisible());
    } else {
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), tooltip);
    }
    // The tooltip belongs to the application, not to this window, so it is dismissed here and not
    // left to the next row.
    QToolTip::hideText();
}

void WindowListTest::longEntriesLeaveTheSizesAlone()
{
    QVERIFY(m_window->showExposed());
    const QRect listBefore = list()->geometry();
    const QSize windowBefore = m_window->form().size();

    m_window->addFiles({kShortPath, kDeepPath, kDeepPath + kDeepPath});
    // Lets posted layout work run first; compared straight after adding, the sizes might not have
    // had the chance to change.
    QCoreApplication::processEvents();

    QCOMPARE(list()->geometry(), listBefore);
    QCOMPARE(m_window->form().size(), windowBefore);
    // Fixes the starting geometry as well, since the two comparisons above would also pass if the
    // list had the wrong size from the beginning.
    QCOMPARE(listBefore, QRect(8, 24, 500, 200));
}

// Runs the operation on a fresh window with `entries` entries, and counts.
Counts WindowListTest::count(Operation operation, int entries)
{
    // The new window is built before the assignment destroys the old one, so for a moment both
    // exist.
    m_window = std::make_unique<WindowHarness>();
    QStringList files;
    for (int i = 0; i < entries; ++i)
        files.append(QStringLiteral("/dati/registri/parte-%1.log").arg(i));
    // Add starts from an empty list, because filling it is the operation to be measured further
    // down.
    if (operation != Operation::Add)
        m_window->addFiles(files);
    // QVERIFY returns without a value and so cannot stand in a function that returns Counts; a
    // window that is not exposed gives zero counts instead.
    if (!m_window->showExposed())
        return {};
    // Declared ahead of the switch because a jump to a later case label may not pass over its
    // initialisation.
    QItemSelection everyOther;
    switch (operation) {
    case Operation::MoveUp:
    case Operation::MoveDown:
        // The middle entry has neighbours on both sides, so Su and Giu each have somewhere to move
        // it: row 500 of 1,000.
        select({entries / 2}, entries / 2);
        break;
    case Operation::DeleteFirstHalf:
        list()->selectionModel()->select(
            QItemSelection(list()->model()->index(0, 0), list()->model()->index(entries / 2 - 1, 0)),
            QItemSelectionModel::ClearAndSelect);
        list()->selectionModel()->setCurrentIndex(list()->model()->index(0, 0), QItemSelectionModel::NoUpdate);
        break;
    case Operation::DeleteEveryOther:
        // Makes one range for each single row, 500 of them for 1,000 entries, so that no two
        // deleted entries are adjacent. They are collected first and selected in one call.
        for (int row = 0; row < entries; row += 2)
            everyOther.select(list()->model()->index(row, 0), list()->model()->index(row, 0));
        list()->selectionModel()->select(everyOther, QItemSelectionModel::ClearAndSelect);
        list()->selectionModel()->setCurrentIndex(list()->model()->index(0, 0), QItemSelectionModel::NoUpdate);
        break;
    case Operation::DeleteAll:
        list()->selectAll();
        list()->selectionModel()->setCurrentIndex(list()->model()->index(0, 0), QItemSelectionModel::NoUpdate);
        break;
    default:
        break;
    }
    // Delivers what the filling, showing and selecting left in the event queue, so that it is not
    // counted as part of the operation.
    QCoreApplication::processEvents();

    Counts counts;
    const QAbstractItemModel *model = list()->model();
    const auto changed = [&counts] { ++counts.modelChanges; };
    // Ties the connections to this scope. Declared after counts, it is destroyed first and cuts
    // them, so no later signal reaches the lambda with its reference to a dead counts.
    QObject context;
    connect(model, &QAbstractItemModel::rowsInserted, &context, changed);
    connect(model, &QAbstractItemModel::rowsRemoved, &context, changed);
    connect(model, &QAbstractItemModel::rowsMoved, &context, changed);
    connect(model, &QAbstractItemModel::dataChanged, &context, changed);
    connect(model, &QAbstractItemModel::modelReset, &context, changed);
    connect(model, &QAbstractItemModel::layoutChanged, &context, changed);
    g_accessibilityEvents = 0;
    m_window->desktop.beeps = 0;

    const auto click = [this](const char *button) { m_window->child<QPushButton>(QLatin1String(button))->click(); };
    switch (operation) {
    case Operation::Add:
        m_window->addFiles(files);
        break;
    case Operation::SelectAll:
        // Sends the real key rather than calling selectAll(), so that the list's own handling of
        // Ctrl+A is what gets measured.
        QTest::keyClick(list(), Qt::Key_A, Qt::ControlModifier);
        break;
    case Operation::MoveUp:
        click("Su");
        break;
    case Operation::MoveDown:
        click("Giu");
        break;
    case Operation::DeleteFirstHalf:
    case Operation::DeleteEveryOther:
    case Operation::DeleteAll:
        click("Elimina");
        break;
    case Operation::EliminaTutto:
        click("EliminaTutto");
        break;
    }
    // Work the operation put off to the event loop belongs to its cost, so it runs before the
    // counts are read.
    QCoreApplication::processEvents();
    counts.accessibilityEvents = g_accessibilityEvents;
    counts.beeps = m_window->desktop.beeps;
    return counts;
}

void WindowListTest::changesDoNotGrowWithTheList_data()
{
    QTest::addColumn<Operation>("operation");
    // The beeps each delete owes its entries, as a share of them.
    QTest::addColumn<double>("beepsAnEntry");

    // Any share below 0.5 means a number of beeps that does not depend on the length of the list;
    // the test then compares the two runs with each other and does not multiply by the share.
    QTest::newRow("Aggiungi") << Operation::Add << 1.0 / 10'000;
    QTest::newRow("Ctrl+A") << Operation::SelectAll << 0.0;
    QTest::newRow("Sposta su") << Operation::MoveUp << 0.0;
    QTest::newRow("Sposta giù") << Operation::MoveDown << 0.0;
    QTest::newRow("Elimina, the first half") << Operation::DeleteFirstHalf << 0.5;
    QTest::newRow("Elimina, every other entry") << Operation::DeleteEveryOther << 0.5;
    QTest::newRow("Elimina, every entry") << Operation::DeleteAll << 1.0;
    QTest::newRow("Elimina tutto") << Operation::EliminaTutto << 1.0 / 10'000;
}

// What an operation announces to the views is the same for 1,000 entries
// as for 10,000: the list changes in one go, however many entries it
// touches, so no view is asked to redo its work for every entry. Only the
// beeps grow, one a deleted entry.
void WindowListTest::changesDoNotGrowWithTheList()
{
    QFETCH(Operation, operation);
    QFETCH(double, beepsAnEntry);

    const Counts small = count(operation, 1'000);
    const Counts large = count(operation, 10'000);

    // Two zeros would also be equal, so the operation must have announced something. Ctrl+A is
    // excepted because it changes the selection and need not touch the model.
    QVERIFY(small.modelChanges > 0 || operation == Operation::SelectAll);
    QCOMPARE(large.modelChanges, small.modelChanges);
    // For half the entries this expects exactly 500 and 5,000 beeps, for all of them 1,000 and
    // 10,000.
    if (beepsAnEntry >= 0.5) {
        QCOMPARE(small.beeps, qRound(1'000 * beepsAnEntry));
        QCOMPARE(large.beeps, qRound(10'000 * beepsAnEntry));
    } else {
        QCOMPARE(large.beeps, small.beeps);
    }
}

void WindowListTest::accessibilityEventsDoNotGrowWithTheList_data()
{
    // Takes over the same operations; the column with the beeps comes along and is not fetched
    // here.
    changesDoNotGrowWithTheList_data();
}

// What assistive technology is told of an operation does not grow with the
// list either.
void WindowListTest::accessibilityEventsDoNotGrowWithTheList()
{
    QFETCH(Operation, operation);

    if (!QAccessible::isActive())
        QSKIP(kNoAccessibilityBus);
    const Counts small = count(operation, 1'000);
    const Counts large = count(operation, 10'000);

    // Rules out a pass in which neither run reported an event.
    QVERIFY(small.accessibilityEvents > 0);
    QCOMPARE(large.accessibilityEvents, small.accessibilityEvents);
}

int main(int argc, char *argv[])
{
    // Written out in place of QTEST_MAIN because the handler has to be installed, and the bus
    // given time to answer, between creating the application and running the tests.
    QApplication app(argc, argv);
    QAccessible::installUpdateHandler(&countAccessibilityEvent);
    // Qt tells assistive technology only while the desktop's accessibility
    // bus listens; the bus answers shortly after the start.
    if (qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"))
        (void)QTest::qWaitFor([] { return QAccessible::isActive(); }, 3000);
    WindowListTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "WindowListTest.moc"
