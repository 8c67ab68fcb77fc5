// Applicability, sizes, strategies, channel blocking, block plans, gathers and
// padding copies of the tile-transform family.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "guarded_copy.h"
#include "mvr_winograd.h"
#include "mvr_winograd_frame.h"

namespace {

TEST(WinogradFrame, ApplicabilityLooksOnlyAtKernelAndStride) {
  EXPECT_EQ(mvr_conv2d_winograd_f2k3_applicable(0, 0, 0, 3, 3, 1, 1), 1);
  EXPECT_EQ(mvr_conv2d_winograd_f2k3_applicable(7, 9, 1000, 5, 5, 1, 1), 0);
  EXPECT_EQ(mvr_conv2d_winograd_f2k3_applicable(7, 9, 3, 3, 3, 2, 1), 0);
  EXPECT_EQ(mvr_conv2d_winograd_f4_applicable(1, 1, 1, 5, 5, 1, 1), 1);
  EXPECT_EQ(mvr_conv2d_winograd_f4_applicable(1, 1, 1, 3, 3, 1, 1), 1);
  EXPECT_EQ(mvr_conv2d_winograd_f4_applicable(1, 1, 1, 3, 5, 1, 1), 0);
  EXPECT_EQ(mvr_conv2d_winograd_f4_applicable(1, 1, 1, 5, 5, 1, 2), 0);
  EXPECT_EQ(mvr_conv2d_winograd_f6k3_applicable(1, 1, 1, 3, 3, 1, 1), 1);
  EXPECT_EQ(mvr_conv2d_winograd_f6k3_applicable(1, 1, 1, 5, 5, 1, 1), 0);
}

TEST(WinogradFrame, WeightSizesAreSixtyFourBit) {
  EXPECT_EQ(mvr_conv2d_winograd_f2k3_weight_size(1, 1), 1024);
  EXPECT_EQ(mvr_conv2d_winograd_f4k3_weight_size(5, 6), 2 * 2 * 2304);
  EXPECT_EQ(mvr_conv2d_winograd_f4k5_weight_size(8, 16), 2 * 4 * 4096);
  EXPECT_EQ(mvr_conv2d_winograd_f6k3_weight_size(8, 16), 2 * 4 * 4096);
  EXPECT_EQ(mvr_conv2d_winograd_f2k3_weight_size(0, 16), 0);
  // 65536 x 65536 channels: far past 32 bits, no wrap.
  EXPECT_EQ(mvr_conv2d_winograd_f6k3_weight_size(65536, 65536), int64_t(16384) * 16384 * 4096);
}

TEST(WinogradFrame, Strategies) {
  struct Case {
    int (*fn)(int, int, int, int);
    int Cin, Cout, OH, OW, expected;
  } cases[] = {
      {mvr_conv2d_winograd_f2k3_strategy, 64, 64, 23, 23, 1},
      {mvr_conv2d_winograd_f2k3_strategy, 64, 64, 24, 10, 3},
      {mvr_conv2d_winograd_f2k3_strategy, 63, 200, 100, 100, 3},
      {mvr_conv2d_winograd_f2k3_strategy, 15, 200, 100, 100, 2},
      {mvr_conv2d_winograd_f2k3_strategy, 32, 15, 10, 10, 0},
      {mvr_conv2d_winograd_f2k3_strategy, 16, 16, 10, 10, 1},
      {mvr_conv2d_winograd_f2k3_strategy, 64, 64, 0, 0, 1},
      {mvr_conv2d_winograd_f2k3_strategy, 16, 64, 0, 0, 1},
      {mvr_conv2d_winograd_f2k3_strategy, 15, 64, 0, 0, 0},
      {mvr_conv2d_winograd_f2k3_strategy, 64, 15, 0, 0, 0},
      {mvr_conv2d_winograd_f4k3_strategy, 64, 64, 47, 47, 1},
      {mvr_conv2d_winograd_f4k5_strategy, 64, 64, 10, 48, 3},
      {mvr_conv2d_winograd_f6k3_strategy, 64, 64, 71, 71, 1},
      {mvr_conv2d_winograd_f6k3_strategy, 64, 64, 72, 1, 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.fn(c.Cin, c.Cout, c.OH, c.OW), c.expected)
        << c.Cin << " " << c.Cout << " " << c.OH << " " << c.OW;
  }
  // Whole blocks per worker: always for strategy 2, for 3 only with two
  // blocks or more per worker.
  EXPECT_TRUE(mvr_conv2d_winograd_whole_blocks(2, 1, 4));
  EXPECT_FALSE(mvr_conv2d_winograd_whole_blocks(3, 7, 4));
  EXPECT_TRUE(mvr_conv2d_winograd_whole_blocks(3, 8, 4));
  EXPECT_FALSE(mvr_conv2d_winograd_whole_blocks(1, 100, 4));
  EXPECT_FALSE(mvr_conv2d_winograd_whole_blocks(0, 100, 4));
}

TEST(WinogradFrame, ChannelBlocking) {
  struct Case {
    int T, Cin, Cout, bCo, j, bCi, k;
  } cases[] = {
      {1, 500, 200, 144, 1, 384, 1},  // one thread: fixed blocks
      {4, 15, 500, 144, 1, 384, 1},   // fewer than 16 inputs
      {4, 64, 15, 144, 1, 384, 1},    // fewer than 16 outputs
      {4, 64, 63, 16, 1, 16, 1},
      {4, 63, 500, 128, 1, 16, 1},
      {4, 16, 64, 16, 1, 16, 1},  // input blocks of at least 16 channels
      {8, 64, 64, 8, 1, 16, 1},
      {4, 256, 256, 64, 1, 64, 1},
      {2, 64, 64, 32, 1, 32, 1},
      {3, 64, 68, 24, 1, 24, 1},
      {4, 400, 300, 76, 1, 100, 1},
      {2, 1000, 1000, 128, 4, 252, 2},
      {0, 256, 256, 144, 1, 384, 1},  // below 2 threads: one thread
      {-3, 256, 256, 144, 1, 384, 1},
      {65, 64, 64, 4, 1, 16, 1},  // more threads than channels: 4-channel blocks
      {128, 64, 64, 4, 1, 16, 1},
  };
  for (const Case& c : cases) {
    const mvr_winograd_blocks b = mvr_conv2d_winograd_channel_blocks(c.T, c.Cin, c.Cout);
    EXPECT_EQ(b.bCo, c.bCo) << c.T << " " << c.Cin << " " << c.Cout;
    EXPECT_EQ(b.j, c.j) << c.T << " " << c.Cin << " " << c.Cout;
    EXPECT_EQ(b.bCi, c.bCi) << c.T << " " << c.Cin << " " << c.Cout;
    EXPECT_EQ(b.k, c.k) << c.T << " " << c.Cin << " " << c.Cout;
  }
}

using Rec = std::vector<int>;

std::vector<Rec> plan(int col0, int colEnd, int row0, int rowEnd, int OW, int OH) {
  std::vector<mvr_winograd_block_record> r(64);
  for (auto& x : r) x.slot[0] = x.slot[1] = 0x5a5a5a5a;
  const int n = mvr_conv2d_plan_input_blocks(col0, colEnd, row0, rowEnd, 26, OW, OH, 3, r.data());
  EXPECT_EQ(n, mvr_conv2d_count_input_blocks(0, 0, col0, colEnd, row0, rowEnd, 26, 3));
  std::vector<Rec> out;
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(r[i].slot[0], 0x5a5a5a5a);  // the plan leaves the slot alone
    out.push_back({r[i].row, r[i].col, r[i].out_row, r[i].out_col, r[i].bh, r[i].bw});
  }
  return out;
}

