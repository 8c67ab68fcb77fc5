// Element-wise and activation layer types: settings through both readers,
// weight counts and refusals, each type run in a small net bit for bit
// against its kernel called directly (or a plain reference where the layer
// computes), and the statuses of non-float models.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "layer_harness.h"
#include "mvr_kernels.h"
#include "mvrwrapper/layers/absa.h"
#include "mvrwrapper/layers/eltwise.h"
#include "mvrwrapper/layers/exp.h"
#include "mvrwrapper/layers/log.h"
#include "mvrwrapper/layers/power.h"
#include "mvrwrapper/layers/relu.h"
#include "mvrwrapper/layers/scale.h"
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
using Msg = caffe::LayerParameter;

std::string input(const std::string& name, const Nchw& d) { return mvr_test::inputText(name, d); }

float valueOf(const Tensor& t) {
  float v = 0.0f;
  const_cast<Tensor&>(t).getFloatMemoryData(&v);
  return v;
}

// Runs each row through both readers. Plain ReLU counts as leaky for a slope as small as 1e-30 and
// not for 0, while ReLU6 is expected to ignore 1e-30 but to use -2e-30: its limit applies to the
// magnitude and lies, as far as these rows pin it, between those two.
TEST(ElementwiseSettings, SlopesOfTheRectifiers) {
  struct Row {
    const char* type;
    const char* block;
    float slope;
    bool inUse;
  };
  const Row rows[] = {{"ReLU", "relu_param", 0.0f, false},  {"ReLU", "relu_param", 0.1f, true},
                      {"ReLU", "relu_param", 1e-30f, true}, {"ReLU6", "relu6_param", 1e-30f, false},
                      {"ReLU6", "relu6_param", 0.1f, true}, {"ReLU6", "relu6_param", -2e-30f, true}};
  for (const Row& row : rows)
    for (Reader reader : {Reader::Text, Reader::Message}) {
      SCOPED_TRACE(std::string(row.type) + " " + std::to_string(row.slope) + " " + mvr_test::readerName(reader));
      char text[96];
      // Nine significant digits bring any float back from its decimal text with the same bits,
      // which the exact comparisons with row.slope below depend on.
      std::snprintf(text, sizeof text, "%s { negative_slope: %.9g }", row.block, row.slope);
      // A slope of 0 leaves the setting out of the text and the message alike, so that row tests
      // the default and not an explicit zero. The lambda holds row by reference and is used within
      // this iteration.
      LayerSpec spec{row.type, row.slope == 0.0f ? "" : text, [&](Msg& m) {
                       if (row.slope == 0.0f) return;
                       if (std::string(row.type) == "ReLU")
                         m.mutable_relu_param()->set_negative_slope(row.slope);
                       else
                         m.mutable_relu6_param()->set_negative_slope(row.slope);
                     },
                     {{1, 2, 3, 4}}};
      auto shaped = shapeLayer(spec, reader);
      ASSERT_EQ(0, shaped->status);
      const Tensor* slope = nullptr;
      if (auto* relu = dynamic_cast<ReLUParameterBase*>(shaped->param)) {
        EXPECT_EQ(row.inUse, relu->leaky);
        slope = &relu->slope;
      } else {
        auto* relu6 = dynamic_cast<ReLU6ParameterBase*>(shaped->param);
        ASSERT_NE(nullptr, relu6);
        EXPECT_EQ(row.inUse, relu6->slopeInUse());
        slope = &relu6->slope;
        if (row.inUse) {
          EXPECT_EQ(row.slope, slope->desc.quant.scale);
        }
      }
      if (row.inUse) {
        EXPECT_EQ(1u, slope->elementCount());
        EXPECT_EQ(row.slope, valueOf(*slope));
      } else {
        // An unused slope must have no storage at all, not a stored 0.
        EXPECT_EQ(nullptr, slope->getDataPtr());
      }
    }
}

// Checks how many weight values a layer asks for, or that its settings are refused with status 7.
// For Scale the count is the product of the dims covered, doubled by a bias: the 32 channels with
// a bias take 32 + 32 = 64, and axis 2 with two axes takes 3 x 5 = 15.
TEST(ElementwiseSettings, WeightCountsAndRefusals) {
  struct Row {
    LayerSpec spec;
    int status;
    size_t weights;
  };
  // Returns a message setter. The inner lambda copies the three values, because the arguments are
  // gone by the time a row is run. Rows whose text leaves out axis or num_axes pass 1 here, so
  // both readers agree only if the text reader fills in 1 as well.
  auto scale = [](int axis, int numAxes, bool bias) {
    return [=](Msg& m) {
      m.mutable_scale_param()->set_axis(axis);
      m.mutable_scale_param()->set_num_axes(numAxes);
      m.mutable_scale_param()->set_bias_term(bias);
    };
  };
  const Row rows[] = {
      {{"PReLU", "", nullptr, {{2, 16, 3, 5}}}, 0, 16},
      {{"PReLU", "prelu_param { channel_shared: true }",
        [](Msg& m) { m.mutable_prelu_param()->set_channel_shared(true); }, {{2, 16, 3, 5}}},
       0, 1},
      {{"Scale", "scale_param { bias_term: true }", scale(1, 1, true), {{2, 32, 3, 5}}}, 0, 64},
      {{"Scale", "scale_param { axis: 2 num_axes: 2 }", scale(2, 2, false), {{2, 32, 3, 5}}}, 0, 15},
      {{"Scale", "scale_param { axis: -3 num_axes: -1 }", scale(-3, -1, false), {{2, 32, 3, 5}}}, 7, 0},
      {{"Scale", "scale_param { axis: 0 num_axes: -1 }", scale(0, -1, false), {{2, 3, 1, 1}}}, 0, 6},
      {{"Scale", "scale_param { axis: 3 num_axes: 2 }", scale(3, 2, false), {{2, 32, 3, 5}}}, 7, 0},
      {{"Scale", "scale_param { axis: 7 }", scale(7, 1, false), {{2, 32, 3, 5}}}, 7, 0},
      // Factors from bottom 1: only the bias is a weight.
      {{"Scale", "scale_param { bias_term: true }", scale(1, 1, true), {{2, 32, 3, 5}, {1, 32, 1, 1}}}, 0, 32},
      {{"Scale", "", nullptr, {{2, 32, 3, 5}, {1, 32, 1, 1}, {1, 32, 1, 1}}}, 7, 0},
      {{"Scale", "", nullptr, {{2, 32, 3, 5}}, 2}, 7, 0},
      {{"Axpy", "", nullptr, {{1, 3, 1, 1}, {1, 3, 2, 2}, {1, 3, 2, 2}}}, 0, 0},
      {{"Axpy", "", nullptr, {{1, 3, 1, 1}, {1, 3, 2, 2}}}, 7, 0},
      {{"Eltwise", "", nullptr, {}}, 7, 0},
      {{"Abs", "", nullptr, {{1, 2, 3, 4}, {1, 2, 3, 4}}}, 7, 0},
      {{"AdaptiveBilateralSliceApply", "", nullptr, {{1, 24, 2, 2}, {1, 1, 4, 4}, {1, 1, 2, 2}, {1, 1, 2, 2}}}, 7, 0},
  };
  for (const Row& row : rows)
    for (Reader reader : {Reader::Text, Reader::Message}) {
      SCOPED_TRACE(row.spec.type + " " + row.spec.text + " " + mvr_test::readerName(reader));
      auto shaped = shapeLayer(row.spec, reader);
      EXPECT_EQ(row.status, shaped->status);
      if (row.status == 0) {
        EXPECT_EQ(row.weights, shaped->weights);
      }
    }
}

