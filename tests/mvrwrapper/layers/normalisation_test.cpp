// Normalisation and statistics layer types: settings through both readers
// with their weight counts, runs against the kernels or a plain reference,
// the state some of them keep between runs, and non-float models.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <cstring>
#include <vector>

#include "layer_harness.h"
#include "mvr_kernels.h"
#include "mvrwrapper/layers/batchnorm.h"
#include "mvrwrapper/layers/instance_norm.h"
#include "mvrwrapper/layers/lrn.h"
#include "mvrwrapper/layers/mean_variance.h"
#include "mvrwrapper/layers/moving_avg.h"
#include "mvrwrapper/layers/normalize.h"
#include "mvrwrapper/layers/softmax.h"
#include "mvrwrapper/layers/zxybn.h"
#include "net_test_util.h"

namespace hpc {
namespace mvrwrapper {
namespace {

using mvr_test::countOf;
using mvr_test::inputText;
using mvr_test::LayerSpec;
using mvr_test::Nchw;
using mvr_test::Reader;
using mvr_test::seeded;
using mvr_test::shapeLayer;
using mvr_test::TextNet;
using Msg = caffe::LayerParameter;

// Borrows param as the concrete type P without taking ownership. ShapedLayer deletes param in its
// destructor, so the result is valid only while the unique_ptr passed in lives.
template <typename P>
P* as(const std::unique_ptr<mvr_test::ShapedLayer>& shaped) {
  auto* p = dynamic_cast<P*>(shaped->param);
  EXPECT_NE(nullptr, p);
  return p;
}

// Empty text and a null message function leave the settings untouched, so the values checked here
// are the defaults each reader ends up with. Later run tests rely on them when they fill in kernel
// parameters by hand.
TEST(NormalisationSettings, DefaultsAndWeightCounts) {
  for (Reader reader : {Reader::Text, Reader::Message}) {
    SCOPED_TRACE(mvr_test::readerName(reader));
    auto bn = shapeLayer({"BatchNorm", "", nullptr, {{2, 16, 3, 5}}}, reader);
    ASSERT_EQ(0, bn->status);
    // With 16 channels this is 16 means, 16 variances and one scale factor, 2 * 16 + 1 = 33.
    EXPECT_EQ(33u, bn->weights);
    const mvr_batchnorm_param* b = as<BatchNormParameterBase>(bn)->object;
    EXPECT_EQ(1, b->use_global_stats);
    EXPECT_EQ(1e-5f, b->eps);
    EXPECT_EQ(0.999f, b->moving_average_fraction);

    auto cpuBn = shapeLayer({"BN", "", nullptr, {{2, 16, 3, 5}}}, reader);
    ASSERT_EQ(0, cpuBn->status);
    // Four values per channel, 4 * 16 = 64, with no trailing factor as BatchNorm has.
    EXPECT_EQ(64u, cpuBn->weights);
    EXPECT_EQ(1e-10f, as<BNParameterBase>(cpuBn)->object->var_eps);
    EXPECT_EQ(0.05f, as<BNParameterBase>(cpuBn)->object->decay);

    auto zxy = shapeLayer({"ZXYBN", "", nullptr, {{2, 16, 3, 5}}}, reader);
    ASSERT_EQ(0, zxy->status);
    EXPECT_EQ(64u, zxy->weights);
    EXPECT_EQ(0.9f, as<ZXYBNParameterBase>(zxy)->momentum);
    EXPECT_EQ(1e-5f, as<ZXYBNParameterBase>(zxy)->eps);

    auto lrn = shapeLayer({"LRN", "", nullptr, {{1, 4, 3, 3}}}, reader);
    ASSERT_EQ(0, lrn->status);
    const mvr_lrn_param* l = as<LRNParameterBase>(lrn)->object;
    EXPECT_EQ(5u, l->local_size);
    EXPECT_EQ(1.0f, l->alpha);
    EXPECT_EQ(0.75f, l->beta);
    EXPECT_EQ(1.0f, l->k);
    EXPECT_EQ(0, l->norm_region);

    auto softmax = shapeLayer({"Softmax", "", nullptr, {{1, 4, 3, 3}}}, reader);
    // The stored axis counts from the width side, W being 0, H 1 and C 2, so the default
    // normalises over the channels.
    EXPECT_EQ(2, as<SoftmaxParameterBase>(softmax)->axis);
    auto moving = shapeLayer({"MovingAvg", "", nullptr, {{1, 4, 3, 3}}}, reader);
    EXPECT_EQ(1.0f, as<MovingAvgParameterBase>(moving)->state->decay);
  }
}

// Each row states the same settings twice, as text and as a message function, and both readers
// must give the same status, weight count and top shapes. Refused settings show up as status 7,
// valid ones as 0.
TEST(NormalisationSettings, ReadSettingsAndRefusals) {
  struct Row {
    LayerSpec spec;
    int status;
    size_t weights;
    // Empty when the row does not compare the top shapes.
    std::vector<Nchw> tops;
  };
  auto softmax = [](int a) { return [a](Msg& m) { m.mutable_softmax_param()->set_axis(a); }; };
  auto mean = [](std::vector<int> dims) {
    return [dims](Msg& m) {
      for (int d : dims) m.mutable_mean_param()->add_dim(d);
    };
  };
  auto variance = [](std::vector<int> dims) {
    return [dims](Msg& m) {
      for (int d : dims) m.mutable_variance_param()->add_dim(d);
    };
  };
  // A negative features value leaves num_features unset in the message, matching the text rows
  // that do not mention it.
  auto instance = [](bool affine, int features) {
    return [=](Msg& m) {
      m.mutable_instance_norm_param()->set_affine(affine);
      if (features >= 0) m.mutable_instance_norm_param()->set_num_features(features);
    };
  };
  // Dims in the reduction rows follow NCHW order: dims 1 and 2 of {2, 8, 4, 5} give {2, 1, 1, 5}.
  // With keepdim false the top still has four dims, the reduced ones being 1. Valid dims run from
  // 0 to 3, so 4 and -1 are refused. InstanceNorm with affine counts 2 * 32 = 64 weights even when
  // num_features says 16.
  const Row rows[] = {
      {{"InstanceNorm", "instance_norm_param { affine: true }", instance(true, -1), {{2, 32, 3, 5}}}, 0, 64, {}},
      {{"InstanceNorm", "", instance(false, -1), {{2, 32, 3, 5}}}, 0, 0, {}},
      {{"InstanceNorm", "instance_norm_param { num_features: 16 affine: true }", instance(true, 16), {{2, 32, 3, 5}}},
       0, 64, {}},
      {{"Mean", "mean_param { dim: 1 dim: 2 }", mean({1, 2}), {{2, 8, 4, 5}}}, 0, 0, {{2, 1, 1, 5}}},
      {{"Mean", "mean_param { dim: 0 dim: 2 keepdim: false }",
        [&](Msg& m) {
          // The inner call adds the dims to the same message, then keepdim is set on top of them.
          mean({0, 2})(m);
          m.mutable_mean_param()->set_keepdim(false);
        },
        {{2, 8, 4, 5}}},
       0, 0, {{1, 8, 1, 5}}},
      {{"Mean", "mean_param { dim: 4 }", mean({4}), {{2, 8, 4, 5}}}, 7, 0, {}},
      {{"Variance", "variance_param { dim: -1 }", variance({-1}), {{2, 8, 4, 5}}}, 7, 0, {}},
      {{"Variance", "variance_param { dim: 3 }", variance({3}), {{2, 8, 4, 5}}}, 0, 0, {{2, 8, 4, 1}}},
      {{"Softmax", "softmax_param { axis: 0 }", softmax(0), {{2, 8, 4, 5}}}, 7, 0, {}},
      {{"Softmax", "softmax_param { axis: 4 }", softmax(4), {{2, 8, 4, 5}}}, 7, 0, {}},
      {{"Normalize", "normalize_param { mode: \"L1\" }",
        [](Msg& m) { m.mutable_normalize_param()->set_mode(caffe::NormalizeParameter::L1); }, {{2, 8, 4, 5}}},
       0, 0, {{2, 8, 4, 5}}},
      {{"BN", "", nullptr, {{2, 16, 3, 5}, {2, 16, 3, 5}}}, 7, 0, {}},
      {{"Normalize", "", nullptr, {{2, 8, 4, 5}, {2, 8, 4, 5}}}, 7, 0, {}},
      {{"Softmax", "softmax_param { axis: 1 }", softmax(1), {{2, 8, 4, 5}}}, 0, 0, {{2, 8, 4, 5}}},
  };
  for (const Row& row : rows)
    for (Reader reader : {Reader::Text, Reader::Message}) {
      SCOPED_TRACE(row.spec.type + " " + row.spec.text + " " + mvr_test::readerName(reader));
      auto shaped = shapeLayer(row.spec, reader);
      EXPECT_EQ(row.status, shaped->status);
      // After a refusal shapeLayer has returned before filling in weights and tops, so there is
      // nothing further to compare.
      if (row.status != 0) continue;
      EXPECT_EQ(row.weights, shaped->weights);
      if (!row.tops.empty()) {
        EXPECT_EQ(row.tops, shaped->tops);
      }
    }
  // The text is left empty because this case goes through the message reader alone. The width
  // axis, given as -1, is stored as 0.
  auto softmaxLast = shapeLayer({"Softmax", "", softmax(-1), {{1, 2, 3, 4}}}, Reader::Message);
  EXPECT_EQ(0, as<SoftmaxParameterBase>(softmaxLast)->axis);
  auto features = shapeLayer({"InstanceNorm", "instance_norm_param { num_features: 16 }", nullptr, {{1, 32, 2, 2}}},
                             Reader::Text);
  // The 32 channels of the bottom win over the 16 in the settings.
  EXPECT_EQ(32, as<InstanceNormParameterBase>(features)->numFeatures);
  auto l3 = shapeLayer({"Normalize", "normalize_param { mode: \"L3\" }", nullptr, {{1, 2, 2, 2}}}, Reader::Text);
  // A mode named L3 ends up as 2, the same value the kernel run below uses for the layer that
  // names no mode.
  EXPECT_EQ(2, as<NormalizeParameterBase>(l3)->object->norm_mode);
  EXPECT_EQ(0.0f, as<NormalizeParameterBase>(l3)->object->coeff);  // none given, as the message's default
  // The region named or given as a value, either one explicitly.
  for (const auto region : {caffe::LRNParameter::ACROSS_CHANNELS, caffe::LRNParameter::WITHIN_CHANNEL}) {
    const bool across = region == caffe::LRNParameter::ACROSS_CHANNELS;
    LayerSpec spec{"LRN", across ? "lrn_param { norm_region: \"ACROSS_CHANNELS\" }"
                                 : "lrn_param { norm_region: \"WITHIN_CHANNEL\" }",
                   [region](Msg& m) { m.mutable_lrn_param()->set_norm_region(region); }, {{1, 2, 2, 2}}};
    for (Reader reader : {Reader::Text, Reader::Message}) {
      auto lrn = shapeLayer(spec, reader);
      EXPECT_EQ(across ? 0 : 1, as<LRNParameterBase>(lrn)->object->norm_region) << mvr_test::readerName(reader);
    }
  }
  // A negative size reaches the kernel as 0, which it refuses (1 would run).
  auto negative = shapeLayer({"LRN", "lrn_param { local_size: -3 }", nullptr, {{1, 2, 2, 2}}}, Reader::Text);
  EXPECT_EQ(0u, as<LRNParameterBase>(negative)->object->local_size);
}

// Checks that the epsilon limit depends on the model's data type: 1e-10 is kept as given in a
// FLOAT32 model and becomes 0.001 in a FLOAT16 one. The parameter object can be read even though
// f16 carries a non-zero status, because shapeLayer returns the layer it was building.
TEST(NormalisationSettings, HalfModelsKeepBNEpsilonAboveAThousandth) {
  LayerSpec spec{"BN", "bn_param { var_eps: 1e-10 }", [](Msg& m) { m.mutable_bn_param()->set_var_eps(1e-10f); },
                 {{1, 4, 2, 2}}};
  for (Reader reader : {Reader::Text, Reader::Message}) {
    auto f32 = shapeLayer(spec, reader);
    EXPECT_EQ(1e-10f, as<BNParameterBase>(f32)->object->var_eps);
    spec.dataType = FLOAT16;
    auto f16 = shapeLayer(spec, reader);
    EXPECT_EQ(0.001f, as<BNParameterBase>(f16)->object->var_eps);
    // The kernel then refuses the half-precision bottom.
    EXPECT_EQ(1, f16->status);
    // spec is shared by both passes of the loop, so the type has to go back to FLOAT32 or the next
    // reader's f32 layer would be built as a half model.
    spec.dataType = FLOAT32;
  }
}

// Runs ----------------------------------------------------------------------

mvr_tensor_desc descOf(const Nchw& d) {
  mvr_tensor_desc desc{};
  mvr_tensor_desc_init_4d(MVR_FLOAT32, d[3], d[2], d[1], d[0], &desc);
  return desc;
}

// Compares representations and not values, so 0.0 against -0.0 fails, as does a NaN with another
// payload. The size check comes first because memcmp reads want.size() floats from both vectors.
void expectSameBits(const std::vector<float>& want, const std::vector<float>& got, const char* what) {
  ASSERT_EQ(want.size(), got.size()) << what;
  EXPECT_EQ(0, std::memcmp(want.data(), got.data(), want.size() * sizeof(float))) << what;
}

// 2 * 3 * 5 * 7 = 210 values, in six planes of 35.
const Nchw kX{2, 3, 5, 7};

// Runs one net with several layers side by side on the same input, then calls each kernel directly
// with the parameters the layer should have passed on. Equal bits show that settings, weight order
// and tensor views reach the kernel as intended; the arithmetic itself is not checked here.
TEST(NormalisationRuns, KernelBackedTypesBitForBit) {
  const size_t c = 3, n = countOf(kX);
  auto variances = seeded(c, 52);
  // Seeded values may be negative, while a variance must be positive; this keeps each at 0.1 or
  // more.
  for (float& v : variances) v = std::fabs(v) + 0.1f;
  // The BatchNorm blob is laid out as c means, c variances and the factor, 7 values for three
  // channels. The kernel call below takes the factor from index 2 * c = 6.
  std::vector<float> bnWeights = seeded(c, 51);
  bnWeights.insert(bnWeights.end(), variances.begin(), variances.end());
  bnWeights.push_back(2.0f);  // the scale factor
  std::vector<float> cpuBnWeights = seeded(2 * c, 53);
  // Copies the means and variances but leaves out the factor, so the BN blob holds 4 * c = 12
  // values, with the statistics starting at index 2 * c.
  cpuBnWeights.insert(cpuBnWeights.end(), bnWeights.begin(), bnWeights.begin() + 2 * c);
  TextNet net(inputText("x", kX) + R"(
layer { name: "bnorm" type: "BatchNorm" bottom: "x" top: "bnorm" }
layer { name: "bn" type: "BN" bottom: "x" top: "bn" bn_param { moving_average: true var_eps: 0.001 } }
layer { name: "bnlive" type: "BN" bottom: "x" top: "bnlive" }
layer { name: "lrn" type: "LRN" bottom: "x" top: "lrn" lrn_param { local_size: 3 alpha: 0.5 } }
layer { name: "l1" type: "Normalize" bottom: "x" top: "l1" normalize_param { mode: "L1" } }
layer { name: "l2" type: "Normalize" bottom: "x" top: "l2" normalize_param { coeff: 2 } }
layer { name: "sm" type: "Softmax" bottom: "x" top: "sm" }
layer { name: "smw" type: "Softmax" bottom: "x" top: "smw" softmax_param { axis: -1 } }
)",
              {{"bnorm", bnWeights}, {"bn", cpuBnWeights}, {"bnlive", cpuBnWeights}});
  ASSERT_TRUE(net.ok());
  const auto x = seeded(n, 54);
  net.set("x", x);
  net.forward();
  const mvr_tensor_desc d = descOf(kX);
  mvr_kernel_context* context = nullptr;
  // The reference calls go through a context of their own, separate from the one the net uses.
  ASSERT_EQ(0, mvr_kernel_context_create(&context, 1));
  const float one = 1.0f, zero = 0.0f;
  std::vector<float> want(n), ws(1 << 16);
  {
    // These are the defaults verified in DefaultsAndWeightCounts, since the bnorm layer sets none
    // of them.
    mvr_batchnorm_param p{1e-5f, 0.999f, 1};
    mvr_tensor_desc dc{}, d1{};
    mvr_tensor_desc_init_1d(MVR_FLOAT32, c, &dc);
    mvr_tensor_desc_init_1d(MVR_FLOAT32, 1, &d1);
    ASSERT_EQ(0, mvr_batchnorm_forward(context, &p, &one, &d, x.data(), &dc, bnWeights.data(), &dc, variances.data(),
                                       &d1, &bnWeights[2 * c], &zero, &d, want.data(), ws.data()));
    expectSameBits(want, net.get("bnorm"), "BatchNorm");
  }
  mvr_tensor_desc dc{};
  mvr_tensor_desc_init_4d(MVR_FLOAT32, 1, 1, c, 1, &dc);
  // The first pass matches the layer with moving_average and an epsilon of 0.001; the second
  // matches bnlive, which keeps the default epsilon of 1e-10. Both use the default decay of 0.05.
  for (int moving : {1, 0}) {
    mvr_bn_param p{moving ? 0.001f : 1e-10f, static_cast<uint8_t>(moving), 0.05f, 0};
    ASSERT_EQ(0, mvr_bn_forward(context, &p, &d, x.data(), &dc, cpuBnWeights.data(), &dc, &cpuBnWeights[c], &d,
                                want.data(), &cpuBnWeights[2 * c], ws.data()));
    expectSameBits(want, net.get(moving ? "bn" : "bnlive"), "BN");
  }
  {
    // The layer gives the size 3 and alpha 0.5; beta 0.75, k 1 and region 0, across channels, are
    // defaults.
    mvr_lrn_param p{3, 0.5f, 0.75f, 1.0f, 0};
    std::vector<float> scratch(n * 8), work(n * 8);
    ASSERT_EQ(0, mvr_lrn_forward(context, &p, &one, &d, x.data(), &zero, &d, want.data(), scratch.data(), work.data()));
    expectSameBits(want, net.get("lrn"), "LRN");
  }
  // The L1 layer gives no coeff, so its reference uses 0; the other layer gives a coeff of 2 and
  // no mode, which must select mode 2.
  for (int mode : {1, 2}) {
    mvr_normalize_param p{mode == 1 ? 0.0f : 2.0f, mode};
    ASSERT_EQ(0, mvr_normalize_forward(context, &p, &d, x.data(), &d, want.data()));
    expectSameBits(want, net.get(mode == 1 ? "l1" : "l2"), "Normalize");
  }
  {
    // The layer is expected to fold the dims around its axis. Height and width become one dim of 5
    // * 7 = 35, so the shape reads 2 x 3 x 35 x 1 from the batch side, and the kernel's axis 1 is
    // the channels.
    mvr_tensor_desc view{};
    mvr_tensor_desc_init_4d(MVR_FLOAT32, 1, 35, 3, 2, &view);
    ASSERT_EQ(0, mvr_softmax_forward(context, 1, 1, &one, &view, x.data(), &zero, &view, want.data(), ws.data()));
    expectSameBits(want, net.get("sm"), "Softmax");
    // Along the width, everything outside it becomes the outer dim: 2 * 3 * 5 = 30 rows of 7
    // values, and axis 1 is now the row.
    mvr_tensor_desc_init_4d(MVR_FLOAT32, 1, 1, 7, 30, &view);
    ASSERT_EQ(0, mvr_softmax_forward(context, 1, 1, &one, &view, x.data(), &zero, &view, want.data(), ws.data()));
    expectSameBits(want, net.get("smw"), "Softmax along W");
  }
  mvr_kernel_context_destroy(context);
}

// Softmax along each named axis (1 to 3 from the batch side, -1 to -4 from
// the width side) against a plain softmax over that NCHW dim.
TEST(NormalisationRuns, SoftmaxAlongEachAxis) {
  const Nchw dims{2, 3, 4, 5};
  // Pairs of the axis setting and the NCHW dim it must select. The batch appears only as -4,
  // because a setting of 0 is refused with status 7.
  const std::pair<int, int> axes[] = {{1, 1}, {2, 2}, {3, 3}, {-1, 3}, {-2, 2}, {-3, 1}, {-4, 0}};
  std::string text = inputText("x", dims);
  for (const auto& [axis, dim] : axes) {
    // Adding 4 maps -4..3 to 0..7, giving each layer a distinct name without a minus sign. The
    // lookup after the run has to build the name the same way.
    const std::string name = "sm" + std::to_string(axis + 4);
    text += "layer { name: \"" + name + "\" type: \"Softmax\" bottom: \"x\" top: \"" + name +
            "\" softmax_param { axis: " + std::to_string(axis) + " } }\n";
  }
  TextNet net(text);
  ASSERT_TRUE(net.ok());
  const size_t n = countOf(dims);
  const auto x = seeded(n, 61);
  net.set("x", x);
  net.forward();
  for (const auto& [axis, dim] : axes) {
    // The stride is the distance between neighbours along the dim. For dim 1 of {2, 3, 4, 5} it is
    // 4 * 5 = 20 and len is 3, so runs start at 0 to 19 and at 60 to 79.
    size_t stride = 1;
    for (int i = dim + 1; i < 4; ++i) stride *= dims[i];
    const size_t len = dims[dim];
    std::vector<double> want(n);
    for (size_t i = 0; i < n; ++i) {
      if ((i / stride) % len != 0) continue;  // one run per first element along the dim
      // The largest value of the run is subtracted before exp, which keeps each term at 1 or
      // below. It cancels in the quotient, so the result is unchanged and the exponentials cannot
      // overflow.
      double top = x[i], sum = 0.0;
      for (size_t k = 0; k < len; ++k) top = std::max(top, double(x[i + k * stride]));
      for (size_t k = 0; k < len; ++k) sum += std::exp(double(x[i + k * stride]) - top);
      for (size_t k = 0; k < len; ++k) want[i + k * stride] = std::exp(x[i + k * stride] - top) / sum;
    }
    const auto got = net.get("sm" + std::to_string(axis + 4));
    ASSERT_EQ(n, got.size());
    for (size_t i = 0; i < n; ++i) ASSERT_NEAR(want[i], got[i], 1e-6) << "axis " << axis << " at " << i;
  }
}

// A per-channel Scale and a plain ReLU after a BatchNorm fold into it (the
// Scale's and the ReLU's tops view the BatchNorm's) and give the bits of the
// separate layers (the net that keeps every tensor runs them apart): with and
// without bias, the ReLU alone, in place, on measured statistics, at one and
// three threads, over planes that end in partial vectors, with signed zeros,
// infinities and NaNs. A BatchNorm output read again keeps its
// Scale apart (the ReLU then folds into the Scale); so does a Scale over two
// axes.
TEST(NormalisationRuns, ScaleAndReluFoldIntoBatchNormBitForBit) {
  // 437 is 54 * 8 + 5, so an eight-value vector loop leaves five values over in each plane.
  const Nchw shape{2, 3, 19, 23};  // planes of 437 values
  const std::string bn = R"(layer { name: "bn" type: "BatchNorm" bottom: "x" top: "b" })";
  const std::string scale =
      R"(layer { name: "sc" type: "Scale" bottom: "b" top: "s" scale_param { bias_term: true } })";
  const std::string relu = R"(layer { name: "relu" type: "ReLU" bottom: "s" top: "r" })";
  // Builds the closing layer, which multiplies the named tensor by x. It gives the variants a
  // final tensor of one name and shape, so the comparison can read "out" whatever came before.
  auto prod = [](const char* a) {
    return std::string(R"(layer { name: "prod" type: "Eltwise" bottom: ")") + a +
           R"(" bottom: "x" top: "out" eltwise_param { operation: PROD } })";
  };
  // One chain of layers with the folding expected of it. The two flags are checked through memory:
  // a folded layer's top shares its address with the top of the layer it folded into.
  struct Variant {
    std::string layers;
    bool scaleFolds, reluFolds;
    // An index into the scaleWeights list below.
    int scaleWeights;  // 0: factors and biases, 1: factors, 2: two axes
  };
  // The loop refers to some entries by position: 2 has its ReLU directly on the BatchNorm, 3
  // measures its statistics and needs finite input, and 4 works in place. Adding entries at the
  // end keeps those numbers right.
  const Variant variants[] = {
      {bn + scale + relu + prod("r"), true, true, 0},
      {bn + R"(layer { name: "sc" type: "Scale" bottom: "b" top: "s" })" + prod("s"), true, false,
       1},
      {bn + R"(layer { name: "relu" type: "ReLU" bottom: "b" top: "r" })" + prod("r"), false, true,
       0},
      {R"(layer { name: "bn" type: "BatchNorm" bottom: "x" top: "b" batch_norm_param { use_global_stats: false } })" +
           scale + relu + prod("r"),
       true, true, 0},
      {R"(layer { name: "bn" type: "BatchNorm" bottom: "x" top: "x2" }
         layer { name: "sc" type: "Scale" bottom: "x2" top: "x2" scale_param { bias_term: true } }
         layer { name: "relu" type: "ReLU" bottom: "x2" top: "x2" })" +
           std::string(
               R"(layer { name: "prod" type: "Eltwise" bottom: "x2" bottom: "x" top: "out" eltwise_param { operation: PROD } })"),
       true, true, 0},
      {bn + scale + relu +
           R"(layer { name: "prod" type: "Eltwise" bottom: "b" bottom: "r" top: "out" eltwise_param { operation: PROD } })",
       false, true, 0},
      {bn +
           R"(layer { name: "sc" type: "Scale" bottom: "b" top: "s" scale_param { num_axes: 2 } })" +
           relu + prod("r"),
       false, true, 2},
  };
  const size_t n = countOf(shape);
  std::vector<float> x(n);
  // Values are multiples of 1/32 between -6.25 and 6.25, in a scattered order. For i = 1, 7919 %
  // 401 is 300, which gives 100 / 32 = 3.125.
  for (size_t i = 0; i < n; ++i)
    x[i] = static_cast<float>(static_cast<int>((i * 7919) % 401) - 200) / 32.0f;
  const std::vector<float> finite = x;  // measured statistics: one NaN would fill its channel
  // The special values are written after the finite copy is taken. With 437 values per plane,
  // index 5 falls in the first channel, 450 in the second and 1000 in the third, so NaNs of one
  // sign or the other reach each channel.
  for (size_t i : {size_t{5}, size_t{1000}}) x[i] = std::nanf("");
  for (size_t i : {size_t{450}, size_t{2000}}) x[i] = -std::nanf("");
  for (size_t i : {size_t{11}, size_t{460}}) x[i] = -0.0f;
  x[13] = INFINITY, x[14] = -INFINITY;
  // Three means, three variances and the factor 2, in the order used by the kernel test above.
  const std::vector<float> bnWeights = {0.5f, -1.0f, 0.0f, 4.0f, 1.0f, 0.25f, 2.0f};
  // The first entry holds three factors and then three biases, the second three factors, and the
  // third one factor for each channel and row, 3 * 19 = 57. The negative zeros among the factors
  // and biases make the sign of a zero result part of the comparison.
  const std::vector<std::vector<float>> scaleWeights = {{-0.75f, 1.5f, -0.0f, 0.5f, -0.0f, -2.0f},
                                                        {-0.75f, 1.5f, 0.0f},
                                                        std::vector<float>(3 * 19, 0.5f)};
  for (size_t v = 0; v < sizeof(variants) / sizeof(variants[0]); ++v)
    for (int threads : {1, 3}) {
      SCOPED_TRACE("variant " + std::to_string(v) + ", threads " + std::to_string(threads));
      const Variant& variant = variants[v];
      NetModelOptions options = mvr_test::modelOptions(X86_ARM);
      options.threadCount = threads;
      NetModel model(options);
      ASSERT_TRUE(
          model.loadFromText(mvr_test::parseText(inputText("x", shape) + variant.layers)->node(),
                             {{"bn", bnWeights}, {"sc", scaleWeights[variant.scaleWeights]}}));
      std::vector<float> out[2];
      // The first pass allows memory reuse, where folding is expected; the second keeps the
      // tensors apart and serves as the reference. Both nets are built from the same loaded model.
      for (int keep = 0; keep < 2; ++keep) {
        Net net;
        net.setMemoryReuse(keep == 0);
        ASSERT_TRUE(net.init(model));
        ASSERT_TRUE(net.prepare());
        // Variant 3 computes means and variances from its input, so it gets the values without
        // NaNs and infinities.
        net.getTensorByName("x")->setFloatMemoryData(v == 3 ? finite.data() : x.data());
        net.forward();
        out[keep].resize(n);
        net.getTensorByName("out")->getFloatMemoryData(out[keep].data());
        // Sharing is checked only with reuse on. The in-place variant is left out because it has
        // no tensors named b, s or r to compare.
        if (keep == 1 || v == 4) continue;
        auto memory = [&](const char* name) {
          const Tensor* t = net.getTensorByName(name);
          return t != nullptr ? t->getMemory() : nullptr;
        };
        // Looks for the quoted layer name, since variant 2 has no Scale and therefore no tensor s.
        if (variant.layers.find("\"sc\"") != std::string::npos) {
          EXPECT_EQ(variant.scaleFolds, memory("s") == memory("b"));
        }
        if (variant.layers.find("\"relu\"") != std::string::npos) {
          // The ReLU is compared with its own input. When the Scale stays apart but the ReLU
          // folds, r shares memory with s while s differs from b.
          EXPECT_EQ(variant.reluFolds, memory("r") == memory(v == 2 ? "b" : "s"));
        }
      }
      // A NaN's bits depend on whether a vector lane or a one-value tail
      // rectified it, in the separate layers as in the folded one.
      for (size_t i = 0; i < n; ++i)
        if (!(std::isnan(out[0][i]) && std::isnan(out[1][i])) &&
            std::memcmp(&out[0][i], &out[1][i], sizeof(float)) != 0)
          FAIL() << "at " << i << ": " << out[0][i] << " vs " << out[1][i];
    }
}

