/*
 * Checks NumberedParts on lists of path strings and creates no files: sizes and folder contents
 * are answered by callbacks that the tests fill with made-up values. The larger tests come in
 * pairs, where a function ending in _data writes rows of input and expected result and its partner
 * runs once for each row. Sets are found in two steps: sameKey gathers the entries whose key
 * matches, then setOf picks from them the set of one entry. Hints are flattened to strings of
 * index and sentence, so one comparison covers their place, wording and order. The tests share no
 * state, so they can run singly or in any order.
 */
#include "NumberedParts.h"

#include <QTest>

// Which names of a list make sets of numbered parts, and what is told about
// a set that stands out of order, lacks a part or begins with an
// information file.
class NumberedPartsTest final : public QObject
{
    Q_OBJECT

private:
    // "a b c": the names a, b and c.
    static QStringList names(const char *written) { return QString::fromUtf8(written).split(u' '); }

    // "index sentence" for each hint of the list, from the top down.
    static QStringList hintsOf(const QStringList &paths, const NumberedParts::InFolder &inFolder = {})
    {
        // The size callback answers -1, which stands for an unknown size, so what is told here
        // rests on the names and on the folder callback.
        QStringList told;
        for (const NumberedParts::Hint &hint : NumberedParts::listHints(
                 paths, [](int) { return qint64(-1); }, inFolder))
            told.append(QString::number(hint.index) + u' ' + hint.sentence());
        return told;
    }

    // The indexes of the entries alike to paths[index], as a list keeps them.
    static QList<int> sameKey(const QStringList &paths, int index)
    {
        // A key of 0 marks a name without a usable number. Such an entry is alike to nothing, not
        // even to itself, so the result is then empty rather than a list of all the other
        // unnumbered names.
        const size_t key = NumberedParts::partOf(paths.at(index)).key;
        QList<int> alike;
        for (int j = 0; j < paths.size(); ++j) {
            if (key != 0 && NumberedParts::partOf(paths.at(j)).key == key)
                alike.append(j);
        }
        return alike;
    }

    // The set of each entry, as setOf gives it from all the entries of its key.
    static QList<QList<int>> setsOf(const QStringList &paths)
    {
        QList<QList<int>> sets;
        // One list per entry, not per set: a set of three shows up three times, once at each
        // member's index. This also checks that setOf gives the same answer whichever member it is
        // asked about.
        for (int i = 0; i < paths.size(); ++i)
            sets.append(NumberedParts::setOf(paths, sameKey(paths, i), i));
        return sets;
    }

