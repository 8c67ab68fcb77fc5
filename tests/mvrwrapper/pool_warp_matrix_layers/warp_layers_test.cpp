// Warp, sampling and correlation layers: settings, shapes and refusals, runs
// against the kernels called directly, and worked values.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "caffe/proto/caffe.pb.h"
#include "layer_cases.h"
#include "mvr_op3_bt_cost_volume.h"
#include "mvr_op3_correlation.h"
#include "mvr_op_interp.h"
#include "mvr_op_warp.h"
#include "mvrwrapper/x86_arm/layers/backwardwarp_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/bilateralsliceapply_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/btcostvolume_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/correlation1d_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/correlation2d_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/correlation_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/forwardwarp_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/gridsample3d_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/maintransform_x86_arm.h"

namespace hpc {
namespace mvrwrapper {
namespace {

using mvr_test::Dims;

TEST(WarpLayers, ShapesAndRefusalsFromText) {
  // Dims run width, height, channels, items.
  const Dims img = {64, 48, 3, 1};
  // Correlation gives (2 * 4 + 1) squared = 81 planes; without pad each side loses 2 * 4, so 64 x
  // 48 becomes 56 x 40, and a displacement of 40 leaves no room. Correlation1D gives 2 * 4 + 1 = 9
  // planes, or 4 + 1 = 5 in a single direction. Correlation2d slides the kernel without padding:
  // 127 - 6 + 1 = 122. BTCostVolume rounds up: 33 columns at step 2 give 17. GridSample3D without
  // output_channel still loads, with 0 channels.
  mvr_test::expectShapes({
      {R"(type: "Correlation" bottom: "a" bottom: "b" top: "t"
          correlation_param { kernel_size: 1 max_displacement: 4 pad: 4 })",
       {{"a", img}, {"b", img}}, 0, {64, 48, 81, 1}},
      {R"(type: "Correlation" bottom: "a" bottom: "b" top: "t" correlation_param { kernel_size: 1 max_displacement: 4 })",
       {{"a", img}, {"b", img}}, 0, {56, 40, 81, 1}},
      {R"(type: "Correlation" bottom: "a" bottom: "b" top: "t" correlation_param { kernel_size: 1 max_displacement: 40 })",
       {{"a", img}, {"b", img}}, 7, {}},
      {R"(type: "Correlation1D" bottom: "a" bottom: "b" top: "t"
          correlation_param { kernel_size: 1 max_displacement: 4 pad: 4 single_direction: 1 })",
       {{"a", img}, {"b", img}}, 0, {64, 48, 5, 1}},
      {R"(type: "Correlation1D" bottom: "a" bottom: "b" top: "t"
          correlation_param { kernel_size: 1 max_displacement: 4 pad: 4 stride_1: 2 })",
       {{"a", img}, {"b", img}}, 0, {32, 24, 9, 1}},
      {R"(type: "Correlation1D" bottom: "a" bottom: "b" top: "t" correlation_param { kernel_size: 2 max_displacement: 4 })",
       {{"a", img}, {"b", img}}, 7, {}},
      {R"(type: "Correlation1D" bottom: "a" bottom: "b" top: "t" correlation_param { kernel_size: 1 })",
       {{"a", img}, {"b", img}}, 7, {}},
      {R"(type: "Correlation1D" bottom: "a" bottom: "b" top: "t"
          correlation_param { kernel_size: 1 max_displacement: 4 single_direction: 2 })",
       {{"a", img}, {"b", img}}, 7, {}},
      {R"(type: "Correlation2d" bottom: "k" bottom: "s" top: "t" correlation2d_param { groups: 1 })",
       {{"k", {6, 6, 8, 1}}, {"s", {127, 127, 8, 1}}}, 0, {122, 122, 1, 1}},
      {R"(type: "Correlation2d" bottom: "k" bottom: "s" top: "t" correlation2d_param { groups: 2 })",
       {{"k", {3, 3, 8, 1}}, {"s", {9, 7, 4, 2}}}, 0, {7, 5, 4, 2}},
      {R"(type: "Correlation2d" bottom: "k" top: "t" correlation2d_param { groups: 1 })", {{"k", {6, 6, 8, 1}}}, 7,
       {}},
      {R"(type: "BTCostVolume" bottom: "a" bottom: "b" top: "t" btcostvolume_param { step_w: 2 disparity_num: 16 })",
       {{"a", {33, 8, 1, 1}}, {"b", {33, 8, 1, 1}}}, 0, {17, 8, 16, 1}},
      // Without step_w every column is a step.
      {R"(type: "BTCostVolume" bottom: "a" bottom: "b" top: "t" btcostvolume_param { disparity_num: 16 })",
       {{"a", {33, 8, 1, 1}}, {"b", {33, 8, 1, 1}}}, 0, {33, 8, 16, 1}},
      {R"(type: "BTCostVolume" bottom: "a" bottom: "b" top: "t")", {{"a", {33, 8, 2, 1}}, {"b", {33, 8, 2, 1}}}, 7,
       {}},
      {R"(type: "BilateralSliceApply" bottom: "g" bottom: "c" bottom: "i" top: "t")",
       {{"g", {16, 12, 1, 1}}, {"c", {4, 3, 96, 1}}, {"i", {16, 12, 3, 1}}}, 0, {16, 12, 3, 1}},
      {R"(type: "GridSample3D" bottom: "v" bottom: "g" top: "t" grid_sample_3d_param { output_channel: 2 })",
       {{"v", {4, 5, 6, 2}}, {"g", {3, 7, 3, 2}}}, 0, {7, 3, 2, 2}},
      {R"(type: "GridSample3D" bottom: "v" bottom: "g" top: "t")", {{"v", {4, 5, 6, 2}}, {"g", {3, 7, 3, 2}}}, 0,
       {7, 3, 0, 2}},
      {R"(type: "BackwardWarp" bottom: "a" bottom: "b" top: "t")", {{"a", img}, {"b", {64, 48, 2, 1}}}, 0, img},
      {R"(type: "BackwardWarp" bottom: "a" bottom: "b" bottom: "c" top: "t")",
       {{"a", img}, {"b", {64, 48, 2, 1}}, {"c", img}}, 7, {}},
      {R"(type: "BackwardWarp" bottom: "a" bottom: "b" top: "t")", {{"a", img}, {"b", img}}, 7, {}},
      {R"(type: "BackwardWarp" bottom: "a" bottom: "b" top: "t")", {{"a", img}, {"b", {64, 47, 2, 1}}}, 7, {}},
      {R"(type: "ForwardWarp" bottom: "a" bottom: "b" bottom: "c" bottom: "d" top: "t" top: "w")",
       {{"a", img}, {"b", {64, 48, 2, 1}}, {"c", img}, {"d", {64, 48, 2, 1}}}, 0, img},
      {R"(type: "ForwardWarp" bottom: "a" bottom: "b" bottom: "c" bottom: "d" top: "t" top: "w")",
       {{"a", img}, {"b", {64, 48, 2, 1}}, {"c", {64, 48, 1, 1}}, {"d", {64, 48, 2, 1}}}, 7, {}},
      {R"(type: "ForwardWarp" bottom: "a" bottom: "b" bottom: "c" bottom: "d" top: "t")",
       {{"a", img}, {"b", {64, 48, 2, 1}}, {"c", img}, {"d", {64, 48, 2, 1}}}, 7, {}},
      // The grid holds a row and a column plane for each image item.
      {R"(type: "BilinearSample" bottom: "g" bottom: "a" top: "t")", {{"g", {7, 6, 2, 2}}, {"a", {7, 6, 3, 2}}},
       0, {7, 6, 3, 2}},
      {R"(type: "BilinearSample" bottom: "g" bottom: "a" top: "t")", {{"g", {7, 6, 1, 1}}, {"a", {7, 6, 3, 1}}},
       7, {}},
      {R"(type: "BilinearSample" bottom: "g" bottom: "a" top: "t")", {{"g", {7, 6, 2, 1}}, {"a", {7, 6, 3, 2}}},
       7, {}},
      {R"(type: "MainTransform" bottom: "p" bottom: "r" top: "t" main_transform_param { roi_pooled_w: 7 })",
       {{"p", {1, 1, 10, 3}}, {"r", {1, 1, 4, 3}}}, 0, {1, 1, 10, 3}},
  });
}

