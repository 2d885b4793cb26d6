#include "NumberedParts.h"

#include <QTest>

// Which names of a list make sets of numbered parts, and what is told about
// a set that stands out of order, lacks a part or begins with an
// information file.
class NumberedPartsTest final : public QObject
{
    Q_OBJECT

private:
    // The set of each entry, as setOf gives it from all the entries of its key.
    static QList<QList<int>> setsOf(const QStringList &paths)
    {
        QList<QList<int>> sets;
        for (int i = 0; i < paths.size(); ++i) {
            const size_t key = NumberedParts::partOf(paths.at(i)).key;
            QList<int> sameKey;
            for (int j = 0; j < paths.size(); ++j) {
                if (key != 0 && NumberedParts::partOf(paths.at(j)).key == key)
                    sameKey.append(j);
            }
            sets.append(NumberedParts::setOf(paths, sameKey, i));
        }
        return sets;
    }

    // "0 2|1 3": two sets, the entries not named in none.
    static QList<QList<int>> expectedSets(const QString &written, qsizetype count)
    {
        QList<QList<int>> sets(count);
        for (const QString &set : written.split(u'|', Qt::SkipEmptyParts)) {
            QList<int> members;
            for (const QString &index : set.split(u' ', Qt::SkipEmptyParts))
                members.append(index.toInt());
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
        QTest::newRow("padded and plain numbers alike")
            << QStringList {QStringLiteral("/a/archive.part01.rar"), QStringLiteral("/a/archive.part2.rar"),
                            QStringLiteral("/a/archive.part3.rar")}
            << QStringLiteral("0 1 2");
        QTest::newRow("split's two letters")
            << QStringList {QStringLiteral("/s/xaa"), QStringLiteral("/s/xab"), QStringLiteral("/s/xac")}
            << QStringLiteral("0 1 2");
        QTest::newRow("split's longer letters")
            << QStringList {QStringLiteral("/s/film.mkv.aaaa"), QStringLiteral("/s/film.mkv.aaab")}
            << QStringLiteral("0 1");
        QTest::newRow("rotated logs beside the current one")
            << QStringList {QStringLiteral("/l/app.log"), QStringLiteral("/l/app.log.1"),
                            QStringLiteral("/l/app.log.2"), QStringLiteral("/l/app.log.3")}
            << QStringLiteral("1 2 3");
        QTest::newRow("two sets interleaved, a stranger between")
            << QStringList {QStringLiteral("/v/a.001"), QStringLiteral("/v/b.part1.rar"),
                            QStringLiteral("/v/notes.txt"), QStringLiteral("/v/a.002"),
                            QStringLiteral("/v/b.part2.rar")}
            << QStringLiteral("0 3|1 4");
        QTest::newRow("one numbered name alone")
            << QStringList {QStringLiteral("/d/report2023.pdf"), QStringLiteral("/d/notes.txt")} << QString();
        QTest::newRow("numbers after different prefixes")
            << QStringList {QStringLiteral("/d/a1.txt"), QStringLiteral("/d/b2.txt")} << QString();
        QTest::newRow("numbers before different extensions")
            << QStringList {QStringLiteral("/d/film.001.mkv"), QStringLiteral("/d/film.002.avi")} << QString();
        QTest::newRow("alike names in different folders")
            << QStringList {QStringLiteral("/x/film.001"), QStringLiteral("/y/film.002")} << QString();
        QTest::newRow("numbers far apart")
            << QStringList {QStringLiteral("/p/IMG_0012.jpg"), QStringLiteral("/p/IMG_0345.jpg")} << QString();
        QTest::newRow("words of one length")
            << QStringList {QStringLiteral("/w/cat"), QStringLiteral("/w/dog")} << QString();
        QTest::newRow("letters of different lengths")
            << QStringList {QStringLiteral("/s/xaa"), QStringLiteral("/s/xaab")} << QString();
        QTest::newRow("one file twice") << QStringList {QStringLiteral("/v/film.001"), QStringLiteral("/v/film.001")}
                                        << QString();
    }

    void findsTheSets()
    {
        QFETCH(QStringList, paths);
        QFETCH(QString, sets);
        QCOMPARE(setsOf(paths), expectedSets(sets, paths.size()));
    }

    void noticesWhatIsAmiss_data()
    {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QList<qint64>>("sizes");
        QTest::addColumn<QStringList>("hints");

        const QString outOfOrder = QStringLiteral("Questa parte è fuori ordine rispetto alle altre della serie.");
        const QString infoPart
            = QStringLiteral("Questa parte sembra un piccolo file di informazioni, non dati da unire.");
        constexpr qint64 kMiB = qint64 {1024} * 1024;
        constexpr qint64 kSmall = NumberedParts::kInfoPartBytes - 1;

        QTest::newRow("whole and in order")
            << QStringList {QStringLiteral("/v/f.001"), QStringLiteral("/v/f.002"), QStringLiteral("/v/f.003")}
            << QList<qint64>() << QStringList();
        QTest::newRow("9 before 10") << QStringList {QStringLiteral("/a/a.part9.rar"),
                                                     QStringLiteral("/a/a.part10.rar")}
                                     << QList<qint64>() << QStringList();
        QTest::newRow("10 before 9") << QStringList {QStringLiteral("/a/a.part10.rar"),
                                                     QStringLiteral("/a/a.part9.rar")}
                                     << QList<qint64>() << QStringList {QStringLiteral("0 ") + outOfOrder};
        QTest::newRow("ordered as text, 10 and 11 before 2")
            << QStringList {QStringLiteral("/l/x.log.1"), QStringLiteral("/l/x.log.10"), QStringLiteral("/l/x.log.11"),
                            QStringLiteral("/l/x.log.2"), QStringLiteral("/l/x.log.3"),  QStringLiteral("/l/x.log.4"),
                            QStringLiteral("/l/x.log.5"), QStringLiteral("/l/x.log.6"),  QStringLiteral("/l/x.log.7"),
                            QStringLiteral("/l/x.log.8"), QStringLiteral("/l/x.log.9")}
            << QList<qint64>() << QStringList {QStringLiteral("1 ") + outOfOrder, QStringLiteral("2 ") + outOfOrder};
        QTest::newRow("split's letters swapped")
            << QStringList {QStringLiteral("/s/xab"), QStringLiteral("/s/xaa"), QStringLiteral("/s/xac")}
            << QList<qint64>() << QStringList {QStringLiteral("0 ") + outOfOrder};
        QTest::newRow("one padded part missing")
            << QStringList {QStringLiteral("/v/f.001"), QStringLiteral("/v/f.002"), QStringLiteral("/v/f.004")}
            << QList<qint64>() << QStringList {QStringLiteral("2 Prima di questa manca la parte 003 della serie.")};
        QTest::newRow("three plain parts missing")
            << QStringList {QStringLiteral("/a/a.part1.rar"), QStringLiteral("/a/a.part5.rar"),
                            QStringLiteral("/a/a.part6.rar"), QStringLiteral("/a/a.part7.rar")}
            << QList<qint64>()
            << QStringList {QStringLiteral("1 Prima di questa mancano le parti da 2 a 4 della serie.")};
        QTest::newRow("split's letters with one missing")
            << QStringList {QStringLiteral("/s/xaa"), QStringLiteral("/s/xab"), QStringLiteral("/s/xad")}
            << QList<qint64>() << QStringList {QStringLiteral("2 Prima di questa manca la parte xac della serie.")};
        QTest::newRow("out of order over a gap: the order is told")
            << QStringList {QStringLiteral("/v/f.004"), QStringLiteral("/v/f.001"), QStringLiteral("/v/f.002")}
            << QList<qint64>() << QStringList {QStringLiteral("0 ") + outOfOrder};
        QTest::newRow("small info part ahead of large parts")
            << QStringList {QStringLiteral("/v/f.000"), QStringLiteral("/v/f.001"), QStringLiteral("/v/f.002")}
            << QList<qint64> {100, kMiB, kMiB} << QStringList {QStringLiteral("0 ") + infoPart};
        QTest::newRow("part 0 just under the mark, the others at it")
            << QStringList {QStringLiteral("/v/f.000"), QStringLiteral("/v/f.001")}
            << QList<qint64> {kSmall, kSmall + 1} << QStringList {QStringLiteral("0 ") + infoPart};
        QTest::newRow("part 0 as large as the others is data")
            << QStringList {QStringLiteral("/v/f.000"), QStringLiteral("/v/f.001"), QStringLiteral("/v/f.002")}
            << QList<qint64> {kMiB, kMiB, kMiB} << QStringList();
        QTest::newRow("all parts small") << QStringList {QStringLiteral("/v/f.000"), QStringLiteral("/v/f.001"),
                                                         QStringLiteral("/v/f.002")}
                                         << QList<qint64> {100, 200, 300} << QStringList();
        QTest::newRow("a part's size unknown")
            << QStringList {QStringLiteral("/v/f.000"), QStringLiteral("/v/f.001"), QStringLiteral("/v/f.002")}
            << QList<qint64> {100, kMiB, -1} << QStringList();
        QTest::newRow("two sets, each with its fault, strangers unmarked")
            << QStringList {QStringLiteral("/v/b.002"),  QStringLiteral("/v/a.part1.rar"), QStringLiteral("/v/b.001"),
                            QStringLiteral("/v/a1.txt"), QStringLiteral("/v/a.part3.rar"), QStringLiteral("/v/b2.txt")}
            << QList<qint64>()
            << QStringList {QStringLiteral("0 ") + outOfOrder,
                            QStringLiteral("4 Prima di questa manca la parte 2 della serie.")};
    }

    // Holds promise 13.
    void noticesWhatIsAmiss()
    {
        QFETCH(QStringList, paths);
        QFETCH(QList<qint64>, sizes);
        QFETCH(QStringList, hints);
        QStringList told;
        for (const NumberedParts::Hint &hint :
             NumberedParts::listHints(paths, [&](int index) { return sizes.value(index, -1); }))
            told.append(QString::number(hint.index) + u' ' + hint.sentence());
        QCOMPARE(told, hints);
    }

    // Sizes are asked only of a set that begins at 0, and of few of its
    // parts however long it is: a long list costs few looks at its files.
    void asksFewSizes()
    {
        const QStringList aboveZero {QStringLiteral("/v/f.001"), QStringLiteral("/v/f.002"), QStringLiteral("/v/g.000"),
                                     QStringLiteral("/v/h.000")};
        int asked = 0;
        NumberedParts::listHints(aboveZero, [&](int) {
            ++asked;
            return qint64(-1);
        });
        QCOMPARE(asked, 0);

        QStringList fromZero;
        for (int i = 0; i < 1000; ++i)
            fromZero.append(QStringLiteral("/v/disco.%1").arg(i, 3, 10, QLatin1Char('0')));
        asked = 0;
        const QList<NumberedParts::Hint> hints = NumberedParts::listHints(fromZero, [&](int index) {
            ++asked;
            return index == 0 ? qint64(100) : qint64(1024 * 1024);
        });
        QCOMPARE(hints.size(), 1);
        QCOMPARE(hints.constFirst().kind, NumberedParts::Hint::Kind::InfoPart);
        QVERIFY2(asked <= 9, qPrintable(QString::number(asked)));
    }

    // A list keeps the entries made as it filled, and makes one anew when an
    // entry is replaced: the two must agree, whatever folder came before.
    void entriesOfAListAgreeWithEachPath()
    {
        const QStringList paths {QStringLiteral("/v/f.001"), QStringLiteral("/v/f.002"), QStringLiteral("/w/f.003"),
                                 QStringLiteral("/v/f.004"), QStringLiteral("/v/notes"), QStringLiteral("/v/README"),
                                 QStringLiteral("f.005"),    QStringLiteral("/v/g.006")};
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
        QCOMPARE(NumberedParts::naturalOrder(paths, {0, 2, 3, 4}), (QList<int> {4, 2, 3, 0}));
    }
};

QTEST_APPLESS_MAIN(NumberedPartsTest)
#include "NumberedPartsTest.moc"
