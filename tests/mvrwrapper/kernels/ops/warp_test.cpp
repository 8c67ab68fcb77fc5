// Flow warps and bilateral slice-apply against oracles from their formulas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "mvr_bilateral_slice_param.h"
#include "mvr_op_warp.h"
#include "ops_test_util.h"

using namespace mvr_test;

// The flow holds two planes per image, the x offset and then the y offset, and each output pixel
// reads the image at its own position plus that offset. The comparison is by bits, so the oracle
// also fixes how the four products are grouped.
TEST(MvrBackwardWarp, SamplesAlongTheFlow) {
  Context one(1);
  for (int W : {1, 2, 5, 17, 67}) {
    const int H = 3, C = 2;
    const mvr_tensor_desc d = desc4(W, H, C, 2);
    std::vector<float> img(d.count), flow(static_cast<size_t>(2 * 2 * W * H));
    for (size_t i = 0; i < img.size(); ++i) img[i] = std::sin(0.5f * static_cast<float>(i)) * 9.0f;
    // Offsets of up to 1.7 either way push part of the samples off the image, so both branches of
    // the oracle run.
    for (size_t i = 0; i < flow.size(); ++i) flow[i] = std::sin(1.9f * static_cast<float>(i)) * 1.7f;
    std::vector<float> out(d.count, NAN);
    ASSERT_EQ(mvr_backward_warp_forward(one.ctx, &d, img.data(), flow.data(), out.data()), 0);
    const int plane = W * H;
    for (int n = 0; n < 2; ++n)
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          const float tx = flow[n * 2 * plane + y * W + x] + static_cast<float>(x);
          const float ty = flow[n * 2 * plane + plane + y * W + x] + static_cast<float>(y);
          for (int c = 0; c < C; ++c) {
            const float* p = img.data() + (n * C + c) * plane;
            float want = 0.0f;
            // The test is on the unrounded position, so a sample past the last column still
            // counts. For W = 5 and tx = 4.3, x0 and x1 are both 4, and the weights 0.7 and 0.3
            // fall on the same pixel. Outside the range the result is exactly 0.
            if (tx >= 0 && tx < W && ty >= 0 && ty < H) {
              // Truncation equals floor only because tx and ty are at least 0 here.
              const int x0 = static_cast<int>(tx), y0 = static_cast<int>(ty);
              const int x1 = std::min(x0 + 1, W - 1), y1 = std::min(y0 + 1, H - 1);
              const float ax = tx - x0, ay = ty - y0;
              want = (((1 - ax) * (1 - ay)) * p[y0 * W + x0] + (ax * (1 - ay)) * p[y0 * W + x1]) +
                     ((1 - ax) * ay) * p[y1 * W + x0];
              want = want + (ax * ay) * p[y1 * W + x1];
            }
            ASSERT_TRUE(same_bits(out[(n * C + c) * plane + y * W + x], want)) << W << " " << x << "," << y;
          }
        }
  }
  // Zero flow reproduces the image.
  const mvr_tensor_desc d = desc4(4, 2, 1, 1);
  const std::vector<float> img = {1, 2, 3, 4, 5, 6, 7, 8}, zero(16, 0.0f);
  std::vector<float> out(8);
  ASSERT_EQ(mvr_backward_warp_forward(one.ctx, &d, img.data(), zero.data(), out.data()), 0);
  EXPECT_EQ(out, img);
  const mvr_tensor_desc f16 = desc4(4, 2, 1, 1, MVR_FLOAT16);
  EXPECT_EQ(mvr_backward_warp_forward(one.ctx, &f16, img.data(), zero.data(), out.data()), 1);
}

