// The face sub-targets (tongue, eyeball contour, extra face points) through
// the handle's detection, over the scripted face library and scripted part
// aligners: the confidence and version edges, the centre means, the eyelid
// corners left out, busy and unloaded targets, removal.
#include <gtest/gtest.h>

#include <algorithm>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <thread>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "face_library_kit.h"
#include "handle_kit.h"
#include "human_action/GXFacePartBase.h"
#include "human_action/GXFaceSubTarget.h"
#include "human_action/avatar_coefficients.h"
#include "human_action/GXHumanActionHandle.h"
#include "log_capture.h"
#include "thread_state.h"

namespace {

using dovoradad::GXPartAlignerCalls;
using facekit::MakeFace;

constexpr uint32_t kSubCalling = 1u << 16;

// What each part aligner answers: point i is (base + i, 2 * i).
struct PartScript {
  int points = 0;
  float score = 0, label_score = 0;
  bool occlusion = true;
  int fail = 0;  // creation code
};

struct PartKit {
  std::mutex lock;
  std::map<int, PartScript> parts;
  std::string version = "1.11.0";
  std::vector<int> ids;  // face ids the aligners were given
  int live = 0;
  bool missing_member = false;
  // A latch: while block is set an aligner call waits inside, with entered
  // set, until the test clears block.
  std::condition_variable wake;
  bool block = false, entered = false;
  // Until an aligner call waits inside.
  void WaitEntered() {
    std::unique_lock<std::mutex> hold(lock);
    wake.wait(hold, [&] { return entered; });
  }
  // Lets the waiting aligner call go on.
  void Unblock() {
    {
      std::lock_guard<std::mutex> hold(lock);
      block = false;
    }
    wake.notify_all();
  }
};
PartKit* g_parts = nullptr;

int PartCreate(int part, cv_common_model_t, vizov::AlignmentLandmarkBase** out) {
  if (int rc = g_parts->parts[part].fail) return rc;
  *out = reinterpret_cast<vizov::AlignmentLandmarkBase*>(static_cast<intptr_t>(0x1000 + part));
  return 0;
}

int PartDetect(vizov::AlignmentLandmarkBase* handle, const cv_image_t* image,
               const cv_landmarks_extra_t* face, int id, cv_landmarks_t* out) {
  if (image == nullptr || face == nullptr || image->pixel_format != 0) return -1;
  const int part = static_cast<int>(reinterpret_cast<intptr_t>(handle) - 0x1000);
  std::unique_lock<std::mutex> hold(g_parts->lock);
  if (g_parts->block) {
    g_parts->entered = true;
    g_parts->wake.notify_all();
    g_parts->wake.wait(hold, [] { return !g_parts->block; });
  }
  g_parts->ids.push_back(id);
  const PartScript& s = g_parts->parts[part];
  out->point_count = s.points;
  out->score = s.score;
  out->label_score = s.label_score;
  if (s.points > 0) {
    out->points = new float[3 * s.points];
    for (int i = 0; i < s.points; ++i) {
      out->points[3 * i] = static_cast<float>(100 * part + i);
      out->points[3 * i + 1] = static_cast<float>(2 * i);
      out->points[3 * i + 2] = 0;
    }
    if (part == dovoradad::kPartArkit) {
      out->point_values = new float[s.points];
      for (int i = 0; i < s.points; ++i) out->point_values[i] = 0.01f * static_cast<float>(i);
    }
    if (s.occlusion) {
      out->occlusion = new unsigned char[s.points];
      for (int i = 0; i < s.points; ++i) out->occlusion[i] = static_cast<unsigned char>(i % 2);
    }
    ++g_parts->live;
  }
  return 0;
}

void PartRelease(cv_landmarks_t* r) {
  if (r->points == nullptr) return;
  delete[] r->points;
  delete[] r->occlusion;
  delete[] r->point_values;
  r->point_values = nullptr;
  r->points = nullptr;
  r->occlusion = nullptr;
  --g_parts->live;
}

void PartDestroy(vizov::AlignmentLandmarkBase*) {}

int PartSub(cv_common_model_t package, const char*, cv_common_model_t* out) {
  if (g_parts->missing_member) return -1;
  *out = package;
  return 0;
}

void PartVersion(cv_common_model_t, char* version) {
  std::strcpy(version, g_parts->version.c_str());
}

const GXPartAlignerCalls kPartCalls = {PartCreate, PartDetect, PartRelease,
                                       PartDestroy, PartSub,    PartVersion, nullptr};

struct SubHandle {
  facekit::FaceLibraryKit kit;
  ha_test::ScriptedPackages packages;
  PartKit parts;
  const GXPartAlignerCalls* previous;
  du_zadero_handle_t handle = nullptr;
  std::vector<unsigned char> grey = std::vector<unsigned char>(320 * 240, 90);
  int tags = 0;

