/*
 * Runs the segment manager on scripted network output, so the expected masks are known in advance.
 * A test installs the script, builds a package under a chosen name, hands it to AddSubModel and
 * then calls Detect on an MgrFrame, whose result points at the segment set that the checks read.
 * Other checks set and read numbered parameters, some of them before any package has been added.
 * Many look straight at the manager's members to see which kind objects exist and what they hold.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "human_action/segment/GXHeadInstanceSegment.h"
#include "human_action/segment/GXSegmentMgr.h"
#include "scripted_network.h"

namespace {

using protector::ShadowBlob;

const char* kMgrDoc = R"({"width": 33, "height": 33, "output_name": ["seg"], "max_hwratio": 1})";

// The script answers in the shape of its input, so the square scales with it: at 33 by 33 the
// strict bounds 11 and 22 give 6 to rows and columns 12 to 21, and -6 to the rest. The batch index
// is ignored, so each image of a batch gets the same square.
void ScriptMgrSquare() {
  seg_test::SetScript([](const ShadowBlob& in, int) {
    const int h = in.shape_[2], w = in.shape_[3];
    return std::map<std::string, ShadowBlob>{
        {"seg", seg_test::MakeBlob(in.shape_[0], 1, h, w, [w, h](int, int, int y, int x) {
           return (x > w / 3 && x < 2 * w / 3 && y > h / 3 && y < 2 * h / 3) ? 6.0f : -6.0f;
         })}};
  });
}

// Owns the pixels and wires frame and result to its own members. Those addresses point into this
// object, so a copy would still refer to the first one; build it in place and keep it alive
// through Detect.
struct MgrFrame {
  MgrFrame(int w, int h) : bytes(static_cast<size_t>(w) * h * 3, 90), grey_bytes(w * h, 90) {
    colour = {bytes.data(), CV_PIX_FMT_BGR888, w, h, 3 * w, 0, 0, 0, 0, 0};
    grey = {grey_bytes.data(), CV_PIX_FMT_GRAY8, w, h, w, 0, 0, 0, 0, 0};
    frame.colour = frame.full_colour = &colour;
    frame.grey = &grey;
    frame.input_width = w;
    frame.input_height = h;
    frame.face_tracker_ran = true;
    result.p_segments = &set;
  }
  std::vector<unsigned char> bytes, grey_bytes;
  cv_image_t colour{}, grey{};
  GXSegmentFrame frame;
  gx_segment_set_t set{};
  du_zadero_human_action_t result{};
};

// Names are matched by the parts they contain, in a fixed order. The first row holds Hair, Head
// and Face and becomes hair; the second holds Head and face and becomes face occlusion, so face
// wins over head, in either case of its first letter. "M_SegmentMulti" is refused with -5, while
// "M_SegmentDepth" and "M_Detect" return 0 and enable nothing, so a 0 alone does not prove that a
// kind was added.
TEST(GXSegmentMgr, KindsChosenByName) {
  ScriptMgrSquare();
  struct Case {
    const char* name;
    int code;
    uint64_t enabled;
  } cases[] = {
      {"M_SegmentHair_Head_Face", 0, DU_ZADERO_SEG_HAIR},
      {"M_SegmentHead_face", 0, DU_ZADERO_SEG_FACE_OCCLUSION},
      {"M_SegmentHead", 0, DU_ZADERO_SEG_HEAD},
      {"M_SegmentSkin", 0, DU_ZADERO_SEG_SKIN},
      {"M_SegmentSky", 0, DU_ZADERO_SEG_SKY},
      {"M_SegmentCloth", 0, DU_ZADERO_SEG_CLOTH},
      {"M_SegmentPant", 0, DU_ZADERO_SEG_TROUSER_LEG},
      {"M_Segment_Person", 0, DU_ZADERO_SEG_BACKGROUND},
      {"M_SegmentMulti", -5, 0},
      {"M_SegmentDepth", 0, 0},
      {"M_Detect_Face_Only", 0, DU_ZADERO_SEG_FACE_OCCLUSION},
      {"M_Detect", 0, 0},
  };
  for (const Case& c : cases) {
    // A new manager per row keeps m_enabled_kinds down to the bit that this one package sets.
    GXSegmentMgr mgr;
    auto p = seg_test::MakePackage(kMgrDoc, "", false, c.name);
    EXPECT_EQ(mgr.AddSubModel(&p->package, c.name, true), c.code) << c.name;
    EXPECT_EQ(mgr.m_enabled_kinds, c.enabled) << c.name;
  }
  // A hair or head package whose handle cannot be made answers the
  // creation's own code (-8, a network of no width is no valid package)
  // and leaves the kind off, as every other kind does.
  for (const char* name : {"M_SegmentHair", "M_SegmentHead", "M_SegmentHead_GUIDANCE"}) {
    GXSegmentMgr mgr;
    auto p = seg_test::MakePackage(R"({"width": 0, "height": 33, "output_name": ["seg"]})", "", false, name);
    EXPECT_EQ(mgr.AddSubModel(&p->package, name, true), -8) << name;
    EXPECT_EQ(mgr.m_enabled_kinds, 0u) << name;
  }
  GXSegmentMgr mgr;
  EXPECT_EQ(mgr.AddSubModel(nullptr, "M_SegmentHair", true), -1);
  // The null check comes before the name is judged: with a package this name gives -5, without one
  // -1.
  EXPECT_EQ(mgr.AddSubModel(nullptr, "M_SegmentMulti", true), -1);
  EXPECT_EQ(mgr.CreateKind(nullptr, DU_ZADERO_SEG_SKY), -1);
  int dummy = 0;
  // dummy only supplies a non-null address and is no package, so kind 0x4 has to be refused before
  // anything reads through the pointer.
  EXPECT_EQ(mgr.CreateKind(&dummy, 0x4), -5);
  EXPECT_EQ(mgr.AddSubModel(nullptr, "M_Segment", false), -1);
  EXPECT_FALSE(mgr.m_video_mode);
}

TEST(GXSegmentMgr, Parameters) {
  GXSegmentMgr mgr;
  float v = -1;
  EXPECT_EQ(mgr.GetParam(303, &v), -4);
  EXPECT_EQ(mgr.SetParam(303, 200.0f), 0);
  EXPECT_EQ(mgr.GetParam(303, &v), -4);  // no head segment yet
  EXPECT_EQ(mgr.SetParam(303, 1e20f), 0);  // saturates instead of overflowing
  // Set while no head segment exists, this value has to be remembered: it turns up in m_max_size
  // once the package is added below.
  EXPECT_EQ(mgr.SetParam(303, 200.0f), 0);
  ScriptMgrSquare();
  auto p = seg_test::MakePackage(kMgrDoc, "", false, "M_SegmentHead");
  ASSERT_EQ(mgr.AddSubModel(&p->package, "M_SegmentHead", true), 0);
  ASSERT_NE(mgr.m_head->m_head, nullptr);
  EXPECT_EQ(mgr.m_head->m_head->m_max_size, 200);
  EXPECT_EQ(mgr.SetParam(303, 150.0f), 0);
  EXPECT_EQ(mgr.m_head->m_head->m_max_size, 150);
  EXPECT_EQ(mgr.GetParam(303, &v), 0);
  EXPECT_EQ(v, 200.0f);
  // Parameter 304 is clamped to 1..32 instead of refused: 0 becomes 1, 40 becomes 32, 5 stays, and
  // SetParam returns 0 each time.
  struct Limit { float set; float got; } limits[] = {{0, 1}, {40, 32}, {5, 5}};
  for (const Limit& l : limits) {
    EXPECT_EQ(mgr.SetParam(304, l.set), 0);
    EXPECT_EQ(mgr.GetParam(304, &v), 0);
    EXPECT_EQ(v, l.got);
  }

  EXPECT_EQ(mgr.GetParam(402, &v), -4);  // no figure object
  // Setting a figure parameter creates the figure object, which is why the read that failed with
  // -4 just before now succeeds. 411 and 751 create the hair and trouser leg objects in the same
  // way.
  EXPECT_EQ(mgr.SetParam(402, 1.0f), 0);
  ASSERT_NE(mgr.m_figure, nullptr);
  EXPECT_EQ(mgr.GetParam(402, &v), 0);
  EXPECT_EQ(v, 1.0f);
  EXPECT_EQ(mgr.SetParam(411, 0.0f), 0);
  EXPECT_NE(mgr.m_hair, nullptr);
  // 411 can be set but not read: the read gives the same -41 as the unknown number 999.
  EXPECT_EQ(mgr.GetParam(411, &v), -41);
  EXPECT_EQ(mgr.GetParam(999, &v), -41);
  EXPECT_EQ(mgr.SetParam(450, 1.0f), 0);
  EXPECT_EQ(mgr.GetParam(450, &v), 0);
  EXPECT_EQ(v, 1.0f);
  EXPECT_EQ(mgr.SetParam(408, 0.0f), 0);
  EXPECT_EQ(mgr.GetParam(408, &v), 0);
  EXPECT_EQ(v, 0.0f);
  EXPECT_EQ(mgr.SetParam(400, 256.0f), 0);
  EXPECT_EQ(mgr.GetParam(400, &v), 0);
  EXPECT_EQ(v, 256.0f);
  EXPECT_EQ(mgr.SetParam(751, 1.0f), 0);
  EXPECT_NE(mgr.m_trouser_leg, nullptr);
}

TEST(GXSegmentMgr, FramesFillTheSegmentSet) {
  ScriptMgrSquare();
  GXSegmentMgr mgr;
  auto fig = seg_test::MakePackage(kMgrDoc, "", false, "M_Segment_Person");
  auto hair = seg_test::MakePackage(kMgrDoc, "", false, "M_SegmentHair");
  auto head = seg_test::MakePackage(kMgrDoc, "", false, "M_SegmentHead");
  ASSERT_EQ(mgr.AddSubModel(&fig->package, "M_Segment_Person", true), 0);
  ASSERT_EQ(mgr.AddSubModel(&hair->package, "M_SegmentHair", true), 0);
  ASSERT_EQ(mgr.AddSubModel(&head->package, "M_SegmentHead", true), 0);
  MgrFrame f(64, 48);
  du_zadero_face_t face{};
  face.face106.rect = {24, 16, 40, 32};
  // This ID has to come back as face_id of the head entry, which ties the mask to its face.
  face.face106.ID = 3;
  face.face106.score = 0.9f;
  f.result.p_face = &face;
  f.result.face_count = 1;
  // Trouser leg and sky are requested without a package, so that the frame covers kinds that have
  // nothing to run.
  const uint64_t config = DU_ZADERO_SEG_BACKGROUND | DU_ZADERO_SEG_HAIR | DU_ZADERO_SEG_HEAD |
                          DU_ZADERO_SEG_TROUSER_LEG | DU_ZADERO_SEG_SKY;
  EXPECT_EQ(mgr.Detect(f.frame, 0, config, &f.result), 0);
  ASSERT_NE(f.set.p_figure, nullptr);
  EXPECT_EQ(f.set.p_figure->p_segment->width, 64);
  ASSERT_NE(f.set.p_hair, nullptr);
  ASSERT_NE(f.set.p_head_segment, nullptr);
  EXPECT_EQ(f.set.head_segment_count, 1);
  EXPECT_EQ(f.set.p_head_segment->face_id, 3);
  EXPECT_EQ(f.set.p_trouser_leg, nullptr);  // no kind object, no feet
  EXPECT_EQ(f.set.p_sky, nullptr);
  // The counters move for a requested kind even when it yields no entry.
  EXPECT_EQ(mgr.m_count_sky, 1);
  EXPECT_EQ(mgr.m_count_trouser_leg, 1);

  // Rotation 1 with the figure's rotate-back switch: the entry is turned
  // back to the input orientation and carries the rotation.
  mgr.SetParam(402, 1.0f);
  // The frame is 48 by 64 while the stated input is 64 by 48, as a quarter turn requires; the mask
  // must come back in the input's size.
  MgrFrame r(48, 64);
  r.frame.input_width = 64;
  r.frame.input_height = 48;
  EXPECT_EQ(mgr.Detect(r.frame, 1, DU_ZADERO_SEG_BACKGROUND, &r.result), 0);
  ASSERT_NE(r.set.p_figure, nullptr);
  EXPECT_EQ(r.set.p_figure->rotate, 1);
  EXPECT_EQ(r.set.p_figure->p_segment->width, 64);
  EXPECT_EQ(r.set.p_figure->p_segment->height, 48);
  mgr.Reset();
}

// Parameter changes on another thread while frames run: a busy kind skips
// its frame, nothing blocks and nothing races.
TEST(GXSegmentMgr, ParametersDuringFrames) {
  ScriptMgrSquare();
  GXSegmentMgr mgr;
  auto fig = seg_test::MakePackage(kMgrDoc, "", false, "M_Segment_Person");
  ASSERT_EQ(mgr.AddSubModel(&fig->package, "M_Segment_Person", true), 0);
  // The raw pointer is taken before the thread starts, so the setter never touches the manager
  // itself. It stays valid because mgr outlives the join.
  GXSegment* figure = mgr.m_figure.get();
  std::atomic<bool> stop{false};
  std::thread setter([&] {
    for (int i = 0; !stop; ++i) figure->SetTemperatureParam((i % 10) / 10.0f);
  });
  MgrFrame f(64, 48);
  for (int i = 0; i < 20; ++i) {
    // Clearing the set drops the last frame's entries. Detect returns 0 whether the figure ran or
    // was skipped, so p_figure is not checked here.
    f.set = gx_segment_set_t{};
    EXPECT_EQ(mgr.Detect(f.frame, 0, DU_ZADERO_SEG_BACKGROUND, &f.result), 0);
  }
  // The flag has to be raised before the join, or the setter would loop for ever.
  stop = true;
  setter.join();
}

}  // namespace

namespace {

// Guidance packages: one mask per tracked face, labelled with its id.
TEST(GXSegmentMgr, HeadInstancesFromGuidance) {
  ScriptMgrSquare();
  GXSegmentMgr mgr;
  auto p = seg_test::MakePackage(kMgrDoc, "", false, "M_SegmentHead_guidance");
  ASSERT_EQ(mgr.AddSubModel(&p->package, "M_SegmentHead_guidance", true), 0);
  ASSERT_TRUE(mgr.m_head->m_guidance);
  auto* inst = dynamic_cast<GXHeadInstanceSegment*>(mgr.m_head->m_head.get());
  ASSERT_NE(inst, nullptr);
  // Comparing the masked value with the mask itself demands both bits, 0x1000 and 0x200, and not
  // just one of them.
  EXPECT_EQ(inst->m_param.flags & 0x1200u, 0x1200u);
  EXPECT_EQ(inst->m_param.facerect_coeff[3], 2.0f);

  MgrFrame f(96, 64);
  const int kFaces = 3;
  std::vector<std::vector<float>> points(kFaces, std::vector<float>(106 * 3));
  std::vector<cv_target_t> targets(kFaces);
  std::vector<du_zadero_face_t> faces(kFaces);
  for (int i = 0; i < kFaces; ++i) {
    // Left edges 6, 36 and 66 with 20 pixel boxes leave gaps of 10 and end at 86, inside the 96
    // pixel frame. The points span at most 13.5 by 15 pixels, so they stay inside their own box.
    const int l = 6 + 30 * i, t = 20;
    for (int k = 0; k < 106; ++k) {
      points[i][3 * k] = l + (k % 10) * 1.5f;
      points[i][3 * k + 1] = t + (k / 10) * 1.5f;
    }
    targets[i] = cv_target_t{};
    targets[i].detection.rect = {l, t, l + 20, t + 20};
    targets[i].detection.score = 0.9f;
    // The target borrows this storage, so points must not be resized or destroyed before the last
    // Detect.
    targets[i].landmarks.points = points[i].data();
    targets[i].landmarks.point_count = 106;
    targets[i].id = 7 + i;
    faces[i] = du_zadero_face_t{};
    faces[i].face106.rect = {l, t, l + 20, t + 20};
    faces[i].face106.ID = 7 + i;
  }
  f.frame.face_targets = targets.data();
  f.frame.face_target_count = kFaces;
  f.result.p_face = faces.data();
  f.result.face_count = kFaces;
  EXPECT_EQ(mgr.Detect(f.frame, 0, DU_ZADERO_SEG_HEAD, &f.result), 0);
  ASSERT_EQ(f.set.head_segment_count, kFaces);
  ASSERT_NE(f.set.p_head_segment, nullptr);
  std::vector<int> ids;
  for (int j = 0; j < kFaces; ++j) {
    ids.push_back(f.set.p_head_segment[j].face_id);
    ASSERT_NE(f.set.p_head_segment[j].p_segment, nullptr);
    EXPECT_EQ(f.set.p_head_segment[j].p_segment->width, 96);
  }
  // Sorting leaves the order of the entries open; only the set of ids is fixed.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<int>{7, 8, 9}));

  // One face left: three mask images stay, one entry.
  f.set = gx_segment_set_t{};
  f.frame.face_target_count = 1;
  // Both counts drop together, so that tracker targets and result faces still describe the same
  // single face.
  f.result.face_count = 1;
  EXPECT_EQ(mgr.Detect(f.frame, 0, DU_ZADERO_SEG_HEAD, &f.result), 0);
  EXPECT_EQ(f.set.head_segment_count, 1);
  EXPECT_EQ(inst->m_mask_imgs.size(), 3u);
}

}  // namespace
