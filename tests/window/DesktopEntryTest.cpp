// The window and its desktop entry belong together: the entry names the
// class the real program's window gives the X server (WM_CLASS), so that
// docks and task bars group and pin the window under the entry, and it asks
// for startup notification.

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>

namespace {

// The keys of the [Desktop Entry] group.
QHash<QString, QString> readDesktopEntry(const QString &path)
{
    // Stays empty when the file can't be opened, which initTestCase() takes as a failure.
    QHash<QString, QString> keys;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return keys;
    bool inEntry = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        // Each group header switches the flag, so a key of the same name in a later group, such as
        // an action's Name, doesn't replace the entry's own. Only the first "=" splits a line:
        // "Exec=env A=b prog" gives the key "Exec" and the value "env A=b prog".
        if (line.startsWith(QLatin1Char('[')))
            inEntry = line == QLatin1String("[Desktop Entry]");
        else if (inEntry && line.contains(QLatin1Char('=')) && !line.startsWith(QLatin1Char('#')))
            keys.insert(line.section(QLatin1Char('='), 0, 0).trimmed(), line.section(QLatin1Char('='), 1).trimmed());
    }
    return keys;
}

// A program that can't start, runs past five seconds or exits with an error gives an empty string,
// so a search that finds no window yet reads as "nothing so far" and the caller can ask again.
QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(5000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

} // namespace

class DesktopEntryTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void entryAsksForStartupNotification();
    void entryNamesTheWindowClass();

private:
    // Filled once by initTestCase(), then only read by the tests.
    QHash<QString, QString> m_entry;
};

void DesktopEntryTest::initTestCase()
{
    const QString entryPath
        = qEnvironmentVariable("GRELISTO_SOURCE_DIR") + QStringLiteral("/packaging/it.grelisto.Grelisto.desktop");
    m_entry = readDesktopEntry(entryPath);
    // A failure here keeps Qt Test from running the tests, which would otherwise compare against
    // an empty map.
    QVERIFY2(!m_entry.isEmpty(), qPrintable(entryPath));
}

void DesktopEntryTest::entryAsksForStartupNotification()
{
    // A missing key reads as an empty string, so it fails here as "false" does.
    QCOMPARE(m_entry.value(QStringLiteral("StartupNotify")), QStringLiteral("true"));
}

void DesktopEntryTest::entryNamesTheWindowClass()
{
    const QString program = qEnvironmentVariable("GRELISTO_PROGRAM");
    // A missing program fails the test, while missing tools only skip it.
    QVERIFY2(QFile::exists(program), "GRELISTO_PROGRAM names no program");
    for (const char *tool : {"xdotool", "xprop"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QSKIP("xdotool and xprop are needed to read the window's class from the X server");
    }

    QProcess grelisto;
    grelisto.start(program, {});
    QVERIFY(grelisto.waitForStarted());
    // The checks below return from the function when they fail, so the guard is what ends the
    // program on each way out. It is declared after the process and so runs before the process
    // object is destroyed.
    const auto stop = qScopeGuard([&grelisto] {
        grelisto.terminate();
        if (!grelisto.waitForFinished(5000))
            grelisto.kill();
    });

    // The window a person sees: its name and its class are set one after
    // the other as it is made, so wait for a shown window that has both.
    // WM_CLASS(STRING) = "instance", "class"
    static const QRegularExpression shape(QStringLiteral("^WM_CLASS\\(STRING\\) = \"([^\"]*)\", \"([^\"]*)\"$"));
    // Kept outside the polling function so that the failure message can show the last answer, and
    // the final comparison can use the match.
    QString wmClass;
    QRegularExpressionMatch match;
    // Asks again until a window matches or ten seconds have gone by, handling events in between.
    const bool found = QTest::qWaitFor(
        [&] {
            const QStringList windows
                = run(QStringLiteral("xdotool"),
                      {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                       QString::number(grelisto.processId()), QStringLiteral("--name"), QStringLiteral("^Grelisto$")})
                      .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            for (const QString &window : windows) {
                wmClass = run(QStringLiteral("xprop"), {QStringLiteral("-id"), window, QStringLiteral("WM_CLASS")});
                // A window whose class isn't set yet doesn't fit the pattern, and the loop goes on
                // to the next one.
                match = shape.match(wmClass);
                if (match.hasMatch())
                    return true;
            }
            return false;
        },
        10000);
    QVERIFY2(found,
             qPrintable(QStringLiteral("no shown window of the program with a class; last seen: \"%1\"; "
                                       "the program is %2")
                            .arg(wmClass,
                                 grelisto.state() == QProcess::Running
                                     ? QStringLiteral("running")
                                     : QStringLiteral("gone (exit %1, said: %2)")
                                           .arg(QString::number(grelisto.exitCode()),
                                                QString::fromLocal8Bit(grelisto.readAllStandardError())))));
    // The second quoted part is the class: from "a", "B" this compares "B" and leaves the instance
    // name "a" aside.
    QCOMPARE(m_entry.value(QStringLiteral("StartupWMClass")), match.captured(2));
}

// The test opens no window itself, so a core application is enough; the started program is the one
// that needs the display.
QTEST_GUILESS_MAIN(DesktopEntryTest)
#include "DesktopEntryTest.moc"
