// The mask hub against CPU models: placement, thresholds, raw copies,
// rotations, mouth masks, the face-following warp (a CPU piecewise-affine
// warp on the same triangles), the hair band and redrawing by an instance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "beautify/mask/mask_render.h"
#include "beautify_kit.h"
#include "effect/render/render_instance.h"
#include "face_geometry/delaunay.h"
#include "gl/gl_framebuffer.h"
#include "gl_test_fixture.h"
#include "log_capture.h"

namespace mask_render_test {
namespace {

using namespace beautify_test;
using dovoradad::beautify::MaskRender;
using dovoradad::beautify::SegmentMaskTexture;
using namespace dovoradad::ar::effect;

constexpr int W = 32, H = 24;

using MaskRenderTest = dz_test::GLTest;

struct Result {
  gx_segment_set_t set{};
  du_zadero_human_action_t result{};
  Result() { result.p_segments = &set; }
};

uint8_t Gradient(int x, int y) { return static_cast<uint8_t>(x * 7 + y * 3); }

Pixels MaskPixels(const SegmentMaskTexture& record) {
  return dz_test::SampleTexture(record.texture->m_textureId, record.texture->m_width,
                                record.texture->m_height);
}

TEST_F(MaskRenderTest, PlacementTable) {
  struct Row {
    int frameRotation, maskRotation;
    float offsetX, offsetY;
    int width, height;
  };
  // A 10 x 6 mask at (2, 3), scale 1, in a 40 x 30 frame.
  const Row rows[] = {
      {0, 0, 2, 3, 10, 6},
      {0, 1, 40 - 3 - 6, 2, 6, 10},   // corner (x, y) -> (W - y, x)
      {1, 1, 30 - 3 - 6, 2, 6, 10},   // -> (H - y, x)
      {0, 2, 40 - 12, 30 - 9, 10, 6},
      {0, 3, 3, 30 - 12, 6, 10},      // -> (y, H - x): odd difference
  };
  for (const Row& row : rows) {
    SegmentMaskTexture record;
    record.offsetX = 2, record.offsetY = 3, record.width = 10, record.height = 6;
    record.rotation = row.maskRotation;
    MaskRender::NormalizePlacement(record, 40, 30, row.frameRotation);
    EXPECT_FLOAT_EQ(record.offsetX, row.offsetX) << row.frameRotation << row.maskRotation;
    EXPECT_FLOAT_EQ(record.offsetY, row.offsetY) << row.frameRotation << row.maskRotation;
    EXPECT_EQ(record.width, row.width);
    EXPECT_EQ(record.height, row.height);
    EXPECT_EQ(record.rotation, 0);
  }
  // Pixels that are not square: a quarter turn trades the frame pixels per
  // mask pixel along with the sides (the 20 x 18 box at (2, 3) of the frame
  // as handed in stands upright as an 18 x 20 box at (30 - 21, 2)).
  SegmentMaskTexture wide;
  wide.offsetX = 2, wide.offsetY = 3, wide.width = 10, wide.height = 6;
  wide.scaleX = 2, wide.scaleY = 3;
  wide.rotation = 1;
  MaskRender::NormalizePlacement(wide, 40, 30, 1);
  const float placed[6] = {wide.offsetX, wide.offsetY, static_cast<float>(wide.width),
                           static_cast<float>(wide.height), wide.scaleX, wide.scaleY};
  const float want[6] = {9, 2, 6, 10, 3, 2};
  for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(placed[i], want[i]) << i;
  float x = 7, y = 9;
  EXPECT_FALSE(dovoradad::beautify::RotateFramePoint(1, 2, 40, 30, 5, &x, &y));
  EXPECT_EQ(x, 7);  // unchanged on an unknown rotation
}

TEST_F(MaskRenderTest, SegmentMasksThresholdRawAndRotated) {
  MaskRender masks;
  EXPECT_EQ(masks.maskTextureId(kMaskSky), 0u);  // a lookup inserts an empty record
  EXPECT_EQ(masks.kinds().size(), 1u);
  masks.kindRecord(kMaskSky).texture.reset();  // a record without a texture
  EXPECT_EQ(masks.maskTextureId(kMaskSky), 0u);
  masks.kindRecord(kMaskSky) = {};
  Result r;
  SegmentImage raw(W, H, W + 4, Gradient);  // low 0, rotation 0: the image itself
  SegmentImage thresholded(W, H, W, [](int x, int) { return static_cast<uint8_t>(x < 16 ? 51 : 230); });
  thresholded.entry.min_thres = 0.3f;
  thresholded.entry.max_thres = 0.7f;
  SegmentImage turned(W, H, W, Gradient);
  turned.entry.rotate = 1;
  SegmentImage turnedToo(W, H, W, Gradient);
  turnedToo.entry.rotate = 1;
  r.set.p_hair = &raw.entry;
  r.set.p_figure = &thresholded.entry;
  r.set.p_skin = &turned.entry;
  r.set.p_cloth = &turnedToo.entry;
  r.set.cloth_count = 1;
  ASSERT_EQ(masks.UpdateSegmentMasks(&r.result, W, H, 0), 0);
  EXPECT_TRUE(masks.IsMaskUpdated());

  const SegmentMaskTexture& hair = masks.kinds().at(kMaskHair);
  EXPECT_EQ(hair.texture->m_format, static_cast<GLenum>(GL_LUMINANCE));
  const Pixels hairPixels = MaskPixels(hair);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) ASSERT_EQ(hairPixels[(y * W + x) * 4], Gradient(x, y));

  const SegmentMaskTexture& figure = masks.kinds().at(kMaskFigure);
  EXPECT_EQ(figure.texture->m_format, static_cast<GLenum>(GL_RGBA));
  const Pixels figurePixels = MaskPixels(figure);
  for (int y = 0; y < H; ++y) {
    EXPECT_EQ(figurePixels[(y * W + 4) * 4], 0);     // 0.2 -> below 0.3
    EXPECT_EQ(figurePixels[(y * W + 28) * 4], 255);  // 0.9 -> above 0.7
  }

  for (uint64_t kind : {kMaskSkin, kMaskCloth}) {
    const SegmentMaskTexture& rec = masks.kinds().at(kind);
    ASSERT_EQ(rec.texture->m_width, H);  // a quarter turn
    ASSERT_EQ(rec.texture->m_height, W);
    const Pixels p = MaskPixels(rec);
    for (int ty = 0; ty < W; ++ty)
      for (int tx = 0; tx < H; ++tx)
        ASSERT_EQ(p[(ty * H + tx) * 4], Gradient(ty, H - 1 - tx)) << tx << "," << ty;
  }

