// Placement of the 2D sticker's quad against the closed form: the sticker
// pixel (px, py) lands on the anchor, and every other sticker pixel q at
// anchor + R(rotation) * diag(sx, sy) * (q - p), R = [[c, s], [-s, c]].
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "head_pose/pose_calculator.h"
#include "kit/result_kit.h"
#include "sticker2d_test_kit.h"

namespace {

using namespace s2d_test;
using dovoradad::ar::effect::GX2DStickerInstanceState;

constexpr int kW = 640, kH = 480;

std::string AnchoredPart(const std::string& extra) {
  Json part = Json::parse(R"({"width":120,"height":90,"rotateCenter":[{"x":30,"y":40}],
      "position":{"positionX":[{"x":60,"y":45,"index":43}],"positionY":[{"x":60,"y":45,"index":43}]}})");
  const Json more = Json::parse(extra);
  for (auto& item : more.items()) part[item.key()] = item.value();
  return part.dump();
}

// A generated result with at least one face and one hand.
du_zadero_human_action_t* Generated(dztest::ResultGenerator& generator) {
  for (;;) {
    du_zadero_human_action_t* result = generator.Next();
    if (result->face_count > 0 && result->hand_count > 0) return result;
  }
}

// Frame pixel of the sticker pixel q through a record's transform.
void Through(const float* m, float cx, float cy, double qx, double qy, double& x, double& y) {
  const double u = qx - cx, v = qy - cy;
  x = ((m[0] * u + m[1] * v + m[2]) + 1.0) * kW / 2;
  y = ((m[3] * u + m[4] * v + m[5]) + 1.0) * kH / 2;
}

void ExpectPlacement(const GX2DStickerInstanceState& record, const GXInside2DStickerModule& m,
                     double ax, double ay, double sx, double sy, double degrees) {
  const double t = degrees * 0.017453292, c = std::cos(t), s = std::sin(t);
  const double px = m.getPositionX(), py = m.getPositionY();
  const double cx = m.getRotateCenterX(), cy = m.getRotateCenterY();
  const double hx = (px - cx) * sx, hy = (py - cy) * sy;
  const double want[9] = {sx * c / (kW / 2.0), sy * s / (kW / 2.0), (ax - (hx * c + hy * s)) * 2 / kW - 1,
                          -sx * s / (kH / 2.0), sy * c / (kH / 2.0), (ay - (hy * c - hx * s)) * 2 / kH - 1,
                          0, 0, 1};
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(record.transform[i], want[i], 1e-5) << "m" << i;
  for (const auto& q : {std::make_pair(px, py), std::make_pair(0.0, 0.0), std::make_pair(120.0, 90.0)}) {
    double x, y;
    Through(record.transform, static_cast<float>(cx), static_cast<float>(cy), q.first, q.second, x, y);
    const double dx = (q.first - px) * sx, dy = (q.second - py) * sy;
    EXPECT_NEAR(x, ax + c * dx + s * dy, 2e-3 * (1 + std::fabs(dx) + std::fabs(dy)));
    EXPECT_NEAR(y, ay - s * dx + c * dy, 2e-3 * (1 + std::fabs(dx) + std::fabs(dy)));
  }
}

class StickerPlacementTest : public ::testing::Test {
 protected:
  StickerEnv env_;
};