TEST(MvrForwardWarp, SplatsAndBlends) {
  Context one(1);
  const mvr_tensor_desc d = desc4(3, 2, 2, 1);
  // o0 receives the blended image and o1 the weight behind each value, kept per channel. Outputs
  // and workspace start as NaN, so the kernel cannot rely on zeroed buffers.
  std::vector<float> a(12), b(12), zero(12, 0.0f), ws(24, NAN), o0(12, NAN), o1(12, NAN);
  for (int i = 0; i < 12; ++i) {
    a[i] = static_cast<float>(i);
    b[i] = static_cast<float>(3 * i + 1);
  }
  // Two zero flows: the mean of the images, weight 2.
  ASSERT_EQ(mvr_forward_warp_forward(one.ctx, &d, a.data(), zero.data(), b.data(), zero.data(), o0.data(), o1.data(),
                                     ws.data()),
            0);
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(o0[i], (a[i] + b[i]) / 2.0f);
    EXPECT_EQ(o1[i], 2.0f);
  }
  // Image 0 moves every pixel onto column 0 (weight 3 at each cell there, 0
  // elsewhere); image 1 stays: at column 0 image 0 is dropped, columns 1 and 2
  // hold image 1 alone.
  std::vector<float> f0(12, 0.0f);
  for (int y = 0; y < 2; ++y) {
    // Only the x plane, the first 6 values, is set. Pixels 1 and 2 of a row land on column 0
    // beside pixel 0, which does not move.
    f0[y * 3 + 1] = -1.0f;
    f0[y * 3 + 2] = -2.0f;
  }
  ASSERT_EQ(mvr_forward_warp_forward(one.ctx, &d, a.data(), f0.data(), b.data(), zero.data(), o0.data(), o1.data(),
                                     ws.data()),
            0);
  for (int c = 0; c < 2; ++c)
    for (int y = 0; y < 2; ++y) {
      const int i = c * 6 + y * 3;
      EXPECT_EQ(o0[i], b[i]) << c << y;  // image 0's weight 3 > 1.8, image 1's 1 < 1.8
      EXPECT_EQ(o1[i], 1.0f);
      EXPECT_EQ(o0[i + 1], b[i + 1]);
    }
  // A cell no splat reaches stays 0 with weight 0.
  std::vector<float> away(12, 0.0f);
  // An x offset of 50 puts the targets of both images past the width of 3. With no weight to
  // divide by, the result must be 0 and not 0 / 0.
  for (int i = 0; i < 6; ++i) away[i] = 50.0f;
  ASSERT_EQ(mvr_forward_warp_forward(one.ctx, &d, a.data(), away.data(), b.data(), away.data(), o0.data(), o1.data(),
                                     ws.data()),
            0);
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(o0[i], 0.0f);
    EXPECT_EQ(o1[i], 0.0f);
  }
  // A batch of two is refused rather than half done.
  const mvr_tensor_desc two = desc4(3, 2, 2, 2), f16 = desc4(3, 2, 2, 1, MVR_FLOAT16);
  EXPECT_EQ(mvr_forward_warp_forward(one.ctx, &two, a.data(), zero.data(), b.data(), zero.data(), o0.data(), o1.data(),
                                     ws.data()),
            7);
  EXPECT_EQ(mvr_forward_warp_forward(one.ctx, &f16, a.data(), zero.data(), b.data(), zero.data(), o0.data(),
                                     o1.data(), ws.data()),
            1);
}