  // With the flag set, records that have a texture keep their placement; a
  // record placed anew while it is set is logged.
  thresholded.entry.offset = {5, 5};
  SegmentImage sky(W, H, W, Gradient);
  r.set.p_sky = &sky.entry;
  const std::string log = dz_test::CapturedLog([&] { masks.UpdateSegmentMasks(&r.result, W, H, 0); });
  EXPECT_NE(log.find("did not call UpdateMask after beautify, but use the result after it: 1000000000000000"),
            std::string::npos);
  EXPECT_EQ(log.find(": 10000\n"), std::string::npos);
  EXPECT_EQ(masks.kinds().at(kMaskFigure).offsetX, 0.0f);
  r.set.p_sky = nullptr;

  // Entries that disappear take their records with them; no set: empty.
  masks.ClearMaskUpdated();
  r.set.p_hair = nullptr;
  masks.UpdateSegmentMasks(&r.result, W, H, 0);
  EXPECT_EQ(masks.kinds().count(kMaskHair), 0u);
  du_zadero_human_action_t none{};
  masks.UpdateSegmentMasks(&none, W, H, 0);
  EXPECT_TRUE(masks.kinds().empty());
  EXPECT_TRUE(masks.IsMaskUpdated());  // the flag keeps its value
}

TEST_F(MaskRenderTest, MouthMasksFollowTheirEntries) {
  MaskRender masks;
  Result r;
  SegmentImage a(8, 6, 8, Gradient), b(8, 6, 8, Gradient);
  a.entry.face_id = 3;
  b.entry.face_id = 9;
  gx_segment_entry_t mouths[2] = {a.entry, b.entry};
  r.set.p_mouth_parse = mouths;
  r.set.mouth_parse_count = 2;
  masks.UpdateSegmentMasks(&r.result, W, H, 0);
  EXPECT_EQ(masks.faces().size(), 2u);
  mouths[1].p_segment = nullptr;  // no image: that face's record goes
  masks.UpdateSegmentMasks(&r.result, W, H, 0);
  ASSERT_EQ(masks.faces().size(), 1u);
  EXPECT_EQ(masks.faces().begin()->first, 3);
  r.set.mouth_parse_count = 0;
  masks.UpdateSegmentMasks(&r.result, W, H, 0);
  EXPECT_TRUE(masks.faces().empty());
  // A frame without segments leaves no mouth mask either.
  r.set.mouth_parse_count = 1;
  masks.UpdateSegmentMasks(&r.result, W, H, 0);
  ASSERT_EQ(masks.faces().size(), 1u);
  r.result.p_segments = nullptr;
  masks.UpdateSegmentMasks(&r.result, W, H, 0);
  EXPECT_TRUE(masks.faces().empty());
}

// The masks handed to the instances are the hub's records: texture, size
// and placement of every kind and mouth.
TEST_F(MaskRenderTest, CurrentMasksAreTheRecords) {
  MaskRender masks;
  Result r;
  SegmentImage figure(8, 6, 8, Gradient), mouth(4, 2, 4, Gradient);
  figure.entry.offset = {3, 4};
  figure.entry.scale = {2, 3};
  mouth.entry.face_id = 5;
  mouth.entry.offset = {1, 2};
  mouth.entry.scale = {0.5f, 0.5f};
  r.set.p_figure = &figure.entry;
  r.set.p_mouth_parse = &mouth.entry;
  r.set.mouth_parse_count = 1;
  ASSERT_EQ(masks.UpdateSegmentMasks(&r.result, W, H, 0), 0);
  const GXFrameMasks handed = masks.currentMasks();
  const struct {
    const char* what;
    const SegmentMaskTexture& record;
    GXMaskTexture got;
  } cases[] = {{"figure", masks.kinds().at(kMaskFigure), handed.get(kMaskFigure)},
               {"mouth", masks.faces().at(5), handed.mouths.at(5)}};
  for (const auto& c : cases) {
    EXPECT_NE(c.got.id, 0u) << c.what;
    EXPECT_EQ(c.got.id, c.record.texture->m_textureId) << c.what;
    EXPECT_EQ(c.got.width, c.record.width) << c.what;
    EXPECT_EQ(c.got.height, c.record.height) << c.what;
    EXPECT_EQ(c.got.offsetX, c.record.offsetX) << c.what;
    EXPECT_EQ(c.got.offsetY, c.record.offsetY) << c.what;
    EXPECT_EQ(c.got.scaleX, c.record.scaleX) << c.what;
    EXPECT_EQ(c.got.scaleY, c.record.scaleY) << c.what;
  }
  EXPECT_EQ(handed.get(kMaskFigure).offsetY, 4.0f);
}

// An entry the hub cannot place (a turn outside gx_rotate_type, a scale
// that is not finite or not positive, an offset that is not finite) or
// whose mask it refuses to read (another format, a side below 1, a stride
// short of a row or past the frame limit) is no mask for its frame, and a
// line says why: the record it had from the frame before goes, for a kind
// and for a face's mouth alike, whether the masks are taken as they are or
// follow the reshaped face. On the reshape route a face point that is not
// finite gives no warp mesh, and so no mask either.
du_zadero_face_t RandomFace(unsigned seed);

TEST_F(MaskRenderTest, AnEntryThatCannotBePlacedLeavesNoMask) {
  using Spoil = void (*)(gx_segment_entry_t&, du_zadero_face_t&);
  const std::pair<const char*, Spoil> spoils[] = {
      {"turn 4", [](gx_segment_entry_t& e, du_zadero_face_t&) { e.rotate = 4; }},
      {"turn -1", [](gx_segment_entry_t& e, du_zadero_face_t&) { e.rotate = -1; }},
      {"NaN scale", [](gx_segment_entry_t& e, du_zadero_face_t&) { e.scale.x = NAN; }},
      {"scale 0", [](gx_segment_entry_t& e, du_zadero_face_t&) { e.scale.y = 0.0f; }},
      {"infinite offset", [](gx_segment_entry_t& e, du_zadero_face_t&) { e.offset.x = INFINITY; }},
      {"format 3", [](gx_segment_entry_t& e, du_zadero_face_t&) {
         e.p_segment->pixel_format = static_cast<gx_pixel_format>(3);
       }},
      {"width -8", [](gx_segment_entry_t& e, du_zadero_face_t&) { e.p_segment->width = -8; }},
      {"stride short of a row", [](gx_segment_entry_t& e, du_zadero_face_t&) {
         e.p_segment->stride = e.p_segment->width - 1;
       }},
      {"stride past the frame limit", [](gx_segment_entry_t& e, du_zadero_face_t&) {
         e.p_segment->stride = 1 << 30;
       }},
      {"face point NaN", [](gx_segment_entry_t&, du_zadero_face_t& f) {
         f.face106.points_array[40].x = NAN;
       }}};
  // Each route with the masks as they are and thresholded: thresholds send
  // a mask through a texture of its own before its record, and a refusal
  // there leaves no record either.
  for (const int route : {0, 1, 2, 3})
    for (const auto& spoil : spoils) {
      const bool reshaped = route % 2 == 1, thresholded = route >= 2;
      const bool facePoint = std::string(spoil.first) == "face point NaN";
      if (facePoint && !reshaped) continue;  // that route reads no face
      SCOPED_TRACE(testing::Message() << spoil.first << (reshaped ? ", reshaped" : "")
                                      << (thresholded ? ", thresholded" : ""));
      MaskRender masks;
      Result r;
      du_zadero_face_t face = RandomFace(13);
      face.face106.ID = 3;
      r.result.p_face = &face;
      r.result.face_count = 1;
      SegmentImage hair(W, H, W, Gradient), mouth(8, 6, 8, Gradient);
      mouth.entry.face_id = 3;
      for (gx_segment_entry_t* e : {&hair.entry, &mouth.entry})
        if (thresholded) e->min_thres = 0.3f, e->max_thres = 0.7f;
      gx_segment_entry_t mouths[1] = {mouth.entry};
      r.set.p_hair = &hair.entry;
      r.set.p_mouth_parse = mouths;
      r.set.mouth_parse_count = 1;
      // The reshape keeps the face where it was: the same detection after it.
      const du_zadero_human_action_t after = r.result;
      auto update = [&] {
        return reshaped ? masks.UpdateMask(&r.result, &after, W, H, 0, nullptr, nullptr)
                        : masks.UpdateSegmentMasks(&r.result, W, H, 0);
      };
      ASSERT_EQ(update(), 0);
      ASSERT_EQ(masks.kinds().count(kMaskHair), 1u);
      ASSERT_EQ(masks.faces().size(), 1u);
      masks.ClearMaskUpdated();
      spoil.second(hair.entry, face);
      spoil.second(mouths[0], face);
      int code = -1;
      const std::string log = dz_test::CapturedLog([&] { code = update(); });
      ASSERT_EQ(code, 0);
      EXPECT_FALSE(log.empty());
      EXPECT_EQ(masks.kinds().count(kMaskHair), 0u);
      if (!facePoint) {
        EXPECT_TRUE(masks.faces().empty());
      }
    }
}

// A kind that a frame no longer gives (its entry gone, or left without an
// image) has no mask for that frame: the record of the frame before goes,
// whether the masks are taken as they are or follow the reshaped face, for
// every kind the hub keeps; on the reshape route a frame without a face to
// follow, or whose detection after the reshape has no image for the kind,
// leaves none either.
TEST_F(MaskRenderTest, AKindTheFrameNoLongerGivesLeavesNoMask) {
  using Slot = gx_segment_entry_t* gx_segment_set_t::*;
  struct Kind {
    const char* name;
    uint64_t kind;
    Slot slot;
    int gx_segment_set_t::*count;  // null for a kind of one entry
  };
  const Kind kinds[] = {
      {"figure", kMaskFigure, &gx_segment_set_t::p_figure, nullptr},
      {"hair", kMaskHair, &gx_segment_set_t::p_hair, nullptr},
      {"sky", kMaskSky, &gx_segment_set_t::p_sky, nullptr},
      {"skin", kMaskSkin, &gx_segment_set_t::p_skin, nullptr},
      {"head", kMaskHead, &gx_segment_set_t::p_head_segment, &gx_segment_set_t::head_segment_count},
      {"face occlusion", kMaskFaceOcclusion, &gx_segment_set_t::p_face_occlusion,
       &gx_segment_set_t::face_occlusion_count},
      {"trouser leg", kMaskTrouserLeg, &gx_segment_set_t::p_trouser_leg,
       &gx_segment_set_t::trouser_leg_count},
      {"cloth", kMaskCloth, &gx_segment_set_t::p_cloth, &gx_segment_set_t::cloth_count},
  };
  for (const bool reshaped : {false, true})
    for (const Kind& k : kinds)
      for (const char* gone : {"entry", "count", "image", "image after the reshape", "face"}) {
        const std::string what = gone;
        if ((what == "face" || what == "image after the reshape") && !reshaped)
          continue;  // that route reads no face and no second detection
        if (what == "count" && !k.count) continue;  // the entry kept, its count 0
        SCOPED_TRACE(testing::Message() << k.name << (reshaped ? ", reshaped" : "") << ", no "
                                        << what);
        MaskRender masks;
        Result r;
        du_zadero_face_t face = RandomFace(13);
        r.result.p_face = &face;
        r.result.face_count = 1;
        SegmentImage mask(W, H, W, Gradient);
        r.set.*k.slot = &mask.entry;
        if (k.count) r.set.*k.count = 1;
        // The reshape keeps the face where it was: the same detection after it.
        du_zadero_human_action_t after = r.result;
        auto update = [&] {
          return reshaped ? masks.UpdateMask(&r.result, &after, W, H, 0, nullptr, nullptr)
                          : masks.UpdateSegmentMasks(&r.result, W, H, 0);
        };
        ASSERT_EQ(update(), 0);
        ASSERT_EQ(masks.kinds().count(k.kind), 1u);
        gx_segment_set_t afterSet = r.set;
        gx_segment_entry_t afterEntry = mask.entry;
        masks.ClearMaskUpdated();
        if (what == "entry") {
          r.set.*k.slot = nullptr;
          if (k.count) r.set.*k.count = 0;
        } else if (what == "count") {
          r.set.*k.count = 0;
        } else if (what == "image") {
          mask.entry.p_segment = nullptr;
        } else if (what == "image after the reshape") {
          afterEntry.p_segment = nullptr;
          afterSet.*k.slot = &afterEntry;
          after.p_segments = &afterSet;
        } else {
          r.result.face_count = 0;
        }
        ASSERT_EQ(update(), 0);
        EXPECT_EQ(masks.kinds().count(k.kind), 0u);
      }
}

// A face of random key points in the middle of the frame.
du_zadero_face_t RandomFace(unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> x(8.0f, 24.0f), y(6.0f, 18.0f);
  du_zadero_face_t face{};
  for (int i = 0; i < 106; ++i) face.face106.points_array[i] = {x(random), y(random)};
  face.face106.score = 0.9f;
  face.face106.ID = 1;
  return face;
}

// Bilinear sample of a grey image at texture coordinate (u, v), clamped.
float Sample(const SegmentImage& image, float u, float v) {
  const float fx = std::min(std::max(u * image.image.width - 0.5f, 0.0f), image.image.width - 1.0f);
  const float fy = std::min(std::max(v * image.image.height - 0.5f, 0.0f), image.image.height - 1.0f);
  const int x0 = static_cast<int>(fx), y0 = static_cast<int>(fy);
  const int x1 = std::min(x0 + 1, image.image.width - 1), y1 = std::min(y0 + 1, image.image.height - 1);
  const float ax = fx - x0, ay = fy - y0;
  auto at = [&](int x, int y) { return static_cast<float>(image.pixels[y * image.image.stride + x]); };
  return (at(x0, y0) * (1 - ax) + at(x1, y0) * ax) * (1 - ay) + (at(x0, y1) * (1 - ax) + at(x1, y1) * ax) * ay;
}

TEST_F(MaskRenderTest, WarpMatchesAPiecewiseAffineWarp) {
  MaskRender masks;
  Result before, after;
  du_zadero_face_t faceBefore = RandomFace(5), faceAfter = faceBefore;
  for (int i = 0; i < 33; ++i) faceAfter.face106.points_array[i].x += 1.5f;  // the contour moves
  before.result.p_face = &faceBefore;
  before.result.face_count = 1;
  after.result.p_face = &faceAfter;
  after.result.face_count = 1;
  SegmentImage image(W, H, W, Gradient);
  before.set.p_figure = &image.entry;
  after.set.p_figure = &image.entry;
  EXPECT_EQ(masks.UpdateMask(&before.result, &before.result, W, H, 0, nullptr, nullptr), -1);
  EXPECT_EQ(masks.UpdateMask(nullptr, &after.result, W, H, 0, nullptr, nullptr), -1);
  ASSERT_EQ(masks.UpdateMask(&before.result, &after.result, W, H, 0, nullptr, nullptr), 0);
  EXPECT_TRUE(masks.IsMaskUpdated());
  const std::vector<float>& pos = masks.positions();
  const std::vector<float>& uv = masks.uvs();
  ASSERT_EQ(pos.size(), (4u + 221u) * 2u);
  const std::vector<double> points(pos.begin(), pos.end());
  dovoradad::DelaunayTriangulation mesh(points);
  const Pixels out = MaskPixels(masks.kinds().at(kMaskFigure));
  int compared = 0;
  for (int py = 0; py < H; ++py)
    for (int px = 0; px < W; ++px) {
      const double X = (px + 0.5) / W * 2 - 1, Y = (py + 0.5) / H * 2 - 1;
      for (size_t t = 0; t + 2 < mesh.triangles.size(); t += 3) {
        const size_t a = mesh.triangles[t], b = mesh.triangles[t + 1], c = mesh.triangles[t + 2];
        const double ax = pos[2 * a], ay = pos[2 * a + 1], bx = pos[2 * b], by = pos[2 * b + 1],
                     cx = pos[2 * c], cy = pos[2 * c + 1];
        const double d = (by - cy) * (ax - cx) + (cx - bx) * (ay - cy);
        if (std::fabs(d) < 1e-12) continue;
        const double l1 = ((by - cy) * (X - cx) + (cx - bx) * (Y - cy)) / d;
        const double l2 = ((cy - ay) * (X - cx) + (ax - cx) * (Y - cy)) / d;
        const double l3 = 1 - l1 - l2;
        if (std::min({l1, l2, l3}) < 0.02) continue;  // inside and clear of the edges
        const float u = static_cast<float>(l1 * uv[2 * a] + l2 * uv[2 * b] + l3 * uv[2 * c]);
        const float v = static_cast<float>(l1 * uv[2 * a + 1] + l2 * uv[2 * b + 1] + l3 * uv[2 * c + 1]);
        EXPECT_NEAR(out[(py * W + px) * 4], Sample(image, u, v), 3.0f) << px << "," << py;
        ++compared;
        break;
      }
    }
  EXPECT_GT(compared, W * H / 2);
  // Where the contour moved, the mask moved with it.
  EXPECT_NE(out, [&] {
    Pixels straight(out.size());
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) straight[(y * W + x) * 4] = Gradient(x, y);
    return straight;
  }());
}

