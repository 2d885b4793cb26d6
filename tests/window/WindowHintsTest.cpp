// The hints beside the numbered parts of a set in the real list: which
// entries carry one after each edit, what a person and a screen reader are
// told, that a look at the files that does not return holds nothing up, and
// the context menu that puts a set in order in one step. How the hints
// follow long runs of edits is ListSetsTest's, in tests/sets.

#include "LookGate.h"
#include "TestFiles.h"
#include "ThreadedFileLooker.h"
#include "WindowHarness.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QIcon>
#include <QImage>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QUrl>

namespace {

// The sentences are written out word for word and compared whole, so a change of wording in the
// window has to be made here as well.
const QString kOutOfOrder = QStringLiteral("Questa parte è fuori ordine rispetto alle altre della serie.");
const QString kInfoPart = QStringLiteral("Questa parte sembra un piccolo file di informazioni, non dati da unire.");
const QString kAmongOtherSet = QStringLiteral("Questo file sta in mezzo alle parti di una serie a cui non appartiene.");
const QString kVolume = QStringLiteral(
    "Questo è un volume di un archivio: si apre con il programma d'archivio, unire i volumi non ricrea l'archivio.");

// What a person does to the list after it holds the entries.
enum class Edit { Add, Drop, MoveUp, MoveDown, Delete, DeleteAll, Replace };

} // namespace

// Lets a QVariant hold an Edit, which the data table needs to store the column and QFETCH to read
// it back. The macro has to stand at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Edit)

class WindowHintsTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    // Qt Test calls init and cleanup around each test function, and around each row of a data
    // table, so every row starts with an empty folder and a new window.
    void init();
    void cleanup();

    void hintsFollowEachEdit_data();
    void hintsFollowEachEdit();
    void aHintIsShownToldAndRead();
    void aSmallInfoPartIsTold();
    void aStalledLookHoldsUpNeitherTheWindowNorItsOtherHints();
    void closingDuringAStalledLookDoesNotWaitForIt();
    void checksumsAreMarkedBesideThePiecesTheyCover();
    void aJoinMarksWhatItVerified();
    void orderingPutsOneSetInOrderInItsRows();
    void aStrangerOffersToOrderTheSetItStandsAmong();
    void noOrderingIsOfferedWhereNothingIsOutOfOrder_data();
    void noOrderingIsOfferedWhereNothingIsOutOfOrder();

private:
    // Looked up anew at each call, because every test has a window of its own and a kept pointer
    // would dangle after cleanup.
    QAbstractItemView *list() const { return m_window->child<QAbstractItemView>(QStringLiteral("ListaFiles")); }
    // Real files, so that a drop takes them and their sizes can be read.
    QStringList files(const QStringList &names, qint64 size = 1) const;
    // "row sentence" for each entry with a hint, from the top down.
    QStringList hints() const;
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
    // Style and quitting are settings of the whole application, so once before the first test is
    // enough.
    WindowHarness::prepareApplication();
}

void WindowHintsTest::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    // A failure here keeps the test function from running, so no test goes on without a usable
    // folder.
    QVERIFY(m_folder->isValid());
    m_window = std::make_unique<WindowHarness>();
}

