// Tensor-shaping layer types: settings through both readers and the shapes
// or refusals they give, then each type run in a small net against a
// direct reference, the views that share memory and the in-place slice.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "layer_harness.h"
#include "mvr_kernels.h"
#include "mvrwrapper/layers/mirror.h"
#include "mvrwrapper/layers/reverse.h"
#include "net_test_util.h"

namespace hpc {
namespace mvrwrapper {
namespace {

using mvr_test::countOf;
using mvr_test::LayerSpec;
using mvr_test::Nchw;
using mvr_test::Reader;
using mvr_test::seeded;
using mvr_test::shapeLayer;
using mvr_test::TextNet;

struct ShapeRow {
  LayerSpec spec;
  std::vector<Nchw> tops;  // expected when status is 0
  int status;
};

void runShapeTable(const std::vector<ShapeRow>& rows) {
  for (const ShapeRow& row : rows)
    for (Reader reader : {Reader::Text, Reader::Message}) {
      SCOPED_TRACE(row.spec.type + " " + row.spec.text + " via " + mvr_test::readerName(reader));
      auto shaped = shapeLayer(row.spec, reader);
      ASSERT_NE(nullptr, shaped->param);
      EXPECT_EQ(row.status, shaped->status);
      if (row.status == 0) {
        EXPECT_EQ(row.tops, shaped->tops);
      }
    }
}

using Msg = caffe::LayerParameter;

TEST(ShapingShapes, ConcatSliceSplit) {
  runShapeTable({
      {{"Concat", "concat_param { axis: -3 }", [](Msg& m) { m.mutable_concat_param()->set_axis(-3); },
        {{1, 3, 4, 5}, {1, 5, 4, 5}}},
       {{1, 8, 4, 5}}, 0},
      // concat_dim wins over axis and is taken without adjustment.
      {{"Concat", "concat_param { concat_dim: 3 axis: 1 }",
        [](Msg& m) {
          m.mutable_concat_param()->set_concat_dim(3);
          m.mutable_concat_param()->set_axis(1);
        },
        {{1, 3, 4, 5}, {1, 3, 4, 2}}},
       {{1, 3, 4, 7}}, 0},
      // Axis 0 stacks the batches: no axis left out of range by the message
      // reader's wrap of negative axes.
      {{"Concat", "concat_param { axis: 0 }", [](Msg& m) { m.mutable_concat_param()->set_axis(0); },
        {{1, 3, 4, 5}, {2, 3, 4, 5}}},
       {{3, 3, 4, 5}}, 0},
      {{"Concat", "", nullptr, {{1, 3, 4, 5}, {1, 3, 4, 6}}}, {}, 9},
      {{"Concat", "concat_param { concat_dim: 7 }", [](Msg& m) { m.mutable_concat_param()->set_concat_dim(7); },
        {{1, 3, 4, 5}, {1, 3, 4, 5}}},
       {}, 7},
      {{"Slice", "slice_param { slice_dim: 1 slice_point: 2 slice_point: 7 }",
        [](Msg& m) {
          auto* p = m.mutable_slice_param();
          p->set_slice_dim(1);
          p->add_slice_point(2);
          p->add_slice_point(7);
        },
        {{2, 10, 3, 4}}, 3},
       {{2, 2, 3, 4}, {2, 5, 3, 4}, {2, 3, 3, 4}}, 0},
      {{"Slice", "slice_param { axis: 1 }", [](Msg& m) { m.mutable_slice_param()->set_axis(1); }, {{2, 10, 3, 4}}, 2},
       {{2, 5, 3, 4}, {2, 5, 3, 4}}, 0},
      {{"Slice", "slice_param { axis: 1 }", [](Msg& m) { m.mutable_slice_param()->set_axis(1); }, {{2, 10, 3, 4}}, 3},
       {}, 9},
      // Without axis and slice_dim the batch is sliced.
      {{"Slice", "", nullptr, {{4, 2, 3, 3}}, 2}, {{2, 2, 3, 3}, {2, 2, 3, 3}}, 0},
      {{"Slice", "slice_param { axis: 1 slice_point: 7 slice_point: 2 }",
        [](Msg& m) {
          m.mutable_slice_param()->set_axis(1);
          m.mutable_slice_param()->add_slice_point(7);
          m.mutable_slice_param()->add_slice_point(2);
        },
        {{2, 10, 3, 4}}, 3},
       {}, 7},
      // Every piece holds something: no point at 0, none repeated.
      {{"Slice", "slice_param { axis: 1 slice_point: 0 }",
        [](Msg& m) {
          m.mutable_slice_param()->set_axis(1);
          m.mutable_slice_param()->add_slice_point(0);
        },
        {{2, 10, 3, 4}}, 2},
       {}, 7},
      {{"Slice", "slice_param { axis: 1 slice_point: 3 slice_point: 3 }",
        [](Msg& m) {
          m.mutable_slice_param()->set_axis(1);
          m.mutable_slice_param()->add_slice_point(3);
          m.mutable_slice_param()->add_slice_point(3);
        },
        {{2, 10, 3, 4}}, 3},
       {}, 7},
      {{"Slice", "slice_param { axis: 1 slice_point: 10 }",
        [](Msg& m) {
          m.mutable_slice_param()->set_axis(1);
          m.mutable_slice_param()->add_slice_point(10);
        },
        {{2, 10, 3, 4}}, 2},
       {}, 7},
      {{"Slice", "slice_param { slice_dim: 4 }", [](Msg& m) { m.mutable_slice_param()->set_slice_dim(4); },
        {{2, 10, 3, 4}}, 2},
       {}, 7},
      {{"Split", "", nullptr, {{2, 3, 4, 5}}, 3}, {{2, 3, 4, 5}, {2, 3, 4, 5}, {2, 3, 4, 5}}, 0},
  });
}

// An axis out of range is logged as the description wrote it.
TEST(ShapingShapes, ConcatLogsTheAxisItIsGiven) {
  const struct {
    const char* text;
    std::function<void(Msg&)> message;
    const char* logged;
  } cases[] = {
      {"concat_param { axis: 4 }", [](Msg& m) { m.mutable_concat_param()->set_axis(4); }, "Invalid concat dim 4."},
      {"concat_param { axis: 5 }", [](Msg& m) { m.mutable_concat_param()->set_axis(5); }, "Invalid concat dim 5."},
      {"concat_param { axis: -6 }", [](Msg& m) { m.mutable_concat_param()->set_axis(-6); },
       "Invalid concat dim -6."},
      {"concat_param { concat_dim: 7 }", [](Msg& m) { m.mutable_concat_param()->set_concat_dim(7); },
       "Invalid concat dim 7."},
  };
  for (const auto& c : cases)
    for (Reader reader : {Reader::Text, Reader::Message}) {
      SCOPED_TRACE(std::string(c.text) + " via " + mvr_test::readerName(reader));
      testing::internal::CaptureStderr();
      EXPECT_EQ(7, shapeLayer({"Concat", c.text, c.message, {{1, 3, 4, 5}, {1, 3, 4, 5}}}, reader)->status);
      const std::string log = testing::internal::GetCapturedStderr();
      EXPECT_NE(std::string::npos, log.find(c.logged)) << log;
    }
}

TEST(ShapingShapes, FlattenReshapePermuteTranspose) {
  auto reshape = [](std::vector<int64_t> dims) {
    return [dims](Msg& m) {
      for (int64_t d : dims) m.mutable_reshape_param()->mutable_shape()->add_dim(d);
    };
  };
  auto reshapeAt = [](std::vector<int64_t> dims, int axis, bool numAxesGiven, int numAxes) {
    return [=](Msg& m) {
      auto* p = m.mutable_reshape_param();
      for (int64_t d : dims) p->mutable_shape()->add_dim(d);
      p->set_axis(axis);
      if (numAxesGiven) p->set_num_axes(numAxes);
    };
  };
  auto order = [](std::vector<uint32_t> values) {
    return [values](Msg& m) {
      for (uint32_t v : values) m.mutable_permute_param()->add_order(v);
    };
  };
  auto dims = [](std::vector<int32_t> values) {
    return [values](Msg& m) {
      for (int32_t v : values) m.mutable_transpose_param()->add_dim(v);
    };
  };
  runShapeTable({
      {{"Flatten", "", nullptr, {{2, 3, 4, 5}}}, {{2, 60, 1, 1}}, 0},
      {{"Flatten", "flatten_param { axis: 2 }", [](Msg& m) { m.mutable_flatten_param()->set_axis(2); },
        {{2, 3, 4, 5}}},
       {{2, 3, 20, 1}}, 0},
      {{"Flatten", "flatten_param { axis: 0 end_axis: -3 }",
        [](Msg& m) {
          m.mutable_flatten_param()->set_axis(0);
          m.mutable_flatten_param()->set_end_axis(-3);
        },
        {{2, 3, 4, 5}}},
       {{6, 4, 5, 1}}, 0},
      {{"Flatten", "flatten_param { axis: -3 }", [](Msg& m) { m.mutable_flatten_param()->set_axis(-3); },
        {{2, 3, 4, 5}}},
       {{2, 60, 1, 1}}, 0},
      {{"Flatten", "flatten_param { axis: 0 }", [](Msg& m) { m.mutable_flatten_param()->set_axis(0); },
        {{2, 3, 4, 5}}},
       {{120, 1, 1, 1}}, 0},
      {{"Flatten", "flatten_param { axis: 2 end_axis: 1 }",
        [](Msg& m) {
          m.mutable_flatten_param()->set_axis(2);
          m.mutable_flatten_param()->set_end_axis(1);
        },
        {{2, 3, 4, 5}}},
       {}, 7},
      {{"Flatten", "flatten_param { end_axis: -6 }", [](Msg& m) { m.mutable_flatten_param()->set_end_axis(-6); },
        {{2, 3, 4, 5}}},
       {}, 7},
      {{"Reshape", "reshape_param { shape { dim: 0 dim: -1 } }", reshape({0, -1}), {{2, 3, 4, 5}}},
       {{2, 60, 1, 1}}, 0},
      {{"Reshape", "reshape_param { shape { dim: 0 dim: 0 dim: -1 dim: 2 } }", reshape({0, 0, -1, 2}),
        {{2, 3, 4, 5}}},
       {{2, 3, 10, 2}}, 0},
      {{"Reshape", "reshape_param { shape { dim: -1 dim: -1 } }", reshape({-1, -1}), {{2, 3, 4, 5}}}, {}, 7},
      {{"Reshape", "reshape_param { shape { dim: 2 dim: 3 dim: 4 dim: 6 } }", reshape({2, 3, 4, 6}),
        {{2, 3, 4, 5}}},
       {}, 9},
      {{"Reshape", "reshape_param { shape { dim: 1 dim: 2 dim: 3 dim: 4 dim: 5 } }", reshape({1, 2, 3, 4, 5}),
        {{2, 3, 4, 5}}},
       {}, 9},
      // Five entries, the dims kept before and after the replaced one
      // included, even with the same count.
      {{"Reshape", "reshape_param { shape { dim: 5 dim: 1 } axis: 3 }", reshapeAt({5, 1}, 3, false, 0),
        {{2, 3, 4, 5}}},
       {}, 9},
      {{"Reshape", "reshape_param { shape { dim: 4294967298 } }", reshape({4294967298LL}), {{2, 3, 4, 5}}}, {}, 7},
      // The largest dim a shape holds.
      {{"Reshape", "reshape_param { shape { dim: 2147483647 } }", reshape({2147483647LL}), {{1, 2147483647, 1, 1}}},
       {{2147483647, 1, 1, 1}}, 0},
      // axis and num_axes pick the dims the shape replaces; a negative axis
      // counts from the innermost.
      {{"Reshape", "reshape_param { shape { dim: -1 } axis: -2 }", reshapeAt({-1}, -2, false, 0), {{2, 3, 4, 5}}},
       {{2, 3, 20, 1}}, 0},
      {{"Reshape", "reshape_param { shape { dim: 6 } axis: 0 num_axes: 2 }", reshapeAt({6}, 0, true, 2),
        {{2, 3, 4, 5}}},
       {{6, 4, 5, 1}}, 0},
      {{"Reshape", "reshape_param { shape { dim: 3 dim: 2 dim: -1 } axis: 1 num_axes: -1 }",
        reshapeAt({3, 2, -1}, 1, true, -1), {{2, 3, 4, 5}}},
       {{2, 3, 2, 10}}, 0},
      {{"Permute", "permute_param { order: 0 order: 2 order: 3 order: 1 }", order({0, 2, 3, 1}), {{2, 3, 4, 5}}},
       {{2, 4, 5, 3}}, 0},
      {{"Permute", "permute_param { order: 0 order: 1 order: 2 order: 3 order: 4 }", order({0, 1, 2, 3, 4}),
        {{2, 3, 4, 5}}},
       {}, 7},
      {{"Permute", "permute_param { order: 0 order: 1 order: 1 order: 3 }", order({0, 1, 1, 3}), {{2, 3, 4, 5}}},
       {}, 7},
      {{"Transpose", "transpose_param { dim: 0 dim: 2 dim: 3 dim: 1 }", dims({0, 2, 3, 1}), {{2, 3, 4, 5}}},
       {{2, 4, 5, 3}}, 0},
      {{"Transpose", "transpose_param { dim: 0 dim: 0 dim: 1 dim: 2 }", dims({0, 0, 1, 2}), {{2, 3, 4, 5}}}, {}, 7},
      {{"Transpose", "transpose_param { dim: 0 dim: 1 dim: 2 dim: 3 dim: 3 }", dims({0, 1, 2, 3, 3}),
        {{2, 3, 4, 5}}},
       {}, 7},
      {{"Transpose", "transpose_param { dim: 0 dim: 1 dim: 2 dim: 7 }", dims({0, 1, 2, 7}), {{2, 3, 4, 5}}}, {}, 7},
      // The kernel counts elements in 32 bits.
      {{"Transpose", "transpose_param { dim: 0 dim: 2 dim: 3 dim: 1 }", dims({0, 2, 3, 1}), {{1, 1u << 16, 1u << 16, 1}}},
       {}, 7},
  });
}

TEST(ShapingShapes, CropTileReverseMirrorShuffleExchange) {
  auto crop = [](uint32_t w, uint32_t h) {
    return [w, h](Msg& m) {
      m.mutable_crop_param()->set_crop_w(w);
      m.mutable_crop_param()->set_crop_h(h);
    };
  };
  auto tile = [](int axis, int tiles) {
    return [axis, tiles](Msg& m) {
      m.mutable_tile_param()->set_axis(axis);
      m.mutable_tile_param()->set_tiles(tiles);
    };
  };
  auto group = [](uint32_t g) { return [g](Msg& m) { m.mutable_channel_shuffle_param()->set_group(g); }; };
  runShapeTable({
      {{"Crop", "crop_param { crop_w: 4 crop_h: 2 }", crop(4, 2), {{1, 3, 6, 6}}}, {{1, 3, 2, 4}}, 0},
      {{"Crop", "crop_param { crop_w: 4 crop_h: 2 type: \"CENTER\" }",
        [crop](Msg& m) {
          crop(4, 2)(m);
          m.mutable_crop_param()->set_type(caffe::CropParameter::CENTER);
        },
        {{1, 3, 6, 6}}},
       {{1, 3, 2, 4}}, 0},
      // A size left out is 0 in both readers.
      {{"Crop", "crop_param { crop_h: 2 }", [](Msg& m) { m.mutable_crop_param()->set_crop_h(2); }, {{1, 3, 6, 6}}},
       {{1, 3, 2, 0}}, 0},
      {{"Crop", "crop_param { crop_w: 8 crop_h: 2 }", crop(8, 2), {{1, 3, 6, 6}}}, {}, 7},
      {{"Crop", "crop_param { crop_w: 4 crop_h: 2 type: \"CROP_TYPE_2\" }",
        [](Msg& m) {
          m.mutable_crop_param()->set_crop_w(4);
          m.mutable_crop_param()->set_type(caffe::CropParameter::CROP_TYPE_2);
        },
        {{1, 3, 6, 6}}},
       {}, 1},
      {{"Tile", "tile_param { axis: 1 tiles: 3 }", tile(1, 3), {{2, 3, 4, 5}}}, {{2, 9, 4, 5}}, 0},
      {{"Tile", "tile_param { axis: 1 tiles: 1 }", tile(1, 1), {{2, 3, 4, 5}}}, {{2, 3, 4, 5}}, 0},
      // One tile unless told otherwise.
      {{"Tile", "tile_param { axis: 1 }", [](Msg& m) { m.mutable_tile_param()->set_axis(1); }, {{2, 3, 4, 5}}},
       {{2, 3, 4, 5}}, 0},
      {{"Tile", "tile_param { axis: 1 tiles: 0 }", tile(1, 0), {{2, 3, 4, 5}}}, {}, 7},
      {{"Tile", "tile_param { axis: 1 tiles: -2 }", tile(1, -2), {{2, 3, 4, 5}}}, {}, 7},
      {{"Tile", "tile_param { axis: 5 tiles: 2 }", tile(5, 2), {{2, 3, 4, 5}}}, {}, 7},
      // The tiled element count no longer fits 64 bits.
      {{"Tile", "tile_param { axis: 1 tiles: 2147483647 }", tile(1, 2147483647), {{1, 1u << 20, 1u << 20, 1u << 3}}},
       {}, 7},
      {{"Reverse", "", nullptr, {{3, 2, 4, 5}}}, {{3, 2, 4, 5}}, 0},
      {{"Reverse", "", nullptr, {{6, 2, 1, 1}, {6, 2, 3, 4}}}, {{6, 2, 3, 4}}, 0},
      {{"Reverse", "", nullptr, {{3, 2, 4, 5}, {3, 2, 4, 5}, {3, 2, 4, 5}}}, {}, 7},
      {{"Mirror", "", nullptr, {{3, 2, 4, 5}}}, {{3, 2, 4, 5}}, 0},
      {{"ChannelShuffle", "channel_shuffle_param { group: 2 }", group(2), {{1, 6, 2, 2}}}, {{1, 6, 2, 2}}, 0},
      {{"ChannelShuffle", "channel_shuffle_param { group: 1 }", group(1), {{1, 6, 2, 2}}}, {{1, 6, 2, 2}}, 0},
      {{"ChannelShuffle", "channel_shuffle_param { group: 4 }", group(4), {{1, 6, 2, 2}}}, {}, 7},
      {{"ChannelShuffle", "channel_shuffle_param { group: 0 }", group(0), {{1, 6, 2, 2}}}, {}, 7},
      {{"Exchange", "", nullptr, {{1, 2, 3, 4}}}, {{4, 1, 2, 3}}, 0},
  });
}

TEST(ShapingShapes, InPlaceIsRefusedWhereTheTopWouldOverwriteItsSource) {
  for (const char* type :
       {"Permute", "Transpose", "Crop", "Tile", "Reverse", "Mirror", "ChannelShuffle", "Exchange", "Mean", "Variance"}) {
    LayerSpec spec{type, "", nullptr, {{1, 2, 3, 4}}};
    spec.inPlace = true;
    EXPECT_EQ(7, shapeLayer(spec, Reader::Text)->status) << type;
  }
  // A concatenation is larger than each bottom it reads.
  for (const Reader reader : {Reader::Text, Reader::Message}) {
    LayerSpec spec{"Concat", "", nullptr, {{1, 2, 3, 4}, {1, 2, 3, 4}}};
    spec.inPlace = true;
    EXPECT_EQ(7, shapeLayer(spec, reader)->status);
  }
  // Nor do the resampling types, whose tops differ in size from their bottoms.
  const LayerSpec resampling[] = {
      {"PoolingSpecific", "poolingspecific_param { spe_w: 2 spe_h: 2 }", nullptr, {{1, 2, 4, 4}}},
      {"NNUpsample", "", nullptr, {{1, 2, 4, 4}}},
      {"Pooling", "pooling_param { kernel_size: 2 stride: 2 }", nullptr, {{1, 2, 4, 4}}},
      {"Interp", "interp_param { zoom_factor: 2 }", nullptr, {{1, 2, 4, 4}}},
  };
  for (const LayerSpec& outOfPlace : resampling) {
    EXPECT_EQ(0, shapeLayer(outOfPlace, Reader::Text)->status) << outOfPlace.type;
    LayerSpec spec = outOfPlace;
    spec.inPlace = true;
    EXPECT_EQ(7, shapeLayer(spec, Reader::Text)->status) << spec.type;
  }
}

// Net runs ----------------------------------------------------------------

std::string inputs(const std::vector<std::pair<std::string, Nchw>>& list) {
  std::string s;
  for (const auto& in : list) s += mvr_test::inputText(in.first, in.second);
  return s;
}

// Element (n, c, h, w) of a planar tensor.
size_t at(const Nchw& d, size_t n, size_t c, size_t h, size_t w) { return ((n * d[1] + c) * d[2] + h) * d[3] + w; }

// The fuzzed net of a concatenation into its own bottom: refused when it
// loads, before any tensor is written (it overran the bottom's memory).
TEST(ShapingRuns, ConcatIntoABottomIsRefused) {
  for (const char* top : {"x", "z"}) {
    const std::string text = inputs({{"x", {1, 3, 4, 5}}, {"z", {1, 3, 4, 5}}}) +
                             R"(layer { name: "c" type: "Concat" bottom: "x" bottom: "z" top: ")" + top +
                             "\" }";
    hpc::mvrwrapper::NetModel model(mvr_test::modelOptions(hpc::mvrwrapper::X86_ARM, hpc::mvrwrapper::FLOAT32));
    EXPECT_FALSE(model.loadFromText(mvr_test::parseText(text)->node(), {})) << top;
  }
}

TEST(ShapingRuns, ConcatAndSliceMoveEveryValue) {
  const Nchw a{2, 3, 2, 5}, b{2, 4, 2, 5};
  TextNet net(inputs({{"a", a}, {"b", b}}) + R"(
layer { name: "cat" type: "Concat" bottom: "a" bottom: "b" top: "ab" }
layer { name: "cut" type: "Slice" bottom: "ab" top: "s0" top: "s1" top: "s2"
        slice_param { axis: 1 slice_point: 2 slice_point: 6 } }
)");
  ASSERT_TRUE(net.ok());
  const auto xa = seeded(countOf(a), 1), xb = seeded(countOf(b), 2);
  net.set("a", xa);
  net.set("b", xb);
  net.forward();
  const Nchw ab{2, 7, 2, 5};
  std::vector<float> expect(countOf(ab));
  for (size_t n = 0; n < 2; ++n)
    for (size_t c = 0; c < 7; ++c)
      for (size_t i = 0; i < 10; ++i)
        expect[at(ab, n, c, 0, 0) + i] = c < 3 ? xa[at(a, n, c, 0, 0) + i] : xb[at(b, n, c - 3, 0, 0) + i];
  EXPECT_EQ(expect, net.get("ab"));
  const size_t begin[3] = {0, 2, 6}, end[3] = {2, 6, 7};
  for (int s = 0; s < 3; ++s) {
    std::vector<float> part;
    for (size_t n = 0; n < 2; ++n)
      for (size_t c = begin[s]; c < end[s]; ++c)
        for (size_t i = 0; i < 10; ++i) part.push_back(expect[at(ab, n, c, 0, 0) + i]);
    EXPECT_EQ(part, net.get("s" + std::to_string(s))) << s;
  }
}

TEST(ShapingRuns, InPlaceSliceReadsTheWholeBottom) {
  const Nchw d{2, 6, 1, 3};
  TextNet net(inputs({{"x", d}}) + R"(
layer { name: "pre" type: "Mirror" bottom: "x" top: "y" }
layer { name: "cut" type: "Slice" bottom: "y" top: "y" top: "z" slice_param { axis: 1 slice_point: 2 } }
)");
  ASSERT_TRUE(net.ok());
  std::vector<float> x(countOf(d));
  for (size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>(i);
  net.set("x", x);
  net.forward();
  // Mirror reverses rows of 3; the slice then keeps channels 0..1 of each
  // image in y and 2..5 in z, although writing y overwrote the bottom: the
  // second image's part of y lands on the first image's channels 2..3.
  std::vector<float> mirrored(x.size());
  for (size_t r = 0; r < 12; ++r)
    for (size_t j = 0; j < 3; ++j) mirrored[r * 3 + j] = x[r * 3 + 2 - j];
  std::vector<float> y, z;
  for (size_t n = 0; n < 2; ++n) {
    y.insert(y.end(), mirrored.begin() + 18 * n, mirrored.begin() + 18 * n + 6);
    z.insert(z.end(), mirrored.begin() + 18 * n + 6, mirrored.begin() + 18 * n + 18);
  }
  EXPECT_EQ(y, net.get("y"));
  EXPECT_EQ(z, net.get("z"));
}

// Written in place of a net input, a slice would shape the input to its top:
// the caller could set only that much of it, and every preparation would
// slice it again. The load refuses it, whichever top it is; a net input
// written in place by a layer of the same size still runs.
TEST(ShapingRuns, InPlaceSliceOfANetInputIsRefused) {
  for (const char* tops : {"top: \"x\" top: \"z\"", "top: \"z\" top: \"x\""}) {
    SCOPED_TRACE(tops);
    auto parsed = mvr_test::parseText(inputs({{"x", Nchw{1, 6, 1, 3}}}) +
                                      "layer { name: \"cut\" type: \"Slice\" bottom: \"x\" " + tops +
                                      " slice_param { axis: 1 slice_point: 2 } }\n");
    NetModel model(mvr_test::modelOptions(X86_ARM));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(model.loadFromText(parsed->node(), {}));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, log.find("The input x holds 18 values, but a layer written in place of it shapes it to"))
        << log;
  }
  TextNet relu(inputs({{"x", Nchw{1, 6, 1, 3}}}) + "layer { name: \"r\" type: \"ReLU\" bottom: \"x\" top: \"x\" }\n");
  EXPECT_TRUE(relu.ok());
}

// A pooling in place of the index top of the pooling before it shapes that
// tensor from 60 index values to 20, while the first pooling still writes
// 60 there: the fuzzed net ran past the end of the tensor's memory. It runs
// as the same two poolings do with the second index apart.
TEST(ShapingRuns, InPlacePoolingKeepsTheMemoryOfTheIndexBefore) {
  const Nchw d{5, 2, 5, 6};
  const std::string first = inputs({{"a", d}}) + R"(
layer { name: "l" type: "Pooling" bottom: "a" top: "t" top: "i" pooling_param { kernel_size: 2 stride: 3 pad: 1 } }
)";
  TextNet inPlace(first + R"(
layer { name: "u" type: "Pooling" bottom: "t" bottom: "i" top: "v" top: "i" pooling_param { kernel_size: 2 stride: 3 pad: 1 } }
)");
  TextNet apart(first + R"(
layer { name: "u" type: "Pooling" bottom: "t" top: "v" top: "j" pooling_param { kernel_size: 2 stride: 3 pad: 1 } }
)");
  ASSERT_TRUE(inPlace.ok());
  ASSERT_TRUE(apart.ok());
  const std::vector<float> x = seeded(countOf(d), 3);
  for (TextNet* net : {&inPlace, &apart}) {
    net->set("a", x);
    net->forward();
  }
  EXPECT_EQ(apart.get("t"), inPlace.get("t"));
  EXPECT_EQ(apart.get("v"), inPlace.get("v"));
  EXPECT_EQ(apart.get("v").size(), 20u);
}

TEST(ShapingRuns, ViewsShareTheBottomsBytes) {
  const Nchw d{2, 3, 4, 5};
  TextNet net(inputs({{"x", d}}) + R"(
layer { name: "pre" type: "Mirror" bottom: "x" top: "y" }
layer { name: "split" type: "Split" bottom: "y" top: "s0" top: "s1" }
layer { name: "flat" type: "Flatten" bottom: "y" top: "f" }
layer { name: "shape" type: "Reshape" bottom: "y" top: "r" reshape_param { shape { dim: 0 dim: -1 dim: 2 } } }
layer { name: "drop" type: "Dropout" bottom: "y" top: "d" }
)");
  ASSERT_TRUE(net.ok());
  const void* bytes = net.tensor("y")->getDataPtr();
  for (const char* view : {"s0", "s1", "f", "r"}) EXPECT_EQ(bytes, net.tensor(view)->getDataPtr()) << view;
  EXPECT_EQ(0u, net.tensor("f")->getFlags() & MT_OwnsMemory);
  EXPECT_EQ(60u, net.tensor("f")->dim(2));
  EXPECT_EQ(30u, net.tensor("r")->dim(2));
  const auto x = seeded(countOf(d), 3);
  net.set("x", x);
  net.forward();
  const auto y = net.get("y");
  for (const char* view : {"s0", "s1", "f", "r"}) EXPECT_EQ(y, net.get(view)) << view;
}

TEST(ShapingRuns, ReshapeIntoACallersBufferCopiesEveryRun) {
  const Nchw d{1, 2, 3, 4};
  TextNet net(inputs({{"x", d}}) + R"(
layer { name: "pre" type: "Mirror" bottom: "x" top: "y" }
layer { name: "shape" type: "Reshape" bottom: "y" top: "r" reshape_param { shape { dim: 4 dim: 6 } } }
)");
  ASSERT_TRUE(net.ok());
  std::vector<float> caller(24, -1.0f);
  net.tensor("r")->setRawPtr(caller.data());
  for (unsigned seed : {4u, 5u}) {
    net.set("x", seeded(24, seed));
    net.forward();
    EXPECT_EQ(net.get("y"), caller);
  }
}

TEST(ShapingRuns, PermuteTransposeAndExchangeAgainstIndexing) {
  const Nchw d{2, 3, 4, 5};
  TextNet net(inputs({{"x", d}}) + R"(
layer { name: "p" type: "Permute" bottom: "x" top: "p" permute_param { order: 0 order: 2 order: 3 order: 1 } }
layer { name: "t" type: "Transpose" bottom: "x" top: "t" transpose_param { dim: 0 dim: 2 dim: 3 dim: 1 } }
layer { name: "e" type: "Exchange" bottom: "x" top: "e" }
)");
  ASSERT_TRUE(net.ok());
  const auto x = seeded(countOf(d), 6);
  net.set("x", x);
  net.forward();
  const Nchw nhwc{2, 4, 5, 3};
  std::vector<float> expect(x.size());
  for (size_t n = 0; n < 2; ++n)
    for (size_t c = 0; c < 3; ++c)
      for (size_t h = 0; h < 4; ++h)
        for (size_t w = 0; w < 5; ++w) expect[at(nhwc, n, h, w, c)] = x[at(d, n, c, h, w)];
  EXPECT_EQ(expect, net.get("p"));
  EXPECT_EQ(expect, net.get("t"));
  // Exchange: rows of W values written transposed, W outermost.
  const size_t rows = 2 * 3 * 4;
  for (size_t i = 0; i < rows; ++i)
    for (size_t j = 0; j < 5; ++j) expect[j * rows + i] = x[i * 5 + j];
  EXPECT_EQ(expect, net.get("e"));
}

TEST(ShapingRuns, CropTileReverseMirrorShuffle) {
  const Nchw d{3, 6, 4, 5};
  TextNet net(inputs({{"x", d}}) + R"(
layer { name: "c" type: "Crop" bottom: "x" top: "c" crop_param { crop_w: 2 crop_h: 3 } }
layer { name: "tl" type: "Tile" bottom: "x" top: "tl" tile_param { axis: 2 tiles: 2 } }
layer { name: "r" type: "Reverse" bottom: "x" top: "r" }
layer { name: "m" type: "Mirror" bottom: "x" top: "m" }
layer { name: "s" type: "ChannelShuffle" bottom: "x" top: "s" channel_shuffle_param { group: 2 } }
)");
  ASSERT_TRUE(net.ok());
  const auto x = seeded(countOf(d), 7);
  net.set("x", x);
  net.forward();
  std::vector<float> crop, tile, rev, mir, shuf(x.size());
  for (size_t n = 0; n < 3; ++n)
    for (size_t c = 0; c < 6; ++c) {
      for (size_t h = 0; h < 3; ++h)
        for (size_t w = 0; w < 2; ++w) crop.push_back(x[at(d, n, c, (4 - 3) / 2 + h, (5 - 2) / 2 + w)]);
      for (size_t h = 0; h < 4; ++h)
        for (size_t w = 0; w < 5; ++w) {
          rev.push_back(x[at(d, 2 - n, c, h, w)]);
          mir.push_back(x[at(d, n, c, h, 4 - w)]);
          shuf[at(d, n, (c % 3) * 2 + c / 3, h, w)] = x[at(d, n, c, h, w)];
        }
      for (size_t t = 0; t < 2; ++t)
        for (size_t h = 0; h < 4; ++h)
          for (size_t w = 0; w < 5; ++w) tile.push_back(x[at(d, n, c, h, w)]);
    }
  EXPECT_EQ(crop, net.get("c"));
  EXPECT_EQ(rev, net.get("r"));
  EXPECT_EQ(mir, net.get("m"));
  EXPECT_EQ(shuf, net.get("s"));
  // Every batch item is tiled.
  EXPECT_EQ(tile, net.get("tl"));
}

TEST(ShapingRuns, ChannelShuffleOrderAndSequenceReverse) {
  TextNet net(inputs({{"x", {1, 6, 1, 1}}, {"ind", {4, 1, 1, 1}}, {"seq", {4, 1, 1, 2}}}) + R"(
layer { name: "s" type: "ChannelShuffle" bottom: "x" top: "s" channel_shuffle_param { group: 2 } }
layer { name: "r" type: "Reverse" bottom: "ind" bottom: "seq" top: "r" }
)");
  ASSERT_TRUE(net.ok());
  net.set("x", {0, 1, 2, 3, 4, 5});
  // One sequence of 3 steps, then one of 1.
  net.set("ind", {-3, 1, 1, -1});
  net.set("seq", {1, 2, 3, 4, 5, 6, 7, 8});
  net.forward();
  EXPECT_EQ((std::vector<float>{0, 3, 1, 4, 2, 5}), net.get("s"));
  EXPECT_EQ((std::vector<float>{5, 6, 3, 4, 1, 2, 7, 8}), net.get("r"));
}

// Mirror, Transpose and ChannelShuffle move whole elements of any size.
TEST(ShapingRuns, HalfAndByteElementsStayInsideTheirTensors) {
  for (int type : {FLOAT16, UINT8}) {
    SCOPED_TRACE(type);
    TextNet net(inputs({{"x", {1, 4, 1, 3}}}) + R"(
layer { name: "m" type: "Mirror" bottom: "x" top: "m" }
layer { name: "t" type: "Transpose" bottom: "x" top: "t" transpose_param { dim: 0 dim: 2 dim: 3 dim: 1 } }
layer { name: "s" type: "ChannelShuffle" bottom: "x" top: "s" channel_shuffle_param { group: 2 } }
)",
                {}, type);
    ASSERT_TRUE(net.ok());
    const size_t size = mvr_data_type_size(static_cast<uint32_t>(type));
    std::vector<unsigned char> x(12 * size);
    for (size_t i = 0; i < x.size(); ++i) x[i] = static_cast<unsigned char>(i + 1);
    std::memcpy(net.tensor("x")->getDataPtr(), x.data(), x.size());
    net.forward();
    auto bytes = [&](const char* name) {
      const auto* p = static_cast<const unsigned char*>(net.tensor(name)->getDataPtr());
      return std::vector<unsigned char>(p, p + 12 * size);
    };
    auto element = [&](size_t i) { return std::vector<unsigned char>(x.begin() + i * size, x.begin() + (i + 1) * size); };
    std::vector<unsigned char> mirror, transpose, shuffle;
    for (size_t c = 0; c < 4; ++c)
      for (size_t w = 0; w < 3; ++w) {
        auto e = element(c * 3 + 2 - w);
        mirror.insert(mirror.end(), e.begin(), e.end());
      }
    for (size_t w = 0; w < 3; ++w)
      for (size_t c = 0; c < 4; ++c) {
        auto e = element(c * 3 + w);
        transpose.insert(transpose.end(), e.begin(), e.end());
      }
    for (size_t c : {0, 2, 1, 3})
      for (size_t w = 0; w < 3; ++w) {
        auto e = element(c * 3 + w);
        shuffle.insert(shuffle.end(), e.begin(), e.end());
      }
    EXPECT_EQ(mirror, bytes("m"));
    EXPECT_EQ(transpose, bytes("t"));
    EXPECT_EQ(shuffle, bytes("s"));
    if (type == FLOAT16) {
      EXPECT_NE(nullptr, dynamic_cast<MirrorExecutorX86_ARM<uint16_t>*>(net.net.impl()->subnets[0]->executors[0]));
    }
  }
}

