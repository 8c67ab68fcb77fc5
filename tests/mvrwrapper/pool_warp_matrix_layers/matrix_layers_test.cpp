// Reduction, matrix and other layers: settings, shapes and refusals, runs
// against the kernels or worked values.
#include <gtest/gtest.h>

#include <cstring>

#include "caffe/proto/caffe.pb.h"
#include "layer_cases.h"
#include "mvr_op3_fc.h"
#include "mvrwrapper/x86_arm/layers/argmax_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/bgemm_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/ctc_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/heatmap2coord_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/matmul_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/parameter_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/reduce_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/reflectionpad_x86_arm.h"

namespace hpc {
namespace mvrwrapper {
namespace {

using mvr_test::Dims;

// Each row is loaded as a net of one layer and compared by status, and by the dims of top "t"
// where the status is 0. No row is prepared for running, so a setting accepted here may still be
// refused later, as ReduceIsRefusedWhenPrepared shows.
TEST(MatrixLayers, ShapesAndRefusalsFromText) {
  // Width 5, height 4, 6 channels, batch 2: all different, so that working on the wrong axis shows
  // in the result. Settings count axes from the batch, dims from the width: axis 1 is d2, where
  // top_k 3 turns 6 into 3, and axis -1 is d0, where it turns 5 into 3.
  const Dims x = {5, 4, 6, 2};
  // For BGemm, d1 of the first bottom must equal d2 of the second: 64 with 64 gives {1, 32, 10,
  // 2}, 64 with 63 is status 9. ReflectionPad adds its pad on both sides, 10 + 2 * 2 = 14. A pad
  // of 8 is refused on height 8, which has only 7 rows to mirror once the edge row is left out.
  mvr_test::expectShapes({
      {R"(type: "ArgMax" bottom: "a" top: "t")", {{"a", x}}, 0, {1, 1, 1, 2}},
      {R"(type: "ArgMax" bottom: "a" top: "t" argmax_param { out_max_val: true })", {{"a", x}}, 0, {1, 1, 2, 2}},
      {R"(type: "ArgMax" bottom: "a" top: "t" argmax_param { axis: 1 top_k: 3 })", {{"a", x}}, 0, {5, 4, 3, 2}},
      {R"(type: "ArgMax" bottom: "a" top: "t" argmax_param { axis: -1 top_k: 3 })", {{"a", x}}, 0, {3, 4, 6, 2}},
      {R"(type: "ArgMax" bottom: "a" top: "t" argmax_param { axis: 4 })", {{"a", x}}, 7, {}},
      {R"(type: "Reduce" bottom: "a" top: "t" reduce_param { axis: 1 })", {{"a", x}}, 0, {5, 4, 1, 2}},
      {R"(type: "Reduce" bottom: "a" top: "t" reduce_param { axis: -1 })", {{"a", x}}, 7, {}},
      {R"(type: "Reduce" bottom: "a" top: "t" reduce_param { axis: 1 mode: 1 })", {{"a", x}}, 7, {}},
      {R"(type: "GetSum" bottom: "a" top: "t")", {{"a", x}}, 0, {1, 1, 1, 2}},
      {R"(type: "HeatMap2Coord" bottom: "a" top: "t")", {{"a", {64, 64, 17, 1}}}, 0, {1, 1, 51, 1}},
      {R"(type: "BGemm" bottom: "a" bottom: "b" top: "t")", {{"a", {1, 64, 10, 2}}, {"b", {1, 32, 64, 2}}}, 0,
       {1, 32, 10, 2}},
      {R"(type: "BGemm" bottom: "a" bottom: "b" top: "t")", {{"a", {1, 64, 10, 2}}, {"b", {1, 32, 63, 2}}}, 9, {}},
      {R"(type: "CTC" bottom: "a" top: "t" top: "u" top: "v")", {{"a", {1, 5, 3, 4}}}, 0, {3, 4}},
      {R"(type: "CTC" bottom: "i" bottom: "a" top: "t" top: "u" top: "v")",
       {{"i", {1, 1, 3, 4}}, {"a", {1, 5, 3, 4}}}, 0, {3, 4}},
      // Three bottoms, or a fourth top: refused (the fuzzed net's three
      // bottoms left the layer's own indicators without memory).
      {R"(type: "CTC" bottom: "i" bottom: "a" bottom: "a" top: "t")",
       {{"i", {1, 1, 3, 4}}, {"a", {1, 5, 3, 4}}}, 7, {}},
      {R"(type: "CTC" bottom: "a" top: "t" top: "u" top: "v" top: "w")", {{"a", {1, 5, 3, 4}}}, 7, {}},
      {R"(type: "ReflectionPad" bottom: "a" top: "t" pad_param { pad: 2 })", {{"a", {10, 8, 3, 1}}}, 0,
       {14, 12, 3, 1}},
      {R"(type: "ReflectionPad" bottom: "a" top: "t" pad_param { pad_w: 1 })", {{"a", {10, 8, 3, 1}}}, 0,
       {12, 8, 3, 1}},
      {R"(type: "ReflectionPad" bottom: "a" top: "t" pad_param { pad_w: 1 pad_h: 2 pad: 3 })",
       {{"a", {10, 8, 3, 1}}}, 0, {12, 12, 3, 1}},
      {R"(type: "ReflectionPad" bottom: "a" top: "t" pad_param { pad: 8 })", {{"a", {10, 8, 3, 1}}}, 7, {}},
      {R"(type: "ReflectionPad" bottom: "a" top: "t" pad_param { pad: -1 })", {{"a", {10, 8, 3, 1}}}, 7, {}},
      {R"(type: "Parameter" top: "t" parameter_param { channel: 3 height: 2 width: 5 })", {}, 0, {5, 2, 3, 1}},
      {R"(type: "Parameter" top: "t" parameter_param { m: 4 n: 6 batch: 2 })", {}, 0, {1, 6, 4, 2}},
      {R"(type: "Parameter" top: "t" parameter_param { channel: 3 height: 2 })", {}, 7, {}},
      {R"(type: "Parameter" top: "t" parameter_param { m: 4 n: 6 channel: 3 height: 2 width: 5 })", {}, 7, {}},
      {R"(type: "Parameter" top: "t" parameter_param { m: 4 n: 0 })", {}, 7, {}},
  });
  // A product of one bottom: the layer shapes it when prepared, and refuses it.
  const auto single = mvr_test::loadNet(
      mvr_test::declareInputs({"a"}) + R"(layer { name: "l" type: "MatMul" bottom: "a" top: "t" })",
      {{"a", {1, 5, 7, 1}}});
  ASSERT_EQ(0, single.status);
  EXPECT_EQ(7, mvr_test::prepareStatus(*single.model));
  const auto parameter = mvr_test::loadNet(R"(layer { name: "l" type: "Parameter" top: "t"
      parameter_param { channel: 3 height: 2 width: 5 } })",
                                           {});
  // The value is the element count, 3 * 2 * 5 = 30, and not the 120 bytes those floats take. No
  // weights are bound here, because the weight map is empty.
  EXPECT_EQ(30u, parameter.layer()->weightByteSize());
}

// Loads layers from messages and from text and looks at the stored settings or the inferred top.
// Several messages are changed and loaded again, so a field set earlier in a block is still set
// for the later loads.
TEST(MatrixLayers, SettingsFromBothReaders) {
  // ArgMax: a message without axis has no axis but axis 0; text has 3.
  caffe::LayerParameter am;
  am.set_name("l");
  am.set_type("ArgMax");
  am.add_bottom("a");
  am.add_top("t");
  // Creates the settings message with no field set, which is how a missing axis is told from axis
  // 0.
  am.mutable_argmax_param();
  auto loaded = mvr_test::loadMessage(am, {{"a", {5, 4, 6, 2}}});
  ASSERT_EQ(0, loaded.status);
  const auto* amp = static_cast<ArgMaxParameterX86_ARM*>(loaded.layer());
  EXPECT_FALSE(amp->has_axis);
  EXPECT_EQ(0, amp->axis);
  EXPECT_EQ(1u, amp->top_k);
  am.mutable_argmax_param()->set_axis(-2);
  loaded = mvr_test::loadMessage(am, {{"a", {5, 4, 6, 2}}});
  // Axis -2 is the height, d1, so 4 collapses to 1 while the other three extents stay.
  EXPECT_EQ((Dims{5, 1, 6, 2}), loaded.topDims("t"));

  // Parameter: a message without batch gives one image.
  caffe::LayerParameter pp;
  pp.set_name("l");
  pp.set_type("Parameter");
  pp.add_top("t");
  pp.mutable_parameter_param()->set_m(4);
  pp.mutable_parameter_param()->set_n(6);
  loaded = mvr_test::loadMessage(pp, {});
  ASSERT_EQ(0, loaded.status);
  // m lands in d2 and n in d1, the same places as in the text form.
  EXPECT_EQ((Dims{1, 6, 4, 1}), loaded.topDims("t"));

  // Reduce: the message's axis default 1 collapses C.
  caffe::LayerParameter rm;
  rm.set_name("l");
  rm.set_type("Reduce");
  rm.add_bottom("a");
  rm.add_top("t");
  rm.mutable_reduce_param();
  loaded = mvr_test::loadMessage(rm, {{"a", {5, 4, 6, 2}}});
  ASSERT_EQ(0, loaded.status);
  // The axis is stored as a descriptor index: axis 1 counted from the batch is 3 - 1 = 2 counted
  // from the width.
  EXPECT_EQ(2, static_cast<ReduceParameterX86_ARM*>(loaded.layer())->dim);

  // CTC: text type names (a misspelt one is 2), message enum, thresholds.
  for (const auto& c : std::vector<std::pair<const char*, int>>{
           {"", 0}, {"type: \"best_path_thres\"", 1}, {"type: \"best_pth\"", 2}}) {
    auto ctc = mvr_test::loadNet(mvr_test::declareInputs({"a"}) +
                                     "layer { name: \"l\" type: \"CTC\" bottom: \"a\" top: \"t\" ctc_param { " +
                                     c.first + " } }",
                                 {{"a", {1, 5, 3, 4}}});
    // A misspelt type name does not fail the load; it only shows in the stored type. The threshold
    // is the default 0.7, as none of the three texts sets it.
    ASSERT_EQ(0, ctc.status);
    EXPECT_EQ(c.second, static_cast<CTCParameterX86_ARM*>(ctc.layer())->type) << c.first;
    EXPECT_FLOAT_EQ(0.7f, static_cast<CTCParameterX86_ARM*>(ctc.layer())->threshold);
  }
  caffe::LayerParameter cm;
  cm.set_name("l");
  cm.set_type("CTC");
  cm.add_bottom("a");
  cm.add_top("t");
  // 0.25 is exact in binary, so it can be compared with EXPECT_EQ below, unlike the 0.7 above.
  cm.mutable_ctc_param()->set_threshold(0.25f);
  for (const auto type : {caffe::CTCParameter::best_path, caffe::CTCParameter::best_path_thres,
                          caffe::CTCParameter::segmented_decode}) {
    cm.mutable_ctc_param()->set_type(type);
    loaded = mvr_test::loadMessage(cm, {{"a", {1, 5, 3, 4}}});
    ASSERT_EQ(0, loaded.status);
    // The message's enum number is stored unchanged, so renumbering the enum would change which
    // type a loaded layer gets.
    EXPECT_EQ(static_cast<int>(type), static_cast<CTCParameterX86_ARM*>(loaded.layer())->type);
    EXPECT_EQ(0.25f, static_cast<CTCParameterX86_ARM*>(loaded.layer())->threshold);
  }

  // HeatMap2Coord: the coordinate frame and the repositioning.
  caffe::LayerParameter hm;
  hm.set_name("l");
  hm.set_type("HeatMap2Coord");
  hm.add_bottom("a");
  hm.add_top("t");
  // Width and height differ so that a swap of the two would be noticed.
  hm.mutable_heatmap_param()->set_coord_w(256);
  hm.mutable_heatmap_param()->set_coord_h(128);
  for (const bool reposition : {false, true}) {
    hm.mutable_heatmap_param()->set_coord_reposition(reposition);
    loaded = mvr_test::loadMessage(hm, {{"a", {64, 64, 17, 1}}});
    ASSERT_EQ(0, loaded.status);
    const auto* hp = dynamic_cast<const HeatMap2CoordParameterBase*>(loaded.layer());
    ASSERT_NE(nullptr, hp);
    EXPECT_EQ(128, hp->settings.coord_h);
    EXPECT_EQ(256, hp->settings.coord_w);
    EXPECT_EQ(reposition ? 1 : 0, hp->settings.coord_reposition);
  }

  // MatMul mode and ReflectionPad pads from the message.
  caffe::LayerParameter pm;
  pm.set_name("l");
  pm.set_type("ReflectionPad");
  pm.add_bottom("a");
  pm.add_top("t");
  pm.mutable_pad_param()->set_pad_w(2);
  pm.mutable_pad_param()->set_pad(1);
  loaded = mvr_test::loadMessage(pm, {{"a", {10, 8, 3, 1}}});
  // With pad_w given but pad_h missing, pad applies to both directions: 10 + 2 * 1 = 12 and 8 + 2
  // * 1 = 10. The pad_w of 2 has no effect yet.
  EXPECT_EQ((Dims{12, 10, 3, 1}), loaded.topDims("t"));
  pm.mutable_pad_param()->set_pad_h(3);  // both pads given: pad is not read
  loaded = mvr_test::loadMessage(pm, {{"a", {10, 8, 3, 1}}});
  // Now each direction has its own pad: 10 + 2 * 2 = 14 and 8 + 2 * 3 = 14.
  EXPECT_EQ((Dims{14, 14, 3, 1}), loaded.topDims("t"));
  caffe::LayerParameter mm;
  mm.set_name("l");
  mm.set_type("MatMul");
  mm.add_bottom("a");
  mm.add_bottom("b");
  mm.add_top("t");
  loaded = mvr_test::loadMessage(mm, {{"a", {1, 5, 7, 1}}, {"b", {1, 6, 5, 1}}});
  ASSERT_EQ(0, loaded.status);
  // Without matmul_param the mode is 1, which pairs d1 of "a" with d2 of "b", here 5 with 5.
  EXPECT_EQ(1, static_cast<MatMulParameterX86_ARM*>(loaded.layer())->mode);
  mm.mutable_matmul_param()->set_mode(caffe::MatMulParameter::NT);
  // NT pairs d1 of both bottoms, 64 with 64, and lets a batch of 1 in "b" go with a batch of 4 in
  // "a".
  loaded = mvr_test::loadMessage(mm, {{"a", {1, 64, 10, 4}}, {"b", {1, 64, 20, 1}}});
  ASSERT_EQ(0, loaded.status);
  EXPECT_EQ(2, static_cast<MatMulParameterX86_ARM*>(loaded.layer())->mode);
}

TEST(MatrixLayers, ArgMaxWorkedValuesAndRefusals) {
  struct Case {
    const char* settings;
    Dims in;
    std::vector<float> x, expected;
  };
  // Without an axis, positions count through one whole image and start again for the next: 3, 7,
  // 5, 1 gives 1, 2 and then 0, -1, 4, 2 gives 2, 3. With out_max_val the values follow the
  // positions, 1, 2, 7, 5. With an axis, out_max_val gives the values alone: the first pixel has
  // 1, 5, 8 over its channels, so the result is 8 instead of channel 2.
  const Case cases[] = {
      {"", {4, 1, 1, 1}, {3, 7, 5, 1}, {1}},
      {"out_max_val: true top_k: 2", {4, 1, 1, 1}, {3, 7, 5, 1}, {1, 2, 7, 5}},
      {"top_k: 2", {2, 1, 2, 2}, {3, 7, 5, 1, 0, -1, 4, 2}, {1, 2, 2, 3}},
      // Per pixel, the channel of the largest value.
      {"axis: 1", {2, 1, 3, 1}, {1, 9, 5, 2, 8, 4}, {2, 0}},
      {"axis: 1 out_max_val: true", {2, 1, 3, 1}, {1, 9, 5, 2, 8, 4}, {8, 9}},
      {"axis: 3 top_k: 2", {3, 1, 1, 2}, {1, 9, 5, 2, 8, 4}, {1, 2, 1, 2}},
  };
  for (const Case& c : cases) {
    mvr_test::LayerRun r = mvr_test::runLayer(
        std::string("type: \"ArgMax\" bottom: \"a\" top: \"t\" argmax_param { ") + c.settings + " }", {{"a", c.in}},
        1);
    ASSERT_TRUE(r.ok) << c.settings;
    // Replaces the seeded values that runLayer put in, so the seed has no influence on the result.
    mvr_test::setInput(*r.net, "a", c.x);
    ASSERT_EQ(0, mvr_test::forwardStatus(*r.net));
    EXPECT_EQ(c.expected, mvr_test::readTensor(*r.net, "t")) << c.settings;
  }
  mvr_test::LayerRun ws = mvr_test::runLayer(R"(type: "ArgMax" bottom: "a" top: "t" argmax_param { axis: 1 })",
                                             {{"a", {3, 2, 5, 1}}}, 1);
  ASSERT_TRUE(ws.ok);
  // The workspace is 8 bytes for each of the 5 ranked channels, 40 in all; the 3 x 2 pixels do not
  // enter into it.
  EXPECT_EQ(5u * 8, mvr_test::layerOf(*ws.net)->workspaceSize);

  // top_k of 0 or beyond the ranked extent of C x H x W (which would run
  // past the workspace), and half-precision bottoms (no executor).
  struct Refusal {
    const char* settings;
    int type, status;
  };
  // One image holds 3 * 4 * 5 = 60 values, so top_k 60 is the last one accepted and 61 the first
  // refused. Along axis 1 there are 5 channels, so 6 is already too many.
  for (const Refusal& c : {Refusal{"top_k: 0", FLOAT32, 7}, Refusal{"top_k: 60", FLOAT32, 0},
                           Refusal{"top_k: 61", FLOAT32, 7},
                           Refusal{"axis: 1 top_k: 6", FLOAT32, 7}, Refusal{"", FLOAT16, 1}}) {
    auto loaded = mvr_test::loadNet(
        mvr_test::declareInputs({"a"}) +
            "layer { name: \"l\" type: \"ArgMax\" bottom: \"a\" top: \"t\" argmax_param { " + c.settings + " } }",
        {{"a", {3, 4, 5, 2}}}, {}, c.type);
    // Loading accepts every one of these settings; the refusal comes only from the prepare step.
    ASSERT_EQ(0, loaded.status) << c.settings;
    EXPECT_EQ(c.status, mvr_test::prepareStatus(*loaded.model)) << c.settings;
  }
}

// Shape inference accepts Reduce over axis 1, as the shape table shows, but preparing it ends with
// status 2. A net with this layer therefore loads and gives its top dims, yet does not get as far
// as a forward.
TEST(MatrixLayers, ReduceIsRefusedWhenPrepared) {
  auto loaded = mvr_test::loadNet(
      mvr_test::declareInputs({"a"}) + R"(layer { name: "l" type: "Reduce" bottom: "a" top: "t" reduce_param { axis: 1 } })",
      {{"a", {5, 4, 6, 2}}});
  ASSERT_EQ(0, loaded.status);
  EXPECT_EQ(2, mvr_test::prepareStatus(*loaded.model));
}

TEST(MatrixLayers, GetSumAndHeatMap2CoordWorkedValues) {
  mvr_test::LayerRun sum = mvr_test::runLayer(R"(type: "GetSum" bottom: "a" top: "t")", {{"a", {2, 1, 2, 2}}}, 1);
  ASSERT_TRUE(sum.ok);
  // The first image adds up to 0.75 and yet comes out as 0, while the second gives its sum of 2.5,
  // so the layer is not a plain sum. The inputs are exact binary fractions, which permits an exact
  // comparison.
  mvr_test::setInput(*sum.net, "a", {0.25f, 0.25f, 0.125f, 0.125f, 1.0f, 0.5f, 0.5f, 0.5f});
  ASSERT_EQ(0, mvr_test::forwardStatus(*sum.net));
  EXPECT_EQ((std::vector<float>{0.0f, 2.5f}), mvr_test::readTensor(*sum.net, "t"));

  for (bool reposition : {false, true}) {
    mvr_test::LayerRun r = mvr_test::runLayer(
        std::string(R"(type: "HeatMap2Coord" bottom: "a" top: "t" heatmap_param { coord_w: 256 coord_h: 256 )") +
            (reposition ? "coord_reposition: true" : "") + " }",
        {{"a", {64, 64, 1, 1}}}, 1);
    ASSERT_TRUE(r.ok);
    std::vector<float> map(64 * 64, 0.0f);
    // Row 20, column 10. One map cell covers 256 / 64 = 4 units and the cell centre is used: (10 +
    // 0.5) * 4 = 42 and (20 + 0.5) * 4 = 82.
    map[20 * 64 + 10] = 5.0f;
    map[20 * 64 + 11] = 1.0f;  // the larger horizontal neighbour
    map[20 * 64 + 9] = 0.5f;   // moves the peak only when asked to
    mvr_test::setInput(*r.net, "a", map);
    ASSERT_EQ(0, mvr_test::forwardStatus(*r.net));
    // The order is x, y, peak value. Repositioning moves the peak a quarter cell towards the
    // larger neighbour, (10 + 0.25 + 0.5) * 4 = 43; the neighbours above and below are both 0, so
    // y stays at 82.
    EXPECT_EQ((std::vector<float>{reposition ? 43.0f : 42.0f, 82.0f, 5.0f}), mvr_test::readTensor(*r.net, "t"));
  }
}

// Runs each layer through the net, then calls its kernel directly with the same context,
// descriptors and inputs. The expected values come from the kernel itself, so this checks how the
// layer passes its arguments on and not the arithmetic.
TEST(MatrixLayers, MatrixProductsMatchTheKernels) {
  struct Case {
    const char* layer;
    Dims a, b, top;
  };
  // The modes differ in which extents must match. Mode 2 pairs d1 of both bottoms (64), mode 3
  // pairs d2 of both (7), mode 4 pairs d2 of "a" with d1 of "b" (9). Without a mode it is d1 of
  // "a" with d2 of "b". In the first two rows one bottom has batch 1 and is used for every image
  // of the other.
  const Case cases[] = {
      {R"(type: "MatMul" bottom: "a" bottom: "b" top: "t" matmul_param { mode: 2 })", {1, 64, 10, 4}, {1, 64, 20, 1},
       {1, 20, 10, 4}},
      {R"(type: "MatMul" bottom: "a" bottom: "b" top: "t" matmul_param { mode: 3 })", {1, 5, 7, 1}, {1, 6, 7, 3},
       {1, 6, 5, 3}},
      {R"(type: "MatMul" bottom: "a" bottom: "b" top: "t")", {1, 9, 5, 2}, {1, 3, 9, 2}, {1, 3, 5, 2}},
      {R"(type: "MatMul" bottom: "a" bottom: "b" top: "t" matmul_param { mode: 4 })", {1, 5, 9, 2}, {1, 9, 3, 2},
       {1, 3, 5, 2}},
      {R"(type: "BGemm" bottom: "a" bottom: "b" top: "t")", {1, 9, 5, 3}, {1, 7, 9, 3}, {1, 7, 5, 3}},
  };
  for (const Case& c : cases) {
    mvr_test::LayerRun r = mvr_test::runLayer(c.layer, {{"a", c.a}, {"b", c.b}}, 61);
    ASSERT_TRUE(r.ok) << c.layer;
    ASSERT_EQ(0, mvr_test::forwardStatus(*r.net));
    const Tensor& t = *r.net->getTensorByName("t");
    EXPECT_EQ(c.top, mvr_test::dimsOf(t)) << c.layer;
    const mvr_tensor_desc* a = &r.net->getTensorByName("a")->desc;
    const mvr_tensor_desc* b = &r.net->getTensorByName("b")->desc;
    std::vector<float> expected(t.elementCount());
    // A buffer apart from the net's own, as large as the layer asked for plus 64 bytes, so it is
    // not empty even when the layer needs no workspace.
    std::vector<unsigned char> ws(mvr_test::layerOf(*r.net)->workspaceSize + 64);
    mvr_kernel_context* ctx = r.loaded.layer()->context;
    // The parameter's class picks the kernel. A null cast means BGemm, the only other type in the
    // cases, so a row of a third type would need its own branch.
    if (auto* p = dynamic_cast<MatMulParameterBase*>(r.loaded.layer())) {
      ASSERT_EQ(0, mvr_matmul_forward(ctx, p->mode, a, r.data("a"), b, r.data("b"), ws.data(), &t.desc,
                                      expected.data()));
    } else {
      const mvr_tensor_desc* descs[2] = {a, b};
      const float* data[2] = {r.data("a"), r.data("b")};
      ASSERT_EQ(0, mvr_bgemm_forward(ctx, 2, descs, data, ws.data(), &t.desc, expected.data()));
    }
    // Compares the bits with no tolerance, because the same kernel on the same input has no reason
    // to round differently. The 4 is the size of a float.
    EXPECT_EQ(0, std::memcmp(expected.data(), mvr_test::readTensor(*r.net, "t").data(), expected.size() * 4))
        << c.layer;
  }
  // A mode outside 1..4 is the kernel's refusal.
  auto bad = mvr_test::loadNet(mvr_test::declareInputs({"a", "b"}) +
                                   R"(layer { name: "l" type: "MatMul" bottom: "a" bottom: "b" top: "t"
                                      matmul_param { mode: 5 } })",
                               {{"a", {1, 5, 7, 1}}, {"b", {1, 6, 5, 1}}});
  ASSERT_EQ(0, bad.status);
  EXPECT_EQ(7, mvr_test::prepareStatus(*bad.model));
}