// With use_global_stats off, each forward also updates the stored factor as old * 0.999 + 1.
// Starting from 3, the first run gives 3.997 and the second 4.993003.
TEST(NormalisationRuns, BatchNormMeasuringStatisticsUpdatesItsFactor) {
  // Two means, two variances and a factor of 3 for the two channels.
  const std::vector<float> weights = {0, 0, 1, 1, 3};
  TextNet net(inputText("x", {1, 2, 1, 2}) + R"(
layer { name: "b" type: "BatchNorm" bottom: "x" top: "y" batch_norm_param { use_global_stats: false } }
)",
              {{"b", weights}});
  ASSERT_TRUE(net.ok());
  // The parameter is looked up in the model and not in the net, so the test also requires a run to
  // write its new factor back to the model's weights.
  auto* p = dynamic_cast<BatchNormParameterBase*>(net.model->findLayerParameter("b"));
  ASSERT_NE(nullptr, p);
  float factor = 0;
  net.set("x", {1, 3, -2, 2});
  for (float want : {3 * 0.999f + 1, (3 * 0.999f + 1) * 0.999f + 1}) {
    net.forward();
    p->scaleFactor.getFloatMemoryData(&factor);
    EXPECT_FLOAT_EQ(want, factor);
  }
}

// Checks the weight layout and the formula (x - mean) / sqrt(variance + eps) * scale + bias. The
// blob holds the scales first, then biases, means and variances, c values each.
TEST(NormalisationRuns, ZXYBNAgainstItsFormula) {
  const size_t c = 3, n = countOf(kX);
  const float eps = 1e-5f;
  auto w = seeded(4 * c, 61);
  // Only the last quarter of the blob, the variances, is made positive, at 0.2 or more, so the
  // square root is defined.
  for (size_t i = 3 * c; i < 4 * c; ++i) w[i] = std::fabs(w[i]) + 0.2f;
  // Scale 1, bias 0 and mean 0, with a variance of 1 - eps so that adding eps gives 1 and the
  // layer returns its input. It would drift from x if eps were applied elsewhere.
  std::vector<float> identity = {1, 1, 1, 0, 0, 0, 0, 0, 0, 1 - eps, 1 - eps, 1 - eps};
  TextNet net(inputText("x", kX) + R"(
layer { name: "z" type: "ZXYBN" bottom: "x" top: "z" }
layer { name: "id" type: "ZXYBN" bottom: "x" top: "id" }
)",
              {{"z", w}, {"id", identity}});
  ASSERT_TRUE(net.ok());
  const auto x = seeded(n, 62);
  net.set("x", x);
  net.forward();
  const auto z = net.get("z"), id = net.get("id");
  for (size_t i = 0; i < n; ++i) {
    // i / 35 is the plane and the remainder its channel: i = 140 lies in plane 4, channel 1 of the
    // second batch entry.
    const size_t ch = (i / 35) % c;
    const float want = (x[i] - w[2 * c + ch]) / std::sqrt(w[3 * c + ch] + eps) * w[ch] + w[c + ch];
    EXPECT_NEAR(want, z[i], 1e-5f) << i;
    EXPECT_NEAR(x[i], id[i], 1e-6f) << i;
  }
}

