// The hints beside the numbered parts of a set in the real list: which
// entries carry one after each edit, what a person and a screen reader are
// told, and the context menu that puts a set in order in one step.

#include "NumberedParts.h"
#include "WindowHarness.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHelpEvent>
#include <QIcon>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QUrl>

namespace {

const QString kOutOfOrder = QStringLiteral("Questa parte è fuori ordine rispetto alle altre della serie.");
const QString kInfoPart = QStringLiteral("Questa parte sembra un piccolo file di informazioni, non dati da unire.");

// What a person does to the list after it holds the entries.
enum class Edit { Add, Drop, MoveUp, MoveDown, Delete, DeleteAll, Replace };

} // namespace

Q_DECLARE_METATYPE(Edit)

class WindowHintsTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void hintsFollowEachEdit_data();
    void hintsFollowEachEdit();
    void manyEditsLeaveTheHintsOfTheWholeList_data();
    void manyEditsLeaveTheHintsOfTheWholeList();
    void aHintIsShownToldAndRead();
    void aSmallInfoPartIsTold();
    void orderingPutsOneSetInOrderInItsRows();
    void noOrderingIsOfferedWhereNothingIsOutOfOrder_data();
    void noOrderingIsOfferedWhereNothingIsOutOfOrder();

private:
    QAbstractItemView *list() const { return m_window->child<QAbstractItemView>(QStringLiteral("ListaFiles")); }
    // Real files, so that a drop takes them and their sizes can be read.
    QStringList files(const QStringList &names, qint64 size = 1) const;
    // "row sentence" for each entry with a hint, from the top down.
    QStringList hints() const;
    // The same, found from scratch over the whole list.
    QStringList hintsOfWholeList() const;
    QStringList entries() const;
    void select(int row);
    // The context menu of the list at `row`, as a right click opens it;
    // nullptr when none opens.
    QMenu *contextMenuAt(int row);

    std::unique_ptr<WindowHarness> m_window;
    std::unique_ptr<QTemporaryDir> m_folder;
};

void WindowHintsTest::initTestCase()
{
    WindowHarness::prepareApplication();
}

void WindowHintsTest::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    m_window = std::make_unique<WindowHarness>();
}

void WindowHintsTest::cleanup()
{
    if (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
    m_window.reset();
    m_folder.reset();
}

QStringList WindowHintsTest::files(const QStringList &names, qint64 size) const
{
    QStringList paths;
    for (const QString &name : names) {
        const QString path = m_folder->filePath(name);
        QFile file(path);
        if (!file.exists() && (!file.open(QIODevice::WriteOnly) || !file.resize(size)))
            qWarning("cannot make %s", qPrintable(path));
        paths.append(path);
    }
    return paths;
}

QStringList WindowHintsTest::hints() const
{
    QStringList told;
    const QAbstractItemModel *model = list()->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QString sentence = model->index(row, 0).data(Qt::AccessibleDescriptionRole).toString();
        if (!sentence.isEmpty())
            told.append(QString::number(row) + u' ' + sentence);
    }
    return told;
}

QStringList WindowHintsTest::hintsOfWholeList() const
{
    const QAbstractItemModel *model = list()->model();
    QStringList paths;
    for (int row = 0; row < model->rowCount(); ++row)
        paths.append(model->index(row, 0).data().toString());
    const auto sizeOf = [&paths](int index) {
        const QFileInfo file(paths.at(index));
        return file.isFile() ? file.size() : qint64(-1);
    };
    QStringList told;
    for (const NumberedParts::Hint &hint : NumberedParts::listHints(paths, sizeOf))
        told.append(QString::number(hint.index) + u' ' + hint.sentence());
    return told;
}

QStringList WindowHintsTest::entries() const
{
    QStringList shown;
    const QAbstractItemModel *model = list()->model();
    for (int row = 0; row < model->rowCount(); ++row)
        shown.append(QDir(m_folder->path()).relativeFilePath(model->index(row, 0).data().toString()));
    return shown;
}

