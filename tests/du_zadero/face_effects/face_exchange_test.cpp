// Face exchange: the mesh (the record's triangles with the forehead ones
// cover a face), the mask size and softening radius, the module's single
// state, and the exchange on GL (with a seam that fades in from the face's
// outline).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "face_effects/face_exchange_module.h"
#include "face_effects/face_exchange_renderer.h"
#include "face_effects_kit.h"
#include "gl_test_fixture.h"

namespace {

using namespace dovoradad::ar::effect;

bool InsideTriangle(const std::vector<gx_pointf_t>& p, int a, int b, int c, double x, double y) {
  auto side = [&](int i, int j) {
    return (p[j].x - p[i].x) * (y - p[i].y) - (p[j].y - p[i].y) * (x - p[i].x);
  };
  const double s0 = side(a, b), s1 = side(b, c), s2 = side(c, a);
  return (s0 >= 0 && s1 >= 0 && s2 >= 0) || (s0 <= 0 && s1 <= 0 && s2 <= 0);
}

bool InsidePolygon(const std::vector<gx_pointf_t>& poly, double x, double y) {
  bool in = false;
  for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++)
    if ((poly[i].y > y) != (poly[j].y > y) &&
        x < (poly[j].x - poly[i].x) * (y - poly[i].y) / (poly[j].y - poly[i].y) + poly[i].x)
      in = !in;
  return in;
}

TEST(FaceExchangeMesh, TrianglesCoverTheFace) {
  std::vector<float> points;
  std::vector<uint16_t> first, second;
  ASSERT_TRUE(dovoradad::getFaceKeypoints(points, first, second));
  const std::vector<uint16_t> triangles = ExchangeTriangles(first);
  ASSERT_EQ(triangles.size(), first.size() + 54);
  for (uint16_t i : triangles) EXPECT_TRUE(i < 106 || (i >= 248 && i <= 294)) << i;
  // Indices above 294 are dropped with their triangle.
  EXPECT_EQ(ExchangeTriangles({1, 2, 300, 4, 5, 6}).size(), 3u + 54u);
  for (const std::vector<uint16_t>& one : {std::vector<uint16_t>{295, 1, 2}, {1, 295, 2}, {1, 2, 295}})
    EXPECT_EQ(ExchangeTriangles(one).size(), 54u) << one[0] << " " << one[1] << " " << one[2];

  constexpr int kW = 400, kH = 500;
  const du_zadero_face_t face = face_effects_kit::PlacedFace(200, 260, 240, 1);
  ExchangeRingBounds bounds;
  const dovoradad::DensePoints ndc = ExchangeDestinationPoints(face, kW, kH, bounds);
  ASSERT_EQ(ndc.size(), 2u * kExchangeMeshPoints);
  EXPECT_TRUE(bounds.known);
  std::vector<gx_pointf_t> px;
  for (size_t i = 0; i < ndc.size(); i += 2)
    px.push_back({(ndc[i] + 1.0f) * kW / 2.0f, (ndc[i + 1] + 1.0f) * kH / 2.0f});
  // The face: the contour, then the brows' upper edges back to the start.
  std::vector<gx_pointf_t> outline(px.begin(), px.begin() + 33);
  for (int i = 42; i >= 33; --i) outline.push_back(px[i]);
  int inside = 0, holes = 0;
  for (double y = 0.5; y < kH; y += 2.0)
    for (double x = 0.5; x < kW; x += 2.0) {
      if (!InsidePolygon(outline, x, y)) continue;
      ++inside;
      bool covered = false;
      for (size_t t = 0; t + 2 < triangles.size() && !covered; t += 3)
        covered = InsideTriangle(px, triangles[t], triangles[t + 1], triangles[t + 2], x, y);
      if (!covered) ++holes;
    }
  EXPECT_GT(inside, 2000);
  EXPECT_EQ(holes, 0);
  // The seven forehead points: base + factor (from - to), 291 midway
  // between 290 and 292.
  struct Forehead {
    int point, base, from, to;
    float factor;
  };
  const Forehead forehead[] = {{288, 33, 35, 65, 3}, {289, 35, 35, 65, 4}, {290, 37, 37, 67, 6},
                               {292, 38, 38, 68, 6}, {293, 40, 40, 70, 4}, {294, 42, 40, 70, 3}};
  for (const Forehead& f : forehead) {
    SCOPED_TRACE(f.point);
    EXPECT_NEAR(px[f.point].x, px[f.base].x + f.factor * (px[f.from].x - px[f.to].x), 1e-2);
    EXPECT_NEAR(px[f.point].y, px[f.base].y + f.factor * (px[f.from].y - px[f.to].y), 1e-2);
  }
  EXPECT_NEAR(px[291].x, (px[290].x + px[292].x) / 2, 1e-2);
  EXPECT_NEAR(px[291].y, (px[290].y + px[292].y) / 2, 1e-2);

  // The forehead, from the brows' upper edges up to the forehead points: every spot in it lies under
  // exactly one of the forehead triangles (the table's last 18 but the one below the brows), none outside.
  std::vector<gx_pointf_t> forehead_outline{px[0]};
  for (int i = 33; i <= 42; ++i) forehead_outline.push_back(px[i]);
  forehead_outline.push_back(px[32]);
  for (int i = 294; i >= 288; --i) forehead_outline.push_back(px[i]);
  const size_t first_forehead = triangles.size() - 54, last_forehead = triangles.size() - 3;
  int in_forehead = 0, miscovered = 0;
  for (double y = 0.5; y < kH; y += 2.0)
    for (double x = 0.5; x < kW; x += 2.0) {
      const bool inside = InsidePolygon(forehead_outline, x, y);
      int covers = 0;
      for (size_t t = first_forehead; t < last_forehead; t += 3)
        covers += InsideTriangle(px, triangles[t], triangles[t + 1], triangles[t + 2], x, y);
      in_forehead += inside;
      if (covers != (inside ? 1 : 0)) ++miscovered;
    }
  EXPECT_GT(in_forehead, 500);
  EXPECT_EQ(miscovered, 0);

  // Fewer than the 106 face points: no ring is read from them.
  dovoradad::DensePoints short_points(2 * 105, 0.5f);
  ExchangeRingBounds untouched;
  AppendExchangeRing(short_points, untouched, true);
  EXPECT_EQ(short_points.size(), 2u * 105);
  EXPECT_FALSE(untouched.known);
  // Exactly 106: the ring's eight points follow.
  dovoradad::DensePoints face_points(ndc.begin(), ndc.begin() + 2 * 106);
  AppendExchangeRing(face_points, untouched, true);
  EXPECT_EQ(face_points.size(), 2u * 114);
  EXPECT_TRUE(untouched.known);
}

