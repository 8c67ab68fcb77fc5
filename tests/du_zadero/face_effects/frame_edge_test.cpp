// Every effect that moves the picture, with a face at the frame's edge, drawn
// through the effect handle as an application calls it: no pixel of the
// frame's border turns black or takes content from off the border (border
// pixels may only slide along their edge), the edge does not smear into the
// frame, and pixels far from every face stay exactly as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "du_zadero_effect.h"
#include "effect_package_kit.h"
#include "face_effects_kit.h"
#include "gl_test_fixture.h"

namespace {

using Json = nlohmann::json;
using Pixels = std::vector<uint8_t>;
constexpr int kW = 192, kH = 176;

// Smooth waves, red across x, green across y, blue along the diagonal, all
// at 40 or more: a pixel moved across an edge shows in its green (rows) or
// red (columns), and nothing of the picture is near black.
Pixels WaveFrame() {
  Pixels f(static_cast<size_t>(kW) * kH * 4, 255);
  auto wave = [](double t, double period) {
    return static_cast<uint8_t>(std::lround(40 + 85 * (1 + std::sin(2 * M_PI * t / period))));
  };
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      uint8_t* p = &f[(static_cast<size_t>(y) * kW + x) * 4];
      p[0] = wave(x, 23), p[1] = wave(y, 19), p[2] = wave(x + y, 29);
    }
  return f;
}

const uint8_t* At(const Pixels& f, int x, int y) { return &f[(static_cast<size_t>(y) * kW + x) * 4]; }

// Largest channel difference between out at border pixel (x, y) and the
// input along the same edge, at the best shift of up to 24 pixels (quarter
// steps, linear between pixels).
int AlongEdgeError(const Pixels& in, const Pixels& out, int x, int y, bool horizontal) {
  int best = 1 << 20;
  for (int q = -96; q <= 96; ++q) {
    const double s = (horizontal ? x : y) + q / 4.0;
    const int n = horizontal ? kW : kH;
    if (s < 0 || s > n - 1) continue;
    const int a = static_cast<int>(std::floor(s)), b = std::min(a + 1, n - 1);
    const double t = s - a;
    int worst = 0;
    for (int c = 0; c < 3; ++c) {
      const double va = horizontal ? At(in, a, y)[c] : At(in, x, a)[c];
      const double vb = horizontal ? At(in, b, y)[c] : At(in, x, b)[c];
      worst = std::max(worst, static_cast<int>(std::lround(std::fabs(At(out, x, y)[c] - (va + t * (vb - va))))));
    }
    best = std::min(best, worst);
  }
  return best;
}

// Pixels within six of an edge that repeat their neighbour towards the edge
// where the picture is not flat: the smear of a tap beyond the frame, which
// a clamped texture answers with its edge pixel.
int Smeared(const Pixels& in, const Pixels& out) {
  auto same = [](const uint8_t* a, const uint8_t* b, int tolerance) {
    for (int c = 0; c < 3; ++c)
      if (std::abs(a[c] - b[c]) > tolerance) return false;
    return true;
  };
  int smeared = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const struct {
        int depth, dx, dy;
      } edges[4] = {{y, 0, -1}, {kH - 1 - y, 0, 1}, {x, -1, 0}, {kW - 1 - x, 1, 0}};
      for (const auto& e : edges) {
        if (e.depth < 1 || e.depth > 6) continue;
        const int nx = x + e.dx, ny = y + e.dy;
        if (same(At(out, x, y), At(out, nx, ny), 1) && !same(At(in, x, y), At(in, nx, ny), 8)) ++smeared;
      }
    }
  return smeared;
}

struct Faces {
  std::vector<std::vector<gx_pointf_t>> extras;
  std::vector<du_zadero_face_t> faces;
  Faces(std::initializer_list<gx_pointf_t> noses, float width) : extras(noses.size()) {
    int id = 1;
    for (const gx_pointf_t& nose : noses) {
      faces.push_back(face_effects_kit::PlacedFace(nose.x, nose.y, width, id, &extras[id - 1]));
      ++id;
    }
  }
  // Far from every face: beyond its key points' box grown by one and a half
  // of the box's larger side (the whole head, hair included, lies inside).
  bool far(int x, int y) const {
    for (const du_zadero_face_t& f : faces) {
      const gx_rect_t& r = f.face106.rect;
      const int grow = 3 * std::max(r.right - r.left, r.bottom - r.top) / 2;
      if (x >= r.left - grow && x <= r.right + grow && y >= r.top - grow && y <= r.bottom + grow) return false;
    }
    return true;
  }
};