// Three layers cover the plain form, the affine form with its own epsilon, and constant planes.
// The first two must match a scalar reference to the bit, which fixes the order of the float
// operations written out here.
TEST(NormalisationRuns, InstanceNormPlanes) {
  const Nchw d{2, 3, 5, 3};
  const size_t plane = 15, n = countOf(d);
  // Three factors followed by three biases, one of each per channel.
  const std::vector<float> affine = {2, -1, 0.5f, 0.25f, 3, -4};
  TextNet net(inputText("x", d) + inputText("k", d) + R"(
layer { name: "plain" type: "InstanceNorm" bottom: "x" top: "plain" }
layer { name: "aff" type: "InstanceNorm" bottom: "x" top: "aff" instance_norm_param { affine: true eps: 0.01 } }
layer { name: "flat" type: "InstanceNorm" bottom: "k" top: "flat" instance_norm_param { affine: true } }
)",
              {{"aff", affine}, {"flat", affine}});
  ASSERT_TRUE(net.ok());
  const auto x = seeded(n, 71);
  net.set("x", x);
  std::vector<float> k(n);
  // Each plane holds a single value, its own index from 0 to 5, so its deviation from the mean is
  // zero.
  for (size_t i = 0; i < n; ++i) k[i] = static_cast<float>(i / plane);
  net.set("k", k);
  net.forward();
  // The reference sums 8-value blocks, each divided by the plane size.
  auto average = [&](const float* v, auto f) {
    float total = 0.0f, rest = 0.0f;
    size_t i = 0;
    for (; i + 8 <= plane; i += 8) {
      float block = 0.0f;
      for (size_t j = 0; j < 8; ++j) block += f(v[i + j]);
      total += block / 15.0f;
    }
    for (; i < plane; ++i) rest += f(v[i]);
    return total + rest / 15.0f;
  };
  std::vector<float> plain(n), aff(n);
  for (size_t p = 0; p < n / plane; ++p) {
    const float* v = &x[p * plane];
    const float m = average(v, [](float u) { return u; });
    // The squared deviations are averaged over all 15 values, not 14, unlike the Variance layer
    // tested further down.
    const float var = average(v, [m](float u) { return (u - m) * (u - m); });
    const size_t ch = p % 3;
    for (size_t i = 0; i < plane; ++i) {
      plain[p * plane + i] = (v[i] - m) / std::sqrt(var + 1e-5f);
      // The factor is applied before the division; dividing first could round differently and
      // break the bit comparison.
      aff[p * plane + i] = (v[i] - m) * affine[ch] / std::sqrt(var + 0.01f) + affine[3 + ch];
    }
  }
  expectSameBits(plain, net.get("plain"), "plain");
  expectSameBits(aff, net.get("aff"), "affine");
  const auto flat = net.get("flat");
  // With no deviation the factor has nothing to scale, and what remains is the bias of the plane's
  // channel, for instance -4 in planes 2 and 5.
  for (size_t i = 0; i < n; ++i) EXPECT_EQ(affine[3 + (i / plane) % 3], flat[i]) << i;
}

