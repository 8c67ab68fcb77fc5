// A mouth-parse package through the handle's exports, over the scripted face
// library and a scripted mouth-mask aligner: the aligner gets each tracked
// face's own landmark record and id, in the face tracker's coordinates (the
// working image over the grey image), and the masks land in the result.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "face_library_kit.h"
#include "handle_kit.h"
#include "human_action/segment/GXMouthParse.h"

namespace {

constexpr uint32_t kMouthCalling = 1u << 16;
// Face tracking, the mouth parse, and a bit that only asks for the colour
// image (the segmentation step runs on frames that have one).
constexpr uint64_t kMouthConfig =
    DU_ZADERO_FACE_DETECT | DU_ZADERO_MOUTH_PARSE | DU_ZADERO_COLOR_IMAGE_28;

// What the scripted aligner saw, per call.
struct MouthSeen {
  std::vector<int> ids;
  std::vector<float> transform0, transform4;
  std::vector<int> extra_values;
  int live_maps = 0;
};
MouthSeen* g_mouth_seen = nullptr;
int g_mouth_tag = 0;

int MouthKitCreate(cv_common_model_t, vizov::AlignmentLandmarkBase** out) {
  *out = reinterpret_cast<vizov::AlignmentLandmarkBase*>(&g_mouth_tag);
  return 0;
}
// A 4 x 4 map of (x + 4 y) / 16; patch -> grey: x' = 2 x + 10, y' = 2 y + 20.
int MouthKitDetect(vizov::AlignmentLandmarkBase*, const cv_image_t* grey,
                   const cv_landmarks_extra_t* face, int id, cv_image_t* map, float forward[9],
                   float inverse[9]) {
  if (grey == nullptr || face == nullptr) return -1;
  g_mouth_seen->ids.push_back(id);
  g_mouth_seen->transform0.push_back(face->transform[0]);
  g_mouth_seen->transform4.push_back(face->transform[4]);
  g_mouth_seen->extra_values.push_back(face->extra_value);
  float* values = new float[16];
  for (int i = 0; i < 16; ++i) values[i] = static_cast<float>(i) / 16.0f;
  *map = {reinterpret_cast<unsigned char*>(values), CV_PIX_FMT_GRAYF32, 4, 4, 16};
  ++g_mouth_seen->live_maps;
  const float f[9] = {0.5f, 0, -5, 0, 0.5f, -10, 0, 0, 1};
  const float b[9] = {2, 0, 10, 0, 2, 20, 0, 0, 1};
  std::memcpy(forward, f, sizeof f);
  std::memcpy(inverse, b, sizeof b);
  return 0;
}
int MouthKitThresholds(vizov::AlignmentLandmarkBase*, float* a, float* b) {
  *a = 0.25f;
  *b = 0.75f;
  return 0;
}
void MouthKitRelease(cv_image_t* map) {
  delete[] reinterpret_cast<float*>(map->data);
  map->data = nullptr;
  --g_mouth_seen->live_maps;
}
void MouthKitDestroy(vizov::AlignmentLandmarkBase*) {}
const GXMouthMaskCalls kMouthKitCalls = {MouthKitCreate, MouthKitDetect, MouthKitThresholds,
                                         MouthKitRelease, MouthKitDestroy};

// A face the mouth parse masks (score below its limit), with a landmark
// record whose matrix is scaled by `k`.
facekit::FaceSpec MouthFace(int id, float cx, float k) {
  facekit::FaceSpec s = facekit::MakeFace(id, cx, 120);
  s.score = 0.5f;
  s.extra = true;
  const float t[9] = {k, 0, 3, 0, k, 4, 0, 0, 1};
  std::copy(t, t + 9, s.transform);
  s.extra_value = 100 + id;
  return s;
}

struct MouthHandle {
  facekit::FaceLibraryKit kit;
  ha_test::ScriptedPackages packages;
  MouthSeen seen;
  const GXMouthMaskCalls* previous;
  du_zadero_handle_t handle = nullptr;

