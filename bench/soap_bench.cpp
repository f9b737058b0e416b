// What the web-service bindings cost at load.
//   BM_Registro: every binding's registration calls into fresh registries (the work done at load).
//   BM_Carga/com, BM_Carga/sem: loading and unloading a library that carries the runtime with the
//   bindings against the same runtime without them, alternating in one run; the difference of
//   the medians is what the bindings add to loading the module (relocating their tables plus
//   registering them).
#include "services/all_bindings.h"
#include "soap/registry.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace {

void BM_Registro(benchmark::State& state)
{
    for (auto _ : state) {
        auto* inv = new soap::InvokableRegistry;
        auto* rem = new soap::RemotableRegistry;
        services::registerEveryBindingInto(*inv, *rem);
        benchmark::DoNotOptimize(rem->size());
        state.PauseTiming();
        delete inv;
        delete rem;
        state.ResumeTiming();
    }
}

void loadOnce(benchmark::State& state, const char* path)
{
    for (auto _ : state) {
        void* lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (!lib) {
            state.SkipWithError(dlerror());
            return;
        }
        auto types = reinterpret_cast<std::size_t (*)()>(dlsym(lib, "orbis_probe_types"));
        benchmark::DoNotOptimize(types());
        dlclose(lib);
    }
}

void BM_CargaCom(benchmark::State& state) { loadOnce(state, ORBIS_PROBE_WITH); }
void BM_CargaSem(benchmark::State& state) { loadOnce(state, ORBIS_PROBE_WITHOUT); }

} // namespace

BENCHMARK(BM_Registro)->Unit(benchmark::kMicrosecond)->Repetitions(15)->ReportAggregatesOnly(true);
BENCHMARK(BM_CargaSem)->Unit(benchmark::kMicrosecond)->Repetitions(15)->ReportAggregatesOnly(true)->UseRealTime();
BENCHMARK(BM_CargaCom)->Unit(benchmark::kMicrosecond)->Repetitions(15)->ReportAggregatesOnly(true)->UseRealTime();

BENCHMARK_MAIN();