// The band of rows holding hair, in the upright frame: a 6 x 8 hair mask
// over the whole 32 x 24 frame, and the same mask placed at (4, 6) with 2 x 2
// frame pixels a mask pixel, its rows 2 to 6 at frame rows 10 to 18 (a turned
// frame's upright height is 32). Without hair the band is past both edges.
// A mask with a turn of its own (own: its rotate, the frame's) lies in the
// frame as handed in, 8 x 6, its hair in columns 1 and 2: a quarter turn
// clockwise stands those columns as upright rows 1 and 2 of 8, three turns as
// rows 5 and 6; placed at (4, 6) with 2 x 2 frame pixels a mask pixel, they
// stand at upright rows 6 to 10 of 32. Each mask is read as handed in: grey
// rows at its width, grey rows padded with 3 bytes of 0 (which would read as
// hair), grey rows at stride 0 (packed) and floats of 0..1.
TEST_F(MaskRenderTest, HairBand) {
  struct Row {
    uint8_t (*image)(int, int);
    float offsetY, scale;
    int rotation;
    float top, bottom;
    int own;
  };
  auto hairRows = [](int, int y) { return static_cast<uint8_t>(y >= 2 && y < 6 ? 10 : 250); };
  auto hairColumns = [](int x, int) { return static_cast<uint8_t>(x == 1 || x == 2 ? 10 : 250); };
  // Hair only in the mask's last column still makes those rows a band.
  auto hairAtTheEdge = [](int x, int y) {
    return static_cast<uint8_t>(x == 5 && y >= 2 && y < 6 ? 10 : 250);
  };
  const Row rows[] = {
      {hairRows, 0.0f, 0.0f, 0, -0.5f, 0.5f, 0},
      {hairAtTheEdge, 0.0f, 0.0f, 0, -0.5f, 0.5f, 0},
      {[](int, int) { return static_cast<uint8_t>(250); }, 0.0f, 0.0f, 0, -1.0f - 2.0f / 8,
       1.0f + 2.0f / 8, 0},
      {hairRows, 6.0f, 2.0f, 0, 10.0f / 12 - 1, 18.0f / 12 - 1, 0},
      {hairRows, 6.0f, 2.0f, 1, 10.0f / 16 - 1, 18.0f / 16 - 1, 0},
      {[](int, int) { return static_cast<uint8_t>(250); }, 6.0f, 2.0f, 0, -1.0f - 2.0f / 8,
       1.0f + 2.0f / 8, 0},
      {hairColumns, 0.0f, 0.0f, 1, -0.75f, -0.25f, 1},
      {hairColumns, 0.0f, 0.0f, 3, 0.25f, 0.75f, 3},
      {hairColumns, 6.0f, 2.0f, 1, 6.0f / 16 - 1, 10.0f / 16 - 1, 1},
  };
  du_zadero_face_t face = RandomFace(9);
  enum Layout { kGrey, kGreyPadded, kGreyPacked, kFloat };
  for (const Row& row : rows) {
    for (Layout layout : {kGrey, kGreyPadded, kGreyPacked, kFloat}) {
      SCOPED_TRACE(testing::Message() << row.scale << " " << row.rotation << " " << row.own << " layout "
                                      << layout);
      MaskRender masks;
      Result before, after;
      before.result.p_face = after.result.p_face = &face;
      before.result.face_count = after.result.face_count = 1;
      const int mw = row.own ? 8 : 6, mh = row.own ? 6 : 8;
      SegmentImage hair(mw, mh, layout == kGreyPadded ? mw + 3 : mw, row.image);
      std::vector<float> levels;
      if (layout == kGreyPacked) hair.image.stride = 0;
      if (layout == kFloat) {
        for (uint8_t v : hair.pixels) levels.push_back(v / 255.0f);
        hair.image.data = reinterpret_cast<unsigned char*>(levels.data());
        hair.image.pixel_format = GX_PIX_FMT_FLOAT;
        hair.image.stride = mw * 4;
      }
      hair.entry.max_thres = 0.5f;
      hair.entry.rotate = row.own;
      const bool turned = row.rotation % 2 == 1;
      const bool upright = turned && !row.own;  // placed in the upright frame
      if (row.scale > 0) {
        hair.entry.offset = {4.0f, row.offsetY};
        hair.entry.scale = {row.scale, row.scale};
      } else {
        hair.entry.scale = {static_cast<float>(upright ? H : W) / mw,
                            static_cast<float>(upright ? W : H) / mh};
      }
      before.set.p_hair = after.set.p_hair = &hair.entry;
      ASSERT_EQ(masks.UpdateMask(&before.result, &after.result, W, H, row.rotation, nullptr, nullptr), 0);
      EXPECT_FLOAT_EQ(masks.hairBand()[0], row.top);
      EXPECT_FLOAT_EQ(masks.hairBand()[1], row.bottom);
      const GXFrameMasks handed = masks.currentMasks();  // what the instances get
      EXPECT_FLOAT_EQ(handed.hairBand[0], row.top);
      EXPECT_FLOAT_EQ(handed.hairBand[1], row.bottom);
      // The reshape's largest ring movement widens it, clamped to [-1, 1].
      MaskRender widened;
      GXExtraInfo eb(1), ea(1);
      eb[0].ring.assign(55, gx_pointf_t{10, 10});
      ea[0].ring = eb[0].ring;
      ea[0].ring[49].y += 2.4f;  // g = 2.4 / 24 * 2.2 = 0.22 (2.4 / 32 * 2.2 turned)
      ea[0].ring[54].y += 100;   // beyond the first 50: not read
      ASSERT_EQ(widened.UpdateMask(&before.result, &after.result, W, H, row.rotation, &eb, &ea), 0);
      const float g = 2.4f / (turned ? W : H) * 2.2f;
      EXPECT_NEAR(widened.hairBand()[0], std::max(-1.0f, row.top - g), 1e-5f);
      EXPECT_NEAR(widened.hairBand()[1], std::min(1.0f, row.bottom + g), 1e-5f);
    }
  }
}

