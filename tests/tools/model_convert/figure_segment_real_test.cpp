// The open person-segmentation network as converted by the build
// (build/*/real_models/figure_segment.model): the converted network on the
// engine against a plain double-precision evaluation of the original TF.js
// graph, and the segmentation engine's figure map on the bundled photograph
// against regions that are certainly the person or certainly background
// (chosen by looking at the photograph). A missing model cache fails these
// tests.
#include <gtest/gtest.h>

#include <cmath>

#include "cv_common_model.h"
#include "engine_config.h"
#include "face_reference.h"
#include "model_package.h"
#include "segment/gen_seg.h"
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
  const auto ours = model_convert::RunOnEngine(net, planes, 1, 3, S, S, {"figure_logit", "background"});
  const std::vector<float>& logit = ours.at("figure_logit");
  const std::vector<float>& background = ours.at("background");
  ASSERT_EQ(logit.size(), static_cast<size_t>(S * S));
  ASSERT_EQ(ref[0].v.size(), logit.size());
  // Float32 through some hundred layers against double: errors are judged
  // relative to the output's range (values near zero carry the absolute
  // rounding of the large ones). Measured: 5e-6 of the logits' range, 1.4e-4
  // on the probabilities (a logit error of 5e-4 at the boundary).
  double worst_logit = 0, worst_prob = 0, span = 0;
  for (size_t i = 0; i < logit.size(); ++i) {
    span = std::max(span, std::fabs(ref[0].v[i]));
    worst_logit = std::max(worst_logit, std::fabs(logit[i] - ref[0].v[i]));
    worst_prob = std::max(worst_prob, std::fabs(background[i] - (1.0 - ref[1].v[i])));
  }
  EXPECT_LE(worst_logit, 1e-4 * span) << "logits up to " << span;
  EXPECT_LE(worst_prob, 2e-4);
}

// Fraction of the mask's pixels in [x0, x1) x [y0, y1) at or above 128.
double Covered(const std::vector<unsigned char>& mask, int w, int x0, int y0, int x1, int y1) {
  int on = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) on += mask[static_cast<size_t>(y) * w + x] >= 128;
  return static_cast<double>(on) / ((x1 - x0) * (y1 - y0));
}

TEST(RealFigureSegment, MaskCoversThePersonAndLeavesTheBackgroundOut) {
  ASSERT_TRUE(PackageReady());
  ModelPackage package;
  ASSERT_EQ(package.LoadFromFile((std::string(DZ_REAL_MODELS_DIR) + "/figure_segment.model").c_str()), 0);
  // Convolution algorithms in their fixed order: choosing them by timing
  // costs more than the one forward of this test.
  EngineConfig config{};
  config.algorithm_mode = 0;
  ASSERT_EQ(cv_common_model_set_net_options(&package, nullptr, 0, &config), 0);
  GenSeg seg;
  ASSERT_TRUE(seg.Init(&package));
  const model_convert::RgbImage photo = model_convert::LoadPng(std::string(DZ_TEST_DATA_DIR) + "/astronaut.png");
  std::vector<unsigned char> bgr(photo.rgb.size());
  for (size_t i = 0; i < bgr.size(); i += 3) {
    bgr[i] = photo.rgb[i + 2], bgr[i + 1] = photo.rgb[i + 1], bgr[i + 2] = photo.rgb[i];
  }
  cv_image_t frame{};
  frame.data = bgr.data();
  frame.pixel_format = CV_PIX_FMT_BGR888;
  frame.width = photo.width;
  frame.height = photo.height;
  frame.stride = 3 * photo.width;
  protector::ShadowBlob map = seg.Process(&frame, nullptr, nullptr, nullptr);
  ASSERT_EQ(map.shape_, (std::array<int, 4>{1, 1, photo.height, photo.width}));
  // The figure kind's mask: 255 minus the background probability in bytes.
  const float* p = static_cast<const float*>(map.data());
  std::vector<unsigned char> mask(static_cast<size_t>(photo.width) * photo.height);
  for (size_t i = 0; i < mask.size(); ++i) mask[i] = static_cast<unsigned char>(255.0f - 255.0f * p[i]);
  struct Region {
    const char* what;
    int x0, y0, x1, y1;
    bool person;
  };
  const Region regions[] = {
      {"face", 195, 90, 250, 150, true},     {"hair", 190, 25, 270, 60, true},
      {"suit, left", 60, 330, 130, 450, true}, {"suit, chest", 280, 300, 340, 340, true},
      {"flag", 5, 20, 55, 180, false},       {"shuttle", 385, 60, 430, 200, false},
      {"wall above the shuttle", 330, 5, 370, 40, false},
  };
  for (const Region& r : regions) {
    const double c = Covered(mask, photo.width, r.x0, r.y0, r.x1, r.y1);
    if (r.person) {
      EXPECT_GE(c, 0.95) << r.what;
    } else {
      EXPECT_LE(c, 0.05) << r.what;
    }
  }
}

}  // namespace
}  // namespace figure_segment_test
