// ABSA against a per-pixel oracle written from the slicing steps, with Arm's
// reciprocal estimate refined once.
#include <algorithm>
#include <cmath>
#include <vector>

#include "dz/simd.h"
#include "mvr_op_absa.h"
#include "ops_test_util.h"

using namespace mvr_test;

namespace {

// The image is W x H with C planes, and the grid has Wg x Hg cells with D bins. guide has one
// value per pixel, mean and dev one per cell, and grid holds (C + 1) * C * D planes: for each
// output channel, C coefficients and one offset, each with D bins.
struct Problem {
  int W, H, C, Wg, Hg, D;
  std::vector<float> grid, guide, mean, dev, image;
};

Problem make(int W, int H, int C, int Wg, int Hg, int D, unsigned seed) {
  Problem p{W, H, C, Wg, Hg, D, {}, {}, {}, {}, {}};
  // Sine values make the inputs repeatable without a random generator; the seed only shifts the
  // phase.
  const auto val = [&](size_t i, float a) { return std::sin(a * static_cast<float>(i) + static_cast<float>(seed)); };
  p.grid.resize(static_cast<size_t>((C + 1) * C * D) * Wg * Hg);
  for (size_t i = 0; i < p.grid.size(); ++i) p.grid[i] = val(i, 0.77f);
  p.guide.resize(static_cast<size_t>(W) * H);
  for (size_t i = 0; i < p.guide.size(); ++i) p.guide[i] = 0.5f + 0.5f * val(i, 0.31f);
  p.mean.resize(static_cast<size_t>(Wg) * Hg);
  p.dev.resize(p.mean.size());
  for (size_t i = 0; i < p.mean.size(); ++i) {
    p.mean[i] = 0.5f + 0.1f * val(i, 1.7f);
    // Every fifth deviation, cell 0 included, is zero, so the lower bound on the divisor is
    // exercised even by a 1 x 1 grid.
    p.dev[i] = i % 5 == 0 ? 0.0f : 0.05f + 0.2f * std::fabs(val(i, 0.9f));
  }
  p.image.resize(static_cast<size_t>(C) * W * H);
  for (size_t i = 0; i < p.image.size(); ++i) p.image[i] = val(i, 0.43f);
  return p;
}

// hi is the last valid index, not a count, and must not be negative.
int clampi(int v, int hi) { return v < 0 ? 0 : (v > hi ? hi : v); }

float oracle(const Problem& p, int c, int y, int x) {
  const float sx = static_cast<float>(p.Wg) / static_cast<float>(p.W), sy = static_cast<float>(p.Hg) / static_cast<float>(p.H);
  const float fy = (static_cast<float>(y) + 0.5f) * sy, fx = (static_cast<float>(x) + 0.5f) * sx;
  // Pixel centres are mapped into grid units and the two nearest cell centres are taken. For W = 4
  // and Wg = 2, x = 1 gives fx = 0.75 and x0 = 0, with weights 0.75 and 0.25.
  const int y0 = static_cast<int>(std::floor(fy - 0.5f)), x0 = static_cast<int>(std::floor(fx - 0.5f));
  const auto tent = [](int i, float f) { return std::max(0.0f, 1.0f - std::fabs((static_cast<float>(i) + 0.5f) - f)); };
  const int rows[2] = {clampi(y0, p.Hg - 1), clampi(y0 + 1, p.Hg - 1)};
  const int cols[2] = {clampi(x0, p.Wg - 1), clampi(x0 + 1, p.Wg - 1)};
  // Weights use the unclamped indices, while fetches use the clamped ones. With the same sizes, x
  // = 0 gives fx = 0.25 and x0 = -1: weights 0.25 and 0.75 both fall on cell 0 and still sum to 1.
  const float wy[2] = {tent(y0, fy), tent(y0 + 1, fy)}, wx[2] = {tent(x0, fx), tent(x0 + 1, fx)};
  const float g = p.guide[y * p.W + x];
  float acc = 0.0f;
  for (int j = 0; j <= p.C; ++j) {
    float lane[4];
    // k runs over the four neighbouring cells, k / 2 choosing the row and k % 2 the column. Each
    // cell normalises the guide by its own mean and deviation, so the bins can differ between
    // lanes.
    for (int k = 0; k < 4; ++k) {
      const int cell = rows[k / 2] * p.Wg + cols[k % 2];
      const float w = wy[k / 2] * wx[k % 2];
      const float s = std::max(p.dev[cell], 0.001f);
      const float e = dz::frecpe_f32(s);
      // One Newton step, e * (2 - s * e), refines the estimate; a plain division would not give
      // the same bits.
      const float z = (g - p.mean[cell]) * (e * std::fma(-s, e, 2.0f));
      // z is not limited itself, only the bins fetched are: far above the grid both bins clamp to
      // D - 1, and the two weights fall on that one bin.
      const int z0 = static_cast<int>(std::floor(z - 0.5f));
      const float wz0 = tent(z0, z), wz1 = tent(z0 + 1, z);
      // With C = 3 and D = 4, input j = 1 and output c = 2 start at plane 12 + 8 = 20 and use
      // planes 20 to 23. The offsets, j = 3, start at plane 36.
      const int P = j * p.C * p.D + c * p.D;
      const auto G = [&](int zz) { return p.grid[(static_cast<size_t>(P + clampi(zz, p.D - 1)) * p.Hg) * p.Wg + cell]; };
      lane[k] = (w * wz0) * G(z0) + (w * wz1) * G(z0 + 1);
    }
    // The lanes are added in pairs because the comparison is bitwise and the order decides the
    // rounding. Adding 0.0f turns a sum of -0 into +0.
    float a = ((lane[0] + lane[1]) + (lane[2] + lane[3])) + 0.0f;
    // The last coefficient, j = C, is the offset and is added without an image factor.
    if (j < p.C) a = a * p.image[(static_cast<size_t>(j) * p.H + y) * p.W + x];
    acc = acc + a;
  }
  return acc;
}

std::vector<float> run(const Problem& p, mvr_status* status) {
  Context one(1);
  mvr_absa_param param{p.D};
  const mvr_tensor_desc gd = desc4(p.Wg, p.Hg, (p.C + 1) * p.C * p.D, 1), id = desc4(p.W, p.H, p.C, 1);
  // NaN marks elements the operator does not write, so they cannot match the oracle.
  std::vector<float> out(id.count, NAN);
  *status = mvr_absa_forward(one.ctx, &param, &gd, &id, p.grid.data(), p.guide.data(), p.mean.data(), p.dev.data(),
                             p.image.data(), &id, out.data());
  return out;
}

}  // namespace

