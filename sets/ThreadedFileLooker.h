#pragma once

#include "FileLooker.h"

#include <functional>
#include <memory>
#include <thread>

// A FileLooker with a thread of its own.
//
// The thread's job: take the paths asked for, in the order asked, look at
// each (by default with one stat of the path), and send the facts back,
// every few paths, by `looked`, which reaches the asker's thread queued;
// then, when one is wanted, make the checksum plan of the last list asked
// for (Checksums::planFor) and send it by `planned`. It shares with that
// thread, under one mutex, the paths waiting, the list whose plan is
// wanted and whether the looker still stands; nothing else. It starts at
// the first question.
//
// Who ends it: the looker's destructor. When the thread is waiting for
// paths, the destructor wakes it and joins it. When it is inside a look, on
// a folder that may not answer for a long time (a stalled network share),
// the destructor does not wait: the look is abandoned, the thread detached,
// and when the look returns at last the thread sees that it is alone, drops
// what it found and ends, letting go of what it shares. So closing the
// window never waits on a hung folder, and the program's exit does not
// either (a thread still inside the system's call then ends with the
// process).
class ThreadedFileLooker final : public FileLooker
{
    Q_OBJECT

public:
    // What the thread does for one path, and for a list's plan. Neither may
    // touch the looker.
    using Look = std::function<FileFact(const QString &path)>;
    using PlanLook = std::function<Checksums::Plan(const QStringList &paths)>;

    explicit ThreadedFileLooker(QObject *parent = nullptr);
    explicit ThreadedFileLooker(Look look, PlanLook planLook = &planOnDisk, QObject *parent = nullptr);
    ~ThreadedFileLooker() override;

    void ask(const QStringList &paths) override;
    void askPlan(const QStringList &paths) override;

    // One stat of the path.
    static FileFact lookOnDisk(const QString &path);
    // The checksum files beside the pieces; no destination yet.
    static Checksums::Plan planOnDisk(const QStringList &paths);

private:
    struct Shared;
    static void run(const std::shared_ptr<Shared> &shared);
    void startOrWake();

    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
};
