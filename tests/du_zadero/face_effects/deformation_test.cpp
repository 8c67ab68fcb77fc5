// Deformation: the centre rules, the point warp against a double
// transcription, the table bytes, and the drawing pass (a dot lands where
// the point warp puts it; a short table bends smoothly, without rings).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "face_effects/deformation_module.h"
#include "face_effects/deformation_renderer.h"
#include "face_effects_kit.h"
#include "gl_test_fixture.h"

namespace {

using namespace dovoradad::ar::effect;

struct D2 {
  double x, y;
};

// The warp as written down, in double.
D2 ReferenceWarp(D2 P, D2 C, double R, D2 V, bool transfer, const std::vector<double>& table,
                 double f) {
  const double d = std::hypot(P.x - C.x, P.y - C.y);
  if (d > R) return P;
  const double s = d / R;
  D2 out = P;
  if (transfer) {
    if (s > 0 && s < 1) out = {P.x + V.x * (1 - s * s), P.y + V.y * (1 - s * s)};
  } else {
    double rho;
    const D2 D{C.x + V.x, C.y + V.y};
    if (V.x == 0 && V.y == 0) {
      rho = s;
    } else {
      const double ex = P.x - D.x, ey = P.y - D.y, len = std::hypot(ex, ey);
      if (len == 0) {
        rho = 0;
      } else if (std::trunc(V.y - (P.y - C.y)) == 0) {
        if (P.x - C.x == V.x) {
          rho = 0;
        } else {
          const double chord = std::sqrt(R * R - V.y * V.y);
          const bool towards = (ex > 0) == (V.x > 0);
          rho = len / (towards ? chord - std::fabs(std::trunc(V.x)) : chord + std::fabs(std::trunc(V.x)));
        }
      } else {
        // Q on the circle along the ray from D through P.
        const double ux = ex / len, uy = ey / len, b = V.x * ux + V.y * uy;
        const double disc = b * b - (V.x * V.x + V.y * V.y - R * R);
        rho = disc > 0 ? len / (-b + std::sqrt(disc)) : 0;
      }
    }
    const int n = static_cast<int>(table.size());
    int i = 0;
    if (n > 0) {
      int lo = 0, hi = n - 1;
      bool hit = false;
      while (hi > lo + 1) {
        const int mid = lo + (hi - lo) / 2;
        if (table[mid] == rho) {
          i = mid, hit = true;
          break;
        }
        (table[mid] > rho ? hi : lo) = mid;
      }
      if (!hit) i = lo;
    }
    const double t = n > 0 ? double(i) / n : 0.0;
    out = rho != 0 ? D2{D.x + t * (P.x - D.x) / rho, D.y + t * (P.y - D.y) / rho} : D;
  }
  return {out.x * f + P.x * (1 - f), out.y * f + P.y * (1 - f)};
}

std::vector<float> Squares(int n) {
  std::vector<float> t;
  for (int i = 0; i < n; ++i) t.push_back(static_cast<float>(double(i) / n * double(i) / n));
  return t;
}

du_zadero_face_t EyeFace(int id) {
  du_zadero_face_t face{};
  face.face106.points_array[74] = {36.0f, 40.0f};
  face.face106.points_array[77] = {56.0f, 40.0f};
  face.face106.points_array[43] = {46.0f, 30.0f};
  face.face106.ID = id;
  return face;
}

TEST(DeformationGeometry, CentreRules) {
  gx_pointf_t P[106] = {};
  P[0] = {0, 0}, P[1] = {10, 0}, P[2] = {0, 10}, P[3] = {20, 0}, P[4] = {4, 4}, P[105] = {30, 8};
  P[5] = {0.4f, 0}, P[6] = {0.4f, 10};
  struct Case {
    std::vector<int> indices;
    bool ok;
    gx_pointf_t centre;
  } cases[] = {
      {{1, 2}, true, {5, 5}},
      {{0, 1, 2}, true, {5, 5}},          // circumcentre
      {{0, 1, 3}, true, {5, -1}},         // collinear: (a/u.x - u.y, u.x), u = (-1, 0), a = -5
      {{0, 0, 4}, true, {0, 0}},          // first two coincide: the middle point
      {{0, 5, 6}, true, {0.2f, 5}},       // first two under a pixel apart: still the circumcentre
      {{1}, false, {}},
      {{0, 1, 2, 3}, false, {}},
      {{1, 105}, true, {20, 4}},          // the last point of the 106
      {{0, 106}, false, {}},
      {{-1, 2}, false, {}},
  };
  for (const Case& c : cases) {
    gx_pointf_t centre{99, 99};
    EXPECT_EQ(DeformationCentre(P, c.indices, centre), c.ok) << c.indices.size();
    if (c.ok) {
      EXPECT_NEAR(centre.x, c.centre.x, 1e-4);
      EXPECT_NEAR(centre.y, c.centre.y, 1e-4);
    }
  }
}

TEST(DeformationGeometry, WarpMatchesDoubleTranscription) {
  const du_zadero_face_t face = EyeFace(1);
  struct Case {
    const char* name;
    bool transfer;
    std::vector<float> table;
    float offset[2];
    int rotation;
    float factor;
  } cases[] = {
      {"radial squares", false, Squares(32), {0, 0}, 0, 1.0f},
      {"radial offset", false, Squares(32), {0.3f, -0.2f}, 0, 1.0f},
      {"radial offset rotation 1", false, Squares(16), {0.4f, 0.0f}, 1, 0.7f},
      {"radial table of two", false, {0.0f, 0.5f}, {0, 0}, 0, 1.0f},
      {"translation", true, {}, {0.5f, 0.25f}, 0, 1.0f},
      {"translation rotation 3", true, {}, {0.5f, 0.0f}, 3, 0.5f},
      {"factor 0", false, Squares(8), {0.2f, 0.1f}, 2, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeformationShape shape;
    shape.originIndices = {74, 77};
    shape.referenceLength = 20.0f;
    shape.deformSize = 60.0f;
    shape.transfer = c.transfer;
    shape.radialTable = c.table;
    shape.centerOffset[0] = c.offset[0], shape.centerOffset[1] = c.offset[1];
    shape.deformFactor = c.factor;
    DeformationCircle circle;
    ASSERT_TRUE(DeformationCircleOf(face.face106.points_array, shape, c.rotation, circle));
    EXPECT_FLOAT_EQ(circle.radius, 30.0f);
    const double sn[4] = {0, 1, 0, -1}, cs[4] = {1, 0, -1, 0};
    const D2 V{30.0 * (c.offset[0] * cs[c.rotation] + c.offset[1] * sn[c.rotation]),
               30.0 * (c.offset[1] * cs[c.rotation] - c.offset[0] * sn[c.rotation])};
    EXPECT_NEAR(circle.offset.x, V.x, 1e-4);
    EXPECT_NEAR(circle.offset.y, V.y, 1e-4);
    std::vector<double> table(c.table.begin(), c.table.end());
    // Every row: the rows level with the displaced centre take their own rule.
    for (int y = 8; y <= 72; ++y)
      for (int x = 14; x <= 78; x += 3) {
        const gx_pointf_t p{x + 0.25f, y + 0.5f};
        const gx_pointf_t got = WarpDeformationPoint(p, circle, shape);
        const D2 want = ReferenceWarp({p.x, p.y}, {46, 40}, 30.0, V, c.transfer, table, c.factor);
        ASSERT_NEAR(got.x, want.x, 2e-3) << x << "," << y;
        ASSERT_NEAR(got.y, want.y, 2e-3) << x << "," << y;
      }
  }
  // Edge cases: translation at the centre and half way, radial on the circle
  // and just outside.
  DeformationShape shape;
  shape.originIndices = {74, 77};
  shape.referenceLength = 20.0f;
  shape.deformSize = 60.0f;
  shape.transfer = true;
  shape.centerOffset[0] = 1.0f;
  DeformationCircle circle;
  ASSERT_TRUE(DeformationCircleOf(face.face106.points_array, shape, 1, circle));
  EXPECT_NEAR(circle.offset.x, 0.0f, 1e-5);  // rotation 1, offset (1, 0): V = (0, -R)
  EXPECT_NEAR(circle.offset.y, -30.0f, 1e-5);
  // The same quarter turn takes (0, 1) to (R, 0): a turn, not a mirror.
  shape.centerOffset[0] = 0.0f, shape.centerOffset[1] = 1.0f;
  ASSERT_TRUE(DeformationCircleOf(face.face106.points_array, shape, 1, circle));
  EXPECT_NEAR(circle.offset.x, 30.0f, 1e-5);
  EXPECT_NEAR(circle.offset.y, 0.0f, 1e-5);
  shape.centerOffset[0] = 1.0f, shape.centerOffset[1] = 0.0f;
  ASSERT_TRUE(DeformationCircleOf(face.face106.points_array, shape, 1, circle));
  gx_pointf_t p = WarpDeformationPoint({46, 40}, circle, shape);
  EXPECT_FLOAT_EQ(p.x, 46.0f);
  EXPECT_FLOAT_EQ(p.y, 40.0f);
  p = WarpDeformationPoint({61, 40}, circle, shape);
  EXPECT_NEAR(p.y, 40.0f - 0.75f * 30.0f, 1e-4);
  shape.transfer = false;
  shape.radialTable = {0.0f, 0.5f};
  shape.centerOffset[0] = 0.0f;
  ASSERT_TRUE(DeformationCircleOf(face.face106.points_array, shape, 0, circle));
  p = WarpDeformationPoint({76, 40}, circle, shape);  // d = R: moved to the centre
  EXPECT_FLOAT_EQ(p.x, 46.0f);
  p = WarpDeformationPoint({76.01f, 40}, circle, shape);
  EXPECT_FLOAT_EQ(p.x, 76.01f);

  // The face's points in a 92 x 80 frame: one 12 pixels below the top edge
  // keeps (12 - 0.5) / 16 of its move across that edge, as its picture does;
  // one away from the edges moves as the warp says.
  shape.transfer = true;
  shape.radialTable.clear();
  shape.centerOffset[0] = 1.0f;
  du_zadero_face_t warped = face;
  warped.face106.points_array[0] = {50, 12};
  warped.face106.points_array[1] = {61, 40};
  gx_pointf_t extra[2] = {{61, 40}, {61, 40}};  // extra points move as the 106 do
  warped.p_extra_face_points = extra;
  warped.extra_face_points_count = 2;
  ASSERT_TRUE(DeformationCircleOf(warped.face106.points_array, shape, 1, circle));
  const gx_pointf_t edge = WarpDeformationPoint({50, 12}, circle, shape);
  const gx_pointf_t middle = WarpDeformationPoint({61, 40}, circle, shape);
  ASSERT_TRUE(WarpDeformationFace(warped, shape, 1, 92, 80));
  EXPECT_FLOAT_EQ(warped.face106.points_array[0].x, edge.x);
  EXPECT_NEAR(warped.face106.points_array[0].y, 12.0f + (edge.y - 12.0f) * 11.5f / 16.0f, 1e-4);
  EXPECT_LT(edge.y, 12.0f - 3.0f);
  EXPECT_FLOAT_EQ(warped.face106.points_array[1].y, middle.y);
  for (const gx_pointf_t& e : extra) EXPECT_FLOAT_EQ(e.y, middle.y);
}

// Each face has a state of its own: a change for target 0 is face 0's only,
// a face seen again keeps its state from frame to frame, a face gone loses it.
TEST(DeformationModule, EachFaceKeepsItsOwnStateWhileSeen) {
  GXInsideDeformationModule module(nullptr, nullptr);
  ASSERT_EQ(module.parseJson(Json::parse(R"({"originRef":{"indices":[74,77]},"deformSize":[60,0]})"), "2.0"), 0);
  du_zadero_face_t faces[2] = {EyeFace(0), EyeFace(3)};
  du_zadero_human_action_t both = face_effects_kit::FacesOf(faces, 2);
  du_zadero_human_action_t first = face_effects_kit::FacesOf(faces, 1);
  auto stateOf = [&](int target) {
    for (const GXModuleStateInfo& s : module.getInstanceStates())
      if (s.targetId == target) return s.state;
    return -1;
  };
  module.updateInstances(&both);
  GXEventList events;
  GXPlayingParam play;
  ASSERT_EQ(module.setInstanceState(GX_STATE_PLAYING, &play, events, 0), 0);
  for (int frame = 1; frame <= 3; ++frame) {
    SCOPED_TRACE(frame);
    EXPECT_EQ(stateOf(0), GX_STATE_PLAYING);
    EXPECT_EQ(stateOf(3), GX_STATE_INVISIBLE);
    module.updateInstances(&both);
    EXPECT_EQ(module.update(frame, 64, 64, &both, events, 0, 40.0f), 0);
  }
  module.updateInstances(&first);
  EXPECT_EQ(module.update(4, 64, 64, &first, events, 0, 40.0f), 0);
  EXPECT_EQ(stateOf(0), GX_STATE_PLAYING);
  EXPECT_EQ(stateOf(3), -1);
}

// The first deform size is the circle's; a radial table turns the transfer
// off, whatever the part says.
TEST(DeformationModule, SizeAndWarpKindFromThePart) {
  const struct {
    const char* json;
    bool transfer;
    size_t table;
  } cases[] = {
      {R"({"originRef":{"indices":[74,77]},"deformSize":[60,25],"transfer":true})", true, 0},
      {R"({"originRef":{"indices":[74,77]},"deformSize":[60,25],"transfer":true,"radialTable":[0,0.5]})",
       false, 2},
      {R"({"originRef":{"indices":[74,77]},"deformSize":[60,25]})", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    GXInsideDeformationModule module(nullptr, nullptr);
    ASSERT_EQ(module.parseJson(Json::parse(c.json), "2.0"), 0);
    EXPECT_EQ(module.shape().deformSize, 60.0f);
    EXPECT_EQ(module.shape().transfer, c.transfer);
    EXPECT_EQ(module.shape().radialTable.size(), c.table);
  }
}

TEST(DeformationGeometry, NoCircleForBadSizes) {
  const du_zadero_face_t face = EyeFace(1);
  DeformationShape shape;
  shape.originIndices = {74, 77};
  shape.referenceLength = 20.0f;
  shape.deformSize = 60.0f;
  DeformationCircle circle;
  for (float bad : {0.0f, -1.0f, NAN, INFINITY}) {
    DeformationShape s = shape;
    s.referenceLength = bad;
    EXPECT_FALSE(DeformationCircleOf(face.face106.points_array, s, 0, circle));
    s = shape;
    s.deformSize = bad;
    EXPECT_FALSE(DeformationCircleOf(face.face106.points_array, s, 0, circle));
  }
  du_zadero_face_t flat = face;
  flat.face106.points_array[77] = flat.face106.points_array[74];  // R = 0
  EXPECT_FALSE(DeformationCircleOf(flat.face106.points_array, shape, 0, circle));
}

TEST(DeformationGeometry, TableBytes) {
  const DeformationTableBytes t = DeformationTable({0.0f, 0.5f, 1.0f, 2.0f, -1.0f}, {5.0f, 30.0f}, 10.0f);
  EXPECT_EQ(t.width, 5);
  EXPECT_EQ(t.height, 2);
  EXPECT_EQ(t.bytes, (std::vector<uint8_t>{0, 127, 255, 255, 0, 127, 255, 0, 0, 0}));
  const DeformationTableBytes offsets = DeformationTable({}, {2.0f, NAN}, 4.0f);
  EXPECT_EQ(offsets.height, 1);
  EXPECT_EQ(offsets.bytes, (std::vector<uint8_t>{127, 0}));
  EXPECT_EQ(DeformationTable({}, {}, 1.0f).bytes.size(), 0u);
}

class DeformationDraw : public dz_test::GLTest {};

// Draws the module's deformation of `face` (tracking id 7) from the input
// texture; the output's pixels, empty when the render fails.
std::vector<uint8_t> DrawOn(GXInsideDeformationModule& module, GLuint input, int w, int h,
                            du_zadero_face_t& face, int rotation) {
  const GLuint output = dz_test::RawTexture(w, h, nullptr);
  du_zadero_human_action_t detection{};
  detection.p_face = &face;
  detection.face_count = 1;
  DeformationRenderer renderer;
  std::unique_ptr<GXRenderInstance> instance(renderer.createInstance(&module, 7));
  instance->setTargetId(7);
  GXRenderFrameContext context = face_effects_kit::Context(input, output, w, h, &detection);
  context.rotate = rotation;
  std::vector<uint8_t> pixels;
  if (instance->render(context) == 0) pixels = dz_test::ReadTexture(output, w, h);
  glDeleteTextures(1, &output);
  return pixels;
}

// A dot at P ends where the point warp moves P, and the face's points are
// warped in the detection.
TEST_F(DeformationDraw, DotFollowsPointWarp) {
  constexpr int kW = 96, kH = 80;
  struct Case {
    const char* name;
    double power;  // radial table (i/n)^power of 48 entries; 0: translation
    float offset[2];
    int rotation;
    int dotX, dotY;
  } cases[] = {
      {"radial squares", 2.0, {0, 0}, 0, 56, 44},
      {"translation", 0.0, {0.4f, 0.2f}, 0, 50, 36},
      {"offset centre", 1.6, {0.3f, 0}, 0, 38, 46},
      {"rotation 1", 0.0, {0.5f, 0}, 1, 44, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Json part = {{"centerOffset", {c.offset[0], c.offset[1]}}};
    if (c.power == 0.0) {
      part["transfer"] = true;
    } else {
      part["radialTable"] = Json::array();
      for (int i = 0; i < 48; ++i) part["radialTable"].push_back(std::pow(i / 48.0, c.power));
    }
    part["originRef"] = {{"indices", {74, 77}}};
    part["scaleRef"] = {{"length", 20}};
    part["deformSize"] = {60, 60};
    GXInsideDeformationModule module(nullptr, nullptr);
    ASSERT_EQ(module.parseJson(part, "2.0"), 0);
    const std::vector<uint8_t> frame = face_effects_kit::DotFrame(kW, kH, c.dotX, c.dotY);
    const GLuint input = dz_test::RawTexture(kW, kH, frame.data());
    du_zadero_face_t face = EyeFace(7);
    face.face106.points_array[10] = {c.dotX + 0.5f, c.dotY + 0.5f};
    const std::vector<uint8_t> out = DrawOn(module, input, kW, kH, face, c.rotation);
    ASSERT_FALSE(out.empty());
    const gx_pointf_t moved = face.face106.points_array[10];
    const gx_pointf_t dot = face_effects_kit::RedCentroid(out, kW, kH);
    EXPECT_GT(std::hypot(moved.x - (c.dotX + 0.5f), moved.y - (c.dotY + 0.5f)), 2.0f);
    EXPECT_NEAR(dot.x, moved.x, 1.5f);
    EXPECT_NEAR(dot.y, moved.y, 1.5f);
    glDeleteTextures(1, &input);
  }
}

// A short radial table drawn over a linear ramp: every pixel of the circle
// shows the ramp where the table, read between its entries and reaching 1 at
// the rim, sends it. A nearest read of the table pulls each band of the
// circle from one radius (flat rings, a step at the rim).
TEST_F(DeformationDraw, ShortTableBendsSmoothly) {
  constexpr int kW = 96, kH = 80, kEntries = 8;
  struct Case {
    const char* name;
    double gain;  // table t (1 - gain (1 - t^2)): 0 leaves the image alone
  } cases[] = {{"identity", 0.0}, {"gentle enlargement", 0.2}};
  std::vector<uint8_t> ramp(size_t(kW) * kH * 4, 255);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) ramp[(size_t(y) * kW + x) * 4] = uint8_t(2 * x + 20);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<double> table;
    Json part = {{"originRef", {{"indices", {74, 77}}}}, {"scaleRef", {{"length", 20}}}, {"deformSize", {60, 60}}};
    part["radialTable"] = Json::array();
    for (int i = 0; i < kEntries; ++i) {
      const double t = double(i) / kEntries, v = t * (1 - c.gain * (1 - t * t));
      part["radialTable"].push_back(v);
      table.push_back(std::floor(255 * v) / 255);  // as the table texture holds it
    }
    table.push_back(1.0);
    GXInsideDeformationModule module(nullptr, nullptr);
    ASSERT_EQ(module.parseJson(part, "2.0"), 0);
    const GLuint input = dz_test::RawTexture(kW, kH, ramp.data());
    glBindTexture(GL_TEXTURE_2D, input);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glBindTexture(GL_TEXTURE_2D, 0);
    du_zadero_face_t face = EyeFace(7);  // centre (46, 40), radius 30
    const std::vector<uint8_t> out = DrawOn(module, input, kW, kH, face, 0);
    ASSERT_FALSE(out.empty());
    double worst = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const double dx = x + 0.5 - 46, dy = y + 0.5 - 40, d = std::hypot(dx, dy);
        double sx = x + 0.5;
        if (d < 30 && d > 0) {
          const double f = d / 30 * kEntries;
          const int i = std::min(int(f), kEntries - 1);
          sx = 46 + dx / d * 30 * (table[i] + (f - i) * (table[i + 1] - table[i]));
        }
        worst = std::max(worst, std::fabs(out[(size_t(y) * kW + x) * 4] - (2 * (sx - 0.5) + 20)));
      }
    EXPECT_LE(worst, 1.5);
    glDeleteTextures(1, &input);
  }
}

// A face missing from the detection, or a part whose circle has no size,
// copies the frame and moves no point.
TEST_F(DeformationDraw, NoCircleCopies) {
  constexpr int kS = 32;
  const std::vector<uint8_t> frame = dz_test::Pattern(kS, kS, 3);
  const GLuint input = dz_test::RawTexture(kS, kS, frame.data());
  const GLuint output = dz_test::RawTexture(kS, kS, nullptr);
  GXInsideDeformationModule module(nullptr, nullptr);
  ASSERT_EQ(module.parseJson(Json::parse(R"({"originRef":{"indices":[74,77]},"deformSize":[60,0]})"), "2.0"), 0);
  du_zadero_face_t face = EyeFace(3);
  const du_zadero_face_t before = face;
  du_zadero_human_action_t detection{};
  detection.p_face = &face;
  detection.face_count = 1;
  DeformationRenderer renderer;
  for (int target : {3, 4}) {
    std::unique_ptr<GXRenderInstance> instance(renderer.createInstance(&module, target));
    instance->setTargetId(target);
    GXRenderFrameContext context = face_effects_kit::Context(input, output, kS, kS, &detection);
    EXPECT_EQ(instance->render(context), 0);
    EXPECT_EQ(dz_test::ReadTexture(output, kS, kS), frame);
    EXPECT_EQ(std::memcmp(&face, &before, sizeof(face)), 0);
  }
  glDeleteTextures(1, &input);
  glDeleteTextures(1, &output);
}

}  // namespace
