// F(2x2,3x3): stages, workspace sizes, the one-thread forward and the pool
// forward against the scalar oracle (bit for bit) and a double direct
// convolution.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "mvr_thread_pool.h"
#include "mvr_winograd.h"
#include "mvr_winograd_f2k3.h"
#include "winograd_oracle.h"

namespace f2k3_forward_test {
namespace {

struct Layer {
  int H, W, Cin, Cout, pad_h, pad_w;
};

std::ostream& operator<<(std::ostream& os, const Layer& l) {
  return os << l.H << "x" << l.W << " pad " << l.pad_h << "," << l.pad_w << " Cin " << l.Cin
            << " Cout " << l.Cout;
}

constexpr int kSentinels = 64;
constexpr uint32_t kSentinelBits = 0x7fc0dead;

void fill_sentinels(float* p) {
  for (int i = 0; i < kSentinels; ++i) std::memcpy(p + i, &kSentinelBits, 4);
}
bool sentinels_intact(const float* p) {
  for (int i = 0; i < kSentinels; ++i) {
    uint32_t bits;
    std::memcpy(&bits, p + i, 4);
    if (bits != kSentinelBits) return false;
  }
  return true;
}

using wino_test::PoolDeleter;
using wino_test::refuse_every_second;

// Converts the weights and runs the forward as the convolution core does:
// weights converted for T with the forward workspace as scratch, one thread
// through the one-thread forward, more through the pool forward.
std::vector<float> run(const Layer& l, int T, const std::vector<float>& input,
                       const std::vector<float>& weights, const std::vector<float>& bias,
                       dmtl_pool* pool = nullptr) {
  const int OH = l.H + 2 * l.pad_h - 2, OW = l.W + 2 * l.pad_w - 2;
  const int64_t ws = mvr_conv2d_winograd_f2k3_workspace_size(T, l.H, l.W, l.Cin, l.pad_h, l.pad_w,
                                                             l.Cout);
  const size_t ws_floats = size_t((ws + 63) / 64 * 64 / 4);
  std::unique_ptr<float[]> workspace(new float[ws_floats + kSentinels]);
  fill_sentinels(workspace.get() + ws_floats);
  const size_t wfloats = size_t(mvr_conv2d_winograd_f2k3_weight_size(l.Cin, l.Cout) / 4);
  std::unique_ptr<float[]> converted(new float[wfloats]);
  // Exactly sized copies: the sanitizer build sees any read past the end.
  std::unique_ptr<float[]> in(new float[input.size()]);
  std::memcpy(in.get(), input.data(), input.size() * sizeof(float));
  std::unique_ptr<float[]> b(new float[bias.size()]);
  std::memcpy(b.get(), bias.data(), bias.size() * sizeof(float));
  mvr_conv2d_winograd_f2k3_convert_weights(T, weights.data(), l.Cin, l.Cout, workspace.get(),
                                           converted.get());
  const size_t out_floats = size_t(std::max(OH, 0)) * std::max(OW, 0) * l.Cout;
  std::vector<float> out(out_floats + kSentinels);
  fill_sentinels(out.data() + out_floats);
  mvr_status status;
  if (T == 1) {
    status = mvr_conv2d_winograd_f2k3_forward(in.get(), l.H, l.W, l.Cin, l.pad_h, l.pad_w,
                                              converted.get(), b.get(), l.Cout, workspace.get(),
                                              out.data());
  } else {
    std::unique_ptr<dmtl_pool, PoolDeleter> owned;
    if (pool == nullptr) {
      dmtl_pool* p = nullptr;
      EXPECT_EQ(dmtl_init(&p, T), 0);
      owned.reset(p);
      pool = p;
    }
    status = mvr_conv2d_winograd_f2k3_forward_pool(nullptr, pool, in.get(), l.H, l.W, l.Cin,
                                                   l.pad_h, l.pad_w, converted.get(), b.get(),
                                                   l.Cout, workspace.get(), out.data());
  }
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(sentinels_intact(workspace.get() + ws_floats)) << "workspace overrun " << l;
  EXPECT_TRUE(sentinels_intact(out.data() + out_floats)) << "output overrun " << l;
  out.resize(out_floats);
  return out;
}

struct Data {
  std::vector<float> input, weights, bias;
};

Data make(const Layer& l, uint32_t seed) {
  return {wino_test::random_floats(size_t(l.Cin) * l.H * l.W, seed),
          wino_test::random_floats(size_t(l.Cout) * l.Cin * 9, seed + 1, -0.5f, 0.5f),
          wino_test::random_floats(size_t(l.Cout), seed + 2)};
}

void expect_bits_equal(const std::vector<float>& got, const std::vector<float>& want,
                       const Layer& l, int T) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    uint32_t a, b;
    std::memcpy(&a, &got[i], 4);
    std::memcpy(&b, &want[i], 4);
    ASSERT_EQ(a, b) << l << " T " << T << " at " << i << ": " << got[i] << " vs " << want[i];
  }
}