// Weights shaped for 3 channels are refused once the bottom has 5.
TEST(NormalisationRuns, PerChannelWeightsMustMatchReshapedChannels) {
  const char* rows[] = {
      R"(layer { name: "l" type: "InstanceNorm" bottom: "x" top: "y" instance_norm_param { affine: true } })",
      R"(layer { name: "l" type: "BN" bottom: "x" top: "y" })",
      R"(layer { name: "l" type: "ZXYBN" bottom: "x" top: "y" })",
      R"(layer { name: "l" type: "BatchNorm" bottom: "x" top: "y" })",
  };
  // Weight counts for three channels, in step with rows: 2 * 3 for the affine InstanceNorm, 4 * 3
  // for BN and ZXYBN, and 2 * 3 + 1 for BatchNorm.
  const size_t counts[] = {6, 12, 12, 7};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(rows[i]);
    auto model = mvr_test::loadText(inputText("x", {1, 3, 2, 2}) + rows[i], {{"l", std::vector<float>(counts[i], 1.0f)}});
    ASSERT_NE(nullptr, model);
    Net net;
    ASSERT_TRUE(net.init(*model) && net.prepare());
    // The order is width, height, channels, batch, so this changes the channels from 3 to 5 and
    // leaves the batch at 1.
    net.getTensorByName("x")->reshape(2, 2, 5, 1);
    Layer* layer = net.getLayerByName("l");
    // Called outside the try block: taking on the new shape must succeed, and the mismatch with
    // the weights has to be reported by check(), with status 9.
    layer->reshape();
    try {
      layer->check();
      ADD_FAILURE() << "accepted";
    } catch (const check_error& e) {
      EXPECT_EQ(9, e.status());
    }
  }
}