TEST_F(StickerPlacementTest, FaceAndHandStickersAgainstTheClosedForm) {
  dztest::ResultGenerator generator(71);
  du_zadero_human_action_t* result = Generated(generator);
  const du_zadero_106_t& face = result->p_face[0].face106;
  const gx_hand_record_t& hand = result->p_hand[result->hand_count - 1];  // the last match wins
  const auto pt = [&](int k) { return face.points_array[k]; };
  const double dist0_32 = std::hypot(double(pt(32).x) - pt(0).x, double(pt(32).y) - pt(0).y);
  const double dist43_46 = std::hypot(double(pt(46).x) - pt(43).x, double(pt(46).y) - pt(43).y);
  const char* xScale = R"("scaleX":{"pointA":[{"x":0,"y":0,"index":0}],"pointB":[{"x":0,"y":200,"index":32}]})";
  const char* yScale = R"("scaleY":{"pointA":[{"x":0,"y":0,"index":43}],"pointB":[{"x":50,"y":0,"index":46}]})";
  const char* xScaleWide = R"("scaleX":{"pointA":[{"x":0,"y":0,"index":0}],"pointB":[{"x":0,"y":2000,"index":32}]})";
  const char* yScaleWide = R"("scaleY":{"pointA":[{"x":0,"y":0,"index":43}],"pointB":[{"x":5000,"y":0,"index":46}]})";
  struct Case {
    const char* name;
    std::string extra;
    int target;  // face, hand or screen id
    int r, d;
    bool mirror;
    double ax, ay, sx, sy, degrees;
  } cases[] = {
      {"upright, anchor on point 43", R"({"positionType":4})", face.ID, 0, 0, false, pt(43).x, pt(43).y, 1, 1, 0},
      {"quarter turn keeps upright in the frame", R"({"positionType":4})", face.ID, 1, 0, false, pt(43).x, pt(43).y, 1, 1, 90},
      {"half turn", R"({"positionType":4})", face.ID, 2, 3, false, pt(43).x, pt(43).y, 1, 1, 180},
      {"three quarters, mirrored", R"({"positionType":4})", face.ID, 3, 0, true, pt(43).x, pt(43).y, 1, 1, 270},
      {"X scale only", std::string(R"({"positionType":4,"scale":{)") + xScale + "}}", face.ID, 0, 0, false,
       pt(43).x, pt(43).y, dist0_32 / 200, dist0_32 / 200, 0},
      {"Y scale only", std::string(R"({"positionType":4,"scale":{)") + yScale + "}}", face.ID, 1, 0, false,
       pt(43).x, pt(43).y, dist43_46 / 50, dist43_46 / 50, 90},
      {"both scales", std::string(R"({"positionType":4,"scale":{)") + xScale + "," + yScale + "}}", face.ID, 0, 0,
       false, pt(43).x, pt(43).y, dist0_32 / 200, dist43_46 / 50, 0},
      {"both scales, X ratio under a half", std::string(R"({"positionType":4,"scale":{)") + xScaleWide + "," + yScale +
                                                "}}",
       face.ID, 0, 0, false, pt(43).x, pt(43).y, dist0_32 / 2000, dist43_46 / 50, 0},
      {"both scales, Y ratio under a half", std::string(R"({"positionType":4,"scale":{)") + xScale + "," + yScaleWide +
                                                "}}",
       face.ID, 0, 0, false, pt(43).x, pt(43).y, dist0_32 / 200, dist43_46 / 5000, 0},
      {"coinciding Y points leave the X ratio for both",
       std::string(R"({"positionType":4,"scale":{)") + xScale +
           R"(,"scaleY":{"pointA":[{"x":0,"y":0,"index":43}],"pointB":[{"x":50,"y":0,"index":43}]}}})",
       face.ID, 0, 0, false, pt(43).x, pt(43).y, dist0_32 / 200, dist0_32 / 200, 0},
      {"coinciding X points leave the Y ratio for both",
       std::string(R"({"positionType":4,"scale":{"scaleX":{"pointA":[{"x":0,"y":0,"index":0}],)") +
           R"("pointB":[{"x":0,"y":200,"index":0}]},)" + yScale + "}}",
       face.ID, 0, 0, false, pt(43).x, pt(43).y, dist43_46 / 50, dist43_46 / 50, 0},
      {"Y anchor alone", R"({"positionType":4,"position":{"positionY":[{"x":60,"y":45,"index":32}]}})", face.ID, 0,
       0, false, pt(32).x, pt(32).y, 1, 1, 0},
      {"odd rotation swaps the anchor axes",
       R"({"positionType":4,"position":{"positionX":[{"x":60,"y":45,"index":0}],"positionY":[{"x":60,"y":45,"index":32}]}})",
       face.ID, 1, 0, false, pt(32).x, pt(0).y, 1, 1, 90},
      {"hand rectangle and first point",
       R"({"positionType":256,"position":{"positionX":[{"x":60,"y":45,"index":110},{"x":60,"y":45,"index":113}],"positionY":[{"x":60,"y":45,"index":114}]}})",
       hand.id, 2, 0, false, (hand.rect.left + hand.rect.right) / 2.0,
       hand.p_key_points ? hand.p_key_points[0].y : 0.0, 1, 1, 180},
      {"screen corner 109 under display rotation 0",
       R"({"positionType":0,"position":{"positionX":[{"x":60,"y":45,"index":109}]}})", 0, 1, 0, false,
       double(kW), double(kH), 1, 1, 0},
      {"screen corner 109 under display rotation 2",
       R"({"positionType":0,"position":{"positionX":[{"x":60,"y":45,"index":109}]}})", 0, 3, 2, false, 0, 0, 1,
       1, 180},
      {"screen corner 106 under display rotation 1",
       R"({"positionType":0,"position":{"positionX":[{"x":60,"y":45,"index":106}]}})", 0, 0, 1, false, 0,
       double(kH), 1, 1, 90},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = env_.Make(AnchoredPart(c.extra));
    m->setFrameGeometry(kW, kH, c.r);
    m->setSecondRotation(c.d);
    m->setMirror(c.mirror);
    m->getTargetTransform(c.target);
    GX2DStickerInstanceState& record = *m->findRecord(c.target);
    m->placeOnHuman(record, result);
    ExpectPlacement(record, *m, c.ax, c.ay, c.sx, c.sy, c.degrees);
    // Corners relative to the rotate centre, left and right swapped by the mirror.
    const float left = c.mirror ? 90 : -30, right = c.mirror ? -30 : 90;
    const float corners[8] = {left, 50, right, 50, left, -40, right, -40};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(record.corners[i], corners[i]) << i;
    const float plain[8] = {0, 1, 1, 1, 0, 0, 1, 0}, mirrored[8] = {1, 1, 0, 1, 1, 0, 0, 0};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(m->getQuadTexCoords()[i], (c.mirror ? mirrored : plain)[i]);
  }
}

