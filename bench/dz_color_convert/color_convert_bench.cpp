// Camera-frame conversions through du_zadero_color_convert at 1280x720
// against libyuv (whose "ARGB" is B, G, R, A in memory, our BGRA).
#include <libyuv.h>

#include <random>
#include <vector>

#include "dz_bench.h"
#include "du_zadero_color_convert.h"

namespace {

constexpr int kW = 1280, kH = 720;

// The seed is also the slot index, so it must be 0 or 1. A slot is filled on first use and later
// sizes are ignored, so each seed has to stay with one size.
const std::vector<unsigned char>& Frame(size_t bytes, unsigned seed) {
  static std::vector<unsigned char> frames[2];
  std::vector<unsigned char>& f = frames[seed];
  if (f.empty()) {
    std::mt19937 rng(seed);
    f.resize(bytes);
    for (auto& b : f) b = static_cast<unsigned char>(rng());
  }
  return f;
}

// 1280 * 720 * 3 / 2 = 1382400 bytes: full-size luma, then chroma at half the rows.
const std::vector<unsigned char>& Nv21() { return Frame(kW * kH * 3 / 2, 0); }
const std::vector<unsigned char>& Bgra() { return Frame(kW * kH * 4, 1); }

void BM_nv21_bgra_ours(benchmark::State& state) {
  std::vector<unsigned char> out(kW * kH * 4);
  for (auto _ : state) {
    du_zadero_color_convert(Nv21().data(), out.data(), kW, kH, GX_NV21_BGRA);
    // Makes the compiler treat the output as read, so the conversion cannot be dropped.
    benchmark::ClobberMemory();
  }
}

void BM_nv21_bgra_libyuv(benchmark::State& state) {
  std::vector<unsigned char> out(kW * kH * 4);
  const unsigned char* y = Nv21().data();
  for (auto _ : state) {
    // The chroma plane starts right after kW * kH luma bytes. Its stride is also kW, because each
    // row holds 640 interleaved pairs.
    libyuv::NV21ToARGB(y, kW, y + kW * kH, kW, out.data(), kW * 4, kW, kH);
    benchmark::ClobberMemory();
  }
}

void BM_bgra_nv21_ours(benchmark::State& state) {
  std::vector<unsigned char> out(kW * kH * 3 / 2);
  for (auto _ : state) {
    du_zadero_color_convert(Bgra().data(), out.data(), kW, kH, GX_BGRA_NV21);
    benchmark::ClobberMemory();
  }
}

void BM_bgra_nv21_libyuv(benchmark::State& state) {
  std::vector<unsigned char> out(kW * kH * 3 / 2);
  for (auto _ : state) {
    libyuv::ARGBToNV21(Bgra().data(), kW * 4, out.data(), kW, out.data() + kW * kH, kW, kW, kH);
    benchmark::ClobberMemory();
  }
}

}  // namespace

DZ_BENCH_PAIR("nv21_to_bgra_1280x720", BM_nv21_bgra_ours, BM_nv21_bgra_libyuv);
DZ_BENCH_PAIR("bgra_to_nv21_1280x720", BM_bgra_nv21_ours, BM_bgra_nv21_libyuv);