TEST(ShapingRuns, FloatOnlyKernelsRefuseOtherTypes) {
  struct Row {
    const char* layer;
    int type;
    bool atPrepare;  // else at the first run
    int status;
  };
  const Row rows[] = {
      {R"(layer { name: "p" type: "Permute" bottom: "x" top: "y" permute_param { order: 0 order: 1 order: 3 order: 2 } })",
       FLOAT16, true, 1},
      {R"(layer { name: "c" type: "Crop" bottom: "x" top: "y" crop_param { crop_w: 1 crop_h: 1 } })", FLOAT16, true, 1},
      {R"(layer { name: "e" type: "Exchange" bottom: "x" top: "y" })", FLOAT16, true, 1},
      {R"(layer { name: "t" type: "Tile" bottom: "x" top: "y" tile_param { tiles: 2 } })", FLOAT16, false, 1},
      {R"(layer { name: "c" type: "Concat" bottom: "x" bottom: "x" top: "y" })", FLOAT16, false, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.layer);
    auto model = mvr_test::loadText(inputs({{"x", {1, 2, 3, 4}}}) + row.layer, {}, X86_ARM, row.type);
    ASSERT_NE(nullptr, model);
    Net net;
    ASSERT_TRUE(net.init(*model));
    if (row.atPrepare) {
      EXPECT_FALSE(net.prepare());
      continue;
    }
    ASSERT_TRUE(net.prepare());
    try {
      net.forward();
      ADD_FAILURE() << "ran";
    } catch (const check_error& e) {
      EXPECT_EQ(row.status, e.status());
    }
  }
}

