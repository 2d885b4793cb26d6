// The command guard: whatever a command throws ends in one error box, with
// the text the box is meant to show, and never escapes into the event loop.

#include "CommandGuard.h"
#include "Exception.h"
#include "FakeDesktop.h"

#include <QTest>

#include <new>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace {

// Runs commands that throw in different ways through runGuarded and looks at what reaches the
// desktop. Thrown is the table's way of naming what the command should throw; the test's lambda
// turns it into a real throw, and FakeDesktop records the boxes shown. FailingDesktop covers the
// case where showing the error box throws as well.
enum class Thrown { Nothing, OurException, StdException, OutOfMemory, SomethingElse };

// A desktop whose error box fails, as a box that can't be shown would.
class FailingDesktop final : public Desktop
{
public:
    void beep() override { }
    void messageBox(const QString &) override { }
    void errorBox(const QString &) override
    {
        // Counted before the throw, so the attempt is on record although the box fails.
        ++attempts;
        throw std::runtime_error("no screen for the box");
    }
    std::optional<QStringList> chooseFilesToOpen(const FileDialogSettings &) override { return std::nullopt; }
    std::optional<QString> chooseFileToSave(const FileDialogSettings &) override { return std::nullopt; }

    int attempts = 0;
};

} // namespace

// Makes Thrown known to Qt's meta-type system for use in a data column. The macro specialises a Qt
// template, so it stands outside the unnamed namespace.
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

    // Adds a row for an Exception that should end in exactly one box.
    const auto exception = [](const char *name, const QString &message, const QString &shown) {
        QTest::newRow(name) << Thrown::OurException << message << QStringList {shown};
    };
    exception("letter last gets a full stop", u"abc"_s, u"abc."_s);
    exception("path ending in blank stays", u"path ending in blank "_s, u"path ending in blank "_s);
    exception("hyphen last stays", u"x-"_s, u"x-"_s);
    exception("parenthesis last stays", u"x)"_s, u"x)"_s);
    exception("comma last stays", u"x,"_s, u"x,"_s);
    exception("full stop last stays", u"x."_s, u"x."_s);
    // In these rows a last character coded above '.' (0x2E) gets a full stop, and the others stay:
    // '/' is 0x2F, while '-', ',', ')' and the blank lie below.
    exception("slash last, just after the full stop, gets one", u"x/"_s, u"x/."_s);
    exception("digit last gets a full stop", u"file 3"_s, u"file 3."_s);
    exception("list index message ending in a parenthesis stays", u"List index out of bounds (3)"_s,
              u"List index out of bounds (3)"_s);
    // A box is still expected, with empty text; the row where nothing is thrown expects no box at
    // all.
    exception("empty message stays empty", QString(), QString());
    exception("accented letter last gets a full stop", u"è"_s, u"è."_s);
    exception("path with a dot inside", u"Cannot open file a.txt"_s, u"Cannot open file a.txt."_s);
    exception("colon and blank last stays", u"Il file di destinazione è anche uno dei file da concatenare: "_s,
              u"Il file di destinazione è anche uno dei file da concatenare: "_s);

    // toStdString() encodes as UTF-8, so the last letter is two bytes; the guard must decode them
    // before it looks at the ending.
    QTest::newRow("standard exception, its text as UTF-8")
        << Thrown::StdException << u"disco pieno, perché"_s << QStringList {u"disco pieno, perché."_s};
    QTest::newRow("standard exception ending in a full stop")
        << Thrown::StdException << u"done."_s << QStringList {u"done."_s};
    // The message column is unused here and in the rows below; the texts expected are fixed ones.
    QTest::newRow("out of memory") << Thrown::OutOfMemory << QString() << QStringList {u"Out of memory."_s};
    QTest::newRow("something that is no exception")
        << Thrown::SomethingElse << QString() << QStringList {u"Errore inatteso."_s};
    QTest::newRow("nothing thrown, no box") << Thrown::Nothing << QString() << QStringList();
}

// Holds promise 14.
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
            // An int isn't derived from std::exception, so only a catch-all handler can take it.
            throw 42;
        }
    });

    // The command must run once, with no second try after a throw.
    QCOMPARE(runs, 1);
    QCOMPARE(desktop.errorBoxes, shown);
    QVERIFY(desktop.messageBoxes.isEmpty());
    QCOMPARE(desktop.beeps, 0);
}

// Holds promise 14.
void CommandGuardTest::failingErrorBoxDoesNotEscape()
{
    FailingDesktop desktop;
    bool ran = false;
    // runGuarded is noexcept: anything escaping would end the program here.
    runGuarded(desktop, [&] {
        // Set before the throw, to prove that the command really started.
        ran = true;
        throw Exception(u"Cannot open file a.txt"_s);
    });
    QVERIFY(ran);
    // One attempt only: a failed box must not lead to another.
    QCOMPARE(desktop.attempts, 1);
}

QTEST_GUILESS_MAIN(CommandGuardTest)

#include "CommandGuardTest.moc"
