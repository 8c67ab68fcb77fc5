// The face reshape renderer on llvmpipe: slot limits, the mesh warp against
// a CPU piecewise-affine warp over the same triangles (the frame outside the
// meshes bit-exact), the eye lens against its inverse on the CPU, both
// resampling a detailed image with the Lanczos kernel, the retouch
// programs, the recorded dense points, output faces and grouping.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "beautify/reshape/micro_plastic_renderer.h"
#include "face_geometry/standard_face.h"
#include "filters_kit.h"
#include "gl_test_fixture.h"

namespace {

using namespace filters_test;
using dovoradad::ExtraFacePoints;
using dovoradad::beautify::LensInverse;
using dovoradad::beautify::MicroPlasticRenderer;

constexpr int kW = 128, kH = 128;

class MicroPlasticTest : public dz_test::GLTest {};

// A smooth image: bilinear sampling then differs from the GPU's by rounding only.
Pixels Smooth() {
  Pixels p(static_cast<size_t>(kW) * kH * 4);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      uint8_t* o = &p[(static_cast<size_t>(y) * kW + x) * 4];
      o[0] = static_cast<uint8_t>(x * 2);
      o[1] = static_cast<uint8_t>(y * 2);
      o[2] = static_cast<uint8_t>(128 + 100 * std::sin(x * 0.05f + y * 0.07f));
      o[3] = 255;
    }
  return p;
}

// The smooth image with pixel-sized detail, as skin has: a resampler that
// averages neighbours (a bilinear tap off the texel centres) is then far
// from one that keeps the detail.
Pixels Detailed() {
  Pixels p = Smooth();
  uint32_t state = 12345u;
  for (size_t i = 0; i < p.size(); ++i) {
    if (i % 4 == 3) continue;
    state = state * 1664525u + 1013904223u;
    const int v = p[i] + static_cast<int>(state >> 26) - 32;  // +-32
    p[i] = static_cast<uint8_t>(std::min(255, std::max(0, v)));
  }
  return p;
}

GLuint Target() { return MakeLinearTexture(kW, kH, Pixels(static_cast<size_t>(kW) * kH * 4, 0)); }

int Diff(const uint8_t* a, const uint8_t* b) {
  int d = 0;
  for (int c = 0; c < 4; ++c) d = std::max(d, std::abs(a[c] - b[c]));
  return d;
}

