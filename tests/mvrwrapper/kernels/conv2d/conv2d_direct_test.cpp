// Direct convolution (id 3): every family against the scalar oracle and the
// unfolding algorithm bit for bit, through the entry points on exactly sized
// buffers and on one to four threads; the block walk; the converted layout;
// the workspace figures; the mirror-padded form; and the vector paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "conv2d_direct.h"
#include "conv2d_direct_kernels.h"
#include "conv2d_test_util.h"
#include "mvr_conv2d_direct.h"

namespace {

using conv_test::Layer;

struct Family {
  int K, S, b, small;
};
const Family kFamilies[] = {{3, 1, 26, 27}, {5, 1, 28, 29}, {3, 2, 25, 26}, {5, 2, 31, 31}};

const int kCout[] = {1, 4, 5, 8, 9, 12, 13, 16, 17, 20, 24, 28, 29};
const int kCin[] = {1, 3, 8, 9, 16, 19};

// Runs id 3 and compares with the oracle and with id 2.
void expect_exact(const Layer& l, int T, uint32_t seed) {
  SCOPED_TRACE(l.name() + " T" + std::to_string(T));
  const auto in = conv_test::random_floats(l.input_size(), seed);
  const auto w = conv_test::random_floats(l.weight_size(), seed + 1);
  const auto bias = conv_test::random_floats(size_t(l.C_out), seed + 2);
  const conv_test::RunResult r = conv_test::run(l, 3, T, in, w, bias.data());
  ASSERT_EQ(r.check, 0);
  ASSERT_EQ(r.forward, 0);
  EXPECT_EQ(conv_test::first_difference(r.output, conv_test::oracle(l, in, w, bias.data())), "");
  const conv_test::RunResult two = conv_test::run(l, 2, 1, in, w, bias.data());
  ASSERT_EQ(two.forward, 0);
  EXPECT_EQ(conv_test::first_difference(r.output, two.output), "");
}

// Output extents at and around the block edges of a family (outputs per
// full block: 24, 24, 12, 14), turned into input sizes for padding P.
int input_for(const Family& f, int out, int P) { return (out - 1) * f.S + f.K - 2 * P; }

TEST(DirectFamilies, EveryChannelCountMatchesTheOracle) {
  for (const Family& f : kFamilies) {
    const int full = (f.b - f.K) / f.S + 1;
    const int outs[] = {full, full + 1, full / 2, full / 2 + 1, 7, 1};
    for (size_t i = 0; i < std::size(kCout); ++i) {
      const int c_in = kCin[i % std::size(kCin)];
      const int oh = outs[i % std::size(outs)], ow = outs[(i + 2) % std::size(outs)];
      const int P_h = int(i % 3), P_w = int((i + 1) % 3) % (f.K / 2 + 1);
      const Layer l{1, c_in, input_for(f, oh, P_h), input_for(f, ow, P_w), kCout[i], f.K, f.K,
                    f.S, f.S, P_h, P_w, 1, 1, 1};
      if (l.H < 1 || l.W < 1) continue;
      expect_exact(l, 1 + int(i % 4), uint32_t(i));
    }
  }
}

// Each pool split (small input, one channel block, channel tasks) around
// the small-input threshold, with P_h != P_w and blocks partly or wholly in
// the padding.
TEST(DirectFamilies, PoolSplitsMatchTheOracle) {
  for (const Family& f : kFamilies) {
    for (const int side : {f.small - 1, f.small}) {
      for (const int c_out : {16, 17}) {
        const Layer l{1, 9, side, side + 3, c_out, f.K, f.K, f.S, f.S, f.K / 2, f.K - 1, 1, 1, 1};
        expect_exact(l, 2 + (side + c_out) % 3, uint32_t(side + c_out));
      }
    }
    // Two rows of blocks whose last column block ends exactly at W_out, or
    // is rounded past it (c_out 20 rounds the columns to 6 or 12).
    const int full = (f.b - f.K) / f.S + 1;
    for (const int ow : {full, full + 1}) {
      const Layer l{1, 3, input_for(f, full + 1, 1), input_for(f, ow, 1), 20, f.K, f.K, f.S, f.S,
                    1, 1, 1, 1, 1};
      expect_exact(l, 1, uint32_t(ow));
      expect_exact(l, 3, uint32_t(ow));
    }
    // Groups and a batch: the entry point hands each group its slices.
    expect_exact(Layer{2, 6, 9, 8, 10, f.K, f.K, f.S, f.S, 1, 2, 1, 1, 2}, 3, 7);
    // A padding wider than the image: whole blocks of zeros.
    expect_exact(Layer{1, 3, 2, 3, 5, f.K, f.K, f.S, f.S, f.K, f.K + 1, 1, 1, 1}, 2, 9);
  }
}

// Blocks go to the workers in runs of consecutive blocks cut by output
// area, dealt in turn with empty tasks where a run ends early: one task per
// block (up to 16 output channels), or all blocks copied and then a task per
// channel block (28 channels: 16 and a tail). Three block rows of three or
// four blocks (full and edge blocks), on every thread count from one to more
// threads than blocks.
TEST(DirectFamilies, BlockRunsOnEveryThreadCount) {
  for (const Family& f : kFamilies) {
    const int full = (f.b - f.K) / f.S + 1;
    for (const int c_out : {16, 28}) {
      const Layer l{1,
                    3,
                    input_for(f, 2 * full + full / 2, 2),
                    input_for(f, 3 * full + 3, 2),
                    c_out,
                    f.K,
                    f.K,
                    f.S,
                    f.S,
                    2,
                    2,
                    1,
                    1,
                    1};
      for (int T = 1; T <= 14; T += T < 7 ? 1 : 7) expect_exact(l, T, uint32_t(T + c_out));
    }
  }
}

// Every channel tail (a last block of 4, 8 or 12 channels, alone or after
// 16s; 5 to 7 channels fill an 8-channel block partly; with 5x5 stride 2 a
// remainder of 9 takes an 8- and a 4-channel block, each its own task
// record) on outputs of several rows and columns whose sides are no multiple
// of the kernels' 2, 3 or 4 pixel tiles: the column and row rounding of each
// tail shows only there.
TEST(DirectFamilies, ChannelTailsOnSquareOutputs) {
  for (const Family& f : kFamilies) {
    for (const int c_out : {4, 5, 6, 7, 8, 9, 12, 20, 24, 25, 28}) {
      for (const int out : {7, 8}) {
        const int side = input_for(f, out, 1);
        expect_exact(Layer{1, 3, side, side, c_out, f.K, f.K, f.S, f.S, 1, 1, 1, 1, 1},
                     1 + (c_out / 4 + out) % 3, uint32_t(c_out + out));
      }
    }
  }
}

}  // namespace

