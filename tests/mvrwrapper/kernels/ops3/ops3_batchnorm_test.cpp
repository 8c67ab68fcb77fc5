/*
 * Tests two batch normalisation kernels, with statistics measured from the batch or handed in,
 * mostly by rebuilding the result in the same order of float operations. A run creates a parameter
 * object, asks for the workspace size, allocates the buffer, calls forward and destroys the object
 * last. For the first kernel run_bn wraps that sequence, and lane_sum supplies the order of
 * additions behind mean and variance. For the second, the plain forward is held against a chain of
 * vector helpers and then serves as the reference for the variant that folds scale, bias and
 * rectifier into one call.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <utility>

#include "mvr_op3_batchnorm.h"
#include "mvr_op3_matrix.h"
#include "mvr_vec_math.h"
#include "ops3_test_util.h"

using namespace ops3_test;

namespace {

struct BnRun {
  std::vector<float> y, ws;
};

BnRun run_bn(int threads, bool given, uint64_t n, uint64_t c, uint64_t h, uint64_t w, const std::vector<float>& x,
             const std::vector<float>& scale, const std::vector<float>& bias, const std::vector<float>& stats) {
  auto ctx = make_context(threads);
  mvr_bn_param* p = nullptr;
  mvr_bn_param_create(&p);
  mvr_bn_param_init(p, given ? 1 : 0, 0, 1e-5f, 0.9f);
  const mvr_tensor_desc in = desc4(w, h, c, n), sd = desc4(1, 1, c, 1);
  size_t sb = 0, wb = 0;
  // EXPECT, because the fatal ASSERT form returns without a value and cannot be used in a function
  // that returns one.
  EXPECT_EQ(mvr_bn_workspace_size(ctx.get(), p, &in, &sd, &sd, &in, &sb, &wb), 0);
  // The statistics are c means followed by c variances, 8 bytes a channel.
  EXPECT_EQ(sb, 8 * c);
  BnRun r{std::vector<float>(x.size()), std::vector<float>(wb / 4 + 8)};
  EXPECT_EQ(mvr_bn_forward(ctx.get(), p, &in, x.data(), &sd, scale.data(), &sd, bias.data(), nullptr, r.y.data(),
                           stats.data(), r.ws.data()),
            0);
  mvr_bn_param_destroy(p);
  return r;
}

// Measured statistics with the four-lane plane sums spelled out.
// The plane's lanes join the running sum s, then its tail one value at a time.
float lane_sum(float s, const float* p, size_t m, bool squares) {
  // The lanes start at 0 on each call while s carries over, so a channel's total runs through its
  // planes in batch order.
  float l[4] = {0, 0, 0, 0};
  size_t i = 0;
  // Planes of 3 values skip the lanes and use the tail alone; 6 values are one block and 2 single
  // ones, 9 are two blocks and 1.
  if (m >= 4) {
    for (; i + 4 <= m; i += 4)
      for (int j = 0; j < 4; ++j) l[j] = l[j] + (squares ? p[i + j] * p[i + j] : p[i + j]);
    s = s + (((l[0] + l[1]) + l[2]) + l[3]);
  }
  for (; i < m; ++i) s = s + (squares ? p[i] * p[i] : p[i]);
  return s;
}

}  // namespace

TEST(Ops3Bn, MeasuredStatisticsFollowTheLaneOrderForEveryPlaneSize) {
  for (uint64_t w : {3u, 6u, 9u}) {
    const uint64_t n = 2, c = 3, h = 1, m = h * w;
    auto x = random_floats(n * c * m, 50 + static_cast<uint32_t>(w), -3.0f, 5.0f);
    const std::vector<float> scale = {1.0f, 0.5f, 2.0f}, bias = {0.1f, -0.2f, 0.3f}, stats(2 * c, 0.0f);
    auto r = run_bn(1, false, n, c, h, w, x, scale, bias, stats);
    const float q = 1.0f / static_cast<float>(m * n);
    for (uint64_t ch = 0; ch < c; ++ch) {
      float sum = 0.0f;
      for (uint64_t i = 0; i < n; ++i) sum = lane_sum(sum, &x[(i * c + ch) * m], m, false);
      const float mean = sum * q;
      std::vector<float> d(x.size());
      float var = 0.0f;
      // The variance needs a second pass because it is built from deviations from the finished
      // mean. They are kept in d and reused for the output.
      for (uint64_t i = 0; i < n; ++i) {
        for (uint64_t k = 0; k < m; ++k) d[(i * c + ch) * m + k] = x[(i * c + ch) * m + k] - mean;
        var = lane_sum(var, &d[(i * c + ch) * m], m, true);
      }
      // Epsilon goes inside the root, after the averaging, and scale and root merge into one
      // factor; dividing first and scaling afterwards could change the bits.
      const float f = scale[ch] / std::sqrt(q * var + 1e-5f);
      for (uint64_t i = 0; i < n; ++i)
        for (uint64_t k = 0; k < m; ++k) {
          const size_t at = (i * c + ch) * m + k;
          ASSERT_TRUE(same_bits(r.y[at], d[at] * f + bias[ch])) << w << " " << at;
        }
    }
    // A pool of 4 must return the same values, so a split may not regroup the sums.
    EXPECT_EQ(run_bn(4, false, n, c, h, w, x, scale, bias, stats).y, r.y);
  }
}

// With a constant input every deviation is 0, so the factor drops out and the bias remains. The
// measured variance is 0 too, and epsilon alone keeps the root above 0.
TEST(Ops3Bn, ConstantChannelGivesBiasAndGivenStatisticsAreUsed) {
  const std::vector<float> x(2 * 4, 5.0f), scale = {2.0f, 2.0f}, bias = {0.75f, -1.0f};
  auto r = run_bn(1, false, 1, 2, 2, 2, x, scale, bias, std::vector<float>(4, 0.0f));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(r.y[i], 0.75f);
  const std::vector<float> stats = {1.0f, 4.0f, 3.0f, 0.0f};  // means, variances
  // Channel 0 has mean 1 and variance 3, channel 1 mean 4 and variance 0. Planes have 4 values, so
  // y[4] is the first of channel 1 and comes to about 2 / sqrt(1e-5) - 1 = 631.5.
  auto g = run_bn(2, true, 1, 2, 2, 2, x, scale, bias, stats);
  EXPECT_EQ(g.y[0], (5.0f - 1.0f) * (2.0f / std::sqrt(3.0f + 1e-5f)) + 0.75f);
  EXPECT_EQ(g.y[4], (5.0f - 4.0f) * (2.0f / std::sqrt(0.0f + 1e-5f)) + -1.0f);
}

TEST(Ops3BatchNorm, GlobalAndMeasuredStatisticsWithAlphaBeta) {
  auto ctx = make_context(1);
  mvr_batchnorm_param* p = nullptr;
  mvr_batchnorm_param_create(&p);
  const uint64_t n = 2, c = 2, h = 2, w = 3, m = h * w;
  const mvr_tensor_desc in = desc4(w, h, c, n), vd = desc4(1, 1, c, 1), sd = desc4(1, 1, 1, 1);
  size_t bytes = 0;
  ASSERT_EQ(mvr_batchnorm_workspace_size(ctx.get(), p, &in, &vd, &vd, &sd, &in, &bytes), 0);
  // For these sizes 4 * 2 * (2 * 19 + 2) = 320 bytes. The one buffer then serves both stored and
  // measured statistics.
  EXPECT_EQ(bytes, 4 * c * (n * (3 * m + 1) + 2));
  std::vector<float> ws(bytes / 4), y(n * c * m, 1.0f);
  auto x = random_floats(n * c * m, 60);
  const std::vector<float> mean = {4.0f, 2.0f}, var = {8.0f, 2.0f};
  // Scale factor 0: mean and variance count as 0, so y = alpha * x / sqrt(eps).
  mvr_batchnorm_param_init(p, 1, 0.25f, 0.9f);
  const float zero = 0.0f, two = 2.0f, one = 1.0f;
  ASSERT_EQ(mvr_batchnorm_forward(ctx.get(), p, &two, &in, x.data(), &vd, mean.data(), &vd, var.data(), &sd, &zero,
                                  &zero, &in, y.data(), ws.data()),
            0);
  // Adding -0.0f stands for the negated zero mean; unlike +0.0f it leaves the sign of a zero x
  // alone.
  for (size_t i = 0; i < y.size(); ++i) EXPECT_EQ(y[i], (x[i] + -0.0f) / std::pow(0.25f, 0.5f) * 2.0f);
  // Scale factor 2 halves the stored statistics; beta 1 adds the previous output.
  const std::vector<float> prev = y;
  ASSERT_EQ(mvr_batchnorm_forward(ctx.get(), p, &one, &in, x.data(), &vd, mean.data(), &vd, var.data(), &sd, &two,
                                  &one, &in, y.data(), ws.data()),
            0);
  // Element m + 1 = 7 lies in channel 1, where factor 2 turns mean 2 and variance 2 into 1 and 1.
  EXPECT_EQ(y[m + 1], prev[m + 1] * 1.0f + (x[m + 1] + -1.0f) / std::pow(1.0f + 0.25f, 0.5f) * 1.0f);
  // Measured statistics: every channel of the result has mean ~0 and variance ~1 - eps'.
  mvr_batchnorm_param_init(p, 0, 1e-6f, 0.9f);
  ASSERT_EQ(mvr_batchnorm_forward(ctx.get(), p, &one, &in, x.data(), &vd, mean.data(), &vd, var.data(), &sd, &one,
                                  &zero, &in, y.data(), ws.data()),
            0);
  for (uint64_t ch = 0; ch < c; ++ch) {
    // Accumulated in double so that rounding in the check stays far below the tolerances.
    double s = 0, s2 = 0;
    for (uint64_t i = 0; i < n; ++i)
      for (uint64_t k = 0; k < m; ++k) {
        s += y[(i * c + ch) * m + k];
        s2 += y[(i * c + ch) * m + k] * y[(i * c + ch) * m + k];
      }
    EXPECT_NEAR(s / (n * m), 0.0, 1e-5);
    EXPECT_NEAR(s2 / (n * m), 1.0, 1e-3);
  }
  const mvr_tensor_desc in16 = desc4(w, h, c, n, 91);
  EXPECT_EQ(mvr_batchnorm_workspace_size(ctx.get(), p, &in16, &vd, &vd, &sd, &in, &bytes), 1);
  EXPECT_EQ(mvr_batchnorm_workspace_size(ctx.get(), p, &in, &vd, &vd, &sd, &in, nullptr), 7);
  mvr_batchnorm_param_destroy(p);
}

namespace {

// Stored statistics run in one pass per plane: every element must keep the
// bits of the step-by-step form (broadcast negated mean, add, broadcast
// deviation, divide, scale and blend), odd plane sizes, signed zeros and a
// zero mean included.
TEST(Ops3BatchNorm, StoredStatisticsKeepTheBitsOfTheStepwiseForm) {
  mvr_batchnorm_param* p = nullptr;
  mvr_batchnorm_param_create(&p);
  mvr_batchnorm_param_init(p, 1, 1e-5f, 0.9f);
  const uint64_t n = 2, c = 3;
  // 8-lane, 4-lane and single tails; 4096 values a plane are split over a
  // pool of 4.
  for (int threads : {1, 4}) {
    auto ctx = make_context(threads);
    for (uint64_t m : {1, 3, 4, 7, 15, 49, 4096}) {
      for (const auto& ab : {std::pair<float, float>{1.0f, 0.0f}, {2.0f, 0.5f}}) {
        const uint64_t rows = n * c, total = rows * m;
        const mvr_tensor_desc in = desc4(m, 1, c, n), vd = desc4(1, 1, c, 1), sd = desc4(1, 1, 1, 1);
        size_t bytes = 0;
        ASSERT_EQ(mvr_batchnorm_workspace_size(ctx.get(), p, &in, &vd, &vd, &sd, &in, &bytes), 0);
        std::vector<float> ws(bytes / 4), x = random_floats(total, 70 + m);
        // Channel 0 has mean 0, so this value is -0 plus the negated mean -0 and stays -0; adding
        // +0 would turn it into +0.
        x[0] = -0.0f;
        const std::vector<float> mean = {0.0f, 1.5f, -0.75f}, var = {3.0f, 0.5f, 7.0f}, factor = {2.0f};
        // The old output is random and expected starts as its copy, so both sides blend with the
        // same previous values when beta is 0.5.
        std::vector<float> y = random_floats(total, 80 + m), expected = y;
        ASSERT_EQ(mvr_batchnorm_forward(ctx.get(), p, &ab.first, &in, x.data(), &vd, mean.data(), &vd, var.data(), &sd,
                                        factor.data(), &ab.second, &in, y.data(), ws.data()),
                  0);
        std::vector<float> mu(c), dev(c), vec(rows), wide(total), d(total);
        for (uint64_t j = 0; j < c; ++j) {
          mu[j] = mean[j] * (1.0f / factor[0]);
          dev[j] = var[j] * (1.0f / factor[0]);
        }
        // Epsilon is added before the power 0.5; after both steps dev holds deviations in place of
        // variances.
        mvr_vec_affine_f32(c, dev.data(), dev.data(), 1.0f, 1e-5f);
        mvr_vec_pow_f32(c, dev.data(), dev.data(), 0.5f);
        // Two broadcasts: the c values are repeated for each of the n images, which fills the 6
        // entries of vec, and then each entry fills a plane of m in wide. The factor -1 negates
        // the mean so that the next step can add.
        mvr_rows_axpby_f32(0, n, c, c, mu.data(), vec.data(), 1.0f, 0.0f);
        mvr_scale_add_row_bias(0, rows, m, m, vec.data(), wide.data(), -1.0f, 0.0f);
        mvr_vec_add_f32(total, x.data(), wide.data(), d.data());
        // vec and wide are reused for the deviations, which is possible only once the sum with the
        // negated means is in d.
        mvr_rows_axpby_f32(0, n, c, c, dev.data(), vec.data(), 1.0f, 0.0f);
        mvr_scale_add_row_bias(0, rows, m, m, vec.data(), wide.data(), 1.0f, 0.0f);
        mvr_vec_div_f32(static_cast<int>(total), d.data(), wide.data(), d.data());
        mvr_vec_axpby_f32(total, d.data(), expected.data(), ab.first, ab.second);
        for (uint64_t i = 0; i < total; ++i)
          ASSERT_TRUE(same_bits(y[i], expected[i])) << threads << " " << m << " " << i;
      }
    }
  }
  mvr_batchnorm_param_destroy(p);
}

// The folded Scale and ReLU against the separate steps after the plain
// forward (v f, then + b, then v where v is a NaN or above 0, else +0), for
// stored and measured statistics, every combination of factors, biases and
// rectify, and planes with 8-lane, 4-lane and single tails; planes of 4096
// on a pool of 4, which splits only the stored form.
TEST(Ops3BatchNorm, FoldedScaleAndReluMatchTheSeparateSteps) {
  const uint64_t n = 2, c = 3;
  const std::vector<float> mean = {0.0f, 1.5f, -0.75f}, var = {3.0f, 0.5f, 7.0f}, factor = {2.0f};
  // The negative factor flips signs before the rectifier acts, so rectifying too early would give
  // other values.
  const std::vector<float> factors = {1.5f, -2.0f, 0.5f}, biases = {0.25f, -1.0f, 3.0f};
  const struct {
    bool scaled, biased, rectify;
  } folds[] = {{false, false, true}, {true, false, false}, {true, false, true}, {true, true, false}, {true, true, true}};
  for (int threads : {1, 4}) {
    for (int global : {1, 0}) {
      auto ctx = make_context(threads), one = make_context(1);
      mvr_batchnorm_param* p = nullptr;
      mvr_batchnorm_param_create(&p);
      mvr_batchnorm_param_init(p, global, 1e-5f, 0.9f);
      for (uint64_t m : {3, 9, 13, 4096}) {
        const uint64_t total = n * c * m;
        const mvr_tensor_desc in = desc4(m, 1, c, n), vd = desc4(1, 1, c, 1), sd = desc4(1, 1, 1, 1);
        size_t bytes = 0;
        ASSERT_EQ(mvr_batchnorm_workspace_size(ctx.get(), p, &in, &vd, &vd, &sd, &in, &bytes), 0);
        std::vector<float> ws(bytes / 4), x = random_floats(total, 90 + m), plain(total);
        // The plain forward on one thread, which always measures in full.
        ASSERT_EQ(mvr_batchnorm_forward(one.get(), p, nullptr, &in, x.data(), &vd, mean.data(), &vd, var.data(), &sd,
                                        factor.data(), nullptr, &in, plain.data(), ws.data()),
                  0);
        for (const auto& f : folds) {
          std::vector<float> want = plain, y(total);
          for (uint64_t i = 0; i < total; ++i) {
            // Planes follow in channel order within an image: with m = 3, value 13 lies in plane
            // 4, which is channel 1.
            const uint64_t ch = (i / m) % c;
            float v = want[i];
            if (f.scaled) v = v * factors[ch];
            if (f.biased) v = v + biases[ch];
            // Written so that a NaN passes through and -0 becomes +0; std::max(v, 0.0f) would keep
            // the -0.
            if (f.rectify && !(std::isnan(v) || v > 0.0f)) v = 0.0f;
            want[i] = v;
          }
          // Null factors or biases leave that step out, and null alpha and beta act as 1 and 0.
          ASSERT_EQ(mvr_batchnorm_scale_relu_forward(ctx.get(), p, nullptr, &in, x.data(), &vd, mean.data(), &vd,
                                                     var.data(), &sd, factor.data(), nullptr, &in, y.data(), ws.data(),
                                                     f.scaled ? factors.data() : nullptr,
                                                     f.biased ? biases.data() : nullptr, f.rectify ? 1 : 0),
                    0);
          for (uint64_t i = 0; i < total; ++i)
            ASSERT_TRUE(same_bits(y[i], want[i])) << threads << " threads, global " << global << " m " << m
                                                  << " scaled " << f.scaled
                                                  << " biased " << f.biased << " rectify " << f.rectify << " at " << i;
        }
      }
      mvr_batchnorm_param_destroy(p);
    }
  }
}

}  // namespace
