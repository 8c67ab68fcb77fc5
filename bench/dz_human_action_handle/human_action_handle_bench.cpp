// The human-action handle's own cost: du_zadero_human_action_detect on a
// 1280 x 720 NV21 video frame with every scripted target asked for (106-point
// faces with tongue, eyeball and extra points, hands, feet, wrists with pose).
// The face library, the tracking library and the part aligners are scripted
// and answer prepared results, so the time is the handle's: frame wrapping,
// the derived images, result records, mapping back and the dump (bar 2 ms).
// The scripted answers' own small allocations are counted in, so the figure
// is an upper bound.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dz_bench.h"
#include "face_library_kit.h"
#include "handle_kit.h"
#include "human_action/GXFaceSubTarget.h"
#include "human_action/GXHumanActionHandle.h"
#include "human_action/GXTrackerCreators.h"
#include "human_action/GXTrackerWrist.h"
#include "tracker_kit.h"

namespace {

// Part aligners: each answers a fixed number of points for its part.
int BenchPartPoints(int part) {
  switch (part) {
    case dovoradad::kPartEyebrow: return 26;
    case dovoradad::kPartEyelid: return 48;
    case dovoradad::kPartIris: return 38;
    case dovoradad::kPartMouth: return 64;
    case dovoradad::kPartTongue: return 12;
    default: return 0;
  }
}
int BenchPartCreate(int part, cv_common_model_t, vizov::AlignmentLandmarkBase** out) {
  *out = reinterpret_cast<vizov::AlignmentLandmarkBase*>(static_cast<intptr_t>(0x1000 + part));
  return 0;
}
int BenchPartDetect(vizov::AlignmentLandmarkBase* handle, const cv_image_t*,
                    const cv_landmarks_extra_t*, int, cv_landmarks_t* out) {
  const int part = static_cast<int>(reinterpret_cast<intptr_t>(handle) - 0x1000);
  const int n = BenchPartPoints(part);
  out->point_count = n;
  out->score = 0.5f;
  out->label_score = 0.5f;
  if (n == 0) return 0;
  out->points = new float[3 * n];
  out->occlusion = new unsigned char[n];
  for (int i = 0; i < n; ++i) {
    out->points[3 * i] = 600.0f + i;
    out->points[3 * i + 1] = 300.0f + 0.5f * i;
    out->points[3 * i + 2] = 0;
    out->occlusion[i] = 1;
  }
  return 0;
}
void BenchPartRelease(cv_landmarks_t* r) {
  delete[] r->points;
  delete[] r->occlusion;
  delete[] r->point_values;
  r->points = nullptr;
  r->occlusion = nullptr;
  r->point_values = nullptr;
}
void BenchPartDestroy(vizov::AlignmentLandmarkBase*) {}
int BenchPartSub(cv_common_model_t package, const char*, cv_common_model_t* out) {
  *out = package;
  return 0;
}
void BenchPartVersion(cv_common_model_t, char* version) { std::strcpy(version, "1.11.0"); }
const dovoradad::GXPartAlignerCalls kBenchParts = {BenchPartCreate, BenchPartDetect,
                                                   BenchPartRelease, BenchPartDestroy,
                                                   BenchPartSub, BenchPartVersion};

// Hand, foot and wrist packages are pointers to their names.
int BenchSub(cv_common_model_t package, const char*, cv_common_model_t* out) {
  *out = package;
  return 0;
}
void BenchName(cv_common_model_t package, char* name) {
  std::strcpy(name, *static_cast<const char* const*>(package));
}
int BenchDetector(cv_common_model_t, cv_detector_base_t** out) {
  *out = reinterpret_cast<cv_detector_base_t*>(static_cast<intptr_t>(0x4000));
  return 0;
}
int BenchTracker(cv_common_model_t, cv_detector_base_t*, unsigned, cv_compact_tracker_t** out) {
  *out = reinterpret_cast<cv_compact_tracker_t*>(static_cast<intptr_t>(0x5000));
  return 0;
}
const dovoradad::GXTrackerCreators kBenchCreators = {BenchSub, BenchName, BenchDetector,
                                                     BenchTracker};

int BenchFitterCreate(vizov::WristPoseFittingIPPE** out, cv_compact_tracker_t*,
                      const dovoradad::GXWristPoseConfig*) {
  *out = reinterpret_cast<vizov::WristPoseFittingIPPE*>(static_cast<intptr_t>(0x8000));
  return 0;
}
void BenchFitterDestroy(vizov::WristPoseFittingIPPE*) {}
int BenchEstimate(vizov::WristPoseFittingIPPE*, const float*, int, float* rotation,
                  float* translation, float) {
  const float rv[3] = {0.1f, 0.2f, 0.3f}, t[3] = {1, 2, 30};
  std::memcpy(rotation, rv, sizeof(rv));
  std::memcpy(translation, t, sizeof(t));
  return 0;
}
int BenchSetRoi(cv_compact_tracker_t*, cv_rect_t) { return 0; }
int BenchDisableRoi(cv_compact_tracker_t*) { return 0; }
const dovoradad::GXWristCalls kBenchWrist = {BenchFitterCreate, BenchFitterDestroy, BenchEstimate,
                                             BenchSetRoi, BenchDisableRoi};

// One list serves hands, feet and wrists alike: a box, three key points, a
// side, a gesture class and scores.
std::vector<trackertest::ScriptTarget> BenchBodyTargets() {
  std::vector<trackertest::ScriptTarget> list;
  for (int i = 0; i < 2; ++i) {
    const float x = 200.0f + 500.0f * i;
    trackertest::ScriptTarget t{cv_rect_t{static_cast<int>(x), 300, static_cast<int>(x) + 160, 460},
                                {x + 20, 320, 0, x + 80, 380, 0, x + 140, 440, 0},
                                i + 1};
    t.label = 1 + i;
    t.score = 0.9f;
    t.cls = 5;
    t.cls_score = 0.75f;
    list.push_back(t);
  }
  return list;
}

constexpr uint64_t kBenchAll = DU_ZADERO_FACE_DETECT | DU_ZADERO_DETECT_EXTRA_FACE_POINTS |
                               DU_ZADERO_DETECT_EYEBALL_CENTER |
                               DU_ZADERO_DETECT_EYEBALL_CONTOUR | DU_ZADERO_DETECT_TONGUE |
                               DU_ZADERO_HAND_DETECT | DU_ZADERO_FOOT_DETECT |
                               DU_ZADERO_WRIST_DETECT;

void BM_HumanActionDetectScripted(benchmark::State& state) {
  const dovoradad::GXPartAlignerCalls* prev_parts =
      dovoradad::gx_set_part_aligner_calls(&kBenchParts);
  const dovoradad::GXTrackerCreators* prev_hand = dovoradad::gx_set_hand_creators(&kBenchCreators);
  const dovoradad::GXTrackerCreators* prev_foot = dovoradad::gx_set_foot_creators(&kBenchCreators);
  const dovoradad::GXTrackerCreators* prev_wrist =
      dovoradad::gx_set_wrist_creators(&kBenchCreators);
  const dovoradad::GXWristCalls* prev_wrist_calls = dovoradad::gx_set_wrist_calls(&kBenchWrist);
  {
    // The face library's table is taken by the face tracker when it is made;
    // the body trackers are made later, under the scripted tracking library.
    auto faces = std::make_unique<facekit::FaceLibraryKit>();
    ha_test::ScriptedPackages packages;
    facekit::Package* p106 = faces->MakePackage("det", "align", "pose106");
    p106->name = "M_Tavemio_Face_Video_5.0";
    packages.Add("face106", p106, p106->name);
    for (const char* name : {"M_Tongue_1.0", "M_Iris_2.0", "M_Tavemio_Face_Extra_3.0"}) {
      facekit::Package* p = faces->MakePackage("", "", "");
      p->name = name;
      packages.Add(name, p, name);
    }
    const char* face_paths[] = {"face106", "M_Tongue_1.0", "M_Iris_2.0",
                                "M_Tavemio_Face_Extra_3.0"};
    du_zadero_handle_t handle = nullptr;
    if (du_zadero_human_action_create_with_sub_models(face_paths, 4, 1u << 16, &handle) != 0) {
      state.SkipWithError("the face packages were refused");
    }
    auto bodies = std::make_unique<trackertest::ScriptedLibrary>();
    static const char* kHandName = "M_Hand_Video_1.0";
    static const char* kFootName = "M_Foot_1.0";
    static const char* kWristName = "M_Wrist_1.0";
    packages.Add("hand", &kHandName, kHandName);
    packages.Add("foot", &kFootName, kFootName);
    packages.Add("wrist", &kWristName, kWristName);
    for (const char* path : {"hand", "foot", "wrist"}) {
      if (handle != nullptr && du_zadero_human_action_add_sub_model(handle, path) != 0) {
        state.SkipWithError("a body package was refused");
      }
    }
    uint64_t served = 0;
    if (handle != nullptr && du_zadero_human_action_can_detect(handle, kBenchAll, &served) != 0) {
      state.SkipWithError("not every target is served");
    }

    std::vector<uint8_t> frame(1280 * 720 * 3 / 2);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>((i * 37) >> 4);
    const std::vector<trackertest::ScriptTarget> body = BenchBodyTargets();
    int code = 0, face_n = 0, hand_n = 0, foot_n = 0, wrist_n = 0, tongue_n = 0, extra_n = 0,
        contour_n = 0;
    for (auto _ : state) {
      state.PauseTiming();
      faces->ClearCalls();
      faces->frames.clear();
      faces->Push({facekit::MakeFace(1, 400, 300), facekit::MakeFace(2, 900, 350)});
      bodies->tracks.clear();
      bodies->frames.clear();
      // Detection tracks wrists, then feet, then hands; one wrist, the
      // wrist tracker's limit.
      bodies->Push({body[0]});
      bodies->Push(body);
      bodies->Push(body);
      state.ResumeTiming();
      du_zadero_human_action_t r;
      code = du_zadero_human_action_detect(handle, frame.data(), 3, 1280, 720, 1280, 0, kBenchAll,
                                           &r);
      face_n = r.face_count;
      hand_n = r.hand_count;
      foot_n = r.feet_count;
      wrist_n = r.wrist_count;
      if (face_n > 0) {
        tongue_n = r.p_face[0].tongue_points_count;
        extra_n = r.p_face[0].extra_face_points_count;
        contour_n = r.p_face[0].eyeball_contour_points_count;
      }
      benchmark::DoNotOptimize(r);
    }
    state.counters["code"] = code;
    state.counters["faces"] = face_n;
    state.counters["hands"] = hand_n;
    state.counters["feet"] = foot_n;
    state.counters["wrists"] = wrist_n;
    // Points of the first face's sub-targets: each ran.
    state.counters["tongue"] = tongue_n;
    state.counters["extra"] = extra_n;
    state.counters["contour"] = contour_n;
    du_zadero_human_action_destroy(handle);
    bodies.reset();
    faces.reset();
  }
  dovoradad::gx_set_wrist_calls(prev_wrist_calls);
  dovoradad::gx_set_wrist_creators(prev_wrist);
  dovoradad::gx_set_foot_creators(prev_foot);
  dovoradad::gx_set_hand_creators(prev_hand);
  dovoradad::gx_set_part_aligner_calls(prev_parts);
}
BENCHMARK(BM_HumanActionDetectScripted)
    ->Name("human action detect 720p NV21, every target scripted (handle's own cost; bar 2 ms)")
    ->Unit(benchmark::kMillisecond);

}  // namespace