// Each setting can arrive as net text, through loadNet, or as a LayerParameter, through
// loadMessage. The checks read the loaded layer's own objects, so they cover parsing and defaults
// without running a kernel.
TEST(WarpLayers, SettingsFromBothReaders) {
  // BilateralSliceApply: text default 12 with offset; without the offset the
  // image's channels come off the count.
  auto bsa = mvr_test::loadNet(mvr_test::declareInputs({"g", "c", "i"}) +
                                   R"(layer { name: "l" type: "BilateralSliceApply" bottom: "g" bottom: "c"
                                      bottom: "i" top: "t" bilateral_slice_apply_param { has_offset: false } })",
                               {{"g", {16, 12, 1, 1}}, {"c", {4, 3, 72, 1}}, {"i", {16, 12, 3, 1}}});
  ASSERT_EQ(0, bsa.status);
  // 12 less the 3 image channels is 9, and the 72 coefficient planes are 8 sets of 9.
  EXPECT_EQ(9u, static_cast<BilateralSliceApplyParameterX86_ARM*>(bsa.layer())->slice->coeff_count);

  caffe::LayerParameter m;
  m.set_name("l");
  m.set_type("BilateralSliceApply");
  for (const char* b : {"g", "c", "i"}) m.add_bottom(b);
  m.add_top("t");
  // Calling the mutable accessor marks the sub-message as present while leaving its fields unset,
  // so the reader works from the message's defaults.
  m.mutable_bilateral_slice_apply_param();
  bsa = mvr_test::loadMessage(m, {{"g", {16, 12, 1, 1}}, {"c", {4, 3, 16, 1}}, {"i", {16, 12, 1, 1}}});
  EXPECT_EQ(2, static_cast<BilateralSliceApplyParameterX86_ARM*>(bsa.layer())->coefficient_len);

  // BTCostVolume: text fifth setting 0 and the domain names; the message's
  // fifth member and domain as stored.
  auto bt = mvr_test::loadNet(mvr_test::declareInputs({"a", "b"}) +
                                  R"(layer { name: "l" type: "BTCostVolume" bottom: "a" bottom: "b" top: "t"
                                     btcostvolume_param { cost_domain_type: "IMAGE_ONLY" min_disparity: -3 } })",
                              {{"a", {8, 4, 1, 1}}, {"b", {8, 4, 1, 1}}});
  ASSERT_EQ(0, bt.status);
  // This pointer refers to the layer held by bt, so its checks must all come before bt is assigned
  // again below.
  const auto* cost = static_cast<BTCostVolumeParameterX86_ARM*>(bt.layer())->cost;
  // The name IMAGE_ONLY becomes the stored number 1. The disparity_num of 64 is a default, since
  // the text does not set it.
  EXPECT_EQ(1, cost->cost_domain_type);
  EXPECT_EQ(0.0f, cost->sobel_weight);
  EXPECT_EQ(-3, cost->min_disparity);
  EXPECT_EQ(64, cost->disparity_num);
  caffe::LayerParameter btm;
  btm.set_name("l");
  btm.set_type("BTCostVolume");
  btm.add_bottom("a");
  btm.add_bottom("b");
  btm.add_top("t");
  // This field ends up in bt_reserved on the kernel's settings object, as checked below.
  btm.mutable_btcostvolume_param()->set_uint32_value_6(5);
  btm.mutable_btcostvolume_param()->set_disparity_num(32);
  bt = mvr_test::loadMessage(btm, {{"a", {8, 4, 3, 1}}, {"b", {8, 4, 3, 1}}});
  ASSERT_EQ(0, bt.status);
  const auto* cost2 = static_cast<BTCostVolumeParameterX86_ARM*>(bt.layer())->cost;
  EXPECT_EQ(5, cost2->bt_reserved);
  // Neither the domain nor the image weight was set, so 2 and 0.25 are the message's defaults.
  EXPECT_EQ(2, cost2->cost_domain_type);
  EXPECT_EQ(0.25f, cost2->image_weight);

  // Correlation1D: mvn and type reach the object apart.
  auto c1 = mvr_test::loadNet(mvr_test::declareInputs({"a", "b"}) +
                                  R"(layer { name: "l" type: "Correlation1D" bottom: "a" bottom: "b" top: "t"
                                     correlation_param { kernel_size: 1 max_displacement: 2 mvn: true
                                     correlation_type: SUBTRACT pad_shift: -1 } })",
                              {{"a", {8, 4, 2, 1}}, {"b", {8, 4, 2, 1}}});
  const auto* c1p = static_cast<Correlation1DParameterX86_ARM*>(c1.layer())->correlation;
  EXPECT_EQ(1, c1p->mvn);
  EXPECT_EQ(1, c1p->correlation_type);
  // A negative shift must keep its sign on the way to the kernel's settings.
  EXPECT_EQ(-1, c1p->pad_shift);

  // Correlation from the message: its sizes and the subtraction.
  caffe::LayerParameter cm;
  cm.set_name("l");
  cm.set_type("Correlation");
  cm.add_bottom("a");
  cm.add_bottom("b");
  cm.add_top("t");
  cm.mutable_correlation_param()->set_kernel_size(1);
  cm.mutable_correlation_param()->set_max_displacement(4);
  cm.mutable_correlation_param()->set_pad(4);
  cm.mutable_correlation_param()->set_correlation_type(caffe::CorrelationParameter::SUBTRACT);
  auto cl = mvr_test::loadMessage(cm, {{"a", {64, 48, 3, 1}}, {"b", {64, 48, 3, 1}}});
  ASSERT_EQ(0, cl.status);
  // The same result as the text form: pad 4 on both sides makes up for the displacement of 4, so
  // 64 x 48 is kept, with 9 * 9 = 81 planes.
  EXPECT_EQ((Dims{64, 48, 81, 1}), cl.topDims("t"));
  EXPECT_EQ(1, static_cast<CorrelationParameterX86_ARM*>(cl.layer())->correlation->correlation_type);

  // Correlation2d: the message default of one group.
  caffe::LayerParameter c2;
  c2.set_name("l");
  c2.set_type("Correlation2d");
  c2.add_bottom("k");
  c2.add_bottom("s");
  c2.add_top("t");
  // No correlation2d_param is set at all. A 3 x 3 kernel over 9 x 7 gives 7 x 5.
  auto c2l = mvr_test::loadMessage(c2, {{"k", {3, 3, 2, 1}}, {"s", {9, 7, 2, 1}}});
  ASSERT_EQ(0, c2l.status);
  EXPECT_EQ((Dims{7, 5, 1, 1}), c2l.topDims("t"));

  // GridSample3D and MainTransform from the message.
  caffe::LayerParameter gs;
  gs.set_name("l");
  gs.set_type("GridSample3D");
  gs.add_bottom("v");
  gs.add_bottom("g");
  gs.add_top("t");
  gs.mutable_grid_sample_3d_param()->set_output_channel(3);
  gs.mutable_grid_sample_3d_param()->set_align_corners(true);
  gs.mutable_grid_sample_3d_param()->set_padding_mode(caffe::GridSample3DParameter::PADDING_MODE_1);
  auto gsl = mvr_test::loadMessage(gs, {{"v", {4, 4, 4, 1}}, {"g", {3, 5, 2, 1}}});
  ASSERT_EQ(0, gsl.status);
  const auto* gsp = static_cast<GridSample3DParameterX86_ARM*>(gsl.layer());
  EXPECT_EQ(1, gsp->padding_mode);
  EXPECT_EQ(1, gsp->align_corners);
  // The output takes its width and height from the grid's second and third dims, its channels from
  // output_channel and its items from the last dim.
  EXPECT_EQ((Dims{5, 2, 3, 1}), gsl.topDims("t"));
  // Set to false explicitly, not cleared, which shows that the reader takes the field's value and
  // not just its presence.
  gs.mutable_grid_sample_3d_param()->set_align_corners(false);
  gsl = mvr_test::loadMessage(gs, {{"v", {4, 4, 4, 1}}, {"g", {3, 5, 2, 1}}});
  ASSERT_EQ(0, gsl.status);
  EXPECT_EQ(0, static_cast<GridSample3DParameterX86_ARM*>(gsl.layer())->align_corners);
  caffe::LayerParameter mt;
  mt.set_name("l");
  mt.set_type("MainTransform");
  mt.add_bottom("p");
  mt.add_bottom("r");
  mt.add_top("t");
  // Width and height differ so that swapping the two would fail the checks.
  mt.mutable_main_transform_param()->set_roi_pooled_w(5);
  mt.mutable_main_transform_param()->set_roi_pooled_h(3);
  auto mtl = mvr_test::loadMessage(mt, {{"p", {1, 1, 10, 3}}, {"r", {1, 1, 4, 3}}});
  ASSERT_EQ(0, mtl.status);
  const auto* mtp = static_cast<MainTransformParameterX86_ARM*>(mtl.layer());
  EXPECT_EQ(5u, mtp->roi_pooled_w);
  EXPECT_EQ(3u, mtp->roi_pooled_h);
}

