// The human-action handle's cost per frame: du_zadero_human_action_detect on
// a 1280 x 720 NV21 video frame.
// - Every target scripted (106-point faces with tongue, eyeball, extra
//   points, expression coefficients and the dense mesh; hands, feet, wrists
//   with pose; figure segmentation): the face library, the tracking library
//   and the part aligners answer prepared results, the mesh and segmentation
//   networks are scripted, so the time is the handle's own: frame wrapping,
//   the derived images, result records, mapping back and the dump (bar 2 ms).
//   The scripted answers' own small allocations are counted in, so the
//   figure is an upper bound.
// - Each target alone on the library's own engine with random-weight
//   networks of the contract shapes on the photograph (bar 33 ms a frame);
//   face sub-targets run over the random face tracker, whose own time is the
//   "face" case.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cv_common_model.h"
#include "du_zadero_color_convert.h"
#include "dz_bench.h"
#include "face_library_kit.h"
#include "handle_kit.h"
#include "human_action/GXFaceSubTarget.h"
#include "human_action/GXHumanActionHandle.h"
#include "human_action/GXTrackerCreators.h"
#include "human_action/GXTrackerWrist.h"
#include "model_package.h"
#include "random_target_packages.h"
#include "scripted_network.h"
#include "tracker_kit.h"
#include "velrix_photo.h"