TEST(WinogradFrame, BlockPlans) {
  // 30 x 30, pad 1: region -1..31 both ways.
  EXPECT_EQ(plan(-1, 31, -1, 31, 30, 30),
            (std::vector<Rec>{{-1, -1, 0, 0, 26, 26},
                              {-1, 23, 0, 24, 26, 8},
                              {23, -1, 24, 0, 8, 26},
                              {23, 23, 24, 24, 8, 8}}));
  // H 3, W 22, pad_h 1, pad_w 3: OH 3, OW 26; columns -3..25, rows -1..5.
  EXPECT_EQ(plan(-3, 25, -1, 5, 26, 3),
            (std::vector<Rec>{{-1, -3, 0, 0, 6, 26}, {-1, 21, 0, 24, 6, 4}}));
  EXPECT_EQ(plan(-1, 25, -1, 25, 24, 24), (std::vector<Rec>{{-1, -1, 0, 0, 26, 26}}));
  // An empty output plans nothing.
  EXPECT_TRUE(plan(-1, 1, -1, 1, 0, 0).empty());
}

// 5 x 6 input with values 1..30, the block at (-1, -1) with region ends 7, 7.
std::vector<float> five_by_six() {
  std::vector<float> in(30);
  for (int i = 0; i < 30; ++i) in[i] = float(i + 1);
  return in;
}