// Each kernel-backed type against its kernel on the same inputs and
// descriptors, bit for bit.
TEST(WarpLayers, KernelBackedRunsMatchTheKernels) {
  // kernel recomputes the top straight from a finished run: it writes to expected and uses ws as
  // scratch. Kernels that take no scratch leave that argument unnamed.
  struct Case {
    const char* layer;
    std::map<std::string, Dims> inputs;
    std::function<mvr_status(const mvr_test::LayerRun&, float* expected, void* ws)> kernel;
  };
  // Returns the net's own descriptor, so the direct call sees exactly the layout the layer ran
  // with. The pointer is good only while the run's net lives.
  auto desc = [](const mvr_test::LayerRun& r, const char* n) { return &r.net->getTensorByName(n)->desc; };
  // The kernels take these by address and the lambdas capture them by reference, so they must
  // outlive the whole table.
  const float one = 1.0f, zero = 0.0f;
  const Case cases[] = {
      {R"(type: "BackwardWarp" bottom: "a" bottom: "f" top: "t")", {{"a", {9, 7, 3, 1}}, {"f", {9, 7, 2, 1}}},
       [&](const mvr_test::LayerRun& r, float* y, void*) {
         return mvr_backward_warp_forward(r.loaded.layer()->context, desc(r, "a"), r.data("a"), r.data("f"), y);
       }},
      {R"(type: "BilinearSample" bottom: "g" bottom: "a" top: "t")", {{"g", {9, 7, 2, 1}}, {"a", {9, 7, 3, 1}}},
       [&](const mvr_test::LayerRun& r, float* y, void*) {
         // The grid goes first and the image second, the same order as the layer's bottoms.
         return mvr_bilinear_sample_forward(r.loaded.layer()->context, desc(r, "g"), r.data("g"), desc(r, "a"),
                                            r.data("a"), desc(r, "t"), y);
       }},
      {R"(type: "GridSample3D" bottom: "v" bottom: "g" top: "t" grid_sample_3d_param { output_channel: 1 })",
       {{"v", {5, 4, 3, 2}}, {"g", {3, 6, 2, 2}}},
       [&](const mvr_test::LayerRun& r, float* y, void*) {
         // These literal settings have to agree with the text above, which sets output_channel to
         // 1 and nothing else.
         return mvr_grid_sample3d_forward(r.loaded.layer()->context, r.data("v"), r.data("g"), 0, 0, 1, desc(r, "v"),
                                          desc(r, "g"), y);
       }},
      {R"(type: "Correlation" bottom: "a" bottom: "b" top: "t" correlation_param { kernel_size: 3 max_displacement: 2 pad: 3 stride_2: 2 })",
       {{"a", {11, 9, 3, 2}}, {"b", {11, 9, 3, 2}}},
       [&](const mvr_test::LayerRun& r, float* y, void* ws) {
         auto* p = static_cast<CorrelationParameterBase*>(r.loaded.layer());
         // The layer's own settings object is passed on, so this case checks the run and not how
         // the settings were read; SettingsFromBothReaders covers that.
         return mvr_correlation_forward(p->context, &one, desc(r, "a"), r.data("a"), r.data("b"), p->correlation,
                                        nullptr, ws, &zero, desc(r, "t"), y);
       }},
      {R"(type: "Correlation1D" bottom: "a" bottom: "b" top: "t" correlation_param { kernel_size: 1 max_displacement: 3 pad: 3 })",
       {{"a", {11, 5, 4, 1}}, {"b", {11, 5, 4, 1}}},
       [&](const mvr_test::LayerRun& r, float* y, void* ws) {
         auto* p = static_cast<Correlation1DParameterBase*>(r.loaded.layer());
         // Here too the settings come from the layer, so editing the text changes both sides
         // together.
         return mvr_correlation1d_forward(p->context, &one, desc(r, "a"), r.data("a"), r.data("b"), p->correlation,
                                          nullptr, ws, &zero, desc(r, "t"), y);
       }},
      {R"(type: "Correlation2d" bottom: "k" bottom: "s" top: "t" correlation2d_param { groups: 2 })",
       {{"k", {3, 2, 4, 1}}, {"s", {9, 7, 2, 2}}},
       [&](const mvr_test::LayerRun& r, float* y, void* ws) {
         // The kernel takes the searched image s first and k second, the reverse of the bottoms.
         // The closing 2 is the group count and must follow the text if that changes.
         return mvr_correlation2d_forward(r.loaded.layer()->context, desc(r, "s"), r.data("s"), desc(r, "k"),
                                          r.data("k"), ws, desc(r, "t"), y, 2);
       }},
      {R"(type: "BTCostVolume" bottom: "a" bottom: "b" top: "t" btcostvolume_param { disparity_num: 16 step_h: 2 })",
       {{"a", {21, 9, 3, 1}}, {"b", {21, 9, 3, 1}}},
       [&](const mvr_test::LayerRun& r, float* y, void* ws) {
         auto* p = static_cast<BTCostVolumeParameterBase*>(r.loaded.layer());
         // The row sets step_h to 2 and leaves step_w at its default, so the two axes are stepped
         // differently.
         return mvr_bt_cost_volume_forward(p->context, &one, desc(r, "a"), r.data("a"), r.data("b"), p->cost, nullptr,
                                           ws, &zero, desc(r, "t"), y);
       }},
      {R"(type: "BilateralSliceApply" bottom: "g" bottom: "c" bottom: "i" top: "t")",
       {{"g", {13, 11, 1, 1}}, {"c", {4, 3, 96, 1}}, {"i", {13, 11, 3, 1}}},
       [&](const mvr_test::LayerRun& r, float* y, void* ws) {
         auto* p = static_cast<BilateralSliceApplyParameterBase*>(r.loaded.layer());
         // Three inputs of different sizes, each with its own descriptor: a full-size guide, a 4 x
         // 3 coefficient grid and the image.
         return mvr_bilateral_slice_apply_forward(p->context, desc(r, "g"), r.data("g"), desc(r, "c"), r.data("c"),
                                                  desc(r, "i"), r.data("i"), p->slice, ws, desc(r, "t"), y);
       }},
  };
  for (const Case& c : cases) {
    // Inputs are filled from a fixed seed, so each run sees the same values.
    mvr_test::LayerRun r = mvr_test::runLayer(c.layer, c.inputs, 21);
    ASSERT_TRUE(r.ok) << c.layer;
    ASSERT_EQ(0, mvr_test::forwardStatus(*r.net)) << c.layer;
    const Tensor& t = *r.net->getTensorByName("t");
    // Sized from the net's top, so the kernel's output has to fit the shape the layer worked out.
    std::vector<float> expected(t.elementCount());
    // The extra 64 bytes keep the buffer from being empty for a layer that records no workspace,
    // as an empty vector may hand out a null pointer.
    std::vector<unsigned char> ws(mvr_test::layerOf(*r.net)->workspaceSize + 64);
    ASSERT_EQ(0, c.kernel(r, expected.data(), ws.data())) << c.layer;
    // The vector returned by readTensor is a temporary, but it lives until the whole comparison
    // has been evaluated.
    EXPECT_EQ(0, std::memcmp(expected.data(), mvr_test::readTensor(*r.net, "t").data(), expected.size() * 4))
        << c.layer;
  }
}

