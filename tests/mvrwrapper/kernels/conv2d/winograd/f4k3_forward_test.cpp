// F(4x4,3x3): stage tables, stage equivalences, workspace sizes and the
// one-thread forward against a scalar transcription (bit for bit) and a
// double direct convolution.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "mvr_thread_pool.h"
#include "mvr_winograd.h"
#include "mvr_winograd_f4k3.h"
#include "winograd_oracle.h"

namespace f4k3_forward_test {
namespace {

const float kBt[6][6] = {{4, 0, -5, 0, 1, 0},  {0, -4, -4, 1, 1, 0}, {0, 4, -4, -1, 1, 0},
                         {0, -2, -1, 2, 1, 0}, {0, 2, -1, -2, 1, 0}, {0, 4, 0, -5, 0, 1}};
const float kAt[4][6] = {
    {1, 1, 1, 1, 1, 0}, {0, 1, -1, 2, -2, 0}, {0, 1, 1, 4, 4, 0}, {0, 1, -1, 8, -8, 1}};

int r4(int n) { return (n + 3) / 4 * 4; }

// The six-point combination, term by term from +0.
void combine6(const float d[6], float r[6]) {
  r[0] = ((0.0f + 4.0f * d[0]) - 5.0f * d[2]) + d[4];
  r[1] = (((0.0f - 4.0f * d[1]) - 4.0f * d[2]) + d[3]) + d[4];
  r[2] = (((0.0f + 4.0f * d[1]) - 4.0f * d[2]) - d[3]) + d[4];
  r[3] = (((0.0f - (d[1] + d[1])) - d[2]) + (d[3] + d[3])) + d[4];
  r[4] = (((0.0f + (d[1] + d[1])) - d[2]) - (d[3] + d[3])) + d[4];
  r[5] = ((0.0f + 4.0f * d[1]) - 5.0f * d[3]) + d[5];
}

// Window X (row stride s) to 36 points, columns first.
void input_tile(const float* X, int s, float Y[36]) {
  float Z[6][6];
  for (int k = 0; k < 6; ++k) {
    float d[6], r[6];
    for (int i = 0; i < 6; ++i) d[i] = X[i * s + k];
    combine6(d, r);
    for (int u = 0; u < 6; ++u) Z[u][k] = r[u];
  }
  for (int u = 0; u < 6; ++u) combine6(Z[u], Y + 6 * u);
}

void output_tile(const float m[36], float beta, float Y[4][4]) {
  float S[4][6];
  for (int b = 0; b < 6; ++b) {
    const float d0 = m[b], d1 = m[6 + b], d2 = m[12 + b], d3 = m[18 + b], d4 = m[24 + b],
                d5 = m[30 + b];
    S[0][b] = (((d0 + d1) + d2) + d3) + d4;
    S[1][b] = ((d1 - d2) + (d3 + d3)) - (d4 + d4);
    S[2][b] = ((d1 + d2) + 4.0f * d3) + 4.0f * d4;
    S[3][b] = (((d1 - d2) + 8.0f * d3) - 8.0f * d4) + d5;
  }
  for (int y = 0; y < 4; ++y) {
    const float* e = S[y];
    Y[y][0] = ((((beta + e[0]) + e[1]) + e[2]) + e[3]) + e[4];
    Y[y][1] = (((beta + e[1]) - e[2]) + (e[3] + e[3])) - (e[4] + e[4]);
    Y[y][2] = (((beta + e[1]) + e[2]) + 4.0f * e[3]) + 4.0f * e[4];
    Y[y][3] = ((((beta + e[1]) - e[2]) + 8.0f * e[3]) - 8.0f * e[4]) + e[5];
  }
}

// The forward from the rules: kernel transforms, tile transforms, one fma
// chain per product element over the input channels, output transforms.
std::vector<float> reference(const std::vector<float>& in, int H, int W, int C, int ph, int pw,
                             const std::vector<float>& w, const std::vector<float>& bias, int K) {
  const int OH = H + 2 * ph - 2, OW = W + 2 * pw - 2;
  std::vector<float> out(size_t(OH) * OW * K);
  std::vector<float> U(size_t(K) * C * 36);
  for (size_t i = 0; i < size_t(K) * C; ++i) {
    wino_test::kernel_transform(wino_test::f4k3(), &w[i * 9], &U[i * 36]);
  }
  std::vector<float> V(size_t(C) * 36), X(36);
  for (int ti = 0; ti < (OH + 3) / 4; ++ti) {
    for (int tj = 0; tj < (OW + 3) / 4; ++tj) {
      for (int c = 0; c < C; ++c) {
        for (int r = 0; r < 6; ++r) {
          for (int k = 0; k < 6; ++k) {
            const int y = 4 * ti + r - ph, x = 4 * tj + k - pw;
            X[6 * r + k] = y < 0 || y >= H || x < 0 || x >= W ? 0.0f : in[(size_t(c) * H + y) * W + x];
          }
        }
        input_tile(X.data(), 6, &V[size_t(c) * 36]);
      }
      for (int o = 0; o < K; ++o) {
        float m[36], Y[4][4];
        for (int p = 0; p < 36; ++p) {
          float acc = 0.0f;
          for (int c = 0; c < C; ++c) acc = std::fma(U[(size_t(o) * C + c) * 36 + p], V[size_t(c) * 36 + p], acc);
          m[p] = acc;
        }
        output_tile(m, bias[o], Y);
        for (int a = 0; a < 4; ++a) {
          for (int b = 0; b < 4; ++b) {
            const int oy = 4 * ti + a, ox = 4 * tj + b;
            if (oy < OH && ox < OW) out[(size_t(o) * OH + oy) * OW + ox] = Y[a][b];
          }
        }
      }
    }
  }
  return out;
}

bool same_bits(float a, float b) {
  uint32_t x, y;
  std::memcpy(&x, &a, 4);
  std::memcpy(&y, &b, 4);
  return x == y || (a == 0.0f && b == 0.0f);
}

struct Layer {
  int H, W, C, K, ph, pw;
};

using wino_test::make_pool;
using wino_test::Pool;
using wino_test::refuse_every_second;

// Weights converted for T and the forward the core would call: one thread,
// or the pool driver through add (dmtl_add_task unless a test refuses).
std::vector<float> run(const Layer& l, const std::vector<float>& in, const std::vector<float>& w,
                       const std::vector<float>& bias, int T = 1, dmtl_pool* pool = nullptr,
                       mvr_f4k3_add_task_fn add = dmtl_add_task) {
  const int OH = l.H + 2 * l.ph - 2, OW = l.W + 2 * l.pw - 2;
  const int64_t ws = mvr_conv2d_winograd_f4k3_workspace_size(T, l.H, l.W, l.C, l.ph, l.pw, l.K);
  // Exactly sized, so an overrun shows under the address sanitizer.
  std::unique_ptr<float[]> workspace(new float[size_t(ws / 4)]);
  std::vector<float> conv(size_t(mvr_conv2d_winograd_f4k3_weight_size(l.C, l.K) / 4));
  mvr_conv2d_winograd_f4k3_convert_weights(T, w.data(), l.C, l.K, workspace.get(), conv.data());
  std::vector<float> out(size_t(OH) * OW * l.K, NAN);
  const mvr_status st =
      T < 2 ? mvr_conv2d_winograd_f4k3_forward(in.data(), l.H, l.W, l.C, l.ph, l.pw, conv.data(),
                                               bias.data(), l.K, workspace.get(), out.data())
            : mvr_conv2d_winograd_f4k3_forward_mt_with(pool, add, in.data(), l.H, l.W, l.C, l.ph,
                                                       l.pw, conv.data(), bias.data(), l.K,
                                                       workspace.get(), out.data());
  EXPECT_EQ(st, 0);
  return out;
}

void expect_same_bits(const std::vector<float>& got, const std::vector<float>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) ASSERT_TRUE(same_bits(got[i], want[i])) << i;
}

struct Data {
  std::vector<float> in, w, bias;
};
Data make(const Layer& l, uint32_t seed) {
  return {wino_test::random_floats(size_t(l.C) * l.H * l.W, seed),
          wino_test::random_floats(size_t(l.K) * l.C * 9, seed + 1),
          wino_test::random_floats(size_t(l.K), seed + 2)};
}

TEST(WinogradF4k3Stages, UnitWindowAndUnitProduct) {
  std::vector<float> A(144), B(144), block(36), region(36 * 16);
  for (int r = 0; r < 6; ++r) {
    for (int k = 0; k < 6; ++k) {
      std::fill(block.begin(), block.end(), 0.0f);
      block[6 * r + k] = 1.0f;
      std::fill(region.begin(), region.end(), 7.0f);
      mvr_winograd_f4k3_input_transform_any_block(block.data(), 6, 6, 1, A.data(), B.data(),
                                                  region.data());
      for (int u = 0; u < 6; ++u) {
        for (int v = 0; v < 6; ++v) {
          const float* at = &region[(6 * u + v) * 16];
          // One real tile repeated over a 4-wide panel; channels 1..3 zero.
          for (int t = 0; t < 4; ++t) ASSERT_EQ(at[t], kBt[u][r] * kBt[v][k]) << r << k << u << v;
          for (int t = 4; t < 16; ++t) ASSERT_EQ(at[t], 0.0f);
        }
      }
    }
  }
  std::vector<float> products(36 * 16), staging(64), out(16);
  const float zero_bias[1] = {0.0f};
  for (int p = 0; p < 36; ++p) {
    std::fill(products.begin(), products.end(), 0.0f);
    products[p * 16] = 1.0f;
    mvr_winograd_f4k3_output_transform_any_block(products.data(), 1, 16, staging.data(),
                                                 zero_bias, 4, 4, 4, 4, out.data());
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 4; ++x) ASSERT_EQ(out[4 * y + x], kAt[y][p / 6] * kAt[x][p % 6]) << p;
    }
  }
  EXPECT_EQ(out[0], 0.0f);  // point 35: 1 at (3, 3) only
  EXPECT_EQ(out[15], 1.0f);
}

