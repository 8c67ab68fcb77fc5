// Resampling kernels against oracles from their coordinate rules.
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "mvr_op_interp.h"
#include "ops_test_util.h"

using namespace mvr_test;

namespace {

struct Tap {
  int i0, i1;
  float l;
};

Tap oracle_tap(bool align, int o, int in, int out) {
  if (align) {
    const float s = out >= 2 ? static_cast<float>(in - 1) / static_cast<float>(out - 1) : 0.0f;
    const float p = s * static_cast<float>(o);
    const int i0 = static_cast<int>(p);
    return {i0, i0 < in - 1 ? i0 + 1 : in - 1, p - static_cast<float>(i0)};
  }
  const float p = (static_cast<float>(in) / static_cast<float>(out)) * (static_cast<float>(o) + 0.5f) - 0.5f;
  const int m = static_cast<int>(std::floor(p));
  if (m < 0) return {0, 0, 0.0f};
  if (m < in - 1) return {m, m + 1, p - static_cast<float>(m)};
  return {in - 1, in - 1, 0.0f};
}

}  // namespace

TEST(MvrNnUpsample, CopiesOnAnyThreadCount) {
  for (int threads : {1, 2, 3, 4, 7}) {
    Context ctx(threads);
    for (uint32_t s : {1u, 2u, 3u}) {
      const mvr_tensor_desc in = desc4(5, 3, 6, 2), out = desc4(5 * s, 3 * s, 6, 2);
      std::vector<float> x(in.count);
      for (size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>(i) - 0.5f;
      auto y = exact(std::vector<float>(out.count, NAN));
      ASSERT_EQ(mvr_nn_upsample_forward(ctx.ctx, nullptr, &in, x.data(), s, nullptr, &out, y.get()), 0);
      for (size_t p = 0; p < 12; ++p)
        for (uint32_t r = 0; r < 3 * s; ++r)
          for (uint32_t c = 0; c < 5 * s; ++c)
            ASSERT_EQ(y[(p * 3 * s + r) * 5 * s + c], x[(p * 3 + r / s) * 5 + c / s]) << threads << " " << s;
    }
  }
  Context one(1);
  const mvr_tensor_desc f16 = desc4(1, 1, 1, 1, MVR_FLOAT16), d = desc4(1, 1, 1, 1);
  float v = 0;
  EXPECT_EQ(mvr_nn_upsample_forward(one.ctx, nullptr, &f16, &v, 2, nullptr, &d, &v), 1);
  EXPECT_EQ(mvr_nn_upsample_forward_check(one.ctx, &f16, &d), 7);
  EXPECT_EQ(mvr_nn_upsample_forward_check(one.ctx, &d, &d), 0);
  EXPECT_EQ(mvr_nn_upsample_forward_check(nullptr, &d, &d), 7);
}

TEST(MvrInterp, BothRulesAcrossSizes) {
  Context one(1);
  // Doubling at half-pixel centres (2 -> 4 ... 28 -> 56) takes rows of
  // its own, with and without a partial group of four inputs.
  const int sizes[][2] = {{1, 1},   {1, 5},  {2, 4},   {4, 2}, {5, 5}, {7, 13},
                          {13, 7},  {28, 56}, {67, 31}, {3, 67}, {9, 18}, {3, 6}, {16, 32}};
  const std::array<int, 2> heights[] = {{3, 5}, {4, 4}, {6, 1}, {5, 10}};
  for (const auto& sw : sizes)
    for (const auto& sh : heights)
      for (bool align : {false, true}) {
        const int W = sw[0], Wo = sw[1], H = sh[0], Ho = sh[1];
        mvr_interp_param p{};
        p.align_corners = align;
        const mvr_tensor_desc in = desc4(W, H, 2, 1), out = desc4(Wo, Ho, 2, 1);
        std::vector<float> x(in.count);
        for (size_t i = 0; i < x.size(); ++i) x[i] = std::sin(0.61f * static_cast<float>(i)) * 10.0f;
        size_t bytes = 0;
        const size_t od[4] = {static_cast<size_t>(Wo), static_cast<size_t>(Ho), 2, 1};
        ASSERT_EQ(mvr_interp_workspace_size(one.ctx, &p, &in, od, &bytes), 0);
        ASSERT_EQ(bytes, 20u * Wo);
        std::vector<unsigned char> ws(bytes);
        auto y = exact(std::vector<float>(out.count, NAN));
        ASSERT_EQ(mvr_interp_forward(one.ctx, &p, &in, x.data(), nullptr, ws.data(), &out, y.get()), 0);
        for (int plane = 0; plane < 2; ++plane)
          for (int oy = 0; oy < Ho; ++oy)
            for (int ox = 0; ox < Wo; ++ox) {
              const float* src = x.data() + plane * W * H;
              float want;
              if (align && W == Wo && H == Ho) {
                want = src[oy * W + ox];
              } else {
                const Tap tx = oracle_tap(align, ox, W, Wo), ty = oracle_tap(align, oy, H, Ho);
                const float* r0 = src + ty.i0 * W;
                const float* r1 = src + ty.i1 * W;
                const float t0 = r0[tx.i0] + tx.l * (r0[tx.i1] - r0[tx.i0]);
                const float t1 = r1[tx.i0] + tx.l * (r1[tx.i1] - r1[tx.i0]);
                want = t0 + ty.l * (t1 - t0);
              }
              ASSERT_TRUE(same_bits(y[(plane * Ho + oy) * Wo + ox], want))
                  << W << "->" << Wo << " " << H << "->" << Ho << " align " << align;
            }
      }
  // Half-pixel from 2 to 4 columns: edges copied, middle blended by 0.25 and 0.75.
  mvr_interp_param p{};
  const mvr_tensor_desc in = desc4(2, 1, 1, 1), out = desc4(4, 1, 1, 1);
  const float x[2] = {0.0f, 8.0f};
  float y[4], ws[20];
  ASSERT_EQ(mvr_interp_forward(one.ctx, &p, &in, x, nullptr, ws, &out, y), 0);
  EXPECT_EQ(y[0], 0.0f);
  EXPECT_EQ(y[1], 2.0f);
  EXPECT_EQ(y[2], 6.0f);
  EXPECT_EQ(y[3], 8.0f);
  const mvr_tensor_desc f16 = desc4(2, 1, 1, 1, MVR_FLOAT16);
  size_t bytes = 1;
  const size_t od4[4] = {4, 1, 1, 1};
  ASSERT_EQ(mvr_interp_workspace_size(one.ctx, &p, &f16, od4, &bytes), 0);
  EXPECT_EQ(bytes, 0u);
  EXPECT_EQ(mvr_interp_forward(one.ctx, &p, &f16, x, nullptr, ws, &out, y), 1);
  EXPECT_EQ(mvr_interp_workspace_size(one.ctx, nullptr, &in, od4, &bytes), 7);
  EXPECT_EQ(mvr_interp_workspace_size(one.ctx, &p, &in, nullptr, &bytes), 7);
}

// On a pool the planes are split over the threads, each with its own row
// buffers in the workspace: the same bits as on one thread, and the
// workspace grows by two rows a thread.
TEST(MvrInterp, FourThreadsGiveTheOneThreadBits) {
  Context one(1), four(4);
  for (bool align : {false, true}) {
    mvr_interp_param p{};
    p.align_corners = align;
    const mvr_tensor_desc in = desc4(28, 27, 37, 2), out = desc4(57, 55, 37, 2);
    std::vector<float> x(in.count);
    for (size_t i = 0; i < x.size(); ++i) x[i] = std::sin(0.37f * static_cast<float>(i)) * 5.0f;
    const size_t od[4] = {57, 55, 37, 2};
    size_t b1 = 0, b4 = 0;
    ASSERT_EQ(mvr_interp_workspace_size(one.ctx, &p, &in, od, &b1), 0);
    ASSERT_EQ(mvr_interp_workspace_size(four.ctx, &p, &in, od, &b4), 0);
    EXPECT_EQ(b1, 20u * 57);
    EXPECT_EQ(b4, (12u + 8u * 4) * 57);
    std::vector<unsigned char> w1(b1), w4(b4);
    auto y1 = exact(std::vector<float>(out.count, NAN)), y4 = exact(std::vector<float>(out.count, NAN));
    ASSERT_EQ(mvr_interp_forward(one.ctx, &p, &in, x.data(), nullptr, w1.data(), &out, y1.get()), 0);
    for (int run = 0; run < 3; ++run) {
      ASSERT_EQ(mvr_interp_forward(four.ctx, &p, &in, x.data(), nullptr, w4.data(), &out, y4.get()), 0);
      ASSERT_EQ(std::memcmp(y1.get(), y4.get(), out.count * sizeof(float)), 0) << align << " " << run;
    }
  }
}

TEST(MvrBilinearSample, CornersEdgesAndOutside) {
  Context one(1);
  const mvr_tensor_desc in = desc4(3, 2, 2, 1), grid_desc = desc4(3, 2, 2, 1);
  const std::vector<float> x = {1, 2, 3, 4, 5, 6, 10, 20, 30, 40, 50, 60};
  // Plane 0 rows, plane 1 columns: (-1,-1), (-1, 1), (1, 1), (0, 0), (3, 3), (-1, -0.5).
  const std::vector<float> grid = {-1, -1, 1, 0, 3, -1, -1, 1, 1, 0, 3, -0.5f};
  std::vector<float> y(in.count);
  EXPECT_EQ(mvr_bilinear_sample_forward_check(one.ctx, &grid_desc, &in, &in), 0);
  ASSERT_EQ(mvr_bilinear_sample_forward(one.ctx, &grid_desc, grid.data(), &in, x.data(), &in, y.data()), 0);
  EXPECT_EQ(y[0], 1.0f);   // top-left exactly
  EXPECT_EQ(y[1], 3.0f);   // last column
  EXPECT_EQ(y[2], 6.0f);   // bottom-right
  EXPECT_EQ(y[3], 3.5f);   // centre: (2 + 5) / 2
  EXPECT_EQ(y[4], 0.0f);   // far outside
  EXPECT_EQ(y[5], 1.5f);   // half way between columns 0 and 1 of row 0
  EXPECT_EQ(y[6], 10.0f);  // the second channel, same weights
  EXPECT_EQ(mvr_bilinear_sample_forward_check(one.ctx, nullptr, &in, &in), 7);
  // A grid without both planes, or for fewer items than the image, is refused.
  const mvr_tensor_desc one_plane = desc4(3, 2, 1, 1), two_items = desc4(3, 2, 2, 2);
  EXPECT_EQ(mvr_bilinear_sample_forward_check(one.ctx, &one_plane, &in, &in), 7);
  EXPECT_EQ(mvr_bilinear_sample_forward_check(one.ctx, &grid_desc, &two_items, &two_items), 7);
}

// Two images, each sampled by its own grid: the first's at the centre,
// the second's at its corners and edge midpoints.
TEST(MvrBilinearSample, EachImageTakesItsOwnGrid) {
  Context one(1);
  const mvr_tensor_desc in = desc4(3, 2, 1, 2), grid_desc = desc4(3, 2, 2, 2);
  const std::vector<float> x = {1, 2, 3, 4, 5, 6, 11, 12, 13, 14, 15, 16};
  std::vector<float> grid(24, 0.0f);
  const float rows[6] = {-1, -1, 1, 1, -1, 1}, cols[6] = {-1, 1, -1, 1, 0, 0};
  std::copy(rows, rows + 6, grid.begin() + 12);
  std::copy(cols, cols + 6, grid.begin() + 18);
  std::vector<float> y(in.count, NAN);
  ASSERT_EQ(mvr_bilinear_sample_forward(one.ctx, &grid_desc, grid.data(), &in, x.data(), &in, y.data()), 0);
  EXPECT_EQ(y, (std::vector<float>{3.5f, 3.5f, 3.5f, 3.5f, 3.5f, 3.5f, 11, 13, 14, 16, 12, 15}));
}

// Samples within a pixel outside the left and top borders: their far
// neighbours (at index -1) are zeros, and the near ones keep their weights.
// Rows 4 1 7 / 9 3 5, not linear, so that extrapolating would show.
TEST(MvrBilinearSample, JustOutsideTheLeftAndTopBorders) {
  Context one(1);
  const mvr_tensor_desc in = desc4(3, 2, 1, 1), grid_desc = desc4(3, 2, 2, 1);
  const std::vector<float> x = {4, 1, 7, 9, 3, 5};
  // (x, y) in pixels: (-0.5, 0), (0, -0.5), (-0.5, -0.5), (-0.25, 0.5),
  // (-4, 0), (1, 0.5); rows plane first.
  const std::vector<float> grid = {-1, -2, -2, 0, -1, 0, -1.5f, -1, -1.5f, -1.25f, -5, 0};
  std::vector<float> y(in.count, NAN);
  ASSERT_EQ(mvr_bilinear_sample_forward(one.ctx, &grid_desc, grid.data(), &in, x.data(), &in, y.data()), 0);
  EXPECT_EQ(y, (std::vector<float>{0.5f * 4, 0.5f * 4, 0.25f * 4, 0.5f * 0.75f * (4 + 9), 0, 0.5f * (1 + 3)}));
}

// The same within a pixel outside the right and bottom borders: the far
// neighbours (at index W and H) are zeros, never the next row's or the next
// channel's first values. Channel 1 follows channel 0 in memory so that a
// read past the bottom row would show.
TEST(MvrBilinearSample, JustOutsideTheRightAndBottomBorders) {
  Context one(1);
  const mvr_tensor_desc in = desc4(3, 2, 2, 1), grid_desc = desc4(3, 2, 2, 1);
  const std::vector<float> x = {4, 1, 7, 9, 3, 5, 10, 20, 30, 40, 50, 60};
  // (x, y) in pixels: (2.5, 0), (0, 1.5), (2.5, 1.5), (3.5, 0), (1, 1.25),
  // (0.5, 2.5); x = gx + 1 and y = (gy + 1) / 2, rows plane first.
  const std::vector<float> grid = {-1, 2, 2, -1, 1.5f, 4, 1.5f, -1, 1.5f, 2.5f, 0, -0.5f};
  std::vector<float> y(in.count, NAN);
  ASSERT_EQ(mvr_bilinear_sample_forward(one.ctx, &grid_desc, grid.data(), &in, x.data(), &in, y.data()), 0);
  EXPECT_EQ(y, (std::vector<float>{0.5f * 7, 0.5f * 9, 0.25f * 5, 0, 0.75f * 3, 0,  //
                                   0.5f * 30, 0.5f * 40, 0.25f * 60, 0, 0.75f * 50, 0}));
}

TEST(MvrGridSample3d, PaddingModesAndCopies) {
  Context one(1);
  const mvr_tensor_desc vol = desc4(2, 2, 2, 1), grid_desc = desc4(3, 2, 2, 1);
  std::vector<float> x(8);
  for (int i = 0; i < 8; ++i) x[i] = static_cast<float>(i + 1);
  // Four points: the centre, a corner, far outside, and just outside.
  const std::vector<float> grid = {0, 0, 0, -1, -1, -1, 9, 9, 9, 1.5f, 0, 0};
  for (int pad : {0, 1}) {
    for (int align : {0, 1}) {
      std::vector<float> y(3 * 4, NAN);
      ASSERT_EQ(mvr_grid_sample3d_forward(one.ctx, x.data(), grid.data(), pad, align, 3, &vol, &grid_desc, y.data()),
                0);
      EXPECT_FLOAT_EQ(y[0], 4.5f) << pad << align;  // centre: mean of all
      if (align) {
        EXPECT_EQ(y[1], 1.0f);
      }
      EXPECT_EQ(y[2], pad == 1 ? 8.0f : 0.0f);  // clamped to the far corner, or outside
      for (int k = 1; k < 3; ++k)
        for (int p = 0; p < 4; ++p) EXPECT_TRUE(same_bits(y[k * 4 + p], y[p]));
    }
  }
  // A NaN coordinate: clamped to the border it is the first voxel's, with
  // zeros padding it samples nothing.
  const std::vector<float> nan_grid = {NAN, NAN, NAN, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (int pad : {0, 1}) {
    std::vector<float> y(4, -7.0f);
    ASSERT_EQ(mvr_grid_sample3d_forward(one.ctx, x.data(), nan_grid.data(), pad, 1, 1, &vol, &grid_desc, y.data()),
              0);
    EXPECT_EQ(y[0], pad == 1 ? 1.0f : 0.0f) << pad;
  }
  // Oracle for an off-grid point with zeros padding, half-pixel mapping.
  const std::vector<float> g1 = {0.3f, -0.6f, 0.1f, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  std::vector<float> y(4);
  ASSERT_EQ(mvr_grid_sample3d_forward(one.ctx, x.data(), g1.data(), 0, 0, 1, &vol, &grid_desc, y.data()), 0);
  const auto c = [](float g) { return ((g + 1.0f) * 2.0f - 1.0f) * 0.5f; };
  const float fx = c(0.3f), fy = c(-0.6f), fz = c(0.1f);
  const float x0 = std::floor(fx), y0 = std::floor(fy), z0 = std::floor(fz);
  const float wx[2] = {(x0 + 1) - fx, fx - x0}, wy[2] = {(y0 + 1) - fy, fy - y0}, wz[2] = {(z0 + 1) - fz, fz - z0};
  float want = 0.0f;
  for (int dz = 0; dz < 2; ++dz)
    for (int dy = 0; dy < 2; ++dy)
      for (int dx = 0; dx < 2; ++dx) {
        const int xx = static_cast<int>(x0) + dx, yy = static_cast<int>(y0) + dy, zz = static_cast<int>(z0) + dz;
        if (xx < 0 || xx > 1 || yy < 0 || yy > 1 || zz < 0 || zz > 1) continue;
        want = want + (wz[dz] * (wy[dy] * wx[dx])) * x[zz * 4 + yy * 2 + xx];
      }
  EXPECT_TRUE(same_bits(y[0], want));
  // Half a voxel outside the low border of each axis (corners aligned): the
  // voxel at index 0 keeps half its weight, the one at -1 adds nothing.
  const std::vector<float> low = {-2, -1, -1, -1, -2, -1, -1, -1, -2, -2, -2, -2};
  std::vector<float> edge(4, NAN);
  ASSERT_EQ(mvr_grid_sample3d_forward(one.ctx, x.data(), low.data(), 0, 1, 1, &vol, &grid_desc, edge.data()), 0);
  EXPECT_EQ(edge, (std::vector<float>{0.5f, 0.5f, 0.5f, 0.125f}));
  // Two 3 x 3 x 3 volumes, corners aligned, so that grid points land on
  // voxels: the first sampled at its centre and a corner, the second at
  // its first and last voxels; each channel a copy.
  {
    const mvr_tensor_desc vols = desc4(3, 3, 3, 2), grids = desc4(3, 1, 2, 2);
    std::vector<float> xv(54);
    for (int i = 0; i < 54; ++i) xv[i] = static_cast<float>(i + 1);
    const std::vector<float> g2 = {0, 0, 0, 1, -1, -1, -1, -1, -1, 1, 1, 1};
    std::vector<float> y2(2 * 2 * 2, NAN);
    ASSERT_EQ(mvr_grid_sample3d_forward(one.ctx, xv.data(), g2.data(), 0, 1, 2, &vols, &grids, y2.data()), 0);
    EXPECT_EQ(y2, (std::vector<float>{14, 3, 14, 3, 28, 54, 28, 54}));
  }
  // A grid of no points (the fuzzed net's) writes nothing, to an output of
  // no memory.
  const mvr_tensor_desc no_points = desc4(3, 0, 2, 1);
  EXPECT_EQ(mvr_grid_sample3d_forward(one.ctx, x.data(), g1.data(), 0, 0, 3, &vol, &no_points, nullptr), 0);
  // A non-float volume writes nothing and says so.
  const mvr_tensor_desc f16 = desc4(2, 2, 2, 1, MVR_FLOAT16);
  std::vector<float> untouched(4, -7.0f);
  EXPECT_EQ(mvr_grid_sample3d_forward(one.ctx, x.data(), g1.data(), 0, 0, 1, &f16, &grid_desc, untouched.data()), 1);
  EXPECT_EQ(untouched[0], -7.0f);
}
