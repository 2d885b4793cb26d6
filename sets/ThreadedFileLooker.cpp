#include "ThreadedFileLooker.h"

#include <QFileInfo>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>

namespace {

// Facts go back this many at a time, so that a long list's first sets get
// their notes before its last are looked at.
constexpr qsizetype kFactsABatch = 32;

} // namespace

struct ThreadedFileLooker::Shared
{
    Shared(Look lookAt, PlanLook planAt)
        : look(std::move(lookAt))
        , plan(std::move(planAt))
    { }

    const Look look;
    const PlanLook plan;
    std::mutex mutex;
    std::condition_variable wake;
    // Under `mutex`:
    QStringList waiting;
    std::optional<QStringList> planWanted;
    // Null once the looker is gone: nothing is sent after that.
    ThreadedFileLooker *owner = nullptr;
    // The thread is inside a look.
    bool looking = false;
};

ThreadedFileLooker::ThreadedFileLooker(QObject *parent)
    : ThreadedFileLooker(&ThreadedFileLooker::lookOnDisk, &ThreadedFileLooker::planOnDisk, parent)
{ }

ThreadedFileLooker::ThreadedFileLooker(Look look, PlanLook planLook, QObject *parent)
    : FileLooker(parent)
    , m_shared(std::make_shared<Shared>(std::move(look), std::move(planLook)))
{
    m_shared->owner = this;
}

ThreadedFileLooker::~ThreadedFileLooker()
{
    bool looking = false;
    {
        const std::lock_guard lock(m_shared->mutex);
        m_shared->owner = nullptr;
        looking = m_shared->looking;
    }
    m_shared->wake.notify_all();
    if (!m_thread.joinable())
        return;
    if (looking)
        m_thread.detach();
    else
        m_thread.join();
}

void ThreadedFileLooker::ask(const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    {
        const std::lock_guard lock(m_shared->mutex);
        m_shared->waiting.append(paths);
    }
    startOrWake();
}

void ThreadedFileLooker::askPlan(const QStringList &paths)
{
    {
        const std::lock_guard lock(m_shared->mutex);
        m_shared->planWanted = paths;
    }
    startOrWake();
}

void ThreadedFileLooker::startOrWake()
{
    if (!m_thread.joinable())
        m_thread = std::thread(&ThreadedFileLooker::run, m_shared);
    else
        m_shared->wake.notify_one();
}

void ThreadedFileLooker::run(const std::shared_ptr<Shared> &shared)
{
    std::unique_lock lock(shared->mutex);
    for (;;) {
        shared->wake.wait(
            lock, [&] { return !shared->owner || !shared->waiting.isEmpty() || shared->planWanted.has_value(); });
        if (!shared->owner)
            return;
        // The sizes first: the hints wait for them, and they are quick.
        if (shared->waiting.isEmpty()) {
            const QStringList listed = *std::exchange(shared->planWanted, std::nullopt);
            shared->looking = true;
            lock.unlock();
            const Checksums::Plan plan = shared->plan(listed);
            lock.lock();
            shared->looking = false;
            if (shared->owner)
                Q_EMIT shared->owner->planned(listed, plan);
            continue;
        }
        const QStringList paths = shared->waiting.mid(0, kFactsABatch);
        shared->waiting.remove(0, paths.size());
        shared->looking = true;
        lock.unlock();
        QList<FileFact> facts;
        facts.reserve(paths.size());
        for (const QString &path : paths)
            facts.append(shared->look(path));
        lock.lock();
        shared->looking = false;
        // Sent under the lock: the looker, and with it the signal's
        // connections, stands until the destructor has had the lock.
        if (shared->owner)
            Q_EMIT shared->owner->looked(facts);
    }
}

Checksums::Plan ThreadedFileLooker::planOnDisk(const QStringList &paths)
{
    return Checksums::planFor(paths, QString());
}

FileFact ThreadedFileLooker::lookOnDisk(const QString &path)
{
    const QFileInfo file(path);
    return {path, file.isFile() ? file.size() : qint64(-1)};
}