// The factors and biases take the dims they cover, outer first, as their
// blobs list them.
TEST(ElementwiseSettings, ScaleWeightsTakeTheDimsTheyCover) {
  // Here bottom is the input's shape and weights the shape expected for both factors and biases,
  // filled up with trailing ones. Axis 2 with two axes on 2 x 32 x 3 x 5 covers 3 and 5 and gives
  // 3 x 5 x 1 x 1; axis -1 counts from the end and covers the 5 of 2 x 3 x 4 x 5.
  struct Row {
    const char* text;
    int axis, numAxes;
    Nchw bottom, weights;
  };
  const Row rows[] = {
      {"scale_param { bias_term: true }", 1, 1, {2, 32, 3, 5}, {32, 1, 1, 1}},
      {"scale_param { axis: 2 num_axes: 2 bias_term: true }", 2, 2, {2, 32, 3, 5}, {3, 5, 1, 1}},
      {"scale_param { axis: 0 num_axes: -1 bias_term: true }", 0, -1, {2, 3, 4, 5}, {2, 3, 4, 5}},
      {"scale_param { axis: -1 bias_term: true }", -1, 1, {2, 3, 4, 5}, {5, 1, 1, 1}},
  };
  for (const Row& row : rows)
    for (Reader reader : {Reader::Text, Reader::Message}) {
      SCOPED_TRACE(std::string(row.text) + " " + mvr_test::readerName(reader));
      LayerSpec spec{"Scale", row.text,
                     [&](Msg& m) {
                       m.mutable_scale_param()->set_axis(row.axis);
                       m.mutable_scale_param()->set_num_axes(row.numAxes);
                       m.mutable_scale_param()->set_bias_term(true);
                     },
                     {row.bottom}};
      auto shaped = shapeLayer(spec, reader);
      ASSERT_EQ(0, shaped->status);
      auto* p = dynamic_cast<ScaleParameterBase*>(shaped->param);
      ASSERT_NE(nullptr, p);
      for (const Tensor* t : {&p->scale, &p->bias}) {
        // dim() counts from the innermost dim, so dim(3) comes first to get the outer-first order
        // of the expected shape.
        EXPECT_EQ(row.weights, (Nchw{t->dim(3), t->dim(2), t->dim(1), t->dim(0)}));
      }
    }
}

TEST(ElementwiseSettings, EltwiseCoefficientsAndOperations) {
  // The coefficient list is expected to have one entry per bottom, here three: 1 and -1 are filled
  // up with a 1, four given ones lose the last, and MAX ignores its 3 and gets ones. The operation
  // codes are 0 for maximum, 1 for sum and 2 for product.
  struct Row {
    const char* text;
    std::function<void(Msg&)> message;
    uint8_t operation;
    std::vector<float> coefficients;
  };
  const Row rows[] = {
      {"eltwise_param { coeff: 1 coeff: -1 }",
       [](Msg& m) {
         m.mutable_eltwise_param()->add_coeff(1);
         m.mutable_eltwise_param()->add_coeff(-1);
       },
       1, {1, -1, 1}},
      {"eltwise_param { operation: \"MAX\" coeff: 3 }",
       [](Msg& m) {
         m.mutable_eltwise_param()->set_operation(caffe::EltwiseParameter::MAX);
         m.mutable_eltwise_param()->add_coeff(3);
       },
       0, {1, 1, 1}},
      {"eltwise_param { operation: \"PROD\" }",
       [](Msg& m) { m.mutable_eltwise_param()->set_operation(caffe::EltwiseParameter::PROD); }, 2, {1, 1, 1}},
      {"eltwise_param { coeff: 1 coeff: 2 coeff: 3 coeff: 4 }",
       [](Msg& m) {
         for (float c : {1, 2, 3, 4}) m.mutable_eltwise_param()->add_coeff(c);
       },
       1, {1, 2, 3}},
  };
  for (const Row& row : rows)
    for (Reader reader : {Reader::Text, Reader::Message}) {
      SCOPED_TRACE(std::string(row.text) + " " + mvr_test::readerName(reader));
      // The text reader counts the layer node's bottoms.
      LayerSpec spec{"Eltwise", std::string("bottom: \"b0\" bottom: \"b1\" bottom: \"b2\" ") + row.text, row.message,
                     {{1, 2, 2, 2}, {1, 2, 2, 2}, {1, 2, 2, 2}}};
      auto shaped = shapeLayer(spec, reader);
      ASSERT_EQ(0, shaped->status);
      auto* p = dynamic_cast<EltwiseParameterBase*>(shaped->param);
      ASSERT_NE(nullptr, p);
      EXPECT_EQ(row.operation, p->operation);
      std::vector<float> c(p->coefficients.elementCount());
      p->coefficients.getFloatMemoryData(c.data());
      EXPECT_EQ(row.coefficients, c);
    }
  // An operation name in lower case is not known: it runs as a sum.
  auto lower = shapeLayer({"Eltwise", "bottom: \"b0\" eltwise_param { operation: \"max\" }", nullptr, {{1, 1, 1, 2}}},
                          Reader::Text);
  EXPECT_EQ(1, dynamic_cast<EltwiseParameterBase*>(lower->param)->operation);
}

// Each Power setting left out takes its own default (power 1, scale 1,
// shift 0) in both readers, whatever else is given.
TEST(ElementwiseSettings, PowerDefaults) {
  struct Row {
    const char* text;
    std::function<void(Msg&)> message;
    float power, scale, shift;
  };
  const Row rows[] = {
      {"", nullptr, 1.0f, 1.0f, 0.0f},
      {"power_param { power: 3 }", [](Msg& m) { m.mutable_power_param()->set_power(3.0f); }, 3.0f,
       1.0f, 0.0f},
      {"power_param { scale: 2 }", [](Msg& m) { m.mutable_power_param()->set_scale(2.0f); }, 1.0f,
       2.0f, 0.0f},
      {"power_param { shift: 0.5 }", [](Msg& m) { m.mutable_power_param()->set_shift(0.5f); },
       1.0f, 1.0f, 0.5f},
  };
  for (const Row& row : rows)
    for (Reader reader : {Reader::Text, Reader::Message}) {
      SCOPED_TRACE(std::string(row.text) + " " + mvr_test::readerName(reader));
      auto layer = shapeLayer({"Power", row.text, row.message, {{1, 1, 1, 2}}}, reader);
      ASSERT_TRUE(layer);
      ASSERT_EQ(0, layer->status);
      const mvr_power_param* p = dynamic_cast<PowerParameterBase*>(layer->param)->object;
      EXPECT_EQ(row.power, p->power);
      EXPECT_EQ(row.scale, p->scale);
      EXPECT_EQ(row.shift, p->shift);
    }
}

TEST(ElementwiseSettings, ExpLogAndDepthDefaults) {
  for (Reader reader : {Reader::Text, Reader::Message}) {
    SCOPED_TRACE(mvr_test::readerName(reader));
    // The message sets base 10 and the text sets nothing, yet scale 1 and shift 0 are expected
    // from both: the base leaves no trace in the scale.
    auto exp = shapeLayer({"Exp", "", [](Msg& m) { m.mutable_exp_param()->set_base(10.0f); }, {{1, 1, 1, 2}}},
                          reader);
    auto* e = dynamic_cast<EXPParameterBase*>(exp->param);
    EXPECT_EQ(1.0f, e->object->scale);
    EXPECT_EQ(0.0f, e->object->shift);
    auto log = shapeLayer({"Log", "", nullptr, {{1, 1, 1, 2}}}, reader);
    auto* l = dynamic_cast<LogParameterBase*>(log->param);
    EXPECT_EQ(-1.0f, l->object->base);
    EXPECT_EQ(1.0f, l->object->scale);
    EXPECT_EQ(0.0f, l->object->shift);
  }
  const Nchw image{1, 2, 4, 4};
  const std::vector<Nchw> absa = {{1, 6, 2, 2}, {1, 1, 4, 4}, {1, 1, 2, 2}, {1, 1, 2, 2}, image};
  auto fromText = shapeLayer({"AdaptiveBilateralSliceApply", "", nullptr, absa}, Reader::Text);
  auto fromMessage = shapeLayer({"AdaptiveBilateralSliceApply", "", nullptr, absa}, Reader::Message);
  // With slicing_param left out the two readers give different depths, 1 from text and -1 from a
  // message. The -1 reaches the parameter here and is turned down later, when a net is prepared.
  EXPECT_EQ(1, dynamic_cast<ABSAParameterX86_ARM*>(fromText->param)->object->depth_d);
  EXPECT_EQ(-1, dynamic_cast<ABSAParameterX86_ARM*>(fromMessage->param)->object->depth_d);
  EXPECT_EQ(std::vector<Nchw>{image}, fromText->tops);
}

// Runs ----------------------------------------------------------------------

const Nchw kOdd{2, 3, 5, 7};

// Nchw lists the outermost dim first, while the descriptor is filled from the innermost, hence the
// reversed indices: 2 x 3 x 5 x 7 is passed as 7, 5, 3, 2.
mvr_tensor_desc descOf(const Nchw& d) {
  mvr_tensor_desc desc{};
  mvr_tensor_desc_init_4d(MVR_FLOAT32, d[3], d[2], d[1], d[0], &desc);
  return desc;
}

std::vector<float> spread(size_t n, unsigned seed, float scale) {
  auto v = seeded(n, seed);
  for (float& x : v) x *= scale;
  return v;
}