// Every tile of a random block at its panel column, repeats of the last tile
// in a short panel, and zero channels, for the panel shapes of the stage.
TEST(WinogradF4k3Stages, PanelWidthsAndRepeatedTiles) {
  const int shapes[][2] = {{6, 6}, {10, 10}, {14, 26}, {22, 22}, {50, 50}, {18, 50}};
  std::vector<float> A(144), B(144);
  for (const auto& s : shapes) {
    const int rows = s[0], cols = s[1], n = 5, Cp = 8;
    const int tc = (cols - 2) / 4, T = (rows - 2) / 4 * tc, N4 = r4(T);
    const auto block = wino_test::random_floats(size_t(rows) * cols * n, 3);
    std::vector<float> region(size_t(36) * N4 * Cp, 9.0f);
    mvr_winograd_f4k3_input_transform_any_block(block.data(), rows, cols, n, A.data(), B.data(),
                                                region.data());
    for (int t = 0; t < N4; ++t) {
      const int real = std::min(t, T - 1), t0 = t / 12 * 12, w = std::min(12, N4 - t0);
      for (int c = 0; c < Cp; ++c) {
        float Y[36] = {};
        if (c < n) {
          input_tile(&block[size_t(c) * rows * cols + (real / tc) * 4 * cols + (real % tc) * 4],
                     cols, Y);
        }
        for (int p = 0; p < 36; ++p) {
          ASSERT_TRUE(same_bits(region[size_t(p) * N4 * Cp + t0 * Cp + c * w + (t - t0)], Y[p]))
              << rows << "x" << cols << " tile " << t << " channel " << c << " point " << p;
        }
      }
    }
    if (cols == 50 && rows == 50) {
      std::vector<float> full(region.size(), 9.0f);
      mvr_winograd_f4k3_input_transform_full_block(block.data(), n, A.data(), B.data(),
                                                   full.data());
      EXPECT_EQ(std::memcmp(full.data(), region.data(), full.size() * 4), 0);
    }
    if (cols == 50) {
      // One tile row at a time lands in the same panels.
      std::vector<float> by_rows(region.size(), 9.0f);
      for (int r = 0; r < (rows - 2) / 4; ++r) {
        mvr_winograd_f4k3_input_transform_tile_row(block.data() + 4 * 50 * r, rows, n, A.data(), B.data(),
                                                   by_rows.data() + 12 * r * Cp);
      }
      EXPECT_EQ(std::memcmp(by_rows.data(), region.data(), by_rows.size() * 4), 0) << rows;
    }
  }
}

