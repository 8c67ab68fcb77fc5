#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "mvr_gemm.h"
#include "mvr_op3_fc.h"
#include "ops3_test_util.h"

using namespace ops3_test;

namespace {

// Runs FC end to end with `threads` and returns the output rows.
std::vector<float> run_fc(int threads, uint64_t m, uint64_t k, uint64_t n, const std::vector<float>& x,
                          const std::vector<float>& w, const float* bias, float alpha) {
  auto ctx = make_context(threads);
  const mvr_tensor_desc in = desc2(k, m), wd = desc2(k, n), out = desc2(n, m);
  size_t packed_bytes = 0, ws_bytes = 0;
  EXPECT_EQ(mvr_fc_packed_weight_size(ctx.get(), &wd, &packed_bytes), 0);
  EXPECT_EQ(mvr_fc_workspace_size(ctx.get(), &in, &wd, &out, &ws_bytes), 0);
  // The workspace starts as NaNs: no output may depend on what it held.
  std::vector<float> packed(packed_bytes / 4), ws(ws_bytes / 4 + 1, NAN), y(m * n, -1.0f);
  EXPECT_EQ(mvr_fc_pack_weights(ctx.get(), &wd, w.data(), packed.data()), 0);
  const float beta = 0.0f;
  EXPECT_EQ(mvr_fc_forward(ctx.get(), &alpha, &in, x.data(), &wd, w.data(), packed.data(), bias, &beta, &out,
                           y.data(), ws.data()),
            0);
  return y;
}

// Fused multiply-adds over k in increasing order, then + alpha * bias.
float fc_oracle(const float* x, const float* w, uint64_t k, const float* bias, uint64_t j, float alpha) {
  float acc = 0.0f;
  for (uint64_t i = 0; i < k; ++i) acc = std::fma(w[i], x[i], acc);
  return bias ? 1.0f * acc + alpha * bias[j] : acc;
}

}  // namespace

TEST(Ops3Fc, FiveOutputsThreeInputsPackIntoOneEightRowPanel) {
  auto ctx = make_context(1);
  const mvr_tensor_desc wd = desc2(3, 5);
  size_t bytes = 0;
  ASSERT_EQ(mvr_fc_packed_weight_size(ctx.get(), &wd, &bytes), 0);
  EXPECT_EQ(bytes, 64u * 2 * 1);  // Np 8 x Kp 4 floats
  std::vector<float> w(15);
  for (int i = 0; i < 15; ++i) w[i] = static_cast<float>(i + 1);
  std::vector<float> packed(bytes / 4, -1.0f);
  ASSERT_EQ(mvr_fc_pack_weights(ctx.get(), &wd, w.data(), packed.data()), 0);
  for (int kk = 0; kk < 4; ++kk)
    for (int r = 0; r < 8; ++r)
      EXPECT_EQ(packed[kk * 8 + r], (kk < 3 && r < 5) ? w[r * 3 + kk] : 0.0f) << kk << "," << r;
  const std::vector<float> x = {0.5f, -1.0f, 2.0f, 1.0f, 1.0f, 1.0f};
  const float bias[5] = {1, 2, 3, 4, 5};
  auto y = run_fc(1, 2, 3, 5, x, w, bias, 0.5f);
  for (int r = 0; r < 2; ++r)
    for (int j = 0; j < 5; ++j)
      EXPECT_TRUE(same_bits(y[r * 5 + j], fc_oracle(&x[r * 3], &w[j * 3], 3, bias, j, 0.5f)));
}

// Depths not a multiple of 4: a row's padded depths must not take the next
// row's values (an infinity there would make 0 * inf = NaN).
TEST(Ops3Fc, PaddedDepthsDoNotReadTheNextRow) {
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<float> x = {0.5f, -1.0f, 2.0f, inf, 1.0f, 3.0f, -2.0f, 0.25f, 1.5f};
  std::vector<float> w(15);
  for (int i = 0; i < 15; ++i) w[i] = 0.25f * static_cast<float>(i + 1);
  for (int threads : {1, 2}) {
    auto y = run_fc(threads, 3, 3, 5, x, w, nullptr, 1.0f);
    for (int r = 0; r < 3; ++r)
      for (int j = 0; j < 5; ++j)
        EXPECT_TRUE(same_bits(y[r * 5 + j], fc_oracle(&x[r * 3], &w[j * 3], 3, nullptr, j, 1.0f)))
            << threads << " threads, row " << r << " output " << j;
  }
}

