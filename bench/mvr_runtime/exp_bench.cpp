// mvr_vec_exp_f32 on 1M floats in [-20, 20] against a glibc expf loop and
// Eigen's array exp.
#include <Eigen/Core>
#include <cmath>
#include <vector>

#include "dz_bench.h"
#include "mvr_exp.h"

namespace {

// Times our vector exponential, a scalar expf loop and Eigen's array expression over one shared
// input table, each writing to an output of its own.
constexpr int kCount = 1 << 20;

const std::vector<float>& input() {
  static const std::vector<float> data = [] {
    std::vector<float> v(kCount);
    // Evenly spaced from -20 up to just below 20, with index 524288 giving 0. Results run from
    // about 2e-9 to 4.9e8, so none overflows or becomes denormal.
    for (int i = 0; i < kCount; ++i) v[i] = -20.0f + 40.0f * static_cast<float>(i) / kCount;
    return v;
  }();
  return data;
}

void BM_exp_ours(benchmark::State& state) {
  std::vector<float> out(kCount);
  for (auto _ : state) {
    mvr_vec_exp_f32(kCount, input().data(), out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}

void BM_exp_expf(benchmark::State& state) {
  std::vector<float> out(kCount);
  for (auto _ : state) {
    const float* in = input().data();
    for (int i = 0; i < kCount; ++i) out[i] = expf(in[i]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}

void BM_exp_eigen(benchmark::State& state) {
  Eigen::ArrayXf out(kCount);
  // A view of the table, not a copy. out already has kCount elements, so assigning to it in the
  // loop does not reallocate.
  const Eigen::Map<const Eigen::ArrayXf> in(input().data(), kCount);
  for (auto _ : state) {
    out = in.exp();
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}

}  // namespace

DZ_BENCH_PAIR("vec_exp_1M_vs_glibc_expf", BM_exp_ours, BM_exp_expf);
DZ_BENCH_PAIR("vec_exp_1M_vs_eigen", BM_exp_ours, BM_exp_eigen);