  // passes: track calls per detection (three for a still picture).
  explicit SubHandle(uint32_t config = kSubCalling, int passes = 1) : passes_(passes) {
    g_parts = &parts;
    previous = dovoradad::gx_set_part_aligner_calls(&kPartCalls);
    facekit::Package* p106 = kit.MakePackage("det", "align", "pose106");
    p106->name = "M_Tavemio_Face_Video_5.0";
    packages.Add("face106", p106, p106->name);
    EXPECT_EQ(du_zadero_human_action_create("face106", config, &handle), 0);
  }
  ~SubHandle() {
    du_zadero_human_action_destroy(handle);
    dovoradad::gx_set_part_aligner_calls(previous);
    g_parts = nullptr;
  }
  dovoradad::GXHumanActionHandle* H() {
    return static_cast<dovoradad::GXHumanActionHandle*>(handle);
  }
  int Add(const std::string& name) {
    facekit::Package* p = kit.MakePackage("", "", "");
    p->name = name;
    const std::string path = "sub" + std::to_string(tags++);
    packages.Add(path, p, name);
    return du_zadero_human_action_add_sub_model(handle, path.c_str());
  }
  du_zadero_human_action_t Detect(uint64_t config, int faces = 1) {
    std::vector<facekit::FaceSpec> list;
    for (int i = 0; i < faces; ++i) list.push_back(MakeFace(4 + i, 80.0f + 120.0f * i, 120));
    for (int pass = 0; pass < passes_; ++pass) kit.Push(list);
    du_zadero_human_action_t r{};
    EXPECT_EQ(du_zadero_human_action_detect(handle, grey.data(), 0, 320, 240, 320, 0,
                                            DU_ZADERO_FACE_DETECT | config, &r),
              0);
    EXPECT_EQ(r.face_count, faces);
    return r;
  }
  int passes_;
};

TEST(HumanActionSubTargets, TongueShowsAboveConfidence002) {
  SubHandle s;
  ASSERT_EQ(s.Add("M_Tongue_1.0"), 0);
  uint64_t served = 0;
  EXPECT_EQ(du_zadero_human_action_can_detect(s.handle, DU_ZADERO_DETECT_TONGUE, &served), 0);
  struct ConfidenceCase {
    float score;
    bool occlusion;
    int count;
  };
  const ConfidenceCase cases[] = {{0.02f, true, 0}, {0.021f, true, 12}, {0.5f, false, 12}};
  for (const ConfidenceCase& c : cases) {
    SCOPED_TRACE(c.score);
    s.parts.parts[dovoradad::kPartTongue] = PartScript{12, c.score, 0, c.occlusion, 0};
    du_zadero_human_action_t r = s.Detect(DU_ZADERO_DETECT_TONGUE);
    const du_zadero_face_t& f = r.p_face[0];
    ASSERT_EQ(f.tongue_points_count, c.count);
    if (c.count == 0) {
      EXPECT_EQ(f.p_tongue_points, nullptr);
      EXPECT_EQ(f.p_tongue_points_score, nullptr);
      continue;
    }
    EXPECT_EQ(f.p_tongue_points[5].x, 405.0f);
    EXPECT_EQ(f.p_tongue_points[5].y, 10.0f);
    // Scores are the visibility bytes; none make 0.
    EXPECT_EQ(f.p_tongue_points_score[5], c.occlusion ? 1.0f : 0.0f);
    EXPECT_EQ(f.p_tongue_points_score[4], 0.0f);
  }
  EXPECT_EQ(s.parts.ids.back(), 4);  // the face's tracking id keys the crop
  EXPECT_EQ(s.parts.live, 0);
  // Removal unloads the model; the target stays and only logs.
  EXPECT_EQ(du_zadero_human_action_remove_model_by_config(s.handle, 3), 0);
  EXPECT_EQ(du_zadero_human_action_can_detect(s.handle, DU_ZADERO_DETECT_TONGUE, &served), -31);
  du_zadero_human_action_t r = s.Detect(DU_ZADERO_DETECT_TONGUE);
  EXPECT_EQ(r.p_face[0].tongue_points_count, 0);
}

// The part aligners keep each face's crop by the id they are given while the
// face hardly moves, and a negative id keeps nothing. In image mode every
// picture numbers its faces from 0: the tongue, eyeball, extra-point and
// avatar aligners are given no id there, so no picture's crop comes from an
// earlier one; a video's faces key their crops by their tracking ids.
TEST(HumanActionSubTargets, ImageModeKeysNoCropByFaceId) {
  const uint64_t bits = DU_ZADERO_DETECT_TONGUE | DU_ZADERO_DETECT_EYEBALL_CONTOUR |
                        DU_ZADERO_DETECT_EXTRA_FACE_POINTS | DU_ZADERO_AVATAR_HELPINFO;
  for (const bool image : {false, true}) {
    SCOPED_TRACE(image ? "image mode" : "video mode");
    SubHandle s(kSubCalling | (image ? 1u << 18 : 0u), image ? 3 : 1);
    s.parts.parts[dovoradad::kPartTongue] = PartScript{12, 0.5f, 0, true, 0};
    s.parts.parts[dovoradad::kPartIris] = PartScript{38, 1, 1, true, 0};
    s.parts.parts[dovoradad::kPartEyelid] = PartScript{48, 1, 1, true, 0};
    s.parts.parts[dovoradad::kPartEyebrow] = PartScript{26, 1, 1, true, 0};
    s.parts.parts[dovoradad::kPartMouth] = PartScript{64, 1, 1, true, 0};
    s.parts.parts[dovoradad::kPartArkit] = PartScript{52, 0, 0, false, 0};
    for (const char* name : {"M_Tongue_1.0", "M_Iris_2.0", "M_Tavemio_Face_Extra_3.0",
                             "M_ARKit_Expression_1.0"}) {
      ASSERT_EQ(s.Add(name), 0) << name;
    }
    for (int picture = 0; picture < 2; ++picture) {
      s.parts.ids.clear();
      s.Detect(bits, 2);
      // Two faces, six aligners each.
      ASSERT_EQ(s.parts.ids.size(), 12u);
      const auto given = [&](int id) { return std::count(s.parts.ids.begin(), s.parts.ids.end(), id); };
      EXPECT_EQ(given(-1), image ? 12 : 0);
      EXPECT_EQ(given(4), image ? 0 : 6);
      EXPECT_EQ(given(5), image ? 0 : 6);
    }
  }
}

// The avatar coefficients fade out while a video's head is turned away and
// back in over five frames when it returns. Separate pictures do not fade:
// a frontal picture after a turned one gives the aligner's coefficients as
// they are, as on a fresh handle.
TEST(HumanActionSubTargets, ImageModeFadesNoAvatarCoefficientsOverPictures) {
  SubHandle s(kSubCalling | (1u << 18), 3);
  s.parts.parts[dovoradad::kPartArkit] = PartScript{52, 0, 0, false, 0};
  ASSERT_EQ(s.Add("M_ARKit_Expression_1.0"), 0);
  s.kit.default_angles = {60, 0, 0};
  du_zadero_human_action_t r = s.Detect(DU_ZADERO_AVATAR_HELPINFO);
  ASSERT_EQ(r.p_face[0].avatar_help_info_length, 212);
  EXPECT_EQ(reinterpret_cast<const float*>(r.p_face[0].p_avatar_help_info)[2], 0.0f);  // turned away
  s.kit.default_angles = {1, 2, 3};
  r = s.Detect(DU_ZADERO_AVATAR_HELPINFO);
  ASSERT_EQ(r.p_face[0].avatar_help_info_length, 212);
  const float* values = reinterpret_cast<const float*>(r.p_face[0].p_avatar_help_info) + 1;
  for (int i = 0; i < 52; ++i) EXPECT_EQ(values[i], 0.01f * static_cast<float>(i)) << i;
}

TEST(HumanActionSubTargets, EyeballScoresFollowTheModelVersion) {
  struct VersionCase {
    const char* version;
    float left, right;
  };
  const VersionCase cases[] = {
      {"1.10.0", 0.08f, 0.06f}, {"1.11.0", 0.8f, 0.6f}, {"2.0.0", 0.8f, 0.6f},
      {"0.99", 0.08f, 0.06f},   {"99999999999999999999.1", 0.8f, 0.6f}};
  for (const VersionCase& c : cases) {
    SCOPED_TRACE(c.version);
    SubHandle s;
    s.parts.version = c.version;
    s.parts.parts[dovoradad::kPartIris] = PartScript{38, 0.8f, 0.6f, true, 0};
    ASSERT_EQ(s.Add("M_Iris_2.0"), 0);
    du_zadero_human_action_t r = s.Detect(DU_ZADERO_DETECT_EYEBALL_CENTER |
                                          DU_ZADERO_DETECT_EYEBALL_CONTOUR);
    const du_zadero_face_t& f = r.p_face[0];
    EXPECT_FLOAT_EQ(f.left_eyeball_score, c.left);
    EXPECT_FLOAT_EQ(f.right_eyeball_score, c.right);
    ASSERT_EQ(f.eyeball_contour_points_count, 38);
    ASSERT_EQ(f.eyeball_center_points_count, 2);
    // Means of points 0-18 and 19-37.
    EXPECT_FLOAT_EQ(f.p_eyeball_center[0].x, 200.0f + 9.0f);
    EXPECT_FLOAT_EQ(f.p_eyeball_center[1].x, 200.0f + 28.0f);
    EXPECT_FLOAT_EQ(f.p_eyeball_center[1].y, 56.0f);
  }
  EXPECT_EQ(dovoradad::GXEyeBallContour::ParseVersion("99999999999999999999.1.2")[0], INT32_MAX);
  EXPECT_EQ(dovoradad::GXEyeBallContour::ParseVersion("1.10.3.7")[2], 3);
}

TEST(HumanActionSubTargets, EyeballBitsAndShortContours) {
  SubHandle s;
  ASSERT_EQ(s.Add("M_Iris_2.0"), 0);
  struct BitsCase {
    uint64_t bits;
    int points;
    int contour, centres;
  };
  const BitsCase cases[] = {
      {DU_ZADERO_DETECT_EYEBALL_CENTER, 38, 0, 2},
      {DU_ZADERO_DETECT_EYEBALL_CONTOUR, 38, 38, 0},
      // One point makes no pair of eyes.
      {DU_ZADERO_DETECT_EYEBALL_CENTER | DU_ZADERO_DETECT_EYEBALL_CONTOUR, 1, 1, 0},
      {DU_ZADERO_DETECT_EYEBALL_CENTER | DU_ZADERO_DETECT_EYEBALL_CONTOUR, 2, 2, 2},
  };
  for (const BitsCase& c : cases) {
    SCOPED_TRACE(c.points);
    s.parts.parts[dovoradad::kPartIris] = PartScript{c.points, 1, 1, true, 0};
    du_zadero_human_action_t r = s.Detect(c.bits);
    EXPECT_EQ(r.p_face[0].eyeball_contour_points_count, c.contour);
    EXPECT_EQ(r.p_face[0].eyeball_center_points_count, c.centres);
    EXPECT_EQ(r.p_face[0].p_eyeball_center == nullptr, c.centres == 0);
  }
}

TEST(HumanActionSubTargets, ExtraFacePointsLeaveTheEyelidCornersOut) {
  SubHandle s;
  s.parts.parts[dovoradad::kPartEyelid] = PartScript{48, 1, 1, true, 0};
  s.parts.parts[dovoradad::kPartEyebrow] = PartScript{26, 1, 1, true, 0};
  s.parts.parts[dovoradad::kPartMouth] = PartScript{64, 1, 1, true, 0};
  ASSERT_EQ(s.Add("M_Tavemio_Face_Extra_3.0"), 0);
  du_zadero_human_action_t r = s.Detect(DU_ZADERO_DETECT_EXTRA_FACE_POINTS, 2);
  for (int i = 0; i < 2; ++i) {
    const du_zadero_face_t& f = r.p_face[i];
    ASSERT_EQ(f.extra_face_points_count, 134);
    // Eyelid points 1-22 and 25-46 (part 1 puts x at 100 + index).
    EXPECT_EQ(f.p_extra_face_points[0].x, 101.0f);
    EXPECT_EQ(f.p_extra_face_points[21].x, 122.0f);
    EXPECT_EQ(f.p_extra_face_points[22].x, 125.0f);
    EXPECT_EQ(f.p_extra_face_points[43].x, 146.0f);
    // Eyebrow points 0-25 at 44-69 (part 0 puts x at its index).
    EXPECT_EQ(f.p_extra_face_points[44].x, 0.0f);
    EXPECT_EQ(f.p_extra_face_points[45].x, 1.0f);
    EXPECT_EQ(f.p_extra_face_points[69].x, 25.0f);
    EXPECT_EQ(f.p_extra_face_points[70].x, 300.0f);  // mouth point 0
    EXPECT_EQ(f.p_extra_face_points[133].x, 363.0f);
  }
  // Too few eyelid points: nothing.
  s.parts.parts[dovoradad::kPartEyelid].points = 4;
  r = s.Detect(DU_ZADERO_DETECT_EXTRA_FACE_POINTS);
  EXPECT_EQ(r.p_face[0].extra_face_points_count, 0);
  EXPECT_EQ(r.p_face[0].p_extra_face_points, nullptr);
  EXPECT_EQ(s.parts.live, 0);
  // A package without its three members is refused; the loaded parts stay.
  s.parts.missing_member = true;
  uint64_t served = 0;
  std::string log;
  log = dz_test::CapturedLog([&] { EXPECT_EQ(s.Add("M_Tavemio_Face_Extra_3.1"), -8); });
  EXPECT_NE(log.find("failed to find eyebrow.model in model package"), std::string::npos) << log;
  EXPECT_NE(log.find("the loaded face extra model stays"), std::string::npos) << log;
  EXPECT_EQ(du_zadero_human_action_can_detect(s.handle, DU_ZADERO_DETECT_EXTRA_FACE_POINTS,
                                              &served),
            0);
}

TEST(HumanActionSubTargets, BusySubTargetSkipsTheFrame) {
  SubHandle s;
  s.parts.parts[dovoradad::kPartTongue] = PartScript{12, 0.5f, 0, true, 0};
  ASSERT_EQ(s.Add("M_Tongue_1.0"), 0);
  auto* h = static_cast<dovoradad::GXHumanActionHandle*>(s.handle);
  // Loading holds the target's mutex: a detection meanwhile skips it.
  struct Hold : dovoradad::GXTongue {
    static std::mutex dovoradad::GXFaceSubTarget::*Lock() { return &Hold::mutex_; }
  };
  {
    // Another thread holds it, as a load would.
    std::mutex gate;
    std::condition_variable cv;
    bool held = false, release = false;
    std::thread loader([&] {
      std::lock_guard<std::mutex> busy(h->tongue()->*Hold::Lock());
      std::unique_lock<std::mutex> g(gate);
      held = true;
      cv.notify_all();
      cv.wait(g, [&] { return release; });
    });
    {
      std::unique_lock<std::mutex> g(gate);
      cv.wait(g, [&] { return held; });
    }
    du_zadero_human_action_t r = s.Detect(DU_ZADERO_DETECT_TONGUE);
    EXPECT_EQ(r.p_face[0].tongue_points_count, 0);
    EXPECT_EQ(r.p_face[0].p_tongue_points, nullptr);
    {
      std::lock_guard<std::mutex> g(gate);
      release = true;
    }
    cv.notify_all();
    loader.join();
  }
  du_zadero_human_action_t r = s.Detect(DU_ZADERO_DETECT_TONGUE);
  EXPECT_EQ(r.p_face[0].tongue_points_count, 12);
}

// A destroy from another thread while a detection runs: the detection ends
// on the handle and frees it as it returns, so the result it was filling
// points into freed storage. It answers -2 and hands back an empty result,
// never a face whose arrays are gone; once it returned nothing of the handle
// is left.
TEST(HumanActionSubTargets, ADetectionThatADestroyMetHandsNothingOut) {
  SubHandle s;
  s.parts.parts[dovoradad::kPartTongue] = PartScript{12, 0.5f, 0, true, 0};
  ASSERT_EQ(s.Add("M_Tongue_1.0"), 0);
  s.kit.Push({MakeFace(4, 80, 120)});
  s.parts.block = true;
  du_zadero_human_action_t r{};
  int rc = 0;
  std::thread camera([&] {
    rc = du_zadero_human_action_detect(s.handle, s.grey.data(), 0, 320, 240, 320, 0,
                                       DU_ZADERO_FACE_DETECT | DU_ZADERO_DETECT_TONGUE, &r);
  });
  s.parts.WaitEntered();
  du_zadero_human_action_destroy(s.handle);
  s.handle = nullptr;
  s.parts.Unblock();
  camera.join();
  EXPECT_EQ(rc, -2);
  EXPECT_EQ(r.face_count, 0);
  EXPECT_EQ(r.p_face, nullptr);
  EXPECT_EQ(s.parts.live, 0);
}

// Two threads detecting on one handle: a frame's detection bits take effect
// together with its frame. A frame asking for faces, queued before a frame
// that turns them off, is tracked before that frame's tracker reset, as it
// would be one thread after the other; the face bits were once applied on
// their own, so the second frame's reset came in between.
TEST(HumanActionSubTargets, DetectionBitsTakeEffectWithTheirFrame) {
  SubHandle s;
  s.parts.parts[dovoradad::kPartTongue] = PartScript{12, 0.5f, 0, true, 0};
  ASSERT_EQ(s.Add("M_Tongue_1.0"), 0);
  s.kit.Push({MakeFace(4, 80, 120)});
  s.kit.Push({MakeFace(4, 82, 120)});
  s.parts.block = true;
  // A frame held inside its tongue aligner holds the handle.
  std::thread held([&] {
    du_zadero_human_action_t r{};
    EXPECT_EQ(du_zadero_human_action_detect(s.handle, s.grey.data(), 0, 320, 240, 320, 0,
                                            DU_ZADERO_FACE_DETECT | DU_ZADERO_DETECT_TONGUE, &r),
              0);
  });
  s.parts.WaitEntered();
  s.kit.ClearCalls();
  // Then a frame with faces, then one without, each queued behind it.
  auto queued = [&](uint64_t bits) {
    std::atomic<long> tid{0};
    std::thread t([&, bits] {
      tid = dz_test::CurrentThreadId();
      du_zadero_human_action_t r{};
      EXPECT_EQ(du_zadero_human_action_detect(s.handle, s.grey.data(), 0, 320, 240, 320, 0, bits,
                                              &r),
                0);
      EXPECT_EQ(r.face_count, bits != 0 ? 1 : 0);
    });
    while (tid.load() == 0) std::this_thread::yield();
    dz_test::WaitUntilThreadBlocks(tid.load());
    return t;
  };
  std::thread faces = queued(DU_ZADERO_FACE_DETECT);
  std::thread none = queued(0);
  s.parts.Unblock();
  held.join();
  faces.join();
  none.join();
  std::vector<std::string> order;
  for (const std::string& call : s.kit.CallNames()) {
    if (call == "compact track" || call == "compact reset") order.push_back(call);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"compact track", "compact reset"}));
}

