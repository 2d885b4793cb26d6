#include "SizingPass.h"

#include "FolderLookup.h"
#include "OwnedThread.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>

namespace {

// Sources are claimed in runs of this many, in list order.
constexpr qsizetype kRun = 64;

class SharedPass
{
public:
    SharedPass(const QStringList &sources, DestinationFile &destination, qsizetype kept)
        : m_sources(sources)
        , m_destination(destination)
        , m_kept(kept)
        , m_measured(static_cast<size_t>(sources.size()))
    { }

    // Measures the runs it claims, until none is left or a source before
    // the next one has failed.
    void work()
    {
        for (;;) {
            // The folders looked up from are held for one run only.
            FolderLookup folders;
            const qsizetype first = m_nextRun.fetch_add(1) * kRun;
            const qsizetype end = std::min(first + kRun, m_sources.size());
            for (qsizetype i = first; i < end; ++i) {
                if (m_stopped.load() || i > m_failedAt.load())
                    return;
                try {
                    m_measured[static_cast<size_t>(i)].emplace(
                        SourceFile::open(m_sources.at(i), m_destination, folders,
                                         i < m_kept ? SourceFile::Hold::Kept : SourceFile::Hold::LetGo));
                } catch (...) {
                    fail(i, std::current_exception());
                    return;
                }
            }
            if (end == m_sources.size())
                return;
        }
    }

    // Stops the other thread at its next source.
    void stop() { m_stopped.store(true); }

    std::vector<SourceFile> result()
    {
        if (m_failure)
            std::rethrow_exception(m_failure);
        std::vector<SourceFile> sources;
        sources.reserve(m_measured.size());
        for (std::optional<SourceFile> &source : m_measured)
            sources.push_back(std::move(*source));
        return sources;
    }

private:
    void fail(qsizetype at, std::exception_ptr failure)
    {
        const std::lock_guard lock(m_mutex);
        if (at < m_failedAt.load()) {
            m_failedAt.store(at);
            m_failure = std::move(failure);
        }
    }

    const QStringList &m_sources;
    DestinationFile &m_destination;
    const qsizetype m_kept;
    std::vector<std::optional<SourceFile>> m_measured;
    std::atomic<qsizetype> m_nextRun {0};
    std::atomic<qsizetype> m_failedAt {std::numeric_limits<qsizetype>::max()};
    std::atomic<bool> m_stopped {false};
    std::mutex m_mutex;
    std::exception_ptr m_failure;
};

} // namespace

std::vector<SourceFile> measureSources(const QStringList &sources, DestinationFile &destination, qsizetype kept)
{
    SharedPass pass(sources, destination, kept);
    // Empty where no thread can be had: this thread measures them all.
    std::jthread helper;
    if (sources.size() > kRun)
        helper = startOwnedThread([&pass] { pass.work(); });
    try {
        pass.work();
    } catch (...) {
        pass.stop();
        throw;
    }
    if (helper.joinable())
        helper.join();
    return pass.result();
}