    // "0 2|1 3": two sets, the entries not named in none.
    static QList<QList<int>> expectedSets(const QString &written, qsizetype count)
    {
        // Starts with an empty list for each entry, which is the expected value for those in no
        // set. "0 2|1 3" with a count of 5 becomes {0 2}, {1 3}, {0 2}, {1 3}, {}.
        QList<QList<int>> sets(count);
        // Empty pieces are skipped so that an empty string means no sets at all. Without that,
        // splitting it would still yield one empty group.
        for (const QString &set : written.split(u'|', Qt::SkipEmptyParts)) {
            QList<int> members;
            for (const QString &index : set.split(u' ', Qt::SkipEmptyParts))
                members.append(index.toInt());
            // A second loop is needed because each member receives the whole group, which is
            // complete only after the first loop has ended. An index not below count would be out
            // of range for sets.
            for (const int member : std::as_const(members))
                sets[member] = members;
        }
        return sets;
    }

private Q_SLOTS:
    void findsTheSets_data()
    {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QString>("sets");

        QTest::newRow("padded numbers") << QStringList {QStringLiteral("/v/film.mkv.001"),
                                                        QStringLiteral("/v/film.mkv.002"),
                                                        QStringLiteral("/v/film.mkv.003")}
                                        << QStringLiteral("0 1 2");
        // Padding does not separate names: 01, 2 and 3 count as one run although their digits
        // differ in length.
        QTest::newRow("padded and plain numbers alike")
            << QStringList {QStringLiteral("/d/disco01.bin"), QStringLiteral("/d/disco2.bin"),
                            QStringLiteral("/d/disco3.bin")}
            << QStringLiteral("0 1 2");
        QTest::newRow("split's two letters")
            << QStringList {QStringLiteral("/s/xaa"), QStringLiteral("/s/xab"), QStringLiteral("/s/xac")}
            << QStringLiteral("0 1 2");
        QTest::newRow("split's longer letters")
            << QStringList {QStringLiteral("/s/film.mkv.aaaa"), QStringLiteral("/s/film.mkv.aaab")}
            << QStringLiteral("0 1");
        // The current log carries no number, yet it belongs to the set of its rotations, here as
        // index 0.
        QTest::newRow("rotated logs beside the current one")
            << QStringList {QStringLiteral("/l/app.log"), QStringLiteral("/l/app.log.1"),
                            QStringLiteral("/l/app.log.2"), QStringLiteral("/l/app.log.3")}
            << QStringLiteral("0 1 2 3");
        // The ending after the number is part of what must match, so the .gz rotations form one
        // set and the plain ones another, even though 3, 2, 1 and the current log would make a
        // single run.
        QTest::newRow("compressed rotations apart from the plain ones")
            << QStringList {QStringLiteral("/l/app.log.3.gz"), QStringLiteral("/l/app.log.2.gz"),
                            QStringLiteral("/l/app.log.1"), QStringLiteral("/l/app.log")}
            << QStringLiteral("0 1|2 3");
        // Volumes of an archive are numbered but make no set, because joining them byte by byte
        // does not give the archive back. The two rows below hold the same for the older rar names
        // and for zip volumes.
        QTest::newRow("volumes of a rar archive")
            << QStringList {QStringLiteral("/a/archive.part1.rar"), QStringLiteral("/a/archive.part2.rar"),
                            QStringLiteral("/a/archive.part3.rar")}
            << QString();
        QTest::newRow("volumes of an old rar archive")
            << QStringList {QStringLiteral("/a/archive.rar"), QStringLiteral("/a/archive.r00"),
                            QStringLiteral("/a/archive.r01")}
            << QString();
        QTest::newRow("volumes of a zip archive")
            << QStringList {QStringLiteral("/a/archive.z01"), QStringLiteral("/a/archive.z02"),
                            QStringLiteral("/a/archive.zip")}
            << QString();
        // Here the number follows the archive's own extension: these are plain slices of a
        // finished file, so they do make sets. The 7z and zip slices stay apart since the text
        // before their numbers differs.
        QTest::newRow("an archive split byte by byte")
            << QStringList {QStringLiteral("/a/archive.7z.001"), QStringLiteral("/a/archive.7z.002"),
                            QStringLiteral("/a/archive.zip.001"), QStringLiteral("/a/archive.zip.002")}
            << QStringLiteral("0 1|2 3");
        // Members need not be neighbours. Indexes 0 and 3 belong together across three other
        // entries, and notes.txt at 2 is left with an empty list.
        QTest::newRow("two sets interleaved, a stranger between")
            << QStringList {QStringLiteral("/v/a.001"), QStringLiteral("/v/b-1.dat"), QStringLiteral("/v/notes.txt"),
                            QStringLiteral("/v/a.002"), QStringLiteral("/v/b-2.dat")}
            << QStringLiteral("0 3|1 4");
        QTest::newRow("one numbered name alone")
            << QStringList {QStringLiteral("/d/report2023.pdf"), QStringLiteral("/d/notes.txt")} << QString();
        QTest::newRow("numbers after different prefixes")
            << QStringList {QStringLiteral("/d/a1.txt"), QStringLiteral("/d/b2.txt")} << QString();
        QTest::newRow("numbers before different extensions")
            << QStringList {QStringLiteral("/d/film.001.mkv"), QStringLiteral("/d/film.002.avi")} << QString();
        QTest::newRow("alike names in different folders")
            << QStringList {QStringLiteral("/x/film.001"), QStringLiteral("/y/film.002")} << QString();
        // Matching text around the numbers is not enough: 12 and 345 lie too far apart to be taken
        // for pieces of one file.
        QTest::newRow("numbers far apart")
            << QStringList {QStringLiteral("/p/IMG_0012.jpg"), QStringLiteral("/p/IMG_0345.jpg")} << QString();
        // Two words of equal length could pass for letter suffixes, so this guards against reading
        // ordinary names as the output of split.
        QTest::newRow("words of one length")
            << QStringList {QStringLiteral("/w/cat"), QStringLiteral("/w/dog")} << QString();
        QTest::newRow("letters of different lengths")
            << QStringList {QStringLiteral("/s/xaa"), QStringLiteral("/s/xaab")} << QString();
        // The same path listed twice gives the same number twice, and that must not count as two
        // parts.
        QTest::newRow("one file twice") << QStringList {QStringLiteral("/v/film.001"), QStringLiteral("/v/film.001")}
                                        << QString();
    }