namespace conv2d::direct {
extern const Family kFamily3x3s1, kFamily5x5s1, kFamily3x3s2, kFamily5x5s2;
}

namespace {

// A family whose kernels each run on copies of exactly what they may touch:
// the n block planes of (S (L - 1) + K) x (S (M - 1) + K) floats and the
// L x M x B accumulator. A walk whose rounded ends hand a kernel a block of
// a partial tile sends it past both (up to S (TR - 1) rows of the planes,
// and accumulator rows past L); inside the real workspace that stays
// unseen and the outputs stay right, in these copies the sanitizer build
// stops at it.
const conv2d::direct::Family* g_tight_real = nullptr;

template <int I>
void tight_kernel(const float* plane, int L, int M, int n, const float* w, float* acc) {
  const conv2d::direct::Family& f = *g_tight_real;
  const size_t floats = size_t(n) * size_t(f.S * (L - 1) + f.K) * size_t(f.S * (M - 1) + f.K);
  std::vector<float> planes(plane, plane + floats);
  std::vector<float> a(acc, acc + size_t(L) * M * 4 * (I + 1));
  f.kernels[I](planes.data(), L, M, n, w, a.data());
  std::copy(a.begin(), a.end(), acc);
}

// Every output-channel count whose split uses each tail width (4, 8, 12
// alone and after 16s), on output sides that end a block on every residue
// of the kernels' 2, 3 and 4 row and column tiles, single-threaded (the pool
// forms walk the same blocks), against the oracle bit for bit. Counts 5 to
// 8 take the 8-channel kernel's 3-row tiles alone.
TEST(DirectFamilies, WalkHandsKernelsWholeTilesOnly) {
  using conv2d::direct::Family;
  const Family* families[] = {&conv2d::direct::kFamily3x3s1, &conv2d::direct::kFamily5x5s1,
                              &conv2d::direct::kFamily3x3s2, &conv2d::direct::kFamily5x5s2};
  const int c_outs[] = {1, 4, 5, 6, 7, 8, 9, 12, 16, 20, 24, 28};
  const int outs[] = {1, 2, 3, 5, 7, 10, 11, 13, 25};
  const int c_in = 2;
  for (const Family* real : families) {
    g_tight_real = real;
    Family f = *real;
    f.kernels[0] = &tight_kernel<0>;
    f.kernels[1] = &tight_kernel<1>;
    f.kernels[2] = &tight_kernel<2>;
    f.kernels[3] = &tight_kernel<3>;
    for (size_t i = 0; i < std::size(c_outs); ++i) {
      for (size_t j = 0; j < std::size(outs); ++j) {
        const int c_out = c_outs[i], P = int(j % (f.K / 2 + 1));
        const int oh = outs[j], ow = outs[(i + j) % std::size(outs)];
        const Layer l{1, c_in, (oh - 1) * f.S + f.K - 2 * P, (ow - 1) * f.S + f.K - 2 * P, c_out,
                      f.K, f.K, f.S, f.S, P, P, 1, 1, 1};
        if (l.H < 1 || l.W < 1) continue;
        SCOPED_TRACE(l.name());
        const auto in = conv_test::random_floats(l.input_size(), uint32_t(i * 16 + j));
        const auto w = conv_test::random_floats(l.weight_size(), 5);
        const auto bias = conv_test::random_floats(size_t(c_out), 6);
        std::vector<float> conv(
            size_t(mvr_conv2d_direct_weight_size(f.K, f.K, f.S, f.S, c_in, c_out) / 4));
        mvr_conv2d_direct_convert_weights(w.data(), c_out, c_in, f.K, f.K, f.S, f.S, conv.data());
        std::vector<char> ws(size_t(conv2d::direct::workspace_bytes(f, 1, l.H, l.W, c_in, P, P, c_out)));
        std::vector<float> out(l.output_size(), NAN);
        ASSERT_EQ(conv2d::direct::forward(f, in.data(), l.H, l.W, c_in, P, P, conv.data(), c_out,
                                          ws.data(), out.data(), bias.data()),
                  0);
        EXPECT_EQ(conv_test::first_difference(out, conv_test::oracle(l, in, w, bias.data())), "");
      }
    }
  }
}

// Inputs below the threshold on both sides take the pool form with one
// shared block buffer; one side at the threshold takes the per-thread form.
// Block outputs and buffers follow from the block side alone.
TEST(DirectFrame, SmallInputThreshold) {
  const int slack[] = {0, 16, 16, 16};
  const int T = 4, c_in = 3, c_out = 16;
  for (size_t i = 0; i < std::size(kFamilies); ++i) {
    const Family& f = kFamilies[i];
    const int per = (f.b - f.K) / f.S + 1;
    const int64_t acc = int64_t{per} * per * 16 * 4;
    const int64_t IB = (int64_t{c_in} * f.b * f.b * 4 + slack[i] + 63) / 64 * 64;
    const int s = f.small - 1;
    EXPECT_EQ(mvr_conv2d_direct_workspace_size(T, s, s, c_in, f.S, f.S, 1, 1, f.K, f.K, c_out),
              IB + T * acc + 112)
        << f.K << "x" << f.S;
    const int H_out = (s + 2 - f.K) / f.S + 1, W_out = (s + 1 + 2 - f.K) / f.S + 1;
    const int64_t n = int64_t((H_out + 1) / 2 * 2 + per - 1) / per *
                      (((W_out + 1) / 2 * 2 + per - 1) / per);
    EXPECT_EQ(mvr_conv2d_direct_workspace_size(T, s, s + 1, c_in, f.S, f.S, 1, 1, f.K, f.K, c_out),
              T * (IB + acc) + n * 120)
        << f.K << "x" << f.S;
  }
}

TEST(DirectFrame, WorkspaceFigures) {
  EXPECT_EQ(mvr_conv2d_direct_workspace_size(1, 100, 90, 3, 1, 1, 1, 1, 3, 3, 40), 44976);
  EXPECT_EQ(mvr_conv2d_direct_workspace_size(1, 7, 9, 3, 1, 1, 1, 1, 5, 5, 40), 46288);
  EXPECT_EQ(mvr_conv2d_direct_workspace_size(1, 64, 64, 3, 2, 2, 1, 1, 3, 3, 8), 16732);
  EXPECT_EQ(mvr_conv2d_direct_workspace_size(1, 64, 64, 3, 2, 2, 1, 1, 5, 5, 8), 3 * 3844 + 12560);
  // Pool forms: small input, then one channel block, then channel tasks.
  const int IB = (3 * 2704 + 63) / 64 * 64;
  EXPECT_EQ(mvr_conv2d_direct3x3s1_workspace_size(4, 26, 26, 3, 1, 1, 20), IB + 4 * 36864 + 2 * 112);
  EXPECT_EQ(mvr_conv2d_direct3x3s1_workspace_size(4, 50, 50, 3, 1, 1, 16),
            4 * (IB + 36864) + 9 * 120);
  EXPECT_EQ(mvr_conv2d_direct3x3s1_workspace_size(4, 50, 50, 3, 1, 1, 20),
            4 * 36864 + 9 * (IB + 2 * 112 + 120));
  // 5x5 stride 2 keeps a spare record slot for remainders of 9 to 15.
  const int IB5 = (3 * 3844 + 16 + 63) / 64 * 64;
  EXPECT_EQ(mvr_conv2d_direct5x5s2_workspace_size(2, 20, 20, 3, 2, 2, 13), IB5 + 2 * 12544 + 2 * 112);
  // Sizes past 2^31 are refused, not wrapped.
  EXPECT_EQ(mvr_conv2d_direct3x3s1_workspace_size(4, 4000, 4000, 4096, 1, 1, 64), -1);
  EXPECT_EQ(mvr_conv2d_direct_weight_size(3, 3, 1, 1, 3, 1), 3 * 3 * 3 * 16);
  EXPECT_EQ(mvr_conv2d_direct_weight_size(5, 5, 1, 1, 1 << 20, 1 << 12), -1);
}

TEST(DirectFrame, Applicability) {
  EXPECT_EQ(mvr_conv2d_direct_applicable(1, 1, 1, 1, 3, 3, 1, 1, 1, 1, 1), 1);
  EXPECT_EQ(mvr_conv2d_direct_applicable(1, 1, 1, 1, 3, 3, 1, 1, 0, 1, 1), 0);
  EXPECT_EQ(mvr_conv2d_direct_applicable(1, 1, 1, 1, 5, 5, 2, 2, 2, 2, 1), 1);
  EXPECT_EQ(mvr_conv2d_direct_applicable(1, 2, 9, 1, 5, 5, 1, 1, 1, 2, 1), 0);
  EXPECT_EQ(mvr_conv2d_direct_applicable(1, 9, 9, 1, 3, 3, 1, 2, 1, 1, 1), 0);
  EXPECT_EQ(mvr_conv2d_direct_applicable(1, 9, 9, 1, 7, 7, 1, 1, 1, 1, 1), 0);
}

// Output-channel blocks: 16s, then 12, 8 or 4 (8 then 4 for 5x5 stride 2),
// each channel side by side per (input channel, tap), zeros beyond c_out.
TEST(DirectFrame, ConvertedLayout) {
  struct Case {
    int c_out, K, S;
    std::vector<std::pair<int, int>> blocks;  // (first channel, width)
  };
  const Case cases[] = {{13, 3, 1, {{0, 16}}},         {12, 3, 1, {{0, 12}}},
                        {17, 3, 1, {{0, 16}, {16, 4}}}, {12, 5, 2, {{0, 8}, {8, 4}}},
                        {9, 5, 2, {{0, 8}, {8, 4}}},    {29, 5, 2, {{0, 16}, {16, 16}}},
                        {28, 5, 2, {{0, 16}, {16, 8}, {24, 4}}}};
  const int c_in = 2;
  for (const Case& c : cases) {
    const int f = c_in * c.K * c.K;
    const auto w = conv_test::random_floats(size_t(c.c_out) * f, 3);
    const int floats = mvr_conv2d_direct_weight_size(c.K, c.K, c.S, c.S, c_in, c.c_out) / 4;
    std::vector<float> conv(size_t(floats), NAN);
    mvr_conv2d_direct_convert_weights(w.data(), c.c_out, c_in, c.K, c.K, c.S, c.S, conv.data());
    int covered = 0;
    for (const auto& [o, B] : c.blocks) {
      for (int i = 0; i < f; ++i)
        for (int j = 0; j < B; ++j)
          ASSERT_EQ(conv[size_t(o) * f + size_t(i) * B + j], o + j < c.c_out ? w[size_t(o + j) * f + i] : 0.f)
              << c.c_out << " block " << o << " i " << i << " j " << j;
      covered += B * f;
    }
    EXPECT_EQ(covered, floats) << c.c_out;
  }
}

// The block count, the plan and the copy walk the same blocks for every
// family and padding, P_h != P_w included.
TEST(DirectFrame, CountPlanAndCopyAgree) {
  const std::vector<float> in(size_t(2) * 40 * 41, 1.0f);
  std::vector<float> buffer(size_t(2) * 31 * 31 + 4);
  for (const Family& f : kFamilies) {
    for (const auto& [P_h, P_w] : std::vector<std::pair<int, int>>{{0, 0}, {0, 3}, {2, 1}, {5, 0}}) {
      const int H_out = (40 + 2 * P_h - f.K) / f.S + 1, W_out = (41 + 2 * P_w - f.K) / f.S + 1;
      const int row_end = f.S * (H_out + H_out % 2 - 1) + f.K - P_h;
      const int col_end = f.S * (W_out + W_out % 2 - 1) + f.K - P_w;
      const int n = mvr_conv2d_direct_count_blocks(f.K, f.K, f.S, f.S, -P_w, col_end, -P_h, row_end, f.b);
      std::vector<mvr_direct_block_record> plan(size_t(n) + 1);
      mvr_conv2d_direct_plan_blocks(f.K, f.K, f.S, f.S, -P_w, col_end, -P_h, row_end, f.b, plan.data());
      int row = -P_h, col = -P_w, br = 0, bc = 0, copied = 0, out_row = 0, out_col = 0;
      for (;;) {
        const int r0 = row, c0 = col;
        if (!mvr_conv2d_direct_copy_block(in.data(), 40, 41, 2, f.K, f.K, f.S, f.S, -P_w, col_end,
                                          -P_h, row_end, f.b, &row, &col, buffer.data(), &br, &bc))
          break;
        ASSERT_LT(copied, n);
        EXPECT_EQ(plan[copied].row_pos, r0);
        EXPECT_EQ(plan[copied].col_pos, c0);
        EXPECT_EQ(plan[copied].out_row, out_row);
        EXPECT_EQ(plan[copied].out_col, out_col);
        out_col += (bc - f.K) / f.S + 1;
        if (out_col >= W_out) out_col = 0, out_row += (br - f.K) / f.S + 1;
        ++copied;
      }
      EXPECT_EQ(copied, n) << f.K << "x" << f.S << " P " << P_h << "," << P_w;
      const int per = (f.b - f.K) / f.S + 1;
      EXPECT_EQ(n, ((H_out + 1) / 2 * 2 + per - 1) / per * (((W_out + 1) / 2 * 2 + per - 1) / per));
    }
  }
}

// Mirror padding: the same numbers as the zero-padded oracle on an input
// padded by mirroring beforehand.
std::vector<float> mirror_pad(const std::vector<float>& in, int C, int H, int W, int P_h, int P_w) {
  const auto m = [](int p, int n) { return p < 0 ? -p : p >= n ? 2 * (n - 1) - p : p; };
  const int Hp = H + 2 * P_h, Wp = W + 2 * P_w;
  std::vector<float> out(size_t(C) * Hp * Wp);
  for (int c = 0; c < C; ++c)
    for (int y = 0; y < Hp; ++y)
      for (int x = 0; x < Wp; ++x)
        out[(size_t(c) * Hp + y) * Wp + x] = in[(size_t(c) * H + m(y - P_h, H)) * W + m(x - P_w, W)];
  return out;
}

mvr_status reflect(int T, const Layer& l, const std::vector<float>& in, const std::vector<float>& conv,
                   const std::vector<float>& bias, std::vector<float>* out, int K = 3, int S = 1) {
  const int ws = mvr_conv2d_direct_workspace_size(T, l.H, l.W, l.C_in, 1, 1, l.P_h, l.P_w, 3, 3, l.C_out);
  std::vector<char> workspace(static_cast<size_t>(ws));
  if (T == 1)
    return mvr_conv2d_direct_reflect_forward(in.data(), l.H, l.W, l.C_in, S, S, l.P_h, l.P_w,
                                             conv.data(), K, K, l.C_out, workspace.data(),
                                             out->data(), bias.data());
  const mvr_kernel_context* ctx = conv_test::context(T);
  return mvr_conv2d_direct_reflect_forward_pool(ctx->static_pool, T, in.data(), l.H, l.W, l.C_in,
                                                S, S, l.P_h, l.P_w, conv.data(), K, K, l.C_out,
                                                workspace.data(), out->data(), bias.data());
}

TEST(DirectReflect, MatchesTheOracleOnAMirrorPaddedInput) {
  const Layer cases[] = {
      {1, 3, 50, 50, 20, 3, 3, 1, 1, 1, 1, 1, 1, 1},   // 3 x 3 blocks, corners
      {1, 9, 26, 26, 28, 3, 3, 1, 1, 1, 1, 1, 1, 1},   // small input, 12-channel block
      {1, 2, 40, 7, 16, 3, 3, 1, 1, 2, 1, 1, 1, 1},    // P_h != P_w, W_out 8 (M 12 with 4-blocks)
      {1, 19, 30, 33, 13, 3, 3, 1, 1, 1, 0, 1, 1, 1},  // runs of 8, 8, 3
      {1, 1, 2, 3, 4, 3, 3, 1, 1, 1, 1, 1, 1, 1},      // tiny: rounding rows mirror off the image
  };
  for (const Layer& l : cases) {
    const auto in = conv_test::random_floats(l.input_size(), 11);
    const auto w = conv_test::random_floats(l.weight_size(), 12);
    const auto bias = conv_test::random_floats(size_t(l.C_out), 13);
    Layer flat = l;
    flat.H += 2 * l.P_h, flat.W += 2 * l.P_w, flat.P_h = flat.P_w = 0;
    const auto want = conv_test::oracle(flat, mirror_pad(in, l.C_in, l.H, l.W, l.P_h, l.P_w), w, bias.data());
    std::vector<float> conv(size_t(mvr_conv2d_direct_weight_size(3, 3, 1, 1, l.C_in, l.C_out)) / 4);
    mvr_conv2d_direct_convert_weights(w.data(), l.C_out, l.C_in, 3, 3, 1, 1, conv.data());
    for (const int T : {1, 2, 4}) {
      std::vector<float> out(l.output_size(), NAN);
      ASSERT_EQ(reflect(T, l, in, conv, bias, &out), 0);
      EXPECT_EQ(conv_test::first_difference(out, want), "") << l.name() << " T" << T;
    }
  }
}

TEST(DirectReflect, OtherShapesWriteNothingAndLargePaddingsStayInside) {
  const Layer l{1, 2, 6, 6, 4, 3, 3, 1, 1, 1, 1, 1, 1, 1};
  const auto in = conv_test::random_floats(l.input_size(), 1);
  const std::vector<float> conv(size_t(2 * 25 * 4), 0.5f), bias(4, 0.f);
  for (const auto& [K, S] : std::vector<std::pair<int, int>>{{3, 2}, {5, 1}}) {
    std::vector<float> out(l.output_size(), 7.0f);
    EXPECT_EQ(reflect(1, l, in, conv, bias, &out, K, S), 0);
    for (float v : out) ASSERT_EQ(v, 7.0f);
  }
  // Paddings of the image size and more read clamped mirrors, never
  // outside the input.
  const Layer wide{1, 2, 2, 3, 4, 3, 3, 1, 1, 4, 5, 1, 1, 1};
  const auto small_in = conv_test::random_floats(wide.input_size(), 2);
  for (const int T : {1, 3}) {
    std::vector<float> out(wide.output_size(), NAN);
    ASSERT_EQ(reflect(T, wide, small_in, conv, bias, &out), 0);
    for (float v : out) ASSERT_TRUE(std::isfinite(v));
  }
}

// The AVX2 and the NEON kernels give the same bits.
template <int K, int S, int B, int TR, int TC>
void expect_paths_agree() {
#if MVR_DIRECT_AVX2
  const int L = 2 * TR * 3, M = 2 * TC * 2, n = 5;
  const auto in = conv_test::random_floats(size_t(n) * (S * (L - 1) + K) * (S * (M - 1) + K), 4);
  const auto w = conv_test::random_floats(size_t(n) * K * K * B, 5);
  const auto start = conv_test::random_floats(size_t(L) * M * B, 6);
  std::vector<float> a = start, b = start;
  conv2d::direct::tile_kernel<conv2d::direct::Neon4, K, S, B, TR, TC>(in.data(), L, M, n, w.data(), a.data());
  conv2d::direct::tile_kernel<conv2d::direct::Avx8, K, S, B, TR, TC>(in.data(), L, M, n, w.data(), b.data());
  EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * 4), 0) << K << "x" << K << " s" << S << " B" << B;
