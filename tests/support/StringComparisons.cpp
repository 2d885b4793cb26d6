#include "StringComparisons.h"

#include <QString>

#include <atomic>

#include <dlfcn.h>

namespace {

std::atomic<bool> g_counting {false};
std::atomic<qint64> g_comparisons {0};

} // namespace

// Stands in, for the libraries that call it, for Qt Core's own (found next
// in the search order) and counts the calls.
bool QtPrivate::equalStrings(QStringView lhs, QStringView rhs) noexcept
{
    using Compare = bool (*)(QStringView, QStringView) noexcept;
    static const auto qtCore
        = reinterpret_cast<Compare>(::dlsym(RTLD_NEXT, "_ZN9QtPrivate12equalStringsE11QStringViewS0_"));
    if (g_counting.load(std::memory_order_relaxed))
        g_comparisons.fetch_add(1, std::memory_order_relaxed);
    return qtCore(lhs, rhs);
}

StringComparisons::StringComparisons()
{
    g_comparisons = 0;
    g_counting = true;
}

StringComparisons::~StringComparisons()
{
    g_counting = false;
}

qint64 StringComparisons::count() const
{
    return g_comparisons.load();
}
