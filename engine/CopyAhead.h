#pragma once

#include "SourceGather.h"

#include <QtGlobal>

#include <array>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class SourceFile;

// The copy pass's reading, done ahead of its writing on a helper thread.
// Each source in turn is opened again where it was let go and measured
// (SourceFile::measureForCopy); small ones are read into a gathering
// (SourceGather), as they are when read. Two batches take turns: the helper
// fills one while the join writes the other out, so that the reads of the
// next sources and the writes of the last ones go on at once.
//
// The join takes the batches in list order. A source too large to gather
// ends its batch, and the join measures it again as its copy starts, and
// copies it; the helper waits for that copy to end before it goes on. A
// failure (a source that can't be opened again, or that ends short) ends
// the helper's work, and reaches the join in its place in the list, after
// every batch before it.
//
// Where no thread can be had, or where the sizing pass found no small
// source, each batch is filled when the join asks.
class CopyAhead
{
public:
    struct Batch
    {
        SourceGather gathered;
        // Copied by the join once the gathered sources are written out.
        SourceFile *large = nullptr;
        // Thrown by the join once the gathered sources are written out.
        std::exception_ptr failure;
        // Nothing comes after this batch.
        bool last = false;
    };

    // `gathering`: whether small sources are gathered.
    CopyAhead(std::vector<SourceFile> &sources, bool gathering);
    // Stops the helper, after the source it is reading, should the join
    // have given up early.
    ~CopyAhead();
    Q_DISABLE_COPY_MOVE(CopyAhead)

    // The next batch in list order; while it isn't ready, `meanwhile` is
    // called every quarter of a frame.
    Batch &next(const std::function<void()> &meanwhile);
    // The join is done with the batch next() gave, its large source copied.
    void done();

private:
    enum class State { Free, Ready, Taken };

    void work();
    void fill(Batch &batch);
    bool waitUntilFree(size_t batch);

    std::vector<SourceFile> &m_sources;
    const bool m_gathering;
    // The helper's: the next source to measure.
    size_t m_next = 0;
    std::array<Batch, 2> m_batches;
    std::array<State, 2> m_states {State::Free, State::Free};
    // The join's: the batch it takes next.
    size_t m_taken = 0;
    // Set under the mutex, so that no wait misses it; read without it
    // between sources.
    std::atomic<bool> m_stop = false;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::thread m_helper;
};