TEST(WarpLayers, ForwardWarpRunsAndRecordsItsWorkspace) {
  const std::string layer = R"(type: "ForwardWarp" bottom: "a" bottom: "b" bottom: "c" bottom: "d" top: "t" top: "w")";
  const std::map<std::string, Dims> in = {
      {"a", {64, 48, 3, 1}}, {"b", {64, 48, 2, 1}}, {"c", {64, 48, 3, 1}}, {"d", {64, 48, 2, 1}}};
  mvr_test::LayerRun r = mvr_test::runLayer(layer, in, 3);
  ASSERT_TRUE(r.ok);
  // Two float planes of the image's size: 2 * 64 * 48 * 3 * 4 = 73728 bytes. The direct call below
  // gives the kernel the same amount.
  EXPECT_EQ(73728u, mvr_test::layerOf(*r.net)->workspaceSize);
  ASSERT_EQ(0, mvr_test::forwardStatus(*r.net));
  std::vector<float> t(64 * 48 * 3), w(64 * 48 * 3), ws(2 * 64 * 48 * 3);
  // Only the first image's descriptor is passed, so the kernel has to take the layout of the other
  // three inputs from it. That is why c must match a in the shape checks.
  ASSERT_EQ(0, mvr_forward_warp_forward(r.loaded.layer()->context, &r.net->getTensorByName("a")->desc, r.data("a"),
                                        r.data("b"), r.data("c"), r.data("d"), t.data(), w.data(), ws.data()));
  EXPECT_EQ(0, std::memcmp(t.data(), mvr_test::readTensor(*r.net, "t").data(), t.size() * 4));
  // The second top is compared as well, since the kernel fills both in one call.
  EXPECT_EQ(0, std::memcmp(w.data(), mvr_test::readTensor(*r.net, "w").data(), w.size() * 4));

  // Batches above one are the kernel's refusal, at the first run.
  std::map<std::string, Dims> two = in;
  // Changes the item count of every input in a copy, so the map used for the half-precision net
  // below stays at one item.
  for (auto& i : two) i.second[3] = 2;
  mvr_test::LayerRun r2 = mvr_test::runLayer(layer, two, 3);
  // Loading and preparing both go through; only the forward call reports 7.
  ASSERT_TRUE(r2.ok);
  EXPECT_EQ(7, mvr_test::forwardStatus(*r2.net));

  // Half-precision images: two planes of 2-byte values, 2 * 9216 * 2 bytes.
  auto half = mvr_test::loadNet(mvr_test::declareInputs({"a", "b", "c", "d"}) + "layer { name: \"l\" " +
                                    layer + " }",
                                in, {}, FLOAT16);
  ASSERT_EQ(0, half.status);
  auto halfNet = mvr_test::preparedNet(*half.model);
  // This net is prepared but never run, as the workspace size is already known after preparing.
  ASSERT_NE(nullptr, halfNet);
  EXPECT_EQ(36864u, mvr_test::layerOf(*halfNet)->workspaceSize);
}

