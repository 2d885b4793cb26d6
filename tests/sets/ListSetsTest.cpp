// The list's bookkeeping of its sets, on Qt Core alone: the notes follow
// every edit as a look at the whole list would find them, and what they need
// of the file system comes from a looker, later, without anyone waiting.

#include "ListSets.h"

#include <QHash>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

namespace {

// File sizes by path.
using Sizes = QHash<QString, qint64>;

// Answers what it was asked only when the test says, queued as a looker on
// a thread of its own answers; sizes from its table, -1 for the rest.
class AnsweringLooker final : public FileLooker
{
public:
    explicit AnsweringLooker(Sizes sizes)
        : m_sizes(std::move(sizes))
    { }

    void ask(const QStringList &paths) override { asked.append(paths); }
    void askPlan(const QStringList &paths) override { planAsked.append(paths); }

    // Answers the oldest plan asked for with `plan`.
    void answerPlan(const Checksums::Plan &plan)
    {
        const QStringList paths = planAsked.takeFirst();
        QMetaObject::invokeMethod(
            this, [this, paths, plan] { Q_EMIT planned(paths, plan); }, Qt::QueuedConnection);
        QCoreApplication::sendPostedEvents();
    }

    QList<QStringList> planAsked;

    // Answers every question so far, and those the answers bring, until
    // none is left.
    void answerAll()
    {
        QCoreApplication::sendPostedEvents();
        while (!asked.isEmpty()) {
            QList<FileFact> facts;
            for (const QString &path : std::as_const(asked))
                facts.append({path, m_sizes.value(path, -1)});
            answered += asked.size();
            asked.clear();
            QMetaObject::invokeMethod(
                this, [this, facts] { Q_EMIT looked(facts); }, Qt::QueuedConnection);
            QCoreApplication::sendPostedEvents();
            QCoreApplication::sendPostedEvents();
        }
    }

    QStringList asked;
    qsizetype answered = 0;

private:
    Sizes m_sizes;
};

constexpr qint64 kData = NumberedParts::kInfoPartBytes;
constexpr qint64 kSmall = 300;

// "row sentence" for each note, from the top down.
QStringList notesOf(const ListSets &sets)
{
    QStringList told;
    for (const ListSets::Note &note : sets.notesIn(0, sets.count() - 1))
        told.append(QString::number(note.row) + u' ' + note.sentence);
    return told;
}

// The same, found from scratch over the whole list with `sizes` known.
QStringList notesOfWholeList(const QStringList &paths, const Sizes &sizes)
{
    QStringList told;
    const auto sizeOf = [&](int index) { return sizes.value(paths.at(index), -1); };
    const auto inFolder = [&](const QString &path) { return sizes.value(path, -1) >= 0; };
    for (const NumberedParts::Hint &hint : NumberedParts::listHints(paths, sizeOf, inFolder))
        told.append(QString::number(hint.index) + u' ' + hint.sentence());
    return told;
}

// film.001 ... as `pattern` writes each number from `first` to `last`, but
// every `skip`th (none when 0).
QStringList numbered(const QString &pattern, int first, int last, int skip = 0)
{
    QStringList names;
    for (int number = first; number <= last; ++number) {
        if (skip == 0 || number % skip != 0)
            names.append(pattern.arg(number, 3, 10, QLatin1Char('0')));
    }
    return names;
}

// The names, each of `size` bytes but `small`.
Sizes sizesOf(const QStringList &names, const QString &small = QString())
{
    Sizes sizes;
    for (const QString &name : names)
        sizes.insert(name, name == small ? kSmall : kData);
    return sizes;
}

} // namespace

class ListSetsTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void notesWaitForTheFactsTheyNeed_data();
    void notesWaitForTheFactsTheyNeed();
    void answersToAnEmptiedListCountForNothing();
    void manyEditsLeaveTheNotesOfTheWholeList_data();
    void manyEditsLeaveTheNotesOfTheWholeList();
    void orderingTakesTheStrangersOutOfTheSetsRows();
    void checksAreToldOnTheEntriesTheyCover();
    void aWholeFilesChecksumCoversEveryEntry();
    void aPlanIsAskedAgainForEditsMadeMeanwhile();
};