// A hair mask whose rows, at its stride, reach past the frame limit (2^31 - 1
// bytes) gives no band: its rows are 2^30 bytes apart in a buffer of 48, and
// none is read.
TEST_F(MaskRenderTest, HairMaskPastTheFrameLimitAtItsStrideGivesNoBand) {
  du_zadero_face_t face = RandomFace(9);
  MaskRender masks;
  Result before, after;
  before.result.p_face = after.result.p_face = &face;
  before.result.face_count = after.result.face_count = 1;
  SegmentImage hair(6, 8, 6, [](int, int y) { return static_cast<uint8_t>(y >= 2 && y < 6 ? 10 : 250); });
  hair.entry.max_thres = 0.5f;
  hair.image.stride = 1 << 30;
  before.set.p_hair = after.set.p_hair = &hair.entry;
  ASSERT_EQ(masks.UpdateMask(&before.result, &after.result, W, H, 0, nullptr, nullptr), 0);
  EXPECT_FLOAT_EQ(masks.hairBand()[0], 1.0f);
  EXPECT_FLOAT_EQ(masks.hairBand()[1], -1.0f);
}

TEST_F(MaskRenderTest, MouthMasksMoveToTheReshapedMouth) {
  du_zadero_face_t faceBefore = RandomFace(21), faceAfter = faceBefore;
  for (int k = 84; k <= 103; ++k) faceAfter.face106.points_array[k].x += 3.0f;
  faceBefore.face106.ID = faceAfter.face106.ID = 6;
  SegmentImage mouth(W, H, W, Gradient);
  mouth.entry.face_id = 6;
  struct Row {
    const char* name;
    float badValue;  // written into after point 90 when not 0
    size_t records;
  };
  const Row rows[] = {{"moved", 0.0f, 1}, {"non-finite", NAN, 0}, {"infinite", INFINITY, 0}};
  for (const Row& row : rows) {
    MaskRender masks;
    Result before, after;
    du_zadero_face_t moved = faceAfter;
    if (row.badValue != 0.0f) moved.face106.points_array[90].y = row.badValue;
    before.result.p_face = &faceBefore;
    after.result.p_face = &moved;
    before.result.face_count = after.result.face_count = 1;
    before.set.p_mouth_parse = after.set.p_mouth_parse = &mouth.entry;
    before.set.mouth_parse_count = after.set.mouth_parse_count = 1;
    ASSERT_EQ(masks.UpdateMask(&before.result, &after.result, W, H, 0, nullptr, nullptr), 0) << row.name;
    ASSERT_EQ(masks.faces().size(), row.records) << row.name;
    if (row.records == 0) continue;
    // The box covers the mask and the moved mouth; the record is unrotated.
    const SegmentMaskTexture& rec = masks.faces().at(6);
    EXPECT_GE(rec.width, W);
    EXPECT_GE(rec.height, H);
    EXPECT_EQ(rec.rotation, 0);
    EXPECT_EQ(rec.texture->m_width, rec.width);
  }
}