void WindowHintsTest::select(int row)
{
    list()->selectionModel()->select(list()->model()->index(row, 0), QItemSelectionModel::ClearAndSelect);
    list()->selectionModel()->setCurrentIndex(list()->model()->index(row, 0), QItemSelectionModel::NoUpdate);
}

QMenu *WindowHintsTest::contextMenuAt(int row)
{
    const QPoint at = list()->visualRect(list()->model()->index(row, 0)).center();
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, list()->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list()->viewport(), &click);
    return qobject_cast<QMenu *>(QApplication::activePopupWidget());
}

void WindowHintsTest::hintsFollowEachEdit_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<Edit>("edit");
    // Added or dropped entries, or the one that replaces the selected one.
    QTest::addColumn<QStringList>("others");
    QTest::addColumn<int>("selected");
    QTest::addColumn<QStringList>("hints");

    const QStringList inOrder {QStringLiteral("f.001"), QStringLiteral("f.002"), QStringLiteral("f.003")};
    const QStringList oneMisplaced {QStringLiteral("f.001"), QStringLiteral("f.003"), QStringLiteral("f.002")};
    const QString missing2 = QStringLiteral("1 Prima di questa manca la parte 002 della serie.");

    QTest::newRow("Aggiungi, a set out of order")
        << QStringList() << Edit::Add << QStringList {QStringLiteral("f.002"), QStringLiteral("f.001")} << -1
        << QStringList {QStringLiteral("0 ") + kOutOfOrder};
    QTest::newRow("Aggiungi, the last part of a whole set")
        << QStringList {QStringLiteral("f.001"), QStringLiteral("f.002")} << Edit::Add
        << QStringList {QStringLiteral("f.003")} << -1 << QStringList();
    QTest::newRow("Aggiungi, a missing part at the end")
        << QStringList {QStringLiteral("f.001"), QStringLiteral("f.003")} << Edit::Add
        << QStringList {QStringLiteral("f.002")} << -1 << QStringList {QStringLiteral("1 ") + kOutOfOrder};
    QTest::newRow("a drop, another set before the first")
        << QStringList {QStringLiteral("f.001"), QStringLiteral("f.002")} << Edit::Drop
        << QStringList {QStringLiteral("x.part2.rar"), QStringLiteral("x.part1.rar")} << -1
        << QStringList {QStringLiteral("2 ") + kOutOfOrder};
    QTest::newRow("Sposta su puts the set in order")
        << oneMisplaced << Edit::MoveUp << QStringList() << 2 << QStringList();
    QTest::newRow("Sposta giù takes it out of order")
        << inOrder << Edit::MoveDown << QStringList() << 0 << QStringList {QStringLiteral("0 ") + kOutOfOrder};
    QTest::newRow("Elimina, a part between two")
        << inOrder << Edit::Delete << QStringList() << 1 << QStringList {missing2};
    QTest::newRow("Elimina, the part out of order")
        << oneMisplaced << Edit::Delete << QStringList() << 2 << QStringList {missing2};
    QTest::newRow("Elimina tutto") << oneMisplaced << Edit::DeleteAll << QStringList() << -1 << QStringList();
    QTest::newRow("an entry replaced by a part further on")
        << inOrder << Edit::Replace << QStringList {QStringLiteral("f.004")} << 1
        << QStringList {QStringLiteral("1 ") + kOutOfOrder,
                        QStringLiteral("2 Prima di questa manca la parte 002 della serie.")};
}

