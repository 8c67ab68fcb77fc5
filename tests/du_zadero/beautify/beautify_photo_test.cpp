// Each beautify stage alone on the photograph's face, through the exported
// family: no stage lifts the finest detail (the alternating-pixel patterns)
// beyond its stated gain, whitening lightens the skin without turning it
// redder or yellower, reddening turns it redder, and smoothing flattens the
// skin's fine texture while the edges of the eyes and lips stay. Slimming
// through the effect handle moves the outline and keeps the skin's texture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "du_zadero_beautify.h"
#include "du_zadero_effect.h"
#include "face_geometry/standard_face.h"
#include "gl_test_fixture.h"
#include "utils/package/memory_buffer.h"

namespace {

// A 256 x 256 crop of the photograph around the face; regions are in
// photograph pixels (x0, y0, x1, y1).
constexpr int kLeft = 96, kTop = 8, kSide = 256;
struct Region {
  int x0, y0, x1, y1;
};
constexpr Region kFace{185, 85, 265, 175}, kEyes{188, 86, 262, 108}, kMouth{200, 135, 248, 155};
constexpr Region kSkin[3] = {{192, 110, 207, 125}, {242, 110, 258, 125}, {212, 158, 234, 168}};

using Pixels = std::vector<uint8_t>;

struct Photo {
  Pixels rgba;
  // The standard face laid on the photograph by its hand-labelled points.
  du_zadero_face_t face{};
  std::vector<gx_pointf_t> extra = std::vector<gx_pointf_t>(134);
};

bool Label(const std::string& json, const char* key, double out[2]) {
  const size_t at = json.find(key);
  return at != std::string::npos &&
         std::sscanf(json.c_str() + json.find('[', at), "[%lf , %lf]", &out[0], &out[1]) == 2;
}

// Least-squares affine map from standard-face points to labelled points:
// out = (a0 x + a1 y + a2, a3 x + a4 y + a5).
bool FitAffine(const double (*from)[2], const double (*to)[2], int n, double a[6]) {
  double m[3][3] = {}, r[2][3] = {};
  for (int i = 0; i < n; ++i) {
    const double v[3] = {from[i][0], from[i][1], 1.0};
    for (int j = 0; j < 3; ++j) {
      for (int k = 0; k < 3; ++k) m[j][k] += v[j] * v[k];
      r[0][j] += v[j] * to[i][0];
      r[1][j] += v[j] * to[i][1];
    }
  }
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  if (std::fabs(det) < 1e-9) return false;
  for (int row = 0; row < 2; ++row)
    for (int j = 0; j < 3; ++j) {  // Cramer's rule, column j replaced by r
      double c[3][3];
      for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) c[y][x] = x == j ? r[row][y] : m[y][x];
      a[3 * row + j] = (c[0][0] * (c[1][1] * c[2][2] - c[1][2] * c[2][1]) -
                        c[0][1] * (c[1][0] * c[2][2] - c[1][2] * c[2][0]) +
                        c[0][2] * (c[1][0] * c[2][1] - c[1][1] * c[2][0])) / det;
    }
  return true;
}