// A mask handed back in a turned frame (its rotation that of the frame, as
// the segmenters give it) is made upright for the effects: its pixels turned
// clockwise by the rotation and its 10 x 6 box at (2, 3) of the 32 x 24
// frame moved where the same turn carries it.
TEST_F(MaskRenderTest, MasksOfTurnedFramesAreMadeUpright) {
  const int mw = 10, mh = 6;
  const float offsets[4][2] = {{2, 3}, {24 - 3 - 6, 2}, {32 - 2 - 10, 24 - 3 - 6}, {3, 32 - 2 - 10}};
  for (int rotation = 1; rotation < 4; ++rotation) {
    SCOPED_TRACE(rotation);
    MaskRender masks;
    Result r;
    SegmentImage skin(mw, mh, mw + 2, Gradient);
    skin.entry.offset = {2, 3};
    skin.entry.rotate = rotation;
    r.set.p_skin = &skin.entry;
    ASSERT_EQ(masks.UpdateSegmentMasks(&r.result, W, H, rotation), 0);
    const SegmentMaskTexture& rec = masks.kinds().at(kMaskSkin);
    const bool odd = rotation % 2 == 1;
    const int tw = odd ? mh : mw, th = odd ? mw : mh;
    ASSERT_EQ(rec.texture->m_width, tw);
    ASSERT_EQ(rec.texture->m_height, th);
    EXPECT_EQ(rec.width, tw);
    EXPECT_EQ(rec.height, th);
    EXPECT_EQ(rec.rotation, 0);
    EXPECT_FLOAT_EQ(rec.offsetX, offsets[rotation][0]);
    EXPECT_FLOAT_EQ(rec.offsetY, offsets[rotation][1]);
    const Pixels p = MaskPixels(rec);
    for (int Y = 0; Y < th; ++Y)
      for (int X = 0; X < tw; ++X) {
        const int from[4][2] = {{X, Y}, {Y, mh - 1 - X}, {mw - 1 - X, mh - 1 - Y}, {mw - 1 - Y, X}};
        ASSERT_EQ(p[(Y * tw + X) * 4], Gradient(from[rotation][0], from[rotation][1])) << X << "," << Y;
      }
  }
}

