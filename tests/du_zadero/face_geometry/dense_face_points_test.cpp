#include <gtest/gtest.h>

#include <cmath>

#include "face_kit.h"
#include "log_capture.h"

namespace {

using dovoradad::DensePoints;
using face_kit::kH;
using face_kit::kW;

TEST(FacePointsToNdc, FillsTheFirstBlockInCentredForm) {
  const std::vector<float> pixels = face_kit::StandardPixels();
  std::vector<gx_pointf_t> extras;
  du_zadero_face_t face = face_kit::MakeFace(pixels, extras, false);
  face.face106.points_array[7] = {360, 640};
  DensePoints a(999, 5.0f);
  dovoradad::face_points_to_ndc(face, 720, 1280, a);
  ASSERT_EQ(a.size(), 480u);
  EXPECT_EQ(a[14], 0.0f);
  EXPECT_EQ(a[15], 0.0f);
  EXPECT_FLOAT_EQ(a[0], (pixels[0] - 360.0f) / 360.0f);
  for (size_t i = 212; i < 480; ++i) ASSERT_EQ(a[i], 0.0f) << i;  // no extra points

  // Extra points: only 134 fit; a null array or a negative count gives none.
  std::vector<gx_pointf_t> many(200, gx_pointf_t{720, 0});
  const struct {
    gx_pointf_t* points;
    int count;
    float expectedLast;
  } cases[] = {{many.data(), 200, 1.0f}, {many.data(), 134, 1.0f}, {many.data(), 3, 0.0f},
               {nullptr, 134, 0.0f},     {many.data(), -5, 0.0f}};
  for (const auto& c : cases) {
    face.p_extra_face_points = c.points;
    face.extra_face_points_count = c.count;
    dovoradad::face_points_to_ndc(face, 720, 1280, a);
    ASSERT_EQ(a.size(), 480u);
    EXPECT_EQ(a[2 * 239], c.expectedLast) << c.count;
    EXPECT_EQ(a[2 * 106], c.points && c.count > 0 ? 1.0f : 0.0f) << c.count;
  }
}

TEST(EyeballPointsToNdc, ContourThenCentresAtMostForty) {
  std::vector<gx_pointf_t> contour(45), centres = {{100, 100}, {200, 100}};
  for (int i = 0; i < 45; ++i) contour[i] = {float(10 * i), 50};
  du_zadero_face_t face{};
  face.p_eyeball_contour = contour.data();
  face.eyeball_contour_points_count = 38;
  face.p_eyeball_center = centres.data();
  face.eyeball_center_points_count = 2;
  DensePoints a;
  dovoradad::eyeball_points_to_ndc(face, 200, 100, a);
  ASSERT_EQ(a.size(), 80u);
  EXPECT_FLOAT_EQ(a[2 * 37], (370.0f - 100.0f) / 100.0f);
  EXPECT_FLOAT_EQ(a[2 * 38], 0.0f);      // centre (100, 100)
  EXPECT_FLOAT_EQ(a[2 * 39 + 1], 1.0f);  // centre (200, 100)

  face.eyeball_contour_points_count = 45;  // surplus: ignored
  dovoradad::eyeball_points_to_ndc(face, 200, 100, a);
  ASSERT_EQ(a.size(), 80u);
  EXPECT_FLOAT_EQ(a[2 * 39], (390.0f - 100.0f) / 100.0f);
  face.eyeball_contour_points_count = -1;
  face.p_eyeball_center = nullptr;
  dovoradad::eyeball_points_to_ndc(face, 200, 100, a);
  for (float v : a) EXPECT_EQ(v, 0.0f);
}

TEST(DenseChain, HoldsThe305PointLayoutInEitherForm) {
  const std::vector<float> pixels = face_kit::StandardPixels();
  const DensePoints unit = face_kit::Chain(pixels, 0, false);
  const DensePoints centred = face_kit::Chain(pixels, 1, false);
  ASSERT_EQ(dovoradad::DensePointCount(unit), 305u);
  ASSERT_EQ(dovoradad::DensePointCount(centred), 305u);
  const dovoradad::FrameForm u(kW, kH, 0), c(kW, kH, 1);
  for (size_t i = 248; i < 305; ++i) {  // lips and forehead at the same pixels
    const gx_pointf_t pu = u.ToPixels(unit[2 * i], unit[2 * i + 1]);
    const gx_pointf_t pc = c.ToPixels(centred[2 * i], centred[2 * i + 1]);
    EXPECT_NEAR(pu.x, pc.x, 0.01) << i;
    EXPECT_NEAR(pu.y, pc.y, 0.01) << i;
  }
  // Lip chains: 84 -> 90 densified starts between 84 and 85.
  const dovoradad::Polyline upper =
      dovoradad::densify_points_by_spline({{unit[168], unit[169]}, {unit[170], unit[171]},
                                           {unit[172], unit[173]}, {unit[174], unit[175]},
                                           {unit[176], unit[177]}, {unit[178], unit[179]},
                                           {unit[180], unit[181]}});
  ASSERT_EQ(upper.size(), 12u);
  for (int k = 0; k < 12; ++k) EXPECT_EQ(unit[2 * (248 + k)], upper[k].x);
  // The forehead runs from beside contour point 32 over the top to beside 0,
  // above the brows.
  const gx_pointf_t first = u.ToPixels(unit[2 * 288], unit[2 * 288 + 1]);
  const gx_pointf_t last = u.ToPixels(unit[2 * 304], unit[2 * 304 + 1]);
  EXPECT_GT(first.x, pixels[2 * 16]);
  EXPECT_LT(last.x, pixels[2 * 16]);
  EXPECT_LT(u.ToPixels(unit[2 * 296], unit[2 * 296 + 1]).y, pixels[2 * 38 + 1]);  // its top
  // The top stands 1.3 times the bridge-to-nose-tip distance (43 to 49) above the bridge, within the
  // spline's last sample, which stops 1/334 of the final chord short of it.
  const gx_pointf_t top = u.ToPixels(unit[2 * 296], unit[2 * 296 + 1]);
  EXPECT_NEAR(top.x, pixels[2 * 43] + 1.3f * (pixels[2 * 43] - pixels[2 * 49]), 1.0f);
  EXPECT_NEAR(top.y, pixels[2 * 43 + 1] + 1.3f * (pixels[2 * 43 + 1] - pixels[2 * 49 + 1]), 1.0f);
  // So on a face turned by 30 degrees, whose bridge-to-tip line is slanted.
  std::vector<float> turned = pixels;
  const float cosine = std::cos(0.5235988f), sine = std::sin(0.5235988f);
  for (size_t i = 0; i < turned.size(); i += 2) {
    const float x = pixels[i] - kW / 2.0f, y = pixels[i + 1] - kH / 2.0f;
    turned[i] = kW / 2.0f + cosine * x - sine * y;
    turned[i + 1] = kH / 2.0f + sine * x + cosine * y;
  }
  const DensePoints slanted = face_kit::Chain(turned, 0, false);
  const gx_pointf_t slantedTop = u.ToPixels(slanted[2 * 296], slanted[2 * 296 + 1]);
  EXPECT_NEAR(slantedTop.x, turned[2 * 43] + 1.3f * (turned[2 * 43] - turned[2 * 49]), 1.0f);
  EXPECT_NEAR(slantedTop.y, turned[2 * 43 + 1] + 1.3f * (turned[2 * 43 + 1] - turned[2 * 49 + 1]), 1.0f);
}

TEST(DenseChain, OperationsOnTooShortArraysDoNothingAndLog) {
  DensePoints a(2 * 100, 0.5f);
  const DensePoints before = a;
  const std::string log = dz_test::CapturedLog([&] {
    dovoradad::append_lip_contour_points(a);
    dovoradad::append_forehead_points(a, kW, kH, 0);
    dovoradad::collapse_closed_eyes_mouth(a, 0, kW, kH, 1);
  });
  EXPECT_EQ(a, before);
  EXPECT_NE(log.find("append_lip_contour_points needs 106 face points"), std::string::npos);
  EXPECT_NE(log.find("collapse_closed_eyes_mouth needs 288 face points"), std::string::npos);
  DensePoints b(2 * 400, 0.0f);  // enough for mode 0, too short for mode 1
  const std::string log1 = dz_test::CapturedLog([&] { dovoradad::collapse_closed_eyes_mouth(b, 1, kW, kH, 1); });
  EXPECT_NE(log1.find("needs 418"), std::string::npos);
}

// Sets point i to pixel position (x, y) in centred form.
void Put(DensePoints& a, int i, float x, float y) {
  const gx_pointf_t p = dovoradad::FrameForm(kW, kH, 1).FromPixels({x, y});
  a[2 * i] = p.x;
  a[2 * i + 1] = p.y;
}

TEST(CollapseClosedEyesMouth, ClosesLidsAndLipsBelowTheirGaps) {
  const std::vector<float> pixels = face_kit::StandardPixels();
  DensePoints open = face_kit::Chain(pixels, 1, false);
  open.resize(2 * 420, 0.25f);
  Put(open, 72, 100, 100);
  Put(open, 73, 100, 110);
  Put(open, 75, 300, 100);
  Put(open, 76, 300, 103.9f);
  Put(open, 98, 200, 300);
  Put(open, 102, 200, 307.9f);
  DensePoints a = open;
  dovoradad::collapse_closed_eyes_mouth(a, 0, kW, kH, 1);
  auto P = [](const DensePoints& d, int i) { return gx_pointf_t{d[2 * i], d[2 * i + 1]}; };
  // First eye open: only 104 moves, to the lid middle.
  EXPECT_EQ(P(a, 57).x, P(open, 57).x);
  EXPECT_FLOAT_EQ(P(a, 104).y, (P(open, 72).y + P(open, 73).y) / 2);
  // Second eye closed: the upper lid lies on the lower one.
  EXPECT_EQ(P(a, 59).x, P(open, 63).x);
  EXPECT_EQ(P(a, 75).y, P(open, 76).y);
  EXPECT_EQ(P(a, 60).x, P(open, 62).x);
  // Mouth at 7.9 pixels: closed, and the inner chains made equal.
  EXPECT_EQ(P(a, 98).y, P(open, 102).y);
  for (int k = 0; k < 8; ++k) EXPECT_EQ(P(a, 260 + k).x, P(open, 287 - k).x);
  for (int i = 305; i < 420; ++i) EXPECT_EQ(P(a, i).x, P(open, i).x);  // mode 0 stops there
  // Without the lip block the inner chains start at 240.
  DensePoints noBlock = open;
  dovoradad::collapse_closed_eyes_mouth(noBlock, 0, kW, kH, 0);
  for (int k = 0; k < 8; ++k) EXPECT_EQ(P(noBlock, 252 + k).x, P(open, 279 - k).x) << k;
  // The first eye closed too: its upper lid takes the lower one's points.
  Put(open, 73, 100, 103);
  a = open;
  dovoradad::collapse_closed_eyes_mouth(a, 0, kW, kH, 1);
  EXPECT_EQ(P(a, 57).x, P(open, 53).x);
  EXPECT_EQ(P(a, 57).y, P(open, 53).y);
  EXPECT_EQ(P(a, 72).y, P(open, 73).y);
  EXPECT_EQ(P(a, 56).x, P(open, 54).x);
  Put(open, 73, 100, 110);

  Put(open, 102, 200, 308.0f);  // 8 pixels: stays open
  a = open;
  dovoradad::collapse_closed_eyes_mouth(a, 0, kW, kH, 1);
  EXPECT_EQ(P(a, 98).y, P(open, 98).y);
  EXPECT_EQ(P(a, 260).x, P(open, 260).x);
  Put(open, 73, 100, 104.5f);  // an eye 4.5 pixels open is an open eye: the mouth's gap is not the eye's
  a = open;
  dovoradad::collapse_closed_eyes_mouth(a, 0, kW, kH, 1);
  EXPECT_EQ(P(a, 72).y, P(open, 72).y);
  EXPECT_EQ(P(a, 57).x, P(open, 57).x);
  Put(open, 73, 100, 110);

  // With the extra points: the lip chains stay, extra eye runs and the mouth
  // lists follow their own gaps.
  Put(open, 102, 200, 300.5f);
  Put(open, 111, 100, 100);
  Put(open, 122, 100, 102);
  Put(open, 201, 200, 300);
  Put(open, 217, 200, 306);  // 4 <= D < 8: the lists meet in the middle
  a = open;
  dovoradad::collapse_closed_eyes_mouth(a, 1, kW, kH, 1);
  EXPECT_EQ(P(a, 98).y, P(open, 102).y);
  EXPECT_EQ(P(a, 260).x, P(open, 260).x);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(P(a, 106 + k).x, P(open, 118 + k).x);
  // 111 is rewritten (from 123) before the middle is taken.
  EXPECT_FLOAT_EQ(P(a, 104).y, (P(open, 123).y + P(open, 122).y) / 2);
  for (int k = 0; k < 15; ++k) {
    EXPECT_FLOAT_EQ(P(a, 388 + k).x, (P(open, 194 + k).x + P(open, 210 + k).x) / 2);
    EXPECT_EQ(P(a, 403 + k).y, P(a, 388 + k).y);
    EXPECT_EQ(P(a, 194 + k).x, P(open, 194 + k).x);
  }
  Put(open, 217, 200, 303);  // D < 4: the upper list lies on the lower one
  a = open;
  dovoradad::collapse_closed_eyes_mouth(a, 1, kW, kH, 1);
  for (int k = 0; k < 15; ++k) {
    EXPECT_EQ(P(a, 194 + k).y, P(open, 210 + k).y);
    EXPECT_EQ(P(a, 403 + k).x, P(open, 210 + k).x);
  }
}

TEST(CollapseClosedEyesMouth, WideMouthKeepsListsOnlyBetweenTheLips) {
  DensePoints a(2 * 420, 0.0f);
  Put(a, 201, 200, 300);
  Put(a, 217, 200, 340);
  for (int k = 0; k < 15; ++k) {
    Put(a, 194 + k, 100.0f + k, 300);
    Put(a, 210 + k, 100.0f + k, 340);
    Put(a, 388 + k, 100.0f + k, k % 2 ? 310.0f : 350.0f);  // odd: between, even: past the lower lip
    Put(a, 403 + k, 100.0f + k, 330);
  }
  const DensePoints before = a;
  dovoradad::collapse_closed_eyes_mouth(a, 1, kW, kH, 1);
  for (int k = 0; k < 15; ++k) {
    const gx_pointf_t mid = dovoradad::FrameForm(kW, kH, 1).FromPixels({100.0f + k, 320});
    if (k % 2) {
      EXPECT_EQ(a[2 * (388 + k) + 1], before[2 * (388 + k) + 1]) << k;
    } else {
      EXPECT_FLOAT_EQ(a[2 * (388 + k) + 1], mid.y) << k;
      EXPECT_FLOAT_EQ(a[2 * (403 + k) + 1], mid.y) << k;
    }
  }
}

// The closing gaps are those of a face the standard face's size: on a face
// a quarter of it (pupils 47.5 pixels apart), a mouth 7 pixels open stays
// open, one 1.9 pixels open closes, and so does an eye 0.9 pixels open. A
// larger face takes no larger gaps.
TEST(CollapseClosedEyesMouth, SmallFaceTakesTheGapsAtItsScale) {
  DensePoints a(2 * 420, 0.0f);
  Put(a, 104, 100, 100);
  Put(a, 105, 147.5f, 100);
  Put(a, 72, 100, 98);
  Put(a, 73, 100, 98.9f);
  Put(a, 98, 124, 130);
  Put(a, 102, 124, 137);
  Put(a, 201, 124, 130);
  Put(a, 217, 124, 137);
  for (int k = 0; k < 15; ++k) {
    Put(a, 194 + k, 110.0f + 2 * k, 130);
    Put(a, 210 + k, 110.0f + 2 * k, 137);
    Put(a, 388 + k, 110.0f + 2 * k, 132);
    Put(a, 403 + k, 110.0f + 2 * k, 135);
  }
  auto P = [](const DensePoints& d, int i) { return gx_pointf_t{d[2 * i], d[2 * i + 1]}; };
  const DensePoints fixture = a;
  DensePoints open = a;
  dovoradad::collapse_closed_eyes_mouth(open, 1, kW, kH, 1);
  EXPECT_EQ(P(open, 98).y, P(a, 98).y);
  for (int k = 0; k < 15; ++k) {
    EXPECT_EQ(P(open, 194 + k).y, P(a, 194 + k).y) << k;
    EXPECT_EQ(P(open, 388 + k).y, P(a, 388 + k).y) << k;
  }
  EXPECT_EQ(P(open, 72).y, P(a, 73).y);  // the eye is closed
  Put(a, 102, 124, 131.9f);
  Put(a, 217, 124, 130.8f);
  dovoradad::collapse_closed_eyes_mouth(a, 1, kW, kH, 1);
  EXPECT_EQ(P(a, 98).y, P(a, 102).y);
  for (int k = 0; k < 15; ++k) EXPECT_EQ(P(a, 194 + k).y, P(a, 210 + k).y) << k;
  // Lists 1.5 pixels apart on this face are past its closing gap of 1 and
  // inside its meeting gap of 2: they meet in the middle, the lips stay.
  DensePoints meet = fixture;
  Put(meet, 217, 124, 131.5f);
  const DensePoints before = meet;
  dovoradad::collapse_closed_eyes_mouth(meet, 1, kW, kH, 1);
  for (int k = 0; k < 15; ++k) {
    EXPECT_EQ(P(meet, 194 + k).y, P(before, 194 + k).y) << k;
    EXPECT_EQ(P(meet, 403 + k).y, P(meet, 388 + k).y) << k;
  }
  // A face larger than the standard one keeps the standard gaps: with pupils
  // 380 pixels apart an eye 5 pixels open stays open.
  DensePoints large = fixture;
  Put(large, 105, 480, 100);
  Put(large, 73, 100, 103);
  dovoradad::collapse_closed_eyes_mouth(large, 1, kW, kH, 1);
  EXPECT_EQ(P(large, 72).y, P(fixture, 72).y);
}

TEST(PixelsAndBoxes, ConvertCentredPointsAndMeasureTheirBox) {
  const DensePoints in = {-1.0f, -1.0f, 0.0f, 0.5f, 1.0f, 1.0f};
  float out[6];
  dovoradad::ndc_points_to_pixels(in, 720.0f, 1280.0f, out);
  const float expected[6] = {0, 0, 360, 960, 720, 1280};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], expected[i]);

  float w = -1, h = -1, c[2] = {-1, -1};
  dovoradad::points_bounding_box({}, &w, &h, c);
  EXPECT_EQ(w, -1.0f);
  dovoradad::points_bounding_box({-5, 2, -3, -4, -9, 1}, &w, &h, c);
  EXPECT_EQ(w, 6.0f);
  EXPECT_EQ(h, 6.0f);
  EXPECT_EQ(c[0], -6.0f);
  EXPECT_EQ(c[1], -1.0f);
}

