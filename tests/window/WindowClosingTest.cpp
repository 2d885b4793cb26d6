// Every way of closing the window closes it at once, asking nothing, with
// or without files in the list.

#include "EventCounter.h"
#include "WindowHarness.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTest>

namespace {

// Each value picks one branch of the switch in everyWayClosesTheWindow, so a new way needs a case
// there as well as its rows in the data function.
enum class Way { Button, MenuItem, Key, SystemMenu };

} // namespace

// Lets addColumn and QFETCH carry a Way through Qt's meta-type system. The macro has to stand at
// global scope, outside the namespace above.
Q_DECLARE_METATYPE(Way)

class WindowClosingTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void everyWayClosesTheWindow_data();
    void everyWayClosesTheWindow();

private:
    std::unique_ptr<WindowHarness> m_window;
};

void WindowClosingTest::initTestCase()
{
    WindowHarness::prepareApplication();
}

void WindowClosingTest::init()
{
    // Runs before each data row, so a window closed by one row is never handed to the next.
    m_window = std::make_unique<WindowHarness>();
}

void WindowClosingTest::cleanup()
{
    m_window.reset();
}

void WindowClosingTest::everyWayClosesTheWindow_data()
{
    QTest::addColumn<Way>("way");
    QTest::addColumn<bool>("withFiles");

    QTest::newRow("Chiudi button, empty list") << Way::Button << false;
    QTest::newRow("Chiudi button, files in the list") << Way::Button << true;
    QTest::newRow("Chiudi1 menu item, empty list") << Way::MenuItem << false;
    QTest::newRow("Chiudi1 menu item, files in the list") << Way::MenuItem << true;
    QTest::newRow("F12, empty list") << Way::Key << false;
    QTest::newRow("F12, files in the list") << Way::Key << true;
    QTest::newRow("system menu, empty list") << Way::SystemMenu << false;
    QTest::newRow("system menu, files in the list") << Way::SystemMenu << true;
}

void WindowClosingTest::everyWayClosesTheWindow()
{
    QFETCH(Way, way);
    QFETCH(bool, withFiles);

    TForm1 &form = m_window->form();
    if (withFiles)
        m_window->addFiles({QStringLiteral("uno.txt"), QStringLiteral("due.txt")});
    // The F12 row leans on this: QApplication::focusWidget() is null while no window of the
    // program is active.
    QVERIFY(m_window->showActive());
    // Installed just before the action, so that the count of 1 below covers that action alone and
    // a way that asked twice to close would fail.
    EventCounter closeRequests(&form, QEvent::Close);

    switch (way) {
    case Way::Button: {
        auto *button = m_window->child<QPushButton>(QStringLiteral("Chiudi"));
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
        break;
    }
    case Way::MenuItem: {
        auto *item = m_window->child<QAction>(QStringLiteral("Chiudi1"));
        QVERIFY(item);
        item->trigger();
        break;
    }
    case Way::Key:
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F12);
        break;
    case Way::SystemMenu:
        // What the window manager's close asks of the window.
        QVERIFY(form.close());
        break;
    }

    QTRY_VERIFY(!form.isVisible());
    QCOMPARE(closeRequests.count(), 1);
    QCOMPARE(m_window->desktop.errorBoxes, QStringList());
    QCOMPARE(m_window->desktop.messageBoxes, QStringList());
    // With files, the one open dialog expected is the one that adding them went through; a second
    // would have come from closing.
    QCOMPARE(m_window->desktop.openSettings.size(), qsizetype {withFiles ? 1 : 0});
    QCOMPARE(m_window->desktop.saveSettings.size(), qsizetype {0});
}

QTEST_MAIN(WindowClosingTest)
#include "WindowClosingTest.moc"
