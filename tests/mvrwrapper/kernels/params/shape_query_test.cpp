/*
 * Exercises the shape queries, argument checks and parameter objects of a C-style kernel library
 * with hand-computed tables. A parameter object is created, filled by an init call, handed to an
 * output-shape query or a check, and finally destroyed; one object is often refilled many times
 * within a test, so each expectation depends on the init call last made before it. Calls report
 * through a status in which 0 means accepted, and the exact refusal code is part of what is
 * tested. Descriptors hold their dims innermost first, so desc4 takes width, height, channels,
 * batch, while some functions count axes from the outer end. ASSERT guards steps whose results
 * later lines use, and EXPECT lets the remaining rows run.
 */
#include <gtest/gtest.h>

#include <vector>

#include "mvr_params.h"
#include "param_test_util.h"

using V = std::vector<size_t>;

// Width and height set directly: the shape queries read only the dims, and
// the sizes below have no element count that fits 64 bits.
mvr_tensor_desc spatial(mvr_tensor_desc d, size_t side) {
  // The descriptor arrives by value, so only the copy changes. Its other fields stay as desc4 made
  // them for a 1 x 1 extent, so the result suits shape queries and not code that walks the
  // elements.
  d.dims[0] = d.dims[1] = side;
  return d;
}

TEST(MvrShapes, ConvolutionAndDeconvolution) {
  mvr_conv_param* p = nullptr;
  ASSERT_EQ(mvr_conv_param_create(&p), 0);
  // A new object already holds neutral values for group and dilation, though the getter further
  // down still treats it as not initialised.
  EXPECT_EQ(p->group, 1u);
  EXPECT_EQ(p->dilation_w, 1u);
  struct Row { size_t pad, stride, dilation, w, k; size_t expect; };
  // Expected extent is (w + 2 pad - ((k - 1) dilation + 1)) / stride + 1, rounded down. Second
  // row: (112 + 2 - 3) / 2 = 55, plus 1 gives 56. Fourth row: the kernel spans 2 * 2 + 1 = 5, so
  // 20 + 4 - 5 + 1 = 20.
  const Row rows[] = {
      {1, 1, 1, 112, 3, 112}, {1, 2, 1, 112, 3, 56}, {0, 1, 1, 7, 7, 1}, {2, 1, 2, 20, 3, 20}, {0, 2, 1, 5, 3, 2},
  };
  for (const Row& r : rows) {
    // The last argument is the kind. Dilation needs a kind other than 1 to pass the check, as the
    // plain-kind case below shows.
    ASSERT_EQ(mvr_conv_param_init_dilated(p, r.pad, r.pad, r.stride, r.stride, r.dilation, r.dilation, 1, 2), 0);
    const mvr_tensor_desc in = desc4(r.w, r.w, 8, 2), w = desc4(r.k, r.k, 8, 16);
    size_t nd = 0, dims[6] = {};
    ASSERT_EQ(mvr_conv_output_shape(p, &in, &w, &nd, dims), 0);
    // Output channels come from the outermost weight dim (16) and the batch from the input (2).
    // The parentheses around V{...} keep the preprocessor from splitting the macro argument at its
    // commas.
    EXPECT_EQ(dims_of(nd, dims), (V{r.expect, r.expect, 16, 2})) << r.w << " k" << r.k;
  }
  // Extents in 64 bits: values from a network description neither wrap at
  // 32 bits nor overflow unnoticed.
  struct Big { size_t pad, stride, dilation, w, k; mvr_status status; size_t expect; };
  const size_t g32 = size_t{1} << 32, g63 = size_t{1} << 63;
  // In the second row 1 + 2 * 2^31 - 1 + 1 = 2^32 + 1. In the third the kernel spans 2^32 + 1, so
  // an input of 2^32 + 2 leaves two positions. Each refused row breaks one step of the same
  // formula.
  const Big bigs[] = {
      {0, 1, 1, 2, 3, 7, 0},                      // kernel larger than the padded input
      {size_t{1} << 31, 1, 1, 1, 1, 0, g32 + 1},  // 32-bit padded size would wrap to 1
      {0, 1, g32, g32 + 2, 2, 0, 2},              // dilated kernel of 2^32 + 1
      {0, 1, 1, 3, 0, 7, 0},                      // empty kernel
      {g63, 1, 1, 1, 1, 7, 0},                    // 2 pad overflows
      {0, 1, g63, 8, 3, 7, 0},                    // (k - 1) dilation overflows
  };
  for (const Big& r : bigs) {
    ASSERT_EQ(mvr_conv_param_init_dilated(p, r.pad, r.pad, r.stride, r.stride, r.dilation,
                                          r.dilation, 1, 2), 0);
    const mvr_tensor_desc in = spatial(desc4(1, 1, 8, 1), r.w);
    const mvr_tensor_desc w = spatial(desc4(1, 1, 8, 4), r.k);
    size_t nd = 0, dims[6] = {};
    EXPECT_EQ(mvr_conv_output_shape(p, &in, &w, &nd, dims), r.status) << r.pad << " " << r.dilation;
    if (r.status == 0) {
      // The extent is compared only for accepted rows; the 0 in a refused row is a filler.
      EXPECT_EQ(dims[0], r.expect) << r.pad << " " << r.dilation;
    }
  }
  ASSERT_EQ(mvr_conv_param_init(p, 0, 0, 1, 1, 1, 1), 0);
  const mvr_tensor_desc small = desc4(2, 2, 8, 1), big = desc4(3, 3, 8, 4);
  size_t nd = 0, dims[6] = {};
  const mvr_tensor_desc out = desc4(1, 1, 4, 1);
  // The output's 4 channels and batch of 1 agree with the weights and input, so the refusal comes
  // from a 3 x 3 kernel on an unpadded 2 x 2 input.
  EXPECT_EQ(mvr_conv_check(p, &small, &big, &out), 7);
  // Zero stride: refused instead of dividing by zero.
  ASSERT_EQ(mvr_conv_param_init(p, 0, 0, 0, 1, 1, 1), 0);
  EXPECT_EQ(mvr_conv_output_shape(p, &small, &big, &nd, dims), 7);

  ASSERT_EQ(mvr_conv_param_init(p, 1, 1, 2, 2, 1, 1), 0);
  // With pad 1 and stride 2, (8 + 2 - 3) / 2 = 3, plus 1 gives the 4 x 4 output. The next two
  // refusals each change one thing: the output channels, then the weight type.
  const mvr_tensor_desc in = desc4(8, 8, 16, 1), w = desc4(3, 3, 16, 32), o = desc4(4, 4, 32, 1);
  EXPECT_EQ(mvr_conv_check(p, &in, &w, &o), 0);
  const mvr_tensor_desc o_bad = desc4(4, 4, 31, 1), w_u8 = desc4(3, 3, 16, 32, MVR_UINT8);
  EXPECT_EQ(mvr_conv_check(p, &in, &w, &o_bad), 7);
  EXPECT_EQ(mvr_conv_check(p, &in, &w_u8, &o), 7);
  ASSERT_EQ(mvr_conv_param_init_dilated(p, 1, 1, 1, 1, 2, 2, 1, 1), 0);
  EXPECT_EQ(mvr_conv_check(p, &in, &w, &o), 7);  // plain kind with dilation

  // Deconvolution: stride 2, kernel 4, pad 1 doubles the size; output pads add.
  ASSERT_EQ(mvr_conv_param_init(p, 1, 1, 2, 2, 1, 1), 0);
  const mvr_tensor_desc din = desc4(8, 6, 32, 1), dw = desc4(4, 4, 16, 32);
  // Extent is (W - 1) stride + k - 2 pad + output pad. Width: 7 * 2 + 4 - 2 = 16; height: 5 * 2 +
  // 4 - 2 + 1 = 13. The height's output pad is therefore passed before the width's. Weights are
  // read the other way round from convolution: 16 output channels sit in dims[2], 32 input
  // channels in dims[3].
  ASSERT_EQ(mvr_deconv_output_shape(p, &din, &dw, 1, 0, &nd, dims), 0);
  EXPECT_EQ(dims_of(nd, dims), (V{16, 13, 16, 1}));
  ASSERT_EQ(mvr_deconv_output_shape_plain(p, &din, &dw, &nd, dims), 0);
  // The plain form takes no output pads, so the height is 12 instead of 13.
  EXPECT_EQ(dims[1], 12u);
  struct DeBig { size_t pad, stride, w, k, adj; mvr_status status; size_t expect; };
  // First row: (3 - 1) * 2^32 + 1. Second: 1 + 2 - 6 is negative. Third: 0 + 2 - 2 = 0, and an
  // empty output is refused just like a negative one.
  const DeBig debigs[] = {
      {0, g32, 3, 1, 0, 0, 2 * g32 + 1},  // 32-bit truncation gave 1
      {3, 1, 2, 2, 0, 7, 0},              // padding leaves no output
      {1, 1, 1, 2, 0, 7, 0},              // padding cuts exactly the whole output
      {0, g63, 3, 1, 0, 7, 0},            // (W - 1) stride overflows
      {0, 1, 1, 1, ~size_t{0}, 7, 0},     // output pad overflows
      {0, 1, 0, 3, 0, 7, 0},              // empty input
  };
  for (const DeBig& r : debigs) {
    ASSERT_EQ(mvr_conv_param_init(p, r.pad, r.pad, r.stride, r.stride, 1, 1), 0);
    const mvr_tensor_desc i = spatial(desc4(1, 1, 32, 1), r.w);
    const mvr_tensor_desc k = spatial(desc4(1, 1, 16, 32), r.k);
    // The output pad under test goes in the second slot, the one for width, because dims[0] is
    // what gets compared.
    EXPECT_EQ(mvr_deconv_output_shape(p, &i, &k, 0, r.adj, &nd, dims), r.status) << r.stride;
    if (r.status == 0) {
      EXPECT_EQ(dims[0], r.expect) << r.stride;
    }
  }
  // The loop left its last row in p, so the stride 2, pad 1 setup has to be restored before din
  // and dw are used again.
  ASSERT_EQ(mvr_conv_param_init(p, 1, 1, 2, 2, 1, 1), 0);
  const mvr_tensor_desc dout = desc4(16, 12, 16, 1);
  EXPECT_EQ(mvr_deconv_check(p, &din, &dw, &dout), 0);

  // Getters and copy.
  size_t g = 0;
  int32_t kind = -1;
  // Outputs passed as null are skipped, so a caller can ask for group and kind alone. Starting
  // kind at -1 shows that the call wrote it.
  EXPECT_EQ(mvr_conv_param_get(p, nullptr, nullptr, nullptr, nullptr, &g, &kind), 0);
  EXPECT_EQ(kind, 1);
  mvr_conv_param* q = nullptr;
  ASSERT_EQ(mvr_conv_param_create(&q), 0);
  EXPECT_EQ(mvr_conv_param_get(q, nullptr, nullptr, nullptr, nullptr, &g, &kind), 7);  // not initialised
  // The source comes first: this would copy the uninitialised q over p, and it is refused.
  EXPECT_EQ(mvr_conv_param_copy(q, p), 7);
  ASSERT_EQ(mvr_conv_param_init_flag(p, 0, 0, 1, 1, 1, 1, 1), 0);
  ASSERT_EQ(mvr_conv_param_copy(p, q), 0);
  // The copy is expected to leave conv_flag at 0 in q although p was set up through the flag form
  // with a final argument of 1.
  EXPECT_EQ(q->conv_flag, 0);
  EXPECT_EQ(q->stride_w, 1u);
  EXPECT_EQ(mvr_conv_param_destroy(q), 0);
  EXPECT_EQ(mvr_conv_param_destroy(p), 0);
  EXPECT_EQ(mvr_conv_param_destroy(nullptr), 7);
  EXPECT_EQ(mvr_conv_param_create(nullptr), 7);
}

