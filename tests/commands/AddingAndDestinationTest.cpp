// Aggiungi and Sfoglia: what a confirmed or cancelled choice does to the
// window, in the order the user sees it; and files dropped on the list,
// which join it as Aggiungi's choice does, or not at all. How the real
// dialogs are set up is WindowFileDialogsTest's; a real drag, WindowDropTest's.

#include "AddingSources.h"
#include "DestinationChoice.h"
#include "FakeForm.h"
#include "FileNames.h"
#include "TestFiles.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The window before the command runs.
struct Given
{
    // Each field has a default, so a row names only what differs from a new window. The rows use
    // designated initializers, which must follow the order of declaration: moving a field here
    // stops the rows that name it from compiling.
    QStringList entries = {};
    QList<int> selected = {};
    int focused = -1;
    QString destination = {};
    // The state given to the controls in kDependentControls before the command. Tests of a command
    // that must not touch them compare with this same value afterwards.
    bool available = false;
};

// Compared whole, both as the status text and as the tail of a log line, so a new wording in the
// command needs the same change here.
const QString kAdded = QStringLiteral("Ho aggiunto uno o più file");
const QString kDestinationChosen = QStringLiteral("Ho scelto il file di destinazione");

// Takes UTF-8 literals only: QString::fromUtf8 puts a replacement character in place of bytes it
// can't decode. Names with such bytes go through FileNames::decode in the rows below.
QStringList paths(std::initializer_list<const char *> texts)
{
    QStringList result;
    for (const char *text : texts)
        result.append(QString::fromUtf8(text));
    return result;
}

// A failed QVERIFY2 returns from this helper, not from the test that called it: the failure is
// recorded and the caller goes on with its next line. The message names the first control found in
// the wrong state.
void verifyAvailability(const FakeForm &form, bool available)
{
    for (const Control control : kDependentControls)
        QVERIFY2(form.enabled.value(control) == available, qPrintable(controlName(control)));
}

// Everything but the dialog's own line and what the command is meant to change.
void verifyListUnchanged(const FakeForm &form, const Given &given)
{
    // The destination is left out because this also serves the test where Sfoglia changes it;
    // callers compare it themselves.
    QCOMPARE(form.entries, given.entries);
    QCOMPARE(form.selectedRows(), given.selected);
    QCOMPARE(form.focused, given.focused);
}

} // namespace

// Makes Given known to Qt's metatype system, through which addColumn and QFETCH carry it. The
// macro specialises a template of Qt's, so it must stand at global scope, after the unnamed
// namespace is closed.
Q_DECLARE_METATYPE(Given)

class AddingAndDestinationTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs a slot with its data by name: it runs the one ending in _data first, then the
    // test once for each row. Renaming one of a pair without the other leaves the test with no
    // rows to fetch.
    void aggiungiAppendsTheChosenFiles_data();
    void aggiungiAppendsTheChosenFiles();
    void aggiungiCancelledChangesNothing_data();
    void aggiungiCancelledChangesNothing();
    void aggiungiTwiceAppendsBothBatches();
    void dropAddsAsAggiungiWould_data();
    void dropAddsAsAggiungiWould();

    void sfogliaSetsTheDestination_data();
    void sfogliaSetsTheDestination();
    void sfogliaCancelledChangesNothing_data();
    void sfogliaCancelledChangesNothing();
};

