/*
 * Checks the arithmetic kernels (elementwise max, sum and product, power, exp, log, abs, scaling,
 * axpy, row sums and padding) against expectations recomputed in plain loops. Results are compared
 * on bits or by exact equality, so the loops follow the kernels' order of operations. Kernels with
 * a parameter object go through create, init, forward and destroy, and the elementwise ones take a
 * workspace whose size is asked for first. Larger jobs are then repeated on several threads and
 * held to the one-thread result, and the rectified elementwise forms are held to the plain form
 * followed by the activation.
 */
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "mvr_kernels.h"
#include "ops_test_util.h"

using namespace mvr_test;

TEST(MvrEltwise, OperationsSplitsAndStatuses) {
  const size_t n = 10;
  // The first two ramps cross zero in opposite directions, so the maximum changes from one input
  // to another along the array and the products take both signs.
  const auto a = ramp(n, -2.0f, 0.5f), b = ramp(n, 3.0f, -0.7f), c = ramp(n, 0.1f, 0.3f);
  const float* inputs[3] = {a.data(), b.data(), c.data()};
  const float coeff[3] = {0.5f, -1.0f, 2.0f};
  const mvr_tensor_desc out_desc = desc4(5, 2, 1, 1);
  for (int threads : {1, 4}) {
    Context ctx(threads);
    size_t bytes = 0;
    ASSERT_EQ(mvr_eltwise_workspace_size(ctx.ctx, 0, nullptr, &out_desc, nullptr, &bytes), 0);
    // The extra byte keeps the vector non-empty when the size asked for is 0, so data() still
    // points at storage.
    std::vector<unsigned char> workspace(bytes + 1);
    for (int op = 0; op < 3; ++op) {
      auto out = exact(std::vector<float>(n, NAN));  // beta 0: never read
      const float alpha = 1.0f, beta = 0.0f;
      ASSERT_EQ(mvr_eltwise_forward(ctx.ctx, op, 3, coeff, &alpha, &out_desc, inputs, &beta, nullptr, out.get(),
                                    workspace.data()), 0);
      for (size_t i = 0; i < n; ++i) {
        float want;
        // Each operation folds the inputs from left to right, starting from -FLT_MAX, 0 or 1.
        // Float addition and multiplication are not associative, so another order could change the
        // last bit. Only the sum uses the coefficients: at i = 0 it is 0.5 * -2 - 3 + 2 * 0.1 =
        // -3.8, while the product is -2 * 3 * 0.1 = -0.6.
        if (op == 0) want = std::fmax(std::fmax(std::fmax(-FLT_MAX, a[i]), b[i]), c[i]);
        else if (op == 1) want = ((0.0f + 0.5f * a[i]) + -1.0f * b[i]) + 2.0f * c[i];
        else want = ((1.0f * a[i]) * b[i]) * c[i];
        EXPECT_TRUE(same_bits(out[i], want)) << "op " << op << " threads " << threads << " i " << i;
      }
      // alpha 2, beta 0.5 on an output holding 4: 2 r + 2.
      auto acc = exact(std::vector<float>(n, 4.0f));
      const float alpha2 = 2.0f, beta2 = 0.5f;
      ASSERT_EQ(mvr_eltwise_forward(ctx.ctx, op, 3, coeff, &alpha2, &out_desc, inputs, &beta2, nullptr, acc.get(),
                                    workspace.data()), 0);
      // out still holds the unscaled result r of the first call, which is why that call comes
      // before both blended ones.
      for (size_t i = 0; i < n; ++i) EXPECT_EQ(acc[i], 2.0f * out[i] + 0.5f * 4.0f) << op << " " << i;
      // alpha 1 with a beta still blends: r + 2.
      auto blend = exact(std::vector<float>(n, 4.0f));
      ASSERT_EQ(mvr_eltwise_forward(ctx.ctx, op, 3, coeff, &alpha, &out_desc, inputs, &beta2, nullptr, blend.get(),
                                    workspace.data()), 0);
      for (size_t i = 0; i < n; ++i) EXPECT_EQ(blend[i], 1.0f * out[i] + 0.5f * 4.0f) << op << " " << i;
    }
    // Zero inputs: -FLT_MAX, 0, 1.
    const float expected_empty[3] = {-FLT_MAX, 0.0f, 1.0f};
    for (int op = 0; op < 3; ++op) {
      auto out = exact(std::vector<float>(n, NAN));
      // Null alpha and beta act as 1 and 0: the starting values come out unscaled, and the NaN
      // fill does not leak into them.
      ASSERT_EQ(mvr_eltwise_forward(ctx.ctx, op, 0, coeff, nullptr, &out_desc, inputs, nullptr, nullptr, out.get(),
                                    workspace.data()), 0);
      for (size_t i = 0; i < n; ++i) EXPECT_EQ(out[i], expected_empty[op]);
    }
    float dummy[10];
    const mvr_tensor_desc f16 = desc4(5, 2, 1, 1, MVR_FLOAT16), u8 = desc4(5, 2, 1, 1, MVR_UINT8);
    // The refusals pass a null workspace. An unknown operation gives 2 and uint8 gives 1, while
    // the status for float16 depends on the thread count: 2 from two threads up, 1 on a single
    // thread.
    EXPECT_EQ(mvr_eltwise_forward(ctx.ctx, 3, 3, coeff, nullptr, &out_desc, inputs, nullptr, nullptr, dummy, nullptr), 2);
    EXPECT_EQ(mvr_eltwise_forward(ctx.ctx, 1, 3, coeff, nullptr, &u8, inputs, nullptr, nullptr, dummy, nullptr), 1);
    EXPECT_EQ(mvr_eltwise_forward(ctx.ctx, 1, 3, coeff, nullptr, &f16, inputs, nullptr, nullptr, dummy, nullptr),
              threads >= 2 ? 2 : 1);
    EXPECT_EQ(mvr_eltwise_workspace_size(ctx.ctx, 1, nullptr, &u8, nullptr, &bytes), 1);
  }
  Context one(1);
  size_t bytes = 0;
  ASSERT_EQ(mvr_eltwise_workspace_size(one.ctx, 0, nullptr, &out_desc, nullptr, &bytes), 0);
  // On one thread the maximum asks for one float per output element, 10 * 4 = 40 bytes, and the
  // sum asks for nothing.
  EXPECT_EQ(bytes, 40u);
  ASSERT_EQ(mvr_eltwise_workspace_size(one.ctx, 1, nullptr, &out_desc, nullptr, &bytes), 0);
  EXPECT_EQ(bytes, 0u);
  EXPECT_EQ(mvr_eltwise_workspace_size(nullptr, 1, nullptr, &out_desc, nullptr, &bytes), 7);
  // A context of no threads is refused; a PReLU-ed sum over an empty
  // output does nothing, over a plane of no pixels holding values it is
  // refused.
  const mvr_kernel_context none{0, nullptr, nullptr};
  auto untouched = exact(std::vector<float>(n, 5.0f));
  EXPECT_EQ(mvr_eltwise_forward(&none, 1, 3, coeff, nullptr, &out_desc, inputs, nullptr, nullptr, untouched.get(),
                                nullptr),
            7);
  const float slopes[2] = {0.25f, 0.5f};
  const mvr_tensor_desc empty = desc4(0, 2, 2, 1);
  mvr_tensor_desc no_pixels = desc4(5, 2, 2, 1);
  // Zeroed after desc4 has filled in the descriptor, so its element count still speaks of values
  // although a plane has no pixels. The descriptor above is built with the 0 and is consistently
  // empty.
  no_pixels.dims[0] = 0;
  EXPECT_EQ(mvr_eltwise_prelu_forward(one.ctx, 1, 3, coeff, nullptr, &empty, inputs, nullptr, slopes,
                                      untouched.get(), nullptr),
            0);
  EXPECT_EQ(mvr_eltwise_prelu_forward(one.ctx, 1, 3, coeff, nullptr, &no_pixels, inputs, nullptr, slopes,
                                      untouched.get(), nullptr),
            7);
  // One array serves the three calls above, so this shows that neither the refusals nor the empty
  // output wrote to it.
  for (size_t i = 0; i < n; ++i) EXPECT_EQ(untouched[i], 5.0f) << i;
  EXPECT_EQ(mvr_unsupported(), 1);
}