TEST(MvrShapes, PoolingRulesAndCorrection) {
  mvr_pooling_param* p = nullptr;
  ASSERT_EQ(mvr_pooling_param_create(&p), 0);
  struct Row { size_t k, s, pad, w; uint8_t ceil; size_t expect; };
  const Row rows[] = {
      {2, 2, 1, 5, 1, 3},   // q = 2.5, ceil 3 + 1 = 4, corrected to 3 (3 * 2 >= 5 + 1)
      {2, 2, 1, 5, 0, 3},   // floor: 2 + 1, no correction
      {3, 2, 0, 112, 1, 56}, {3, 2, 0, 112, 0, 55}, {2, 2, 0, 7, 1, 4}, {7, 1, 0, 7, 0, 1},
  };
  for (const Row& r : rows) {
    // The arguments run method, kernel, pads, strides, then the ceil switch. For k 3, s 2, w 112
    // the quotient is 54.5, giving 56 with ceil and 55 without.
    ASSERT_EQ(mvr_pooling_param_init(p, 0, r.k, r.k, r.pad, r.pad, r.s, r.s, r.ceil), 0);
    const mvr_tensor_desc in = desc4(r.w, r.w, 3, 2);
    size_t nd = 0, dims[6] = {};
    ASSERT_EQ(mvr_pooling_output_shape(p, &in, &nd, dims), 0);
    EXPECT_EQ(dims_of(nd, dims), (V{r.expect, r.expect, 3, 2})) << r.k << "/" << r.s << "/" << r.pad << " " << r.w;
  }
  size_t nd = 0, dims[6] = {};
  const mvr_tensor_desc tiny = desc4(2, 2, 1, 1), three = desc_nd({4, 4, 2});
  ASSERT_EQ(mvr_pooling_param_init(p, 0, 5, 5, 0, 0, 1, 1, 0), 0);
  EXPECT_EQ(mvr_pooling_output_shape(p, &tiny, &nd, dims), 7);  // no window fits
  EXPECT_EQ(mvr_pooling_output_shape(p, &three, &nd, dims), 7);  // not 2 + 2 dims
  ASSERT_EQ(mvr_pooling_param_init(p, 0, 2, 2, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(mvr_pooling_output_shape(p, &tiny, &nd, dims), 7);  // zero stride
  EXPECT_EQ(mvr_pooling_output_shape(p, &tiny, nullptr, nullptr), 7);
  const mvr_tensor_desc o = desc4(1, 1, 1, 1);
  EXPECT_EQ(mvr_pooling_check(p, &tiny, &o), 7);
  ASSERT_EQ(mvr_pooling_param_init(p, 3, 2, 2, 0, 0, 1, 1, 0), 0);
  // The init call accepts method 3 and the check refuses it. A 2 x 2 window on a 2 x 2 input does
  // give the 1 x 1 output in o, so the method is the one thing wrong here.
  EXPECT_EQ(mvr_pooling_check(p, &tiny, &o), 7);  // unknown method
  const size_t k[2] = {3, 5}, pads[2] = {1, 2}, st[2] = {1, 2};
  // The count must match the two spatial dims; three is refused before the same arrays are
  // accepted with two. Index 0 is width and index 1 height.
  EXPECT_EQ(mvr_pooling_param_init_arrays(p, 1, 3, k, pads, st, 0), 7);
  ASSERT_EQ(mvr_pooling_param_init_arrays(p, 1, 2, k, pads, st, 0), 0);
  EXPECT_EQ(p->kernel_w, 3u);
  EXPECT_EQ(p->kernel_h, 5u);
  size_t kh = 0;
  EXPECT_EQ(mvr_pooling_param_get(p, nullptr, &kh, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(kh, 5u);
  EXPECT_EQ(mvr_pooling_param_destroy(p), 0);
  // Destroying null succeeds here, whereas the convolution counterpart returns 7.
  EXPECT_EQ(mvr_pooling_param_destroy(nullptr), 0);

  // Fixed output size: kernel and stride from the ratio, centred padding.
  mvr_pooling_specific_param* s = nullptr;
  ASSERT_EQ(mvr_pooling_specific_param_create(&s), 0);
  const size_t input[2] = {13, 10};
  // Kernels are the input over the output size, rounded up: 13 / 6 gives 3 and 10 / 6 gives 2. The
  // height pad is (12 - 10 + 1) >> 1 = 1.
  ASSERT_EQ(mvr_pooling_specific_param_init(s, input, 0, 6, 6), 0);
  EXPECT_EQ(s->kernel_w, 3u);
  EXPECT_EQ(s->kernel_h, 2u);
  EXPECT_EQ(s->pad_w, 3u);  // (18 - 13 + 1) >> 1
  EXPECT_EQ(s->pad_h, 1u);
  const mvr_tensor_desc in = desc4(13, 10, 4, 1);
  ASSERT_EQ(mvr_pooling_specific_output_shape(s, &in, &nd, dims), 0);
  EXPECT_EQ(dims_of(nd, dims), (V{6, 6, 4, 1}));
  const mvr_tensor_desc out = desc4(6, 6, 4, 1);
  // The shape query above accepts these same parameters, so a caller must run the check too; a
  // shape alone does not prove the setup usable.
  EXPECT_EQ(mvr_pooling_specific_check(s, &in, &out), 7);  // pad_w 3 is not below kernel_w 3
  EXPECT_EQ(mvr_pooling_specific_param_destroy(s), 0);
}

TEST(MvrShapes, ConcatSliceReshapePermute) {
  const mvr_tensor_desc a = desc4(4, 4, 3, 1), b = desc4(4, 4, 5, 1), c = desc4(4, 5, 5, 1);
  const mvr_tensor_desc* ab[2] = {&a, &b};
  const mvr_tensor_desc* ac[2] = {&a, &c};
  size_t nd = 0, dims[6] = {};
  // Concat counts its axis from the inner end, so 2 is the channels: 3 + 5 = 8. The slice calls
  // below count from the outer end and reach the channels with 1.
  ASSERT_EQ(mvr_concat_output_shape(2, 2, ab, &nd, dims), 0);
  EXPECT_EQ(dims_of(nd, dims), (V{4, 4, 8, 1}));
  // Heights 4 and 5 differ on an axis that is not being joined.
  EXPECT_EQ(mvr_concat_output_shape(2, 2, ac, &nd, dims), 9);
  const mvr_tensor_desc cat = desc4(4, 4, 8, 1), flat = desc_nd({128});
  EXPECT_EQ(mvr_concat_check(2, 2, ab, &cat), 0);
  EXPECT_EQ(mvr_concat_check(4, 2, ab, &cat), 7);
  // The flat output has the same 128 elements (4 * 4 * 8), but the number of dims must agree as
  // well.
  EXPECT_EQ(mvr_concat_check(2, 2, ab, &flat), 9);

  // Slice of extent 10 along outer-first axis 1 (the channels).
  const mvr_tensor_desc s = desc4(2, 2, 10, 1);
  size_t out[3][4];
  // Without points the axis is cut evenly, and 10 does not divide by 3. Zero pieces gets the same
  // status.
  EXPECT_EQ(mvr_slice_output_shape(1, 3, 0, nullptr, &s, &nd, out), 9);
  EXPECT_EQ(mvr_slice_output_shape(1, 0, 0, nullptr, &s, &nd, out), 9);
  const size_t points[2] = {2, 7};
  // Points are cut positions, not sizes: 2 and 7 split 0..10 into 2, 5 and 3. Each piece gets its
  // own row of out, with the other dims unchanged.
  ASSERT_EQ(mvr_slice_output_shape(1, 3, 2, points, &s, &nd, out), 0);
  EXPECT_EQ(out[0][2], 2u);
  EXPECT_EQ(out[1][2], 5u);
  EXPECT_EQ(out[2][2], 3u);
  EXPECT_EQ(out[2][0], 2u);
  // n pieces need n - 1 points, so two points do not fit two pieces.
  EXPECT_EQ(mvr_slice_output_shape(1, 2, 2, points, &s, &nd, out), 7);
  ASSERT_EQ(mvr_slice_output_shape(1, 2, 0, nullptr, &s, &nd, out), 0);
  EXPECT_EQ(out[1][2], 5u);

  // Reshape of (N 2, C 3, H 4, W 5), axis 1, all axes, shape [0, -1]: (2, 3, 20, 1).
  const mvr_tensor_desc r = desc4(5, 4, 3, 2);
  struct Row { int32_t axis, count; std::vector<int32_t> shape; mvr_status status; V outer_first; };
  // The input has 120 elements. A 0 keeps the input's extent, one -1 takes what is left (120 / 60
  // = 2), and missing outer-first dims are filled with 1. Axis -3 counts from the end to axis 1,
  // where a count of 2 merges C and H into 12. Two -1 entries are ambiguous and refused, as is -2.
  const Row rows[] = {
      {1, -1, {0, -1}, 0, {2, 3, 20, 1}},
      {0, -1, {-1, 60}, 0, {2, 60, 1, 1}},
      {0, -1, {2, -1, 5}, 0, {2, 12, 5, 1}},
      {-3, 2, {12}, 0, {2, 12, 5, 1}},
      {0, -1, {-1, -1}, 7, {}},
      {0, -1, {-2}, 7, {}},
  };
  for (const Row& row : rows) {
    const mvr_status st = mvr_reshape_output_shape(row.axis, row.count, row.shape.size(), row.shape.data(), &r, &nd, dims);
    EXPECT_EQ(st, row.status) << row.axis;
    if (st == 0) {
      // dims is innermost first, so it is read backwards to match the table.
      EXPECT_EQ((V{dims[3], dims[2], dims[1], dims[0]}), row.outer_first) << row.axis;
    }
  }

  const size_t order[4] = {2, 0, 1, 3};
  // Output axis i takes input axis order[i]: (5, 4, 3, 2) becomes (3, 5, 4, 2).
  ASSERT_EQ(mvr_permute_output_shape(4, order, &r, &nd, dims), 0);
  EXPECT_EQ(dims_of(nd, dims), (V{3, 5, 4, 2}));
  const mvr_tensor_desc pout = desc4(3, 5, 4, 2);
  EXPECT_EQ(mvr_permute_check(4, order, &r, &pout), 0);
  const size_t repeated[4] = {0, 0, 1, 3};
  EXPECT_EQ(mvr_permute_check(4, repeated, &r, &pout), 7);
  EXPECT_EQ(mvr_permute_output_shape(3, order, &r, &nd, dims), 7);
}

TEST(MvrShapes, CropInterpMatmulAndSmallFamilies) {
  mvr_crop_param* crop = nullptr;
  ASSERT_EQ(mvr_crop_param_create(&crop), 0);
  EXPECT_EQ(mvr_crop_param_init(crop, 1, 5, 3), 1);
  ASSERT_EQ(mvr_crop_param_init(crop, 0, 5, 3), 0);
  const mvr_tensor_desc in = desc4(6, 4, 2, 1);
  size_t nd = 0, dims[6] = {};
  ASSERT_EQ(mvr_crop_output_shape(crop, &in, &nd, dims), 0);
  EXPECT_EQ(dims_of(nd, dims), (V{5, 3, 2, 1}));
  mvr_crop_param* copy = nullptr;
  ASSERT_EQ(mvr_crop_param_create(&copy), 0);
  // As with convolution, the source is the first argument.
  ASSERT_EQ(mvr_crop_param_copy(crop, copy), 0);
  EXPECT_EQ(copy->crop_w, 5u);
  // Writing the field directly bypasses the init call, so the query itself has to notice that 7
  // exceeds the input width of 6.
  crop->crop_w = 7;
  EXPECT_EQ(mvr_crop_output_shape(crop, &in, &nd, dims), 7);
  crop->crop_type = 1;
  // The width is still too large, yet the status is 1 and not 7: the type is tested before the
  // size.
  EXPECT_EQ(mvr_crop_output_shape(crop, &in, &nd, dims), 1);
  int32_t type;
  size_t cw;
  // This getter refuses a null output, unlike the convolution and pooling getters, which skip it.
  EXPECT_EQ(mvr_crop_param_get(crop, &type, &cw, nullptr), 7);
  EXPECT_EQ(mvr_crop_param_init(copy, 1, 1, 1), 1);
  EXPECT_EQ(copy->crop_w, 5u);  // nothing stored
  mvr_crop_param_destroy(crop);
  mvr_crop_param_destroy(copy);

  mvr_interp_param* ip = nullptr;
  ASSERT_EQ(mvr_interp_param_create(&ip), 0);
  const mvr_tensor_desc five = desc4(5, 5, 3, 1);
  // Type 1 enlarges by a factor of 2, filling between neighbours: 5 + (5 - 1) * (2 - 1) = 9. Type
  // 2 below shrinks: (5 - 1) / 2 + 1 = 3.
  ASSERT_EQ(mvr_interp_param_init(ip, 1, 2, 0, 0, 0, 0, 0, 0), 0);
  ASSERT_EQ(mvr_interp_output_shape(ip, &five, &nd, dims), 0);
  EXPECT_EQ(dims_of(nd, dims), (V{9, 9, 3, 1}));
  ASSERT_EQ(mvr_interp_param_init(ip, 2, 0, 2, 0, 0, 0, 0, 0), 0);
  ASSERT_EQ(mvr_interp_output_shape(ip, &five, &nd, dims), 0);
  EXPECT_EQ(dims_of(nd, dims), (V{3, 3, 3, 1}));
  // Refused at init: type 2 with a zero factor, type 0 with one of its two sizes zero, an unknown
  // type 3, and a nonzero value in the first of the three trailing arguments.
  EXPECT_EQ(mvr_interp_param_init(ip, 2, 0, 0, 0, 0, 0, 0, 0), 7);
  EXPECT_EQ(mvr_interp_param_init(ip, 0, 0, 0, 4, 0, 0, 0, 0), 7);
  EXPECT_EQ(mvr_interp_param_init(ip, 3, 1, 1, 1, 1, 0, 0, 0), 7);
  EXPECT_EQ(mvr_interp_param_init(ip, 0, 0, 0, 4, 4, 1, 0, 0), 7);
  EXPECT_EQ(mvr_interp_param_destroy(ip), 0);

  // MatMul mode 1 of A (1, 4, 3, 1) and B (1, 5, 4, 1): (1, 5, 3, 1).
  const mvr_tensor_desc a = desc4(1, 4, 3, 1), b = desc4(1, 5, 4, 1), o = desc4(1, 5, 3, 1);
  // The shared extent 4 is dims[1] of A and dims[2] of B. The result keeps dims[1] of B (5) and
  // dims[2] of A (3).
  ASSERT_EQ(mvr_matmul_output_shape(1, &a, &b, &nd, dims), 0);
  EXPECT_EQ(dims_of(nd, dims), (V{1, 5, 3, 1}));
  EXPECT_EQ(mvr_matmul_check(1, &a, &b, &o), 0);
  EXPECT_EQ(mvr_matmul_check(2, &a, &b, &o), 7);
  EXPECT_EQ(mvr_matmul_output_shape(5, &a, &b, &nd, dims), 7);

  // Power and EXP on a 6 x 4 input: an equal output passes, 4 x 6 fails.
  mvr_power_param* pw = nullptr;
  mvr_exp_param* ex = nullptr;
  ASSERT_EQ(mvr_power_param_create(&pw), 0);
  ASSERT_EQ(mvr_exp_param_create(&ex), 0);
  const mvr_tensor_desc x = desc4(6, 4, 2, 1), same = desc4(6, 4, 2, 1), swapped = desc4(4, 6, 2, 1);
  // Power and EXP parameters pass the check straight after creation, without an init call.
  EXPECT_EQ(mvr_power_check(pw, &x, &same), 0);
  EXPECT_EQ(mvr_power_check(pw, &x, &swapped), 7);
  EXPECT_EQ(mvr_exp_check(ex, &x, &same), 0);
  EXPECT_EQ(mvr_exp_check(ex, &x, &swapped), 7);
  EXPECT_EQ(mvr_power_check(nullptr, &x, &same), 7);
  mvr_power_param_destroy(pw);
  mvr_exp_param_destroy(ex);

  const mvr_tensor_desc f16 = desc4(6, 4, 2, 1, MVR_FLOAT16), u8 = desc4(6, 4, 2, 1, MVR_UINT8);
  EXPECT_EQ(mvr_clip_check(&x, &same), 0);
  EXPECT_EQ(mvr_clip_check(&u8, &u8), 7);
  // A dims mismatch gives 9 here and a type mismatch gives 7. PReLU takes 8-bit data, which clip
  // refuses.
  EXPECT_EQ(mvr_prelu_check(&x, &x, &swapped), 9);
  EXPECT_EQ(mvr_prelu_check(&u8, &u8, &u8), 0);
  EXPECT_EQ(mvr_prelu_check(&x, &f16, &x), 7);
  EXPECT_EQ(mvr_abs_check(&x, &same), 0);
  EXPECT_EQ(mvr_abs_check(&x, &f16), 7);
  EXPECT_EQ(mvr_softmax_check(1, 0, &x, &same), 0);
  EXPECT_EQ(mvr_softmax_check(2, 0, &x, &same), 7);
  EXPECT_EQ(mvr_nn_upsample_output_shape(&x, 2, &nd, nullptr), 7);
  EXPECT_EQ(nd, 4u);
  ASSERT_EQ(mvr_nn_upsample_output_shape(&x, 2, &nd, dims), 0);
  EXPECT_EQ(dims_of(nd, dims), (V{12, 8, 2, 1}));
  ASSERT_EQ(mvr_exchange_output_shape(&x, &nd, dims), 0);
  // The innermost dim moves to the outermost place and the others shift down by one.
  EXPECT_EQ(dims_of(nd, dims), (V{4, 2, 1, 6}));
  // The axis counts from the inner end: 2 collapses the channels to 1, and 4 is out of range for
  // four dims.
  ASSERT_EQ(mvr_reduce_output_shape(2, &x, &nd, dims), 0);
  EXPECT_EQ(dims_of(nd, dims), (V{6, 4, 1, 1}));
  EXPECT_EQ(mvr_reduce_output_shape(4, &x, &nd, dims), 7);
  EXPECT_EQ(mvr_reduce_output_shape(1, &f16, &nd, dims), 7);

  const mvr_tensor_desc p = desc4(8, 3, 2, 2), q = desc4(8, 5, 3, 2), pq = desc4(8, 5, 2, 2);
  const mvr_tensor_desc* two[2] = {&p, &q};
  // dims[1] of p must equal dims[2] of q, here 3. Pairing p with itself below compares 3 with 2
  // and gives 9.
  ASSERT_EQ(mvr_bgemm_output_shape(2, two, &nd, dims), 0);
  EXPECT_EQ(dims_of(nd, dims), (V{8, 5, 2, 2}));
  EXPECT_EQ(mvr_bgemm_check(2, two, &pq), 0);
  EXPECT_EQ(mvr_bgemm_output_shape(1, two, &nd, dims), 7);
  const mvr_tensor_desc* mismatched[2] = {&p, &p};
  EXPECT_EQ(mvr_bgemm_output_shape(2, mismatched, &nd, dims), 9);
}

// What the checks accept and refuse, one rule a row: a kernel as large as the
// padded input (one output), the batch carried through, output channels
// that the groups divide (a grouped layer splits them evenly).
TEST(MvrShapes, ConvolutionAndDeconvolutionChecks) {
  mvr_conv_param* p = nullptr;
  ASSERT_EQ(mvr_conv_param_create(&p), 0);
  struct Row {
    const char* what;
    bool deconv;
    size_t pad, group;
    mvr_tensor_desc in, w, out;
    mvr_status status;
  };
  // Weights hold the input channels of one group: 16 / 2 = 8 for convolution, 8 / 2 = 4 for
  // deconvolution. Output channels are the total over all groups, so 4 passes with two groups and
  // 3 does not. In the third row only the width is too small, which is enough to refuse.
  // Deconvolution extents are (4 - 1) * 1 + 2 = 5.
  const Row rows[] = {
      {"kernel fills the input", false, 0, 1, desc4(3, 3, 8, 1), desc4(3, 3, 8, 4), desc4(1, 1, 4, 1), 0},
      {"kernel fills the padded input", false, 1, 1, desc4(1, 1, 8, 1), desc4(3, 3, 8, 4), desc4(1, 1, 4, 1), 0},
      {"kernel past the padded input", false, 0, 1, desc4(2, 3, 8, 1), desc4(3, 3, 8, 4), desc4(1, 1, 4, 1), 7},
      {"batch of two", false, 1, 1, desc4(8, 8, 8, 2), desc4(3, 3, 8, 4), desc4(8, 8, 4, 2), 0},
      {"batch lost", false, 1, 1, desc4(8, 8, 8, 2), desc4(3, 3, 8, 4), desc4(8, 8, 4, 1), 7},
      {"two groups of two", false, 1, 2, desc4(8, 8, 16, 1), desc4(3, 3, 8, 4), desc4(8, 8, 4, 1), 0},
      {"two groups, odd outputs", false, 1, 2, desc4(8, 8, 16, 1), desc4(3, 3, 8, 3), desc4(8, 8, 3, 1), 7},
      {"deconv two groups", true, 0, 2, desc4(4, 4, 8, 1), desc4(2, 2, 4, 4), desc4(5, 5, 4, 1), 0},
      {"deconv two groups, odd outputs", true, 0, 2, desc4(4, 4, 8, 1), desc4(2, 2, 3, 4), desc4(5, 5, 3, 1), 7},
  };
  for (const Row& r : rows) {
    ASSERT_EQ(mvr_conv_param_init(p, r.pad, r.pad, 1, 1, r.group, 1), 0);
    EXPECT_EQ(r.deconv ? mvr_deconv_check(p, &r.in, &r.w, &r.out) : mvr_conv_check(p, &r.in, &r.w, &r.out),
              r.status)
        << r.what;
  }
  EXPECT_EQ(mvr_conv_param_destroy(p), 0);
}