// The eight ring points (240 to 247) box a turned face in its own axes:
// from the nose tip (46) along the nose line (towards 43) and across it,
// 1.2 times the farthest face point each way; corners and the mids between
// them in turn.
TEST(FaceExchangeMesh, RingBoxesTheFaceAboutTheNoseTip) {
  du_zadero_face_t face = face_effects_kit::PlacedFace(200, 260, 240, 1);
  const double turn = 20 * M_PI / 180;
  const gx_pointf_t nose = face.face106.points_array[46];
  for (gx_pointf_t& p : face.face106.points_array) {
    const double dx = p.x - nose.x, dy = p.y - nose.y;
    p = {static_cast<float>(nose.x + dx * std::cos(turn) - dy * std::sin(turn)),
         static_cast<float>(nose.y + dx * std::sin(turn) + dy * std::cos(turn))};
  }
  ExchangeRingBounds bounds;
  const dovoradad::DensePoints ndc = ExchangeDestinationPoints(face, 400, 500, bounds);
  auto at = [&](int i) { return gx_pointf_t{ndc[2 * i], ndc[2 * i + 1]}; };
  const gx_pointf_t O = at(46);
  double ux = at(43).x - O.x, uy = at(43).y - O.y;
  const double len = std::hypot(ux, uy);
  ux /= len, uy /= len;
  auto along = [&](gx_pointf_t p) { return (p.x - O.x) * ux + (p.y - O.y) * uy; };
  auto across = [&](gx_pointf_t p) { return (p.x - O.x) * -uy + (p.y - O.y) * ux; };
  double aMin = 1e9, aMax = -1e9, cMin = 1e9, cMax = -1e9;
  for (int i = 0; i < 106; ++i) {
    aMin = std::min(aMin, along(at(i))), aMax = std::max(aMax, along(at(i)));
    cMin = std::min(cMin, across(at(i))), cMax = std::max(cMax, across(at(i)));
  }
  // Corners (across, along) in ring order: C1 C2 C4 C3.
  const double corners[4][2] = {{cMin, aMax}, {cMin, aMin}, {cMax, aMin}, {cMax, aMax}};
  for (int k = 0; k < 8; ++k) {
    SCOPED_TRACE(k);
    const double* a = corners[k / 2];
    const double* b = corners[(k / 2 + 1) % 4];
    const double c = k % 2 == 0 ? a[0] : (a[0] + b[0]) / 2, l = k % 2 == 0 ? a[1] : (a[1] + b[1]) / 2;
    EXPECT_NEAR(across(at(240 + k)), 1.2 * c, 1e-4);
    EXPECT_NEAR(along(at(240 + k)), 1.2 * l, 1e-4);
  }
}