void WindowHintsTest::cleanup()
{
    // A check that fails returns from the test at once and can leave a context menu open. It is
    // closed here, while the window still exists, so that the next test does not find it as the
    // active popup.
    if (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
    // The window goes before the folder, whose files are deleted with it. A test may have reset
    // the window already; resetting an empty pointer does nothing.
    m_window.reset();
    m_folder.reset();
}

// Returns the paths in the order of the names, which the comparisons with entries() count on. A
// file that already exists keeps its content and size, whatever `size` says; a new one is
// stretched to `size` bytes. A file that cannot be made gives only a warning, and its path is
// returned all the same.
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

// Reads the description role of the model, not the painted list, so it works before the window is
// shown. Rows count from 0: a hint on the second entry reads "1 Questa parte...". Entries without
// a hint are left out, so an empty result means either that none has one or that the list is
// empty.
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

// The list shows whole paths, and the temporary folder differs from run to run. Taking the paths
// relative to it gives back the plain names the tests passed to files(), such as "f.001".
QStringList WindowHintsTest::entries() const
{
    QStringList shown;
    const QAbstractItemModel *model = list()->model();
    for (int row = 0; row < model->rowCount(); ++row)
        shown.append(QDir(m_folder->path()).relativeFilePath(model->index(row, 0).data().toString()));
    return shown;
}

// Two steps: the first makes the row the only selected one, the second makes it the current one as
// well. NoUpdate keeps the second step from touching the selection just made.
void WindowHintsTest::select(int row)
{
    list()->selectionModel()->select(list()->model()->index(row, 0), QItemSelectionModel::ClearAndSelect);
    list()->selectionModel()->setCurrentIndex(list()->model()->index(row, 0), QItemSelectionModel::NoUpdate);
}

// The event goes straight to the viewport, whose coordinates visualRect() uses, and sendEvent
// returns only once it is handled, so the popup can be asked for right after. That works only
// while the list opens its menu without blocking. Callers show the window first, so that the row
// has a place on the screen, and close the menu when done.
QMenu *WindowHintsTest::contextMenuAt(int row)
{
    const QPoint at = list()->visualRect(list()->model()->index(row, 0)).center();
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, list()->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list()->viewport(), &click);
    return qobject_cast<QMenu *>(QApplication::activePopupWidget());
}

