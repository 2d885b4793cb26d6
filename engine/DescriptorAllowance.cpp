#include "DescriptorAllowance.h"

#include "SystemCalls.h"

#include <algorithm>
#include <limits>

#include <fcntl.h>

namespace {

// Left for the rest of the program: the window system, the file dialogs.
constexpr rlim_t kReserve = 256;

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
    if (m_limit > kReserve)
        m_kept = static_cast<qsizetype>(std::min<rlim_t>(m_limit - kReserve, std::numeric_limits<int>::max()));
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
