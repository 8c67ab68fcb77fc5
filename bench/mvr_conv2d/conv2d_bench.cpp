// Convolution: our algorithms 2 (unfolding + GEMM) and 4 (packed
// product) against unfolding + OpenBLAS sgemm (run with
// OPENBLAS_CORETYPE=Haswell) and against oneDNN's convolution (run with
// ONEDNN_MAX_CPU_ISA=AVX2; planar input and output, its reorders timed,
// weights reordered once), all on one thread; and algorithm 4 on 2 and 4
// threads against itself on one. Pairs are named "<layer>/<ours>-vs-<peer>".
#include <cblas.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "conv2d_bench_common.h"
#include "dz_bench.h"
#include "mvr_conv2d.h"
#include "mvr_op3_im2col.h"

namespace {

// Times every convolution layer of a fixed table as pairs of one variant and its rival, all
// registered during static initialisation. Each registered callback keeps a reference to its table
// row, converts the row to the shared layer description and builds its own operands from fixed
// seeds, so both sides of a pair work on equal input, weights and bias. Operands and buffers are
// set up before the timed loop; for the BLAS rival, unfolding and the bias fill are timed together
// with the product.
struct Shape {
  const char* name;
  int C_in, H, W, C_out, K, S, P, D;
  // D * (K - 1) + 1 is the span of the dilated kernel, and the division rounds down. The 7x7
  // stride-2 row gives (224 + 6 - 7) / 2 + 1 = 112; the dilated 3x3 row spans 5 and gives 56 + 4 -
  // 5 + 1 = 56.
  int H_out() const { return (H + 2 * P - (D * (K - 1) + 1)) / S + 1; }
  int W_out() const { return (W + 2 * P - (D * (K - 1) + 1)) / S + 1; }
};

// Values follow Shape's field order: C_in, H, W, C_out, K, S, P, D. The registered callbacks refer
// to these rows, so the array needs static lifetime.
const Shape kShapes[] = {
    {"resnet_7x7s2_3to64_224", 3, 224, 224, 64, 7, 2, 3, 1},
    {"resnet_3x3_64_56", 64, 56, 56, 64, 3, 1, 1, 1},
    {"resnet_3x3_128_28", 128, 28, 28, 128, 3, 1, 1, 1},
    {"resnet_3x3_256_14", 256, 14, 14, 256, 3, 1, 1, 1},
    {"resnet_3x3_512_7", 512, 7, 7, 512, 3, 1, 1, 1},
    {"resnet_3x3s2_64to128_56", 64, 56, 56, 128, 3, 2, 1, 1},
    {"resnet_1x1s2_64to128_56", 64, 56, 56, 128, 1, 2, 0, 1},
    {"mobilenet_3x3s2_3to32_224", 3, 224, 224, 32, 3, 2, 1, 1},
    {"mobilenet_1x1_32to64_112", 32, 112, 112, 64, 1, 1, 0, 1},
    {"mobilenet_1x1_128_56", 128, 56, 56, 128, 1, 1, 0, 1},
    {"mobilenet_1x1_512_14", 512, 14, 14, 512, 1, 1, 0, 1},
    {"mobilenet_1x1_1024_7", 1024, 7, 7, 1024, 1, 1, 0, 1},
    {"squeezenet_1x1_64to16_55", 64, 55, 55, 16, 1, 1, 0, 1},
    {"facemesh_1x1_128_12", 128, 12, 12, 128, 1, 1, 0, 1},
    {"facemesh_1x1_128_6", 128, 6, 6, 128, 1, 1, 0, 1},
    {"1x1_128_3", 128, 3, 3, 128, 1, 1, 0, 1},
    {"palm_1x1_32_80x128", 32, 80, 128, 32, 1, 1, 0, 1},  // the palm detector's narrow layers
    {"palm_1x1_256_10x16", 256, 10, 16, 256, 1, 1, 0, 1},
    {"palm_1x1_256_5x8", 256, 5, 8, 256, 1, 1, 0, 1},
    {"lite_1x1_384to64_14", 384, 14, 14, 64, 1, 1, 0, 1},  // the hand landmarks' projections
    {"lite_1x1_672to112_7", 672, 7, 7, 112, 1, 1, 0, 1},
    {"lite_1x1_288to48_14", 288, 14, 14, 48, 1, 1, 0, 1},
    {"squeezenet_3x3_16to64_55", 16, 55, 55, 64, 3, 1, 1, 1},
    {"5x5_16to32_28", 16, 28, 28, 32, 5, 1, 2, 1},
    {"5x5s2_3to24_128", 3, 128, 128, 24, 5, 2, 2, 1},
    {"5x5_3to16_64", 3, 64, 64, 16, 5, 1, 2, 1},
    {"3x3d2_64_56", 64, 56, 56, 64, 3, 1, 2, 2},
};

conv_bench::PeerLayer layer(const Shape& s) {
  // The closing 1 is G: no layer in this table is grouped.
  return {s.C_in, s.H, s.W, s.C_out, s.K, s.S, s.P, s.D, 1};
}

using Data = conv_bench::LayerData;

void ours(benchmark::State& state, const Shape* s, int algorithm, int threads = 1) {
  conv_bench::run_ours(state, layer(*s), algorithm, threads);
}

void blas(benchmark::State& state, const Shape* s) {
  Data d(layer(*s));
  openblas_set_num_threads(1);
  // K here is the row count of the unfolded input, not the kernel side: the 7x7 layer on 3
  // channels gives 3 * 7 * 7 = 147 rows of 112 * 112 = 12544 columns.
  const int HW = s->H_out() * s->W_out(), K = s->C_in * s->K * s->K;
  std::vector<float> col(size_t(K) * HW);
  // For a 1x1 kernel with stride 1 and no padding the unfolded matrix equals the input, so x goes
  // to the product as it is. The 1x1 stride-2 layer still has to unfold.
  const bool direct = s->K == 1 && s->S == 1 && s->P == 0;
  for (auto _ : state) {
    if (!direct) {
      mvr_im2col_f32(d.x.data(), s->C_in, s->H, s->W, s->K, s->K, s->P, s->P, s->S, s->S, s->D,
                     s->D, s->H_out(), s->W_out(), col.data());
    }
    // sgemm runs with beta 1 and adds onto y, so y must be reset to the bias in each iteration;
    // otherwise the products of earlier iterations would pile up.
    for (int c = 0; c < s->C_out; ++c) {
      float* row = d.y.data() + size_t(c) * HW;
      for (int i = 0; i < HW; ++i) row[i] = d.bias[c];
    }
    cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasNoTrans, s->C_out, HW, K, 1.0f, d.w.data(), K,
                direct ? d.x.data() : col.data(), HW, 1.0f, d.y.data(), HW);
    benchmark::ClobberMemory();
  }
}

