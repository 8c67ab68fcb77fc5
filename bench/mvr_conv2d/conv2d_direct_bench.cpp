// Direct convolution (algorithm 3, its depthwise and mirror-padded forms)
// against oneDNN's convolution (ONEDNN_MAX_CPU_ISA=AVX2, reorders timed)
// and against our packed product (algorithm 4), one thread; the
// mirror-padded 3x3 against the zero-padded one; and algorithm 3 on 4
// threads against itself on one. Pairs are "<layer>/<ours>-vs-<peer>".
#include <string>
#include <vector>

#include "conv2d_bench_common.h"
#include "dz_bench.h"
#include "mvr_conv2d.h"
#include "mvr_conv2d_direct.h"

namespace {

using conv_bench::PeerLayer;

struct Named {
  const char* name;
  PeerLayer l;
};

const Named kLayers[] = {
    {"3x3_64_56", {64, 56, 56, 64, 3, 1, 1, 1, 1}},
    {"3x3_128_28", {128, 28, 28, 128, 3, 1, 1, 1, 1}},
    {"3x3s2_64to128_56", {64, 56, 56, 128, 3, 2, 1, 1, 1}},
    {"5x5_16to32_28", {16, 28, 28, 32, 5, 1, 2, 1, 1}},
    {"5x5s2_32to64_56", {32, 56, 56, 64, 5, 2, 2, 1, 1}},
    {"5x5s2_3to24_128", {3, 128, 128, 24, 5, 2, 2, 1, 1}},
    {"5x5_3to16_64", {3, 64, 64, 16, 5, 1, 2, 1, 1}},  // the small network's stem
    {"dw_32_112", {32, 112, 112, 32, 3, 1, 1, 1, 32}},
    {"dw_s2_64_112", {64, 112, 112, 64, 3, 2, 1, 1, 64}},
    {"dw_128_56", {128, 56, 56, 128, 3, 1, 1, 1, 128}},
    {"dw_512_14", {512, 14, 14, 512, 3, 1, 1, 1, 512}},
    {"dw_1024_7", {1024, 7, 7, 1024, 3, 1, 1, 1, 1024}},
    // the face detector's depthwise layers on its 256 x 144 input
    {"dw_24_128x72", {24, 72, 128, 24, 3, 1, 1, 1, 24}},
    {"dw4_s2_28_128x72", {28, 72, 128, 28, 4, 2, 1, 1, 28}},
    // and its smaller stride-2 layers (the 128 input's maps, the 256's last)
    {"dw4_s2_42_64x36", {42, 36, 64, 42, 4, 2, 1, 1, 42}},
    {"dw4_s2_88_32x18", {88, 18, 32, 88, 4, 2, 1, 1, 88}},
    {"dw4_s2_88_16x10", {88, 10, 16, 88, 4, 2, 1, 1, 88}},
    // the palm detector's (256 x 160 input)
    {"dw_32_128x80", {32, 80, 128, 32, 3, 1, 1, 1, 32}},
    {"dw_64_64x40", {64, 40, 64, 64, 3, 1, 1, 1, 64}},
    {"dw_128_32x20", {128, 20, 32, 128, 3, 1, 1, 1, 128}},
    {"dw_256_16x10", {256, 10, 16, 256, 3, 1, 1, 1, 256}},
    {"dw_256_8x5", {256, 5, 8, 256, 3, 1, 1, 1, 256}},
    {"dw4_s2_32_128x80", {32, 80, 128, 32, 4, 2, 1, 1, 32}},
    // the figure segmentation's last (256 x 256 input), and a map twice as wide
    {"dw_16_128x128", {16, 128, 128, 16, 3, 1, 1, 1, 16}},
    {"dw_16_256x144", {16, 144, 256, 16, 3, 1, 1, 1, 16}},
};

using Data = conv_bench::LayerData;

void ours(benchmark::State& state, const PeerLayer& l, int algorithm, int threads) {
  conv_bench::run_ours(state, l, algorithm, threads);
}

// The 3x3 stride-1 direct form, mirror-padded or zero-padded, one thread.
void direct3x3(benchmark::State& state, const PeerLayer& l, bool mirrored) {
  Data d(l);
  std::vector<float> conv(size_t(mvr_conv2d_direct_weight_size(3, 3, 1, 1, l.C_in, l.C_out)) / 4);
  mvr_conv2d_direct_convert_weights(d.w.data(), l.C_out, l.C_in, 3, 3, 1, 1, conv.data());
  std::vector<char> ws(size_t(
      mvr_conv2d_direct_workspace_size(1, l.H, l.W, l.C_in, 1, 1, l.P, l.P, 3, 3, l.C_out)));
  for (auto _ : state) {
    (mirrored ? &mvr_conv2d_direct_reflect_forward : &mvr_conv2d_direct_forward)(
        d.x.data(), l.H, l.W, l.C_in, 1, 1, l.P, l.P, conv.data(), 3, 3, l.C_out, ws.data(),
        d.y.data(), d.bias.data());
    benchmark::ClobberMemory();
  }
}

void onednn(benchmark::State& state, const PeerLayer& l) {
  Data d(l);
  conv_bench::onednn_convolution(state, l, d.x.data(), d.w.data(), d.bias.data(), d.y.data());
}

int register_all() {
  const auto reg = [](const std::string& name, auto fn) {
    benchmark::RegisterBenchmark(name.c_str(), fn)->Unit(benchmark::kMicrosecond);
  };
  for (const Named& n : kLayers) {
    const PeerLayer& l = n.l;
    const std::string name = n.name;
    reg(name + "/a3-vs-dnnl:ours", [&l](benchmark::State& st) { ours(st, l, 3, 1); });
    reg(name + "/a3-vs-dnnl:peer", [&l](benchmark::State& st) { onednn(st, l); });
    reg(name + "/a3-vs-a4:ours", [&l](benchmark::State& st) { ours(st, l, 3, 1); });
    reg(name + "/a3-vs-a4:peer", [&l](benchmark::State& st) { ours(st, l, 4, 1); });
  }
  // Depthwise on four threads against one: small maps of many channels.
  for (const Named& n : kLayers) {
    const PeerLayer& l = n.l;
    if (l.G == 1 || l.H * l.W > 64 * 64) continue;
    reg(std::string(n.name) + "/a3t4-vs-a3t1:ours", [&l](benchmark::State& st) { ours(st, l, 3, 4); });
    reg(std::string(n.name) + "/a3t4-vs-a3t1:peer", [&l](benchmark::State& st) { ours(st, l, 3, 1); });
  }
  static const PeerLayer k64 = kLayers[0].l;
  reg("reflect_3x3_64_56/mirror-vs-zero:ours", [](benchmark::State& st) { direct3x3(st, k64, true); });
  reg("reflect_3x3_64_56/mirror-vs-zero:peer", [](benchmark::State& st) { direct3x3(st, k64, false); });
  reg("3x3_64_56/a3t4-vs-a3t1:ours", [](benchmark::State& st) { ours(st, k64, 3, 4); });
  reg("3x3_64_56/a3t4-vs-a3t1:peer", [](benchmark::State& st) { ours(st, k64, 3, 1); });
  // One task per block (up to 16 output channels): the stem and the same
  // layer on a map four times as large.
  static const PeerLayer stem = kLayers[6].l, stem128 = {3, 128, 128, 16, 5, 1, 2, 1, 1};
  reg("5x5_3to16_64/a3t4-vs-a3t1:ours", [](benchmark::State& st) { ours(st, stem, 3, 4); });
  reg("5x5_3to16_64/a3t4-vs-a3t1:peer", [](benchmark::State& st) { ours(st, stem, 3, 1); });
  reg("5x5_3to16_128/a3t4-vs-a3t1:ours", [](benchmark::State& st) { ours(st, stem128, 3, 4); });
  reg("5x5_3to16_128/a3t4-vs-a3t1:peer", [](benchmark::State& st) { ours(st, stem128, 3, 1); });
  // All blocks copied, then a task per channel block: the SSD head's stem.
  static const PeerLayer ssd = {3, 300, 300, 32, 3, 2, 1, 1, 1};
  reg("3x3s2_3to32_300/a3t4-vs-a3t1:ours", [](benchmark::State& st) { ours(st, ssd, 3, 4); });
  reg("3x3s2_3to32_300/a3t4-vs-a3t1:peer", [](benchmark::State& st) { ours(st, ssd, 3, 1); });
  return 0;
}

const int kRegistered = register_all();

}  // namespace
