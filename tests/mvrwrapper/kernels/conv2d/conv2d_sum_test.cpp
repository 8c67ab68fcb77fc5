// The summing forward: the direct 1x1 product adds a second tensor as it
// stores, as the element-wise sum layer after it would, and every other
// form refuses the flag.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "conv2d_test_util.h"
#include "mvr_conv2d.h"
#include "mvr_exp.h"
#include "mvr_vec_math.h"

using conv_test::Layer;

namespace conv_sum_test {

bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// What the plain forward followed by the sum layer writes: per image, the
// channels both tensors have summed from +0 in operand order, the rest
// alone from +0, then the ReLU or the PReLU with `slopes` when asked.
std::vector<float> sum_layer(const Layer& l, const std::vector<float>& conv,
                             const std::vector<float>& addend, int channels, bool addend_first,
                             bool rectify, const float* slopes = nullptr) {
  const int64_t P = int64_t{l.H_out()} * l.W_out();
  std::vector<float> out(conv.size());
  const float ones[2] = {1.0f, 1.0f};
  for (int n = 0; n < l.N; ++n) {
    const float* v = conv.data() + n * l.C_out * P;
    const float* a = addend.data() + n * channels * P;
    float* o = out.data() + n * l.C_out * P;
    const float* both[2] = {addend_first ? a : v, addend_first ? v : a};
    mvr_eltwise_sum_f32(2, 0, channels * P, both, o, ones);
    const float* alone[1] = {v + channels * P};
    mvr_eltwise_sum_f32(1, 0, (l.C_out - channels) * P, alone, o + channels * P, ones);
  }
  if (rectify) mvr_relu_f32(out.data(), out.size(), out.data());
  if (slopes != nullptr)
    mvr_prelu_f32(0, static_cast<int>(P), l.C_out, l.N, out.data(), static_cast<int>(l.C_out * P),
                  slopes, static_cast<int>(l.C_out * P), out.data());
  return out;
}

// The detector's residual layers (28 outputs over a 24-channel addend, 24
// over 24), a map whose pixels end in the channel-lane tail, two images,
// and small maps of many channels (a 6 x 6 map's last four pixels take the
// four-float PReLU step in the sum layer; four threads run the direct
// product of a 12 x 12 map, not of a 6 x 6 one): on one thread and, where the pool runs the
// direct product, on four, either operand order, no rectifier, a ReLU or a
// PReLU (slopes of both signs and 0; on one thread only), with NaNs in the
// input and the addend, infinities, -0 and values that cancel, gives the
// sum layer's bits.
TEST(Conv2dSum, DirectProductWritesTheSumLayersBits) {
  const struct {
    Layer l;
    int channels;
    bool pool;  // four threads run the direct product
  } cases[] = {
      // N, C_in, H, W, C_out, K_h, K_w, S_h, S_w, P_h, P_w, D_h, D_w, G
      {{1, 24, 18, 32, 28, 1, 1, 1, 1, 0, 0, 1, 1, 1}, 24, true},
      {{1, 24, 18, 32, 24, 1, 1, 1, 1, 0, 0, 1, 1, 1}, 24, true},
      {{1, 20, 5, 7, 13, 1, 1, 1, 1, 0, 0, 1, 1, 1}, 9, true},
      {{2, 8, 9, 11, 16, 1, 1, 1, 1, 0, 0, 1, 1, 1}, 0, true},
      {{2, 8, 9, 11, 16, 1, 1, 1, 1, 0, 0, 1, 1, 1}, 16, true},
      {{1, 128, 6, 6, 128, 1, 1, 1, 1, 0, 0, 1, 1, 1}, 128, false},
      {{1, 64, 12, 12, 128, 1, 1, 1, 1, 0, 0, 1, 1, 1}, 64, true},
      // Planes of 2 KiB (runs of four pixel steps): the palm detector's
      // residual layers, and a quad half inside the addend with a part
      // quad after it.
      {{1, 32, 16, 32, 32, 1, 1, 1, 1, 0, 0, 1, 1, 1}, 32, true},
      {{1, 32, 16, 32, 30, 1, 1, 1, 1, 0, 0, 1, 1, 1}, 14, true},
  };
  for (const auto& c : cases) {
    const Layer& l = c.l;
    auto in = conv_test::random_floats(l.input_size(), 61);
    in[l.input_size() / 3] = std::nanf("");
    const auto w = conv_test::random_floats(l.weight_size(), 62);
    const auto bias = conv_test::random_floats(size_t(l.C_out), 63);
    const conv_test::RunResult plain = conv_test::run(l, 4, 1, in, w, bias.data());
    ASSERT_EQ(plain.forward, 0);
    const size_t plane = size_t(l.H_out()) * l.W_out();
    auto addend = conv_test::random_floats(size_t(l.N) * c.channels * plane, 64);
    for (size_t i = 0; i < addend.size(); i += 5) {
      // Exact cancellation, a -0 and a NaN of the addend's own. Not a NaN
      // where the product is one: which of two NaNs a sum keeps is the
      // compiler's choice (it may swap the operands of an addition).
      const size_t n = i / (size_t(c.channels) * plane), k = i % (size_t(c.channels) * plane);
      const float v = plain.output[n * l.C_out * plane + k];
      if (!std::isnan(v)) addend[i] = -v;
      if (i % 3 == 0) addend[i] = -0.0f;
      if (i % 7 == 0 && !std::isnan(v)) addend[i] = -std::nanf("1");
      if (i % 11 == 0) addend[i] = i % 2 ? -INFINITY : INFINITY;
    }
    auto slopes = conv_test::random_floats(size_t(l.C_out), 65);
    slopes[0] = 0.0f;
    for (const int T : {1, 4})
      for (const bool first : {false, true})
        for (const int rectifier : {0, 1, 2}) {
          if (T > 1 && (!c.pool || rectifier == 2)) continue;
          const bool rectify = rectifier == 1;
          const float* s = rectifier == 2 ? slopes.data() : nullptr;
          SCOPED_TRACE(l.name() + " channels " + std::to_string(c.channels) + " T" +
                       std::to_string(T) + (first ? " first" : "") + (rectify ? " rectified" : "") +
                       (s ? " PReLU" : ""));
          const mvr_conv2d_addend a{addend.data(), c.channels, first, rectify, s};
          const conv_test::RunResult sum =
              conv_test::run(l, 4, T, in, w, bias.data(), MVR_CONV2D_SUM, &a);
          ASSERT_EQ(sum.check, 0);
          ASSERT_EQ(sum.forward, 0);
          EXPECT_EQ(sum.workspace, plain.workspace);
          const std::vector<float> want =
              sum_layer(l, plain.output, addend, c.channels, first, rectify, s);
          for (size_t i = 0; i < want.size(); ++i)
            ASSERT_TRUE(same_bits(sum.output[i], want[i]))
                << "at " << i << ": " << sum.output[i] << " want " << want[i];
        }
  }
}

// Forms other than the direct product refuse the flag at check and forward
// and leave the output as it was; the plain forward refuses it too, and
// the summing forward refuses a parameter without it or a bad addend.
TEST(Conv2dSum, OtherFormsAndBadCallsAreRefused) {
  const Layer one{1, 8, 6, 5, 12, 1, 1, 1, 1, 0, 0, 1, 1, 1};
  const struct {
    Layer l;
    int id, T;
  } refused[] = {
      {{1, 8, 64, 64, 145, 1, 1, 1, 1, 0, 0, 1, 1, 1}, 4, 4},  // the packed product on a pool
      {{1, 8, 6, 5, 12, 1, 1, 2, 2, 0, 0, 1, 1, 1}, 4, 1},     // stride 2
      {{1, 8, 6, 5, 145, 1, 1, 1, 1, 0, 0, 1, 1, 1}, 4, 1},    // 145 outputs
      {{1, 4, 12, 12, 8, 3, 3, 1, 1, 1, 1, 1, 1, 1}, 4, 1},    // 3x3
      {{1, 8, 6, 5, 12, 1, 1, 1, 1, 0, 0, 1, 1, 2}, 4, 1},     // two groups
      {one, 2, 1},
  };
  const std::vector<float> addend(12 * 30, 1.0f);
  const mvr_conv2d_addend a{addend.data(), 12, 0, 0, nullptr};
  for (const auto& c : refused) {
    SCOPED_TRACE(c.l.name() + " id " + std::to_string(c.id) + " T" + std::to_string(c.T));
    const auto in = conv_test::random_floats(c.l.input_size(), 71);
    const auto w = conv_test::random_floats(c.l.weight_size(), 72);
    const auto bias = conv_test::random_floats(size_t(c.l.C_out), 73);
    EXPECT_EQ(conv_test::run(c.l, c.id, c.T, in, w, bias.data()).forward, 0);
    EXPECT_EQ(conv_test::run(c.l, c.id, c.T, in, w, bias.data(), MVR_CONV2D_SUM).check, 1);
  }
  const auto in = conv_test::random_floats(one.input_size(), 74);
  const auto w = conv_test::random_floats(one.weight_size(), 75);
  const auto bias = conv_test::random_floats(size_t(one.C_out), 76);
  // The addend says whether the sum is rectified; the other bit is refused.
  EXPECT_EQ(conv_test::run(one, 4, 1, in, w, bias.data(), MVR_CONV2D_SUM).check, 0);
  EXPECT_EQ(
      conv_test::run(one, 4, 1, in, w, bias.data(), MVR_CONV2D_SUM | MVR_CONV2D_RECTIFY).check, 1);
  conv_test::Descs d = conv_test::make_descs(one);
  std::vector<float> out(one.output_size(), 7.0f), workspace(1 << 16), converted(1 << 16);
  auto forward_sum = [&](uint8_t flag, const mvr_conv2d_addend* addend, int T) {
    d.param.conv_flag = flag;
    return mvr_conv2d_forward_sum(conv_test::context(T), &d.input, in.data(), &d.weights, w.data(),
                                  nullptr, bias.data(), &d.param, 4, workspace.data(),
                                  converted.data(), addend, &d.output, out.data());
  };
  EXPECT_EQ(forward_sum(0, &a, 1), 1);
  // On a pool that runs the direct product, the same bits as on one thread.
  ASSERT_EQ(forward_sum(MVR_CONV2D_SUM, &a, 1), 0);
  const std::vector<float> alone = out;
  ASSERT_EQ(forward_sum(MVR_CONV2D_SUM, &a, 2), 0);
  for (size_t i = 0; i < out.size(); ++i) ASSERT_TRUE(same_bits(out[i], alone[i])) << i;
  std::fill(out.begin(), out.end(), 7.0f);
  EXPECT_EQ(forward_sum(MVR_CONV2D_SUM, nullptr, 1), 7);
  // A layer the plain forward refuses: the same status, not the flag's.
  d.param.conv_flag = MVR_CONV2D_SUM;
  EXPECT_EQ(mvr_conv2d_forward_sum(conv_test::context(1), &d.input, nullptr, &d.weights, w.data(), nullptr,
                                   bias.data(), &d.param, 4, workspace.data(), converted.data(), &a, &d.output,
                                   out.data()),
            7);
  const mvr_conv2d_addend too_many{addend.data(), 13, 0, 0, nullptr}, negative{addend.data(), -1, 0, 0, nullptr};
  const mvr_conv2d_addend no_data{nullptr, 12, 0, 0, nullptr};
  EXPECT_EQ(forward_sum(MVR_CONV2D_SUM, &too_many, 1), 7);
  EXPECT_EQ(forward_sum(MVR_CONV2D_SUM, &negative, 1), 7);
  EXPECT_EQ(forward_sum(MVR_CONV2D_SUM, &no_data, 1), 7);
  // A ReLU and a PReLU at once.
  const std::vector<float> slopes(12, 0.25f);
  const mvr_conv2d_addend both{addend.data(), 12, 0, 1, slopes.data()};
  EXPECT_EQ(forward_sum(MVR_CONV2D_SUM, &both, 1), 7);
  // A PReLU on a pool, whose sum layer cuts planes anywhere.
  const mvr_conv2d_addend prelu{addend.data(), 12, 0, 0, slopes.data()};
  EXPECT_EQ(forward_sum(MVR_CONV2D_SUM, &prelu, 2), 1);
  d.param.conv_flag = MVR_CONV2D_SUM;
  EXPECT_EQ(mvr_conv2d_forward(conv_test::context(1), &d.input, in.data(), &d.weights, w.data(),
                               nullptr, bias.data(), &d.param, 4, workspace.data(),
                               converted.data(), &d.output, out.data()),
            1);
  for (float v : out) ASSERT_EQ(v, 7.0f);
}

}  // namespace conv_sum_test