TEST_F(MicroPlasticTest, SlotLimitsAndActiveBits) {
  MicroPlasticRenderer r;
  const struct {
    int slot;
    float value, stored;
    bool accepted, active;
  } cases[] = {{33, -2.0f, 0.0f, true, false}, {1, -7.0f, -5.0f, true, true},
               {6, 9.0f, 5.0f, true, true},    {3, 0.0005f, 0.0005f, true, false},
               {36, 1.0f, 0.0f, false, false}, {2, NAN, 0.0f, false, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(r.setSlot(c.slot, c.value), c.accepted) << c.slot;
    float out = -99.0f;
    r.getSlot(c.slot, &out);
    if (c.slot < 36) {
      EXPECT_EQ(out, c.stored) << c.slot;
    } else {
      EXPECT_EQ(out, -99.0f);
    }
    EXPECT_EQ(r.isSlotActive(c.slot), c.active) << c.slot;
  }
  EXPECT_TRUE(r.hasActiveSlot());
  r.resetSlots();
  EXPECT_FALSE(r.hasActiveSlot());
}

TEST_F(MicroPlasticTest, WarpMatchesACpuPiecewiseAffineWarp) {
  const Pixels input = Detailed();
  const Image source = FromPixels(kW, kH, input);
  const GLuint src = MakeLinearTexture(kW, kH, input), dst = Target();
  SyntheticFace face(64, 60, 0.1f, true, 10.0f);
  face.face.face106.rect = {24, 10, 104, 110};
  du_zadero_face_t out = face.face;
  std::vector<gx_pointf_t> outExtras = face.extras;
  out.p_extra_face_points = outExtras.data();
  MicroPlasticRenderer r;
  r.setSlot(6, 4.0f);
  r.setSlot(32, 3.0f);
  auto extra = std::make_shared<std::vector<ExtraFacePoints>>();
  EXPECT_EQ(r.render(src, kW, kH, &face.face, 1, &out, dst, extra), 0);
  const Pixels got = dz_test::ReadTexture(dst, kW, kH);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  const auto& plan = r.planner();
  const auto& idx = plan.groupIndices;
  const auto& t = plan.targetPositions;
  const auto& tc = plan.texCoords;
  ASSERT_EQ(t.size(), 920u);
  int compared = 0, moved = 0, worst = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const double px = (x + 0.5) / 64.0 - 1.0, py = (y + 0.5) / 64.0 - 1.0;
      bool near = false, covered = false;
      float u = 0, v = 0;
      for (size_t k = 0; k + 2 < idx.size(); k += 3) {
        const int a = idx[k], b = idx[k + 1], c = idx[k + 2];
        const double x0 = t[2 * a], y0 = t[2 * a + 1], x1 = t[2 * b], y1 = t[2 * b + 1];
        const double x2 = t[2 * c], y2 = t[2 * c + 1];
        const double area = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0);
        if (std::fabs(area) < 1e-12) continue;
        const double l1 = ((px - x0) * (y2 - y0) - (x2 - x0) * (py - y0)) / area;
        const double l2 = ((x1 - x0) * (py - y0) - (px - x0) * (y1 - y0)) / area;
        const double l0 = 1 - l1 - l2;
        // Pixel centres on or next to an edge: GL's fill rule decides.
        const double margin = 0.02;
        if (l0 > -margin && l1 > -margin && l2 > -margin &&
            (l0 < margin || l1 < margin || l2 < margin))
          near = true;
        if (l0 >= 0 && l1 >= 0 && l2 >= 0) {
          covered = true;  // the last triangle drawn over a pixel wins
          u = static_cast<float>(l0 * tc[2 * a] + l1 * tc[2 * b] + l2 * tc[2 * c]);
          v = static_cast<float>(l0 * tc[2 * a + 1] + l1 * tc[2 * b + 1] + l2 * tc[2 * c + 1]);
        }
      }
      const uint8_t* g = &got[(static_cast<size_t>(y) * kW + x) * 4];
      const uint8_t* in = &input[(static_cast<size_t>(y) * kW + x) * 4];
      if (!covered && !near) {
        ASSERT_EQ(Diff(g, in), 0) << x << "," << y;
        continue;
      }
      if (near) continue;
      const Rgba s = SampleLanczos3(source, u, v);
      const uint8_t want[4] = {static_cast<uint8_t>(std::lround(s[0] * 255)),
                               static_cast<uint8_t>(std::lround(s[1] * 255)),
                               static_cast<uint8_t>(std::lround(s[2] * 255)), 255};
      worst = std::max(worst, Diff(g, want));
      ++compared;
      moved += Diff(in, want) > 2;
    }
  EXPECT_LE(worst, 2);
  EXPECT_GT(compared, 2000);
  EXPECT_GT(moved, 50);  // the warp really moved content

  // The recorded dense points and the output face follow the plan.
  ASSERT_EQ(extra->size(), 1u);
  const ExtraFacePoints& e = (*extra)[0];
  EXPECT_EQ(e.faceId, 1);
  EXPECT_EQ(e.forehead.size(), 17u);
  EXPECT_EQ(e.lips.size(), 40u);
  EXPECT_EQ(e.ring.size(), 55u);
  EXPECT_EQ(e.outerRing.size(), 100u);
  EXPECT_EQ(e.lips[0].x, plan.warpedPoints[0][2 * 248]);
  EXPECT_EQ(out.face106.points_array[30].x, plan.warpedPoints[0][2 * 30]);
  EXPECT_NE(outExtras[4].x, face.extras[4].x);  // eyes enlarged in the extra points too
  glDeleteTextures(1, &src);
  glDeleteTextures(1, &dst);
}