namespace {

// One test case: image size W by H, a grid of Wg by Hg cells with dep bins, k coefficients for a
// pixel, ci image channels, and the data. The grid keeps the dep planes of one coefficient
// together, k * dep planes in all.
struct Slice {
  int W, H, Wg, Hg, dep, k, ci;
  bool offset;
  std::vector<float> guide, grid, image;
};

int warpClampi(int v, int hi) { return v < 0 ? 0 : (v > hi ? hi : v); }

// Coefficient c for pixel (x, y), interpolated between 8 grid corners: the column and row come
// from the pixel's position, the depth from its guide value.
float coefficient(const Slice& s, int c, int x, int y) {
  const auto axis = [](int i, int n, int gn, int* i0, int* i1, float* w0, float* w1) {
    // The pixel centre in grid units. Row 1 of 5 on 3 grid rows gives 1.5 * 0.6 = 0.9, so the
    // corners are rows 0 and 1 with weights 0.6 and 0.4.
    const float g = (static_cast<float>(i) + 0.5f) * (static_cast<float>(gn) / static_cast<float>(n));
    // Floor, not a cast, because the value goes below 0 at the border: row 0 of 5 gives g = 0.3
    // and m = -1. Only the indices are clamped; the weights use the unclamped m, so 0.2 and 0.8
    // both fall on grid row 0 and still add up to 1.
    const float m = std::floor(g - 0.5f);
    *i0 = warpClampi(static_cast<int>(m), gn - 1);
    *i1 = warpClampi(static_cast<int>(m) + 1, gn - 1);
    *w0 = static_cast<float>(std::max(1.0 - std::fabs((static_cast<double>(m) + 0.5) - g), 0.0));
    *w1 = static_cast<float>(std::max(1.0 - std::fabs((static_cast<double>(m) + 1.5) - g), 0.0));
  };
  int x0, x1, y0, y1;
  float wx0, wx1, wy0, wy1;
  axis(x, s.W, s.Wg, &x0, &x1, &wx0, &wx1);
  axis(y, s.H, s.Hg, &y0, &y1, &wy0, &wy1);
  // Guide values outside 0 to 1 are clamped by bin: 1.1 with 3 bins gives gz = 3.3 and mz = 2, and
  // both corners read bin 2.
  const float gz = static_cast<float>(s.dep) * s.guide[y * s.W + x];
  const float mz = std::floor(gz - 0.5f);
  const int z0 = warpClampi(static_cast<int>(mz), s.dep - 1),
            z1 = warpClampi(static_cast<int>(mz) + 1, s.dep - 1);
  const float d0 = (mz + 0.5f) - gz, d1 = d0 + 1.0f;
  // The root of d * d + 1e-8 is a smoothed |d|, so a guide exactly on a bin centre weighs 1 -
  // 1e-4, and the two depth weights need not add up to 1.
  const float wz0 = std::max(1.0f - std::sqrt(d0 * d0 + 1e-8f), 0.0f);
  const float wz1 = std::max(1.0f - std::sqrt(d1 * d1 + 1e-8f), 0.0f);
  const auto g = [&](int z, int yy, int xx) { return s.grid[((c * s.dep + z) * s.Hg + yy) * s.Wg + xx]; };
  float lanes[2];
  // One chain per grid column: a plain product, then three fused steps in a fixed order. std::fma
  // rounds once per step, while t + a * b rounds twice and could give other bits. The two columns
  // are added last.
  for (int l = 0; l < 2; ++l) {
    const int xc = l ? x1 : x0;
    const float wx = l ? wx1 : wx0;
    float t = ((wy0 * wx) * wz0) * g(z0, y0, xc);
    t = std::fma((wy1 * wx) * wz0, g(z0, y1, xc), t);
    t = std::fma((wy0 * wx) * wz1, g(z1, y0, xc), t);
    t = std::fma((wy1 * wx) * wz1, g(z1, y1, xc), t);
    lanes[l] = t;
  }
  return lanes[0] + lanes[1];
}

}  // namespace

