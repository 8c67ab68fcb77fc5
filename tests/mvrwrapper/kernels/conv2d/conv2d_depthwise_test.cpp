// Depthwise form of id 3 (G >= 2, one channel per group; 3x3 and 5x5 at
// stride 1, 3x3, 4x4 and 6x6 at stride 2) through the entry points on exactly sized buffers: each output is
// the bias, then taps 0 to K K - 1 added with fused multiply-adds, bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "conv2d_depthwise_c8.h"
#include "conv2d_depthwise_planar.h"
#include "conv2d_test_util.h"
#include "mvr_conv2d_direct.h"
#include "mvr_kernel_context.h"

// The 4-channel block form's packing and unpacking, by their C names.
extern "C" {
void mvr_depthwise_pack_c4(const float* input, int H_in, int W_in, int left, int right, int top,
                           int bottom, int channels, float* padded);
void mvr_depthwise_unpack_c4(const float* block, int H_out, int W_out, int channels,
                             int activation, float* output);
}

namespace {

using conv_test::Layer;

std::vector<float> depthwise_oracle(const Layer& l, const std::vector<float>& in,
                                    const std::vector<float>& w, const std::vector<float>& bias) {
  const int Ho = l.H_out(), Wo = l.W_out();
  std::vector<float> out(l.output_size());
  for (int n = 0; n < l.N; ++n)
    for (int c = 0; c < l.G; ++c)
      for (int oy = 0; oy < Ho; ++oy)
        for (int ox = 0; ox < Wo; ++ox) {
          float acc = bias[c];
          const int K = l.K_h;
          for (int t = 0; t < K * K; ++t) {
            const int y = oy * l.S_h - l.P_h + t / K, x = ox * l.S_w - l.P_w + t % K;
            const float v = y >= 0 && y < l.H && x >= 0 && x < l.W
                                ? in[((size_t(n) * l.G + c) * l.H + y) * l.W + x]
                                : 0.f;
            acc = std::fma(w[size_t(c) * K * K + t], v, acc);
          }
          out[((size_t(n) * l.G + c) * Ho + oy) * Wo + ox] = acc;
        }
  return out;
}

Layer depthwise(int N, int G, int H, int W, int S, int P_h, int P_w, int K = 3) {
  return Layer{N, G, H, W, G, K, K, S, S, P_h, P_w, 1, 1, G};
}

TEST(Depthwise, MatchesTheOracle) {
  const Layer cases[] = {
      depthwise(1, 2, 9, 11, 1, 1, 1),  depthwise(1, 3, 8, 8, 2, 1, 1),
      depthwise(2, 5, 7, 13, 1, 0, 2),  depthwise(1, 6, 12, 9, 2, 2, 0),  // lanes 2, 3 empty
      depthwise(1, 32, 16, 16, 1, 1, 1),
      depthwise(1, 37, 10, 12, 1, 1, 1),  // 10 blocks: runs of 3, 3, 2, 2 (4 threads)
      depthwise(1, 4, 9, 10, 2, 0, 0),   // right margin -1: last column unread
      depthwise(1, 5, 14, 9, 2, 0, 1),   // bottom margin -1
      depthwise(1, 6, 6, 3, 1, 0, 0),    // W_out 1
      depthwise(1, 3, 1, 1, 2, 1, 1),    // one output from the padding
      // 4x4 at stride 2: a converted stride-2 3x3, and odd sides too.
      depthwise(1, 28, 16, 24, 2, 1, 1, 4), depthwise(2, 5, 9, 7, 2, 1, 2, 4),
      depthwise(1, 6, 4, 4, 2, 0, 0, 4),  depthwise(1, 3, 2, 3, 2, 1, 1, 4),
      // Rows wide enough for the planar walk, with partial last vectors.
      depthwise(1, 5, 6, 45, 1, 1, 1),   depthwise(1, 3, 7, 50, 2, 1, 1),
      depthwise(1, 6, 9, 38, 2, 1, 2, 4), depthwise(1, 2, 3, 29, 1, 0, 2),
      // 5x5 at stride 1 and 6x6 at stride 2 (a converted stride-2 5x5),
      // narrow and wide, on small maps as a hand network's last blocks.
      depthwise(1, 9, 7, 7, 1, 2, 2, 5), depthwise(2, 6, 14, 14, 1, 2, 2, 5),
      depthwise(1, 5, 9, 40, 1, 2, 1, 5), depthwise(1, 3, 4, 3, 1, 1, 1, 5),
      depthwise(1, 7, 14, 14, 2, 2, 2, 6), depthwise(1, 6, 28, 56, 2, 2, 2, 6),
      depthwise(1, 3, 11, 9, 2, 2, 1, 6),
      // Blocks of eight channels and a last one of 1 to 7 (where the build
      // has 8-float vectors): eight outputs a step, the last step again from
      // the row's end, a row under eight, and a row of 136 back on the
      // planar walk.
      depthwise(1, 12, 9, 21, 1, 1, 1), depthwise(2, 9, 11, 30, 2, 1, 1, 4),
      depthwise(1, 16, 10, 9, 1, 2, 2, 5), depthwise(1, 15, 6, 5, 1, 1, 1),
      depthwise(1, 23, 13, 19, 2, 2, 2, 6), depthwise(1, 10, 3, 136, 1, 1, 1),
  };
  for (const Layer& l : cases) {
    const auto in = conv_test::random_floats(l.input_size(), 21);
    const auto w = conv_test::random_floats(l.weight_size(), 22);
    const auto bias = conv_test::random_floats(size_t(l.G), 23);
    const auto want = depthwise_oracle(l, in, w, bias);
    for (const int T : {1, 3, 4}) {
      const conv_test::RunResult r = conv_test::run(l, 3, T, in, w, bias.data());
      ASSERT_EQ(r.check, 0) << l.name();
      ASSERT_EQ(r.forward, 0) << l.name();
      EXPECT_EQ(r.converted, 16 * l.K_h * l.K_w * ((l.G + 3) / 4));
      EXPECT_EQ(conv_test::first_difference(r.output, want), "") << l.name() << " T" << T;
    }
  }
}

// The 3x3 kernel by its own entries, each against the oracle bit for bit:
// sizes, conversion and check (the general routine's answers for K 3, none
// for another kernel), the forwards on one thread and on a pool of three, a
// task record covering the whole layer, and the block kernel on a padded
// block built here from the planes.
TEST(Depthwise, ThreeByThreeEntriesByTheirNames) {
  using Forward = mvr_status (*)(const float*, int, int, int, int, const float*, const float*, int,
                                 void*, float*);
  using Pooled = mvr_status (*)(smtl_pool*, const float*, int, int, int, int, const float*,
                                const float*, int, void*, float*);
  using Task = void (*)(void*, int);
  using Kernel = void (*)(const float*, int, int, const float*, const float*, float*);
  const Forward forwards[2] = {&mvr_conv2d_depthwise3x3s1_forward, &mvr_conv2d_depthwise3x3s2_forward};
  const Pooled pooled[2] = {&mvr_conv2d_depthwise3x3s1_forward_pool,
                            &mvr_conv2d_depthwise3x3s2_forward_pool};
  const Task tasks[2] = {&mvr_conv2d_depthwise3x3s1_task, &mvr_conv2d_depthwise3x3s2_task};
  const Kernel kernels[2] = {&mvr_conv2d_depthwise3x3s1_kernel, &mvr_conv2d_depthwise3x3s2_kernel};
  const mvr_kernel_context* three = conv_test::context(3);
  ASSERT_NE(three, nullptr);
  for (const Layer& l : {depthwise(1, 6, 9, 11, 1, 1, 1), depthwise(1, 3, 5, 6, 1, 0, 0),
                         depthwise(1, 13, 7, 45, 1, 1, 1), depthwise(1, 6, 10, 9, 2, 0, 0),
                         depthwise(1, 5, 14, 9, 2, 1, 1), depthwise(1, 9, 9, 50, 2, 1, 2)}) {
    SCOPED_TRACE(l.name());
    const int s = l.S_h - 1;
    const auto in = conv_test::random_floats(l.input_size(), 51);
    const auto w = conv_test::random_floats(l.weight_size(), 52);
    const auto bias = conv_test::random_floats(size_t(l.G), 53);
    const auto want = depthwise_oracle(l, in, w, bias);

    const int blocks = (l.G + 3) / 4;
    ASSERT_EQ(mvr_conv2d_depthwise3x3_weight_size(3, 3, l.G), 144 * blocks);
    std::vector<float> converted(size_t(36) * blocks + 4, NAN), general(converted.size(), NAN);
    mvr_conv2d_depthwise3x3_convert_weights(w.data(), 3, 3, l.G, converted.data());
    mvr_conv2d_depthwise_convert_weights(w.data(), 3, l.G, general.data());
    EXPECT_EQ(conv_test::first_difference(converted, general), "");
    for (int c = 0; c < 4 * blocks; ++c)  // tap 4 (the centre) of each channel, 0 past G
      EXPECT_EQ(converted[size_t(c / 4) * 36 + 16 + c % 4], c < l.G ? w[size_t(c) * 9 + 4] : 0.0f);

    int applies = 0, bytes = 0, general_bytes = -1, pooled_bytes = 0;
    mvr_conv2d_depthwise3x3_check(1, l.H, l.W, 3, 3, l.S_h, l.S_w, l.P_h, l.P_w, l.G, &applies, &bytes);
    ASSERT_EQ(applies, 1);
    mvr_conv2d_depthwise_check(1, l.H, l.W, 3, 3, l.S_h, l.S_w, l.P_h, l.P_w, l.G, &applies, &general_bytes);
    EXPECT_EQ(bytes, general_bytes);
    mvr_conv2d_depthwise3x3_check(3, l.H, l.W, 3, 3, l.S_h, l.S_w, l.P_h, l.P_w, l.G, &applies, &pooled_bytes);
    ASSERT_EQ(applies, 1);

    std::vector<float> workspace(size_t(pooled_bytes) / 4 + 1, NAN), got(want.size(), NAN);
    ASSERT_EQ(forwards[s](in.data(), l.H, l.W, l.P_h, l.P_w, converted.data(), bias.data(), l.G,
                          workspace.data(), got.data()),
              0);
    EXPECT_EQ(conv_test::first_difference(got, want), "") << "forward";
    std::fill(got.begin(), got.end(), NAN);
    ASSERT_EQ(pooled[s](three->static_pool, in.data(), l.H, l.W, l.P_h, l.P_w, converted.data(),
                        bias.data(), l.G, workspace.data(), got.data()),
              0);
    EXPECT_EQ(conv_test::first_difference(got, want), "") << "pool";

    // One task over all channels, on worker 1's scratch.
    std::fill(got.begin(), got.end(), NAN);
    std::vector<float> two_scratches(size_t(bytes) / 2 + 1, NAN);
    mvr_depthwise_task_record record{};
    record.input = in.data();
    record.H_in = l.H;
    record.W_in = l.W;
    record.P_h = l.P_h;
    record.P_w = l.P_w;
    record.weights = converted.data();
    record.bias = bias.data();
    record.channels = l.G;
    record.K = 3;
    record.workspace = two_scratches.data();
    record.output = got.data();
    tasks[s](&record, 1);
    EXPECT_EQ(conv_test::first_difference(got, want), "") << "task";

    // The first block of four channels: outputs rounded up to whole tiles
    // (4 x 4 at stride 1, 3 x 4 at stride 2) over a zero-padded block.
    const int Ho = l.H_out(), Wo = l.W_out(), S = l.S_h;
    const int OH = S == 1 ? (Ho + 3) / 4 * 4 : (Ho + 2) / 3 * 3, OW = (Wo + 3) / 4 * 4;
    const int RH = S * (OH - 1) + 3, RW = S * (OW - 1) + 3;
    std::vector<float> padded(size_t(RH) * RW * 4, 0.0f), block(size_t(OH) * OW * 4, NAN);
    for (int y = 0; y < RH; ++y)
      for (int x = 0; x < RW; ++x)
        for (int c = 0; c < std::min(4, l.G); ++c) {
          const int iy = y - l.P_h, ix = x - l.P_w;
          if (iy >= 0 && iy < l.H && ix >= 0 && ix < l.W)
            padded[(size_t(y) * RW + x) * 4 + c] = in[(size_t(c) * l.H + iy) * l.W + ix];
        }
    float bias4[4] = {};  // the kernel reads four lanes of bias
    std::copy(bias.begin(), bias.begin() + std::min(4, l.G), bias4);
    kernels[s](padded.data(), OH, OW, converted.data(), bias4, block.data());
    for (int c = 0; c < std::min(4, l.G); ++c)
      for (int y = 0; y < Ho; ++y)
        for (int x = 0; x < Wo; ++x)
          ASSERT_EQ(block[(size_t(y) * OW + x) * 4 + c], want[(size_t(c) * Ho + y) * Wo + x])
              << "kernel, channel " << c << " at " << y << "," << x;
  }

  // Another kernel: nothing applies, no bytes, nothing converted.
  int applies = -1, bytes = -1;
  mvr_conv2d_depthwise3x3_check(1, 16, 16, 5, 5, 1, 1, 2, 2, 8, &applies, &bytes);
  EXPECT_EQ(applies, 0);
  EXPECT_EQ(bytes, 0);
  mvr_conv2d_depthwise3x3_check(1, 16, 16, 3, 3, 3, 3, 1, 1, 8, &applies, &bytes);
  EXPECT_EQ(applies, 0) << "stride 3";
  EXPECT_EQ(mvr_conv2d_depthwise3x3_weight_size(5, 5, 8), 0);
  EXPECT_EQ(mvr_conv2d_depthwise3x3_weight_size(3, 5, 8), 0);
  std::vector<float> untouched(64, 7.0f);
  const auto w5 = conv_test::random_floats(200, 54);
  mvr_conv2d_depthwise3x3_convert_weights(w5.data(), 5, 5, 8, untouched.data());
  EXPECT_EQ(untouched, std::vector<float>(64, 7.0f));
}

// The planar walk's 4-float reference and the build's path (AVX2 where the
// build has it) against the oracle, with each activation, across widths with and without a
// partial last vector, groups of six and four vectors and borders up to
// wider than a vector, on a scratch area holding NaNs from an earlier plane
// (every padded float is written). Small planes are padded whole; the two
// tall ones go through the ring of padded rows, which wraps several times.
TEST(Depthwise, PlanarPathsAgreeBitForBit) {
  struct Shape {
    int K, S, P;
  };
  std::vector<std::pair<int, int>> sizes;  // H, W
  for (int W = 8; W <= 56; W += 3) sizes.emplace_back(5, W);
  sizes.emplace_back(41, 121);
  sizes.emplace_back(40, 134);
  for (const Shape sh : {Shape{3, 1, 1}, Shape{3, 1, 0}, Shape{3, 2, 1}, Shape{4, 2, 1},
                         Shape{3, 1, 3}, Shape{3, 1, 5}, Shape{3, 2, 6}, Shape{3, 2, 0},
                         Shape{4, 2, 0}, Shape{4, 2, 3}, Shape{5, 1, 2}, Shape{5, 1, 0},
                         Shape{6, 2, 2}, Shape{6, 2, 3}}) {
    for (const auto& [H, W] : sizes) {
      const Layer l = depthwise(1, 1, H, W, sh.S, sh.P, sh.P, sh.K);
      if (l.W_out() < 4) continue;  // the walk takes at least one whole vector
      auto in = conv_test::random_floats(l.input_size(), 31);
      for (float& v : in) v *= 8.0f;  // past the ReLU6's bound
      const auto w = conv_test::random_floats(l.weight_size(), 32);
      const std::vector<float> bias{0.25f};
      const auto plain = depthwise_oracle(l, in, w, bias);
      // Each activation as its layer writes it: none, a ReLU, a ReLU6.
      for (int activation : {0, 1, 2}) {
        std::vector<float> want = plain;
        for (float& v : want)
          if (activation != 0 && !std::isnan(v)) v = std::max(v, 0.0f) + 0.0f;
        if (activation == 2)
          for (float& v : want) v = std::isnan(v) ? v : std::min(v, 6.0f);
        std::vector<float> neon(want.size()), build(want.size());
        std::vector<float> scratch(
            size_t(conv2d::depthwise::planar_scratch_floats(sh.S, l.H, l.W, l.P_h, l.P_w)), NAN);
        conv2d::depthwise::planar_plane_neon(sh.K, sh.S, activation, in.data(), l.H, l.W, l.P_h,
                                             l.P_w, w.data(), bias[0], l.H_out(), l.W_out(),
                                             scratch.data(), neon.data());
        std::fill(scratch.begin(), scratch.end(), NAN);
        conv2d::depthwise::planar_plane(sh.K, sh.S, activation, in.data(), l.H, l.W, l.P_h, l.P_w,
                                        w.data(), bias[0], l.H_out(), l.W_out(), scratch.data(),
                                        build.data());
        EXPECT_EQ(conv_test::first_difference(neon, want), "") << l.name() << " act " << activation;
        EXPECT_EQ(conv_test::first_difference(build, want), "") << l.name() << " act " << activation;
      }
    }
  }
}

// Narrow outputs go through 4-channel blocks (packed four pixels at a
// time, unpacked with the activation), and where the build has 8-float
// vectors most layers through blocks of eight: every channel count of a last block,
// widths with and without a partial step of four, each activation, and
// inputs with NaNs, infinities, signed zeros and values past the ReLU6's
// bound. Each output has the oracle's bits with the activation as its layer
// writes it (-0 as +0 after a ReLU); a NaN stays a NaN, +NaN after a ReLU6.
TEST(Depthwise, NarrowBlocksActivateAsTheLayersWrite) {
  const float specials[] = {NAN, -NAN, INFINITY, -INFINITY, 0.0f, -0.0f, 7.5f, -7.5f};
  for (const Layer& l : {depthwise(1, 5, 7, 7, 1, 1, 1), depthwise(1, 3, 5, 6, 1, 0, 0),
                         depthwise(1, 6, 10, 5, 1, 2, 2, 5), depthwise(1, 7, 14, 14, 2, 1, 1, 4),
                         depthwise(1, 2, 9, 3, 1, 1, 1), depthwise(1, 4, 12, 26, 2, 2, 2, 6),
                         // blocks of eight channels and a last one of four or one
                         depthwise(1, 12, 9, 21, 1, 1, 1), depthwise(1, 9, 11, 30, 2, 1, 1, 4)}) {
    auto in = conv_test::random_floats(l.input_size(), 41);
    for (size_t i = 0; i < in.size(); i += 5) in[i] = specials[i / 5 % 8];
    const auto w = conv_test::random_floats(l.weight_size(), 42);
    auto bias = conv_test::random_floats(size_t(l.G), 43);
    bias[0] = -0.0f;  // with zero taps around a zero input: a -0 sum
    const auto plain = depthwise_oracle(l, in, w, bias);
    std::vector<float> converted(size_t(mvr_conv2d_depthwise_weight_size(l.K_h, l.K_w, l.G)) / 4);
    mvr_conv2d_depthwise_convert_weights(w.data(), l.K_h, l.G, converted.data());
    int applies = 0, bytes = 0;
    mvr_conv2d_depthwise_check(1, l.H, l.W, l.K_h, l.K_w, l.S_h, l.S_w, l.P_h, l.P_w, l.G, &applies, &bytes);
    ASSERT_EQ(applies, 1) << l.name();
    for (int activation : {0, 1, 2}) {
      std::vector<float> got(plain.size(), 1234.0f), workspace(size_t(bytes) / 4 + 1, NAN);
      ASSERT_EQ(mvr_conv2d_depthwise_forward(l.K_h, l.S_h, activation, in.data(), l.H, l.W, l.P_h, l.P_w,
                                             converted.data(), bias.data(), l.G, workspace.data(), got.data()),
                0);
      for (size_t i = 0; i < got.size(); ++i) {
        float want = plain[i];
        if (activation != 0 && !std::isnan(want)) want = std::max(want, 0.0f) + 0.0f;
        if (activation == 2 && !std::isnan(want)) want = std::min(want, 6.0f);
        if (std::isnan(want)) {
          EXPECT_TRUE(std::isnan(got[i])) << l.name() << " act " << activation << " at " << i;
          // The ReLU6 layer writes the default +NaN for a NaN of either sign.
          if (activation == 2) {
            EXPECT_FALSE(std::signbit(got[i])) << l.name() << " at " << i;
          }
          continue;
        }
        uint32_t a, b;
        std::memcpy(&a, &got[i], 4);
        std::memcpy(&b, &want, 4);
        ASSERT_EQ(a, b) << l.name() << " act " << activation << " at " << i << ": " << got[i] << " want " << want;
      }
    }
  }
}

// The 4-channel block form (the build's only one without 8-float vectors,
// and on this build the narrow layers' path only there): the packing writes
// each pixel's four channels side by side inside the zero border, cropping
// a negative right or bottom border, zeros in the lanes past `channels`;
// the unpacking writes each channel's plane from the rounded-up block rows
// with the activation, the partial last step of a row only on its pixels.
TEST(Depthwise, FourChannelPackingAndUnpacking) {
  const auto same_bits = [](float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; };
  const struct {
    int H, W, left, right, top, bottom, channels;
  } packs[] = {
      {5, 6, 1, 1, 1, 1, 4}, {3, 9, 2, 3, 0, 2, 3}, {4, 7, 0, -1, 2, -1, 1}, {2, 13, 1, 0, 1, 0, 2},
  };
  for (const auto& p : packs) {
    SCOPED_TRACE(std::to_string(p.H) + "x" + std::to_string(p.W) + " channels " + std::to_string(p.channels));
    const auto in = conv_test::random_floats(size_t(p.channels) * p.H * p.W, 31);
    const int rows = std::min(p.H, p.H + p.bottom), cols = std::min(p.W, p.W + p.right);
    const int RH = p.top + rows + std::max(p.bottom, 0), RW = p.left + cols + std::max(p.right, 0);
    std::vector<float> padded(size_t(RH) * RW * 4 + 8, NAN);
    mvr_depthwise_pack_c4(in.data(), p.H, p.W, p.left, p.right, p.top, p.bottom, p.channels, padded.data());
    for (int y = 0; y < RH; ++y)
      for (int x = 0; x < RW; ++x)
        for (int l = 0; l < 4; ++l) {
          const int iy = y - p.top, ix = x - p.left;
          const bool inside = l < p.channels && iy >= 0 && iy < rows && ix >= 0 && ix < cols;
          const float want = inside ? in[(size_t(l) * p.H + iy) * p.W + ix] : 0.0f;
          ASSERT_TRUE(same_bits(padded[(size_t(y) * RW + x) * 4 + l], want))
              << "lane " << l << " at " << y << "," << x;
        }
    for (size_t i = size_t(RH) * RW * 4; i < padded.size(); ++i) ASSERT_TRUE(std::isnan(padded[i])) << "past " << i;
  }

  const float specials[] = {NAN, INFINITY, -INFINITY, 0.0f, -0.0f, 7.5f, -7.5f, 6.0f};
  for (const int W : {4, 5, 7, 9})
    for (int channels = 1; channels <= 4; ++channels)
      for (const int activation : {0, 1, 2}) {
        SCOPED_TRACE("width " + std::to_string(W) + " channels " + std::to_string(channels) + " act " +
                     std::to_string(activation));
        const int H = 3, OW = (W + 3) / 4 * 4;
        auto block = conv_test::random_floats(size_t(H) * OW * 4, 32);
        for (size_t i = 0; i < block.size(); i += 3) block[i] = specials[i / 3 % 8];
        std::vector<float> out(size_t(4) * H * W + 8, 1234.0f);
        mvr_depthwise_unpack_c4(block.data(), H, W, channels, activation, out.data());
        for (int l = 0; l < 4; ++l)
          for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
              const float got = out[(size_t(l) * H + y) * W + x];
              if (l >= channels) {
                ASSERT_EQ(got, 1234.0f) << "plane " << l << " written";
                continue;
              }
              float want = block[(size_t(y) * OW + x) * 4 + l];
              if (std::isnan(want)) {
                ASSERT_TRUE(std::isnan(got)) << l << " at " << y << "," << x;
                continue;
              }
              if (activation != 0) want = std::max(want, 0.0f) + 0.0f;
              if (activation == 2) want = std::min(want, 6.0f);
              ASSERT_TRUE(same_bits(got, want)) << l << " at " << y << "," << x << ": " << got << " want " << want;
            }
        for (size_t i = size_t(4) * H * W; i < out.size(); ++i) ASSERT_EQ(out[i], 1234.0f) << "past " << i;
      }
}

