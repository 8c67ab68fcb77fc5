// Algorithm 6 (F(2x2,3x3), pad 1), or with DZ_WINOGRAD=f4k3, f4k5 or f6k3
// algorithm 7 (F(4x4,3x3); F(4x4,5x5) with pad 2 on 5x5 layers) or 8
// (F(6x6,3x3)), against oneDNN's convolution on the same layer, one thread
// and four threads.
//
// The peer is oneDNN's direct convolution unless DZ_DNNL_ALGO=winograd; run
// with DNNL_MAX_CPU_ISA=AVX2 for its AVX2 direct kernels (it has Winograd only
// on AVX-512). Its preferred layouts are reordered outside the timed loop.
// DZ_PEER=gemm makes the peer our own im2col + blocked GEMM (one thread), a
// stand-in for the convolution core's GEMM algorithms.
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <oneapi/dnnl/dnnl.hpp>

#include "dz_bench.h"
#include "mvr_gemm.h"
#include "mvr_thread_pool.h"
#include "mvr_winograd.h"

// Times Winograd convolution against a peer over a table of layer shapes. chosen() maps
// DZ_WINOGRAD to a kernel side and its entry points; registration, ours() and both peers call it,
// so shapes and kernel size agree as long as the variable stays the same during the run. peer()
// either sets up oneDNN or hands over to gemm_peer(). Both sides fill a Data from the same seeds.
// Weight conversion and oneDNN's reorders stay outside the timed loops, while the im2col copy is
// inside its loop.
extern "C" void omp_set_num_threads(int);