  MouthHandle() {
    g_mouth_seen = &seen;
    previous = GXSetDefaultMouthMaskCalls(&kMouthKitCalls);
    facekit::Package* face = kit.MakePackage("det", "align", "pose106");
    face->name = "M_Tavemio_Face_Video_5.0";
    packages.Add("face106", face, face->name);
    facekit::Package* mouth = kit.MakePackage("", "", "");
    mouth->name = "M_Segment_Mouth_1.0";
    packages.Add("mouth", mouth, mouth->name);
    const char* paths[] = {"face106", "mouth"};
    EXPECT_EQ(du_zadero_human_action_create_with_sub_models(paths, 2, kMouthCalling, &handle), 0);
  }
  ~MouthHandle() {
    du_zadero_human_action_destroy(handle);
    GXSetDefaultMouthMaskCalls(previous);
    g_mouth_seen = nullptr;
  }
};

TEST(HumanActionMouth, EachFaceRecordReachesTheAlignerAndItsMaskTheResult) {
  MouthHandle m;
  uint64_t served = 0;
  EXPECT_EQ(du_zadero_human_action_can_detect(m.handle, DU_ZADERO_MOUTH_PARSE, &served), 0);
  std::vector<unsigned char> grey(320 * 240, 90);
  m.kit.Push({MouthFace(7, 90, 2.0f), MouthFace(8, 220, 3.0f)});
  du_zadero_human_action_t r{};
  ASSERT_EQ(du_zadero_human_action_detect(m.handle, grey.data(), 0, 320, 240, 320, 0,
                                          kMouthConfig, &r),
            0);
  ASSERT_EQ(r.face_count, 2);
  // The tracker's own records in face order, at scale 1 (the grey image is
  // the working image).
  EXPECT_EQ(m.seen.ids, (std::vector<int>{7, 8}));
  EXPECT_EQ(m.seen.transform0, (std::vector<float>{2.0f, 3.0f}));
  EXPECT_EQ(m.seen.extra_values, (std::vector<int>{107, 108}));
  EXPECT_EQ(m.seen.live_maps, 0);

  ASSERT_NE(r.p_segments, nullptr);
  ASSERT_EQ(r.p_segments->mouth_parse_count, 2);
  ASSERT_NE(r.p_segments->p_mouth_parse, nullptr);
  for (int i = 0; i < 2; ++i) {
    const gx_segment_entry_t& e = r.p_segments->p_mouth_parse[i];
    EXPECT_EQ(e.face_id, 7 + i);
    ASSERT_NE(e.p_segment, nullptr);
    EXPECT_EQ(e.p_segment->width, 8);
    EXPECT_EQ(e.p_segment->height, 8);
    EXPECT_EQ(e.offset.x, 10.0f);
    EXPECT_EQ(e.offset.y, 20.0f);
    EXPECT_EQ(e.min_thres, 0.25f);
    EXPECT_EQ(e.max_thres, 0.75f);
  }

  // Without face tracking the parse does not run and leaves no entries.
  m.seen.ids.clear();
  ASSERT_EQ(du_zadero_human_action_detect(m.handle, grey.data(), 0, 320, 240, 320, 0,
                                          DU_ZADERO_MOUTH_PARSE | DU_ZADERO_COLOR_IMAGE_28, &r),
            0);
  EXPECT_TRUE(m.seen.ids.empty());
  EXPECT_EQ(r.p_segments->p_mouth_parse, nullptr);
}

TEST(HumanActionMouth, RecordsStayInTrackerCoordinatesOnPaddedAndTurnedFrames) {
  // Faces are tracked on the grey image made from the working image; the
  // record's matrix reaches the aligner unscaled whatever the input's
  // padding or turn. A padded portrait frame has a landscape working image:
  // measured against the unpadded input it would read as turned and scale
  // the record by 320 / 400.
  struct FrameCase {
    const char* what;
    int width, height, stride, rotate;
  };
  const FrameCase cases[] = {{"landscape", 320, 240, 320, 0},
                             {"padded portrait", 240, 320, 400, 0},
                             {"turned", 320, 240, 320, 1},
                             {"portrait turned", 240, 320, 240, 3}};
  for (const FrameCase& c : cases) {
    SCOPED_TRACE(c.what);
    MouthHandle m;
    std::vector<unsigned char> grey(static_cast<size_t>(c.stride) * c.height, 90);
    m.kit.Push({MouthFace(5, 100, 2.0f)});
    du_zadero_human_action_t r{};
    ASSERT_EQ(du_zadero_human_action_detect(m.handle, grey.data(), 0, c.width, c.height,
                                            c.stride, c.rotate, kMouthConfig, &r),
              0);
    ASSERT_EQ(m.seen.ids, std::vector<int>{5});
    EXPECT_EQ(m.seen.transform0[0], 2.0f);
    EXPECT_EQ(m.seen.transform4[0], 2.0f);
    ASSERT_EQ(r.p_segments->mouth_parse_count, 1);
    EXPECT_EQ(r.p_segments->p_mouth_parse[0].face_id, 5);
  }
}

}  // namespace