void AddingAndDestinationTest::aggiungiAppendsTheChosenFiles_data()
{
    // Rows must stream their values in the order and with the exact types of these columns, and
    // QFETCH finds them by these names; the compiler can't check either, so a mismatch shows only
    // when the test runs.
    QTest::addColumn<Given>("given");
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<QStringList>("entries");

    QTest::newRow("one file into a new window") << Given {} << paths({"/data/a.txt"}) << paths({"/data/a.txt"});
    // Deliberately out of alphabetical order, so that a sorted append would fail.
    QTest::newRow("several files in the dialog's order")
        << Given {} << paths({"/data/c.txt", "/data/a.txt", "/data/b.log"})
        << paths({"/data/c.txt", "/data/a.txt", "/data/b.log"});
    // The new files take rows 3 and 4, after the old ones, so the selected rows 0 and 2 and the
    // focus on 2 still point at the same entries.
    QTest::newRow("after the entries already there, selection kept")
        << Given {.entries = paths({"/x/1", "/x/2", "/x/3"}),
                  .selected = {0, 2},
                  .focused = 2,
                  .destination = QStringLiteral("/x/out.txt"),
                  .available = true}
        << paths({"/y/4", "/y/5"}) << paths({"/x/1", "/x/2", "/x/3", "/y/4", "/y/5"});
    // Nothing is merged: /x/1 is at row 0 already and chosen twice more, so four entries are
    // expected, three of them equal.
    QTest::newRow("a file already listed is listed again")
        << Given {.entries = paths({"/x/1", "/x/2"}), .selected = {1}, .focused = 1, .available = true}
        << paths({"/x/1", "/x/1"}) << paths({"/x/1", "/x/2", "/x/1", "/x/1"});
    // The controls are already enabled here, yet the log must still show them being enabled: the
    // command doesn't look at their state first.
    QTest::newRow("list emptied by Elimina, controls still available")
        << Given {.destination = QStringLiteral("/x/out.txt"), .available = true} << paths({"/x/1"}) << paths({"/x/1"});
    QTest::newRow("names that are not UTF-8 as the dialog gives them")
        << Given {} << QStringList {FileNames::decode("/data/caf\xe9.txt"), FileNames::decode("/data/\xff")}
        << QStringList {FileNames::decode("/data/caf\xe9.txt"), FileNames::decode("/data/\xff")};
}

void AddingAndDestinationTest::aggiungiAppendsTheChosenFiles()
{
    QFETCH(Given, given);
    QFETCH(QStringList, chosen);
    QFETCH(QStringList, entries);

    FakeForm form;
    setUp(form, given);
    // One answer for the one dialog expected; the answer is itself the whole list of files chosen.
    form.desktop.openAnswers = {chosen};

    Commands::AggiungiClick(form, form, form.desktop);

    // The log fixes the order as well as the calls: three chosen files give a single "append 3",
    // not three appends, then the beep, the controls in the order of kDependentControls, and the
    // status last.
    QStringList log {QStringLiteral("open dialog"), QStringLiteral("append %1").arg(chosen.size()),
                     QStringLiteral("beep")};
    for (const Control control : kDependentControls)
        log.append(QStringLiteral("enable ") + controlName(control));
    log.append(QStringLiteral("status: ") + kAdded);
    QCOMPARE(form.log, log);

    QCOMPARE(form.entries, entries);
    QCOMPARE(form.selectedRows(), given.selected);
    QCOMPARE(form.focused, given.focused);
    QCOMPARE(form.destination, given.destination);
    QCOMPARE(form.desktop.beeps, 1);
    QCOMPARE(form.statusTextSets, 1);
    QCOMPARE(form.statusText(), kAdded);
    verifyAvailability(form, true);
}

void AddingAndDestinationTest::aggiungiCancelledChangesNothing_data()
{
    QTest::addColumn<Given>("given");

    QTest::newRow("new window, controls unavailable") << Given {};
    QTest::newRow("loaded window, controls available") << Given {.entries = paths({"/x/1", "/x/2"}),
                                                                 .selected = {1},
                                                                 .focused = 1,
                                                                 .destination = QStringLiteral("/x/out.txt"),
                                                                 .available = true};
    // An empty list with enabled controls: a command that worked out availability again from the
    // list after a cancel would disable them and fail here.
    QTest::newRow("list emptied by Elimina, controls still available")
        << Given {.destination = QStringLiteral("/x/out.txt"), .available = true};
}