// Layers over an input with no values (a batch or a width of 0) run and give no
// values: nothing is read or written through the input's null pointer.
TEST(ShapingRuns, EmptyInputsGiveEmptyOutputs) {
  const std::string layers[] = {
      R"(layer { name: "t" type: "Tile" bottom: "x" top: "y" tile_param { axis: 1 tiles: 2 } })",
      R"(layer { name: "p" type: "Permute" bottom: "x" top: "y" permute_param { order: 1 order: 0 order: 2 order: 3 } })",
      R"(layer { name: "f" type: "Flatten" bottom: "x" top: "y" })",
      R"(layer { name: "r" type: "Reverse" bottom: "x" top: "y" reverse_param { axis: 2 } })",
      R"(layer { name: "m" type: "Mirror" bottom: "x" top: "y" })",
      R"(layer { name: "c" type: "Concat" bottom: "x" bottom: "x" top: "y" concat_param { axis: 1 } })",
  };
  for (const Nchw& shape : {Nchw{0, 3, 4, 5}, Nchw{1, 3, 4, 0}})
    for (const std::string& layer : layers) {
      SCOPED_TRACE(layer + " over width " + std::to_string(shape[3]));
      TextNet net(mvr_test::inputText("x", shape) + layer + "\n");
      ASSERT_TRUE(net.ok());
      net.forward();
      EXPECT_TRUE(net.get("y").empty());
    }
}

}  // namespace
}  // namespace mvrwrapper
}  // namespace hpc
