// Algorithms 2 and 4 against the scalar oracle, bit for bit, on shapes that
// reach every tile kind, channel blocking, row blocking and pool strategy.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "conv2d_gemm_general.h"
#include "conv2d_test_util.h"
#include "guarded_copy.h"
#include "mvr_conv2d_internal.h"

using conv_test::Layer;

namespace {

// N, C_in, H, W, C_out, K_h, K_w, S_h, S_w, P_h, P_w, D_h, D_w, G
const Layer kLayers[] = {
    {1, 5, 7, 9, 6, 1, 1, 1, 1, 1, 1, 1, 1, 1},      // 1x1 padded: general variant
    {1, 4, 10, 11, 5, 1, 1, 3, 3, 0, 0, 1, 1, 1},    // stride above the kernel: shifted tile
    {1, 3, 5, 50, 4, 1, 3, 2, 2, 0, 0, 1, 1, 1},     // W_out 24: tiles without output
    {1, 3, 9, 10, 7, 3, 3, 1, 1, 2, 2, 2, 2, 1},     // dilation 2
    {1, 3, 30, 27, 16, 7, 7, 2, 2, 3, 3, 1, 1, 1},   // 7x7 stride 2, large output
    {1, 2, 25, 26, 3, 23, 23, 1, 1, 1, 1, 1, 1, 1},  // one channel per block
    {1, 3, 6, 7, 145, 3, 3, 1, 1, 1, 1, 1, 1, 1},    // 144 rows, then a 4-row block
    {1, 64, 5, 6, 150, 3, 3, 1, 1, 1, 1, 1, 1, 1},   // many channels, small output
    {1, 4, 20, 5, 9, 3, 3, 1, 1, 1, 1, 1, 1, 1},     // W_out 5: edge tiles only
    {1, 2, 13, 24, 8, 3, 3, 1, 1, 1, 1, 1, 1, 1},    // W_out 24: full-width tiles
    {1, 3, 8, 8, 5, 3, 2, 1, 2, 0, 2, 1, 1, 1},      // P_h != P_w, S_h != S_w
    {1, 6, 9, 9, 8, 3, 3, 1, 1, 1, 1, 1, 1, 2},      // groups
    {2, 3, 7, 8, 5, 5, 5, 1, 1, 2, 2, 1, 1, 1},      // batch of two
    {1, 64, 14, 13, 72, 3, 3, 1, 1, 1, 1, 1, 1, 1},  // many channels, large output
    {1, 130, 13, 6, 64, 4, 1, 2, 1, 1, 0, 1, 1, 1},  // channel blocks of 112 and a tail
    {1, 3, 5, 5, 10, 3, 3, 1, 1, 0, 0, 1, 1, 1},     // 3x3 output, 10 rows
    {1, 8, 6, 5, 12, 1, 1, 1, 1, 0, 0, 1, 1, 1},     // 1x1 without unfolding
    {1, 8, 16, 32, 12, 1, 1, 1, 1, 0, 0, 1, 1, 1},   // planes of 2 KiB: blocks of 4 steps
    {1, 40, 16, 32, 12, 1, 1, 1, 1, 0, 0, 1, 1, 1},  // and, with 40 inputs, of 2
    {1, 8, 9, 7, 12, 1, 1, 2, 2, 0, 0, 1, 1, 1},     // 1x1 stride 2 unfolding
    // One output pixel: the product takes its single column alone, over
    // row blocks of 144 and 68 (8-row panels, then one of 4).
    {1, 32, 3, 3, 212, 3, 3, 3, 3, 0, 0, 1, 1, 1},   // a 3x3 map folded into a vector
    {1, 300, 1, 1, 150, 1, 1, 1, 1, 0, 0, 1, 1, 1},  // 1x1 on one pixel, packed depth blocks
    {2, 4, 6, 6, 8, 3, 3, 1, 1, 1, 1, 1, 1, 4},      // one input channel per group
    // A 2 x 2 output: four pixels in one 4-wide panel, not the single column.
    {1, 5, 4, 4, 9, 3, 3, 1, 1, 0, 0, 1, 1, 1},      // 3x3 variant
    {1, 3, 5, 5, 150, 4, 4, 1, 1, 0, 0, 1, 1, 1},    // general variant's packed tiles
    // Channel-split tiles whose last column tile holds one output column.
    {1, 64, 5, 14, 64, 2, 2, 1, 1, 0, 0, 1, 1, 1},   // W_out 13
    // Full-width tiles (12 output columns) at every column stride the
    // packed gather has its own path for, and one past them; the kernel
    // narrower than, equal to and wider than the stride.
    {1, 2, 3, 34, 3, 1, 1, 1, 3, 0, 0, 1, 1, 1},     // 1x1 stride 3, W_out 12
    {1, 3, 7, 40, 5, 3, 3, 3, 3, 1, 1, 1, 1, 1},     // 3x3 stride 3, W_out 14
    {1, 2, 6, 76, 4, 5, 5, 3, 3, 0, 0, 1, 1, 1},     // 5x5 stride 3, two full tiles
    {1, 2, 9, 50, 4, 4, 4, 4, 4, 0, 0, 1, 1, 1},     // 4x4 stride 4, W_out 12
    {1, 3, 5, 60, 3, 2, 3, 4, 4, 1, 1, 1, 1, 1},     // 2x3 stride 4, W_out 15
    {1, 2, 4, 62, 3, 3, 3, 5, 5, 0, 0, 1, 1, 1},     // 3x3 stride 5, W_out 12
    // Enough output channels for the packed tiles rather than the row form.
    {1, 2, 7, 40, 150, 3, 3, 3, 3, 1, 1, 1, 1, 1},   // 3x3 stride 3, W_out 14
    // The row form on one thread: a 3x3 stride-2 kernel grown to 6x6 (the
    // converted first layer of an image network) with a 4-row weight group
    // and outputs ending in 8-, 4- and 1-wide tails; a row wide enough to
    // take two strips of the scratch area.
    {1, 3, 37, 61, 28, 6, 6, 2, 2, 2, 2, 1, 1, 1},   // W_out 30
    {1, 3, 20, 48, 32, 4, 4, 2, 2, 1, 1, 1, 1, 1},   // the palm detector's first layer, smaller
    {1, 1, 2, 1900, 3, 1, 1, 1, 1, 0, 1, 1, 1, 1},   // W_out 1902
    // Kernels stepping by their own size, no padding: a 1x1 product over
    // the rearranged input; an odd side leaves its last row and column
    // unread; groups and a batch; a kernel taller than wide.
    {1, 64, 32, 32, 64, 2, 2, 2, 2, 0, 0, 1, 1, 1},  // the iris network's 2x2
    {1, 5, 9, 11, 6, 2, 2, 2, 2, 0, 0, 1, 1, 1},
    {2, 6, 8, 8, 4, 2, 2, 2, 2, 0, 0, 1, 1, 2},
    {1, 3, 6, 9, 5, 3, 1, 3, 1, 0, 0, 1, 1, 1},
    // Padded on one axis only: not the rearranged form, which reads no
    // padding.
    {1, 3, 6, 9, 4, 2, 2, 2, 2, 0, 1, 1, 1, 1},
    {1, 3, 9, 6, 4, 2, 2, 2, 2, 1, 0, 1, 1, 1},
};

class ConvForward : public ::testing::TestWithParam<int> {};

TEST_P(ConvForward, AlgorithmsTwoAndFourMatchTheOracle) {
  const int T = GetParam();
  for (const Layer& l : kLayers) {
    const auto in = conv_test::random_floats(l.input_size(), 1 + l.C_in);
    const auto w = conv_test::random_floats(l.weight_size(), 2 + l.C_out);
    const auto bias = conv_test::random_floats(size_t(l.C_out), 3);
    const auto want = conv_test::oracle(l, in, w, bias.data());
    for (const int id : {2, 4}) {
      const conv_test::RunResult r = conv_test::run(l, id, T, in, w, bias.data());
      ASSERT_EQ(r.check, 0) << l.name() << " id " << id;
      ASSERT_EQ(r.workspace % 64, 0);
      ASSERT_EQ(r.forward, 0) << l.name() << " id " << id;
      EXPECT_EQ(conv_test::first_difference(r.output, want), "")
          << l.name() << " id " << id << " threads " << T;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Threads, ConvForward, ::testing::Values(1, 2, 3, 4, 7));

// The row form's 4-float reference against the build's path, and both
// against the oracle, on a kernel grown by a zero row and column: with a
// finite input (the zero taps left out) and with an infinity under those
// taps (their products must still make NaN outputs). The infinity goes to
// columns that fall in each of the finiteness scan's four running sums, on
// either vector width; the entry point on one and three threads sees it too.
TEST(ConvForward, RowFormReferenceMatchesTheBuild) {
  const Layer l{1, 3, 21, 64, 13, 6, 6, 2, 2, 2, 2, 1, 1, 1};  // W_out 32: 16-wide tiles
  auto w = conv_test::random_floats(l.weight_size(), 10);
  for (size_t o = 0; o < size_t(l.C_out) * l.C_in; ++o)
    for (int k = 0; k < 6; ++k) w[o * 36 + k] = w[o * 36 + 6 * k] = 0.f;  // top row, left column
  const auto bias = conv_test::random_floats(size_t(l.C_out), 11);
  const int64_t bytes = mvr_conv2d_gemm_weight_size(3, 6, 6, 2, 2, 2, 2, 0, l.C_out);
  std::vector<float> converted(size_t(bytes / 4));
  mvr_conv2d_gemm_convert_weights(1, w.data(), 3, 6, 6, 2, 2, 2, 2, 0, l.C_out, converted.data());
  const int64_t space = mvr_conv2d_gemm_workspace_size(1, l.H, l.W, 3, 6, 6, 2, 2, 2, 2, 1, 1,
                                                       l.C_out);
  // Input, weights, workspace and outputs flush against an inaccessible
  // page on one side, then on the other: the build's row tiles run without
  // the sanitizers in the instrumented build.
  using Guarded = dz_test::GuardedCopy<float>;
  for (const Guarded::Side side : {Guarded::kAfter, Guarded::kBefore})
    for (const int column : {-1, 7, 11, 15, 19, 27}) {
      const bool infinite = column >= 0;
      auto in = conv_test::random_floats(l.input_size(), 9);
      if (infinite) in[2 * l.W + column] = INFINITY;
      const auto want = conv_test::oracle(l, in, w, bias.data());
      const Guarded input(in, side), weights(converted, side), biases(bias, side);
      const Guarded workspace(std::vector<float>(size_t(space / 4)), side);
      const std::vector<float> nans(l.output_size(), NAN);
      const Guarded neon_out(nans, side), build_out(nans, side);
      ASSERT_TRUE(input.data() && weights.data() && biases.data() && workspace.data() && neon_out.data() &&
                  build_out.data());
      conv2d::GeneralPlan p = conv2d::make_general_plan(input.data(), l.H, l.W, 3, 6, 6, 2, 2, 2, 2, 1, 1,
                                                        weights.data(), biases.data(), l.C_out);
      ASSERT_TRUE(conv2d::general_rows_fit(p));
      p.output = neon_out.data();
      conv2d::general_rows_neon(p, workspace.data());
      p.output = build_out.data();
      conv2d::general_rows(p, workspace.data());
      const std::vector<float> neon(neon_out.data(), neon_out.data() + nans.size());
      const std::vector<float> build(build_out.data(), build_out.data() + nans.size());
      EXPECT_EQ(conv_test::first_difference(neon, want), "") << column;
      EXPECT_EQ(conv_test::first_difference(build, want), "") << column;
      // Output (2, (column + 1) / 2) has kernel row 0 on the infinity.
      EXPECT_EQ(std::isnan(build[2 * l.W_out() + (column + 1) / 2]), infinite) << column;
      if (side == Guarded::kBefore) continue;
      for (const int T : {1, 3}) {
        const conv_test::RunResult r = conv_test::run(l, 4, T, in, w, bias.data());
        ASSERT_EQ(r.forward, 0);
        EXPECT_EQ(conv_test::first_difference(r.output, want), "") << column << " T" << T;
      }
    }
}

// The layers above reach every pool strategy of the general variant.
TEST(ConvForward, LayersReachEveryStrategy) {
  bool seen[4] = {};
  for (const Layer& l : kLayers) {
    seen[mvr_conv2d_gemm_strategy(MVR_GEMM_VARIANT_GENERAL, 4, l.C_in / l.G, l.C_out / l.G,
                                  l.H_out(), l.W_out())] = true;
  }
  for (int s = 0; s < 4; ++s) EXPECT_TRUE(seen[s]) << "strategy " << s;
}

// More threads than channels: channel splitting is off (it would cut empty
// blocks), the result is unchanged.
TEST(ConvForward, MoreThreadsThanChannels) {
  const Layer l{1, 64, 5, 6, 64, 3, 3, 1, 1, 1, 1, 1, 1, 1};
  const auto in = conv_test::random_floats(l.input_size(), 4);
  const auto w = conv_test::random_floats(l.weight_size(), 5);
  const auto bias = conv_test::random_floats(size_t(l.C_out), 6);
  const auto want = conv_test::oracle(l, in, w, bias.data());
  EXPECT_EQ(mvr_conv2d_gemm_strategy(MVR_GEMM_VARIANT_GENERAL, 65, 64, 64, 5, 6), 0);
  for (const int id : {2, 4}) {
    const conv_test::RunResult r = conv_test::run(l, id, 65, in, w, bias.data());
    ASSERT_EQ(r.forward, 0) << id;
    EXPECT_EQ(conv_test::first_difference(r.output, want), "") << id;
  }
}

// Algorithm 2 takes a missing bias: the plain sums, equal to a zero bias.
TEST(ConvForward, UnfoldingWithoutBias) {
  const Layer l{1, 3, 6, 7, 5, 3, 3, 1, 1, 1, 1, 1, 1, 1};
  const auto in = conv_test::random_floats(l.input_size(), 7);
  const auto w = conv_test::random_floats(l.weight_size(), 8);
  const std::vector<float> zeros(size_t(l.C_out), 0.0f);
  for (const int T : {1, 3}) {
    const conv_test::RunResult none = conv_test::run(l, 2, T, in, w, nullptr);
    const conv_test::RunResult zero = conv_test::run(l, 2, T, in, w, zeros.data());
    ASSERT_EQ(none.forward, 0);
    EXPECT_EQ(conv_test::first_difference(none.output, conv_test::oracle(l, in, w, nullptr)), "");
    EXPECT_EQ(conv_test::first_difference(none.output, zero.output), "");
  }
}

}  // namespace
