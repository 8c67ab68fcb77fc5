// Makeup through the exported effect calls on the photograph, with the face
// points a caller of the human-action calls gets from the packages the build
// converts: lip colour on the open smile (the teeth keep their colour while
// the lips take it, and the colour's edge is not cut at whole pixels), and a
// coloured lens on each iris the way round it is drawn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "du_zadero_effect.h"
#include "du_zadero_human_action.h"
#include "effect/module/module_kinds.h"
#include "effect/render/render_kinds.h"
#include "effect_package_kit.h"
#include "face_geometry/standard_face.h"
#include "face_motion.h"
#include "gl_test_fixture.h"

namespace {

// The module and render kinds stay linked from their archives.
[[maybe_unused]] volatile auto kKeepModuleKinds = &dovoradad::ar::effect::RegisterModuleKinds;
[[maybe_unused]] volatile auto kKeepRenderKinds = &dovoradad::ar::effect::RegisterRenderKinds;

constexpr int kSide = 256;
// The mouth's middle on the photograph, and the box of the mouth there.
constexpr int kMouthX = 225, kMouthY = 146;
constexpr int kBoxLeft = 200, kBoxTop = 134, kBoxRight = 250, kBoxBottom = 160;
// The columns between the mouth's corners (203 and 247) but their last
// nine pixels, where the lips narrow to a point.
constexpr int kMouthLeft = 212, kMouthRight = 238;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string();
}

// A lip package: the lips of the open-mouth standard face, between its
// outer and inner lip lines, in red at full strength; their edge covers
// each pixel of the standard face by its share (4 x 4 samples).
std::string LipPackage(bool occlusion = false) {
  std::vector<float> points, open, meshPoints;
  std::vector<uint16_t> a, b, c, d;
  if (!dovoradad::getFaceKeypoints(points, open, a, b, c, meshPoints, d) || open.size() < 480)
    return {};
  std::vector<int> outer, inner;
  for (int i = 176; i <= 192; ++i) outer.push_back(i);
  for (int i = 239; i >= 225; --i) outer.push_back(i);
  for (int i = 193; i <= 209; ++i) inner.push_back(i);
  for (int i = 224; i >= 210; --i) inner.push_back(i);
  auto inside = [&](const std::vector<int>& ring, double x, double y) {
    bool in = false;
    for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
      const double xi = open[2 * ring[i]], yi = open[2 * ring[i] + 1];
      const double xj = open[2 * ring[j]], yj = open[2 * ring[j] + 1];
      if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
    }
    return in;
  };
  double left = 1e9, top = 1e9, right = -1e9, bottom = -1e9;
  for (int i : outer) {
    left = std::min<double>(left, open[2 * i]);
    right = std::max<double>(right, open[2 * i]);
    top = std::min<double>(top, open[2 * i + 1]);
    bottom = std::max<double>(bottom, open[2 * i + 1]);
  }
  const int x0 = static_cast<int>(left) - 4, y0 = static_cast<int>(top) - 4;
  const int w = static_cast<int>(right - left) + 8, h = static_cast<int>(bottom - top) + 8;
  std::vector<unsigned char> rgba(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int n = 0;
      for (int s = 0; s < 16; ++s) {
        const double px = x0 + x + (s % 4 + 0.5) / 4, py = y0 + y + (s / 4 + 0.5) / 4;
        n += inside(outer, px, py) && !inside(inner, px, py);
      }
      unsigned char* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
      p[0] = 200;
      p[1] = 20;
      p[2] = 60;
      p[3] = static_cast<unsigned char>(n * 255 / 16);
    }
  const std::string json =
      "{\"version\":\"2.0\",\"faceMorph\":{\"makeups\":[{\"tag\":\"LIP\",\"name\":\"lip\","
      "\"imagePath\":\"lip/\","
      "\"useOpenMouth\":true,\"strength\":1.0," +
      std::string(occlusion ? "\"enableOcclusion\":true," : "") + "\"position\":[" +
      std::to_string(x0) + "," + std::to_string(y0) + "]}]}}";
  return dz_test::ZipOf(
      {{"lips/lips.json", json}, {"lips/lip/lip_000.png", dz_test::RgbaPng(w, h, rgba)}});
}