namespace {

// Part aligners: each answers a fixed number of points for its part.
int BenchPartPoints(int part) {
  switch (part) {
    case dovoradad::kPartEyebrow: return 26;
    case dovoradad::kPartEyelid: return 48;
    case dovoradad::kPartIris: return 38;
    case dovoradad::kPartMouth: return 64;
    case dovoradad::kPartTongue: return 12;
    case dovoradad::kPartArkit: return 52;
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
  out->point_values = new float[n];
  for (int i = 0; i < n; ++i) {
    out->point_values[i] = 0.01f * i;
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
                                                     BenchTracker, nullptr};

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

// A package opened from test-written bytes whose network entries run the
// scripted network.
struct BenchScriptedPackage {
  std::string bytes;
  ModelPackage package;
  BenchScriptedPackage(const std::string& name, const std::string& param, const char* network) {
    bytes = dz_test::WriteDetectorPackage(name, {{"param", param}}, {network});
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    ok = package.LoadFromMemory(b, b + bytes.size()) == 0 &&
         cv_common_model_set_net_options(&package, nullptr, dz_test::kScriptedBackend, nullptr) == 0;
  }
  bool ok = false;
};

// The mesh network answers 2396 vertices on a small grid; the figure network
// a centred square on its 33 x 33 input.
void BenchScriptNetworks() {
  dz_test::RegisterScriptedNetwork();
  dz_test::ScriptBook& book = dz_test::ScriptBook::Instance();
  book.Clear();
  constexpr int kVertices = 2396;
  dz_test::ScriptedBlob mesh = dz_test::MakeBlob("mesh", {1, 3, kVertices, 1});
  for (int i = 0; i < kVertices; ++i) {
    mesh.values[static_cast<size_t>(i)] = 500.0f + static_cast<float>(i % 50) * 4;
    mesh.values[static_cast<size_t>(kVertices + i)] = 250.0f + static_cast<float>(i / 50) * 4;
    mesh.values[static_cast<size_t>(2 * kVertices + i)] = static_cast<float>(i % 7);
  }
  book["align"].input_shape = {1, 212, 1, 1};
  book["align"].runs = {{mesh}};
  dz_test::ScriptedBlob seg = dz_test::MakeBlob("seg", {1, 1, 33, 33}, -6.0f);
  for (int y = 11; y < 22; ++y)
    for (int x = 11; x < 22; ++x) seg.values[static_cast<size_t>(y * 33 + x)] = 6.0f;
  book["cnn"].input_shape = {1, 3, 33, 33};
  book["cnn"].runs = {{seg}};
}

constexpr uint64_t kBenchBase = DU_ZADERO_FACE_DETECT | DU_ZADERO_DETECT_EXTRA_FACE_POINTS |
                                DU_ZADERO_DETECT_EYEBALL_CENTER |
                                DU_ZADERO_DETECT_EYEBALL_CONTOUR | DU_ZADERO_DETECT_TONGUE |
                                DU_ZADERO_HAND_DETECT | DU_ZADERO_FOOT_DETECT |
                                DU_ZADERO_WRIST_DETECT;
constexpr uint64_t kBenchAll = kBenchBase | DU_ZADERO_AVATAR_HELPINFO |
                               DU_ZADERO_DETECT_FACE_MESH | DU_ZADERO_SEG_BACKGROUND;
// What each case asks for: every target, then the base set alone and with
// each of the later targets, so that each one's share shows.
const uint64_t kBenchCases[] = {kBenchAll, kBenchBase, kBenchBase | DU_ZADERO_AVATAR_HELPINFO,
                                kBenchBase | DU_ZADERO_DETECT_FACE_MESH,
                                kBenchBase | DU_ZADERO_SEG_BACKGROUND};

void BM_HumanActionDetectScripted(benchmark::State& state) {
  const uint64_t config = kBenchCases[state.range(0)];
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
    for (const char* name : {"M_Tongue_1.0", "M_Iris_2.0", "M_Tavemio_Face_Extra_3.0",
                             "M_ARKit_Expression_1.0"}) {
      facekit::Package* p = faces->MakePackage("", "", "");
      p->name = name;
      packages.Add(name, p, name);
    }
    BenchScriptNetworks();
    BenchScriptedPackage mesh("3DMesh_2396_bench", R"({"faces": [[0, 1, 2], [2, 3, 4]]})",
                              "align");
    BenchScriptedPackage figure(
        "M_SegmentFigure_bench",
        R"({"width": 33, "height": 33, "output_name": ["seg"], "max_hwratio": 1})", "cnn");
    if (!mesh.ok || !figure.ok) state.SkipWithError("a scripted package did not open");
    packages.Add("mesh", &mesh.package, "3DMesh_2396_bench");
    packages.Add("figure", &figure.package, "M_SegmentFigure_bench");
    const char* face_paths[] = {"face106", "M_Tongue_1.0", "M_Iris_2.0",
                                "M_Tavemio_Face_Extra_3.0", "M_ARKit_Expression_1.0",
                                "mesh", "figure"};
    du_zadero_handle_t handle = nullptr;
    if (du_zadero_human_action_create_with_sub_models(face_paths, 7, 1u << 16, &handle) != 0) {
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
        contour_n = 0, mesh_n = 0, avatar_n = 0, figure_w = 0;
    for (auto _ : state) {
      state.PauseTiming();
      faces->ClearCalls();
      faces->frames.clear();
      // Faces carry their 106 points as the record's extra points too: the
      // mesh network takes those.
      std::vector<facekit::FaceSpec> pair = {facekit::MakeFace(1, 400, 300),
                                             facekit::MakeFace(2, 900, 350)};
      for (facekit::FaceSpec& f : pair) {
        f.extra = true;
        f.extra_point_count = 106;
        f.transform[0] = f.transform[4] = f.transform[8] = 1;
      }
      faces->Push(pair);
      bodies->tracks.clear();
      bodies->frames.clear();
      // Detection tracks wrists, then feet, then hands; one wrist, the
      // wrist tracker's limit.
      bodies->Push({body[0]});
      bodies->Push(body);
      bodies->Push(body);
      state.ResumeTiming();
      du_zadero_human_action_t r;
      code = du_zadero_human_action_detect(handle, frame.data(), 3, 1280, 720, 1280, 0, config,
                                           &r);
      face_n = r.face_count;
      hand_n = r.hand_count;
      foot_n = r.feet_count;
      wrist_n = r.wrist_count;
      if (face_n > 0) {
        tongue_n = r.p_face[0].tongue_points_count;
        extra_n = r.p_face[0].extra_face_points_count;
        contour_n = r.p_face[0].eyeball_contour_points_count;
        avatar_n = r.p_face[0].avatar_help_info_length;
        mesh_n = r.p_face[0].p_face_mesh != nullptr ? r.p_face[0].p_face_mesh->vertex_count : 0;
      }
      figure_w = r.p_segments != nullptr && r.p_segments->p_figure != nullptr
                     ? r.p_segments->p_figure->p_segment->width
                     : 0;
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
    state.counters["avatar_bytes"] = avatar_n;
    state.counters["mesh"] = mesh_n;
    state.counters["figure_w"] = figure_w;
    du_zadero_human_action_destroy(handle);
    bodies.reset();
    faces.reset();
    dz_test::ScriptBook::Instance().Clear();
  }
  dovoradad::gx_set_wrist_calls(prev_wrist_calls);
  dovoradad::gx_set_wrist_creators(prev_wrist);
  dovoradad::gx_set_foot_creators(prev_foot);
  dovoradad::gx_set_hand_creators(prev_hand);
  dovoradad::gx_set_part_aligner_calls(prev_parts);
}
// Arg 0: every target; 1: faces with tongue, eyeball and extra points,
// hands, feet, wrists; 2-4: that with expression coefficients, the mesh or
// figure segmentation.
BENCHMARK(BM_HumanActionDetectScripted)
    ->Name("human action detect 720p NV21, scripted targets (handle's own cost; bar 2 ms)")
    ->DenseRange(0, 4)
    ->Unit(benchmark::kMillisecond);

// One target on random-weight networks: its package (and the face package
// under a face sub-target) on the library's own engine, the photograph as a
// 720p NV21 video frame; the count of what it found is a counter.
void BM_HumanActionDetectRandom(benchmark::State& state, const ha_random::Target& target) {
  const int w = 1280, h = 720;
  std::vector<uint8_t> rgb = velrix_test::photo_rgb(w, h), bgr(rgb.size()),
                       nv21(static_cast<size_t>(w) * h * 3 / 2);
  if (rgb.empty() || du_zadero_color_convert(rgb.data(), bgr.data(), w, h, GX_BGR_RGB) != 0 ||
      du_zadero_color_convert(bgr.data(), nv21.data(), w, h, GX_BGR_NV21) != 0) {
    state.SkipWithError("the photograph did not load");
    return;
  }
  du_zadero_handle_t handle = nullptr;
  du_zadero_human_action_create(nullptr, 1u << 16, &handle);
  auto add = [&](const std::string& bytes) {
    return du_zadero_human_action_add_sub_model_from_buffer(
        handle, reinterpret_cast<const unsigned char*>(bytes.data()),
        static_cast<int>(bytes.size()));
  };
  const uint64_t config = target.config | (target.needs_face ? DU_ZADERO_FACE_DETECT : 0);
  if (handle == nullptr || (target.needs_face && add(ha_random::FacePackage()) != 0) ||
      add(target.bytes) != 0) {
    state.SkipWithError("a package was refused");
    du_zadero_human_action_destroy(handle);
    return;
  }
  int code = 0, found = 0;
  for (auto _ : state) {
    du_zadero_human_action_t r;
    code = du_zadero_human_action_detect(handle, nv21.data(), 3, w, h, w, 0, config, &r);
    found = r.face_count + r.hand_count + r.feet_count + r.wrist_count +
            (r.p_segments != nullptr && r.p_segments->p_figure != nullptr ? 1 : 0);
    benchmark::DoNotOptimize(r);
  }
  state.counters["code"] = code;
  state.counters["found"] = found;
  du_zadero_human_action_destroy(handle);
}

const bool kRandomRegistered = [] {
  static const std::vector<ha_random::Target> targets = ha_random::AllTargets();
  for (const ha_random::Target& t : targets) {
    benchmark::RegisterBenchmark(
        ("human action detect 720p NV21, random-weight " + std::string(t.name) + " (bar 33 ms)")
            .c_str(),
        BM_HumanActionDetectRandom, t)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
