#pragma once

#include "FileLooker.h"

#include <functional>
#include <memory>
#include <thread>

// A FileLooker with a thread of its own.
//
// The thread's job: take the paths asked for, in the order asked, look at
// each (by default with one stat of the path), and send the facts back,
// every few paths, by `looked`, which reaches the asker's thread queued. It
// shares with that thread, under one mutex, the paths waiting and whether
// the looker still stands; nothing else. It starts at the first question.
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
    // What the thread does for one path. It must not touch the looker.
    using Look = std::function<FileFact(const QString &path)>;

    explicit ThreadedFileLooker(QObject *parent = nullptr);
    explicit ThreadedFileLooker(Look look, QObject *parent = nullptr);
    ~ThreadedFileLooker() override;

    void ask(const QStringList &paths) override;

    // One stat of the path.
    static FileFact lookOnDisk(const QString &path);

private:
    struct Shared;
    static void run(const std::shared_ptr<Shared> &shared);

    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
};
