// Statuses and sizes of the four entry points: refusals, invalid layers,
// ids naming no algorithm, converted sizes and workspace rounding.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "conv2d_test_util.h"
#include "mvr_conv2d_internal.h"
#include "mvr_gemm.h"

using conv_test::Descs;
using conv_test::Layer;

namespace {

const Layer kPlain{1, 6, 9, 10, 8, 3, 3, 1, 1, 1, 1, 1, 1, 2};

mvr_status check(const Descs& d, int id, int T = 1, int64_t* bytes = nullptr) {
  int64_t ws = -7;
  const int32_t a = id;
  const mvr_status s = mvr_conv2d_check_algorithm(conv_test::context(T), &d.input, &d.weights,
                                                  &d.output, &d.param, &a, &ws);
  if (bytes != nullptr) *bytes = ws;
  if (s != MVR_SUCCESS) {
    EXPECT_EQ(ws, -7) << "a refused check wrote its result";
  }
  return s;
}

TEST(ConvCheck, NullPointersAreInvalid) {
  const Descs d = conv_test::make_descs(kPlain);
  const mvr_kernel_context* ctx = conv_test::context(1);
  const int32_t id = 2;
  int64_t ws = 0;
  EXPECT_EQ(
      mvr_conv2d_check_algorithm(nullptr, &d.input, &d.weights, &d.output, &d.param, &id, &ws), 7);
  EXPECT_EQ(mvr_conv2d_check_algorithm(ctx, nullptr, &d.weights, &d.output, &d.param, &id, &ws), 7);
  EXPECT_EQ(mvr_conv2d_check_algorithm(ctx, &d.input, nullptr, &d.output, &d.param, &id, &ws), 7);
  EXPECT_EQ(mvr_conv2d_check_algorithm(ctx, &d.input, &d.weights, nullptr, &d.param, &id, &ws), 7);
  EXPECT_EQ(mvr_conv2d_check_algorithm(ctx, &d.input, &d.weights, &d.output, nullptr, &id, &ws), 7);
  EXPECT_EQ(
      mvr_conv2d_check_algorithm(ctx, &d.input, &d.weights, &d.output, &d.param, nullptr, &ws), 7);
  EXPECT_EQ(
      mvr_conv2d_check_algorithm(ctx, &d.input, &d.weights, &d.output, &d.param, &id, nullptr), 7);
}

TEST(ConvCheck, AlgorithmsAndTypes) {
  Descs d = conv_test::make_descs(kPlain);
  EXPECT_EQ(check(d, 2), 0);
  EXPECT_EQ(check(d, 4), 0);
  EXPECT_EQ(check(d, 6), 0);
  EXPECT_EQ(check(d, 7), 0);
  EXPECT_EQ(check(d, 8), 0);
  EXPECT_EQ(check(d, 3), 0);
  // Ids naming no algorithm.
  for (const int id : {-1, 0, 1, 5, 9}) EXPECT_EQ(check(d, id), 1) << id;
  for (mvr_tensor_desc* t : {&d.input, &d.weights, &d.output}) {
    Descs f = d;
    mvr_tensor_desc* ft = t == &d.input ? &f.input : t == &d.weights ? &f.weights : &f.output;
    ft->data_type = 91;
    EXPECT_EQ(check(f, 2), 1);
  }
  // Dilation: only the unfolding and the packed product take it.
  Layer dil = kPlain;
  dil.D_h = dil.D_w = 2;
  const Descs dd = conv_test::make_descs(dil);
  EXPECT_EQ(check(dd, 2), 0);
  EXPECT_EQ(check(dd, 4), 0);
  for (const int id : {3, 6, 7, 8}) EXPECT_EQ(check(dd, id), 1) << id;
}

// Layers that are not a valid convolution: each would divide by zero,
// overrun a buffer or send conversion and forward to different variants.
TEST(ConvCheck, InvalidLayersAreRefused) {
  const std::vector<std::pair<const char*, std::function<void(Descs&)>>> cases = {
      {"group 0", [](Descs& d) { d.param.group = 0; }},
      {"stride 0", [](Descs& d) { d.param.stride_h = 0; }},
      {"dilation 0", [](Descs& d) { d.param.dilation_w = 0; }},
      {"negative pad", [](Descs& d) { d.param.pad_w = size_t(-1); }},
      {"input channels", [](Descs& d) { d.input.dims[2] = 7; }},
      {"output channels vs groups",
       [](Descs& d) {
         d.weights.dims[3] = 9;
         d.weights.count = 3 * 3 * 3 * 9;
         d.output.dims[2] = 9;
       }},
      {"output height", [](Descs& d) { d.output.dims[1] = 10; }},
      {"output width", [](Descs& d) { d.output.dims[0] = 9; }},
      {"output channels", [](Descs& d) { d.output.dims[2] = 16; }},
      {"output batch", [](Descs& d) { d.output.dims[3] = 2; }},
      {"kernel beyond input",
       [](Descs& d) {
         d.weights.dims[1] = 12;
         d.weights.count = 3 * 12 * 3 * 8;
       }},
      // The same at stride 2 with the one-row output a truncating division
      // would give for a padded input one row short of the kernel.
      {"kernel one row past the padded input",
       [](Descs& d) {
         d.weights.dims[1] = 12;
         d.weights.count = 3 * 12 * 3 * 8;
         d.param.stride_h = 2;
         d.output.dims[1] = 1;
       }},
      // A pad of -1 with the output it would give: 10 - 2 - 3 + 1 columns.
      {"negative pad, output sized for it",
       [](Descs& d) {
         d.param.pad_w = size_t(-1);
         d.output.dims[0] = 6;
       }},
      {"kind", [](Descs& d) { d.param.conv_kind = 2; }},
      {"dilated kind", [](Descs& d) { d.param.dilation_h = 2; }},
      {"spatial rank", [](Descs& d) { d.param.num_spatial_dims = 3; }},
      {"weight count", [](Descs& d) { d.weights.count += 1; }},
  };
  for (const auto& c : cases) {
    Descs d = conv_test::make_descs(kPlain);
    c.second(d);
    for (const int id : {2, 4}) EXPECT_EQ(check(d, id), 7) << c.first << " id " << id;
  }
  // A padded extent past 2^30 is refused though the output is one column
  // (or row) of fewer than 2^30 pixels: 2^29 padding rows, then columns, on
  // each side of a 1 x 3 input.
  const Layer tall{1, 1, 1, 3, 1, 3, 3, 1, 1, 1 << 29, 0, 1, 1, 1};
  const Layer wide{1, 1, 3, 1, 1, 3, 3, 1, 1, 0, 1 << 29, 1, 1, 1};
  for (const Layer& l : {tall, wide})
    for (const int id : {2, 4}) EXPECT_EQ(check(conv_test::make_descs(l), id), 7) << l.name() << " id " << id;
}

TEST(ConvCheck, WorkspaceIsRoundedAndSixtyFourBit) {
  int64_t ws = 0;
  // A 1x1 stride-1 unpadded layer on one thread needs exactly the GEMM's
  // workspace (no column matrix), rounded up to 64.
  const Layer one{1, 12, 5, 7, 10, 1, 1, 1, 1, 0, 0, 1, 1, 1};
  ASSERT_EQ(check(conv_test::make_descs(one), 2, 1, &ws), 0);
  const int64_t gemm = mvr_sgemm_nn_workspace_size(1, 10, 35, 12, 12, 35, 35);
  EXPECT_EQ(ws, (gemm + 63) / 64 * 64);
  // Dilation changes no size of the unfolding.
  Layer a{1, 3, 20, 20, 4, 3, 3, 1, 1, 1, 1, 1, 1, 1}, b = a;
  b.D_h = b.D_w = 2;
  b.P_h = b.P_w = 2;
  int64_t wa = 0, wb = 0;
  ASSERT_EQ(check(conv_test::make_descs(a), 2, 2, &wa), 0);
  ASSERT_EQ(check(conv_test::make_descs(b), 2, 2, &wb), 0);
  EXPECT_EQ(wa, wb);
  // A 64-channel 3x3 layer at 1920x1080: the column matrix alone is 4.8 GB,
  // beyond the supported range; the packed product needs far less.
  const Layer hd{1, 64, 1080, 1920, 64, 3, 3, 1, 1, 1, 1, 1, 1, 1};
  const Descs d = conv_test::make_descs(hd);
  EXPECT_EQ(check(d, 2), 1);
  ASSERT_EQ(check(d, 4, 1, &ws), 0);
  EXPECT_EQ(ws % 64, 0);
  EXPECT_LT(ws, int64_t{1} << 31);
}

mvr_status size_of(const Descs& d, int id, int64_t* bytes) {
  *bytes = -1;
  return mvr_conv2d_converted_weight_size(nullptr, &d.param, &d.weights, id, bytes);
}

TEST(ConvConvertedSize, PerIdSizesTimesGroups) {
  // Per group: C_in 3, C_out 4 (ceil 1 block of 4 for both).
  const Descs d = conv_test::make_descs(kPlain);
  struct Row {
    int id;
    int64_t bytes;
  };
  const Row rows[] = {
      {2, 0},        {3, 2 * 16 * 9 * 3 * 1},
      {6, 2 * 1024}, {7, 2 * 2304},
      {8, 2 * 4096}, {4, 2 * mvr_conv2d_gemm_weight_size(3, 3, 3, 1, 1, 1, 1, 0, 4)}};
  for (const Row& r : rows) {
    int64_t bytes;
    EXPECT_EQ(size_of(d, r.id, &bytes), 0) << r.id;
    EXPECT_EQ(bytes, r.bytes) << r.id;
  }
  Layer five = kPlain;
  five.K_h = five.K_w = 5;
  int64_t bytes;
  ASSERT_EQ(size_of(conv_test::make_descs(five), 7, &bytes), 0);
  EXPECT_EQ(bytes, 2 * 4096);
  // Depthwise: 144 bytes per block of four channels, not per group.
  const Layer dw{1, 32, 8, 8, 32, 3, 3, 1, 1, 1, 1, 1, 1, 32};
  ASSERT_EQ(size_of(conv_test::make_descs(dw), 3, &bytes), 0);
  EXPECT_EQ(bytes, 144 * 8);
}

TEST(ConvConvertedSize, Refusals) {
  Layer dil = kPlain;
  dil.D_h = 2;
  const Descs dd = conv_test::make_descs(dil);
  int64_t bytes;
  for (const int id : {3, 6, 7, 8}) {
    EXPECT_EQ(size_of(dd, id, &bytes), 7) << id;
    EXPECT_EQ(bytes, 0);
  }
  EXPECT_EQ(size_of(dd, 4, &bytes), 0);
  Descs d = conv_test::make_descs(kPlain);
  EXPECT_EQ(size_of(d, 5, &bytes), 7);
  EXPECT_EQ(bytes, 0);
  d.weights.data_type = 91;
  EXPECT_EQ(size_of(d, 4, &bytes), 7);
  d = conv_test::make_descs(kPlain);
  d.param.group = 0;
  EXPECT_EQ(size_of(d, 4, &bytes), 7);
  EXPECT_EQ(bytes, 0);
  // Output channels that do not split into the groups: the weights alone
  // show it, there is no output to catch it.
  d = conv_test::make_descs(kPlain);
  d.weights.dims[3] = 9;
  d.weights.count = 3 * 3 * 3 * 9;
  for (const int id : {2, 3, 4, 6}) {
    EXPECT_EQ(size_of(d, id, &bytes), 7) << id;
    EXPECT_EQ(bytes, 0);
  }
  d = conv_test::make_descs(kPlain);
  EXPECT_EQ(mvr_conv2d_converted_weight_size(nullptr, &d.param, &d.weights, 4, nullptr), 7);
}

// Weights converted on one thread serve a forward on four exactly where a
// four-thread conversion lays them out the same: the packed product's small
// and wide 1x1 layers (bytes of both conversions compared), the ids that
// convert without a thread count, the tile ids only at their own count.
TEST(ConvConvertedSize, WeightsServeThreadsWhereTheLayoutsAgree) {
  const Layer narrow{1, 16, 12, 12, 16, 1, 1, 1, 1, 0, 0, 1, 1, 1};
  const Layer wide{1, 128, 6, 6, 128, 1, 1, 1, 1, 0, 0, 1, 1, 1};
  struct Row {
    Layer layer;
    int id;
    int32_t serves;
  };
  const Row rows[] = {{narrow, 4, 1}, {wide, 4, 0}, {kPlain, 4, 1}, {kPlain, 2, 1},
                      {kPlain, 3, 1}, {kPlain, 6, 0}, {kPlain, 7, 0}, {kPlain, 8, 0}};
  for (const Row& r : rows) {
    const Descs d = conv_test::make_descs(r.layer);
    EXPECT_EQ(r.serves, mvr_conv2d_weights_serve_threads(&d.param, &d.weights, r.id, 1, 4))
        << r.layer.name() << " id " << r.id;
    EXPECT_EQ(1, mvr_conv2d_weights_serve_threads(&d.param, &d.weights, r.id, 4, 4)) << r.id;
    EXPECT_EQ(1, mvr_conv2d_weights_serve_threads(&d.param, &d.weights, r.id, 0, 1)) << r.id;
    if (r.id != 4) continue;
    int64_t bytes = 0;
    ASSERT_EQ(size_of(d, 4, &bytes), 0);
    const std::vector<float> w = conv_test::random_floats(r.layer.weight_size(), 3);
    std::vector<float> converted[2];
    for (int i = 0; i < 2; ++i) {
      converted[i].assign(size_t(bytes) / 4, 0.0f);
      ASSERT_EQ(0, mvr_conv2d_convert_weights(conv_test::context(i == 0 ? 1 : 4), &d.param,
                                              &d.weights, 4, w.data(), nullptr, converted[i].data()));
    }
    EXPECT_EQ(r.serves == 1, converted[0] == converted[1]) << r.layer.name();
  }
  const Descs d = conv_test::make_descs(kPlain);
  EXPECT_EQ(0, mvr_conv2d_weights_serve_threads(nullptr, &d.weights, 4, 1, 1));
  EXPECT_EQ(0, mvr_conv2d_weights_serve_threads(&d.param, nullptr, 4, 1, 1));
  EXPECT_EQ(0, mvr_conv2d_weights_serve_threads(&d.param, &d.weights, 5, 1, 1));
}

TEST(ConvConvert, StatusesAndNothingWrittenOnRefusal) {
  const mvr_kernel_context* ctx = conv_test::context(1);
  Descs d = conv_test::make_descs(kPlain);
  const auto w = conv_test::random_floats(kPlain.weight_size(), 1);
  std::vector<float> out(4096, 5.0f), scratch(4096);
  auto convert = [&](const Descs& x, int id) {
    return mvr_conv2d_convert_weights(ctx, &x.param, &x.weights, id, w.data(), scratch.data(),
                                      out.data());
  };
  EXPECT_EQ(convert(d, 2), 0);
  EXPECT_EQ(convert(d, 5), 7);
  Layer dil = kPlain;
  dil.D_w = 2;
  for (const int id : {3, 6, 7, 8}) EXPECT_EQ(convert(conv_test::make_descs(dil), id), 7) << id;
  Descs bad = d;
  bad.weights.data_type = 91;
  EXPECT_EQ(convert(bad, 4), 7);
  bad = d;
  bad.param.group = 0;
  EXPECT_EQ(convert(bad, 4), 7);
  EXPECT_EQ(mvr_conv2d_convert_weights(ctx, nullptr, &d.weights, 4, w.data(), scratch.data(), out.data()), 7);
  EXPECT_EQ(mvr_conv2d_convert_weights(ctx, &d.param, nullptr, 4, w.data(), scratch.data(), out.data()), 7);
  // The tile ids convert through a scratch area, and only the kernels they have.
  for (const int id : {6, 7, 8}) {
    EXPECT_EQ(mvr_conv2d_convert_weights(ctx, &d.param, &d.weights, id, w.data(), nullptr, out.data()), 7) << id;
  }
  Layer five = kPlain;
  five.K_h = five.K_w = 5;
  EXPECT_EQ(convert(conv_test::make_descs(five), 6), 2);
  for (float v : out) ASSERT_EQ(v, 5.0f);
  EXPECT_EQ(convert(d, 4), 0);
  EXPECT_EQ(convert(d, 6), 0);
  EXPECT_EQ(convert(d, 7), 0);
  EXPECT_EQ(convert(d, 8), 0);
  EXPECT_EQ(convert(d, 3), 0);
}

TEST(ConvForwardStatus, RefusalsLeaveTheOutputAlone) {
  const Layer l = kPlain;
  Descs d = conv_test::make_descs(l);
  const mvr_kernel_context* ctx = conv_test::context(1);
  const auto in = conv_test::random_floats(l.input_size(), 1);
  const auto w = conv_test::random_floats(l.weight_size(), 2);
  const std::vector<float> bias(size_t(l.C_out), 0.5f);
  std::vector<float> ws(1 << 16), conv(1 << 14);
  std::vector<float> out(l.output_size(), 9.0f);
  auto forward = [&](const Descs& x, int id, const float* input, const float* b, void* work) {
    return mvr_conv2d_forward(ctx, &x.input, input, &x.weights, w.data(), nullptr, b, &x.param, id,
                              work, conv.data(), &x.output, out.data());
  };
  EXPECT_EQ(forward(d, 5, in.data(), bias.data(), ws.data()), 7);
  EXPECT_EQ(forward(d, 0, in.data(), bias.data(), ws.data()), 7);
  EXPECT_EQ(forward(d, 2, nullptr, bias.data(), ws.data()), 7);
  EXPECT_EQ(forward(d, 4, in.data(), nullptr, ws.data()), 7);
  EXPECT_EQ(forward(d, 4, in.data(), bias.data(), nullptr), 7);
  Layer five = l;
  five.K_h = five.K_w = 5;
  const Descs d5 = conv_test::make_descs(five);
  EXPECT_EQ(forward(d5, 6, in.data(), bias.data(), ws.data()), 1);  // id 6 has no 5x5
  EXPECT_EQ(forward(d5, 8, in.data(), bias.data(), ws.data()), 1);
  Layer seven = l;
  seven.K_h = seven.K_w = 7;
  EXPECT_EQ(forward(conv_test::make_descs(seven), 3, in.data(), bias.data(), ws.data()), 1);
  Descs bad = d;
  bad.param.stride_w = 0;
  EXPECT_EQ(forward(bad, 4, in.data(), bias.data(), ws.data()), 7);
  bad = d;
  bad.output.dims[1] += 1;
  EXPECT_EQ(forward(bad, 2, in.data(), bias.data(), ws.data()), 7);
  bad = d;
  bad.input.data_type = 91;
  EXPECT_EQ(forward(bad, 2, in.data(), bias.data(), ws.data()), 2);
  bad = d;
  bad.weights.data_type = 91;
  EXPECT_EQ(forward(bad, 2, in.data(), bias.data(), ws.data()), 1);
  for (float v : out) ASSERT_EQ(v, 9.0f);
  // A context claiming two threads without its pools: nothing to run on.
  const mvr_kernel_context bare{2, nullptr, nullptr};
  for (const int id : {2, 4}) {
    EXPECT_EQ(mvr_conv2d_forward(&bare, &d.input, in.data(), &d.weights, w.data(), nullptr,
                                 bias.data(), &d.param, id, ws.data(), conv.data(), &d.output,
                                 out.data()),
              7)
        << id;
  }
  for (float v : out) ASSERT_EQ(v, 9.0f);
  // The tile ids run on both pools: a context without its dynamic pool
  // is refused, not run.
  const mvr_kernel_context* two = conv_test::context(2);
  const mvr_kernel_context half{2, two->static_pool, nullptr};
  for (const int id : {4, 6, 7, 8}) {
    EXPECT_EQ(mvr_conv2d_forward(&half, &d.input, in.data(), &d.weights, w.data(), nullptr,
                                 bias.data(), &d.param, id, ws.data(), conv.data(), &d.output,
                                 out.data()),
              7)
        << id;
  }
  for (float v : out) ASSERT_EQ(v, 9.0f);
}

// An empty batch is a valid layer: checked like any other, and its forward
// reads and writes nothing, so it needs no buffers.
TEST(ConvForwardStatus, EmptyBatchRunsNothing) {
  Layer l = kPlain;
  l.N = 0;
  const Descs d = conv_test::make_descs(l);
  const mvr_kernel_context* ctx = conv_test::context(1);
  for (const int id : {2, 3, 4, 6, 7, 8}) {
    EXPECT_EQ(check(d, id), 0) << id;
    EXPECT_EQ(mvr_conv2d_forward(ctx, &d.input, nullptr, &d.weights, nullptr, nullptr, nullptr,
                                 &d.param, id, nullptr, nullptr, &d.output, nullptr),
              0)
        << id;
  }
}

}  // namespace
