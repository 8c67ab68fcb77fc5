// Blocking of the packed-product convolution: selectors, row and channel
// blocks, converted sizes, the tile walk and the padded copy, left panels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "conv2d_test_util.h"
#include "mvr_conv2d_internal.h"

namespace {

TEST(GemmBlocking, SelectorBoundaries) {
  EXPECT_EQ(mvr_conv2d_gemm_strategy_1x1s1(128, 128, 1, 1), 1);
  EXPECT_EQ(mvr_conv2d_gemm_strategy_1x1s1(127, 128, 1, 1), 0);
  EXPECT_EQ(mvr_conv2d_gemm_strategy_1x1s1(1, 1, 48, 48), 2);
  EXPECT_EQ(mvr_conv2d_gemm_strategy_1x1s1(1, 1, 2303, 1), 0);
  EXPECT_EQ(mvr_conv2d_gemm_strategy_1x1s2(128, 200, 24, 24), 3);
  EXPECT_EQ(mvr_conv2d_gemm_strategy_1x1s2(1, 1, 23, 25), 0);
  for (auto f : {mvr_conv2d_gemm_strategy_3x3, mvr_conv2d_gemm_strategy_5x5,
                 mvr_conv2d_gemm_strategy_general}) {
    EXPECT_EQ(f(64, 64, 1, 1), 1);
    EXPECT_EQ(f(63, 64, 1, 1), 0);
    EXPECT_EQ(f(1, 1, 13, 1), 2);
    EXPECT_EQ(f(1, 1, 12, 12), 0);
  }
  // Channel splitting needs at least one channel per thread on both sides.
  EXPECT_EQ(mvr_conv2d_gemm_strategy(MVR_GEMM_VARIANT_GENERAL, 64, 64, 64, 1, 1), 1);
  EXPECT_EQ(mvr_conv2d_gemm_strategy(MVR_GEMM_VARIANT_GENERAL, 65, 64, 200, 1, 1), 0);
  EXPECT_EQ(mvr_conv2d_gemm_strategy(MVR_GEMM_VARIANT_GENERAL, 128, 200, 100, 20, 1), 2);
}

TEST(GemmBlocking, RowAndChannelBlocks) {
  int R, A;
  // T = 4, C_out 600, C_in 256, 3x3: p = 8 gives R = 76; q = 8 gives A = 32.
  mvr_conv2d_gemm_blocks(MVR_GEMM_VARIANT_3X3, 4, 256, 600, 3, 3, &R, &A);
  EXPECT_EQ(R, 76);
  EXPECT_EQ(A, 32);
  // The general variant splits rows only.
  mvr_conv2d_gemm_blocks(MVR_GEMM_VARIANT_GENERAL, 4, 256, 600, 3, 3, &R, &A);
  EXPECT_EQ(R, 76);
  EXPECT_EQ(A, 49);
  mvr_conv2d_gemm_blocks(MVR_GEMM_VARIANT_GENERAL, 1, 256, 600, 3, 3, &R, &A);
  EXPECT_EQ(R, 144);
  mvr_conv2d_gemm_blocks(MVR_GEMM_VARIANT_GENERAL, 4, 32, 600, 3, 3, &R, &A);
  EXPECT_EQ(R, 144);  // strategy bit 0 off: no split
  // 128 threads with 64 channels: no split, never an empty block.
  mvr_conv2d_gemm_blocks(MVR_GEMM_VARIANT_3X3, 128, 64, 64, 3, 3, &R, &A);
  EXPECT_EQ(R, 144);
  EXPECT_EQ(A, 32);
}

TEST(GemmBlocking, ConvertedSizes) {
  // Blocks of 49 channels (general 3x3) and of 32 (the 3x3 variant).
  EXPECT_EQ(mvr_conv2d_gemm_total_depth(70, 49, 9), 444 + 192);
  EXPECT_EQ(mvr_conv2d_gemm_total_depth(70, 32, 9), 632);
  EXPECT_EQ(mvr_conv2d_gemm_weight_size(70, 3, 3, 1, 1, 1, 1, 0, 150), 4 * 152 * 632);
  // A dilated 3x3 kernel is a general shape.
  EXPECT_EQ(mvr_conv2d_gemm_weight_size(70, 3, 3, 1, 1, 1, 1, 1, 150), 4 * 152 * (444 + 192));
  EXPECT_EQ(mvr_conv2d_gemm_total_depth(70, 8, 9), 632);
  // K_h K_w = 500: one channel per block, depth 500 each.
  EXPECT_EQ(mvr_conv2d_gemm_base_channel_block(MVR_GEMM_VARIANT_GENERAL, 20, 25), 1);
  EXPECT_EQ(mvr_conv2d_gemm_weight_size(3, 20, 25, 1, 1, 0, 0, 0, 4), 4 * 4 * 1500);
  // A padded 1x1 kernel is a general shape with blocks of 448 channels.
  EXPECT_EQ(mvr_conv2d_gemm_variant(1, 1, 1, 1, 1, 0, 0), MVR_GEMM_VARIANT_GENERAL);
  EXPECT_EQ(mvr_conv2d_gemm_weight_size(450, 1, 1, 1, 1, 1, 0, 0, 8), 4 * 8 * (448 + 4));
}

TEST(GemmBlocking, WorkspaceOfTheGeneralVariant) {
  // 7x7 stride 2, 3 -> 64 at 224: scratch 576*49 + panels 576*148 + the
  // accumulator 576*64 (larger than the 3-channel 29x29 tile).
  EXPECT_EQ(mvr_conv2d_gemm_workspace_size(1, 224, 224, 3, 7, 7, 2, 2, 3, 3, 1, 1, 64),
            576 * 49 + 576 * 148 + 576 * 64);
  // Strategy 2 on 4 threads: per tile 32 + 152 bytes, per thread one of each
  // region (the 16-channel accumulator outgrows the 3-channel 25x25 tile).
  const int n = mvr_conv2d_gemm_count_tiles(112, 112, -1, 113, -1, 113, 25, 25, 3, 3, 2, 2, 1, 1);
  EXPECT_EQ(mvr_conv2d_gemm_workspace_size(4, 112, 112, 3, 3, 3, 2, 2, 1, 1, 1, 1, 16),
            184 * n + 4 * (576 * 9 + 576 * 28 + std::max(4 * 3 * 25 * 25, 576 * 16)));
}

TEST(GemmBlocking, WorkspaceOfTheOneByOneStrideTwoVariant) {
  // 8 x 8 -> 4 x 4, 16 -> 32 channels, one thread: gathered input 4*16*16,
  // accumulator 4*32*16, panels 16*4*16.
  EXPECT_EQ(mvr_conv2d_gemm1x1s2_workspace_size(1, 8, 8, 16, 32), 1024 + 2048 + 1024);
  // 48 x 48 -> 576 pixels on two threads: strategy 2 (five pixel blocks).
  EXPECT_EQ(mvr_conv2d_gemm1x1s2_workspace_size(2, 48, 48, 16, 32),
            152 * 5 + 4 * 16 * 576 + 576 * 2 * 32 + 576 * 2 * 16);
}

std::vector<mvr_conv2d_tile_entry> list_tiles(int H, int W, int P_h, int P_w, int K_h, int K_w,
                                              int S_h, int S_w) {
  const int R_t = 11 * S_h + K_h, C_t = 11 * S_w + K_w;
  const int W_out = (W + 2 * P_w - K_w) / S_w + 1;
  const int n = mvr_conv2d_gemm_count_tiles(H, W, -P_w, W + P_w, -P_h, H + P_h, R_t, C_t, K_h, K_w,
                                            S_h, S_w, 1, 1);
  // One spare entry filled with a marker: the lister writes exactly n.
  std::vector<mvr_conv2d_tile_entry> out(size_t(n) + 1);
  std::memset(out.data(), 0x5a, out.size() * sizeof(out[0]));
  mvr_conv2d_gemm_list_tiles(-P_w, W + P_w, -P_h, H + P_h, W_out, R_t, C_t, K_h, K_w, S_h, S_w, 1,
                             1, out.data());
  EXPECT_EQ(out.back().y0, 0x5a5a5a5a) << "the lister wrote past the count";
  EXPECT_EQ(out.front().slot[0], 0x5a5a5a5a) << "the lister wrote the caller's slot";
  out.pop_back();
  return out;
}

TEST(GemmTiles, ListOfAOneByThreeStrideTwoWalk) {
  // W_in 50, W_out 24: per row two tiles of 12 outputs, then a 2-column tile
  // without output whose origin already names the next row of tiles.
  const auto t = list_tiles(30, 50, 0, 0, 1, 3, 2, 2);
  ASSERT_GE(t.size(), 3u);
  const int want[3][6] = {{0, 0, 0, 0, 23, 25}, {0, 24, 0, 12, 23, 25}, {0, 48, 12, 0, 23, 2}};
  for (int i = 0; i < 3; ++i) {
    const int got[6] = {t[i].y0, t[i].x0, t[i].oy0, t[i].ox0, t[i].r, t[i].c};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(got[k], want[i][k]) << "tile " << i << " word " << k;
  }
  // Rows of tiles overlap by E - S = -1 rows: the next starts at 23 + 1.
  EXPECT_EQ(t[3].y0, 24);
  EXPECT_EQ(t[3].oy0, 12);
}

TEST(GemmTiles, CountEqualsListAndOutputsAreCoveredOnce) {
  struct Case {
    int H, W, P_h, P_w, K_h, K_w, S_h, S_w;
  };
  const Case cases[] = {{13, 24, 0, 2, 3, 3, 1, 1},
                        {8, 8, 0, 3, 1, 1, 1, 1},
                        {30, 27, 3, 3, 7, 7, 2, 2},
                        {5, 50, 0, 0, 1, 3, 2, 2},
                        {40, 9, 1, 4, 2, 5, 3, 1}};
  for (const Case& c : cases) {
    const auto tiles = list_tiles(c.H, c.W, c.P_h, c.P_w, c.K_h, c.K_w, c.S_h, c.S_w);
    const int H_out = (c.H + 2 * c.P_h - c.K_h) / c.S_h + 1;
    const int W_out = (c.W + 2 * c.P_w - c.K_w) / c.S_w + 1;
    std::vector<int> hits(size_t(H_out) * W_out, 0);
    for (const auto& e : tiles) {
      const int N = (e.r + c.S_h - c.K_h) / c.S_h, Q = (e.c + c.S_w - c.K_w) / c.S_w;
      if (N < 1 || Q < 1) continue;
      EXPECT_EQ(e.x0, e.ox0 * c.S_w - c.P_w);
      EXPECT_EQ(e.y0, e.oy0 * c.S_h - c.P_h);
      for (int j = 0; j < N; ++j)
        for (int q = 0; q < Q; ++q) ++hits[size_t(e.oy0 + j) * W_out + e.ox0 + q];
    }
    for (int h : hits) ASSERT_EQ(h, 1) << c.H << "x" << c.W;
  }
}

TEST(GemmTiles, PaddedCopyZeroesEverythingOutsideTheImage) {
  const int H = 4, W = 8, C = 2;
  const auto img = conv_test::random_floats(size_t(C) * H * W, 3);
  // 1x1 kernel, stride 1, P_w 3: the second tile (x0 9) lies in the padding.
  for (const int x0 : {-3, 9}) {
    const int c = std::min(W + 3 - x0, 12), r = std::min(H + 0 - 0, 12);
    std::vector<float> dst(size_t(C) * r * c + 1, NAN);
    mvr_conv2d_gemm_copy_padded_tile(img.data(), H, W, 0, C, W + 3, H, 0, x0, 1, 1, 1, 1, 1, 1,
                                     dst.data());
    for (int ch = 0; ch < C; ++ch) {
      for (int y = 0; y < r; ++y) {
        for (int x = 0; x < c; ++x) {
          const int ix = x0 + x;
          const float want = ix >= 0 && ix < W ? img[(size_t(ch) * H + y) * W + ix] : 0.0f;
          ASSERT_EQ(dst[(size_t(ch) * r + y) * c + x], want) << x0 << " " << ch << y << x;
        }
      }
    }
    EXPECT_TRUE(std::isnan(dst.back())) << "copy wrote past the tile";
  }
}

TEST(GemmWeights, LeftPanelsForRowsAndDepthsOneToNine) {
  for (int m = 1; m <= 9; ++m) {
    for (int d = 1; d <= 9; ++d) {
      const int stride = d + 2;
      const auto src = conv_test::random_floats(size_t(m) * stride, m * 10 + d);
      const int m4 = (m + 3) / 4 * 4, d4 = (d + 3) / 4 * 4;
      std::vector<float> want;
      for (int p = 0; p < m4; p += 8) {
        const int h = m4 - p >= 8 ? 8 : 4;
        for (int k = 0; k < d4; ++k)
          for (int i = 0; i < h; ++i)
            want.push_back(p + i < m && k < d ? src[size_t(p + i) * stride + k] : 0.0f);
      }
      std::vector<float> got(want.size() + 4, NAN);
      mvr_conv2d_gemm_pack_left_panels(src.data(), stride, d, m, got.data());
      for (size_t i = 0; i < want.size(); ++i)
        ASSERT_EQ(got[i], want[i]) << m << "x" << d << " @" << i;
      for (size_t i = want.size(); i < got.size(); ++i) ASSERT_TRUE(std::isnan(got[i]));
    }
  }
}

// Converted weights of a thread-split layer: row blocks of R, each with its
// channel-block pieces, in order.
TEST(GemmWeights, PiecesFollowRowBlocksThenChannelBlocks) {
  const int C_in = 5, C_out = 10, KK = 1, R = 8, A = 2;
  const auto src = conv_test::random_floats(size_t(C_out) * C_in, 9);
  const size_t total = size_t(12) * (4 + 4 + 4);  // rows 8 + round4(2), depths 4, 4, 4
  std::vector<float> got(total + 1, NAN);
  mvr_conv2d_gemm_pack_weight_blocks(src.data(), C_in, C_out, R, A, KK, got.data());
  std::vector<float> want;
  for (const int o : {0, 8}) {
    const int rows = o == 0 ? 8 : 2, h = o == 0 ? 8 : 4;
    for (const int a : {0, 2, 4}) {
      const int n = a == 4 ? 1 : 2;
      for (int k = 0; k < 4; ++k)
        for (int i = 0; i < h; ++i)
          want.push_back(i < rows && k < n ? src[size_t(o + i) * C_in + a + k] : 0.0f);
    }
  }
  ASSERT_EQ(want.size(), total);
  for (size_t i = 0; i < total; ++i) ASSERT_EQ(got[i], want[i]) << i;
  EXPECT_TRUE(std::isnan(got.back()));
}

}  // namespace