    void findsTheSets()
    {
        QFETCH(QStringList, paths);
        QFETCH(QString, sets);
        // Compares the lists of all entries, so a stranger wrongly drawn into a set fails the row
        // as surely as a member left out.
        QCOMPARE(setsOf(paths), expectedSets(sets, paths.size()));
    }

    void noticesWhatIsAmiss_data()
    {
        // The sizes column goes by index in paths. A row that leaves it empty has unknown sizes
        // throughout.
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QList<qint64>>("sizes");
        QTest::addColumn<QStringList>("hints");

        // The sentences are compared letter by letter, so a change of wording in NumberedParts has
        // to be made in these rows as well.
        const QString outOfOrder = QStringLiteral("Questa parte è fuori ordine rispetto alle altre della serie.");
        const QString infoPart
            = QStringLiteral("Questa parte sembra un piccolo file di informazioni, non dati da unire.");
        constexpr qint64 kMiB = qint64 {1024} * 1024;
        // The largest size that still counts as small. Adding 1 gives exactly kInfoPartBytes,
        // which lets a row below test both sides of the limit.
        constexpr qint64 kSmall = NumberedParts::kInfoPartBytes - 1;

        QTest::newRow("whole and in order")
            << QStringList {QStringLiteral("/v/f.001"), QStringLiteral("/v/f.002"), QStringLiteral("/v/f.003")}
            << QList<qint64>() << QStringList();
        QTest::newRow("9 before 10") << QStringList {QStringLiteral("/d/disco9.bin"), QStringLiteral("/d/disco10.bin")}
                                     << QList<qint64>() << QStringList();
        // With two entries swapped either could be called misplaced. The earlier one is told, so
        // the hint falls on 10 at index 0 and 9 stays unmarked.
        QTest::newRow("10 before 9") << QStringList {QStringLiteral("/d/disco10.bin"), QStringLiteral("/d/disco9.bin")}
                                     << QList<qint64>() << QStringList {QStringLiteral("0 ") + outOfOrder};
        // The fewest entries are marked: 1 and 2 to 9 already rise in order, so just 10 and 11, at
        // indexes 1 and 2, are told. Marking whatever follows a larger number would point at 2
        // instead.
        QTest::newRow("ordered as text, 10 and 11 before 2")
            << QStringList {QStringLiteral("/l/x.log.1"), QStringLiteral("/l/x.log.10"), QStringLiteral("/l/x.log.11"),
                            QStringLiteral("/l/x.log.2"), QStringLiteral("/l/x.log.3"),  QStringLiteral("/l/x.log.4"),
                            QStringLiteral("/l/x.log.5"), QStringLiteral("/l/x.log.6"),  QStringLiteral("/l/x.log.7"),
                            QStringLiteral("/l/x.log.8"), QStringLiteral("/l/x.log.9")}
            << QList<qint64>() << QStringList {QStringLiteral("1 ") + outOfOrder, QStringLiteral("2 ") + outOfOrder};
        QTest::newRow("split's letters swapped")
            << QStringList {QStringLiteral("/s/xab"), QStringLiteral("/s/xaa"), QStringLiteral("/s/xac")}
            << QList<qint64>() << QStringList {QStringLiteral("0 ") + outOfOrder};
        // A gap is told at the entry that follows it, here index 2, and the missing part is
        // written with the padding of its neighbours: 003, not 3.
        QTest::newRow("one padded part missing")
            << QStringList {QStringLiteral("/v/f.001"), QStringLiteral("/v/f.002"), QStringLiteral("/v/f.004")}
            << QList<qint64>() << QStringList {QStringLiteral("2 Prima di questa manca la parte 003 della serie.")};
        // From 1 to 5 the parts 2, 3 and 4 are missing, so the sentence takes its plural form and
        // names the two ends of the gap. These names have no padding, so neither has the hint.
        QTest::newRow("three plain parts missing")
            << QStringList {QStringLiteral("/d/disco1.bin"), QStringLiteral("/d/disco5.bin"),
                            QStringLiteral("/d/disco6.bin"), QStringLiteral("/d/disco7.bin")}
            << QList<qint64>()
            << QStringList {QStringLiteral("1 Prima di questa mancano le parti da 2 a 4 della serie.")};
        QTest::newRow("split's letters with one missing")
            << QStringList {QStringLiteral("/s/xaa"), QStringLiteral("/s/xab"), QStringLiteral("/s/xad")}
            << QList<qint64>() << QStringList {QStringLiteral("2 Prima di questa manca la parte xac della serie.")};
        // Part 003 is missing too, but while the order is wrong just the misplaced entry is told.
        // The row expects one hint, on 004 at index 0.
        QTest::newRow("out of order over a gap: the order is told")
            << QStringList {QStringLiteral("/v/f.004"), QStringLiteral("/v/f.001"), QStringLiteral("/v/f.002")}
            << QList<qint64>() << QStringList {QStringLiteral("0 ") + outOfOrder};
        QTest::newRow("small info part ahead of large parts")
            << QStringList {QStringLiteral("/v/f.000"), QStringLiteral("/v/f.001"), QStringLiteral("/v/f.002")}
            << QList<qint64> {100, kMiB, kMiB} << QStringList {QStringLiteral("0 ") + infoPart};
        // Pins the limit from both sides: kInfoPartBytes - 1 is small enough for an information
        // file, and exactly kInfoPartBytes is large enough for a data part.
        QTest::newRow("part 0 just under the mark, the others at it")
            << QStringList {QStringLiteral("/v/f.000"), QStringLiteral("/v/f.001")}
            << QList<qint64> {kSmall, kSmall + 1} << QStringList {QStringLiteral("0 ") + infoPart};
        QTest::newRow("part 0 as large as the others is data")
            << QStringList {QStringLiteral("/v/f.000"), QStringLiteral("/v/f.001"), QStringLiteral("/v/f.002")}
            << QList<qint64> {kMiB, kMiB, kMiB} << QStringList();
        // A small part 0 says nothing by itself. The hint needs the other parts to be large,
        // otherwise a short file cut into small pieces would be marked.
        QTest::newRow("all parts small") << QStringList {QStringLiteral("/v/f.000"), QStringLiteral("/v/f.001"),
                                                         QStringLiteral("/v/f.002")}
                                         << QList<qint64> {100, 200, 300} << QStringList();
        // The current log ranks before rotation 1 and is often short, so it must not be treated
        // like a numbered part 000.
        QTest::newRow("a rotated log's small newest is no information file")
            << QStringList {QStringLiteral("/l/app.log.2"), QStringLiteral("/l/app.log.1"),
                            QStringLiteral("/l/app.log")}
            << QList<qint64> {kMiB, kMiB, 100} << QStringList();
        // One unknown size, the -1 of the last part, is enough to withhold the hint, since the
        // parts cannot then be shown to be large.
        QTest::newRow("a part's size unknown")
            << QStringList {QStringLiteral("/v/f.000"), QStringLiteral("/v/f.001"), QStringLiteral("/v/f.002")}
            << QList<qint64> {100, kMiB, -1} << QStringList();
        // The hints of separate sets come out by index, 0 before 3. The names a1.txt and b2.txt
        // have different prefixes, so they make no set and get no hint.
        QTest::newRow("two sets, each with its fault, strangers beside them unmarked")
            << QStringList {QStringLiteral("/v/b.002"),   QStringLiteral("/v/b.001"),  QStringLiteral("/v/a-1.dat"),
                            QStringLiteral("/v/a-3.dat"), QStringLiteral("/v/a1.txt"), QStringLiteral("/v/b2.txt")}
            << QList<qint64>()
            << QStringList {QStringLiteral("0 ") + outOfOrder,
                            QStringLiteral("3 Prima di questa manca la parte 2 della serie.")};
    }

