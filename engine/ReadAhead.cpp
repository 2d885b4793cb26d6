#include "ReadAhead.h"

#include "FolderLookup.h"
#include "SourceFile.h"
#include "SourceGather.h"

#include <algorithm>
#include <limits>

namespace {

constexpr size_t kNoSource = std::numeric_limits<size_t>::max();

// Whether the sizing pass found a source small enough to be read ahead.
bool readAhead(const SourceFile &source)
{
    return SourceGather::takes(source.measuredSize());
}

} // namespace

ReadAhead::ReadAhead(std::vector<SourceFile> &sources, qsizetype window)
    : m_sources(sources)
    , m_window(static_cast<size_t>(std::max<qsizetype>(1, window)))
    , m_buffered(sources.size() + 1, 0)
    , m_states(sources.size(), State::Waiting)
    , m_large(sources.size(), 0)
    , m_tooEarly(sources.size(), 0)
    , m_room(sources.size(), 0)
    , m_ready(sources.size())
    , m_failures(sources.size())
{
    bool anyWork = false;
    for (size_t i = 0; i < sources.size(); ++i) {
        const bool small = readAhead(sources[i]);
        m_buffered[i + 1] = m_buffered[i] + (small ? sources[i].measuredSize() : 0);
        m_large[i] = small ? 0 : 1;
        // Large sources held open already leave a helper nothing to do.
        anyWork = anyWork || small || !sources[i].isHeld();
    }
    advanceNextLarge();
    if (!anyWork || sources.size() < 2)
        return;
    const size_t cores = std::max(2U, std::thread::hardware_concurrency());
    const size_t wanted = std::min(kMostHelpers, cores - 1);
    try {
        m_helpers.reserve(wanted);
        while (m_helpers.size() < wanted)
            m_helpers.emplace_back([this] { work(); });
    } catch (...) {
        // Those started carry on; with none, take() gets each source ready itself.
    }
}

ReadAhead::~ReadAhead()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_roomMade.notify_all();
    for (std::thread &helper : m_helpers)
        helper.join();
}

ReadAhead::Ready ReadAhead::take(size_t index)
{
    std::unique_lock lock(m_mutex);
    m_taken = index;
    advanceNextLarge();
    // Helpers asleep are woken once there is room for a quarter of the
    // window, or once the loop has nearly caught up with them: each wake
    // is a system call on both sides.
    if (m_helpersWaiting > 0 && mayClaim() && (mayClaim(m_window / 4) || m_nextToClaim < m_taken + m_window / 4))
        m_roomMade.notify_all();
    // Rather than wait for a helper, the loop gets the next source ready
    // itself: that one, or one further on. With no helper, it gets each.
    while (m_states.at(index) == State::Waiting || m_states.at(index) == State::Claimed) {
        // Every source before it is claimed: one not claimed yet is next.
        Q_ASSERT(m_states.at(index) != State::Waiting || m_nextToClaim == index);
        if (m_states.at(index) == State::Claimed && (m_stop || !mayClaim())) {
            m_loopWaitsFor = index;
            m_sourceReady.wait(
                lock, [&] { return m_states.at(index) == State::Done || m_states.at(index) == State::Failed; });
            m_loopWaitsFor = kNoSource;
            break;
        }
        const size_t next = claimNext();
        lock.unlock();
        getReady(next, m_loopFolders.next());
        lock.lock();
    }
    if (m_tooEarly.at(index) && (m_states.at(index) == State::Failed || m_ready.at(index).read)) {
        // Got ready before a source ahead of it turned out large: again,
        // now that that one is in.
        m_tooEarly.at(index) = 0;
        lock.unlock();
        bool grewLarge = false;
        const Ready ready = prepare(index, m_loopFolders.next(), grewLarge);
        lock.lock();
        if (grewLarge)
            foundLarge(index);
        return ready;
    }
    if (m_states.at(index) == State::Failed)
        std::rethrow_exception(m_failures.at(index));
    return m_ready.at(index);
}