TEST(WarpLayers, GridSample3DWorkedValuesAndRefusals) {
  // A 4 x 1 x 1 volume (2, 4, 6, 8) sampled on the x axis.
  struct Case {
    const char* settings;
    float x;
    float expected;
  };
  // Without align_corners x maps to ((x + 1) * 4 - 1) / 2, so -1 lands at -0.5, halfway off the
  // edge. With it x maps to (x + 1) / 2 * 3, so 1 lands on the last column and 5 on position 9.
  // Padding mode 1 pulls an outside position back to the nearest edge: 9 becomes 3, which holds 8.
  const Case cases[] = {
      {"output_channel: 2", -1.0f, 1.0f},                   // at -0.5: half of the first column
      {"output_channel: 2 padding_mode: 1", -1.0f, 2.0f},   // clamped onto it
      {"output_channel: 2 align_corners: true", 1.0f, 8.0f},
      {"output_channel: 2 align_corners: true", 5.0f, 0.0f},  // position 9: nothing inside
      {"output_channel: 2 align_corners: true padding_mode: 1", 5.0f, 8.0f},
  };
  for (const Case& c : cases) {
    mvr_test::LayerRun r = mvr_test::runLayer(
        std::string(R"(type: "GridSample3D" bottom: "v" bottom: "g" top: "t" grid_sample_3d_param { )") + c.settings +
            " }",
        {{"v", {4, 1, 1, 1}}, {"g", {3, 1, 1, 1}}}, 1);
    ASSERT_TRUE(r.ok) << c.settings;
    mvr_test::setInput(*r.net, "v", {2, 4, 6, 8});
    // The y and z axes have extent 1, and a coordinate of 0 lands exactly on their only plane, so
    // x alone decides the result.
    mvr_test::setInput(*r.net, "g", {c.x, 0.0f, 0.0f});
    ASSERT_EQ(0, mvr_test::forwardStatus(*r.net));
    // The volume has one channel but output_channel is 2, and both output channels receive the
    // same sample.
    EXPECT_EQ((std::vector<float>{c.expected, c.expected}), mvr_test::readTensor(*r.net, "t")) << c.settings;
  }

  // output_channel below 1, a grid without three coordinates or with fewer
  // items than the volume, a UINT8 volume: 7 when the net is prepared.
  struct Refusal {
    const char* settings;
    Dims volume, grid;
    int type;
  };
  // The first row leaves output_channel unset, which counts as 0. The third pairs a two-item
  // volume with a one-item grid.
  const Refusal refusals[] = {{"", {4, 4, 4, 1}, {3, 2, 2, 1}, FLOAT32},
                              {"output_channel: 1", {4, 4, 4, 1}, {2, 2, 2, 1}, FLOAT32},
                              {"output_channel: 1", {4, 4, 4, 2}, {3, 2, 2, 1}, FLOAT32},
                              {"output_channel: 1", {4, 4, 4, 1}, {3, 2, 2, 1}, UINT8}};
  for (const Refusal& c : refusals) {
    auto loaded = mvr_test::loadNet(
        mvr_test::declareInputs({"v", "g"}) +
            R"(layer { name: "l" type: "GridSample3D" bottom: "v" bottom: "g" top: "t" grid_sample_3d_param { )" +
            c.settings + " } }",
        {{"v", c.volume}, {"g", c.grid}}, {}, c.type);
    // Loading must succeed in each case, so the 7 below can only come from preparing the net.
    ASSERT_EQ(0, loaded.status) << c.settings;
    EXPECT_EQ(7, mvr_test::prepareStatus(*loaded.model)) << c.settings;
  }
}