// A batch of none: every mean is over no value (0 / 0), and the empty input
// has no data to offset into.
TEST(NormalisationRuns, MeanOverAnEmptyAxisIsNotANumber) {
  // Reducing the batch and the width of {0, 3, 4, 5} leaves {1, 3, 4, 1}. The output therefore has
  // 12 values although the input has none, and no input is set before the run.
  TextNet net(inputText("x", Nchw{0, 3, 4, 5}) + R"(
layer { name: "m" type: "Mean" bottom: "x" top: "y" mean_param { dim: 0 dim: 3 } }
)");
  ASSERT_TRUE(net.ok());
  net.forward();
  const std::vector<float> y = net.get("y");
  ASSERT_EQ(y.size(), 12u);
  for (float v : y) EXPECT_TRUE(std::isnan(v));
}

// A batch of none over a channel axis of 2^31 - 1, reduced: no group and no
// value, so the net prepares at once (it used to enumerate the reduced
// axes' offsets, ten billion here, before finding it had nothing to read).
TEST(NormalisationRuns, ReducingAnEmptyInputOverAHugeAxisPreparesAtOnce) {
  for (const char* type : {"Mean", "Variance"}) {
    SCOPED_TRACE(type);
    const std::string param = std::string(type) == "Mean" ? "mean_param" : "variance_param";
    // The batch is not among the reduced dims here, so it stays 0 in the top and the output is
    // empty, unlike in the test above where reducing it gave 1.
    TextNet net(inputText("x", Nchw{0, 2147483647, 4, 5}) + "layer { name: \"m\" type: \"" + type +
                "\" bottom: \"x\" top: \"y\" " + param + " { dim: 1 dim: 3 } }\n");
    ASSERT_TRUE(net.ok());
    net.forward();
    EXPECT_TRUE(net.get("y").empty());
  }
}