// Each row gives the list before, the edit, and the hints expected after it, written as hints()
// returns them. A `selected` of -1 means that no row is selected before the edit.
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
    // Two rows of the table end here. Deleting row 1 of f.001, f.002, f.003 and deleting row 2 of
    // f.001, f.003, f.002 both leave f.001, f.003, with the gap told on row 1.
    const QString missing2 = QStringLiteral("1 Prima di questa manca la parte 002 della serie.");

    // Two parts the wrong way round give one hint, not two: f.002 on row 0 has a lower part below
    // it and is told, f.001 is not.
    QTest::newRow("Aggiungi, a set out of order")
        << QStringList() << Edit::Add << QStringList {QStringLiteral("f.002"), QStringLiteral("f.001")} << -1
        << QStringList {QStringLiteral("0 ") + kOutOfOrder};
    QTest::newRow("Aggiungi, the last part of a whole set")
        << QStringList {QStringLiteral("f.001"), QStringLiteral("f.002")} << Edit::Add
        << QStringList {QStringLiteral("f.003")} << -1 << QStringList();
    // The hint falls on an entry that was there before, not on the added one: in f.001, f.003,
    // f.002 it is f.003, on row 1, that comes too early.
    QTest::newRow("Aggiungi, a missing part at the end")
        << QStringList {QStringLiteral("f.001"), QStringLiteral("f.003")} << Edit::Add
        << QStringList {QStringLiteral("f.002")} << -1 << QStringList {QStringLiteral("1 ") + kOutOfOrder};
    // The dropped files go after the two entries, on rows 2 and 3, so the hint for x-2.dat carries
    // row 2. The set f, whole and in order, gets none.
    QTest::newRow("a drop, another set before the first")
        << QStringList {QStringLiteral("f.001"), QStringLiteral("f.002")} << Edit::Drop
        << QStringList {QStringLiteral("x-2.dat"), QStringLiteral("x-1.dat")} << -1
        << QStringList {QStringLiteral("2 ") + kOutOfOrder};
    // These volumes are in the right order and both are told all the same, since the hint is about
    // joining them at all.
    QTest::newRow("Aggiungi, the volumes of an archive")
        << QStringList() << Edit::Add << QStringList {QStringLiteral("x.part1.rar"), QStringLiteral("x.part2.rar")}
        << -1 << QStringList {QStringLiteral("0 ") + kVolume, QStringLiteral("1 ") + kVolume};
    // A set of logs may count down: 2, 1 and then the file without a number is an order of its
    // own, not three misplaced parts.
    QTest::newRow("Aggiungi, rotated logs oldest first")
        << QStringList() << Edit::Add
        << QStringList {QStringLiteral("app.log.2"), QStringLiteral("app.log.1"), QStringLiteral("app.log")} << -1
        << QStringList();
    QTest::newRow("Sposta su puts the set in order")
        << oneMisplaced << Edit::MoveUp << QStringList() << 2 << QStringList();
    QTest::newRow("Sposta giù takes it out of order")
        << inOrder << Edit::MoveDown << QStringList() << 0 << QStringList {QStringLiteral("0 ") + kOutOfOrder};
    QTest::newRow("Sposta su takes a stranger among the set")
        << QStringList {QStringLiteral("f.001"), QStringLiteral("f.002"), QStringLiteral("note.txt")} << Edit::MoveUp
        << QStringList() << 2 << QStringList {QStringLiteral("1 ") + kAmongOtherSet};
    QTest::newRow("Sposta giù takes a stranger out of the set")
        << QStringList {QStringLiteral("f.001"), QStringLiteral("note.txt"), QStringLiteral("f.002")} << Edit::MoveDown
        << QStringList() << 1 << QStringList();
    // The hint goes to the entry that was passed, not to the one that moved: the result is f.001,
    // note.txt, f.002, with the stranger on row 1.
    QTest::newRow("Sposta su takes a set's first part above a stranger")
        << QStringList {QStringLiteral("note.txt"), QStringLiteral("f.001"), QStringLiteral("f.002")} << Edit::MoveUp
        << QStringList() << 1 << QStringList {QStringLiteral("1 ") + kAmongOtherSet};
    QTest::newRow("Sposta giù takes a set's first part below a stranger")
        << QStringList {QStringLiteral("f.001"), QStringLiteral("note.txt"), QStringLiteral("f.002")} << Edit::MoveDown
        << QStringList() << 0 << QStringList();
    // The move gives app.log.1, app.log, app.log.2, app.log.3, which runs neither up nor down
    // throughout. Only the first entry is told, as the other three are in order among themselves.
    QTest::newRow("Sposta giù, rotated logs newest first")
        << QStringList {QStringLiteral("app.log"), QStringLiteral("app.log.1"), QStringLiteral("app.log.2"),
                        QStringLiteral("app.log.3")}
        << Edit::MoveDown << QStringList() << 0 << QStringList {QStringLiteral("0 ") + kOutOfOrder};
    QTest::newRow("Elimina, a part between two")
        << inOrder << Edit::Delete << QStringList() << 1 << QStringList {missing2};
    QTest::newRow("Elimina, the part out of order")
        << oneMisplaced << Edit::Delete << QStringList() << 2 << QStringList {missing2};
    QTest::newRow("Elimina tutto") << oneMisplaced << Edit::DeleteAll << QStringList() << -1 << QStringList();
    // The result is f.001, f.004, f.003. Row 1 has a lower part below it, and the missing 002 is
    // told on row 2, at f.003, the next part by number rather than the next by row.
    QTest::newRow("an entry replaced by a part further on")
        << inOrder << Edit::Replace << QStringList {QStringLiteral("f.004")} << 1
        << QStringList {QStringLiteral("1 ") + kOutOfOrder,
                        QStringLiteral("2 Prima di questa manca la parte 002 della serie.")};
}

