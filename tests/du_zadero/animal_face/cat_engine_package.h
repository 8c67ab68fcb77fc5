// A test-built "Cat" model package for the animal-face handle on the
// library's own detector and aligner: a two-class proposal detector (dog 0,
// cat 1; labels kept) and a deep aligner of 18 points, both on grey frames,
// as nested packages "catface_detect.model" and "catface_track.model" of a
// version 3.1.0 package. Shared by the engine tests and the benchmark.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "package_writer.h"
#include "random_net.h"

namespace animaltest {

// Detector settings: the frame at its own size (r = 1 for 451 x 300), two
// proposal groups whose scores carry the classes (dog 0, cat 1), labels kept;
// without keep_label every proposal is labelled 1 (a cat).
inline nlohmann::json DetectorSettings(float rpn_threshold, bool keep_label = true) {
  return nlohmann::json{{"inputimage_format", "gray"},
                        {"resize_type", "default"},
                        {"scale", {{300, 451}}},
                        {"rpn_output_name",
                         nlohmann::json::array({nlohmann::json::array({"cls0", "bbox0"}),
                                                nlohmann::json::array({"cls1", "bbox1"})})},
                        {"stride", {{8, 8}, {16, 16}}},
                        {"anchors", {{0, 0, 63, 63}, {0, 0, 159, 159}}},
                        {"all_in_one", true},
                        {"keep_label", keep_label},
                        {"rpn",
                         {{"rpn_mod", "rpn"},
                          {"rpn_pre_topk", 20},
                          {"rpn_aft_topk", 4},
                          {"rpn_thres", rpn_threshold},
                          {"rpn_nms", 0.3}}}};
}

inline nlohmann::json AlignerSettings() {
  nlohmann::json pose = nlohmann::json::array();
  for (int i = 0; i < 18; ++i) pose.push_back({12 + (i % 6) * 8, 16 + (i / 6) * 14});
  return nlohmann::json{{"mean_pose", pose}, {"crop_ratio", 0.1}};
}

// The outer package: "catface_detect.model" and "catface_track.model",
// version 3.1.0 (the cat label selector applies).
inline std::string CatPackage(const std::string& detect, const std::string& track) {
  gx_model::ModelMeta meta = dz_test::MakeMeta("M_Cat_Face_engine");
  meta.mutable_version()->set_major(3);
  meta.mutable_version()->set_minor(1);
  meta.mutable_version()->set_patch(0);
  return dz_test::WritePackage(meta, {{"catface_detect.model", detect},
                                      {"catface_track.model", track}});
}

inline std::string RandomCatPackage() {
  // Proposals: grey frame -> stride 8 and stride 16 grids of 2 scores and 4
  // deltas (one anchor each). Every proposal counts as a cat, so that the
  // aligner runs whatever class the random scores favour.
  detect_test::Net rpn("data", {1, 1, 300, 451});
  rpn.Conv("conv1", "data", 1, 8, 3, 2, 1);
  rpn.Relu("conv1");
  rpn.Conv("conv2", "conv1", 8, 8, 3, 2, 1);
  rpn.Relu("conv2");
  rpn.Conv("cls0", "conv2", 8, 2, 2, 2, 0);
  rpn.Conv("bbox0", "conv2", 8, 4, 2, 2, 0);
  rpn.Conv("cls1", "conv2", 8, 2, 4, 4, 0);
  rpn.Conv("bbox1", "conv2", 8, 4, 4, 4, 0);
  // Aligner: 64 x 64 grey patch -> 18 points.
  detect_test::Net align("data", {1, 1, 64, 64});
  align.Conv("conv1", "data", 1, 8, 4, 4, 0);
  align.Relu("conv1");
  align.Conv("points", "conv1", 8, 36, 16, 1, 0);
  const std::string detect = detect_test::WriteEnginePackage(
      "M_Cat_detect", {{"parameters", DetectorSettings(-100.f, false).dump()}}, {{"rpn", &rpn}});
  const std::string track = detect_test::WriteEnginePackage(
      "M_Cat_track", {{"param", AlignerSettings().dump()}}, {{"align", &align}});
  return CatPackage(detect, track);
}

}  // namespace animaltest