    // Holds promise 13.
    void noticesWhatIsAmiss()
    {
        QFETCH(QStringList, paths);
        QFETCH(QList<qint64>, sizes);
        QFETCH(QStringList, hints);
        QStringList told;
        // value() falls back to -1 for an index past the end of sizes, which is how an empty
        // column comes to mean that no size is known.
        for (const NumberedParts::Hint &hint :
             NumberedParts::listHints(paths, [&](int index) { return sizes.value(index, -1); }))
            told.append(QString::number(hint.index) + u' ' + hint.sentence());
        QCOMPARE(told, hints);
    }

    // What names say beyond their numbers: logs counting back, a set whose
    // first pieces are not listed, entries among a set not their own, the
    // volumes of an archive. `folder`: what is known to be in the folder;
    // empty when nothing is.
    void noticesWhatTheNamesSay_data()
    {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QStringList>("folder");
        QTest::addColumn<QStringList>("hints");

        const QString outOfOrder = QStringLiteral("Questa parte è fuori ordine rispetto alle altre della serie.");
        const QString among = QStringLiteral("Questo file sta in mezzo alle parti di una serie a cui non appartiene.");
        const QString volume = QStringLiteral("Questo è un volume di un archivio: si apre con il programma "
                                              "d'archivio, unire i volumi non ricrea l'archivio.");
        // Builds the expected list for rows where several entries get the same sentence. The
        // indexes must be given from the top down, as the result is compared in order.
        const auto each = [](const QString &sentence, std::initializer_list<int> rows) {
            QStringList told;
            for (const int row : rows)
                told.append(QString::number(row) + u' ' + sentence);
            return told;
        };

        QTest::newRow("rotated logs oldest first")
            << names("/l/app.log.2 /l/app.log.1 /l/app.log") << QStringList() << QStringList();
        QTest::newRow("rotated logs newest first")
            << names("/l/app.log /l/app.log.1 /l/app.log.2") << QStringList() << QStringList();
        // The numbers run 1, 2, 0, which is neither direction. Oldest first is preferred: with
        // app.log.1 set aside, 2 and the current log count down, so index 0 is told.
        QTest::newRow("rotated logs neither way") << names("/l/app.log.1 /l/app.log.2 /l/app.log") << QStringList()
                                                  << QStringList {QStringLiteral("0 ") + outOfOrder};
        QTest::newRow("rotated logs without the current one, oldest first")
            << names("/l/kern.log.3 /l/kern.log.2 /l/kern.log.1") << QStringList() << QStringList();
        // In a list that counts back the gap still belongs to the entry after it in the list:
        // between 3 and 1 part 2 is missing, told at index 1.
        QTest::newRow("rotated logs oldest first, one missing")
            << names("/l/app.log.3 /l/app.log.1 /l/app.log") << QStringList()
            << QStringList {QStringLiteral("1 Prima di questa manca la parte 2 della serie.")};
        QTest::newRow("rotated logs newest first, one missing")
            << names("/l/app.log /l/app.log.1 /l/app.log.3") << QStringList()
            << QStringList {QStringLiteral("2 Prima di questa manca la parte 2 della serie.")};
        QTest::newRow("compressed rotations oldest first, then the plain ones")
            << names("/l/app.log.3.gz /l/app.log.2.gz /l/app.log.1 /l/app.log") << QStringList() << QStringList();
        QTest::newRow("plain numbers after a dot, counting back")
            << names("/l/syslog.3 /l/syslog.2 /l/syslog.1") << QStringList() << QStringList();
        // Counting back is accepted for plain numbers after a dot but not for padded ones, which
        // must rise. No two of these three are in order, so one is kept, the last, and indexes 0
        // and 1 are told.
        QTest::newRow("padded pieces counting back")
            << names("/v/f.003 /v/f.002 /v/f.001") << QStringList() << each(outOfOrder, {0, 1});

        // Padded numbers are expected to begin at 001, so the missing start is told from the names
        // alone, without knowing the folder.
        QTest::newRow("padded set from 002, folder unknown")
            << names("/v/film.mkv.002 /v/film.mkv.003 /v/film.mkv.004") << QStringList()
            << QStringList {QStringLiteral("0 Prima di questa manca la parte 001 della serie.")};
        QTest::newRow("padded set from 002, the folder holds 001")
            << names("/v/film.mkv.002 /v/film.mkv.003") << names("/v/film.mkv.001 /v/film.mkv.002")
            << QStringList {QStringLiteral("0 Prima di questa manca la parte 001 della serie.")};
        QTest::newRow("padded set from 005")
            << names("/v/serie.avi.005 /v/serie.avi.006") << QStringList()
            << QStringList {QStringLiteral("0 Prima di questa mancano le parti da 001 a 004 della serie.")};
        // A plain number gives no such assurance: a list from 2 may be whole. The hint appears
        // just when the folder is known to hold part 1, as the next two rows show.
        QTest::newRow("plain set from 2, folder unknown")
            << names("/v/serie.avi.2 /v/serie.avi.3") << QStringList() << QStringList();
        QTest::newRow("plain set from 2, the folder holds 1")
            << names("/v/serie.avi.2 /v/serie.avi.3") << names("/v/serie.avi.1")
            << QStringList {QStringLiteral("0 Prima di questa manca la parte 1 della serie.")};
        QTest::newRow("plain set from 2, the folder lacks 1")
            << names("/v/serie.avi.2 /v/serie.avi.3") << names("/v/serie.avi.2 /v/serie.avi.3") << QStringList();
        QTest::newRow("split's letters from xab")
            << names("/s/xab /s/xac") << QStringList()
            << QStringList {QStringLiteral("0 Prima di questa manca la parte xaa della serie.")};
        // A padded set that begins at 01 counts as whole; no part 00 is asked for.
        QTest::newRow("split's padded numbers from 01") << names("/s/x01 /s/x02") << QStringList() << QStringList();
        // When the number sits before an extension, a late start is normal, as with photos.
        // Nothing is told even though the folder holds number 1.
        QTest::newRow("numbers inside the names of photos")
            << names("/p/IMG_0012.jpg /p/IMG_0013.jpg") << names("/p/IMG_0001.jpg") << QStringList();

        QTest::newRow("a stranger inside a set") << names("/v/f.001 /v/f.002 /v/notes.txt /v/f.003") << QStringList()
                                                 << QStringList {QStringLiteral("2 ") + among};
        QTest::newRow("a stranger after a set")
            << names("/v/f.001 /v/f.002 /v/notes.txt") << QStringList() << QStringList();
        QTest::newRow("a stranger inside rotated logs") << names("/l/app.log.1 /l/notes.txt /l/app.log")
                                                        << QStringList() << QStringList {QStringLiteral("1 ") + among};
        // Each set spans part of the other. b-1 at index 1 lies between a.001 and a.002, and a.002
        // at index 2 lies between b-1 and b-2, while the first and last entries lie inside
        // nothing.
        QTest::newRow("two sets interleaved")
            << names("/v/a.001 /v/b-1.dat /v/a.002 /v/b-2.dat") << QStringList() << each(among, {1, 2});
        // An entry gets one hint at most. b.002 is both out of order and inside the a set, and its
        // own order is told first; b.001 has no fault of its own, so it is told as standing among
        // others.
        QTest::newRow("a set's own fault told before its stranger's")
            << names("/v/a.001 /v/b.002 /v/b.001 /v/a.002") << QStringList()
            << QStringList {QStringLiteral("1 ") + outOfOrder, QStringLiteral("2 ") + among};

        QTest::newRow("volumes of a rar archive") << names("/a/film.part2.rar /a/film.part1.rar /a/film.part3.rar")
                                                  << QStringList() << each(volume, {0, 1, 2});
        QTest::newRow("volumes of an old rar archive")
            << names("/a/film.r00 /a/film.rar /a/film.r01") << QStringList() << each(volume, {0, 1, 2});
        QTest::newRow("volumes of a zip archive")
            << names("/a/film.z01 /a/film.zip /a/film.z02") << QStringList() << each(volume, {0, 1, 2});
        // The volume sentence wins over the one about standing among a set, although both would
        // fit indexes 1 and 2.
        QTest::newRow("volumes among a set told as volumes")
            << names("/a/f.001 /a/film.part1.rar /a/film.part2.rar /a/f.002") << QStringList() << each(volume, {1, 2});
        QTest::newRow("a 7z archive split byte by byte") << names("/a/film.7z.002 /a/film.7z.001") << QStringList()
                                                         << QStringList {QStringLiteral("0 ") + outOfOrder};
        QTest::newRow("a zip archive split byte by byte")
            << names("/a/film.zip.001 /a/film.zip.003") << QStringList()
            << QStringList {QStringLiteral("1 Prima di questa manca la parte 002 della serie.")};
        // A zip with no volumes beside it is an ordinary file. Standing after the last part, it is
        // not inside the set either.
        QTest::newRow("a lone zip beside a set")
            << names("/a/f.001 /a/f.002 /a/f.zip") << QStringList() << QStringList();
    }

