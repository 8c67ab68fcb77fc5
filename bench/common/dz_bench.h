// Benchmark pairs: register our kernel as "<case>:ours" and its peer as
// "<case>:peer" on the same prepared input; the shared main prints the ratio
// ours / peer (below 1.0 is faster) for every pair after the run.
#pragma once

#include <benchmark/benchmark.h>

#define DZ_BENCH_PAIR(case_name, ours_fn, peer_fn)                  \
  BENCHMARK(ours_fn)->Name(case_name ":ours")->Unit(benchmark::kMicrosecond); \
  BENCHMARK(peer_fn)->Name(case_name ":peer")->Unit(benchmark::kMicrosecond)