TEST(HumanActionSubTargets, AvatarHelpInformationOf52Coefficients) {
  SubHandle s;
  s.parts.parts[dovoradad::kPartArkit] = PartScript{52, 0, 0, false, 0};
  ASSERT_EQ(s.Add("M_ARKit_Expression_1.0"), 0);
  uint64_t served = 0;
  EXPECT_EQ(du_zadero_human_action_can_detect(s.handle, DU_ZADERO_AVATAR_HELPINFO, &served), 0);
  du_zadero_human_action_t r = s.Detect(DU_ZADERO_AVATAR_HELPINFO, 2);
  for (int i = 0; i < 2; ++i) {
    const du_zadero_face_t& f = r.p_face[i];
    ASSERT_EQ(f.avatar_help_info_length, 212);
    float* values = nullptr;
    int count = 0;
    EXPECT_EQ(dovoradad::get_avatar_coefficients(&f, &values, &count), 1);
    EXPECT_EQ(count, 52);
    EXPECT_EQ(reinterpret_cast<const float*>(f.p_avatar_help_info)[0], 52.0f);
  }
  // Without the bit the faces carry nothing.
  r = s.Detect(0);
  EXPECT_EQ(r.p_face[0].p_avatar_help_info, nullptr);
  EXPECT_EQ(du_zadero_human_action_remove_model_by_config(s.handle, 8), 0);
  EXPECT_EQ(du_zadero_human_action_can_detect(s.handle, DU_ZADERO_AVATAR_HELPINFO, &served), -31);
  EXPECT_EQ(s.parts.live, 0);
}

