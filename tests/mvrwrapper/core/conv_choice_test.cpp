// Convolution algorithm choice: presets, least memory, fixed order and the
// timing modes; settling between the pool and the calling thread inside a
// net; weight release; the algorithm string; the forward's refusal
// when nothing runnable was chosen; 8-bit weights and their bias.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <sstream>

#include "conv_test_util.h"
#include "mvr_conv2d.h"
#include "mvrwrapper/x86_arm/layers/convolution_arm.h"
#include "mvrwrapper/x86_arm/layers/fc_x86_arm.h"
#include "mvrwrapper/x86_arm/quant_weights.h"
#include "test_memory.h"

namespace hpc {
namespace mvrwrapper {
namespace {

using mvr_test::ModelSettings;

// A 3x3 convolution every built algorithm takes, and a 1x1 one.
std::string convNet(int kernel, const char* type = "Convolution", const char* name = "c") {
  std::ostringstream s;
  s << "input: \"data\" input_dim: 1 input_dim: 4 input_dim: 8 input_dim: 8\n"
    << "layer { name: \"" << name << "\" type: \"" << type << "\" bottom: \"data\" top: \"out\" "
    << "convolution_param { num_output: 4 kernel_size: " << kernel << " pad: " << kernel / 2 << " } }\n";
  return s.str();
}

WeightMap convWeights(int kernel, const char* name = "c") {
  return {{name, mvr_test::seededValues(static_cast<size_t>(kernel) * kernel * 16 + 4, 21, 0.2f)}};
}

// A 3x3 convolution of `channels` channels in and out on a side x side map.
std::string squareConvNet(int channels, int side) {
  std::ostringstream s;
  s << "input: \"data\" input_dim: 1 input_dim: " << channels << " input_dim: " << side
    << " input_dim: " << side << "\nlayer { name: \"c\" type: \"Convolution\" bottom: \"data\" "
    << "top: \"out\" convolution_param { num_output: " << channels
    << " kernel_size: 3 pad: 1 } }\n";
  return s.str();
}

WeightMap squareConvWeights(int channels, unsigned seed) {
  return {{"c", mvr_test::seededValues(size_t(channels) * channels * 9 + channels, seed, 0.05f)}};
}

ConvolutionParameterARM* conv(NetModel& model, const char* name = "c") {
  return dynamic_cast<ConvolutionParameterARM*>(model.findLayerParameter(name));
}

TEST(ConvolutionChoice, LeastMemoryIsTheArgminOfTheQueries) {
  ModelSettings s;
  s.mode = 8;
  for (int kernel : {1, 3, 5}) {
    auto model = mvr_test::loadTextModel(convNet(kernel), convWeights(kernel), s);
    ASSERT_NE(nullptr, model);
    ConvolutionParameterARM* p = conv(*model);
    int best = -1;
    int64_t bestTotal = 0;
    for (int a : kConvAlgorithms) {
      const auto q = p->queryAlgorithm(a);
      if (q.accepted && (best == -1 || q.workspaceBytes + q.convertedBytes < bestTotal)) {
        best = a;
        bestTotal = q.workspaceBytes + q.convertedBytes;
      }
    }
    EXPECT_EQ(best, p->algorithm()) << kernel;
    EXPECT_EQ(std::to_string(best), p->algorithmText());
  }
}

TEST(ConvolutionChoice, PresetsFixedOrderAndTimingModes) {
  // The fixed order prefers 4 whenever it applies.
  auto fixed = mvr_test::loadTextModel(convNet(3), convWeights(3));
  ASSERT_NE(nullptr, fixed);
  EXPECT_EQ(4, conv(*fixed)->algorithm());

  // An accepted preset stays; a refused one (5 names no algorithm) falls back
  // to the mode.
  ModelSettings s;
  s.mode = 8;
  s.preset = 6;
  EXPECT_EQ(6, conv(*mvr_test::loadTextModel(convNet(3), convWeights(3), s))->algorithm());
  s.preset = 5;
  auto fallback = mvr_test::loadTextModel(convNet(3), convWeights(3), s);
  EXPECT_EQ(conv(*fallback)->chooseLeastMemory(), conv(*fallback)->algorithm());

  // Timing picks one of the accepted algorithms and converts for it.
  for (int mode : {2, 4}) {
    ModelSettings t;
    t.mode = mode;
    auto timed = mvr_test::loadTextModel(convNet(3), convWeights(3), t);
    ASSERT_NE(nullptr, timed);
    const int a = conv(*timed)->algorithm();
    EXPECT_TRUE(conv(*timed)->queryAlgorithm(a).accepted) << a;
    EXPECT_EQ(a != 2, conv(*timed)->convertedWeights() != nullptr);
    EXPECT_FALSE(mvr_test::runOnce(*timed, {{"data", mvr_test::seededValues(256, 1)}}, "out").empty());
  }
}

// The race runs every algorithm on its real converted weights: a form that
// leaves out steps whose weights are all zero must not race on a zeroed
// area (it would skip everything, win, and then run at its real speed).
TEST(ConvolutionChoice, TimedRunsComputeWithTheConvertedWeights) {
  const std::string net =
      "input: \"data\" input_dim: 1 input_dim: 3 input_dim: 32 input_dim: 32\n"
      "layer { name: \"c\" type: \"Convolution\" bottom: \"data\" top: \"out\" "
      "convolution_param { num_output: 16 kernel_size: 7 stride: 2 pad: 3 } }\n";
  const WeightMap weights{{"c", mvr_test::seededValues(16 * 3 * 49 + 16, 5, 0.2f)}};
  for (int threads : {1, 4}) {
    ModelSettings s;
    s.mode = 8;
    s.release = 0;
    s.threads = threads;
    auto model = mvr_test::loadTextModel(net, weights, s);
    ASSERT_NE(nullptr, model);
    const std::vector<float> expected =
        mvr_test::runOnce(*model, {{"data", std::vector<float>(3 * 32 * 32, 1.0f)}}, "out");
    ASSERT_EQ(16u * 16 * 16, expected.size());
    ConvolutionParameterARM* p = conv(*model);
    for (int a : kConvAlgorithms) {
      if (!p->queryAlgorithm(a).accepted) continue;
      std::vector<float> in(3 * 32 * 32, 0.0f), out(expected.size(), 0.0f);
      ASSERT_LT(p->timeAlgorithmOn(p->contextFor(a), a, in.data(), out.data(), false), 1e30) << a;
      for (size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR(expected[i], out[i], 1e-4f * (1.0f + std::fabs(expected[i]))) << a << " " << i;
    }
  }
}

TEST(ConvolutionChoice, TimingWithoutScratchFallsBackToTheFixedOrder) {
  ConvolutionParameterARM p;
  ModelTensor bottom, top;
  // Descriptors only: the scratch block for them cannot be had.
  bottom.setShape(FLOAT32, size_t{1} << 20, size_t{1} << 20, 1, 1);
  top.setShape(FLOAT32, size_t{1} << 20, size_t{1} << 20, 1, 1);
  p.bottoms.push_back(&bottom);
  p.tops.push_back(&top);
  testing::internal::CaptureStderr();
  EXPECT_EQ(p.chooseFixedOrder(), p.chooseByTiming(true));
  EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("for the algorithm race failed."));
}

bool holdsWeights(ConvolutionParameterARM& p) { return p.weights.getMemory()->data() != nullptr; }

TEST(ConvolutionChoice, LoadedWeightsAreReleasedOnlyAfterAConversion) {
  struct Row {
    int kernel, preset, release;
    bool converted, kept;
  };
  const Row rows[] = {
      {3, 4, 1, true, false},  // converted: the loaded copy goes
      {3, 4, 0, true, true},   // the flag keeps it
      {1, 2, 1, false, true},  // algorithm 2 reads the loaded weights
  };
  for (const Row& r : rows) {
    ModelSettings s;
    s.preset = r.preset;
    s.release = r.release;
    auto model = mvr_test::loadTextModel(convNet(r.kernel), convWeights(r.kernel), s);
    ASSERT_NE(nullptr, model);
    ConvolutionParameterARM* p = conv(*model);
    EXPECT_EQ(r.preset, p->algorithm());
    EXPECT_EQ(r.converted, p->convertedWeights() != nullptr);
    EXPECT_EQ(r.kept, holdsWeights(*p));
    EXPECT_EQ((std::vector<size_t>{static_cast<size_t>(r.kernel), static_cast<size_t>(r.kernel), 4, 4}),
              (std::vector<size_t>{p->weights.dim(0), p->weights.dim(1), p->weights.dim(2), p->weights.dim(3)}));
    EXPECT_EQ(r.converted ? static_cast<size_t>(p->queryAlgorithm(r.preset).convertedBytes) : 0u,
              p->workspaceSize());
    EXPECT_FALSE(mvr_test::runOnce(*model, {{"data", mvr_test::seededValues(256, 2)}}, "out").empty());
  }
}

// A deep 3x3 layer on a small map: the larger tile transforms would hold
// four and seven times the 144 KiB of weights, far more than the leanest
// algorithm and the layer's 8 KiB of input and output, so the timing modes
// never pick them.
TEST(ConvolutionChoice, TimingLeavesOutMemoryHeavyAlgorithms) {
  const std::string text = squareConvNet(64, 4);
  const WeightMap weights = squareConvWeights(64, 7);
  for (int mode : {2, 4}) {
    ModelSettings s;
    s.mode = mode;
    auto model = mvr_test::loadTextModel(text, weights, s);
    ASSERT_NE(nullptr, model);
    ConvolutionParameterARM* p = conv(*model);
    for (int tile : {7, 8}) {
      ASSERT_TRUE(p->queryAlgorithm(tile).accepted) << tile;
      EXPECT_NE(tile, p->algorithm()) << "mode " << mode;
    }
    EXPECT_TRUE(p->queryAlgorithm(p->algorithm()).accepted);
  }
}

// The race weighs workspace only past four times the layer's input and
// output bytes; converted and kept weights always count whole.
TEST(ConvolutionChoice, RaceCountsWorkspaceOnlyPastFourTimesTheLayersBytes) {
  struct Case {
    int64_t workspace, converted, kept;
    size_t layer;
    int64_t counted;
  } cases[] = {
      {0, 0, 0, 1000, 0},           {4000, 0, 0, 1000, 0},
      {4001, 0, 0, 1000, 1},        {9000, 0, 0, 1000, 5000},
      {3000, 700, 0, 1000, 700},    {3000, 0, 900, 1000, 900},
      {5000, 700, 900, 1000, 2600}, {int64_t(1) << 40, 0, 0, 1, (int64_t(1) << 40) - 4},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.counted,
              ConvolutionParameterARM::racedBytes(c.workspace, c.converted, c.kept, c.layer))
        << c.workspace << " " << c.converted << " " << c.kept << " " << c.layer;
}

// On four threads a convolution whose fork-join steps hold too little work
// runs on the calling thread alone (the depthwise routine splits all
// channels at once, the others one group at a time); the bits match one
// thread either way. The timing modes also race the calling thread alone.
TEST(ConvolutionChoice, SmallConvolutionsRunOnTheCallingThread) {
  struct Row {
    int channels, side, kernel, group, preset;
    bool alone;
  };
  const Row rows[] = {
      {4, 8, 3, 1, 4, true},     // 9K multiply-adds
      {32, 32, 3, 1, 4, false},  // 9.4M
      {32, 32, 3, 1, 3, false},
      {32, 64, 3, 32, 4, true},  // 37K per group
      {32, 64, 3, 32, 3, false}, // depthwise: 1.2M at once
      {64, 12, 3, 64, 3, false}, // depthwise: 83K at once, counted four times
      {32, 8, 3, 32, 3, false},  // depthwise: 18K at once, counted four times
      {16, 8, 3, 16, 3, true},   // depthwise: 9K at once, counted four times
  };
  for (const Row& r : rows) {
    std::ostringstream text;
    text << "input: \"data\" input_dim: 1 input_dim: " << r.channels << " input_dim: " << r.side
         << " input_dim: " << r.side << "\nlayer { name: \"c\" type: \"Convolution\" bottom: \"data\" "
         << "top: \"out\" convolution_param { num_output: " << r.channels << " kernel_size: "
         << r.kernel << " pad: 1 group: " << r.group << " } }\n";
    const size_t count = size_t(r.kernel) * r.kernel * r.channels / r.group * r.channels;
    const WeightMap weights{{"c", mvr_test::seededValues(count + r.channels, 5, 0.2f)}};
    const std::vector<float> x = mvr_test::seededValues(size_t(r.channels) * r.side * r.side, 6);
    std::vector<float> outputs[2];
    for (int threads : {1, 4}) {
      ModelSettings s;
      s.preset = r.preset;
      s.threads = threads;
      auto model = mvr_test::loadTextModel(text.str(), weights, s);
      ASSERT_NE(nullptr, model);
      ConvolutionParameterARM* p = conv(*model);
      ASSERT_EQ(r.preset, p->algorithm());
      EXPECT_EQ(threads == 1 || r.alone ? 1 : threads, p->runContext()->threads)
          << r.channels << "x" << r.side << " group " << r.group << " id " << r.preset;
      EXPECT_EQ(p->runContext(), p->contextFor(r.preset));
      outputs[threads == 4] = mvr_test::runOnce(*model, {{"data", x}}, "out");
      ASSERT_FALSE(outputs[threads == 4].empty());
    }
    EXPECT_TRUE(mvr_test::sameBits(outputs[0], outputs[1])) << r.channels << "x" << r.side;
    // Timed on four threads: each algorithm raced on the pool and alone;
    // the winner's way is kept and gives the same bits.
    ModelSettings timed;
    timed.mode = 4;
    timed.threads = 4;
    auto model = mvr_test::loadTextModel(text.str(), weights, timed);
    ASSERT_NE(nullptr, model);
    ConvolutionParameterARM* p = conv(*model);
    const int ran = p->runContext()->threads;
    EXPECT_TRUE(ran == 1 || (ran == 4 && p->runContext() == p->contextFor(p->algorithm()))) << ran;
    const std::vector<float> got = mvr_test::runOnce(*model, {{"data", x}}, "out");
    ASSERT_FALSE(got.empty());
    if (p->algorithm() == r.preset) {
      EXPECT_TRUE(mvr_test::sameBits(outputs[0], got));
    }
  }
}

// A depthwise layer is not raced against the products and tile transforms
// (whose sums differ from the depthwise routine's): both timing modes run
// the routine on it, on one thread and on a pool, with its bits.
TEST(ConvolutionChoice, DepthwiseLayersRunTheirRoutineUnderTiming) {
  for (const int kernel : {3, 5}) {
    std::ostringstream text;
    text << "input: \"data\" input_dim: 1 input_dim: 16 input_dim: 24 input_dim: 24\n"
         << "layer { name: \"c\" type: \"Convolution\" bottom: \"data\" top: \"out\" "
         << "convolution_param { num_output: 16 kernel_size: " << kernel << " pad: " << kernel / 2
         << " group: 16 } }\n";
    const WeightMap weights{{"c", mvr_test::seededValues(size_t(kernel) * kernel * 16 + 16, 7, 0.2f)}};
    const std::vector<float> x = mvr_test::seededValues(16 * 24 * 24, 8);
    ModelSettings preset;
    preset.preset = 3;
    auto reference = mvr_test::loadTextModel(text.str(), weights, preset);
    ASSERT_NE(nullptr, reference);
    const std::vector<float> want = mvr_test::runOnce(*reference, {{"data", x}}, "out");
    for (const int mode : {2, 4}) {
      for (const int threads : {1, 4}) {
        ModelSettings s;
        s.mode = mode;
        s.threads = threads;
        auto model = mvr_test::loadTextModel(text.str(), weights, s);
        ASSERT_NE(nullptr, model);
        EXPECT_EQ(3, conv(*model)->algorithm()) << kernel << " mode " << mode << " threads " << threads;
        EXPECT_TRUE(mvr_test::sameBits(want, mvr_test::runOnce(*model, {{"data", x}}, "out")));
      }
    }
  }
}

// A layer left on the calling thread at the model's shapes takes the pool
// when the net is reshaped to more than twice its work (a detector's larger
// scale) and the pool reads the weights as converted, and goes back at the
// model's shapes; a layer whose four-thread weights are laid out otherwise
// stays. The bits are one thread's at every shape.
TEST(ConvolutionChoice, ALayerLeftAloneTakesThePoolAtLargerShapes) {
  struct Row {
    int channels, group, preset;
    size_t side, large;  // the model's side, and one of more than twice the work
    bool pooled;         // at the large side
  };
  const Row rows[] = {
      {16, 1, 4, 8, 64, true},    // 1x1, 16K multiply-adds at 8 x 8
      {128, 1, 4, 1, 16, false},  // 1x1 wide enough for a channel split: other weights
      {16, 16, 3, 8, 64, true},   // depthwise 3x3
  };
  for (const Row& r : rows) {
    std::ostringstream text;
    const int kernel = r.group > 1 ? 3 : 1;
    text << "input: \"data\" input_dim: 1 input_dim: " << r.channels << " input_dim: " << r.side
         << " input_dim: " << r.side << "\nlayer { name: \"c\" type: \"Convolution\" bottom: \"data\" "
         << "top: \"out\" convolution_param { num_output: " << r.channels << " kernel_size: " << kernel
         << " pad: " << kernel / 2 << " group: " << r.group << " } }\n";
    const size_t count = size_t(kernel) * kernel * r.channels / r.group * r.channels;
    const WeightMap weights{{"c", mvr_test::seededValues(count + r.channels, 7, 0.2f)}};
    std::unique_ptr<NetModel> models[2];
    Net nets[2];
    for (int i = 0; i < 2; ++i) {
      ModelSettings s;
      s.preset = r.preset;
      s.threads = i == 0 ? 1 : 4;
      models[i] = mvr_test::loadTextModel(text.str(), weights, s);
      ASSERT_NE(nullptr, models[i]);
      ASSERT_TRUE(nets[i].init(*models[i]));
    }
    const ConvolutionParameterARM* p = conv(*models[1]);
    ASSERT_EQ(1, p->runContext()->threads) << r.channels;
    const auto* layer = dynamic_cast<const ConvolutionARM*>(nets[1].impl()->subnets[0]->layers[0]);
    ASSERT_NE(nullptr, layer);
    for (size_t side : {r.side, r.large, r.side}) {
      const std::vector<float> x = mvr_test::seededValues(size_t(r.channels) * side * side, 8);
      std::vector<float> outs[2];
      for (int i = 0; i < 2; ++i) {
        nets[i].getTensorByName("data")->reshape(side, side, r.channels, 1);
        ASSERT_TRUE(nets[i].prepare()) << side;
        nets[i].getTensorByName("data")->setFloatMemoryData(x.data());
        nets[i].forward();
        NamedTensor* out = nets[i].getTensorByName("out");
        outs[i].resize(out->elementCount());
        out->getFloatMemoryData(outs[i].data());
      }
      ASSERT_NE(nullptr, layer->runOn);
      EXPECT_EQ(side == r.large && r.pooled ? 4 : 1, layer->runOn->threads) << r.channels << " at " << side;
      EXPECT_TRUE(mvr_test::sameBits(outs[0], outs[1])) << r.channels << " at " << side;
    }
  }
}

// The timing race weighs each way's memory with that way's own workspace:
// on a four-thread model the calling thread alone needs what a one-thread
// model needs (so the pool's larger workspace never keeps an algorithm out
// of the race on the calling thread), and a split never needs less.
TEST(ConvolutionChoice, EachWayIsWeighedWithItsOwnWorkspace) {
  const std::string text = squareConvNet(32, 32);
  const WeightMap weights = squareConvWeights(32, 8);
  ModelSettings s;
  s.preset = 4;
  auto one = mvr_test::loadTextModel(text, weights, s);
  s.threads = 4;
  auto four = mvr_test::loadTextModel(text, weights, s);
  ASSERT_NE(nullptr, one);
  ASSERT_NE(nullptr, four);
  const mvr_kernel_context alone{1, nullptr, nullptr};
  ConvolutionParameterARM* p = conv(*four);
  for (int a : kConvAlgorithms) {
    const auto want = conv(*one)->queryAlgorithm(a);
    const auto single = p->queryAlgorithmOn(&alone, a);
    const auto split = p->queryAlgorithmOn(p->contextFor(a), a);
    ASSERT_EQ(want.accepted, single.accepted) << a;
    EXPECT_EQ(want.workspaceBytes, single.workspaceBytes) << a;
    EXPECT_EQ(want.convertedBytes, single.convertedBytes) << a;
    if (split.accepted) {
      EXPECT_GE(split.workspaceBytes, single.workspaceBytes) << a;
    }
  }
}

// The first forwards of a net alternate the two ways after a warm-up run on
// the first; the way with the smaller median stays, ties keep the first.
TEST(ConvolutionChoice, WaysSettleOnTheSmallerMedian) {
  const mvr_kernel_context pool{4, nullptr, nullptr}, alone{1, nullptr, nullptr};
  mvr_tensor_desc out{};
  out.dims[0] = 12;
  out.dims[1] = 12;
  out.dims[2] = 128;
  out.dims[3] = 1;
  struct Row {
    double first[WaySettle::kRuns], second[WaySettle::kRuns];
    int kept;  // 0 the first way, 1 the second
  };
  const Row rows[] = {
      {{11, 12, 90, 11, 13}, {15, 27, 16, 18, 1}, 0},  // one slow run each way moves no median
      {{30, 29, 31, 28, 30}, {20, 90, 21, 22, 19}, 1},
      {{5, 5, 5, 5, 5}, {5, 5, 5, 5, 5}, 0},
  };
  for (const Row& r : rows) {
    WaySettle settle(&pool, &alone, out);
    EXPECT_TRUE(settle.holds(&pool) && settle.holds(&alone));
    EXPECT_TRUE(settle.fits(out));
    EXPECT_EQ(&pool, settle.way());
    settle.record(1000);  // the warm-up, not counted
    for (int i = 0; i < WaySettle::kRuns; ++i) {
      ASSERT_TRUE(settle.open());
      EXPECT_EQ(&alone, settle.way());
      settle.record(r.second[i]);
      ASSERT_TRUE(settle.open());
      EXPECT_EQ(&pool, settle.way());
      settle.record(r.first[i]);
    }
    EXPECT_FALSE(settle.open());
    const mvr_kernel_context* kept = r.kept == 0 ? &pool : &alone;
    EXPECT_EQ(kept, settle.way());
    settle.record(0);  // settled: later forwards change nothing
    EXPECT_EQ(kept, settle.way());
  }
  mvr_tensor_desc other = out;
  other.dims[0] = 24;
  EXPECT_FALSE(WaySettle(&pool, &alone, out).fits(other));
}

// A four-thread net whose convolutions may settle runs each on both ways in
// its first forwards and then keeps one. Every forward gives one thread's
// bits, and the layer's workspace holds the larger way's (the address
// checker sees any run past it).
TEST(ConvolutionChoice, SettlingBetweenTheWaysKeepsTheBits) {
  struct Row {
    int channels, side, kernel, group, preset;
  };
  const Row rows[] = {
      {64, 12, 3, 64, 3},  // depthwise
      {16, 24, 3, 1, 4},   // packed product on the pool, tried alone
      {4, 16, 3, 1, 4},    // left alone, tried on the pool's larger workspace
      {32, 24, 1, 1, 4},   // 1x1
  };
  for (const Row& r : rows) {
    std::ostringstream text;
    text << "input: \"data\" input_dim: 1 input_dim: " << r.channels << " input_dim: " << r.side
         << " input_dim: " << r.side
         << "\nlayer { name: \"c\" type: \"Convolution\" bottom: \"data\" "
         << "top: \"out\" convolution_param { num_output: " << r.channels
         << " kernel_size: " << r.kernel << " pad: " << r.kernel / 2 << " group: " << r.group
         << " } }\n";
    const size_t count = size_t(r.kernel) * r.kernel * r.channels / r.group * r.channels;
    const WeightMap weights{{"c", mvr_test::seededValues(count + r.channels, 9, 0.2f)}};
    const std::vector<float> x = mvr_test::seededValues(size_t(r.channels) * r.side * r.side, 10);
    ModelSettings one;
    one.preset = r.preset;
    auto reference = mvr_test::loadTextModel(text.str(), weights, one);
    ASSERT_NE(nullptr, reference);
    const std::vector<float> expected = mvr_test::runOnce(*reference, {{"data", x}}, "out");
    ASSERT_FALSE(expected.empty());

    ModelSettings four = one;
    four.threads = 4;
    auto model = mvr_test::loadTextModel(text.str(), weights, four);
    ASSERT_NE(nullptr, model);
    ConvolutionParameterARM* p = conv(*model);
    ASSERT_EQ(r.preset, p->algorithm());
    EXPECT_FALSE(p->settlesWays());  // a preset runs no race
    p->setSettlesWays(true);
    const int other = p->runContext()->threads == 4 ? 1 : 4;
    const bool serves = mvr_conv2d_weights_serve_threads(p->kernelParam, &p->weights.desc, r.preset,
                                                         p->runContext()->threads, other) != 0;
    Net net;
    ASSERT_TRUE(net.init(*model));
    ASSERT_TRUE(net.prepare());
    const auto* layer = dynamic_cast<const ConvolutionARM*>(net.impl()->subnets[0]->layers[0]);
    const Executor* executor = net.impl()->subnets[0]->executors[0];
    ASSERT_NE(nullptr, layer);
    EXPECT_EQ(serves, executor->settling()) << r.channels << "x" << r.side;
    for (int f = 0; f < 2 * WaySettle::kRuns + 2; ++f) {
      net.getTensorByName("data")->setFloatMemoryData(x.data());
      net.forward();
      std::vector<float> got(expected.size());
      net.getTensorByName("out")->getFloatMemoryData(got.data());
      EXPECT_TRUE(mvr_test::sameBits(expected, got))
          << r.channels << "x" << r.side << " forward " << f;
    }
    EXPECT_FALSE(executor->settling());
    ASSERT_NE(nullptr, layer->runningOn());
    const int kept = layer->runningOn()->threads;
    EXPECT_TRUE(kept == 1 || kept == 4) << kept;
  }
}

TEST(ConvolutionChoice, InnerProductPacksAndReleases) {
  const char* text = R"(input: "data" input_dim: 2 input_dim: 3 input_dim: 2 input_dim: 2
      layer { name: "f" type: "InnerProduct" bottom: "data" top: "out" inner_product_param { num_output: 5 } })";
  for (int release : {1, 0}) {
    ModelSettings s;
    s.release = release;
    auto model = mvr_test::loadTextModel(text, {{"f", mvr_test::seededValues(12 * 5 + 5, 3)}}, s);
    ASSERT_NE(nullptr, model);
    auto* p = dynamic_cast<FCParameterX86_ARM*>(model->findLayerParameter("f"));
    EXPECT_NE(nullptr, p->packedWeights);
    EXPECT_EQ(release == 0, p->weights.getMemory()->data() != nullptr);
  }
  // 8-bit weights cannot be packed: the loaded ones stay, the bias is int32.
  ModelSettings q;
  q.type = UINT8;
  auto model = mvr_test::loadTextModel(text, {{"f", mvr_test::seededValues(12 * 5 + 5, 3)}}, q);
  ASSERT_NE(nullptr, model);
  auto* p = dynamic_cast<FCParameterX86_ARM*>(model->findLayerParameter("f"));
  EXPECT_EQ(nullptr, p->packedWeights);
  EXPECT_NE(nullptr, p->weights.getMemory()->data());
  EXPECT_EQ(kInt32Type, p->bias.dataType());
}

TEST(ConvolutionChoice, AlgorithmStringRoundTrip) {
  const std::string text = convNet(3) +
                           R"(layer { name: "r" type: "ReflectionPadConvolution" bottom: "out" top: "r1"
                                      convolution_param { num_output: 4 kernel_size: 3 pad: 1 } }
                              layer { name: "c2" type: "Convolution" bottom: "r1" top: "o2"
                                      convolution_param { num_output: 4 kernel_size: 1 } }
                              layer { name: "f" type: "InnerProduct" bottom: "o2" top: "o3"
                                      inner_product_param { num_output: 2 } })";
  WeightMap weights = convWeights(3);
  weights["r"] = weights["c"];
  weights["c2"] = mvr_test::seededValues(16 + 4, 4);
  weights["f"] = mvr_test::seededValues(256 * 2 + 2, 5);
  ModelSettings s;
  s.mode = 8;
  auto first = mvr_test::loadTextModel(text, weights, s);
  ASSERT_NE(nullptr, first);
  const std::string chosen = first->getAlgorithmString();
  ASSERT_EQ(6u, chosen.size());  // the reflection-padded layer is not numbered
  EXPECT_EQ(std::string("\x07\x09\x00\x10", 4), chosen.substr(0, 4));
  EXPECT_EQ(conv(*first, "c")->algorithm(), static_cast<signed char>(chosen[4]));
  EXPECT_EQ(conv(*first, "c2")->algorithm(), static_cast<signed char>(chosen[5]));