// The frame's skin mask, a gradient thresholded at 0.2 and 0.8, made into
// the mask render's upright texture.
struct GradientSkin {
  MaskRender masks;
  Result r;
  SegmentImage skin{W, H, W, Gradient};
  GradientSkin() {
    skin.entry.min_thres = 0.2f;
    skin.entry.max_thres = 0.8f;
    r.set.p_skin = &skin.entry;
    masks.UpdateSegmentMasks(&r.result, W, H, 0);
  }
};

// Draws a uniform grey over its output.
class GreyInstance : public GXRenderInstance {
 public:
  GreyInstance() : GXRenderInstance(nullptr) {}
  int update(const GXRenderFrameContext&) override { return 0; }
  int render(GXRenderFrameContext& context) override {
    seen.push_back({context.width, context.height});
    dovoradad::GXGLFrameBuffer fb;
    fb.bindTexture(context.outputTexture, context.width, context.height);
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    fb.clear(grey);
    fb.unbind(0);
    return 0;
  }
  std::vector<std::pair<int, int>> seen;
};

TEST_F(MaskRenderTest, InstanceRedrawsMasksInTheFrameOrientation) {
  for (int rotation : {0, 1}) {
    GradientSkin g;
    MaskRender& masks = g.masks;
    Result& r = g.r;
    GreyInstance instance;
    EXPECT_EQ(masks.UpdateMasksWithInstance(&r.result, &r.result, &instance, W, H, rotation), 0);
    ASSERT_EQ(instance.seen.size(), 1u);
    const SegmentMaskTexture& rec = masks.kinds().at(kMaskSkin);
    EXPECT_EQ(instance.seen[0].first, rotation ? rec.texture->m_height : rec.texture->m_width);
    const Pixels p = MaskPixels(rec);
    for (size_t i = 0; i < p.size(); i += 4) ASSERT_NEAR(p[i], 128, 1) << rotation;
  }
}

// Copies its input to its output with a 2 x 3 mark (value 77) on the top-left
// corner of the frame it draws in.
class MarkingInstance : public GXRenderInstance {
 public:
  MarkingInstance() : GXRenderInstance(nullptr) {}
  int update(const GXRenderFrameContext&) override { return 0; }
  int render(GXRenderFrameContext& context) override {
    const int w = context.width, h = context.height;
    input = dz_test::ReadTexture(context.inputTexture, w, h);
    Pixels out = input;
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 2; ++x)
        for (int c = 0; c < 3; ++c) out[(y * w + x) * 4 + c] = 77;
    glBindTexture(GL_TEXTURE_2D, context.outputTexture);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    frameWidth = w;
    return 0;
  }
  Pixels input;
  int frameWidth = 0;
};

// The upright mask is turned into the frame for the instance and back: the
// instance sees mask pixel (x, y) of the w x h mask at the frame pixel that
// the frame's turn carries onto it, and its mark on the frame's top-left
// corner comes back on the mask's top-left, top-right, bottom-right or
// bottom-left for 0 to 3 quarter turns; the rest of the mask is unchanged.
TEST_F(MaskRenderTest, InstanceSeesTheMaskTurnedIntoTheFrame) {
  for (int rotation = 0; rotation < 4; ++rotation) {
    SCOPED_TRACE(rotation);
    GradientSkin g;
    MaskRender& masks = g.masks;
    Result& r = g.r;
    const Pixels before = MaskPixels(masks.kinds().at(kMaskSkin));
    MarkingInstance instance;
    EXPECT_EQ(masks.UpdateMasksWithInstance(&r.result, &r.result, &instance, W, H, rotation), 0);
    const int w = W, h = H;  // the upright mask
    const int fw = instance.frameWidth, fh = rotation % 2 ? w : h;
    ASSERT_EQ(fw, rotation % 2 ? h : w);
    // Frame pixel (X, Y) -> mask pixel, clockwise by the rotation.
    auto upright = [&](int X, int Y) -> std::pair<int, int> {
      switch (rotation) {
        case 1: return {fh - 1 - Y, X};
        case 2: return {fw - 1 - X, fh - 1 - Y};
        case 3: return {Y, fw - 1 - X};
        default: return {X, Y};
      }
    };
    Pixels want = before;
    for (int Y = 0; Y < fh; ++Y)
      for (int X = 0; X < fw; ++X) {
        const auto m = upright(X, Y);
        ASSERT_NEAR(instance.input[(Y * fw + X) * 4], before[(m.second * w + m.first) * 4], 1) << X << "," << Y;
        if (X < 2 && Y < 3) want[(m.second * w + m.first) * 4] = 77;
      }
    const Pixels after = MaskPixels(masks.kinds().at(kMaskSkin));
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) ASSERT_NEAR(after[(y * w + x) * 4], want[(y * w + x) * 4], 1) << x << "," << y;
  }
}

