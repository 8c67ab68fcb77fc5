// Layers in a one-layer net against the kernel alone (the layer's own cost)
// and against oneDNN (single thread): max pooling 3x3 s2 on 1x64x112x112,
// global average pooling on 1x1024x7x7, bilinear zoom x2 on 1x64x56x56,
// matrix products 16 x 64^3 and 256^3, and the recurrent layers over T 32,
// B 1, I 64, H 128 (LSTM, and the one-way GRU against oneDNN's
// linear-before-reset GRU and against SLGRNN); the palm detector's
// transposed convolutions against the kernel's general forward.
#include <memory>
#include <string>
#include <vector>

#include <oneapi/dnnl/dnnl.hpp>
#include <omp.h>

#include "dz_bench.h"
#include "mvr_op3_deconv.h"
#include "mvr_op_interp.h"
#include "mvr_op_pooling.h"
#include "mvrwrapper/layers/deconvolution_base.h"
#include "mvrwrapper/layers/interp_base.h"
#include "mvrwrapper/layers/pooling_base.h"
#include "mvrwrapper/net.h"
#include "mvrwrapper/netmodel.h"
#include "mvrwrapper/prototxt.h"

namespace {

// oneDNN runs on every core unless told, and ours runs one thread.
const bool kPeerOnOneThread = (omp_set_num_threads(1), true);

using namespace hpc::mvrwrapper;

std::vector<float> filled(size_t n, unsigned seed) {
  std::vector<float> v(n);
  unsigned s = seed * 2654435761u + 1;
  for (float& x : v) {
    s = s * 1664525u + 1013904223u;
    x = static_cast<float>(static_cast<int>(s >> 9) % 2001 - 1000) / 1000.0f;
  }
  return v;
}

// One layer "l" over input "a" (N, C, H, W) and optionally "b".
NetModelOptions onThreads(int threads) {
  NetModelOptions o;
  o.threadCount = threads;
  return o;
}

struct LayerNet {
  PrototxtMap text;
  NetModel model;
  Net net;
  LayerNet(const std::string& description, const WeightMap& weights = {}, int threads = 1)
      : model(onThreads(threads)) {
    MemoryInputStream stream(description.data(), description.size());
    parsePrototxt(text, stream);
    if (!model.loadFromText(PrototxtNode(&text), weights) || !net.init(model) || !net.prepare()) std::abort();
    unsigned seed = 1;
    for (NamedTensor* in : net.getInputTensors()) in->setFloatMemoryData(filled(in->elementCount(), seed++).data());
  }
};

std::string input(const char* name, int n, int c, int h, int w) {
  return std::string("input: \"") + name + "\" input_dim: " + std::to_string(n) + " input_dim: " + std::to_string(c) +
         " input_dim: " + std::to_string(h) + " input_dim: " + std::to_string(w) + "\n";
}

void runLayer(benchmark::State& state, const std::string& description, const WeightMap& weights = {},
              int threads = 1) {
  LayerNet l(description, weights, threads);
  for (auto _ : state) {
    l.net.forward();
    benchmark::ClobberMemory();
  }
}

// ---- pooling ----
const std::string kPoolMax = input("a", 1, 64, 112, 112) +
                             R"(layer { name: "l" type: "Pooling" bottom: "a" top: "t" pooling_param { kernel_size: 3 stride: 2 } })";
const std::string kPoolGap = input("a", 1, 1024, 7, 7) +
                             R"(layer { name: "l" type: "Pooling" bottom: "a" top: "t" pooling_param { pool: AVE global_pooling: true } })";

void BM_pool_max_layer(benchmark::State& s) { runLayer(s, kPoolMax); }
void BM_pool_gap_layer(benchmark::State& s) { runLayer(s, kPoolGap); }

void poolKernel(benchmark::State& state, const std::string& description) {
  LayerNet l(description);
  const auto* p = static_cast<const PoolingParameterBase*>(l.model.getLayerParameter(0));
  const NamedTensor* a = l.net.getTensorByName("a");
  NamedTensor* t = l.net.getTensorByName("t");
  std::vector<char> ws(l.net.getLayerByName("l")->workspaceSize + 64);
  for (auto _ : state) {
    if (p->method == 0)
      mvr_pooling_forward_max(p->context, p->pooling, &a->desc, static_cast<const float*>(a->getDataPtr()), &t->desc,
                              static_cast<float*>(t->getDataPtr()), ws.data());
    else
      mvr_pooling_forward_avg(p->context, p->pooling, &a->desc, static_cast<const float*>(a->getDataPtr()), &t->desc,
                              static_cast<float*>(t->getDataPtr()));
    benchmark::ClobberMemory();
  }
}
void BM_pool_max_kernel(benchmark::State& s) { poolKernel(s, kPoolMax); }
void BM_pool_gap_kernel(benchmark::State& s) { poolKernel(s, kPoolGap); }

void onednnPool(benchmark::State& state, dnnl::algorithm alg, int c, int h, int k, int stride, int oh, int padR) {
  using namespace dnnl;
  engine eng(engine::kind::cpu, 0);
  stream s(eng);
  std::vector<float> x = filled(size_t(c) * h * h, 1), y(size_t(c) * oh * oh);
  const memory::desc src({1, c, h, h}, memory::data_type::f32, memory::format_tag::nchw);
  const memory::desc dst({1, c, oh, oh}, memory::data_type::f32, memory::format_tag::nchw);
  pooling_forward::desc d(prop_kind::forward_inference, alg, src, dst, {stride, stride}, {k, k}, {0, 0}, {padR, padR});
  pooling_forward::primitive_desc pd(d, eng);
  memory ms(src, eng, x.data()), md(dst, eng, y.data());
  pooling_forward prim(pd);
  for (auto _ : state) {
    prim.execute(s, {{DNNL_ARG_SRC, ms}, {DNNL_ARG_DST, md}});
    s.wait();
    benchmark::ClobberMemory();
  }
}
void BM_pool_max_onednn(benchmark::State& s) { onednnPool(s, dnnl::algorithm::pooling_max, 64, 112, 3, 2, 56, 1); }
void BM_pool_gap_onednn(benchmark::State& s) {
  onednnPool(s, dnnl::algorithm::pooling_avg_include_padding, 1024, 7, 7, 1, 1, 0);
}

// ---- interp ----
const std::string kInterp = input("a", 1, 64, 56, 56) +
                            R"(layer { name: "l" type: "Interp" bottom: "a" top: "t" interp_param { zoom_factor: 2 } })";
void BM_interp_layer(benchmark::State& s) { runLayer(s, kInterp); }
void BM_interp_kernel(benchmark::State& state) {
  LayerNet l(kInterp);
  const auto* p = static_cast<const InterpParameterBase*>(l.model.getLayerParameter(0));
  const NamedTensor* a = l.net.getTensorByName("a");
  NamedTensor* t = l.net.getTensorByName("t");
  std::vector<char> ws(l.net.getLayerByName("l")->workspaceSize + 64);
  for (auto _ : state) {
    mvr_interp_forward(p->context, p->interp, &a->desc, static_cast<const float*>(a->getDataPtr()), nullptr,
                       ws.data(), &t->desc, static_cast<float*>(t->getDataPtr()));
    benchmark::ClobberMemory();
  }
}
void BM_interp_onednn(benchmark::State& state) {
  using namespace dnnl;
  engine eng(engine::kind::cpu, 0);
  stream s(eng);
  std::vector<float> x = filled(64 * 56 * 56, 1), y(64 * 111 * 111);
  const memory::desc src({1, 64, 56, 56}, memory::data_type::f32, memory::format_tag::nchw);
  const memory::desc dst({1, 64, 111, 111}, memory::data_type::f32, memory::format_tag::nchw);
  resampling_forward::desc d(prop_kind::forward_inference, algorithm::resampling_linear, src, dst);
  resampling_forward::primitive_desc pd(d, eng);
  memory ms(src, eng, x.data()), md(dst, eng, y.data());
  resampling_forward prim(pd);
  for (auto _ : state) {
    prim.execute(s, {{DNNL_ARG_SRC, ms}, {DNNL_ARG_DST, md}});
    s.wait();
    benchmark::ClobberMemory();
  }
}

// ---- matrix products ----
std::string matmulNet(int batch, int n) {
  return input("a", batch, n, n, 1) + input("b", batch, n, n, 1) +
         R"(layer { name: "l" type: "MatMul" bottom: "a" bottom: "b" top: "t" })";
}
void BM_matmul16_layer(benchmark::State& s) { runLayer(s, matmulNet(16, 64)); }
void BM_matmul256_layer(benchmark::State& s) { runLayer(s, matmulNet(1, 256)); }
void onednnMatmul(benchmark::State& state, int batch, int n) {
  using namespace dnnl;
  engine eng(engine::kind::cpu, 0);
  stream s(eng);
  std::vector<float> a = filled(size_t(batch) * n * n, 1), b = filled(size_t(batch) * n * n, 2),
                     c(size_t(batch) * n * n);
  const memory::desc md({batch, n, n}, memory::data_type::f32, memory::format_tag::abc);
  matmul::desc d(md, md, md);
  matmul::primitive_desc pd(d, eng);
  memory ma(md, eng, a.data()), mb(md, eng, b.data()), mc(md, eng, c.data());
  matmul prim(pd);
  for (auto _ : state) {
    prim.execute(s, {{DNNL_ARG_SRC, ma}, {DNNL_ARG_WEIGHTS, mb}, {DNNL_ARG_DST, mc}});
    s.wait();
    benchmark::ClobberMemory();
  }
}
void BM_matmul16_onednn(benchmark::State& s) { onednnMatmul(s, 16, 64); }
void BM_matmul256_onednn(benchmark::State& s) { onednnMatmul(s, 1, 256); }

// ---- recurrent: T 32, B 1, I 64, H 128 ----
constexpr int kT = 32, kB = 1, kI = 64, kH = 128;
void BM_sllstm_layer(benchmark::State& s) {
  runLayer(s, input("a", kT, kB, kI, 1) +
                  R"(layer { name: "l" type: "SLLSTM" bottom: "a" top: "t" recurrent_param { num_output: 128 } })",
           {{"l", filled(4 * kH * kH + 4 * kH + 4 * kH * kI, 3)}});
}
void BM_slgrnn_layer(benchmark::State& s) {
  runLayer(s, input("a", kT, kB, kI, 1) +
                  R"(layer { name: "l" type: "SLGRNN" bottom: "a" top: "t" recurrent_param { num_output: 128 } })",
           {{"l", filled(3 * kH * kH + 3 * kH + 3 * kH * kI, 3)}});
}
void BM_gru_layer(benchmark::State& s) {
  runLayer(s, input("a", kT, kB, 1, kI) +
                  R"(layer { name: "l" type: "GRU" bottom: "a" top: "t" gru_param { hidden_size: 128 } })",
           {{"l", filled(3 * kH * kI + 3 * kH * kH + 6 * kH, 3)}});
}

void onednnRnn(benchmark::State& state, bool lstm) {
  using namespace dnnl;
  engine eng(engine::kind::cpu, 0);
  stream s(eng);
  const int G = lstm ? 4 : 3, biasGates = lstm ? 4 : 4;
  using tag = memory::format_tag;
  const auto f32 = memory::data_type::f32;
  const memory::desc src({kT, kB, kI}, f32, tag::tnc), dst({kT, kB, kH}, f32, tag::tnc);
  const memory::desc wl({1, 1, kI, G, kH}, f32, tag::any), wi({1, 1, kH, G, kH}, f32, tag::any);
  const memory::desc wlUser({1, 1, kI, G, kH}, f32, tag::ldigo), wiUser({1, 1, kH, G, kH}, f32, tag::ldigo);
  const memory::desc bias({1, 1, biasGates, kH}, f32, tag::ldgo);
  std::vector<float> x = filled(size_t(kT) * kB * kI, 1), y(size_t(kT) * kB * kH);
  std::vector<float> wlData = filled(size_t(kI) * G * kH, 2), wiData = filled(size_t(kH) * G * kH, 3),
                     bData = filled(size_t(biasGates) * kH, 4);
  memory mx(src, eng, x.data()), my(dst, eng, y.data()), mb(bias, eng, bData.data());
  memory mwlUser(wlUser, eng, wlData.data()), mwiUser(wiUser, eng, wiData.data());
  auto run = [&](auto& pd, auto& prim) {
    memory mwl(pd.weights_layer_desc(), eng), mwi(pd.weights_iter_desc(), eng);
    reorder(mwlUser, mwl).execute(s, mwlUser, mwl);
    reorder(mwiUser, mwi).execute(s, mwiUser, mwi);
    s.wait();
    for (auto _ : state) {
      prim.execute(s, {{DNNL_ARG_SRC_LAYER, mx}, {DNNL_ARG_WEIGHTS_LAYER, mwl}, {DNNL_ARG_WEIGHTS_ITER, mwi},
                       {DNNL_ARG_BIAS, mb}, {DNNL_ARG_DST_LAYER, my}});
      s.wait();
      benchmark::ClobberMemory();
    }
  };
  const auto dir = rnn_direction::unidirectional_left2right;
  if (lstm) {
    lstm_forward::desc d(prop_kind::forward_inference, dir, src, memory::desc(), memory::desc(), wl, wi, bias, dst,
                         memory::desc(), memory::desc());
    lstm_forward::primitive_desc pd(d, eng);
    lstm_forward prim(pd);
    run(pd, prim);
  } else {
    lbr_gru_forward::desc d(prop_kind::forward_inference, dir, src, memory::desc(), wl, wi, bias, dst,
                            memory::desc());
    lbr_gru_forward::primitive_desc pd(d, eng);
    lbr_gru_forward prim(pd);
    run(pd, prim);
  }
}
void BM_lstm_onednn(benchmark::State& s) { onednnRnn(s, true); }
void BM_gru_onednn(benchmark::State& s) { onednnRnn(s, false); }

// ---- transposed convolution ----
// The palm detector's two, 2x2 stride 2 from 256 channels: to 256 on 8x5
// and to 128 on 16x10, on one and four threads. The layer runs them as a
// 1x1 product on weights it converted at load; the kernel's general
// forward transposes and packs the weights on every call. The pools are
// held around the kernel's loop, as a net's forward holds them.
std::string deconvNet(int out, int h, int w) {
  return input("a", 1, 256, h, w) +
         "layer { name: \"l\" type: \"Deconvolution\" bottom: \"a\" top: \"t\" convolution_param { "
         "num_output: " +
         std::to_string(out) + " kernel_size: 2 stride: 2 } }";
}
WeightMap deconvWeights(int out) { return {{"l", filled(size_t(256) * out * 4 + out, 7)}}; }

void deconvLayer(benchmark::State& s, int out, int h, int w, int threads) {
  runLayer(s, deconvNet(out, h, w), deconvWeights(out), threads);
}
void deconvKernel(benchmark::State& state, int out, int h, int w, int threads) {
  LayerNet l(deconvNet(out, h, w), deconvWeights(out), threads);
  const auto* p = static_cast<const DeconvolutionParameterBase*>(l.model.getLayerParameter(0));
  const NamedTensor* a = l.net.getTensorByName("a");
  NamedTensor* t = l.net.getTensorByName("t");
  int reserved = 0;
  size_t bytes = 0;
  if (mvr_deconv_workspace_size(p->context, &a->desc, &p->weights.desc, &t->desc, p->kernelParam, 0, &reserved,
                                &bytes) != 0)
    std::abort();
  std::vector<char> ws(bytes);
  mvr_kernel_context_hold(p->context);
  for (auto _ : state) {
    mvr_deconv_forward(p->context, nullptr, &a->desc, static_cast<const float*>(a->getDataPtr()), &p->weights.desc,
                       static_cast<const float*>(p->weights.getDataPtr()), nullptr,
                       static_cast<const float*>(p->bias.getDataPtr()), p->kernelParam, reserved, bytes, ws.data(),
                       nullptr, &t->desc, static_cast<float*>(t->getDataPtr()));
    benchmark::ClobberMemory();
  }
  mvr_kernel_context_release(p->context);
}
void BM_deconv256_layer_t1(benchmark::State& s) { deconvLayer(s, 256, 5, 8, 1); }
void BM_deconv256_kernel_t1(benchmark::State& s) { deconvKernel(s, 256, 5, 8, 1); }
void BM_deconv256_layer_t4(benchmark::State& s) { deconvLayer(s, 256, 5, 8, 4); }
void BM_deconv256_kernel_t4(benchmark::State& s) { deconvKernel(s, 256, 5, 8, 4); }
void BM_deconv128_layer_t1(benchmark::State& s) { deconvLayer(s, 128, 10, 16, 1); }
void BM_deconv128_kernel_t1(benchmark::State& s) { deconvKernel(s, 128, 10, 16, 1); }
void BM_deconv128_layer_t4(benchmark::State& s) { deconvLayer(s, 128, 10, 16, 4); }
void BM_deconv128_kernel_t4(benchmark::State& s) { deconvKernel(s, 128, 10, 16, 4); }

}  // namespace