TEST(WinogradF4k3Stages, FullWidthEqualsAnyBlock) {
  for (const int rows : {45, 48, 1}) {
    for (const int count : {5, 3, 8}) {
      const int tr = (rows + 3) / 4, N = 12 * tr, h = r4(count);
      const auto products = wino_test::random_floats(size_t(36) * h * N, 4);
      const auto bias = wino_test::random_floats(8, 5);
      std::vector<float> staging(16 * 144), a(size_t(count) * 48 * 48, 3.0f), b = a;
      mvr_winograd_f4k3_output_transform_full_width(products.data(), count, int64_t(h) * N,
                                                    bias.data(), rows, 48, 48, a.data());
      mvr_winograd_f4k3_output_transform_any_block(products.data(), count, int64_t(h) * N,
                                                   staging.data(), bias.data(), rows, 48, 48, 48,
                                                   b.data());
      EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * 4), 0) << rows << " " << count;
      // Rows past the block keep their contents.
      for (size_t i = size_t(rows) * 48; i < 48 * 48; ++i) ASSERT_EQ(a[i], 3.0f);
    }
  }
}

TEST(WinogradF4k3Workspace, Sizes) {
  EXPECT_EQ(mvr_conv2d_winograd_f4k3_workspace_size(1, 224, 224, 64, 1, 1, 64), 2664000);
  EXPECT_EQ(mvr_conv2d_winograd_f4k3_workspace_size(1, 3, 3, 1, 0, 0, 1), 14400);
  EXPECT_EQ(mvr_conv2d_winograd_f4k3_workspace_size(1, 1, 1, 1, 0, 0, 1), 9808);
  // Block-parallel plan: float regions (worker buffers sized by the block's
  // 42 x 50 copy and its 120 tiles), one block record, one task record.
  EXPECT_EQ(mvr_conv2d_winograd_f4k3_workspace_size(2, 40, 48, 8, 1, 1, 16),
            710784 + 32 + MVR_F4K3_TASK_RECORD_BYTES);
  // 25 blocks on four workers, taken whole in the weights' channel chunks:
  // four areas, 25 task records.
  EXPECT_EQ(mvr_conv2d_winograd_f4k3_workspace_size(4, 224, 224, 64, 1, 1, 64),
            7907584 + 25 * 32 + 25 * MVR_F4K3_TASK_RECORD_BYTES);
  // One block of 262,144 inputs split by channels on four workers does not
  // wrap.
  EXPECT_GT(mvr_conv2d_winograd_f4k3_workspace_size(4, 40, 40, 262144, 1, 1, 64), int64_t(1) << 31);
}