void onednn(benchmark::State& state, const Shape* s) {
  Data d(layer(*s));
  conv_bench::onednn_convolution(state, layer(*s), d.x.data(), d.w.data(), d.bias.data(),
                                 d.y.data());
}

int register_all() {
  for (const Shape& s : kShapes) {
    const std::string n = s.name;
    const auto reg = [](const std::string& name, auto fn) {
      benchmark::RegisterBenchmark(name.c_str(), fn)->Unit(benchmark::kMicrosecond);
    };
    // s names an element of kShapes, not a loop copy, so the captured reference stays valid when
    // the benchmark runs after this function has returned.
    reg(n + "/a2-vs-blas:ours", [&s](benchmark::State& st) { ours(st, &s, 2); });
    reg(n + "/a2-vs-blas:peer", [&s](benchmark::State& st) { blas(st, &s); });
    reg(n + "/a4-vs-blas:ours", [&s](benchmark::State& st) { ours(st, &s, 4); });
    reg(n + "/a4-vs-blas:peer", [&s](benchmark::State& st) { blas(st, &s); });
    reg(n + "/a2-vs-dnnl:ours", [&s](benchmark::State& st) { ours(st, &s, 2); });
    reg(n + "/a2-vs-dnnl:peer", [&s](benchmark::State& st) { onednn(st, &s); });
    reg(n + "/a4-vs-dnnl:ours", [&s](benchmark::State& st) { ours(st, &s, 4); });
    reg(n + "/a4-vs-dnnl:peer", [&s](benchmark::State& st) { onednn(st, &s); });
    // Algorithm 4 on 2 and 4 threads against itself on one.
    for (const int T : {2, 4}) {
      const std::string pair = n + "/a4t" + std::to_string(T) + "-vs-a4t1";
      // T is captured by value because it ends with its loop iteration, long before the callback
      // runs.
      reg(pair + ":ours", [&s, T](benchmark::State& st) { ours(st, &s, 4, T); });
      reg(pair + ":peer", [&s](benchmark::State& st) { ours(st, &s, 4, 1); });
    }
  }
  return 0;
}

// The int result exists only so that this initialiser can trigger the registration.
const int kRegistered = register_all();

}  // namespace
