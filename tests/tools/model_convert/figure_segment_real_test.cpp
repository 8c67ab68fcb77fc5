// The open person-segmentation network as converted by the build
// (build/*/real_models/figure_segment.model): the converted network on the
// engine against a plain double-precision evaluation of the original TF.js
// graph. The mask a caller gets from it is tested through the human-action
// handle (tests/du_zadero/human_action/handle). A missing model cache fails
// this test.
#include <gtest/gtest.h>

#include <cmath>

#include "face_reference.h"
#include "segment_packages.h"
#include "tfjs_graph_eval.h"
#include "tfjs_kit.h"

namespace figure_segment_test {
namespace {

::testing::AssertionResult PackageReady() {
  const std::string dir = DZ_REAL_MODELS_DIR;
  const std::string error = tfjs_kit::ReadFileOrEmpty(dir + "/ERROR.txt");
  if (!error.empty()) return ::testing::AssertionFailure() << error;
  if (tfjs_kit::ReadFileOrEmpty(dir + "/figure_segment.model").empty()) {
    return ::testing::AssertionFailure() << dir << "/figure_segment.model is missing: run scripts/setup-deps.sh, "
                                         << "then build the dz_real_models target";
  }
  return ::testing::AssertionSuccess();
}

TEST(RealFigureSegment, ConvertedNetworkMatchesTheGraphEvaluatedPlainly) {
  ASSERT_TRUE(PackageReady());
  const model_convert::SegmentModels models = model_convert::LoadSegmentModels(DZ_MODEL_CACHE_DIR);
  const model_convert::ConvertedNet net = model_convert::ConvertFigureNet(models);
  // The photograph sampled down to the network's square (every other pixel),
  // RGB in [0, 1] for the graph, B, G, R planes for the engine.
  const model_convert::RgbImage photo = model_convert::LoadPng(std::string(DZ_TEST_DATA_DIR) + "/astronaut.png");
  ASSERT_EQ(photo.width, 512);
  const int S = model_convert::kFigureSide;
  tfjs_kit::NhwcTensor in{S, S, 3, std::vector<double>(S * S * 3)};
  std::vector<float> planes(3 * S * S);
  for (int y = 0; y < S; ++y)
    for (int x = 0; x < S; ++x)
      for (int c = 0; c < 3; ++c) {
        const float v = photo.rgb[(static_cast<size_t>(2 * y) * 512 + 2 * x) * 3 + c] / 255.0f;
        in.v[(static_cast<size_t>(y) * S + x) * 3 + c] = v;
        planes[static_cast<size_t>(2 - c) * S * S + y * S + x] = v;
      }
  const model_convert::TfGraph graph = model_convert::ReadTfjsGraph(
      models.json, [&](const std::string&) { return models.weights; });
  const std::vector<tfjs_kit::NhwcTensor> ref = tfjs_kit::EvaluateGraph(graph, in, {"segment_add", "activation_10"});
  const auto ours =
      model_convert::RunOnEngine(net, planes, 1, 3, S, S, {"figure_logit", model_convert::kBackgroundScore});
  const std::vector<float>& logit = ours.at("figure_logit");
  const std::vector<float>& background = ours.at(model_convert::kBackgroundScore);
  ASSERT_EQ(logit.size(), static_cast<size_t>(S * S));
  ASSERT_EQ(ref[0].v.size(), logit.size());
  // Float32 through some hundred layers against double: errors are judged
  // relative to the output's range (values near zero carry the absolute
  // rounding of the large ones). Measured: 5e-6 of the logits' range, 1.4e-4
  // on the probabilities (a logit error of 5e-4 at the boundary). The
  // output the package names is the background's score: its sigmoid is the
  // graph's background probability.
  double worst_logit = 0, worst_prob = 0, span = 0;
  for (size_t i = 0; i < logit.size(); ++i) {
    span = std::max(span, std::fabs(ref[0].v[i]));
    worst_logit = std::max(worst_logit, std::fabs(logit[i] - ref[0].v[i]));
    const double p = 1.0 / (1.0 + std::exp(-static_cast<double>(background[i])));
    worst_prob = std::max(worst_prob, std::fabs(p - (1.0 - ref[1].v[i])));
  }
  EXPECT_LE(worst_logit, 1e-4 * span) << "logits up to " << span;
  EXPECT_LE(worst_prob, 2e-4);
}

}  // namespace
}  // namespace figure_segment_test
