// The end of a join the person did not see goes out as a desktop
// notification with the box's own text, a success naming the file made; a
// join that ends in the active window tells nothing more, an end left untold
// is not told by a later box, and with no session bus nothing happens.

#include "RunEndNotice.h"
#include "Notifier.h"
#include "TestFiles.h"
#include "WindowHarness.h"

#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QLoggingCategory>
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

// The debug messages of the notifications' category, while it lives.
class NotificationLog final
{
public:
    NotificationLog()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("grelisto.notifications.debug=true"));
        s_messages = &messages;
        m_previous = qInstallMessageHandler(&NotificationLog::keep);
    }
    ~NotificationLog()
    {
        qInstallMessageHandler(m_previous);
        s_messages = nullptr;
        QLoggingCategory::setFilterRules(QString());
    }
    NotificationLog(const NotificationLog &) = delete;
    NotificationLog &operator=(const NotificationLog &) = delete;

    QStringList messages;

private:
    static void keep(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (s_messages && type == QtDebugMsg && context.category
            && qstrcmp(context.category, "grelisto.notifications") == 0)
            s_messages->append(message);
    }

    static inline QStringList *s_messages = nullptr;
    QtMessageHandler m_previous = nullptr;
};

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
    void untoldEndGoesWithItsCommand();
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
    // A success names the file it made; a failure tells its box's text.
    const QStringList told
        = ending == Ending::Success ? QStringList {QStringLiteral("Operazione completata: uniti.txt")} : boxes;
    QCOMPARE(m_notifier.texts, active ? QStringList() : told);
}

void RunEndNoticeTest::untoldEndGoesWithItsCommand()
{
    // A run that ended unseen but told nothing more, as a run that ends
    // without a box would; a box of the next command, then, is not its end.
    QWidget window;
    RunEndNotice notice(window);
    notice.setNotifier(&m_notifier);
    notice.setDestination(m_folder->filePath(QStringLiteral("uniti.txt")));
    notice.runEnded();
    notice.commandOver();
    notice.boxShown(QStringLiteral("Devi indicare il nome del file di destinazione."));
    notice.successShown(QStringLiteral("Operazione completata"));
    QCOMPARE(m_notifier.texts, QStringList());
}

void RunEndNoticeTest::noSessionBusTellsNothing()
{
    // The window's own notifier, with the session bus pointing nowhere (the
    // test's environment): a bus there would take what it sends.
    QVERIFY2(!QDBusConnection::sessionBus().isConnected(), "a session bus answers where none should");
    m_window->form().setNotifier(nullptr);
    QVERIFY(showWindow(false));
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    const NotificationLog log;

    join(Ending::Success);

    QCOMPARE(m_window->desktop.messageBoxes, QStringList {QStringLiteral("Operazione completata")});
    // The notifier was told, found no bus, and sent nothing: a call made on
    // the missing bus would come back as a failure to show it.
    QTest::qWait(0);
    QCOMPARE(log.messages.size(), qsizetype {1});
    QVERIFY2(log.messages.constFirst().startsWith(QStringLiteral("no session bus")),
             qPrintable(log.messages.constFirst()));
}

QTEST_MAIN(RunEndNoticeTest)
#include "RunEndNoticeTest.moc"