// A coloured-lens package: on the standard face a lens over each eyeball's
// contour, the same picture on both eyes: red on its +x half, blue on its -x
// half.
std::string LensPackage() {
  std::vector<float> points, open, eyeballs;
  std::vector<uint16_t> a, b, c, d;
  if (!dovoradad::getFaceKeypoints(points, open, a, b, c, eyeballs, d) || eyeballs.size() != 80)
    return {};
  const float cx[2] = {eyeballs[76], eyeballs[78]}, cy[2] = {eyeballs[77], eyeballs[79]};
  const double radius = std::hypot(eyeballs[0] - cx[0], eyeballs[1] - cy[0]);
  const int x0 = static_cast<int>(std::min(cx[0], cx[1]) - radius) - 4;
  const int y0 = static_cast<int>(std::min(cy[0], cy[1]) - radius) - 4;
  const int w = static_cast<int>(std::max(cx[0], cx[1]) + radius) + 4 - x0;
  const int h = static_cast<int>(std::max(cy[0], cy[1]) + radius) + 4 - y0;
  std::vector<unsigned char> rgba(static_cast<size_t>(w) * h * 4, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int e = 0; e < 2; ++e) {
        const double dx = x0 + x + 0.5 - cx[e], dy = y0 + y + 0.5 - cy[e];
        if (std::hypot(dx, dy) > radius) continue;
        unsigned char* p = &rgba[(static_cast<size_t>(y) * w + x) * 4];
        p[0] = dx > 0 ? 255 : 0;
        p[2] = dx > 0 ? 0 : 255;
        p[3] = 255;
      }
  const std::string json =
      "{\"version\":\"2.0\",\"faceMorph\":{\"makeups\":[{\"tag\":\"EYEBALL_BEAUTY\","
      "\"name\":\"iris\",\"imagePath\":\"iris/\",\"strength\":1.0,\"position\":[" +
      std::to_string(x0) + "," + std::to_string(y0) + "]}]}}";
  return dz_test::ZipOf(
      {{"lens/lens.json", json}, {"lens/iris/iris_000.png", dz_test::RgbaPng(w, h, rgba)}});
}

// Per pixel, the summed change of R, G and B between two RGBA pictures.
std::vector<double> Change(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  std::vector<double> d(a.size() / 4);
  for (size_t i = 0; i < d.size(); ++i)
    for (int c = 0; c < 3; ++c)
      d[i] += std::abs(static_cast<int>(a[4 * i + c]) - static_cast<int>(b[4 * i + c]));
  return d;
}

// The first face of the frame and its points as a caller gets them from the
// packages, as an owned copy (face_count 0 when none is found).
du_zadero_human_action_t Faces(const std::vector<uint8_t>& rgba, int width, int height,
                               const std::vector<std::string>& packages, uint64_t bits) {
  std::vector<const char*> paths;
  for (const std::string& p : packages) paths.push_back(p.c_str());
  du_zadero_human_action_t faces{};
  du_zadero_handle_t tracker = nullptr;
  EXPECT_EQ(du_zadero_human_action_create_with_sub_models(
                paths.data(), static_cast<int>(paths.size()), 1u << 18, &tracker),
            0);
  if (tracker == nullptr) return faces;
  du_zadero_human_action_t found{};
  EXPECT_EQ(du_zadero_human_action_detect(tracker, rgba.data(), GX_PIX_FMT_RGBA8888, width,
                                          height, width * 4, 0, bits, &found),
            0);
  EXPECT_EQ(du_zadero_human_action_copy(&found, &faces), 0);
  du_zadero_human_action_destroy(tracker);
  return faces;
}