// Runs many unary layers as branches of one net and compares their outputs with direct calls of
// the kernels, or with plain code for Abs and Sqrt. The log, power and square root branches read
// "abs", which keeps their inputs from being negative. A kernel call is a valid reference only
// while its parameters repeat those in the net's text.
TEST(ElementwiseRuns, UnaryKernelsBitForBit) {
  TextNet net(input("x", kOdd) + R"(
layer { name: "abs" type: "Abs" bottom: "x" top: "abs" }
layer { name: "sig" type: "Sigmoid" bottom: "x" top: "sig" }
layer { name: "tanh" type: "TanH" bottom: "x" top: "tanh" }
layer { name: "hs" type: "HSwish" bottom: "x" top: "hs" }
layer { name: "clip" type: "Clip" bottom: "x" top: "clip" }
layer { name: "exp" type: "Exp" bottom: "x" top: "exp" exp_param { scale: 1.5 shift: -0.25 } }
layer { name: "log" type: "Log" bottom: "abs" top: "log" log_param { base: 10 scale: 2 shift: 0.5 } }
layer { name: "pow" type: "Power" bottom: "abs" top: "pow" power_param { power: 1.7 scale: 0.5 shift: 1 } }
layer { name: "scs" type: "Scales" bottom: "x" top: "scs" scales_param { alpha: -2 beta: 0.75 } }
layer { name: "relu" type: "ReLU" bottom: "x" top: "relu" }
layer { name: "leaky" type: "ReLU" bottom: "x" top: "leaky" relu_param { negative_slope: 0.125 } }
layer { name: "r6" type: "ReLU6" bottom: "x" top: "r6" relu6_param { negative_slope: 0.2 } }
layer { name: "sqrt" type: "Sqrt" bottom: "abs" top: "sqrt" }
)");
  ASSERT_TRUE(net.ok());
  // 2 x 3 x 5 x 7 = 210 values leave a remainder of 2 after whole vectors of 4, 8 or 16 floats, so
  // a kernel's leftover loop is run too.
  const size_t n = countOf(kOdd);
  const auto x = spread(n, 11, 8.0f);
  net.set("x", x);
  net.forward();
  const mvr_tensor_desc d = descOf(kOdd);
  std::vector<float> absx(n), want(n);
  for (size_t i = 0; i < n; ++i) absx[i] = std::fabs(x[i]);
  EXPECT_EQ(absx, net.get("abs"));
  auto expectKernel = [&](const char* name, auto&& run) {
    // The calls share want; the fill makes a value that a kernel leaves unwritten show up as a
    // difference and not pass as a leftover of the call before.
    std::fill(want.begin(), want.end(), -7.0f);
    // A failing ASSERT leaves the lambda and not the test, so the remaining kernels are still
    // checked.
    ASSERT_EQ(0, run(want.data())) << name;
    const auto got = net.get(name);
    // Bytes are compared because == would take -0 for +0 and would reject equal NaNs.
    EXPECT_EQ(0, std::memcmp(want.data(), got.data(), n * sizeof(float))) << name;
  };
  expectKernel("sig", [&](float* y) { return mvr_sigmoid_forward(nullptr, &d, x.data(), &d, y); });
  expectKernel("tanh", [&](float* y) { return mvr_tanh_forward(nullptr, &d, x.data(), &d, y); });
  expectKernel("hs", [&](float* y) { return mvr_hswish_forward(nullptr, &d, x.data(), &d, y); });
  expectKernel("clip", [&](float* y) { return mvr_clip_forward(nullptr, &d, x.data(), &d, y); });
  const mvr_exp_param ep{1.5f, -0.25f};
  expectKernel("exp", [&](float* y) { return mvr_exp_forward(nullptr, &ep, &d, x.data(), &d, y); });
  const mvr_log_param lp{10.0f, 2.0f, 0.5f};
  expectKernel("log", [&](float* y) { return mvr_log_forward(nullptr, &lp, &d, absx.data(), &d, y); });
  const mvr_power_param pp{1.7f, 0.5f, 1.0f};
  const float one = 1.0f, zero = 0.0f, alpha = -2.0f, beta = 0.75f, slope = 0.125f, slope6 = 0.2f;
  expectKernel("pow", [&](float* y) { return mvr_power_forward(nullptr, &pp, &one, &d, absx.data(), &zero, &d, y); });
  expectKernel("scs", [&](float* y) { return mvr_scales_forward(nullptr, &alpha, &d, x.data(), &beta, &d, y); });
  mvr_tensor_desc one4{};
  mvr_tensor_desc_init_4d(MVR_FLOAT32, 1, 1, 1, 1, &one4);
  mvr_kernel_context* context = nullptr;
  ASSERT_EQ(0, mvr_kernel_context_create(&context, 1));
  // The second argument picks the slope form: 0 for none, with a null pointer, 1 for one shared
  // slope, and 2 for a slope per channel in the PReLU check further down.
  expectKernel("relu", [&](float* y) { return mvr_relu_forward(context, 0, &d, x.data(), &one4, nullptr, &d, y); });
  expectKernel("leaky", [&](float* y) { return mvr_relu_forward(context, 1, &d, x.data(), &one4, &slope, &d, y); });
  expectKernel("r6", [&](float* y) { return mvr_relu6_forward(context, &d, x.data(), &one4, &slope6, &d, y); });
  mvr_kernel_context_destroy(context);
  // IEEE square roots are correctly rounded, so plain code must give the very same values and
  // exact equality is a fair test.
  for (size_t i = 0; i < n; ++i) want[i] = std::sqrt(absx[i]);
  EXPECT_EQ(want, net.get("sqrt"));
}

// Checks values worked out by hand, which would also catch a layer and a kernel that are wrong in
// the same way. The first net is prepared once and run three times with new inputs. Its branches
// share one x, so values outside the domain of Log, such as the -4 of the first run, are not
// looked at there.
TEST(ElementwiseRuns, DocumentedValues) {
  TextNet net(input("x", {1, 1, 1, 5}) + R"(
layer { name: "clip" type: "Clip" bottom: "x" top: "clip" }
layer { name: "r6" type: "ReLU6" bottom: "x" top: "r6" relu6_param { negative_slope: 0.1 } }
layer { name: "r6plain" type: "ReLU6" bottom: "x" top: "r6plain" }
layer { name: "hs" type: "HSwish" bottom: "x" top: "hs" }
layer { name: "log" type: "Log" bottom: "x" top: "log" log_param { base: 10 } }
layer { name: "pow" type: "Power" bottom: "x" top: "pow" power_param { power: 2 scale: 2 shift: 1 } }
layer { name: "exp" type: "Exp" bottom: "x" top: "exp" }
layer { name: "scales" type: "Scales" bottom: "x" top: "scales" scales_param { alpha: 2 } }
)");
  ASSERT_TRUE(net.ok());
  net.set("x", {-4, -1, 0, 1, 4});
  net.forward();
  EXPECT_EQ((std::vector<float>{0, 0, 0, 1, 1}), net.get("clip"));
  EXPECT_EQ((std::vector<float>{-0.4f, -0.1f, 0, 1, 4}), net.get("r6"));
  EXPECT_EQ((std::vector<float>{0, 0, 0, 1, 4}), net.get("r6plain"));
  const auto hs = net.get("hs");
  // HSwish is x * clamp(x + 3, 0, 6) / 6: for -1 that is -1 * 2 / 6 = -1/3, for 1 it is 4/6, and
  // for 4 the clamp holds at 6 and leaves 4.
  const float hsWant[5] = {0, -1.0f / 3, 0, 2.0f / 3, 4};
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(hsWant[i], hs[i], 1e-6f) << i;
  // (1 + 2 * 1) to the power 2: scale and shift are applied before the power.
  EXPECT_EQ(9.0f, net.get("pow")[3]);
  EXPECT_EQ((std::vector<float>{-8, -2, 0, 2, 8}), net.get("scales"));  // no shift unless given
  net.set("x", {100, 0.25f, 3, 6, 8});
  net.forward();
  EXPECT_NEAR(2.0f, net.get("log")[0], 1e-6f);
  EXPECT_EQ((std::vector<float>{1, 0.25f, 1, 1, 1}), net.get("clip"));
  EXPECT_EQ((std::vector<float>{6, 0.25f, 3, 6, 6}), net.get("r6"));
  // e to the 100 is beyond the largest float, about e to the 88.7, so a finite result means that
  // the input is limited first.
  const float clamped = net.get("exp")[0];
  EXPECT_TRUE(std::isfinite(clamped));
  net.set("x", {88.37626f, 0, 0, 0, 0});
  net.forward();
  // The same value for 88.37626 as for 100 shows that the limit is no higher than 88.37626.
  EXPECT_EQ(net.get("exp")[0], clamped);
  // A shared PReLU takes its one slope in every channel.
  TextNet shared(input("x", {1, 3, 1, 2}) +
                     R"(layer { name: "pr" type: "PReLU" bottom: "x" top: "pr" prelu_param { channel_shared: true } })",
                 {{"pr", {0.5f}}});
  ASSERT_TRUE(shared.ok());
  shared.set("x", {-2, 2, -4, 4, -6, 6});
  shared.forward();
  EXPECT_EQ((std::vector<float>{-1, 2, -2, 4, -3, 6}), shared.get("pr"));
}