TEST(Ops3Fc, AllPanelSizesAndThreadCountsAgreeBitForBit) {
  // N = 124 pads to 124: one 64 panel and 32 + 16 + 8 + 4; K = 37 pads to 40.
  const uint64_t m = 3, k = 37, n = 124;
  auto x = random_floats(m * k, 11), w = random_floats(n * k, 12);
  auto single = run_fc(1, m, k, n, x, w, nullptr, 3.0f);
  for (uint64_t r = 0; r < m; ++r)
    for (uint64_t j = 0; j < n; ++j)
      ASSERT_TRUE(same_bits(single[r * n + j], fc_oracle(&x[r * k], &w[j * k], k, nullptr, j, 3.0f)));
  for (int threads : {2, 3, 5}) EXPECT_EQ(run_fc(threads, m, k, n, x, w, nullptr, 1.0f), single) << threads;
  // N not a multiple of 4 with several 64-row blocks goes through the buffer.
  const uint64_t n2 = 150;
  auto w2 = random_floats(n2 * k, 13);
  const auto bias = random_floats(n2, 14);
  auto one = run_fc(1, m, k, n2, x, w2, bias.data(), 1.0f);
  EXPECT_EQ(run_fc(4, m, k, n2, x, w2, bias.data(), 1.0f), one);
  EXPECT_TRUE(same_bits(one[n2 + 149], fc_oracle(&x[k], &w2[149 * k], k, bias.data(), 149, 1.0f)));
}

// Threads share a layer by 16 output rows, so shares start and end inside
// the 64-row panels and across the small tail panels: one panel (64
// outputs), 64 + 32 + 16 + 8 + 4 (124) and 2 x 64 + 16 + 8 (150, through the
// padded buffer). K = 300 gives every 16 rows enough work to be a share.
TEST(Ops3Fc, SharesInsidePanelsAgreeWithTheOracleOnEveryThreadCount) {
  const uint64_t m = 2, k = 300;
  const auto x = random_floats(m * k, 21);
  for (uint64_t n : {64, 124, 150}) {
    const auto w = random_floats(n * k, 22), bias = random_floats(n, 23);
    for (int threads = 1; threads <= 7; ++threads) {
      const auto y = run_fc(threads, m, k, n, x, w, bias.data(), 0.5f);
      for (uint64_t r = 0; r < m; ++r)
        for (uint64_t j = 0; j < n; ++j)
          ASSERT_TRUE(
              same_bits(y[r * n + j], fc_oracle(&x[r * k], &w[j * k], k, bias.data(), j, 0.5f)))
              << "outputs " << n << ", threads " << threads << ", row " << r << ", output " << j;
    }
  }
}

TEST(Ops3Fc, QueriesRefuseNullAndOtherTypes) {
  auto ctx = make_context(1);
  const mvr_tensor_desc in = desc2(4, 1), in16 = desc2(4, 1, 91), wd = desc2(4, 2), out = desc2(2, 1);
  size_t bytes = 123;
  EXPECT_EQ(mvr_fc_workspace_size(ctx.get(), &in, &wd, &out, nullptr), 7);
  EXPECT_EQ(mvr_fc_workspace_size(ctx.get(), &in16, &wd, &out, &bytes), 7);
  EXPECT_EQ(bytes, 0u);
  EXPECT_EQ(mvr_fc_packed_weight_size(ctx.get(), &in16, &bytes), 7);
  EXPECT_EQ(mvr_fc_forward(ctx.get(), nullptr, &in16, nullptr, &wd, nullptr, nullptr, nullptr, nullptr, &out,
                           nullptr, nullptr),
            2);
  EXPECT_EQ(mvr_fc_type_check(ctx.get(), &in16, &out), 1);
  EXPECT_EQ(mvr_fc_type_check(ctx.get(), &in, nullptr), 7);
}

namespace {

// Plain product with fused multiply-adds in increasing k (the GEMM's order).
float dot(const std::vector<float>& a, size_t ai, size_t as, const std::vector<float>& b, size_t bi, size_t bs,
          int k) {
  float acc = 0.0f;
  for (int i = 0; i < k; ++i) acc = std::fma(a[ai + i * as], b[bi + i * bs], acc);
  return acc;
}

}  // namespace

