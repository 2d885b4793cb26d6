// The file types of the dialogs turned into Qt's name filters: each choice
// keeps its description and offers its patterns, and "all files" shows
// names without a dot too.

#include "QtDialogs.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

// Checks how QtDialogs::nameFilters turns a string of alternating descriptions and patterns, split
// by "|", into a list of Qt name filters. The tests take the results apart with readNameFilter and
// compare the pieces, match single names, list real files in a temporary folder, or hand the
// filters to a QFileDialog and look at its model. All of them use this string, in which choice 0
// is the text files and choice 1 is all files.
const QString kProgramFilter = QStringLiteral("Solo testo (*.txt)|*.txt|Tutti i files (*.*)|*.*");

// A Qt name filter read the way Qt's file dialog reads it: the description,
// then the patterns between the last parentheses, separated by blanks.
struct NameFilter
{
    QString description;
    QStringList patterns;
};

NameFilter readNameFilter(const QString &nameFilter)
{
    // The second group admits no parentheses, so only the last pair is taken as patterns and a
    // description keeps its own: "Solo testo (*.txt) (*.txt)" gives "Solo testo (*.txt)" and the
    // one pattern "*.txt".
    static const QRegularExpression shape(
        QStringLiteral("^(.*)\\(([a-zA-Z0-9_.,*? +;#\\-\\[\\]@\\{\\}/!<>\\$%&=^~:\\|]*)\\)$"));
    const QRegularExpressionMatch match = shape.match(nameFilter);
    // Without a closing list in parentheses the whole text counts as patterns and the description
    // stays empty, which fails the comparison in nameFilters(), where each row expects a
    // description.
    if (!match.hasMatch())
        return {QString(), nameFilter.split(QLatin1Char(' '), Qt::SkipEmptyParts)};
    return {match.captured(1).trimmed(), match.captured(2).split(QLatin1Char(' '), Qt::SkipEmptyParts)};
}

bool matchesAny(const QStringList &patterns, const QString &name)
{
    // The converted wildcard is anchored at both ends, so a pattern must cover the whole name:
    // "*.txt" takes "a.txt" but not "a.txt.bak". An empty pattern list matches nothing.
    return std::any_of(patterns.cbegin(), patterns.cend(), [&](const QString &pattern) {
        return QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern)).match(name).hasMatch();
    });
}

bool touch(const QString &path)
{
    // Opening for writing creates the file; it is closed, still empty, when the QFile goes out of
    // scope.
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

} // namespace

class QtDialogsTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void nameFilters_data();
    void nameFilters();
    void programFilterMatchesTheRightNames_data();
    void programFilterMatchesTheRightNames();
    void programFilterListsTheRightFiles();
    void qtFileDialogTakesThePatterns();
};

void QtDialogsTest::nameFilters_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("descriptions");
    QTest::addColumn<QList<QStringList>>("patterns");

    // "*.*" is expected back as "*", because as a wildcard "*.*" demands a dot and would miss a
    // name like README.
    QTest::newRow("the program's two choices")
        << kProgramFilter << QStringList {QStringLiteral("Solo testo (*.txt)"), QStringLiteral("Tutti i files (*.*)")}
        << QList<QStringList> {{QStringLiteral("*.txt")}, {QStringLiteral("*")}};
    QTest::newRow("one choice") << QStringLiteral("Immagini|*.png") << QStringList {QStringLiteral("Immagini")}
                                << QList<QStringList> {{QStringLiteral("*.png")}};
    QTest::newRow("one choice with two patterns")
        << QStringLiteral("Sorgenti|*.a;*.b") << QStringList {QStringLiteral("Sorgenti")}
        << QList<QStringList> {{QStringLiteral("*.a"), QStringLiteral("*.b")}};
    QTest::newRow("all files alone") << QStringLiteral("Tutto|*.*") << QStringList {QStringLiteral("Tutto")}
                                     << QList<QStringList> {{QStringLiteral("*")}};
    // Only the "*.*" entry changes; the pattern beside it and their order stay.
    QTest::newRow("all files among other patterns")
        << QStringLiteral("Testo e resto|*.txt;*.*") << QStringList {QStringLiteral("Testo e resto")}
        << QList<QStringList> {{QStringLiteral("*.txt"), QStringLiteral("*")}};
    // Parentheses and ";" inside a description must not split it: the six fields between the bars
    // make three choices.
    QTest::newRow("three choices") << QStringLiteral("Testo (*.txt)|*.txt|Log (*.log;*.out)|*.log;*.out|Tutto|*.*")
                                   << QStringList {QStringLiteral("Testo (*.txt)"), QStringLiteral("Log (*.log;*.out)"),
                                                   QStringLiteral("Tutto")}
                                   << QList<QStringList> {{QStringLiteral("*.txt")},
                                                          {QStringLiteral("*.log"), QStringLiteral("*.out")},
                                                          {QStringLiteral("*")}};
}