// (operator, parameters, input, expected) with expectations from the same
// libm calls the kernels make.
TEST(MvrArithmeticOps, PowerExpLogAbsTable) {
  Context ctx(1);
  // Negative values and zero are included so that fractional powers and logarithms also yield NaN
  // and infinities, which have to match on bits.
  const std::vector<float> x = {-1.0f, 0.0f, 0.25f, 1.0f, 2.5f, 100.0f, -3.0f};
  const size_t n = x.size();
  const mvr_tensor_desc d = desc4(n, 1, 1, 1), u8 = desc4(n, 1, 1, 1, MVR_UINT8);
  auto in = exact(x);

  mvr_power_param* pw = nullptr;
  ASSERT_EQ(mvr_power_param_create(&pw), 0);
  // One case computes alpha * (shift + scale * x) ^ power, plus beta times the old output.
  struct PowerRow { float power, scale, shift, alpha, beta; };
  // In the third row x = -1 gives base 3 - 2 = 1, so the result is 0.5 * 3 + 2 * 1 = 3.5. For x =
  // -3 the base is -3 and the power -0.75 gives NaN. The last row has power 1, leaving just alpha:
  // 2.5 gives 1.25.
  const PowerRow rows[] = {{0.5f, 1.0f, 0.0f, 1.0f, 0.0f}, {2.0f, 0.5f, 1.0f, 1.0f, 0.0f},
                           {-0.75f, 2.0f, 3.0f, 2.0f, 0.5f}, {1.0f, 1.0f, 0.0f, 0.5f, 0.0f}};
  for (const PowerRow& r : rows) {
    // The same object is initialised again for each row, so init has to replace all three values
    // of the row before.
    ASSERT_EQ(mvr_power_param_init(pw, r.power, r.scale, r.shift), 0);
    // With beta 0 the old output is NaN, which would spread into the results if it were multiplied
    // by 0 rather than ignored.
    auto out = exact(std::vector<float>(n, r.beta == 0.0f ? NAN : 3.0f));
    ASSERT_EQ(mvr_power_forward(ctx.ctx, pw, &r.alpha, &d, in.get(), &r.beta, nullptr, out.get()), 0);
    for (size_t i = 0; i < n; ++i) {
      const float p = powf(r.shift + r.scale * x[i], r.power);
      const float want = r.beta == 0.0f ? r.alpha * p : r.beta * 3.0f + r.alpha * p;
      EXPECT_TRUE(same_bits(out[i], want)) << r.power << " x=" << x[i];
    }
  }
  // Checks the platform's powf itself, since the first row's expectation at x = -1 rests on it
  // returning a NaN.
  EXPECT_TRUE(std::isnan(powf(-1.0f, 0.5f)));
  EXPECT_EQ(mvr_power_forward_check(ctx.ctx, pw, &u8, &u8), 1);
  EXPECT_EQ(mvr_power_forward_check(ctx.ctx, nullptr, &d, &d), 7);
  // The type is refused before the output is needed: the output pointer here is null.
  EXPECT_EQ(mvr_power_forward(ctx.ctx, pw, nullptr, &u8, in.get(), nullptr, nullptr, nullptr), 1);
  mvr_power_param_destroy(pw);

  mvr_exp_param* ex = nullptr;
  ASSERT_EQ(mvr_exp_param_create(&ex), 0);
  ASSERT_EQ(mvr_exp_param_init(ex, 0.5f, -1.0f), 0);
  auto out = exact(std::vector<float>(n));
  ASSERT_EQ(mvr_exp_forward(ctx.ctx, ex, &d, in.get(), &d, out.get()), 0);
  std::vector<float> t(n), e(n);
  // The parameters are a scale of 0.5 and a shift of -1, applied before the exponential: x = 100
  // gives 49.
  for (size_t i = 0; i < n; ++i) t[i] = x[i] * 0.5f + -1.0f;
  // The expectation comes from the library's own vector exponential, run over the whole array, so
  // this checks that the forward applies scale and shift and then matches that routine bit for
  // bit.
  mvr_vec_exp_f32(static_cast<int>(n), t.data(), e.data());
  for (size_t i = 0; i < n; ++i) EXPECT_TRUE(same_bits(out[i], e[i])) << i;
  EXPECT_EQ(mvr_exp_forward_check(ctx.ctx, ex, &u8), 1);
  EXPECT_EQ(mvr_exp_forward(ctx.ctx, ex, &u8, in.get(), &u8, out.get()), 1);
  mvr_exp_param_destroy(ex);

  mvr_log_param* lg = nullptr;
  ASSERT_EQ(mvr_log_param_create(&lg), 0);
  // A base that is not positive selects the natural logarithm.
  for (float base : {10.0f, -1.0f}) {
    ASSERT_EQ(mvr_log_param_init(lg, base, 1.0f, 0.0f), 0);
    ASSERT_EQ(mvr_log_forward(ctx.ctx, lg, &d, in.get(), &d, out.get()), 0);
    for (size_t i = 0; i < n; ++i) {
      // Multiplies by the reciprocal of log(base) instead of dividing, because the two can differ
      // in the last bit.
      const float want = base > 0.0f ? (1.0f / logf(base)) * logf(x[i]) : logf(x[i]);
      EXPECT_TRUE(same_bits(out[i], want)) << base << " " << x[i];
    }
  }
  // The loop above ended with base -1, so base 10 has to be set again.
  ASSERT_EQ(mvr_log_param_init(lg, 10.0f, 1.0f, 0.0f), 0);
  ASSERT_EQ(mvr_log_forward(ctx.ctx, lg, &d, in.get(), &d, out.get()), 0);
  // Both logarithms and the reciprocal are rounded, so log10(100) may miss 2 slightly; the
  // tolerance is about one float step at 2.
  EXPECT_NEAR(out[5], 2.0f, 2.5e-7f);
  // The forward and its check report the same unsupported type with different codes, 2 and 7.
  EXPECT_EQ(mvr_log_forward(ctx.ctx, lg, &u8, in.get(), &u8, out.get()), 2);
  EXPECT_EQ(mvr_log_forward_check(ctx.ctx, lg, &u8, &u8), 7);
  mvr_log_param_destroy(lg);

  // Short lengths, with the output sized to m. From m = 2 on, the -0 input must come out as +0,
  // which calls for a look at the sign bit because -0 == 0 holds.
  for (size_t m : {size_t{1}, size_t{2}, size_t{3}}) {
    auto small = exact(std::vector<float>{-1.5f, -0.0f, 2.0f});
    auto res = exact(std::vector<float>(m));
    const mvr_tensor_desc dm = desc4(m, 1, 1, 1);
    ASSERT_EQ(mvr_abs_forward(ctx.ctx, &dm, small.get(), &dm, res.get()), 0);
    EXPECT_EQ(res[0], 1.5f);
    if (m > 1) {
      EXPECT_FALSE(std::signbit(res[1]));
    }
  }
  EXPECT_EQ(mvr_abs_forward(ctx.ctx, &u8, in.get(), &u8, out.get()), 7);
  EXPECT_EQ(mvr_abs_forward_check(ctx.ctx, &u8, &u8), 7);
}

