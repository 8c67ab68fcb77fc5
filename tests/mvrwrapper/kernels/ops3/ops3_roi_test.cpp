#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "mvr_op3_roi.h"
#include "ops3_test_util.h"

using namespace ops3_test;

namespace {

float unit(float c, float half, float extent, int sign) {
  return static_cast<float>((sign < 0 ? static_cast<double>(c) - half : static_cast<double>(c) + half) / extent);
}

}  // namespace

TEST(Ops3PriorBox, MinMaxAndFlippedRatioBoxesWithFourVariances) {
  auto ctx = make_context(1);
  mvr_prior_box_param* p = nullptr;
  mvr_prior_box_param_create(&p);
  const float ratios[1] = {2.0f}, vars[4] = {0.1f, 0.1f, 0.2f, 0.2f};
  ASSERT_EQ(mvr_prior_box_param_init(p, ratios, 1, vars, 4, 1, 0, 30.0f, 60.0f), 0);
  ASSERT_EQ(p->num_priors, 4u);
  const mvr_tensor_desc fd = desc4(1, 1, 8, 1), id = desc4(100, 100, 3, 1), od = desc3(16, 2, 1);
  EXPECT_EQ(mvr_prior_box_check(ctx.get(), p, &fd, &id, &od), 0);
  std::vector<float> out(32, -1.0f);
  ASSERT_EQ(mvr_prior_box_forward(ctx.get(), p, nullptr, &fd, &id, nullptr, &od, out.data()), 0);
  // Centre of the only cell is the image centre.
  const float half[4][2] = {{15.0f, 15.0f},
                            {std::sqrt(30.0f * 60.0f) * 0.5f, std::sqrt(30.0f * 60.0f) * 0.5f},
                            {30.0f * std::sqrt(2.0f) * 0.5f, 30.0f / std::sqrt(2.0f) * 0.5f},
                            {30.0f * std::sqrt(0.5f) * 0.5f, 30.0f / std::sqrt(0.5f) * 0.5f}};
  for (int b = 0; b < 4; ++b) {
    EXPECT_EQ(out[b * 4 + 0], unit(50.0f, half[b][0], 100.0f, -1)) << b;
    EXPECT_EQ(out[b * 4 + 1], unit(50.0f, half[b][1], 100.0f, -1)) << b;
    EXPECT_EQ(out[b * 4 + 2], unit(50.0f, half[b][0], 100.0f, 1)) << b;
    EXPECT_EQ(out[b * 4 + 3], unit(50.0f, half[b][1], 100.0f, 1)) << b;
  }
  EXPECT_EQ(out[0], 0.35f);
  for (int k = 0; k < 16; ++k) EXPECT_EQ(out[16 + k], vars[k % 4]);
  mvr_prior_box_param_destroy(p);
}

TEST(Ops3PriorBox, ClipAndSingleVariance) {
  auto ctx = make_context(1);
  mvr_prior_box_param* p = nullptr;
  mvr_prior_box_param_create(&p);
  ASSERT_EQ(mvr_prior_box_param_init(p, nullptr, 0, nullptr, 0, 0, 1, 8.0f, 0.0f), 0);
  const mvr_tensor_desc fd = desc4(2, 1, 1, 1), id = desc4(10, 10, 3, 1), od = desc3(8, 2, 1);
  std::vector<float> out(16);
  ASSERT_EQ(mvr_prior_box_forward(ctx.get(), p, nullptr, &fd, &id, nullptr, &od, out.data()), 0);
  EXPECT_EQ(out[0], 0.0f);  // (2.5 - 4) / 10 clipped
  EXPECT_EQ(out[3], 0.9f);
  EXPECT_EQ(out[6], 1.0f);  // (7.5 + 4) / 10 clipped
  for (int k = 8; k < 16; ++k) EXPECT_EQ(out[k], 0.1f);
  const mvr_tensor_desc od16 = desc3(8, 2, 1, 91);
  EXPECT_EQ(mvr_prior_box_forward(ctx.get(), p, nullptr, &fd, &id, nullptr, &od16, out.data()), 1);
  EXPECT_EQ(mvr_prior_box_type_check(ctx.get(), p, &od16, &od), 1);
  mvr_prior_box_param_destroy(p);
}