TEST(MvrBilateralSliceApply, MatchesTheFmaChain) {
  Context one(1);
  // 12 is a 3 by 3 matrix with 3 offsets, 9 the matrix alone, 2 one factor and one offset, 1 the
  // factor alone.
  const struct {
    int k, ci;
    bool offset;
  } kinds[] = {{12, 3, true}, {9, 3, false}, {2, 1, true}, {1, 1, false}};
  for (const auto& kind : kinds)
    for (int W : {1, 3, 4, 5, 9, 67}) {
      Slice s{W, 5, 4, 3, 3, kind.k, kind.ci, kind.offset, {}, {}, {}};
      s.guide.resize(static_cast<size_t>(W) * 5);
      // Runs from about -0.1 to 1.1, past both ends of the depth range, so the clamped bins are
      // covered.
      for (size_t i = 0; i < s.guide.size(); ++i) s.guide[i] = 0.5f + 0.6f * std::sin(0.8f * static_cast<float>(i));
      s.grid.resize(static_cast<size_t>(s.k * s.dep * s.Wg * s.Hg));
      for (size_t i = 0; i < s.grid.size(); ++i) s.grid[i] = std::cos(0.37f * static_cast<float>(i));
      s.image.resize(static_cast<size_t>(s.ci * W * 5));
      for (size_t i = 0; i < s.image.size(); ++i) s.image[i] = std::sin(0.21f * static_cast<float>(i));
      mvr_bilateral_slice_param p{};
      p.coeff_count = s.k;
      p.has_offset = s.offset;
      const mvr_tensor_desc gd = desc4(W, 5, 1, 1), grd = desc4(s.Wg, s.Hg, s.k * s.dep, 1),
                            id = desc4(W, 5, s.ci, 1);
      size_t bytes = 0;
      ASSERT_EQ(mvr_bilateral_slice_apply_workspace_size(one.ctx, &p, &gd, &grd, &id, &bytes), 0);
      // 16 bytes for each column and row, then 16 + 4 * k for each pixel: W = 1 with k = 12 gives
      // 96 + 320 = 416.
      ASSERT_EQ(bytes, 16u * (W + 5) + static_cast<size_t>(W) * 5 * (16 + 4 * s.k));
      std::vector<unsigned char> ws(bytes);
      std::vector<float> out(id.count, NAN);
      ASSERT_EQ(mvr_bilateral_slice_apply_forward(one.ctx, &gd, s.guide.data(), &grd, s.grid.data(), &id,
                                                  s.image.data(), &p, ws.data(), &id, out.data()),
                0);
      const int plane = W * 5;
      for (int y = 0; y < 5; ++y)
        for (int x = 0; x < W; ++x) {
          const int i = y * W + x;
          if (s.ci == 3) {
            for (int m = 0; m < 3; ++m) {
              // A missing offset enters as +0 and is still added, which turns a first product of
              // -0 into +0; the one-channel branch below adds nothing in that case.
              const float b = s.offset ? coefficient(s, 9 + m, x, y) : 0.0f;
              // Coefficients are grouped by input channel: output m takes m, 3 + m and 6 + m, with
              // 9 + m as its offset.
              const float want = ((b + coefficient(s, m, x, y) * s.image[i]) +
                                  coefficient(s, 3 + m, x, y) * s.image[plane + i]) +
                                 coefficient(s, 6 + m, x, y) * s.image[2 * plane + i];
              ASSERT_TRUE(same_bits(out[m * plane + i], want)) << kind.k << " W " << W << " " << x << "," << y;
            }
          } else {
            const float a = coefficient(s, 0, x, y) * s.image[i];
            const float want = s.offset ? coefficient(s, 1, x, y) + a : a;
            ASSERT_TRUE(same_bits(out[i], want)) << kind.k << " W " << W;
          }
        }
    }
}