// The hints are those of the list as it is after the edit, the entries
// show their whole paths and keep their order.
// Holds promise 13.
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
    // The same edit is made on a plain list of names, which gives the order the window has to show
    // afterwards.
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
        // Calls the window's drop handler itself with file URLs; no drag is played through the
        // list.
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

    // Waits, because hints may arrive some time after the edit. `this->` is needed, as the fetched
    // column `hints` hides the method of that name.
    QTRY_COMPARE(this->hints(), hints);
    QCOMPARE(entries(), expected);
    const QAbstractItemModel *model = list()->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        const bool hinted = !index.data(Qt::AccessibleDescriptionRole).toString().isEmpty();
        // Picture and sentence go together: a row has an icon exactly when it has a description,
        // and its tooltip role holds that same sentence. After Elimina tutto there are no rows and
        // the loop checks nothing.
        QCOMPARE(!index.data(Qt::DecorationRole).value<QIcon>().isNull(), hinted);
        QCOMPARE(index.data(Qt::ToolTipRole).toString(), index.data(Qt::AccessibleDescriptionRole).toString());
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
    // Without this, two rows that were never laid out, both of height 0, would pass the comparison
    // above.
    QVERIFY(list()->visualRect(hinted).height() > 0);

    const QPoint at = list()->visualRect(hinted).center();
    // Stands in for the mouse resting on the row. The tooltip is looked for with a wait, as it
    // need not be up when the event has been handled.
    QHelpEvent help(QEvent::ToolTip, at, list()->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list()->viewport(), &help);
    QTRY_VERIFY(QToolTip::isVisible());
    // The path of the temporary folder may be too long for the list.
    QVERIFY2(QToolTip::text().endsWith(kOutOfOrder), qPrintable(QToolTip::text()));
    // The tooltip belongs to the application rather than to the window, so it is put away before
    // the test goes on.
    QToolTip::hideText();

    // The children are matched by their text and not by position, so the test does not depend on
    // how the view numbers them. Both have to be found before their descriptions are read, or a
    // null pointer would be followed.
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
    // The parts have 262144 bytes each and the piece numbered 000 only 300, and that difference is
    // what earns row 0 its hint. The window is never shown here: the hints are read from the
    // model.
    constexpr qint64 kPart = qint64 {256} * 1024;
    const QStringList parts = files({QStringLiteral("disco.001"), QStringLiteral("disco.002")}, kPart);
    const QStringList info = files({QStringLiteral("disco.000")}, 300);
    m_window->addFiles(info + parts);
    QTRY_COMPARE(hints(), QStringList {QStringLiteral("0 ") + kInfoPart});
}

// The size of piece 0 is looked at on the looker's thread, here stalled as
// on a network share that does not answer: meanwhile the window takes its
// commands and the hints that need no size follow them; the hint that needs
// it comes once the look returns.
// Holds promise 16.
void WindowHintsTest::aStalledLookHoldsUpNeitherTheWindowNorItsOtherHints()
{
    constexpr qint64 kPart = qint64 {256} * 1024;
    const QStringList info = files({QStringLiteral("disco.000")}, 300);
    const QStringList parts = files({QStringLiteral("disco.002"), QStringLiteral("disco.001")}, kPart);
    const auto gate = std::make_shared<LookGate>();
    // The looker is replaced before any file is added, so that the first look at disco.000 already
    // runs into the gate.
    m_window->form().setFileLooker(std::make_unique<ThreadedFileLooker>(
        LookGate::lookBehind(gate, info.constFirst(), &ThreadedFileLooker::lookOnDisk)));
    m_window->addFiles(info + parts);
    QVERIFY(m_window->showExposed());
    // Only from here on is the look known to be stalled. Without this wait the checks below could
    // pass before it had even begun.
    QTRY_VERIFY(gate->entered);
    // disco.002 stands on row 1 above disco.001, which the names alone tell. The hint for
    // disco.000 needs its size and is not there yet.
    QTRY_COMPARE(hints(), QStringList {QStringLiteral("1 ") + kOutOfOrder});

    select(2);
    m_window->child<QPushButton>(QStringLiteral("Su"))->click();
    // Compared without waiting: the move has to be done when the click returns, stalled look or
    // not.
    QCOMPARE(entries(),
             (QStringList {QStringLiteral("disco.000"), QStringLiteral("disco.001"), QStringLiteral("disco.002")}));
    // The order is right now, so that hint goes, and with the gate still shut nothing takes its
    // place.
    QTRY_COMPARE(hints(), QStringList());

    gate->openIt();
    QTRY_COMPARE(hints(), QStringList {QStringLiteral("0 ") + kInfoPart});
}