    // Holds promise 13.
    void noticesWhatTheNamesSay()
    {
        QFETCH(QStringList, paths);
        QFETCH(QStringList, folder);
        QFETCH(QStringList, hints);
        // Stays an empty function when the row names no folder, which means that nothing is known.
        // A row therefore cannot describe a folder known to be empty.
        NumberedParts::InFolder inFolder;
        if (!folder.isEmpty())
            inFolder = [&folder](const QString &path) { return folder.contains(path); };
        QCOMPARE(hintsOf(paths, inFolder), hints);
    }

    // Putting a set in order from one of its entries, or from an entry that
    // stands among them: what each entry told before, the order it leaves,
    // what is told after.
    void ordersASetInOneStep_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("clicked");
        QTest::addColumn<QStringList>("ordered");
        QTest::addColumn<QList<int>>("hintedBefore");
        QTest::addColumn<QList<int>>("hintedAfter");

        // Strangers inside the set move behind its last part, so notes.txt goes from index 2 to 4.
        QTest::newRow("a stranger inside a set in order")
            << names("f.001 f.002 notes.txt f.003 f.004") << 0 << names("f.001 f.002 f.003 f.004 notes.txt")
            << QList<int> {2} << QList<int>();
        // Just the span from the set's first to its last entry, indexes 1 to 5, is rearranged. Its
        // old rows are taken as 3, 1, 5, 2, 4: the parts by number, then x.txt and y.txt as they
        // stood.
        QTest::newRow("strangers keep their order, entries before and after stay")
            << names("a.txt f.002 x.txt f.001 y.txt f.003 z.txt") << 5
            << names("a.txt f.001 f.002 f.003 x.txt y.txt z.txt") << QList<int> {1, 2, 4} << QList<int>();
        QTest::newRow("rotated logs neither way, oldest first after")
            << names("app.log.1 app.log.2 app.log") << 2 << names("app.log.2 app.log.1 app.log") << QList<int> {0}
            << QList<int>();
        // The set already runs newest first, so that direction is kept instead of being turned to
        // oldest first.
        QTest::newRow("rotated logs newest first with a stranger, kept newest first")
            << names("app.log notes.txt app.log.1") << 0 << names("app.log app.log.1 notes.txt") << QList<int> {1}
            << QList<int>();
        // The clicked b-1.dat has a set of its own but stands inside the a set, and it is the a
        // set that gets ordered. Moving b-1.dat behind a.002 frees the b set too, so no hint is
        // left.
        QTest::newRow("interleaved sets, from the stranger")
            << names("a.001 b-1.dat a.002 b-2.dat") << 1 << names("a.001 a.002 b-1.dat b-2.dat") << QList<int> {1, 2}
            << QList<int>();
        QTest::newRow("volumes of an archive are not ordered")
            << names("a.part2.rar a.part1.rar") << 0 << names("a.part2.rar a.part1.rar") << QList<int> {0, 1}
            << QList<int> {0, 1};
    }

    // Holds promise 12.
    void ordersASetInOneStep()
    {
        QFETCH(QStringList, names);
        QFETCH(int, clicked);
        QFETCH(QStringList, ordered);
        QFETCH(QList<int>, hintedBefore);
        QFETCH(QList<int>, hintedAfter);
        // The rows hold bare names to stay readable. They get a common folder here, because the
        // parts of a set must lie in the same one.
        QStringList paths;
        for (const QString &name : std::as_const(names))
            paths.append(QStringLiteral("/v/") + name);

        // Keeps just the number in front of the first space of each hint, as this test cares about
        // which entries are marked and not why.
        const auto hinted = [](const QStringList &listed) {
            QList<int> rows;
            for (const QString &told : hintsOf(listed))
                rows.append(told.section(u' ', 0, 0).toInt());
            return rows;
        };
        QCOMPARE(hinted(paths), hintedBefore);

        // The set whose entries the clicked one stands among, or its own.
        QList<int> set = NumberedParts::setOf(paths, sameKey(paths, clicked), clicked);
        // Looks for a set that surrounds the clicked entry without containing it. Set indexes
        // rise, so the first and last are the ends of its span. Such a set replaces the clicked
        // entry's own, and if several surround it the last one found is used.
        for (int i = 0; i < paths.size(); ++i) {
            const QList<int> other = NumberedParts::setOf(paths, sameKey(paths, i), i);
            if (!other.isEmpty() && other.constFirst() < clicked && clicked < other.constLast()
                && !other.contains(clicked))
                set = other;
        }
        // Entry i of rows is the old index of what belongs at set.constFirst() + i. For archive
        // volumes the set is empty, and then rows has to be empty too, since constFirst() needs at
        // least one element.
        const QList<int> rows = NumberedParts::orderedSpan(paths, set);
        // Entries are read from paths and written to this copy. Moving them within one list would
        // overwrite some before they had been read.
        QStringList after = paths;
        for (qsizetype i = 0; i < rows.size(); ++i)
            after[set.constFirst() + i] = paths.at(rows.at(i));
        // Takes off the three characters of "/v/" to compare with the bare names. The prefix is
        // put back below, since the hints are worked out from full paths.
        for (QString &path : after)
            path.remove(0, 3);
        QCOMPARE(after, ordered);
        for (QString &path : after)
            path.prepend(QStringLiteral("/v/"));
        QCOMPARE(hinted(after), hintedAfter);
    }

    // The folder is asked only of a set of plain numbers that the list
    // begins past its first, and only of that first piece.
    void asksTheFolderOnlyOfAFirstPiece()
    {
        QStringList asked;
        const NumberedParts::InFolder inFolder = [&asked](const QString &path) {
            asked.append(path);
            return false;
        };
        // The f set begins at a padded 002, so its missing start is known without asking, and g
        // begins at 1. That leaves h, which starts at 4: the folder is asked about h.1 but not
        // about h.2 or h.3.
        NumberedParts::listHints(
            {QStringLiteral("/v/f.002"), QStringLiteral("/v/f.003"), QStringLiteral("/v/g.1"), QStringLiteral("/v/g.2"),
             QStringLiteral("/v/h.4"), QStringLiteral("/v/h.5"), QStringLiteral("/v/h.6")},
            [](int) { return qint64(-1); }, inFolder);
        QCOMPARE(asked, QStringList {QStringLiteral("/v/h.1")});
    }

    // Sizes are asked only of a set that begins at 0, and of few of its
    // parts however long it is: a long list costs few looks at its files.
    void asksFewSizes()
    {
        // The f set starts at 1, and g.000 and h.000 are single entries with different names, so
        // no set here begins at 0.
        const QStringList aboveZero {QStringLiteral("/v/f.001"), QStringLiteral("/v/f.002"), QStringLiteral("/v/g.000"),
                                     QStringLiteral("/v/h.000")};
        int asked = 0;
        NumberedParts::listHints(aboveZero, [&](int) {
            ++asked;
            return qint64(-1);
        });
        QCOMPARE(asked, 0);

        QStringList fromZero;
        // Pads to three digits, giving disco.000 to disco.999: one unbroken set whose part 0 could
        // be an information file.
        for (int i = 0; i < 1000; ++i)
            fromZero.append(QStringLiteral("/v/disco.%1").arg(i, 3, 10, QLatin1Char('0')));
        asked = 0;
        const QList<NumberedParts::Hint> hints = NumberedParts::listHints(fromZero, [&](int index) {
            ++asked;
            return index == 0 ? qint64(100) : qint64(1024 * 1024);
        });
        // A failed QCOMPARE leaves the test function, so constFirst() below is not reached with an
        // empty list.
        QCOMPARE(hints.size(), 1);
        QCOMPARE(hints.constFirst().kind, NumberedParts::Hint::Kind::InfoPart);
        // The count itself is the promise: at most 9 sizes for 1000 parts. A lookup that went
        // through the whole set would still find the right hint but fail here.
        QVERIFY2(asked <= 9, qPrintable(QString::number(asked)));
    }

    // A list keeps the entries made as it filled, and makes one anew when an
    // entry is replaced: the two must agree, whatever folder came before.
    void entriesOfAListAgreeWithEachPath()
    {
        // The folder changes from /v to /w and back and is once absent, and some names carry no
        // number. This would expose a folder remembered from the entry before.
        const QStringList paths {QStringLiteral("/v/f.001"), QStringLiteral("/v/f.002"), QStringLiteral("/w/f.003"),
                                 QStringLiteral("/v/f.004"), QStringLiteral("/v/notes"), QStringLiteral("/v/README"),
                                 QStringLiteral("f.005"),    QStringLiteral("/v/g.006")};
        // Starting at 3 skips the first entries, as when a list grows at its end. Entry i then
        // belongs to paths.at(from + i).
        for (const qsizetype from : {0, 3}) {
            const QList<NumberedParts::Entry> entries = NumberedParts::entriesOf(paths, from);
            QCOMPARE(entries.size(), paths.size() - from);
            for (qsizetype i = 0; i < entries.size(); ++i) {
                const NumberedParts::Part part = NumberedParts::partOf(paths.at(from + i));
                QCOMPARE(entries.at(i).key, part.key);
                QCOMPARE(entries.at(i).number, part.number);
            }
        }
        QCOMPARE(NumberedParts::partOf(paths.at(5)).key, size_t(0));
    }

    void naturalOrderKeepsEqualTokensInTheirOrder()
    {
        const QStringList paths {QStringLiteral("/a/p10"), QStringLiteral("/b/p2"), QStringLiteral("/a/p9"),
                                 QStringLiteral("/a/p09"), QStringLiteral("/a/p1")};
        // Index 1 is not asked for, so it does not appear. The numbers are 10, 9, 9 and 1; p9 and
        // p09 are equal and keep the order in which they were passed, 2 before 3. The parentheses
        // keep the commas in the braces from splitting the macro's arguments.
        QCOMPARE(NumberedParts::naturalOrder(paths, {0, 2, 3, 4}), (QList<int> {4, 2, 3, 0}));
    }
};

// Runs the tests without an application object, so they must not depend on one. The .moc include
// below is needed because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_APPLESS_MAIN(NumberedPartsTest)
#include "NumberedPartsTest.moc"
