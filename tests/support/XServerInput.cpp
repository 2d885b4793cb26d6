/*
 * Runs the xdotool and xprop command-line programs in two ways. Input is handed to a process that
 * is started and left to run, so its effect comes after the call returns, and two calls in a row
 * have no set order between them. Questions block until the program has answered, up to a time
 * limit, and turn its printed text into a number or a line.
 */
#include "XServerInput.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QObject>
#include <QProcess>
#include <QStandardPaths>

namespace XServerInput {

namespace {

constexpr int kPatienceMs = 10000;

// Started and left to run; it goes when it ends, or with the application.
void startXdotool(const QStringList &arguments)
{
    auto *process = new QProcess(QCoreApplication::instance());
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->start(QStringLiteral("xdotool"), arguments);
}

QString output(const QString &program, const QStringList &arguments)
{
    // A program that can't start leaves the text empty, which focusedWindow() turns into 0.
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(kPatienceMs);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

} // namespace

bool available()
{
    return QGuiApplication::platformName() == QLatin1String("xcb")
        && !QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()
        && !QStandardPaths::findExecutable(QStringLiteral("xprop")).isEmpty();
}

void pressKeys(const QStringList &keys)
{
    startXdotool(QStringList {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("50")} + keys);
}

void click(const QPoint &screenPoint)
{
    // One xdotool process does both steps in order, and --sync holds the click back until the
    // pointer has moved.
    startXdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(screenPoint.x()),
                  QString::number(screenPoint.y()), QStringLiteral("click"), QStringLiteral("1")});
}

qulonglong focusedWindow()
{
    return output(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus"), QStringLiteral("-f")}).toULongLong();
}

QString property(qulonglong window, const QString &name)
{
    const QString line = output(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window), name});
    return line.contains(QLatin1String("not found")) ? QString() : line;
}

} // namespace XServerInput
