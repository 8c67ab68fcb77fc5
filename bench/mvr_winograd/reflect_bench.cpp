// Reflection-padded tile convolution (algorithm 7 by default; DZ_WINOGRAD=
// f2k3 or f6k3 for algorithms 6 and 8), pad 1, on style-transfer-like layers,
// one thread and four:
//   <layer>_T<n>_vs_zero: ours mirrored / ours zero-padded, same algorithm;
//   <layer>_T<n>_vs_dnnl: ours mirrored / (mirror copy + oneDNN's direct
//     convolution without padding), run with DNNL_MAX_CPU_ISA=AVX2.
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <oneapi/dnnl/dnnl.hpp>

#include "dz_bench.h"
#include "mvr_thread_pool.h"
#include "mvr_winograd.h"
#include "mvr_winograd_reflect.h"

// Times 3x3 Winograd convolution with mirrored borders against two peers: the same algorithm with
// zero padding, and a mirror copy followed by oneDNN's direct convolution. chosen() turns
// DZ_WINOGRAD into a table of entry points, ours() runs either padding mode through that table,
// and dnnl_peer() does the copy and the convolution itself. Each run fills its own Data from fixed
// seeds, so the compared sides see equal operands. Registration happens during static
// initialisation, through kRegistered at the end.
extern "C" void omp_set_num_threads(int);

