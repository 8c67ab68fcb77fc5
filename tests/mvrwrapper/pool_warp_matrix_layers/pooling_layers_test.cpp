// Pooling and resampling layers: settings from both readers, shapes and
// refusals, and runs against the kernels called directly or worked values.
#include <gtest/gtest.h>

#include <cstring>

#include "caffe/proto/caffe.pb.h"
#include "layer_cases.h"
#include "mvr_op_interp.h"
#include "mvr_op_pooling.h"
#include "mvr_op_rearrange.h"
#include "mvrwrapper/x86_arm/layers/interp_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/nnupsample_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/pixelshuffle_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/pooling_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/poolingspecific_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/subpixeldown_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/subpixelup_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/unpooling_x86_arm.h"

namespace hpc {
namespace mvrwrapper {
namespace {

using mvr_test::Dims;
using mvr_test::ShapeCase;
using mvr_test::OneLayerRun;
using mvr_test::expectShapes;
using mvr_test::runOne;
using mvr_test::layerOf;

TEST(PoolingLayers, ShapesAndRefusalsFromText) {
  const Dims p7 = {7, 7, 2, 1};
  expectShapes({
      {R"(type: "Pooling" bottom: "a" top: "t" pooling_param { kernel_size: 2 stride: 2 })", {{"a", p7}}, 0,
       {4, 4, 2, 1}},
      {R"(type: "Pooling" bottom: "a" top: "t" pooling_param { kernel_size: 2 stride: 2 ceil_mode: false })",
       {{"a", p7}}, 0, {3, 3, 2, 1}},
      {R"(type: "Pooling" bottom: "a" top: "t" pooling_param { kernel_size: 3 stride: 2 pad: 1 })",
       {{"a", {6, 6, 1, 1}}}, 0, {4, 4, 1, 1}},
      {R"(type: "Pooling" bottom: "a" top: "t" pooling_param { kernel_size: 2 stride: 2 pad: 1 })",
       {{"a", {5, 5, 1, 1}}}, 0, {3, 3, 1, 1}},
      {R"(type: "Pooling" bottom: "a" top: "t" pooling_param { kernel_h: 3 kernel_w: 1 stride_w: 2 })",
       {{"a", {9, 5, 1, 1}}}, 0, {5, 3, 1, 1}},
      {R"(type: "Pooling" bottom: "a" top: "t" pooling_param { global_pooling: true kernel_size: 2 stride: 2 })",
       {{"a", {13, 9, 3, 2}}}, 0, {1, 1, 3, 2}},
      {R"(type: "Pooling" bottom: "a" top: "t" pooling_param { global_pooling: true pad: 1 })",
       {{"a", {13, 9, 3, 2}}}, 0, {3, 3, 3, 2}},
      {R"(type: "Pooling" bottom: "a" top: "t" pooling_param { kernel_size: 2 pad: 2 })", {{"a", p7}}, 7, {}},
      // A pad as large as the kernel on one side alone is refused too.
      {R"(type: "Pooling" bottom: "a" top: "t" pooling_param { kernel_size: 2 pad_h: 2 pad_w: 0 })", {{"a", p7}}, 7,
       {}},
      {R"(type: "Pooling" bottom: "a" top: "t" pooling_param { kernel_size: 2 pad_h: 0 pad_w: 2 })", {{"a", p7}}, 7,
       {}},
      {R"(type: "Pooling" bottom: "a" top: "t" pooling_param { stride: 2 })", {{"a", p7}}, 7, {}},
      {R"(type: "Pooling" bottom: "a" top: "t" top: "i" pooling_param { kernel_size: 3 stride: 2 })",
       {{"a", p7}}, 0, {3, 3, 2, 1}},
      {R"(type: "PoolingSpecific" bottom: "a" top: "t" poolingspecific_param { spe_w: 3 spe_h: 2 pool: AVE })",
       {{"a", {10, 7, 2, 1}}}, 0, {3, 2, 2, 1}},
      {R"(type: "PoolingSpecific" bottom: "a" top: "t")", {{"a", {10, 7, 2, 1}}}, 7, {}},
      {R"(type: "Unpooling" bottom: "a" top: "t" unpooling_param { kernel_size: 2 stride: 2 })",
       {{"a", {4, 4, 3, 1}}}, 0, {8, 8, 3, 1}},
      {R"(type: "Unpooling" bottom: "a" top: "t" unpooling_param { unpool_h: 9 unpool_w: 7 kernel_size: 2 })",
       {{"a", {4, 4, 3, 1}}}, 0, {7, 9, 3, 1}},
      {R"(type: "Unpooling" bottom: "a" top: "t" unpooling_param { unpool_h: 9 kernel_size: 2 stride: 2 })",
       {{"a", {4, 4, 3, 1}}}, 0, {8, 8, 3, 1}},
      // Half a stride pair is not a pair: both sides take the single stride.
      {R"(type: "Unpooling" bottom: "a" top: "t" unpooling_param { kernel_size: 2 stride_h: 3 stride: 2 })",
       {{"a", {4, 4, 3, 1}}}, 0, {8, 8, 3, 1}},
      {R"(type: "Unpooling" bottom: "a" top: "t" unpooling_param { kernel_size: 2 stride_w: 3 stride: 2 })",
       {{"a", {4, 4, 3, 1}}}, 0, {8, 8, 3, 1}},
      {R"(type: "Unpooling" bottom: "a" bottom: "b" bottom: "c" top: "t" unpooling_param { kernel_size: 2 })",
       {{"a", {4, 4, 3, 1}}, {"b", {4, 4, 3, 1}}, {"c", {17, 11, 3, 1}}}, 0, {17, 11, 3, 1}},
      {R"(type: "Unpooling" bottom: "a" top: "t" unpooling_param { kernel_size: 1 pad: 3 })",
       {{"a", {4, 4, 3, 1}}}, 7, {}},
      // An empty input 2^62 wide: refused, not a 64-bit overflow.
      {R"(type: "Unpooling" bottom: "a" top: "t" unpooling_param { kernel_size: 5 stride: 2 pad: 1 })",
       {{"a", {size_t{1} << 62, 0, 21, 1}}}, 7, {}},
      {R"(type: "Interp" bottom: "a" top: "t" interp_param { zoom_factor: 2 })", {{"a", {33, 33, 2, 1}}}, 0,
       {65, 65, 2, 1}},
      {R"(type: "Interp" bottom: "a" top: "t" interp_param { shrink_factor: 2 })", {{"a", {33, 33, 2, 1}}}, 0,
       {17, 17, 2, 1}},
      {R"(type: "Interp" bottom: "a" top: "t" interp_param { zoom_factor: 2 height: 5 width: 9 })",
       {{"a", {33, 33, 2, 1}}}, 0, {9, 5, 2, 1}},
      {R"(type: "Interp" bottom: "a" top: "t" interp_param { zoom_factor: 2 pad_end: 1 })",
       {{"a", {33, 33, 2, 1}}}, 7, {}},
      {R"(type: "Interp" bottom: "a" top: "t")", {{"a", {33, 33, 2, 1}}}, 7, {}},
      {R"(type: "Interp" bottom: "a" bottom: "b" top: "t")", {{"a", {33, 33, 2, 1}}, {"b", {5, 4, 1, 1}}}, 0,
       {5, 4, 2, 1}},
      {R"(type: "Interp" bottom: "a" top: "t" interp_param { height: -5 width: 9 })", {{"a", {3, 3, 1, 1}}}, 7,
       {}},
      {R"(type: "Interp" bottom: "a" top: "t" interp_param { height: 5 width: -9 })", {{"a", {3, 3, 1, 1}}}, 7,
       {}},
      {R"(type: "NNUpsample" bottom: "a" top: "t")", {{"a", {3, 5, 2, 1}}}, 0, {6, 10, 2, 1}},
      {R"(type: "NNUpsample" bottom: "a" top: "t" nn_upsample_param { resize: 0 })", {{"a", {3, 5, 2, 1}}}, 7,
       {}},
      {R"(type: "NNUpsample" bottom: "a" top: "t" nn_upsample_param { resize: 4294967297 })",
       {{"a", {3, 5, 2, 1}}}, 7, {}},
      {R"(type: "PixelShuffle" bottom: "a" top: "t" pixelshuffle_param { upscale_factor: 2 })",
       {{"a", {3, 5, 6, 2}}}, 0, {6, 10, 1, 2}},
      {R"(type: "PixelShuffle" bottom: "a" top: "t" pixelshuffle_param { upscale_factor: 0 })",
       {{"a", {3, 5, 6, 2}}}, 7, {}},
      {R"(type: "SubpixelDown" bottom: "a" top: "t" subpixel_down_param { downsample: 2 })",
       {{"a", {8, 6, 3, 1}}}, 0, {4, 3, 12, 1}},
      {R"(type: "SubpixelDown" bottom: "a" top: "t" subpixel_down_param { downsample: -2 })",
       {{"a", {8, 6, 3, 1}}}, 7, {}},
      {R"(type: "SubpixelDown" bottom: "a" top: "t" subpixel_down_param { downsample: 2 })",
       {{"a", {7, 6, 3, 1}}}, 7, {}},
      {R"(type: "SubpixelUp" bottom: "a" top: "t" subpixel_up_param { upsample: 2 mode: "caffe" })",
       {{"a", {4, 3, 12, 1}}}, 0, {8, 6, 3, 1}},
  });
}

// The index top takes the output's shape when the model is shaped, as the
// layer gives it when the net is.
TEST(PoolingLayers, IndexTopHasTheOutputsShape) {
  const mvr_test::Loaded loaded =
      mvr_test::loadNet(mvr_test::declareInputs({"a"}) + R"(layer { name: "l" type: "Pooling" bottom: "a" top: "t"
                          top: "i" pooling_param { kernel_size: 3 stride: 2 } })",
                        {{"a", {7, 7, 2, 1}}});
  ASSERT_EQ(0, loaded.status);
  EXPECT_EQ((Dims{3, 3, 2, 1}), loaded.topDims("i"));
}

// A resampling layer without a top shapes nothing when the model is shaped;
// the net then refuses it.
TEST(PoolingLayers, ALayerWithoutATopLoadsAndTheNetRefusesIt) {
  const char* layers[] = {
      R"(type: "NNUpsample" bottom: "a")",
      R"(type: "PoolingSpecific" bottom: "a" poolingspecific_param { spe_w: 2 spe_h: 2 })",
      R"(type: "Pooling" bottom: "a" pooling_param { kernel_size: 2 })",
      R"(type: "SubpixelUp" bottom: "a" subpixel_up_param { upsample: 2 mode: "caffe" })",
  };
  for (const char* layer : layers) {
    SCOPED_TRACE(layer);
    const mvr_test::Loaded loaded = mvr_test::loadNet(
        mvr_test::declareInputs({"a"}) + "layer { name: \"l\" " + layer + " }", {{"a", {4, 4, 2, 1}}});
    ASSERT_EQ(0, loaded.status);
    Net net;
    EXPECT_FALSE(net.init(*loaded.model) && net.prepare());
  }
}

TEST(PoolingLayers, ReaderSettings) {
  // Text: the pool names, the pairs taken when either key is present.
  struct TextCase {
    const char* settings;
    uint32_t method;
    size_t kh, kw, sh, sw;
  };
  for (const TextCase& c : std::vector<TextCase>{{"pool: AVE kernel_size: 3", 2, 3, 3, 1, 1},
                                                 {"pool: AVE_COUNT_EXCLUDE_PADDING kernel_size: 3", 2, 3, 3, 1, 1},
                                                 {"pool: AVE_COUNT_INCLUDE_PADDING kernel_size: 3", 1, 3, 3, 1, 1},
                                                 {"pool: STOCHASTIC kernel_size: 3 stride: 2", 0, 3, 3, 2, 2},
                                                 {"kernel_w: 3 kernel_size: 5", 0, 0, 3, 1, 1}}) {
    const auto loaded = mvr_test::loadNet(mvr_test::declareInputs({"a"}) +
                                              "layer { name: \"l\" type: \"Pooling\" bottom: \"a\" top: \"t\" "
                                              "pooling_param { " + c.settings + " } }",
                                          {{"a", {9, 9, 1, 1}}});
    auto* p = dynamic_cast<PoolingParameterX86_ARM*>(loaded.layer());
    ASSERT_NE(nullptr, p) << c.settings;
    EXPECT_EQ(c.method, p->method) << c.settings;
    EXPECT_EQ(c.kh, p->pooling->kernel_h) << c.settings;
    EXPECT_EQ(c.kw, p->pooling->kernel_w) << c.settings;
    EXPECT_EQ(c.sh, p->pooling->stride_h) << c.settings;
    EXPECT_EQ(c.sw, p->pooling->stride_w) << c.settings;
  }

  // Message: the pool enum's mapping and the pair rule.
  const std::pair<caffe::PoolingParameter::PoolMethod, uint32_t> pools[] = {
      {caffe::PoolingParameter::MAX, 0}, {caffe::PoolingParameter::AVE, 2},
      {caffe::PoolingParameter::STOCHASTIC, 0}, {caffe::PoolingParameter::AVE_COUNT_INCLUDE_PADDING, 1},
      {caffe::PoolingParameter::AVE_COUNT_EXCLUDE_PADDING, 2}};
  for (const auto& pool : pools) {
    caffe::LayerParameter layer;
    layer.set_name("l");
    layer.set_type("Pooling");
    layer.add_bottom("a");
    layer.add_top("t");
    layer.mutable_pooling_param()->set_pool(pool.first);
    layer.mutable_pooling_param()->set_kernel_size(5);
    layer.mutable_pooling_param()->set_stride_h(2);
    layer.mutable_pooling_param()->set_ceil_mode(false);
    const auto loaded = mvr_test::loadMessage(layer, {{"a", {9, 9, 1, 1}}});
    // stride_w 0 (set pair) fails the kernel check; the settings stand.
    EXPECT_EQ(7, loaded.status);
    auto* p = dynamic_cast<PoolingParameterX86_ARM*>(loaded.layer());
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(pool.second, p->method);
    EXPECT_EQ(5u, p->pooling->kernel_w);
    EXPECT_EQ(2u, p->pooling->stride_h);
    EXPECT_EQ(0u, p->pooling->stride_w);
    EXPECT_EQ(0, p->pooling->ceil_mode);
  }
  // The kernel and pad pairs likewise: one of a pair set takes the pair,
  // whatever the single value says.
  caffe::LayerParameter pairs;
  pairs.set_name("l");
  pairs.set_type("Pooling");
  pairs.add_bottom("a");
  pairs.add_top("t");
  pairs.mutable_pooling_param()->set_kernel_size(5);
  pairs.mutable_pooling_param()->set_kernel_w(3);
  pairs.mutable_pooling_param()->set_pad(2);
  pairs.mutable_pooling_param()->set_pad_h(1);
  {
    const auto loaded = mvr_test::loadMessage(pairs, {{"a", {9, 9, 1, 1}}});
    EXPECT_EQ(7, loaded.status);  // kernel_h 0
    auto* p = dynamic_cast<PoolingParameterX86_ARM*>(loaded.layer());
    ASSERT_NE(nullptr, p);
    EXPECT_EQ(0u, p->pooling->kernel_h);
    EXPECT_EQ(3u, p->pooling->kernel_w);
    EXPECT_EQ(1u, p->pooling->pad_h);
    EXPECT_EQ(0u, p->pooling->pad_w);
  }

  // Unpooling: unpool_size when the pair is not complete; the enum as stored.
  caffe::LayerParameter un;
  un.set_name("l");
  un.set_type("Unpooling");
  un.add_bottom("a");
  un.add_top("t");
  un.mutable_unpooling_param()->set_unpool_h(3);
  un.mutable_unpooling_param()->set_unpool_size(5);
  un.mutable_unpooling_param()->set_unpool(caffe::UnpoolingParameter::STOCHASTIC);
  auto loaded = mvr_test::loadMessage(un, {{"a", {2, 2, 1, 1}}});
  ASSERT_EQ(0, loaded.status);
  EXPECT_EQ((Dims{5, 5, 1, 1}), loaded.topDims("t"));
  EXPECT_EQ(2, static_cast<UnpoolingParameterX86_ARM*>(loaded.layer())->method);

  // Half a kernel, stride or pad pair falls back to the single value on both
  // sides: 2x2 input, kernel 3, stride 2, pad 1 gives 3 + 2 * 1 - 2 = 3.
  un.mutable_unpooling_param()->clear_unpool_h();
  un.mutable_unpooling_param()->clear_unpool_size();
  un.mutable_unpooling_param()->set_kernel_size(3);
  un.mutable_unpooling_param()->set_kernel_h(7);
  un.mutable_unpooling_param()->set_stride(2);
  un.mutable_unpooling_param()->set_stride_w(5);
  un.mutable_unpooling_param()->set_pad(1);
  un.mutable_unpooling_param()->set_pad_h(0);
  loaded = mvr_test::loadMessage(un, {{"a", {2, 2, 1, 1}}});
  ASSERT_EQ(0, loaded.status);
  EXPECT_EQ((Dims{3, 3, 1, 1}), loaded.topDims("t"));

  // Interp from the message: zoom_factor's default 1 counts only when set;
  // height and width only as a pair.
  caffe::LayerParameter in;
  in.set_name("l");
  in.set_type("Interp");
  in.add_bottom("a");
  in.add_top("t");
  in.mutable_interp_param()->set_height(4);
  loaded = mvr_test::loadMessage(in, {{"a", {5, 5, 1, 1}}});
  ASSERT_EQ(0, loaded.status);
  EXPECT_EQ((Dims{5, 5, 1, 1}), loaded.topDims("t"));  // zoom 1
  in.mutable_interp_param()->set_width(6);
  loaded = mvr_test::loadMessage(in, {{"a", {5, 5, 1, 1}}});
  EXPECT_EQ((Dims{6, 4, 1, 1}), loaded.topDims("t"));
  // A zoom alone, a shrink alone: (5 - 1) x 2 + 1 and (5 - 1) / 2 + 1.
  in.clear_interp_param();
  in.mutable_interp_param()->set_zoom_factor(2);
  loaded = mvr_test::loadMessage(in, {{"a", {5, 5, 1, 1}}});
  ASSERT_EQ(0, loaded.status);
  EXPECT_EQ((Dims{9, 9, 1, 1}), loaded.topDims("t"));
  in.clear_interp_param();
  in.mutable_interp_param()->set_shrink_factor(2);
  loaded = mvr_test::loadMessage(in, {{"a", {5, 5, 1, 1}}});
  ASSERT_EQ(0, loaded.status);
  EXPECT_EQ((Dims{3, 3, 1, 1}), loaded.topDims("t"));
  // Two bottoms and no settings: the second gives the size, which is no
  // missing setting.
  in.clear_interp_param();
  in.add_bottom("b");
  testing::internal::CaptureStderr();
  loaded = mvr_test::loadMessage(in, {{"a", {5, 5, 2, 1}}, {"b", {7, 3, 1, 1}}});
  EXPECT_EQ(std::string::npos, testing::internal::GetCapturedStderr().find("IS NOT SET"));
  ASSERT_EQ(0, loaded.status);
  EXPECT_EQ((Dims{7, 3, 2, 1}), loaded.topDims("t"));

  // SubpixelUp order: text "mode" as a name or a bool; message values 0, 1.
  for (const auto& c : std::vector<std::pair<const char*, int32_t>>{
           {"", 1}, {"mode: \"caffe\"", 0}, {"mode: \"pytorch\"", 1}, {"mode: true", 1}, {"mode: false", 0}}) {
    const auto up = mvr_test::loadNet(mvr_test::declareInputs({"a"}) +
                                          "layer { name: \"l\" type: \"SubpixelUp\" bottom: \"a\" top: \"t\" "
                                          "subpixel_up_param { upsample: 2 " + c.first + " } }",
                                      {{"a", {2, 2, 8, 1}}});
    ASSERT_EQ(0, up.status) << c.first;
    EXPECT_EQ(c.second, static_cast<SubpixelUpParameterX86_ARM*>(up.layer())->order) << c.first;
    EXPECT_EQ(c.second, static_cast<SubpixelUpParameterX86_ARM*>(up.layer())->subpixel->channel_order);
  }
}

TEST(PoolingLayers, PoolingRunsMatchTheKernelsBitForBit) {
  const Dims in = {9, 7, 3, 2};
  for (const char* settings : {"pool: MAX kernel_size: 3 stride: 2", "pool: AVE kernel_size: 3 stride: 2 pad: 1",
                               "pool: AVE_COUNT_INCLUDE_PADDING kernel_h: 2 kernel_w: 3 stride: 2 pad: 1",
                               "pool: MAX kernel_size: 2 stride: 1 pad: 1"}) {
    OneLayerRun r = runOne(std::string("type: \"Pooling\" bottom: \"a\" top: \"t\" pooling_param { ") + settings +
                               " }",
                           in, 5);
    ASSERT_TRUE(r.ok) << settings;
    ASSERT_EQ(0, mvr_test::forwardStatus(*r.net));
    const auto* p = static_cast<PoolingParameterBase*>(r.loaded.layer());
    const Tensor& top = *r.net->getTensorByName("t");
    std::vector<float> expected(top.elementCount());
    std::vector<unsigned char> workspace(4096);
    if (p->method == 0) {
      ASSERT_EQ(0, mvr_pooling_forward_max(p->context, p->pooling, &r.net->getTensorByName("a")->desc,
                                           r.input.data(), &top.desc, expected.data(), workspace.data()));
    } else {
      ASSERT_EQ(0, mvr_pooling_forward_avg(p->context, p->pooling, &r.net->getTensorByName("a")->desc,
                                           r.input.data(), &top.desc, expected.data()));
    }
    EXPECT_EQ(0, std::memcmp(expected.data(), mvr_test::readTensor(*r.net, "t").data(), expected.size() * 4))
        << settings;
  }
}

TEST(PoolingLayers, WorkspaceAndExecutorChoice) {
  // Max with one top: the kernel's workspace (non-zero for 3x3 at stride 2).
  OneLayerRun max = runOne(R"(type: "Pooling" bottom: "a" top: "t" pooling_param { kernel_size: 3 stride: 2 })",
                           {9, 7, 3, 1}, 1);
  ASSERT_TRUE(max.ok);
  int bytes = 0;
  const auto* p = static_cast<PoolingParameterBase*>(max.loaded.layer());
  ASSERT_EQ(0, mvr_pooling_max_workspace_size(p->context, p->pooling, &max.net->getTensorByName("a")->desc,
                                              &max.net->getTensorByName("t")->desc, &bytes));
  EXPECT_GT(bytes, 0);
  EXPECT_EQ(static_cast<size_t>(bytes), layerOf(*max.net)->workspaceSize);
  // With the index top, and for the averages, nothing is recorded.
  OneLayerRun index = runOne(
      R"(type: "Pooling" bottom: "a" top: "t" top: "i" pooling_param { kernel_size: 3 stride: 2 })", {9, 7, 3, 1}, 1);
  ASSERT_TRUE(index.ok);
  EXPECT_EQ(0u, layerOf(*index.net)->workspaceSize);
  OneLayerRun ave = runOne(
      R"(type: "Pooling" bottom: "a" top: "t" pooling_param { pool: AVE kernel_size: 3 stride: 2 })", {9, 7, 3, 1}, 1);
  ASSERT_TRUE(ave.ok);
  EXPECT_EQ(0u, layerOf(*ave.net)->workspaceSize);
}

TEST(PoolingLayers, MaxIndexThroughUnpoolingRestoresTheMaxima) {
  const std::string text = mvr_test::declareInputs({"a"}) + R"(
layer { name: "p" type: "Pooling" bottom: "a" top: "m" top: "i" pooling_param { kernel_size: 2 stride: 2 } }
layer { name: "u" type: "Unpooling" bottom: "m" bottom: "i" bottom: "a" top: "t" unpooling_param { unpool: "MAX" } }
)";
  const Dims in = {7, 5, 2, 2};
  auto loaded = mvr_test::loadNet(text, {{"a", in}});
  ASSERT_EQ(0, loaded.status);
  auto net = mvr_test::preparedNet(*loaded.model);
  ASSERT_NE(nullptr, net);
  const std::vector<float> x = mvr_test::seededValues(7 * 5 * 2 * 2, 9);
  mvr_test::setInput(*net, "a", x);
  ASSERT_EQ(0, mvr_test::forwardStatus(*net));
  const std::vector<float> pooled = mvr_test::readTensor(*net, "m");
  const std::vector<float> t = mvr_test::readTensor(*net, "t");
  ASSERT_EQ(x.size(), t.size());
  // Every pooled maximum is back at its position, every other cell is 0.
  size_t restored = 0;
  for (size_t plane = 0; plane < 4; ++plane)
    for (size_t yy = 0; yy < 3; ++yy)
      for (size_t xx = 0; xx < 4; ++xx) {
        const float m = pooled[plane * 12 + yy * 4 + xx];
        bool found = false;
        for (size_t dy = 0; dy < 2 && !found; ++dy)
          for (size_t dx = 0; dx < 2 && !found; ++dx) {
            const size_t r = 2 * yy + dy, c = 2 * xx + dx;
            if (r < 5 && c < 7 && x[plane * 35 + r * 7 + c] == m && t[plane * 35 + r * 7 + c] == m) found = true;
          }
        EXPECT_TRUE(found) << plane << " " << yy << " " << xx;
        restored += found ? 1 : 0;
      }
  size_t nonZero = 0;
  for (float v : t) nonZero += v != 0.0f ? 1 : 0;
  EXPECT_EQ(restored, nonZero);
}

