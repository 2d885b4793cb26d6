#include "DescriptorAllowance.h"

#include "SystemCalls.h"

#include <algorithm>
#include <limits>

#include <dirent.h>
#include <fcntl.h>

namespace {

// Left for the rest of the program: the window system, the file dialogs,
// the copy's helpers.
constexpr rlim_t kReserve = 256;

// The descriptors open now, those inherited from whoever started us
// included; the limit counts them all.
rlim_t openNow()
{
    DIR *folder = ::opendir("/proc/self/fd");
    if (!folder)
        return 0;
    rlim_t count = 0;
    // NOLINTNEXTLINE(concurrency-mt-unsafe): the stream is this call's own
    while (const dirent *entry = ::readdir(folder)) {
        if (entry->d_name[0] != '.')
            ++count;
    }
    ::closedir(folder);
    // Not the listing's own.
    return count > 0 ? count - 1 : 0;
}

// Below this many, the table's few growths cost nothing worth a call.
constexpr qsizetype kRoomWorthMaking = 256;

} // namespace

DescriptorAllowance::DescriptorAllowance()
{
    if (::getrlimit(RLIMIT_NOFILE, &m_saved) != 0)
        return;
    struct rlimit raised = m_saved;
    raised.rlim_cur = raised.rlim_max;
    m_raised = raised.rlim_cur != m_saved.rlim_cur && ::setrlimit(RLIMIT_NOFILE, &raised) == 0;
    m_limit = m_raised ? raised.rlim_cur : m_saved.rlim_cur;
    const rlim_t taken = kReserve + openNow();
    if (m_limit > taken)
        m_kept = static_cast<qsizetype>(std::min<rlim_t>(m_limit - taken, std::numeric_limits<int>::max()));
}

void DescriptorAllowance::makeRoom(int descriptor, qsizetype count) const
{
    if (count < kRoomWorthMaking)
        return;
    // The lowest free descriptor is where the new ones start; a copy at
    // `count` past it makes the table that large in one growth. F_DUPFD,
    // unlike dup2(), never closes what is already open there.
    const int lowest = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (lowest < 0)
        return;
    const qint64 top = qint64 {lowest} + count;
    if (top < static_cast<qint64>(std::min<rlim_t>(m_limit, std::numeric_limits<int>::max())))
        SystemCalls::closeQuietly(::fcntl(descriptor, F_DUPFD_CLOEXEC, static_cast<int>(top)));
    SystemCalls::closeQuietly(lowest);
}

void DescriptorAllowance::makeRoomAhead()
{
    const DescriptorAllowance allowance;
    const int root = SystemCalls::open(QByteArrayLiteral("/"), O_PATH);
    if (root < 0)
        return;
    allowance.makeRoom(root, std::min(allowance.kept(), kRoomAhead));
    SystemCalls::closeQuietly(root);
}

DescriptorAllowance::~DescriptorAllowance()
{
    if (m_raised)
        static_cast<void>(::setrlimit(RLIMIT_NOFILE, &m_saved));
}
