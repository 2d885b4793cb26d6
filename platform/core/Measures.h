#pragma once

#include <QtGlobal>

#include <chrono>

// A screen frame: a person sees no more than one change in that time, so the
// gauges paint at most once a frame.
inline constexpr std::chrono::milliseconds kFrame {16};

inline constexpr qint64 kMiB = qint64 {1} << 20;
