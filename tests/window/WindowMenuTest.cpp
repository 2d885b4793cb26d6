// The menu as a person meets it, with Qt's Italian translation loaded as
// the program loads it: Alt and the menu's letter open it; the opened menu
// shows each item's caption and shortcut, every item available; the
// underlined letter of an item runs its command.

#include "ItalianTranslations.h"
#include "TListBox.h"
#include "TStatusBar.h"
#include "WindowHarness.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTranslator>

namespace {

// With due in the middle, the one selected file can move up as well as down.
const QStringList kThreeFiles
    = {QStringLiteral("/dati/uno.txt"), QStringLiteral("/dati/due.txt"), QStringLiteral("/dati/tre.txt")};
const QString kAdded = QStringLiteral("Ho aggiunto uno o più file");

// What a person reads of an opened menu: each item's caption (its "&"
// shown as an underline) and the shortcut beside it, and whether the item
// is unavailable.
QStringList shownItems(QMenu *menu)
{
    QStringList items;
    QAccessibleInterface *shown = QAccessible::queryAccessibleInterface(menu);
    // The text in place of the items makes the comparison in the test fail with a readable reason
    // instead of following a null pointer.
    if (!shown)
        return {QStringLiteral("(not accessible)")};
    for (int i = 0; i < shown->childCount(); ++i) {
        const QAccessibleInterface *item = shown->child(i);
        // An item reads "Elimina", a tab, "Del". The mark for an unavailable item is added to the
        // same string, so a disabled item breaks the comparison without a check of its own.
        items.append(item->text(QAccessible::Name) + QLatin1Char('\t') + item->text(QAccessible::Accelerator)
                     + (item->state().disabled ? QStringLiteral(" (unavailable)") : QString()));
    }
    return items;
}

} // namespace

// Drives the window by keyboard and reads the result back in two ways: the menus through their
// accessible interfaces, and the effect of a command through windowState(). The tests show the
// window active before they use a menu, because openMenu() needs a widget with the focus.
class WindowMenuTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void menuBarShowsTheThreeMenus();
    void openedMenuShowsItsItems_data();
    void openedMenuShowsItsItems();
    void itemLetterRunsItsCommand_data();
    void itemLetterRunsItsCommand();

private:
    // Alt and the menu's letter, on whatever has the focus; the menu that
    // opened, or nullptr.
    QMenu *openMenu(Qt::Key letter);
    // What the commands can change, file names without their folder.
    QStringList windowState() const;

    std::unique_ptr<WindowHarness> m_window;
};

void WindowMenuTest::initTestCase()
{
    WindowHarness::prepareApplication();
    // A skip in initTestCase() skips the whole class, so without the translation the tests count
    // as skipped, not as passed.
    if (!installItalianTranslations(*QCoreApplication::instance()))
        QSKIP("Qt's Italian translation (qtbase_it) is not installed: the key names could not be put to the test");

    // The translation beneath does rename the keys; only the program's own
    // rule keeps them English.
    QTranslator italian;
    // This translator is loaded but not installed, so asking it directly gives Qt's own Italian
    // text, whatever the application's translators answer.
    QVERIFY(italian.load(QLocale(QLocale::Italian, QLocale::Italy), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
    // An empty answer would mean that the translation has no entry for this key, and the next
    // comparison would then pass without proving anything.
    QCOMPARE_NE(italian.translate("QShortcut", "Del"), QString());
    // If the Italian text were "Del" as well, the later check for "Elimina" with "Del" would hold
    // even with no rule to keep the key names English.
    QCOMPARE_NE(italian.translate("QShortcut", "Del"), QStringLiteral("Del"));
}

void WindowMenuTest::init()
{
    m_window = std::make_unique<WindowHarness>();
}

void WindowMenuTest::cleanup()
{
    // Destroys the window after each data row, so entries, error boxes and unused dialog answers
    // do not carry over.
    m_window.reset();
}

void WindowMenuTest::menuBarShowsTheThreeMenus()
{
    QVERIFY(m_window->showActive());
    const auto *bar = m_window->form().menuBar();
    QVERIFY(bar);
    // The query takes a pointer to a non-const object, hence the cast; the test only reads through
    // the interface.
    QAccessibleInterface *shown = QAccessible::queryAccessibleInterface(const_cast<QMenuBar *>(bar));
    QVERIFY(shown);
    // The letter as the caption writes it: Qt reads "C&oncatenazione" as Alt+o.
    QStringList titles;
    for (int i = 0; i < shown->childCount(); ++i)
        titles.append(shown->child(i)->text(QAccessible::Name) + QLatin1Char('\t')
                      + shown->child(i)->text(QAccessible::Accelerator));
    // Comparing whole lists checks the number and order of the menus along with their captions and
    // letters.
    QCOMPARE(titles,
             QStringList({QStringLiteral("File\tAlt+F"), QStringLiteral("Modifica\tAlt+M"),
                          QStringLiteral("Concatenazione\tAlt+o")}));
}

QMenu *WindowMenuTest::openMenu(Qt::Key letter)
{
    // Null while no widget of the application has the focus, so a caller has to show the window
    // active first.
    QWidget *focus = QApplication::focusWidget();
    if (!focus)
        return nullptr;
    QTest::keyClick(focus, letter, Qt::AltModifier);
    // Waits for a popup that really is a QMenu, and gives up with nullptr after the default
    // timeout, so a menu that fails to open becomes a failed QVERIFY in the caller.
    if (!QTest::qWaitFor([] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()) != nullptr; }))
        return nullptr;
    return qobject_cast<QMenu *>(QApplication::activePopupWidget());
}