bool LoadPhoto(Photo& photo) {
  std::ifstream file(std::string(DZ_TEST_DATA_DIR) + "/astronaut.png", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), {});
  auto buffer = std::make_shared<dovoradad::ar::GXMemoryBuffer>(bytes.size());
  if (bytes.empty() || !buffer->data) return false;
  std::copy(bytes.begin(), bytes.end(), buffer->data);
  dovoradad::ar::GXImagePtr image;
  if (!dovoradad::ar::DecodePackageImage(buffer, image) || image->width < kLeft + kSide ||
      image->height < kTop + kSide)
    return false;
  photo.rgba.resize(static_cast<size_t>(kSide) * kSide * 4);
  for (int y = 0; y < kSide; ++y)
    std::copy_n(image->data + (static_cast<size_t>(y + kTop) * image->width + kLeft) * 4, kSide * 4,
                &photo.rgba[static_cast<size_t>(y) * kSide * 4]);

  std::ifstream labels(std::string(DZ_TEST_DATA_DIR) + "/astronaut_face_labels.json");
  const std::string json((std::istreambuf_iterator<char>(labels)), {});
  // Pupils, mouth corners, nose tip and chin: standard points 74, 77, 84,
  // 90, 46 and 16.
  const char* keys[6] = {"\"left_pupil\"", "\"right_pupil\"", "\"mouth_left_corner\"",
                         "\"mouth_right_corner\"", "\"nose_tip\"", "\"chin\""};
  const int standard[6] = {74, 77, 84, 90, 46, 16};
  // The standard face with its mouth open (the photograph smiles).
  std::vector<float> closed, p, mesh;
  std::vector<uint16_t> t1, t2, t3, t4;
  if (!dovoradad::getFaceKeypoints(closed, p, t1, t2, t3, mesh, t4) || p.size() < 480) return false;
  double from[6][2], to[6][2], m[6];
  for (int i = 0; i < 6; ++i) {
    if (!Label(json, keys[i], to[i])) return false;
    from[i][0] = p[2 * standard[i]];
    from[i][1] = p[2 * standard[i] + 1];
  }
  if (!FitAffine(from, to, 6, m)) return false;
  auto place = [&](int k) {
    const double x = p[2 * k], y = p[2 * k + 1];
    return gx_pointf_t{static_cast<float>(m[0] * x + m[1] * y + m[2] - kLeft),
                       static_cast<float>(m[3] * x + m[4] * y + m[5] - kTop)};
  };
  du_zadero_106_t& f = photo.face.face106;
  for (int k = 0; k < 106; ++k) f.points_array[k] = place(k);
  for (int k = 0; k < 134; ++k) photo.extra[k] = place(106 + k);
  f.rect = {kFace.x0 - kLeft, kFace.y0 - kTop, kFace.x1 - kLeft, kFace.y1 - kTop};
  f.ID = 1;
  f.score = 1.0f;
  f.eye_dist = std::hypot(to[1][0] - to[0][0], to[1][1] - to[0][1]);
  photo.face.p_extra_face_points = photo.extra.data();
  photo.face.extra_face_points_count = 134;
  return true;
}

const uint8_t* At(const Pixels& image, int x, int y) {
  return &image[(static_cast<size_t>(y - kTop) * kSide + (x - kLeft)) * 4];
}

double Luma(const Pixels& image, int x, int y) {
  const uint8_t* q = At(image, x, y);
  return 0.299 * q[0] + 0.587 * q[1] + 0.114 * q[2];
}

// Energy of the alternating-pixel patterns (along x, along y and both):
// the image demodulated by (-1)^x, (-1)^y and (-1)^(x+y) and averaged over
// 8 x 8 windows, squared, summed over R, G, B and the three patterns.
double Alternation(const Pixels& image, const Region& r) {
  double energy = 0.0;
  int windows = 0;
  for (int y = r.y0; y + 8 <= r.y1; y += 2)
    for (int x = r.x0; x + 8 <= r.x1; x += 2, ++windows)
      for (int c = 0; c < 3; ++c) {
        double sum[3] = {0, 0, 0};
        for (int j = 0; j < 8; ++j)
          for (int i = 0; i < 8; ++i) {
            const double q = At(image, x + i, y + j)[c];
            sum[0] += i % 2 ? -q : q;
            sum[1] += j % 2 ? -q : q;
            sum[2] += (i + j) % 2 ? -q : q;
          }
        for (double s : sum) energy += (s / 64) * (s / 64);
      }
  return energy / windows;
}

// Mean squared difference of the luma from its 5 x 5 mean.
double FineTexture(const Pixels& image, const Region& r) {
  double sum = 0.0;
  for (int y = r.y0; y < r.y1; ++y)
    for (int x = r.x0; x < r.x1; ++x) {
      double mean = 0.0;
      for (int j = -2; j <= 2; ++j)
        for (int i = -2; i <= 2; ++i) mean += Luma(image, x + i, y + j) / 25;
      sum += (Luma(image, x, y) - mean) * (Luma(image, x, y) - mean);
    }
  return sum / ((r.x1 - r.x0) * (r.y1 - r.y0));
}