// What is drawn: the quad's corners through the transform, each with its
// texture coordinate. On a mirrored frame (its rotation turned the other
// way) a face sticker is the mirror image about its anchor of the sticker on
// the frame as given: the anchored pixel on the anchor, the sticker's right
// edge on the anchor's left. A screen sticker keeps its rectangle on the
// frame, flipped where it stands. The anchored pixel (100, 45) lies off the
// sticker's middle and off the rotate centre (30, 40), so an unflipped
// offset shows.
TEST_F(StickerPlacementTest, AMirroredStickerIsDrawnAsTheMirrorImageAboutItsAnchor) {
  dztest::ResultGenerator generator(71);
  du_zadero_human_action_t* result = Generated(generator);
  const int id = result->p_face[0].face106.ID;
  const gx_pointf_t nose = result->p_face[0].face106.points_array[43];
  const struct {
    const char* name;
    int type, index, target;
    double ax, ay;
    bool aboutAnchor;
  } kinds[] = {{"face", 4, 43, id, nose.x, nose.y, true}, {"screen corner", 0, 106, 0, 0.0, 0.0, false}};
  for (const auto& kind : kinds) {
    for (int r = 0; r < 4; ++r) {
      for (const bool mirror : {false, true}) {
        SCOPED_TRACE(::testing::Message() << kind.name << ", rotation " << r << (mirror ? ", mirrored" : ""));
        const std::string at = R"({"x":100,"y":45,"index":)" + std::to_string(kind.index) + "}";
        auto m = env_.Make(AnchoredPart(R"({"positionType":)" + std::to_string(kind.type) +
                                        R"(,"position":{"positionX":[)" + at + R"(],"positionY":[)" + at + "]}}"));
        const int rotation = mirror ? (4 - r) % 4 : r;
        m->setFrameGeometry(kW, kH, rotation);
        m->setMirror(mirror);
        m->getTargetTransform(kind.target);
        GX2DStickerInstanceState& record = *m->findRecord(kind.target);
        m->placeOnHuman(record, result);
        // Sticker pixel q lands at anchor + R * (q - (100, 45)), R turning a
        // face sticker by the rotation the frame needs; the mirror negates
        // x about the anchor, or flips the 120 pixel wide sticker in place.
        const double degrees = kind.type == 0 ? 0.0 : rotation * 90.0;
        const double t = degrees * 0.017453292, c = std::cos(t), s = std::sin(t);
        const float* corners = m->getQuadPositions();
        const float* uv = m->getQuadTexCoords();
        const float* tm = record.transform;
        for (int i = 0; i < 4; ++i) {
          const double x = ((tm[0] * corners[2 * i] + tm[1] * corners[2 * i + 1] + tm[2]) + 1.0) * kW / 2;
          const double y = ((tm[3] * corners[2 * i] + tm[4] * corners[2 * i + 1] + tm[5]) + 1.0) * kH / 2;
          const double qx = uv[2 * i] * 120.0, dy = uv[2 * i + 1] * 90.0 - 45.0;
          const double dx = !mirror ? qx - 100.0 : kind.aboutAnchor ? 100.0 - qx : 120.0 - qx - 100.0;
          EXPECT_NEAR(x, kind.ax + c * dx + s * dy, 0.01) << "corner " << i;
          EXPECT_NEAR(y, kind.ay - s * dx + c * dy, 0.01) << "corner " << i;
        }
      }
    }
  }
}

