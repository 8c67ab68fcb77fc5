#include "human_action/segment/GXMouthParse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "human_action/segment/GXSegmentMgr.h"
#include "scripted_network.h"

namespace {

// A scripted mouth-mask aligner: a 4 x 4 patch map whose value at (x, y) is
// (x + 4 y) / 16, patch -> grey x' = 2 x + 10, y' = 2 y + 20.
struct MouthScript {
  int create_code = 0;
  int detect_code = 0;
  float inverse[9] = {2, 0, 10, 0, 2, 20, 0, 0, 1};
  float forward[9] = {0.5f, 0, -5, 0, 0.5f, -10, 0, 0, 1};
  std::vector<int> detected_ids;
  std::vector<float> transform0;  // transform[0] of each record the aligner saw
  int releases = 0, destroys = 0;
};
MouthScript& Script() {
  static MouthScript s;
  return s;
}
int ScriptCreate(cv_common_model_t, vizov::AlignmentLandmarkBase** out) {
  if (Script().create_code != 0) return Script().create_code;
  *out = reinterpret_cast<vizov::AlignmentLandmarkBase*>(&Script());
  return 0;
}
int ScriptDetect(vizov::AlignmentLandmarkBase* aligner, const cv_image_t*,
                 const cv_landmarks_extra_t* face, int id, cv_image_t* map, float forward[9],
                 float inverse[9]) {
  if (aligner == nullptr) return -2;
  if (Script().detect_code != 0) return Script().detect_code;
  Script().detected_ids.push_back(id);
  Script().transform0.push_back(face->transform[0]);
  float* values = new float[16];
  for (int i = 0; i < 16; ++i) values[i] = static_cast<float>(i) / 16.0f;
  *map = {reinterpret_cast<unsigned char*>(values), CV_PIX_FMT_GRAYF32, 4, 4, 16, 0, 0, 0, 0, 0};
  std::memcpy(forward, Script().forward, sizeof Script().forward);
  std::memcpy(inverse, Script().inverse, sizeof Script().inverse);
  return 0;
}
int ScriptThresholds(vizov::AlignmentLandmarkBase*, float* a, float* b) {
  *a = 0.25f;
  *b = 0.75f;
  return 0;
}
void ScriptRelease(cv_image_t* map) {
  delete[] reinterpret_cast<float*>(map->data);
  map->data = nullptr;
  ++Script().releases;
}
void ScriptDestroy(vizov::AlignmentLandmarkBase*) { ++Script().destroys; }
const GXMouthMaskCalls kScriptCalls = {ScriptCreate, ScriptDetect, ScriptThresholds, ScriptRelease,
                                       ScriptDestroy};

struct MouthFrame {
  explicit MouthFrame(int faces_n) : faces(faces_n), records(faces_n), pointers(faces_n) {
    grey = {grey_bytes.data(), CV_PIX_FMT_GRAY8, 64, 48, 64, 0, 0, 0, 0, 0};
    for (int i = 0; i < faces_n; ++i) {
      faces[i].face106.ID = 100 + i;
      faces[i].face106.score = 0.5f;
      records[i].transform[0] = 3.0f;
      pointers[i] = &records[i];
    }
    result.p_segments = &set;
  }
  int Detect(GXMouthParse& parse, int rotation = 0, bool back = false, float scale = 1.0f,
             int record_count = -1) {
    return parse.Detect(&grey, pointers.data(),
                        record_count < 0 ? static_cast<int>(pointers.size()) : record_count,
                        faces.data(), static_cast<int>(faces.size()), &result, rotation, back,
                        scale);
  }
  std::vector<uint8_t> grey_bytes = std::vector<uint8_t>(64 * 48, 0);
  cv_image_t grey{};
  std::vector<du_zadero_face_t> faces;
  std::vector<cv_landmarks_extra_t> records;
  std::vector<const cv_landmarks_extra_t*> pointers;
  gx_segment_set_t set{};
  du_zadero_human_action_t result{};
};

uint8_t MaskAt(const gx_segment_entry_t& e, int x, int y) {
  return e.p_segment->data[y * e.p_segment->stride + x];
}

class GXMouthParseTest : public testing::Test {
 protected:
  void SetUp() override { Script() = MouthScript(); }
};

TEST_F(GXMouthParseTest, EveryFaceGetsAMaskHoweverConfident) {
  GXMouthParse parse(kScriptCalls);
  ASSERT_EQ(parse.Create(nullptr), 0);
  MouthFrame f(2);
  // A confidently tracked face is masked like any other.
  f.faces[0].face106.score = 0.9f;
  EXPECT_EQ(f.Detect(parse), 0);
  EXPECT_EQ(f.set.mouth_parse_count, 2);
  ASSERT_GE(parse.m_entries.size(), 2u);
  const gx_segment_entry_t& e0 = parse.m_entries[0];
  ASSERT_NE(e0.p_segment, nullptr);
  EXPECT_EQ(e0.face_id, 100);
  EXPECT_EQ(e0.p_segment->width, 8);
  EXPECT_EQ(MaskAt(e0, 2, 2), 79);
  const gx_segment_entry_t& e1 = parse.m_entries[1];
  ASSERT_NE(e1.p_segment, nullptr);
  EXPECT_EQ(e1.face_id, 101);
  EXPECT_EQ(e1.p_segment->width, 8);
  EXPECT_EQ(e1.p_segment->height, 8);
  EXPECT_EQ(e1.p_segment->stride, 8);
  EXPECT_EQ(e1.offset.x, 10.0f);
  EXPECT_EQ(e1.offset.y, 20.0f);
  EXPECT_EQ(e1.score, 1.0f);
  EXPECT_EQ(e1.min_thres, 0.25f);  // the aligner's thresholds, as floats
  EXPECT_EQ(e1.max_thres, 0.75f);
  EXPECT_EQ(e1.scale.x, 1.0f);
  EXPECT_EQ(e1.rotate, 0);
  // Pixel (2, 2) samples patch (1, 1) = 5 / 16; past the patch's last column
  // and row the map reads 1.
  EXPECT_EQ(MaskAt(e1, 2, 2), 79);
  EXPECT_EQ(MaskAt(e1, 0, 0), 0);
  EXPECT_EQ(MaskAt(e1, 7, 0), 255);
  EXPECT_EQ(MaskAt(e1, 0, 7), 255);
  EXPECT_EQ(Script().detected_ids, (std::vector<int>{100, 101}));
  EXPECT_EQ(Script().releases, 2);
  // The same box size reuses the mask's array.
  const uint8_t* bytes = e1.p_segment->data;
  f.Detect(parse);
  EXPECT_EQ(parse.m_entries[1].p_segment->data, bytes);
}

TEST_F(GXMouthParseTest, RotationTurnsTheMaskOrCarriesTheRotation) {
  GXMouthParse parse(kScriptCalls);
  ASSERT_EQ(parse.Create(nullptr), 0);
  MouthFrame f(1);
  EXPECT_EQ(f.Detect(parse, 2, false), 0);
  const gx_segment_entry_t& e = parse.m_entries[0];
  ASSERT_NE(e.p_segment, nullptr);
  EXPECT_EQ(e.rotate, 0);
  EXPECT_EQ(e.offset.x, 64.0f - 8 - 10);  // measured from the opposite corner
  EXPECT_EQ(e.offset.y, 48.0f - 8 - 20);
  // Upside down: (5, 5) shows the upright mask's (2, 2), (0, 0) its (7, 7).
  EXPECT_EQ(MaskAt(e, 5, 5), 79);
  EXPECT_EQ(MaskAt(e, 0, 0), 255);
  EXPECT_EQ(f.Detect(parse, 2, true), 0);
  EXPECT_EQ(parse.m_entries[0].rotate, 2);
  EXPECT_EQ(parse.m_entries[0].offset.x, 10.0f);
  EXPECT_EQ(MaskAt(parse.m_entries[0], 2, 2), 79);
}

TEST_F(GXMouthParseTest, QuarterTurnsKeepANonSquareMaskInItsBox) {
  // Patch -> grey x' = 4 x + 10, y' = 2 y + 20: a 16 x 8 box, 8 x 16 when
  // turned. Each case: the turned pixels showing patch (1, 1) = 5 / 16 and
  // patch (0, 2) = 8 / 16 (unturned: mask pixels (4, 2) and (0, 4)).
  Script().inverse[0] = 4;
  Script().forward[0] = 0.25f;
  Script().forward[2] = -2.5f;
  struct Case {
    int rotation, u1, v1, u2, v2;
  } cases[] = {{1, 5, 4, 3, 0}, {3, 2, 11, 4, 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rotation);
    GXMouthParse parse(kScriptCalls);
    ASSERT_EQ(parse.Create(nullptr), 0);
    MouthFrame f(1);
    EXPECT_EQ(f.Detect(parse, c.rotation, false), 0);
    const gx_segment_entry_t& e = parse.m_entries[0];
    ASSERT_NE(e.p_segment, nullptr);
    EXPECT_EQ(e.p_segment->width, 8);
    EXPECT_EQ(e.p_segment->height, 16);
    EXPECT_EQ(MaskAt(e, c.u1, c.v1), 79);
    EXPECT_EQ(MaskAt(e, c.u2, c.v2), 127);
  }
}

// Turned upright (k clockwise quarter turns of the 64 x 48 grey image), the
// mask lies where the unturned mask's box lands under the same turn, and
// shows there what the unturned mask showed at the same grey point. The
// 16 x 8 box at (10, 20) tells the sides and the corner it is measured from
// apart.
TEST_F(GXMouthParseTest, TurnedMaskAndOffsetMoveTogether) {
  Script().inverse[0] = 4;
  Script().forward[0] = 0.25f;
  Script().forward[2] = -2.5f;
  const float GW = 64, GH = 48;
  auto turned = [&](int k, float x, float y) -> std::pair<float, float> {
    switch (k) {
      case 1: return {GH - y, x};
      case 2: return {GW - x, GH - y};
      case 3: return {y, GW - x};
      default: return {x, y};
    }
  };
  GXMouthParse upright(kScriptCalls);
  ASSERT_EQ(upright.Create(nullptr), 0);
  MouthFrame plain(1);
  ASSERT_EQ(plain.Detect(upright, 0, false), 0);
  const gx_segment_entry_t& e0 = upright.m_entries[0];
  ASSERT_EQ(e0.p_segment->width, 16);
  for (int k = 1; k < 4; ++k) {
    SCOPED_TRACE(k);
    GXMouthParse parse(kScriptCalls);
    ASSERT_EQ(parse.Create(nullptr), 0);
    MouthFrame f(1);
    ASSERT_EQ(f.Detect(parse, k, false), 0);
    const gx_segment_entry_t& e = parse.m_entries[0];
    const int w = e.p_segment->width, h = e.p_segment->height;
    // The box: the unturned box's corners turned.
    const auto a = turned(k, e0.offset.x, e0.offset.y);
    const auto b = turned(k, e0.offset.x + e0.p_segment->width, e0.offset.y + e0.p_segment->height);
    EXPECT_EQ(e.offset.x, std::min(a.first, b.first));
    EXPECT_EQ(e.offset.y, std::min(a.second, b.second));
    EXPECT_EQ(w, std::fabs(a.first - b.first));
    EXPECT_EQ(h, std::fabs(a.second - b.second));
    // Each pixel: the unturned pixel's centre, turned, falls on it. Pixels
    // reading the patch's last row or column (x >= 12, y >= 6 at 0.25 and
    // 0.5 patch pixels a pixel) are left out: there the rounding of the
    // turn decides whether the warp reads the patch or its border.
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 12; ++x) {
        const auto p = turned(k, e0.offset.x + x + 0.5f, e0.offset.y + y + 0.5f);
        const int u = static_cast<int>(std::floor(p.first - e.offset.x));
        const int v = static_cast<int>(std::floor(p.second - e.offset.y));
        ASSERT_TRUE(u >= 0 && u < w && v >= 0 && v < h) << x << "," << y << " -> " << u << "," << v;
        EXPECT_NEAR(MaskAt(e, u, v), MaskAt(e0, x, y), 1) << x << "," << y;
      }
  }
}