TEST(HumanActionSubTargets, FacePartPointsStayWithinTheFaceExtraPoints) {
  PartKit parts;
  g_parts = &parts;
  const GXPartAlignerCalls* previous = dovoradad::gx_set_part_aligner_calls(&kPartCalls);
  {
    parts.parts[dovoradad::kPartEyelid] = PartScript{48, 0, 0, false, 0};
    parts.parts[dovoradad::kPartMouth] = PartScript{80, 0, 0, false, 0};
    parts.parts[dovoradad::kPartEyebrow] = PartScript{26, 0, 0, false, 0};
    int tag = 0;
    dovoradad::GXFacePartBase eyebrow(0), eyelid(1), lips(2), wrong(7);
    EXPECT_EQ(eyebrow.loadModel(&tag), 0);
    EXPECT_EQ(eyelid.loadModel(&tag), 0);
    EXPECT_EQ(lips.loadModel(&tag), 0);
    EXPECT_EQ(wrong.loadModel(&tag), -1);
    EXPECT_EQ(wrong.destroyHandles(), -31);
    std::vector<unsigned char> px(64 * 64, 1);
    cv_image_t grey{};  // a 64 x 64 grey frame
    grey.data = px.data();
    grey.width = grey.height = grey.stride = 64;
    cv_landmarks_extra_t record{};
    const cv_landmarks_extra_t* records[1] = {&record};
    std::vector<gx_pointf_t> extra(134, gx_pointf_t{-1, -1});
    du_zadero_face_t face{};
    face.p_extra_face_points = extra.data();
    face.extra_face_points_count = 134;
    EXPECT_EQ(eyelid.run(&grey, records, &face, 1), 0);
    EXPECT_EQ(extra[0].x, 101.0f);
    EXPECT_EQ(extra[21].x, 122.0f);
    EXPECT_EQ(extra[22].x, 125.0f);
    EXPECT_EQ(extra[43].x, 146.0f);
    EXPECT_EQ(extra[44].x, -1.0f);
    // The 26 eyebrow points fill 44-69 (part 0 puts x at its index).
    EXPECT_EQ(eyebrow.run(&grey, records, &face, 1), 0);
    EXPECT_EQ(extra[43].x, 146.0f);
    EXPECT_EQ(extra[44].x, 0.0f);
    EXPECT_EQ(extra[69].x, 25.0f);
    EXPECT_EQ(extra[70].x, -1.0f);
    // 80 lip points from 70 stop at the face's own count.
    face.extra_face_points_count = 100;
    EXPECT_EQ(lips.run(&grey, records, &face, 1), 0);
    EXPECT_EQ(extra[70].x, 300.0f);
    EXPECT_EQ(extra[99].x, 329.0f);
    EXPECT_EQ(extra[100].x, -1.0f);
    // With all 134 the last lip point reaches the last slot.
    face.extra_face_points_count = 134;
    EXPECT_EQ(lips.run(&grey, records, &face, 1), 0);
    EXPECT_EQ(extra[133].x, 363.0f);
    EXPECT_EQ(parts.live, 0);
  }
  dovoradad::gx_set_part_aligner_calls(previous);
  g_parts = nullptr;
}

