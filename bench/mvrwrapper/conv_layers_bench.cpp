// Convolution-family layers, one thread. Convolution: the layer (a net of
// one layer, each preset) against the kernel called directly, and the
// timing mode's choice (mode 4) against each preset's layer. Deconvolution
// and inner product against oneDNN (run with ONEDNN_MAX_CPU_ISA=AVX2; planar
// data, its reorders timed, weights reordered once). Pairs are named
// "<layer>/<ours>-vs-<peer>". A chain of convolutions as a whole network
// against OpenCV DNN.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <oneapi/dnnl/dnnl.hpp>
#include <omp.h>
#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>
#include <string>
#include <vector>

#include "dz_bench.h"
#include "mvr_conv2d.h"
#include "mvrwrapper/net.h"
#include "mvrwrapper/netmodel.h"

namespace {

// oneDNN runs on every core unless told, and ours runs one thread.
const bool kPeerOnOneThread = (omp_set_num_threads(1), true);

using namespace hpc::mvrwrapper;

// The sequence depends only on the seed, so equal seeds give ours and the peer equal data. A
// shorter vector is a prefix of a longer one with the same seed, which is why a weights-only fill
// matches the front of a weights-plus-bias fill.
std::vector<float> filled(size_t n, uint32_t seed) {
  std::vector<float> v(n);
  uint32_t s = seed * 2654435761u + 1;
  for (auto& x : v) {
    // Unsigned arithmetic wraps modulo 2^32, which is defined behaviour and gives the same
    // sequence everywhere.
    s = s * 1664525u + 1013904223u;
    // The shift leaves 24 bits, which a float holds exactly, so the results lie in [-0.05, 0.05).
    x = (static_cast<float>(s >> 8) * (1.0f / 16777216.0f) - 0.5f) * 0.1f;
  }
  return v;
}

struct Conv {
  const char* name;
  int C_in, H, W, C_out, K, S, P, D, G;
  // A kernel with dilation D spans D * (K - 1) + 1 pixels and the division rounds down. For 224
  // with K 3, S 2, P 1 that is (224 + 2 - 3) / 2 + 1 = 112; for 28 with K 3, D 2, P 2 it is (28 +
  // 4 - 5) / 1 + 1 = 28.
  int H_out() const { return (H + 2 * P - (D * (K - 1) + 1)) / S + 1; }
  int W_out() const { return (W + 2 * P - (D * (K - 1) + 1)) / S + 1; }
  // Counts the filter values without the bias, so callers add C_out for that. The depthwise row
  // has 32 * (32 / 32) * 3 * 3 = 288.
  size_t weights() const { return size_t(C_out) * (C_in / G) * K * K; }
};

// Columns follow the field order of Conv. The registered benchmarks keep references to these rows,
// so the array must live as long as the program.
const Conv kConvs[] = {
    {"conv_3to16_224_3x3s2", 3, 224, 224, 16, 3, 2, 1, 1, 1},
    {"conv_64_56_3x3", 64, 56, 56, 64, 3, 1, 1, 1, 1},
    {"conv_128_28_3x3", 128, 28, 28, 128, 3, 1, 1, 1, 1},
    {"conv_256_14_3x3", 256, 14, 14, 256, 3, 1, 1, 1, 1},
    {"conv_64to256_56_1x1", 64, 56, 56, 256, 1, 1, 0, 1, 1},
    {"depthwise_32_112_3x3", 32, 112, 112, 32, 3, 1, 1, 1, 32},
    {"conv_32_56_5x5", 32, 56, 56, 32, 5, 1, 2, 1, 1},
    {"conv_64_28_3x3d2", 64, 28, 28, 64, 3, 1, 2, 2, 1},
};

std::string input(int N, int C, int H, int W) {
  return "input: \"data\" input_dim: " + std::to_string(N) + " input_dim: " + std::to_string(C) +
         " input_dim: " + std::to_string(H) + " input_dim: " + std::to_string(W) + "\n";
}

// A loaded one-layer model and its prepared net; null net when refused.
struct LayerNet {
  // Members are destroyed in reverse order, so the net goes before the model it was initialised
  // from.
  std::unique_ptr<NetModel> model;
  std::unique_ptr<Net> net;
  bool ok = false;
  // Each failing step returns early with ok still false. A failure in init or prepare leaves net
  // set but not usable, so callers must test ok and not the pointer.
  LayerNet(const std::string& text, const WeightMap& weights, int mode, int preset) {
    NetModelOptions o;
    model = std::make_unique<NetModel>(o);
    model->setAlgorithmMode(mode);
    model->setPresetAlgorithm(preset);
    PrototxtMap map;
    MemoryInputStream stream(text.data(), text.size());
    if (!parsePrototxt(map, stream) || !model->loadFromText(PrototxtNode(&map), weights)) return;
    net = std::make_unique<Net>();
    if (!net->init(*model) || !net->prepare()) return;
    NamedTensor* in = net->getTensorByName("data");
    // Seed 1 is also what the direct kernel and oneDNN runs use for their source, so both sides of
    // a pair read equal input.
    const std::vector<float> x = filled(in->elementCount(), 1);
    in->setFloatMemoryData(x.data());
    ok = true;
  }
  // Needs a loaded model, so callers check ok first. Index 0 is enough because the text behind
  // these checks holds one layer; for the chain it reports the first convolution.
  std::string algorithm() const { return model->getLayerParameter(0)->algorithmText(); }
};

// The dilation D is written as "hole". The layer name "l" must match the key in convWeights, or
// the weights would not be found by name.
std::string convText(const Conv& c) {
  return input(1, c.C_in, c.H, c.W) +
         "layer { name: \"l\" type: \"Convolution\" bottom: \"data\" top: \"out\" convolution_param { num_output: " +
         std::to_string(c.C_out) + " kernel_size: " + std::to_string(c.K) + " stride: " + std::to_string(c.S) +
         " pad: " + std::to_string(c.P) + " hole: " + std::to_string(c.D) + " group: " + std::to_string(c.G) +
         " } }";
}

// One vector holds the filters followed by C_out bias values. For conv_64_56_3x3 that is 64 * 64 *
// 9 + 64 = 36928 floats.
WeightMap convWeights(const Conv& c) { return {{"l", filled(c.weights() + c.C_out, 2)}}; }

// The net is built by the caller, so loading and preparation stay out of the timed loop. The label
// records which algorithm ran, which matters when the mode makes the choice.
void timeForward(benchmark::State& state, LayerNet& n) {
  if (!n.ok) {
    state.SkipWithError("refused");
    return;
  }
  state.SetLabel(n.algorithm());
  for (auto _ : state) {
    // Forces the compiler to treat the outputs as observed, so the writes to them cannot be
    // dropped.
    n.net->forward();
    benchmark::ClobberMemory();
  }
}

// A preset of -1 accepts whichever algorithm the layer ends up with; any other value must be the
// one reported.
void layer(benchmark::State& state, const Conv* c, int mode, int preset) {
  LayerNet n(convText(*c), convWeights(*c), mode, preset);
  // A refused preset would time the fallback instead.
  if (n.ok && preset != -1 && n.algorithm() != std::to_string(preset)) n.ok = false;
  timeForward(state, n);
}

// The preset whose layer runs fastest here (best of five runs each).
int fastestPreset(const Conv& c) {
  // Stays -1 when no preset is accepted. The caller then passes -1 on to layer, which times the
  // layer without a fixed preset.
  int best = -1;
  double bestTime = 0.0;
  for (int a : {2, 3, 4, 6, 7, 8}) {
    LayerNet n(convText(c), convWeights(c), 0, a);
    if (!n.ok || n.algorithm() != std::to_string(a)) continue;
    // Starts above any real duration so the first run replaces it. Taking the minimum of five
    // discards the cold first run and stray interruptions.
    double t = 1e30;
    for (int i = 0; i < 5; ++i) {
      const auto start = std::chrono::steady_clock::now();
      n.net->forward();
      t = std::min(t, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    // The test for -1 lets the first accepted preset in without comparing against the initial 0.0,
    // which no run could beat. On a tie the lower number stays.
    if (best == -1 || t < bestTime) {
      best = a;
      bestTime = t;
    }
  }
  return best;
}

void kernel(benchmark::State& state, const Conv* c, int algorithm) {
  mvr_kernel_context* ctx = nullptr;
  mvr_kernel_context_create(&ctx, 1);
  mvr_tensor_desc in{}, wd{}, od{};
  // Sizes are passed innermost first, as width, height, channels, count, the reverse of the order
  // in the prototxt text.
  mvr_tensor_desc_init_4d(101, c->W, c->H, c->C_in, 1, &in);
  // Each filter sees only the input channels of its own group: 64 for conv_64_56_3x3, but 32 / 32
  // = 1 for the depthwise row.
  mvr_tensor_desc_init_4d(101, c->K, c->K, c->C_in / c->G, c->C_out, &wd);
  mvr_tensor_desc_init_4d(101, c->W_out(), c->H_out(), c->C_out, 1, &od);
  mvr_conv_param p{};
  mvr_conv_param_init_dilated(&p, c->P, c->P, c->S, c->S, c->D, c->D, c->G, c->D == 1 ? 1 : 2);
  int64_t ws_bytes = 0, conv_bytes = 0;
  // The checks also deliver the two buffer sizes, so they must precede the allocations. The
  // algorithm goes in by address, and later calls use the value the check leaves there.
  if (mvr_conv2d_check_algorithm(ctx, &in, &wd, &od, &p, &algorithm, &ws_bytes) != 0 ||
      mvr_conv2d_converted_weight_size(ctx, &p, &wd, algorithm, &conv_bytes) != 0) {
    mvr_kernel_context_destroy(ctx);
    state.SkipWithError("refused");
    return;
  }
  // The bias follows the filters in w, so the forward call finds it at w.data() + c->weights().
  // Seeds 1 and 2 match the layer's input and weights.
  const std::vector<float> x = filled(size_t(c->C_in) * c->H * c->W, 1), w = filled(c->weights() + c->C_out, 2);
  // Byte sizes become float counts by a division that rounds down; the 16 extra floats cover the
  // remainder and keep the buffers non-empty when a size is 0. A request of 10 bytes gives 2 + 16
  // = 18 floats.
  std::vector<float> y(od.count), ws(size_t(ws_bytes) / 4 + 16), conv(size_t(conv_bytes) / 4 + 16);
  // Conversion runs once, before the loop, so the timing covers the forward pass alone. It must
  // come first because each forward call is handed the converted buffer.
  mvr_conv2d_convert_weights(ctx, &p, &wd, algorithm, w.data(), ws.data(), conv.data());
  for (auto _ : state) {
    mvr_conv2d_forward(ctx, &in, x.data(), &wd, w.data(), nullptr, w.data() + c->weights(), &p, algorithm,
                       ws.data(), conv.data(), &od, y.data());
    benchmark::ClobberMemory();
  }
  mvr_kernel_context_destroy(ctx);
}

// oneDNN's primitive with planar input and output, its reorders timed.
template <typename Primitive>
void dnnlRun(benchmark::State& state, const typename Primitive::primitive_desc& pd, dnnl::engine& eng,
             dnnl::memory& src, dnnl::memory& w, dnnl::memory& b, dnnl::memory& dst) {
  using namespace dnnl;
  stream st(eng);
  // These take the layouts the primitive picked for itself, which may be blocked and differ from
  // the planar buffers of the caller.
  memory w_opt(pd.weights_desc(), eng), src_opt(pd.src_desc(), eng), dst_opt(pd.dst_desc(), eng);
  reorder(w, w_opt).execute(st, w, w_opt);
  // The reorder objects are created once and only their execution is timed. When the layouts
  // already agree, they still run and cost a copy.
  reorder to_opt(src, src_opt), from_opt(dst_opt, dst);
  Primitive prim(pd);
  // Waits for the weight reorder to finish, so none of it can run into the first timed iteration.
  st.wait();
  for (auto _ : state) {
    to_opt.execute(st, src, src_opt);
    // The bias is passed as it came, without a reorder, so callers must describe it with a
    // concrete layout instead of leaving it open.
    prim.execute(st, {{DNNL_ARG_SRC, src_opt}, {DNNL_ARG_WEIGHTS, w_opt}, {DNNL_ARG_BIAS, b}, {DNNL_ARG_DST, dst_opt}});
    from_opt.execute(st, dst_opt, dst);
    // An execute call may return before its work is done, so the wait keeps the whole iteration
    // inside the measured time.
    st.wait();
    benchmark::ClobberMemory();
  }
}

struct Deconv {
  const char* name;
  int C_in, H, W, C_out, K, S, P;
  // This inverts the convolution formula: (56 - 1) * 2 + 4 - 2 = 112, and a convolution with the
  // same K, S and P brings 112 back to 56.
  int H_out() const { return (H - 1) * S + K - 2 * P; }
  int W_out() const { return (W - 1) * S + K - 2 * P; }
};

const Deconv kDeconv{"deconv_64to32_56_4x4s2", 64, 56, 56, 32, 4, 2, 1};

// The weight vector holds 64 * 32 * 4 * 4 = 32768 filter values and then 32 bias values. Mode 0
// with preset -1 leaves the algorithm unchecked.
void deconvLayer(benchmark::State& state, const Deconv* d) {
  const std::string text =
      input(1, d->C_in, d->H, d->W) +
      "layer { name: \"l\" type: \"Deconvolution\" bottom: \"data\" top: \"out\" convolution_param { num_output: " +
      std::to_string(d->C_out) + " kernel_size: " + std::to_string(d->K) + " stride: " + std::to_string(d->S) +
      " pad: " + std::to_string(d->P) + " } }";
  LayerNet n(text, {{"l", filled(size_t(d->C_in) * d->C_out * d->K * d->K + d->C_out, 2)}}, 0, -1);
  timeForward(state, n);
}

void deconvDnnl(benchmark::State& state, const Deconv* d) {
  using namespace dnnl;
  using tag = memory::format_tag;
  using dt = memory::data_type;
  engine eng(engine::kind::cpu, 0);
  // oneDNN wants the output channels first in the weight shape, here 32 x 64 x 4 x 4, although the
  // layer maps 64 channels to 32.
  const memory::dims src_dims{1, d->C_in, d->H, d->W}, dst_dims{1, d->C_out, d->H_out(), d->W_out()},
      w_dims{d->C_out, d->C_in, d->K, d->K};
  std::vector<float> x = filled(size_t(d->C_in) * d->H * d->W, 1), w = filled(size_t(d->C_in) * d->C_out * d->K * d->K, 2),
                     bias = filled(d->C_out, 3), y(size_t(d->C_out) * d->H_out() * d->W_out());
  const memory::desc b_desc({d->C_out}, dt::f32, tag::x);
  // The open layout on source, weights and destination lets oneDNN choose its fastest formats,
  // which dnnlRun then reorders to and from.
  deconvolution_forward::desc desc(prop_kind::forward_inference, algorithm::deconvolution_direct,
                                   memory::desc(src_dims, dt::f32, tag::any), memory::desc(w_dims, dt::f32, tag::any),
                                   b_desc, memory::desc(dst_dims, dt::f32, tag::any), {d->S, d->S}, {d->P, d->P},
                                   {d->P, d->P});
  deconvolution_forward::primitive_desc pd(desc, eng);
  // The memory objects wrap the vectors without copying, so x, y, w and bias must stay alive and
  // unresized until dnnlRun returns.
  memory src(memory::desc(src_dims, dt::f32, tag::nchw), eng, x.data());
  memory dst(memory::desc(dst_dims, dt::f32, tag::nchw), eng, y.data());
  memory wm(memory::desc(w_dims, dt::f32, tag::oihw), eng, w.data());
  memory b(b_desc, eng, bias.data());
  dnnlRun<deconvolution_forward>(state, pd, eng, src, wm, b, dst);
}

struct FC {
  const char* name;
  int N, K, out;
};

// Columns are batch, inputs and outputs. The last row has 9216 * 4096 weights, about 144 MiB of
// floats, so it measures memory traffic far beyond the caches.
const FC kFCs[] = {{"ip_1024to1000_n1", 1, 1024, 1000},
                   {"ip_1024to1000_n16", 16, 1024, 1000},
                   {"ip_9216to4096_n1", 1, 9216, 4096}};

// The input is written as N x K x 1 x 1, so each batch item is a flat vector of K values. The
// weights take K * out floats, followed by one bias per output.
void fcLayer(benchmark::State& state, const FC* f) {
  const std::string text = input(f->N, f->K, 1, 1) +
                           "layer { name: \"l\" type: \"InnerProduct\" bottom: \"data\" top: \"out\" "
                           "inner_product_param { num_output: " +
                           std::to_string(f->out) + " } }";
  LayerNet n(text, {{"l", filled(size_t(f->K) * f->out + f->out, 2)}}, 0, -1);
  timeForward(state, n);
}

void fcDnnl(benchmark::State& state, const FC* f) {
  using namespace dnnl;
  using tag = memory::format_tag;
  using dt = memory::data_type;
  engine eng(engine::kind::cpu, 0);
  const memory::dims src_dims{f->N, f->K}, dst_dims{f->N, f->out}, w_dims{f->out, f->K};
  std::vector<float> x = filled(size_t(f->N) * f->K, 1), w = filled(size_t(f->K) * f->out, 2), bias = filled(f->out, 3),
                     y(size_t(f->N) * f->out);
  const memory::desc b_desc({f->out}, dt::f32, tag::x);
  // As with the deconvolution, the layouts are left open except for the bias, which dnnlRun passes
  // through unchanged.
  inner_product_forward::desc desc(prop_kind::forward_inference, memory::desc(src_dims, dt::f32, tag::any),
                                   memory::desc(w_dims, dt::f32, tag::any), b_desc,
                                   memory::desc(dst_dims, dt::f32, tag::any));
  inner_product_forward::primitive_desc pd(desc, eng);
  memory src(memory::desc(src_dims, dt::f32, tag::nc), eng, x.data());
  memory dst(memory::desc(dst_dims, dt::f32, tag::nc), eng, y.data());
  memory wm(memory::desc(w_dims, dt::f32, tag::oi), eng, w.data());
  memory b(b_desc, eng, bias.data());
  dnnlRun<inner_product_forward>(state, pd, eng, src, wm, b, dst);
}

// A chain of convolutions as one network: ours (timing mode 4) against
// OpenCV DNN on one thread with the same weights; the outputs must agree
// within 1e-4 (scaled by the output's largest magnitude) or the pair is
// skipped.
const Conv kChain[] = {
    {"c1", 3, 112, 112, 16, 3, 2, 1, 1, 1},
    {"c2", 16, 56, 56, 32, 3, 1, 1, 1, 1},
    {"c3", 32, 56, 56, 32, 1, 1, 0, 1, 1},
    {"c4", 32, 56, 56, 64, 3, 2, 1, 1, 1},
};

// Each layer's bottom is the top of the one before, starting from "data". The side goes 112, 56,
// 56, 56, 28. Dilation and group are not written here or in openCvChain, so rows of kChain must
// keep both at 1.
std::string chainText() {
  std::string text = input(1, 3, 112, 112), bottom = "data";
  for (const Conv& c : kChain) {
    text += std::string("layer { name: \"") + c.name + "\" type: \"Convolution\" bottom: \"" + bottom +
            "\" top: \"" + c.name + "\" convolution_param { num_output: " + std::to_string(c.C_out) +
            " kernel_size: " + std::to_string(c.K) + " stride: " + std::to_string(c.S) + " pad: " + std::to_string(c.P) +
            " } }\n";
    bottom = c.name;
  }
  return text;
}

WeightMap chainWeights() {
  WeightMap w;
  uint32_t seed = 10;
  // Seeds 10 to 13 give each layer its own values, and the layer name is the key both networks
  // look up.
  for (const Conv& c : kChain) w[c.name] = filled(c.weights() + c.C_out, seed++);
  return w;
}

cv::dnn::Net openCvChain(const WeightMap& weights) {
  cv::dnn::Net net;
  int previous = 0;
  for (const Conv& c : kChain) {
    cv::dnn::LayerParams p;
    p.set("num_output", c.C_out);
    p.set("kernel_size", c.K);
    p.set("stride", c.S);
    p.set("pad", c.P);
    p.set("bias_term", true);
    const std::vector<float>& v = weights.at(c.name);
    const int dims[] = {c.C_out, c.C_in, c.K, c.K};
    // A Mat built on a pointer only borrows the data, so the clone is needed: chainOpenCv passes a
    // temporary map that is gone once this function returns. The const_cast serves the
    // constructor's signature; nothing is written through it.
    p.blobs.push_back(cv::Mat(4, dims, CV_32F, const_cast<float*>(v.data())).clone());
    p.blobs.push_back(cv::Mat(1, c.C_out, CV_32F, const_cast<float*>(v.data() + c.weights())).clone());
    // Connects to the most recently added layer, so the order of the loop is the order of the
    // network.
    previous = net.addLayerToPrev(c.name, "Convolution", p);
  }
  (void)previous;
  net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
  return net;
}

cv::Mat chainInput() {
  const int dims[] = {1, 3, 112, 112};
  cv::Mat m(4, dims, CV_32F);
  const std::vector<float> x = filled(m.total(), 1);
  std::copy(x.begin(), x.end(), m.ptr<float>());
  return m;
}

// Both networks run once on the same input and are compared before timing starts, so a fast but
// wrong result is not reported.
void chainOurs(benchmark::State& state) {
  const WeightMap weights = chainWeights();
  LayerNet n(chainText(), weights, 4, -1);
  if (!n.ok) {
    state.SkipWithError("refused");
    return;
  }
  cv::setNumThreads(1);
  cv::dnn::Net peer = openCvChain(weights);
  const cv::Mat x = chainInput();
  peer.setInput(x);
  const cv::Mat expected = peer.forward();
  std::copy(x.ptr<float>(), x.ptr<float>() + x.total(), static_cast<float*>(n.net->getTensorByName("data")->getDataPtr()));
  n.net->forward();
  // Reads the top of the last convolution. The index has to follow if rows are added to kChain.
  const float* got = static_cast<const float*>(n.net->getTensorByName(kChain[3].name)->getDataPtr());
  double largest = 0.0, error = 0.0;
  for (size_t i = 0; i < expected.total(); ++i) {
    largest = std::max(largest, std::fabs(double(expected.ptr<float>()[i])));
    error = std::max(error, std::fabs(double(expected.ptr<float>()[i]) - got[i]));
  }
  // The floor of 1 keeps small outputs from demanding an ever tighter match: a largest value of
  // 0.5 allows 1e-4, and 20 allows 2e-3.
  if (error > 1e-4 * std::max(largest, 1.0)) {
    state.SkipWithError(("outputs differ by " + std::to_string(error)).c_str());
    return;
  }
  for (auto _ : state) {
    n.net->forward();
    benchmark::ClobberMemory();
  }
}

void chainOpenCv(benchmark::State& state) {
  cv::setNumThreads(1);
  cv::dnn::Net net = openCvChain(chainWeights());
  const cv::Mat x = chainInput();
  for (auto _ : state) {
    // Setting the input is part of the timed work on this side.
    net.setInput(x);
    cv::Mat y = net.forward();
    benchmark::DoNotOptimize(y.data);
  }
}

int registerAll() {
  const auto reg = [](const std::string& name, auto fn) {
    benchmark::RegisterBenchmark(name.c_str(), fn)->Unit(benchmark::kMicrosecond);
  };
  for (const Conv& c : kConvs) {
    const std::string n = c.name;
    for (int a : {2, 3, 4, 6, 7, 8}) {
      const std::string id = std::to_string(a);
      // The row is captured by reference, which is sound because kConvs has static storage. The
      // preset is copied because the loop variable is gone by the time the benchmark runs.
      reg(n + "/layer-a" + id + "-vs-kernel-a" + id + ":ours", [&c, a](benchmark::State& s) { layer(s, &c, 0, a); });
      reg(n + "/layer-a" + id + "-vs-kernel-a" + id + ":peer", [&c, a](benchmark::State& s) { kernel(s, &c, a); });
    }
    reg(n + "/mode4-vs-best-preset:ours", [&c](benchmark::State& s) { layer(s, &c, 4, -1); });
    // The search runs inside the benchmark function but ahead of its timed loop, so it costs
    // start-up time without entering the result.
    reg(n + "/mode4-vs-best-preset:peer", [&c](benchmark::State& s) { layer(s, &c, 0, fastestPreset(c)); });
  }
  reg(std::string(kDeconv.name) + "/layer-vs-dnnl:ours", [](benchmark::State& s) { deconvLayer(s, &kDeconv); });
  reg(std::string(kDeconv.name) + "/layer-vs-dnnl:peer", [](benchmark::State& s) { deconvDnnl(s, &kDeconv); });
  reg("conv_chain_112/net-vs-opencv:ours", chainOurs);
  reg("conv_chain_112/net-vs-opencv:peer", chainOpenCv);
  for (const FC& f : kFCs) {
    reg(std::string(f.name) + "/layer-vs-dnnl:ours", [&f](benchmark::State& s) { fcLayer(s, &f); });
    reg(std::string(f.name) + "/layer-vs-dnnl:peer", [&f](benchmark::State& s) { fcDnnl(s, &f); });
  }
  return 0;
}

// Initialising this constant registers everything before main. It has to stay below the tables,
// whose rows the registered functions refer to.
const int kRegistered = registerAll();

}  // namespace