// What a case does to the frame: an effect package (members) or one beauty
// strength of the effect handle.
struct Effect {
  const char* name;
  dz_test::Members package;
  int beautyType = 0;
  float strength = 0.0f;
};

std::vector<Effect> Effects() {
  std::vector<float> s;
  EXPECT_TRUE(dovoradad::getFaceKeypoints(s));
  s.resize(2 * 118, 0.0f);
  auto st = [&](int i, int axis) { return s[2 * i + axis]; };
  const Json appear = {{"1", {{"triggers", "H.face.appear"}, {"targetPart", "s"}, {"targetState", "playing"}}}};
  // The chin lower, the cheeks in, the nose kept: the demo's stretch.
  const Json stretch = {{"version", "3.0"},
                        {"transitions", appear},
                        {"faceStretchParts",
                         {{"s", {{"ctrlPointIndexTable", {16, 6, 26, 46}},
                                 {"ctrlPointCoordTable", {st(16, 0), st(16, 1) + 50, st(6, 0) + 25, st(6, 1),
                                                          st(26, 0) - 25, st(26, 1), st(46, 0), st(46, 1)}}}}}}};
  // A bulge over the whole face (its circle crosses the edge), and a shift
  // of it towards the forehead.
  Json table = Json::array();
  for (int i = 0; i < 32; ++i) table.push_back(i / 32.0 * (1.0 - 0.3 * (1.0 - (i / 32.0) * (i / 32.0))));
  const Json bulge = {{"deformations",
                       {{{"originRef", {{"indices", {46, 46}}}}, {"scaleRef", {{"length", 100}}},
                         {"deformSize", {400, 400}}, {"radialTable", table}}}}};
  const Json shift = {{"deformations",
                       {{{"originRef", {{"indices", {43, 46}}}}, {"scaleRef", {{"length", 100}}},
                         {"deformSize", {400, 400}}, {"transfer", true}, {"centerOffset", {0.0, -0.4}}}}}};
  const std::string deformation = R"({"version":"2.0","deformationFileName":"d.json"})";
  std::vector<Effect> effects = {
      {"face stretch", {{"fx/fx.json", stretch.dump()}}},
      {"deformation bulge", {{"fx/fx.json", deformation}, {"fx/d.json", bulge.dump()}}},
      {"deformation shift", {{"fx/fx.json", deformation}, {"fx/d.json", shift.dump()}}},
      {"face exchange", {{"fx/fx.json", R"({"version":"2.0","faceExchange":{}})"}}},
  };
  const struct {
    const char* name;
    int type;
  } beauty[] = {{"shrink face", EFFECT_BEAUTY_RESHAPE_SHRINK_FACE},
                {"enlarge eyes", EFFECT_BEAUTY_RESHAPE_ENLARGE_EYE},
                {"round eyes", EFFECT_BEAUTY_RESHAPE_ROUND_EYE},
                {"narrow face", EFFECT_BEAUTY_RESHAPE_NARROW_FACE},
                {"thinner head", EFFECT_BEAUTY_PLASTIC_THINNER_HEAD},
                {"chin length", EFFECT_BEAUTY_PLASTIC_CHIN_LENGTH},
                {"hairline height", EFFECT_BEAUTY_PLASTIC_HAIRLINE_HEIGHT},
                {"shrink long face", EFFECT_BEAUTY_PLASTIC_SHRINK_LONG_FACE},
                {"shrink whole head", EFFECT_BEAUTY_PLASTIC_SHRINK_WHOLE_HEAD}};
  for (const auto& b : beauty) effects.push_back({b.name, {}, b.type, 1.0f});
  return effects;
}