TEST(MvrAbsa, MatchesTheOracleAcrossWidths) {
  // The shapes include a single cell, a grid as large as the image, one bin (where both fetches
  // clamp to bin 0) and widths up to 67.
  const int shapes[][6] = {{1, 1, 3, 1, 1, 4}, {3, 2, 3, 2, 2, 4}, {4, 3, 1, 2, 3, 8}, {5, 4, 3, 5, 4, 2},
                           {7, 5, 3, 3, 2, 1}, {13, 6, 3, 4, 3, 8}, {67, 3, 3, 9, 2, 4}, {34, 9, 1, 17, 4, 3}};
  for (const auto& s : shapes) {
    const Problem p = make(s[0], s[1], s[2], s[3], s[4], s[5], 3);
    mvr_status st;
    const auto out = run(p, &st);
    ASSERT_EQ(st, 0);
    for (int c = 0; c < p.C; ++c)
      for (int y = 0; y < p.H; ++y)
        for (int x = 0; x < p.W; ++x)
          ASSERT_TRUE(same_bits(out[(static_cast<size_t>(c) * p.H + y) * p.W + x], oracle(p, c, y, x)))
              << "W " << p.W << " c " << c << " y " << y << " x " << x;
  }
}

TEST(MvrAbsa, WorkedValues) {
  // The refined reciprocal of 1: (511/512) x (513/512) = 1 - 2^-18.
  const float xs[4] = {1, 2, 3, 4}, ss[4] = {1, 1, 1, 1};
  float q[4];
  mvr_absa_fast_divide(xs, ss, q);
  EXPECT_EQ(q[0], 1.0f - std::ldexp(1.0f, -18));
  // Bin centres lie at index + 0.5, so around position 0 bins -1 and 0 are each half a bin away
  // and bin 1, at 1.5, is out of reach.
  const float is[4] = {-1, 0, 1, 2}, ps[4] = {0, 0, 0, 0};
  mvr_absa_tent(is, ps, q);
  EXPECT_EQ(q[0], 0.5f);
  EXPECT_EQ(q[1], 0.5f);
  EXPECT_EQ(q[2], 0.0f);
  EXPECT_NEAR(mvr_absa_smooth_abs(0.0f), 1e-4f, 1e-9f);
  EXPECT_EQ(mvr_absa_smooth_tent_slope(5.0f), 0.0f);

  // Offsets of 1 and nothing else give 1; an all-zero grid gives 0.
  Problem p = make(6, 4, 3, 3, 2, 4, 1);
  std::fill(p.grid.begin(), p.grid.end(), 0.0f);
  mvr_status st;
  for (float v : run(p, &st)) EXPECT_EQ(v, 0.0f);
  const size_t cells = 6;
  // The 3 * 3 * 4 = 36 coefficient planes of 6 cells come first, so index 216 is the first offset.
  // The blending weights sum to 1 only up to rounding, hence the tolerant comparison.
  for (size_t i = 3 * 3 * 4 * cells; i < p.grid.size(); ++i) p.grid[i] = 1.0f;
  for (float v : run(p, &st)) EXPECT_FLOAT_EQ(v, 1.0f);
  // Equal sizes: each pixel sees only its own cell; guide equal to its mean
  // puts half the weight on bin -1 (clamped to 0) and half on bin 0.
  Problem q1 = make(2, 1, 1, 2, 1, 3, 2);
  std::fill(q1.grid.begin(), q1.grid.end(), 0.0f);
  q1.mean = q1.guide;
  q1.grid[0 * 2 + 1] = 4.0f;  // coefficient of channel 0, bin 0, cell 1
  q1.image = {5.0f, 7.0f};
  const auto out = run(q1, &st);
  EXPECT_EQ(out[0], 0.0f);
  // Both halves read the same 4 after clamping: (0.5 * 4 + 0.5 * 4) * 7 = 28. Pixel 0 gives cell 1
  // zero weight.
  EXPECT_EQ(out[1], 28.0f);
  // A non-float image is refused and nothing is written.
  Context one(1);
  mvr_absa_param param{4};
  // The 48 planes are (3 + 1) * 3 * 4, consistent with D = 4, so the image type is what gets this
  // call refused.
  const mvr_tensor_desc gd = desc4(3, 2, 48, 1), f16 = desc4(6, 4, 3, 1, MVR_FLOAT16);
  std::vector<float> o(72, -3.0f);
  EXPECT_EQ(mvr_absa_forward(one.ctx, &param, &gd, &f16, p.grid.data(), p.guide.data(), p.mean.data(), p.dev.data(),
                             p.image.data(), &f16, o.data()),
            1);
  EXPECT_EQ(o[0], -3.0f);
  // A grid of zero width, and below a bin count of zero, return 7 rather than the 1 given for the
  // type.
  const mvr_tensor_desc id = desc4(6, 4, 3, 1), empty = desc4(0, 2, 48, 1);
  EXPECT_EQ(mvr_absa_forward(one.ctx, &param, &empty, &id, p.grid.data(), p.guide.data(), p.mean.data(),
                             p.dev.data(), p.image.data(), &id, o.data()),
            7);
  mvr_absa_param flat{0};
  EXPECT_EQ(mvr_absa_forward(one.ctx, &flat, &gd, &id, p.grid.data(), p.guide.data(), p.mean.data(), p.dev.data(),
                             p.image.data(), &id, o.data()),
            7);
  EXPECT_EQ(o[0], -3.0f);
  EXPECT_EQ(mvr_absa_forward_check(one.ctx, &param, &f16, &gd, &gd), 1);
  EXPECT_EQ(mvr_absa_forward_check(one.ctx, nullptr, &gd, &gd, &gd), 7);
  EXPECT_EQ(mvr_absa_check_plain(&o, &o, &gd, &o, &o), 0);
  EXPECT_EQ(mvr_absa_check_plain(&o, nullptr, &gd, &o, &o), 7);
}

TEST(MvrAbsa, ReferenceFormStaysClose) {
  // This compares two forms of the operator with each other, within 0.05 and not bit by bit; exact
  // bits are checked against the oracle above.
  const Problem p = make(9, 5, 3, 3, 2, 4, 5);
  Context one(1);
  const mvr_tensor_desc gd = desc4(3, 2, 48, 1), id = desc4(9, 5, 3, 1);
  std::vector<float> fast(id.count, 0.0f), ref(id.count);
  mvr_absa_slice_apply(4, &gd, &id, p.grid.data(), p.guide.data(), p.mean.data(), p.dev.data(), p.image.data(),
                       fast.data());
  mvr_absa_slice_apply_reference(4, &gd, &id, p.grid.data(), p.guide.data(), p.mean.data(), p.dev.data(),
                                 p.image.data(), ref.data());
  for (size_t i = 0; i < id.count; ++i) EXPECT_NEAR(fast[i], ref[i], 0.05f) << i;
}
