// The command guard: whatever a command throws ends in one error box, with
// the text the box is meant to show, and never escapes into the event loop.

#include "CommandGuard.h"
#include "Exception.h"
#include "FakeDesktop.h"

#include <QTest>

#include <new>
#include <stdexcept>

namespace {

enum class Thrown { Nothing, OurException, StdException, OutOfMemory, SomethingElse };

// A desktop whose error box fails, as a box that can't be shown would.
class FailingDesktop final : public Desktop
{
public:
    void beep() override { }
    void messageBox(const QString &) override { }
    void errorBox(const QString &) override
    {
        ++attempts;
        throw std::runtime_error("no screen for the box");
    }
    std::optional<QStringList> chooseFilesToOpen(const FileDialogSettings &) override { return std::nullopt; }
    std::optional<QString> chooseFileToSave(const FileDialogSettings &) override { return std::nullopt; }

    int attempts = 0;
};

} // namespace

Q_DECLARE_METATYPE(Thrown)

class CommandGuardTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void showsWhatTheCommandThrew_data();
    void showsWhatTheCommandThrew();
    void failingErrorBoxDoesNotEscape();
};

void CommandGuardTest::showsWhatTheCommandThrew_data()
{
    QTest::addColumn<Thrown>("thrown");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("shown");

    const auto exception = [](const char *name, const QString &message, const QString &shown) {
        QTest::newRow(name) << Thrown::OurException << message << QStringList {shown};
    };
    exception("letter last gets a full stop", QStringLiteral("abc"), QStringLiteral("abc."));
    exception("path ending in blank stays", QStringLiteral("path ending in blank "),
              QStringLiteral("path ending in blank "));
    exception("hyphen last stays", QStringLiteral("x-"), QStringLiteral("x-"));
    exception("parenthesis last stays", QStringLiteral("x)"), QStringLiteral("x)"));
    exception("comma last stays", QStringLiteral("x,"), QStringLiteral("x,"));
    exception("full stop last stays", QStringLiteral("x."), QStringLiteral("x."));
    exception("slash last, just after the full stop, gets one", QStringLiteral("x/"), QStringLiteral("x/."));
    exception("digit last gets a full stop", QStringLiteral("file 3"), QStringLiteral("file 3."));
    exception("list index message ending in a parenthesis stays", QStringLiteral("List index out of bounds (3)"),
              QStringLiteral("List index out of bounds (3)"));
    exception("empty message stays empty", QString(), QString());
    exception("accented letter last gets a full stop", QStringLiteral("è"), QStringLiteral("è."));
    exception("path with a dot inside", QStringLiteral("Cannot open file a.txt"),
              QStringLiteral("Cannot open file a.txt."));
    exception("colon and blank last stays",
              QStringLiteral("Il file di destinazione è anche uno dei file da concatenare: "),
              QStringLiteral("Il file di destinazione è anche uno dei file da concatenare: "));

    QTest::newRow("standard exception, its text as UTF-8")
        << Thrown::StdException << QStringLiteral("disco pieno, perché")
        << QStringList {QStringLiteral("disco pieno, perché.")};
    QTest::newRow("standard exception ending in a full stop")
        << Thrown::StdException << QStringLiteral("done.") << QStringList {QStringLiteral("done.")};
    QTest::newRow("out of memory") << Thrown::OutOfMemory << QString()
                                   << QStringList {QStringLiteral("Out of memory.")};
    QTest::newRow("something that is no exception")
        << Thrown::SomethingElse << QString() << QStringList {QStringLiteral("Errore inatteso.")};
    QTest::newRow("nothing thrown, no box") << Thrown::Nothing << QString() << QStringList();
}

void CommandGuardTest::showsWhatTheCommandThrew()
{
    QFETCH(Thrown, thrown);
    QFETCH(QString, message);
    QFETCH(QStringList, shown);

    FakeDesktop desktop;
    int runs = 0;
    runGuarded(desktop, [&] {
        ++runs;
        switch (thrown) {
        case Thrown::Nothing:
            return;
        case Thrown::OurException:
            throw Exception(message);
        case Thrown::StdException:
            throw std::runtime_error(message.toStdString());
        case Thrown::OutOfMemory:
            throw std::bad_alloc();
        case Thrown::SomethingElse:
            throw 42;
        }
    });

    QCOMPARE(runs, 1);
    QCOMPARE(desktop.errorBoxes, shown);
    QVERIFY(desktop.messageBoxes.isEmpty());
    QCOMPARE(desktop.beeps, 0);
}

void CommandGuardTest::failingErrorBoxDoesNotEscape()
{
    FailingDesktop desktop;
    bool ran = false;
    // runGuarded is noexcept: anything escaping would end the program here.
    runGuarded(desktop, [&] {
        ran = true;
        throw Exception(QStringLiteral("Cannot open file a.txt"));
    });
    QVERIFY(ran);
    QCOMPARE(desktop.attempts, 1);
}

QTEST_GUILESS_MAIN(CommandGuardTest)

#include "CommandGuardTest.moc"
