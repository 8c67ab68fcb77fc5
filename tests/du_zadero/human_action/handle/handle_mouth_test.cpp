// A mouth-parse package through the handle's exports, over the scripted face
// library and a scripted mouth-mask aligner: the aligner gets each tracked
// face's own landmark record and id, in the face tracker's coordinates (the
// working image over the grey image), and the masks land in the result.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "face_library_kit.h"
#include "handle_kit.h"

namespace {

constexpr uint32_t kMouthCalling = 1u << 16;
// Face tracking, the mouth parse, and a bit that only asks for the colour
// image (the segmentation step runs on frames that have one).
constexpr uint64_t kMouthConfig =
    DU_ZADERO_FACE_DETECT | DU_ZADERO_MOUTH_PARSE | DU_ZADERO_COLOR_IMAGE_28;

// A face for the mouth parse, with a landmark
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
  ha_test::ScriptedMouthAligner seen;
  du_zadero_handle_t handle = nullptr;

  MouthHandle() {
    facekit::Package* face = kit.MakePackage("det", "align", "pose106");
    face->name = "M_Tavemio_Face_Video_5.0";
    packages.Add("face106", face, face->name);
    facekit::Package* mouth = kit.MakePackage("", "", "");
    mouth->name = "M_Segment_Mouth_1.0";
    packages.Add("mouth", mouth, mouth->name);
    const char* paths[] = {"face106", "mouth"};
    EXPECT_EQ(du_zadero_human_action_create_with_sub_models(paths, 2, kMouthCalling, &handle), 0);
  }
  ~MouthHandle() { du_zadero_human_action_destroy(handle); }
};

// The mouth parse is cut around found faces: without the face model it is
// not served.
TEST(HumanActionMouth, NotServedOnceTheFaceModelIsRemoved) {
  MouthHandle m;
  uint64_t served = 0;
  ASSERT_EQ(du_zadero_human_action_remove_model_by_config(m.handle, 0), 0);
  EXPECT_EQ(du_zadero_human_action_can_detect(m.handle, DU_ZADERO_MOUTH_PARSE, &served), -31);
  EXPECT_EQ(served, 0u);
}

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