// Holds layers with weights or several bottoms against their kernels. "scale" takes its factors
// from the weights and "scale2" the same factors from the bottom "s", so both sources are tested
// with one kernel. The seeds differ per tensor, so a sum or an Axpy with swapped bottoms would
// show.
TEST(ElementwiseRuns, PReLUScaleAxpyEltwiseAgainstTheirKernels) {
  const Nchw x{2, 3, 5, 7}, perRow{2, 3, 1, 1};
  const size_t n = countOf(x), c = 3;
  const auto slopes = std::vector<float>{0.1f, 0.2f, 0.3f};
  const auto factors = seeded(c, 21), biases = seeded(c, 22);
  // The weight blob of "scale" is flat: the three factors first, then the three biases.
  std::vector<float> scaleWeights(factors);
  scaleWeights.insert(scaleWeights.end(), biases.begin(), biases.end());
  TextNet net(input("x", x) + input("y", x) + input("z", x) + input("a", perRow) + input("s", {1, 3, 1, 1}) + R"(
layer { name: "prelu" type: "PReLU" bottom: "x" top: "prelu" }
layer { name: "scale" type: "Scale" bottom: "x" top: "scale" scale_param { bias_term: true } }
layer { name: "scale2" type: "Scale" bottom: "x" bottom: "s" top: "scale2" }
layer { name: "axpy" type: "Axpy" bottom: "a" bottom: "x" bottom: "y" top: "axpy" }
layer { name: "sum" type: "Eltwise" bottom: "x" bottom: "y" bottom: "z" top: "sum"
        eltwise_param { coeff: 1 coeff: -1 coeff: 0.5 } }
layer { name: "max" type: "Eltwise" bottom: "x" bottom: "y" top: "max" eltwise_param { operation: "MAX" coeff: 9 } }
layer { name: "prod" type: "Eltwise" bottom: "x" bottom: "y" bottom: "z" top: "prod" eltwise_param { operation: "PROD" } }
)",
              {{"prelu", slopes}, {"scale", scaleWeights}});
  ASSERT_TRUE(net.ok());
  const auto vx = seeded(n, 31), vy = seeded(n, 32), vz = seeded(n, 33), va = seeded(6, 34);
  net.set("x", vx);
  net.set("y", vy);
  net.set("z", vz);
  net.set("a", va);
  net.set("s", factors);
  net.forward();
  const mvr_tensor_desc d = descOf(x), da = descOf(perRow);
  mvr_kernel_context* context = nullptr;
  ASSERT_EQ(0, mvr_kernel_context_create(&context, 1));
  std::vector<float> want(n);
  // Compares the layer's blob with what want holds at the time of the call, so it must directly
  // follow the kernel call it judges.
  auto same = [&](const char* name) {
    const auto got = net.get(name);
    EXPECT_EQ(0, std::memcmp(want.data(), got.data(), n * sizeof(float))) << name;
  };
  mvr_tensor_desc ds{};
  mvr_tensor_desc_init_4d(MVR_FLOAT32, 1, 1, c, 1, &ds);
  ASSERT_EQ(0, mvr_relu_forward(context, 2, &d, vx.data(), &ds, slopes.data(), &d, want.data()));
  same("prelu");
  // The documented case: slope 0.3 in channel 2.
  for (size_t i = 0; i < n; ++i)
    if ((i / 35) % 3 == 2 && vx[i] < 0) {
      // i / 35 is the plane, as each holds 5 x 7 values, and modulo 3 its channel: i = 70 opens
      // channel 2, and i = 175 does so in the second image.
      EXPECT_EQ(vx[i] * 0.3f, net.get("prelu")[i]);
    }
  // The counts are outer 2, channels 3 and inner 5 x 7 = 35. The 1 after them goes with a bias
  // pointer, the 0 in the next call with a null one.
  ASSERT_EQ(0, mvr_scale_forward(context, 2, 3, 35, 1, &d, vx.data(), factors.data(), biases.data(), want.data()));
  same("scale");
  ASSERT_EQ(0, mvr_scale_forward(context, 2, 3, 35, 0, &d, vx.data(), factors.data(), nullptr, want.data()));
  same("scale2");
  ASSERT_EQ(0, mvr_axpy_forward(context, &da, va.data(), &d, vx.data(), &d, vy.data(), &d, want.data()));
  same("axpy");
  const float coeff[3] = {1, -1, 0.5f}, ones[3] = {1, 1, 1}, one = 1.0f, zero = 0.0f;
  const float* three[3] = {vx.data(), vy.data(), vz.data()};
  ASSERT_EQ(0, mvr_eltwise_forward(context, 1, 3, coeff, &one, &d, three, &zero, nullptr, want.data(), nullptr));
  same("sum");
  std::vector<float> scratch(n);
  // The net's text gives this MAX a coefficient of 9 while the kernel gets ones, so a match shows
  // that the coefficient is ignored. The count of 2 keeps the third pointer out of it.
  ASSERT_EQ(0, mvr_eltwise_forward(context, 0, 2, ones, &one, &d, three, &zero, nullptr, want.data(), scratch.data()));
  same("max");
  // Agreement with the kernel says nothing about the kernel itself, so its result is also held
  // against std::max.
  for (size_t i = 0; i < n; ++i) EXPECT_EQ(std::max(vx[i], vy[i]), want[i]);
  ASSERT_EQ(0, mvr_eltwise_forward(context, 2, 3, ones, &one, &d, three, &zero, nullptr, want.data(), nullptr));
  same("prod");
  mvr_kernel_context_destroy(context);
}


// The factor bottom's element count decides how far the scaled dims of x reach from the channel
// axis on. 60 = 4 x 3 x 5 takes them all and leaves inner 1, while 4 stops at the channels and
// leaves inner 3 x 5 = 15; outer stays 2.
TEST(ElementwiseRuns, ScaleCountsWithAFactorBottom) {
  struct Row {
    Nchw factors;
    size_t outer, channels, inner;
  };
  const Row rows[] = {{{1, 4, 3, 5}, 2, 60, 1}, {{1, 4, 1, 1}, 2, 4, 15}};
  for (const Row& row : rows) {
    TextNet net(input("x", {2, 4, 3, 5}) + input("f", row.factors) +
                R"(layer { name: "s" type: "Scale" bottom: "x" bottom: "f" top: "y" })");
    ASSERT_TRUE(net.ok());
    auto* layer = dynamic_cast<ScaleBase*>(net.net.getLayerByName("s"));
    ASSERT_NE(nullptr, layer);
    EXPECT_EQ(row.outer, layer->outer);
    EXPECT_EQ(row.channels, layer->channels);
    EXPECT_EQ(row.inner, layer->inner);
  }
  // No run of dims from the channel axis holds 6 values: refused at load.
  auto model = mvr_test::loadText(input("x", {2, 4, 3, 5}) + input("f", {1, 6, 1, 1}) +
                                  R"(layer { name: "s" type: "Scale" bottom: "x" bottom: "f" top: "y" })");
  // The runs from the channel axis hold 4, 12 or 60 values, and 6 is none of them. A null model is
  // already the refusal; otherwise init() or prepare() has to fail.
  if (model != nullptr) {
    Net net;
    EXPECT_FALSE(net.init(*model) && net.prepare());
  }
}