// The window closes, and goes, while a look is stalled; the look's thread
// ends once the look returns.
// Holds promise 16.
void WindowHintsTest::closingDuringAStalledLookDoesNotWaitForIt()
{
    const QStringList names = files({QStringLiteral("disco.000"), QStringLiteral("disco.001")});
    auto gate = std::make_shared<LookGate>();
    // A weak pointer watches the gate without keeping it alive, so the end of the test can tell
    // when its last owner has gone.
    const std::weak_ptr<LookGate> held = gate;
    m_window->form().setFileLooker(std::make_unique<ThreadedFileLooker>(
        LookGate::lookBehind(gate, names.constFirst(), &ThreadedFileLooker::lookOnDisk)));
    m_window->addFiles(names);
    QVERIFY(m_window->showExposed());
    QTRY_VERIFY(gate->entered);

    // The gate is still shut during both the closing and the destruction of the window. If either
    // waited for the look, the test would hang here, as the gate is opened only further down.
    m_window->form().close();
    QVERIFY(!m_window->form().isVisible());
    m_window.reset();
    QVERIFY(!held.expired());

    gate->openIt();
    // The test gives up its own share, so the gate can expire once the looker's side has let go of
    // it too. It has to be opened first, since it is reached through this pointer.
    gate.reset();
    QTRY_VERIFY(held.expired());
}

// A .sfv beside the pieces: each piece it covers carries a mark of its own,
// not the warning sign, and says what it will be verified with; after a
// run, what came of it.
void WindowHintsTest::checksumsAreMarkedBesideThePiecesTheyCover()
{
    const QStringList pieces
        = files({QStringLiteral("film.001"), QStringLiteral("film.002"), QStringLiteral("film.004")});
    QFile sfv(m_folder->filePath(QStringLiteral("film.sfv")));
    QVERIFY(sfv.open(QIODevice::WriteOnly));
    // The third line names a file that is neither on the disk nor in the list. The checksums are
    // made up, which does no harm here, as no join is run and the results are handed in below.
    sfv.write("film.001 00000001\nfilm.002 00000002\nfilm.003 00000003\nfilm.004 00000004\n");
    sfv.close();
    m_window->addFiles(pieces);
    QVERIFY(m_window->showExposed());
    const QString willVerify = QStringLiteral("Sarà verificato con film.sfv (CRC32)");
    const QString missing3 = QStringLiteral("Prima di questa manca la parte 003 della serie.");
    // Row 2 has three things to tell, one to a line: the gap in the numbers, the file the .sfv
    // lists but the list lacks, and what the piece will be verified with.
    QTRY_COMPARE(hints(),
                 (QStringList {QStringLiteral("0 ") + willVerify, QStringLiteral("1 ") + willVerify,
                               QStringLiteral("2 ") + missing3
                                   + QStringLiteral("\nManca film.003, elencato "
                                                    "in film.sfv\n")
                                   + willVerify}));
    // Icons cannot be compared with each other, so each is drawn at 16 pixels and the images are
    // compared.
    const auto picture = [this](int row) {
        return list()->model()->index(row, 0).data(Qt::DecorationRole).value<QIcon>().pixmap(16).toImage();
    };
    const QImage planned = picture(0);
    // film.004 has both a warning and a planned check. Its picture must differ from that of row 0,
    // which has only the check.
    const QImage warning = picture(2);
    QVERIFY(!planned.isNull() && !warning.isNull());
    QVERIFY(planned != warning);

    // The results are given by row, as a join would report them: row 0 matched, row 1 did not. Row
    // 2 gets no result, so only the first two hints are compared.
    m_window->form().markVerified({0});
    m_window->form().markFailed({1});
    QCOMPARE(hints().mid(0, 2),
             (QStringList {QStringLiteral("0 Verificato con film.sfv (CRC32)"),
                           QStringLiteral("1 Non corrisponde a film.sfv (CRC32)")}));
    // With the check above that planned and warning differ, these two lines make all four pictures
    // differ from one another.
    QVERIFY(picture(0) != planned && picture(0) != warning);
    QVERIFY(picture(1) != planned && picture(1) != warning && picture(1) != picture(0));
}