TEST(Ops3RoiPooling, BinsTiesSkippedRegionsAndQuery) {
  auto ctx = make_context(1);
  mvr_roi_pooling_param* p = nullptr;
  mvr_roi_pooling_param_create(&p);
  ASSERT_EQ(mvr_roi_pooling_param_init(p, 2, 2, 1.0f), 0);
  std::vector<float> x(2 * 16);
  for (int i = 0; i < 16; ++i) x[i] = static_cast<float>(i);
  for (int i = 16; i < 32; ++i) x[i] = 3.0f;  // channel 1: all ties
  // Regions: the whole plane; batch index out of range; x2 < x1 at the edge.
  const float regions[15] = {0, 0, 0, 3, 3, 1, 0, 0, 3, 3, 0, 3.4f, 0, 1, 1};
  const mvr_tensor_desc in = desc4(4, 4, 2, 1), rd = desc2(5, 3), od = desc4(2, 2, 2, 3);
  size_t ib = 0, vb = 0;
  EXPECT_EQ(mvr_roi_pooling_workspace_size(ctx.get(), p, &in, &rd, &od, nullptr, &vb), 7);
  ASSERT_EQ(mvr_roi_pooling_workspace_size(ctx.get(), p, &in, &rd, &od, &ib, &vb), 0);
  EXPECT_EQ(vb, 24u * 4);
  EXPECT_EQ(ib, 24u * 4);
  // A half-precision output would be overrun by float values and int indices.
  const mvr_tensor_desc od16 = desc4(2, 2, 2, 3, 91);
  EXPECT_EQ(mvr_roi_pooling_workspace_size(ctx.get(), p, &in, &rd, &od16, &ib, &vb), 1);
  std::vector<float> values(24), out(24);
  std::vector<int32_t> idx(24);
  const float alpha = 1.0f, beta = 0.0f;
  ASSERT_EQ(mvr_roi_pooling_forward(ctx.get(), p, &alpha, &in, x.data(), &rd, regions, &beta, &od, out.data(),
                                    values.data(), idx.data()),
            0);
  EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + 4), (std::vector<float>{5, 7, 13, 15}));
  EXPECT_EQ(std::vector<int32_t>(idx.begin(), idx.begin() + 4), (std::vector<int32_t>{5, 7, 13, 15}));
  EXPECT_EQ(idx[4], 0);  // first of equal values
  EXPECT_EQ(idx[7], 10);
  for (int i = 8; i < 16; ++i) {
    EXPECT_EQ(out[i], 0.0f);
    EXPECT_EQ(idx[i], -1);
  }
  // Region 2: x1 = 3 (3.4 rounded), x2 = 1 -> width 1; bins of half a column
  // both cover column 3.
  EXPECT_EQ(std::vector<float>(out.begin() + 16, out.begin() + 20), (std::vector<float>{3, 3, 7, 7}));
  EXPECT_EQ(idx[17], 3);
  mvr_roi_pooling_param_destroy(p);
}

