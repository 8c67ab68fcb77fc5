// The activated forwards: the packed product's row form, the depthwise form
// on any thread count, the 1x1 products on one thread and the stride-1 one
// on a pool where it runs the direct product write each output as a ReLU or
// a ReLU6 layer would write it; every other layer and id refuses the flags.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "conv2d_test_util.h"
#include "conv2d_gemm_1x1.h"
#include "mvr_conv2d.h"
#include "mvr_conv2d_internal.h"

using conv_test::Layer;

namespace {

// v where v is a NaN or above 0, else +0.
float rectified(float v) { return std::isnan(v) || v > 0.0f ? v : 0.0f; }
// The same, at most 6, with the default +NaN for a NaN of either sign (the
// ReLU6 layer's 4-float minimum writes that one).
float rectified6(float v) { return std::isnan(v) ? std::nanf("") : std::fmin(rectified(v), 6.0f); }

// Bits, so that -0 against +0 counts.
bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Compares each output of the activated forward with the plain forward's
// after the activation, bit for bit; counts the plain outputs that are NaNs
// (of each sign) and beyond each bound.
struct Seen {
  int nans = 0, negative_nans = 0, negatives = 0, above6 = 0;
};
void expect_activated(const std::vector<float>& plain, const std::vector<float>& act, uint8_t flag,
                      Seen* seen) {
  ASSERT_EQ(act.size(), plain.size());
  for (size_t i = 0; i < plain.size(); ++i) {
    const float v = plain[i];
    seen->nans += std::isnan(v);
    seen->negative_nans += std::isnan(v) && std::signbit(v);
    seen->negatives += v < 0.0f;
    seen->above6 += v > 6.0f;
    const float want = flag == MVR_CONV2D_RECTIFY ? rectified(v) : rectified6(v);
    ASSERT_TRUE(same_bits(act[i], want)) << "at " << i << ": " << act[i] << " from " << v;
  }
}

// Inputs spread over -8 .. 8 (so that both bounds of the ReLU6 are met) with
// the special values in channels 1 to 3 (those a layer has) at pixels its
// stride reads: +NaN, -NaN, +inf and -inf, -0. An infinity times weights of
// both signs gives the outputs inf - inf: the -NaN of x86.
std::vector<float> special_input(const Layer& l, uint32_t seed) {
  auto in = conv_test::random_floats(l.input_size(), seed);
  for (float& v : in) v *= 8.0f;
  const size_t plane = size_t(l.H) * l.W;
  const float specials[][2] = {{std::nanf(""), -std::nanf("")}, {INFINITY, -INFINITY}, {-0.0f, -0.0f}};
  for (int c = 1; c < l.C_in && c < 4; ++c) {
    in[c * plane] = specials[c - 1][0];  // pixel 0: read at stride 2 too
    in[c * plane + 4 * size_t(l.W) + 2] = specials[c - 1][1];  // pixel (4, 2)
  }
  return in;
}

// The detector's first layer (6x6 stride 2 over one channel, 24 outputs),
// the hand network's (3x3 stride 2 over three, grown to 4x4 by a zero row
// and column as the converter grows it), a classifier's first (7x7 stride 2 over three) and a 4x4: on one,
// three and four threads, the outputs written as a ReLU or a ReLU6 are the
// plain forward's after it, bit for bit: negatives and -0 become +0, values
// past 6 become 6, NaNs of either sign stay (a NaN input spreads to the
// outputs that read it).
TEST(Conv2dRectify, RowFormWritesTheActivationOfThePlainForward) {
  // N, C_in, H, W, C_out, K_h, K_w, S_h, S_w, P_h, P_w, D_h, D_w, G
  const Layer layers[] = {
      {1, 1, 40, 64, 24, 6, 6, 2, 2, 2, 2, 1, 1, 1},
      {1, 3, 224, 224, 24, 4, 4, 2, 2, 1, 1, 1, 1, 1},
      {1, 3, 30, 27, 16, 7, 7, 2, 2, 3, 3, 1, 1, 1},
      {1, 2, 17, 49, 7, 4, 4, 1, 1, 2, 2, 1, 1, 1},
  };
  for (const Layer& l : layers) {
    auto in = special_input(l, 41);
    in[l.input_size() / 2] = std::nanf("");
    auto w = conv_test::random_floats(l.weight_size(), 42);
    if (l.K_h == 4)  // taps the row form leaves out unless an input is not finite
      for (size_t k = 0; k < w.size(); ++k)
        if (k % 4 == 0 || k / 4 % 4 == 0) w[k] = 0.0f;
    const std::vector<float> bias = conv_test::random_floats(size_t(l.C_out), 43);
    for (const int T : {1, 3, 4}) {
      const conv_test::RunResult plain = conv_test::run(l, 4, T, in, w, bias.data());
      ASSERT_EQ(plain.forward, 0);
      Seen seen;
      for (const uint8_t flag : {uint8_t{MVR_CONV2D_RECTIFY}, uint8_t{MVR_CONV2D_RECTIFY6}}) {
        SCOPED_TRACE(l.name() + " T" + std::to_string(T) + " flag " + std::to_string(flag));
        const conv_test::RunResult act = conv_test::run(l, 4, T, in, w, bias.data(), flag);
        ASSERT_EQ(act.check, 0);
        ASSERT_EQ(act.forward, 0);
        EXPECT_EQ(act.workspace, plain.workspace);
        expect_activated(plain.output, act.output, flag, &seen);
      }
      EXPECT_GT(seen.nans, 0);
      EXPECT_GT(seen.negatives, 0);
      EXPECT_GT(seen.above6, 0);
      if (l.C_in >= 3) {
        EXPECT_GT(seen.negative_nans, 0);
      }
    }
  }
}

// Depthwise layers (packed and planar walks, 3x3 to 6x6) on one and three
// threads, and 1x1 layers on one (the direct product, the packed walk past
// 144 outputs, stride 2) and, at stride 1, on three and four (the pool's
// pixel and channel ranges of the direct product, the layers it leaves to
// the calling thread, the hand network's 1x1 layers): either flag writes
// the plain forward's outputs as the activation would, bit for bit, NaNs
// of either sign kept.
TEST(Conv2dRectify, DepthwiseAndOneByOneWriteTheActivationOfThePlainForward) {
  const struct {
    Layer l;
    bool pool;  // also on three and four threads
  } cases[] = {
      // N, C_in, H, W, C_out, K_h, K_w, S_h, S_w, P_h, P_w, D_h, D_w, G
      {{1, 9, 7, 7, 9, 5, 5, 1, 1, 2, 2, 1, 1, 9}, true},
      {{1, 6, 14, 30, 6, 3, 3, 1, 1, 1, 1, 1, 1, 6}, true},
      {{1, 5, 28, 40, 5, 6, 6, 2, 2, 2, 2, 1, 1, 5}, true},
      {{1, 7, 9, 9, 7, 4, 4, 2, 2, 1, 1, 1, 1, 7}, true},
      {{1, 24, 9, 13, 16, 1, 1, 1, 1, 0, 0, 1, 1, 1}, true},
      {{1, 32, 16, 32, 30, 1, 1, 1, 1, 0, 0, 1, 1, 1}, true},  // runs of four steps
      {{1, 12, 6, 7, 160, 1, 1, 1, 1, 0, 0, 1, 1, 1}, true},
      {{1, 10, 9, 12, 20, 1, 1, 2, 2, 0, 0, 1, 1, 1}, false},
      // The hand network's expansions: 16 x 56 x 56 -> 96 (pixel ranges),
      // 64 x 14 x 14 -> 384 and 112 x 7 x 7 -> 672 (channel ranges).
      {{1, 16, 56, 56, 96, 1, 1, 1, 1, 0, 0, 1, 1, 1}, true},
      {{1, 64, 14, 14, 384, 1, 1, 1, 1, 0, 0, 1, 1, 1}, true},
      {{1, 112, 7, 7, 672, 1, 1, 1, 1, 0, 0, 1, 1, 1}, true},
  };
  for (const auto& c : cases) {
    const auto in = special_input(c.l, 61);
    const auto w = conv_test::random_floats(c.l.weight_size(), 62);
    const auto bias = conv_test::random_floats(size_t(c.l.C_out), 63);
    const int id = c.l.G > 1 ? 3 : 4;
    for (const int T : {1, 3, 4}) {
      if (T > 1 && !c.pool) continue;
      const conv_test::RunResult plain = conv_test::run(c.l, id, T, in, w, bias.data());
      ASSERT_EQ(plain.forward, 0);
      Seen seen;
      for (const uint8_t flag : {uint8_t{MVR_CONV2D_RECTIFY}, uint8_t{MVR_CONV2D_RECTIFY6}}) {
        SCOPED_TRACE(c.l.name() + " T" + std::to_string(T) + " flag " + std::to_string(flag));
        const conv_test::RunResult act = conv_test::run(c.l, id, T, in, w, bias.data(), flag);
        ASSERT_EQ(act.check, 0);
        ASSERT_EQ(act.forward, 0);
        expect_activated(plain.output, act.output, flag, &seen);
      }
      EXPECT_GT(seen.nans, 0);
      EXPECT_GT(seen.above6, 0);
      if (c.l.G == 1) {
        EXPECT_GT(seen.negative_nans, 0);
      }
    }
  }
}

// Layers no activated form runs (a 1x1 product the pool splits as the
// packed walk or at stride 2, more than one panel of output channels, an
// output of floats not in whole quads, whose last ones the activation layer
// writes one at a time) and every other id answer 1 to the flags, at check
// and at forward, and leave the output as it was; so do both flags at once.
TEST(Conv2dRectify, OtherFormsRefuseTheFlag) {
  const struct {
    Layer l;
    int id, T;
    uint8_t flag;
  } cases[] = {
      {{1, 256, 28, 28, 256, 1, 1, 1, 1, 0, 0, 1, 1, 1}, 4, 4, MVR_CONV2D_RECTIFY},  // channel split
      {{1, 16, 64, 64, 160, 1, 1, 1, 1, 0, 0, 1, 1, 1}, 4, 4, MVR_CONV2D_RECTIFY6}, // pixel blocks
      {{1, 8, 24, 20, 12, 1, 1, 2, 2, 0, 0, 1, 1, 1}, 4, 3, MVR_CONV2D_RECTIFY},    // 1x1 stride 2
      {{1, 8, 24, 20, 12, 1, 1, 2, 2, 0, 0, 1, 1, 1}, 4, 2, MVR_CONV2D_RECTIFY6},   // on two threads
      {{1, 8, 3, 3, 7, 1, 1, 1, 1, 0, 0, 1, 1, 1}, 4, 1, MVR_CONV2D_RECTIFY},       // 63 floats
      {{1, 2, 17, 50, 7, 4, 4, 1, 1, 2, 2, 1, 1, 1}, 4, 1, MVR_CONV2D_RECTIFY},     // 6426 floats
      {{1, 3, 6, 7, 145, 3, 3, 1, 1, 1, 1, 1, 1, 1}, 4, 1, MVR_CONV2D_RECTIFY},  // two panels
      {{1, 3, 6, 7, 150, 4, 4, 1, 1, 1, 1, 1, 1, 1}, 4, 1, MVR_CONV2D_RECTIFY},  // general, packed tiles
      {{1, 64, 5, 6, 64, 1, 2, 1, 1, 0, 0, 1, 1, 1}, 4, 2, MVR_CONV2D_RECTIFY},  // general, channel split
      {{1, 4, 12, 12, 8, 3, 3, 1, 1, 1, 1, 1, 1, 1}, 3, 1, MVR_CONV2D_RECTIFY},  // direct
      {{1, 4, 12, 12, 8, 3, 3, 1, 1, 1, 1, 1, 1, 1}, 2, 1, MVR_CONV2D_RECTIFY6}, // unfolding
      {{1, 4, 12, 12, 8, 3, 3, 1, 1, 1, 1, 1, 1, 1}, 6, 1, MVR_CONV2D_RECTIFY},  // tiles
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.l.name() + " id " + std::to_string(c.id));
    const auto in = conv_test::random_floats(c.l.input_size(), 51);
    const auto w = conv_test::random_floats(c.l.weight_size(), 52);
    const auto bias = conv_test::random_floats(size_t(c.l.C_out), 53);
    EXPECT_EQ(conv_test::run(c.l, c.id, c.T, in, w, bias.data()).forward, 0);
    EXPECT_EQ(conv_test::run(c.l, c.id, c.T, in, w, bias.data(), c.flag).check, 1);
    // The forward refuses as well, whatever the check said.
    conv_test::Descs d = conv_test::make_descs(c.l);
    d.param.conv_flag = c.flag;
    std::vector<float> out(c.l.output_size(), 7.0f), workspace(1 << 16), converted(1 << 16);
    EXPECT_EQ(mvr_conv2d_forward(conv_test::context(c.T), &d.input, in.data(), &d.weights, w.data(),
                                 nullptr, bias.data(), &d.param, c.id, workspace.data(),
                                 converted.data(), &d.output, out.data()),
              1);
    for (float v : out) ASSERT_EQ(v, 7.0f);
  }
  // The pool's own entry refuses an activation where it would split the
  // packed walk (pixel blocks), before it reads anything.
  {
    const Layer l{1, 16, 64, 64, 160, 1, 1, 1, 1, 0, 0, 1, 1, 1};
    const mvr_kernel_context* ctx = conv_test::context(4);
    ASSERT_FALSE(conv2d::pool_activates(4, l.H, l.W, l.C_in, l.C_out));
    std::vector<float> x(l.input_size()), w(size_t(l.C_in) * l.C_out), b(size_t(l.C_out));
    std::vector<float> out(l.output_size(), 7.0f), workspace(1 << 20);
    EXPECT_EQ(mvr_conv2d_gemm1x1s1_forward_pool(ctx->dynamic_pool, ctx->static_pool, x.data(), l.H, l.W,
                                                l.C_in, w.data(), b.data(), l.C_out, 2, workspace.data(),
                                                out.data()),
              MVR_NOT_SUPPORTED);
    for (float v : out) ASSERT_EQ(v, 7.0f);
  }
  // Both flags at once describe no layer.
  const Layer dw{1, 6, 14, 30, 6, 3, 3, 1, 1, 1, 1, 1, 1, 6};
  const auto in = conv_test::random_floats(dw.input_size(), 54);
  const auto w = conv_test::random_floats(dw.weight_size(), 55);
  const auto bias = conv_test::random_floats(size_t(dw.C_out), 56);
  EXPECT_EQ(conv_test::run(dw, 3, 1, in, w, bias.data(), MVR_CONV2D_RECTIFY | MVR_CONV2D_RECTIFY6).check, 7);
}

}  // namespace