TEST(PoolingLayers, UnpoolingWorkedValuesAndMaskRefusal) {
  const std::vector<float> abcd = {1, 2, 3, 4};
  struct Case {
    const char* settings;
    std::vector<float> expected;
  };
  const Case cases[] = {
      {"unpool: \"MAX\" kernel_size: 2 stride: 2", {1, 0, 2, 0, 0, 0, 0, 0, 3, 0, 4, 0, 0, 0, 0, 0}},
      {"unpool: \"AVE\" kernel_size: 2 stride: 2",
       {.25f, .25f, .5f, .5f, .25f, .25f, .5f, .5f, .75f, .75f, 1, 1, .75f, .75f, 1, 1}},
      {"unpool: \"SPREAD\" kernel_size: 2 stride: 2", {1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4}},
      // Overlapping windows (kernel 3, stride 2, pad 1, output 4x4) add up.
      {"unpool: \"SPREAD\" kernel_size: 3 stride: 2 pad: 1 unpool_h: 4 unpool_w: 4",
       {1, 3, 2, 2, 4, 10, 6, 6, 3, 7, 4, 4, 3, 7, 4, 4}},
  };
  for (const Case& c : cases) {
    OneLayerRun r =
        runOne(std::string("type: \"Unpooling\" bottom: \"a\" top: \"t\" unpooling_param { ") + c.settings + " }",
               {2, 2, 1, 1}, 0);
    ASSERT_TRUE(r.ok) << c.settings;
    mvr_test::setInput(*r.net, "a", abcd);
    ASSERT_EQ(0, mvr_test::forwardStatus(*r.net));
    EXPECT_EQ(c.expected, mvr_test::readTensor(*r.net, "t")) << c.settings;
  }

  // Mask positions outside the plane are skipped; a mask smaller than the
  // bottom is refused (9).
  const std::string masked = mvr_test::declareInputs({"a", "m"}) +
                             R"(layer { name: "l" type: "Unpooling" bottom: "a" bottom: "m" top: "t"
                                unpooling_param { kernel_size: 2 stride: 2 } })";
  auto loaded = mvr_test::loadNet(masked, {{"a", {2, 2, 1, 1}}, {"m", {2, 2, 1, 1}}});
  ASSERT_EQ(0, loaded.status);
  auto net = mvr_test::preparedNet(*loaded.model);
  ASSERT_NE(nullptr, net);
  mvr_test::setInput(*net, "a", abcd);
  const int32_t mask[4] = {5, -1, 16, 15};
  std::memcpy(net->getTensorByName("m")->getDataPtr(), mask, sizeof mask);
  ASSERT_EQ(0, mvr_test::forwardStatus(*net));
  std::vector<float> expected(16, 0.0f);
  expected[5] = 1;
  expected[15] = 4;
  EXPECT_EQ(expected, mvr_test::readTensor(*net, "t"));

  auto small = mvr_test::loadNet(masked, {{"a", {2, 2, 1, 1}}, {"m", {2, 1, 1, 1}}});
  ASSERT_EQ(0, small.status);
  EXPECT_EQ(9, mvr_test::prepareStatus(*small.model));
}

