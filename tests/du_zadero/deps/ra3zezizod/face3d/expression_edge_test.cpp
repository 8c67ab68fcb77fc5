// Hand-computed cases of the mapping, corrections, shaping and smoothing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "face3d/face_fit.h"

namespace face3d {
namespace {

struct FitCase {
  const char* name;
  int version;
  std::vector<std::pair<int, float>> inputs;  // tracker index, value
  int position;
  float expected;
};

// One fit of a fresh instance (not yet smoothed): input index 20 feeds
// position 1, 0 feeds 8, 39 feeds 19, 11 feeds 20, 43 feeds 21, 19 feeds 18,
// 40 feeds 16, 24 feeds 17, 48 feeds 40.
const FitCase kFitCases[] = {
    {"v1 eye 0.5: x1.3, ^0.7, squared x1.25", 1, {{20, 0.5f}}, 1,
     float(std::pow(double(0.5f * 1.3f), 0.7)) * float(std::pow(double(0.5f * 1.3f), 0.7)) * 1.25f},
    {"v1 jaw 0 keeps mouth-close within 0.1", 1, {{39, 0.5f}}, 19, 0.1f},
    {"v1 jaw 0 stays 0", 1, {{39, 0.5f}}, 18, 0.0f},
    {"v2 swaps 20 and 21", 2, {{11, 0.3f}}, 20, 0.0f},
    {"v2 swaps 21 and 20", 2, {{11, 0.3f}}, 21, 0.3f},
    {"v2 eye 0.34 opens to 1", 2, {{0, 0.34f}}, 8, 1.0f},
    {"v1 row without post functions", 1, {{48, 0.4f}}, 40, 0.4f},
    {"input above 1 is limited", 1, {{24, 3.0f}}, 17, 1.0f},
    {"NaN input reads as 0", 1, {{40, std::numeric_limits<float>::quiet_NaN()}}, 16, 0.0f},
    {"negative input reads as 0", 2, {{40, -0.5f}}, 16, 0.0f},
};

TEST(FitEdgeCases, Table) {
  for (const FitCase& c : kFitCases) {
    AvatarResource r;
    const int id = r.CreateExpressionInstance();
    float in[52] = {};
    for (auto [i, v] : c.inputs) in[i] = v;
    auto fit = MakeFaceFit(c.version);
    ASSERT_TRUE(fit->Fit(r, id, in));
    const ExpressionVector& e = r.FindInstance(id)->expression;
    EXPECT_NEAR(e[c.position], c.expected, 1e-6) << c.name;
    float sum = 0;
    for (int p = 1; p < 53; ++p) sum += e[p];
    EXPECT_EQ(e[0], 1 - sum) << c.name;
  }
}

TEST(ExpressionMapping, ConvertAndNormalize) {
  float in[52] = {};
  ExpressionVector v = ConvertInputExpression(in);
  EXPECT_EQ(v[0], 1.0f);
  EXPECT_EQ(v.tail(52), Eigen::VectorXf::Zero(52));

  in[20] = 0.8f;  // position 1, eye closed
  in[26] = 0.5f;  // position 6, narrowed: limited by the closure
  in[31] = 0.9f;  // not used
  v = ConvertInputExpression(in);
  EXPECT_EQ(v[1], 0.8f);
  EXPECT_EQ(v[6], 1.0f - 0.8f);
  EXPECT_NEAR(v[0], 0.0f, 1e-6);

  for (float& x : in) x = 0.5f;
  v = ConvertInputExpression(in);
  EXPECT_EQ(v[42], 0.0f);  // no tracker coefficient feeds it
  EXPECT_LT(v[0], -20.0f);  // the neutral weight is not limited
}

TEST(Corrections, PostFunctionsAndNeutralBalance) {
  ExpressionVector v = ExpressionVector::Zero(53);
  v[0] = 0.2f;
  v[5] = 0.5f;
  v[9] = 0.25f;
  ExpressionCorrection outside{5, 2.0f, 0.1f, {std::make_shared<FixSupp>(std::vector<int>{-1, 53})}};
  ExpressionCorrection supp{9, 1.0f, 0.0f, {nullptr, std::make_shared<FixSupp>(std::vector<int>{5, 5})}};
  ExpressionCorrection empty_poly{12, 1.0f, 0.0f, {std::make_shared<FixExp>(1, std::vector<float>{})}};
  ExpressionCorrection poly{9, 1.0f, 0.0f, {std::make_shared<FixExp>(2, std::vector<float>{0.5f, 0.5f})}};
  v[12] = 0.7f;
  const float before = v.sum();
  ApplyCorrections({outside}, v);
  EXPECT_FLOAT_EQ(v[5], 0.9f);  // all support indices invalid: unchanged after scaling
  ApplyCorrections({supp}, v);
  EXPECT_FLOAT_EQ(v[9], 0.25f / (1 + 1.8f));
  ApplyCorrections({empty_poly}, v);
  EXPECT_EQ(v[12], 0.0f);
  const float x = v[9];
  ApplyCorrections({poly}, v);
  EXPECT_FLOAT_EQ(v[9], 0.5f + 0.5f * (0.5f + 0.5f * x));
  EXPECT_NEAR(v.sum(), before, 1e-6);
  // The first and last positions support like any other; the neutral weight
  // has already taken back the corrected value.
  ExpressionCorrection ends{20, 1.0f, 0.0f, {std::make_shared<FixSupp>(std::vector<int>{0, 52})}};
  v[20] = 0.6f;
  v[52] = 0.3f;
  const float neutral = v[0] + 0.6f;
  ApplyCorrections({ends}, v);
  EXPECT_FLOAT_EQ(v[20], 0.6f / (1 + neutral + 0.3f));

  FaceFit_delegate_v1 v1;
  v1.Init();
  ASSERT_EQ(v1.corrections.size(), 27u);
  EXPECT_EQ(v1.corrections[19].index, v1.corrections[23].index);
  EXPECT_NE(v1.corrections[19].post_functions[0], v1.corrections[23].post_functions[0]);
  EXPECT_EQ(v1.corrections[9].post_functions[0]->GetType(), 0);
  EXPECT_EQ(v1.corrections[0].post_functions[0]->GetType(), 1);
  FaceFit_delegate_v2 v2;
  v2.Init();
  EXPECT_TRUE(v2.corrections.empty());
}

ExpressionVector Filled(float x) {
  ExpressionVector v = ExpressionVector::Constant(53, x);
  return v;
}

TEST(Smoothing, ThresholdsAgainstThePrediction) {
  SmoothPreSeq h;
  ExpressionVector first = Filled(0.4f), second = Filled(0.6f);
  first[1] = first[8] = 0.5f;
  second[1] = second[8] = 0.5f;
  smoothExp(first, h, kSmoothWeightsV1, 0.3f);
  const ExpressionVector second_in = second;
  smoothExp(second, h, kSmoothWeightsV1, 0.3f);
  ASSERT_EQ(h.size(), 2u);
  EXPECT_EQ(second[2], 0.6f);  // the first two are not smoothed

  ExpressionVector v = Filled(0.5f);  // prediction 0.5 everywhere
  v[43] = 0.6f;                       // 0.1 off, threshold 0.9 x 0.3 = 0.27
  v[44] = 0.8f;                       // 0.3 off: passes
  v[30] = 0.52f;                      // weight 0: never smoothed
  v[1] = 0.6f;                        // eye: fixed threshold 0.7
  v[8] = 0.9f;                        // nearly closed: held
  smoothExp(v, h, kSmoothWeightsV1, 0.3f);
  const float t = std::fabs(0.6f - 0.5f) / (0.9f * 0.3f);
  EXPECT_EQ(v[43], t * 0.6f + (1 - t) * 0.5f);
  EXPECT_EQ(v[44], 0.8f);
  EXPECT_EQ(v[30], 0.52f);
  EXPECT_NEAR(v[1], 0.514286f, 1e-5);
  EXPECT_EQ(v[8], 0.9f);
  ASSERT_EQ(h.size(), 2u);
  EXPECT_EQ(h[0], second_in);
  EXPECT_EQ(h[1], v);

  ExpressionVector wrong = Filled(0.5f).head(52);
  testing::internal::CaptureStdout();
  smoothExp(wrong, h, kSmoothWeightsV1, 0.3f);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "=== face3d === only 53 size vector supported in smoothExp\n");
  EXPECT_EQ(wrong, Filled(0.5f).head(52));
  EXPECT_EQ(h[1], v);
}

}  // namespace
}  // namespace face3d