TEST(WinogradFrame, ZeroBlockGather) {
  const std::vector<float> in = five_by_six();
  std::vector<float> block(64, -1.0f);
  mvr_conv2d_zero_pad_block(in.data(), 5, 6, 0, 1, 7, 7, -1, -1, 26, block.data());
  for (int i = 0; i < 8; ++i) {
    for (int j = 0; j < 8; ++j) {
      const int y = i - 1, x = j - 1;
      const float want = y >= 0 && y < 5 && x >= 0 && x < 6 ? in[y * 6 + x] : 0.0f;
      EXPECT_EQ(block[i * 8 + j], want) << i << "," << j;
    }
  }
  // Empty channel range: nothing written.
  std::vector<float> untouched(4, 7.0f);
  mvr_conv2d_zero_pad_block(in.data(), 5, 6, 2, 2, 7, 7, -1, -1, 26, untouched.data());
  EXPECT_EQ(untouched, std::vector<float>(4, 7.0f));
}

TEST(WinogradFrame, MirrorBlockGather) {
  const std::vector<float> in = five_by_six();
  auto v = [&](int y, int x) { return in[y * 6 + x]; };
  std::vector<float> block(64, -1.0f);
  mvr_conv2d_reflect_pad_block(in.data(), 5, 6, 1, 1, 0, 1, 7, 7, -1, -1, 26, block.data());
  // Row 0 is input row 1 mirrored on column -1; row 6 is input row 3; row 7
  // lies past the mirrored band and is zero.
  const std::vector<float> row0(block.begin(), block.begin() + 8);
  EXPECT_EQ(row0, (std::vector<float>{v(1, 1), v(1, 0), v(1, 1), v(1, 2), v(1, 3), v(1, 4),
                                      v(1, 5), v(1, 4)}));
  const std::vector<float> row6(block.begin() + 48, block.begin() + 56);
  EXPECT_EQ(row6, (std::vector<float>{v(3, 1), v(3, 0), v(3, 1), v(3, 2), v(3, 3), v(3, 4),
                                      v(3, 5), v(3, 4)}));
  EXPECT_EQ(std::vector<float>(block.begin() + 56, block.end()), std::vector<float>(8, 0.0f));
  // pad 2 maps rows -2, -1 to 2, 1 and rows H, H + 1 to H - 2, H - 3.
  std::vector<float> tall(9 * 6);
  mvr_conv2d_reflect_pad_block(in.data(), 5, 6, 2, 0, 0, 1, 6, 7, -2, 0, 26, tall.data());
  const int rows[9] = {2, 1, 0, 1, 2, 3, 4, 3, 2};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(tall[i * 6], v(rows[i], 0)) << i;
}

// Edge blocks of the mirror gather (pad 2 on a 5 x 6 input, two channels): a
// single row, a block lying wholly in the left padding, one pixel past the
// bottom-right corner. Nothing is written past the block.
TEST(WinogradFrame, MirrorBlockGatherEdgeBlocks) {
  const std::vector<float> in = five_by_six();
  std::vector<float> two(60);
  for (int i = 0; i < 60; ++i) two[i] = i < 30 ? in[i] : 100.0f + in[i - 30];
  // Reflection without repeating the edge; -1 past the padding.
  auto mirror = [](int v, int n) { return v < -2 || v > n + 1 ? -1 : v < 0 ? -v : v >= n ? 2 * (n - 1) - v : v; };
  const int cases[][4] = {{4, -2, 5, 8}, {-1, -2, 3, 0}, {6, 7, 7, 8}, {-2, 3, -1, 6}};
  for (const auto& k : cases) {
    const int row = k[0], col = k[1], bh = k[2] - row, bw = k[3] - col;
    std::vector<float> block(size_t(2 * bh * bw) + 1, -7.0f);
    mvr_conv2d_reflect_pad_block(two.data(), 5, 6, 2, 2, 0, 2, k[3], k[2], row, col, 26, block.data());
    for (int c = 0; c < 2; ++c) {
      for (int i = 0; i < bh; ++i) {
        for (int j = 0; j < bw; ++j) {
          const int y = mirror(row + i, 5), x = mirror(col + j, 6);
          const float want = y < 0 || x < 0 ? 0.0f : two[c * 30 + y * 6 + x];
          EXPECT_EQ(block[(c * bh + i) * bw + j], want) << row << "," << col << " c" << c << " " << i << "," << j;
        }
      }
    }
    EXPECT_EQ(block.back(), -7.0f) << row << "," << col;
  }
}