TEST(PoolingLayers, PixelShuffleWorkedValues) {
  OneLayerRun r = runOne(R"(type: "PixelShuffle" bottom: "a" top: "t" pixelshuffle_param { upscale_factor: 2 })",
                         {2, 2, 4, 1}, 0);
  ASSERT_TRUE(r.ok);
  std::vector<float> in(16);
  for (size_t i = 0; i < 16; ++i) in[i] = static_cast<float>(i / 4);
  mvr_test::setInput(*r.net, "a", in);
  ASSERT_EQ(0, mvr_test::forwardStatus(*r.net));
  EXPECT_EQ((std::vector<float>{0, 1, 0, 1, 2, 3, 2, 3, 0, 1, 0, 1, 2, 3, 2, 3}), mvr_test::readTensor(*r.net, "t"));

  OneLayerRun copy = runOne(R"(type: "PixelShuffle" bottom: "a" top: "t")", {3, 2, 5, 2}, 3);
  ASSERT_TRUE(copy.ok);
  ASSERT_EQ(0, mvr_test::forwardStatus(*copy.net));
  EXPECT_EQ(copy.input, mvr_test::readTensor(*copy.net, "t"));

  OneLayerRun half = runOne(R"(type: "PixelShuffle" bottom: "a" top: "t" pixelshuffle_param { upscale_factor: 2 })",
                            {2, 2, 4, 1}, 0, FLOAT16);
  ASSERT_TRUE(half.ok);
  EXPECT_EQ(1, mvr_test::forwardStatus(*half.net));
}