void AddingAndDestinationTest::aggiungiCancelledChangesNothing()
{
    QFETCH(Given, given);

    FakeForm form;
    setUp(form, given);
    // An empty optional stands for the dialog being cancelled, which differs from an answer
    // holding an empty list.
    form.desktop.openAnswers = {std::nullopt};

    Commands::AggiungiClick(form, form, form.desktop);

    QCOMPARE(form.log, QStringList {QStringLiteral("open dialog")});
    verifyListUnchanged(form, given);
    QCOMPARE(form.destination, given.destination);
    QCOMPARE(form.desktop.beeps, 0);
    QCOMPARE(form.statusTextSets, 0);
    verifyAvailability(form, given.available);
}

void AddingAndDestinationTest::aggiungiTwiceAppendsBothBatches()
{
    FakeForm form;
    // The answers are used in order, one a click: two files, a cancel, then one file. The cancel
    // in the middle shows that it neither loses the first batch nor hinders the next.
    form.desktop.openAnswers = {paths({"/a", "/b"}), std::nullopt, paths({"/c"})};

    Commands::AggiungiClick(form, form, form.desktop);
    Commands::AggiungiClick(form, form, form.desktop);
    Commands::AggiungiClick(form, form, form.desktop);

    QCOMPARE(form.entries, paths({"/a", "/b", "/c"}));
    QCOMPARE(form.log.filter(QStringLiteral("append")),
             QStringList({QStringLiteral("append 2"), QStringLiteral("append 1")}));
    // Three dialogs were opened, the cancelled one included, but only the two that gave files beep
    // and set the status.
    QCOMPARE(form.desktop.openSettings.size(), 3);
    QCOMPARE(form.desktop.beeps, 2);
    QCOMPARE(form.statusTextSets, 2);
    verifyAvailability(form, true);
}

void AddingAndDestinationTest::dropAddsAsAggiungiWould_data()
{
    // Bytes rather than QString, because one name holds the byte E9 alone, which isn't UTF-8.
    QTest::addColumn<QList<QByteArray>>("dropped");
    QTest::addColumn<bool>("adds");

    // A name stands for a file of the test's folder (made as its name says),
    // given as a file manager gives it: file://, then its bytes escaped.
    const auto row
        = [](const char *name, const QList<QByteArray> &dropped, bool adds) { QTest::newRow(name) << dropped << adds; };
    row("one file", {"uno.txt"}, true);
    row("three files, in the order dragged", {"tre.txt", "uno.txt", "due.txt"}, true);
    row("the same file twice", {"uno.txt", "uno.txt"}, true);
    row("a name that is not UTF-8", {"caf\xe9.txt"}, true);
    // The blank becomes %20, the name's own % becomes %25 and # becomes %23, so the address ends
    // in a%20b%2520%23c.txt. Decoding it twice would turn the literal %20 into a blank, and an
    // unescaped # would cut the name off as a fragment.
    row("a name with blanks, % and #", {"a b%20#c.txt"}, true);
    // The link counts as the file it points to, but it is listed under its own path, not its
    // target's.
    row("a link to a file", {"collegamento"}, true);
    row("the host named localhost", {"file://localhost/uno.txt"}, true);
    row("a folder", {"cartella"}, false);
    row("a link to a folder", {"collegamento-cartella"}, false);
    row("a FIFO", {"coda"}, false);
    row("a device", {"file:///dev/null"}, false);
    row("a missing file", {"mancante.txt"}, false);
    // One unsuitable item refuses the whole drop. Both orders are tried, since a command that
    // appended while still checking would pass with the folder first and fail with it last.
    row("a file and a folder", {"uno.txt", "cartella"}, false);
    row("a folder and a file", {"cartella", "uno.txt"}, false);
    row("a remote address", {"https://example.org/uno.txt"}, false);
    row("a file of another host", {"file://server/uno.txt"}, false);
    row("a file and a remote address", {"uno.txt", "https://example.org/due.txt"}, false);
    row("nothing", {}, false);
}

