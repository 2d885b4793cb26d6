// The desktop's own file dialog (GTK's, through Qt's platform theme) as the
// program uses it: it lists names that are not UTF-8, which Qt's own dialog
// leaves out, and Qt hands them back with U+FFFD in place of the odd bytes.
// Picked with the keyboard, such a file reaches the program under its real
// name; a name that could stand for two files is refused, not guessed.

#include "FileNames.h"
#include "ModalAnswer.h"
#include "OwnHome.h"
#include "QtDesktop.h"
#include "TestFiles.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

class DesktopDialogTest final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void oddNameReachesTheProgram_data();
    void oddNameReachesTheProgram();

private:
    QtDesktop m_desktop {nullptr};
};

void DesktopDialogTest::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QSKIP("xdotool is needed to type into the desktop's dialog");
}

void DesktopDialogTest::oddNameReachesTheProgram_data()
{
    QTest::addColumn<QList<QByteArray>>("names");
    QTest::addColumn<bool>("chosen");

    QTest::newRow("Latin-1 name alone") << QList<QByteArray> {"caf\xe9"} << true;
    QTest::newRow("lone odd byte") << QList<QByteArray> {"\xff"} << true;
    QTest::newRow("beside a name written with U+FFFD: refused")
        << QList<QByteArray> {"caf\xe9", "caf\xef\xbf\xbd"} << false;
}

void DesktopDialogTest::oddNameReachesTheProgram()
{
    QFETCH(QList<QByteArray>, names);
    QFETCH(bool, chosen);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray folder = QFile::encodeName(dir.path());
    for (const QByteArray &name : names)
        QVERIFY(TestFiles::writeRaw(folder + '/' + name, {}));
    const auto removeOddNames = qScopeGuard([&] {
        for (const QByteArray &name : names)
            ::unlink((folder + '/' + name).constData());
    });
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    const auto restore = qScopeGuard([&] { QDir::setCurrent(before); });

    bool desktopDialog = false;
    QString warning;
    QProcess keys;
    QPointer<QFileDialog> shown;
    // A refused name leaves the dialog open, its warning over it: answered,
    // and the dialog cancelled.
    const ModalAnswer<QMessageBox> warningAnswer([&](QMessageBox *box) {
        warning = box->text();
        box->accept();
        if (shown)
            QMetaObject::invokeMethod(shown.data(), &QDialog::reject, Qt::QueuedConnection);
    });
    const ModalAnswer<QFileDialog> dialogAnswer([&](QFileDialog *dialog) {
        shown = dialog;
        desktopDialog = dialog->testAttribute(Qt::WA_DontShowOnScreen);
        if (!desktopDialog) {
            dialog->reject();
            return;
        }
        // Into the list, onto the first file, and Open; the dialog has the
        // keyboard as soon as it is on the screen.
        keys.start(QStringLiteral("sh"),
                   {QStringLiteral("-c"),
                    QStringLiteral("xdotool search --sync --onlyvisible --pid %1 >/dev/null && sleep 1 && "
                                   "xdotool key --delay 200 Down Return")
                        .arg(QCoreApplication::applicationPid())});
    });

    FileDialogSettings settings;
    settings.filter = QStringLiteral("Tutti i files (*.*)|*.*");
    settings.allowMultiSelect = true;
    settings.fileMustExist = true;
    const std::optional<QStringList> result = m_desktop.chooseFilesToOpen(settings);
    keys.waitForFinished(10000);
    if (!desktopDialog)
        QSKIP("no desktop file dialog here (Qt's GTK platform theme, qt6-gtk-platformtheme, is not installed)");

    if (chosen) {
        QVERIFY(result);
        QCOMPARE(result->size(), 1);
        QCOMPARE(FileNames::encode(result->constFirst()), folder + '/' + names.constFirst());
    } else {
        QCOMPARE(result, std::nullopt);
        QVERIFY2(!warning.isEmpty(), "no word about the name that stands for two files");
    }
}

int main(int argc, char *argv[])
{
    // GTK's dialog through Qt's platform theme, with its settings and
    // recent files in a home of the test's own.
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    qputenv("QT_QPA_PLATFORMTHEME", "gtk3");
    qputenv("GSETTINGS_BACKEND", "memory");
    qputenv("NO_AT_BRIDGE", "1");
    useOwnHome(home);
    QApplication app(argc, argv);
    DesktopDialogTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "DesktopDialogTest.moc"