void ReadAhead::foundLarge(size_t index)
{
    m_large.at(index) = 1;
    if (index >= m_taken)
        m_nextLarge = std::min(m_nextLarge, index);
    for (size_t after = index + 1; after < m_nextToClaim; ++after)
        m_tooEarly.at(after) = 1;
}

size_t ReadAhead::claimNext()
{
    const size_t index = m_nextToClaim++;
    m_states.at(index) = State::Claimed;
    // mayClaim() keeps what the claimed sources take within kMostBuffered,
    // or one source: with room for one more, the next always fits after the
    // last claimed, or else from the start, before the one the loop is at.
    const qint64 room = m_buffered[index + 1] - m_buffered[index];
    if (m_roomEnd + room > kBufferSize)
        m_roomEnd = 0;
    m_room.at(index) = m_roomEnd;
    m_roomEnd += room;
    return index;
}

void ReadAhead::advanceNextLarge()
{
    while (m_nextLarge < m_sources.size() && (m_nextLarge < m_taken || !m_large[m_nextLarge]))
        ++m_nextLarge;
}

bool ReadAhead::mayClaim(size_t more) const
{
    if (m_nextToClaim >= m_sources.size())
        return false;
    const size_t last = std::min(m_nextToClaim + more, m_sources.size() - 1);
    return last < m_taken + m_window && last <= m_nextLarge
        && (last == m_taken || m_buffered[last + 1] - m_buffered[m_taken] <= kMostBuffered);
}

void ReadAhead::work()
{
    FolderLookups folders;
    for (;;) {
        size_t index = 0;
        {
            std::unique_lock lock(m_mutex);
            ++m_helpersWaiting;
            m_roomMade.wait(lock, [&] { return m_stop || m_nextToClaim >= m_sources.size() || mayClaim(); });
            --m_helpersWaiting;
            if (m_stop || m_nextToClaim >= m_sources.size())
                return;
            index = claimNext();
        }
        getReady(index, folders.next());
    }
}

FolderLookup &ReadAhead::FolderLookups::next()
{
    // A folder is held for so many lookups at most.
    constexpr int kLookupsAFolder = 64;
    if (!m_folders || ++m_lookups > kLookupsAFolder) {
        m_folders.reset();
        m_folders.emplace();
        m_lookups = 1;
    }
    return *m_folders;
}

char *ReadAhead::buffer()
{
    std::call_once(m_bufferMade, [this] { m_buffer = std::make_unique_for_overwrite<char[]>(kBufferSize); });
    return m_buffer.get();
}

ReadAhead::Ready ReadAhead::prepare(size_t index, FolderLookup &folders, bool &grewLarge)
{
    Ready ready;
    SourceFile &source = m_sources.at(index);
    ready.source = &source;
    const bool held = source.isHeld();
    const qint64 reopened = held ? -1 : source.reopen(folders);
    if (!readAhead(source))
        return ready;
    const qint64 size = held ? source.sizeForCopy(&folders) : reopened;
    if (size > source.measuredSize()) {
        // Grown past its room since it was measured: left to the loop.
        grewLarge = !SourceGather::takes(size);
        return ready;
    }
    char *const into = size > 0 ? buffer() + m_room.at(index) : nullptr;
    ready.got = SourceGather::readInto(source, into, size);
    ready.bytes = into;
    ready.size = size;
    ready.read = true;
    source.letGo();
    return ready;
}

void ReadAhead::getReady(size_t index, FolderLookup &folders)
{
    Ready ready;
    bool grewLarge = false;
    std::exception_ptr failure;
    try {
        ready = prepare(index, folders, grewLarge);
    } catch (...) {
        failure = std::current_exception();
    }
    const std::lock_guard lock(m_mutex);
    if (failure) {
        m_failures.at(index) = failure;
        m_states.at(index) = State::Failed;
        // Nothing past a failure is claimed: the join ends there.
        m_stop = true;
        m_roomMade.notify_all();
    } else {
        if (grewLarge)
            foundLarge(index);
        m_ready.at(index) = ready;
        m_states.at(index) = State::Done;
    }
    if (m_loopWaitsFor == index)
        m_sourceReady.notify_one();
}