TEST(Ops3MatMul, FourModesAndBatchBroadcast) {
  auto ctx = make_context(1);
  // A: 1 matrix of 3 rows x 4 cols, broadcast, or 3 paired with B's; B: 3 matrices.
  const int g = 3, f = 4;
  for (const int na : {1, 3}) {
    for (int mode = 1; mode <= 4; ++mode) {
      auto a = random_floats(static_cast<size_t>(g) * f * na, 21);
      // B shape per mode so the inner sizes agree.
      const int l = (mode == 1) ? f : (mode == 2) ? 5 : (mode == 3) ? g : 5;
      const int h = (mode == 1) ? 5 : (mode == 2) ? f : (mode == 3) ? 5 : g;
      const int rows = mode <= 2 ? g : f, cols = (mode == 1 || mode == 3) ? h : l;
      const mvr_tensor_desc ad = desc4(1, f, g, na), bd = desc4(1, h, l, 3), od = desc4(1, cols, rows, 3);
      auto b = random_floats(static_cast<size_t>(l) * h * 3, 22 + mode);
      size_t bytes = 0;
      ASSERT_EQ(mvr_matmul_workspace_size(ctx.get(), mode, &ad, &bd, &od, &bytes), 0);
      std::vector<char> ws(bytes + 64);
      std::vector<float> out(static_cast<size_t>(rows) * cols * 3);
      ASSERT_EQ(mvr_matmul_forward(ctx.get(), mode, &ad, a.data(), &bd, b.data(), ws.data(), &od, out.data()), 0);
      const int depth = mode <= 2 ? f : g;
      for (int bt = 0; bt < 3; ++bt)
        for (int i = 0; i < rows; ++i)
          for (int j = 0; j < cols; ++j) {
            const size_t boff = static_cast<size_t>(bt) * l * h;
            // op(A)(i, k) and op(B)(k, j) with their strides along k.
            const size_t aoff = na == 1 ? 0 : static_cast<size_t>(bt) * g * f;
            const size_t ai = aoff + (mode <= 2 ? static_cast<size_t>(i) * f : i), as = mode <= 2 ? 1 : f;
            const size_t bi = (mode == 1 || mode == 3) ? boff + j : boff + static_cast<size_t>(j) * h;
            const size_t bs = (mode == 1 || mode == 3) ? h : 1;
            const float got = out[(static_cast<size_t>(bt) * rows + i) * cols + j];
            const float want = dot(a, ai, as, b, bi, bs, depth);
            // The A*B^T product of few rows sums in four lanes of its own.
            if (mode == 2) {
              ASSERT_NEAR(got, want, 1e-5f) << bt << " " << i << " " << j;
            } else {
              ASSERT_TRUE(same_bits(got, want)) << mode << " A batch " << na << " " << bt << " " << i << " " << j;
            }
          }
    }
  }
}

TEST(Ops3MatMul, ModeOutsideOneToFourIsRefused) {
  auto ctx = make_context(1);
  const mvr_tensor_desc ad = desc4(1, 2, 2, 1);
  size_t bytes = 77;
  EXPECT_EQ(mvr_matmul_workspace_size(ctx.get(), 5, &ad, &ad, &ad, &bytes), 7);
  EXPECT_EQ(mvr_matmul_workspace_size(ctx.get(), 0, &ad, &ad, &ad, &bytes), 7);
  EXPECT_EQ(bytes, 77u);
  float out[4] = {9, 9, 9, 9};
  const float a[4] = {1, 2, 3, 4};
  EXPECT_EQ(mvr_matmul_forward(ctx.get(), 5, &ad, a, &ad, a, nullptr, &ad, out), 7);
  EXPECT_EQ(out[0], 9.0f);
}

TEST(Ops3BGemm, EveryBatchItsOwnPair) {
  auto ctx = make_context(1);
  const mvr_tensor_desc ad = desc4(1, 3, 2, 2), bd = desc4(1, 4, 3, 2), od = desc4(1, 4, 2, 2);
  const mvr_tensor_desc* ins[2] = {&ad, &bd};
  size_t bytes = 0;
  EXPECT_EQ(mvr_bgemm_workspace_size(ctx.get(), 3, ins, &od, &bytes), 7);
  ASSERT_EQ(mvr_bgemm_workspace_size(ctx.get(), 2, ins, &od, &bytes), 0);
  auto a = random_floats(12, 31), b = random_floats(24, 32);
  std::vector<char> ws(bytes + 64);
  std::vector<float> out(16);
  const float* data[2] = {a.data(), b.data()};
  EXPECT_EQ(mvr_bgemm_forward(ctx.get(), 1, ins, data, ws.data(), &od, out.data()), 7);
  ASSERT_EQ(mvr_bgemm_forward(ctx.get(), 2, ins, data, ws.data(), &od, out.data()), 0);
  for (int bt = 0; bt < 2; ++bt)
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 4; ++j)
        EXPECT_TRUE(same_bits(out[bt * 8 + i * 4 + j], dot(a, bt * 6 + i * 3, 1, b, bt * 12 + j, 4, 3)));
  // A tall A (300 rows, depth 8) needs the product's workspace for its rows, not for its depth.
  const mvr_tensor_desc tall = desc4(1, 8, 300, 1), wide = desc4(1, 4, 8, 1), tall_out = desc4(1, 4, 300, 1);
  const mvr_tensor_desc* tall_ins[2] = {&tall, &wide};
  ASSERT_EQ(mvr_bgemm_workspace_size(ctx.get(), 2, tall_ins, &tall_out, &bytes), 0);
  EXPECT_EQ(static_cast<int64_t>(bytes), mvr_sgemm_nn_workspace_size(1, 300, 4, 8, 8, 4, 4));
}