// The hints are those of the list as it is after the edit, the entries
// show their whole paths and keep their order.
void WindowHintsTest::hintsFollowEachEdit()
{
    QFETCH(QStringList, before);
    QFETCH(Edit, edit);
    QFETCH(QStringList, others);
    QFETCH(int, selected);
    QFETCH(QStringList, hints);

    if (!before.isEmpty())
        m_window->addFiles(files(before));
    QVERIFY(m_window->showExposed());
    if (selected >= 0)
        select(selected);
    QStringList expected = before;
    const auto click = [this](const char *button) { m_window->child<QPushButton>(QLatin1String(button))->click(); };
    switch (edit) {
    case Edit::Add:
        m_window->addFiles(files(others));
        expected.append(others);
        break;
    case Edit::Drop: {
        QList<QUrl> urls;
        for (const QString &path : files(others))
            urls.append(QUrl::fromLocalFile(path));
        m_window->form().ListaFilesDragDrop(urls);
        expected.append(others);
        break;
    }
    case Edit::MoveUp:
        click("Su");
        expected.swapItemsAt(selected, selected - 1);
        break;
    case Edit::MoveDown:
        click("Giu");
        expected.swapItemsAt(selected, selected + 1);
        break;
    case Edit::Delete:
        click("Elimina");
        expected.removeAt(selected);
        break;
    case Edit::DeleteAll:
        click("EliminaTutto");
        expected.clear();
        break;
    case Edit::Replace:
        m_window->form().replaceEntry(selected, files(others).constFirst());
        expected[selected] = others.constFirst();
        break;
    }

    QTRY_COMPARE(this->hints(), hints);
    QCOMPARE(entries(), expected);
    const QAbstractItemModel *model = list()->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        const bool hinted = !index.data(Qt::AccessibleDescriptionRole).toString().isEmpty();
        QCOMPARE(!index.data(Qt::DecorationRole).value<QIcon>().isNull(), hinted);
        QCOMPARE(index.data(Qt::ToolTipRole).toString(), index.data(Qt::AccessibleDescriptionRole).toString());
    }
}

namespace {

// film.001 ... as `pattern` writes each number from `first` to `last`, but
// every `skip`th (none when 0).
QStringList numbered(const QString &pattern, int first, int last, int skip = 0)
{
    QStringList names;
    for (int number = first; number <= last; ++number) {
        if (skip == 0 || number % skip != 0)
            names.append(pattern.arg(number, 3, 10, QLatin1Char('0')));
    }
    return names;
}

// The sets' entries with `others` between them, one after every `every`
// entries, as long as both last.
QStringList among(const QStringList &names, const QStringList &others, int every)
{
    QStringList mixed;
    auto other = others.cbegin();
    for (qsizetype i = 0; i < names.size(); ++i) {
        mixed.append(names.at(i));
        if ((i + 1) % every == 0 && other != others.cend())
            mixed.append(*other++);
    }
    return mixed;
}

} // namespace

void WindowHintsTest::manyEditsLeaveTheHintsOfTheWholeList_data()
{
    QTest::addColumn<QStringList>("names");
    // Names that Aggiungi and a drop may add, once or more.
    QTest::addColumn<QStringList>("more");
    // The one file smaller than kInfoPartBytes; the others are as large.
    QTest::addColumn<QString>("small");
    QTest::addColumn<quint32>("seed");

    const QStringList strangers = numbered(QStringLiteral("nota-%1.txt"), 1, 12);
    QTest::newRow("one set with parts missing, strangers among it")
        << among(numbered(QStringLiteral("film.mkv.%1"), 1, 240, 9), strangers, 20)
        << numbered(QStringLiteral("film.mkv.%1"), 9, 250, 9) + QStringList {QStringLiteral("nota-999.txt")}
        << QString() << 20261u;
    QStringList interleaved;
    for (int part = 1; part <= 100; ++part)
        interleaved << QStringLiteral("a.part%1.rar").arg(part)
                    << QStringLiteral("b.%1").arg(part, 3, 10, QLatin1Char('0'));
    QTest::newRow("two sets interleaved")
        << interleaved
        << QStringList {QStringLiteral("a.part101.rar"), QStringLiteral("b.101"), QStringLiteral("b.150")} << QString()
        << 7u;
    QTest::newRow("a small part 0 ahead of the others")
        << among(numbered(QStringLiteral("disco.%1"), 0, 200), strangers, 40)
        << QStringList {QStringLiteral("disco.000"), QStringLiteral("disco.201"), QStringLiteral("disco.207")}
        << QStringLiteral("disco.000") << 42u;
    QTest::newRow("two files of part 0, one small")
        << QStringList {QStringLiteral("f.0"), QStringLiteral("f.000"), QStringLiteral("f.001"),
                        QStringLiteral("f.002")}
        << QStringList {QStringLiteral("f.0"), QStringLiteral("f.000"), QStringLiteral("f.003")}
        << QStringLiteral("f.000") << 5u;
}