TEST_F(GXMouthParseTest, FacesRecordsScaleAndBrokenBoxes) {
  GXMouthParse parse(kScriptCalls);
  ASSERT_EQ(parse.Create(nullptr), 0);
  MouthFrame f(3);
  // Only as many faces as landmark records; the scale reaches the record's
  // matrix (tracker units per grey pixel).
  EXPECT_EQ(f.Detect(parse, 0, false, 2.0f, 2), 0);
  EXPECT_EQ(f.set.mouth_parse_count, 2);
  EXPECT_EQ(Script().transform0, (std::vector<float>{6.0f, 6.0f}));
  EXPECT_EQ(f.records[0].transform[0], 3.0f);  // the caller's record is untouched

  // Non-finite and oversized boxes leave the entries as they were.
  GXMouthParse fresh(kScriptCalls);
  ASSERT_EQ(fresh.Create(nullptr), 0);
  for (float bad : {NAN, 1000.0f}) {
    Script().inverse[0] = bad;
    MouthFrame g(1);
    EXPECT_EQ(g.Detect(fresh), 0) << bad;
    EXPECT_EQ(fresh.m_entries[0].p_segment, nullptr) << bad;
    EXPECT_EQ(g.set.mouth_parse_count, 1) << bad;
  }
  EXPECT_EQ(Script().releases, 4);  // every map the aligner made was released

  // A grey image of another format is refused.
  MouthFrame h(1);
  h.grey.pixel_format = CV_PIX_FMT_BGR888;
  EXPECT_EQ(h.Detect(parse), -1);
  EXPECT_EQ(h.set.mouth_parse_count, 0);
}

