// Creation bit 16 in video mode: every target of a detection runs on the
// calling thread, in the fixed order of the detection steps, frame after
// frame. One run log collects the scripted part aligners (eyeball, tongue),
// the foot tracker's real detector and aligner on scripted networks, and the
// scripted mouth-mask aligner. Without the bit the foot detector runs on the
// tracking handle's worker.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "cv_common_model.h"
#include "detect_test_kit.h"
#include "face_library_kit.h"
#include "foot_test_kit.h"
#include "handle_kit.h"
#include "human_action/GXFaceSubTarget.h"
#include "model_package.h"
#include "package_writer.h"
#include "scripted_network.h"

namespace {

constexpr uint32_t kOrderCalling = 1u << 16;
constexpr uint64_t kOrderConfig = DU_ZADERO_FACE_DETECT | DU_ZADERO_DETECT_EYEBALL_CONTOUR |
                                  DU_ZADERO_DETECT_TONGUE | DU_ZADERO_FOOT_DETECT |
                                  DU_ZADERO_MOUTH_PARSE | DU_ZADERO_COLOR_IMAGE_28;

// Part aligners that only log their calls.
int OrderPartCreate(int part, cv_common_model_t, vizov::AlignmentLandmarkBase** out) {
  *out = reinterpret_cast<vizov::AlignmentLandmarkBase*>(static_cast<intptr_t>(0x2000 + part));
  return 0;
}
int OrderPartDetect(vizov::AlignmentLandmarkBase* handle, const cv_image_t*,
                    const cv_landmarks_extra_t*, int, cv_landmarks_t* out) {
  const int part = static_cast<int>(reinterpret_cast<intptr_t>(handle) - 0x2000);
  dz_test::LogRun(part == dovoradad::kPartIris    ? "iris"
                  : part == dovoradad::kPartTongue ? "tongue"
                                                   : "part " + std::to_string(part));
  out->point_count = 0;
  return 0;
}
void OrderPartRelease(cv_landmarks_t*) {}
void OrderPartDestroy(vizov::AlignmentLandmarkBase*) {}
int OrderPartSub(cv_common_model_t package, const char*, cv_common_model_t* out) {
  *out = package;
  return 0;
}
void OrderPartVersion(cv_common_model_t, char* version) { std::strcpy(version, "1.11.0"); }
const dovoradad::GXPartAlignerCalls kOrderParts = {OrderPartCreate,  OrderPartDetect,
                                                   OrderPartRelease, OrderPartDestroy,
                                                   OrderPartSub,     OrderPartVersion,
                                                   nullptr};

// A foot package of the two members the foot target takes: a two-stage
// detector ("rpn", "det") and the foot aligner ("model"), all on scripted
// networks.
struct FootModel {
  std::string bytes;
  ModelPackage package;
  FootModel() {
    // Proposals refined by a second stage, whose class 1 is a foot label.
    detect_test::json config = detect_test::BaseConfig();
    config["pod_name"] = "faster_rcnn";
    config["det"] = {{"det_mod", "det"}, {"det_thres", 0.3}, {"det_nms", 0.5}};
    const std::string detect = dz_test::WriteDetectorPackage(
        "M_Foot_Detect", {{"parameters", config.dump()}}, {"rpn", "det"});
    const std::string track =
        dz_test::WriteDetectorPackage("M_Foot_Track", {{"param", R"({"cls_threshold": 0.5})"}},
                                      {"model"});
    bytes = dz_test::WritePackage(dz_test::MakeMeta("M_Foot_1.0"),
                                  {{"foot_detect.model", detect}, {"foot_track.model", track}});
    const auto* begin = reinterpret_cast<const unsigned char*>(bytes.data());
    EXPECT_EQ(package.LoadFromMemory(begin, begin + bytes.size()), 0);
    for (const char* member : {"foot_detect.model", "foot_track.model"}) {
      cv_common_model_t nested = nullptr;
      EXPECT_EQ(cv_common_model_get_sub_package(&package, member, &nested), 0);
      EXPECT_EQ(cv_common_model_set_net_options(nested, nullptr, dz_test::kScriptedBackend,
                                                nullptr),
                0);
    }
  }
};

struct OrderHandle {
  facekit::FaceLibraryKit kit;
  ha_test::ScriptedPackages packages;
  ha_test::ScriptedMouthAligner mouth;
  FootModel foot;
  const dovoradad::GXPartAlignerCalls* previous_parts;
  du_zadero_handle_t handle = nullptr;
  std::vector<unsigned char> grey = std::vector<unsigned char>(320 * 240, 90);