// The frame drawn by the effect handle with the faces.
std::vector<uint8_t> Render(du_zadero_effect_handle_t effect, du_zadero_human_action_t& faces,
                            const std::vector<uint8_t>& in, int width, int height,
                            int rotate = 0) {
  std::vector<uint8_t> out(in.size());
  gx_image_t src{const_cast<uint8_t*>(in.data()), GX_PIX_FMT_RGBA8888, width, height, width * 4,
                 0.0};
  gx_image_t dst{out.data(), GX_PIX_FMT_RGBA8888, width, height, width * 4, 0.0};
  gx_effect_render_in_param_t input{};
  input.p_human = &faces;
  input.p_image = &src;
  input.rotate = rotate;
  gx_effect_render_out_param_t output{};
  output.p_image = &dst;
  EXPECT_EQ(du_zadero_effect_render(effect, &input, &output), 0);
  return out;
}

// The converted packages and the photograph.
class OnThePhotograph : public dz_test::GLTest {
 protected:
  void SetUp() override {
    dz_test::GLTest::SetUp();
    const std::string error = Slurp(models_ + "/ERROR.txt");
    ASSERT_TRUE(error.empty()) << error;
    photo_ = face_motion::LoadPhoto();
    ASSERT_GT(photo_.width, 0);
  }
  const std::string models_ = DZ_REAL_MODELS_DIR;
  face_motion::Photo photo_;
};

class LipColourOnThePhotograph : public OnThePhotograph {};
class LipOcclusionOnThePhotograph : public OnThePhotograph {};
class LensesOnThePhotograph : public OnThePhotograph {};

