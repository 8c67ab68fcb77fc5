// Local convolution and heat-map decoding.
#include <cmath>
#include <vector>

#include "mvr_op_local_conv.h"
#include "ops_test_util.h"

using namespace mvr_test;

// Compares the kernel bit for bit with a plain loop over output cells. Float addition is not
// associative, so a kernel that adds the same taps in another order can fail here even when its
// result is just as accurate.
TEST(MvrLocalConv, TapOrderAcrossWidths) {
  Context one(1);
  for (int k : {1, 3}) {
    for (int pad : {0, 1}) {
      for (bool bias : {false, true}) {
        for (int W : {1, 2, 3, 5, 16, 17, 67}) {
          const int H = 4, C = 2;
          const int oW = W + 2 * pad - k + 1, oH = H + 2 * pad - k + 1;
          // With k = 3 and pad = 0, widths 1 and 2 give oW = -1 and 0, so those shapes hold no
          // output cell and are passed over.
          if (oW < 1 || oH < 1) continue;
          mvr_local_conv_param p{};
          ASSERT_EQ(mvr_local_conv_param_init(&p, bias, k, 1, 1, pad), 0);
          const mvr_tensor_desc in = desc4(W, H, C, 1), out = desc4(oW, oH, C, 1);
          // Weights belong to the output position, not to the channel: one plane of oW x oH per
          // tap, then a bias plane at index k * k. Both input channels read the same weights.
          const mvr_tensor_desc wd = desc4(oW, oH, k * k + (bias ? 1 : 0), 1);
          std::vector<float> x(in.count), w(wd.count);
          for (size_t i = 0; i < x.size(); ++i) x[i] = std::sin(0.7f * static_cast<float>(i));
          for (size_t i = 0; i < w.size(); ++i) w[i] = std::cos(0.3f * static_cast<float>(i));
          size_t bytes = 0;
          ASSERT_EQ(mvr_local_conv_workspace_size(one.ctx, &p, &in, &wd, &out, &bytes), 0);
          // Room for one padded float copy of the input, e.g. W = 3, pad = 1: 4 * 2 * 6 * 5 = 240
          // bytes.
          ASSERT_EQ(bytes, 4u * C * (H + 2 * pad) * (W + 2 * pad));
          std::vector<unsigned char> ws(bytes);
          // The expected values are finite, so a cell the kernel leaves unwritten stays NaN and
          // fails the comparison.
          auto y = exact(std::vector<float>(out.count, NAN));
          ASSERT_EQ(mvr_local_conv_forward(one.ctx, &p, &in, x.data(), &wd, w.data(), ws.data(), &out, y.get()), 0);
          const int plane = oW * oH;
          // Takes coordinates in the padded image: with pad = 1, (0, 0) lies in the border and
          // reads 0, while (1, 1) is the channel's first input cell.
          const auto at = [&](int c, int yy, int xx) {
            yy -= pad;
            xx -= pad;
            if (yy < 0 || yy >= H || xx < 0 || xx >= W) return 0.0f;
            return x[(c * H + yy) * W + xx];
          };
          for (int c = 0; c < C; ++c)
            for (int yy = 0; yy < oH; ++yy)
              for (int xx = 0; xx < oW; ++xx) {
                // The bias comes first in the sum and the taps follow in row-major order.
                float v = bias ? w[k * k * plane + yy * oW + xx] : 0.0f;
                for (int ky = 0; ky < k; ++ky)
                  for (int kx = 0; kx < k; ++kx)
                    v = v + w[(ky * k + kx) * plane + yy * oW + xx] * at(c, yy + ky, xx + kx);
                ASSERT_TRUE(same_bits(y[c * plane + yy * oW + xx], v)) << k << " " << pad << " " << bias << " W " << W;
              }
        }
      }
    }
  }
}

TEST(MvrLocalConv, Refusals) {
  Context one(1);
  mvr_local_conv_param p{};
  mvr_local_conv_param_init(&p, 1, 3, 1, 1, 1);
  const mvr_tensor_desc in = desc4(4, 4, 2, 1), out = desc4(4, 4, 2, 1);
  const mvr_tensor_desc w9 = desc4(4, 4, 9, 1), w10 = desc4(4, 4, 10, 1);
  std::vector<float> buf(1024, 0.0f), y(32, -2.0f);
  // Bias with a 3 x 3 kernel needs 3 * 3 + 1 = 10 weight planes, so nine are refused.
  EXPECT_EQ(mvr_local_conv_forward(one.ctx, &p, &in, buf.data(), &w9, buf.data(), buf.data(), &out, y.data()), 7);
  p.stride_1 = 2;
  EXPECT_EQ(mvr_local_conv_forward(one.ctx, &p, &in, buf.data(), &w10, buf.data(), buf.data(), &out, y.data()), 2);
  // Restored so that the refusals below have only their own cause.
  p.stride_1 = 1;
  // The wide weights and output agree with each other, but kernel 3 with pad 1 on a 4-wide input
  // gives width 4, not 5.
  const mvr_tensor_desc batch = desc4(4, 4, 2, 2), wide = desc4(5, 4, 2, 1), wwide = desc4(5, 4, 10, 1);
  EXPECT_EQ(mvr_local_conv_forward(one.ctx, &p, &batch, buf.data(), &w10, buf.data(), buf.data(), &out, y.data()), 7);
  EXPECT_EQ(mvr_local_conv_forward(one.ctx, &p, &in, buf.data(), &wwide, buf.data(), buf.data(), &wide, y.data()), 7);
  const mvr_tensor_desc f16 = desc4(4, 4, 2, 1, MVR_FLOAT16);
  EXPECT_EQ(mvr_local_conv_forward(one.ctx, &p, &f16, buf.data(), &w10, buf.data(), buf.data(), &out, y.data()), 2);
  EXPECT_EQ(y[0], -2.0f);
  size_t bytes = 0;
  EXPECT_EQ(mvr_local_conv_workspace_size(one.ctx, &p, &f16, &w10, &out, &bytes), 2);
  EXPECT_EQ(mvr_local_conv_workspace_size(one.ctx, &p, &in, nullptr, &out, &bytes), 7);
}

