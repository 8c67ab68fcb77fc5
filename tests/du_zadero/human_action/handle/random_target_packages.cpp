#include "random_target_packages.h"

#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "du_zadero_human_action.h"
#include "package_writer.h"
#include "random_net.h"
#include "wrist_test_kit.h"

namespace ha_random {

namespace {

using nlohmann::json;
using detect_test::Net;

int Side(Size size, int contract) { return size == Size::kSmall ? 16 : contract; }

// A package holding nested packages as members, as the handle's targets
// look them up by member name.
std::string Nested(const std::string& name,
                   const std::vector<std::pair<std::string, std::string>>& parts) {
  std::vector<dz_test::TarMember> members;
  for (const auto& p : parts) members.push_back({p.first, p.second});
  return dz_test::WritePackage(dz_test::MakeMeta(name), members);
}

// Proposal detector: `channels`-channel frame -> stride 8 and stride 16
// grids of 2 scores and 4 deltas (one anchor each); every proposal passes,
// at most `limit` boxes. Two groups decoded all in one label every box 1, a
// class the foot tracker accepts.
std::string Detector(const char* format, int channels, int limit) {
  Net rpn("data", {1, channels, 64, 64});
  rpn.Conv("conv1", "data", channels, 4, 3, 2, 1);
  rpn.Relu("conv1");
  // Small deltas keep the boxes near their anchors.
  rpn.Conv("bbox0", "conv1", 4, 4, 4, 4, 0, 0.01f);
  rpn.Conv("cls0", "conv1", 4, 2, 4, 4, 0);
  rpn.Conv("bbox1", "conv1", 4, 4, 8, 8, 0, 0.01f);
  rpn.Conv("cls1", "conv1", 4, 2, 8, 8, 0);
  const json config = {
      {"inputimage_format", format},
      {"resize_type", "default"},
      {"scale", {{64, 64}}},
      {"rpn_output_name", json::array({json::array({"cls0", "bbox0"}), json::array({"cls1", "bbox1"})})},
      {"stride", {{8, 8}, {16, 16}}},
      {"anchors", {{0, 0, 31, 31}, {0, 0, 63, 63}}},
      {"all_in_one", true},
      {"rpn",
       {{"rpn_mod", "rpn"},
        {"rpn_pre_topk", 20},
        {"rpn_aft_topk", limit},
        {"rpn_thres", -100},
        {"rpn_nms", 0.3}}}};
  return detect_test::WriteEnginePackage("M_Detect_random", {{"parameters", config.dump()}},
                                         {{"rpn", &rpn}});
}

// One `entry` network on a 1-channel side x side patch giving `outputs`
// values, with `settings` under "param".
std::string PartAligner(const std::string& name, const json& settings, const char* entry,
                        int side, int outputs) {
  Net net("data", {1, 1, side, side});
  net.Conv("conv1", "data", 1, 4, 4, 4, 0);
  net.Relu("conv1");
  net.Conv("out", "conv1", 4, outputs, side / 4, 1, 0);
  return detect_test::WriteEnginePackage(name, {{"param", settings.dump()}}, {{entry, &net}});
}

}  // namespace

std::string FacePackage(const std::string& name, Size size) {
  // Deep aligner: grey patch -> 106 points.
  const int side = Side(size, 64);
  Net align("data", {1, 1, side, side});
  align.Conv("conv1", "data", 1, 4, 4, 4, 0);
  align.Relu("conv1");
  align.Conv("points", "conv1", 4, 212, side / 4, 1, 0);
  json pose = json::array();
  for (int i = 0; i < 106; ++i) pose.push_back({10 + (i % 10) * 4, 10 + (i / 10) * 4});
  const std::string aligner = detect_test::WriteEnginePackage(
      "M_Deep_random", {{"param", json{{"mean_pose", pose}, {"crop_ratio", 0.1}}.dump()}},
      {{"align", &align}});
  // Head pose from 21 points: 42 values -> angles in "ip3".
  Net head("data", {1, 42, 1, 1});
  head.Conv("ip3", "data", 42, 3, 1, 1, 0);
  const std::string pose_package =
      detect_test::WriteEnginePackage("M_HeadPose_random", {}, {{"headpose", &head}});
  return Nested(name, {{"face_detect.model", Detector("gray", 1, 2)},
                       {"face_align.model", aligner},
                       {"face_pose.model", pose_package}});
}

std::string HandPackage(Size size) {
  // Box and point, score, eight classes from a BGR patch; thresholds low
  // enough for random outputs to pass.
  const int side = Side(size, 100);
  Net hand("data", {1, 3, side, side});
  hand.Conv("conv1", "data", 3, 4, 4, 4, 0);
  hand.Relu("conv1");
  hand.Conv("a_box", "conv1", 4, 6, side / 4, 1, 0);
  hand.Conv("b_score", "conv1", 4, 2, side / 4, 1, 0);
  hand.Conv("c_cls", "conv1", 4, 8, side / 4, 1, 0);
  const json accept = {
      {"landmark_thd_no_target", -1e9}, {"landmark_thd", -1e9}, {"invalid_label", -1}};
  const std::string track = detect_test::WriteEnginePackage(
      "M_HandTrack_random", {{"parameters", accept.dump()}}, {{"track_model", &hand}});
  return Nested("M_Hand_Video_random",
                {{"hand_detect.model", Detector("bgr", 3, 2)}, {"hand_track.model", track}});
}

std::string FootPackage(Size size) {
  // 11 points, score and occlusion pairs from a BGR patch (outputs sorted
  // by name).
  const int side = Side(size, 32);
  Net foot("data", {1, 3, side, side});
  foot.Conv("conv1", "data", 3, 4, 3, 2, 1);
  foot.Relu("conv1");
  foot.Conv("a_points", "conv1", 4, 22, side / 2, 1, 0);
  foot.Conv("b_score", "conv1", 4, 2, side / 2, 1, 0);
  foot.Conv("c_occlusion", "conv1", 4, 11, side / 2 - 1, 1, 0);
  const std::string track = detect_test::WriteEnginePackage(
      "M_FootTrack_random", {{"param", json{{"cls_threshold", 1e6}}.dump()}}, {{"model", &foot}});
  return Nested("M_Foot_random",
                {{"foot_detect.model", Detector("bgr", 3, 3)}, {"foot_track.model", track}});
}

std::string WristPackage(Size size) {
  // Bottom-up key points on a BGR frame, then eight wrist points and two
  // classes a patch.
  Net maps("data", {1, 3, 64, 64});
  maps.Conv("conv1", "data", 3, 4, 3, 2, 1);
  maps.Relu("conv1");
  // Four joint maps and four tag maps; a large gain lifts joint values over
  // the pairing bar of 0.5, and any tag distance groups.
  maps.Conv("heatmaps", "conv1", 4, 8, 1, 1, 0, 20.f);
  const json params = {{"input_format", "bgr"},      {"input_height", 64},
                       {"input_width", 64},          {"size_divisor", 32},
                       {"image_mean", {0.4, 0.4, 0.4}}, {"image_std", {0.25, 0.25, 0.25}},
                       {"outputs", {"heatmaps"}},    {"detection_threshold", -100},
                       {"tag_threshold", 1e6}};
  const std::string detect = detect_test::WriteEnginePackage(
      "M_WristDetect_random", {{"parameters", params.dump()}}, {{"model", &maps}});
  const int side = Side(size, 48);
  Net net("data", {1, 3, side, side});
  net.Conv("conv1", "data", 3, 4, 4, 4, 0);
  net.Relu("conv1");
  // Points spread over the patch, so that a wrist is wide enough to track.
  net.Conv("out0_points", "conv1", 4, 2 * wrist_test::kPoints, side / 4, 1, 0, 30.f);
  net.Conv("out1_cls", "conv1", 4, 2, side / 4, 1, 0);
  const std::string align = detect_test::WriteEnginePackage(
      "M_WristAlign_random",
      {{"param", json{{"cls_threshold", 1e6}}.dump()}, {"pose_param", wrist_test::PoseParam().dump()}},
      {{"model", &net}});
  return Nested("M_Wrist_random",
                {{"detect_wrist.model", detect}, {"wrist_alignment.model", align}});
}

std::string TonguePackage(Size size) {
  return PartAligner("M_Tongue_random", json{{"use_tongue_score", true}, {"use_tongue_occ", false}},
                     "align", Side(size, 32), 8);
}

std::string IrisPackage(Size size) {
  // 19 contour points an eye.
  return PartAligner("M_Iris_random", json{{"iris_thr_", 0.7}}, "align", Side(size, 32), 2 * 19);
}

std::string FaceExtraPackage(Size size) {
  // Per item: 13 points a brow, 24 an eye, 64 the mouth (134 extra points).
  const int side = Side(size, 32);
  return Nested("M_Tavemio_Face_Extra_random",
                {{"eyebrow.model", PartAligner("M_Eyebrow_random", json::object(), "align", side, 2 * 13)},
                 {"eye.model", PartAligner("M_Eyelid_random", json::object(), "align", side, 2 * 24)},
                 {"lips.model", PartAligner("M_Lips_random", json::object(), "align", side, 2 * 64)}});
}

std::string AvatarHelpPackage(Size size) {
  // 52 expression coefficients.
  return PartAligner("M_ARKit_Expression_random", json::object(), "arkit", Side(size, 32), 52);
}

std::string MeshPackage(int vertices) {
  // 106 points in, `vertices` vertices of three values out.
  Net mesh("data", {1, 212, 1, 1});
  mesh.Conv("hidden", "data", 212, 8, 1, 1, 0);
  mesh.Relu("hidden");
  mesh.Conv("flat", "hidden", 8, 3 * vertices, 1, 1, 0);
  auto* layer = mesh.structure.add_layer();
  layer->set_name("mesh");
  layer->set_type("Reshape");
  layer->add_bottom("flat");
  layer->add_top("mesh");
  for (int d : {1, 3, vertices, 1}) layer->mutable_reshape_param()->mutable_shape()->add_dim(d);
  return detect_test::WriteEnginePackage(
      "3DMesh_" + std::to_string(vertices) + "_random",
      {{"param", json{{"faces", {{0, 1, 2}}}}.dump()}}, {{"align", &mesh}});
}

std::string SegmentKindPackage(const std::string& name, int planes, int inputs,
                               const std::string& param_keys) {
  const int side = 33;
  Net cnn("data", {1, inputs, side, side});
  cnn.Conv("conv1", "data", inputs, 4, 3, 1, 1);
  cnn.Relu("conv1");
  cnn.Conv("seg", "conv1", 4, planes, 3, 1, 1);
  json param = {
      {"width", side}, {"height", side}, {"output_name", {"seg"}}, {"max_hwratio", 1}};
  param.update(json::parse(param_keys));
  return detect_test::WriteEnginePackage(name, {{"param", param.dump()}}, {{"cnn", &cnn}});
}

std::string SegmentPackage() { return SegmentKindPackage("M_SegmentFigure_random", 1); }

std::vector<Target> AllTargets(Size size) {
  std::vector<Target> all;
  all.push_back({"face", FacePackage("M_Tavemio_Face_Video_random", size), DU_ZADERO_FACE_DETECT,
                 false});
  all.push_back({"hand", HandPackage(size), DU_ZADERO_HAND_DETECT, false});
  all.push_back({"foot", FootPackage(size), DU_ZADERO_FOOT_DETECT, false});
  all.push_back({"wrist", WristPackage(size), DU_ZADERO_WRIST_DETECT, false});
  all.push_back({"tongue", TonguePackage(size), DU_ZADERO_DETECT_TONGUE, true});
  all.push_back({"eyeball", IrisPackage(size),
                 DU_ZADERO_DETECT_EYEBALL_CENTER | DU_ZADERO_DETECT_EYEBALL_CONTOUR, true});
  all.push_back({"face extra", FaceExtraPackage(size), DU_ZADERO_DETECT_EXTRA_FACE_POINTS, true});
  all.push_back({"face parts", AvatarHelpPackage(size), DU_ZADERO_AVATAR_HELPINFO, true});
  // Each mesh size keeps its own per-face averages.
  all.push_back({"face mesh 2396", MeshPackage(2396), DU_ZADERO_DETECT_FACE_MESH, true});
  all.push_back({"face mesh 2422", MeshPackage(2422), DU_ZADERO_DETECT_FACE_MESH, true});
  all.push_back({"segment", SegmentPackage(), DU_ZADERO_SEG_BACKGROUND, false});
  return all;
}

}  // namespace ha_random
