// Settings readers and shapes of the convolution family: both readers'
// defaults and presence rules, the inferred tensors, and the refusals of
// values that would become huge sizes.
#include <gtest/gtest.h>

#include <sstream>

#include "conv_test_util.h"
#include "mvrwrapper/x86_arm/layers/convolution_arm.h"
#include "mvrwrapper/x86_arm/layers/deconvolution_x86_arm.h"
#include "mvrwrapper/x86_arm/layers/fc_x86_arm.h"
#include "mvrwrapper/x86_arm/layer_creator_registry.h"
#include "mvrwrapper/x86_arm/layers/localconvolution_x86_arm.h"

namespace hpc {
namespace mvrwrapper {
namespace {

// Keeps the parsed map alive together with the node that points into it. node() hands out the
// address of map, so a Parsed must outlive the nodes taken from it and must not be moved while one
// is in use. That is why parse returns it on the heap: the unique_ptr can move while the map stays
// where it is.
struct Parsed {
  PrototxtMap map;
  PrototxtNode node() const { return PrototxtNode(&map); }
};

std::unique_ptr<Parsed> parse(const std::string& text) {
  auto p = std::make_unique<Parsed>();
  MemoryInputStream stream(text.data(), text.size());
  // ASSERT_TRUE works only in functions returning void, so a failed parse is recorded here with
  // its text, and the caller goes on with whatever the map holds.
  EXPECT_TRUE(parsePrototxt(p->map, stream)) << text;
  return p;
}

// One row of the text reader's table: the settings inside convolution_param, then the values
// expected after the read. The rows are filled by position and each pair has width before height,
// so "hole_h: 2" alone expects dw 1 and dh 2. kind is 2 as soon as one axis is dilated by more
// than 1, otherwise 1.
struct ConvRead {
  const char* text;
  int kw, kh, sw, sh;
  size_t pw, ph, dw, dh;
  int kind, group, numOutput;
  bool bias;
};

// The table pins which key switches on a per-axis pair. For stride and pad it is the _h key:
// "stride_h: 2" without stride_w gives 1 wide and 2 high, while "stride_w: 3 pad_w: 2" without the
// _h keys is dropped and leaves stride 1 and pad 0. The kernel differs: kernel_w alone is kept,
// and the height stays 0.
TEST(ConvolutionReaders, TextPresenceRulesAndDefaults) {
  const ConvRead cases[] = {
      {"kernel_size: 3 stride: 2 pad: 1", 3, 3, 2, 2, 1, 1, 1, 1, 1, 1, 0, true},
      {"kernel_w: 3 kernel_h: 5 stride_h: 2 pad_h: 1 pad_w: 2", 3, 5, 1, 2, 2, 1, 1, 1, 1, 1, 0, true},
      {"kernel_w: 3 stride_w: 3 pad_w: 2", 3, 0, 1, 1, 0, 0, 1, 1, 1, 1, 0, true},
      {"kernel_size: 3 hole: 2", 3, 3, 1, 1, 0, 0, 2, 2, 2, 1, 0, true},
      {"kernel_size: 3 hole_h: 1 hole_w: 1", 3, 3, 1, 1, 0, 0, 1, 1, 1, 1, 0, true},
      {"kernel_size: 3 hole_h: 2", 3, 3, 1, 1, 0, 0, 1, 2, 2, 1, 0, true},
      // Dilated along one axis only.
      {"kernel_size: 3 hole_h: 1 hole_w: 2", 3, 3, 1, 1, 0, 0, 2, 1, 2, 1, 0, true},
      {"kernel_size: 3 stride_h: 2 stride_w: 3", 3, 3, 3, 2, 0, 0, 1, 1, 1, 1, 0, true},
      {"num_output: 4 group: 2 bias_term: false", 0, 0, 1, 1, 0, 0, 1, 1, 1, 2, 4, false},
  };
  for (const ConvRead& c : cases) {
    SCOPED_TRACE(c.text);
    // A new parameter object for each row, so that a value left over from the row before cannot
    // pass for a default.
    ConvolutionParameterARM p;
    // The result is held in a named variable because the node passed to the reader on the next
    // line points into its map.
    auto parsed = parse(std::string("convolution_param { ") + c.text + " }");
    p.readFromText(parsed->node());
    EXPECT_EQ(c.kw, p.kernel_w);
    EXPECT_EQ(c.kh, p.kernel_h);
    EXPECT_EQ(c.sw, p.stride_w);
    EXPECT_EQ(c.sh, p.stride_h);
    EXPECT_EQ(c.pw, p.kernelParam->pad_w);
    EXPECT_EQ(c.ph, p.kernelParam->pad_h);
    EXPECT_EQ(c.dw, p.kernelParam->dilation_w);
    EXPECT_EQ(c.dh, p.kernelParam->dilation_h);
    EXPECT_EQ(c.kind, p.kernelParam->conv_kind);
    EXPECT_EQ(c.group, p.group);
    // The group count is kept twice, as an int in the parameter and as a size_t in the kernel
    // parameters. Both copies have to agree, and the cast keeps the comparison between unsigned
    // values.
    EXPECT_EQ(static_cast<size_t>(c.group), p.kernelParam->group);
    EXPECT_EQ(c.numOutput, p.num_output);
    EXPECT_EQ(c.bias, p.bias_term);
    // Weights without a quantize_param entry: zero point 0, scale 1, 0..255.
    EXPECT_EQ(1.0f, p.weights.desc.quant.scale);
    EXPECT_EQ(255.0f, p.weights.desc.quant.max);
  }
}

// The protobuf reader follows presence bits and differs from the text reader in one place:
// stride_h without stride_w leaves the width's stride at 0, where the text reader gives 1. hole_h
// alone gives dilation 2 high and 1 wide, which is enough for kind 2. The step of quantize_param
// becomes the weights' scale.
TEST(ConvolutionReaders, MessagePresenceBitsAndQuantEntry) {
  caffe::LayerParameter layer;
  caffe::ConvolutionParameter* m = layer.mutable_convolution_param();
  m->set_kernel_w(3);
  m->set_kernel_h(1);
  m->set_stride_h(2);
  m->set_hole_h(2);
  m->set_pad_h(1);
  m->set_pad_w(2);
  m->set_num_output(8);
  m->mutable_quantize_param()->set_step(0.5f);
  m->mutable_quantize_param()->set_zero_point(10);
  ConvolutionParameterARM p;
  p.readFromMessage(layer);
  EXPECT_EQ(3, p.kernel_w);
  EXPECT_EQ(1, p.kernel_h);
  EXPECT_EQ(2, p.stride_h);
  EXPECT_EQ(0, p.stride_w);  // the message default of stride_w; the shapes refuse it
  EXPECT_EQ(2u, p.kernelParam->dilation_h);
  EXPECT_EQ(1u, p.kernelParam->dilation_w);
  EXPECT_EQ(1u, p.kernelParam->pad_h);
  EXPECT_EQ(2u, p.kernelParam->pad_w);
  EXPECT_EQ(2, p.kernelParam->conv_kind);
  EXPECT_EQ(1, p.group);
  EXPECT_TRUE(p.bias_term);
  EXPECT_EQ(0.5f, p.weights.desc.quant.scale);
  EXPECT_EQ(10, p.weights.desc.quant.zero_point);

  // An empty message has no stride_h bit, so the 0 seen above for stride_w does not arise and both
  // strides come out as 1.
  ConvolutionParameterARM defaults;
  defaults.readFromMessage(caffe::LayerParameter());
  EXPECT_EQ(1, defaults.stride_w);
  EXPECT_EQ(1, defaults.stride_h);
  EXPECT_EQ(1, defaults.kernelParam->conv_kind);
  EXPECT_EQ(1.0f, defaults.weights.desc.quant.scale);
}

// Deconvolution reads each stride axis by itself: stride_w 2 is kept although stride_h is absent
// and stays 1, whereas the convolution reader drops a lone stride_w. A single pad or out_pad
// covers both axes, and out_pad_h alone leaves the width at 0.
TEST(ConvolutionReaders, DeconvolutionLocalAndInnerProductReaders) {
  DeconvolutionParameterX86_ARM d;
  // top_data_type belongs to the layer, so it stands beside convolution_param and not inside it.
  // Without it the reader yields "None", as the message read below shows.
  auto text = parse(
      "top_data_type: \"UINT8\" convolution_param { kernel_h: 4 stride_w: 2 pad: 1 out_pad_h: 1 "
      "num_output: 3 group: 2 }");
  d.readFromText(text->node());
  EXPECT_EQ(0, d.kernel_w);  // the absent axis keeps its default
  EXPECT_EQ(4, d.kernel_h);
  EXPECT_EQ(2u, d.kernelParam->stride_w);
  EXPECT_EQ(1u, d.kernelParam->stride_h);
  EXPECT_EQ(1u, d.kernelParam->pad_w);
  EXPECT_EQ(1, d.out_pad_h);
  EXPECT_EQ(0, d.out_pad_w);
  EXPECT_EQ(2u, d.group);
  EXPECT_EQ("UINT8", d.top_data_type);

  caffe::LayerParameter layer;
  layer.mutable_convolution_param()->set_out_pad(2);
  layer.mutable_convolution_param()->set_kernel_size(3);
  DeconvolutionParameterX86_ARM dm;
  dm.readFromMessage(layer);
  EXPECT_EQ(2, dm.out_pad_w);
  EXPECT_EQ(2, dm.out_pad_h);
  EXPECT_EQ(3, dm.kernel_w);
  EXPECT_EQ(1u, dm.kernelParam->stride_w);
  EXPECT_EQ("None", dm.top_data_type);
  // The same message is extended and read into a new object. With the per-axis bits now set, the
  // two strides must come out separately, 2 high and 3 wide, and not as the 1 that dm got.
  layer.mutable_convolution_param()->set_stride_h(2);
  layer.mutable_convolution_param()->set_stride_w(3);
  DeconvolutionParameterX86_ARM ds;
  ds.readFromMessage(layer);
  EXPECT_EQ(2u, ds.kernelParam->stride_h);
  EXPECT_EQ(3u, ds.kernelParam->stride_w);

  // stride_1 and stride_2 are independent settings here: giving only stride_2 leaves stride_1 at
  // 1. The text's bias: true is stored as the number 1.
  LocalConvolutionParameterX86_ARM l;
  auto ltext = parse("convolution_param { kernel_size: 5 stride_2: 2 pad: 2 bias: true }");
  l.readFromText(ltext->node());
  EXPECT_EQ(5u, l.kernelParam->kernel_size);
  EXPECT_EQ(1u, l.kernelParam->stride_1);
  EXPECT_EQ(2u, l.kernelParam->stride_2);
  EXPECT_EQ(2u, l.kernelParam->pad);
  EXPECT_EQ(1, l.kernelParam->bias);

  FCParameterX86_ARM f;
  auto ftext = parse("inner_product_param { num_output: 7 }");
  f.readFromText(ftext->node());
  EXPECT_EQ(7, f.num_output);
  EXPECT_EQ(1, f.axis);
  EXPECT_TRUE(f.bias_term);
}

// Negative text values and message values of 2^31 or more would become
// huge sizes in the kernel parameter objects.
TEST(ConvolutionReaders, RefuseOutOfRangeSizes) {
  // Each row pairs a registered layer type with a single bad setting, so a refusal can only come
  // from that setting. 2147483648 is 2^31, one more than a 32-bit int can hold.
  const std::pair<const char*, const char*> texts[] = {
      {"Convolution", "convolution_param { kernel_size: -1 }"},
      {"Convolution", "convolution_param { stride: -2 }"},
      {"Convolution", "convolution_param { pad_h: -1 }"},
      {"Convolution", "convolution_param { hole: -3 }"},
      {"Convolution", "convolution_param { group: -1 }"},
      {"Convolution", "convolution_param { num_output: -5 }"},
      {"Convolution", "convolution_param { kernel_size: 2147483648 }"},
      {"Deconvolution", "convolution_param { out_pad: -1 }"},
      {"Deconvolution", "convolution_param { group: -1 }"},
      {"Deconvolution", "convolution_param { kernel_w: -4 }"},
      {"Localconvolution", "convolution_param { pad: -1 }"},
      {"InnerProduct", "inner_product_param { num_output: -1 }"},
  };
  for (const auto& t : texts) {
    SCOPED_TRACE(t.second);
    // The registry returns a raw pointer that the test takes over. Going through it by type name
    // runs the reader a model load would get for that type.
    std::unique_ptr<LayerParameter> p(getLayerCreatorRegistry().createLayerParameter(t.first, 0));
    ASSERT_NE(nullptr, p);
    auto parsed = parse(t.second);
    // Only one stderr capture may be open at a time in gtest, so each round has to reach the
    // GetCapturedStderr below. ADD_FAILURE does not return from the test and the expected
    // exception is caught, so both paths get there.
    testing::internal::CaptureStderr();
    try {
      p->readFromText(parsed->node());
      ADD_FAILURE() << "accepted";
    } catch (const check_error& e) {
      EXPECT_EQ(MVR_INVALID_ARGUMENTS, e.status());
    }
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("mvr check failed, 7"));
  }
  using Setter = void (*)(caffe::LayerParameter&);
  // The lambdas capture nothing and so convert to the plain function pointer Setter. The message
  // fields are unsigned: 1u << 31 is the smallest value that no longer fits an int, and 0xFFFFFFFF
  // the largest a 32-bit field can carry, which would read as -1 when narrowed.
  const std::pair<const char*, Setter> messages[] = {
      {"Convolution", [](caffe::LayerParameter& l) { l.mutable_convolution_param()->set_kernel_size(1u << 31); }},
      {"Convolution", [](caffe::LayerParameter& l) { l.mutable_convolution_param()->set_stride(0xFFFFFFFFu); }},
      {"Convolution", [](caffe::LayerParameter& l) { l.mutable_convolution_param()->set_hole(1u << 31); }},
      {"Convolution", [](caffe::LayerParameter& l) { l.mutable_convolution_param()->set_group(1u << 31); }},
      {"Deconvolution", [](caffe::LayerParameter& l) { l.mutable_convolution_param()->set_out_pad_w(1u << 31); }},
      {"Deconvolution", [](caffe::LayerParameter& l) { l.mutable_convolution_param()->set_pad(1u << 31); }},
      {"Localconvolution", [](caffe::LayerParameter& l) { l.mutable_convolution_param()->set_pad(1u << 31); }},
      {"InnerProduct", [](caffe::LayerParameter& l) { l.mutable_inner_product_param()->set_num_output(1u << 31); }},
  };
  for (const auto& m : messages) {
    SCOPED_TRACE(m.first);
    std::unique_ptr<LayerParameter> p(getLayerCreatorRegistry().createLayerParameter(m.first, 0));
    caffe::LayerParameter layer;
    m.second(layer);
    testing::internal::CaptureStderr();
    EXPECT_THROW(p->readFromMessage(layer), check_error);
    // The text is dropped; the call is needed to close the capture before the next round opens
    // one.
    testing::internal::GetCapturedStderr();
  }
}

// Returns null when the model has no such layer or when its parameter is of another type than T.
// The callers dereference the result at once, so the layer has to be named "l" and T has to match
// its type. The model keeps ownership, so the pointer is good only while the model lives.
template <typename T>
T* parameterOf(NetModel& model, const char* name = "l") {
  return dynamic_cast<T*>(model.findLayerParameter(name));
}

// Lists the extents in tensor order, which starts at the width: input_dim 1, 3, 224, 224 (batch,
// channels, height, width) corresponds to {224, 224, 3, 1} here.
std::vector<size_t> dimsOf(const Tensor& t) { return {t.dim(0), t.dim(1), t.dim(2), t.dim(3)}; }

TEST(ConvolutionShapes, InferredTensors) {
  // Padding makes 224 + 2 x 1 = 226, and (226 - 3) / 2 + 1 rounds down to 112 positions per axis.
  // The weights are 3 x 3 over 3 input channels and 16 outputs, 432 floats, with none added for a
  // bias.
  auto conv = mvr_test::loadTextModel(R"(input: "data" input_dim: 1 input_dim: 3 input_dim: 224 input_dim: 224
      layer { name: "l" type: "Convolution" bottom: "data" top: "out"
              convolution_param { num_output: 16 kernel_size: 3 stride: 2 pad: 1 bias_term: false } })",
                                      {{"l", std::vector<float>(3 * 3 * 3 * 16, 0.5f)}});
  ASSERT_NE(nullptr, conv);
  EXPECT_EQ((std::vector<size_t>{3, 3, 3, 16}), dimsOf(parameterOf<ConvolutionParameterARM>(*conv)->weights));
  EXPECT_EQ((std::vector<size_t>{112, 112, 16, 1}), dimsOf(*conv->findTensor("out")));
  // Without a bias term the bias is all zeros.
  const Tensor& bias = parameterOf<ConvolutionParameterARM>(*conv)->bias;
  // Starts as ones, so the zeros compared below can only have come out of the tensor.
  std::vector<float> b(16, 1.0f);
  const_cast<Tensor&>(bias).getMemoryData(b.data());
  EXPECT_EQ(std::vector<float>(16, 0.0f), b);