DZ_BENCH_PAIR("deconv_2x2s2_256x5x8_to_256 t1 layer/general_kernel", BM_deconv256_layer_t1, BM_deconv256_kernel_t1);
DZ_BENCH_PAIR("deconv_2x2s2_256x5x8_to_256 t4 layer/general_kernel", BM_deconv256_layer_t4, BM_deconv256_kernel_t4);
DZ_BENCH_PAIR("deconv_2x2s2_256x10x16_to_128 t1 layer/general_kernel", BM_deconv128_layer_t1, BM_deconv128_kernel_t1);
DZ_BENCH_PAIR("deconv_2x2s2_256x10x16_to_128 t4 layer/general_kernel", BM_deconv128_layer_t4, BM_deconv128_kernel_t4);
DZ_BENCH_PAIR("pool_max_3x3s2_1x64x112 layer/kernel", BM_pool_max_layer, BM_pool_max_kernel);
DZ_BENCH_PAIR("pool_max_3x3s2_1x64x112 layer/onednn", BM_pool_max_layer, BM_pool_max_onednn);
DZ_BENCH_PAIR("pool_gap_1x1024x7x7 layer/kernel", BM_pool_gap_layer, BM_pool_gap_kernel);
DZ_BENCH_PAIR("pool_gap_1x1024x7x7 layer/onednn", BM_pool_gap_layer, BM_pool_gap_onednn);
DZ_BENCH_PAIR("interp_x2_1x64x56 layer/kernel", BM_interp_layer, BM_interp_kernel);
DZ_BENCH_PAIR("interp_x2_1x64x56 layer/onednn", BM_interp_layer, BM_interp_onednn);
DZ_BENCH_PAIR("matmul_16x64^3 layer/onednn", BM_matmul16_layer, BM_matmul16_onednn);
DZ_BENCH_PAIR("matmul_256^3 layer/onednn", BM_matmul256_layer, BM_matmul256_onednn);
DZ_BENCH_PAIR("sllstm_T32_I64_H128 layer/onednn_lstm", BM_sllstm_layer, BM_lstm_onednn);
DZ_BENCH_PAIR("gru_T32_I64_H128 layer/onednn_lbr_gru", BM_gru_layer, BM_gru_onednn);
DZ_BENCH_PAIR("gru_T32_I64_H128 gru/slgrnn", BM_gru_layer, BM_slgrnn_layer);