// A mask of part of the frame given in the frame as handed in (its pixels,
// box and offset there, rotate holding the frame's rotation) gives the
// record of the same mask given upright with its upright box, on every route
// the hub takes: a kind copied raw or thresholded, a mouth mask, the
// face-following warp, and a kind updated twice in one frame (beautify
// updates the masks, then the stickers do). Every consumer reads the record
// only. The upright
// mask is a 10 x 6 gradient at (3, 2) with 2 x 1 frame pixels a mask pixel,
// on the 32 x 24 frame of each rotation; its box as handed in is found by
// turning the upright corners back by hand.
TEST_F(MaskRenderTest, PartOfTheFrameAsHandedInMakesTheUprightRecord) {
  constexpr int mw = 10, mh = 6;
  enum Route { kRaw, kThreshold, kMouth, kWarp, kTwice };
  const char* names[] = {"raw", "threshold", "mouth", "warp", "twice"};
  du_zadero_face_t face = RandomFace(3);
  for (int r = 0; r < 4; ++r)
    for (const Route route : {kRaw, kThreshold, kMouth, kWarp, kTwice}) {
      SCOPED_TRACE(std::string(names[route]) + ", rotation " + std::to_string(r));
      const bool odd = r % 2 == 1;
      const double uw = odd ? H : W, uh = odd ? W : H;
      // The frame point (x, y) of a w x h frame turned clockwise k times.
      auto turn = [](int k, double w, double h, double* x, double* y) {
        for (int i = 0; i < k; ++i) {
          const double nx = h - *y;
          *y = *x, *x = nx;
          std::swap(w, h);
        }
      };
      double x0 = W, y0 = H;
      for (int k = 0; k < 4; ++k) {
        double x = 3 + (k & 1 ? 2 * mw : 0), y = 2 + (k & 2 ? mh : 0);
        turn((4 - r) % 4, uw, uh, &x, &y);
        x0 = std::min(x0, x), y0 = std::min(y0, y);
      }
      SegmentMaskTexture record[2];
      Pixels pixels[2];
      for (int way = 0; way < 2; ++way) {
        const bool handedIn = way == 1 && r != 0;
        const int w = handedIn && odd ? mh : mw, h = handedIn && odd ? mw : mh;
        SegmentImage mask(w, h, w + 3, Gradient);
        for (int y = 0; y < h; ++y)
          for (int x = 0; x < w; ++x) {
            // A pixel turned clockwise r times stands upright.
            int X = x, Y = y;
            for (int k = 0, ih = h; k < (handedIn ? r : 0); ++k) {
              const int nx = ih - 1 - Y;
              ih = ih == h ? w : h;
              Y = X, X = nx;
            }
            mask.pixels[static_cast<size_t>(y) * (w + 3) + x] = Gradient(X, Y);
          }
        mask.entry.offset = handedIn ? gx_pointf_t{static_cast<float>(x0), static_cast<float>(y0)}
                                     : gx_pointf_t{3, 2};
        mask.entry.scale = handedIn && odd ? gx_pointf_t{1, 2} : gx_pointf_t{2, 1};
        mask.entry.rotate = handedIn ? r : 0;
        if (route == kThreshold) mask.entry.min_thres = 0.2f, mask.entry.max_thres = 0.8f;
        MaskRender masks;
        Result before, after;
        before.result.p_face = after.result.p_face = &face;
        before.result.face_count = after.result.face_count = 1;
        if (route == kMouth) {
          mask.entry.face_id = 4;
          before.set.p_mouth_parse = &mask.entry;
          before.set.mouth_parse_count = 1;
        } else {
          before.set.p_skin = after.set.p_skin = &mask.entry;
        }
        if (route == kWarp) {
          ASSERT_EQ(masks.UpdateMask(&before.result, &after.result, W, H, r, nullptr, nullptr), 0);
        } else {
          ASSERT_EQ(masks.UpdateSegmentMasks(&before.result, W, H, r), 0);
          if (route == kTwice) {
            ASSERT_EQ(masks.UpdateSegmentMasks(&before.result, W, H, r), 0);
          }
        }
        const auto& records = masks.kinds();
        if (route == kMouth) {
          ASSERT_EQ(masks.faces().count(4), 1u);
          record[way] = masks.faces().at(4);
        } else {
          ASSERT_EQ(records.count(kMaskSkin), 1u);
          record[way] = records.at(kMaskSkin);
        }
        pixels[way] = MaskPixels(record[way]);
      }
      const float placed[2][6] = {
          {record[0].offsetX, record[0].offsetY, record[0].scaleX, record[0].scaleY,
           static_cast<float>(record[0].width), static_cast<float>(record[0].height)},
          {record[1].offsetX, record[1].offsetY, record[1].scaleX, record[1].scaleY,
           static_cast<float>(record[1].width), static_cast<float>(record[1].height)}};
      for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(placed[1][i], placed[0][i]) << i;
      EXPECT_EQ(record[1].rotation, 0);
      ASSERT_EQ(record[1].texture->m_width, record[0].texture->m_width);
      ASSERT_EQ(record[1].texture->m_height, record[0].texture->m_height);
      ASSERT_EQ(pixels[1].size(), pixels[0].size());
      int differ = 0;
      for (size_t i = 0; i < pixels[0].size(); ++i)
        differ += std::abs(int(pixels[0][i]) - int(pixels[1][i])) > 2;
      EXPECT_EQ(differ, 0);
    }
}

// The extended mouth mask drawn after an instance, from a mouth entry given
// with each own turn (its bytes, box and offset turned to match) on the
// 32 x 24 frame of each rotation: one whose face_id matches no face (no
// mouth record of the face: its pixels are uploaded from the entry again),
// and one of the face after the reshape's update (the face's record, of the
// mouth's box, drawn from again); each time twice, as two instances do, the
// second drawing from the first's record. The faces before and after are one, so
// the mask is drawn where it lies: each drawn texel of the face's record,
// at the upright frame point its placement gives it, holds the mask's
// upright value there; and the record is the one the same entry given
// upright makes.
uint8_t Slope(float X, float Y) { return static_cast<uint8_t>(X * 6.0f + Y * 3.0f); }

// The drawn texels (below 255) of a record, read back as `pixels`, that lie
// at an upright frame point inside the mask's box (by a pixel) and do not
// hold the mask's upright value there within 4; `checked` counts those
// looked at.
int MisplacedTexels(const SegmentMaskTexture& rec, const Pixels& pixels, const float box[4],
                    uint8_t (*value)(float X, float Y), int* checked) {
  const int tw = rec.texture->m_width, th = rec.texture->m_height;
  int wrong = 0;
  for (int v = 0; v < th; ++v)
    for (int u = 0; u < tw; ++u) {
      const int got = pixels[(static_cast<size_t>(v) * tw + u) * 4];
      if (got == 255) continue;  // off the mouth's mesh
      const float X = rec.offsetX + (u + 0.5f) / tw * rec.width * rec.scaleX;
      const float Y = rec.offsetY + (v + 0.5f) / th * rec.height * rec.scaleY;
      if (X < box[0] + 1 || X > box[2] - 1 || Y < box[1] + 1 || Y > box[3] - 1) continue;
      ++*checked;
      wrong += std::abs(got - value(X, Y)) > 4;
    }
  return wrong;
}

// Face 4 with its 20 mouth points on rings about (cx, cy) of the upright
// frame (uw x uh), 4 x 3 pixels across the outer and half that the inner,
// given in the frame as handed in: the upright frame turned
// counter-clockwise r times.
du_zadero_face_t MouthRingFace(float cx, float cy, int r, int uw, int uh) {
  du_zadero_face_t face = RandomFace(5);
  face.face106.ID = 4;
  for (int k = 84; k <= 103; ++k) {
    const double a = (k - 84) * 0.7, radius = k < 96 ? 1.0 : 0.5;
    float x = static_cast<float>(cx + 4 * radius * std::cos(a));
    float y = static_cast<float>(cy + 3 * radius * std::sin(a));
    for (int t = 0, w = uw; t < r; ++t) {
      const float ny = w - x;
      x = y, y = ny;
      w = w == uw ? uh : uw;
    }
    face.face106.points_array[k] = {x, y};
  }
  return face;
}

