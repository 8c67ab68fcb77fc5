/*
 * Exercises the parameter objects through their life cycle: create with defaults, init, get or
 * copy, derive an output shape, destroy. Status 0 is success and 7 a refused argument, and several
 * tests read the struct fields directly to see what a call stored. The output-shape calls write a
 * rank and sizes into nd and dims, which are reused from one operator to the next, so each shape
 * must be read before the next call. ASSERT guards steps that later lines depend on, EXPECT the
 * rest.
 */
#include <gtest/gtest.h>

#include <vector>

#include "mvr_params.h"
#include "param_test_util.h"

TEST(MvrParams, PriorBoxListsRefusalsAndReinit) {
  mvr_prior_box_param* p = nullptr;
  ASSERT_EQ(mvr_prior_box_param_create(&p), 0);
  EXPECT_EQ(p->aspect_ratios, nullptr);
  const float two[1] = {2.0f}, one[1] = {1.0f}, pair[2] = {2.0f, 0.5f};
  const float var2[2] = {0.1f, 0.2f}, var4[4] = {0.1f, 0.1f, 0.2f, 0.2f}, neg[1] = {-0.1f};
  ASSERT_EQ(mvr_prior_box_param_init(p, two, 1, nullptr, 0, 1, 0, 30.0f, 60.0f), 0);
  // The stored list starts with an implicit ratio 1, followed by 2 and, because flipping is on,
  // its inverse 0.5.
  ASSERT_EQ(p->num_aspect_ratios, 3u);
  EXPECT_EQ(p->aspect_ratios[1], 2.0f);
  EXPECT_EQ(p->aspect_ratios[2], 0.5f);
  // One prior per stored ratio plus one for the non-zero maximum size: 3 + 1 = 4.
  EXPECT_EQ(p->num_priors, 4u);
  // No variances were passed, so a single default of 0.1 is filled in.
  ASSERT_EQ(p->num_variances, 1u);
  EXPECT_EQ(p->variances[0], 0.1f);
  float ratios[4] = {}, variances[4] = {};
  size_t rc = 0, vc = 0;
  ASSERT_EQ(mvr_prior_box_param_get(p, nullptr, nullptr, ratios, &rc, variances, &vc, nullptr, nullptr), 0);
  // The getter reports the list as the caller gave it, without the implicit 1 and the flipped 0.5.
  EXPECT_EQ(rc, 1u);
  EXPECT_EQ(ratios[0], 2.0f);
  // Asking for the ratios without a place for their count is refused, while leaving out both is
  // allowed.
  EXPECT_EQ(mvr_prior_box_param_get(p, nullptr, nullptr, ratios, nullptr, nullptr, nullptr, nullptr, nullptr), 7);

  // Ratio 1 is always in the list already, so passing it counts as a duplicate.
  EXPECT_EQ(mvr_prior_box_param_init(p, one, 1, nullptr, 0, 0, 0, 30.0f, 0.0f), 7);
  EXPECT_EQ(mvr_prior_box_param_init(p, pair, 2, nullptr, 0, 1, 0, 30.0f, 0.0f), 7);  // 0.5 twice
  // Two variances are refused; the accepted calls here pass none or four.
  EXPECT_EQ(mvr_prior_box_param_init(p, two, 1, var2, 2, 0, 0, 30.0f, 0.0f), 7);
  EXPECT_EQ(mvr_prior_box_param_init(p, two, 1, neg, 1, 0, 0, 30.0f, 0.0f), 7);
  // Initialising again replaces the lists (LeakSanitizer sees the old ones freed).
  ASSERT_EQ(mvr_prior_box_param_init(p, two, 1, var4, 4, 0, 1, 30.0f, 0.0f), 0);
  // Without flipping the list is 1 and 2, and without a maximum size no prior is added, so both
  // counts are 2.
  EXPECT_EQ(p->num_aspect_ratios, 2u);
  EXPECT_EQ(p->num_priors, 2u);
  EXPECT_EQ(p->num_variances, 4u);

  mvr_prior_box_param* q = nullptr;
  ASSERT_EQ(mvr_prior_box_param_create(&q), 0);
  ASSERT_EQ(mvr_prior_box_param_copy(p, q), 0);
  // The copy must own its lists: p and q are destroyed separately, and shared lists would be freed
  // twice.
  ASSERT_NE(q->aspect_ratios, p->aspect_ratios);
  EXPECT_EQ(q->aspect_ratios[1], 2.0f);
  EXPECT_EQ(q->variances[3], 0.2f);
  size_t nd = 0, dims[6] = {};
  const size_t feature[2] = {10, 5};
  const mvr_tensor_desc image = desc4(300, 300, 3, 1);
  ASSERT_EQ(mvr_prior_box_output_shape(q, feature, &image, &nd, dims), 0);
  // 10 * 5 cells with 2 priors of 4 coordinates give 400 values; the second size, 2, holds the
  // boxes and the variances.
  EXPECT_EQ(dims_of(nd, dims), (std::vector<size_t>{400, 2, 1}));
  const mvr_tensor_desc feat = desc4(10, 5, 8, 1), out = desc_nd({400, 2, 1});
  EXPECT_EQ(mvr_prior_box_shape_check(q, &feat, &image, &out), 0);
  EXPECT_EQ(mvr_prior_box_param_destroy(q), 0);
  EXPECT_EQ(mvr_prior_box_param_destroy(p), 0);
  EXPECT_EQ(mvr_prior_box_param_destroy(nullptr), 0);
}

