// Layers of the CPU backend on 1x64x56x56 floats, single thread: each run
// through its executor, against oneDNN and against its kernel alone.
#include <omp.h>

#include <dnnl.hpp>
#include <memory>
#include <string>
#include <vector>

#include "dz_bench.h"
#include "mvr_kernels.h"
#include "mvrwrapper/net.h"
#include "mvrwrapper/netmodel.h"
#include "mvrwrapper/prototxt.h"

namespace {

using namespace hpc::mvrwrapper;

// Times single layers of the CPU backend and sets each against the matching oneDNN primitive and,
// for most, the bare kernel. A layer benchmark builds a one-layer net from text once, keeps it in
// a static and times only its executor. The kernel and oneDNN benchmarks share one set of
// operands, created on first use, and all write to the same output buffer, whose contents
// therefore mean nothing from one benchmark to the next. The nets fill their own inputs with the
// same generator and seeds, so every side computes on equal numbers.
constexpr int kC = 64, kH = 56, kW = 56;
constexpr size_t kCount = static_cast<size_t>(kC) * kH * kW;

std::vector<float> values(size_t n, int seed) {
  std::vector<float> v(n);
  // The remainder is 0 to 96, so values run from -2.4 to 2.4 and repeat every 97 elements. The
  // cast to int must come before the subtraction, since an unsigned size_t would wrap below 48.
  // With seed 0, element 14 gives 98 % 97 = 1, then -47 * 0.05 = -2.35.
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<float>(static_cast<int>((i * 7 + seed) % 97) - 48) * 0.05f;
  return v;
}

// A one-layer net over inputs "a" (and "b"), top "y".
struct LayerRun {
  // The steps depend on each other: the text is parsed into map, the model loads from map, the net
  // is initialised from the model and prepared, and only then are the input tensors filled. A
  // failed load, init or prepare aborts, so no benchmark times a broken net.
  LayerRun(const std::string& layer, const WeightMap& weights, int inputs = 1, int channels = kC) {
    omp_set_num_threads(1);
    std::string text;
    // Each input gets its own declaration, named "a" and then "b", with the batch, channel, height
    // and width sizes in that order. Height and width are fixed at 56 in the text, so they must be
    // changed together with kH and kW.
    for (int i = 0; i < inputs; ++i)
      text += std::string("input: \"") + static_cast<char>('a' + i) + "\" input_dim: 1 input_dim: " +
              std::to_string(channels) + " input_dim: 56 input_dim: 56\n";
    text += layer;
    MemoryInputStream stream(text.data(), text.size());
    parsePrototxt(map, stream);
    model = std::make_unique<NetModel>(NetModelOptions{});
    if (!model->loadFromText(PrototxtNode(&map), weights) || !net.init(*model) || !net.prepare()) abort();
    for (int i = 0; i < inputs; ++i) {
      NamedTensor* t = net.getTensorByName(std::string(1, static_cast<char>('a' + i)));
      // The input index is the seed, which matches a and b in Data. With half the channels the
      // values are simply the first half of those arrays, the same part the concat peers read.
      const auto v = values(t->elementCount(), i);
      t->setFloatMemoryData(v.data());
    }
    // The net holds one layer, so its executor is the first of the first subnet. Calling it
    // directly keeps the net's own forward pass out of the timing.
    executor = net.impl()->subnets[0]->executors[0];
  }
  void run(benchmark::State& state) {
    for (auto _ : state) {
      executor->forward();
      benchmark::ClobberMemory();
    }
  }
  // Members are destroyed in reverse order: the net goes before the model it was initialised from,
  // and the model before the map it was loaded from.
  PrototxtMap map;
  std::unique_ptr<NetModel> model;
  Net net;
  Executor* executor = nullptr;
};

struct Data {
  std::vector<float> a = values(kCount, 0), b = values(kCount, 1), out = std::vector<float>(2 * kCount);
  std::vector<float> slopes = values(kC, 3), scale = values(kC, 4), shift = values(kC, 5), stats;
  std::vector<float> ws = std::vector<float>(4 * kCount);
  mvr_tensor_desc desc{}, half{}, both{}, perChannel{};
  mvr_kernel_context* ctx = nullptr;
  Data() {
    // stats holds 64 means followed by 64 variances. The variances are built separately so that
    // they stay positive, from 0.5 up to 0.5 + 0.63 = 1.13, while values() also yields negatives.
    stats = values(kC, 6);
    for (int c = 0; c < kC; ++c) stats.push_back(0.5f + 0.01f * static_cast<float>(c));
    // Sizes are given innermost first: width, height, channels, batch.
    mvr_tensor_desc_init_4d(MVR_FLOAT32, kW, kH, kC, 1, &desc);
    mvr_tensor_desc_init_4d(MVR_FLOAT32, kW, kH, kC / 2, 1, &half);
    mvr_tensor_desc_init_4d(MVR_FLOAT32, kW, kH, kC, 1, &both);
    // One value per channel, the shape shared by scale, shift and slopes.
    mvr_tensor_desc_init_4d(MVR_FLOAT32, 1, 1, kC, 1, &perChannel);
    mvr_kernel_context_create(&ctx, 1);
    omp_set_num_threads(1);
  }
};

Data& data() {
  // Built on the first call, so a benchmark that needs it can't meet it half initialised. The
  // buffers never move afterwards, which the oneDNN memory objects rely on.
  static Data d;
  return d;
}

template <class F>
void loop(benchmark::State& state, F&& body) {
  for (auto _ : state) {
    body();
    benchmark::ClobberMemory();
  }
}

// The kernels take these factors by address, so they have to be named objects.
constexpr float kOne = 1.0f, kZero = 0.0f;

// Joins the batch normalisation weights into one blob in the order scale, shift, means, variances:
// 4 * 64 = 256 floats.
std::vector<float> bnWeights() {
  Data& d = data();
  std::vector<float> w = d.scale;
  w.insert(w.end(), d.shift.begin(), d.shift.end());
  w.insert(w.end(), d.stats.begin(), d.stats.end());
  return w;
}

// --- layers ------------------------------------------------------------------

#define LAYER_BENCH(fn, text, weights, inputs, channels)        \
  void fn(benchmark::State& state) {                             \
    static LayerRun r(text, weights, inputs, channels);          \
    r.run(state);                                                \
  }

// The net is a function-local static, so repeated calls of the same benchmark function, as when
// the iteration count is being settled, reuse it. Concat asks for kC / 2 channels per input so
// that its output has 64.
LAYER_BENCH(BM_eltwise_layer, R"(layer { name: "l" type: "Eltwise" bottom: "a" bottom: "b" top: "y" })", {}, 2, kC)
LAYER_BENCH(BM_concat_layer, R"(layer { name: "l" type: "Concat" bottom: "a" bottom: "b" top: "y" })", {}, 2, kC / 2)
LAYER_BENCH(BM_softmax_layer, R"(layer { name: "l" type: "Softmax" bottom: "a" top: "y" })", {}, 1, kC)
LAYER_BENCH(BM_bn_layer, R"(layer { name: "l" type: "BN" bottom: "a" top: "y" bn_param { moving_average: true } })",
            (WeightMap{{"l", bnWeights()}}), 1, kC)
LAYER_BENCH(BM_prelu_layer, R"(layer { name: "l" type: "PReLU" bottom: "a" top: "y" })",
            (WeightMap{{"l", data().slopes}}), 1, kC)
LAYER_BENCH(BM_permute_layer,
            R"(layer { name: "l" type: "Permute" bottom: "a" top: "y" permute_param { order: 0 order: 2 order: 3 order: 1 } })",
            {}, 1, kC)
LAYER_BENCH(BM_transpose_layer,
            R"(layer { name: "l" type: "Transpose" bottom: "a" top: "y" transpose_param { dim: 0 dim: 2 dim: 3 dim: 1 } })",
            {}, 1, kC)
LAYER_BENCH(BM_shuffle_layer,
            R"(layer { name: "l" type: "ChannelShuffle" bottom: "a" top: "y" channel_shuffle_param { group: 4 } })", {},
            1, kC)
LAYER_BENCH(BM_instance_norm_layer, R"(layer { name: "l" type: "InstanceNorm" bottom: "a" top: "y" })", {}, 1, kC)
LAYER_BENCH(BM_mean_layer, R"(layer { name: "l" type: "Mean" bottom: "a" top: "y" mean_param { dim: 1 } })", {}, 1,
            kC)

// --- kernels alone -----------------------------------------------------------

void BM_eltwise_kernel(benchmark::State& state) {
  Data& d = data();
  const float* inputs[2] = {d.a.data(), d.b.data()};
  // Unit coefficients make this the plain sum that the oneDNN peer computes.
  const float coeff[2] = {1.0f, 1.0f};
  loop(state, [&] {
    mvr_eltwise_forward(d.ctx, MVR_ELTWISE_SUM, 2, coeff, &kOne, &d.desc, inputs, &kZero, nullptr, d.out.data(),
                        nullptr);
  });
}

void BM_concat_kernel(benchmark::State& state) {
  Data& d = data();
  // Both inputs use the 32-channel descriptor, so only the first half of a and of b is read.
  const mvr_tensor_desc* descs[2] = {&d.half, &d.half};
  const float* inputs[2] = {d.a.data(), d.b.data()};
  loop(state, [&] { mvr_concat_forward(d.ctx, 2, &kOne, 2, descs, inputs, &kZero, &d.both, d.out.data()); });
}

void BM_softmax_kernel(benchmark::State& state) {
  Data& d = data();
  mvr_tensor_desc view{};
  // Height and width are folded into one dimension of 3136, leaving the 64 channels as the
  // dimension to normalise over. Input and output share this view.
  mvr_tensor_desc_init_4d(MVR_FLOAT32, 1, kW * kH, kC, 1, &view);
  loop(state, [&] {
    mvr_softmax_forward(d.ctx, 1, 1, &kOne, &view, d.a.data(), &kZero, &view, d.out.data(), d.ws.data());
  });
}

void BM_bn_kernel(benchmark::State& state) {
  Data& d = data();
  // The first value equals the epsilon given to the oneDNN peer; change both together.
  mvr_bn_param p{1e-10f, 1, 0.05f, 0};
  loop(state, [&] {
    // The kernel gets means and variances through the single stats pointer, where the oneDNN peer
    // gets two.
    mvr_bn_forward(d.ctx, &p, &d.desc, d.a.data(), &d.perChannel, d.scale.data(), &d.perChannel, d.shift.data(),
                   &d.desc, d.out.data(), d.stats.data(), d.ws.data());
  });
}

void BM_prelu_kernel(benchmark::State& state) {
  Data& d = data();
  loop(state, [&] {
    mvr_relu_forward(d.ctx, 2, &d.desc, d.a.data(), &d.perChannel, d.slopes.data(), &d.desc, d.out.data());
  });
}

void BM_permute_kernel(benchmark::State& state) {
  Data& d = data();
  // Dimensions count from the innermost, so this puts channels first, then width, then height. It
  // is the layer's order 0 2 3 1 written from the other end, and top has the sizes 64, 56, 56, 1
  // to match.
  const uint64_t order[4] = {2, 0, 1, 3};
  mvr_tensor_desc top{};
  mvr_tensor_desc_init_4d(MVR_FLOAT32, kC, kW, kH, 1, &top);
  loop(state, [&] {
    mvr_permute_forward(d.ctx, 4, order, &kOne, &d.desc, d.a.data(), &kZero, &top, d.out.data(), d.ws.data());
  });
}

// --- oneDNN ------------------------------------------------------------------

struct Dnnl {
  using tag = dnnl::memory::format_tag;
  using dt = dnnl::memory::data_type;
  // The engine must be declared before the stream, which is constructed from it.
  dnnl::engine engine{dnnl::engine::kind::cpu, 0};
  dnnl::stream stream{engine};
  // A plain nchw layout, not tag::any, lets the primitives work on the shared arrays with no
  // reorder.
  dnnl::memory::desc md{{1, kC, kH, kW}, dt::f32, tag::nchw};
  dnnl::memory::desc halfMd{{1, kC / 2, kH, kW}, dt::f32, tag::nchw};
  dnnl::memory a, b, halfA, halfB, out;
  // The memory objects wrap Data's arrays without copying. Calling data() in here completes Data
  // before this object, so at exit Data is destroyed after it.
  Dnnl() {
    Data& d = data();
    a = dnnl::memory(md, engine, d.a.data());
    b = dnnl::memory(md, engine, d.b.data());
    halfA = dnnl::memory(halfMd, engine, d.a.data());
    halfB = dnnl::memory(halfMd, engine, d.b.data());
    out = dnnl::memory(md, engine, d.out.data());
  }
  template <class P>
  void run(benchmark::State& state, P& prim, const std::unordered_map<int, dnnl::memory>& args) {
    loop(state, [&] {
      prim.execute(stream, args);
      // A stream may run work asynchronously, so without the wait the loop could time only the
      // submission.
      stream.wait();
    });
  }
};

Dnnl& dnnl_data() {
  static Dnnl d;
  return d;
}

void BM_eltwise_dnnl(benchmark::State& state) {
  Dnnl& n = dnnl_data();
  dnnl::binary prim(
      dnnl::binary::primitive_desc(dnnl::binary::desc(dnnl::algorithm::binary_add, n.md, n.md, n.md), n.engine));
  n.run(state, prim, {{DNNL_ARG_SRC_0, n.a}, {DNNL_ARG_SRC_1, n.b}, {DNNL_ARG_DST, n.out}});
}

void BM_concat_dnnl(benchmark::State& state) {
  Dnnl& n = dnnl_data();
  // oneDNN counts dimensions from the outermost, so axis 1 of nchw is the channels: 32 + 32 = 64.
  dnnl::concat prim(dnnl::concat::primitive_desc(n.md, 1, {n.halfMd, n.halfMd}, n.engine));
  n.run(state, prim, {{DNNL_ARG_MULTIPLE_SRC, n.halfA}, {DNNL_ARG_MULTIPLE_SRC + 1, n.halfB}, {DNNL_ARG_DST, n.out}});
}

void BM_softmax_dnnl(benchmark::State& state) {
  Dnnl& n = dnnl_data();
  dnnl::softmax_forward prim(dnnl::softmax_forward::primitive_desc(
      dnnl::softmax_forward::desc(dnnl::prop_kind::forward_inference, n.md, 1), n.engine));
  n.run(state, prim, {{DNNL_ARG_SRC, n.a}, {DNNL_ARG_DST, n.out}});
}

void BM_bn_dnnl(benchmark::State& state) {
  Dnnl& n = dnnl_data();
  Data& d = data();
  // Static because the memory object below only points at this array. Scale fills the first 64
  // values and shift the next 64, the two rows of the 2 x 64 descriptor.
  static std::vector<float> scaleShift = [] {
    std::vector<float> v = data().scale;
    v.insert(v.end(), data().shift.begin(), data().shift.end());
    return v;
  }();
  dnnl::memory::desc statMd({kC}, Dnnl::dt::f32, Dnnl::tag::x);
  dnnl::memory::desc ssMd({2, kC}, Dnnl::dt::f32, Dnnl::tag::nc);
  dnnl::memory mean(statMd, n.engine, d.stats.data()), var(statMd, n.engine, d.stats.data() + kC),
      ss(ssMd, n.engine, scaleShift.data());
  // use_global_stats makes the mean and variance inputs, read from the stored stats, instead of
  // being computed from the image.
  const auto flags = dnnl::normalization_flags::use_global_stats | dnnl::normalization_flags::use_scale_shift;
  dnnl::batch_normalization_forward prim(dnnl::batch_normalization_forward::primitive_desc(
      dnnl::batch_normalization_forward::desc(dnnl::prop_kind::forward_inference, n.md, 1e-10f, flags), n.engine));
  n.run(state, prim,
        {{DNNL_ARG_SRC, n.a}, {DNNL_ARG_MEAN, mean}, {DNNL_ARG_VARIANCE, var}, {DNNL_ARG_SCALE_SHIFT, ss},
         {DNNL_ARG_DST, n.out}});
}

void BM_prelu_dnnl(benchmark::State& state) {
  Dnnl& n = dnnl_data();
  // The 1 x 64 x 1 x 1 shape broadcasts one slope over each channel's whole map.
  dnnl::memory::desc slopeMd({1, kC, 1, 1}, Dnnl::dt::f32, Dnnl::tag::nchw);
  dnnl::memory slopes(slopeMd, n.engine, data().slopes.data());
  dnnl::prelu_forward prim(dnnl::prelu_forward::primitive_desc(
      dnnl::prelu_forward::desc(dnnl::prop_kind::forward_inference, n.md, slopeMd), n.engine));
  n.run(state, prim, {{DNNL_ARG_SRC, n.a}, {DNNL_ARG_WEIGHTS, slopes}, {DNNL_ARG_DST, n.out}});
}

// NCHW to NHWC: the reorder both Permute and Transpose perform here.
void BM_reorder_dnnl(benchmark::State& state) {
  Dnnl& n = dnnl_data();
  dnnl::memory::desc nhwc({1, kC, kH, kW}, Dnnl::dt::f32, Dnnl::tag::nhwc);
  // The target has as many elements as the source, so the shared output buffer can hold it under
  // the other layout.
  dnnl::memory dst(nhwc, n.engine, data().out.data());
  dnnl::reorder prim(n.a, dst);
  n.run(state, prim, {{DNNL_ARG_FROM, n.a}, {DNNL_ARG_TO, dst}});
}

void BM_shuffle_dnnl(benchmark::State& state) {
  Dnnl& n = dnnl_data();
  dnnl::shuffle_forward prim(dnnl::shuffle_forward::primitive_desc(
      dnnl::shuffle_forward::desc(dnnl::prop_kind::forward_inference, n.md, 1, 4), n.engine));
  n.run(state, prim, {{DNNL_ARG_SRC, n.a}, {DNNL_ARG_DST, n.out}});
}

// With one image, normalisation over its own statistics per channel is the
// instance normalisation.
void BM_instance_norm_dnnl(benchmark::State& state) {
  Dnnl& n = dnnl_data();
  dnnl::memory::desc statMd({kC}, Dnnl::dt::f32, Dnnl::tag::x);
  // These have no user buffer, so the library allocates them. With forward_training and no flags
  // the statistics are computed from the input and written here as outputs.
  dnnl::memory mean(statMd, n.engine), var(statMd, n.engine);
  dnnl::batch_normalization_forward prim(dnnl::batch_normalization_forward::primitive_desc(
      dnnl::batch_normalization_forward::desc(dnnl::prop_kind::forward_training, n.md, 1e-5f,
                                              dnnl::normalization_flags::none),
      n.engine));
  n.run(state, prim, {{DNNL_ARG_SRC, n.a}, {DNNL_ARG_MEAN, mean}, {DNNL_ARG_VARIANCE, var}, {DNNL_ARG_DST, n.out}});
}

void BM_mean_dnnl(benchmark::State& state) {
  Dnnl& n = dnnl_data();
  // Dimensions that shrink to 1 are the ones reduced, here the channels, so 3136 floats are
  // written. The two zeros passed below are parameters of the norm reductions and don't affect a
  // mean.
  dnnl::memory::desc dstMd({1, 1, kH, kW}, Dnnl::dt::f32, Dnnl::tag::nchw);
  dnnl::memory dst(dstMd, n.engine, data().out.data());
  dnnl::reduction prim(dnnl::reduction::primitive_desc(
      dnnl::reduction::desc(dnnl::algorithm::reduction_mean, n.md, dstMd, 0.0f, 0.0f), n.engine));
  n.run(state, prim, {{DNNL_ARG_SRC, n.a}, {DNNL_ARG_DST, dst}});
}

}  // namespace