TEST(WarpLayers, MainTransformWorkedValues) {
  // x scales by roi_pooled_w over the rectangle's width, y by roi_pooled_h
  // over its height; unequal sizes show which goes where.
  struct Case {
    const char* settings;
    std::vector<float> want;
  };
  // A rectangle is left, top, right, bottom. For item 0 with 7 x 7, point (20, 40) in (10, 20, 30,
  // 60) gives x = (20 - 10) * 7 / 20 = 3.5 and y = (40 - 20) * 7 / 40 = 3.5, and point (10, 60)
  // gives 0 and 7. For item 1, y = (5 - 1) * 7 / (3 - 1) = 14, then (1 - 1) * 7 / 2 = 0.
  const Case cases[] = {
      {"roi_pooled_w: 7 roi_pooled_h: 7", {3.5f, 3.5f, 0.0f, 7.0f, 0.0f, 14.0f, 0.0f, 0.0f}},
      {"roi_pooled_w: 5 roi_pooled_h: 3", {2.5f, 1.5f, 0.0f, 3.0f, 0.0f, 6.0f, 0.0f, 0.0f}},
      {"roi_pooled_w: 2 roi_pooled_h: 8", {1.0f, 4.0f, 0.0f, 8.0f, 0.0f, 16.0f, 0.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    mvr_test::LayerRun r = mvr_test::runLayer(
        std::string(R"(type: "MainTransform" bottom: "p" bottom: "r" top: "t" main_transform_param { )") +
            c.settings + " }",
        {{"p", {1, 1, 4, 2}}, {"r", {1, 1, 4, 2}}}, 1);
    ASSERT_TRUE(r.ok) << c.settings;
    // The values are computed without scratch memory, so the layer records none.
    EXPECT_EQ(0u, mvr_test::layerOf(*r.net)->workspaceSize);
    // Two items of two points each, stored as x, y pairs. These replace the seeded values, so they
    // must be set before the forward run.
    mvr_test::setInput(*r.net, "p", {20, 40, 10, 60, 5, 5, 9, 1});
    // Item 1's rectangle has no width: its x values become 0.
    mvr_test::setInput(*r.net, "r", {10, 20, 30, 60, 3, 1, 3, 3});
    ASSERT_EQ(0, mvr_test::forwardStatus(*r.net));
    // Exact comparison works because every expected value has an exact float form.
    EXPECT_EQ(c.want, mvr_test::readTensor(*r.net, "t")) << c.settings;
  }

  // Rectangles of fewer than four values, or fewer items than the points.
  for (const Dims& rect : {Dims{1, 1, 3, 2}, Dims{1, 1, 4, 1}}) {
    auto loaded = mvr_test::loadNet(mvr_test::declareInputs({"p", "r"}) +
                                        R"(layer { name: "l" type: "MainTransform" bottom: "p" bottom: "r" top: "t" })",
                                    {{"p", {1, 1, 4, 2}}, {"r", rect}});
    ASSERT_EQ(0, loaded.status);
    // As with GridSample3D, these pass the load and are refused with 7 on preparing.
    EXPECT_EQ(7, mvr_test::prepareStatus(*loaded.model));
  }
}

TEST(WarpLayers, PairedImagesMustAgree) {
  // The correlation kernels read the second image with the first's layout.
  auto loaded = mvr_test::loadNet(mvr_test::declareInputs({"a", "b"}) +
                                      R"(layer { name: "l" type: "Correlation" bottom: "a" bottom: "b" top: "t"
                                         correlation_param { kernel_size: 1 max_displacement: 1 pad: 1 } })",
                                  {{"a", {8, 6, 3, 1}}, {"b", {8, 5, 3, 1}}});
  // Heights 6 and 5 differ, yet the load passes; the mismatch is reported on preparing, and as 9
  // where the GridSample3D and MainTransform refusals give 7.
  ASSERT_EQ(0, loaded.status);
  EXPECT_EQ(9, mvr_test::prepareStatus(*loaded.model));
}

}  // namespace
}  // namespace mvrwrapper
}  // namespace hpc