TEST(ElementwiseRuns, ExecutorsFollowTheBiasSetting) {
  TextNet net(input("x", {1, 2, 1, 3}) + R"(
layer { name: "plain" type: "Scale" bottom: "x" top: "p" }
layer { name: "biased" type: "Scale" bottom: "x" top: "b" scale_param { bias_term: true } }
layer { name: "drop" type: "Dropout" bottom: "x" top: "d" }
)",
              {{"plain", {2, 3}}, {"biased", {2, 3, 10, 20}}});
  ASSERT_TRUE(net.ok());
  const auto& executors = net.net.impl()->subnets[0]->executors;
  // The executors stand in the order of the layers, so 0 belongs to "plain" and 1 to "biased".
  // typeid looks through the base reference to the class of the object behind it.
  const auto& plain = *executors[0];
  const auto& biased = *executors[1];
  EXPECT_EQ(typeid(ScaleExecutorX86_ARM), typeid(plain));
  EXPECT_EQ(typeid(ScaleExecutorX86_ARMBias), typeid(biased));
  // Dropout's top shares the storage of its bottom: it passes the values on and needs no copy.
  EXPECT_EQ(net.tensor("x")->getDataPtr(), net.tensor("d")->getDataPtr());
  net.set("x", {1, 2, 3, 4, 5, 6});
  net.forward();
  EXPECT_EQ((std::vector<float>{2, 4, 6, 12, 15, 18}), net.get("p"));
  // The last value is 6 * 3 + 20 = 38: channel 1 takes the second factor and the second bias, and
  // the biases follow both factors in the weights.
  EXPECT_EQ((std::vector<float>{12, 14, 16, 32, 35, 38}), net.get("b"));
}

TEST(ElementwiseRuns, AdaptiveBilateralSliceAgainstItsKernel) {
  // The grid's channels are image channels x (image channels + 1) x depth, here 2 x 3 x 2 = 12, so
  // depth_d in the text and the depth given to the kernel must both be 2. The guide has the
  // image's height and width, the cell maps have the grid's.
  const Nchw grid{1, 2 * 3 * 2, 2, 3}, guide{1, 1, 5, 7}, cells{1, 1, 2, 3}, image{1, 2, 5, 7};
  TextNet net(input("g", grid) + input("u", guide) + input("m", cells) + input("s", cells) + input("i", image) + R"(
layer { name: "absa" type: "AdaptiveBilateralSliceApply" bottom: "g" bottom: "u" bottom: "m" bottom: "s" bottom: "i"
        top: "y" slicing_param { depth_d: 2 } }
)");
  ASSERT_TRUE(net.ok());
  const auto vg = seeded(countOf(grid), 41), vu = seeded(countOf(guide), 42), vm = seeded(6, 43), vi = seeded(countOf(image), 45);
  auto vs = seeded(6, 44);
  for (float& v : vs) v = std::fabs(v) + 0.5f;
  net.set("g", vg);
  net.set("u", vu);
  net.set("m", vm);
  net.set("s", vs);
  net.set("i", vi);
  net.forward();
  const mvr_tensor_desc dg = descOf(grid), di = descOf(image);
  const mvr_absa_param p{2};
  std::vector<float> want(countOf(image));
  ASSERT_EQ(0, mvr_absa_forward(nullptr, &p, &dg, &di, vg.data(), vu.data(), vm.data(), vs.data(), vi.data(), &di,
                                want.data()));
  const auto got = net.get("y");
  EXPECT_EQ(0, std::memcmp(want.data(), got.data(), want.size() * sizeof(float)));
}

TEST(ElementwiseRuns, RefusedSizes) {
  // Each description is well formed but would make a kernel read past a
  // tensor; the net refuses to prepare it.
  const char* rows[] = {
      R"(input: "a" input_dim: 1 input_dim: 2 input_dim: 1 input_dim: 1
         input: "x" input_dim: 1 input_dim: 3 input_dim: 2 input_dim: 2
         layer { name: "l" type: "Axpy" bottom: "a" bottom: "x" bottom: "x" top: "y" })",
      R"(input: "x" input_dim: 1 input_dim: 3 input_dim: 2 input_dim: 2
         input: "z" input_dim: 1 input_dim: 3 input_dim: 2 input_dim: 1
         layer { name: "l" type: "Eltwise" bottom: "x" bottom: "z" top: "y" })",
      R"(input: "g" input_dim: 1 input_dim: 6 input_dim: 2 input_dim: 2
         input: "u" input_dim: 1 input_dim: 1 input_dim: 4 input_dim: 4
         input: "m" input_dim: 1 input_dim: 1 input_dim: 1 input_dim: 2
         input: "i" input_dim: 1 input_dim: 2 input_dim: 4 input_dim: 4
         layer { name: "l" type: "AdaptiveBilateralSliceApply" bottom: "g" bottom: "u" bottom: "m" bottom: "m"
                 bottom: "i" top: "y" })",
  };
  // In turn: two Axpy factors for three channels, an Eltwise bottom with 6 values beside one with
  // 12, and cell maps of 1 x 2 beside a grid of 2 x 2 cells. Loading and init() must succeed, so
  // that prepare() is shown to be the step that refuses.
  for (const char* text : rows) {
    auto model = mvr_test::loadText(text);
    ASSERT_NE(nullptr, model) << text;
    Net net;
    ASSERT_TRUE(net.init(*model));
    EXPECT_FALSE(net.prepare()) << text;
  }
}

// A message without slicing_param gives depth -1: refused before any run.
TEST(ElementwiseRuns, SliceApplyWithoutDepthIsRefused) {
  caffe::NetParameter structure, weights;
  // One image channel and depth 1: (1 + 1) x 1 x 1 grid channels.
  const Nchw dims[5] = {{1, 2, 2, 2}, {1, 1, 4, 4}, {1, 1, 2, 2}, {1, 1, 2, 2}, {1, 1, 4, 4}};
  auto* layer = structure.add_layer();
  layer->set_name("absa");
  layer->set_type("AdaptiveBilateralSliceApply");
  layer->add_top("y");
  for (int i = 0; i < 5; ++i) {
    const std::string name = "b" + std::to_string(i);
    structure.add_input(name);
    for (size_t d : dims[i]) structure.add_input_dim(static_cast<int>(d));
    layer->add_bottom(name);
  }
  NetModel model(mvr_test::modelOptions(X86_ARM));
  ASSERT_TRUE(model.loadFromProtobuf(structure, weights));
  Net net;
  ASSERT_TRUE(net.init(model));
  EXPECT_FALSE(net.prepare());
  // layer still points into structure, and nothing but the depth changes, so the net that now
  // prepares shows the missing depth to be the sole cause of the refusal. The changed message is
  // loaded into a new model.
  layer->mutable_slicing_param()->set_depth_d(1);
  NetModel withDepth(mvr_test::modelOptions(X86_ARM));
  ASSERT_TRUE(withDepth.loadFromProtobuf(structure, weights));
  Net runs;
  ASSERT_TRUE(runs.init(withDepth));
  EXPECT_TRUE(runs.prepare());
}

// A net prepared for 3 channels has its bottom reshaped to 5, and the layer has to notice that the
// weights it was loaded with no longer fit. Preparing succeeds first, so the refusal comes from
// the new shape and not from a wrong count in the model.
TEST(ElementwiseRuns, ChannelWeightsMustMatchReshapedChannels) {
  const struct {
    const char* layer;
    std::vector<float> weights;
  } rows[] = {
      {R"(layer { name: "l" type: "PReLU" bottom: "x" top: "y" })", {0.1f, 0.2f, 0.3f}},
      {R"(layer { name: "l" type: "Scale" bottom: "x" top: "y" })", {0.1f, 0.2f, 0.3f}},
      {R"(layer { name: "l" type: "Scale" bottom: "x" top: "y" scale_param { bias_term: true } })", {1, 2, 3, 4, 5, 6}},
      // Factors from a bottom that follows the channels; the 3 biases do not.
      {R"(layer { name: "l" type: "Scale" bottom: "x" bottom: "f" top: "y" scale_param { bias_term: true } })",
       {1, 2, 3}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.layer);
    auto model = mvr_test::loadText(input("x", {1, 3, 2, 2}) + input("f", {1, 3, 1, 1}) + row.layer,
                                    {{"l", row.weights}});
    ASSERT_NE(nullptr, model);
    Net net;
    ASSERT_TRUE(net.init(*model) && net.prepare());
    // The bottom now has 5 channels; the 3 slopes, factors or biases would be
    // read past.
    net.getTensorByName("x")->reshape(2, 2, 5, 1);
    if (NamedTensor* f = net.getTensorByName("f")) f->reshape(1, 1, 5, 1);  // read by the last row only
    Layer* layer = net.getLayerByName("l");
    // The two methods are called on the layer directly and in this order, since the check has to
    // judge the new shapes. Either may throw; status 9 is expected from whichever does.
    try {
      layer->reshape();
      layer->check();
      ADD_FAILURE() << "accepted";
    } catch (const check_error& e) {
      EXPECT_EQ(9, e.status());
    }
  }
}

