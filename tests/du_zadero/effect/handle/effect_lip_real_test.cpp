// Lip colour through the exported effect calls on the photograph's open
// smile, with the face points a caller of the human-action calls gets from
// the packages the build converts: the teeth keep their colour while the
// lips take it, and the colour's edge is not cut at whole pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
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
std::string LipPackage() {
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
      "\"useOpenMouth\":true,\"strength\":1.0,\"position\":[" +
      std::to_string(x0) + "," + std::to_string(y0) + "]}]}}";
  return dz_test::ZipOf(
      {{"lips/lips.json", json}, {"lips/lip/lip_000.png", dz_test::RgbaPng(w, h, rgba)}});
}

// Per pixel, the summed change of R, G and B between two RGBA pictures.
std::vector<double> Change(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  std::vector<double> d(a.size() / 4);
  for (size_t i = 0; i < d.size(); ++i)
    for (int c = 0; c < 3; ++c)
      d[i] += std::abs(static_cast<int>(a[4 * i + c]) - static_cast<int>(b[4 * i + c]));
  return d;
}

class LipColourOnThePhotograph : public dz_test::GLTest {};

TEST_F(LipColourOnThePhotograph, LeavesTheTeethAndDrawsASmoothEdge) {
  const std::string models = DZ_REAL_MODELS_DIR;
  const std::string error = Slurp(models + "/ERROR.txt");
  ASSERT_TRUE(error.empty()) << error;
  const face_motion::Photo photo = face_motion::LoadPhoto();
  ASSERT_GT(photo.width, 0);

  // The photograph's face with the mouth's middle on the frame's centre.
  const int ox = kSide / 2 - kMouthX, oy = kSide / 2 - kMouthY;
  const face_motion::Frame a = face_motion::Render(
      photo, face_motion::Place(photo, kMouthX, kMouthY, kSide / 2, kSide / 2, 1.0, 0.0), kSide,
      kSide);
  const std::vector<uint8_t> a_rgba = face_motion::Convert(a, "rgba");

  // The face's points, as a caller gets them.
  const std::string face = models + "/face_video.model",
                    advanced = models + "/face_advanced_video.model";
  const char* packages[] = {face.c_str(), advanced.c_str()};
  du_zadero_handle_t tracker = nullptr;
  ASSERT_EQ(du_zadero_human_action_create_with_sub_models(packages, 2, 1u << 18, &tracker), 0);
  du_zadero_human_action_t found{}, faces{};
  ASSERT_EQ(du_zadero_human_action_detect(
                tracker, a_rgba.data(), GX_PIX_FMT_RGBA8888, kSide, kSide, kSide * 4, 0,
                DU_ZADERO_FACE_DETECT | DU_ZADERO_DETECT_EXTRA_FACE_POINTS, &found),
            0);
  ASSERT_EQ(found.face_count, 1);
  ASSERT_EQ(found.p_face[0].extra_face_points_count, 134);
  ASSERT_EQ(du_zadero_human_action_copy(&found, &faces), 0);
  du_zadero_human_action_destroy(tracker);

  const std::string lip = LipPackage();
  ASSERT_FALSE(lip.empty());
  du_zadero_effect_handle_t effect = nullptr;
  ASSERT_EQ(du_zadero_effect_create_handle(0, &effect), 0);
  gx_effect_buffer_t buffer{lip.data(), static_cast<int>(lip.size())};
  ASSERT_EQ(du_zadero_effect_set_beauty_from_buffer(effect, EFFECT_BEAUTY_MAKEUP_LIP, &buffer), 0);
  ASSERT_EQ(du_zadero_effect_set_beauty_strength(effect, EFFECT_BEAUTY_MAKEUP_LIP, 1.0f), 0);
  auto render = [&](const std::vector<uint8_t>& in) {
    std::vector<uint8_t> out(in.size());
    gx_image_t src{
        const_cast<uint8_t*>(in.data()), GX_PIX_FMT_RGBA8888, kSide, kSide, kSide * 4, 0.0};
    gx_image_t dst{out.data(), GX_PIX_FMT_RGBA8888, kSide, kSide, kSide * 4, 0.0};
    gx_effect_render_in_param_t input{};
    input.p_human = &faces;
    input.p_image = &src;
    gx_effect_render_out_param_t output{};
    output.p_image = &dst;
    EXPECT_EQ(du_zadero_effect_render(effect, &input, &output), 0);
    return out;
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

}  // namespace
