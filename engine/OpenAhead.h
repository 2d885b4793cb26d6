#pragma once

#include <QtGlobal>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

class SourceFile;

// Opens again, ahead of the copy, the sources the sizing pass let go (those
// past the descriptor allowance): finding a file by its path again is most of
// what such a source costs, and two helper threads do it in far less time
// than the copy loop alone would.
//
// The helpers do nothing but reopen (look, open, check, lock: see
// SourceFile::reopen), in list order, never more than `window` sources
// ahead of the one the copy loop takes; every read and write stays in the
// copy loop, in list order. So:
// - a source is handed to the loop open, or with the failure its reopening
//   met, which the loop throws in the source's place in the list;
// - the loop owns a source once take() has given it; a helper touches only
//   sources the loop has not yet reached;
// - what the helpers and the loop share (the next source to claim, the one
//   the loop waits for, each source's state and failure) is under one mutex;
// - the destructor stops the helpers and joins them, on every path; a
//   failure to start one leaves the rest of the work to those started, or to
//   the loop itself when there are none.
class OpenAhead
{
public:
    OpenAhead(std::vector<SourceFile> &sources, qsizetype window);
    ~OpenAhead();
    Q_DISABLE_COPY_MOVE(OpenAhead)

    // Source `index`, held open, once the loop is done with every source
    // before it. Throws the failure met reopening it.
    SourceFile &take(size_t index);

private:
    enum class State : char { Waiting, Claimed, Open, Failed };

    static constexpr size_t kMostHelpers = 2;

    void work();
    void reopen(size_t index);

    std::vector<SourceFile> &m_sources;
    const size_t m_window;
    // The first source that was let go: every one from here on was.
    size_t m_firstLetGo = 0;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<State> m_states;
    std::vector<std::exception_ptr> m_failures;
    size_t m_nextToClaim = 0;
    size_t m_taken = 0;
    bool m_stop = false;
    // Who sleeps on m_changed: the loop for a source, helpers for room.
    int m_loopWaiting = 0;
    int m_helpersWaiting = 0;
    std::vector<std::thread> m_helpers;
};