TEST(MvrParams, InitRefusalsAndDefaults) {
  mvr_bt_cost_volume_param* bt = nullptr;
  ASSERT_EQ(mvr_bt_cost_volume_param_create(&bt), 0);
  EXPECT_EQ(bt->step_w, 1);
  EXPECT_EQ(bt->sobel_weight, 1.0f);
  // A refused init is not without effect: the weights keep their earlier values, but other fields
  // such as disparity_num are already overwritten.
  EXPECT_EQ(mvr_bt_cost_volume_param_init(bt, 0, 32, 2, 2, 0, 3), 7);
  EXPECT_EQ(bt->sobel_weight, 1.0f);  // weights unchanged
  EXPECT_EQ(bt->image_weight, 0.0f);
  EXPECT_EQ(bt->disparity_num, 32);  // the other fields were stored
  ASSERT_EQ(mvr_bt_cost_volume_param_init(bt, 0, 32, 2, 3, 0, 2), 0);
  EXPECT_EQ(bt->image_weight, 0.25f);
  const mvr_tensor_desc in = desc4(9, 7, 3, 1);
  size_t nd = 0, dims[6] = {};
  ASSERT_EQ(mvr_bt_cost_volume_output_shape(bt, &in, &nd, dims), 0);
  // The steps round up: 9 columns at step 2 give 5, and 7 rows at step 3 give 3. The disparity
  // count takes the place of the channels.
  EXPECT_EQ(dims_of(nd, dims), (std::vector<size_t>{5, 3, 32, 1}));
  mvr_bt_cost_volume_param_destroy(bt);

  mvr_roi_pooling_param* roi = nullptr;
  ASSERT_EQ(mvr_roi_pooling_param_create(&roi), 0);
  EXPECT_EQ(mvr_roi_pooling_param_init(roi, 0, 7, 0.5f), 7);
  EXPECT_EQ(mvr_roi_pooling_param_init(roi, 7, 7, 0.0f), 7);
  ASSERT_EQ(mvr_roi_pooling_param_init(roi, 7, 6, 0.0625f), 0);
  const mvr_tensor_desc feat = desc4(40, 30, 256, 1), regions = desc_nd({5, 12});
  ASSERT_EQ(mvr_roi_pooling_output_shape(roi, &feat, &regions, &nd, dims), 0);
  // The grid gives 7 by 6, the feature map its 256 channels, and the second size of the region
  // descriptor the 12 regions.
  EXPECT_EQ(dims_of(nd, dims), (std::vector<size_t>{7, 6, 256, 12}));
  mvr_roi_pooling_param_destroy(roi);

  mvr_subpixel_param* sp = nullptr;
  ASSERT_EQ(mvr_subpixel_param_create(&sp), 0);
  EXPECT_EQ(mvr_subpixel_param_init_down(sp, 1, 0), 7);
  ASSERT_EQ(mvr_subpixel_param_init_down(sp, 1, 2), 0);
  const mvr_tensor_desc x = desc4(8, 6, 3, 1);
  ASSERT_EQ(mvr_subpixel_output_shape(sp, &x, &nd, dims), 0);
  // Going down by 2 halves width and height and multiplies the channels by 2 * 2, from 3 to 12, so
  // the element count stays the same.
  EXPECT_EQ(dims_of(nd, dims), (std::vector<size_t>{4, 3, 12, 1}));
  const mvr_tensor_desc down = desc4(4, 3, 12, 1);
  EXPECT_EQ(mvr_subpixel_check(sp, &x, &down), 0);
  mvr_subpixel_param_destroy(sp);

  mvr_tile_param* tile = nullptr;
  ASSERT_EQ(mvr_tile_param_create(&tile), 0);
  EXPECT_EQ(tile->axis, 2u);
  ASSERT_EQ(mvr_tile_output_shape(tile, &x, &nd, dims), 0);
  // Axis 2 is the channel axis, and the defaults repeat it twice: 3 becomes 6.
  EXPECT_EQ(dims[2], 6u);
  mvr_tile_param_destroy(tile);

  mvr_local_conv_param* lc = nullptr;
  mvr_local_conv_param* lc2 = nullptr;
  ASSERT_EQ(mvr_local_conv_param_create(&lc), 0);
  ASSERT_EQ(mvr_local_conv_param_create(&lc2), 0);
  ASSERT_EQ(mvr_local_conv_param_init(lc, 1, 3, 1, 1, 4), 0);
  ASSERT_EQ(mvr_local_conv_param_copy(lc, lc2), 0);
  EXPECT_EQ(lc2->pad, 4u);
  EXPECT_EQ(mvr_local_conv_param_copy(lc, nullptr), 7);
  mvr_local_conv_param_destroy(lc);
  mvr_local_conv_param_destroy(lc2);

  mvr_normalize_param* norm = nullptr;
  ASSERT_EQ(mvr_normalize_param_create(&norm), 0);
  float coeff = 0;
  int32_t mode = 0;
  ASSERT_EQ(mvr_normalize_param_get(norm, &coeff, &mode), 0);
  EXPECT_EQ(coeff, 1.0f);
  EXPECT_EQ(mode, 2);
  // This getter needs both outputs, unlike the correlation getter, which skips null ones.
  EXPECT_EQ(mvr_normalize_param_get(norm, &coeff, nullptr), 7);
  mvr_normalize_param_destroy(norm);

  mvr_correlation_param* corr = nullptr;
  ASSERT_EQ(mvr_correlation_param_create(&corr), 0);
  ASSERT_EQ(mvr_correlation_param_init(corr, 4, 1, 1, 2, 4, 0), 0);
  const mvr_tensor_desc cin = desc4(20, 16, 8, 1);
  ASSERT_EQ(mvr_correlation_output_shape(corr, &cin, &nd, dims), 0);
  // Displacement 4 at stride 2 gives 2 * 4 / 2 + 1 = 5 positions per axis, so 25 channels. Padding
  // 4 makes up for the displacement, and the plane stays 20 by 16.
  EXPECT_EQ(dims_of(nd, dims), (std::vector<size_t>{20, 16, 25, 1}));
  ASSERT_EQ(mvr_correlation_param_init(corr, 0, 1, 1, 2, 40, 0), 0);
  EXPECT_EQ(mvr_correlation_output_shape(corr, &cin, &nd, dims), 7);  // displacement beyond the input
  mvr_correlation_param_destroy(corr);

  mvr_bilateral_slice_param* bs = nullptr;
  ASSERT_EQ(mvr_bilateral_slice_param_create(&bs), 0);
  EXPECT_EQ(bs->bs_int_value, -1);
  const mvr_tensor_desc image = desc4(16, 16, 3, 1);
  ASSERT_EQ(mvr_bilateral_slice_param_set(bs, &image, 12, 0), 0);
  EXPECT_EQ(bs->coeff_count, 9u);
  mvr_bilateral_slice_param_destroy(bs);
}

