/*
 * Times frand01() one call per iteration; DoNotOptimize keeps the unused result from being
 * dropped.
 */
#include "engine/Random.h"

#include <benchmark/benchmark.h>

static void BM_Frand01(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(frand01());
}
BENCHMARK(BM_Frand01);