  // Given back, the recorded algorithms are taken without a new choice,
  // even where the mode would choose another.
  ModelSettings again;
  again.mode = 8;
  again.algorithmString = std::string("\x07\x09\x00\x10\x02\x04", 6);
  auto second = mvr_test::loadTextModel(text, weights, again);
  ASSERT_NE(nullptr, second);
  EXPECT_EQ(2, conv(*second, "c")->algorithm());
  EXPECT_EQ(4, conv(*second, "c2")->algorithm());
  EXPECT_EQ(again.algorithmString, second->getAlgorithmString());
  EXPECT_EQ("-1", ConvolutionParameterARM().algorithmText());
}

// With no runnable algorithm the kernel would return having written nothing:
// the forward refuses instead.
TEST(ConvolutionChoice, ForwardRefusesWithoutARunnableAlgorithm) {
  struct Row {
    const char* name;
    std::string text;
    int type;
  };
  const Row rows[] = {
      {"reflection_padded_5x5", convNet(5, "ReflectionPadConvolution"), FLOAT32},
      {"half_precision", convNet(3), FLOAT16},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ModelSettings s;
    s.mode = 8;
    s.type = r.type;
    const int kernel = r.text.find("kernel_size: 5") != std::string::npos ? 5 : 3;
    auto model = mvr_test::loadTextModel(r.text, convWeights(kernel), s);
    ASSERT_NE(nullptr, model);
    ConvolutionParameterARM* p = conv(*model);
    EXPECT_EQ(-1, p->algorithm());
    EXPECT_EQ(nullptr, p->convertedWeights());
    EXPECT_EQ(0u, p->workspaceSize());
    Net net;
    ASSERT_TRUE(net.init(*model));
    ASSERT_TRUE(net.prepare());  // a refusal at check is not fatal there
    testing::internal::CaptureStderr();
    try {
      net.forward();
      ADD_FAILURE() << "ran";
    } catch (const check_error& e) {
      EXPECT_EQ(MVR_NOT_SUPPORTED, e.status());
    }
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("mvr check failed, 1"));
  }
}