// The stored face's points become texture coordinates of its frame: the
// pixel position over the frame's width and height.
TEST(FaceExchangeMesh, SourcePointsAreTheStoredFacesTextureCoordinates) {
  const du_zadero_face_t face = face_effects_kit::PlacedFace(200, 260, 240, 1);
  ExchangeRingBounds bounds;
  const dovoradad::DensePoints source = ExchangeSourcePoints(ExchangeStoredPoints(face), 400, 500, bounds);
  ASSERT_GE(source.size(), 2u * 106);
  for (int i = 0; i < 106; ++i) {
    EXPECT_FLOAT_EQ(source[2 * i], face.face106.points_array[i].x / 400.0f) << i;
    EXPECT_FLOAT_EQ(source[2 * i + 1], face.face106.points_array[i].y / 500.0f) << i;
  }
  // Once the destination has measured its box, the source ring is that box
  // about the stored face's nose tip, and the box stays as measured.
  ExchangeRingBounds measured;
  ExchangeDestinationPoints(face, 400, 500, measured);
  const ExchangeRingBounds kept = measured;
  const dovoradad::DensePoints ringed = ExchangeSourcePoints(ExchangeStoredPoints(face), 400, 500, measured);
  dovoradad::DensePoints expected(ringed.begin(), ringed.begin() + 2 * kExchangeStoredPoints);
  ExchangeRingBounds box = kept;
  AppendExchangeRing(expected, box, false);
  ASSERT_EQ(expected.size(), 2u * (kExchangeStoredPoints + 8));
  for (size_t i = 2 * kExchangeStoredPoints; i < expected.size(); ++i) EXPECT_EQ(ringed[i], expected[i]) << i;
  EXPECT_EQ(measured.crossMin, kept.crossMin);
  EXPECT_EQ(measured.alongMax, kept.alongMax);
}

