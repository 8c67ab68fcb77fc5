// The hand pipeline on the inference engine itself: random-weight networks
// of the contract shapes, run on the bundled photograph.
#include <gtest/gtest.h>

#include <cmath>

#include "cv_common_hand.h"
#include "hand_test_kit.h"
#include "package_writer.h"
#include "random_net.h"

namespace hand_test {
namespace {

using detect_test::Net;

// One package of custom "parameters" and engine networks.
class EnginePackage {
 public:
  // EXPECT is used because a fatal assertion cannot stand in a constructor, so a failed load is
  // recorded and the test runs on. bytes_ is declared before package_ and is therefore destroyed
  // after it, keeping the loaded buffer alive for the package's whole life.
  EnginePackage(const json& parameters, const std::vector<std::pair<std::string, Net*>>& nets) {
    bytes_ = detect_test::WriteEnginePackage("Hand_engine", {{"parameters", parameters.dump()}},
                                             {nets.begin(), nets.end()});
    const auto* b = reinterpret_cast<const unsigned char*>(bytes_.data());
    EXPECT_EQ(package_.LoadFromMemory(b, b + bytes_.size()), 0);
  }
  ModelPackage* get() { return &package_; }

 private:
  std::string bytes_;
  ModelPackage package_;
};

// side x side BGR in, a 4-channel quarter-size feature map, then one
// whole-map convolution per named output (outputs come sorted by name).
Net HeadNet(int side, const std::vector<std::pair<const char*, int>>& heads) {
  // For side 100, the 4x4 kernel at stride 4 gives a 25x25 map, and a head kernel of 100 / 4 = 25
  // covers it in one step, leaving 1x1 with h.second channels. Side 64 goes to 16x16 and then 1x1.
  Net net("data", {1, 3, side, side});
  net.Conv("conv1", "data", 3, 4, 4, 4, 0);
  net.Relu("conv1");
  // The a_, b_ and c_ prefixes used by the callers fix the position of each blob in that sorted
  // order, so renaming a head can swap box, score and class.
  for (const auto& h : heads) net.Conv(h.first, "conv1", 4, h.second, side / 4, 1, 0);
  return net;
}

// Random weights give no predictable answer, so the checks ask for return codes, ranges, finite
// numbers and counts that agree with each other.
TEST(HandOnEngine, RandomWeightNetworksOnThePhotograph) {
  std::vector<uint8_t> photo = PhotoBgr(256, 192);
  const cv_image_t frame = ImageOver(photo, 256, 192, CV_PIX_FMT_BGR888);

  Net rpn("data", {1, 3, 64, 64});
  // The 64x64 input becomes 32x32 after the padded stride-2 step and 8x8 in both proposal outputs.
  rpn.Conv("conv1", "data", 3, 8, 3, 2, 1);
  rpn.Relu("conv1");
  rpn.Conv("rpn_bbox", "conv1", 8, 4, 4, 4, 0);
  rpn.Conv("rpn_cls", "conv1", 8, 2, 4, 4, 0);
  json detector_config = detect_test::BaseConfig();
  // A floor this low lets proposals from random weights through; the later checks for at least one
  // hand depend on it.
  detector_config["rpn"]["rpn_thres"] = -100;
  detector_config["rpn"]["rpn_aft_topk"] = 2;
  EnginePackage detector_package(detector_config, {{"rpn", &rpn}});
  cv_hand_detector_t* detector = nullptr;
  ASSERT_EQ(cv_common_hand_detector_create(detector_package.get(), &detector), 0);

  // Hand tracker: box and point, score, eight classes; thresholds low
  // enough for random outputs to pass.
  Net hand = HeadNet(100, {{"a_box", 6}, {"b_score", 2}, {"c_cls", 8}});
  // An invalid_label of -1 lies outside the classes 0 to 7, so no label this network can give
  // matches it.
  const json accept = {{"landmark_thd_no_target", -1e9}, {"landmark_thd", -1e9}, {"invalid_label", -1}};
  EnginePackage hand_package(accept, {{"track_model", &hand}});
  cv_hand_tracker_t* tracker = nullptr;
  ASSERT_EQ(cv_common_hand_tracker_create(hand_package.get(), detector, 0, &tracker), 0);
  for (int round = 0; round < 2; ++round) {
    cv_target_t* all = nullptr;
    int count = 0;
    ASSERT_EQ(cv_common_hand_tracker_track_all(tracker, &frame, &all, &count), 0);
    ASSERT_GE(count, 1);
    for (int i = 0; i < count; ++i) {
      EXPECT_TRUE(std::isfinite(all[i].landmarks.score));
      EXPECT_GE(all[i].landmarks.label, 0);
      EXPECT_LT(all[i].landmarks.label, 8);
      EXPECT_TRUE(std::isfinite(all[i].landmarks.points[0]));
    }
    cv_common_hand_tracker_release_results(all, count);
  }
  cv_common_hand_tracker_destroy(tracker);

  // Multi-key-point tracker: the finger blobs are further outputs.
  Net multi = HeadNet(100, {{"a_box", 4}, {"b_score", 2}, {"c_cls", 8}, {"d_tips", 10},
                            {"t", 2}, {"f", 2}, {"m", 2}, {"r", 2}, {"l", 2}});
  // Keeps the low thresholds and adds the five finger layer names, which the aligner's multi mode
  // picks out again below.
  json multi_config = accept;
  for (const auto& k : {std::make_pair("layer_name_thumb", "t"), std::make_pair("layer_name_forefinger", "f"),
                        std::make_pair("layer_name_middlefinger", "m"), std::make_pair("layer_name_ringfinger", "r"),
                        std::make_pair("layer_name_littlefinger", "l")})
    multi_config[k.first] = k.second;
  EnginePackage multi_package(multi_config, {{"track_detect_model", &multi}});
  ASSERT_EQ(cv_common_hand_multi_key_points_tracker_create(multi_package.get(), detector, 0, &tracker), 0);
  cv_target_t* all = nullptr;
  int count = 0;
  ASSERT_EQ(cv_common_hand_multi_key_points_tracker_track(tracker, &frame, &all, &count), 0);
  ASSERT_GE(count, 1);
  EXPECT_EQ(all[0].landmarks.point_count, static_cast<int>(all[0].landmarks.value0));
  // value1 is a bit mask: bit 20 is expected whatever the finger scores are, so the value is at
  // least 1048576.
  EXPECT_GE(static_cast<int>(all[0].landmarks.value1), 1 << 20);
  cv_common_hand_tracker_release_results(all, count);
  cv_common_hand_tracker_destroy(tracker);
  // Both hand trackers were created with this detector, so it goes only after the second of them.
  cv_common_hand_detector_destroy(detector);

  // Fingertip tracker: six box and tip values, two scores, three classes.
  Net tip = HeadNet(100, {{"a_box", 6}, {"b_score", 2}, {"c_cls", 3}});
  EnginePackage tip_package(json::object(), {{"track_model", &tip}});
  cv_fingertip_tracker_t* fingertip = nullptr;
  ASSERT_EQ(cv_common_fingertip_tracker_create(tip_package.get(), &fingertip), 0);
  // The thresholds are not lowered for this package, so label -1 for no accepted result is allowed
  // beside the classes 0 to 2.
  for (int round = 0; round < 4; ++round) {
    cv_target_t* r = nullptr;
    ASSERT_EQ(cv_common_fingertip_tracker_track(fingertip, &frame, &r), 0);
    EXPECT_GE(r->landmarks.label, -1);
    EXPECT_LE(r->landmarks.label, 2);
    cv_common_fingertip_tracker_release_result(r);
  }
  cv_common_fingertip_tracker_destroy(fingertip);

  // Multi-point aligner, both modes.
  Net heat("data", {1, 3, 256, 256});
  heat.Conv("maps", "data", 3, 3, 8, 8, 0);
  EnginePackage single_package(json::object(), {{"track_model", &heat}});
  Net fingers = HeadNet(64, {{"a_tips", 10}, {"t", 2}, {"f", 2}, {"m", 2}, {"r", 2}, {"l", 2}});
  json multi_mode = {{"multi", {{"scale_ratio", 1.2}, {"input_size", 64}}}};
  // rfind from position 0 is a prefix test: the layer_name keys move under "multi" and the
  // thresholds stay behind.
  for (const auto& k : multi_config.items())
    if (k.key().rfind("layer_name", 0) == 0) multi_mode["multi"][k.key()] = k.value();
  EnginePackage multi_mode_package(multi_mode, {{"track_model", &fingers}});
  for (ModelPackage* package : {single_package.get(), multi_mode_package.get()}) {
    cv_fingertip_multipoint_t* aligner = nullptr;
    ASSERT_EQ(cv_common_fingertip_multipoint_create(package, &aligner), 0);
    const cv_rect_t box{60, 40, 180, 160};
    cv_landmarks_t* r = nullptr;
    ASSERT_EQ(cv_common_fingertip_multipoint_detect(aligner, &frame, &box, &r), 0);
    EXPECT_LE(r->point_count, 10);
    // A point takes three floats, so ten points would mean 30 values.
    for (int i = 0; i < 3 * r->point_count; ++i) EXPECT_TRUE(std::isfinite(r->points[i]));
    cv_common_fingertip_multipoint_release_result(r);
    cv_common_fingertip_multipoint_destroy(aligner);
  }
}

}  // namespace
}  // namespace hand_test