// Compares reductions over one dim and over two dims that are not adjacent with plain loops. The
// vnh layer lists its dims as 2 then 0, so the order in which they are given must not matter.
TEST(NormalisationRuns, MeanAndVarianceReduceEveryFlaggedDim) {
  const Nchw d{2, 8, 4, 5};
  TextNet net(inputText("x", d) + R"(
layer { name: "c" type: "Mean" bottom: "x" top: "c" mean_param { dim: 1 } }
layer { name: "nh" type: "Mean" bottom: "x" top: "nh" mean_param { dim: 0 dim: 2 } }
layer { name: "vw" type: "Variance" bottom: "x" top: "vw" variance_param { dim: 3 } }
layer { name: "vnh" type: "Variance" bottom: "x" top: "vnh" variance_param { dim: 2 dim: 0 } }
)");
  ASSERT_TRUE(net.ok());
  const auto x = seeded(countOf(d), 81);
  net.set("x", x);
  net.forward();
  // Index into the NCHW input, with the width running fastest.
  auto at = [&](size_t n, size_t c, size_t h, size_t w) { return x[((n * 8 + c) * 4 + h) * 5 + w]; };
  std::vector<float> c, nh, vw, vnh;
  // The loops run in the order of the output, so push_back lines the values up with what the net
  // returns.
  for (size_t n = 0; n < 2; ++n)
    for (size_t h = 0; h < 4; ++h)
      for (size_t w = 0; w < 5; ++w) {
        float s = 0;
        for (size_t ch = 0; ch < 8; ++ch) s += at(n, ch, h, w);
        c.push_back(s / 8);
      }
  for (size_t ch = 0; ch < 8; ++ch)
    for (size_t w = 0; w < 5; ++w) {
      float s = 0;
      // The sum goes over N and then H, in input order. The comparison is on bits, so the same
      // values added in another order could fail.
      for (size_t n = 0; n < 2; ++n)
        for (size_t h = 0; h < 4; ++h) s += at(n, ch, h, w);
      const float m = s / 8;
      nh.push_back(m);
      float q = 0;
      for (size_t n = 0; n < 2; ++n)
        for (size_t h = 0; h < 4; ++h) q += (at(n, ch, h, w) - m) * (at(n, ch, h, w) - m);
      // Variance divides by one less than the number of values: 2 * 4 = 8 values are reduced here,
      // hence 7. Along the width it is 5 values and a divisor of 4.
      vnh.push_back(q / 7);
    }
  for (size_t n = 0; n < 2; ++n)
    for (size_t ch = 0; ch < 8; ++ch)
      for (size_t h = 0; h < 4; ++h) {
        float s = 0;
        for (size_t w = 0; w < 5; ++w) s += at(n, ch, h, w);
        const float m = s / 5;
        float q = 0;
        for (size_t w = 0; w < 5; ++w) q += (at(n, ch, h, w) - m) * (at(n, ch, h, w) - m);
        vw.push_back(q / 4);
      }
  expectSameBits(c, net.get("c"), "mean over C");
  expectSameBits(nh, net.get("nh"), "mean over N and H");
  expectSameBits(vw, net.get("vw"), "variance over W");
  expectSameBits(vnh, net.get("vnh"), "variance over N and H");
  // The smallest case with a defined divisor, two values: the mean is -0.5, the squared deviations
  // are 4 and 4, and 8 / 1 gives 8.
  TextNet pair(inputText("x", {1, 1, 1, 2}) + R"(layer { name: "v" type: "Variance" bottom: "x" top: "v" variance_param { dim: 3 } })");
  ASSERT_TRUE(pair.ok());
  pair.set("x", {1.5f, -2.5f});
  pair.forward();
  EXPECT_EQ(8.0f, pair.get("v")[0]);
}