void ListSetsTest::notesWaitForTheFactsTheyNeed_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<Sizes>("sizes");

    const QStringList disco {QStringLiteral("disco.000"), QStringLiteral("disco.001"), QStringLiteral("disco.002")};
    QTest::newRow("a small piece 0 ahead of larger pieces") << disco << sizesOf(disco, disco.constFirst());
    QTest::newRow("a small piece 0 out of order")
        << QStringList {disco.at(1), disco.at(0), disco.at(2)} << sizesOf(disco, disco.constFirst());
    QTest::newRow("pieces that are no files") << disco << Sizes();
    QTest::newRow("a piece 0 as large as the others") << disco << sizesOf(disco);
    const QStringList many = numbered(QStringLiteral("nastro.%1"), 0, 30);
    QTest::newRow("a set of many pieces, piece 0 small") << many << sizesOf(many, many.constFirst());
}

// Before any answer the notes are those of files of unknown size, and
// nothing waits for the answers; once they come, those of the sizes known.
void ListSetsTest::notesWaitForTheFactsTheyNeed()
{
    QFETCH(QStringList, names);
    QFETCH(Sizes, sizes);

    AnsweringLooker looker(sizes);
    ListSets sets;
    sets.setLooker(&looker);
    QSignalSpy changed(&sets, &ListSets::notesChanged);
    sets.append(names);
    sets.refreshHints();
    QCOMPARE(notesOf(sets), notesOfWholeList(names, {}));
    QVERIFY(!looker.asked.isEmpty());

    looker.answerAll();
    QCOMPARE(notesOf(sets), notesOfWholeList(names, sizes));
    // Only what the rules weigh is looked at: piece 0 and a few others.
    QVERIFY2(looker.answered <= 9, qPrintable(QString::number(looker.answered)));
    // The rows whose notes came after the answers were told of.
    for (const ListSets::Note &note : sets.notesIn(0, sets.count() - 1)) {
        const bool told = std::any_of(changed.cbegin(), changed.cend(), [&](const QList<QVariant> &range) {
            return range.at(0).toInt() <= note.row && note.row <= range.at(1).toInt();
        });
        QVERIFY2(told, qPrintable(QString::number(note.row)));
    }
}

// The sizes of a list emptied meanwhile are dropped: files added again are
// looked at again.
void ListSetsTest::answersToAnEmptiedListCountForNothing()
{
    const QStringList disco {QStringLiteral("disco.000"), QStringLiteral("disco.001"), QStringLiteral("disco.002")};
    AnsweringLooker looker(sizesOf(disco, disco.constFirst()));
    ListSets sets;
    sets.setLooker(&looker);
    sets.append(disco);
    sets.refreshHints();
    const QStringList firstAsked = looker.asked;
    QVERIFY(!firstAsked.isEmpty());
    sets.clear();
    looker.answerAll();
    QCOMPARE(notesOf(sets), QStringList());

    sets.append(disco);
    sets.refreshHints();
    QCOMPARE(looker.asked, firstAsked);
    looker.answerAll();
    QCOMPARE(notesOf(sets), notesOfWholeList(disco, sizesOf(disco, disco.constFirst())));
}