// Whatever the edits, most of them moves by one row as a person makes them
// and takes them back, the list's hints are those the whole list gives.
void WindowHintsTest::manyEditsLeaveTheHintsOfTheWholeList()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, more);
    QFETCH(QString, small);
    QFETCH(quint32, seed);
    constexpr int kEdits = 300;

    const auto file = [&](const QString &name) {
        return files({name}, name == small ? 300 : NumberedParts::kInfoPartBytes).constFirst();
    };
    QStringList paths;
    for (const QString &name : std::as_const(names))
        paths.append(file(name));
    m_window->addFiles(paths);
    QVERIFY(m_window->showExposed());
    QCoreApplication::sendPostedEvents();
    QCOMPARE(hints(), hintsOfWholeList());

    QRandomGenerator random(seed);
    const auto click = [this](const char *button) { m_window->child<QPushButton>(QLatin1String(button))->click(); };
    // The row the last move left its entry in, and the way back.
    int moved = -1;
    bool movedUp = false;
    for (int edit = 0; edit < kEdits; ++edit) {
        const int count = list()->model()->rowCount();
        const quint32 choice = random.bounded(20u);
        QString done;
        if (choice < 14) {
            const bool back = choice < 6 && moved >= 0;
            const int row = back ? moved : random.bounded(count - 1);
            const bool up = back ? !movedUp : random.bounded(2u) == 0;
            const int from = up && !back ? row + 1 : row;
            select(from);
            click(up ? "Su" : "Giu");
            done = QStringLiteral("%1 %2").arg(QLatin1String(up ? "Sposta su" : "Sposta giù")).arg(from);
            moved = back ? -1 : (up ? from - 1 : from + 1);
            movedUp = up;
        } else if (choice < 16 && count > 3) {
            const int row = random.bounded(count);
            select(row);
            click("Elimina");
            done = QStringLiteral("Elimina %1").arg(row);
            moved = -1;
        } else if (choice < 18) {
            const QString path = file(more.at(random.bounded(static_cast<int>(more.size()))));
            if (choice == 16)
                m_window->addFiles({path});
            else
                m_window->form().ListaFilesDragDrop({QUrl::fromLocalFile(path)});
            done = QStringLiteral("Aggiungi ") + path;
        } else {
            const int row = random.bounded(count);
            list()->scrollTo(list()->model()->index(row, 0));
            if (QMenu *menu = contextMenuAt(row)) {
                menu->findChild<QAction *>(QStringLiteral("Mettiinordineleparti1"))->trigger();
                menu->close();
                moved = -1;
            }
            done = QStringLiteral("Metti in ordine le parti %1").arg(row);
        }
        QCoreApplication::sendPostedEvents();
        const QStringList told = hints();
        const QStringList expected = hintsOfWholeList();
        QVERIFY2(told == expected,
                 qPrintable(QStringLiteral("edit %1, %2: told\n%3\nnot\n%4")
                                .arg(edit)
                                .arg(done, told.join(u'\n'), expected.join(u'\n'))));
    }
}