// Loads each layer in a model of a type other than 32-bit float and expects a refusal from one of
// two places: the check during prepare() or the first run. No row expects 0, so a layer that runs
// through fails the test.
TEST(ElementwiseRuns, NonFloatModels) {
  struct Row {
    const char* layer;
    int type;
    int status;  // 0: runs; else the status at prepare (check) or the first run
  };
  const Row rows[] = {
      {R"(layer { name: "l" type: "Eltwise" bottom: "x" bottom: "x" top: "y" })", UINT8, 1},
      {R"(layer { name: "l" type: "ReLU6" bottom: "x" top: "y" })", FLOAT16, 2},
      {R"(layer { name: "l" type: "TanH" bottom: "x" top: "y" })", FLOAT16, 1},
      {R"(layer { name: "l" type: "ReLU" bottom: "x" top: "y" })", FLOAT16, 2},
      {R"(layer { name: "l" type: "Sigmoid" bottom: "x" top: "y" })", UINT8, 2},
      {R"(layer { name: "l" type: "Abs" bottom: "x" top: "y" })", FLOAT16, 7},
      {R"(layer { name: "l" type: "Clip" bottom: "x" top: "y" })", FLOAT16, 1},
      {R"(layer { name: "l" type: "Exp" bottom: "x" top: "y" })", FLOAT16, 1},
      {R"(layer { name: "l" type: "Sqrt" bottom: "x" top: "y" })", FLOAT16, 1},
      {R"(layer { name: "l" type: "Scales" bottom: "x" top: "y" })", UINT8, 1},
      {R"(layer { name: "l" type: "HSwish" bottom: "x" top: "y" })", FLOAT16, 7},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.layer);
    auto model = mvr_test::loadText(input("x", {1, 2, 3, 4}) + row.layer, {}, X86_ARM, row.type);
    ASSERT_NE(nullptr, model);
    Net net;
    ASSERT_TRUE(net.init(*model));
    int status = 0;
    if (net.prepare()) {
      try {
        net.forward();
      } catch (const check_error& e) {
        status = e.status();
      }
    } else {
      status = -1;  // refused at prepare: the check's status is logged
    }
    if (status == -1) {
      // The check refused the type; its status is what the layer's check
      // gives directly.
      auto* layer = net.getLayerByName("l");
      ASSERT_NE(nullptr, layer);
      try {
        // The check is expected to throw again. Were it to pass, status would stay -1, match no
        // row and fail the comparison below.
        layer->check();
      } catch (const check_error& e) {
        status = e.status();
      }
    }
    EXPECT_EQ(row.status, status);
  }
}

}  // namespace
}  // namespace mvrwrapper
}  // namespace hpc

namespace hpc {
namespace mvrwrapper {
namespace {

// max(v, 0) as the ReLU kernels take it: v where v is a NaN or above 0, else +0.
float rectified(float v) { return std::isnan(v) || v > 0.0f ? v : 0.0f; }

// Two inputs of an Eltwise whose sums take both signs.
void sumInputs(size_t n, std::vector<float>* a, std::vector<float>* b) {
  a->resize(n);
  b->resize(n);
  // The modulus keeps the values on a grid: multiples of 1/16 from -6.25 to 6.25 and of 1/8 from
  // -12.375 to 12.375, so that a sum is exact in float. The cast to int comes before the
  // subtraction, which would wrap in size_t. At i = 0 the sum is -6.25 - 12.375 = -18.625, at i =
  // 2 it is 3.75 + 1.375 = 5.125.
  for (size_t i = 0; i < n; ++i) {
    (*a)[i] = static_cast<float>(static_cast<int>((i * 7919) % 201) - 100) / 16.0f;
    (*b)[i] = static_cast<float>(static_cast<int>((i * 104729) % 199) - 99) / 8.0f;
  }
}

// A plain ReLU right after an Eltwise is folded into it when the sum is read
// by nothing else (or the ReLU is in place): the ReLU's top views the sum and
// the values are those of the two layers bit for bit (NaN sums of either
// sign keep their bits; the sum starts from +0, so -0 and -0 give +0), at
// one and at three threads, over more values than one block of the folded
// pass. A sum read again later, or a leaky ReLU, stays as two layers.
TEST(EltwiseRelu, FoldedWhereNothingElseReadsTheSum) {
  // Each net below ends in a product that reads the rectified blob, so that blob is an inner one
  // whose memory may be shared, and not the net's output.
  const Nchw shape{1, 3, 40, 41};
  const std::string layers[] = {
      // folded: "r" views "s"
      R"(layer { name: "add" type: "Eltwise" bottom: "a" bottom: "b" top: "s" }
         layer { name: "relu" type: "ReLU" bottom: "s" top: "r" }
         layer { name: "prod" type: "Eltwise" bottom: "r" bottom: "a" top: "out" eltwise_param { operation: PROD } })",
      // in place: folded, later readers see rectified values
      R"(layer { name: "add" type: "Eltwise" bottom: "a" bottom: "b" top: "s" }
         layer { name: "relu" type: "ReLU" bottom: "s" top: "s" }
         layer { name: "prod" type: "Eltwise" bottom: "s" bottom: "a" top: "out" eltwise_param { operation: PROD } })",
      // "s" read again after the ReLU: two layers
      R"(layer { name: "add" type: "Eltwise" bottom: "a" bottom: "b" top: "s" }
         layer { name: "relu" type: "ReLU" bottom: "s" top: "r" }
         layer { name: "prod" type: "Eltwise" bottom: "s" bottom: "r" top: "out" eltwise_param { operation: PROD } })",
      // leaky: two layers
      R"(layer { name: "add" type: "Eltwise" bottom: "a" bottom: "b" top: "s" }
         layer { name: "relu" type: "ReLU" bottom: "s" top: "r" relu_param { negative_slope: 0.5 } }
         layer { name: "prod" type: "Eltwise" bottom: "r" bottom: "a" top: "out" eltwise_param { operation: PROD } })",
  };
  const size_t n = countOf(shape);
  std::vector<float> a, b;
  sumInputs(n, &a, &b);
  // One case per index, so that none hides another: NaNs of either sign at 5 and 9, sums of unlike
  // and like zeros at 11 and 13, and at 14 infinities that cancel to a NaN made by the addition
  // itself.
  a[5] = std::nanf(""), b[9] = -std::nanf(""), a[11] = -0.0f, b[11] = 0.0f;
  a[13] = -0.0f, b[13] = -0.0f, a[14] = INFINITY, b[14] = -INFINITY;
  for (int variant = 0; variant < 4; ++variant)
    for (int threads : {1, 3}) {
      SCOPED_TRACE("variant " + std::to_string(variant) + ", threads " + std::to_string(threads));
      NetModelOptions options = mvr_test::modelOptions(X86_ARM);
      options.threadCount = threads;
      NetModel model(options);
      const std::string text = mvr_test::inputText("a", shape) + mvr_test::inputText("b", shape) + layers[variant];
      ASSERT_TRUE(model.loadFromText(mvr_test::parseText(text)->node(), {}));
      Net net;
      ASSERT_TRUE(net.init(model));
      ASSERT_TRUE(net.prepare());
      net.getTensorByName("a")->setFloatMemoryData(a.data());
      net.getTensorByName("b")->setFloatMemoryData(b.data());
      net.forward();
      std::vector<float> out(n), want(n);
      net.getTensorByName("out")->getFloatMemoryData(out.data());
      for (size_t i = 0; i < n; ++i) {
        const float s = (0.0f + a[i]) + b[i];
        // The leaky form adds the positive part and half the negative part: s = -2 gives 0 + 0.5 *
        // -2 = -1.
        const float r = variant == 3 ? (s > 0.0f ? s : 0.0f) + 0.5f * (s < 0.0f ? s : 0.0f) : rectified(s);
        // Variant 2's product reads the unrectified sum beside the ReLU's top, so a sum
        // overwritten by a fold would give r * r here.
        want[i] = variant == 2 ? s * r : r * a[i];
      }
      // (The leaky form's NaN is the emulated minimum's and maximum's choice.)
      for (size_t i = 0; i < n; ++i)
        if (!(variant == 3 && std::isnan(a[i] + b[i])) && std::memcmp(&out[i], &want[i], sizeof(float)) != 0)
          FAIL() << "at " << i << ": " << out[i] << " vs " << want[i];
      const bool folded = variant <= 1;
      if (variant != 1) {
        EXPECT_EQ(folded,
                  net.getTensorByName("r")->getMemory() == net.getTensorByName("s")->getMemory());
      }
    }
}