// A layer benchmark that appears in two pairs uses one net for both, because the static belongs to
// the function.
DZ_BENCH_PAIR("eltwise_sum_layer_vs_onednn", BM_eltwise_layer, BM_eltwise_dnnl);
DZ_BENCH_PAIR("eltwise_sum_layer_vs_kernel", BM_eltwise_layer, BM_eltwise_kernel);
DZ_BENCH_PAIR("concat_layer_vs_onednn", BM_concat_layer, BM_concat_dnnl);
DZ_BENCH_PAIR("concat_layer_vs_kernel", BM_concat_layer, BM_concat_kernel);
DZ_BENCH_PAIR("softmax_layer_vs_onednn", BM_softmax_layer, BM_softmax_dnnl);
DZ_BENCH_PAIR("softmax_layer_vs_kernel", BM_softmax_layer, BM_softmax_kernel);
DZ_BENCH_PAIR("bn_layer_vs_onednn", BM_bn_layer, BM_bn_dnnl);
DZ_BENCH_PAIR("bn_layer_vs_kernel", BM_bn_layer, BM_bn_kernel);
DZ_BENCH_PAIR("prelu_layer_vs_onednn", BM_prelu_layer, BM_prelu_dnnl);
DZ_BENCH_PAIR("prelu_layer_vs_kernel", BM_prelu_layer, BM_prelu_kernel);
DZ_BENCH_PAIR("permute_layer_vs_onednn_reorder", BM_permute_layer, BM_reorder_dnnl);
DZ_BENCH_PAIR("permute_layer_vs_kernel", BM_permute_layer, BM_permute_kernel);
// Permute and Transpose ask for the same axis order, so one oneDNN reorder serves as peer for
// both.
DZ_BENCH_PAIR("transpose_layer_vs_onednn_reorder", BM_transpose_layer, BM_reorder_dnnl);
DZ_BENCH_PAIR("channel_shuffle_layer_vs_onednn", BM_shuffle_layer, BM_shuffle_dnnl);
DZ_BENCH_PAIR("instance_norm_layer_vs_onednn", BM_instance_norm_layer, BM_instance_norm_dnnl);
DZ_BENCH_PAIR("mean_layer_vs_onednn", BM_mean_layer, BM_mean_dnnl);