TEST_F(MicroPlasticTest, EyeLensMovesPixelsAsItMovesPoints) {
  const Pixels input = Detailed();
  const Image source = FromPixels(kW, kH, input);
  const GLuint src = MakeLinearTexture(kW, kH, input), dst = Target();
  SyntheticFace face(64, 64, 0.12f, true);
  MicroPlasticRenderer r;
  r.setSlot(33, 3.0f);
  auto extra = std::make_shared<std::vector<ExtraFacePoints>>();
  dz_test::LogCapture log;
  EXPECT_EQ(r.render(src, kW, kH, &face.face, 1, nullptr, dst, extra), 0);
  const Pixels got = dz_test::ReadTexture(dst, kW, kH);
  EXPECT_EQ(log.text().find("failed"), std::string::npos) << log.text();
  // Colour slots only: no warp, so nothing is recorded.
  EXPECT_TRUE(extra->empty());
  const gx_pointf_t* K = face.face.face106.points_array;
  struct Eye {
    float cx, cy, r;
  } eyes[2] = {{K[74].x, K[74].y, std::hypot(K[55].x - K[52].x, K[55].y - K[52].y)},
               {K[77].x, K[77].y, std::hypot(K[58].x - K[61].x, K[58].y - K[61].y)}};
  int worst = 0, moved = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      double px = x + 0.5, py = y + 0.5;
      for (int k : {1, 0}) {  // the right eye's lens is undone first
        const double dx = px - eyes[k].cx, dy = py - eyes[k].cy, q = std::hypot(dx, dy);
        if (q <= 0 || q >= eyes[k].r) continue;
        const double d = LensInverse(q, eyes[k].r, 1.5);
        px = eyes[k].cx + dx * d / q, py = eyes[k].cy + dy * d / q;
      }
      const Rgba s = SampleLanczos3(source, static_cast<float>(px / kW), static_cast<float>(py / kH));
      const uint8_t want[4] = {static_cast<uint8_t>(std::lround(s[0] * 255)),
                               static_cast<uint8_t>(std::lround(s[1] * 255)),
                               static_cast<uint8_t>(std::lround(s[2] * 255)), 255};
      const uint8_t* g = &got[(static_cast<size_t>(y) * kW + x) * 4];
      worst = std::max(worst, Diff(g, want));
      moved += Diff(&input[(static_cast<size_t>(y) * kW + x) * 4], want) > 2;
    }
  EXPECT_LE(worst, 2);
  EXPECT_GT(moved, 20);
  glDeleteTextures(1, &src);
  glDeleteTextures(1, &dst);
}

TEST_F(MicroPlasticTest, RetouchesDrawOnlyInsideTheFaces) {
  const Pixels input = Smooth();
  const GLuint src = MakeLinearTexture(kW, kH, input), dst = Target();
  SyntheticFace face(64, 64, 0.12f, true, -20.0f);
  MicroPlasticRenderer r;
  for (int slot : {12, 13, 14, 15, 16, 33}) r.setSlot(slot, 2.0f);
  r.setSlot(26, 1.0f);  // with a warp: the retouch goes through a work texture
  dz_test::LogCapture log;
  EXPECT_EQ(r.render(src, kW, kH, &face.face, 1, nullptr, dst, nullptr), 0);
  const Pixels got = dz_test::ReadTexture(dst, kW, kH);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(log.text().find("several beautify"), std::string::npos) << log.text();
  EXPECT_EQ(log.text().find("microplastic"), std::string::npos) << log.text();
  // Corners lie outside every mesh; the cheeks were lit.
  for (int k : {0, kW - 1, kW * (kH - 1), kW * kH - 1})
    EXPECT_EQ(Diff(&got[4 * static_cast<size_t>(k)], &input[4 * static_cast<size_t>(k)]), 0);
  EXPECT_GT(MaxDifference(got, input, kW, kH, 3), 4);
  // The cheek highlight alone draws without the retouches' inputs and logs
  // no error.
  MicroPlasticRenderer apple;
  apple.setSlot(16, 2.0f);
  dz_test::LogCapture appleLog;
  EXPECT_EQ(apple.render(src, kW, kH, &face.face, 1, nullptr, dst, nullptr), 0);
  EXPECT_GT(MaxDifference(dz_test::ReadTexture(dst, kW, kH), input, kW, kH, 3), 4);
  EXPECT_EQ(appleLog.text().find("error"), std::string::npos) << appleLog.text();
  glDeleteTextures(1, &src);
  glDeleteTextures(1, &dst);
}