TEST(QuantisedWeights, BiasScaledRoundedAndSaturated) {
  auto setUp = [](Tensor& w, Tensor& b, mvr_test::TestMemory* mw, mvr_test::TestMemory* mb) {
    w.setShape(UINT8, 2);
    w.setMemory(mw, MT_OwnsMemory);
    w.allocMemory();
    w.setQuantParam(0, 0.5f, 0.0f, 127.5f);
    b.setShape(kInt32Type, 4);
    b.setMemory(mb, MT_OwnsMemory);
    b.allocMemory();
  };
  Tensor w, b;
  setUp(w, b, new mvr_test::TestMemory(), new mvr_test::TestMemory());
  // bias / 0.5 / 2: 2.5 -> 3, -2.5 -> -3 (halves away from zero), then saturated.
  const float values[] = {1.0f, 2.0f, 2.5f, -2.5f, 1e12f, -1e12f};
  setQuantisedWeights(w, b, true, values, 2.0f, "test");
  int32_t bias[4] = {};
  b.getMemoryData(bias);
  EXPECT_EQ(3, bias[0]);
  EXPECT_EQ(-3, bias[1]);
  EXPECT_EQ(INT_MAX, bias[2]);
  EXPECT_EQ(INT_MIN, bias[3]);
  uint8_t codes[2] = {};
  w.getMemoryData(codes);
  EXPECT_EQ(2, codes[0]);
  EXPECT_EQ(4, codes[1]);

  for (float inputScale : {0.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
    testing::internal::CaptureStderr();
    EXPECT_THROW(setQuantisedWeights(w, b, true, values, inputScale, "test"), check_error);
    testing::internal::GetCapturedStderr();
  }
  // The same for a weight scale that cannot divide.
  for (float weightScale : {0.0f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()}) {
    w.desc.quant.scale = weightScale;
    testing::internal::CaptureStderr();
    EXPECT_THROW(setQuantisedWeights(w, b, true, values, 2.0f, "test"), check_error) << weightScale;
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("Cannot scale the bias")) << weightScale;
  }
  // Without a bias term nothing is divided.
  setQuantisedWeights(w, b, false, values, 0.0f, "test");
  b.getMemoryData(bias);
  EXPECT_EQ(0, bias[0]);
}

}  // namespace
}  // namespace mvrwrapper
}  // namespace hpc