// A drop that adds does to the window exactly what Aggiungi does with the
// same files from its dialog; any other drop does nothing at all.
void AddingAndDestinationTest::dropAddsAsAggiungiWould()
{
    QFETCH(QList<QByteArray>, dropped);
    QFETCH(bool, adds);

    // Declared before the guard below and so destroyed after it: the guard unlinks the name Qt
    // can't handle, and only then is the folder removed.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QByteArray root = QFile::encodeName(folder.path());
    // Qt cannot name this one to remove it with the folder.
    const auto removeLatin1Name = qScopeGuard([&root] { ::unlink((root + "/caf\xe9.txt").constData()); });
    const QList<QByteArray> files = {"uno.txt", "due.txt", "tre.txt", "caf\xe9.txt", "a b%20#c.txt"};
    for (const QByteArray &name : files)
        QVERIFY(TestFiles::writeRaw(root + '/' + name, "x"));
    QCOMPARE(::mkdir((root + "/cartella").constData(), 0755), 0);
    // Nothing here opens the FIFO's other end, so a command that opened it for reading in the
    // ordinary way would block the test instead of failing it.
    QCOMPARE(::mkfifo((root + "/coda").constData(), 0644), 0);
    // A relative target is resolved from the link's own folder, so both links stay inside the
    // temporary one.
    QCOMPARE(::symlink("uno.txt", (root + "/collegamento").constData()), 0);
    QCOMPARE(::symlink("cartella", (root + "/collegamento-cartella").constData()), 0);

    QList<QUrl> urls;
    QStringList chosen;
    for (const QByteArray &item : dropped) {
        if (item.startsWith("file://localhost/")) {
            urls.append(QUrl::fromEncoded("file://localhost" + (root + item.mid(16)).toPercentEncoding("/")));
            chosen.append(FileNames::decode(root + item.mid(16)));
        } else if (item.contains("://")) {
            // Passed on as written, with nothing added to `chosen`: the rows that get here all
            // expect no files to be added, so the dialog's answer isn't used.
            urls.append(QUrl::fromEncoded(item));
        } else {
            // The root begins with a slash, so the address has three in a row and an empty host.
            // Slashes are exempt from the escaping to keep the path's parts separate.
            urls.append(QUrl::fromEncoded("file://" + (root + '/' + item).toPercentEncoding("/")));
            chosen.append(FileNames::decode(root + '/' + item));
        }
    }
    // The controls start disabled, so a drop that adds is seen to enable them and a refused one to
    // leave them alone.
    const Given given {.entries = paths({"/x/1", "/x/2"}), .selected = {1}, .focused = 1, .available = false};

    FakeForm form;
    setUp(form, given);
    Commands::ListaFilesDragDrop(form, form, form.desktop, urls);

    // The expected result comes from a second window given the same start. For a refused drop no
    // command runs on it, so it stands for a window left untouched, with an empty log.
    FakeForm byDialog;
    setUp(byDialog, given);
    if (adds) {
        byDialog.desktop.openAnswers = {chosen};
        Commands::AggiungiClick(byDialog, byDialog, byDialog.desktop);
        // The dialog's line is the one difference allowed between the two logs, as a drop opens
        // none.
        byDialog.log.removeOne(QStringLiteral("open dialog"));
    }
    QCOMPARE(form.log, byDialog.log);
    QCOMPARE(form.entries, byDialog.entries);
    QCOMPARE(form.selectedRows(), given.selected);
    QCOMPARE(form.focused, given.focused);
    QCOMPARE(form.desktop.beeps, adds ? 1 : 0);
    QCOMPARE(form.statusText(), adds ? kAdded : QString());
    verifyAvailability(form, adds);
    // A refused drop is silent as well: neither an error nor a message box explains it.
    QVERIFY(form.desktop.errorBoxes.isEmpty());
    QVERIFY(form.desktop.messageBoxes.isEmpty());
    QVERIFY(form.desktop.openSettings.isEmpty());
}

