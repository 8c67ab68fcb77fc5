// The activated forwards: the packed product's row form writes each output
// as a ReLU layer would write it; the depthwise form, on any thread count,
// and the 1x1 products on one thread write it as a ReLU or a ReLU6 would;
// every other layer and id refuses the flags.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "conv2d_test_util.h"
#include "mvr_conv2d.h"

using conv_test::Layer;

namespace {

// v where v is a NaN or above 0, else +0.
float rectified(float v) { return std::isnan(v) || v > 0.0f ? v : 0.0f; }
// The same, at most 6.
float rectified6(float v) { return std::isnan(v) ? v : std::fmin(rectified(v), 6.0f); }

// Bits, so that -0 against +0 counts.
bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The detector's first layer (6x6 stride 2 over one channel, 24 outputs),
// a classifier's first (7x7 stride 2 over three) and a 4x4: on one and
// three threads, rectified outputs are the plain forward's after a ReLU,
// bit for bit: negatives become +0, NaNs stay (a NaN input spreads to the
// outputs that read it).
TEST(Conv2dRectify, RowFormWritesTheReluOfThePlainForward) {
  // N, C_in, H, W, C_out, K_h, K_w, S_h, S_w, P_h, P_w, D_h, D_w, G
  const Layer layers[] = {
      {1, 1, 40, 64, 24, 6, 6, 2, 2, 2, 2, 1, 1, 1},
      {1, 3, 30, 27, 16, 7, 7, 2, 2, 3, 3, 1, 1, 1},
      {1, 2, 17, 50, 7, 4, 4, 1, 1, 2, 2, 1, 1, 1},
  };
  for (const Layer& l : layers) {
    auto in = conv_test::random_floats(l.input_size(), 41);
    in[l.input_size() / 2] = std::nanf("");
    const auto w = conv_test::random_floats(l.weight_size(), 42);
    const std::vector<float> bias = conv_test::random_floats(size_t(l.C_out), 43);
    for (const int T : {1, 3}) {
      SCOPED_TRACE(l.name() + " T" + std::to_string(T));
      const conv_test::RunResult plain = conv_test::run(l, 4, T, in, w, bias.data());
      const conv_test::RunResult relu =
          conv_test::run(l, 4, T, in, w, bias.data(), MVR_CONV2D_RECTIFY);
      ASSERT_EQ(plain.forward, 0);
      ASSERT_EQ(relu.check, 0);
      ASSERT_EQ(relu.forward, 0);
      EXPECT_EQ(relu.workspace, plain.workspace);
      int nans = 0, negatives = 0;
      for (size_t i = 0; i < plain.output.size(); ++i) {
        nans += std::isnan(plain.output[i]);
        negatives += plain.output[i] < 0.0f;
        ASSERT_TRUE(same_bits(relu.output[i], rectified(plain.output[i])))
            << "at " << i << ": " << relu.output[i] << " from " << plain.output[i];
      }
      EXPECT_GT(nans, 0);
      EXPECT_GT(negatives, 0);
    }
  }
}

// Depthwise layers (packed and planar walks, 3x3 to 6x6) on one and three
// threads, and 1x1 layers on one (the direct product, the packed walk past
// 144 outputs, stride 2): either flag writes the plain forward's outputs as
// the activation would, bit for bit, NaNs kept. The outputs are spread over
// -8 .. 8 so that both bounds of the ReLU6 are met.
TEST(Conv2dRectify, DepthwiseAndOneByOneWriteTheActivationOfThePlainForward) {
  const struct {
    Layer l;
    bool pool;  // also on three threads
  } cases[] = {
      // N, C_in, H, W, C_out, K_h, K_w, S_h, S_w, P_h, P_w, D_h, D_w, G
      {{1, 9, 7, 7, 9, 5, 5, 1, 1, 2, 2, 1, 1, 9}, true},
      {{1, 6, 14, 30, 6, 3, 3, 1, 1, 1, 1, 1, 1, 6}, true},
      {{1, 5, 28, 40, 5, 6, 6, 2, 2, 2, 2, 1, 1, 5}, true},
      {{1, 7, 9, 9, 7, 4, 4, 2, 2, 1, 1, 1, 1, 7}, true},
      {{1, 24, 9, 13, 16, 1, 1, 1, 1, 0, 0, 1, 1, 1}, false},
      {{1, 32, 16, 32, 30, 1, 1, 1, 1, 0, 0, 1, 1, 1}, false},  // runs of four steps
      {{1, 12, 6, 7, 160, 1, 1, 1, 1, 0, 0, 1, 1, 1}, false},
      {{1, 10, 9, 12, 20, 1, 1, 2, 2, 0, 0, 1, 1, 1}, false},
  };
  for (const auto& c : cases) {
    auto in = conv_test::random_floats(c.l.input_size(), 61);
    for (float& v : in) v *= 8.0f;
    in[size_t(c.l.H) * c.l.W] = std::nanf("");  // pixel 0 of channel 1: read at stride 2 too
    if (c.l.G == 1) {  // infinities at pixels 2 and (4, 0) of channel 2: read at stride 2 too
      in[2 * size_t(c.l.H) * c.l.W + 2] = INFINITY;
      in[2 * size_t(c.l.H) * c.l.W + 4 * c.l.W] = -INFINITY;
    }
    const auto w = conv_test::random_floats(c.l.weight_size(), 62);
    const auto bias = conv_test::random_floats(size_t(c.l.C_out), 63);
    for (const int T : {1, 3}) {
      if (T > 1 && !c.pool) continue;
      const conv_test::RunResult plain = conv_test::run(c.l, c.l.G > 1 ? 3 : 4, T, in, w, bias.data());
      ASSERT_EQ(plain.forward, 0);
      for (const uint8_t flag : {uint8_t{MVR_CONV2D_RECTIFY}, uint8_t{MVR_CONV2D_RECTIFY6}}) {
        SCOPED_TRACE(c.l.name() + " T" + std::to_string(T) + " flag " + std::to_string(flag));
        const conv_test::RunResult act =
            conv_test::run(c.l, c.l.G > 1 ? 3 : 4, T, in, w, bias.data(), flag);
        ASSERT_EQ(act.check, 0);
        ASSERT_EQ(act.forward, 0);
        int nans = 0, above = 0;
        for (size_t i = 0; i < plain.output.size(); ++i) {
          const float v = plain.output[i];
          nans += std::isnan(v);
          above += v > 6.0f;
          const float want = flag == MVR_CONV2D_RECTIFY ? rectified(v) : rectified6(v);
          ASSERT_TRUE(same_bits(act.output[i], want)) << "at " << i << ": " << act.output[i] << " from " << v;
        }
        EXPECT_GT(nans, 0);
        EXPECT_GT(above, 0);
      }
    }
  }
}

// Layers no activated form runs (a 1x1 product on a pool, more than one
// panel of output channels) and every other id answer 1 to the flags, at
// check and at forward, and leave the output as it was; so do both flags
// at once, and the ReLU6 flag on the row form.
TEST(Conv2dRectify, OtherFormsRefuseTheFlag) {
  const struct {
    Layer l;
    int id, T;
    uint8_t flag;
  } cases[] = {
      {{1, 8, 6, 5, 12, 1, 1, 1, 1, 0, 0, 1, 1, 1}, 4, 3, MVR_CONV2D_RECTIFY},   // 1x1 on a pool
      {{1, 3, 6, 7, 145, 3, 3, 1, 1, 1, 1, 1, 1, 1}, 4, 1, MVR_CONV2D_RECTIFY},  // two panels
      {{1, 4, 12, 12, 8, 3, 3, 1, 1, 1, 1, 1, 1, 1}, 3, 1, MVR_CONV2D_RECTIFY},  // direct
      {{1, 4, 12, 12, 8, 3, 3, 1, 1, 1, 1, 1, 1, 1}, 2, 1, MVR_CONV2D_RECTIFY6}, // unfolding
      {{1, 4, 12, 12, 8, 3, 3, 1, 1, 1, 1, 1, 1, 1}, 6, 1, MVR_CONV2D_RECTIFY},  // tiles
      {{1, 1, 40, 64, 24, 6, 6, 2, 2, 2, 2, 1, 1, 1}, 4, 1, MVR_CONV2D_RECTIFY6}, // row form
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
  // Both flags at once describe no layer.
  const Layer dw{1, 6, 14, 30, 6, 3, 3, 1, 1, 1, 1, 1, 1, 6};
  const auto in = conv_test::random_floats(dw.input_size(), 54);
  const auto w = conv_test::random_floats(dw.weight_size(), 55);
  const auto bias = conv_test::random_floats(size_t(dw.C_out), 56);
  EXPECT_EQ(conv_test::run(dw, 3, 1, in, w, bias.data(), MVR_CONV2D_RECTIFY | MVR_CONV2D_RECTIFY6).check, 7);
}

}  // namespace
