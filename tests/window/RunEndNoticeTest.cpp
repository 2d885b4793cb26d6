// The end of a join the person did not see goes out as a desktop
// notification with the box's own text; a join that ends in the active
// window tells nothing more, and with no session bus nothing happens.

#include "Notifier.h"
#include "TestFiles.h"
#include "WindowHarness.h"

#include <QAction>
#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

namespace {

class FakeNotifier final : public Notifier
{
public:
    void notify(const QString &text) override { texts.append(text); }

    QStringList texts;
};

enum class Ending { Success, MissingSource, NoDestination };

} // namespace

Q_DECLARE_METATYPE(Ending)

class RunEndNoticeTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void unseenEndIsNotified_data();
    void unseenEndIsNotified();
    void noSessionBusTellsNothing();

private:
    // Shows the window, then, unless `active`, another one over it.
    [[nodiscard]] bool showWindow(bool active);
    // Fills the list and the destination for `ending`, then presses Vai.
    void join(Ending ending);

    std::unique_ptr<QTemporaryDir> m_folder;
    std::unique_ptr<WindowHarness> m_window;
    FakeNotifier m_notifier;
};

void RunEndNoticeTest::initTestCase()
{
    WindowHarness::prepareApplication();
}

void RunEndNoticeTest::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    m_window = std::make_unique<WindowHarness>();
    m_notifier.texts.clear();
    m_window->form().setNotifier(&m_notifier);
}

void RunEndNoticeTest::cleanup()
{
    m_window.reset();
    m_folder.reset();
}

bool RunEndNoticeTest::showWindow(bool active)
{
    return m_window->showActive() && (active || m_window->putAnotherWindowOver());
}

void RunEndNoticeTest::join(Ending ending)
{
    const QString source = TestFiles::write(m_folder->path(), QStringLiteral("uno.txt"), "uno");
    const QString missing = m_folder->filePath(QStringLiteral("mancante.txt"));
    m_window->addFiles({ending == Ending::MissingSource ? missing : source});
    m_window->form().setDestinationText(
        ending == Ending::NoDestination ? QString() : m_folder->filePath(QStringLiteral("uniti.txt")));
    m_window->child<QAction>(QStringLiteral("Vai1"))->trigger();
}

void RunEndNoticeTest::unseenEndIsNotified_data()
{
    QTest::addColumn<Ending>("ending");
    QTest::addColumn<bool>("active");

    QTest::newRow("success, window behind another") << Ending::Success << false;
    QTest::newRow("source missing, window behind another") << Ending::MissingSource << false;
    QTest::newRow("no destination, window behind another") << Ending::NoDestination << false;
    QTest::newRow("success, window active") << Ending::Success << true;
    QTest::newRow("source missing, window active") << Ending::MissingSource << true;
}

void RunEndNoticeTest::unseenEndIsNotified()
{
    QFETCH(Ending, ending);
    QFETCH(bool, active);

    QVERIFY(showWindow(active));
    join(ending);

    const FakeDesktop &desktop = m_window->desktop;
    const QStringList boxes = ending == Ending::Success ? desktop.messageBoxes : desktop.errorBoxes;
    QCOMPARE(desktop.messageBoxes.size() + desktop.errorBoxes.size(), qsizetype {1});
    if (ending == Ending::Success)
        QCOMPARE(boxes, QStringList {QStringLiteral("Operazione completata")});
    else
        QVERIFY2(boxes.constFirst().endsWith(QLatin1Char('.')), qPrintable(boxes.constFirst()));
    QCOMPARE(m_notifier.texts, active ? QStringList() : boxes);
}

void RunEndNoticeTest::noSessionBusTellsNothing()
{
    // The window's own notifier, with the session bus pointing nowhere (the
    // test's environment).
    m_window->form().setNotifier(nullptr);
    QVERIFY(showWindow(false));
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));

    join(Ending::Success);

    QCOMPARE(m_window->desktop.messageBoxes, QStringList {QStringLiteral("Operazione completata")});
    QTest::qWait(0);
}

QTEST_MAIN(RunEndNoticeTest)
#include "RunEndNoticeTest.moc"