TEST(MvrArithmeticOps, ScaleScalesAxpyGetSumPad) {
  Context ctx(1);
  // Scale: 2 images of 3 channels of 5 values.
  const auto x = ramp(30, -3.0f, 0.37f);
  auto in = exact(x);
  const mvr_tensor_desc d = desc4(5, 1, 3, 2), u8 = desc4(5, 1, 3, 2, MVR_UINT8);
  const float scale[3] = {0.5f, -2.0f, 3.0f}, bias[3] = {1.0f, 0.25f, -1.0f};
  auto out = exact(std::vector<float>(30));
  // The 1 after the sizes goes with a bias array; the call below passes 0 and a null bias.
  ASSERT_EQ(mvr_scale_forward(ctx.ctx, 2, 3, 5, 1, &d, in.get(), scale, bias, out.get()), 0);
  for (size_t i = 0; i < 30; ++i) {
    // Element 17 is in plane 17 / 5 = 3, which is channel 0 of the second image, so the factors
    // start over with each image.
    const size_t c = (i / 5) % 3;
    EXPECT_EQ(out[i], bias[c] + scale[c] * x[i]) << i;
  }
  ASSERT_EQ(mvr_scale_forward(ctx.ctx, 2, 3, 5, 0, &d, in.get(), scale, nullptr, out.get()), 0);
  EXPECT_EQ(out[7], scale[1] * x[7]);
  EXPECT_EQ(mvr_scale_forward(ctx.ctx, 2, 3, 5, 0, &u8, in.get(), scale, nullptr, out.get()), 7);

  // Starts out non-null so that the call can be seen to set it to null.
  void* ws = reinterpret_cast<void*>(1);
  ASSERT_EQ(mvr_scales_workspace_size(ctx.ctx, &d, &d, &ws), 0);
  EXPECT_EQ(ws, nullptr);
  const mvr_tensor_desc other = desc4(4, 1, 1, 1);
  EXPECT_EQ(mvr_scales_workspace_size(ctx.ctx, &d, &other, &ws), 7);
  EXPECT_EQ(mvr_scales_workspace_size(ctx.ctx, &u8, &u8, &ws), 1);
  const float s = 1.5f, b = -0.5f;
  // Unlike the scale above, this one takes a single factor and a single offset for the whole
  // tensor.
  ASSERT_EQ(mvr_scales_forward(ctx.ctx, &s, &d, in.get(), &b, &d, out.get()), 0);
  for (size_t i = 0; i < 30; ++i) EXPECT_EQ(out[i], x[i] * 1.5f + -0.5f);

  // Axpy with two planes of Q = 6 writes exactly 12 values.
  const mvr_tensor_desc xd = desc4(3, 2, 2, 1);
  const auto xv = ramp(12, 1.0f, 1.0f), yv = ramp(12, 0.5f, -0.25f);
  auto ax = exact(xv), ay = exact(yv), aout = exact(std::vector<float>(12));
  const float a[2] = {2.0f, -1.0f};
  ASSERT_EQ(mvr_axpy_forward(ctx.ctx, nullptr, a, &xd, ax.get(), &xd, ay.get(), &xd, aout.get()), 0);
  // Each plane has its own factor: element 7 is in plane 1, so it is -1 * 8 + (0.5 - 7 * 0.25) =
  // -9.25.
  for (size_t i = 0; i < 12; ++i) EXPECT_EQ(aout[i], a[i / 6] * xv[i] + yv[i]);
  const mvr_tensor_desc xu8 = desc4(3, 2, 2, 1, MVR_UINT8);
  EXPECT_EQ(mvr_axpy_forward(ctx.ctx, nullptr, a, &xu8, ax.get(), &xd, ay.get(), &xd, aout.get()), 7);

  // GetSum: rows summing to 0.999 give 0, to 1 give alpha.
  const mvr_tensor_desc gd = desc4(2, 3, 1, 1);
  // Three rows of two. The last sums to 3 and gives 3 * 3 = 9, so the sum itself is scaled by
  // alpha.
  auto gx = exact({0.5f, 0.499f, 0.5f, 0.5f, 2.0f, 1.0f});
  auto gy = exact({7.0f, 7.0f, 7.0f});
  const float alpha = 3.0f, beta0 = 0.0f, beta1 = 1.0f;
  ASSERT_EQ(mvr_get_sum_forward(ctx.ctx, &alpha, &gd, gx.get(), &beta0, nullptr, gy.get()), 0);
  EXPECT_EQ(gy[0], 0.0f);
  EXPECT_EQ(gy[1], 3.0f);
  EXPECT_EQ(gy[2], 9.0f);
  // With beta 1 the call adds to what the previous one left in gy, so the last row becomes 9 + 9 =
  // 18.
  ASSERT_EQ(mvr_get_sum_forward(ctx.ctx, &alpha, &gd, gx.get(), &beta1, nullptr, gy.get()), 0);
  EXPECT_EQ(gy[2], 18.0f);
  const mvr_tensor_desc gu8 = desc4(2, 3, 1, 1, MVR_UINT8);
  EXPECT_EQ(mvr_get_sum_forward(ctx.ctx, &alpha, &gu8, gx.get(), &beta0, nullptr, gy.get()), 2);
  EXPECT_EQ(mvr_get_sum_forward_check(ctx.ctx, &gu8, gy.get()), 7);

  // Padding 2 planes of 2 x 3 with L 1, R -1, B 1, T 1: rows of 3, 4 rows.
  const auto pv = ramp(12, 1.0f, 1.0f);
  auto psrc = exact(pv);
  auto pdst = exact(std::vector<float>(2 * 4 * 3, -9.0f));
  // A negative padding crops: the width is 3 + 1 - 1 = 3, so the last source column (3 and 6 in
  // the first plane) disappears behind a new zero column on the left. The height is 2 + 1 + 1 = 4.
  mvr_pad_planes_f32(psrc.get(), 2, 3, 2, 1, -1, 1, 1, pdst.get());
  const std::vector<float> plane0 = {0, 0, 0, 0, 1, 2, 0, 4, 5, 0, 0, 0};
  for (size_t i = 0; i < 12; ++i) EXPECT_EQ(pdst[i], plane0[i]) << i;
  // Each padded plane takes 12 values, and offset 4 is row 1, column 1, where the second plane's
  // first source value lands.
  EXPECT_EQ(pdst[12 + 4], 7.0f);
  Context three(3);
  // The fill of -9 occurs nowhere in the padded result, so a position that no thread wrote would
  // show.
  auto tdst = exact(std::vector<float>(2 * 4 * 3, -9.0f));
  ASSERT_EQ(mvr_pad_planes_threaded(three.ctx->static_pool, 3, psrc.get(), 2, 3, 2, 1, -1, 1, 1, tdst.get(), nullptr), 0);
  for (size_t i = 0; i < 24; ++i) EXPECT_EQ(tdst[i], pdst[i]) << i;
}