// The real Vai on pieces with their .sfv, the second damaged since: the
// join stops there, the first is marked verified, the second as differing,
// and the third, never reached, still waits to be verified.
// Holds promise 17.
void WindowHintsTest::aJoinMarksWhatItVerified()
{
    QStringList sfv;
    QStringList pieces;
    for (int i = 1; i <= 3; ++i) {
        const QString name = QStringLiteral("film.mkv.00%1").arg(i);
        const QByteArray bytes = TestFiles::pattern(100000, i);
        // The checksum is taken from the bytes as first written, so the .sfv describes the pieces
        // before the damage.
        sfv.append(name + u' ' + TestFiles::crc32Hex(bytes));
        pieces.append(TestFiles::write(m_folder->path(), name, bytes));
    }
    TestFiles::write(m_folder->path(), QStringLiteral("film.sfv"), sfv.join(u'\n').toUtf8());
    // Overwrites the second piece only after the .sfv is written. The length stays 100000 bytes,
    // so the size gives nothing away and only the checksum can show the change.
    TestFiles::write(m_folder->path(), QStringLiteral("film.mkv.002"), TestFiles::pattern(100000, 7));
    m_window->addFiles(pieces);
    m_window->form().setDestinationText(m_folder->filePath(QStringLiteral("film.mkv")));
    QVERIFY(m_window->showExposed());
    const QString willVerify = QStringLiteral("Sarà verificato con film.sfv (CRC32)");
    // All three pieces have to be known as covered by the .sfv before the join starts.
    QTRY_COMPARE(hints().size(), 3);

    m_window->child<QAction>(QStringLiteral("Vai1"))->trigger();
    // Nothing waits here, so these checks count on the join and its error box being over when
    // trigger() returns.
    QCOMPARE(m_window->desktop.errorBoxes.size(), 1);
    const QString boxText = m_window->desktop.errorBoxes.constFirst();
    QVERIFY2(boxText.startsWith(QStringLiteral("Il file film.mkv.002 non corrisponde a film.sfv: CRC32 atteso ")),
             qPrintable(boxText));
    QCOMPARE(hints(),
             (QStringList {QStringLiteral("0 Verificato con film.sfv (CRC32)"),
                           QStringLiteral("1 Non corrisponde a film.sfv (CRC32)"), QStringLiteral("2 ") + willVerify}));
}

// Only the set whose entry was clicked moves: its entries in order from
// its first row, the entries that stood among them after them; another set
// out of order stays as it is, and so do the rows past the set.
// Holds promise 12.
void WindowHintsTest::orderingPutsOneSetInOrderInItsRows()
{
    // Two sets cross here: b on rows 0, 2 and 4, a on rows 3 and 5. So b.002 on row 4 is told it
    // stands among the parts of a, while a2.bin on row 3, between parts of b, is told that it is
    // out of order itself.
    m_window->addFiles(files({QStringLiteral("b.003"), QStringLiteral("note.txt"), QStringLiteral("b.001"),
                              QStringLiteral("a2.bin"), QStringLiteral("b.002"), QStringLiteral("a1.bin")}));
    QVERIFY(m_window->showActive());
    QTRY_COMPARE(hints(),
                 (QStringList {QStringLiteral("0 ") + kOutOfOrder, QStringLiteral("1 ") + kAmongOtherSet,
                               QStringLiteral("3 ") + kOutOfOrder, QStringLiteral("4 ") + kAmongOtherSet}));

    // Row 2 is b.001, which has no hint of its own. The menu opens all the same, because the set
    // it belongs to is out of order.
    QMenu *menu = contextMenuAt(2);
    QVERIFY(menu);
    QCOMPARE(menu->actions().size(), 1);
    QAction *order = menu->findChild<QAction *>(QStringLiteral("Mettiinordineleparti1"));
    QVERIFY(order);
    QCOMPARE(order->text(), QStringLiteral("Metti in &ordine le parti"));
    order->trigger();
    // Triggering the action from code does not close the menu as a click would.
    menu->close();

    // Set b takes rows 0 to 2, then note.txt and a2.bin follow in the order they had. a1.bin on
    // row 5 lies past the set and stays. a2.bin has moved from row 3 to 4, and its hint with it.
    QCOMPARE(entries(),
             (QStringList {QStringLiteral("b.001"), QStringLiteral("b.002"), QStringLiteral("b.003"),
                           QStringLiteral("note.txt"), QStringLiteral("a2.bin"), QStringLiteral("a1.bin")}));
    QTRY_COMPARE(hints(), QStringList {QStringLiteral("4 ") + kOutOfOrder});
}