#endif
}

TEST(DirectKernels, VectorPathsAreBitIdentical) {
  expect_paths_agree<3, 1, 16, 3, 2>();
  expect_paths_agree<3, 1, 8, 3, 2>();
  expect_paths_agree<5, 1, 16, 2, 3>();
  expect_paths_agree<5, 1, 8, 3, 4>();
  expect_paths_agree<3, 2, 16, 2, 2>();
  expect_paths_agree<5, 2, 16, 2, 2>();
  expect_paths_agree<5, 2, 8, 2, 2>();
#if MVR_DIRECT_AVX2
  for (const int S : {1, 2}) {
    const int OH = 12, OW = 8, RH = S * (OH - 1) + 3, RW = S * (OW - 1) + 3;
    const auto in = conv_test::random_floats(size_t(RH) * RW * 4, 7);
    const auto w = conv_test::random_floats(36, 8), bias = conv_test::random_floats(4, 9);
    std::vector<float> a(size_t(OH) * OW * 4), b(a.size());
    if (S == 1) {
      conv2d::direct::depthwise_kernel_neon<1, 4>(in.data(), OH, OW, w.data(), bias.data(), a.data());
      conv2d::direct::depthwise_kernel_avx2<1, 4>(in.data(), OH, OW, w.data(), bias.data(), b.data());
    } else {
      conv2d::direct::depthwise_kernel_neon<2, 3>(in.data(), OH, OW, w.data(), bias.data(), a.data());
      conv2d::direct::depthwise_kernel_avx2<2, 3>(in.data(), OH, OW, w.data(), bias.data(), b.data());
    }
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * 4), 0) << "depthwise s" << S;
  }
  {
    const int OH = 6, OW = 8, RH = 2 * (OH - 1) + 4, RW = 2 * (OW - 1) + 4;
    const auto in = conv_test::random_floats(size_t(RH) * RW * 4, 10);
    const auto w = conv_test::random_floats(64, 11), bias = conv_test::random_floats(4, 12);
    std::vector<float> a(size_t(OH) * OW * 4), b(a.size());
    conv2d::direct::depthwise_kernel_neon<2, 3, 4>(in.data(), OH, OW, w.data(), bias.data(), a.data());
    conv2d::direct::depthwise_kernel_avx2<2, 3, 4>(in.data(), OH, OW, w.data(), bias.data(), b.data());
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * 4), 0) << "depthwise 4x4";
  }
#endif
}

}  // namespace