TEST(WinogradF4k3Forward, OneThreadMatchesTheReference) {
  const Layer layers[] = {
      {48, 48, 3, 5, 1, 1},    // one full block, whole-input copy
      {50, 50, 5, 7, 1, 1},    // full, any, full width, any
      {47, 52, 4, 6, 0, 1},    // full width R = 45, then any 45 x 4
      {60, 61, 6, 9, 2, 2},    // pads 2
      {73, 73, 3, 4, 4, 6},    // pads 4 and 6
      {9, 11, 385, 6, 1, 1},   // input chunks 384 + 1
      {13, 12, 5, 150, 1, 1},  // output chunks 144 + 6
      {12, 14, 65, 145, 1, 0}, // 145 outputs, 65 inputs
      {3, 3, 1, 1, 0, 0},      // one output
  };
  for (const Layer& l : layers) {
    SCOPED_TRACE(::testing::Message() << l.H << "x" << l.W << " C " << l.C << " K " << l.K
                                      << " pads " << l.ph << "," << l.pw);
    const auto in = wino_test::random_floats(size_t(l.C) * l.H * l.W, 1);
    const auto w = wino_test::random_floats(size_t(l.K) * l.C * 9, 2);
    const auto bias = wino_test::random_floats(size_t(l.K), 3);
    const auto got = run(l, in, w, bias);
    expect_same_bits(got, reference(in, l.H, l.W, l.C, l.ph, l.pw, w, bias, l.K));
    std::vector<double> scale;
    const auto exact = wino_test::direct_reference(in, l.H, l.W, l.C, l.ph, l.pw, w, bias, l.K,
                                                   &scale);
    // A tile mixes its 16 outputs' inputs, so an output wholly in the padding
    // carries the rounding of its neighbours: measure against the tile's
    // largest sum of |w x|.
    const int OH = l.H + 2 * l.ph - 2, OW = l.W + 2 * l.pw - 2;
    for (size_t i = 0; i < got.size(); ++i) {
      const int y = int(i / OW % OH), x = int(i % OW);
      const size_t plane = i / (size_t(OH) * OW) * OH * OW;
      double tile = 0.0;
      for (int a = y / 4 * 4; a < std::min(OH, y / 4 * 4 + 4); ++a) {
        for (int b = x / 4 * 4; b < std::min(OW, x / 4 * 4 + 4); ++b) {
          tile = std::max(tile, scale[plane + size_t(a) * OW + b]);
        }
      }
      ASSERT_NEAR(got[i], exact[i], 1e-5 * tile) << i;
    }
  }
}