TEST(MvrHeatMap2Coord, PeaksAndRepositioning) {
  Context one(1);
  const mvr_tensor_desc d = desc4(4, 3, 3, 1);
  std::vector<float> x(36, 0.0f);
  // Map 0: peak at (2, 1) with a stronger left neighbour and a stronger one below.
  x[1 * 4 + 2] = 9.0f;
  // Left 5 against right 4 moves x by -0.25; below 3 against above 0 moves y by +0.25.
  x[1 * 4 + 1] = 5.0f;
  x[1 * 4 + 3] = 4.0f;
  x[2 * 4 + 2] = 3.0f;
  // Map 1: peak on the border column 0, equal maxima later do not win.
  x[12 + 1 * 4 + 0] = 7.0f;
  x[12 + 2 * 4 + 3] = 7.0f;
  // Map 2: everything at or below the start value.
  for (int i = 24; i < 36; ++i) x[i] = -2000000.0f;
  // The expected values show the field order: target height 6, target width 8, then the
  // repositioning switch. For map 0, x is (2 - 0.25 + 0.5) * 8 / 4 = 4.5.
  mvr_heatmap2coord_param p{6, 8, 1};
  std::vector<float> y(9);
  ASSERT_EQ(mvr_heatmap2coord_forward(one.ctx, &d, x.data(), &p, nullptr, y.data()), 0);
  EXPECT_EQ(y[0], ((2.0f - 0.25f + 0.5f) * 8.0f) / 4.0f);
  EXPECT_EQ(y[1], ((1.0f + 0.25f + 0.5f) * 6.0f) / 3.0f);
  EXPECT_EQ(y[2], 9.0f);
  // Column 0 has no left neighbour, so x gets no quarter step, only the half-pixel centre.
  EXPECT_EQ(y[3], ((0.0f + 0.5f) * 8.0f) / 4.0f);
  EXPECT_EQ(y[4], ((1.0f + 0.5f) * 6.0f) / 3.0f);  // equal neighbours above and below
  // No cell exceeds the starting maximum of -1000000, so the starting coordinate of -1000000000
  // goes through the usual scaling and the starting maximum is reported as the value.
  EXPECT_EQ(y[6], ((-1000000000.0f + 0.5f) * 8.0f) / 4.0f);
  EXPECT_EQ(y[8], -1000000.0f);
  // Without repositioning and with the map's own size: the pixel centre.
  mvr_heatmap2coord_param plain{3, 4, 0};
  ASSERT_EQ(mvr_heatmap2coord_forward(one.ctx, &d, x.data(), &plain, nullptr, y.data()), 0);
  EXPECT_EQ(y[0], 2.5f);
  EXPECT_EQ(y[1], 1.5f);
  const mvr_tensor_desc f16 = desc4(4, 3, 3, 1, MVR_FLOAT16);
  EXPECT_EQ(mvr_heatmap2coord_forward(one.ctx, &f16, x.data(), &p, nullptr, y.data()), 1);
}

// An interior peak with every ordering of its two neighbours on each axis:
// the quarter-pixel step goes towards the greater one, and equal neighbours
// (the flat top of a symmetric blob) leave the axis where it is.
TEST(MvrHeatMap2Coord, QuarterStepForEveryNeighbourOrdering) {
  Context one(1);
  const float kOrderings[3][2] = {{5.0f, 4.0f}, {4.0f, 5.0f}, {4.5f, 4.5f}};  // before, after
  const float kStep[3] = {-0.25f, 0.25f, 0.0f};
  const mvr_tensor_desc d = desc4(3, 3, 9, 1);  // nine 3 x 3 maps, peak at the centre
  std::vector<float> x(81, 0.0f);
  for (int m = 0; m < 9; ++m) {
    float* map = x.data() + m * 9;
    // The remainder picks the horizontal ordering and the quotient the vertical one, so nine maps
    // cover all pairs. Map 5 has equal left and right and a greater value below: x = 1.5, y =
    // 1.75.
    const auto& h = kOrderings[m % 3];
    const auto& v = kOrderings[m / 3];
    map[4] = 9.0f;
    map[3] = h[0];
    map[5] = h[1];
    map[1] = v[0];
    map[7] = v[1];
  }
  // The target size equals the map size, so the scale is 1 and the centre cell reads 1 + 0.5
  // before any step.
  mvr_heatmap2coord_param p{3, 3, 1};
  std::vector<float> y(27);
  ASSERT_EQ(mvr_heatmap2coord_forward(one.ctx, &d, x.data(), &p, nullptr, y.data()), 0);
  for (int m = 0; m < 9; ++m) {
    EXPECT_EQ(y[m * 3 + 0], 1.5f + kStep[m % 3]) << "map " << m;
    EXPECT_EQ(y[m * 3 + 1], 1.5f + kStep[m / 3]) << "map " << m;
    EXPECT_EQ(y[m * 3 + 2], 9.0f) << "map " << m;
  }
}