void ListSetsTest::manyEditsLeaveTheNotesOfTheWholeList_data()
{
    QTest::addColumn<QStringList>("names");
    // Names that may be added, once or more.
    QTest::addColumn<QStringList>("more");
    QTest::addColumn<QString>("small");
    QTest::addColumn<quint32>("seed");

    const QStringList strangers = numbered(QStringLiteral("nota-%1.txt"), 1, 12);
    QStringList film = numbered(QStringLiteral("film.mkv.%1"), 1, 240, 9);
    for (qsizetype i = 0; i < strangers.size(); ++i)
        film.insert(17 * (i + 1), strangers.at(i));
    QTest::newRow("one set with pieces missing, strangers among it")
        << film << numbered(QStringLiteral("film.mkv.%1"), 9, 250, 9) << QString() << 20261u;
    QStringList interleaved;
    for (int piece = 1; piece <= 100; ++piece)
        interleaved << QStringLiteral("a-%1.dat").arg(piece)
                    << QStringLiteral("b.%1").arg(piece, 3, 10, QLatin1Char('0'));
    QTest::newRow("two sets interleaved")
        << interleaved << QStringList {QStringLiteral("a-101.dat"), QStringLiteral("b.150")} << QString() << 7u;
    QStringList logs {QStringLiteral("app.log")};
    for (int number = 1; number <= 80; ++number)
        logs.prepend(QStringLiteral("app.log.%1").arg(number));
    for (qsizetype i = 0; i < strangers.size(); ++i)
        logs.insert(7 * (i + 1), strangers.at(i));
    logs.insert(30, QStringLiteral("x.part1.rar"));
    logs.insert(50, QStringLiteral("x.part2.rar"));
    QTest::newRow("rotated logs oldest first, strangers and volumes among them")
        << logs
        << QStringList {QStringLiteral("app.log.81"), QStringLiteral("app.log.90"), QStringLiteral("x.part3.rar")}
        << QStringLiteral("app.log") << 11u;
    QTest::newRow("plain numbers from 2, the folder holding 1")
        << QStringList {QStringLiteral("serie.avi.2"), QStringLiteral("serie.avi.3"), QStringLiteral("nota.txt"),
                        QStringLiteral("serie.avi.4")}
        << QStringList {QStringLiteral("serie.avi.1"), QStringLiteral("serie.avi.5")} << QString() << 3u;
    QTest::newRow("a small piece 0 ahead of the others")
        << numbered(QStringLiteral("disco.%1"), 0, 200)
        << QStringList {QStringLiteral("disco.000"), QStringLiteral("disco.201")} << QStringLiteral("disco.000") << 42u;
    QTest::newRow("two files of piece 0, one small")
        << QStringList {QStringLiteral("f.0"), QStringLiteral("f.000"), QStringLiteral("f.001"),
                        QStringLiteral("f.002")}
        << QStringList {QStringLiteral("f.0"), QStringLiteral("f.000"), QStringLiteral("f.003")}
        << QStringLiteral("f.000") << 5u;
}

// Whatever the edits, most of them moves by one row taken back now and
// then, the notes once the looker has answered are those the whole list
// gives.
void ListSetsTest::manyEditsLeaveTheNotesOfTheWholeList()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, more);
    QFETCH(QString, small);
    QFETCH(quint32, seed);
    constexpr int kEdits = 400;

    const Sizes sizes = sizesOf(names + more, small);
    AnsweringLooker looker(sizes);
    ListSets sets;
    sets.setLooker(&looker);
    sets.append(names);
    looker.answerAll();
    QCOMPARE(notesOf(sets), notesOfWholeList(sets.texts(), sizes));

    QRandomGenerator random(seed);
    int moved = -1;
    bool movedUp = false;
    for (int edit = 0; edit < kEdits; ++edit) {
        const int count = sets.count();
        const quint32 choice = random.bounded(20u);
        QString done;
        if (choice < 14) {
            const bool back = choice < 6 && moved >= 0;
            const int upper = back ? (movedUp ? moved : moved - 1) : random.bounded(count - 1);
            const QString above = sets.texts().at(upper);
            const QString below = sets.texts().at(upper + 1);
            // As Sposta su and Sposta giù trade two texts, in either order.
            movedUp = back ? !movedUp : random.bounded(2u) == 0;
            sets.setText(movedUp ? upper : upper + 1, movedUp ? below : above);
            sets.setText(movedUp ? upper + 1 : upper, movedUp ? above : below);
            moved = back ? -1 : (movedUp ? upper : upper + 1);
            done = QStringLiteral("trade %1").arg(upper);
        } else if (choice < 16 && count > 4) {
            const int first = random.bounded(count - 3);
            const int second = first + 2 + random.bounded(std::min(count - first - 2, 5));
            sets.removeRuns({{first, first}, {second, std::min(second + 1, count - 1)}});
            done = QStringLiteral("remove %1 and %2").arg(first).arg(second);
            moved = -1;
        } else if (choice < 18) {
            const QString &name = more.at(random.bounded(static_cast<int>(more.size())));
            sets.append({name});
            done = QStringLiteral("append ") + name;
        } else {
            const int row = random.bounded(count);
            if (const std::optional<ListSets::Order> order = sets.orderAt(row))
                sets.setTexts(order->first, order->texts);
            done = QStringLiteral("order %1").arg(row);
            moved = -1;
        }
        looker.answerAll();
        const QStringList told = notesOf(sets);
        const QStringList expected = notesOfWholeList(sets.texts(), sizes);
        QVERIFY2(told == expected,
                 qPrintable(QStringLiteral("edit %1, %2: told\n%3\nnot\n%4")
                                .arg(edit)
                                .arg(done, told.join(u'\n'), expected.join(u'\n'))));
    }
}