double Gradient(const Pixels& image, int x, int y) {
  const double gx = Luma(image, x + 1, y) - Luma(image, x - 1, y);
  const double gy = Luma(image, x, y + 1) - Luma(image, x, y - 1);
  return gx * gx + gy * gy;
}

// What is left of the gradient energy where the input's gradients are
// strongest (its top 15 % in the region): the edges.
double EdgesKept(const Pixels& out, const Pixels& in, const Region& r) {
  std::vector<std::pair<double, double>> g;
  for (int y = r.y0; y < r.y1; ++y)
    for (int x = r.x0; x < r.x1; ++x) g.push_back({Gradient(in, x, y), Gradient(out, x, y)});
  std::sort(g.begin(), g.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  double before = 0.0, after = 0.0;
  for (size_t i = 0; i < g.size() * 15 / 100; ++i) before += g[i].first, after += g[i].second;
  return after / before;
}

// Mean squared Laplacian (4 neighbours) of the luma: the finest detail.
double Laplacian(const Pixels& image, const Region& r) {
  double sum = 0.0;
  for (int y = r.y0; y < r.y1; ++y)
    for (int x = r.x0; x < r.x1; ++x) {
      const double l = Luma(image, x - 1, y) + Luma(image, x + 1, y) + Luma(image, x, y - 1) +
                       Luma(image, x, y + 1) - 4 * Luma(image, x, y);
      sum += l * l;
    }
  return sum / ((r.x1 - r.x0) * (r.y1 - r.y0));
}

// Bilinear luma at a photograph position (pixel centres at + 0.5).
double LumaAt(const Pixels& image, double x, double y) {
  const double fx = x - 0.5, fy = y - 0.5;
  const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
  const double ax = fx - x0, ay = fy - y0;
  return (1 - ay) * ((1 - ax) * Luma(image, x0, y0) + ax * Luma(image, x0 + 1, y0)) +
         ay * ((1 - ax) * Luma(image, x0, y0 + 1) + ax * Luma(image, x0 + 1, y0 + 1));
}

// Mean squared luma difference of 11 x 11 patches: `out` around a, `in`
// around b (photograph positions).
double PatchError(const Pixels& out, gx_pointf_t a, const Pixels& in, gx_pointf_t b) {
  double sum = 0.0;
  for (int j = -5; j <= 5; ++j)
    for (int i = -5; i <= 5; ++i) {
      const double d = LumaAt(out, a.x + i, a.y + j) - LumaAt(in, b.x + i, b.y + j);
      sum += d * d;
    }
  return sum / 121;
}

// Mean CIELAB lightness, a* and b* over regions.
struct Lab {
  double L = 0, a = 0, b = 0;
  double hue() const { return std::atan2(b, a) * 180.0 / M_PI; }
  double chroma() const { return std::hypot(a, b); }
};
Lab MeanLab(const Pixels& image, const Region* regions, int count) {
  auto linear = [](double v) {
    v /= 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  auto f = [](double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0; };
  Lab mean;
  int n = 0;
  for (int k = 0; k < count; ++k)
    for (int y = regions[k].y0; y < regions[k].y1; ++y)
      for (int x = regions[k].x0; x < regions[k].x1; ++x, ++n) {
        const uint8_t* q = At(image, x, y);
        const double r = linear(q[0]), g = linear(q[1]), b = linear(q[2]);
        const double X = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
        const double Y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
        const double Z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
        mean.L += 116 * f(Y) - 16;
        mean.a += 500 * (f(X) - f(Y));
        mean.b += 200 * (f(Y) - f(Z));
      }
  mean.L /= n, mean.a /= n, mean.b /= n;
  return mean;
}

using Settings = std::vector<std::pair<int, float>>;

class BeautifyPhotoTest : public dz_test::GLTest {
 protected:
  static void SetUpTestSuite() { loaded_ = LoadPhoto(photo_); }
  void SetUp() override {
    GLTest::SetUp();
    ASSERT_TRUE(loaded_) << "the photograph, its labels or the standard face cannot be read";
  }
  // One handle with its own defaults (smoothing, redden, contrast,
  // saturation) turned off and only `settings` applied.
  Pixels Run(const Settings& settings) {
    du_zadero_beautify_handle_t handle = nullptr;
    EXPECT_EQ(du_zadero_beautify_create(&handle), 0);
    for (int type : {GX_BEAUTIFY_REDDEN_STRENGTH, GX_BEAUTIFY_SMOOTH_STRENGTH,
                     GX_BEAUTIFY_CONTRAST_STRENGTH, GX_BEAUTIFY_SATURATION_STRENGTH})
      du_zadero_beautify_setparam(handle, type, 0.0f);
    for (const auto& s : settings)
      EXPECT_EQ(du_zadero_beautify_setparam(handle, s.first, s.second), 0);
    du_zadero_human_action_t detection{};
    detection.p_face = &photo_.face;
    detection.face_count = 1;
    Pixels out(photo_.rgba.size());
    EXPECT_EQ(du_zadero_beautify_process_buffer(handle, photo_.rgba.data(), 6, kSide, kSide,
                                                kSide * 4, 0, &detection,
                                                out.data(), 6, nullptr),
              0);
    du_zadero_beautify_destroy(handle);
    return out;
  }
  // One frame through an effect handle with one beauty strength, as an
  // application calls it; `moved` receives the output face.
  Pixels RunEffect(int type, float strength, du_zadero_106_t* moved) {
    du_zadero_effect_handle_t effect = nullptr;
    EXPECT_EQ(du_zadero_effect_create_handle(0, &effect), 0);
    EXPECT_EQ(du_zadero_effect_set_beauty_strength(effect, type, strength), 0);
    du_zadero_face_t face = photo_.face;
    du_zadero_human_action_t detection{};
    detection.p_face = &face;
    detection.face_count = 1;
    Pixels out(photo_.rgba.size());
    gx_image_t source{photo_.rgba.data(), GX_PIX_FMT_RGBA8888, kSide, kSide, kSide * 4, 0.0};
    gx_image_t target{out.data(), GX_PIX_FMT_RGBA8888, kSide, kSide, kSide * 4, 0.0};
    gx_effect_render_in_param_t in{};
    in.p_human = &detection;
    in.p_image = &source;
    in.rotate = GX_CLOCKWISE_ROTATE_0;
    du_zadero_human_action_t result{};
    gx_effect_render_out_param_t output{};
    output.p_image = &target;
    output.p_human = &result;
    EXPECT_EQ(du_zadero_effect_render(effect, &in, &output), 0);
    EXPECT_EQ(result.face_count, 1);
    if (result.face_count == 1 && result.p_face) *moved = result.p_face[0].face106;
    du_zadero_human_action_delete(&result);
    du_zadero_effect_destroy_handle(effect);
    return out;
  }
  static Photo photo_;
  static bool loaded_;
};
Photo BeautifyPhotoTest::photo_;
bool BeautifyPhotoTest::loaded_ = false;

TEST_F(BeautifyPhotoTest, NoStageLiftsTheFinestDetailBeyondItsGain) {
  // Gains are of energy. Sharpening passes the alternating patterns
  // themselves unchanged; the band it measures (within a quarter of the
  // highest frequency) gains at most (1 + s / 2)^2 per run, run at 0.45 and
  // then at s. The colour maps scale every detail by their steepest slope:
  // saturation 1 + stored 0.1, contrast 1 + 0.05 (2.07 - 1) for the
  // logistic table's slope of 2.07, clarity 1 + 0.5 * 0.3. The reshape
  // warps compress parts of the face, which moves detail up in frequency;
  // their resampling only smooths.
  struct Stage {
    const char* name;
    Settings settings;
    double gain;
  };
  const Stage stages[] = {
      {"sharpen", {{GX_BEAUTIFY_SHARPEN_STRENGTH, 0.5f}}, std::pow(1.225 * 1.25, 2)},
      {"whiten", {{GX_BEAUTIFY_WHITEN3_STRENGTH, 1.0f}}, 1.0},
      {"redden", {{GX_BEAUTIFY_REDDEN_STRENGTH, 1.0f}}, 1.0},
      {"smooth mode 0", {{GX_BEAUTIFY_SMOOTH_MODE, 0}, {GX_BEAUTIFY_SMOOTH_STRENGTH, 0.9f}}, 1.0},
      {"smooth mode 1", {{GX_BEAUTIFY_SMOOTH_MODE, 1}, {GX_BEAUTIFY_SMOOTH_STRENGTH, 0.9f}}, 1.0},
      {"smooth mode 2", {{GX_BEAUTIFY_SMOOTH_MODE, 2}, {GX_BEAUTIFY_SMOOTH_STRENGTH, 0.9f}}, 1.0},
      {"saturation", {{GX_BEAUTIFY_SATURATION_STRENGTH, 0.2f}}, 1.1 * 1.1},
      {"contrast", {{GX_BEAUTIFY_CONTRAST_STRENGTH, 0.05f}}, 1.054 * 1.054},
      {"clear", {{GX_BEAUTIFY_CLEAR_STRENGTH, 0.5f}}, 1.15 * 1.15},
      {"enlarge eyes", {{GX_BEAUTIFY_ENLARGE_EYE_RATIO, 1.0f}}, 1.1},
      {"shrink face", {{GX_BEAUTIFY_SHRINK_FACE_RATIO, 1.0f}}, 1.1},
  };
  const double input = Alternation(photo_.rgba, kFace);
  for (const Stage& stage : stages) {
    const Pixels out = Run(stage.settings);
    EXPECT_NE(out, photo_.rgba) << stage.name;  // the stage ran
    // 2 % for the 8-bit rounding between passes.
    EXPECT_LE(Alternation(out, kFace), input * stage.gain * 1.02) << stage.name;
  }
}

TEST_F(BeautifyPhotoTest, WhiteningLightensTheSkinAndKeepsItsHue) {
  // Tolerance: 2 degrees of CIELAB hue at full strength.
  const Lab before = MeanLab(photo_.rgba, kSkin, 3);
  const struct {
    int type;
    double lighter;
  } modes[] = {{GX_BEAUTIFY_WHITEN_STRENGTH, 2.5},
               {GX_BEAUTIFY_WHITEN2_STRENGTH, 4.0},
               {GX_BEAUTIFY_WHITEN3_STRENGTH, 6.0}};
  for (const auto& mode : modes) {
    const Lab after = MeanLab(Run({{mode.type, 1.0f}}), kSkin, 3);
    EXPECT_GE(after.L - before.L, mode.lighter) << mode.type;
    EXPECT_LE(std::fabs(after.hue() - before.hue()), 2.0) << mode.type;
    EXPECT_LT(after.chroma(), before.chroma()) << mode.type;  // paler
  }
  // Reddening turns the skin toward red (a lower hue angle), not yellow.
  const Lab redder = MeanLab(Run({{GX_BEAUTIFY_REDDEN_STRENGTH, 1.0f}}), kSkin, 3);
  EXPECT_LE(redder.hue() - before.hue(), -1.0);
  EXPECT_GT(redder.chroma(), before.chroma());
}

TEST_F(BeautifyPhotoTest, SmoothingFlattensSkinAndKeepsEyesAndLips) {
  // The skin's fine texture at least halves; the strongest edges of the
  // eyes and the mouth keep 65 % of their gradient energy (80 % of their
  // contrast). Blurring the whole face, as the mean chain did when it
  // missed the detail of a face this small, leaves them about 20 %.
  for (int mode : {0, 1, 2}) {
    const Pixels out = Run({{GX_BEAUTIFY_SMOOTH_MODE, static_cast<float>(mode)},
                            {GX_BEAUTIFY_SMOOTH_STRENGTH, 0.9f}});
    for (const Region& skin : kSkin)
      EXPECT_LE(FineTexture(out, skin), 0.5 * FineTexture(photo_.rgba, skin)) << mode;
    EXPECT_GE(EdgesKept(out, photo_.rgba, kEyes), 0.65) << mode;
    EXPECT_GE(EdgesKept(out, photo_.rgba, kMouth), 0.65) << mode;
  }
}

// Slimming through the effect handle at full strength: the face's outline
// moves with its output points, and the warp, which moves the cheeks and
// the chin by parts of a pixel to a few pixels, keeps their finest texture.
// Bilinear resampling leaves 37-49 % of it there for the shrink and 73 % on
// the chin for the thinning (a tap half a pixel off averages two texels);
// the Lanczos kernel keeps 82-99 %.
TEST_F(BeautifyPhotoTest, SlimmingMovesTheOutlineAndKeepsTheSkinTexture) {
  for (int type : {EFFECT_BEAUTY_RESHAPE_SHRINK_FACE, EFFECT_BEAUTY_PLASTIC_THIN_FACE}) {
    SCOPED_TRACE(type);
    du_zadero_106_t moved{};
    const Pixels out = RunEffect(type, 1.0f, &moved);
    for (const Region& r : kSkin)
      EXPECT_GE(Laplacian(out, r), 0.75 * Laplacian(photo_.rgba, r)) << r.x0 << "," << r.y0;
    // The jaw's contour points (4-12 and 20-28) move in toward the face's
    // middle, and the picture around each moves with it: where the picture
    // has structure there (it differs from itself a point's move away), the
    // output around the moved point matches the input around the original
    // point far better than the output matches the input in place.
    const du_zadero_106_t& face = photo_.face.face106;
    const double middle = face.points_array[46].x;
    int followed = 0;
    for (int k : {4, 5, 6, 7, 8, 9, 10, 11, 12, 20, 21, 22, 23, 24, 25, 26, 27, 28}) {
      gx_pointf_t from = face.points_array[k], to = moved.points_array[k];
      const double shift = std::hypot(to.x - from.x, to.y - from.y);
      if (shift < 1.0 || std::fabs(to.x - middle) >= std::fabs(from.x - middle)) continue;
      from.x += kLeft, from.y += kTop, to.x += kLeft, to.y += kTop;
      const double still = PatchError(out, from, photo_.rgba, from);
      if (still < 200.0) continue;
      EXPECT_LT(PatchError(out, to, photo_.rgba, from), 0.2 * still)
          << "point " << k << " moved by " << shift;
      ++followed;
    }
    EXPECT_GE(followed, 8);
  }
}

}  // namespace

namespace {

// The photograph's window from (160, 55), 128 x 128, enlarged 4 times
// (bilinear), and its face with it: the frame's edges cut through the hair
// above the forehead and at both sides and across the neck below the chin,
// and the face is large enough for the head's reshapes to move the picture
// there by more than the frame's edge band.
constexpr int kZoom = 4, kWindowLeft = 160, kWindowTop = 55, kWindow = 128;
constexpr int kZoomSide = kZoom * kWindow;

Pixels ZoomedWindow(const Pixels& crop) {
  Pixels out(static_cast<size_t>(kZoomSide) * kZoomSide * 4);
  for (int y = 0; y < kZoomSide; ++y)
    for (int x = 0; x < kZoomSide; ++x) {
      // Source position in crop pixels, centres at + 0.5.
      const double sx = kWindowLeft - kLeft + (x + 0.5) / kZoom - 0.5;
      const double sy = kWindowTop - kTop + (y + 0.5) / kZoom - 0.5;
      const int x0 = static_cast<int>(std::floor(sx)), y0 = static_cast<int>(std::floor(sy));
      const double ax = sx - x0, ay = sy - y0;
      for (int c = 0; c < 4; ++c) {
        auto at = [&](int i, int j) { return crop[(static_cast<size_t>(j) * kSide + i) * 4 + c]; };
        const double v = (1 - ay) * ((1 - ax) * at(x0, y0) + ax * at(x0 + 1, y0)) +
                         ay * ((1 - ax) * at(x0, y0 + 1) + ax * at(x0 + 1, y0 + 1));
        out[(static_cast<size_t>(y) * kZoomSide + x) * 4 + c] =
            static_cast<uint8_t>(std::lround(v));
      }
    }
  return out;
}

// Mean luma step from each line to the next, across one side of a
// kZoomSide frame (0 top, 1 bottom, 2 left, 3 right), over its first 40
// lines and the stretch [from, to) along it: what a smear of the border
// line inward leaves none of.
double DetailAcrossSide(const Pixels& image, int side, int from, int to) {
  auto luma = [&](int along, int in) {
    const int x = side < 2 ? along : (side == 2 ? in : kZoomSide - 1 - in);
    const int y = side < 2 ? (side == 0 ? in : kZoomSide - 1 - in) : along;
    const uint8_t* q = &image[(static_cast<size_t>(y) * kZoomSide + x) * 4];
    return 0.299 * q[0] + 0.587 * q[1] + 0.114 * q[2];
  };
  double sum = 0.0;
  for (int in = 0; in < 40; ++in)
    for (int along = from; along < to; ++along)
      sum += std::fabs(luma(along, in + 1) - luma(along, in));
  return sum / (40 * (to - from));
}

// The head's reshapes at full strength on a face the frame cuts above the
// forehead, below the chin and through the hair at both sides: the picture
// by an edge may be stretched, never drawn from beyond the edge. A warp
// that takes its pixels from outside repeats the border line inward as
// streaks, tens of lines deep (down the neck from the bottom edge, along
// the hair from the sides). Within 40 lines of each edge, on stretches
// labelled by hand on the photograph (hair at the top, x 190-260, and at
// both sides, y 60-110 and 60-120; the neck and the collar at the bottom,
// x 195-250), the picture keeps a third of its detail across the edge: a
// stretch to at most twice its size keeps half of it.
TEST_F(BeautifyPhotoTest, HeadReshapesTakeNothingFromBeyondTheFramesEdges) {
  const Pixels in = ZoomedWindow(photo_.rgba);
  du_zadero_face_t face = photo_.face;
  std::vector<gx_pointf_t> extra = photo_.extra;
  auto zoom = [](gx_pointf_t p) {
    return gx_pointf_t{(p.x + kLeft - kWindowLeft) * kZoom, (p.y + kTop - kWindowTop) * kZoom};
  };
  for (gx_pointf_t& p : face.face106.points_array) p = zoom(p);
  for (gx_pointf_t& p : extra) p = zoom(p);
  face.p_extra_face_points = extra.data();
  const gx_rect_t& r = photo_.face.face106.rect;
  const gx_pointf_t a = zoom({static_cast<float>(r.left), static_cast<float>(r.top)});
  const gx_pointf_t b = zoom({static_cast<float>(r.right), static_cast<float>(r.bottom)});
  face.face106.rect = {static_cast<int>(a.x), static_cast<int>(a.y), static_cast<int>(b.x),
                       static_cast<int>(b.y)};
  face.face106.eye_dist *= kZoom;
  for (int type : {GX_BEAUTIFY_SHRINK_WHOLE_HEAD_RATIO, GX_BEAUTIFY_THINNER_HEAD_RATIO,
                   GX_BEAUTIFY_SHRINK_FACE_RATIO, GX_BEAUTIFY_CHIN_LENGTH_RATIO}) {
    du_zadero_beautify_handle_t handle = nullptr;
    ASSERT_EQ(du_zadero_beautify_create(&handle), 0);
    for (int off : {GX_BEAUTIFY_REDDEN_STRENGTH, GX_BEAUTIFY_SMOOTH_STRENGTH,
                    GX_BEAUTIFY_CONTRAST_STRENGTH, GX_BEAUTIFY_SATURATION_STRENGTH})
      du_zadero_beautify_setparam(handle, off, 0.0f);
    EXPECT_EQ(du_zadero_beautify_setparam(handle, type, 1.0f), 0);
    du_zadero_human_action_t detection{};
    detection.p_face = &face;
    detection.face_count = 1;
    Pixels out(in.size());
    EXPECT_EQ(du_zadero_beautify_process_buffer(handle, in.data(), 6, kZoomSide, kZoomSide,
                                                kZoomSide * 4, 0, &detection, out.data(), 6,
                                                nullptr),
              0);
    du_zadero_beautify_destroy(handle);
    EXPECT_NE(out, in) << type;  // the reshape ran
    const struct {
      int side, from, to;
    } strips[] = {{0, 120, 400}, {1, 140, 360}, {2, 20, 220}, {3, 20, 260}};
    for (const auto& strip : strips)
      EXPECT_GE(DetailAcrossSide(out, strip.side, strip.from, strip.to),
                DetailAcrossSide(in, strip.side, strip.from, strip.to) / 3)
          << "reshape " << type << ", side " << strip.side;
  }
}

}  // namespace