TEST_F(StickerPlacementTest, OneScaleIndexCollapsesTheSticker) {
  dztest::ResultGenerator generator(5);
  du_zadero_human_action_t* result = Generated(generator);
  auto m = env_.Make(AnchoredPart(R"({"positionType":4,"scale":{"scaleX":{"pointA":[{"x":0,"y":0,"index":0}],"pointB":[{"x":0,"y":10,"index":1}]}}})"));
  m->setStickerParamArray(209, std::vector<int32_t>{0}.data(), 1);
  m->setFrameGeometry(kW, kH, 0);
  const int id = result->p_face[0].face106.ID;
  m->getTargetTransform(id);
  m->placeOnHuman(*m->findRecord(id), result);
  EXPECT_EQ(m->findRecord(id)->transform[0], 0.0f);
  EXPECT_EQ(m->findRecord(id)->transform[4], 0.0f);
}

TEST_F(StickerPlacementTest, TileOffsetsWrapAtTheValidCount) {
  env_.Load("tiles", dz_test::StickerTileSheet("tiles", "anim", dz_test::ColourPng(40, 20, 1, 2, 3, 255)));
  // Square tiles, and tiles half as high as wide: a tile's height share is
  // its own height over the sheet's.
  struct Sheet {
    const char* layout;
    float tw, th;
  } sheets[] = {{R"("row":2,"column":4,"tile_dim":[10,10])", 0.25f, 0.5f},
                {R"("row":4,"column":4,"tile_dim":[10,5])", 0.25f, 0.25f}};
  for (const Sheet& sheet : sheets) {
    SCOPED_TRACE(sheet.layout);
    auto m = env_.Make(AnchoredPart(std::string(R"({"positionType":0,"image_tile":{"valid_num":8,)") + sheet.layout +
                                    "}}"),
                       "tiles", "anim");
    m->setFrameGeometry(kW, kH, 0);
    m->getTargetTransform(0);
    GX2DStickerInstanceState& record = *m->findRecord(0);
    // Frame -1 (not started) shows the first tile.
    for (const int frame : {-1, 0, 5, 9, 14}) {
      record.frameIndex = frame;
      m->placeOnHuman(record, nullptr);
      const int tile = std::max(frame, 0) % 8;
      EXPECT_FLOAT_EQ(record.transform[6], sheet.tw * (tile % 4)) << frame;
      EXPECT_FLOAT_EQ(record.transform[7], sheet.th * (tile / 4)) << frame;
    }
    const float coords[8] = {0, sheet.th, sheet.tw, sheet.th, 0, 0, sheet.tw, 0};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(m->getQuadTexCoords()[i], coords[i]);
  }
}

// Before the first frame, or with a frame of no width or height, there is
// nothing to place on: the transform puts every corner at the origin.
TEST_F(StickerPlacementTest, NoFrameSidePlacesNothing) {
  dztest::ResultGenerator generator(71);
  du_zadero_human_action_t* result = Generated(generator);
  const int id = result->p_face[0].face106.ID;
  for (const auto& side : {std::make_pair(0, 0), std::make_pair(0, kH), std::make_pair(kW, 0),
                           std::make_pair(-4, kH)}) {
    SCOPED_TRACE(testing::Message() << side.first << " x " << side.second);
    auto m = env_.Make(AnchoredPart(R"({"positionType":4})"));
    m->setFrameGeometry(side.first, side.second, 0);
    m->getTargetTransform(id);
    m->placeOnHuman(*m->findRecord(id), result);
    const float want[9] = {0, 0, 0, 0, 0, 0, 0, 0, 1};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(m->findRecord(id)->transform[i], want[i]) << i;
  }
}