// Dims {1, 4, 1, 4} mean four classes in d1, one sequence in d2 and four steps in d3, so each
// group of four input values is one step.
TEST(MatrixLayers, CTCBestPathWithItsOwnIndicators) {
  // One sequence (K 1) over 4 steps of 4 classes; best classes 0, 3, 3, 0.
  mvr_test::LayerRun r =
      mvr_test::runLayer(R"(type: "CTC" bottom: "a" top: "t" top: "u" top: "v")", {{"a", {1, 4, 1, 4}}}, 1);
  ASSERT_TRUE(r.ok);
  mvr_test::setInput(*r.net, "a", {0.4f, 0.2f, 0.1f, 0.3f, 0.1f, 0.1f, 0.3f, 0.45f,  //
                                   0.1f, 0.2f, 0.2f, 0.48f, 0.5f, 0.2f, 0.2f, 0.1f});
  ASSERT_EQ(0, mvr_test::forwardStatus(*r.net));
  // Class 0 leaves no label and the repeated 3 is merged into one, so 0, 3, 3, 0 decodes to a
  // single 3; the rest of the row is filled with -1.
  EXPECT_EQ((std::vector<float>{3, -1, -1, -1}), mvr_test::readTensor(*r.net, "t"));
  // The merged label had 0.45 at step 1 and 0.48 at step 2. The second top reads 2 and the third
  // holds the larger probability, 0.48.
  EXPECT_EQ(2.0f, mvr_test::readTensor(*r.net, "u")[0]);
  EXPECT_EQ(0.48f, mvr_test::readTensor(*r.net, "v")[0]);

  // Probabilities that do not cover the indicators' sequences and steps.
  auto small = mvr_test::loadNet(mvr_test::declareInputs({"i", "a"}) +
                                     R"(layer { name: "l" type: "CTC" bottom: "i" bottom: "a" top: "t" })",
                                 {{"i", {1, 1, 3, 4}}, {"a", {1, 5, 3, 2}}});
  ASSERT_EQ(0, small.status);
  // The indicators cover 4 steps, the probabilities only 2. The load does not compare them;
  // preparing does.
  EXPECT_EQ(9, mvr_test::prepareStatus(*small.model));
}

