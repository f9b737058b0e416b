#pragma once
// A baseline and the engine's way of doing the same work, run one after the other in every
// iteration (alternating which goes first) so that both see the same machine and server; the
// counters compare the medians of their times. The iteration's time is the engine's.
//   base_ms, engine_ms   medians
//   ratio                engine median / baseline median
//   spread               slowest / fastest engine repetition
//   base_spread          slowest / fastest baseline repetition
//   vs_10k               at 1 million rows: engine median / its median at 10 thousand rows

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace paired {

// Keeps the compiler from dropping a read whose value is not used. Through its address: the
// const-reference DoNotOptimize is deprecated in later releases of the benchmark library.
template <class T>
void keep(const T& value)
{
    const T* p = &value;
    benchmark::DoNotOptimize(p);
}

enum class Clock {
    Wall,    // a server does the work
    Process, // the work is this process's alone (an embedded engine on a file in the page cache)
};

inline double now(Clock c)
{
    if (c == Clock::Wall)
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Engine medians per (benchmark, rows), for the 1M-over-10k figure.
inline std::map<std::string, double>& medians()
{
    static std::map<std::string, double> m;
    return m;
}

inline void compare(benchmark::State& state, const std::string& name, const std::function<void()>& base,
                    const std::function<void()>& engine, Clock clock)
{
    const int rows = static_cast<int>(state.range(0));
    auto timed = [clock](const std::function<void()>& f) {
        const double t0 = now(clock);
        f();
        return now(clock) - t0;
    };
    base();
    engine(); // both warm
    std::vector<double> b, e;
    bool baseFirst = true;
    for (auto _ : state) {
        double tb, te;
        if (baseFirst) {
            tb = timed(base);
            te = timed(engine);
        } else {
            te = timed(engine);
            tb = timed(base);
        }
        baseFirst = !baseFirst;
        b.push_back(tb);
        e.push_back(te);
        state.SetIterationTime(te);
    }
    const double mb = median(b), me = median(e);
    state.counters["base_ms"] = mb * 1e3;
    state.counters["engine_ms"] = me * 1e3;
    state.counters["ratio"] = me / mb;
    std::sort(e.begin(), e.end());
    std::sort(b.begin(), b.end());
    state.counters["spread"] = e.back() / e.front();
    state.counters["base_spread"] = b.back() / b.front();
    const std::string key = name + "/" + std::to_string(rows);
    medians()[key] = me;
    if (rows == 1000000) {
        const auto small = medians().find(name + "/10000");
        if (small != medians().end()) state.counters["vs_10k"] = me / small->second;
    }
}

} // namespace paired