// An effect handle with the effect loaded, or null.
du_zadero_effect_handle_t HandleWith(const Effect& effect) {
  du_zadero_effect_handle_t handle = nullptr;
  if (du_zadero_effect_create_handle(GX_EFFECT_CONFIG_IMAGE_MODE, &handle) != 0) return nullptr;
  int rc = 0;
  if (!effect.package.empty()) {
    const std::string zip = dz_test::ZipOf(effect.package);
    const gx_effect_buffer_t buffer{zip.data(), static_cast<int>(zip.size())};
    int id = -1;
    rc = du_zadero_effect_add_package_from_buffer(handle, &buffer, &id);
  } else {
    rc = du_zadero_effect_set_beauty_strength(handle, effect.beautyType, effect.strength);
  }
  if (rc == 0) return handle;
  du_zadero_effect_destroy_handle(handle);
  return nullptr;
}

// One frame with the faces, as an application renders it.
bool Render(du_zadero_effect_handle_t handle, Faces& faces, const Pixels& in, Pixels& out) {
  du_zadero_human_action_t detection =
      face_effects_kit::FacesOf(faces.faces.data(), static_cast<int>(faces.faces.size()));
  out.assign(in.size(), 0);
  gx_image_t source{const_cast<uint8_t*>(in.data()), GX_PIX_FMT_RGBA8888, kW, kH, kW * 4, 0.0};
  gx_image_t target{out.data(), GX_PIX_FMT_RGBA8888, kW, kH, kW * 4, 0.0};
  gx_effect_render_in_param_t input{};
  input.p_human = &detection;
  input.p_image = &source;
  gx_effect_render_out_param_t output{};
  output.p_image = &target;
  return du_zadero_effect_render(handle, &input, &output) == 0;
}

class FrameEdgeTest : public dz_test::GLTest {};

TEST_F(FrameEdgeTest, WarpsKeepTheBorderAndLeaveFarPixels) {
  const Pixels in = WaveFrame();
  // A face against the top edge, one against the right edge, one in the
  // bottom-left corner; face exchange pairs the top one with a face lower
  // down (the two swap).
  const struct {
    const char* where;
    std::initializer_list<gx_pointf_t> noses;
  } scenes[] = {{"top", {{70.0f, 34.0f}}},
                {"right", {{172.0f, 96.0f}}},
                {"bottom left", {{24.0f, 138.0f}}},
                {"top and middle", {{60.0f, 32.0f}, {140.0f, 120.0f}}}};
  for (const Effect& effect : Effects()) {
    // One handle draws every scene, as frames of a moving face.
    du_zadero_effect_handle_t handle = HandleWith(effect);
    ASSERT_NE(handle, nullptr) << effect.name;
    int mostChanged = 0;
    for (const auto& scene : scenes) {
      const bool pair = scene.noses.size() == 2;
      if (pair != (std::string(effect.name) == "face exchange")) continue;
      SCOPED_TRACE(std::string(effect.name) + ", face at the " + scene.where);
      Faces faces(scene.noses, 56.0f);
      Pixels out;
      EXPECT_TRUE(Render(handle, faces, in, out));
      int changed = 0, black = 0, across = 0, farMoved = 0, worstAcross = 0, worstFar = 0;
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
          int diff = 0;
          for (int c = 0; c < 3; ++c) diff = std::max(diff, std::abs(At(out, x, y)[c] - At(in, x, y)[c]));
          changed += diff > 2;
          if (faces.far(x, y) && diff > 1) ++farMoved, worstFar = std::max(worstFar, diff);
          const bool row = y == 0 || y == kH - 1, column = x == 0 || x == kW - 1;
          if (!row && !column) continue;
          const uint8_t* p = At(out, x, y);
          black += std::max({p[0], p[1], p[2]}) < 30;
          int error = 0;
          if (row) error = AlongEdgeError(in, out, x, y, true);
          if (column) error = std::max(error, AlongEdgeError(in, out, x, y, false));
          if (error > 10) ++across, worstAcross = std::max(worstAcross, error);
        }
      mostChanged = std::max(mostChanged, changed);
      EXPECT_EQ(black, 0) << "border pixels turned black";
      // (One or two pixels may repeat their neighbour by chance.)
      EXPECT_LE(Smeared(in, out), 3) << "the frame's edge smeared into it";
      EXPECT_EQ(across, 0) << "border pixels took content from off the border, worst " << worstAcross;
      EXPECT_EQ(farMoved, 0) << "far pixels changed, worst by " << worstFar;
    }
    du_zadero_effect_destroy_handle(handle);
    // A chin at the bottom edge may barely move; somewhere each effect acts.
    EXPECT_GT(mostChanged, 300) << effect.name << " did nothing";
  }
}

}  // namespace
