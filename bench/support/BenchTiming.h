#pragma once
// Clocks and statistics the benchmark programs share.

#include <algorithm>
#include <ctime>
#include <vector>

namespace benchtiming {

// The calling thread's own processor time in seconds: on a busy, shared
// machine a measurement is then the work itself, not the time another
// process held the processor.
inline double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Statistics for benchmark::ComputeStatistics over the repetitions.
inline double minimum(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end()); }
inline double maximum(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); }

}  // namespace benchtiming
