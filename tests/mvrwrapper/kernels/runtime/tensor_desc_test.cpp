/*
 * Checks how tensor descriptors derive strides, element counts and byte sizes from their
 * dimensions, and which inputs they refuse. Dimensions run from the innermost outwards, and
 * entries past the last used one are filled in so that all six can be read. The refusal codes seen
 * here are 6 for a null pointer, 9 for a bad number of dimensions and 7 for strides or sizes that
 * cannot be used.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "mvr_tensor_desc.h"

TEST(MvrTensorDesc, Init4dPackedStridesAndCounts) {
  mvr_tensor_desc d{};
  ASSERT_EQ(mvr_tensor_desc_init_4d(101, 5, 4, 3, 2, &d), 0);
  // Each stride is the product of the dimensions before it: 5, 5 * 4 = 20, 20 * 3 = 60. Unused
  // entries repeat the last stride, 60, and have dimension 1.
  const uint64_t strides[6] = {1, 5, 20, 60, 60, 60};
  const uint64_t dims[6] = {5, 4, 3, 2, 1, 1};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(d.strides[i], strides[i]) << i;
    EXPECT_EQ(d.dims[i], dims[i]) << i;
  }
  EXPECT_EQ(d.count, 120u);
  // Padding rounds the third dimension up to a multiple of four, 3 to 4 here, so 5 * 4 * 4 * 2 =
  // 160.
  EXPECT_EQ(d.padded_count, 160u);
  EXPECT_EQ(d.bytes, 480u);
  EXPECT_EQ(d.padded_bytes, 640u);
  EXPECT_EQ(d.ndims, 4u);
  EXPECT_EQ(d.format, 2u);
}

TEST(MvrTensorDesc, GeneralInitRulesAndRefusals) {
  mvr_tensor_desc d{};
  d.order = MVR_ORDER_BLOCK4;
  d.quant.scale = 0.5f;
  const uint64_t dims[7] = {5, 2, 1, 1, 1, 1, 1};
  // The inner dimension is 5, so an outer stride of 4 would put the last value of one row on the
  // first of the next. A stride of 8 leaves three unused values per row and is accepted.
  const uint64_t overlap[2] = {1, 4}, gap[2] = {1, 8};
  const uint64_t strides7[7] = {1, 5, 10, 10, 10, 10, 10};
  EXPECT_EQ(mvr_tensor_desc_init(101, 7, dims, strides7, &d), 9);
  EXPECT_EQ(mvr_tensor_desc_init(101, 0, dims, strides7, &d), 9);
  EXPECT_EQ(mvr_tensor_desc_init(101, 2, dims, overlap, &d), 7);
  EXPECT_EQ(d.ndims, 0u);  // refused before anything was stored
  EXPECT_EQ(mvr_tensor_desc_init(101, 2, nullptr, gap, &d), 6);
  EXPECT_EQ(mvr_tensor_desc_init(101, 2, dims, nullptr, &d), 6);
  EXPECT_EQ(mvr_tensor_desc_init(101, 2, dims, gap, nullptr), 6);
  ASSERT_EQ(mvr_tensor_desc_init(101, 2, dims, gap, &d), 0);
  // The size covers the gaps: 2 rows of stride 8 at 4 bytes are 64 bytes, not the 40 that the
  // values alone need.
  EXPECT_EQ(d.bytes, 2u * 8u * 4u);
  EXPECT_EQ(d.padded_count, d.count);  // fewer than three dims: nothing padded
  EXPECT_EQ(d.strides[5], 8u);
  // Re-initialising keeps order and quantisation.
  EXPECT_EQ(d.order, (uint32_t)MVR_ORDER_BLOCK4);
  EXPECT_EQ(d.quant.scale, 0.5f);
  EXPECT_EQ(mvr_tensor_desc_init_packed(101, 7, dims, &d), 9);
  EXPECT_EQ(mvr_tensor_desc_init_packed(101, 2, nullptr, &d), 6);
  EXPECT_EQ(mvr_tensor_desc_init_4d(101, 1, 1, 1, 1, nullptr), 6);
  // Products that wrap 64 bits are refused, and nothing is stored.
  const uint64_t big = uint64_t{1} << 32;
  mvr_tensor_desc w{};
  // 2^32 * 2^32 is 2^64, which wraps to 0 and would pass for an empty tensor.
  EXPECT_EQ(mvr_tensor_desc_init_4d(101, big, big, 1, 1, &w), 7);
  EXPECT_EQ(mvr_tensor_desc_init_4d(101, 1, big, big, 2, &w), 7);
  // The count still fits in 64 bits; it is the multiplication by the element size that wraps, so
  // bytes need their own check.
  EXPECT_EQ(mvr_tensor_desc_init_2d(101, big, big / 4, &w), 7);  // 2^62 values of 4 bytes
  EXPECT_EQ(mvr_tensor_desc_init_1d(101, uint64_t{1} << 62, &w), 7);
  // Here the dimension times its own stride already reaches 2^64, so explicit strides need the
  // overflow check too.
  const uint64_t wide[2] = {big, big}, wide_strides[2] = {big, big};
  EXPECT_EQ(mvr_tensor_desc_init(101, 2, wide, wide_strides, &w), 7);
  EXPECT_EQ(w.ndims, 0u);
}

TEST(MvrTensorDesc, OneDimensionalCreateEqualOrder) {
  mvr_tensor_desc* a = nullptr;
  EXPECT_EQ(mvr_tensor_desc_create(nullptr), 6);
  ASSERT_EQ(mvr_tensor_desc_create(&a), 0);
  EXPECT_EQ(a->ndims, 0u);
  EXPECT_EQ(a->bytes, 0u);
  ASSERT_EQ(mvr_tensor_desc_init_1d(91, 10, a), 0);
  EXPECT_EQ(a->bytes, 20u);
  EXPECT_EQ(a->strides[3], 1u);
  EXPECT_EQ(a->dims[1], 1u);

  mvr_tensor_desc b{};
  // The temporary array lives until the call returns, which is enough for reading the dimension
  // from it.
  ASSERT_EQ(mvr_tensor_desc_init_packed(91, 1, std::array<uint64_t, 1>{10}.data(), &b), 0);
  EXPECT_EQ(mvr_tensor_desc_equal(a, &b), 1);
  ASSERT_EQ(mvr_tensor_desc_set_order(&b, 1), 0);
  b.quant.min = 3.0f;
  EXPECT_EQ(mvr_tensor_desc_equal(a, &b), 1);  // order and quantisation not compared
  b.data_type = 101;
  EXPECT_EQ(mvr_tensor_desc_equal(a, &b), 0);
  mvr_tensor_desc c{}, e{};
  // Both shapes hold 24 values, so equality has to compare the dimensions and not just the count.
  ASSERT_EQ(mvr_tensor_desc_init_3d(101, 2, 3, 4, &c), 0);
  ASSERT_EQ(mvr_tensor_desc_init_3d(101, 3, 2, 4, &e), 0);
  EXPECT_EQ(mvr_tensor_desc_equal(&c, &e), 0);
  EXPECT_EQ(mvr_tensor_desc_equal(&c, nullptr), 0);
  EXPECT_EQ(mvr_tensor_desc_destroy(a), 0);
  EXPECT_EQ(mvr_tensor_desc_destroy(nullptr), 6);
}
