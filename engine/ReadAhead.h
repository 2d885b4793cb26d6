#pragma once

#include "FolderLookup.h"
#include "SourceGather.h"

#include <QtGlobal>

#include <condition_variable>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class SourceFile;

// Gets the copy pass's sources ready ahead of the copy loop, on up to two
// helper threads, and on the loop's own when it would otherwise wait: a
// source the sizing pass let go (past the descriptor
// allowance) is opened again, and a small one is read whole and closed.
// Finding a file by its path and reading a few KiB of it is nearly all a
// small source costs; done beside the loop, it leaves the loop little but
// the writes.
//
// Its rules, which a reader can check against the code below:
// - Sources are claimed one at a time, in list order, never more than
//   `window` sources, nor more than kMostBuffered bytes of small ones,
//   ahead of the one the loop takes.
// - A source the sizing pass found small (SourceGather::takes) is read at
//   the size its path tells then, and closed; one it found large is only
//   opened, and no source after it is claimed until the loop has copied it:
//   nothing is read before a large source ahead of it is in the
//   destination (Join.h states what that means for a source that changes).
//   One found large only as it is to be read is left to the loop, opened,
//   as a large one is; a source after it that was got ready already is got
//   ready again, by the loop, once that one is in.
// - Small sources are read into one buffer of kBufferSize bytes, made once,
//   at the first read: each claimed source has the room its measured size
//   takes, in list order around the buffer, until the loop takes the next.
//   One that has grown since is left to the loop, opened, unread.
// - What the helpers and the loop share (the next source to claim, the one
//   the loop is at, each source's state, failure and room in the buffer) is
//   under one mutex. A claim hands the claimer the source's SourceFile and
//   its room in the buffer, which no other thread touches until it hands
//   them to the loop, under the mutex; the loop has them until its next
//   take(). The loop, while the source it is at is not ready, claims the
//   next source as a helper would (it may be that one), and sleeps only
//   when none may be.
// - A failure (a source that can't be opened again, or that is no longer
//   the file measured) is handed to the loop in that source's place, and
//   nothing after it is claimed.
// - The destructor stops the helpers and joins them, on every path. A helper
//   that can't be started leaves the work to those that were, or to the loop
//   itself, in take(), when there are none.
class ReadAhead
{
public:
    // A source as take() gives it.
    struct Ready
    {
        SourceFile *source = nullptr;
        // Whether a helper has read it: then the source is closed, `size`
        // is what its descriptor told, and `bytes` holds the `got` bytes it
        // gave, fewer than `size` where it ended short, until the next
        // take(). Otherwise the source is held open, unread, for the loop.
        bool read = false;
        qint64 size = 0;
        qint64 got = 0;
        const char *bytes = nullptr;
    };

    ReadAhead(std::vector<SourceFile> &sources, qsizetype window);
    ~ReadAhead();
    Q_DISABLE_COPY_MOVE(ReadAhead)

    // Source `index`, once the loop is done with every source before it.
    // Throws the failure met getting it ready.
    Ready take(size_t index);

    // Bytes of small sources read ahead of the loop, at most (one source
    // more may be on its way).
    static constexpr qint64 kMostBuffered = qint64 {4} << 20;
    // What the buffer they are read into takes: room for one more source,
    // and for the end left unused where the next does not fit before it.
    static constexpr qint64 kBufferSize = kMostBuffered + SourceGather::kLargest;

private:
    enum class State : char { Waiting, Claimed, Done, Failed };

    // Two at most, and one fewer than the cores: the loop has one of them,
    // and a helper more would only take turns with it.
    static constexpr size_t kMostHelpers = 2;

    void work();
    // Whether a helper may claim the next source; with `more`, whether it
    // may claim that many after it too.
    bool mayClaim(size_t more = 0) const;
    // Claims the next source, and its room in the buffer.
    size_t claimNext();
    char *buffer();
    void advanceNextLarge();
    // Opens source `index` again if it was let go, reads it if small, and
    // hands it, or its failure, to the loop.
    void getReady(size_t index, FolderLookup &folders);
    // The same, but for the handing; `grewLarge` tells whether it was
    // found large only now.
    Ready prepare(size_t index, FolderLookup &folders, bool &grewLarge);
    // Under the mutex: source `index`, found large only as it was to be
    // read, holds back the sources after it as a large one does.
    void foundLarge(size_t index);

    // The folders one thread looks sources up from, each held for a few
    // dozen lookups.
    class FolderLookups
    {
    public:
        FolderLookup &next();

    private:
        std::optional<FolderLookup> m_folders;
        int m_lookups = 0;
    };

    std::vector<SourceFile> &m_sources;
    const size_t m_window;
    // Where small sources are read: one buffer, made once and kept. A
    // buffer a source, made on a helper and freed by the loop, cost both
    // threads the allocator's lock, and slots kept for a window of sources
    // held a window of the largest.
    std::unique_ptr<char[]> m_buffer;
    std::once_flag m_bufferMade;
    // The bytes a helper reads of the sources before each index, as the
    // sizing pass measured them: m_buffered[j] - m_buffered[i] is what
    // claiming sources i to j - 1 may hold.
    std::vector<qint64> m_buffered;

    std::mutex m_mutex;
    // The loop waits on the first for the source it is at; helpers on the
    // second for room to claim another.
    std::condition_variable m_sourceReady;
    std::condition_variable m_roomMade;
    std::vector<State> m_states;
    // Whether the sizing pass, or a read, found each source large.
    std::vector<char> m_large;
    // Whether each source was got ready before a source ahead of it was
    // found large.
    std::vector<char> m_tooEarly;
    // Where in the buffer each claimed small source is read, and where the
    // room for the next begins.
    std::vector<qint64> m_room;
    qint64 m_roomEnd = 0;
    std::vector<Ready> m_ready;
    std::vector<std::exception_ptr> m_failures;
    size_t m_nextToClaim = 0;
    size_t m_taken = 0;
    // The first source from m_taken on that the sizing pass found large.
    size_t m_nextLarge = 0;
    bool m_stop = false;
    size_t m_loopWaitsFor = std::numeric_limits<size_t>::max();
    int m_helpersWaiting = 0;
    std::vector<std::thread> m_helpers;
    // The loop's own, for the sources it gets ready itself.
    FolderLookups m_loopFolders;
};
