#include "DescriptorAllowance.h"

#include <algorithm>
#include <limits>

namespace {

// Left for the rest of the program: the window system, the file dialogs.
constexpr rlim_t kReserve = 256;

} // namespace

DescriptorAllowance::DescriptorAllowance()
{
    if (::getrlimit(RLIMIT_NOFILE, &m_saved) != 0)
        return;
    struct rlimit raised = m_saved;
    raised.rlim_cur = raised.rlim_max;
    m_raised = raised.rlim_cur != m_saved.rlim_cur && ::setrlimit(RLIMIT_NOFILE, &raised) == 0;
    const rlim_t limit = m_raised ? raised.rlim_cur : m_saved.rlim_cur;
    if (limit > kReserve)
        m_kept = static_cast<qsizetype>(std::min<rlim_t>(limit - kReserve, std::numeric_limits<int>::max()));
}

DescriptorAllowance::~DescriptorAllowance()
{
    if (m_raised)
        static_cast<void>(::setrlimit(RLIMIT_NOFILE, &m_saved));
}
