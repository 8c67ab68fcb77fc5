// The detector on the inference engine itself: random-weight networks of the
// shapes the configuration describes (proposal grid, refinement and filter
// batches), run on the bundled photograph.
#include <gtest/gtest.h>

#include "detect_test_kit.h"
#include "random_net.h"
#include "package_writer.h"
#include "weight_formats.h"

namespace {

using detect_test::json;
using detect_test::AddNet;
using detect_test::Net;

TEST(DetectorOnEngine, RandomWeightNetworksOnThePhotograph) {
  // Proposal network: 64 x 64 BGR -> 8 x 8 grid of 4 deltas and 2 scores.
  Net rpn("data", {1, 3, 64, 64});
  rpn.Conv("conv1", "data", 3, 8, 3, 2, 1);
  rpn.Relu("conv1");
  rpn.Conv("rpn_bbox", "conv1", 8, 4, 4, 4, 0);
  rpn.Conv("rpn_cls", "conv1", 8, 2, 4, 4, 0);
  // Refinement: N x 3 x 48 x 48 patches -> 8 deltas and 2 scores a box.
  Net x48("data", {1, 3, 48, 48});
  x48.Conv("conv1", "data", 3, 4, 4, 4, 0);
  x48.Relu("conv1");
  x48.Conv("bbox", "conv1", 4, 8, 12, 1, 0);
  x48.Conv("prob", "conv1", 4, 2, 12, 1, 0);
  // Filter: N x 1 x 48 x 48 grey patches -> 2 values a box.
  Net filter("data", {1, 1, 48, 48});
  filter.Conv("prob", "data", 1, 2, 48, 1, 0);

  const json config = {
      {"inputimage_format", "bgr"},
      {"resize_type", "default"},
      {"scale", {{64, 64}}},
      {"stride", {8, 8}},
      {"anchors", {{0, 0, 15, 15}}},
      {"image_mean", {104, 117, 123}},
      {"image_std", {58, 57, 57}},
      {"rpn", {{"rpn_mod", "rpn"}, {"rpn_pre_topk", 20}, {"rpn_aft_topk", 5}, {"rpn_thres", -100},
               {"rpn_nms", 0.5}}},
      {"filter", {{"det_thres_high", 1e9}, {"filter_thres", -1e30}}},
  };
  std::vector<gx_model::ModelFile> entries = {
      dz_test::MakeEntry("parameters", gx_model::Custom, {"parameters.json"}),
      dz_test::MakeEntry("stage2_parameters", gx_model::Custom, {"stage2.json"}),
      dz_test::MakeEntry("stage2_mean_std", gx_model::Custom, {"stage2.bin"})};
  std::vector<dz_test::TarMember> members = {
      {"parameters.json", config.dump()},
      {"stage2.json", R"({"score_threshold": [0, 0, -1e30], "nms_threshold": -1e30,
                          "overlap_threshold": 0.95, "image_means": [104, 117, 123]})"},
      {"stage2.bin", std::string(64, '\0')}};
  AddNet("rpn", rpn, &entries, &members);
  AddNet("face_deploy_x48_bbox", x48, &entries, &members);
  AddNet("filter", filter, &entries, &members);
  const std::string bytes = dz_test::WritePackage(dz_test::MakeMeta("M_Hunter_engine", entries), members);
  ModelPackage package;
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  ASSERT_EQ(package.LoadFromMemory(b, b + bytes.size()), 0);

  cv_detector_hunter_t* detector = nullptr;
  ASSERT_EQ(cv_common_detection_hunter_create(&package, &detector), 0);
  std::vector<uint8_t> photo = detect_test::PhotoBgr(128, 128);
  const cv_image_t frame = detect_test::ImageOver(photo, 128, 128, CV_PIX_FMT_BGR888);
  for (int round = 0; round < 2; ++round) {
    cv_detection_result_t* boxes = nullptr;
    int count = 0;
    ASSERT_EQ(cv_common_detection_detect(detector, &frame, &boxes, &count), 0);
    EXPECT_GE(count, 1);
    EXPECT_LE(count, 5);
    for (int i = 0; i < count; ++i) {
      EXPECT_GE(boxes[i].rect.left, 0);
      EXPECT_LE(boxes[i].rect.right, 128);
      EXPECT_LE(boxes[i].rect.left, boxes[i].rect.right);
      EXPECT_TRUE(std::isfinite(boxes[i].score));
    }
    cv_common_detection_release_result(boxes);
    cv_common_detection_hunter_release_nets(detector);  // rebuilt on the next round
  }
  cv_common_detection_hunter_destroy(detector);
}

}  // namespace