TEST(MatrixLayers, ReflectionPadMirrorsWithoutRepeatingTheEdge) {
  mvr_test::LayerRun row =
      mvr_test::runLayer(R"(type: "ReflectionPad" bottom: "a" top: "t" pad_param { pad_w: 1 pad_h: 0 })",
                         {{"a", {3, 1, 1, 1}}}, 1);
  ASSERT_TRUE(row.ok);
  mvr_test::setInput(*row.net, "a", {1, 2, 3});
  ASSERT_EQ(0, mvr_test::forwardStatus(*row.net));
  // The border takes the neighbour of the edge, not the edge itself: 2 stands to the left of 1 and
  // again to the right of 3.
  EXPECT_EQ((std::vector<float>{2, 1, 2, 3, 2}), mvr_test::readTensor(*row.net, "t"));

  for (int type : {FLOAT32, FLOAT16}) {
    auto loaded = mvr_test::loadNet(mvr_test::declareInputs({"a"}) +
                                        R"(layer { name: "l" type: "ReflectionPad" bottom: "a" top: "t"
                                           pad_param { pad_w: 2 pad_h: 1 } })",
                                    {{"a", {4, 3, 2, 2}}}, {}, type);
    ASSERT_EQ(0, loaded.status);
    auto net = mvr_test::preparedNet(*loaded.model);
    ASSERT_NE(nullptr, net);
    std::vector<float> x(4 * 3 * 4);
    // Every element gets its own value, so a wrong source position shows. The largest, 47, is
    // exact in half precision too, which lets both types share one exact comparison.
    for (size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>(i);
    mvr_test::setInput(*net, "a", x);
    ASSERT_EQ(0, mvr_test::forwardStatus(*net));
    const std::vector<float> t = mvr_test::readTensor(*net, "t");
    // Width 4 + 2 * 2 = 8, height 3 + 2 * 1 = 5, and 2 channels times 2 images make 4 planes.
    ASSERT_EQ(8u * 5 * 4, t.size());
    // Gives the source index for output index o, with extent n and pad p. For n 4 and p 2, outputs
    // 0..7 read 2, 1, 0, 1, 2, 3, 2, 1. It needs p < n, or the index would leave the row.
    const auto src = [](int o, int n, int p) { return o < p ? p - o : o < n + p ? o - p : 2 * n + p - o - 2; };
    for (int p = 0; p < 4; ++p)
      for (int yy = 0; yy < 5; ++yy)
        for (int xx = 0; xx < 8; ++xx)
          EXPECT_EQ(x[p * 12 + src(yy, 3, 1) * 4 + src(xx, 4, 2)], t[p * 40 + yy * 8 + xx]) << type;
  }
}

TEST(MatrixLayers, ParameterCopiesItsWeightsOnEveryRun) {
  const std::vector<float> w = mvr_test::seededValues(30, 5);
  // The weights are found by the layer's name, "l", and their count must fit the declared 3 * 2 *
  // 5 = 30 values.
  auto loaded = mvr_test::loadNet(R"(layer { name: "l" type: "Parameter" top: "t"
      parameter_param { channel: 3 height: 2 width: 5 } })",
                                  {}, {{"l", w}});
  ASSERT_EQ(0, loaded.status);
  auto net = mvr_test::preparedNet(*loaded.model);
  ASSERT_NE(nullptr, net);
  ASSERT_EQ(0, mvr_test::forwardStatus(*net));
  EXPECT_EQ(w, mvr_test::readTensor(*net, "t"));
  // Overwrites the layer's own top with zeros. The second forward has to write it again; a copy
  // made only once would leave the zeros in place.
  mvr_test::setInput(*net, "t", std::vector<float>(30, 0.0f));
  ASSERT_EQ(0, mvr_test::forwardStatus(*net));
  EXPECT_EQ(w, mvr_test::readTensor(*net, "t"));
}

}  // namespace
}  // namespace mvrwrapper
}  // namespace hpc