  struct DeconvShape {
    const char* settings;
    size_t W;
  };
  // A deconvolution top is (16 - 1) x 2 + 4 - 2 x 1 = 32 wide. out_pad_w adds one column to make
  // 33 and leaves the height at 32, which also shows that the width comes first. The weights list
  // outputs before inputs, {4, 4, 3, 2}, the reverse of the convolution above, and three bias
  // values follow them.
  for (const DeconvShape& d : {DeconvShape{"", 32}, DeconvShape{"out_pad_w: 1", 33}}) {
    auto model = mvr_test::loadTextModel(
        std::string(R"(input: "data" input_dim: 2 input_dim: 2 input_dim: 16 input_dim: 16
        layer { name: "l" type: "Deconvolution" bottom: "data" top: "out"
                convolution_param { num_output: 3 kernel_size: 4 stride: 2 pad: 1 )") +
            d.settings + " } }",
        {{"l", std::vector<float>(4 * 4 * 3 * 2 + 3, 0.25f)}});
    ASSERT_NE(nullptr, model) << d.settings;
    EXPECT_EQ((std::vector<size_t>{d.W, 32, 3, 2}), dimsOf(*model->findTensor("out")));
    EXPECT_EQ((std::vector<size_t>{4, 4, 3, 2}), dimsOf(parameterOf<DeconvolutionParameterX86_ARM>(*model)->weights));
  }

  // One batch item has 64 x 7 x 7 = 3136 values, and each of the 10 outputs has that many weights
  // plus one bias. In the top the 10 outputs lie along the second extent and the batch of 2 along
  // the last.
  auto fc = mvr_test::loadTextModel(R"(input: "data" input_dim: 2 input_dim: 64 input_dim: 7 input_dim: 7
      layer { name: "l" type: "InnerProduct" bottom: "data" top: "out"
              inner_product_param { num_output: 10 axis: 2 } })",
                                    {{"l", mvr_test::seededValues(3136 * 10 + 10, 3)}});
  ASSERT_NE(nullptr, fc);
  EXPECT_EQ((std::vector<size_t>{3136, 10, 1, 1}), dimsOf(parameterOf<FCParameterX86_ARM>(*fc)->weights));
  EXPECT_EQ((std::vector<size_t>{1, 10, 1, 2}), dimsOf(*fc->findTensor("out")));
  Net net;
  ASSERT_TRUE(net.init(*fc));
  ASSERT_TRUE(net.prepare());
  auto* layer = dynamic_cast<FCX86_ARM*>(net.getLayerByName("l"));
  ASSERT_NE(nullptr, layer);
  // After prepare the layer works on two-dimensional views of its tensors: the bottom as 2 rows of
  // 3136 values and the top as 2 rows of 10, one row for each batch item.
  EXPECT_EQ((std::vector<size_t>{3136, 2, 1, 1}), dimsOf(layer->inputView));
  EXPECT_EQ((std::vector<size_t>{10, 2, 1, 1}), dimsOf(layer->outputView));
}

// A description that must be turned down, shared by the tests for refusals at load and at prepare.
// A null text selects the model built as a message in RefusedLoads. An empty logged matches any
// output, since searching for "" succeeds at position 0.
struct Refused {
  const char* name;
  const char* text;
  const char* logged;  // a line the refusal writes, or ""
};

// Descriptions whose load must fail cleanly: shapes the kernels would get
// wrong (32-bit wraps, underflows) and layers missing what they need.
TEST(ConvolutionShapes, RefusedLoads) {
  // The sizes are chosen to break one rule each. 10 outputs do not divide by 4 groups. Kernel 3
  // with hole 4 spans 4 x 2 + 1 = 9 pixels of a 5-pixel input. Deconvolving 4 pixels with kernel 3
  // and pad 5 gives 3 + 3 - 10 = -4, which would wrap as an unsigned size. An out_pad of
  // 2147483647 on a 1-pixel result makes 2^31.
  const Refused cases[] = {
      {"group_divisibility",
       R"(input: "data" input_dim: 1 input_dim: 4 input_dim: 5 input_dim: 5
          layer { name: "l" type: "Convolution" bottom: "data" top: "out"
                  convolution_param { num_output: 10 group: 4 kernel_size: 1 } })",
       "Number of output should be divisible by group. 10 4"},
      {"message_stride_w_zero", nullptr, "mvr check failed, 7"},
      {"dilated_kernel_wider_than_input",
       R"(input: "data" input_dim: 1 input_dim: 1 input_dim: 5 input_dim: 5
          layer { name: "l" type: "Convolution" bottom: "data" top: "out"
                  convolution_param { num_output: 1 kernel_size: 3 hole: 4 } })",
       "mvr check failed, 7"},
      {"deconvolution_pad_underflow",
       R"(input: "data" input_dim: 1 input_dim: 1 input_dim: 4 input_dim: 4
          layer { name: "l" type: "Deconvolution" bottom: "data" top: "out"
                  convolution_param { num_output: 1 kernel_size: 3 pad: 5 } })",
       "mvr check failed, 7"},
      {"extent_beyond_32_bits",
       R"(input: "data" input_dim: 1 input_dim: 1 input_dim: 1 input_dim: 1
          layer { name: "l" type: "Deconvolution" bottom: "data" top: "out"
                  convolution_param { num_output: 1 kernel_size: 1 out_pad: 2147483647 } })",
       "mvr check failed, 7"},
      {"deconvolution_without_outputs",
       R"(input: "data" input_dim: 1 input_dim: 1 input_dim: 4 input_dim: 4
          layer { name: "l" type: "Deconvolution" bottom: "data" top: "out"
                  convolution_param { num_output: 0 kernel_size: 3 } })",
       "mvr check failed, 7"},
      // Declared weights beyond those the load holds: refused before any
      // memory is reserved for them.
      {"convolution_weights_beyond_the_file",
       R"(input: "data" input_dim: 1 input_dim: 4 input_dim: 64 input_dim: 64
          layer { name: "l" type: "Convolution" bottom: "data" top: "out"
                  convolution_param { num_output: 16 kernel_size: 64 } })",
       "Weights given for l are fewer than its shape needs: 262160"},
      {"inner_product_weights_beyond_the_file",
       R"(input: "data" input_dim: 1 input_dim: 4 input_dim: 5 input_dim: 5
          layer { name: "l" type: "InnerProduct" bottom: "data" top: "out"
                  inner_product_param { num_output: 1000 } })",
       "Weights given for l are fewer than its shape needs: 101000"},
      {"local_convolution_without_kernels",
       R"(input: "data" input_dim: 1 input_dim: 1 input_dim: 4 input_dim: 4
          layer { name: "l" type: "Localconvolution" bottom: "data" top: "out"
                  convolution_param { kernel_size: 3 pad: 1 } })",
       "needs the per-position kernels as bottom 1"},
  };
  for (const Refused& r : cases) {
    SCOPED_TRACE(r.name);
    testing::internal::CaptureStderr();
    std::unique_ptr<NetModel> model;
    if (r.text != nullptr) {
      // 64 floats are enough for the small shapes, so those cases are not refused for lack of
      // weights. The two oversized ones need far more: 64 x 64 x 4 x 16 + 16 = 262160 for the
      // convolution and 4 x 5 x 5 x 1000 + 1000 = 101000 for the inner product.
      model = mvr_test::loadTextModel(r.text, {{"l", std::vector<float>(64, 0.1f)}});
    } else {
      // Built as a message because leaving out stride_w yields 0 only there; the same omission in
      // text reads as 1. The zero would otherwise be a divisor in the output shape.
      caffe::NetParameter net, weights;
      net.add_input("data");
      for (int d : {1, 1, 5, 5}) net.add_input_dim(d);
      caffe::LayerParameter* layer = net.add_layer();
      layer->set_name("l");
      layer->set_type("Convolution");
      layer->add_bottom("data");
      layer->add_top("out");
      layer->mutable_convolution_param()->set_kernel_size(1);
      layer->mutable_convolution_param()->set_num_output(1);
      layer->mutable_convolution_param()->set_stride_h(1);
      model = mvr_test::loadMessageModel(net, weights);
    }
    // The capture is closed before the checks, so that their own failure messages reach the
    // console and the next case can open a new one.
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(nullptr, model);
    EXPECT_NE(std::string::npos, log.find(r.logged)) << log;
  }
  // Group 0 with num_output 0 is no divisibility fault.
  ConvolutionParameterARM p;
  auto parsed = parse("convolution_param { group: 0 }");
  testing::internal::CaptureStderr();
  p.readFromText(parsed->node());
  EXPECT_EQ("", testing::internal::GetCapturedStderr());
  // With outputs it is.
  parsed = parse("convolution_param { num_output: 4 group: 0 }");
  // A bad group count is only logged by the reader: an exception here would fail the test, as
  // nothing catches it. Negative sizes, by contrast, throw while being read. The refusal itself
  // comes with the load, as in the group_divisibility case.
  testing::internal::CaptureStderr();
  p.readFromText(parsed->node());
  EXPECT_NE(std::string::npos,
            testing::internal::GetCapturedStderr().find("Number of output should be divisible by group. 4 0"));
}