// A plain ReLU right after a Scale (with or without bias) is folded into it
// as into an Eltwise: the ReLU's top views the Scale's and the values are the
// two layers' bit for bit (the net that keeps every tensor runs them apart),
// at one and three threads, over planes longer than one rectified block,
// with NaNs of both signs, signed zeros and infinities, and factors of 0 and
// -0. A scaled tensor read again later, a leaky ReLU or a PReLU stays as two
// layers.
TEST(ScaleRelu, FoldedBitForBit) {
  const Nchw shape{2, 3, 37, 59};  // planes of 2183 values
  const std::string scale =
      R"(layer { name: "sc" type: "Scale" bottom: "a" top: "s" scale_param { bias_term: true } })";
  const std::string prod =
      R"(layer { name: "prod" type: "Eltwise" bottom: "r" bottom: "a" top: "out" eltwise_param { operation: PROD } })";
  const std::string layers[] = {
      scale + R"(layer { name: "relu" type: "ReLU" bottom: "s" top: "r" })" + prod,
      R"(layer { name: "sc" type: "Scale" bottom: "a" top: "r" }
         layer { name: "relu" type: "ReLU" bottom: "r" top: "r" })" +
          prod,
      scale + R"(layer { name: "relu" type: "ReLU" bottom: "s" top: "r" }
         layer { name: "prod" type: "Eltwise" bottom: "s" bottom: "r" top: "out" eltwise_param { operation: PROD } })",
      scale +
          R"(layer { name: "relu" type: "ReLU" bottom: "s" top: "r" relu_param { negative_slope: 0.5 } })" +
          prod,
      scale + R"(layer { name: "relu" type: "PReLU" bottom: "s" top: "r" })" + prod,
  };
  const size_t n = countOf(shape);
  std::vector<float> a, unused;
  sumInputs(n, &a, &unused);
  // The special values are spread over places where a pass might split its work: on either side of
  // index 2048, at 2183, the first value of channel 1, in channel 2 at 4400 and 6000, and in the
  // second image at 9000.
  for (size_t i : {size_t{5}, size_t{2047}, size_t{4400}}) a[i] = std::nanf("");
  for (size_t i : {size_t{9}, size_t{2183}, size_t{9000}}) a[i] = -std::nanf("");
  for (size_t i : {size_t{11}, size_t{2048}, size_t{6000}}) a[i] = -0.0f;
  a[13] = INFINITY, a[14] = -INFINITY;
  // Zero factors keep the sign of a zero in play. In channel 1 a negative input gives -0 from the
  // product and -0 + -0 = -0 after the bias, which the ReLU must turn into +0; the byte comparison
  // below would see the difference.
  const std::vector<float> factors = {-0.75f, 0.0f, -0.0f}, biases = {0.5f, -0.0f, -2.0f};
  std::vector<float> weights = factors;
  weights.insert(weights.end(), biases.begin(), biases.end());
  for (int variant = 0; variant < 5; ++variant)
    for (int threads : {1, 3}) {
      SCOPED_TRACE("variant " + std::to_string(variant) + ", threads " + std::to_string(threads));
      const std::string text = mvr_test::inputText("a", shape) + layers[variant];
      NetModelOptions options = mvr_test::modelOptions(X86_ARM);
      options.threadCount = threads;
      NetModel model(options);
      // The count must match the settings: variant 1 has no bias and gets the 3 factors, the rest
      // get 3 factors and 3 biases, and variant 4 also needs a PReLU slope per channel.
      WeightMap given{{"sc", variant == 1 ? factors : weights}};
      if (variant == 4) given["relu"] = {0.25f, -1.0f, 2.0f};
      ASSERT_TRUE(model.loadFromText(mvr_test::parseText(text)->node(), given));
      std::vector<float> out[2];
      // One model gives both runs. The first, with memory reuse, may fold the ReLU; the second
      // keeps every tensor, runs the layers apart and serves as the reference.
      for (int keep = 0; keep < 2; ++keep) {
        Net net;
        net.setMemoryReuse(keep == 0);
        ASSERT_TRUE(net.init(model));
        ASSERT_TRUE(net.prepare());
        net.getTensorByName("a")->setFloatMemoryData(a.data());
        net.forward();
        out[keep].resize(n);
        net.getTensorByName("out")->getFloatMemoryData(out[keep].data());
        // Variant 1 is left out because its Scale writes to "r" and there is no "s". Of the rest,
        // variant 0 is the one expected to fold.
        if (keep == 0 && variant != 1) {
          EXPECT_EQ(variant == 0,
                    net.getTensorByName("r")->getMemory() == net.getTensorByName("s")->getMemory());
        }
      }
      EXPECT_EQ(0, std::memcmp(out[0].data(), out[1].data(), n * sizeof(float)));
      // The documented cases: channel 0 of the first image scaled by -0.75
      // plus 0.5, rectified, times the input: +inf gives +0 * inf.
      if (variant == 0) {
        // At index 0 the input is -6.25: 4.6875 + 0.5 = 5.1875 passes the ReLU, and the product is
        // -32.421875. At 14 the input -inf becomes +inf and the product -inf, which still compares
        // equal; index 13 has a check of its own because a NaN equals nothing, itself included.
        for (size_t i : {size_t{0}, size_t{1}, size_t{2}, size_t{14}, size_t{100}, size_t{2100}})
          EXPECT_EQ(out[0][i], rectified(a[i] * -0.75f + 0.5f) * a[i]) << i;
        EXPECT_TRUE(std::isnan(out[0][13]));
      }
    }
}

// A per-channel Scale right after a layer that cannot take its factors (an
// Eltwise) runs on its own.
TEST(ScaleRelu, ScaleAfterAnEltwiseRunsOnItsOwn) {
  TextNet net(input("a", {1, 2, 1, 3}) + input("b", {1, 2, 1, 3}) + R"(
layer { name: "add" type: "Eltwise" bottom: "a" bottom: "b" top: "s" }
layer { name: "sc" type: "Scale" bottom: "s" top: "out" scale_param { bias_term: true } }
)",
              {{"sc", {2, -3, 10, 20}}});
  ASSERT_TRUE(net.ok());
  net.set("a", {1, 2, 3, 4, 5, 6});
  net.set("b", {1, 1, 1, 1, 1, 1});
  net.forward();
  // The sums are 2 to 7. Channel 0 starts with 2 * 2 + 10 = 14 and channel 1 ends with 7 * -3 + 20
  // = -1. Scaling "a" alone before the sum would give 1 * 2 + 10 + 1 = 13 in the first place.
  EXPECT_EQ((std::vector<float>{14, 16, 18, 5, 2, -1}), net.get("out"));
}

// "out" of a net of `model` run once on inputs "a" and "b", with memory
// reuse (and so the folds) or without; `inspect` sees the net after the run.
std::vector<float> runAB(NetModel& model, bool reuse, const std::vector<float>& a,
                         const std::vector<float>& b,
                         const std::function<void(Net&)>& inspect = nullptr) {
  // Each call builds a net of its own, so one model can be run with and without reuse and the two
  // results compared.
  Net net;
  net.setMemoryReuse(reuse);
  if (!net.init(model) || !net.prepare()) {
    // ASSERT macros return no value and so cannot be used in a function with a result. A refusal
    // is recorded here and an empty vector returned, which is why callers compare the size with n
    // before they compare bytes.
    ADD_FAILURE() << "net refused";
    return {};
  }
  net.getTensorByName("a")->setFloatMemoryData(a.data());
  net.getTensorByName("b")->setFloatMemoryData(b.data());
  net.forward();
  std::vector<float> out(net.getTensorByName("out")->elementCount());
  net.getTensorByName("out")->getFloatMemoryData(out.data());
  if (inspect) inspect(net);
  return out;
}