  explicit OrderHandle(uint32_t config) {
    // A foot found in every proposal frame (the 320 x 240 frame reaches the
    // proposal network at 64 x 48: a grid of 8 x 6); the aligner's answer is
    // left at zeros (only its calls are watched).
    foot_test::ScriptFootNetwork();
    dz_test::ScriptBook& book = dz_test::ScriptBook::Instance();
    book["rpn"].runs = {detect_test::SingleGroupOutputs(6, 8, 2, 3, 0.9f)};
    dz_test::ScriptedBlob cls = dz_test::MakeBlob("cls", {1, 2, 1, 1});
    cls.values = {0.2f, 0.8f};
    book["det"].runs = {{dz_test::MakeBlob("bbox", {1, 8, 1, 1}), cls}};
    previous_parts = dovoradad::gx_set_part_aligner_calls(&kOrderParts);
    facekit::Package* face = kit.MakePackage("det", "align", "pose106");
    face->name = "M_Tavemio_Face_Video_5.0";
    packages.Add("face106", face, face->name);
    const char* names[] = {"M_Iris_2.0", "M_Tongue_1.0", "M_Segment_Mouth_1.0"};
    std::vector<const char*> paths = {"face106"};
    for (const char* name : names) {
      facekit::Package* p = kit.MakePackage("", "", "");
      p->name = name;
      packages.Add(name, p, name);
      paths.push_back(name);
    }
    EXPECT_EQ(du_zadero_human_action_create_with_sub_models(
                  paths.data(), static_cast<int>(paths.size()), config, &handle),
              0);
    // The foot tracker takes the real tracking library; the face tracker
    // keeps the scripted one it was made with.
    packages.Add("foot", &foot.package, "M_Foot_1.0");
    const dovoradad::GXTrackingLibrary* scripted = dovoradad::gx_set_tracking_calls(nullptr);
    EXPECT_EQ(du_zadero_human_action_add_sub_model(handle, "foot"), 0);
    dovoradad::gx_set_tracking_calls(scripted);
    dz_test::RecordRuns(true);
  }
  ~OrderHandle() {
    du_zadero_human_action_destroy(handle);
    dz_test::RecordRuns(false);
    dovoradad::gx_set_part_aligner_calls(previous_parts);
    dz_test::ScriptBook::Instance().Clear();
  }
  // One frame with one face; the calls logged during it (since the last
  // frame's when `fresh` is false).
  std::vector<dz_test::LoggedRun> Frame(int index, bool fresh = true) {
    facekit::FaceSpec face = facekit::MakeFace(3, 100.0f + index, 120);
    face.score = 0.5f;  // below the mouth parse's limit
    kit.Push({face});
    if (fresh) dz_test::ClearRunLog();
    du_zadero_human_action_t r{};
    EXPECT_EQ(du_zadero_human_action_detect(handle, grey.data(), 0, 320, 240, 320, 0,
                                            kOrderConfig, &r),
              0);
    EXPECT_EQ(r.face_count, 1);
    return dz_test::RunLog();
  }
};

TEST(HumanActionCallOrder, SingleThreadRunsEveryTargetInStepOrder) {
  OrderHandle h(kOrderCalling);
  // Eyeball (step 4), tongue (6), feet (9), mouth parse (11). The first
  // frame detects the foot (two stages) and aligns it twice as a new foot;
  // later frames track it with one aligner pass.
  const std::vector<std::string> first = {"iris", "tongue", "rpn", "det", "model", "model", "mouth"};
  const std::vector<std::string> later = {"iris", "tongue", "model", "mouth"};
  for (int f = 0; f < 12; ++f) {
    SCOPED_TRACE("frame " + std::to_string(f));
    std::vector<std::string> names;
    for (const dz_test::LoggedRun& run : h.Frame(f)) {
      names.push_back(run.what);
      EXPECT_EQ(run.thread, std::this_thread::get_id()) << run.what;
    }
    EXPECT_EQ(names, f == 0 ? first : later);
  }
}

TEST(HumanActionCallOrder, WithoutTheBitTheFootDetectorRunsOnAWorker) {
  OrderHandle h(0);
  bool worker = false;
  for (int f = 0; f < 200 && !worker; ++f) {
    for (const dz_test::LoggedRun& run : h.Frame(f, false)) {
      if (run.what == "rpn" && run.thread != std::this_thread::get_id()) worker = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(worker);
}

}  // namespace