// Jobs large enough to split: each of the pool's threads claims chunks of
// its own part of the range, then those left in the others, so which thread
// computes which element changes from run to run; every element must still
// be written once, with the bits of one thread, whatever the thread count
// and however the odd length ends. Scale splits whole planes of 3 channels.
TEST(MvrEltwise, SplitJobsMatchOneThreadBitForBit) {
  // The total, 524307, is odd and also equals 3 * 174769, so the scale call below, which works on
  // 3 channels of n / 3 values, covers the whole array.
  const size_t n = (size_t{1} << 19) + 19;  // four parts of 128K element operations
  const auto a = ramp(n, -3.0f, 0.0000071f), b = ramp(n, 2.0f, -0.0000043f);
  const float* inputs[2] = {a.data(), b.data()};
  const float coeff[2] = {0.7f, -1.3f};
  const mvr_tensor_desc d = desc4(n, 1, 1, 1);
  const float scale[3] = {0.5f, -1.75f, 3.0f}, bias[3] = {0.25f, -2.0f, 1.0f};
  // Holds the results of the one-thread pass. That pass has to stay first in the list of thread
  // counts, since the later ones compare against it.
  std::vector<float> one[3];
  for (int threads : {1, 3, 4}) {
    Context ctx(threads);
    size_t bytes = 0;
    ASSERT_EQ(mvr_eltwise_workspace_size(ctx.ctx, 1, nullptr, &d, nullptr, &bytes), 0);
    std::vector<unsigned char> workspace(bytes + 1);
    std::vector<float> out[3] = {std::vector<float>(n, NAN), std::vector<float>(n, NAN),
                                 std::vector<float>(n, NAN)};
    ASSERT_EQ(mvr_eltwise_forward(ctx.ctx, 1, 2, coeff, nullptr, &d, inputs, nullptr, nullptr,
                                  out[0].data(), workspace.data()), 0);
    // Takes the sum just computed as its input, so a wrong sum can also show up as a ReLU
    // mismatch. The sum runs from about -4.7 up to about 0.8, so both sides of zero are met.
    ASSERT_EQ(mvr_relu_forward(ctx.ctx, 0, &d, out[0].data(), &d, nullptr, &d, out[1].data()), 0);
    ASSERT_EQ(mvr_scale_forward(ctx.ctx, 1, 3, n / 3, 1, &d, a.data(), scale, bias, out[2].data()), 0);
    for (int k = 0; k < 3; ++k) {
      if (threads == 1) {
        one[k] = out[k];
      } else if (std::memcmp(out[k].data(), one[k].data(), n * sizeof(float)) != 0) {
        // Finds the first differing element for the message. The search has no bound of its own;
        // it relies on the mismatch that memcmp has just reported.
        size_t i = 0;
        while (same_bits(out[k][i], one[k][i])) ++i;
        ADD_FAILURE() << (k == 0 ? "sum" : k == 1 ? "relu" : "scale") << ", threads " << threads << " at " << i;
      }
    }
  }
}

