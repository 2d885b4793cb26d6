// The window as it comes up: what is empty, what is available, where the
// focus is, and what the reset does to the controls that depend on the list.

#include "TGauge.h"
#include "TListBox.h"
#include "TStatusBar.h"
#include "WindowHarness.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

namespace {

// The order matters: the reset test compares it with the order in which the controls are disabled.
// The other tests that use the list just go through the names.
const QStringList kDependentControlNames = {
    QStringLiteral("Elimina"),      QStringLiteral("EliminaTutto"), QStringLiteral("Su"),  QStringLiteral("Giu"),
    QStringLiteral("Destinazione"), QStringLiteral("Sfoglia"),      QStringLiteral("Vai"),
};

// Writes down, in order, every control whose availability changes.
class EnabledChangeRecorder final : public QObject
{
public:
    // Object names in the order the events came. A control that changed twice stands here twice,
    // so a comparison with the whole list also catches repeats.
    QStringList changes;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Qt sends this event when the state really changes; setting a control to the state it
        // already has leaves no entry.
        if (event->type() == QEvent::EnabledChange)
            changes.append(watched->objectName());
        // The base class returns false, so the control still gets the event and is redrawn as
        // usual.
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

// Each test looks at a window of its own, built by init() and destroyed by cleanup(). The tests
// either read its state as it came up, or call FormCreate() once more on purpose to see what the
// reset changes and what it leaves.
class WindowStartTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void listDestinationAndStatusAreEmpty();
    void gaugesShowNothingDone_data();
    void gaugesShowNothingDone();
    void onlyAddAndCloseButtonsAreAvailable();
    void dependentControlsAreUnavailable_data();
    void dependentControlsAreUnavailable();
    void everyMenuItemIsAvailable();
    void focusIsOnAddButton();
    void resetDisablesDependentControlsInOrder();
    void resetLeavesListAndMenuAlone();
    void joinWithoutFilesTellsWhy_data();
    void joinWithoutFilesTellsWhy();

private:
    std::unique_ptr<WindowHarness> m_window;
};

void WindowStartTest::initTestCase()
{
    WindowHarness::prepareApplication();
}

void WindowStartTest::init()
{
    // Qt Test calls init() before each test function, and before each data row of one, so no list,
    // destination or recorded message box is carried from one to the next.
    m_window = std::make_unique<WindowHarness>();
}

void WindowStartTest::cleanup()
{
    // This runs after a failed test too, so the old window is gone before the next one is built.
    m_window.reset();
}

void WindowStartTest::listDestinationAndStatusAreEmpty()
{
    const auto *list = m_window->child<TListBox>(QStringLiteral("ListaFiles"));
    const auto *destination = m_window->child<QLineEdit>(QStringLiteral("Destinazione"));
    const auto *status = m_window->child<TStatusBar>(QStringLiteral("BarraStato"));
    // QVERIFY leaves the function when it fails, so the lines after it can use the pointers
    // without a check.
    QVERIFY(list && destination && status);

    QCOMPARE(list->count(), 0);
    QCOMPARE(destination->text(), QString());
    QCOMPARE(status->simpleText(), QString());
}

void WindowStartTest::gaugesShowNothingDone_data()
{
    QTest::addColumn<QString>("gauge");
    QTest::newRow("current file") << QStringLiteral("Progressione");
    QTest::newRow("total") << QStringLiteral("ProgressioneTotale");
}

void WindowStartTest::gaugesShowNothingDone()
{
    QFETCH(QString, gauge);
    const auto *widget = m_window->child<TGauge>(gauge);
    QVERIFY(widget);
    QCOMPARE(widget->text(), QStringLiteral("0%"));
    // The text holds whole percentages, so a small progress could still read 0%; comparing the
    // value itself rules that out.
    QCOMPARE(widget->progress(), widget->minValue());
}

void WindowStartTest::onlyAddAndCloseButtonsAreAvailable()
{
    QStringList available;
    QStringList unavailable;
    const auto buttons = m_window->form().findChildren<QPushButton *>();
    for (const QPushButton *button : buttons)
        (button->isEnabled() ? available : unavailable).append(button->objectName());
    // findChildren() follows the object tree, whose order is no concern of this test. Sorting both
    // lists makes the comparison depend on the names alone.
    available.sort();
    unavailable.sort();

    QCOMPARE(available, QStringList({QStringLiteral("Aggiungi"), QStringLiteral("Chiudi")}));
    // Six names, against seven in kDependentControlNames: Destinazione is a line edit, which a
    // search for push buttons doesn't find. dependentControlsAreUnavailable() covers it.
    QCOMPARE(unavailable,
             QStringList({QStringLiteral("Elimina"), QStringLiteral("EliminaTutto"), QStringLiteral("Giu"),
                          QStringLiteral("Sfoglia"), QStringLiteral("Su"), QStringLiteral("Vai")}));
}

void WindowStartTest::dependentControlsAreUnavailable_data()
{
    QTest::addColumn<QString>("control");
    for (const QString &name : kDependentControlNames)
        QTest::newRow(qPrintable(name)) << name;
}

void WindowStartTest::dependentControlsAreUnavailable()
{
    QFETCH(QString, control);
    // The state is read once the window is up, so whatever showing it does to the controls is part
    // of the check.
    QVERIFY(m_window->showActive());
    const QWidget *widget = m_window->child(control);
    QVERIFY(widget);
    QVERIFY(!widget->isEnabled());
}

void WindowStartTest::everyMenuItemIsAvailable()
{
    const auto *bar = m_window->child<QMenuBar>(QStringLiteral("MainMenu1"));
    QVERIFY(bar);
    int items = 0;
    for (const QAction *menuAction : bar->actions()) {
        QVERIFY2(menuAction->isEnabled(), qPrintable(menuAction->text()));
        // Every entry of the bar must open a menu; the loop below goes through that menu and needs
        // it not to be null.
        QVERIFY(menuAction->menu());
        for (const QAction *item : menuAction->menu()->actions()) {
            QVERIFY2(item->isEnabled(), qPrintable(item->objectName()));
            ++items;
        }
    }
    // Without the count, a menu bar with no entries would pass, as the loops would check nothing.
    QCOMPARE(items, 8);
}

void WindowStartTest::focusIsOnAddButton()
{
    QVERIFY(m_window->showActive());
    QWidget *add = m_window->child(QStringLiteral("Aggiungi"));
    QVERIFY(add);
    // Focus can arrive some time after the window is shown, so the comparison is repeated while
    // events are processed, until it holds or times out.
    QTRY_COMPARE(QApplication::focusWidget(), add);
}

void WindowStartTest::resetDisablesDependentControlsInOrder()
{
    EnabledChangeRecorder recorder;
    for (const QString &name : kDependentControlNames) {
        QWidget *widget = m_window->child(name);
        QVERIFY2(widget, qPrintable(name));
        // The controls start out disabled, and disabling them again would send no event. Each is
        // enabled first, and the recorder is installed after that, so that its list holds the
        // reset's changes and not these.
        widget->setEnabled(true);
        widget->installEventFilter(&recorder);
    }

    m_window->form().FormCreate();

    // Equal lists mean that each control was disabled, once, and in this order.
    QCOMPARE(recorder.changes, kDependentControlNames);
    for (const QString &name : kDependentControlNames)
        QVERIFY2(!m_window->child(name)->isEnabled(), qPrintable(name));
}

void WindowStartTest::resetLeavesListAndMenuAlone()
{
    // Two files and a destination give the reset something to lose: with an empty window the
    // checks below could not tell keeping from clearing.
    m_window->addFiles({QStringLiteral("uno.txt"), QStringLiteral("due.txt")});
    m_window->form().setDestinationText(QStringLiteral("tre.txt"));

    m_window->form().FormCreate();

    const auto *list = m_window->child<TListBox>(QStringLiteral("ListaFiles"));
    QVERIFY(list);
    QCOMPARE(list->count(), 2);
    QVERIFY(list->isEnabled());
    QCOMPARE(m_window->form().destinationText(), QStringLiteral("tre.txt"));
    QVERIFY(m_window->child(QStringLiteral("Aggiungi"))->isEnabled());
    QVERIFY(m_window->child(QStringLiteral("Chiudi"))->isEnabled());
    // The search goes down the whole object tree, so it takes in the actions inside the menus as
    // well as those directly under the form.
    const auto actions = m_window->form().findChildren<QAction *>();
    for (const QAction *action : actions)
        QVERIFY2(action->isEnabled(), qPrintable(action->objectName()));
}

void WindowStartTest::joinWithoutFilesTellsWhy_data()
{
    QTest::addColumn<bool>("byKey");
    QTest::newRow("F5 key") << true;
    QTest::newRow("Vai1 menu item") << false;
}

// With an empty list the Vai button is disabled, but the key and the menu item still work, so a
// join can be asked for with nothing to join. Both ways must end in the same single error box.
void WindowStartTest::joinWithoutFilesTellsWhy()
{
    QFETCH(bool, byKey);
    QVERIFY(m_window->showActive());
    if (byKey) {
        // The key is sent to the widget that has the focus, as a real key press would be, so the
        // test also shows that F5 works from there. There is a focus widget because the window was
        // made active first.
        QWidget *focused = QApplication::focusWidget();
        QVERIFY(focused);
        QTest::keyClick(focused, Qt::Key_F5);
    } else {
        auto *vai = m_window->child<QAction>(QStringLiteral("Vai1"));
        QVERIFY(vai);
        // trigger() does nothing on a disabled action, so the error box expected below also
        // depends on the menu item being enabled.
        vai->trigger();
    }

    // Whole lists are compared, so a second error box, or a closing message after the first, would
    // fail the test.
    QCOMPARE(m_window->desktop.errorBoxes, QStringList {QStringLiteral("Devi inserire dei file da concatenare.")});
    QCOMPARE(m_window->desktop.messageBoxes, QStringList());
    QCOMPARE(m_window->child<TGauge>(QStringLiteral("ProgressioneTotale"))->text(), QStringLiteral("0%"));
    QCOMPARE(m_window->child<TStatusBar>(QStringLiteral("BarraStato"))->simpleText(), QString());
    QVERIFY(m_window->form().isVisible());
}

QTEST_MAIN(WindowStartTest)
#include "WindowStartTest.moc"
