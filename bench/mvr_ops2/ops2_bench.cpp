// Pooling, softmax, LRN, Permute, Concat and Interp on the shapes the
// networks use, single thread, against oneDNN held to one OpenMP thread.
#include <omp.h>

#include <cmath>
#include <dnnl.hpp>
#include <vector>

#include "dz_bench.h"
#include "mvr_op_interp.h"
#include "mvr_op_lrn.h"
#include "mvr_op_pooling.h"
#include "mvr_op_rearrange.h"
#include "mvr_op_softmax.h"

namespace {

using dt = dnnl::memory::data_type;
using tag = dnnl::memory::format_tag;

// Holds what the benchmarks share: the kernel context our functions run on, and the engine and
// stream the oneDNN ones run on. Each side of a pair builds its input with filled(), does its
// sizing, allocation and primitive creation first, and hands loop() only the forward call, so
// setup is not timed. Our descriptors list sizes innermost first (width, height, channels, batch)
// while oneDNN's list them as NCHW, so a shape changed on one side has to be changed on the other
// too.
struct Env {
  mvr_kernel_context* ctx = nullptr;
  dnnl::engine engine{dnnl::engine::kind::cpu, 0};
  // The stream is built from the engine and members are initialised in declaration order, so
  // engine has to stay above it.
  dnnl::stream stream{engine};
  Env() {
    mvr_kernel_context_create(&ctx, 1);
    // Takes effect at the first env() call, which the oneDNN benchmarks make while creating their
    // primitive or memory objects, before anything is executed.
    omp_set_num_threads(1);
  }
};

Env& env() {
  static Env e;
  return e;
}

// A sine wave scaled to -2..2 and computed from the index alone, so both sides of a pair get
// identical values. Element 0 is 0 and element 1 is 2 * sin(0.37), about 0.72.
std::vector<float> filled(size_t n) {
  std::vector<float> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = std::sin(0.37f * static_cast<float>(i)) * 2.0f;
  return v;
}

// Arguments run from the innermost dimension outwards, the reverse of NCHW: a 1x64x112x112 tensor
// is desc4(112, 112, 64, 1), which is 802816 elements.
mvr_tensor_desc desc4(uint64_t w, uint64_t h, uint64_t c, uint64_t n) {
  mvr_tensor_desc d{};
  mvr_tensor_desc_init_4d(MVR_FLOAT32, w, h, c, n, &d);
  return d;
}

// out must be the buffer that body writes, since it is the one kept alive for the compiler.
template <class F>
void loop(benchmark::State& state, const std::vector<float>& out, F&& body) {
  for (auto _ : state) {
    body();
    // Escaping the output pointer and then clobbering memory makes the compiler treat the results
    // as read, so it cannot drop the stores of a pass whose output nobody uses.
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}

// The tag is fixed to plain NCHW, so primitives built from it work directly on the caller's arrays
// and need no reorder around the timed call.
dnnl::memory::desc md(dnnl::memory::dims dims) { return dnnl::memory::desc(dims, dt::f32, tag::nchw); }

// --- pooling ------------------------------------------------------------

struct PoolCase {
  // One k, s and p (kernel side, stride, padding) serve both axes. A method of 0 means max
  // pooling; pool_dnnl treats any other value as averaging.
  int C, H, W, k, s, p, method;
};
const PoolCase kMax3 = {64, 112, 112, 3, 2, 1, 0};
// The kernel covers the whole 7x7 map, so each of the 1024 channels shrinks to a single average.
const PoolCase kGlobal = {1024, 7, 7, 7, 1, 0, 1};
const PoolCase kMax2 = {28, 72, 128, 2, 2, 0, 0};  // the face detector's first pooling

void pool_ours(benchmark::State& state, const PoolCase& c) {
  mvr_pooling_param p{};
  mvr_pooling_param_init(&p, c.method, c.k, c.k, c.p, c.p, c.s, c.s, 0);
  const mvr_tensor_desc in = desc4(c.W, c.H, c.C, 1);
  size_t nd = 0, dims[6] = {};
  // dims is used innermost first, so it feeds desc4 in order. pool_dnnl derives its shape by
  // formula instead, and the two must agree for the pair to do equal work.
  mvr_pooling_output_shape(&p, &in, &nd, dims);
  const mvr_tensor_desc out = desc4(dims[0], dims[1], dims[2], dims[3]);
  const auto x = filled(in.count);
  std::vector<float> y(out.count);
  int bytes = 0;
  mvr_pooling_workspace_size(env().ctx, &p, &in, &out, &bytes);
  // The extra byte keeps the vector non-empty, so ws.data() points at real storage even when the
  // reported size is 0.
  std::vector<unsigned char> ws(static_cast<size_t>(bytes) + 1);
  loop(state, y, [&] { mvr_pooling_forward(env().ctx, &p, nullptr, &in, x.data(), nullptr, &out, y.data(), ws.data()); });
}

void pool_dnnl(benchmark::State& state, const PoolCase& c) {
  // Integer division drops a partial last window. kMax3 gives (112 + 2 - 3) / 2 + 1 = 56 on both
  // axes; kMax2 gives 36 rows and 64 columns.
  const int oh = (c.H + 2 * c.p - c.k) / c.s + 1, ow = (c.W + 2 * c.p - c.k) / c.s + 1;
  const auto src_md = md({1, c.C, c.H, c.W}), dst_md = md({1, c.C, oh, ow});
  // With kGlobal's padding of 0, averaging with or without the padded cells gives the same result.
  const auto alg = c.method == 0 ? dnnl::algorithm::pooling_max : dnnl::algorithm::pooling_avg_include_padding;
  dnnl::pooling_forward prim(dnnl::pooling_forward::primitive_desc(
      dnnl::pooling_forward::desc(dnnl::prop_kind::forward_inference, alg, src_md, dst_md, {c.s, c.s}, {c.k, c.k},
                                  {c.p, c.p}, {c.p, c.p}),
      env().engine));
  auto x = filled(static_cast<size_t>(c.C) * c.H * c.W);
  std::vector<float> y(static_cast<size_t>(c.C) * oh * ow);
  // These objects wrap the vectors without copying, so x and y have to outlive the runs. x is not
  // const because oneDNN takes a mutable pointer.
  dnnl::memory src(src_md, env().engine, x.data()), dst(dst_md, env().engine, y.data());
  loop(state, y, [&] {
    prim.execute(env().stream, {{DNNL_ARG_SRC, src}, {DNNL_ARG_DST, dst}});
    // execute may return before the work is done, so the wait belongs inside the timed body.
    env().stream.wait();
  });
}

void BM_pool_max_ours(benchmark::State& s) { pool_ours(s, kMax3); }
void BM_pool_max_dnnl(benchmark::State& s) { pool_dnnl(s, kMax3); }
void BM_pool_max2_ours(benchmark::State& s) { pool_ours(s, kMax2); }
void BM_pool_max2_dnnl(benchmark::State& s) { pool_dnnl(s, kMax2); }
void BM_pool_global_ours(benchmark::State& s) { pool_ours(s, kGlobal); }
void BM_pool_global_dnnl(benchmark::State& s) { pool_dnnl(s, kGlobal); }

// --- softmax: 1x1000 over everything; 1x2x256x256 along the channels -------

void softmax_ours(benchmark::State& state, int C, int H, int W) {
  const mvr_tensor_desc d = desc4(W, H, C, 1);
  const auto x = filled(d.count);
  std::vector<float> y(d.count), ws(d.count + 64);
  const float one = 1.0f, zero = 0.0f;
  loop(state, y, [&] { mvr_softmax_forward(env().ctx, 1, 1, &one, &d, x.data(), &zero, &d, y.data(), ws.data()); });
}

void softmax_dnnl(benchmark::State& state, int C, int H, int W) {
  const auto m = md({1, C, H, W});
  // Axis 1 is the channel axis in NCHW. For 1x1000x1x1 that is one softmax over 1000 values; for
  // 1x2x256x256 it is 65536 separate softmaxes of two values each.
  dnnl::softmax_forward prim(dnnl::softmax_forward::primitive_desc(
      dnnl::softmax_forward::desc(dnnl::prop_kind::forward_inference, m, 1), env().engine));
  auto x = filled(static_cast<size_t>(C) * H * W);
  std::vector<float> y(x.size());
  dnnl::memory src(m, env().engine, x.data()), dst(m, env().engine, y.data());
  loop(state, y, [&] {
    prim.execute(env().stream, {{DNNL_ARG_SRC, src}, {DNNL_ARG_DST, dst}});
    env().stream.wait();
  });
}

void BM_softmax1000_ours(benchmark::State& s) { softmax_ours(s, 1000, 1, 1); }
void BM_softmax1000_dnnl(benchmark::State& s) { softmax_dnnl(s, 1000, 1, 1); }
void BM_softmax2ch_ours(benchmark::State& s) { softmax_ours(s, 2, 256, 256); }
void BM_softmax2ch_dnnl(benchmark::State& s) { softmax_dnnl(s, 2, 256, 256); }

// --- LRN across channels, 1x96x55x55, n 5 ---------------------------------

void BM_lrn_ours(benchmark::State& state) {
  const mvr_tensor_desc d = desc4(55, 55, 96, 1);
  mvr_lrn_param p{};
  mvr_lrn_param_init(&p, 0, 5, 1e-4f, 0.75f, 1.0f);
  size_t a = 0, b = 0;
  mvr_lrn_workspace_size(env().ctx, &p, &d, &d, &a, &b);
  // The two scratch sizes are in bytes and the vectors hold 4-byte floats, hence the division by
  // 4.
  std::vector<float> bufa(a / 4), bufb(b / 4), y(d.count);
  const auto x = filled(d.count);
  loop(state, y, [&] {
    mvr_lrn_forward(env().ctx, &p, nullptr, &d, x.data(), nullptr, &d, y.data(), bufa.data(), bufb.data());
  });
}

void BM_lrn_dnnl(benchmark::State& state) {
  const auto m = md({1, 96, 55, 55});
  // Window 5 and the constants 1e-4, 0.75 and 1 repeat those in BM_lrn_ours and have to change
  // together with them.
  dnnl::lrn_forward prim(dnnl::lrn_forward::primitive_desc(
      dnnl::lrn_forward::desc(dnnl::prop_kind::forward_inference, dnnl::algorithm::lrn_across_channels, m, 5, 1e-4f,
                              0.75f, 1.0f),
      env().engine));
  auto x = filled(96 * 55 * 55);
  std::vector<float> y(x.size());
  dnnl::memory src(m, env().engine, x.data()), dst(m, env().engine, y.data());
  loop(state, y, [&] {
    prim.execute(env().stream, {{DNNL_ARG_SRC, src}, {DNNL_ARG_DST, dst}});
    env().stream.wait();
  });
}

// --- Permute (NCHW -> NHWC) and Concat (two halves along channels), 1x64x56x56

void BM_permute_ours(benchmark::State& state) {
  const mvr_tensor_desc in = desc4(56, 56, 64, 1), out = desc4(64, 56, 56, 1);
  // Output dimension i takes its size from input dimension order[i], innermost first. The input
  // (56, 56, 64, 1) becomes (64, 56, 56, 1) with channels innermost, which is NHWC.
  const uint64_t order[4] = {2, 0, 1, 3};
  const auto x = filled(in.count);
  std::vector<float> y(in.count);
  std::vector<uint64_t> ws(8);
  loop(state, y, [&] {
    mvr_permute_forward(env().ctx, 0, order, nullptr, &in, x.data(), nullptr, &out, y.data(), ws.data());
  });
}

void BM_permute_dnnl(benchmark::State& state) {
  const dnnl::memory::dims dims = {1, 64, 56, 56};
  // Both descriptors carry the same logical dims and differ only in the tag, so the reorder
  // between them is exactly the physical permutation.
  dnnl::memory::desc src_md(dims, dt::f32, tag::nchw), dst_md(dims, dt::f32, tag::nhwc);
  auto x = filled(64 * 56 * 56);
  std::vector<float> y(x.size());
  dnnl::memory src(src_md, env().engine, x.data()), dst(dst_md, env().engine, y.data());
  dnnl::reorder prim(src, dst);
  loop(state, y, [&] {
    prim.execute(env().stream, src, dst);
    env().stream.wait();
  });
}

void BM_concat_ours(benchmark::State& state) {
  const mvr_tensor_desc half = desc4(56, 56, 32, 1), out = desc4(56, 56, 64, 1);
  const auto a = filled(half.count), b = filled(half.count);
  std::vector<float> y(out.count);
  // The halves share one descriptor but have their own data, so a pass joins two blocks of 32 * 56
  // * 56 = 100352 floats.
  const mvr_tensor_desc* descs[2] = {&half, &half};
  const float* data[2] = {a.data(), b.data()};
  loop(state, y, [&] { mvr_concat_forward(env().ctx, 2, nullptr, 2, descs, data, nullptr, &out, y.data()); });
}

void BM_concat_dnnl(benchmark::State& state) {
  const auto half_md = md({1, 32, 56, 56}), out_md = md({1, 64, 56, 56});
  auto a = filled(32 * 56 * 56), b = filled(32 * 56 * 56);
  std::vector<float> y(64 * 56 * 56);
  dnnl::concat prim(dnnl::concat::primitive_desc(out_md, 1, {half_md, half_md}, env().engine));
  dnnl::memory ma(half_md, env().engine, a.data()), mb(half_md, env().engine, b.data()),
      dst(out_md, env().engine, y.data());
  loop(state, y, [&] {
    prim.execute(env().stream, {{DNNL_ARG_MULTIPLE_SRC, ma}, {DNNL_ARG_MULTIPLE_SRC + 1, mb}, {DNNL_ARG_DST, dst}});
    env().stream.wait();
  });
}

// --- Interp 64x28x28 -> 56x56 (half-pixel) -------------------------------

void BM_interp_ours(benchmark::State& state) {
  const mvr_tensor_desc in = desc4(28, 28, 64, 1), out = desc4(56, 56, 64, 1);
  mvr_interp_param p{};
  const auto x = filled(in.count);
  size_t bytes = 0;
  // Must repeat the sizes in out: the workspace is sized from od, while the forward pass writes
  // through out.
  const size_t od[4] = {56, 56, 64, 1};
  mvr_interp_workspace_size(env().ctx, &p, &in, od, &bytes);
  std::vector<float> y(out.count), ws(bytes / sizeof(float));
  loop(state, y, [&] { mvr_interp_forward(env().ctx, &p, &in, x.data(), nullptr, ws.data(), &out, y.data()); });
}

void BM_interp_dnnl(benchmark::State& state) {
  const auto src_md = md({1, 64, 28, 28}), dst_md = md({1, 64, 56, 56});
  // oneDNN takes the scale from the two shapes, here 56 / 28 = 2, and its linear mode samples at
  // half-pixel centres: output column 0 maps to 0.5 / 2 - 0.5 = -0.25, which falls back to the
  // edge pixel.
  dnnl::resampling_forward prim(dnnl::resampling_forward::primitive_desc(
      dnnl::resampling_forward::desc(dnnl::prop_kind::forward_inference, dnnl::algorithm::resampling_linear, src_md,
                                     dst_md),
      env().engine));
  auto x = filled(64 * 28 * 28);
  std::vector<float> y(64 * 56 * 56);
  dnnl::memory src(src_md, env().engine, x.data()), dst(dst_md, env().engine, y.data());
  loop(state, y, [&] {
    prim.execute(env().stream, {{DNNL_ARG_SRC, src}, {DNNL_ARG_DST, dst}});
    env().stream.wait();
  });
}

}  // namespace

// Our function comes first and the oneDNN one second in each pair.
DZ_BENCH_PAIR("pool_max_1x64x112x112_3x3s2", BM_pool_max_ours, BM_pool_max_dnnl);
DZ_BENCH_PAIR("pool_max_1x28x72x128_2x2s2", BM_pool_max2_ours, BM_pool_max2_dnnl);
DZ_BENCH_PAIR("pool_global_avg_1x1024x7x7", BM_pool_global_ours, BM_pool_global_dnnl);
DZ_BENCH_PAIR("softmax_1x1000", BM_softmax1000_ours, BM_softmax1000_dnnl);
DZ_BENCH_PAIR("softmax_1x2x256x256_channels", BM_softmax2ch_ours, BM_softmax2ch_dnnl);
DZ_BENCH_PAIR("lrn_1x96x55x55_n5", BM_lrn_ours, BM_lrn_dnnl);
DZ_BENCH_PAIR("permute_1x64x56x56_to_nhwc", BM_permute_ours, BM_permute_dnnl);
DZ_BENCH_PAIR("concat_2x1x32x56x56_channels", BM_concat_ours, BM_concat_dnnl);
DZ_BENCH_PAIR("interp_64x28x28_to_56x56", BM_interp_ours, BM_interp_dnnl);