// Many channels (the native path takes eight at a time) give, channel by
// channel, what each channel alone gives: values with ties and NaNs, regions
// with clipped and empty bins and one outside the batch.
TEST(Ops3RoiPooling, ChannelBlocksMatchSingleChannels) {
  auto ctx = make_context(1);
  mvr_roi_pooling_param* p = nullptr;
  mvr_roi_pooling_param_create(&p);
  ASSERT_EQ(mvr_roi_pooling_param_init(p, 3, 2, 0.5f), 0);
  const int W = 9, H = 7, C = 19, R = 4, bins = 6;
  std::vector<float> x(static_cast<size_t>(C) * H * W);
  for (size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>((i * 37) % 11) - 5.0f;
  for (size_t i = 5; i < x.size(); i += 13) x[i] = NAN;
  const float regions[R * 5] = {0, 0, 0, 16, 12, 0, 4, 2, 9, 13, 0, 15, 11, 30, 30, 2, 0, 0, 4, 4};
  const mvr_tensor_desc rd = desc2(5, R);
  const float alpha = 1.0f, beta = 0.0f;
  auto run = [&](const float* data, int channels, std::vector<float>& out,
                 std::vector<int32_t>& idx) {
    const mvr_tensor_desc in = desc4(W, H, channels, 1), od = desc4(2, 3, channels, R);
    const size_t n = static_cast<size_t>(channels) * bins * R;
    std::vector<float> values(n);
    out.assign(n, 0.0f);
    idx.assign(n, 0);
    ASSERT_EQ(mvr_roi_pooling_forward(ctx.get(), p, &alpha, &in, data, &rd, regions, &beta, &od,
                                      out.data(), values.data(), idx.data()),
              0);
  };
  std::vector<float> all_out;
  std::vector<int32_t> all_idx;
  run(x.data(), C, all_out, all_idx);
  for (int ch = 0; ch < C; ++ch) {
    std::vector<float> one_out;
    std::vector<int32_t> one_idx;
    run(x.data() + static_cast<size_t>(ch) * H * W, 1, one_out, one_idx);
    for (int r = 0; r < R; ++r) {
      for (int b = 0; b < bins; ++b) {
        const size_t a = (static_cast<size_t>(r) * C + ch) * bins + b, o = r * bins + b;
        EXPECT_EQ(std::memcmp(&all_out[a], &one_out[o], 4), 0) << ch << " " << r << " " << b;
        EXPECT_EQ(all_idx[a], one_idx[o]) << ch << " " << r << " " << b;
      }
    }
  }
  mvr_roi_pooling_param_destroy(p);
}

TEST(Ops3RoiAlign, CentreSampleAndFloorOfMinusOne) {
  std::vector<float> x(16);
  for (int i = 0; i < 16; ++i) x[i] = static_cast<float>(i);
  const mvr_tensor_desc in = desc4(4, 4, 1, 1);
  const float regions[10] = {0, 0, 0, 3, 3, 4, 0, 0, 3, 3};
  float out[2] = {9, 9};
  ASSERT_EQ(mvr_roi_align_pooling_forward(&in, 2, x.data(), 1, 4, 4, 1, 1, 1.0f, regions, out, 5, 1), 0);
  EXPECT_EQ(out[0], 10.0f);  // sample at (2, 2)
  EXPECT_EQ(out[1], 0.0f);   // image 4 does not exist
  std::vector<float> low(16, -5.0f);
  ASSERT_EQ(mvr_roi_align_pooling_forward(&in, 1, low.data(), 1, 4, 4, 1, 1, 1.0f, regions, out, 5, 2), 0);
  EXPECT_EQ(out[0], -1.0f);
  const mvr_tensor_desc in16 = desc4(4, 4, 1, 1, 91);
  EXPECT_EQ(mvr_roi_align_pooling_forward(&in16, 1, low.data(), 1, 4, 4, 1, 1, 1.0f, regions, out, 5, 2), 1);
}

// A region over the last rows and columns: its bin ends at row and column 3
// (H - 1, W - 1), and the samples at thirds of the bin, rows and columns 2
// and 3, stop short of that end: only (2, 2) is sampled. Split in two bins
// across, each 1.5 wide, the second bin's first sample column (3) is already
// at its clamped end: it has no sample and gives 0.
TEST(Ops3RoiAlign, BinsEndAtTheLastRowAndColumn) {
  std::vector<float> x(16);
  for (int i = 0; i < 16; ++i) x[i] = static_cast<float>(i);
  const mvr_tensor_desc in = desc4(4, 4, 1, 1);
  const float region[5] = {0, 1, 1, 3, 3};
  float out[2] = {-9, -9};
  ASSERT_EQ(mvr_roi_align_pooling_forward(&in, 1, x.data(), 1, 4, 4, 1, 1, 1.0f, region, out, 5, 2), 0);
  EXPECT_EQ(out[0], 10.0f);
  ASSERT_EQ(mvr_roi_align_pooling_forward(&in, 2, x.data(), 1, 4, 4, 1, 2, 1.0f, region, out, 5, 2), 0);
  EXPECT_EQ(out[0], 10.0f);  // row 2 at columns 1.5 and 2: 9.5 and 10
  EXPECT_EQ(out[1], 0.0f);
}
