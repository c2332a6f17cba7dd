#pragma once

// Timing helpers shared by the benchmark programs.

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <functional>
#include <vector>

#include <unistd.h>

namespace quorvex::bench {

// The best of several runs: what the work itself costs, with the least of the
// machine's other business (write-back, other processes) mixed in.
inline double best(const std::vector<double> &values)
{
    return *std::min_element(values.begin(), values.end());
}

// Seconds that work takes, by the monotonic clock.
inline double timeOnce(const std::function<void()> &work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Two timings and what the second adds to the first; bench/commands_summary.py reads it.
inline void report(const char *baseName, double base, const char *name, double measured)
{
    std::printf("%-26s %8.3f s\n%-26s %8.3f s  (%.3f s beyond, ratio %.3f)\n", baseName, base, name, measured,
                measured - base, measured / base);
}

// Writes the page cache's dirty pages out before a timed run, so that the write-back
// of an earlier run's output does not fall into (and slow down) the next one.
inline void settle()
{
    ::sync();
}

} // namespace quorvex::bench
