// F(4x4,5x5) and F(6x6,3x3): stage tables, panel layouts, stage
// equivalences, workspace sizes, the one-thread forward against a scalar
// transcription of the tables (bit for bit) and a double direct convolution,
// and the pool plans at several worker counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "mvr_thread_pool.h"
#include "mvr_winograd.h"
#include "mvr_winograd_f4k5.h"
#include "mvr_winograd_f6k3.h"
#include "winograd_oracle.h"

namespace tile8_forward_test {
namespace {

const float kBt[8][8] = {
    {1, 0, -5.25f, 0, 5.25f, 0, -1, 0},         {0, 1, 1, -4.25f, -4.25f, 1, 1, 0},
    {0, -1, 1, 4.25f, -4.25f, -1, 1, 0},        {0, 0.5f, 0.25f, -2.5f, -1.25f, 2, 1, 0},
    {0, -0.5f, 0.25f, 2.5f, -1.25f, -2, 1, 0},  {0, 2, 4, -2.5f, -5, 0.5f, 1, 0},
    {0, -2, 4, 2.5f, -5, -0.5f, 1, 0},          {0, -1, 0, 5.25f, 0, -5.25f, 0, 1}};
const float kAt45[4][8] = {{1, 1, 1, 1, 1, 8, 8, 0},
                           {0, 1, -1, 2, -2, 4, -4, 0},
                           {0, 1, 1, 4, 4, 2, 2, 0},
                           {0, 1, -1, 8, -8, 1, -1, 1}};
const float kAt63[6][8] = {{1, 1, 1, 1, 1, 1, 1, 0},
                           {0, 1, -1, 2, -2, 0.5f, -0.5f, 0},
                           {0, 1, 1, 4, 4, 0.25f, 0.25f, 0},
                           {0, 1, -1, 8, -8, 0.125f, -0.125f, 0},
                           {0, 1, 1, 16, 16, 0.0625f, 0.0625f, 0},
                           {0, 1, -1, 32, -32, 0.03125f, -0.03125f, 1}};

int r4(int n) { return (n + 3) / 4 * 4; }

// One row of a table applied to x[0..7] (stride s) from start, term by term:
// zero entries skipped, +-1 adds or subtracts, +-2 adds or subtracts x + x,
// any other factor multiplies once.
float combine(const float* row, const float* x, int s, float start) {
  float acc = start;
  for (int j = 0; j < 8; ++j) {
    const float c = row[j], v = x[j * s];
    const float term = std::fabs(c) == 1.0f ? v : std::fabs(c) == 2.0f ? v + v : std::fabs(c) * v;
    if (c > 0) acc += term;
    if (c < 0) acc -= term;
  }
  return acc;
}

// Bt X B of a window (row stride s), columns first.
void input_tile(const float* X, int s, float Y[64]) {
  float Z[8][8];
  for (int k = 0; k < 8; ++k) {
    for (int u = 0; u < 8; ++u) Z[u][k] = combine(kBt[u], X + k, s, 0.0f);
  }
  for (int u = 0; u < 8; ++u) {
    for (int v = 0; v < 8; ++v) Y[8 * u + v] = combine(kBt[v], Z[u], 1, 0.0f);
  }
}

struct Tile8 {
  const char* name;
  int m, k;
  const float (*At)[8];
  const wino_test::Variant& (*variant)();
  void (*full_block)(const float*, int, float*, float*, float*);
  void (*any_block)(const float*, int, int, int, float*, float*, float*);
  void (*out_full_width)(const float*, int, int64_t, float*, const float*, int, int, int, float*);
  void (*out_any_block)(const float*, int, int64_t, float*, float*, const float*, int, int, int,
                        int, float*);
  int64_t (*workspace_size)(int, int, int, int, int, int, int);
  mvr_status (*forward)(const float*, int, int, int, int, int, const float*, const float*, int,
                        void*, float*);
  mvr_status (*forward_mt_with)(dmtl_pool*, mvr_winograd_add_task_fn, const float*, int, int,
                                int, int, int, const float*, const float*, int, void*, float*);
  double tolerance;
  int ob() const { return 12 * m; }
  int bs() const { return 12 * m + k - 1; }
};

const Tile8 kF4k5{"f4k5",
                  4,
                  5,
                  kAt45,
                  wino_test::f4k5,
                  mvr_winograd_f4k5_input_transform_full_block,
                  mvr_winograd_f4k5_input_transform_any_block,
                  mvr_winograd_f4k5_output_transform_full_width,
                  mvr_winograd_f4k5_output_transform_any_block,
                  mvr_conv2d_winograd_f4k5_workspace_size,
                  mvr_conv2d_winograd_f4k5_forward,
                  mvr_conv2d_winograd_f4k5_forward_mt_with,
                  1e-5};
const Tile8 kF6k3{"f6k3",
                  6,
                  3,
                  kAt63,
                  wino_test::f6k3,
                  mvr_winograd_f6k3_input_transform_full_block,
                  mvr_winograd_f6k3_input_transform_any_block,
                  mvr_winograd_f6k3_output_transform_full_width,
                  mvr_winograd_f6k3_output_transform_any_block,
                  mvr_conv2d_winograd_f6k3_workspace_size,
                  mvr_conv2d_winograd_f6k3_forward,
                  mvr_conv2d_winograd_f6k3_forward_mt_with,
                  3e-5};

// At m A + beta of one tile, columns first from +0, rows from the bias.
void output_tile(const Tile8& v, const float m[64], float beta, float* Y /* m x m */) {
  float t[6][8];
  for (int b = 0; b < 8; ++b) {
    for (int i = 0; i < v.m; ++i) t[i][b] = combine(v.At[i], m + b, 8, 0.0f);
  }
  for (int i = 0; i < v.m; ++i) {
    for (int x = 0; x < v.m; ++x) Y[i * v.m + x] = combine(v.At[x], t[i], 1, beta);
  }
}

// The forward from the tables: kernel transforms, tile transforms, one fma
// chain per product element over the input channels, output transforms.
std::vector<float> reference(const Tile8& v, const std::vector<float>& in, int H, int W, int C,
                             int ph, int pw, const std::vector<float>& w,
                             const std::vector<float>& bias, int K) {
  const int e = v.k - 1, OH = H + 2 * ph - e, OW = W + 2 * pw - e, kk = v.k * v.k;
  std::vector<float> out(size_t(OH) * OW * K);
  std::vector<float> U(size_t(K) * C * 64);
  for (size_t i = 0; i < size_t(K) * C; ++i) {
    wino_test::kernel_transform(v.variant(), &w[i * kk], &U[i * 64]);
  }
  std::vector<float> V(size_t(C) * 64), X(64);
  for (int ti = 0; ti < (OH + v.m - 1) / v.m; ++ti) {
    for (int tj = 0; tj < (OW + v.m - 1) / v.m; ++tj) {
      for (int c = 0; c < C; ++c) {
        for (int r = 0; r < 8; ++r) {
          for (int q = 0; q < 8; ++q) {
            const int y = v.m * ti + r - ph, x = v.m * tj + q - pw;
            X[8 * r + q] =
                y < 0 || y >= H || x < 0 || x >= W ? 0.0f : in[(size_t(c) * H + y) * W + x];
          }
        }
        input_tile(X.data(), 8, &V[size_t(c) * 64]);
      }
      for (int o = 0; o < K; ++o) {
        float mp[64], Y[36];
        for (int p = 0; p < 64; ++p) {
          float acc = 0.0f;
          for (int c = 0; c < C; ++c) {
            acc = std::fma(U[(size_t(o) * C + c) * 64 + p], V[size_t(c) * 64 + p], acc);
          }
          mp[p] = acc;
        }
        output_tile(v, mp, bias[o], Y);
        for (int a = 0; a < v.m; ++a) {
          for (int b = 0; b < v.m; ++b) {
            const int oy = v.m * ti + a, ox = v.m * tj + b;
            if (oy < OH && ox < OW) out[(size_t(o) * OH + oy) * OW + ox] = Y[a * v.m + b];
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
  return x == y;
}

void expect_same_bits(const std::vector<float>& got, const std::vector<float>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    ASSERT_TRUE(same_bits(got[i], want[i])) << i << ": " << got[i] << " vs " << want[i];
  }
}

struct Layer {
  int H, W, C, K, ph, pw;
};

using wino_test::make_pool;
using wino_test::Pool;
using wino_test::refuse_every_second;

struct Data {
  std::vector<float> in, w, bias;
};
Data make(const Tile8& v, const Layer& l, uint32_t seed) {
  return {wino_test::random_floats(size_t(l.C) * l.H * l.W, seed),
          wino_test::random_floats(size_t(l.K) * l.C * v.k * v.k, seed + 1),
          wino_test::random_floats(size_t(l.K), seed + 2)};
}

// Weights converted for T and the forward the core would call: one thread,
// or the pool driver through add (dmtl_add_task unless a test refuses).
std::vector<float> run(const Tile8& v, const Layer& l, const Data& d, int T = 1,
                       dmtl_pool* pool = nullptr, mvr_winograd_add_task_fn add = dmtl_add_task) {
  const int e = v.k - 1, OH = l.H + 2 * l.ph - e, OW = l.W + 2 * l.pw - e;
  const int64_t ws = v.workspace_size(T, l.H, l.W, l.C, l.ph, l.pw, l.K);
  // Exactly sized, so an overrun shows under the address sanitizer.
  std::unique_ptr<float[]> workspace(new float[size_t(ws / 4)]);
  std::vector<float> conv(size_t(v.variant().size(l.C, l.K) / 4));
  v.variant().convert(T, d.w.data(), l.C, l.K, workspace.get(), conv.data());
  std::vector<float> out(size_t(OH) * OW * l.K, NAN);
  const mvr_status st =
      T < 2 ? v.forward(d.in.data(), l.H, l.W, l.C, l.ph, l.pw, conv.data(), d.bias.data(), l.K,
                        workspace.get(), out.data())
            : v.forward_mt_with(pool, add, d.in.data(), l.H, l.W, l.C, l.ph, l.pw, conv.data(),
                                d.bias.data(), l.K, workspace.get(), out.data());
  EXPECT_EQ(st, 0);
  return out;
}

class Tile8Test : public ::testing::TestWithParam<const Tile8*> {};

TEST_P(Tile8Test, UnitWindowAndUnitProduct) {
  const Tile8& v = *GetParam();
  std::vector<float> A(256), B(5440), block(64), region(64 * 16);
  for (int r = 0; r < 8; ++r) {
    for (int k = 0; k < 8; ++k) {
      std::fill(block.begin(), block.end(), 0.0f);
      block[8 * r + k] = 1.0f;
      std::fill(region.begin(), region.end(), 7.0f);
      v.any_block(block.data(), 8, 8, 1, A.data(), B.data(), region.data());
      for (int p = 0; p < 64; ++p) {
        const float* at = &region[p * 16];
        // One real tile repeated over a 4-wide panel; channels 1..3 zero.
        for (int t = 0; t < 4; ++t) ASSERT_EQ(at[t], kBt[p / 8][r] * kBt[p % 8][k]) << r << k << p;
        for (int t = 4; t < 16; ++t) ASSERT_EQ(at[t], 0.0f);
      }
    }
  }
  std::vector<float> products(64 * 16), out(36);
  const float zero_bias[1] = {0.0f};
  for (int p = 0; p < 64; ++p) {
    std::fill(products.begin(), products.end(), 0.0f);
    products[p * 16] = 1.0f;
    v.out_any_block(products.data(), 1, 16, A.data(), B.data(), zero_bias, v.m, v.m, v.m, v.m,
                    out.data());
    for (int y = 0; y < v.m; ++y) {
      for (int x = 0; x < v.m; ++x) {
        ASSERT_EQ(out[v.m * y + x], v.At[y][p / 8] * v.At[x][p % 8]) << p;
      }
    }
  }
}

// Every tile of a random block at its panel column, repeats of the last tile
// in a short panel, and zero channels, for panel widths 4, 8, 12 and 12 + 4
// (and a full block against the full-block entry).
TEST_P(Tile8Test, PanelWidthsAndRepeatedTiles) {
  const Tile8& v = *GetParam();
  const int e = v.k - 1;
  // Blocks of 1, 4, 5, 8, 9, 12 and 13 tiles, and full blocks.
  std::vector<std::pair<int, int>> tiles = {{1, 1}, {1, 4}, {1, 5}, {2, 4},
                                            {3, 3}, {2, 6}, {1, 13}, {12, 12}};
  if (v.m == 6) tiles.push_back({3, 6});  // 20 x 38: 12 + 8 with two repeats
  std::vector<float> A(256), B(256);
  for (const auto& s : tiles) {
    const int rows = v.m * s.first + e, cols = v.m * s.second + e;
    const int tc = s.second, T = s.first * tc, N4 = r4(T);
    for (const int n : {1, 2, 3, 5}) {
      const int Cp = r4(n);
      const auto block = wino_test::random_floats(size_t(rows) * cols * n, 3);
      std::vector<float> region(size_t(64) * N4 * Cp, 9.0f);
      v.any_block(block.data(), rows, cols, n, A.data(), B.data(), region.data());
      for (int t = 0; t < N4; ++t) {
        const int real = std::min(t, T - 1), t0 = t / 12 * 12, w = std::min(12, N4 - t0);
        for (int c = 0; c < Cp; ++c) {
          float Y[64] = {};
          if (c < n) {
            input_tile(&block[size_t(c) * rows * cols + (real / tc) * v.m * cols +
                              (real % tc) * v.m],
                       cols, Y);
          }
          for (int p = 0; p < 64; ++p) {
            ASSERT_TRUE(same_bits(region[size_t(p) * N4 * Cp + t0 * Cp + c * w + (t - t0)], Y[p]))
                << rows << "x" << cols << " n " << n << " tile " << t << " channel " << c
                << " point " << p;
          }
        }
      }
      if (rows == v.bs() && cols == v.bs()) {
        std::vector<float> full(region.size(), 9.0f);
        v.full_block(block.data(), n, A.data(), B.data(), full.data());
        EXPECT_EQ(std::memcmp(full.data(), region.data(), full.size() * 4), 0);
      }
    }
  }
}

TEST_P(Tile8Test, FullWidthEqualsAnyBlock) {
  const Tile8& v = *GetParam();
  const int ob = v.ob();
  std::vector<float> A(256), B(5440);
  for (const int rows : {ob - 3, ob, 1, 2, 3}) {
    for (const int count : {5, 3, 8}) {
      const int tr = (rows + v.m - 1) / v.m, N = 12 * tr, h = r4(count);
      const auto products = wino_test::random_floats(size_t(64) * h * N, 4);
      const auto bias = wino_test::random_floats(8, 5);
      std::vector<float> a(size_t(count) * ob * ob, 3.0f), b = a;
      v.out_full_width(products.data(), count, int64_t(h) * N, A.data(), bias.data(), rows, ob,
                       ob, a.data());
      v.out_any_block(products.data(), count, int64_t(h) * N, A.data(), B.data(), bias.data(),
                      rows, ob, ob, ob, b.data());
      EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * 4), 0) << rows << " " << count;
      // Rows past the block and planes past count keep their contents.
      for (int c = 0; c < count; ++c) {
        for (size_t i = size_t(rows) * ob; i < size_t(ob) * ob; ++i) {
          ASSERT_EQ(a[size_t(c) * ob * ob + i], 3.0f);
        }
      }
    }
  }
}

TEST(Tile8Workspace, Sizes) {
  const int64_t rec = 32, task = MVR_WINOGRAD_TILE_TASK_RECORD_BYTES;
  EXPECT_EQ(mvr_conv2d_winograd_f4k5_workspace_size(1, 224, 224, 64, 2, 2, 64), 4739072);
  EXPECT_EQ(mvr_conv2d_winograd_f4k5_workspace_size(1, 5, 5, 1, 0, 0, 1), 28672);
  // Block-parallel plan, one block of 120 tiles.
  EXPECT_EQ(mvr_conv2d_winograd_f4k5_workspace_size(2, 40, 48, 8, 2, 2, 16), 1269760 + rec + task);
  // 25 blocks on four workers, taken whole: four areas, 25 task records.
  EXPECT_EQ(mvr_conv2d_winograd_f4k5_workspace_size(4, 224, 224, 64, 2, 2, 64),
            12288000 + 25 * rec + 25 * task);
  // Block-parallel plan on four workers: 9 blocks, each worker's area
  // taken again for its next block (4 areas).
  EXPECT_EQ(mvr_conv2d_winograd_f4k5_workspace_size(4, 100, 100, 8, 2, 2, 32),
            5980160 + 9 * rec + 9 * task);
  // Its products go 144 output channels at a time: more outputs need no
  // larger worker buffers.
  EXPECT_EQ(mvr_conv2d_winograd_f4k5_workspace_size(4, 100, 100, 8, 2, 2, 150),
            mvr_conv2d_winograd_f4k5_workspace_size(4, 100, 100, 8, 2, 2, 144));
  EXPECT_EQ(mvr_conv2d_winograd_f6k3_workspace_size(1, 10, 10, 3, 1, 1, 5), 34048);
  EXPECT_EQ(mvr_conv2d_winograd_f6k3_workspace_size(1, 72, 72, 1, 1, 1, 2), 316672);
  EXPECT_EQ(mvr_conv2d_winograd_f6k3_workspace_size(1, 3, 3, 1, 0, 0, 1), 29952);
  EXPECT_EQ(mvr_conv2d_winograd_f6k3_workspace_size(2, 32, 72, 8, 1, 1, 4), 370944 + rec + task);
  // One block of 262,144 inputs split by channels on four workers does not
  // wrap.
  for (auto size : {mvr_conv2d_winograd_f4k5_workspace_size,
                    mvr_conv2d_winograd_f6k3_workspace_size}) {
    EXPECT_GT(size(4, 40, 40, 262144, 2, 2, 64), int64_t(1) << 31);
  }
}

TEST_P(Tile8Test, OneThreadMatchesTheReference) {
  const Tile8& v = *GetParam();
  const int p = v.k / 2;
  // Built whole rather than assigned: GCC 12 flags a vector assigned from a
  // braced list with a null memmove argument (-Wnonnull).
  std::vector<Layer> layers = v.m == 4 ? std::vector<Layer>{
        {48, 48, 3, 5, 2, 2},    // one full block, whole-input copy
        {60, 61, 6, 9, 2, 2},    // full, any 48 x 13, full width 12, any 12 x 13
        {47, 52, 4, 6, 0, 2},    // full width R = 43, one block
        {48, 48, 2, 3, 4, 4},    // pads 4: two rows and columns of blocks
        {73, 73, 3, 4, 4, 6},    // pads 4 and 6
        {5, 5, 1, 1, 0, 0},      // one output
    } : std::vector<Layer>{
        {72, 72, 3, 5, 1, 1},    // one full block, whole-input copy
        {63, 67, 3, 4, 6, 4},    // 73 x 73 outputs, a block wholly right of the input
        {32, 72, 4, 6, 1, 1},    // full width R = 32
        {73, 73, 2, 3, 0, 0},    // one any block of 144 tiles (the whole strip)
        {80, 75, 3, 4, 0, 2},    // full, any, full width, any
        {3, 3, 1, 1, 0, 0},      // one output
    };
  // Channel chunks: inputs 384 + 1, outputs 144 + 6, 65 inputs and 145 outputs.
  layers.push_back({9, 11, 385, 6, p, p});
  layers.push_back({13, 12, 5, 150, p, p});
  layers.push_back({12, 14, 65, 145, p, 0});
  for (const Layer& l : layers) {
    SCOPED_TRACE(::testing::Message() << v.name << " " << l.H << "x" << l.W << " C " << l.C
                                      << " K " << l.K << " pads " << l.ph << "," << l.pw);
    const Data d = make(v, l, 1);
    const auto got = run(v, l, d);
    expect_same_bits(got, reference(v, d.in, l.H, l.W, l.C, l.ph, l.pw, d.w, d.bias, l.K));
    std::vector<double> scale;
    const auto exact = wino_test::direct_reference(d.in, l.H, l.W, l.C, l.ph, l.pw, d.w, d.bias,
                                                   l.K, &scale, v.k);
    // A tile mixes its outputs' inputs, so an output wholly in the padding
    // carries the rounding of its neighbours: measure against the tile's
    // largest sum of |w x|.
    const int OH = l.H + 2 * l.ph - (v.k - 1), OW = l.W + 2 * l.pw - (v.k - 1);
    for (size_t i = 0; i < got.size(); ++i) {
      const int y = int(i / OW % OH), x = int(i % OW);
      const size_t plane = i / (size_t(OH) * OW) * OH * OW;
      double tile = 0.0;
      for (int a = y / v.m * v.m; a < std::min(OH, y / v.m * v.m + v.m); ++a) {
        for (int b = x / v.m * v.m; b < std::min(OW, x / v.m * v.m + v.m); ++b) {
          tile = std::max(tile, scale[plane + size_t(a) * OW + b]);
        }
      }
      ASSERT_NEAR(got[i], exact[i], v.tolerance * tile) << i;
    }
  }
}

TEST_P(Tile8Test, EmptyOutputIsLeftAlone) {
  const Tile8& v = *GetParam();
  const Layer l{v.k - 1, 3, 1, 1, 0, 0};
  const Data d = make(v, l, 2);
  std::vector<float> ws(size_t(v.workspace_size(1, l.H, l.W, 1, 0, 0, 1) / 4)), conv(1024);
  std::vector<float> out(4, -3.0f);
  v.variant().convert(1, d.w.data(), 1, 1, ws.data(), conv.data());
  EXPECT_EQ(v.forward(d.in.data(), l.H, l.W, 1, 0, 0, conv.data(), d.bias.data(), 1, ws.data(),
                      out.data()),
            0);
  EXPECT_EQ(out, std::vector<float>(4, -3.0f));
}

// Both plans and the one-thread driver give the same bits for any worker
// count: strategies 0 (one thread), 1 and 3 (channel ranges), 2 (blocks).
TEST_P(Tile8Test, EveryThreadCountGivesTheSameBits) {
  const Tile8& v = *GetParam();
  const int p = v.k / 2, ob = v.ob();
  const Layer layers[] = {
      {20, 20, 16, 16, p, p},                 // 0
      {26, 26, 64, 68, p, p},                 // 1
      {30, ob + v.k - 1, 5, 7, p, 0},         // 2, one full-width block
      {ob + 12, ob + 13, 5, 7, p, p},         // 2, four blocks
      {2 * ob + 12, 2 * ob + 5, 3, 5, p, p},  // 2, nine blocks: workers reuse their areas
      {ob + 12, 20, 5, 150, p, p},            // 2, products in runs of 144 outputs
      {ob + 2, ob + 4, 65, 64, p, p},         // 3: ranges of 16, the last 17
  };
  for (const Layer& l : layers) {
    SCOPED_TRACE(::testing::Message() << v.name << " " << l.H << "x" << l.W << " C " << l.C
                                      << " K " << l.K);
    const Data d = make(v, l, 7);
    const auto want = reference(v, d.in, l.H, l.W, l.C, l.ph, l.pw, d.w, d.bias, l.K);
    for (int T = 2; T <= 7; ++T) {
      SCOPED_TRACE(T);
      const Pool pool = make_pool(T);
      expect_same_bits(run(v, l, d, T, pool.get()), want);
    }
  }
}

TEST_P(Tile8Test, MoreWorkersThanChannels) {
  // 128 workers for 64 channels: ranges of 4 channels, the idle tasks left out.
  const Tile8& v = *GetParam();
  const Layer l{26, 26, 64, 64, 1, 1};
  const Data d = make(v, l, 9);
  const Pool pool = make_pool(128);
  expect_same_bits(run(v, l, d, 128, pool.get()), run(v, l, d));
}


TEST_P(Tile8Test, RefusedTasksRunOnTheCaller) {
  const Tile8& v = *GetParam();
  const int ob = v.ob();
  const Layer layers[] = {{ob + 12, ob + 13, 5, 7, 1, 1}, {ob, ob + 4, 64, 64, 1, 1}};
  const Pool pool = make_pool(3);
  for (const Layer& l : layers) {
    const Data d = make(v, l, 5);
    wino_test::offered = 0;
    const auto got = run(v, l, d, 3, pool.get(), refuse_every_second);
    EXPECT_GE(wino_test::offered.load(), 2);
    expect_same_bits(got, run(v, l, d));
  }
}

INSTANTIATE_TEST_SUITE_P(Variants, Tile8Test, ::testing::Values(&kF4k5, &kF6k3),
                         [](const ::testing::TestParamInfo<const Tile8*>& info) {
                           return std::string(info.param->name);
                         });

}  // namespace
}  // namespace tile8_forward_test