// The picture beside the entry, the sentence in its tooltip and read to a
// screen reader as the entry's description, while the entry keeps its
// text and its height.
void WindowHintsTest::aHintIsShownToldAndRead()
{
    m_window->addFiles(
        files({QStringLiteral("film.mkv.002"), QStringLiteral("film.mkv.001"), QStringLiteral("film.mkv.003")}));
    QVERIFY(m_window->showActive());
    QTRY_COMPARE(hints(), QStringList {QStringLiteral("0 ") + kOutOfOrder});

    const QModelIndex hinted = list()->model()->index(0, 0);
    const QModelIndex plain = list()->model()->index(1, 0);
    QCOMPARE(hinted.data().toString(), m_folder->filePath(QStringLiteral("film.mkv.002")));
    QCOMPARE(list()->visualRect(hinted).height(), list()->visualRect(plain).height());
    QVERIFY(list()->visualRect(hinted).height() > 0);

    const QPoint at = list()->visualRect(hinted).center();
    QHelpEvent help(QEvent::ToolTip, at, list()->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list()->viewport(), &help);
    QTRY_VERIFY(QToolTip::isVisible());
    // The path of the temporary folder may be too long for the list.
    QVERIFY2(QToolTip::text().endsWith(kOutOfOrder), qPrintable(QToolTip::text()));
    QToolTip::hideText();

    QAccessibleInterface *view = QAccessible::queryAccessibleInterface(list());
    QVERIFY(view);
    QAccessibleInterface *first = nullptr;
    QAccessibleInterface *second = nullptr;
    for (int i = 0; i < view->childCount(); ++i) {
        QAccessibleInterface *child = view->child(i);
        if (child && child->text(QAccessible::Name) == hinted.data().toString())
            first = child;
        if (child && child->text(QAccessible::Name) == plain.data().toString())
            second = child;
    }
    QVERIFY(first && second);
    QCOMPARE(first->text(QAccessible::Description), kOutOfOrder);
    QCOMPARE(second->text(QAccessible::Description), QString());
}

void WindowHintsTest::aSmallInfoPartIsTold()
{
    constexpr qint64 kPart = qint64 {256} * 1024;
    const QStringList parts = files({QStringLiteral("disco.001"), QStringLiteral("disco.002")}, kPart);
    const QStringList info = files({QStringLiteral("disco.000")}, 300);
    m_window->addFiles(info + parts);
    QTRY_COMPARE(hints(), QStringList {QStringLiteral("0 ") + kInfoPart});
}

// Only the set whose entry was clicked moves, within the rows it holds:
// the entries between its parts and another set out of order stay put.
void WindowHintsTest::orderingPutsOneSetInOrderInItsRows()
{
    m_window->addFiles(files({QStringLiteral("b.003"), QStringLiteral("note.txt"), QStringLiteral("b.001"),
                              QStringLiteral("a.part2.rar"), QStringLiteral("b.002"), QStringLiteral("a.part1.rar")}));
    QVERIFY(m_window->showActive());
    QTRY_COMPARE(hints(), (QStringList {QStringLiteral("0 ") + kOutOfOrder, QStringLiteral("3 ") + kOutOfOrder}));

    QMenu *menu = contextMenuAt(4);
    QVERIFY(menu);
    QCOMPARE(menu->actions().size(), 1);
    QAction *order = menu->findChild<QAction *>(QStringLiteral("Mettiinordineleparti1"));
    QVERIFY(order);
    QCOMPARE(order->text(), QStringLiteral("Metti in &ordine le parti"));
    order->trigger();
    menu->close();

    QCOMPARE(entries(),
             (QStringList {QStringLiteral("b.001"), QStringLiteral("note.txt"), QStringLiteral("b.002"),
                           QStringLiteral("a.part2.rar"), QStringLiteral("b.003"), QStringLiteral("a.part1.rar")}));
    QTRY_COMPARE(hints(), QStringList {QStringLiteral("3 ") + kOutOfOrder});
}

void WindowHintsTest::noOrderingIsOfferedWhereNothingIsOutOfOrder_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("row");

    QTest::newRow("an entry of no set") << QStringList {QStringLiteral("f.002"), QStringLiteral("f.001"),
                                                        QStringLiteral("note.txt")}
                                        << 2;
    QTest::newRow("a set in order, another out of order")
        << QStringList {QStringLiteral("f.002"), QStringLiteral("f.001"), QStringLiteral("g.1"), QStringLiteral("g.2")}
        << 2;
    QTest::newRow("a set with a part missing, in order")
        << QStringList {QStringLiteral("f.001"), QStringLiteral("f.003")} << 1;
}

void WindowHintsTest::noOrderingIsOfferedWhereNothingIsOutOfOrder()
{
    QFETCH(QStringList, names);
    QFETCH(int, row);

    m_window->addFiles(files(names));
    QVERIFY(m_window->showActive());
    QVERIFY(!contextMenuAt(row));
    QCOMPARE(entries(), names);
}

QTEST_MAIN(WindowHintsTest)
#include "WindowHintsTest.moc"