namespace {

struct Shape {
  int Cin, Cout, H, W;
};

std::vector<float> filled(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(-1.0f, 1.0f);
  std::vector<float> v(n);
  for (float& x : v) x = d(rng);
  return v;
}

// k is the kernel side, so w holds Cout * Cin kernels of k * k weights. y keeps the input's H and
// W, which holds only for stride 1 with padding k / 2.
struct Data {
  Data(const Shape& s, int k)
      : x(filled(size_t(s.Cin) * s.H * s.W, 1)),
        w(filled(size_t(s.Cout) * s.Cin * k * k, 2)),
        bias(filled(size_t(s.Cout), 3)),
        y(size_t(s.Cout) * s.H * s.W) {}
  std::vector<float> x, w, bias, y;
};

// One algorithm's entry points together with the kernel side they expect; the data, the padding
// and the shape table are derived from k. Both size functions return bytes.
struct Routines {
  int k;  // kernel side
  int64_t (*workspace_size)(int, int, int, int, int, int, int);
  int64_t (*weight_size)(int, int);
  void (*convert)(int, const float*, int, int, float*, float*);
  mvr_status (*forward)(const float*, int, int, int, int, int, const float*, const float*, int,
                        void*, float*);
  mvr_status (*forward_pool)(smtl_pool*, dmtl_pool*, const float*, int, int, int, int, int,
                             const float*, const float*, int, void*, float*);
};

// A value that matches none of the tags selects f2k3, just as an unset variable does. Only f4k5
// gives k = 5.
Routines chosen() {
  const char* v = std::getenv("DZ_WINOGRAD");
  const std::string tag = v != nullptr ? v : "";
  if (tag == "f4k5") {
    return {5, mvr_conv2d_winograd_f4k5_workspace_size, mvr_conv2d_winograd_f4k5_weight_size,
            mvr_conv2d_winograd_f4k5_convert_weights, mvr_conv2d_winograd_f4k5_forward,
            mvr_conv2d_winograd_f4k5_forward_mt};
  }
  if (tag == "f6k3") {
    return {3, mvr_conv2d_winograd_f6k3_workspace_size, mvr_conv2d_winograd_f6k3_weight_size,
            mvr_conv2d_winograd_f6k3_convert_weights, mvr_conv2d_winograd_f6k3_forward,
            mvr_conv2d_winograd_f6k3_forward_mt};
  }
  if (tag == "f4k3") {
    return {3, mvr_conv2d_winograd_f4k3_workspace_size, mvr_conv2d_winograd_f4k3_weight_size,
            mvr_conv2d_winograd_f4k3_convert_weights, mvr_conv2d_winograd_f4k3_forward,
            mvr_conv2d_winograd_f4k3_forward_mt};
  }
  return {3, mvr_conv2d_winograd_f2k3_workspace_size, mvr_conv2d_winograd_f2k3_weight_size,
          mvr_conv2d_winograd_f2k3_convert_weights, mvr_conv2d_winograd_f2k3_forward,
          mvr_conv2d_winograd_f2k3_forward_pool};
}

void ours(benchmark::State& state, Shape s, int T) {
  const Routines r = chosen();
  Data d(s, r.k);
  // Padding that keeps the image size: a side of 3 gives 1 and a side of 5 gives 2, so H + 2 * p -
  // k + 1 = H.
  const int p = r.k / 2;
  const int64_t ws = r.workspace_size(T, s.H, s.W, s.Cin, p, p, s.Cout);
  // Bytes are rounded up to whole 64-byte blocks of 16 floats each, so 65 bytes give 2 blocks, or
  // 32 floats.
  std::vector<float> workspace(size_t((ws + 63) / 64 * 16));
  std::vector<float> converted(size_t(r.weight_size(s.Cin, s.Cout) / 4));
  // The forward calls read only the converted weights, so this has to come first. The workspace
  // serves as scratch here and again in the loop.
  r.convert(T, d.w.data(), s.Cin, s.Cout, workspace.data(), converted.data());
  dmtl_pool* pool = nullptr;
  // A pool is created only for more than one thread; otherwise the pointer stays null and the
  // cleanup after the loop does nothing.
  if (T > 1) dmtl_init(&pool, T);
  for (auto _ : state) {
    if (T == 1) {
      r.forward(d.x.data(), s.H, s.W, s.Cin, p, p, converted.data(), d.bias.data(), s.Cout,
                workspace.data(), d.y.data());
    } else {
      r.forward_pool(nullptr, pool, d.x.data(), s.H, s.W, s.Cin, p, p, converted.data(),
                     d.bias.data(), s.Cout, workspace.data(), d.y.data());
    }
    benchmark::ClobberMemory();
  }
  if (pool != nullptr) dmtl_destroy(pool);
}

void gemm_peer(benchmark::State& state, Shape s, int T) {
  // Reported as skipped instead of being timed on one thread under a four-thread name.
  if (T != 1) {
    state.SkipWithError("the GEMM stand-in runs on one thread");
    return;
  }
  const int k = chosen().k, p = k / 2;
  Data d(s, k);
  // K is the number of weights per output channel and N the number of output pixels. For 64
  // channels of 56x56 and a 3x3 kernel, K = 576 and N = 3136, so cols holds 1806336 floats.
  const int K = s.Cin * k * k, N = s.H * s.W;
  std::vector<float> cols(size_t(K) * N);
  std::vector<char> ws(size_t(mvr_sgemm_nn_workspace_size(0, s.Cout, N, K, K, N, N)));
  for (auto _ : state) {
    // im2col with pad k / 2, then C = W * cols, then the bias.
    for (int c = 0; c < s.Cin; ++c) {
      for (int a = 0; a < k; ++a) {
        for (int b = 0; b < k; ++b) {
          // Each row of cols belongs to one weight (c, a, b) and holds the input pixel that weight
          // meets at each output position. The row order matches the layout of d.w, so the weights
          // can serve as a Cout x K matrix without being rearranged.
          float* dst = &cols[(size_t(c) * k * k + a * k + b) * N];
          for (int y = 0; y < s.H; ++y) {
            for (int x = 0; x < s.W; ++x) {
              // Input position under weight (a, b) for output (y, x). With k = 3, weight (0, 0) at
              // output (0, 0) looks at (-1, -1), which is outside the image and reads as 0.
              const int iy = y + a - p, ix = x + b - p;
              dst[y * s.W + x] = iy < 0 || iy >= s.H || ix < 0 || ix >= s.W
                                     ? 0.0f
                                     : d.x[(size_t(c) * s.H + iy) * s.W + ix];
            }
          }
        }
      }
    }
    mvr_sgemm_nn(s.Cout, N, K, d.w.data(), K, cols.data(), N, ws.data(), 1.0f, 0.0f, d.y.data(),
                 N);
    // Adding in place relies on the product having replaced y; if it added to y, the bias would
    // pile up from one iteration to the next.
    for (int o = 0; o < s.Cout; ++o) {
      for (int i = 0; i < N; ++i) d.y[size_t(o) * N + i] += d.bias[o];
    }
    benchmark::ClobberMemory();
  }
}

void peer(benchmark::State& state, Shape s, int T) {
  using namespace dnnl;
  const char* peer_env = std::getenv("DZ_PEER");
  // Decided before any oneDNN setup, so none of the oneDNN settings below affect this path.
  if (peer_env != nullptr && std::strcmp(peer_env, "gemm") == 0) {
    gemm_peer(state, s, T);
    return;
  }
  const char* algo_env = std::getenv("DZ_DNNL_ALGO");
  const bool winograd = algo_env != nullptr && std::strcmp(algo_env, "winograd") == 0;
  // Set on each entry because runs with different T share the process, and before the primitive is
  // created as well as before it runs.
  omp_set_num_threads(T);
  const int k = chosen().k, p = k / 2;
  Data d(s, k);
  engine eng(engine::kind::cpu, 0);
  stream st(eng);
  const memory::desc src({1, s.Cin, s.H, s.W}, memory::data_type::f32, memory::format_tag::nchw);
  const memory::desc wts({s.Cout, s.Cin, k, k}, memory::data_type::f32, memory::format_tag::oihw);
  const memory::desc bia({s.Cout}, memory::data_type::f32, memory::format_tag::x);
  const memory::desc dst({1, s.Cout, s.H, s.W}, memory::data_type::f32, memory::format_tag::nchw);
  // The any tag leaves the layout to oneDNN. The plain descriptors above describe the caller's
  // arrays and serve only as the source side of the reorders; bias has no such variant and is used
  // as it is.
  const memory::desc any_src({1, s.Cin, s.H, s.W}, memory::data_type::f32, memory::format_tag::any);
  const memory::desc any_wts({s.Cout, s.Cin, k, k}, memory::data_type::f32, memory::format_tag::any);
  const memory::desc any_dst({1, s.Cout, s.H, s.W}, memory::data_type::f32, memory::format_tag::any);
  convolution_forward::primitive_desc pd;
  try {
    convolution_forward::desc desc(
        prop_kind::forward_inference,
        winograd ? algorithm::convolution_winograd : algorithm::convolution_direct, any_src,
        any_wts, bia, any_dst, {1, 1}, {p, p}, {p, p});
    // Creation throws when oneDNN has no implementation for the requested algorithm, and the run
    // is then reported as skipped.
    pd = convolution_forward::primitive_desc(desc, eng);
  } catch (const dnnl::error&) {
    state.SkipWithError("oneDNN has no such convolution on this CPU");
    return;
  }
  memory msrc(src, eng, d.x.data()), mw(wts, eng, d.w.data()), mb(bia, eng, d.bias.data());
  // These own buffers in the layouts the primitive chose, so they can only be created once pd
  // exists. The result stays in mdst in that layout and is not copied back to d.y.
  memory msrc_opt(pd.src_desc(), eng), mw_opt(pd.weights_desc(), eng), mdst(pd.dst_desc(), eng);
  reorder(msrc, msrc_opt).execute(st, msrc, msrc_opt);
  reorder(mw, mw_opt).execute(st, mw, mw_opt);
  convolution_forward prim(pd);
  // The reorders must be finished here, or their time could fall into the first iteration.
  st.wait();
  for (auto _ : state) {
    prim.execute(st, {{DNNL_ARG_SRC, msrc_opt},
                      {DNNL_ARG_WEIGHTS, mw_opt},
                      {DNNL_ARG_BIAS, mb},
                      {DNNL_ARG_DST, mdst}});
    st.wait();
    benchmark::ClobberMemory();
  }
}

struct Named {
  const char* name;
  Shape shape;
};

// Each shape is input channels, output channels, height, width. The name becomes the benchmark's
// name, so it has to be unique within its table.
const Named kShapes[] = {
    {"resnet18_64_56", {64, 64, 56, 56}},      {"resnet18_128_28", {128, 128, 28, 28}},
    {"resnet18_256_14", {256, 256, 14, 14}},   {"squeeze_16to64_55", {16, 64, 55, 55}},
    {"squeeze_32to128_27", {32, 128, 27, 27}}, {"squeeze_48to192_13", {48, 192, 13, 13}},
    {"squeeze_64to256_13", {64, 256, 13, 13}}, {"vgg_64_224", {64, 64, 224, 224}},
    {"c64_112", {64, 64, 112, 112}},           {"c16to64_112", {16, 64, 112, 112}},
    {"c32to128_56", {32, 128, 56, 56}},        {"c32to64_40", {32, 64, 40, 40}},
    {"c16to32_32", {16, 32, 32, 32}},          {"c32to32_56", {32, 32, 56, 56}},
    {"c16to16_64", {16, 16, 64, 64}},
};

// 5x5 layers: GoogLeNet's 5x5 branches and a 112 x 112 layer.
const Named kShapes5[] = {
    {"googlenet_16to32_28", {16, 32, 28, 28}},
    {"googlenet_32to96_14", {32, 96, 14, 14}},
    {"c32_112", {32, 32, 112, 112}},
};

// The shape table follows the kernel side chosen by the environment. The names do not include the
// algorithm, so runs with f2k3, f4k3 and f6k3 report under the same names.
int register_all() {
  const bool five = chosen().k == 5;
  // The two arrays have different lengths and so different types, which the conditional operator
  // cannot mix; copying both into vectors gives it one type. The vector lives until the loop ends,
  // and the shape is passed on by value.
  for (const Named& n : five ? std::vector<Named>(std::begin(kShapes5), std::end(kShapes5))
                             : std::vector<Named>(std::begin(kShapes), std::end(kShapes))) {
    for (int T : {1, 4}) {
      const std::string base = std::string(n.name) + "_T" + std::to_string(T);
      // Wall-clock time is used since CPU time taken on the calling thread would leave out the
      // other threads' work.
      benchmark::RegisterBenchmark((base + ":ours").c_str(), ours, n.shape, T)
          ->Unit(benchmark::kMicrosecond)->UseRealTime();
      benchmark::RegisterBenchmark((base + ":peer").c_str(), peer, n.shape, T)
          ->Unit(benchmark::kMicrosecond)->UseRealTime();
    }
  }
  return 0;
}
// Initialising this constant is what runs the registration, before main starts, so DZ_WINOGRAD has
// to be set in the environment beforehand.
const int kRegistered = register_all();

}  // namespace