TEST_F(GXMouthParseTest, LifecycleFailuresAndBusyFrames) {
  GXMouthParse parse(kScriptCalls);
  MouthFrame f(1);
  EXPECT_EQ(parse.ReleaseHandle(), -31);
  f.set.mouth_parse_count = 9;
  EXPECT_EQ(f.Detect(parse), 0);  // not created: nothing touched
  EXPECT_EQ(f.set.mouth_parse_count, 9);
  Script().create_code = -8;
  EXPECT_EQ(parse.Create(nullptr), -8);
  // Created without an aligner: every face fails, entries carry no image.
  EXPECT_EQ(f.Detect(parse), -2);
  EXPECT_EQ(f.set.mouth_parse_count, 1);
  EXPECT_EQ(parse.m_entries[0].p_segment, nullptr);
  Script().create_code = 0;
  EXPECT_EQ(parse.Create(nullptr), 0);
  {
    std::lock_guard<std::mutex> busy(parse.m_mutex);
    f.set.mouth_parse_count = 9;
    EXPECT_EQ(f.Detect(parse), 0);  // skipped
    EXPECT_EQ(f.set.mouth_parse_count, 9);
  }
  EXPECT_EQ(parse.ReleaseHandle(), 0);
  EXPECT_EQ(Script().destroys, 1);
  EXPECT_EQ(parse.ReleaseHandle(), -31);
}

