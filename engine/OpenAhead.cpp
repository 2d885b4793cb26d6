#include "OpenAhead.h"

#include "FolderLookup.h"
#include "SourceFile.h"

#include <algorithm>
#include <optional>

namespace {

// A folder is held for this many lookups at most (FolderLookup).
constexpr int kLookupsAFolder = 64;

} // namespace

OpenAhead::OpenAhead(std::vector<SourceFile> &sources, qsizetype window)
    : m_sources(sources)
    , m_window(static_cast<size_t>(std::max<qsizetype>(1, window)))
    , m_states(sources.size(), State::Waiting)
    , m_failures(sources.size())
{
    const auto held = std::ranges::find_if(sources, [](const SourceFile &source) { return !source.isHeld(); });
    m_firstLetGo = static_cast<size_t>(held - sources.begin());
    m_nextToClaim = m_firstLetGo;
    if (m_firstLetGo == sources.size())
        return;
    const size_t wanted = std::min(
        {kMostHelpers, sources.size() - m_firstLetGo, size_t {std::max(1U, std::thread::hardware_concurrency())}});
    try {
        m_helpers.reserve(wanted);
        while (m_helpers.size() < wanted)
            m_helpers.emplace_back([this] { work(); });
    } catch (...) {
        // Those started carry on; with none, take() opens each source itself.
    }
}

OpenAhead::~OpenAhead()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_changed.notify_all();
    for (std::thread &helper : m_helpers)
        helper.join();
}

SourceFile &OpenAhead::take(size_t index)
{
    SourceFile &source = m_sources.at(index);
    // Far from the sources let go, the helpers have nothing to learn yet.
    if (index + m_window < m_firstLetGo)
        return source;
    {
        std::unique_lock lock(m_mutex);
        m_taken = index;
        // Helpers asleep on a full window are woken once a quarter of it is
        // free, not at every source: each wake is a system call on both sides.
        if (m_helpersWaiting > 0 && m_nextToClaim + m_window / 4 < m_taken + m_window)
            m_changed.notify_all();
        if (index < m_firstLetGo)
            return source;
        if (m_helpers.empty() && m_states.at(index) == State::Waiting) {
            m_states.at(index) = State::Claimed;
            lock.unlock();
            reopen(index);
            lock.lock();
        }
        ++m_loopWaiting;
        m_changed.wait(lock, [&] { return m_states.at(index) == State::Open || m_states.at(index) == State::Failed; });
        --m_loopWaiting;
        if (m_states.at(index) == State::Failed)
            std::rethrow_exception(m_failures.at(index));
    }
    return source;
}

void OpenAhead::work()
{
    std::optional<FolderLookup> folders;
    int lookups = 0;
    for (;;) {
        size_t index = 0;
        {
            std::unique_lock lock(m_mutex);
            ++m_helpersWaiting;
            m_changed.wait(lock, [&] {
                return m_stop || m_nextToClaim >= m_sources.size() || m_nextToClaim < m_taken + m_window;
            });
            --m_helpersWaiting;
            if (m_stop || m_nextToClaim >= m_sources.size())
                return;
            index = m_nextToClaim++;
            m_states.at(index) = State::Claimed;
        }
        if (!folders || ++lookups > kLookupsAFolder) {
            folders.reset();
            folders.emplace();
            lookups = 1;
        }
        try {
            m_sources.at(index).reopen(*folders);
        } catch (...) {
            const std::lock_guard lock(m_mutex);
            m_failures.at(index) = std::current_exception();
            m_states.at(index) = State::Failed;
            // Nothing past a failure is opened: the join ends there.
            m_stop = true;
            m_changed.notify_all();
            continue;
        }
        const std::lock_guard lock(m_mutex);
        m_states.at(index) = State::Open;
        // Only the loop waits for a source to open.
        if (m_loopWaiting > 0)
            m_changed.notify_all();
    }
}

void OpenAhead::reopen(size_t index)
{
    FolderLookup folders;
    std::exception_ptr failure;
    try {
        m_sources.at(index).reopen(folders);
    } catch (...) {
        failure = std::current_exception();
    }
    const std::lock_guard lock(m_mutex);
    m_failures.at(index) = failure;
    m_states.at(index) = failure ? State::Failed : State::Open;
}