TEST(DensifyPointsBySpline, ReproducesCubicsAtTheFixedFractions) {
  EXPECT_TRUE(dovoradad::densify_points_by_spline({}).empty());
  EXPECT_TRUE(dovoradad::densify_points_by_spline({{1, 2}}).empty());
  const dovoradad::Polyline line = dovoradad::densify_points_by_spline({{0, 0}, {10, 20}});
  ASSERT_EQ(line.size(), 2u);
  EXPECT_NEAR(line[0].x, 4.0f, 1e-5);
  EXPECT_NEAR(line[1].y, 16.0f, 1e-5);
  // Points on a cubic in u = i/(N - 1): the cubic B-spline gives back the cubic.
  auto cubic = [](double u) {
    return gx_pointf_t{float(1 + 2 * u - 3 * u * u + 4 * u * u * u), float(-2 + u + 5 * u * u * u)};
  };
  for (int N : {4, 5, 7}) {
    dovoradad::Polyline p;
    for (int i = 0; i < N; ++i) p.push_back(cubic(double(i) / (N - 1)));
    const dovoradad::Polyline d = dovoradad::densify_points_by_spline(p);
    ASSERT_EQ(d.size(), size_t(2 * (N - 1)));
    for (int j = 0; j + 1 < N; ++j)
      for (int s = 0; s < 2; ++s) {
        const double u = (j + (s ? 0.8 : 0.4)) / (N - 1);
        EXPECT_NEAR(d[2 * j + s].x, cubic(u).x, 1e-5) << N << " " << j;
        EXPECT_NEAR(d[2 * j + s].y, cubic(u).y, 1e-5) << N << " " << j;
      }
  }
  // Three points: a parabola in u is reproduced by the degree-2 spline.
  const dovoradad::Polyline q = dovoradad::densify_points_by_spline({{0, 0}, {1, 1}, {2, 4}});
  ASSERT_EQ(q.size(), 4u);
  EXPECT_NEAR(q[3].y, 1.8f * 1.8f, 1e-5);
}

}  // namespace
