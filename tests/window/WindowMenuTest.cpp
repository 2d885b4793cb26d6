// The menu bar: its menus, their items in order, their captions and the
// shortcuts they show, with Qt's Italian translation loaded as the program
// loads it.

#include "ItalianTranslations.h"
#include "WindowHarness.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QAction>
#include <QCoreApplication>
#include <QKeySequence>
#include <QLibraryInfo>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QTranslator>

#include <algorithm>

class WindowMenuTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void menuBarHoldsTheThreeMenusInOrder();
    void menusHoldTheirItemsInOrder_data();
    void menusHoldTheirItemsInOrder();
    void itemsShowTheirCaptionAndShortcut_data();
    void itemsShowTheirCaptionAndShortcut();
    void shortcutsBelongToTheWholeWindow();
    void noTwoItemsShareAShortcut();

private:
    std::unique_ptr<WindowHarness> m_window;
};

void WindowMenuTest::initTestCase()
{
    WindowHarness::prepareApplication();
    if (!installItalianTranslations(*QCoreApplication::instance()))
        QSKIP("Qt's Italian translation (qtbase_it) is not installed: the key names could not be put to the test");

    // The translation beneath does rename the keys; only the program's own
    // rule keeps them English.
    QTranslator italian;
    QVERIFY(italian.load(QLocale(QLocale::Italian, QLocale::Italy), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
    QCOMPARE_NE(italian.translate("QShortcut", "Del"), QString());
    QCOMPARE_NE(italian.translate("QShortcut", "Del"), QStringLiteral("Del"));
}

void WindowMenuTest::init()
{
    m_window = std::make_unique<WindowHarness>();
}

void WindowMenuTest::cleanup()
{
    m_window.reset();
}

void WindowMenuTest::menuBarHoldsTheThreeMenusInOrder()
{
    const auto *bar = m_window->child<QMenuBar>(QStringLiteral("MainMenu1"));
    QVERIFY(bar);
    QCOMPARE(m_window->form().menuBar(), bar);

    QStringList names;
    QStringList titles;
    for (const QAction *action : bar->actions()) {
        QVERIFY(action->menu());
        names.append(action->menu()->objectName());
        titles.append(action->text());
    }
    QCOMPARE(names,
             QStringList({QStringLiteral("File1"), QStringLiteral("Modifica1"), QStringLiteral("Concatenazione1")}));
    QCOMPARE(titles,
             QStringList({QStringLiteral("&File"), QStringLiteral("&Modifica"), QStringLiteral("C&oncatenazione")}));
}

void WindowMenuTest::menusHoldTheirItemsInOrder_data()
{
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QStringList>("items");

    QTest::newRow("File1") << QStringLiteral("File1")
                           << QStringList {QStringLiteral("Aggiungi1"), QStringLiteral("Salvaconnome1"),
                                           QStringLiteral("Chiudi1")};
    QTest::newRow("Modifica1") << QStringLiteral("Modifica1")
                               << QStringList {QStringLiteral("Elimina1"), QStringLiteral("Eliminatutto1"),
                                               QStringLiteral("Spostasu1"), QStringLiteral("Spostagi1")};
    QTest::newRow("Concatenazione1") << QStringLiteral("Concatenazione1") << QStringList {QStringLiteral("Vai1")};
}

void WindowMenuTest::menusHoldTheirItemsInOrder()
{
    QFETCH(QString, menu);
    QFETCH(QStringList, items);

    const auto *widget = m_window->child<QMenu>(menu);
    QVERIFY(widget);
    QStringList names;
    for (const QAction *action : widget->actions())
        names.append(action->objectName());
    QCOMPARE(names, items);
}

void WindowMenuTest::itemsShowTheirCaptionAndShortcut_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("shortcut");

    QTest::newRow("Aggiungi1") << QStringLiteral("Aggiungi1") << QStringLiteral("&Aggiungi...") << QStringLiteral("F1");
    QTest::newRow("Salvaconnome1") << QStringLiteral("Salvaconnome1") << QStringLiteral("&Salva con nome...")
                                   << QStringLiteral("F2");
    QTest::newRow("Chiudi1") << QStringLiteral("Chiudi1") << QStringLiteral("&Chiudi") << QStringLiteral("F12");
    QTest::newRow("Elimina1") << QStringLiteral("Elimina1") << QStringLiteral("&Elimina") << QStringLiteral("Del");
    QTest::newRow("Eliminatutto1") << QStringLiteral("Eliminatutto1") << QStringLiteral("Elimina &tutto")
                                   << QStringLiteral("Shift+Del");
    QTest::newRow("Spostasu1") << QStringLiteral("Spostasu1") << QStringLiteral("Sposta &su") << QStringLiteral("F7");
    QTest::newRow("Spostagi1") << QStringLiteral("Spostagi1") << QStringLiteral("Sposta &giù") << QStringLiteral("F8");
    QTest::newRow("Vai1") << QStringLiteral("Vai1") << QStringLiteral("&Vai") << QStringLiteral("F5");
}

void WindowMenuTest::itemsShowTheirCaptionAndShortcut()
{
    QFETCH(QString, item);
    QFETCH(QString, caption);
    QFETCH(QString, shortcut);

    const auto *action = m_window->child<QAction>(item);
    QVERIFY(action);
    QCOMPARE(action->text(), caption);
    // What the menu draws beside the caption, and what a screen reader reads.
    QCOMPARE(action->shortcut().toString(QKeySequence::NativeText), shortcut);
    const auto menus = m_window->form().findChildren<QMenu *>();
    const auto holder = std::find_if(menus.cbegin(), menus.cend(),
                                     [action](const QMenu *menu) { return menu->actions().contains(action); });
    QVERIFY(holder != menus.cend());
    QMenu *menu = *holder;
    QAccessibleInterface *menuItem = QAccessible::queryAccessibleInterface(menu);
    QVERIFY(menuItem);
    const int index = static_cast<int>(menu->actions().indexOf(action));
    QVERIFY(index >= 0 && index < menuItem->childCount());
    QCOMPARE(menuItem->child(index)->text(QAccessible::Accelerator), shortcut);
    // One key each, and the same key whichever form of it is asked for.
    QCOMPARE(action->shortcuts().size(), 1);
    QCOMPARE(action->shortcut(), QKeySequence::fromString(shortcut, QKeySequence::PortableText));
}

void WindowMenuTest::shortcutsBelongToTheWholeWindow()
{
    const auto *bar = m_window->child<QMenuBar>(QStringLiteral("MainMenu1"));
    QVERIFY(bar);
    for (const QAction *menuAction : bar->actions()) {
        for (const QAction *item : menuAction->menu()->actions())
            QCOMPARE(item->shortcutContext(), Qt::WindowShortcut);
    }
}

void WindowMenuTest::noTwoItemsShareAShortcut()
{
    QList<QKeySequence> seen;
    const auto actions = m_window->form().findChildren<QAction *>();
    for (const QAction *action : actions) {
        if (action->shortcut().isEmpty())
            continue;
        QVERIFY2(!seen.contains(action->shortcut()), qPrintable(action->objectName()));
        seen.append(action->shortcut());
    }
    QCOMPARE(seen.size(), 8);
}

QTEST_MAIN(WindowMenuTest)
#include "WindowMenuTest.moc"