TEST_F(LipColourOnThePhotograph, LeavesTheTeethAndDrawsASmoothEdge) {
  const std::string& models = models_;
  const face_motion::Photo& photo = photo_;

  // The photograph's face with the mouth's middle on the frame's centre.
  const int ox = kSide / 2 - kMouthX, oy = kSide / 2 - kMouthY;
  const face_motion::Frame a = face_motion::Render(
      photo, face_motion::Place(photo, kMouthX, kMouthY, kSide / 2, kSide / 2, 1.0, 0.0), kSide,
      kSide);
  const std::vector<uint8_t> a_rgba = face_motion::Convert(a, "rgba");

  // The face's points, as a caller gets them.
  du_zadero_human_action_t faces =
      Faces(a_rgba, kSide, kSide,
            {models + "/face_video.model", models + "/face_advanced_video.model"},
            DU_ZADERO_FACE_DETECT | DU_ZADERO_DETECT_EXTRA_FACE_POINTS);
  ASSERT_EQ(faces.face_count, 1);
  ASSERT_EQ(faces.p_face[0].extra_face_points_count, 134);

  const std::string lip = LipPackage();
  ASSERT_FALSE(lip.empty());
  du_zadero_effect_handle_t effect = nullptr;
  ASSERT_EQ(du_zadero_effect_create_handle(0, &effect), 0);
  gx_effect_buffer_t buffer{lip.data(), static_cast<int>(lip.size())};
  ASSERT_EQ(du_zadero_effect_set_beauty_from_buffer(effect, EFFECT_BEAUTY_MAKEUP_LIP, &buffer), 0);
  ASSERT_EQ(du_zadero_effect_set_beauty_strength(effect, EFFECT_BEAUTY_MAKEUP_LIP, 1.0f), 0);
  auto render = [&](const std::vector<uint8_t>& in) {
    return Render(effect, faces, in, kSide, kSide);
  };
  const std::vector<double> photo_change = Change(render(a_rgba), a_rgba);
  // On a flat grey frame the lip colour changes every pixel by as much as it
  // covers it: the change draws the colour's coverage alone.
  const std::vector<uint8_t> grey(a_rgba.size(), 160);
  const std::vector<double> coverage = Change(render(grey), grey);
  du_zadero_effect_destroy_handle(effect);
  du_zadero_human_action_delete(&faces);

  // Certain teeth (whitish) and certain lips (red) of the photograph's
  // mouth, on the frame's pixels.
  double teeth = 0, lips = 0;
  int teeth_n = 0, lips_n = 0;
  for (int y = kBoxTop; y <= kBoxBottom; ++y)
    for (int x = kBoxLeft; x <= kBoxRight; ++x) {
      const uint8_t* p = &photo.rgb[(static_cast<size_t>(y) * photo.width + x) * 3];
      const int red = p[0] - p[1], light = (p[0] + p[1] + p[2]) / 3;
      const double d = photo_change[static_cast<size_t>(y + oy) * kSide + x + ox];
      if (red < 22 && light > 170) {
        teeth += d;
        ++teeth_n;
      } else if (red > 50) {
        lips += d;
        ++lips_n;
      }
    }
  ASSERT_GT(teeth_n, 50);
  ASSERT_GT(lips_n, 150);
  teeth /= teeth_n;
  lips /= lips_n;
  std::printf("lip colour: mean change %.1f on %d lip pixels, %.1f on %d teeth pixels\n", lips,
              lips_n, teeth, teeth_n);
  EXPECT_GT(lips, 30.0);
  EXPECT_LT(teeth, 0.1 * lips);

  // The upper lip's top edge and the lower lip's bottom edge, column by
  // column between the mouth's corners: where the coverage first crosses
  // half the lips' full coverage, between pixel centres, coming from above
  // the mouth (from below it). An edge cut at whole pixels crosses only
  // half-way between two rows, so its line bends by a whole pixel wherever
  // it steps (two at twice the size); an edge covered by its share moves
  // with the lip's outline, which bends less. Columns where a lip is too
  // thin to reach half coverage (the upper lip near the corners) have no
  // edge there.
  double full = 0;
  for (int y = kBoxTop + oy; y <= kBoxBottom + oy; ++y)
    for (int x = kBoxLeft + ox; x <= kBoxRight + ox; ++x)
      full = std::max(full, coverage[static_cast<size_t>(y) * kSide + x]);
  const double half = full / 2;
  const int middle = kMouthY + oy;
  std::vector<double> top, bottom;  // NaN: no edge in that column
  for (int x = kMouthLeft + ox; x <= kMouthRight + ox; ++x) {
    auto at = [&](int y) { return coverage[static_cast<size_t>(y) * kSide + x]; };
    top.push_back(NAN);
    bottom.push_back(NAN);
    for (int y = kBoxTop + oy; y < middle; ++y)
      if (at(y) < half && at(y + 1) >= half) {
        top.back() = y + (half - at(y)) / (at(y + 1) - at(y));
        break;
      }
    for (int y = kBoxBottom + oy; y > middle; --y)
      if (at(y) < half && at(y - 1) >= half) {
        bottom.back() = y - (half - at(y)) / (at(y - 1) - at(y));
        break;
      }
  }
  for (const auto* edge : {&top, &bottom}) {
    const char* name = edge == &top ? "top" : "bottom";
    const auto& e = *edge;
    EXPECT_GE(std::count_if(e.begin(), e.end(), [](double v) { return !std::isnan(v); }),
              0.6 * e.size())
        << name;
    double bend = 0;
    for (size_t i = 1; i + 1 < e.size(); ++i)
      if (!std::isnan(e[i - 1] + e[i] + e[i + 1]))
        bend = std::max(bend, std::fabs(e[i + 1] - 2 * e[i] + e[i - 1]));
    std::printf("lip colour: %s edge bends by %.2f pixel at most\n", name, bend);
    EXPECT_LT(bend, 0.75) << name;
  }
}