TEST_F(MicroPlasticTest, DarkCircleRetouchWhitensTheBandUnderTheEyes) {
  // A flat frame: the blur of the faces equals the frame, so the band under
  // each eye becomes the whitening curve of the grey and the rest stays.
  const Pixels input(static_cast<size_t>(kW) * kH * 4, 100);
  const GLuint src = MakeLinearTexture(kW, kH, input), dst = Target();
  SyntheticFace face(64, 64, 0.12f, true);
  MicroPlasticRenderer r;
  r.setSlot(13, 2.0f);
  EXPECT_EQ(r.render(src, kW, kH, &face.face, 1, nullptr, dst, nullptr), 0);
  const Pixels got = dz_test::ReadTexture(dst, kW, kH);
  std::vector<float> p;
  std::vector<uint16_t> a, b;
  dovoradad::getFaceKeypoints(p, a, b);
  const float whiten = std::log(1.0f + 2.0f * 100 / 255.0f) / std::log(3.0f) * 255.0f;
  for (int eye : {0, 1}) {
    const int pupil = eye == 0 ? 74 : 77, lid = eye == 0 ? 72 : 75, low = eye == 0 ? 73 : 76;
    const float h = std::hypot(p[2 * lid] - p[2 * low], p[2 * lid + 1] - p[2 * low + 1]);
    const gx_pointf_t c = face.face.face106.points_array[pupil];
    const int x = static_cast<int>(c.x), y = static_cast<int>(c.y + 1.6f * h * 0.12f);
    const uint8_t* g = &got[(static_cast<size_t>(y) * kW + x) * 4];
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(g[k], whiten, 3.0f) << eye << " " << k;
  }
  const gx_pointf_t nose = face.face.face106.points_array[46];
  const uint8_t* n = &got[(static_cast<size_t>(nose.y) * kW + static_cast<size_t>(nose.x)) * 4];
  EXPECT_EQ(n[0], 100);
  glDeleteTextures(1, &src);
  glDeleteTextures(1, &dst);
}

// Teeth whitening opens with each face's own mouth: of two faces apart (one
// draw), the open mouth is whitened and the closed one left, whichever of
// them the detection lists first.
TEST_F(MicroPlasticTest, TeethWhiteningFollowsEachFacesOwnMouth) {
  constexpr int W = 256, H = 128;
  const Pixels input(static_cast<size_t>(W) * H * 4, 100);
  const GLuint src = MakeLinearTexture(W, H, input), dst = MakeLinearTexture(W, H, input);
  SyntheticFace open(64, 64, 0.06f, true), closed(192, 64, 0.06f, true);
  // Inner lips' middle points 20 pixels apart: fully open.
  gx_pointf_t* p = open.face.face106.points_array;
  const gx_pointf_t mouth = {(p[98].x + p[102].x) / 2, (p[98].y + p[102].y) / 2};
  p[98] = {mouth.x, mouth.y - 10};
  p[102] = {mouth.x, mouth.y + 10};
  gx_pointf_t* q = closed.face.face106.points_array;
  q[98] = q[102] = {(q[98].x + q[102].x) / 2, (q[98].y + q[102].y) / 2};
  closed.face.face106.ID = 2;
  // The changed pixels within 12 pixels of a face's mouth.
  auto whitened = [&](const Pixels& got, const du_zadero_face_t& face) {
    const gx_pointf_t* k = face.face106.points_array;
    const int cx = static_cast<int>((k[98].x + k[102].x) / 2);
    const int cy = static_cast<int>((k[98].y + k[102].y) / 2);
    int n = 0;
    for (int y = cy - 12; y <= cy + 12; ++y)
      for (int x = cx - 12; x <= cx + 12; ++x) {
        const size_t at = (static_cast<size_t>(y) * W + x) * 4;
        n += Diff(&got[at], &input[at]) > 2;
      }
    return n;
  };
  for (bool openFirst : {true, false}) {
    du_zadero_face_t faces[2] = {openFirst ? open.face : closed.face,
                                 openFirst ? closed.face : open.face};
    MicroPlasticRenderer r;
    r.setSlot(15, 5.0f);
    EXPECT_EQ(r.render(src, W, H, faces, 2, nullptr, dst, nullptr), 0);
    const Pixels got = dz_test::ReadTexture(dst, W, H);
    const char* order = openFirst ? "open mouth listed first" : "open mouth listed second";
    EXPECT_GT(whitened(got, open.face), 20) << order;
    EXPECT_EQ(whitened(got, closed.face), 0) << order;
  }
  glDeleteTextures(1, &src);
  glDeleteTextures(1, &dst);
}