TEST_F(MaskRenderTest, ExtendedMouthMaskLiesWhereTheMaskDoes) {
  const float box[4] = {4, 2, 20, 22};
  for (int run = 0; run < 8; ++run) {
    const bool matched = run >= 4;
    const int r = run % 4, uw = r % 2 ? H : W, uh = r % 2 ? W : H;
    // The mouth inside the mask's box (its outer points pushed out stay
    // inside too).
    du_zadero_face_t face = MouthRingFace(12, 12, r, uw, uh);
    const du_zadero_face_t upright = MouthRingFace(12, 12, 0, uw, uh);
    Pixels pixels[4];
    for (int q = 0; q < 4; ++q) {
      SCOPED_TRACE(testing::Message() << (matched ? "after the reshape" : "unmatched")
                                      << ", rotation " << r << ", own turn " << q);
      const dz_test::CallerMask mask = dz_test::MakeCallerMask(uw, uh, box, 1, 1, q, Slope);
      gx_image_t image{};
      gx_segment_entry_t entry = mask.Entry(image);
      entry.face_id = matched ? 4 : 9;
      Result res;
      res.result.p_face = &face;
      res.result.face_count = 1;
      res.set.p_mouth_parse = &entry;
      res.set.mouth_parse_count = 1;
      MaskRender masks;
      ASSERT_EQ(masks.UpdateSegmentMasks(&res.result, W, H, r), 0);
      if (matched) {
        const du_zadero_human_action_t same = res.result;  // the update takes two results
        ASSERT_EQ(masks.UpdateMask(&res.result, &same, W, H, r, nullptr, nullptr), 0);
      }
      // Two instances in the frame: the second draws from the first's record.
      int result = -1;
      dz_test::CapturedLog([&] {
        result = masks.UpdateMasksWithInstance(&res.result, &res.result, nullptr, W, H, r) |
                 masks.UpdateMasksWithInstance(&res.result, &res.result, nullptr, W, H, r);
      });
      ASSERT_EQ(result, 0);
      ASSERT_EQ(masks.faces().count(4), 1u);
      const SegmentMaskTexture& rec = masks.faces().at(4);
      EXPECT_EQ(rec.rotation, 0);
      // One frame pixel a mask pixel over the box of the outer lip points
      // pushed out to twice their distance from the mouth's centre (the
      // middle of points 87 and 93), in the upright frame.
      const gx_pointf_t* lip = upright.face106.points_array;
      const gx_pointf_t c = {(lip[87].x + lip[93].x) / 2, (lip[87].y + lip[93].y) / 2};
      float reach[4] = {1e9f, 1e9f, -1e9f, -1e9f};
      for (int k = 84; k <= 95; ++k) {
        const float x = c.x + 2 * (lip[k].x - c.x), y = c.y + 2 * (lip[k].y - c.y);
        reach[0] = std::min(reach[0], x), reach[1] = std::min(reach[1], y);
        reach[2] = std::max(reach[2], x), reach[3] = std::max(reach[3], y);
      }
      EXPECT_EQ(rec.scaleX, 1.0f);
      EXPECT_EQ(rec.scaleY, 1.0f);
      EXPECT_NEAR(rec.offsetX, reach[0], 1e-3);
      EXPECT_NEAR(rec.offsetY, reach[1], 1e-3);
      EXPECT_GE(rec.offsetX + rec.width, reach[2] - 1e-3);
      EXPECT_GE(rec.offsetY + rec.height, reach[3] - 1e-3);
      EXPECT_LT(rec.offsetX + rec.width, reach[2] + 1);
      EXPECT_LT(rec.offsetY + rec.height, reach[3] + 1);
      pixels[q] = MaskPixels(rec);
      int checked = 0;
      EXPECT_EQ(MisplacedTexels(rec, pixels[q], box, Slope, &checked), 0);
      EXPECT_GT(checked, 20);
      ASSERT_EQ(pixels[q].size(), pixels[0].size());
      int differ = 0;
      for (size_t i = 0; i < pixels[0].size(); ++i)
        differ += std::abs(int(pixels[q][i]) - int(pixels[0][i])) > 2;
      EXPECT_EQ(differ, 0);
    }
  }
}

// The reshape's mouth mask of a face that did not move, from a mouth entry
// whose box {10, 4, 26, 20} the mouth (8 x 6 pixels about its centre)
// reaches past, to the left and top or to the bottom, at 2 x 2 or 2 x 4
// frame pixels a mask pixel, on the 32 x 24 frame of each rotation with the
// entry's turn that of the frame: its record grows to hold the mouth, and
// each drawn texel at the upright frame point its placement gives it holds
// the mask's upright value there.
TEST_F(MaskRenderTest, MouthMaskReachedPastByTheMouthStaysWhereItLies) {
  const float box[4] = {10, 4, 26, 20};
  const struct {
    const char* what;
    float cx, cy, sx, sy;
    int least;  // texels checked, at the least (half as many of the taller pixels)
  } cases[] = {{"left and top", 11, 3, 2, 2, 30},
               {"bottom", 14, 19, 2, 2, 30},
               {"left and top, 2 x 4 pixels a mask pixel", 11, 3, 2, 4, 15}};
  for (const auto& c : cases) {
    for (int r = 0; r < 4; ++r) {
      SCOPED_TRACE(testing::Message() << c.what << ", rotation " << r);
      const int uw = r % 2 ? H : W, uh = r % 2 ? W : H;
      du_zadero_face_t face = MouthRingFace(c.cx, c.cy, r, uw, uh);
      const dz_test::CallerMask mask = dz_test::MakeCallerMask(uw, uh, box, c.sx, c.sy, r, Slope);
      gx_image_t image{};
      gx_segment_entry_t entry = mask.Entry(image);
      entry.face_id = 4;
      Result before, after;
      for (Result* res : {&before, &after}) {
        res->result.p_face = &face;
        res->result.face_count = 1;
        res->set.p_mouth_parse = &entry;
        res->set.mouth_parse_count = 1;
      }
      MaskRender masks;
      ASSERT_EQ(masks.UpdateMask(&before.result, &after.result, W, H, r, nullptr, nullptr), 0);
      ASSERT_EQ(masks.faces().count(4), 1u);
      const SegmentMaskTexture& rec = masks.faces().at(4);
      // The record spans the mask's box (up to the start of its last pixels)
      // and the mouth's upright box.
      float reach[4] = {box[0], box[1], box[2] - c.sx, box[3] - c.sy};
      const du_zadero_face_t upright = MouthRingFace(c.cx, c.cy, 0, uw, uh);
      for (int k = 84; k <= 103; ++k) {
        const gx_pointf_t p = upright.face106.points_array[k];
        reach[0] = std::min(reach[0], p.x), reach[1] = std::min(reach[1], p.y);
        reach[2] = std::max(reach[2], p.x), reach[3] = std::max(reach[3], p.y);
      }
      EXPECT_LE(rec.offsetX, reach[0] + 0.01f);
      EXPECT_LE(rec.offsetY, reach[1] + 0.01f);
      EXPECT_GE(rec.offsetX + rec.width * rec.scaleX, reach[2] - 0.01f);
      EXPECT_GE(rec.offsetY + rec.height * rec.scaleY, reach[3] - 0.01f);
      int checked = 0;
      EXPECT_EQ(MisplacedTexels(rec, MaskPixels(rec), box, Slope, &checked), 0);
      EXPECT_GT(checked, c.least);
    }
  }
}

}  // namespace
}  // namespace mask_render_test
