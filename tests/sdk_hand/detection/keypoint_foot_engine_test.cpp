// The bottom-up key-point detector and the foot tracker on the inference
// engine itself: random-weight networks of the contract shapes, run on the
// bundled photograph under the sanitizers.
#include <gtest/gtest.h>

#include <cmath>

#include "detect_test_kit.h"
#include "detection/DetectorBUPoint.h"
#include "detection/cv_common_bupoint.h"
#include "foot/track/FootTrackerAlignment.h"
#include "random_net.h"

namespace {

using detect_test::json;
using detect_test::Net;

// Holds the serialized package together with the object loaded from it. The order of the members
// matters: bytes is built before the constructor body loads from it, and is destroyed after
// package.
struct EnginePackage {
  std::string bytes;
  ModelPackage package;
  EnginePackage(const std::string& entry, const json& settings,
                const std::vector<std::pair<std::string, const Net*>>& nets)
      : bytes(detect_test::WriteEnginePackage("Engine_test", {{entry, settings.dump()}}, nets)) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    // Has to be an EXPECT, as googletest's fatal assertions cannot be used in a constructor.
    EXPECT_EQ(package.LoadFromMemory(b, b + bytes.size()), 0);
  }
};

// Random weights make exact results unknowable, so the checks cover return codes, counts, ranges
// and finite values.
TEST(KeyPointsAndFeetOnEngine, RandomWeightNetworksOnThePhotograph) {
  std::vector<uint8_t> photo = detect_test::PhotoBgr(128, 96);
  const cv_image_t frame = detect_test::ImageOver(photo, 128, 96, CV_PIX_FMT_BGR888);

  // Bottom-up detector: 96 x 64 input (divisor 32), maps at half size.
  Net maps("data", {1, 3, 64, 64});
  // Stride 2 halves each side: 64 gives 32.
  maps.Conv("conv1", "data", 3, 8, 3, 2, 1);
  maps.Relu("conv1");
  // Eight channels: four heat maps followed by four tag maps.
  maps.Conv("heatmaps", "conv1", 8, 8, 1, 1, 0);
  // The short side 96 becomes 64, and the long side 64 x 128 / 96 = 85.3 is raised to 96, the next
  // multiple of 32.
  const json params = {{"input_format", "bgr"}, {"input_height", 64}, {"input_width", 64},
                       {"size_divisor", 32}, {"image_mean", {0.4, 0.4, 0.4}},
                       {"image_std", {0.25, 0.25, 0.25}}, {"outputs", {"heatmaps"}},
                       {"detection_threshold", -100}, {"tag_threshold", 0.5}};
  EnginePackage bu("parameters", params, {{"model", &maps}});
  cv_bupoint_detector_t* detector = nullptr;
  ASSERT_EQ(cv_common_bupoint_detector_create(&bu.package, &detector), 0);
  cv_detection_result_t* out = nullptr;
  int count = 0;
  ASSERT_EQ(detector->Detect(&frame, &out, &count), 0);
  // The count may be zero; whatever records appear must have a valid label and score.
  for (int i = 0; i < count; ++i) {
    EXPECT_TRUE(out[i].label == 0 || out[i].label == 1);
    EXPECT_GE(out[i].score, 0.5f);
  }
  cv_common_detection_release_result(out);
  cv_common_bupoint_detector_release_network(detector);
  out = nullptr;
  ASSERT_EQ(detector->Detect(&frame, &out, &count), 0);  // prepares the network again
  cv_common_detection_release_result(out);
  delete detector;

  // Foot aligner: 32 x 32 patches, 11 points, score, occlusion pairs
  // (outputs come sorted by name).
  Net foot("data", {1, 3, 32, 32});
  foot.Conv("conv1", "data", 3, 8, 3, 2, 1);
  foot.Relu("conv1");
  // The 16 x 16 kernel covers the whole 16 x 16 map, leaving one value per channel: 11 pairs of x
  // and y.
  foot.Conv("a_points", "conv1", 8, 22, 16, 1, 0);
  foot.Conv("b_score", "conv1", 8, 2, 16, 1, 0);
  // The prefixes a_, b_ and c_ fix the order of the outputs, so renaming a layer can swap their
  // roles.
  foot.Conv("c_occlusion", "conv1", 8, 11, 15, 1, 0);
  EnginePackage fp("param", {{"cls_threshold", 1e6}}, {{"model", &foot}});
  // Declared after fp, so the tracker is destroyed before the package its aligner was built from.
  vizov::FootTrackerAligner tracker(std::make_shared<vizov::AlignerFoot>(&fp.package, -1));
  cv_detection_result_t det{};
  det.rect = {30, 20, 80, 90};
  det.label = 1;
  ASSERT_EQ(tracker.AddTargets(&frame, &det, 1, 2, &frame, CV_ORIENTATION_0, 1.f, nullptr), 1);
  tracker.Track(&frame);
  // Fatal, because the next line reads target 0.
  ASSERT_EQ(tracker.GetTargetCount(), 1);
  const auto& r = tracker.GetTarget(0)->result;
  ASSERT_EQ(r.points.size(), 11u);
  // A NaN or an infinity from the crop matrix or its inverse would show up here.
  for (const auto& p : r.points) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
  EXPECT_EQ(r.occlusion.size(), 11u);
}

}  // namespace