// A lens picture drawn the same way round on both eyes lands the same way
// round on both irises, centred on the labelled pupils and kept inside the
// lids, with the eyeballs of either package that gives them.
TEST_F(LensesOnThePhotograph, LieTheWayTheyAreDrawn) {
  const std::string& models = models_;
  const face_motion::Photo& photo = photo_;
  const nlohmann::json labels = nlohmann::json::parse(
      Slurp(std::string(DZ_TEST_DATA_DIR) + "/astronaut_eye_mouth_labels.json"), nullptr, false);
  ASSERT_TRUE(labels.is_object());
  const int W = photo.width, H = photo.height;
  const std::vector<uint8_t> in =
      face_motion::Convert(face_motion::Render(photo, face_motion::Affine(), W, H), "rgba");
  const std::string lens = LensPackage();
  ASSERT_FALSE(lens.empty());

  // The layer draws on the dense mesh, so the faces carry the advanced
  // package's extra points; their eyeballs are the advanced package's own or
  // those of the iris package (as a caller running both gets them).
  const uint64_t eyeballs = DU_ZADERO_DETECT_EYEBALL_CENTER | DU_ZADERO_DETECT_EYEBALL_CONTOUR;
  du_zadero_human_action_t iris =
      Faces(in, W, H, {models + "/face_video.model", models + "/iris.model"},
            DU_ZADERO_FACE_DETECT | eyeballs);
  ASSERT_EQ(iris.face_count, 1);
  ASSERT_EQ(iris.p_face[0].eyeball_contour_points_count, 38);
  for (const bool iris_eyeballs : {false, true}) {
    const char* route = iris_eyeballs ? "iris package" : "advanced package";
    SCOPED_TRACE(route);
    du_zadero_human_action_t faces =
        Faces(in, W, H, {models + "/face_video.model", models + "/face_advanced_video.model"},
              DU_ZADERO_FACE_DETECT | DU_ZADERO_DETECT_EXTRA_FACE_POINTS | eyeballs);
    ASSERT_EQ(faces.face_count, 1);
    ASSERT_EQ(faces.p_face[0].eyeball_contour_points_count, 38);
    if (iris_eyeballs) {
      std::copy_n(iris.p_face[0].p_eyeball_contour, 38, faces.p_face[0].p_eyeball_contour);
      std::copy_n(iris.p_face[0].p_eyeball_center, 2, faces.p_face[0].p_eyeball_center);
    }
    du_zadero_effect_handle_t effect = nullptr;
    ASSERT_EQ(du_zadero_effect_create_handle(0, &effect), 0);
    gx_effect_buffer_t buffer{lens.data(), static_cast<int>(lens.size())};
    ASSERT_EQ(
        du_zadero_effect_set_beauty_from_buffer(effect, EFFECT_BEAUTY_MAKEUP_EYE_BALL, &buffer), 0);
    ASSERT_EQ(du_zadero_effect_set_beauty_strength(effect, EFFECT_BEAUTY_MAKEUP_EYE_BALL, 1.0f),
              0);
    const std::vector<uint8_t> out = Render(effect, faces, in, W, H);
    du_zadero_effect_destroy_handle(effect);
    du_zadero_human_action_delete(&faces);

    for (int eye = 0; eye < 2; ++eye) {
      const nlohmann::json& pupil = labels[eye == 0 ? "left_pupil" : "right_pupil"];
      const nlohmann::json& lids = labels[eye == 0 ? "left_lids" : "right_lids"];
      const double px = pupil[0].get<double>(), py = pupil[1].get<double>();
      const double r = labels[eye == 0 ? "left_iris_radius" : "right_iris_radius"].get<double>();
      // Red less blue gained beside the pupil on each side, in the rows the
      // lids leave open; the change's centre; the change past the lids.
      double side[2] = {0, 0}, sum = 0, sx = 0, sy = 0, inside = 0, outside = 0;
      int n[2] = {0, 0}, inside_n = 0, outside_n = 0;
      for (int y = static_cast<int>(py - 3 * r); y <= static_cast<int>(py + 3 * r); ++y)
        for (int x = static_cast<int>(px - 3 * r); x <= static_cast<int>(px + 3 * r); ++x) {
          const size_t i = (static_cast<size_t>(y) * W + x) * 4;
          const int red = out[i] - in[i], blue = out[i + 2] - in[i + 2];
          const double change = std::abs(red) + std::abs(out[i + 1] - in[i + 1]) + std::abs(blue);
          const double dx = x - px, dy = y - py;
          if (std::fabs(dy) <= 1.5 && std::fabs(dx) >= 1.0 && std::fabs(dx) <= 0.8 * r) {
            side[dx > 0] += red - blue;
            ++n[dx > 0];
          }
          sum += change;
          sx += change * x;
          sy += change * y;
          if (std::fabs(dx) <= r) {
            const bool open = y > lids[1].get<double>() + 1 && y < lids[2].get<double>() - 1;
            const bool shut = y < lids[1].get<double>() - 1.5 || y > lids[2].get<double>() + 1.5;
            if (open) inside += change, ++inside_n;
            if (shut) outside += change, ++outside_n;
          }
        }
      ASSERT_GT(sum, 0) << "eye " << eye;
      const double right = side[1] / n[1], left = side[0] / n[0];
      inside /= inside_n;
      outside /= outside_n;
      std::printf("%s, eye %d: red - blue %.0f right of the pupil, %.0f left; centre (%.2f, %.2f), "
                  "pupil (%.1f, %.1f); change %.1f between the lids, %.1f past them\n",
                  route, eye, right, left, sx / sum, sy / sum, px, py, inside, outside);
      EXPECT_GT(right, 100) << "eye " << eye;
      EXPECT_LT(left, -100) << "eye " << eye;
      EXPECT_NEAR(sx / sum, px, 1.0) << "eye " << eye;
      EXPECT_NEAR(sy / sum, py, 1.5) << "eye " << eye;
      EXPECT_LT(outside, 0.1 * inside) << "eye " << eye;
    }
  }
  du_zadero_human_action_delete(&iris);
}