TEST(FaceExchangeMesh, MaskSizeAndKernel) {
  struct Case {
    int w, h, mw, mh;
  } cases[] = {{720, 1280, 112, 200}, {1280, 720, 200, 112}, {1, 1000, 1, 200}, {64, 64, 200, 200}, {0, 5, 1, 1}, {1000, 1, 200, 1}};
  for (const Case& c : cases) {
    int mw = 0, mh = 0;
    ExchangeMaskSize(c.w, c.h, mw, mh);
    EXPECT_EQ(mw, c.mw) << c.w << "x" << c.h;
    EXPECT_EQ(mh, c.mh) << c.w << "x" << c.h;
  }
  // From the real ratio of the face's height to the frame's.
  EXPECT_EQ(ExchangeKernelRadius({0, 100, 10, 200}, 1280), 1);
  EXPECT_EQ(ExchangeKernelRadius({0, 200, 10, 600}, 1280), 3);
  EXPECT_EQ(ExchangeKernelRadius({0, 600, 10, 200}, 1280), 3);  // bottom above top
  EXPECT_EQ(ExchangeKernelRadius({0, 0, 10, 240}, 1280), 2);  // 12 x 0.1875 = 2.25
  EXPECT_EQ(ExchangeKernelRadius({0, 0, 10, 320}, 1280), 3);  // 12 x 0.25
  EXPECT_EQ(ExchangeKernelRadius({0, 0, 10, 1280}, 1280), 4);
  EXPECT_EQ(ExchangeKernelRadius({0, 0, 10, 10}, 0), 1);
  // Stored points: the extra points only when there are exactly 134.
  std::vector<gx_pointf_t> extras;
  du_zadero_face_t face = face_effects_kit::PlacedFace(50, 50, 40, 1, &extras);
  EXPECT_EQ(ExchangeStoredPoints(face)[200].x, extras[94].x);
  face.extra_face_points_count = 133;
  EXPECT_EQ(ExchangeStoredPoints(face)[200].x, 0.0f);
}

TEST(FaceExchangeModule, OneStateFromTwoFaces) {
  GXInsideFaceExchangeModule module(nullptr, nullptr);
  ASSERT_EQ(module.parseJson(Json::parse(R"({"maxFaceSupported":3})"), "3.0"), 0);
  EXPECT_EQ(module.maxFaceSupported(), 3);
  EXPECT_EQ(module.getName(), "faceExchange");
  EXPECT_EQ(module.detectConfig(), 0x1000001ULL);
  du_zadero_face_t faces[2] = {face_effects_kit::PlacedFace(30, 30, 20, 5),
                               face_effects_kit::PlacedFace(80, 30, 20, 6)};
  du_zadero_human_action_t one = face_effects_kit::FacesOf(faces, 1);
  du_zadero_human_action_t two = face_effects_kit::FacesOf(faces, 2);
  module.updateInstances(&one);
  EXPECT_TRUE(module.getInstanceStates().empty());
  module.updateInstances(&two);
  ASSERT_EQ(module.getInstanceStates().size(), 1u);
  GXEventList events;
  GXPlayingParam playing;
  EXPECT_EQ(module.setInstanceState(GX_STATE_PLAYING, &playing, events, 77), 0);
  ASSERT_EQ(module.getInstanceStates().size(), 1u);
  EXPECT_EQ(module.getInstanceStates()[0].targetId, 0);
  EXPECT_EQ(module.getInstanceStates()[0].state, GX_STATE_PLAYING);
  EXPECT_EQ(events.size(), 1u);
  EXPECT_EQ(module.update(1, 100, 60, &two, events, 0, 33.0f), 0);
  // A pause delayed by one frame waits while only one face is in view: the
  // exchange's time stands still without a pair.
  GXPauseParam paused;
  paused.delayFrames = 1;
  module.setInstanceState(GX_STATE_PAUSED, &paused, events, 0);
  for (int frame = 2; frame < 5; ++frame) EXPECT_EQ(module.update(frame, 100, 60, &one, events, 0, 33.0f), 0);
  EXPECT_EQ(module.getInstanceStates()[0].state, GX_STATE_PLAYING);
  module.update(5, 100, 60, &two, events, 0, 33.0f);
  module.update(6, 100, 60, &two, events, 0, 33.0f);
  EXPECT_EQ(module.getInstanceStates()[0].state, GX_STATE_PAUSED);
  // Parsed again without a number: the default of two faces.
  ASSERT_EQ(module.parseJson(Json::parse(R"({"maxFaceSupported":"four"})"), "3.0"), 0);
  EXPECT_EQ(module.maxFaceSupported(), 2);
  // Reset reaches the module's own state.
  module.resetStates();
  EXPECT_EQ(module.getInstanceStates()[0].state, GX_STATE_INVISIBLE);
}

class FaceExchangeDraw : public dz_test::GLTest {};

struct ExchangeScene {
  int w, h;
  std::vector<std::vector<gx_pointf_t>> extras;
  std::vector<du_zadero_face_t> faces;
  du_zadero_human_action_t detection{};
  std::vector<uint8_t> frame;
  GLuint input = 0, output = 0;