// The rectified forwards against the plain combination followed by the
// activation (ReLU: v where v is a NaN or above 0, else +0; PReLU per
// channel: slope min(v, 0) + max(v, 0)): each operation, plain and blended,
// two images of three 700-value planes (past one 2048-value block, split
// inside planes on four threads).
TEST(MvrEltwise, RectifiedFormsMatchTheCombinationThenTheActivation) {
  // A plane is 35 * 20 = 700 values and an image 2100, so position 2048, counted from the start,
  // falls 648 values into the third plane rather than on a plane border.
  const uint64_t W = 35, H = 20, C = 3, N = 2;
  const size_t n = W * H * C * N, plane = W * H;
  const auto a = ramp(n, -2.0f, 0.0013f), b = ramp(n, 1.5f, -0.0011f);
  const float* inputs[2] = {a.data(), b.data()};
  const float coeff[2] = {0.75f, -1.25f}, slopes[3] = {0.5f, -0.25f, 2.0f};
  const mvr_tensor_desc d = desc4(W, H, C, N);
  const struct {
    float alpha, beta;
  } blends[] = {{1.0f, 0.0f}, {2.0f, 0.5f}};
  for (int threads : {1, 4}) {
    Context ctx(threads);
    size_t bytes = 0;
    ASSERT_EQ(mvr_eltwise_workspace_size(ctx.ctx, 0, nullptr, &d, nullptr, &bytes), 0);
    std::vector<unsigned char> workspace(bytes + 1);
    for (int op = 0; op < 3; ++op)
      for (const auto& bl : blends)
        for (const bool prelu : {false, true}) {
          // Both outputs start from the same old values because the second blend reads them: with
          // beta 0.5, differing contents would give differing results.
          const std::vector<float> old = ramp(n, 0.5f, 0.0007f);
          auto want = exact(old), got = exact(old);
          ASSERT_EQ(mvr_eltwise_forward(ctx.ctx, op, 2, coeff, &bl.alpha, &d, inputs, &bl.beta, nullptr, want.get(),
                                        workspace.data()), 0);
          for (size_t i = 0; i < n; ++i) {
            const float v = want[i], s = slopes[(i / plane) % C];
            // The activation is applied to the blended value alpha * r + beta * old, not to r
            // alone. For example, v = -2 in channel 1 gives -0.25 * -2 + 0 = 0.5 with PReLU and 0
            // with ReLU.
            want[i] = prelu ? s * std::min(v, 0.0f) + std::max(v, 0.0f) : (std::isnan(v) || v > 0.0f ? v : 0.0f);
          }
          const mvr_status st =
              prelu ? mvr_eltwise_prelu_forward(ctx.ctx, op, 2, coeff, &bl.alpha, &d, inputs, &bl.beta, slopes,
                                                got.get(), workspace.data())
                    : mvr_eltwise_relu_forward(ctx.ctx, op, 2, coeff, &bl.alpha, &d, inputs, &bl.beta, nullptr,
                                               got.get(), workspace.data());
          ASSERT_EQ(st, 0);
          for (size_t i = 0; i < n; ++i)
            ASSERT_TRUE(same_bits(got[i], want[i])) << "op " << op << " alpha " << bl.alpha << (prelu ? " prelu" : " relu")
                                                    << " threads " << threads << " at " << i;
        }
  }
}