// The entry told it stands among a set offers to put that set in order,
// which takes it out of the set's rows.
void WindowHintsTest::aStrangerOffersToOrderTheSetItStandsAmong()
{
    m_window->addFiles(
        files({QStringLiteral("f.001"), QStringLiteral("f.002"), QStringLiteral("note.txt"), QStringLiteral("f.003")}));
    QVERIFY(m_window->showActive());
    QTRY_COMPARE(hints(), QStringList {QStringLiteral("2 ") + kAmongOtherSet});

    // The clicked entry belongs to no set. The set to put in order is the one around it, f.001 to
    // f.003.
    QMenu *menu = contextMenuAt(2);
    QVERIFY(menu);
    menu->findChild<QAction *>(QStringLiteral("Mettiinordineleparti1"))->trigger();
    menu->close();

    QCOMPARE(entries(),
             (QStringList {QStringLiteral("f.001"), QStringLiteral("f.002"), QStringLiteral("f.003"),
                           QStringLiteral("note.txt")}));
    QTRY_COMPARE(hints(), QStringList());
}

void WindowHintsTest::noOrderingIsOfferedWhereNothingIsOutOfOrder_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("row");

    // note.txt stands after the set, not among it, so the disorder of f is not offered from its
    // row.
    QTest::newRow("an entry of no set") << QStringList {QStringLiteral("f.002"), QStringLiteral("f.001"),
                                                        QStringLiteral("note.txt")}
                                        << 2;
    // The click is on g.1. That the set f above it is out of order must not bring up a menu here.
    QTest::newRow("a set in order, another out of order")
        << QStringList {QStringLiteral("f.002"), QStringLiteral("f.001"), QStringLiteral("g.1"), QStringLiteral("g.2")}
        << 2;
    // A gap is not disorder: no change of rows would bring back part 002.
    QTest::newRow("a set with a part missing, in order")
        << QStringList {QStringLiteral("f.001"), QStringLiteral("f.003")} << 1;
    // The numbers do run backwards here, but volumes are not meant to be joined, so no order is
    // offered for them.
    QTest::newRow("volumes of an archive, out of order")
        << QStringList {QStringLiteral("x.part2.rar"), QStringLiteral("x.part1.rar")} << 0;
    // The counterpart of the logs listed oldest first in the other table: counting up from the
    // file without a number is accepted as well.
    QTest::newRow("rotated logs newest first")
        << QStringList {QStringLiteral("app.log"), QStringLiteral("app.log.1"), QStringLiteral("app.log.2")} << 1;
    QTest::newRow("an entry after a set in order")
        << QStringList {QStringLiteral("f.001"), QStringLiteral("f.002"), QStringLiteral("note.txt")} << 2;
}

// Holds promise 12.
void WindowHintsTest::noOrderingIsOfferedWhereNothingIsOutOfOrder()
{
    QFETCH(QStringList, names);
    QFETCH(int, row);

    m_window->addFiles(files(names));
    QVERIFY(m_window->showActive());
    // No menu may open at all; one with its action greyed out would fail too. The entries are
    // compared afterwards to show that the right click moved nothing.
    QVERIFY(!contextMenuAt(row));
    QCOMPARE(entries(), names);
}

// Makes the main function that runs the tests. The class with Q_OBJECT is declared in this .cpp,
// so its moc output has to be included here, after the class.
QTEST_MAIN(WindowHintsTest)
#include "WindowHintsTest.moc"