void check_layer(const Layer& l, const std::vector<int>& threads, bool direct = true) {
  const Data d = make(l, uint32_t(l.H * 131 + l.W * 7 + l.Cin + l.Cout));
  const std::vector<float> want = wino_test::f2k3_reference(d.input, l.H, l.W, l.Cin, l.pad_h,
                                                            l.pad_w, d.weights, d.bias, l.Cout);
  for (int T : threads) expect_bits_equal(run(l, T, d.input, d.weights, d.bias), want, l, T);
  if (!direct) return;
  std::vector<double> scale;
  const std::vector<double> exact = wino_test::direct_reference(
      d.input, l.H, l.W, l.Cin, l.pad_h, l.pad_w, d.weights, d.bias, l.Cout, &scale);
  for (size_t i = 0; i < want.size(); ++i) {
    ASSERT_NEAR(want[i], exact[i], 1e-6 * scale[i]) << l << " at " << i;
  }
}

// Shapes reaching every block kind and size case: one full block, a strip, a
// partial block, one tile, four blocks, two blocks with unequal pads, pads 0
// and 2, odd outputs over several block rows.
const Layer kShapes[] = {{24, 24, 1, 1, 1, 1}, {20, 24, 1, 1, 1, 1}, {6, 7, 1, 1, 1, 1},
                         {1, 1, 1, 1, 1, 1},   {30, 28, 1, 1, 1, 1}, {3, 22, 1, 1, 1, 3},
                         {9, 8, 1, 1, 0, 0},   {7, 11, 1, 1, 2, 2},  {51, 49, 1, 1, 1, 1}};

TEST(WinogradF2k3Forward, OneThreadMatchesOracleOnEveryShape) {
  const int channels[][2] = {{1, 1}, {5, 4}, {2, 6}, {4, 9}};
  for (const Layer& s : kShapes) {
    for (const auto& c : channels) {
      Layer l = s;
      l.Cin = c[0];
      l.Cout = c[1];
      check_layer(l, {1});
    }
  }
}

TEST(WinogradF2k3Forward, ChannelChunksOfOneThread) {
  // 388 inputs: chunks of 384 and 4; 150 outputs: 144 then 6 (8-row panel).
  check_layer({30, 28, 388, 150, 1, 1}, {1, 4}, false);
  check_layer({6, 7, 388, 150, 1, 1}, {1});
  check_layer({3, 22, 64, 64, 1, 3}, {1, 2, 5});
}

TEST(WinogradF2k3Forward, EveryThreadCountGivesTheSameBits) {
  const Layer layers[] = {
      {30, 28, 2, 3, 1, 1},    // strategy 2: full, partial, strip, partial tasks
      {51, 49, 2, 3, 1, 1},    // strategy 2, nine blocks: workers reuse their areas
      {30, 28, 8, 150, 1, 1},  // strategy 2, products in runs of 144 outputs
      {10, 24, 2, 3, 1, 1},    // strategy 2, one strip block
      {6, 6, 64, 64, 1, 1},    // strategy 1, one block
      {24, 4, 64, 68, 1, 1},   // strategy 3, one block, uneven ranges
      {3, 22, 2, 5, 1, 3},     // strategy 2, two blocks
      {10, 10, 16, 16, 0, 0},  // strategy 1, one block
      {10, 10, 8, 16, 0, 0},   // strategy 0
      {30, 28, 64, 150, 1, 1}, {1, 1, 64, 64, 1, 1},
      {27, 27, 32, 128, 1, 1},  // strategy 3, four blocks: whole on 2 workers, else ranges
      {51, 49, 16, 68, 1, 1},   // strategy 3, nine blocks: whole in the weights' chunks
  };
  for (const Layer& l : layers) check_layer(l, {1, 2, 3, 4, 5, 6, 7}, false);
}

