// grelisto_dialog_bench: Aggiungi on a folder of many files, as a person
// does it with the keyboard: F1, Ctrl+A in the dialog's list, Enter. Keys
// go through the X server (xdotool), so that Qt's own dialog and the
// desktop's (GTK's, with QT_QPA_PLATFORMTHEME=gtk3) are driven alike.
//
//   grelisto_dialog_bench FOLDER
//
// Each step is timed from its key until the program has settled: its CPU
// time growing by less than 10 % of the clock for 300 ms (the wait itself is
// taken off), or, for Enter,
// until the files are in the list. On success it prints one line:
//   RESULT dialog=D files=N open_s=S open_cpu=C selectall_s=S selectall_cpu=C add_s=S add_cpu=C entries=E peak_rss_mb=M

#include "TForm1.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QProcess>
#include <QTimer>

#include <cstdio>
#include <functional>
#include <memory>

#include <sys/resource.h>

namespace {

constexpr int kPollMs = 100;
constexpr int kStillMs = 300;

double cpuSeconds()
{
    rusage usage = {};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double peakMegabytes()
{
    rusage usage = {};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void keys(const QStringList &names)
{
    QProcess::execute(QStringLiteral("xdotool"), QStringList {QStringLiteral("key")} + names);
}

// One step: its key, then the wait until the program is still.
struct Step
{
    QElapsedTimer clock;
    double cpuAtStart = 0;
    double seconds = 0;
    double cpu = 0;

    void start()
    {
        cpuAtStart = cpuSeconds();
        clock.start();
    }
    void stop(int stillMs)
    {
        seconds = static_cast<double>(clock.elapsed() - stillMs) / 1000.0;
        cpu = cpuSeconds() - cpuAtStart;
    }
};

// Calls `then` once the process's CPU time has not moved for kStillMs.
void whenStill(const std::function<void()> &then)
{
    auto *poll = new QTimer;
    auto last = std::make_shared<double>(-1);
    auto still = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, last, still, then] {
        const double now = cpuSeconds();
        *still = now - *last < 0.01 ? *still + kPollMs : 0;
        *last = now;
        if (*still < kStillMs)
            return;
        poll->stop();
        poll->deleteLater();
        then();
    });
    poll->start(kPollMs);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() != 2 || !QDir::setCurrent(arguments.at(1))) {
        (void)std::fputs("usage: grelisto_dialog_bench FOLDER\n", stderr);
        return 2;
    }
    const qsizetype files = QDir(arguments.at(1)).entryList(QDir::Files).size();
    QApplication::setApplicationName(QStringLiteral("Grelisto"));
    QApplication::setStyle(QStringLiteral("Windows"));

    TForm1 form;
    form.adjustSize();
    form.show();
    form.activateWindow();

    Step open;
    Step selectAll;
    Step add;
    QString dialogKind = QStringLiteral("none");

    // The dialog's steps run inside its own loop, from its Show event on.
    struct ShowWatch final : public QObject
    {
        std::function<void(QFileDialog *)> shown;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::Show) {
                if (auto *dialog = qobject_cast<QFileDialog *>(watched); dialog && shown) {
                    auto once = std::move(shown);
                    shown = nullptr;
                    QTimer::singleShot(0, dialog, [once, dialog] { once(dialog); });
                }
            }
            return QObject::eventFilter(watched, event);
        }
    } watch;
    app.installEventFilter(&watch);
    watch.shown = [&](QFileDialog *dialog) {
        const bool own = !dialog->testAttribute(Qt::WA_DontShowOnScreen);
        dialogKind = own ? QStringLiteral("qt") : QStringLiteral("desktop");
        whenStill([&, dialog, own] {
            open.stop(kStillMs);
            // Qt's own dialog starts in its name field; a person clicks into the list.
            if (own) {
                for (const char *name : {"treeView", "listView"}) {
                    auto *view = dialog->findChild<QAbstractItemView *>(QString::fromLatin1(name));
                    if (view && view->isVisible())
                        view->setFocus(Qt::MouseFocusReason);
                }
            }
            selectAll.start();
            keys({QStringLiteral("ctrl+a")});
            whenStill([&, dialog, own] {
                selectAll.stop(kStillMs);
                // Enter in the name field, where Qt's own dialog takes it as Open.
                if (own) {
                    if (auto *name = dialog->findChild<QWidget *>(QStringLiteral("fileNameEdit")))
                        name->setFocus(Qt::MouseFocusReason);
                }
                add.start();
                keys({QStringLiteral("Return")});
                // Done once Aggiungi has returned with the files.
                auto *poll = new QTimer(&form);
                QObject::connect(poll, &QTimer::timeout, &form, [&, poll] {
                    if (QApplication::activeModalWidget() || form.entryCount() < files)
                        return;
                    add.stop(0);
                    poll->stop();
                    QApplication::quit();
                });
                poll->start(10);
            });
        });
    };

    QTimer::singleShot(1000, &form, [&] {
        // The window has the keyboard, as a window manager would give it.
        QProcess::execute(QStringLiteral("xdotool"),
                          {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(form.winId())});
        open.start();
        keys({QStringLiteral("F1")});
    });
    QApplication::exec();

    std::printf("RESULT dialog=%s files=%lld open_s=%.2f open_cpu=%.2f selectall_s=%.2f selectall_cpu=%.2f "
                "add_s=%.2f add_cpu=%.2f entries=%d peak_rss_mb=%.0f\n",
                qPrintable(dialogKind), static_cast<long long>(files), open.seconds, open.cpu, selectAll.seconds,
                selectAll.cpu, add.seconds, add.cpu, form.entryCount(), peakMegabytes());
    return form.entryCount() == files ? 0 : 1;
}