  // Faces side by side, each on a band of its own colour.
  ExchangeScene(int width, int height, int count) : w(width), h(height), extras(count) {
    const float band = static_cast<float>(w) / count;
    for (int i = 0; i < count; ++i)
      faces.push_back(face_effects_kit::PlacedFace(band * (i + 0.5f), h * 0.55f, band * 0.7f, 20 + i, &extras[i]));
    detection.p_face = faces.data();
    detection.face_count = count;
    frame.assign(static_cast<size_t>(w) * h * 4, 255);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const int b = static_cast<int>(x / band);
        uint8_t* p = &frame[(static_cast<size_t>(y) * w + x) * 4];
        p[0] = b == 0 ? 230 : 20;
        p[1] = b == 1 ? 210 : 30;
        p[2] = b == 2 ? 200 : 40;
      }
    input = dz_test::RawTexture(w, h, frame.data());
    output = dz_test::RawTexture(w, h, nullptr);
  }
  ~ExchangeScene() {
    glDeleteTextures(1, &input);
    glDeleteTextures(1, &output);
  }
  int render(FaceExchangeRenderer& renderer, GXInsideFaceExchangeModule& module) {
    std::unique_ptr<GXRenderInstance> instance(renderer.createInstance(&module, 0));
    instance->setTargetId(0);
    GXRenderFrameContext c = face_effects_kit::Context(input, output, w, h, &detection);
    return instance->render(c);
  }
  // The frame after the exchange by a part with the given keys (the
  // defaults when none); empty when parsing or drawing fails.
  std::vector<uint8_t> exchanged(FaceExchangeRenderer& renderer, const Json& keys = Json::object()) {
    GXInsideFaceExchangeModule module(nullptr, nullptr);
    if (module.parseJson(keys, "3.0") != 0 || render(renderer, module) != 0) return {};
    return dz_test::ReadTexture(output, w, h);
  }
  const uint8_t* at(const std::vector<uint8_t>& img, gx_pointf_t p) const {
    return &img[(static_cast<size_t>(p.y) * w + static_cast<size_t>(p.x)) * 4];
  }
};

TEST_F(FaceExchangeDraw, TwoFacesSwap) {
  ExchangeScene scene(128, 64, 2);
  FaceExchangeRenderer renderer;
  const std::vector<uint8_t> out = scene.exchanged(renderer);
  ASSERT_FALSE(out.empty());
  for (int i = 0; i < 2; ++i) {
    const du_zadero_face_t& self = scene.faces[i];
    const du_zadero_face_t& partner = scene.faces[1 - i];
    for (int k : {46, 49, 45, 84, 90, 74, 77}) {
      SCOPED_TRACE(testing::Message() << "face " << i << " point " << k);
      const uint8_t* got = scene.at(out, self.face106.points_array[k]);
      const uint8_t* want = scene.at(scene.frame, partner.face106.points_array[k]);
      for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(got[ch], want[ch], 3);
    }
  }
  // Outside the faces the frame is unchanged.
  for (gx_pointf_t corner : {gx_pointf_t{1, 1}, gx_pointf_t{126, 62}, gx_pointf_t{64, 1}})
    for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(scene.at(out, corner)[ch], scene.at(scene.frame, corner)[ch]);
  int mw = 0, mh = 0;
  renderer.maskSize(mw, mh);
  EXPECT_EQ(mw, 200);
  EXPECT_EQ(mh, 100);
  EXPECT_EQ(renderer.drawCalls(), 2 + 3 * 2);
}