TEST(WinogradFrame, ZeroPadInput) {
  const std::vector<float> in = {1, 2, 3, 4, 5, 6, 7, 8};  // two 2 x 2 channels
  std::vector<float> out(2 * 25, -1.0f);
  mvr_conv2d_zero_pad_input(in.data(), 2, 2, 2, 1, 2, 1, 2, out.data());
  for (int c = 0; c < 2; ++c) {
    for (int i = 0; i < 5; ++i) {
      for (int j = 0; j < 5; ++j) {
        const bool inside = i >= 1 && i <= 2 && j >= 1 && j <= 2;
        const float want = inside ? in[c * 4 + (i - 1) * 2 + (j - 1)] : 0.0f;
        EXPECT_EQ(out[c * 25 + i * 5 + j], want);
      }
    }
  }
}

TEST(WinogradFrame, ReflectPadInput) {
  std::vector<float> in(9);
  for (int i = 0; i < 9; ++i) in[i] = float(i + 1);
  std::vector<float> out(36, -1.0f);
  mvr_conv2d_reflect_pad_input(in.data(), 3, 3, 1, 1, 2, 1, 2, out.data());
  EXPECT_EQ(out, (std::vector<float>{5, 4, 5, 6, 5, 0, 2, 1, 2, 3, 2, 0, 5, 4, 5, 6, 5, 0,
                                     8, 7, 8, 9, 8, 0, 5, 4, 5, 6, 5, 0, 0, 0, 0, 0, 0, 0}));
  // With no left or top padding the copy is the zero-padding copy.
  std::vector<float> a(25, -1.0f), b(25, -2.0f);
  mvr_conv2d_reflect_pad_input(in.data(), 3, 3, 1, 0, 2, 0, 2, a.data());
  mvr_conv2d_zero_pad_input(in.data(), 3, 3, 1, 0, 2, 0, 2, b.data());
  EXPECT_EQ(a, b);
  // An input no larger than the padding: the missing mirror reads as zero
  // instead of outside the input.
  const std::vector<float> one = {9};
  std::vector<float> small(16, -1.0f);
  mvr_conv2d_reflect_pad_input(one.data(), 1, 1, 1, 1, 2, 1, 2, small.data());
  EXPECT_EQ(small, (std::vector<float>{0, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// Equal pads on both sides: every padded row and column mirrors the input
// (v < 0 reads -v, v >= n reads 2 (n - 1) - v), and the copy ends exactly at
// the destination's last element.
TEST(WinogradFrame, ReflectPadInputWithEqualPadsFillsExactly) {
  const int H = 3, W = 4, C = 2, p = 2, Hd = H + 2 * p, Wd = W + 2 * p;
  std::vector<float> in(size_t(C) * H * W);
  for (size_t i = 0; i < in.size(); ++i) in[i] = float(i + 1);
  const std::vector<float> filled(size_t(C) * Hd * Wd, -1.0f);
  const dz_test::GuardedCopy<float> out(filled);
  ASSERT_NE(out.data(), nullptr);
  mvr_conv2d_reflect_pad_input(in.data(), H, W, C, p, p, p, p, out.data());
  const auto mirror = [](int v, int n) { return v < 0 ? -v : v >= n ? 2 * (n - 1) - v : v; };
  for (int c = 0; c < C; ++c) {
    for (int r = 0; r < Hd; ++r) {
      for (int x = 0; x < Wd; ++x) {
        const float want = in[size_t(c) * H * W + mirror(r - p, H) * W + mirror(x - p, W)];
        EXPECT_EQ(out.data()[(size_t(c) * Hd + r) * Wd + x], want) << c << " " << r << " " << x;
      }
    }
  }
}

}  // namespace