// The layer keeps its average between runs. The first run returns the input itself instead of
// blending it with zero, and later runs give 0.9 * average + 0.1 * input.
TEST(NormalisationRuns, MovingAverageAcrossRunsAndRefreshes) {
  TextNet net(inputText("x", {1, 1, 1, 3}) + R"(
layer { name: "m" type: "MovingAvg" bottom: "x" top: "avg" movingavg_param { decay: 0.9 } }
)");
  ASSERT_TRUE(net.ok());
  const std::vector<float> x1 = {1, 2, 3}, x2 = {11, -2, 5};
  net.set("x", x1);
  net.forward();
  EXPECT_EQ(x1, net.get("avg"));
  net.set("x", x2);
  net.forward();
  const auto avg = net.get("avg");
  // For the three places this gives 2.0, 1.6 and 3.2.
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(0.9f * x1[i] + 0.1f * x2[i], avg[i]);
  // A caller's buffer refreshes the executor: the next run starts over.
  std::vector<float> caller = x2;
  // The buffer holds the same values as the last input, so the result tells the two cases apart: a
  // restart gives 11 in the first place, while carrying on would give 0.9 * 2 + 0.1 * 11 = 2.9.
  // The buffer has to stay alive through the forward call.
  net.tensor("x")->setRawPtr(caller.data());
  net.forward();
  EXPECT_EQ(x2, net.get("avg"));
}