TEST(WinogradF2k3Forward, MoreThreadsThanChannels) {
  // 65 and 128 workers for 64 channels: 4-channel blocks, idle tasks empty.
  check_layer({6, 6, 64, 64, 1, 1}, {65, 128}, false);
  check_layer({26, 26, 64, 64, 1, 1}, {128}, false);
}

TEST(WinogradF2k3Forward, PoolOfOneWorkerRunsOneThread) {
  const Layer l{26, 26, 64, 64, 1, 1};
  const Data d = make(l, 11u);
  dmtl_pool* pool = nullptr;
  ASSERT_EQ(dmtl_init(&pool, 1), 0);
  std::unique_ptr<dmtl_pool, PoolDeleter> owned(pool);
  // Converted and sized for one thread, run through the pool entry.
  const std::vector<float> one = run(l, 1, d.input, d.weights, d.bias);
  const int64_t ws = mvr_conv2d_winograd_f2k3_workspace_size(1, 26, 26, 64, 1, 1, 64);
  std::vector<float> workspace(size_t(ws / 4)), converted(64 * 64 * 16);
  std::vector<float> out(one.size());
  mvr_conv2d_winograd_f2k3_convert_weights(1, d.weights.data(), 64, 64, workspace.data(),
                                           converted.data());
  EXPECT_EQ(mvr_conv2d_winograd_f2k3_forward_pool(nullptr, pool, d.input.data(), 26, 26, 64, 1, 1,
                                                  converted.data(), d.bias.data(), 64,
                                                  workspace.data(), out.data()),
            0);
  expect_bits_equal(out, one, l, 1);
}

TEST(WinogradF2k3Forward, EmptyOutputIsLeftAlone) {
  std::vector<float> in(4, 1.0f), w(9, 1.0f), bias(1, 5.0f), out(4, -3.0f);
  std::vector<float> ws(mvr_conv2d_winograd_f2k3_workspace_size(1, 2, 2, 1, 0, 0, 1) / 4);
  EXPECT_EQ(mvr_conv2d_winograd_f2k3_forward(in.data(), 2, 2, 1, 0, 0, w.data(), bias.data(), 1,
                                             ws.data(), out.data()),
            0);
  EXPECT_EQ(out, std::vector<float>(4, -3.0f));
}