TEST_F(MicroPlasticTest, WholeHeadShrinkCarriesFacesInsideTheHead) {
  constexpr int W = 256, H = 128;
  const Pixels input(static_cast<size_t>(W) * H * 4, 128);
  const GLuint src = MakeLinearTexture(W, H, input);
  const GLuint dst = MakeLinearTexture(W, H, input);
  SyntheticFace head(64, 64, 0.1f, true), inside(60, 36, 0.02f, true), outside(230, 64, 0.02f, false);
  head.face.face106.rect = {24, 10, 104, 118};
  inside.face.face106.rect = {55, 30, 65, 42};
  outside.face.face106.rect = {225, 58, 235, 70};
  du_zadero_face_t faces[3] = {head.face, inside.face, outside.face};
  du_zadero_face_t out[3] = {head.face, inside.face, outside.face};
  std::vector<gx_pointf_t> insideExtras = inside.extras;
  out[1].p_extra_face_points = insideExtras.data();
  MicroPlasticRenderer r;
  r.setSlot(35, 5.0f);
  EXPECT_EQ(r.render(src, W, H, faces, 3, out, dst, nullptr), 0);
  // Every face is a group of its own; the head reshaped first.
  ASSERT_EQ(r.lastGroups().size(), 3u);
  // Each small face reshaped alone: the one beside the head ends the same,
  // the one inside it differs (it was carried along first).
  auto alone = [&](const du_zadero_face_t& face) {
    MicroPlasticRenderer single;
    single.setSlot(35, 5.0f);
    du_zadero_face_t in[1] = {face}, result[1] = {face};
    single.render(src, W, H, in, 1, result, dst, nullptr);
    return result[0];
  };
  const du_zadero_face_t insideAlone = alone(inside.face), outsideAlone = alone(outside.face);
  float carried = 0;
  for (int k = 0; k < 106; ++k) {
    ASSERT_EQ(out[2].face106.points_array[k].x, outsideAlone.face106.points_array[k].x) << k;
    carried = std::max(carried, std::fabs(out[1].face106.points_array[k].y - insideAlone.face106.points_array[k].y));
  }
  EXPECT_GT(carried, 0.05f);
  glDeleteTextures(1, &src);
  glDeleteTextures(1, &dst);
}

TEST_F(MicroPlasticTest, GroupsOverlapAndManyFaces) {
  const Pixels input = Smooth();
  const GLuint src = MakeLinearTexture(kW, kH, input), dst = Target();
  MicroPlasticRenderer r;
  r.setSlot(33, 1.0f);
  r.setSlot(6, 1.0f);
  {
    // Two faces on top of each other: two groups.
    SyntheticFace a(60, 64, 0.1f, false), b(66, 64, 0.1f, false);
    du_zadero_face_t faces[2] = {a.face, b.face};
    EXPECT_EQ(r.render(src, kW, kH, faces, 2, nullptr, dst, nullptr), 0);
    EXPECT_EQ(r.lastGroups().size(), 2u);
  }
  {
    // Twelve small faces apart: one group, all warped, ten get the lens.
    std::vector<std::unique_ptr<SyntheticFace>> holders;
    std::vector<du_zadero_face_t> faces;
    for (int i = 0; i < 12; ++i) {
      holders.push_back(std::make_unique<SyntheticFace>(12.0f + 34 * (i % 4), 20.0f + 40 * (i / 4), 0.02f, false));
      faces.push_back(holders.back()->face);
    }
    std::vector<du_zadero_face_t> out = faces;
    EXPECT_EQ(r.render(src, kW, kH, faces.data(), 12, out.data(), dst, nullptr), 0);
    ASSERT_EQ(r.lastGroups().size(), 1u);
    EXPECT_EQ(r.lastGroups()[0].size(), 12u);
    EXPECT_EQ(r.planner().warpedPoints.size(), 12u);
    EXPECT_NE(out[11].face106.points_array[0].x, faces[11].face106.points_array[0].x);
  }
  // Null faces with a count: no faces, the frame copied.
  EXPECT_EQ(r.render(src, kW, kH, nullptr, 3, nullptr, dst, nullptr), 0);
  EXPECT_EQ(MaxDifference(dz_test::ReadTexture(dst, kW, kH), input, kW, kH), 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  glDeleteTextures(1, &src);
  glDeleteTextures(1, &dst);
}

}  // namespace