// Tops the kernels would overrun are refused when the net is prepared.
TEST(ConvolutionShapes, RefusedAtCheck) {
  // Adds to a refused description the number of floats to load for "l", because these models must
  // load completely before prepare can turn them down.
  struct AtCheck {
    Refused r;
    size_t weights;
  };
  // The counts match the shapes, so missing weights cannot be the cause: 3 x 3 = 9 for one input
  // and one output, 2 x 2 x 2 x 9 = 72 for the inner product, 3 x 3 x 2 = 18 with each of the two
  // groups joining one input to one output, and 0 where there are no outputs and hence no bias
  // values either.
  const AtCheck cases[] = {
      {{"uint8_deconvolution_top",
       R"(input: "data" input_dim: 1 input_dim: 1 input_dim: 4 input_dim: 4
          layer { name: "l" type: "Deconvolution" bottom: "data" top: "out" top_data_type: "UINT8"
                  convolution_param { num_output: 1 kernel_size: 3 bias_term: false } })",
       "mvr check failed, 1"}, 9},
      {{"inner_product_invalid_axis",
       R"(input: "data" input_dim: 1 input_dim: 2 input_dim: 2 input_dim: 2
          layer { name: "l" type: "InnerProduct" bottom: "data" top: "out"
                  inner_product_param { num_output: 9 axis: 0 bias_term: false } })",
       "Invalid axis number: 0"}, 72},
      {{"deconvolution_groups",
       R"(input: "data" input_dim: 1 input_dim: 2 input_dim: 4 input_dim: 4
          layer { name: "l" type: "Deconvolution" bottom: "data" top: "out"
                  convolution_param { num_output: 2 kernel_size: 3 group: 2 bias_term: false } })",
       "group is not supported for x86 & arm."}, 18},
      {{"inner_product_without_outputs",
        R"(input: "data" input_dim: 1 input_dim: 2 input_dim: 2 input_dim: 2
           layer { name: "l" type: "InnerProduct" bottom: "data" top: "out"
                   inner_product_param { num_output: 0 } })",
        "mvr check failed, 7"}, 0},
  };
  for (const AtCheck& c : cases) {
    const Refused& r = c.r;
    SCOPED_TRACE(r.name);
    testing::internal::CaptureStderr();
    auto model = mvr_test::loadTextModel(r.text, {{"l", std::vector<float>(c.weights, 0.1f)}});
    ASSERT_NE(nullptr, model);
    Net net;
    ASSERT_TRUE(net.init(*model));
    // Loading and init have to succeed first; the refusal is expected from prepare, which reports
    // it by returning false and writing the reason to stderr.
    EXPECT_FALSE(net.prepare());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, log.find(r.logged)) << log;
  }
}

}  // namespace
}  // namespace mvrwrapper
}  // namespace hpc
