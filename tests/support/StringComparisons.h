#pragma once

#include <QtGlobal>

// Counts the comparisons of two strings for equality that Qt's GUI and
// widget libraries ask of Qt Core: a list searched name by name shows as
// their number growing with the square of its length. The test program must
// export its symbols (ENABLE_EXPORTS) for the count to see them.
class StringComparisons final
{
public:
    // Counts from now on, until it goes.
    StringComparisons();
    ~StringComparisons();
    StringComparisons(const StringComparisons &) = delete;
    StringComparisons &operator=(const StringComparisons &) = delete;

    qint64 count() const;
};