TEST(MvrBilateralSliceApply, RefusalsAndMessages) {
  Context one(1);
  mvr_bilateral_slice_param p{};
  p.coeff_count = 9;
  p.has_offset = 1;
  const mvr_tensor_desc gd = desc4(4, 4, 1, 1), grd = desc4(2, 2, 18, 1), id = desc4(4, 4, 3, 1);
  std::vector<float> buf(4096, 0.0f), out(48, -5.0f);
  // The printed text is checked too, so the capture has to start before the call and be collected
  // before the next one begins.
  testing::internal::CaptureStdout();
  EXPECT_EQ(mvr_bilateral_slice_apply_forward(one.ctx, &gd, buf.data(), &grd, buf.data(), &id, buf.data(), &p,
                                              buf.data(), &id, out.data()),
            7);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "error: Not support has_offset = 1 coe = 9 img channels = 3 now\n");
  p.coeff_count = 12;
  // 6 channels cannot hold even one bin of 12 coefficients.
  const mvr_tensor_desc few = desc4(2, 2, 6, 1);
  testing::internal::CaptureStdout();
  EXPECT_EQ(mvr_bilateral_slice_apply_forward(one.ctx, &gd, buf.data(), &few, buf.data(), &id, buf.data(), &p,
                                              buf.data(), &id, out.data()),
            7);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "error: dep * coe <= channels is required\n");
  const mvr_tensor_desc grid12 = desc4(2, 2, 24, 1), batch = desc4(4, 4, 3, 2);
  EXPECT_EQ(mvr_bilateral_slice_apply_forward(one.ctx, &gd, buf.data(), &grid12, buf.data(), &batch, buf.data(), &p,
                                              buf.data(), &id, out.data()),
            7);
  // A grid of width 0 leaves no cell for a clamped index.
  const mvr_tensor_desc no_cells = desc4(0, 2, 24, 1);
  EXPECT_EQ(mvr_bilateral_slice_apply_forward(one.ctx, &gd, buf.data(), &no_cells, buf.data(), &id, buf.data(), &p,
                                              buf.data(), &id, out.data()),
            7);
  // A guide of no channels has no plane to read (the fuzzed net read it
  // through a null pointer); the load-time check refuses it too.
  const mvr_tensor_desc no_guide = desc4(4, 4, 0, 1);
  EXPECT_EQ(mvr_bilateral_slice_apply_forward(one.ctx, &no_guide, nullptr, &grid12, buf.data(), &id, buf.data(), &p,
                                              buf.data(), &id, out.data()),
            7);
  EXPECT_EQ(mvr_bilateral_slice_check(&p, &gd, &grid12, &id, &id), 0);
  EXPECT_EQ(mvr_bilateral_slice_check(&p, &no_guide, &grid12, &id, &id), 7);
  const mvr_tensor_desc f16 = desc4(2, 2, 24, 1, MVR_FLOAT16);
  EXPECT_EQ(mvr_bilateral_slice_apply_forward(one.ctx, &gd, buf.data(), &f16, buf.data(), &id, buf.data(), &p,
                                              buf.data(), &id, out.data()),
            1);
  // The forward calls above were all refused, so the fill value must still be there.
  EXPECT_EQ(out[0], -5.0f);
  size_t bytes = 0;
  EXPECT_EQ(mvr_bilateral_slice_apply_workspace_size(one.ctx, &p, &gd, &f16, &id, &bytes), 1);
  EXPECT_EQ(mvr_bilateral_slice_apply_workspace_size(one.ctx, &p, &gd, &grd, nullptr, &bytes), 7);
  // One depth bin: both z corners read bin 0.
  p.coeff_count = 1;
  p.has_offset = 0;
  const mvr_tensor_desc g1 = desc4(1, 1, 1, 1), i1 = desc4(4, 4, 1, 1);
  // With gz = 0.3, mz is -1 and both corners clamp to bin 0. The distances are -0.8 and 0.2, the
  // weights about 0.2 and 0.8, so the result is close to 2 * 1.
  std::vector<float> guide(16, 0.3f), grid = {2.0f}, img(16, 1.0f), o(16);
  ASSERT_EQ(mvr_bilateral_slice_apply_forward(one.ctx, &gd, guide.data(), &g1, grid.data(), &i1, img.data(), &p,
                                              buf.data(), &i1, o.data()),
            0);
  const float d0 = (std::floor(0.3f - 0.5f) + 0.5f) - 0.3f, d1 = d0 + 1.0f;
  const float wz = std::max(1.0f - std::sqrt(d0 * d0 + 1e-8f), 0.0f) + std::max(1.0f - std::sqrt(d1 * d1 + 1e-8f), 0.0f);
  EXPECT_NEAR(o[5], 2.0f * wz, 1e-6f);
}
