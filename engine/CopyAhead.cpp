#include "CopyAhead.h"

#include "Exception.h"
#include "FolderLookup.h"
#include "SourceFile.h"

#include <algorithm>
#include <chrono>
#include <system_error>

CopyAhead::CopyAhead(std::vector<SourceFile> &sources, bool gathering, std::chrono::nanoseconds handOver)
    : m_sources(sources)
    , m_gathering(gathering)
    , m_handOver(handOver)
{
    plan();
    for (size_t i = 0; i < m_slots.size(); ++i)
        m_slots.at(i).run = i;
    startHelpers();
}

CopyAhead::~CopyAhead()
{
    if (m_helpers.empty())
        return;
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    for (std::thread &helper : m_helpers)
        helper.join();
}

void CopyAhead::plan()
{
    // As the batches would be filled with the sizes found so far.
    Run run;
    qint64 filled = 0;
    qsizetype count = 0;
    for (size_t i = 0; i < m_sources.size(); ++i) {
        const qint64 size = m_sources.at(i).size();
        const bool small = m_gathering && SourceGather::takes(size);
        filled += small ? size : 0;
        ++count;
        if (small && SourceGather::hasRoom(filled, count))
            continue;
        run.end = i + 1;
        m_runs.push_back(run);
        run = {i + 1, i + 1, small ? run.startsAt : m_runs.size()};
        filled = 0;
        count = 0;
    }
    // An empty list still has a last batch.
    if (count > 0 || m_runs.empty()) {
        run.end = m_sources.size();
        m_runs.push_back(run);
    }
}

void CopyAhead::startHelpers()
{
    // Large sources gain nothing from it: the helper would wait for each
    // one's copy, and the kernel copies them anyway. Neither does a single
    // source.
    const auto small = [](const SourceFile &source) { return SourceGather::takes(source.size()); };
    if (!m_gathering || m_sources.size() < 2 || std::ranges::none_of(m_sources, small))
        return;
    const size_t wanted
        = std::min({kMostHelpers, m_runs.size(), size_t {std::max(1U, std::thread::hardware_concurrency())}});
    m_slotsInUse = std::max<size_t>(2, 2 * wanted);
    try {
        m_helpers.reserve(wanted);
        while (m_helpers.size() < wanted)
            m_helpers.emplace_back([this] { work(); });
    } catch (const std::system_error &) { }
}

CopyAhead::Batch &CopyAhead::next(const std::function<void()> &meanwhile)
{
    Slot &slot = slotOf(m_taken);
    if (m_helpers.empty()) {
        if (slot.state == State::Free) {
            slot.state = State::Filling;
            slot.at = m_runs.at(m_taken).first;
        }
        fill(slot, m_taken);
        return slot.batch;
    }
    std::unique_lock lock(m_mutex);
    while (slot.state != State::Ready) {
        if (m_changed.wait_for(lock, kFrame / 4) == std::cv_status::timeout) {
            lock.unlock();
            meanwhile();
            lock.lock();
        }
    }
    slot.state = State::Taken;
    return slot.batch;
}

void CopyAhead::done()
{
    Slot &slot = slotOf(m_taken);
    {
        const std::lock_guard lock(m_mutex);
        if (slot.ends) {
            slot.state = State::Free;
            slot.run += m_slotsInUse;
            ++m_taken;
        } else {
            // Back to its run's helper, for the rest of the run.
            slot.state = State::Filling;
        }
    }
    if (!m_helpers.empty())
        m_changed.notify_all();
}

void CopyAhead::work()
{
    for (;;) {
        size_t run = 0;
        {
            const std::lock_guard lock(m_mutex);
            if (m_nextRun >= m_runs.size() || abandoned(m_nextRun))
                return;
            run = m_nextRun++;
        }
        if (!fillRun(run))
            return;
    }
}

bool CopyAhead::fillRun(size_t run)
{
    Slot &slot = slotOf(run);
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] {
            return abandoned(run)
                || (slot.state == State::Free && slot.run == run && m_taken >= m_runs.at(run).startsAt);
        });
        if (abandoned(run))
            return false;
        slot.state = State::Filling;
        slot.at = m_runs.at(run).first;
    }
    for (;;) {
        fill(slot, run);
        bool ends = false;
        {
            const std::lock_guard lock(m_mutex);
            if (abandoned(run))
                return false;
            // Taken now: once ready, the slot may pass to a later run.
            ends = slot.ends;
            slot.state = State::Ready;
        }
        m_changed.notify_all();
        if (ends)
            return true;
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return abandoned(run) || slot.state == State::Filling; });
        if (abandoned(run))
            return false;
    }
}

void CopyAhead::fill(Slot &slot, size_t run)
{
    Batch &batch = slot.batch;
    const size_t end = m_runs.at(run).end;
    batch.large = nullptr;
    batch.failure = nullptr;
    // Sources read slowly (from a stick, over a network) are handed over
    // after about a frame, however few: the gauges move on as they come.
    const auto handOver = std::chrono::steady_clock::now() + m_handOver;
    // The folders looked up from are held no longer than the batch fills.
    FolderLookup folders;
    try {
        while (slot.at < end && batch.gathered.hasRoom() && !abandoned(run)
               && (batch.gathered.isEmpty() || std::chrono::steady_clock::now() < handOver)) {
            SourceFile &source = m_sources.at(slot.at);
            const qint64 size = source.measureForCopy(folders);
            ++slot.at;
            if (!m_gathering || !SourceGather::takes(size)) {
                batch.large = &source;
                break;
            }
            if (!batch.gathered.gather(source, size))
                throw Exception(QStringLiteral("Stream read error"));
        }
        slot.ends = slot.at == end;
    } catch (...) {
        // No run after a failure is taken up.
        batch.failure = std::current_exception();
        slot.ends = true;
        const std::lock_guard lock(m_mutex);
        m_failedAt = std::min(m_failedAt.load(), run);
    }
    batch.last = slot.ends && (batch.failure || run + 1 == m_runs.size());
}
