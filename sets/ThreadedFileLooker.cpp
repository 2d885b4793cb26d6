#include "ThreadedFileLooker.h"

#include <QFileInfo>

#include <condition_variable>
#include <mutex>
#include <utility>

namespace {

// Facts go back this many at a time, so that a long list's first sets get
// their notes before its last are looked at.
constexpr qsizetype kFactsABatch = 32;

} // namespace

struct ThreadedFileLooker::Shared
{
    explicit Shared(Look lookAt)
        : look(std::move(lookAt))
    { }

    const Look look;
    std::mutex mutex;
    std::condition_variable wake;
    // Under `mutex`:
    QStringList waiting;
    // Null once the looker is gone: nothing is sent after that.
    ThreadedFileLooker *owner = nullptr;
    // The thread is inside a look.
    bool looking = false;
};

ThreadedFileLooker::ThreadedFileLooker(QObject *parent)
    : ThreadedFileLooker(&ThreadedFileLooker::lookOnDisk, parent)
{ }

ThreadedFileLooker::ThreadedFileLooker(Look look, QObject *parent)
    : FileLooker(parent)
    , m_shared(std::make_shared<Shared>(std::move(look)))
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
    if (!m_thread.joinable())
        m_thread = std::thread(&ThreadedFileLooker::run, m_shared);
    else
        m_shared->wake.notify_one();
}

void ThreadedFileLooker::run(const std::shared_ptr<Shared> &shared)
{
    std::unique_lock lock(shared->mutex);
    for (;;) {
        shared->wake.wait(lock, [&] { return !shared->owner || !shared->waiting.isEmpty(); });
        if (!shared->owner)
            return;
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

FileFact ThreadedFileLooker::lookOnDisk(const QString &path)
{
    const QFileInfo file(path);
    return {path, file.isFile() ? file.size() : qint64(-1)};
}