TEST(WinogradF2k3Workspace, Sizes) {
  EXPECT_EQ(mvr_conv2d_winograd_f2k3_workspace_size(1, 24, 24, 2, 1, 1, 3), 76032);
  EXPECT_EQ(mvr_conv2d_winograd_f2k3_workspace_size(1, 20, 24, 2, 1, 1, 3), 63744);
  EXPECT_EQ(mvr_conv2d_winograd_f2k3_workspace_size(1, 6, 7, 2, 1, 1, 3), 8448);
  // Four blocks on two workers: two transformed-input areas, not four.
  EXPECT_EQ(mvr_conv2d_winograd_f2k3_workspace_size(2, 30, 28, 2, 1, 1, 3), 152768);
  // One strip block: the worker buffer holds its 60 tiles' products, not a
  // full block's 144.
  EXPECT_EQ(mvr_conv2d_winograd_f2k3_workspace_size(2, 10, 24, 2, 1, 1, 3), 50864);
  // A block's products go 144 output channels at a time: more outputs need
  // no larger worker buffers.
  EXPECT_EQ(mvr_conv2d_winograd_f2k3_workspace_size(2, 30, 28, 8, 1, 1, 150),
            mvr_conv2d_winograd_f2k3_workspace_size(2, 30, 28, 8, 1, 1, 144));
  // Thread counts below 2 are one thread.
  EXPECT_EQ(mvr_conv2d_winograd_f2k3_workspace_size(0, 30, 28, 64, 1, 1, 64),
            mvr_conv2d_winograd_f2k3_workspace_size(1, 30, 28, 64, 1, 1, 64));
  // Strategy 0 with several threads keeps the one-thread size.
  EXPECT_EQ(mvr_conv2d_winograd_f2k3_workspace_size(4, 10, 10, 8, 0, 0, 16),
            mvr_conv2d_winograd_f2k3_workspace_size(1, 10, 10, 8, 0, 0, 16));
  // A tiny problem still gets the conversion's scratch.
  EXPECT_EQ(mvr_conv2d_winograd_f2k3_workspace_size(1, 1, 1, 1, 0, 0, 1), 2560);
  // 256 -> 256 channels at 720 x 1280 on two threads: 1,620 blocks taken
  // whole, so two transformed-input areas (2 x 2.4 MB), not one per block
  // (3.8 GB).
  const int64_t map = mvr_conv2d_winograd_f2k3_workspace_size(2, 720, 1280, 256, 1, 1, 256);
  EXPECT_GT(map, int64_t(2) * 64 * 36864);
  EXPECT_LT(map, int64_t(4) * 64 * 36864);
  // One full block of 262,144 inputs split by channels needs 2.4 GB of
  // transformed input: the size does not wrap, and is past what 32-bit
  // callers accept.
  const int64_t big = mvr_conv2d_winograd_f2k3_workspace_size(2, 24, 24, 262144, 1, 1, 64);
  EXPECT_GT(big, int64_t(INT_MAX));
  EXPECT_GT(big, int64_t(65536) * 36864);
}

TEST(WinogradF2k3Stages, ConstantTileAndSinglePositionProducts) {
  // One channel, a 4 x 4 block of 3: position 5 holds 12, the rest 0; the
  // tile is repeated to fill a 4-wide panel, channels 1..3 are zero.
  std::vector<float> block(16, 3.0f), V(16 * 4 * 4, -1.0f);
  mvr_conv2d_winograd_f2k3_input_transform_tiles(block.data(), 4, 4, 1, V.data());
  for (int p = 0; p < 16; ++p) {
    for (int k = 0; k < 4; ++k) {
      for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(V[p * 16 + k * 4 + t], k == 0 && p == 5 ? 12.0f : 0.0f) << p << " " << k;
      }
    }
  }
  // Accumulator of 4 channels x 4 tiles with 1 at position 10 of tile 0.
  std::vector<float> acc(16 * 16, 0.0f), scratch(576), out(4, 0.0f);
  acc[10 * 16 + 0] = 1.0f;
  const float bias = 0.5f;
  mvr_conv2d_winograd_f2k3_output_transform_tiles(acc.data(), 1, 16, scratch.data(), &bias, 2, 2,
                                                  2, 2, out.data());
  EXPECT_EQ(out, (std::vector<float>{1.5f, -0.5f, -0.5f, 1.5f}));
}

TEST(WinogradF2k3Stages, GeneralTransformMatchesRowTransform) {
  // For a 26 x 26 block the general transform's batches are the tile rows.
  const auto block = wino_test::random_floats(size_t(26) * 26 * 5, 21u);
  std::vector<float> a(16 * 144 * 8, 1.0f), b(16 * 144 * 8, 2.0f);
  mvr_conv2d_winograd_f2k3_input_transform_block(block.data(), 5, a.data());
  mvr_conv2d_winograd_f2k3_input_transform_tiles(block.data(), 26, 26, 5, b.data());
  EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
  // An 8 x 8 block: 9 tiles, one 12-wide panel, tiles 9..11 repeat tile 8.
  const auto small = wino_test::random_floats(64, 22u);
  std::vector<float> v(16 * 12 * 4);
  mvr_conv2d_winograd_f2k3_input_transform_tiles(small.data(), 8, 8, 1, v.data());
  for (int p = 0; p < 16; ++p) {
    for (int t = 9; t < 12; ++t) EXPECT_EQ(v[p * 48 + t], v[p * 48 + 8]);
  }
}

}  // namespace
}  // namespace f2k3_forward_test