// The upright occlusion of the table below: a blob over the left half of
// the mouth (the frame's middle), wider than tall, 0 by the edge of its box
// {80, 60, 176, 132}; smooth enough that a mask of half the density
// resamples it within a few levels.
constexpr float kOcclusionBox[4] = {80, 60, 176, 132};
uint8_t LeftOfTheMouth(float X, float Y) {
  const float dx = (X - 116.0f) / 9.0f, dy = (Y - 94.0f) / 7.0f;
  return static_cast<uint8_t>(std::lround(255.0f * std::exp(-0.5f * (dx * dx + dy * dy))));
}

// Lip colour under a face-occlusion mask the caller made (hair or a hand
// over the lips), on the photograph's mouth in a 256 x 192 frame turned by
// each rotation (the faces turned with it by the exported turn): the mask
// given each way of the test kit's (placed at half density with each own
// turn, whole-frame turned), colours the lips as the same mask given whole-frame
// and upright does, within 3 levels, and as the lips are coloured with no
// mask outside the mask's box.
TEST_F(LipOcclusionOnThePhotograph, PlacedAndTurnedMasksHideAsTheUprightWholeFrameMask) {
  constexpr int UW = kSide, UH = kSide * 3 / 4;  // the upright frame
  const face_motion::Frame a = face_motion::Render(
      photo_, face_motion::Place(photo_, kMouthX, kMouthY, UW / 2, UH / 2, 1.0, 0.0), UW, UH);
  const std::vector<uint8_t> upright = face_motion::Convert(a, "rgba");
  du_zadero_human_action_t found =
      Faces(upright, UW, UH, {models_ + "/face_video.model", models_ + "/face_advanced_video.model"},
            DU_ZADERO_FACE_DETECT | DU_ZADERO_DETECT_EXTRA_FACE_POINTS);
  ASSERT_EQ(found.face_count, 1);
  const std::string lip = LipPackage(true);
  ASSERT_FALSE(lip.empty());
  const float whole[4] = {0, 0, static_cast<float>(UW), static_cast<float>(UH)};
  for (int r = 0; r < 4; ++r) {
    // The frame as handed in: the upright one turned back, W x H.
    const int W = r % 2 ? UH : UW, H = r % 2 ? UW : UH;
    std::vector<uint8_t> in(upright.size());
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const dz_test::UprightPoint p = dz_test::UprightCentre(x, y, W, H, r);
        const size_t from = (static_cast<size_t>(p.y) * UW + static_cast<size_t>(p.x)) * 4;
        std::copy_n(&upright[from], 4, &in[(static_cast<size_t>(y) * W + x) * 4]);
      }
    du_zadero_human_action_t faces{};
    ASSERT_EQ(du_zadero_human_action_copy(&found, &faces), 0);
    du_zadero_human_action_rotate(UW, UH, (4 - r) % 4, 0, &faces);
    du_zadero_effect_handle_t effect = nullptr;
    ASSERT_EQ(du_zadero_effect_create_handle(0, &effect), 0);
    gx_effect_buffer_t buffer{lip.data(), static_cast<int>(lip.size())};
    ASSERT_EQ(du_zadero_effect_set_beauty_from_buffer(effect, EFFECT_BEAUTY_MAKEUP_LIP, &buffer),
              0);
    ASSERT_EQ(du_zadero_effect_set_beauty_strength(effect, EFFECT_BEAUTY_MAKEUP_LIP, 1.0f), 0);
    gx_segment_set_t set{};
    // The copy's own segment set goes back before the copy is deleted.
    gx_segment_set_t* const own = faces.p_segments;
    faces.p_segments = &set;
    auto render = [&](const dz_test::CallerMask* m) {
      gx_image_t image{};
      gx_segment_entry_t entry{};
      if (m) entry = m->Entry(image);
      set.p_face_occlusion = m ? &entry : nullptr;
      set.face_occlusion_count = m ? 1 : 0;
      return Render(effect, faces, in, W, H, r);
    };
    const std::vector<uint8_t> bare = render(nullptr);
    const dz_test::CallerMask wholeMask =
        dz_test::MakeCallerMask(UW, UH, whole, 1, 1, 0, LeftOfTheMouth);
    const std::vector<uint8_t> want = render(&wholeMask);
    ASSERT_GT(dz_test::BytesApart(bare, in, 8), 300) << "rotation " << r << ": the lips must show";
    ASSERT_GT(dz_test::BytesApart(want, bare, 8), 100) << "rotation " << r << ": the mask must hide";
    for (int way = 0; way < dz_test::kCallerMaskWays; ++way) {
      std::string what;
      const dz_test::CallerMask mask =
          dz_test::CallerMaskWay(way, r, UW, UH, kOcclusionBox, LeftOfTheMouth, &what);
      SCOPED_TRACE(what);
      const std::vector<uint8_t> out = render(&mask);
      if (const char* dir = std::getenv("DZ_MASK_REAL_PNG")) {
        const std::string name = std::string(dir) + "/lips_r" + std::to_string(r) + "_way" +
                                 std::to_string(way) + ".png";
        std::ofstream(name, std::ios::binary) << dz_test::RgbaPng(W, H, out);
        std::ofstream(std::string(dir) + "/lips_r" + std::to_string(r) + "_whole.png",
                      std::ios::binary)
            << dz_test::RgbaPng(W, H, want);
      }
      int worst[2] = {0, 0};
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          const int side =
              dz_test::BoxSide(dz_test::UprightCentre(x, y, W, H, r), kOcclusionBox, 1);
          if (side < 0) continue;
          const size_t at = (static_cast<size_t>(y) * W + x) * 4;
          const std::vector<uint8_t>& against = side ? want : bare;
          for (int k = 0; k < 4; ++k)
            worst[side] = std::max(worst[side], std::abs(out[at + k] - against[at + k]));
        }
      EXPECT_LE(worst[1], 3) << "inside the box, against the whole-frame mask";
      EXPECT_EQ(worst[0], 0) << "outside the box, against no mask";
    }
    faces.p_segments = own;
    du_zadero_human_action_delete(&faces);
    du_zadero_effect_destroy_handle(effect);
  }
  du_zadero_human_action_delete(&found);
}

}  // namespace