// A cat sticker follows the points and the roll of its own face among the
// frame's animal faces, and the frame corners turn with the display.
TEST_F(StickerPlacementTest, AnimalStickerFollowsItsOwnFace) {
  std::vector<du_zadero_face_t> faces(2);
  for (int f = 0; f < 2; ++f) {
    du_zadero_106_t& face = faces[f].face106;
    face.ID = 100007 + f;
    face.roll = f == 0 ? -15.0f : 30.0f;
    for (int k = 0; k < 106; ++k) face.points_array[k] = {100.0f + 3 * k + 50 * f, 200.0f - k + 20 * f};
  }
  const du_zadero_106_t& cat = faces[1].face106;
  struct Case {
    const char* name;
    int index, display;
    double ax, ay;
  } cases[] = {{"point 0", 0, 0, cat.points_array[0].x, cat.points_array[0].y},
               {"point 105", 105, 0, cat.points_array[105].x, cat.points_array[105].y},
               {"screen corner 106 under display rotation 1", 106, 1, 0, double(kH)},
               {"screen corner 108 under display rotation 2", 108, 2, double(kW), 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = env_.Make(AnchoredPart(R"({"targetType":"CAT","positionType":4,"position":{"positionX":[{"x":60,"y":45,"index":)" +
                                    std::to_string(c.index) + "}]}}"));
    m->setFrameGeometry(kW, kH, 0);
    m->setSecondRotation(c.display);
    m->setStickerList(faces);
    GX2DStickerInstanceState* record = m->findRecord(cat.ID);
    ASSERT_NE(record, nullptr);
    m->placeOnAnimal(*record);
    ExpectPlacement(*record, *m, c.ax, c.ay, 1, 1, 30);
  }
}

// A hot-linked sticker reports the placed quad as its region, in device
// coordinates (-1 to 1; the sticker manager turns them into pixels): the
// design's corners (0, 90), (120, 90), (0, 0), (120, 0) where the closed
// form puts them, here on a quarter turn, scaled.
TEST_F(StickerPlacementTest, HotLinkRegionIsThePlacedQuad) {
  dztest::ResultGenerator generator(71);
  du_zadero_human_action_t* result = Generated(generator);
  const du_zadero_106_t& face = result->p_face[0].face106;
  auto m = env_.Make(AnchoredPart(R"({"positionType":4,"hotlinkEnable":true,"scale":{"scaleX":{"pointA":[{"x":0,"y":0,"index":0}],"pointB":[{"x":0,"y":200,"index":32}]}}})"));
  m->setFrameGeometry(kW, kH, 1);
  m->getTargetTransform(face.ID);
  GX2DStickerInstanceState& record = *m->findRecord(face.ID);
  m->placeOnHuman(record, result);
  record.state = dovoradad::ar::effect::GX_STATE_PLAYING;
  const std::vector<gx_sticker_hotlink_info_t> regions = m->getHotlinkInfo();
  ASSERT_EQ(regions.size(), 1u);
  const double scale = std::hypot(double(face.points_array[32].x) - face.points_array[0].x,
                                  double(face.points_array[32].y) - face.points_array[0].y) / 200;
  const double px = m->getPositionX(), py = m->getPositionY(), c = 0, s = 1;  // 90 degrees
  const double corners[4][2] = {{0, 90}, {120, 90}, {0, 0}, {120, 0}};
  for (int i = 0; i < 4; ++i) {
    const double dx = (corners[i][0] - px) * scale, dy = (corners[i][1] - py) * scale;
    const double x = face.points_array[43].x + c * dx + s * dy, y = face.points_array[43].y - s * dx + c * dy;
    EXPECT_NEAR(regions[0].corners[2 * i], x * 2 / kW - 1, 1e-4) << i;
    EXPECT_NEAR(regions[0].corners[2 * i + 1], y * 2 / kH - 1, 1e-4) << i;
  }
  // A hidden record has no region, nor has a part without hot links.
  record.state = dovoradad::ar::effect::GX_STATE_INVISIBLE;
  EXPECT_TRUE(m->getHotlinkInfo().empty());
  auto plain = env_.Make(AnchoredPart(R"({"positionType":4})"));
  plain->setFrameGeometry(kW, kH, 1);
  plain->getTargetTransform(face.ID);
  plain->findRecord(face.ID)->state = dovoradad::ar::effect::GX_STATE_PLAYING;
  EXPECT_TRUE(plain->getHotlinkInfo().empty());
}

TEST_F(StickerPlacementTest, WholeFrameFitsTheStickerAspect) {
  struct Case {
    int w, h, sw, sh, r;
    float eu, ev;
  } cases[] = {{1080, 1920, 720, 1280, 0, 1, 1},  // same aspect: the whole image
               {kW, kH, 100, 100, 0, 1, 0.75f},  // wider frame: rows cut
               {kW, kH, 100, 100, 1, 0.75f, 1},  // turned: columns cut
               {1080, 1920, 200, 100, 0, 0.28125f, 1},  // a wide sticker on a tall frame: 9/32 of its width
               // An image whose columns overshoot the frame's shape by a
               // pixel or more is cut; by less, it is the cut already.
               {kW, kH, 135, 100, 0, 100.0f * (640.0f / 480.0f) / 135.0f, 1},
               {kW, kH, 134, 100, 0, 1, 1}};
  for (const Case& c : cases) {
    auto m = env_.Make(AnchoredPart("{\"positionType\":65536,\"width\":" + std::to_string(c.sw) +
                                    ",\"height\":" + std::to_string(c.sh) + "}"));
    m->setFrameGeometry(c.w, c.h, c.r);
    m->getTargetTransform(0);
    GX2DStickerInstanceState& record = *m->findRecord(0);
    m->computeTransform(record, 0, 0, 1, 1, 90.0f * c.r);
    const float* t = m->getQuadTexCoords();
    EXPECT_NEAR(t[2], c.eu, 1e-6f);
    EXPECT_NEAR(t[1], c.ev, 1e-6f);
    EXPECT_NEAR(record.transform[0], std::cos(c.r * 1.5707963f), 1e-6f);
    EXPECT_NEAR(record.transform[1], std::sin(c.r * 1.5707963f), 1e-6f);
  }
}

TEST_F(StickerPlacementTest, FacePoseTurnsAndTiltsTheSticker) {
  dztest::ResultGenerator generator(11);
  du_zadero_human_action_t* result = Generated(generator);
  env_.manager->getPoseCalculator()->updateFaces(result, 0, kW, kH);
  auto m = env_.Make(AnchoredPart(R"({"positionType":1})"));
  m->setFrameGeometry(kW, kH, 0);
  const int id = result->p_face[0].face106.ID;
  float position[3] = {0, 0, 0}, angles[3] = {0, 0, 0};
  env_.manager->getFacePose(id, position, angles, true);
  m->getTargetTransform(id);
  m->placeOnHuman(*m->findRecord(id), result);
  const double toDeg = 180.0 / 3.1415927;
  const double cp = std::max(std::fabs(std::cos(angles[0] * toDeg * 0.017453292)), 1e-3);
  const double cy = std::max(std::fabs(std::cos(angles[1] * toDeg * 0.017453292)), 1e-3);
  const du_zadero_106_t& face = result->p_face[0].face106;
  ExpectPlacement(*m->findRecord(id), *m, face.points_array[43].x, face.points_array[43].y, cy, cp,
                  -angles[2] * toDeg);
  ASSERT_GT(std::fabs(cp - cy), 1e-3);  // the pose tells the two apart

  // One scale for both axes, from X or from Y alone: a posed face sticker
  // (type 1) keeps the measured axis at its foreshortened size and gives the
  // other its own; an upright one (type 4) undoes the measured axis's
  // foreshortening on both.
  const auto pt = [&](int k) { return face.points_array[k]; };
  const double x = std::hypot(double(pt(32).x) - pt(0).x, double(pt(32).y) - pt(0).y) / 200;
  const double y = std::hypot(double(pt(46).x) - pt(43).x, double(pt(46).y) - pt(43).y) / 50;
  const std::string xScale = R"("scaleX":{"pointA":[{"x":0,"y":0,"index":0}],"pointB":[{"x":0,"y":200,"index":32}]})";
  const std::string yScale = R"("scaleY":{"pointA":[{"x":0,"y":0,"index":43}],"pointB":[{"x":50,"y":0,"index":46}]})";
  struct Case {
    int type;
    std::string scale;
    double sx, sy, degrees;
  } cases[] = {{1, xScale, x * cy, x * cp / cy, -angles[2] * toDeg},
               {1, yScale, y * cy / cp, y * cp, -angles[2] * toDeg},
               {4, xScale, x / cy, x / cy, 0},
               {4, yScale, y / cp, y / cp, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << ", " << c.scale);
    auto scaled = env_.Make(AnchoredPart("{\"positionType\":" + std::to_string(c.type) + ",\"scale\":{" + c.scale + "}}"));
    scaled->setFrameGeometry(kW, kH, 0);
    scaled->getTargetTransform(id);
    scaled->placeOnHuman(*scaled->findRecord(id), result);
    ExpectPlacement(*scaled->findRecord(id), *scaled, pt(43).x, pt(43).y, c.sx, c.sy, c.degrees);
  }
}

// Screen points 106..109 are the top-left, top-right, bottom-left and
// bottom-right corners of the view; every display quarter turn moves each
// one a corner on: (right, bottom) -> (bottom, 1 - right) in the frame. The
// same for face and animal stickers.
TEST_F(StickerPlacementTest, ScreenCornersTurnWithTheDisplay) {
  std::vector<du_zadero_face_t> cats(1);
  cats[0].face106.ID = 100007;  // roll 0
  for (const bool animal : {false, true}) {
    for (int display = 0; display < 4; ++display) {
      for (int index = 106; index <= 109; ++index) {
        int right = (index - 106) & 1, bottom = (index - 106) >> 1;
        for (int k = 0; k < display; ++k) {
          const int r = right;
          right = bottom;
          bottom = 1 - r;
        }
        SCOPED_TRACE(testing::Message() << (animal ? "animal " : "face ") << index << " under display rotation "
                                        << display);
        auto m = env_.Make(AnchoredPart(std::string(animal ? R"({"targetType":"CAT",)" : "{") +
                                        R"("positionType":0,"position":{"positionX":[{"x":60,"y":45,"index":)" +
                                        std::to_string(index) + "}]}}"));
        m->setFrameGeometry(kW, kH, 0);
        m->setSecondRotation(display);
        const int id = animal ? cats[0].face106.ID : 0;
        if (animal) {
          m->setStickerList(cats);
        } else {
          m->getTargetTransform(0);
        }
        GX2DStickerInstanceState* record = m->findRecord(id);
        ASSERT_NE(record, nullptr);
        if (animal) {
          m->placeOnAnimal(*record);
        } else {
          m->placeOnHuman(*record, nullptr);
        }
        ExpectPlacement(*record, *m, right * kW, bottom * kH, 1, 1, animal ? 0.0 : 90.0 * display);
      }
    }
  }
}

// A hand sticker finds the corners of the hand's box and its first key point
// on whichever hand of the detection it follows. Indices outside the face
// (0..105), screen (106..109) and hand (110..114) ranges name no point, nor
// does a hand that claims key points but brings none: the anchor falls back
// to the frame's origin.
TEST_F(StickerPlacementTest, HandPointsAndUnknownIndices) {
  Detection d;
  d.addHand(3, 0x100, {10, 20, 50, 60}, {30, 40});
  d.addHand(5, 0x100, {110, 120, 150, 160}, {130, 140});
  du_zadero_human_action_t* result = d.get();
  // The box corners are named as the hand stands upright in the turned frame
  // (frame rotation r); the display's rotation d does not move them.
  struct Case {
    int index, hand;
    bool noKeyPoints;
    int r, d;
    double ax, ay;
  } cases[] = {{113, 3, false, 0, 0, 50, 60},   {114, 3, false, 0, 0, 30, 40},  {110, 5, false, 0, 0, 110, 120},
               {111, 5, false, 0, 0, 150, 120}, {112, 3, false, 0, 0, 10, 60},  {114, 3, true, 0, 0, 0, 0},
               {-1, 3, false, 0, 0, 0, 0},      {115, 3, false, 0, 0, 0, 0},    {110, 5, false, 1, 0, 110, 160},
               {111, 5, false, 3, 0, 150, 160}, {110, 5, false, 0, 1, 110, 120}, {113, 3, false, 2, 3, 10, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "index " << c.index << " on hand " << c.hand << ", frame rotation " << c.r
                                    << ", display rotation " << c.d);
    result->p_hand[0].p_key_points = c.noKeyPoints ? nullptr : &d.handPoints[0];
    auto m = env_.Make(AnchoredPart(R"({"positionType":256,"position":{"positionX":[{"x":60,"y":45,"index":)" +
                                    std::to_string(c.index) + "}]}}"));
    m->setFrameGeometry(kW, kH, c.r);
    m->setSecondRotation(c.d);
    m->getTargetTransform(c.hand);
    m->placeOnHuman(*m->findRecord(c.hand), result);
    ExpectPlacement(*m->findRecord(c.hand), *m, c.ax, c.ay, 1, 1, 90.0 * c.r);
  }
  std::vector<du_zadero_face_t> cats(1);
  cats[0].face106.ID = 100007;
  for (int k = 0; k < 106; ++k) cats[0].face106.points_array[k] = {100.0f + k, 200.0f};
  auto m = env_.Make(AnchoredPart(R"({"targetType":"CAT","position":{"positionX":[{"x":60,"y":45,"index":110}]}})"));
  m->setFrameGeometry(kW, kH, 0);
  m->setStickerList(cats);
  ASSERT_NE(m->findRecord(100007), nullptr);
  m->placeOnAnimal(*m->findRecord(100007));
  ExpectPlacement(*m->findRecord(100007), *m, 0, 0, 1, 1, 0);
}

// The frame's rotation comes with each update in quarter turns, any whole
// number of them: a face sticker that keeps upright in the frame turns by it.
TEST_F(StickerPlacementTest, UpdateTakesTheFrameRotationInQuarterTurns) {
  Detection d;
  d.addFace(7, 100, 100, 5, 4);
  const double ax = 100 + (43 % 11) * 5, ay = 100 + (43 / 11) * 4;
  for (const auto& c : {std::make_pair(3, 270.0), std::make_pair(-1, 270.0), std::make_pair(5, 90.0),
                        std::make_pair(-6, 180.0)}) {
    SCOPED_TRACE(c.first);
    auto m = env_.Make(AnchoredPart(R"({"positionType":4})"));
    dovoradad::ar::effect::GXEventList events;
    m->updateInstances(d.get());
    dovoradad::ar::effect::GXPlayingParam play;
    m->setInstanceState(dovoradad::ar::effect::GX_STATE_PLAYING, &play, events, 7);
    m->update(0, kW, kH, d.get(), events, c.first, 0.0f);
    ASSERT_NE(m->findRecord(7), nullptr);
    ExpectPlacement(*m->findRecord(7), *m, ax, ay, 1, 1, c.second);
  }
}

// A screen sticker sized by the view's corners takes its width from 106 to
// 107 and its height from 106 to 108 of the view as the display shows it:
// on a quarter turn the view's height is the frame's width.
TEST_F(StickerPlacementTest, CornerScalesMeasureTheTurnedView) {
  for (int display = 0; display < 4; ++display) {
    SCOPED_TRACE(display);
    auto m = env_.Make(AnchoredPart(
        R"({"positionType":0,"position":{"positionX":[{"x":60,"y":45,"index":106}]},"scale":{)"
        R"("scaleX":{"pointA":[{"x":0,"y":0,"index":106}],"pointB":[{"x":100,"y":0,"index":107}]},)"
        R"("scaleY":{"pointA":[{"x":0,"y":0,"index":106}],"pointB":[{"x":0,"y":50,"index":108}]}}})"));
    m->setFrameGeometry(kW, kH, 0);
    m->setSecondRotation(display);
    m->getTargetTransform(0);
    GX2DStickerInstanceState& record = *m->findRecord(0);
    m->placeOnHuman(record, nullptr);
    // The view's top-left corner, turned with the display.
    const double corners[4][2] = {{0, 0}, {0, double(kH)}, {double(kW), double(kH)}, {double(kW), 0}};
    const double viewW = display % 2 ? kH : kW, viewH = display % 2 ? kW : kH;
    ExpectPlacement(record, *m, corners[display][0], corners[display][1], viewW / 100, viewH / 50, 90.0 * display);
  }
}

}  // namespace
