// The rectified forward: the packed product's row form writes each output as
// a ReLU layer would write it, and every other layer and id refuses the flag.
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

// Layers the row form does not run (a 1x1 product, more than one panel of
// output channels) and every other id answer 1 to the flag, at check and
// at forward, and leave the output as it was.
TEST(Conv2dRectify, OtherFormsRefuseTheFlag) {
  const struct {
    Layer l;
    int id;
  } cases[] = {
      {{1, 8, 6, 5, 12, 1, 1, 1, 1, 0, 0, 1, 1, 1}, 4},   // 1x1 variant
      {{1, 3, 6, 7, 145, 3, 3, 1, 1, 1, 1, 1, 1, 1}, 4},  // 145 outputs: two panels
      {{1, 4, 12, 12, 8, 3, 3, 1, 1, 1, 1, 1, 1, 1}, 3},  // direct
      {{1, 4, 12, 12, 8, 3, 3, 1, 1, 1, 1, 1, 1, 1}, 2},  // unfolding
      {{1, 4, 12, 12, 8, 3, 3, 1, 1, 1, 1, 1, 1, 1}, 6},  // tiles
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.l.name() + " id " + std::to_string(c.id));
    const auto in = conv_test::random_floats(c.l.input_size(), 51);
    const auto w = conv_test::random_floats(c.l.weight_size(), 52);
    const auto bias = conv_test::random_floats(size_t(c.l.C_out), 53);
    EXPECT_EQ(conv_test::run(c.l, c.id, 1, in, w, bias.data()).forward, 0);
    EXPECT_EQ(conv_test::run(c.l, c.id, 1, in, w, bias.data(), MVR_CONV2D_RECTIFY).check, 1);
    // The forward refuses as well, whatever the check said.
    conv_test::Descs d = conv_test::make_descs(c.l);
    d.param.conv_flag = MVR_CONV2D_RECTIFY;
    std::vector<float> out(c.l.output_size(), 7.0f), workspace(1 << 16), converted(1 << 16);
    EXPECT_EQ(mvr_conv2d_forward(conv_test::context(1), &d.input, in.data(), &d.weights, w.data(),
                                 nullptr, bias.data(), &d.param, c.id, workspace.data(),
                                 converted.data(), &d.output, out.data()),
              1);
    for (float v : out) ASSERT_EQ(v, 7.0f);
  }
}

}  // namespace