// The exported block strategies on a layer that is one block: an any block
// (8 x 9 outputs from a 10 x 14 zero-padded copy, the rows and columns of
// whole tiles) and a full-width block (8 x 48 outputs from 10 x 50), each
// equal to the scalar transcription of the whole layer.
TEST(WinogradF4k3Forward, BlockStrategiesOfAOneBlockLayer) {
  struct Block {
    int H, W, copy_cols;
    bool full_width;
  } blocks[] = {{10, 11, 14, false}, {10, 50, 50, true}};
  const int C = 5, K = 6;
  for (const Block& b : blocks) {
    const int OH = b.H - 2, OW = b.W - 2;
    const auto in = wino_test::random_floats(size_t(C) * b.H * b.W, 4);
    const auto w = wino_test::random_floats(size_t(K) * C * 9, 5);
    const auto bias = wino_test::random_floats(size_t(K), 6);
    std::vector<float> copy(size_t(C) * b.H * b.copy_cols, 0.0f);
    for (int c = 0; c < C; ++c)
      for (int y = 0; y < b.H; ++y)
        std::copy_n(&in[(size_t(c) * b.H + y) * b.W], b.W, &copy[(size_t(c) * b.H + y) * b.copy_cols]);
    std::vector<float> scratch(MVR_F4K3_SCRATCH_FLOATS), conv(size_t(mvr_conv2d_winograd_f4k3_weight_size(C, K) / 4));
    mvr_conv2d_winograd_f4k3_convert_weights(1, w.data(), C, K, scratch.data(), conv.data());
    const mvr_winograd_tile_geometry g = mvr_conv2d_winograd_f4k3_geometry(b.H, b.W, C, 0, 0);
    std::vector<float> V(size_t(g.Bt)), products(size_t(36) * 144 * r4(K)), out(size_t(K) * OH * OW, NAN);
    if (b.full_width) {
      mvr_conv2d_winograd_f4k3_full_width_block(copy.data(), C, scratch.data(), conv.data(), bias.data(), K,
                                                V.data(), products.data(), OH, OH, OW, out.data());
    } else {
      mvr_conv2d_winograd_f4k3_any_block(copy.data(), C, scratch.data(), conv.data(), bias.data(), K, V.data(),
                                         products.data(), OH, OW, OH, OW, out.data());
    }
    expect_same_bits(out, reference(in, b.H, b.W, C, 0, 0, w, bias, K));
  }
}