namespace f2k3_forward_test {
namespace {

TEST(WinogradF2k3Stages, HostRowTransformMatchesFourLaneForm) {
  // 5 channels of an 8 x 26 block, with infinities and NaNs among the values.
  auto block = wino_test::random_floats(size_t(8) * 26 * 5, 31u);
  block[3] = INFINITY;
  block[200] = -INFINITY;
  block[777] = NAN;
  const size_t n = size_t(16) * 36 * 8;
  std::vector<float> a(n, 1.0f), b(n, 2.0f);
  for (int r = 0; r < 3; ++r) {
    mvr_conv2d_winograd_f2k3_input_transform_row(block.data() + 52 * r, 8, 5, a.data() + 96 * r);
    mvr_conv2d_winograd_f2k3_input_transform_row_neon(block.data() + 52 * r, 8, 5,
                                                      b.data() + 96 * r);
  }
  EXPECT_EQ(std::memcmp(a.data(), b.data(), n * sizeof(float)), 0);
}

TEST(WinogradF2k3Stages, HostOutputRowsMatchFourLaneForm) {
  // An 8-row accumulator panel of 36 tiles (3 tile rows), 7 channels, 5
  // output rows: the last tile row writes only its upper row, and nothing
  // past row 4 of a 6 x 24 plane is touched.
  auto acc = wino_test::random_floats(size_t(16) * 8 * 36, 41u);
  acc[17] = INFINITY;
  acc[400] = NAN;
  const auto bias = wino_test::random_floats(7, 42u);
  std::vector<float> a(7 * 6 * 24, -9.0f), b(7 * 6 * 24, -9.0f);
  mvr_conv2d_winograd_f2k3_output_transform_rows(acc.data(), 7, 8 * 36, bias.data(), 5, 6, 24,
                                                 a.data());
  mvr_conv2d_winograd_f2k3_output_transform_rows_neon(acc.data(), 7, 8 * 36, bias.data(), 5, 6, 24,
                                                      b.data());
  EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
  for (int c = 0; c < 7; ++c) {
    for (int x = 0; x < 24; ++x) EXPECT_EQ(a[(c * 6 + 5) * 24 + x], -9.0f);
  }
}

}  // namespace
}  // namespace f2k3_forward_test

namespace f2k3_forward_test {
namespace {


TEST(WinogradF2k3Forward, RefusedTasksRunOnTheCaller) {
  const Layer layers[] = {{30, 28, 2, 3, 1, 1}, {26, 30, 64, 64, 1, 1}};
  dmtl_pool* pool = nullptr;
  ASSERT_EQ(dmtl_init(&pool, 3), 0);
  std::unique_ptr<dmtl_pool, PoolDeleter> owned(pool);
  for (const Layer& l : layers) {
    const Data d = make(l, 5u);
    const std::vector<float> want = run(l, 3, d.input, d.weights, d.bias, pool);
    const int64_t ws = mvr_conv2d_winograd_f2k3_workspace_size(3, l.H, l.W, l.Cin, 1, 1, l.Cout);
    std::vector<float> workspace(size_t(ws / 4));
    std::vector<float> converted(size_t(mvr_conv2d_winograd_f2k3_weight_size(l.Cin, l.Cout) / 4));
    mvr_conv2d_winograd_f2k3_convert_weights(3, d.weights.data(), l.Cin, l.Cout, workspace.data(),
                                             converted.data());
    std::vector<float> out(want.size(), -7.0f);
    wino_test::offered = 0;
    EXPECT_EQ(mvr_conv2d_winograd_f2k3_forward_pool_with(
                  pool, refuse_every_second, d.input.data(), l.H, l.W, l.Cin, 1, 1,
                  converted.data(), d.bias.data(), l.Cout, workspace.data(), out.data()),
              0);
    EXPECT_GT(wino_test::offered.load(), 2);
    expect_bits_equal(out, want, l, 3);
  }
}

}  // namespace
}  // namespace f2k3_forward_test