// A worker's scratch: the 4-channel block's padded input and output (the
// planar walk fits in them), or the 8-channel walk's ring of eight padded
// rows of 8-channel pixels (32-byte aligned) where the build has it and
// that is larger. Its rows hold what eight outputs read when a row has
// fewer.
int64_t scratch(int64_t block_bytes, int K, int S, int W_out) {
  if (!conv2d::depthwise::c8_fits(S, W_out)) return block_bytes;
  const int64_t ring = 32 + 8 * int64_t{S * (std::max(W_out, 8) - 1) + K} * 32;
  EXPECT_EQ(conv2d::depthwise::c8_scratch_bytes(K, S, W_out), ring);
  return std::max(block_bytes, ring);
}

TEST(Depthwise, WorkspaceIsNotRoundedAndOtherKernelsAreRefused) {
  int applies = -1, bytes = -1;
  mvr_conv2d_depthwise_check(1, 16, 16, 3, 3, 1, 1, 1, 1, 32, &applies, &bytes);
  EXPECT_EQ(applies, 1);
  EXPECT_EQ(bytes, scratch(16 * (18 * 18 + 16 * 16), 3, 1, 16));
  // On a pool: a scratch per thread and a 64-byte task record per block of four channels.
  for (const int T : {2, 4}) {
    mvr_conv2d_depthwise_check(T, 16, 16, 3, 3, 1, 1, 1, 1, 32, &applies, &bytes);
    EXPECT_EQ(bytes, T * scratch(16 * (18 * 18 + 16 * 16), 3, 1, 16) + 64 * 8) << T;
  }
  // W_in 10 at stride 2: OW 4, RW 9; H_in 14: OH 6, RH 13; 14 + 13 rows of 4 floats.
  mvr_conv2d_depthwise_check(1, 14, 10, 3, 3, 2, 2, 0, 0, 4, &applies, &bytes);
  EXPECT_EQ(bytes, scratch(16 * (13 * 9 + 6 * 4), 3, 2, 4));
  mvr_conv2d_depthwise_check(1, 16, 16, 5, 5, 2, 2, 2, 2, 32, &applies, &bytes);
  EXPECT_EQ(applies, 0);
  EXPECT_EQ(bytes, 0);
  mvr_conv2d_depthwise_check(1, 16, 16, 7, 7, 1, 1, 3, 3, 32, &applies, &bytes);
  EXPECT_EQ(applies, 0);
  mvr_conv2d_depthwise_check(2, 1 << 20, 1 << 10, 3, 3, 1, 1, 1, 1, 32, &applies, &bytes);
  EXPECT_EQ(applies, 0) << "past 2^31 bytes";
  // The forward refuses what the check does not apply to, and an unknown
  // activation, writing nothing.
  {
    const auto in = conv_test::random_floats(8 * 8, 57);
    std::vector<float> taps(16 * 49, 0.5f), bias(4, 0.0f), workspace(1 << 14), out(8 * 8, 7.0f);
    const struct {
      int K, S, activation;
    } refused[] = {{7, 1, 0}, {5, 2, 0}, {3, 3, 0}, {3, 1, 3}, {3, 2, -1}};
    for (const auto& r : refused) {
      EXPECT_EQ(mvr_conv2d_depthwise_forward(r.K, r.S, r.activation, in.data(), 8, 8, 1, 1, taps.data(),
                                             bias.data(), 1, workspace.data(), out.data()),
                MVR_NOT_SUPPORTED)
          << "K " << r.K << " S " << r.S << " activation " << r.activation;
    }
    for (float v : out) ASSERT_EQ(v, 7.0f);
    // Kernels whose converted size is 0 convert nothing.
    std::vector<float> converted(16 * 64, 7.0f);
    for (const int K : {2, 7, 8}) {
      EXPECT_EQ(mvr_conv2d_depthwise_weight_size(K, K, 4), 0) << K;
      mvr_conv2d_depthwise_convert_weights(taps.data(), K, 4, converted.data());
    }
    for (float v : converted) ASSERT_EQ(v, 7.0f);
  }

  // Through the check: the unrounded size for id 3; a 7x7 depthwise layer is
  // refused with no fallback to the general direct algorithm.
  const Layer l = depthwise(1, 32, 16, 16, 1, 1, 1);
  const auto probe = [](const Layer& x, int id, int64_t* ws) {
    const conv_test::Descs d = conv_test::make_descs(x);
    const int32_t a = id;
    return mvr_conv2d_check_algorithm(conv_test::context(1), &d.input, &d.weights, &d.output,
                                      &d.param, &a, ws);
  };
  int64_t ws = 0;
  ASSERT_EQ(probe(l, 3, &ws), 0);
  EXPECT_EQ(ws, scratch(9280, 3, 1, 16));
  // At stride 2 one thread's size is no multiple of 64 and stays as it is:
  // 16 bytes per pixel of the output rounded up to 3 rows and 4 columns,
  // and of the 2 OH + 1 by 2 OW + 1 inputs it reads.
  const std::pair<Layer, int64_t> odd[] = {
      {depthwise(1, 5, 14, 10, 2, 0, 0), 16 * (13 * 9 + 6 * 4)},
      {depthwise(1, 8, 9, 17, 2, 1, 1), 16 * (13 * 25 + 6 * 12)},
      {depthwise(2, 3, 6, 5, 2, 1, 0), 16 * (7 * 9 + 3 * 4)},
  };
  for (const auto& [x, want] : odd) {
    ASSERT_EQ(probe(x, 3, &ws), 0) << x.name();
    EXPECT_EQ(ws, scratch(want, 3, 2, x.W_out())) << x.name();
  }
  // 4x4 at stride 2: 2 OH + 2 by 2 OW + 2 inputs; only at stride 2.
  int64_t ws4 = 0;
  ASSERT_EQ(probe(depthwise(1, 8, 16, 16, 2, 1, 1, 4), 3, &ws4), 0);
  EXPECT_EQ(ws4, scratch(16 * (20 * 18 + 9 * 8), 4, 2, 8));
  EXPECT_EQ(probe(depthwise(1, 8, 16, 16, 1, 1, 1, 4), 3, &ws4), 1);
  // 5x5 at stride 1: OH, OW 16 (rounded to 4) read 20 x 20; 6x6 only at
  // stride 2, 5x5 only at stride 1.
  ASSERT_EQ(probe(depthwise(1, 8, 16, 16, 1, 2, 2, 5), 3, &ws4), 0);
  EXPECT_EQ(ws4, scratch(16 * (20 * 20 + 16 * 16), 5, 1, 16));
  EXPECT_EQ(probe(depthwise(1, 8, 16, 16, 2, 2, 2, 5), 3, &ws4), 1);
  EXPECT_EQ(probe(depthwise(1, 8, 16, 16, 1, 2, 2, 6), 3, &ws4), 1);
  Layer seven = l;
  seven.K_h = seven.K_w = 7;
  seven.P_h = seven.P_w = 3;
  EXPECT_EQ(probe(seven, 3, &ws), 1);
  EXPECT_EQ(probe(seven, 2, &ws), 0);
  EXPECT_EQ(probe(seven, 4, &ws), 0);
  // One group with one channel is not depthwise: the general direct form.
  const Layer single{1, 1, 8, 8, 1, 3, 3, 1, 1, 1, 1, 1, 1, 1};
  ASSERT_EQ(probe(single, 3, &ws), 0);
  EXPECT_EQ(ws, (1 * 2704 + 36864 + 63) / 64 * 64);
}

}  // namespace
