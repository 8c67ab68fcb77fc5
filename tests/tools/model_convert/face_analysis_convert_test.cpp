// The open face-analysis networks as the build converts them: the
// description (age, gender, identity descriptor) and expression networks
// against a plain double-precision evaluation of their TF.js graphs, and the
// two packages' networks against those parts on a face from the bundled
// photograph. A missing model cache fails these tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "face_analysis_packages.h"
#include "face_packages.h"
#include "face_reference.h"
#include "tfjs_kit.h"
#include "tfjs_reference.h"

namespace face_analysis_convert_test {
namespace {

using namespace model_convert;

::testing::AssertionResult ModelsReady() {
  const std::string error = tfjs_kit::ReadFileOrEmpty(std::string(DZ_REAL_MODELS_DIR) + "/ERROR.txt");
  if (!error.empty()) return ::testing::AssertionFailure() << error;
  return ::testing::AssertionSuccess();
}

TfGraph Graph(const std::string& json, const std::string& weights) {
  return ReadTfjsGraph(json, [&](const std::string&) { return weights; });
}

void ExpectSameAsGraph(const ConvertedNet& net, const TfGraph& graph, int side, double lo, double hi,
                       const std::vector<std::pair<std::string, std::string>>& pairs, int channels) {
  for (const auto& [blob, worst] :
       tfjs_kit::WorstRelativeDifference(net, graph, side, lo, hi, pairs, channels, false)) {
    EXPECT_GE(worst, 0.0) << blob << ": size differs from the graph's";
    EXPECT_LE(worst, 1e-4) << blob;
  }
}

// The graph takes B, G, R bytes less their means; 64 x 64 keeps the
// double-precision evaluation cheap (the description does not depend on the
// side before the global mean).
TEST(FaceAnalysisConversion, DescriptionNetworkMatchesItsGraph) {
  ASSERT_TRUE(ModelsReady());
  const AnalysisModels models = LoadAnalysisModels(DZ_MODEL_CACHE_DIR);
  ExpectSameAsGraph(ConvertDescribeRaw(models, 64), Graph(models.describe_json, models.describe_weights), 64,
                    -130.0, 160.0,
                    {{"age_pred/Softmax", "age"}, {"gender_pred/Sigmoid", "male"}, {"global_pooling/Mean", "descriptor"}},
                    3);
}

TEST(FaceAnalysisConversion, ExpressionNetworkMatchesItsGraph) {
  ASSERT_TRUE(ModelsReady());
  const AnalysisModels models = LoadAnalysisModels(DZ_MODEL_CACHE_DIR);
  ExpectSameAsGraph(ConvertEmotionRaw(models), Graph(models.emotion_json, models.emotion_weights), kEmotionSide,
                    -1.0, 1.0, {{"Identity", "emotion"}}, 1);
}

// The astronaut's face, 224 x 224 bytes in B, G, R order.
cv::Mat Face224() {
  const RgbImage photo = LoadPng(std::string(DZ_TEST_DATA_DIR) + "/astronaut.png");
  cv::Mat rgb(photo.height, photo.width, CV_8UC3, const_cast<uint8_t*>(photo.rgb.data())), bgr, face;
  cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
  cv::resize(bgr(cv::Rect(160, 50, 130, 150)), face, cv::Size(kDescribeSide, kDescribeSide), 0, 0, cv::INTER_LINEAR);
  return face;
}

// Planes of `face` in channel order `order` (indices into B, G, R), each
// value mapped by `f` (byte, channel).
template <typename F>
std::vector<float> Planes(const cv::Mat& face, const int (&order)[3], F f) {
  const int n = face.rows * face.cols;
  std::vector<float> out(static_cast<size_t>(3) * n);
  for (int p = 0; p < 3; ++p)
    for (int i = 0; i < n; ++i) out[static_cast<size_t>(p) * n + i] = f(face.data[3 * i + order[p]], order[p]);
  return out;
}

const float kMeanBgr[3] = {kDescribeMeanB, kDescribeMeanG, kDescribeMeanR};

// The attribute network is the description network on the R, G, B planes
// less their means, 1 - its man's probability, and the expression network
// on the luma scaled to 64 x 64 by an independent bilinear resize.
TEST(FaceAnalysisConversion, AttributeNetworkJoinsItsParts) {
  ASSERT_TRUE(ModelsReady());
  const AnalysisModels models = LoadAnalysisModels(DZ_MODEL_CACHE_DIR);
  const cv::Mat face = Face224();
  const int rgb[3] = {2, 1, 0};
  const std::vector<float> planes = Planes(face, rgb, [](uint8_t b, int c) { return b - kMeanBgr[c]; });
  const std::vector<float> all =
      RunOnEngine(ConvertAttributeNet(models), planes, 1, 3, kDescribeSide, kDescribeSide, {"attributes"})
          .at("attributes");
  ASSERT_EQ(all.size(), static_cast<size_t>(kAttributeValues));
  const auto describe =
      RunOnEngine(ConvertDescribeRaw(models, kDescribeSide, true), planes, 1, 3, kDescribeSide, kDescribeSide,
                  {"age", "male"});
  cv::Mat grey(face.rows, face.cols, CV_32F), small;
  for (int i = 0; i < face.rows * face.cols; ++i) {
    const uint8_t* p = face.data + 3 * i;
    grey.at<float>(i) = static_cast<float>((0.299 * p[2] + 0.587 * p[1] + 0.114 * p[0]) / 127.5 - 1.0);
  }
  cv::resize(grey, small, cv::Size(kEmotionSide, kEmotionSide), 0, 0, cv::INTER_LINEAR);
  const std::vector<float> emotion_in(small.begin<float>(), small.end<float>());
  const std::vector<float> emotion =
      RunOnEngine(ConvertEmotionRaw(models), emotion_in, 1, 1, kEmotionSide, kEmotionSide, {"emotion"}).at("emotion");
  for (int k = 0; k < kAgeClasses; ++k) EXPECT_NEAR(all[k], describe.at("age")[k], 1e-6) << "age " << k;
  const float male = describe.at("male")[0];
  EXPECT_NEAR(all[kGenderOffset], 1.0f - male, 1e-6);
  EXPECT_NEAR(all[kGenderOffset + 1], male, 1e-6);
  for (int k = 0; k < kEmotionClasses; ++k) EXPECT_NEAR(all[kEmotionOffset + k], emotion[k], 1e-4) << "emotion " << k;
  // The photograph: a smiling woman.
  EXPECT_LT(male, 0.2f);
  EXPECT_EQ(std::max_element(emotion.begin(), emotion.end()) - emotion.begin(), 3);
}

// The verification network reads the engine's B, G, R planes of
// byte x 0.012549019 - 1.6 and gives the description network's descriptor
// of the same bytes, at unit length.
TEST(FaceAnalysisConversion, VerificationNetworkTakesTheEnginePatch) {
  ASSERT_TRUE(ModelsReady());
  const AnalysisModels models = LoadAnalysisModels(DZ_MODEL_CACHE_DIR);
  const cv::Mat face = Face224();
  const int bgr[3] = {0, 1, 2};
  const std::vector<float> engine_planes =
      Planes(face, bgr, [](uint8_t b, int) { return static_cast<float>(b * 0.012549019f - 1.6f); });
  const std::vector<float> got = RunOnEngine(ConvertVerifyNet(models), engine_planes, 1, 3, kDescribeSide,
                                             kDescribeSide, {"descriptor"})
                                     .at("descriptor");
  std::vector<float> want = RunOnEngine(ConvertDescribeRaw(models, kDescribeSide, false),
                                        Planes(face, bgr, [](uint8_t b, int c) { return b - kMeanBgr[c]; }), 1, 3,
                                        kDescribeSide, kDescribeSide, {"descriptor"})
                                .at("descriptor");
  ASSERT_EQ(got.size(), static_cast<size_t>(kDescriptorSize));
  ASSERT_EQ(want.size(), got.size());
  double norm = 0, largest = 0, worst = 0;
  for (float v : want) norm += double(v) * v;
  for (float& v : want) v = static_cast<float>(v / std::sqrt(norm)), largest = std::max(largest, double(std::fabs(v)));
  for (size_t i = 0; i < got.size(); ++i) worst = std::max(worst, double(std::fabs(got[i] - want[i])));
  EXPECT_LE(worst / largest, 1e-4);
}

}  // namespace
}  // namespace face_analysis_convert_test
