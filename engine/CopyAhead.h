#pragma once

#include "Measures.h"
#include "SourceGather.h"

#include <QtGlobal>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

class SourceFile;

// The copy pass's reading, done ahead of its writing on helper threads.
// Each source in turn is opened again where it was let go and measured
// (SourceFile::measureForCopy); small ones are read into a gathering
// (SourceGather), as they are when read.
//
// The list is cut into runs ahead, from the sizes the sizing pass found:
// small sources as many as one batch holds, then perhaps a large one that
// ends the run. Up to two helpers take the runs in turn, each filling a
// batch of its own, while the join writes out the ones before: opening a
// source again is most of a small source's cost, and two threads do it in
// far less time than one.
//
// A batch is handed over once full, or once it has been filling for about a
// frame: sources that are slow to read still move the gauges on.
//
// The join takes the batches in list order. A source too large to gather
// (or that grew past the room left) ends its batch, and the join measures
// it again as its copy starts, and copies it; the run goes on once that copy
// has ended. No run after a large source starts before then, so the
// sources after it are read as they are after its copy (but for one that
// grew large since the sizing pass: the other helper may be reading past it
// already). A failure (a source
// that can't be opened again, or that ends short) ends the helpers' work,
// and reaches the join in its place in the list, after every batch before
// it.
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

    // `gathering`: whether small sources are gathered; `handOver`: how long
    // a batch may fill before it is handed over as it is.
    CopyAhead(std::vector<SourceFile> &sources, bool gathering, std::chrono::nanoseconds handOver = kFrame);
    // Stops the helpers, after the source each is reading, should the join
    // have given up early.
    ~CopyAhead();
    Q_DISABLE_COPY_MOVE(CopyAhead)

    // The next batch in list order; while it isn't ready, `meanwhile` is
    // called every quarter of a frame.
    Batch &next(const std::function<void()> &meanwhile);
    // The join is done with the batch next() gave, its large source copied.
    void done();

private:
    // Sources [first, end) of the list, filled into one batch, or into
    // several where a source has grown since the sizing pass. It starts once
    // the join has taken every run before `startsAt`: after the copy of the
    // last large source before it.
    struct Run
    {
        size_t first = 0;
        size_t end = 0;
        size_t startsAt = 0;
    };

    enum class State { Free, Filling, Ready, Taken };

    struct Slot
    {
        Batch batch;
        State state = State::Free;
        // The run that fills it next.
        size_t run = 0;
        // The run's next source to measure.
        size_t at = 0;
        // The batch ends its run.
        bool ends = false;
    };

    static constexpr size_t kMostHelpers = 2;
    static constexpr size_t kNoFailure = std::numeric_limits<size_t>::max();

    void plan();
    void startHelpers();
    void work();
    bool fillRun(size_t run);
    void fill(Slot &slot, size_t run);
    bool abandoned(size_t run) const { return m_stop.load() || m_failedAt.load() < run; }
    Slot &slotOf(size_t run) { return m_slots.at(run % m_slotsInUse); }

    std::vector<SourceFile> &m_sources;
    const bool m_gathering;
    const std::chrono::nanoseconds m_handOver;
    std::vector<Run> m_runs;
    std::array<Slot, 2 * kMostHelpers> m_slots;
    size_t m_slotsInUse = 2;
    // The helpers': the next run to claim.
    size_t m_nextRun = 0;
    // The join's: the run it takes next; every run before it is done.
    size_t m_taken = 0;
    // Set under the mutex, so that no wait misses them; read without it
    // between sources.
    std::atomic<bool> m_stop = false;
    std::atomic<size_t> m_failedAt = kNoFailure;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::thread> m_helpers;
};