// A layer may turn down a data type at three points: while loading, in prepare(), or with a
// check_error in the first forward. Each row names the point expected for its layer, and
// InstanceNorm at FLOAT16 must get through them all.
TEST(NormalisationRuns, NonFloatModels) {
  struct Row {
    const char* layer;
    int type;
    // When false, the row ends after loading and its status is not looked at.
    bool loads;
    int status;  // at the first run; -1: refused at prepare
  };
  const Row rows[] = {
      {R"(layer { name: "l" type: "BN" bottom: "x" top: "y" })", FLOAT16, false, 0},
      {R"(layer { name: "l" type: "MovingAvg" bottom: "x" top: "y" })", FLOAT16, true, 2},
      {R"(layer { name: "l" type: "Softmax" bottom: "x" top: "y" })", FLOAT16, true, 2},
      {R"(layer { name: "l" type: "Softmax" bottom: "x" top: "y" })", UINT8, true, 2},
      {R"(layer { name: "l" type: "InstanceNorm" bottom: "x" top: "y" })", FLOAT16, true, 0},
      {R"(layer { name: "l" type: "Mean" bottom: "x" top: "y" mean_param { dim: 1 } })", FLOAT16, true, -1},
      {R"(layer { name: "l" type: "ZXYBN" bottom: "x" top: "y" })", UINT8, true, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.layer);
    // The model's type comes from the row, while the weights are passed as floats: eight ones,
    // which is four per channel for the two channels of x.
    NetModel model(mvr_test::modelOptions(X86_ARM, row.type));
    auto parsed = mvr_test::parseText(inputText("x", {1, 2, 3, 4}) + row.layer);
    // The weights of ZXYBN are not needed to see the refusal.
    const bool loaded = model.loadFromText(parsed->node(), {{"l", std::vector<float>(8, 1.0f)}});
    EXPECT_EQ(row.loads, loaded);
    if (!loaded) continue;
    Net net;
    ASSERT_TRUE(net.init(model));
    // A refusal here ends the row. If a row marked -1 does prepare, the comparison at the end
    // fails, since status is then 0 or the code that was thrown.
    if (!net.prepare()) {
      EXPECT_EQ(-1, row.status);
      continue;
    }
    int status = 0;
    try {
      net.forward();
    } catch (const check_error& e) {
      status = e.status();
    }
    EXPECT_EQ(row.status, status);
  }
}

// Softmax hands the kernel a reshaped view of its input. This checks that the view takes over the
// zero point and scale of the tensor along with the folded shape.
TEST(NormalisationRuns, SoftmaxViewsCarryTheQuantisation) {
  auto model = mvr_test::loadText(inputText("x", {1, 2, 3, 4}) + R"(layer { name: "s" type: "Softmax" bottom: "x" top: "y" })",
                                  {}, X86_ARM, UINT8);
  ASSERT_NE(nullptr, model);
  Net net;
  ASSERT_TRUE(net.init(*model));
  // Set between init() and prepare(), so the views checked afterwards must have picked it up. The
  // last two numbers are the ends of the UINT8 range at this scale: (0 - 7) * 0.5 = -3.5 and (255
  // - 7) * 0.5 = 124.
  net.getTensorByName("x")->setQuantParam(7, 0.5f, -3.5f, 124.0f);
  ASSERT_TRUE(net.prepare());
  auto* layer = dynamic_cast<SoftmaxBase*>(net.getLayerByName("s"));
  ASSERT_NE(nullptr, layer);
  EXPECT_EQ(7, layer->inputView.desc.quant.zero_point);
  EXPECT_EQ(0.5f, layer->inputView.desc.quant.scale);
  // Width first, as in the kernel test: height and width fold into 3 * 4 = 12, followed by the 2
  // channels and the batch of 1.
  EXPECT_EQ((std::vector<size_t>{1, 12, 2, 1}),
            (std::vector<size_t>{layer->inputView.dim(0), layer->inputView.dim(1), layer->inputView.dim(2),
                                 layer->inputView.dim(3)}));
}

}  // namespace
}  // namespace mvrwrapper
}  // namespace hpc