void QtDialogsTest::nameFilters()
{
    QFETCH(QString, filter);
    QFETCH(QStringList, descriptions);
    QFETCH(QList<QStringList>, patterns);

    const QStringList result = QtDialogs::nameFilters(filter);
    // Compared first, since a failed QCOMPARE leaves the function and so keeps at(i) below within
    // the lists.
    QCOMPARE(result.size(), descriptions.size());
    for (qsizetype i = 0; i < result.size(); ++i) {
        const NameFilter parsed = readNameFilter(result.at(i));
        QCOMPARE(parsed.description, descriptions.at(i));
        QCOMPARE(parsed.patterns, patterns.at(i));
    }
}

void QtDialogsTest::programFilterMatchesTheRightNames_data()
{
    // Index into the filters made from kProgramFilter: 0 for text, 1 for all files.
    QTest::addColumn<int>("choice");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("matches");

    QTest::newRow("text: a.txt") << 0 << QStringLiteral("a.txt") << true;
    QTest::newRow("text: README") << 0 << QStringLiteral("README") << false;
    QTest::newRow("text: a.b") << 0 << QStringLiteral("a.b") << false;
    QTest::newRow("text: a.txt.bak") << 0 << QStringLiteral("a.txt.bak") << false;
    QTest::newRow("all: README, no dot") << 1 << QStringLiteral("README") << true;
    QTest::newRow("all: a.b") << 1 << QStringLiteral("a.b") << true;
    QTest::newRow("all: a.txt") << 1 << QStringLiteral("a.txt") << true;
    // "*" may stand for nothing, so a name with no extension after its dot matches as well.
    QTest::newRow("all: name ending in a dot") << 1 << QStringLiteral("fine.") << true;
}

void QtDialogsTest::programFilterMatchesTheRightNames()
{
    QFETCH(int, choice);
    QFETCH(QString, name);
    QFETCH(bool, matches);

    const QStringList filters = QtDialogs::nameFilters(kProgramFilter);
    // Guards the at(choice) that follows, as the rows use the indexes 0 and 1.
    QCOMPARE(filters.size(), 2);
    QCOMPARE(matchesAny(readNameFilter(filters.at(choice)).patterns, name), matches);
}

void QtDialogsTest::programFilterListsTheRightFiles()
{
    // The folder and the files made in it are removed when this object is destroyed.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const char *name : {"README", "a.b", "note.txt"})
        QVERIFY(touch(dir.filePath(QString::fromUtf8(name))));

    const QStringList filters = QtDialogs::nameFilters(kProgramFilter);
    QCOMPARE(filters.size(), 2);
    // Lets QDir do the matching instead of matchesAny. The names go into a set, so the order of
    // the listing doesn't matter.
    const auto listed = [&](const QString &filter) {
        const QStringList names = QDir(dir.path()).entryList(readNameFilter(filter).patterns, QDir::Files);
        return QSet<QString>(names.cbegin(), names.cend());
    };
    QCOMPARE(listed(filters.at(0)), QSet<QString> {QStringLiteral("note.txt")});
    QCOMPARE(listed(filters.at(1)),
             QSet<QString>({QStringLiteral("README"), QStringLiteral("a.b"), QStringLiteral("note.txt")}));
}

void QtDialogsTest::qtFileDialogTakesThePatterns()
{
    // Built and never shown: only its model's patterns are looked at.
    QFileDialog dialog;
    // A native dialog would not be built from Qt's own widgets; this one holds the file system
    // model searched for below.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    const QStringList filters = QtDialogs::nameFilters(kProgramFilter);
    dialog.setNameFilters(filters);
    const auto *model = dialog.findChild<QFileSystemModel *>();
    if (!model)
        QSKIP("this Qt keeps the file dialog's model out of reach");

    const QList<QStringList> patterns {{QStringLiteral("*.txt")}, {QStringLiteral("*")}};
    QCOMPARE(filters.size(), patterns.size());
    for (qsizetype i = 0; i < filters.size(); ++i) {
        // The model is compared after each selection, because it holds the patterns of the
        // selected filter only. Checking the selected filter first shows that the dialog took the
        // text as one of its choices.
        dialog.selectNameFilter(filters.at(i));
        QCOMPARE(dialog.selectedNameFilter(), filters.at(i));
        QCOMPARE(model->nameFilters(), patterns.at(i));
    }
}

QTEST_MAIN(QtDialogsTest)
#include "QtDialogsTest.moc"