void AddingAndDestinationTest::sfogliaSetsTheDestination_data()
{
    QTest::addColumn<Given>("given");
    QTest::addColumn<QString>("chosen");

    QTest::newRow("loaded window, a destination replaced") << Given {.entries = paths({"/x/1", "/x/2"}),
                                                                     .selected = {0},
                                                                     .focused = 0,
                                                                     .destination = QStringLiteral("/x/old.txt"),
                                                                     .available = true}
                                                           << QStringLiteral("/y/new.txt");
    // Choosing a destination doesn't enable the controls; that is left to adding files.
    QTest::newRow("new window, controls unavailable") << Given {} << QStringLiteral("/y/new.txt");
    // Choosing the name already there isn't skipped: the destination is set and the status
    // reported just as for a new one.
    QTest::newRow("the same destination again") << Given {.entries = paths({"/x/1"}),
                                                          .focused = 0,
                                                          .destination = QStringLiteral("/y/new.txt"),
                                                          .available = true}
                                                << QStringLiteral("/y/new.txt");
    QTest::newRow("a name that is not UTF-8, kept as given")
        << Given {.entries = paths({"/x/1"}), .focused = 0, .available = true} << FileNames::decode("/y/d\xe9st.txt");
}

void AddingAndDestinationTest::sfogliaSetsTheDestination()
{
    QFETCH(Given, given);
    QFETCH(QString, chosen);

    FakeForm form;
    setUp(form, given);
    form.desktop.saveAnswers = {chosen};

    Commands::SfogliaClick(form, form, form.desktop);

    // Unlike Aggiungi, a successful Sfoglia doesn't beep or enable anything, so these three lines
    // are the whole log.
    QCOMPARE(form.log,
             QStringList({QStringLiteral("save dialog"), QStringLiteral("destination: ") + chosen,
                          QStringLiteral("status: ") + kDestinationChosen}));
    QCOMPARE(form.destination, chosen);
    QCOMPARE(form.statusText(), kDestinationChosen);
    QCOMPARE(form.statusTextSets, 1);
    QCOMPARE(form.desktop.beeps, 0);
    verifyListUnchanged(form, given);
    verifyAvailability(form, given.available);
}

void AddingAndDestinationTest::sfogliaCancelledChangesNothing_data()
{
    QTest::addColumn<Given>("given");

    QTest::newRow("new window, controls unavailable") << Given {};
    QTest::newRow("loaded window with a destination") << Given {.entries = paths({"/x/1", "/x/2"}),
                                                                .selected = {1},
                                                                .focused = 1,
                                                                .destination = QStringLiteral("/x/out.txt"),
                                                                .available = true};
}

void AddingAndDestinationTest::sfogliaCancelledChangesNothing()
{
    QFETCH(Given, given);

    FakeForm form;
    setUp(form, given);
    // The window keeps its earlier destination after a cancel; it isn't cleared.
    form.desktop.saveAnswers = {std::nullopt};

    Commands::SfogliaClick(form, form, form.desktop);

    QCOMPARE(form.log, QStringList {QStringLiteral("save dialog")});
    QCOMPARE(form.destination, given.destination);
    QCOMPARE(form.statusTextSets, 0);
    QCOMPARE(form.desktop.beeps, 0);
    verifyListUnchanged(form, given);
    verifyAvailability(form, given.available);
}

// Runs the tests under a QCoreApplication, with no display needed, so what they use must not
// create widgets. The .moc include that follows is needed because the Q_OBJECT class is defined in
// a .cpp file.
QTEST_GUILESS_MAIN(AddingAndDestinationTest)
#include "AddingAndDestinationTest.moc"
