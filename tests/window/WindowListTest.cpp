// The real list, ListaFiles, under the list commands: where the entries,
// the selection and the focus mark end up after Elimina, Su and Giu.

#include "TStatusBar.h"
#include "WindowHarness.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTest>

namespace {

const QString kSomeDeleted = QStringLiteral("Ho eliminato uno o più file");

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
    int focused = -1;

    friend bool operator==(const ListState &, const ListState &) = default;
};

// The list after a command: `entries` one letter an entry.
ListState after(const char *entries, const QList<int> &selected, int focused)
{
    return {QString::fromLatin1(entries).split(QString(), Qt::SkipEmptyParts), selected, focused};
}

char *toString(const ListState &state)
{
    QStringList selected;
    for (const int row : state.selected)
        selected.append(QString::number(row));
    return QTest::toString(QStringLiteral("entries %1, selected {%2}, focused %3")
                               .arg(state.entries.join(QLatin1Char(' ')), selected.join(QLatin1Char(' ')))
                               .arg(state.focused));
}

} // namespace

Q_DECLARE_METATYPE(ListState)

class WindowListTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void commandsLeaveTheList_data();
    void commandsLeaveTheList();

private:
    QAbstractItemView *list() const { return m_window->child<QAbstractItemView>(QStringLiteral("ListaFiles")); }
    void select(const QList<int> &rows, int focused);
    ListState state() const;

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

void WindowListTest::cleanup()
{
    m_window.reset();
}

// Selects `rows` alone and puts the focus mark on `focused`, as clicks with
// Ctrl would.
void WindowListTest::select(const QList<int> &rows, int focused)
{
    QItemSelectionModel *selection = list()->selectionModel();
    selection->clear();
    for (const int row : rows)
        selection->select(list()->model()->index(row, 0), QItemSelectionModel::Select);
    selection->setCurrentIndex(list()->model()->index(focused, 0), QItemSelectionModel::NoUpdate);
}

ListState WindowListTest::state() const
{
    ListState now;
    const QAbstractItemModel *model = list()->model();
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
    QTest::addColumn<int>("beeps");

    const QString elimina = QStringLiteral("Elimina");
    // A deleted focused entry hands the focus mark to the entry above the
    // deleted ones next to it, or, at the top, to the first entry left.
    QTest::newRow("Elimina, 1 and 3 of five, focus on 3")
        << 5 << QList<int> {1, 3} << 3 << elimina << after("ace", {}, 1) << 2;
    QTest::newRow("Elimina, 1 and 3 of five, focus on 4")
        << 5 << QList<int> {1, 3} << 4 << elimina << after("ace", {}, 2) << 2;
    QTest::newRow("Elimina, the first two, focus on the first")
        << 5 << QList<int> {0, 1} << 0 << elimina << after("cde", {}, 0) << 2;
    QTest::newRow("Elimina, the last two, focus on the last")
        << 5 << QList<int> {3, 4} << 4 << elimina << after("abc", {}, 2) << 2;
    QTest::newRow("Elimina, three in the middle, focus below them")
        << 5 << QList<int> {1, 2, 3} << 4 << elimina << after("ae", {}, 1) << 3;
    QTest::newRow("Elimina, three in the middle, focus on the lowest")
        << 5 << QList<int> {1, 2, 3} << 3 << elimina << after("ae", {}, 0) << 3;
    QTest::newRow("Elimina, every other, focus between")
        << 5 << QList<int> {0, 2, 4} << 1 << elimina << after("bd", {}, 0) << 3;
    QTest::newRow("Elimina, first and last, focus on the last")
        << 5 << QList<int> {0, 4} << 4 << elimina << after("bcd", {}, 2) << 2;
    QTest::newRow("Elimina, every entry") << 5 << QList<int> {0, 1, 2, 3, 4} << 2 << elimina << after("", {}, -1) << 5;
    QTest::newRow("Elimina, nothing selected") << 3 << QList<int> {} << 1 << elimina << after("abc", {}, 1) << 1;

    const QString su = QStringLiteral("Su");
    const QString giu = QStringLiteral("Giu");
    QTest::newRow("Su, the last of four") << 4 << QList<int> {3} << 3 << su << after("abdc", {2}, 2) << 0;
    QTest::newRow("Su, selection elsewhere") << 4 << QList<int> {0} << 3 << su << after("abdc", {0, 2}, 2) << 0;
    QTest::newRow("Giu, the first of four") << 4 << QList<int> {0} << 0 << giu << after("bacd", {1}, 1) << 0;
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
    m_window->desktop.beeps = 0;

    m_window->child<QPushButton>(button)->click();

    QCOMPARE(state(), expected);
    QCOMPARE(m_window->desktop.beeps, beeps);
    if (button == QStringLiteral("Elimina") && !selected.isEmpty())
        QCOMPARE(m_window->child<TStatusBar>(QStringLiteral("BarraStato"))->simpleText(), kSomeDeleted);
}

QTEST_MAIN(WindowListTest)
#include "WindowListTest.moc"