namespace {

// C is the number of input channels and K the number of output channels.
struct Shape {
  int C, K, H, W;
};

using Forward = mvr_status (*)(const float*, int, int, int, int, int, const float*, const float*,
                               int, void*, float*);
using PoolForward = mvr_status (*)(smtl_pool*, dmtl_pool*, const float*, int, int, int, int, int,
                                   const float*, const float*, int, void*, float*);

// Entry points of one algorithm; the two size functions return bytes. The mirrored and zero-padded
// versions share a signature, so ours() can switch between them with the same arguments.
struct Routines {
  int64_t (*workspace_size)(int, int, int, int, int, int, int);
  int64_t (*weight_size)(int, int);
  void (*convert)(int, const float*, int, int, float*, float*);
  Forward zero, mirrored;
  PoolForward zero_pool, mirrored_pool;
};

// An unset or unrecognised DZ_WINOGRAD gives f4k3.
Routines chosen() {
  const char* v = std::getenv("DZ_WINOGRAD");
  const std::string tag = v != nullptr ? v : "f4k3";
  if (tag == "f2k3") {
    // The values are matched to the members by position. The zero and mirrored pointers have the
    // same type, so swapping them would still compile and would silently exchange the two padding
    // modes.
    return {mvr_conv2d_winograd_f2k3_workspace_size, mvr_conv2d_winograd_f2k3_weight_size,
            mvr_conv2d_winograd_f2k3_convert_weights, mvr_conv2d_winograd_f2k3_forward,
            mvr_conv2d_reflect_winograd_f2k3_forward, mvr_conv2d_winograd_f2k3_forward_pool,
            mvr_conv2d_reflect_winograd_f2k3_forward_mt};
  }
  if (tag == "f6k3") {
    return {mvr_conv2d_winograd_f6k3_workspace_size, mvr_conv2d_winograd_f6k3_weight_size,
            mvr_conv2d_winograd_f6k3_convert_weights, mvr_conv2d_winograd_f6k3_forward,
            mvr_conv2d_reflect_winograd_f6k3_forward, mvr_conv2d_winograd_f6k3_forward_mt,
            mvr_conv2d_reflect_winograd_f6k3_forward_mt};
  }
  return {mvr_conv2d_winograd_f4k3_workspace_size, mvr_conv2d_winograd_f4k3_weight_size,
          mvr_conv2d_winograd_f4k3_convert_weights, mvr_conv2d_winograd_f4k3_forward,
          mvr_conv2d_reflect_winograd_f4k3_forward, mvr_conv2d_winograd_f4k3_forward_mt,
          mvr_conv2d_reflect_winograd_f4k3_forward_mt};
}

std::vector<float> filled(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(-1.0f, 1.0f);
  std::vector<float> v(n);
  for (float& x : v) x = d(rng);
  return v;
}

// w holds K * C kernels of 3 * 3 = 9 weights. y has the input's H and W, because padding 1 with a
// 3x3 kernel keeps the size.
struct Data {
  explicit Data(const Shape& s)
      : x(filled(size_t(s.C) * s.H * s.W, 1)),
        w(filled(size_t(s.K) * s.C * 9, 2)),
        bias(filled(size_t(s.K), 3)),
        y(size_t(s.K) * s.H * s.W) {}
  std::vector<float> x, w, bias, y;
};

// Ours, mirrored or zero-padded, pad 1.
void ours(benchmark::State& state, Shape s, int T, bool mirror) {
  const Routines r = chosen();
  Data d(s);
  const int64_t ws = r.workspace_size(T, s.H, s.W, s.C, 1, 1, s.K);
  // Rounds the byte count up to whole 64-byte blocks of 16 floats each: 100 bytes become (100 +
  // 63) / 64 = 2 blocks, or 32 floats.
  std::vector<float> workspace(size_t((ws + 63) / 64 * 16));
  std::vector<float> converted(size_t(r.weight_size(s.C, s.K) / 4));
  // Must run before any forward call, since those take the converted weights and not d.w. It
  // borrows the workspace as scratch, which the forward calls then reuse.
  r.convert(T, d.w.data(), s.C, s.K, workspace.data(), converted.data());
  dmtl_pool* pool = nullptr;
  // With one thread the pool stays null, which is also what the cleanup after the loop checks.
  if (T > 1) dmtl_init(&pool, T);
  for (auto _ : state) {
    if (T == 1) {
      (mirror ? r.mirrored : r.zero)(d.x.data(), s.H, s.W, s.C, 1, 1, converted.data(),
                                     d.bias.data(), s.K, workspace.data(), d.y.data());
    } else {
      (mirror ? r.mirrored_pool : r.zero_pool)(nullptr, pool, d.x.data(), s.H, s.W, s.C, 1, 1,
                                               converted.data(), d.bias.data(), s.K,
                                               workspace.data(), d.y.data());
    }
    benchmark::ClobberMemory();
  }
  if (pool != nullptr) dmtl_destroy(pool);
}

// The mirrored image built by a plain copy, then oneDNN's convolution of it
// without padding; both inside the timed loop.
void dnnl_peer(benchmark::State& state, Shape s, int T) {
  using namespace dnnl;
  // Set on entry to each run, because runs with one and with four threads share the process. It
  // comes before the primitive is created as well as before it runs.
  omp_set_num_threads(T);
  Data d(s);
  // One mirrored row or column on each side, so the convolution needs no padding and still yields
  // H x W: (H + 2) - 3 + 1 = H.
  const int Hp = s.H + 2, Wp = s.W + 2;
  std::vector<float> padded(size_t(s.C) * Hp * Wp);
  engine eng(engine::kind::cpu, 0);
  stream st(eng);
  const memory::desc src({1, s.C, Hp, Wp}, memory::data_type::f32, memory::format_tag::nchw);
  const memory::desc wts({s.K, s.C, 3, 3}, memory::data_type::f32, memory::format_tag::oihw);
  const memory::desc bia({s.K}, memory::data_type::f32, memory::format_tag::x);
  const memory::desc dst({1, s.K, s.H, s.W}, memory::data_type::f32, memory::format_tag::nchw);
  // Declared outside the try block so that it survives it. oneDNN throws when it has no
  // implementation for the request, and the run is then reported as skipped.
  convolution_forward::primitive_desc pd;
  try {
    convolution_forward::desc desc(prop_kind::forward_inference, algorithm::convolution_direct,
                                   src, wts, bia, dst, {1, 1}, {0, 0}, {0, 0});
    pd = convolution_forward::primitive_desc(desc, eng);
  } catch (const dnnl::error&) {
    state.SkipWithError("oneDNN has no such convolution on this CPU");
    return;
  }
  // Wraps the padded buffer without copying, so what the loop writes there is what the primitive
  // reads.
  memory msrc(src, eng, padded.data()), mw(wts, eng, d.w.data()), mb(bia, eng, d.bias.data());
  memory mdst(dst, eng, d.y.data());
  convolution_forward prim(pd);
  // Mirrors an index without repeating the edge element. For n = 256, -1 maps to 1 and 256 maps to
  // 2 * 255 - 256 = 254. With one element of padding, n has to be at least 2.
  auto source = [](int v, int n) { return v < 0 ? -v : v >= n ? 2 * (n - 1) - v : v; };
  for (auto _ : state) {
    for (int c = 0; c < s.C; ++c) {
      for (int y = 0; y < Hp; ++y) {
        // y counts padded rows, so y - 1 is the source row and runs from -1 to H; source() folds
        // those two ends back inside.
        const float* row = &d.x[(size_t(c) * s.H + source(y - 1, s.H)) * s.W];
        float* out = &padded[(size_t(c) * Hp + y) * Wp];
        // The left border takes column 1 and the right one column W - 2, the same rule that
        // source() applies to rows.
        out[0] = row[1];
        for (int x = 0; x < s.W; ++x) out[x + 1] = row[x];
        out[Wp - 1] = row[s.W - 2];
      }
    }
    prim.execute(st, {{DNNL_ARG_SRC, msrc},
                      {DNNL_ARG_WEIGHTS, mw},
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

const Named kShapes[] = {
    {"c32_256", {32, 32, 256, 256}},
    {"c64_256", {64, 64, 256, 256}},
    {"c128_64", {128, 128, 64, 64}},
};

// Builds two pairs per shape and thread count. The mirrored run is registered in both, so each
// pair has its own measurement of it.
int register_all() {
  for (const Named& n : kShapes) {
    for (int T : {1, 4}) {
      const std::string base = std::string(n.name) + "_T" + std::to_string(T);
      // Wall-clock time is used because CPU time is taken on the calling thread and would miss the
      // work done by the other threads.
      benchmark::RegisterBenchmark((base + "_vs_zero:ours").c_str(), ours, n.shape, T, true)
          ->Unit(benchmark::kMicrosecond)->UseRealTime();
      benchmark::RegisterBenchmark((base + "_vs_zero:peer").c_str(), ours, n.shape, T, false)
          ->Unit(benchmark::kMicrosecond)->UseRealTime();
      benchmark::RegisterBenchmark((base + "_vs_dnnl:ours").c_str(), ours, n.shape, T, true)
          ->Unit(benchmark::kMicrosecond)->UseRealTime();
      benchmark::RegisterBenchmark((base + "_vs_dnnl:peer").c_str(), dnnl_peer, n.shape, T)
          ->Unit(benchmark::kMicrosecond)->UseRealTime();
    }
  }
  return 0;
}
// The initialiser exists for its side effect: it registers the benchmarks before main runs.
const int kRegistered = register_all();

}  // namespace