// One detection holds the detect lock while a network runs: parameters and
// reset wait for it, a package still loads, and a target busy loading is
// skipped by the detection instead of waited for.
TEST(HumanActionSubTargets, OneDetectionAtATimeWhileLoadingGoesOn) {
  SubHandle s;
  s.parts.parts[dovoradad::kPartTongue] = PartScript{12, 0.5f, 0, true, 0};
  ASSERT_EQ(s.Add("M_Tongue_1.0"), 0);
  {
    std::lock_guard<std::mutex> hold(s.parts.lock);
    s.parts.block = true;
  }
  std::thread detection([&] { s.Detect(DU_ZADERO_DETECT_TONGUE); });
  s.parts.WaitEntered();
  std::atomic<bool> set_done{false}, reset_done{false};
  std::thread setter([&] {
    EXPECT_EQ(du_zadero_human_action_setparam(s.handle, 0, 4), 0);
    set_done = true;
  });
  std::thread resetter([&] {
    EXPECT_EQ(du_zadero_human_action_reset(s.handle), 0);
    reset_done = true;
  });
  // A package of a target that exists loads meanwhile (a new target's slot
  // is made under the detect lock and would wait).
  EXPECT_EQ(du_zadero_human_action_add_sub_model(s.handle, "face106"), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(set_done);
  EXPECT_FALSE(reset_done);
  s.parts.Unblock();
  detection.join();
  setter.join();
  resetter.join();
  EXPECT_TRUE(set_done);
  EXPECT_TRUE(reset_done);
  float v = 0;
  EXPECT_EQ(du_zadero_human_action_getparam(s.handle, 0, &v), 0);
  EXPECT_EQ(v, 4.0f);
  EXPECT_EQ(s.H()->tracker106()->targetLimit, 4);
}

// The iris model and the 282-point model both serve the eyeballs: removing
// one of them, in either order, leaves them served until the other goes.
TEST(HumanActionSubTargets, EyeballsStayServedWhileOneOfTheirModelsIsLoaded) {
  constexpr uint64_t kEyeballs = DU_ZADERO_DETECT_EYEBALL_CENTER | DU_ZADERO_DETECT_EYEBALL_CONTOUR;
  for (const int first : {1, 2}) {
    SCOPED_TRACE(first);
    SubHandle s;
    facekit::Package* p282 = s.kit.MakePackage("det", "align", "pose106");
    p282->name = "M_Tavemio_Face_Extra_Advanced_2.0";
    s.packages.Add("face282", p282, p282->name);
    ASSERT_EQ(du_zadero_human_action_add_sub_model(s.handle, "face282"), 0);
    ASSERT_EQ(s.Add("M_Iris_2.0"), 0);
    uint64_t served = 0;
    EXPECT_EQ(du_zadero_human_action_remove_model_by_config(s.handle, first), 0);
    EXPECT_EQ(du_zadero_human_action_can_detect(s.handle, kEyeballs, &served), 0);
    EXPECT_EQ(du_zadero_human_action_remove_model_by_config(s.handle, 3 - first), 0);
    EXPECT_EQ(du_zadero_human_action_can_detect(s.handle, kEyeballs, &served), -31);
    EXPECT_EQ(served, 0u);
  }
}

// A face-extra package that fails takes nothing from the 282-point model,
// which serves the extra points too.
TEST(HumanActionSubTargets, AFailedExtraPackageLeavesThe282ExtraPointsServed) {
  SubHandle s;
  facekit::Package* p282 = s.kit.MakePackage("det", "align", "pose106");
  p282->name = "M_Tavemio_Face_Extra_Advanced_2.0";
  s.packages.Add("face282", p282, p282->name);
  ASSERT_EQ(du_zadero_human_action_add_sub_model(s.handle, "face282"), 0);
  s.parts.missing_member = true;
  EXPECT_NE(s.Add("M_Tavemio_Face_Extra_3.0"), 0);
  uint64_t served = 0;
  EXPECT_EQ(du_zadero_human_action_can_detect(s.handle, DU_ZADERO_DETECT_EXTRA_FACE_POINTS, &served),
            0);
}

}  // namespace