TEST(WinogradF4k3Forward, EmptyOutputIsLeftAlone) {
  const std::vector<float> in(4, 1.0f), w(9, 1.0f), bias(1, 0.0f);
  std::vector<float> ws(9808 / 4), conv(576), out(4, -3.0f);
  mvr_conv2d_winograd_f4k3_convert_weights(1, w.data(), 1, 1, ws.data(), conv.data());
  EXPECT_EQ(mvr_conv2d_winograd_f4k3_forward(in.data(), 2, 2, 1, 0, 0, conv.data(), bias.data(),
                                             1, ws.data(), out.data()),
            0);
  EXPECT_EQ(out, std::vector<float>(4, -3.0f));
}

// Both plans and the one-thread driver give the same bits for any worker
// count: strategies 0 (one thread), 1 and 3 (channel ranges), 2 (blocks).
TEST(WinogradF4k3Pool, EveryThreadCountGivesTheSameBits) {
  const Layer layers[] = {
      {20, 20, 8, 16, 1, 1},    // 0
      {20, 20, 16, 16, 1, 1},   // 1 with 16 of each: 4-channel output ranges
      {26, 26, 64, 68, 1, 1},   // 1
      {47, 52, 5, 7, 0, 1},     // 2
      {50, 52, 65, 64, 1, 1},   // 3: ranges of 16, the last 17
      {27, 27, 32, 128, 1, 1},  // 1 with 32 inputs: ranges of 16 inputs at most
      {98, 52, 16, 68, 1, 1},   // 3, six blocks: whole in the weights' chunks up to 3 workers
  };
  for (const Layer& l : layers) {
    SCOPED_TRACE(::testing::Message() << l.H << "x" << l.W << " C " << l.C << " K " << l.K);
    const Data d = make(l, 7);
    const auto want = reference(d.in, l.H, l.W, l.C, l.ph, l.pw, d.w, d.bias, l.K);
    for (int T = 2; T <= 7; ++T) {
      SCOPED_TRACE(T);
      const Pool pool = make_pool(T);
      expect_same_bits(run(l, d.in, d.w, d.bias, T, pool.get()), want);
    }
  }
}

TEST(WinogradF4k3Pool, MoreWorkersThanChannels) {
  // 128 workers for 64 channels: ranges of 4 channels, the idle tasks left out.
  const Layer l{26, 26, 64, 64, 1, 1};
  const Data d = make(l, 9);
  const Pool pool = make_pool(128);
  expect_same_bits(run(l, d.in, d.w, d.bias, 128, pool.get()), run(l, d.in, d.w, d.bias));
}


TEST(WinogradF4k3Pool, RefusedTasksRunOnTheCaller) {
  const Layer layers[] = {{47, 52, 5, 7, 0, 1}, {50, 52, 64, 64, 1, 1}};
  const Pool pool = make_pool(3);
  for (const Layer& l : layers) {
    const Data d = make(l, 5);
    wino_test::offered = 0;
    const auto got = run(l, d.in, d.w, d.bias, 3, pool.get(), refuse_every_second);
    EXPECT_GE(wino_test::offered.load(), 2);
    expect_same_bits(got, run(l, d.in, d.w, d.bias));
  }
}

}  // namespace
}  // namespace f4k3_forward_test