// From the nose tip out past the chin, the share of the partner's colour
// falls smoothly to none at the face's outline: no step where the face mesh
// ends.
TEST_F(FaceExchangeDraw, SeamFadesInFromTheOutline) {
  ExchangeScene scene(256, 192, 2);
  FaceExchangeRenderer renderer;
  const std::vector<uint8_t> out = scene.exchanged(renderer);
  ASSERT_FALSE(out.empty());
  // Face 0 stands on the red band (green 30) and shows face 1's (green 210).
  const gx_pointf_t nose = scene.faces[0].face106.points_array[46];
  const gx_pointf_t chin = scene.faces[0].face106.points_array[16];
  double previous = -1, largest_step = 0, at_outline = -1;
  for (double t = 0; t <= 1.2; t += 0.01) {
    const gx_pointf_t p{static_cast<float>(nose.x + t * (chin.x - nose.x)),
                        static_cast<float>(nose.y + t * (chin.y - nose.y))};
    const double share = (scene.at(out, p)[1] - 30.0) / 180.0;
    if (t == 0) {
      EXPECT_NEAR(share, 1.0, 0.03);
    }
    if (std::fabs(t - 1.0) < 0.005) at_outline = share;
    if (previous >= 0) largest_step = std::max(largest_step, std::fabs(share - previous));
    previous = share;
  }
  EXPECT_NEAR(previous, 0.0, 0.01) << "outside the face";
  EXPECT_LE(at_outline, 0.15);
  EXPECT_LE(largest_step, 0.3);
}

TEST_F(FaceExchangeDraw, ThirdFaceUntouchedWithMaximumTwo) {
  ExchangeScene scene(126, 48, 3);
  FaceExchangeRenderer renderer;
  const std::vector<uint8_t> out = scene.exchanged(renderer);
  ASSERT_FALSE(out.empty());
  const uint8_t* swapped = scene.at(out, scene.faces[0].face106.points_array[46]);
  EXPECT_NEAR(swapped[1], 210, 3);  // face 0 shows face 1's band
  const uint8_t* back = scene.at(out, scene.faces[1].face106.points_array[46]);
  EXPECT_NEAR(back[0], 230, 3);  // and face 1 face 0's: the pair is the first two faces
  for (int y = 0; y < 48; ++y)
    for (int x = 84; x < 126; ++x)
      ASSERT_EQ(std::memcmp(&out[(y * 126 + x) * 4], &scene.frame[(y * 126 + x) * 4], 4), 0) << x << "," << y;
}

// Three faces, three allowed: each face shows the next one's band (0 the
// green of 1, 1 the blue of 2, 2 the red of 0), a ring, not pairs.
TEST_F(FaceExchangeDraw, ThreeFacesEachShowTheNext) {
  ExchangeScene scene(126, 48, 3);
  FaceExchangeRenderer renderer;
  const std::vector<uint8_t> out = scene.exchanged(renderer, Json::parse(R"({"maxFaceSupported":3})"));
  ASSERT_FALSE(out.empty());
  const uint8_t bands[3][3] = {{230, 30, 40}, {20, 210, 40}, {20, 30, 200}};
  for (int i = 0; i < 3; ++i) {
    const uint8_t* nose = scene.at(out, scene.faces[i].face106.points_array[46]);
    for (int ch = 0; ch < 3; ++ch)
      EXPECT_NEAR(nose[ch], bands[(i + 1) % 3][ch], 3) << "face " << i << " channel " << ch;
  }
  EXPECT_EQ(renderer.drawCalls(), 2 + 3 * 3);
}

TEST_F(FaceExchangeDraw, OneFaceCopies) {
  ExchangeScene scene(64, 32, 1);
  FaceExchangeRenderer renderer;
  EXPECT_EQ(scene.exchanged(renderer), scene.frame);
}

// A frame's exchange owes nothing to the frames before it: after larger
// faces, the same result as a fresh renderer's.
TEST_F(FaceExchangeDraw, EarlierFramesLeaveNoTrace) {
  ExchangeScene big(128, 64, 2), scene(128, 64, 2);
  for (int i = 0; i < 2; ++i)
    big.faces[i] = face_effects_kit::PlacedFace(64.0f * (i + 0.5f), 64 * 0.55f, 64.0f * 0.95f, 20 + i, &big.extras[i]);
  FaceExchangeRenderer used, fresh;
  ASSERT_FALSE(big.exchanged(used).empty());
  const std::vector<uint8_t> after = scene.exchanged(used);
  ASSERT_FALSE(after.empty());
  EXPECT_EQ(after, scene.exchanged(fresh));
}

}  // namespace