void WindowMenuTest::openedMenuShowsItsItems_data()
{
    QTest::addColumn<Qt::Key>("letter");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("items");

    // The title column keeps the "&" because it is compared with QMenu::title(), while the items
    // are compared as the accessible names show them.
    QTest::newRow("Alt+F: File") << Qt::Key_F << QStringLiteral("&File")
                                 << QStringList {QStringLiteral("Aggiungi...\tF1"),
                                                 QStringLiteral("Salva con nome...\tF2"),
                                                 QStringLiteral("Chiudi\tF12")};
    QTest::newRow("Alt+M: Modifica") << Qt::Key_M << QStringLiteral("&Modifica")
                                     << QStringList {QStringLiteral("Elimina\tDel"),
                                                     QStringLiteral("Elimina tutto\tShift+Del"),
                                                     QStringLiteral("Sposta su\tF7"), QStringLiteral("Sposta giù\tF8")};
    // The "&" stands before the o, so the menu answers to Alt+O and not to Alt+C.
    QTest::newRow("Alt+O: Concatenazione")
        << Qt::Key_O << QStringLiteral("C&oncatenazione") << QStringList {QStringLiteral("Vai\tF5")};
}

void WindowMenuTest::openedMenuShowsItsItems()
{
    QFETCH(Qt::Key, letter);
    QFETCH(QString, title);
    QFETCH(QStringList, items);

    // At start: no menu item is ever unavailable, even while its button is.
    QVERIFY(m_window->showActive());
    QMenu *menu = openMenu(letter);
    QVERIFY(menu);
    // Shows that the letter opened the menu it belongs to, before the items are compared.
    QCOMPARE(menu->title(), title);
    QVERIFY(menu->isVisible());
    QCOMPARE(shownItems(menu), items);
    // Closes the menu so that cleanup() does not destroy the window with a popup still open.
    QTest::keyClick(menu, Qt::Key_Escape);
    QTRY_VERIFY(!menu->isVisible());
}

QStringList WindowMenuTest::windowState() const
{
    TForm1 &form = m_window->form();
    QStringList entries;
    // Entries are cut to the file name, "/dati/uno.txt" to "uno.txt"; the destination below keeps
    // its folder.
    for (int i = 0; i < form.entryCount(); ++i)
        entries.append(QFileInfo(form.entry(i)).fileName());
    // Each string carries a label, so one comparison covers what the command should change and
    // what it should leave alone, and a failure names the part that differs.
    return {
        QStringLiteral("entries: ") + entries.join(QLatin1Char(' ')),
        QStringLiteral("destination: ") + form.destinationText(),
        QStringLiteral("status: ") + m_window->child<TStatusBar>(QStringLiteral("BarraStato"))->simpleText(),
        QStringLiteral("error boxes: ") + m_window->desktop.errorBoxes.join(QLatin1Char('|')),
        QStringLiteral("window shown: %1").arg(form.isVisible() ? QStringLiteral("yes") : QStringLiteral("no")),
    };
}