// Through the manager and the face library's entries: a package without a
// mouth network fails creation, bit 55 stays off, and frames give entries
// without images.
TEST_F(GXMouthParseTest, ManagerWithAFailingPackage) {
  GXSegmentMgr mgr;
  auto p = seg_test::MakePackage(R"({"width": 33, "height": 33})", "", false, "M_Mouth");
  EXPECT_NE(mgr.AddSubModel(&p->package, "M_Mouth", true), 0);
  EXPECT_EQ(mgr.m_enabled_kinds & DU_ZADERO_MOUTH_PARSE, 0u);
  ASSERT_NE(mgr.m_mouth, nullptr);
  MouthFrame f(2);
  std::vector<uint8_t> colour_bytes(64 * 48 * 3, 0);
  cv_image_t colour = {colour_bytes.data(), CV_PIX_FMT_BGR888, 64, 48, 64 * 3, 0, 0, 0, 0, 0};
  GXSegmentFrame frame;
  frame.colour = &colour;
  frame.grey = &f.grey;
  frame.input_width = 64;
  frame.input_height = 48;
  frame.face_tracker_ran = true;
  frame.face_records = f.pointers.data();
  frame.face_record_count = 2;
  f.result.p_face = f.faces.data();
  f.result.face_count = 2;
  mgr.Detect(frame, 0, DU_ZADERO_MOUTH_PARSE, &f.result);
  EXPECT_EQ(f.set.mouth_parse_count, 2);
  ASSERT_NE(f.set.p_mouth_parse, nullptr);
  EXPECT_EQ(f.set.p_mouth_parse[0].p_segment, nullptr);
  EXPECT_EQ(f.set.p_mouth_parse[1].p_segment, nullptr);
}

}  // namespace