// The one-step order puts the set's entries in order from its first row
// and the entries that stood among them after them, from any of them; the
// rows before and after the set stay as they are. Holds promise 12.
void ListSetsTest::orderingTakesTheStrangersOutOfTheSetsRows()
{
    ListSets sets;
    const QStringList before {QStringLiteral("x.txt"),      QStringLiteral("b.003"),       QStringLiteral("note.txt"),
                              QStringLiteral("b.001"),      QStringLiteral("a.part2.rar"), QStringLiteral("b.002"),
                              QStringLiteral("a.part1.rar")};
    sets.append(before);
    QVERIFY(!sets.orderAt(0));
    QVERIFY(!sets.orderAt(6));
    for (const int row : {2, 3}) {
        const std::optional<ListSets::Order> order = sets.orderAt(row);
        QVERIFY(order);
        QCOMPARE(order->first, 1);
        QCOMPARE(order->texts,
                 (QStringList {QStringLiteral("b.001"), QStringLiteral("b.002"), QStringLiteral("b.003"),
                               QStringLiteral("note.txt"), QStringLiteral("a.part2.rar")}));
    }
    QCOMPARE(sets.texts(), before);
}

namespace {

// "row mark sentence" for each note, from the top down.
QStringList marksOf(const ListSets &sets)
{
    QStringList told;
    for (const ListSets::Note &note : sets.notesIn(0, sets.count() - 1))
        told.append(QStringLiteral("%1 %2 %3").arg(note.row).arg(static_cast<int>(note.mark)).arg(note.sentence));
    return told;
}

QString marked(int row, ListSets::Mark mark, const QString &sentence)
{
    return QStringLiteral("%1 %2 %3").arg(row).arg(static_cast<int>(mark)).arg(sentence);
}

// A plan with a CRC32 from `checksumFile` for each of `covered` among
// `paths`, and `missing` listed there too.
Checksums::Plan planOf(const QStringList &paths, const QStringList &covered, const QString &checksumFile,
                       const QStringList &missing = {})
{
    Checksums::Plan plan;
    plan.pieces.resize(paths.size());
    for (qsizetype i = 0; i < paths.size(); ++i) {
        if (covered.contains(paths.at(i)))
            plan.pieces[i] = Checksums::Expected {Checksums::Algorithm::Crc32, QByteArray(4, '\0'), checksumFile};
    }
    plan.missing = missing;
    return plan;
}

} // namespace

// Each covered entry says what it will be, or was, verified with, and
// keeps it as it moves; a listed piece the list lacks is told on the entry
// that follows it, with a hint of a missing piece there too.
void ListSetsTest::checksAreToldOnTheEntriesTheyCover()
{
    using Mark = ListSets::Mark;
    const QString sfv = QStringLiteral("/dati/film.sfv");
    const QStringList paths {QStringLiteral("/dati/film.001"), QStringLiteral("/dati/film.002"),
                             QStringLiteral("/dati/film.004"), QStringLiteral("/dati/note.txt")};
    ListSets sets;
    sets.append(paths);
    sets.refreshHints();
    sets.setChecks(paths,
                   planOf(paths, {paths.at(0), paths.at(1), paths.at(2)}, sfv, {QStringLiteral("/dati/film.003")}));
    const QString willVerify = QStringLiteral("Sarà verificato con film.sfv (CRC32)");
    QCOMPARE(marksOf(sets),
             (QStringList {marked(0, Mark::CheckPlanned, willVerify), marked(1, Mark::CheckPlanned, willVerify),
                           marked(2, Mark::Warning,
                                  QStringLiteral("Prima di questa manca la parte 003 della serie.\n"
                                                 "Manca film.003, elencato in film.sfv\n")
                                      + willVerify)}));

    sets.markVerified({0});
    sets.markFailed({1});
    // Sposta su of the second entry.
    sets.setText(0, paths.at(1));
    sets.setText(1, paths.at(0));
    QCOMPARE(marksOf(sets).mid(0, 2),
             (QStringList {marked(0, Mark::CheckFailed,
                                  QStringLiteral("Questa parte è fuori ordine rispetto alle "
                                                 "altre della serie.\nNon corrisponde a "
                                                 "film.sfv (CRC32)")),
                           marked(1, Mark::CheckPassed, QStringLiteral("Verificato con film.sfv (CRC32)"))}));
}

