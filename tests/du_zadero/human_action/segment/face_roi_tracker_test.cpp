#include <gtest/gtest.h>

#include <vector>

#include "human_action/segment/FaceRoiTracker.h"
#include "segment/gen_seg.h"

namespace {

du_zadero_face_t Face(int l, int t, int r, int b, int id, float score = 0.9f, float yaw = 0,
                      float pitch = 0) {
  du_zadero_face_t f{};
  f.face106.rect = {l, t, r, b};
  f.face106.ID = id;
  f.face106.score = score;
  f.face106.yaw = yaw;
  f.face106.pitch = pitch;
  return f;
}

void ExpectRegion(const SegRegion& r, int x0, int y0, int x1, int y1, int W, int U) {
  EXPECT_FLOAT_EQ(r[0], x0 / float(W - 1));
  EXPECT_FLOAT_EQ(r[1], y0 / float(U - 1));
  EXPECT_FLOAT_EQ(r[2], x1 / float(W - 1));
  EXPECT_FLOAT_EQ(r[3], y1 / float(U - 1));
}

TEST(FaceRoiTracker, SingleHeadWithYawAndPitch) {
  struct Case {
    float yaw, pitch;
    int x0, y0, x1, y1;
  } cases[] = {
      {0, 0, 178, 88, 461, 442},    // cx -+ 1.4 * 101, cy - 1.5 * 101, cy + 2.0 * 101
      {30, 0, 178, 88, 532, 442},   // right edge cx + 2.1 * 101
      {0, 30, 178, 38, 461, 442},   // top edge cy - 2.0 * 101
  };
  for (const Case& c : cases) {
    FaceRoiTracker t(DU_ZADERO_SEG_HEAD, true, 1);
    du_zadero_face_t f = Face(270, 190, 370, 290, 7, 0.9f, c.yaw, c.pitch);
    cv_segmenting_param_t p{};
    ASSERT_EQ(t.HeadRegions(&f, 1, 640, 480, 0, &p), 0);
    ASSERT_EQ(t.m_regions.size(), 1u);
    ExpectRegion(t.m_regions[0], c.x0, c.y0, c.x1, c.y1, 640, 480);
    EXPECT_EQ(t.m_slot_ids[0], 7);
    EXPECT_EQ(p.flags_set, 0);
    int id = -5;
    EXPECT_EQ(t.ChooseFace(&f, 1, 640, 480, 0, nullptr, &id), 0);
    EXPECT_EQ(id, 7);
  }
  FaceRoiTracker t(DU_ZADERO_SEG_HEAD, true, 1);
  EXPECT_EQ(t.HeadRegions(nullptr, 0, 640, 480, 0, nullptr), -4);
  // A one-pixel image gives no region and no division by zero.
  du_zadero_face_t f = Face(0, 0, 0, 0, 1);
  EXPECT_EQ(t.HeadRegions(&f, 1, 1, 1, 0, nullptr), -4);
  EXPECT_EQ(t.FaceRegions(&f, 1, 1, 1, 0), -1);
}

TEST(FaceRoiTracker, UprightConventions) {
  // A 20 x 10 face at (30, 40) of a 100 x 80 grey image.
  const gx_rect_t r{30, 40, 50, 50};
  struct Case {
    int rotation;
    int left, top, W, U;
  } cases[] = {
      {0, 30, 40, 100, 80},
      {1, 30, 30, 80, 100},
      {2, 50, 30, 100, 80},
      {3, 40, 50, 80, 100},
  };
  for (const Case& c : cases) {
    int W = 0, U = 0;
    const UprightRect u = upright_rect(r, c.rotation, 100, 80, &W, &U);
    EXPECT_EQ(u.left, c.left) << c.rotation;
    EXPECT_EQ(u.top, c.top) << c.rotation;
    const bool turned = c.rotation % 2 == 1;
    EXPECT_EQ(u.right - u.left, turned ? 10 : 20);
    EXPECT_EQ(u.bottom - u.top, turned ? 20 : 10);
    EXPECT_EQ(W, c.W);
    EXPECT_EQ(U, c.U);
  }
}

// Every kind segments the same colour image, turned upright clockwise by the
// frame's quarter turns. A face's hair or cloth region in a turned frame is
// therefore the region of that face turned upright by hand and given as an
// upright frame, and it holds the face, as the face's head region does.
// (Hair and cloth regions used to turn the other way on odd turns: on a
// phone held sideways they lay across the frame's centre from the face.)
TEST(FaceRoiTracker, FaceRegionsTurnWithTheFrameAsHeadRegionsDo) {
  const int G = 100, H = 80;
  const gx_rect_t face{10, 20, 30, 30};  // off the centre, not square
  for (int rotation = 0; rotation < 4; ++rotation) {
    SCOPED_TRACE(rotation);
    // The face's corners turned clockwise rotation times: (x, y) in a w x h
    // image goes to (h - y, x) in an h x w one.
    int l = face.left, t = face.top, r = face.right, b = face.bottom, w = G, h = H;
    for (int k = 0; k < rotation; ++k) {
      const int nl = h - b, nt = l, nr = h - t, nb = r;
      l = nl, t = nt, r = nr, b = nb;
      std::swap(w, h);
    }
    for (uint64_t kind : {DU_ZADERO_SEG_HAIR, DU_ZADERO_SEG_CLOTH}) {
      FaceRoiTracker turned(kind, true, 1), upright(kind, true, 1);
      du_zadero_face_t f = Face(face.left, face.top, face.right, face.bottom, 3);
      du_zadero_face_t u = Face(l, t, r, b, 3);
      ASSERT_EQ(turned.FaceRegions(&f, 1, G, H, rotation), 0);
      ASSERT_EQ(upright.FaceRegions(&u, 1, w, h, 0), 0);
      ASSERT_EQ(turned.m_regions.size(), 1u);
      for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(turned.m_regions[0][k], upright.m_regions[0][k]) << k;
    }
    // The face itself, turned upright, lies inside its head and hair regions.
    const float cx = (l + r) / 2.0f / (w - 1), cy = (t + b) / 2.0f / (h - 1);
    FaceRoiTracker head(DU_ZADERO_SEG_HEAD, true, 1), hair(DU_ZADERO_SEG_HAIR, true, 1);
    du_zadero_face_t f = Face(face.left, face.top, face.right, face.bottom, 3);
    cv_segmenting_param_t p{};
    ASSERT_EQ(head.HeadRegions(&f, 1, G, H, rotation, &p), 0);
    ASSERT_EQ(hair.FaceRegions(&f, 1, G, H, rotation), 0);
    for (const SegRegion& g : {head.m_regions[0], hair.m_regions[0]}) {
      EXPECT_TRUE(g[0] < cx && cx < g[2] && g[1] < cy && cy < g[3])
          << cx << "," << cy << " in " << g[0] << "," << g[1] << "-" << g[2] << "," << g[3];
    }
  }
}

TEST(FaceRoiTracker, FaceRegionsAndFeet) {
  FaceRoiTracker hair(DU_ZADERO_SEG_HAIR, true, 1);
  EXPECT_EQ(hair.FaceRegions(nullptr, 0, 640, 480, 0), -1);
  EXPECT_TRUE(hair.m_regions.empty());
  du_zadero_face_t faces[2] = {Face(270, 190, 370, 290, 1), Face(0, 0, 50, 40, 2)};
  ASSERT_EQ(hair.FaceRegions(faces, 2, 640, 480, 0), 0);
  ASSERT_EQ(hair.m_regions.size(), 2u);
  // cx -+ 0.8 * 101, cy - 1.0 * 101, cy + 0.6 * 101.
  ExpectRegion(hair.m_regions[0], 239, 139, 400, 300, 640, 480);
  ExpectRegion(hair.m_regions[1], 0, 0, 65, 50, 640, 480);
  FaceRoiTracker cloth(DU_ZADERO_SEG_CLOTH, true, 1);
  ASSERT_EQ(cloth.FaceRegions(faces, 1, 640, 480, 0), 0);
  ExpectRegion(cloth.m_regions[0], 269, 189, 370, 290, 640, 480);

  // Two feet: one region around both squares.
  gx_foot_record_t feet[2] = {};
  feet[0].rect = {100, 300, 140, 360};  // centre (120, 330), half 30
  feet[1].rect = {400, 350, 420, 370};  // centre (410, 360), half 10
  std::vector<SegRegion> regions(3);
  FootRegion(&regions, feet, 2, 640, 480);
  ASSERT_EQ(regions.size(), 1u);
  ExpectRegion(regions[0], 90, 300, 420, 370, 640, 480);
  FootRegion(&regions, feet, 0, 640, 480);
  EXPECT_EQ(regions.size(), 1u);
}

TEST(FaceRoiTracker, CrowdedFacesAndChoice) {
  // Three faces, limit 1: the best score per distance from the centre wins.
  FaceRoiTracker t(DU_ZADERO_SEG_HEAD, true, 1);
  du_zadero_face_t faces[3] = {Face(10, 10, 60, 60, 11, 0.99f), Face(300, 220, 340, 260, 12, 0.5f),
                               Face(500, 400, 600, 470, 13, 0.9f)};
  cv_segmenting_param_t p{};
  ASSERT_EQ(t.HeadRegions(faces, 3, 640, 480, 0, &p), 0);
  EXPECT_EQ(p.flags & SEG_FLAG_LARGEST_REGION, static_cast<uint32_t>(SEG_FLAG_LARGEST_REGION));
  EXPECT_EQ(p.flags_set, 1);
  ASSERT_EQ(t.m_regions.size(), 1u);
  EXPECT_EQ(t.m_slot_ids[0], 12);

  // Two overlapping faces with two slots: the nearer-centred face 2 takes the
  // first slot; each box shrinks to its inner edges where the neighbour's
  // head crowds it.
  FaceRoiTracker two(DU_ZADERO_SEG_HEAD, true, 2);
  du_zadero_face_t pair[2] = {Face(200, 200, 260, 260, 1), Face(280, 200, 340, 260, 2)};
  ASSERT_EQ(two.HeadRegions(pair, 2, 640, 480, 0, &p), 0);
  ASSERT_EQ(two.m_regions.size(), 2u);
  EXPECT_EQ(two.m_slot_ids, (std::vector<int>{2, 1}));
  // Face 2: cx 310, s 61: x0 = min(inner 249, neighbour right 260).
  EXPECT_FLOAT_EQ(two.m_regions[0][0], 249 / 639.0f);
  // Face 1: cx 230: outer x1 315 becomes max(inner 291, neighbour left 280).
  EXPECT_FLOAT_EQ(two.m_regions[1][2], 291 / 639.0f);
  EXPECT_FLOAT_EQ(two.m_regions[1][0], 169 / 639.0f);

  // Choice by the mask: the face whose box holds the dark pixels.
  FaceRoiTracker one(DU_ZADERO_SEG_HEAD, true, 1);
  std::vector<unsigned char> bytes(64 * 48, 255);
  cv_image_t mask{};
  mask.data = bytes.data();
  mask.pixel_format = CV_PIX_FMT_GRAY8;
  mask.width = 64;
  mask.height = 48;
  mask.stride = 64;
  int id = 5;
  EXPECT_EQ(one.ChooseFace(faces, 3, 640, 480, 0, &mask, &id), -4);
  EXPECT_EQ(id, -1);
  for (int y = 40; y < 47; ++y)
    for (int x = 50; x < 60; ++x) bytes[y * 64 + x] = 0;  // under face 13 (scale 0.1)
  EXPECT_EQ(one.ChooseFace(faces, 3, 640, 480, 0, &mask, &id), 0);
  EXPECT_EQ(id, 13);
  EXPECT_EQ(one.m_slot_ids[0], 13);
  // Limits other than 1 leave the id at -1.
  EXPECT_EQ(two.ChooseFace(faces, 3, 640, 480, 0, &mask, &id), 0);
  EXPECT_EQ(id, -1);
}

TEST(FaceRoiTracker, GuidanceCopiesTurnedAndScaled) {
  FaceRoiTracker t(DU_ZADERO_SEG_HEAD, true, 1);
  t.m_max_size = 320;
  float points[6] = {10, 20, 0.5f, 30, 40, 0.7f};
  unsigned char occ[2] = {1, 0};
  float values[2] = {0.25f, 0.75f};
  cv_target_t target{};
  target.detection.rect = {10, 20, 50, 60};
  target.landmarks.points = points;
  target.landmarks.occlusion = occ;
  target.landmarks.point_values = values;
  target.landmarks.point_count = 2;
  EXPECT_EQ(t.SetGuidance(nullptr, 1, 641, 481, 640, 480, 1), -1);
  // Rotation 1 on a 641 x 481 grey image; colour 640 x 480 upright 480 x 640:
  // v = max(min(320, 480), min(320, 640)) / 640 = 0.5.
  ASSERT_EQ(t.SetGuidance(&target, 1, 641, 481, 640, 480, 1), 0);
  ASSERT_EQ(t.m_guidance.size(), 1u);
  const cv_target_t& g = t.m_guidance[0];
  EXPECT_NE(g.landmarks.points, points);
  EXPECT_FLOAT_EQ(g.landmarks.points[0], (481 - 1 - 20) * 0.5f);
  EXPECT_FLOAT_EQ(g.landmarks.points[1], 10 * 0.5f);
  EXPECT_FLOAT_EQ(g.landmarks.points[2], 0.5f);
  EXPECT_EQ(g.landmarks.occlusion[0], 1);
  EXPECT_EQ(g.landmarks.point_values[1], 0.75f);
  // Rectangle: upright (481 - 20 - 40, 10) size 40 x 40, times 0.5.
  EXPECT_EQ(g.detection.rect.left, 210);
  EXPECT_EQ(g.detection.rect.top, 5);
  EXPECT_EQ(g.detection.rect.right, 230);
  EXPECT_EQ(points[0], 10.0f);  // the caller's arrays stay as they were
}

}  // namespace