// Destroying null is not uniform: some families return 0 and others 7. Callers may rely on either,
// so each family's status has to be kept.
TEST(MvrParams, NullPointersGiveSeven) {
  EXPECT_EQ(mvr_power_param_init(nullptr, 1, 1, 0), 7);
  EXPECT_EQ(mvr_lrn_param_get(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 7);
  EXPECT_EQ(mvr_absa_param_destroy(nullptr), 0);
  EXPECT_EQ(mvr_bn_param_destroy(nullptr), 7);
  EXPECT_EQ(mvr_detection_output_param_destroy(nullptr), 0);
  EXPECT_EQ(mvr_batchnorm_param_create(nullptr), 7);
  const mvr_tensor_desc x = desc4(2, 2, 2, 1);
  EXPECT_EQ(mvr_fc_check(&x, nullptr, &x), 7);
  EXPECT_EQ(mvr_clip_output_shape(nullptr, nullptr, nullptr), 7);
  size_t nd = 0;
  EXPECT_EQ(mvr_clip_output_shape(&x, &nd, nullptr), 0);  // null dims skipped
  EXPECT_EQ(nd, 4u);
}

TEST(MvrParams, ExtendedConvolutionRecordStoresItsGroups) {
  mvr_conv_ext_param* p = nullptr;
  EXPECT_EQ(mvr_conv_ext_param_create(nullptr), 7);
  ASSERT_EQ(mvr_conv_ext_param_create(&p), 0);
  EXPECT_EQ(p->block4, 0u);
  // Every element is distinct and the last ones are read back, so a copy that is too short or
  // shifted is noticed.
  const size_t ten[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, four[4] = {11, 12, 13, 14};
  ASSERT_EQ(mvr_conv_ext_param_set_main(p, 42, ten), 0);
  ASSERT_EQ(mvr_conv_ext_param_set_block5(p, four), 0);
  ASSERT_EQ(mvr_conv_ext_param_set_block6(p, 1, -3, 0, 0.5f, 7, 8), 0);
  EXPECT_EQ(p->main_sizes[9], 10u);
  EXPECT_EQ(p->block5[3], 14u);
  EXPECT_EQ(p->block6_int, -3);
  EXPECT_EQ(p->block6_sizes[1], 8u);
  EXPECT_EQ(mvr_conv_ext_param_set_scale(nullptr, 1, 1.0f), 7);
  EXPECT_EQ(mvr_conv_ext_param_destroy(p), 0);
  // Here null is refused, while the prior box destroy accepts it.
  EXPECT_EQ(mvr_conv_ext_param_destroy(nullptr), 7);
}