// A whole file's checksum covers every entry; a checksum file listed among
// the pieces it covers would be joined into the file they make: it says so.
void ListSetsTest::aWholeFilesChecksumCoversEveryEntry()
{
    using Mark = ListSets::Mark;
    const QStringList pieces {QStringLiteral("/dati/film.mkv.001"), QStringLiteral("/dati/film.mkv.002")};
    ListSets sets;
    sets.append(pieces);
    sets.refreshHints();
    Checksums::Plan plan;
    plan.whole
        = Checksums::Expected {Checksums::Algorithm::Sha256, QByteArray(32, '\0'), QStringLiteral("/dati/film.sha256")};
    sets.setChecks(pieces, plan);
    const QString willVerify = QStringLiteral("Sarà verificato con film.sha256 (SHA-256)");
    QCOMPARE(marksOf(sets),
             (QStringList {marked(0, Mark::CheckPlanned, willVerify), marked(1, Mark::CheckPlanned, willVerify)}));

    const QString sfv = QStringLiteral("/dati/film.sfv");
    const QStringList listed = pieces + QStringList {sfv};
    sets.append({sfv});
    sets.refreshHints();
    sets.setChecks(listed, planOf(listed, pieces, sfv));
    QCOMPARE(
        marksOf(sets).constLast(),
        marked(2, Mark::Warning, QStringLiteral("File di checksum delle parti: serve a verificarle, non va unito")));
}

// The plan goes out once a command's edits are over, one at a time; edits
// made while it is made ask for another, and only that one is shown.
void ListSetsTest::aPlanIsAskedAgainForEditsMadeMeanwhile()
{
    AnsweringLooker looker({});
    ListSets sets;
    sets.setLooker(&looker);
    const QStringList first {QStringLiteral("/dati/film.001"), QStringLiteral("/dati/film.002")};
    sets.append(first);
    QCOMPARE(looker.planAsked.size(), 0);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(looker.planAsked, QList<QStringList> {first});

    const QString third = QStringLiteral("/dati/film.003");
    sets.append({third});
    sets.removeRuns({{0, 0}});
    QCoreApplication::sendPostedEvents();
    QCOMPARE(looker.planAsked.size(), 1);
    looker.answerPlan(planOf(first, first, QStringLiteral("/dati/vecchio.sfv")));
    // Only the list's own hint: its set begins at 002 now.
    const QString missing1 = QStringLiteral("Prima di questa manca la parte 001 della serie.");
    QCOMPARE(marksOf(sets), QStringList {marked(0, ListSets::Mark::Warning, missing1)});
    QCoreApplication::sendPostedEvents();
    const QStringList now = sets.texts();
    QCOMPARE(looker.planAsked, QList<QStringList> {now});
    looker.answerPlan(planOf(now, now, QStringLiteral("/dati/film.sfv")));
    const QString willVerify = QStringLiteral("Sarà verificato con film.sfv (CRC32)");
    QCOMPARE(marksOf(sets),
             (QStringList {marked(0, ListSets::Mark::Warning, missing1 + u'\n' + willVerify),
                           marked(1, ListSets::Mark::CheckPlanned, willVerify)}));
}

QTEST_GUILESS_MAIN(ListSetsTest)
#include "ListSetsTest.moc"