TEST(PoolingLayers, KernelBackedResamplingMatchesTheKernels) {
  struct Case {
    const char* layer;
    Dims in;
  };
  const Case cases[] = {
      {R"(type: "Interp" bottom: "a" top: "t" interp_param { zoom_factor: 2 })", {7, 5, 3, 2}},
      {R"(type: "Interp" bottom: "a" top: "t" interp_param { height: 4 width: 9 align_corners: false })",
       {7, 5, 3, 1}},
      {R"(type: "NNUpsample" bottom: "a" top: "t" nn_upsample_param { resize: 3 })", {5, 3, 2, 2}},
      {R"(type: "SubpixelDown" bottom: "a" top: "t" subpixel_down_param { downsample: 2 })", {6, 4, 3, 2}},
      {R"(type: "SubpixelUp" bottom: "a" top: "t" subpixel_up_param { upsample: 2 mode: "caffe" })", {3, 5, 8, 1}},
      {R"(type: "PoolingSpecific" bottom: "a" top: "t" poolingspecific_param { spe_w: 3 spe_h: 2 pool: AVE })",
       {10, 7, 2, 2}},
  };
  for (const Case& c : cases) {
    OneLayerRun r = runOne(c.layer, c.in, 17);
    ASSERT_TRUE(r.ok) << c.layer;
    ASSERT_EQ(0, mvr_test::forwardStatus(*r.net)) << c.layer;
    LayerParameter* lp = r.loaded.layer();
    const mvr_tensor_desc& a = r.net->getTensorByName("a")->desc;
    const mvr_tensor_desc& t = r.net->getTensorByName("t")->desc;
    std::vector<float> expected(t.count);
    std::vector<unsigned char> ws(1 << 16);
    const float one = 1.0f;
    mvr_status s = 0;
    if (auto* p = dynamic_cast<InterpParameterBase*>(lp))
      s = mvr_interp_forward(p->context, p->interp, &a, r.input.data(), nullptr, ws.data(), &t, expected.data());
    else if (auto* p2 = dynamic_cast<NNUpsampleParameterBase*>(lp))
      s = mvr_nn_upsample_forward(p2->context, &one, &a, r.input.data(), 3, &one, &t, expected.data());
    else if (auto* p3 = dynamic_cast<SubpixelParameterCommon*>(lp))
      s = mvr_subpixel_forward(p3->context, p3->subpixel, &a, r.input.data(), &t, expected.data());
    else if (auto* p4 = dynamic_cast<PoolingSpecificParameterBase*>(lp))
      s = mvr_pooling_specific_forward(p4->context, p4->pooling, &a, r.input.data(), &t, expected.data());
    ASSERT_EQ(0, s) << c.layer;
    const std::vector<float> got = mvr_test::readTensor(*r.net, "t");
    EXPECT_EQ(0, std::memcmp(expected.data(), got.data(), expected.size() * 4)) << c.layer;
  }
}

TEST(PoolingLayers, SubpixelDownThenUpIsTheIdentity) {
  const std::string text = mvr_test::declareInputs({"a"}) + R"(
layer { name: "d" type: "SubpixelDown" bottom: "a" top: "s" subpixel_down_param { downsample: 3 } }
layer { name: "u" type: "SubpixelUp" bottom: "s" top: "t" subpixel_up_param { upsample: 3 } }
)";
  auto loaded = mvr_test::loadNet(text, {{"a", {6, 9, 2, 1}}});
  ASSERT_EQ(0, loaded.status);
  auto net = mvr_test::preparedNet(*loaded.model);
  ASSERT_NE(nullptr, net);
  const auto x = mvr_test::seededValues(6 * 9 * 2, 4);
  mvr_test::setInput(*net, "a", x);
  ASSERT_EQ(0, mvr_test::forwardStatus(*net));
  EXPECT_EQ(x, mvr_test::readTensor(*net, "t"));
}

}  // namespace
}  // namespace mvrwrapper
}  // namespace hpc