// A PReLU with a slope per channel right after an Eltwise is folded into it
// as the ReLU is: bit for bit the two layers (the net that keeps every
// tensor runs them apart), at one and three threads (whose ranges cut the
// planes anywhere), over planes that are no whole number of vectors and two
// images, with NaNs of both signs and signed zeros. A shared slope, or a sum
// read again later, stays as two layers.
TEST(EltwiseRelu, ChannelSlopesFoldedBitForBit) {
  const Nchw shape{2, 5, 23, 37};  // planes of 851 values
  // The channels try different cases: a negative slope makes negative sums positive, a slope above
  // 1 makes them larger, and the two zeros give zeros of opposite sign, as -2 * 0 is -0 and -2 *
  // -0 is +0. The byte comparison below tells them apart.
  const std::vector<float> slopes = {0.25f, -1.5f, 0.0f, 3.0f, -0.0f};
  const std::string layers[] = {
      R"(layer { name: "add" type: "Eltwise" bottom: "a" bottom: "b" top: "s" }
         layer { name: "prelu" type: "PReLU" bottom: "s" top: "r" }
         layer { name: "prod" type: "Eltwise" bottom: "r" bottom: "a" top: "out" eltwise_param { operation: PROD } })",
      R"(layer { name: "add" type: "Eltwise" bottom: "a" bottom: "b" top: "s" eltwise_param { coeff: 1 coeff: -2 } }
         layer { name: "prelu" type: "PReLU" bottom: "s" top: "s" }
         layer { name: "prod" type: "Eltwise" bottom: "s" bottom: "a" top: "out" eltwise_param { operation: PROD } })",
      R"(layer { name: "add" type: "Eltwise" bottom: "a" bottom: "b" top: "s" }
         layer { name: "prelu" type: "PReLU" bottom: "s" top: "r" prelu_param { channel_shared: true } }
         layer { name: "prod" type: "Eltwise" bottom: "r" bottom: "a" top: "out" eltwise_param { operation: PROD } })",
      R"(layer { name: "add" type: "Eltwise" bottom: "a" bottom: "b" top: "s" }
         layer { name: "prelu" type: "PReLU" bottom: "s" top: "r" }
         layer { name: "prod" type: "Eltwise" bottom: "s" bottom: "r" top: "out" eltwise_param { operation: PROD } })",
  };
  const size_t n = countOf(shape);
  std::vector<float> a, b;
  sumInputs(n, &a, &b);
  // Index 850 ends channel 0 and 852 is the second value of channel 1, so special values lie on
  // both sides of a change of slope; 6000 is in the second image, which starts at 4255.
  for (size_t i : {size_t{5}, size_t{2047}, size_t{4100}}) a[i] = std::nanf("");
  for (size_t i : {size_t{9}, size_t{850}, size_t{6000}}) b[i] = -std::nanf("");
  for (size_t i : {size_t{11}, size_t{852}, size_t{2049}}) a[i] = -0.0f, b[i] = 0.0f;
  for (int variant = 0; variant < 4; ++variant)
    for (int threads : {1, 3}) {
      SCOPED_TRACE("variant " + std::to_string(variant) + ", threads " + std::to_string(threads));
      const std::string text = mvr_test::inputText("a", shape) + mvr_test::inputText("b", shape) + layers[variant];
      NetModelOptions options = mvr_test::modelOptions(X86_ARM);
      options.threadCount = threads;
      NetModel model(options);
      ASSERT_TRUE(model.loadFromText(mvr_test::parseText(text)->node(),
                                     {{"prelu", variant == 2 ? std::vector<float>{0.5f} : slopes}}));
      std::vector<float> out[2];
      out[0] = runAB(model, true, a, b, [&](Net& net) {
        // Variant 1 writes the PReLU back to "s" and has no "r". For the rest, shared memory marks
        // the fold, expected for variant 0 and not for the shared slope or the sum that is read
        // again.
        if (variant != 1) {
          EXPECT_EQ(variant == 0,
                    net.getTensorByName("r")->getMemory() == net.getTensorByName("s")->getMemory());
        }
      });
      out[1] = runAB(model, false, a, b);
      // Without the two size checks memcmp would read past the empty result of a refused net.
      ASSERT_EQ(out[0].size(), n);
      ASSERT_EQ(out[1].size(), n);
      EXPECT_EQ(0, std::memcmp(out[0].data(), out[1].data(), n * sizeof(float)));
      // The documented case: a negative sum of channel 1 (slope -1.5).
      if (variant == 0) {
        // Index 854, the fourth value of channel 1: a is 5.0625 and b is -11.625, so the sum is
        // -6.5625, the slope makes it 9.84375, and the product with a is 49.833984375.
        const size_t i = 851 + 3;
        const float s = a[i] + b[i];
        if (s < 0) {
          EXPECT_EQ(out[0][i], s * -1.5f * a[i]);
        }
      }
    }
}

// An Eltwise writes over a bottom nothing reads after it (here "p", a
// product read only by the sum) and keeps every value of the net that keeps
// every tensor, at one and three threads; a bottom read again later keeps
// its values.
TEST(EltwiseInPlace, WritesOverWhatNothingReadsLater) {
  const Nchw shape{1, 3, 40, 41};
  const std::string prod =
      R"(layer { name: "prod" type: "Eltwise" bottom: "a" bottom: "b" top: "p" eltwise_param { operation: PROD } })";
  const std::string sum =
      R"(layer { name: "sum" type: "Eltwise" bottom: "p" bottom: "a" top: "s" })";
  // Both nets compute p = a * b and s = p + a. They differ in the last layer: in the first nothing
  // reads "p" after the sum, in the second the maximum reads it, and would see s in its place if
  // the sum had been written over it.
  const std::string layers[] = {
      prod + sum +
          R"(layer { name: "max" type: "Eltwise" bottom: "s" bottom: "b" top: "out" eltwise_param { operation: MAX } })",
      prod + sum +
          R"(layer { name: "max" type: "Eltwise" bottom: "s" bottom: "p" top: "out" eltwise_param { operation: MAX } })",
  };
  const size_t n = countOf(shape);
  std::vector<float> a, b;
  sumInputs(n, &a, &b);
  for (int variant = 0; variant < 2; ++variant)
    for (int threads : {1, 3}) {
      SCOPED_TRACE("variant " + std::to_string(variant) + ", threads " + std::to_string(threads));
      NetModelOptions options = mvr_test::modelOptions(X86_ARM);
      options.threadCount = threads;
      NetModel model(options);
      const std::string text =
          mvr_test::inputText("a", shape) + mvr_test::inputText("b", shape) + layers[variant];
      ASSERT_TRUE(model.loadFromText(mvr_test::parseText(text)->node(), {}));
      const std::vector<float> folded = runAB(model, true, a, b, [&](Net& net) {
        EXPECT_EQ(variant == 0,
                  net.getTensorByName("s")->getMemory() == net.getTensorByName("p")->getMemory());
      });
      const std::vector<float> apart = runAB(model, false, a, b);
      ASSERT_EQ(folded.size(), n);
      ASSERT_EQ(apart.size(), n);
      EXPECT_EQ(0, std::memcmp(folded.data(), apart.data(), n * sizeof(float)));
    }
  // Neither a net input (the caller may write the next one before reading
  // the outputs) nor for a net output.
  const std::string inputs = mvr_test::inputText("a", shape) + mvr_test::inputText("b", shape);
  // In the first net both bottoms of the sum are net inputs; in the second the sum's top is the
  // net's output.
  const std::string sums[] = {
      R"(layer { name: "sum" type: "Eltwise" bottom: "a" bottom: "b" top: "s" }
         layer { name: "max" type: "Eltwise" bottom: "s" bottom: "b" top: "out" eltwise_param { operation: MAX } })",
      prod + R"(layer { name: "sum" type: "Eltwise" bottom: "p" bottom: "a" top: "out" })",
  };
  for (const std::string& layers2 : sums) {
    NetModel model(mvr_test::modelOptions(X86_ARM));
    ASSERT_TRUE(model.loadFromText(mvr_test::parseText(inputs + layers2)->node(), {}));
    Net net;
    ASSERT_TRUE(net.init(model));
    ASSERT_TRUE(net.prepare());
    // (An input's memory may still go to a later top after its last read.)
    const Memory* sum = net.getTensorByName(layers2 == sums[0] ? "s" : "out")->getMemory();
    // Both sums are the last reader of "a", which makes it the bottom to watch. "b" is not
    // compared: in the first net the maximum still reads it, and in the second its last read comes
    // before the sum, so its memory may already be free for reuse.
    EXPECT_NE(sum, net.getTensorByName("a")->getMemory());
    // The first net has no "p". In the second nothing reads "p" after the sum, so it is the sum
    // being an output that forbids writing over it.
    if (layers2 == sums[1]) {
      EXPECT_NE(sum, net.getTensorByName("p")->getMemory());
    }
  }
}

}  // namespace
}  // namespace mvrwrapper
}  // namespace hpc
