// setFloatMemoryData / getFloatMemoryData (FLOAT16, UINT8) against
// cv::Mat::convertTo on the same values, and against a plain memcpy of the
// float data (the bandwidth roofline).
#include <opencv2/core.hpp>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "dz_bench.h"
#include "mvrwrapper/tensor.h"
#include "mvrwrapper/x86_arm/cpumemory.h"

namespace {

using hpc::mvrwrapper::Tensor;

constexpr size_t kW = 112, kH = 112, kC = 64, kN = 1;
constexpr size_t kCount = kW * kH * kC * kN;

// The CPU backend's memory: the accessors convert in place in its block, as
// they do for a tensor of a CPU network.
using HostMemory = hpc::mvrwrapper::CPUMemory;

const std::vector<float>& input() {
  static const std::vector<float> v = [] {
    std::vector<float> d(kCount);
    for (size_t i = 0; i < kCount; ++i) d[i] = -4.0f + 8.0f * static_cast<float>((i * 7919) % 1000) / 1000.0f;
    return d;
  }();
  return v;
}

struct Fixture {
  explicit Fixture(int type) {
    tensor.setShape(type, kW, kH, kC, kN);
    tensor.setQuantScaleZeroPoint(128, 8.0f / 255.0f);
    tensor.setMemory(&memory, 0);
    tensor.allocMemory();
    tensor.setFloatMemoryData(input().data());
  }
  HostMemory memory;
  Tensor tensor;
};

void BM_set_f16_ours(benchmark::State& state) {
  Fixture f(hpc::mvrwrapper::FLOAT16);
  for (auto _ : state) {
    f.tensor.setFloatMemoryData(input().data());
    benchmark::ClobberMemory();
  }
}

void BM_set_f16_cv(benchmark::State& state) {
  const cv::Mat src(static_cast<int>(kC * kH), static_cast<int>(kW), CV_32F, const_cast<float*>(input().data()));
  cv::Mat dst(src.size(), CV_16F);
  for (auto _ : state) {
    src.convertTo(dst, CV_16F);
    benchmark::ClobberMemory();
  }
}

void BM_get_f16_ours(benchmark::State& state) {
  Fixture f(hpc::mvrwrapper::FLOAT16);
  std::vector<float> out(kCount);
  for (auto _ : state) {
    f.tensor.getFloatMemoryData(out.data());
    benchmark::ClobberMemory();
  }
}

void BM_get_f16_cv(benchmark::State& state) {
  const cv::Mat src32(static_cast<int>(kC * kH), static_cast<int>(kW), CV_32F, const_cast<float*>(input().data()));
  cv::Mat src;
  src32.convertTo(src, CV_16F);
  cv::Mat dst(src.size(), CV_32F);
  for (auto _ : state) {
    src.convertTo(dst, CV_32F);
    benchmark::ClobberMemory();
  }
}

void BM_set_u8_ours(benchmark::State& state) {
  Fixture f(hpc::mvrwrapper::UINT8);
  for (auto _ : state) {
    f.tensor.setFloatMemoryData(input().data());
    benchmark::ClobberMemory();
  }
}

void BM_set_u8_cv(benchmark::State& state) {
  Fixture f(hpc::mvrwrapper::UINT8);
  const float scale = f.tensor.desc.quant.scale, min = f.tensor.desc.quant.min;
  const cv::Mat src(static_cast<int>(kC * kH), static_cast<int>(kW), CV_32F, const_cast<float*>(input().data()));
  cv::Mat dst(src.size(), CV_8U);
  for (auto _ : state) {
    src.convertTo(dst, CV_8U, 1.0 / scale, -min / scale);
    benchmark::ClobberMemory();
  }
}

void BM_get_u8_ours(benchmark::State& state) {
  Fixture f(hpc::mvrwrapper::UINT8);
  std::vector<float> out(kCount);
  for (auto _ : state) {
    f.tensor.getFloatMemoryData(out.data());
    benchmark::ClobberMemory();
  }
}

void BM_get_u8_cv(benchmark::State& state) {
  Fixture f(hpc::mvrwrapper::UINT8);
  cv::Mat src(static_cast<int>(kC * kH), static_cast<int>(kW), CV_8U, f.tensor.getDataPtr());
  cv::Mat dst(src.size(), CV_32F);
  for (auto _ : state) {
    src.convertTo(dst, CV_32F, f.tensor.desc.quant.scale, f.tensor.desc.quant.min);
    benchmark::ClobberMemory();
  }
}

void BM_set_u8_blocked_ours(benchmark::State& state) {
  HostMemory memory;
  Tensor t;
  t.desc.order = MVR_ORDER_BLOCK4;
  t.setShape(hpc::mvrwrapper::UINT8, kW, kH, kC, kN);
  t.setQuantScaleZeroPoint(128, 8.0f / 255.0f);
  t.setMemory(&memory, 0);
  t.allocMemory();
  for (auto _ : state) {
    t.setFloatMemoryData(input().data());
    benchmark::ClobberMemory();
  }
}

void BM_memcpy_floats(benchmark::State& state) {
  std::vector<float> dst(kCount);
  for (auto _ : state) {
    std::memcpy(dst.data(), input().data(), kCount * sizeof(float));
    benchmark::ClobberMemory();
  }
}

}  // namespace

DZ_BENCH_PAIR("set_f16_1x64x112x112_vs_cv_convertTo", BM_set_f16_ours, BM_set_f16_cv);
DZ_BENCH_PAIR("get_f16_1x64x112x112_vs_cv_convertTo", BM_get_f16_ours, BM_get_f16_cv);
DZ_BENCH_PAIR("set_u8_1x64x112x112_vs_cv_convertTo", BM_set_u8_ours, BM_set_u8_cv);
DZ_BENCH_PAIR("get_u8_1x64x112x112_vs_cv_convertTo", BM_get_u8_ours, BM_get_u8_cv);
DZ_BENCH_PAIR("set_f16_1x64x112x112_vs_memcpy", BM_set_f16_ours, BM_memcpy_floats);
DZ_BENCH_PAIR("set_u8_1x64x112x112_vs_memcpy", BM_set_u8_ours, BM_memcpy_floats);
DZ_BENCH_PAIR("set_u8_blocked_1x64x112x112_vs_cv_convertTo", BM_set_u8_blocked_ours, BM_set_u8_cv);
