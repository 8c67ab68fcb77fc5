// Shared by the convolution benchmarks: layer data, our entry points on
// one layer, and the oneDNN convolution peer (planar input and output with
// their reorders timed, weights reordered once, bias added, one stream on
// the calling thread and one thread; run with ONEDNN_MAX_CPU_ISA=AVX2).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <oneapi/dnnl/dnnl.hpp>
#include <omp.h>
#include <vector>

#include "mvr_conv2d.h"

namespace conv_bench {

struct PeerLayer {
  int C_in, H, W, C_out, K, S, P, D, G;
  int H_out() const { return (H + 2 * P - (D * (K - 1) + 1)) / S + 1; }
  int W_out() const { return (W + 2 * P - (D * (K - 1) + 1)) / S + 1; }
};

inline std::vector<float> filled(size_t n, uint32_t seed) {
  std::vector<float> v(n);
  uint32_t s = seed * 2654435761u + 1;
  for (auto& x : v) {
    s = s * 1664525u + 1013904223u;
    x = static_cast<float>(s >> 8) * (1.0f / 16777216.0f) - 0.5f;
  }
  return v;
}

// Input, weights, bias and output of one image of a layer.
struct LayerData {
  std::vector<float> x, w, bias, y;
  explicit LayerData(const PeerLayer& l)
      : x(filled(size_t(l.C_in) * l.H * l.W, 1)),
        w(filled(size_t(l.C_out) * (l.C_in / l.G) * l.K * l.K, 2)),
        bias(filled(size_t(l.C_out), 3)),
        y(size_t(l.C_out) * l.H_out() * l.W_out()) {}
};

// Our convolution through the four entry points, forward timed.
inline void run_ours(benchmark::State& state, const PeerLayer& l, int algorithm, int threads) {
  LayerData d(l);
  mvr_kernel_context* ctx = nullptr;
  mvr_kernel_context_create(&ctx, threads);
  mvr_tensor_desc in{}, wd{}, od{};
  mvr_tensor_desc_init_4d(101, l.W, l.H, l.C_in, 1, &in);
  mvr_tensor_desc_init_4d(101, l.K, l.K, l.C_in / l.G, l.C_out, &wd);
  mvr_tensor_desc_init_4d(101, l.W_out(), l.H_out(), l.C_out, 1, &od);
  mvr_conv_param p{};
  mvr_conv_param_init_dilated(&p, l.P, l.P, l.S, l.S, l.D, l.D, l.G, l.D == 1 ? 1 : 2);
  const int32_t id = algorithm;
  int64_t ws_bytes = 0, conv_bytes = 0;
  if (mvr_conv2d_check_algorithm(ctx, &in, &wd, &od, &p, &id, &ws_bytes) != 0 ||
      mvr_conv2d_converted_weight_size(ctx, &p, &wd, id, &conv_bytes) != 0) {
    state.SkipWithError("refused");
    mvr_kernel_context_destroy(ctx);
    return;
  }
  std::vector<char> ws(size_t(ws_bytes) + 64);
  std::vector<float> conv(size_t(conv_bytes) / 4 + 1);
  mvr_conv2d_convert_weights(ctx, &p, &wd, id, d.w.data(), ws.data(), conv.data());
  for (auto _ : state) {
    mvr_conv2d_forward(ctx, &in, d.x.data(), &wd, d.w.data(), nullptr, d.bias.data(), &p, id,
                       ws.data(), conv.data(), &od, d.y.data());
    benchmark::ClobberMemory();
  }
  mvr_kernel_context_destroy(ctx);
}

// x: C_in x H x W, w: C_out x (C_in / G) x K x K, bias: C_out, y: C_out x
// H_out x W_out.
inline void onednn_convolution(benchmark::State& state, const PeerLayer& s, float* x, float* w,
                               float* bias, float* y) {
  using namespace dnnl;
  using tag = memory::format_tag;
  using dt = memory::data_type;
  // oneDNN runs on every core unless told: on a busy machine its tiny
  // layers then waited on its own barriers for milliseconds (a 1 x 1 layer
  // took 25 ms), and ours runs one thread.
  omp_set_num_threads(1);
  engine eng(engine::kind::cpu, 0);
  stream st(eng);
  const memory::dims src_dims{1, s.C_in, s.H, s.W}, dst_dims{1, s.C_out, s.H_out(), s.W_out()};
  const memory::dims w_dims = s.G == 1
                                  ? memory::dims{s.C_out, s.C_in, s.K, s.K}
                                  : memory::dims{s.G, s.C_out / s.G, s.C_in / s.G, s.K, s.K};
  const memory::desc src_any(src_dims, dt::f32, tag::any), dst_any(dst_dims, dt::f32, tag::any);
  const memory::desc w_any(w_dims, dt::f32, tag::any), b_desc({s.C_out}, dt::f32, tag::x);
  convolution_forward::desc desc(prop_kind::forward_inference, algorithm::convolution_direct,
                                 src_any, w_any, b_desc, dst_any, {s.S, s.S},
                                 {s.D - 1, s.D - 1}, {s.P, s.P}, {s.P, s.P});
  convolution_forward::primitive_desc pd(desc, eng);
  memory src(memory::desc(src_dims, dt::f32, tag::nchw), eng, x);
  memory dst(memory::desc(dst_dims, dt::f32, tag::nchw), eng, y);
  memory wm(memory::desc(w_dims, dt::f32, s.G == 1 ? tag::oihw : tag::goihw), eng, w);
  memory b(b_desc, eng, bias);
  memory w_opt(pd.weights_desc(), eng), src_opt(pd.src_desc(), eng), dst_opt(pd.dst_desc(), eng);
  reorder(wm, w_opt).execute(st, wm, w_opt);
  reorder to_opt(src, src_opt), from_opt(dst_opt, dst);
  convolution_forward conv(pd);
  st.wait();
  for (auto _ : state) {
    to_opt.execute(st, src, src_opt);
    conv.execute(st, {{DNNL_ARG_SRC, src_opt},
                      {DNNL_ARG_WEIGHTS, w_opt},
                      {DNNL_ARG_BIAS, b},
                      {DNNL_ARG_DST, dst_opt}});
    from_opt.execute(st, dst_opt, dst);
    st.wait();
    benchmark::ClobberMemory();
  }
}

}  // namespace conv_bench
