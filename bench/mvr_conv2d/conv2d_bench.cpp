// Convolution: our algorithms 2 (unfolding + GEMM) and 4 (packed
// product) against unfolding + OpenBLAS sgemm (run with
// OPENBLAS_CORETYPE=Haswell) and against oneDNN's convolution (run with
// ONEDNN_MAX_CPU_ISA=AVX2; planar input and output, its reorders timed,
// weights reordered once), all on one thread; and algorithm 4 on 2 and 4
// threads against itself on one. Pairs are named "<layer>/<ours>-vs-<peer>".
#include <cblas.h>

#include <cstdint>
#include <memory>
#include <oneapi/dnnl/dnnl.hpp>
#include <string>
#include <vector>

#include "dz_bench.h"
#include "mvr_conv2d.h"
#include "mvr_op3_im2col.h"

namespace {

struct Shape {
  const char* name;
  int C_in, H, W, C_out, K, S, P, D;
  int H_out() const { return (H + 2 * P - (D * (K - 1) + 1)) / S + 1; }
  int W_out() const { return (W + 2 * P - (D * (K - 1) + 1)) / S + 1; }
};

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
    {"squeezenet_3x3_16to64_55", 16, 55, 55, 64, 3, 1, 1, 1},
    {"5x5_16to32_28", 16, 28, 28, 32, 5, 1, 2, 1},
    {"5x5s2_3to24_128", 3, 128, 128, 24, 5, 2, 2, 1},
    {"3x3d2_64_56", 64, 56, 56, 64, 3, 1, 2, 2},
};

std::vector<float> filled(size_t n, uint32_t seed) {
  std::vector<float> v(n);
  uint32_t s = seed * 2654435761u + 1;
  for (auto& x : v) {
    s = s * 1664525u + 1013904223u;
    x = static_cast<float>(s >> 8) * (1.0f / 16777216.0f) - 0.5f;
  }
  return v;
}

struct Data {
  const Shape& s;
  std::vector<float> x, w, bias, y;
  explicit Data(const Shape& shape)
      : s(shape),
        x(filled(size_t(shape.C_in) * shape.H * shape.W, 1)),
        w(filled(size_t(shape.C_out) * shape.C_in * shape.K * shape.K, 2)),
        bias(filled(size_t(shape.C_out), 3)),
        y(size_t(shape.C_out) * shape.H_out() * shape.W_out()) {}
};

void ours(benchmark::State& state, const Shape* s, int algorithm, int threads = 1) {
  Data d(*s);
  mvr_kernel_context* ctx = nullptr;
  mvr_kernel_context_create(&ctx, threads);
  mvr_tensor_desc in{}, wd{}, od{};
  mvr_tensor_desc_init_4d(101, s->W, s->H, s->C_in, 1, &in);
  mvr_tensor_desc_init_4d(101, s->K, s->K, s->C_in, s->C_out, &wd);
  mvr_tensor_desc_init_4d(101, s->W_out(), s->H_out(), s->C_out, 1, &od);
  mvr_conv_param p{};
  mvr_conv_param_init_dilated(&p, s->P, s->P, s->S, s->S, s->D, s->D, 1, s->D == 1 ? 1 : 2);
  const int32_t id = algorithm;
  int64_t ws_bytes = 0, conv_bytes = 0;
  if (mvr_conv2d_check_algorithm(ctx, &in, &wd, &od, &p, &id, &ws_bytes) != 0 ||
      mvr_conv2d_converted_weight_size(ctx, &p, &wd, id, &conv_bytes) != 0) {
    state.SkipWithError("refused");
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

void blas(benchmark::State& state, const Shape* s) {
  Data d(*s);
  openblas_set_num_threads(1);
  const int HW = s->H_out() * s->W_out(), K = s->C_in * s->K * s->K;
  std::vector<float> col(size_t(K) * HW);
  const bool direct = s->K == 1 && s->S == 1 && s->P == 0;
  for (auto _ : state) {
    if (!direct) {
      mvr_im2col_f32(d.x.data(), s->C_in, s->H, s->W, s->K, s->K, s->P, s->P, s->S, s->S, s->D,
                     s->D, s->H_out(), s->W_out(), col.data());
    }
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
  using namespace dnnl;
  using tag = memory::format_tag;
  using dt = memory::data_type;
  Data d(*s);
  engine eng(engine::kind::cpu, 0);
  stream st(eng);
  const memory::dims src_dims{1, s->C_in, s->H, s->W},
      dst_dims{1, s->C_out, s->H_out(), s->W_out()};
  const memory::dims w_dims{s->C_out, s->C_in, s->K, s->K};
  const memory::desc src_any(src_dims, dt::f32, tag::any), dst_any(dst_dims, dt::f32, tag::any);
  const memory::desc w_any(w_dims, dt::f32, tag::any), b_desc({s->C_out}, dt::f32, tag::x);
  convolution_forward::desc desc(prop_kind::forward_inference, algorithm::convolution_direct,
                                 src_any, w_any, b_desc, dst_any, {s->S, s->S},
                                 {s->D - 1, s->D - 1}, {s->P, s->P}, {s->P, s->P});
  convolution_forward::primitive_desc pd(desc, eng);
  memory src(memory::desc(src_dims, dt::f32, tag::nchw), eng, d.x.data());
  memory dst(memory::desc(dst_dims, dt::f32, tag::nchw), eng, d.y.data());
  memory w(memory::desc(w_dims, dt::f32, tag::oihw), eng, d.w.data());
  memory b(b_desc, eng, d.bias.data());
  memory w_opt(pd.weights_desc(), eng), src_opt(pd.src_desc(), eng), dst_opt(pd.dst_desc(), eng);
  reorder(w, w_opt).execute(st, w, w_opt);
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

int register_all() {
  for (const Shape& s : kShapes) {
    const std::string n = s.name;
    const auto reg = [](const std::string& name, auto fn) {
      benchmark::RegisterBenchmark(name.c_str(), fn)->Unit(benchmark::kMicrosecond);
    };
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
      reg(pair + ":ours", [&s, T](benchmark::State& st) { ours(st, &s, 4, T); });
      reg(pair + ":peer", [&s](benchmark::State& st) { ours(st, &s, 4, 1); });
    }
  }
  return 0;
}

const int kRegistered = register_all();

}  // namespace
