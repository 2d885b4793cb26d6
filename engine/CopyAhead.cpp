#include "CopyAhead.h"

#include "Exception.h"
#include "Measures.h"
#include "SourceFile.h"

#include <algorithm>
#include <system_error>

CopyAhead::CopyAhead(std::vector<SourceFile> &sources, bool gathering)
    : m_sources(sources)
    , m_gathering(gathering)
{
    // Large sources gain nothing from it: the helper would wait for each
    // one's copy, and the kernel copies them anyway. Neither does a single
    // source.
    const auto small = [](const SourceFile &source) { return SourceGather::takes(source.size()); };
    if (!m_gathering || m_sources.size() < 2 || std::ranges::none_of(m_sources, small))
        return;
    try {
        m_helper = std::thread([this] { work(); });
    } catch (const std::system_error &) { }
}

CopyAhead::~CopyAhead()
{
    if (!m_helper.joinable())
        return;
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    m_helper.join();
}

CopyAhead::Batch &CopyAhead::next(const std::function<void()> &meanwhile)
{
    Batch &batch = m_batches.at(m_taken);
    if (!m_helper.joinable()) {
        fill(batch);
        return batch;
    }
    std::unique_lock lock(m_mutex);
    while (m_states.at(m_taken) != State::Ready) {
        if (m_changed.wait_for(lock, kFrame / 4) == std::cv_status::timeout) {
            lock.unlock();
            meanwhile();
            lock.lock();
        }
    }
    m_states.at(m_taken) = State::Taken;
    return batch;
}

void CopyAhead::done()
{
    if (m_helper.joinable()) {
        {
            const std::lock_guard lock(m_mutex);
            m_states.at(m_taken) = State::Free;
        }
        m_changed.notify_all();
    }
    m_taken ^= 1U;
}

bool CopyAhead::waitUntilFree(size_t batch)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_stop || m_states.at(batch) == State::Free; });
    return !m_stop;
}

void CopyAhead::work()
{
    for (size_t filling = 0;; filling ^= 1U) {
        if (!waitUntilFree(filling))
            return;
        Batch &batch = m_batches.at(filling);
        fill(batch);
        const bool ends = batch.last;
        const bool large = batch.large != nullptr;
        {
            const std::lock_guard lock(m_mutex);
            m_states.at(filling) = State::Ready;
        }
        m_changed.notify_all();
        // The source after a large one is measured once that one's copy ends.
        if (ends || (large && !waitUntilFree(filling)))
            return;
    }
}

void CopyAhead::fill(Batch &batch)
{
    batch.large = nullptr;
    batch.failure = nullptr;
    try {
        while (m_next < m_sources.size() && batch.gathered.hasRoom() && !m_stop.load()) {
            SourceFile &source = m_sources.at(m_next);
            const qint64 size = source.measureForCopy();
            ++m_next;
            if (!m_gathering || !SourceGather::takes(size)) {
                batch.large = &source;
                break;
            }
            if (!batch.gathered.gather(source, size))
                throw Exception(QStringLiteral("Stream read error"));
        }
    } catch (...) {
        // Nothing after a failure is read.
        batch.failure = std::current_exception();
        m_next = m_sources.size();
    }
    batch.last = m_next == m_sources.size();
}
