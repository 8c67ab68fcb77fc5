// The pattern every benchmark follows: one input prepared outside the timed
// loop, our routine and its peer timed on it, the ratio printed by the main.
// Here: a plain byte copy loop against memcpy.
#include <cstring>
#include <vector>

#include "dz_bench.h"

namespace {

std::vector<unsigned char>& input() {
  static std::vector<unsigned char> data(1 << 20, 7);
  return data;
}

void BM_copy_ours(benchmark::State& state) {
  std::vector<unsigned char> out(input().size());
  for (auto _ : state) {
    const unsigned char* src = input().data();
    for (size_t i = 0; i < out.size(); ++i) out[i] = src[i];
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}

void BM_copy_peer(benchmark::State& state) {
  std::vector<unsigned char> out(input().size());
  for (auto _ : state) {
    std::memcpy(out.data(), input().data(), out.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}

}  // namespace

DZ_BENCH_PAIR("copy_1MiB", BM_copy_ours, BM_copy_peer);