void WindowMenuTest::itemLetterRunsItsCommand_data()
{
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<Qt::Key>("menuLetter");
    QTest::addColumn<Qt::Key>("itemLetter");
    QTest::addColumn<QStringList>("state");

    // "loaded": after one Aggiungi of uno, due, tre, with due selected.
    QTest::newRow("File, A: Aggiungi... adds the file chosen")
        << false << Qt::Key_F << Qt::Key_A
        << QStringList {QStringLiteral("entries: nuovo.txt"), QStringLiteral("destination: "),
                        QStringLiteral("status: Ho aggiunto uno o più file"), QStringLiteral("error boxes: "),
                        QStringLiteral("window shown: yes")};
    // The destination is the path given as the save answer; the list stays empty.
    QTest::newRow("File, S: Salva con nome... fills in the destination")
        << false << Qt::Key_F << Qt::Key_S
        << QStringList {QStringLiteral("entries: "), QStringLiteral("destination: /dati/uniti.txt"),
                        QStringLiteral("status: Ho scelto il file di destinazione"), QStringLiteral("error boxes: "),
                        QStringLiteral("window shown: yes")};
    // The closed window can still be read, so its empty fields are compared along with "window
    // shown: no".
    QTest::newRow("File, C: Chiudi closes the window")
        << false << Qt::Key_F << Qt::Key_C
        << QStringList {QStringLiteral("entries: "), QStringLiteral("destination: "), QStringLiteral("status: "),
                        QStringLiteral("error boxes: "), QStringLiteral("window shown: no")};
    // The deleted file is due, at row 1, which leaves uno and tre.
    QTest::newRow("Modifica, E: Elimina deletes the selected file")
        << true << Qt::Key_M << Qt::Key_E
        << QStringList {QStringLiteral("entries: uno.txt tre.txt"), QStringLiteral("destination: "),
                        QStringLiteral("status: Ho eliminato uno o più file"), QStringLiteral("error boxes: "),
                        QStringLiteral("window shown: yes")};
    QTest::newRow("Modifica, T: Elimina tutto empties the list")
        << true << Qt::Key_M << Qt::Key_T
        << QStringList {QStringLiteral("entries: "), QStringLiteral("destination: "),
                        QStringLiteral("status: Ho eliminato tutti i file"), QStringLiteral("error boxes: "),
                        QStringLiteral("window shown: yes")};
    // due goes from row 1 to row 0. Moving writes no status of its own, so the text from adding
    // the files is still there.
    QTest::newRow("Modifica, S: Sposta su moves the selected file up")
        << true << Qt::Key_M << Qt::Key_S
        << QStringList {QStringLiteral("entries: due.txt uno.txt tre.txt"), QStringLiteral("destination: "),
                        QStringLiteral("status: Ho aggiunto uno o più file"), QStringLiteral("error boxes: "),
                        QStringLiteral("window shown: yes")};
    // The same start as for Sposta su, with due going from row 1 to row 2.
    QTest::newRow("Modifica, G: Sposta giù moves the selected file down")
        << true << Qt::Key_M << Qt::Key_G
        << QStringList {QStringLiteral("entries: uno.txt tre.txt due.txt"), QStringLiteral("destination: "),
                        QStringLiteral("status: Ho aggiunto uno o più file"), QStringLiteral("error boxes: "),
                        QStringLiteral("window shown: yes")};
    // Exactly one error box is expected; a second one would show up after a "|" in the same
    // string.
    QTest::newRow("Concatenazione, V: Vai with no files")
        << false << Qt::Key_O << Qt::Key_V
        << QStringList {QStringLiteral("entries: "), QStringLiteral("destination: "), QStringLiteral("status: "),
                        QStringLiteral("error boxes: Devi inserire dei file da concatenare."),
                        QStringLiteral("window shown: yes")};
}

void WindowMenuTest::itemLetterRunsItsCommand()
{
    QFETCH(bool, loaded);
    QFETCH(Qt::Key, menuLetter);
    QFETCH(Qt::Key, itemLetter);
    QFETCH(QStringList, state);

    if (loaded) {
        m_window->addFiles(kThreeFiles);
        // Row 1 is due, the file that the commands of the Modifica menu then work on.
        m_window->child<TListBox>(QStringLiteral("ListaFiles"))->setCurrentRow(1);
    }
    // One answer, itself a list with one file. Both answers are set for each row, though only
    // Aggiungi and Salva con nome are expected to use them.
    m_window->desktop.openAnswers = {QStringList {QStringLiteral("/dati/nuovo.txt")}};
    m_window->desktop.saveAnswers = {QStringLiteral("/dati/uniti.txt")};
    QVERIFY(m_window->showActive());
    QMenu *menu = openMenu(menuLetter);
    QVERIFY(menu);

    // The item's letter goes to the open menu without Alt, which was needed only to open it.
    QTest::keyClick(menu, itemLetter);

    QTRY_VERIFY(!menu->isVisible());
    // Retries until the state matches, so a command that finishes after the menu has closed still
    // passes.
    QTRY_COMPARE(windowState(), state);
}

QTEST_MAIN(WindowMenuTest)
#include "WindowMenuTest.moc"
