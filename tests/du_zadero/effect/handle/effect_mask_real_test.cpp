// Effects that read the figure mask, through the exported effect calls, with
// the mask a caller gets from the person-segmentation package the build
// converts, on the photograph turned by each quarter turn, with the mask
// upright or turned back into the frame: the effect lies on the person (or
// off it, or along its outline) however the frame is turned. Regions that are
// certainly the astronaut and certainly background were chosen by looking at
// the photograph. And a mask the caller made, placed upright or in the frame
// as handed in, lies where its offset, scale and rotate say.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "du_zadero_effect.h"
#include "du_zadero_human_action.h"
#include "effect/module/module_kinds.h"
#include "effect/render/render_kinds.h"
#include "effect_package_kit.h"
#include "face_motion.h"
#include "gl_test_fixture.h"

namespace mask_real_test {
namespace {

[[maybe_unused]] volatile auto kKeepModuleKinds = &dovoradad::ar::effect::RegisterModuleKinds;
[[maybe_unused]] volatile auto kKeepRenderKinds = &dovoradad::ar::effect::RegisterRenderKinds;

constexpr int kSide = 256;  // the 512 x 512 photograph at half size

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string();
}

// Photograph regions [x0, x1) x [y0, y1), with whether they are certainly the
// person.
struct Region {
  const char* what;
  int x0, y0, x1, y1;
  bool person;
};
const Region kRegions[] = {
    {"face", 195, 90, 250, 150, true},
    {"hair", 200, 45, 260, 75, true},
    {"suit, left", 60, 330, 130, 450, true},
    {"suit, chest", 280, 300, 340, 340, true},
    {"flag", 5, 20, 55, 180, false},
    {"shuttle", 385, 60, 430, 200, false},
    {"wall above the shuttle", 330, 5, 370, 40, false},
};

// Where a consumer of the figure mask draws: on the person, off it, or along
// its outline (off every certain region, which lie well inside or outside).
enum class Where { kOnPerson, kOffPerson, kOutline };

struct Consumer {
  const char* name;
  std::string package;
  Where where;
  // The handle's bokeh strength: above 0 the beautify reads the masks
  // first, and the package's parts read them after a second update.
  float bokeh = 0.0f;
};

// A package "pkg" of one part (its description's sections given) that
// custom event 1 starts, with a red picture at `image` when one is named.
std::string Started(const std::string& sections, const std::string& part,
                    const std::string& image = "") {
  dz_test::Members members = {
      {"pkg/pkg.json", R"({"version":"3.0",)" + sections +
                           R"(,"transitions":{"show":{"triggers":"C.1","targets":[{"targetPart":")" +
                           part + R"(","targetState":"playing","loop":0}]}}})"}};
  if (!image.empty()) members.push_back({image, dz_test::ColourPng(8, 8, 255, 0, 0, 255)});
  return dz_test::ZipOf(members);
}

std::vector<Consumer> Consumers() {
  return {
      {"2D sticker behind the figure",
       Started(R"("parts":{"s":{"positionType":65536,"width":8,"height":8,"frameCount":1,
                  "targetFPS":30,"position":{"positionX":[{"x":0,"y":0,"index":106}]}}})",
               "s", "pkg/s/s_000.png"),
       Where::kOffPerson},
      {"segment sticker on the figure",
       Started(R"("segmentParts":{"seg":{"positionType":65536,"color":[255,0,0]}})", "seg"),
       Where::kOnPerson},
      {"mask fill of the figure",
       Started(R"("maskFillParts":{"fill":{"type":1,"strength":1,"positiveMask1":65536,
                  "imagePath":"img"}})",
               "fill", "pkg/fill/img_0.png"),
       Where::kOnPerson},
      {"background edge, sticker flow",
       Started(R"("backgroundEdge":{"stickerFlow":{"imagePath":"flow","width":10}})",
               "__backgroundEdge", "pkg/flow/flow_000.png"),
       Where::kOutline},
      {"background edge, plain",
       Started(R"("backgroundEdge":{"width":4,"color":-16776961})", "__backgroundEdge"),
       Where::kOutline},
  };
}

// The figure of the frame, as a caller gets it from the package (an owned
// copy).
du_zadero_human_action_t Figure(const std::string& models, const std::vector<uint8_t>& rgba,
                                int rotate, bool turnedBack) {
  du_zadero_human_action_t copy{};
  du_zadero_handle_t h = nullptr;
  EXPECT_EQ(du_zadero_human_action_create(nullptr, 1u << 18, &h), 0);
  if (h == nullptr) return copy;
  EXPECT_EQ(du_zadero_human_action_add_sub_model(h, (models + "/figure_segment.model").c_str()), 0);
  // The figure's turn-back switch: the mask in the frame as handed in.
  if (turnedBack) {
    EXPECT_EQ(du_zadero_human_action_setparam(h, 402, 1.0f), 0);
  }
  du_zadero_human_action_t found{};
  EXPECT_EQ(du_zadero_human_action_detect(h, rgba.data(), GX_PIX_FMT_RGBA8888, kSide, kSide,
                                          kSide * 4, rotate, DU_ZADERO_SEG_BACKGROUND, &found),
            0);
  EXPECT_EQ(du_zadero_human_action_copy(&found, &copy), 0);
  du_zadero_human_action_destroy(h);
  return copy;
}

// The frame drawn by an effect handle with the package (its parts started by
// custom event 1), the bokeh strength and the detection.
std::vector<uint8_t> Render(const std::string& package, du_zadero_human_action_t& human,
                            const std::vector<uint8_t>& in, int width, int height, int rotate,
                            float bokeh = 0.0f, int frames = 1) {
  std::vector<uint8_t> out(in.size());
  du_zadero_effect_handle_t effect = nullptr;
  // Image mode: the package's images are there for the first frame.
  EXPECT_EQ(du_zadero_effect_create_handle(GX_EFFECT_CONFIG_IMAGE_MODE, &effect), 0);
  if (effect == nullptr) return out;
  gx_effect_buffer_t buffer{package.data(), static_cast<int>(package.size())};
  int id = 0;
  EXPECT_EQ(du_zadero_effect_add_package_from_buffer(effect, &buffer, &id), 0);
  if (bokeh > 0.0f) {
    EXPECT_EQ(du_zadero_effect_set_beauty_strength(effect, EFFECT_BEAUTY_TONE_BOKEH, bokeh), 0);
  }
  gx_image_t src{const_cast<uint8_t*>(in.data()), GX_PIX_FMT_RGBA8888, width, height, width * 4,
                 0.0};
  gx_image_t dst{out.data(), GX_PIX_FMT_RGBA8888, width, height, width * 4, 0.0};
  gx_effect_custom_param_t custom{};
  custom.custom_event = 1;
  gx_effect_render_in_param_t input{};
  input.p_custom_param = &custom;
  input.p_human = &human;
  input.rotate = rotate;
  input.p_image = &src;
  gx_effect_render_out_param_t output{};
  output.p_image = &dst;
  for (int f = 0; f < frames; ++f) {
    input.time_stamp_ms = 40.0 * f;
    EXPECT_EQ(du_zadero_effect_render(effect, &input, &output), 0);
  }
  du_zadero_effect_destroy_handle(effect);
  return out;
}

class FigureEffectsOnTheTurnedPhotograph : public dz_test::GLTest {};

TEST_F(FigureEffectsOnTheTurnedPhotograph, LieOnThePerson) {
  const std::string models = DZ_REAL_MODELS_DIR;
  const std::string error = Slurp(models + "/ERROR.txt");
  ASSERT_TRUE(error.empty()) << error;
  const face_motion::Photo photo = face_motion::LoadPhoto();
  ASSERT_GT(photo.width, 0);
  const std::vector<Consumer> consumers = Consumers();
  for (int turns = 0; turns < 4; ++turns) {
    // The photograph turned clockwise by `turns` quarter turns: the frame
    // stands upright after (4 - turns) more.
    const face_motion::Frame frame = face_motion::Render(
        photo,
        face_motion::Place(photo, photo.width / 2.0 - 0.5, photo.height / 2.0 - 0.5,
                           kSide / 2.0 - 0.5, kSide / 2.0 - 0.5, 0.5, 90.0 * turns),
        kSide, kSide);
    const std::vector<uint8_t> in = face_motion::Convert(frame, "rgba");
    const int rotate = (4 - turns) % 4;
    for (const bool back : {false, true}) {
      du_zadero_human_action_t figure = Figure(models, in, rotate, back);
      ASSERT_NE(figure.p_segments, nullptr);
      ASSERT_NE(figure.p_segments->p_figure, nullptr);
      EXPECT_EQ(figure.p_segments->p_figure->rotate, back ? rotate : 0);
      for (const Consumer& c : consumers) {
        SCOPED_TRACE(std::string(c.name) + ", turns " + std::to_string(turns) +
                     (back ? ", turned back" : ""));
        const std::vector<uint8_t> out = Render(c.package, figure, in, kSide, kSide, rotate);
        if (const char* dir = std::getenv("DZ_MASK_REAL_PNG")) {
          const std::string name = std::string(dir) + "/" + std::to_string(&c - consumers.data()) +
                                   (back ? "b" : "") + "_turn" + std::to_string(turns) + ".png";
          std::ofstream(name, std::ios::binary) << dz_test::RgbaPng(kSide, kSide, out);
        }
        // A pixel the effect drew: its red gained over green.
        auto red = [&](int x, int y) {
          const size_t i = (static_cast<size_t>(y) * kSide + x) * 4;
          return (out[i] - in[i]) - (out[i + 1] - in[i + 1]) > 60;
        };
        int drawn = 0;
        for (int y = 0; y < kSide; ++y)
          for (int x = 0; x < kSide; ++x) drawn += red(x, y);
        EXPECT_GT(drawn, 500);
        for (const Region& g : kRegions) {
          // The region on the frame (a quarter turn keeps it a box).
          const auto a = frame.map.Apply(g.x0, g.y0), b = frame.map.Apply(g.x1 - 1, g.y1 - 1);
          const int x0 = static_cast<int>(std::lround(std::min(a[0], b[0])));
          const int x1 = static_cast<int>(std::lround(std::max(a[0], b[0])));
          const int y0 = static_cast<int>(std::lround(std::min(a[1], b[1])));
          const int y1 = static_cast<int>(std::lround(std::max(a[1], b[1])));
          int on = 0;
          for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) on += red(x, y);
          const double share = static_cast<double>(on) / ((x1 - x0 + 1) * (y1 - y0 + 1));
          const bool covered = c.where != Where::kOutline &&
                               g.person == (c.where == Where::kOnPerson);
          if (covered) {
            EXPECT_GE(share, 0.95) << g.what;
          } else {
            EXPECT_LE(share, 0.02) << g.what;
          }
        }
      }
      du_zadero_human_action_delete(&figure);
    }
  }
}

// A figure mask the caller made, of part of the frame, non-square pixels
// (2 x 3 frame pixels each), on a 64 x 48 frame of each rotation: placed
// upright (rotate 0, its offset and scale in the frame turned upright) or in
// the frame as handed in (rotate holding the frame's rotation), as the
// library's detection gives it either way. The segment sticker colours the
// mask's box and nothing else, in the frame as handed in.
class CallerFigureMask : public dz_test::GLTest {};

TEST_F(CallerFigureMask, LiesWhereItsPlacementSays) {
  constexpr int W = 64, H = 48, MW = 10, MH = 6;
  const std::string package = Consumers()[1].package;  // the segment sticker
  std::vector<unsigned char> full(MW * MH, 255);
  gx_image_t image{full.data(), GX_PIX_FMT_GRAY8, MW, MH, MW, 0.0};
  const std::vector<uint8_t> in(W * H * 4, 128);
  for (int r = 0; r < 4; ++r)
    for (const bool asHandedIn : {false, true}) {
      SCOPED_TRACE(std::to_string(r) + (asHandedIn ? " as handed in" : " upright"));
      gx_segment_entry_t entry{};
      entry.p_segment = &image;
      entry.offset = {5, 4};
      entry.scale = {2, 3};
      entry.rotate = asHandedIn ? r : 0;
      gx_segment_set_t set{};
      set.p_figure = &entry;
      du_zadero_human_action_t human{};
      human.p_segments = &set;
      const std::vector<uint8_t> out = Render(package, human, in, W, H, r);
      // The box in the frame it is placed in, then in the frame as handed in
      // (an upright frame point (X, Y) is frame point (x, y) turned
      // clockwise r times).
      const double x0 = 5, y0 = 4, x1 = 5 + 2 * MW, y1 = 4 + 3 * MH;
      auto inBox = [&](double x, double y) {
        double X = x, Y = y;
        if (!asHandedIn) {
          for (int k = 0; k < r; ++k) {
            const double h = k % 2 == 0 ? H : W;  // the height before this turn
            const double nx = h - Y;
            Y = X, X = nx;
          }
        }
        return X > x0 && X < x1 && Y > y0 && Y < y1;
      };
      int wrong = 0, inside = 0;
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          const double cx = x + 0.5, cy = y + 0.5;
          // Pixels within one of the box's edge are left alone.
          bool near = false;
          for (int d = 0; d < 9 && !near; ++d)
            near = inBox(cx + (d % 3 - 1), cy + (d / 3 - 1)) != inBox(cx, cy);
          if (near) continue;
          const uint8_t* p = &out[(static_cast<size_t>(y) * W + x) * 4];
          const bool red = p[0] > 200 && p[1] < 60;
          const bool grey = std::abs(p[0] - 128) <= 2 && std::abs(p[1] - 128) <= 2;
          inside += inBox(cx, cy);
          wrong += inBox(cx, cy) ? !red : !grey;
        }
      EXPECT_GT(inside, 200);
      EXPECT_EQ(wrong, 0);
    }
}

// The photograph at a quarter of its size in the middle of a W x H frame,
// RGBA; empty when the photograph cannot be read.
std::vector<uint8_t> CallerFrame(int W, int H) {
  const face_motion::Photo photo = face_motion::LoadPhoto();
  if (photo.width <= 0) return {};
  const face_motion::Frame frame = face_motion::Render(
      photo, face_motion::Place(photo, 256, 256, W / 2.0, H / 2.0, 0.25, 0.0), W, H);
  return face_motion::Convert(frame, "rgba");
}

// One mask the caller made, given either way the header allows: upright
// (rotate 0) or turned into the frame as handed in (rotate holding the
// frame's rotation). Both say the same placement, so every consumer draws
// the same picture from them, on a 128 x 96 frame of each rotation. The
// mask is an L of figure, asymmetric in both directions.
TEST_F(CallerFigureMask, EitherPlacementGivesOnePicture) {
  constexpr int W = 128, H = 96;
  const std::vector<uint8_t> in = CallerFrame(W, H);
  ASSERT_FALSE(in.empty());
  const std::vector<Consumer> consumers = Consumers();
  for (int r = 1; r < 4; ++r) {
    const int uw = r % 2 ? H : W, uh = r % 2 ? W : H;  // the upright frame
    auto figure = [&](int X, int Y) {                   // the L, upright
      return (X > uw / 5 && X < uw / 2 && Y > uh / 6 && Y < 5 * uh / 6) ||
             (X > uw / 5 && X < 4 * uw / 5 && Y > 3 * uh / 5 && Y < 5 * uh / 6);
    };
    std::vector<unsigned char> upright(static_cast<size_t>(uw) * uh), handedIn(W * H);
    for (int Y = 0; Y < uh; ++Y)
      for (int X = 0; X < uw; ++X) upright[static_cast<size_t>(Y) * uw + X] = figure(X, Y) ? 255 : 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        // The frame pixel turned clockwise r times: its upright pixel.
        int X = x, Y = y;
        for (int k = 0, h = H; k < r; ++k) {
          const int nx = h - 1 - Y;  // h: the height before this turn
          h = k % 2 == 0 ? W : H;
          Y = X, X = nx;
        }
        handedIn[static_cast<size_t>(y) * W + x] = figure(X, Y) ? 255 : 0;
      }
    gx_image_t uprightImage{upright.data(), GX_PIX_FMT_GRAY8, uw, uh, uw, 0.0};
    gx_image_t handedInImage{handedIn.data(), GX_PIX_FMT_GRAY8, W, H, W, 0.0};
    for (const Consumer& c : consumers) {
      SCOPED_TRACE(std::string(c.name) + ", rotation " + std::to_string(r));
      std::vector<uint8_t> out[2];
      for (int way = 0; way < 2; ++way) {
        gx_segment_entry_t entry{};
        entry.p_segment = way == 0 ? &uprightImage : &handedInImage;
        entry.scale = {1, 1};
        entry.rotate = way == 0 ? 0 : r;
        gx_segment_set_t set{};
        set.p_figure = &entry;
        du_zadero_human_action_t human{};
        human.p_segments = &set;
        out[way] = Render(c.package, human, in, W, H, r);
      }
      int changed = 0, differ = 0;
      for (size_t i = 0; i < in.size(); ++i) {
        changed += out[0][i] != in[i];
        differ += std::abs(out[0][i] - out[1][i]) > 2;
      }
      EXPECT_GT(changed, 300);
      EXPECT_EQ(differ, 0);
    }
  }
}

// A mask of part of the frame given in the frame as handed in: its pixels,
// its box and its offset all there, rotate holding the frame's rotation. It
// draws what the same mask given upright with its upright box draws, and
// what a whole-frame upright mask holding it at that box draws, for every
// consumer (the traced outline too: a box carried on to the frame's edges
// traces as the whole frame does), on a 128 x 96 frame of each rotation.
TEST_F(CallerFigureMask, PartOfTheFrameAsHandedInGivesTheUprightPicture) {
  constexpr int W = 128, H = 96;
  const std::vector<uint8_t> in = CallerFrame(W, H);
  ASSERT_FALSE(in.empty());
  std::vector<Consumer> consumers = Consumers();
  // The segment sticker behind the bokeh: the masks are updated twice.
  consumers.push_back(consumers[1]);
  consumers.back().name = "segment sticker after the bokeh";
  consumers.back().bokeh = 0.5f;
  for (int r = 0; r < 4; ++r) {
    const int uw = r % 2 ? H : W, uh = r % 2 ? W : H;  // the upright frame
    // The box in the upright frame, and the L of figure inside it.
    const int bx = uw / 8, by = uh / 10, bw = 5 * uw / 8, bh = 3 * uh / 4;
    auto figure = [&](int X, int Y) {
      const int u = X - bx, v = Y - by;
      return (u > bw / 8 && u < bw / 2 && v > bh / 8 && v < 7 * bh / 8) ||
             (u > bw / 8 && u < 7 * bw / 8 && v > 5 * bh / 8 && v < 7 * bh / 8);
    };
    // A frame point of a w x h frame turned clockwise k times, (x, y) going
    // to (h - y, x) each time.
    auto turn = [](int k, double w, double h, double* x, double* y) {
      for (int i = 0; i < k; ++i) {
        const double nx = h - *y;
        *y = *x, *x = nx;
        std::swap(w, h);
      }
    };
    // The box as handed in, from its upright corners turned back (the
    // upright frame turned clockwise 4 - r more times).
    double hx0 = W, hy0 = H, hx1 = 0, hy1 = 0;
    for (int k = 0; k < 4; ++k) {
      double x = bx + (k & 1 ? bw : 0), y = by + (k & 2 ? bh : 0);
      turn((4 - r) % 4, uw, uh, &x, &y);
      hx0 = std::min(hx0, x), hy0 = std::min(hy0, y);
      hx1 = std::max(hx1, x), hy1 = std::max(hy1, y);
    }
    const int hbw = static_cast<int>(hx1 - hx0), hbh = static_cast<int>(hy1 - hy0);
    ASSERT_EQ(hbw, r % 2 ? bh : bw);
    std::vector<unsigned char> whole(static_cast<size_t>(uw) * uh), part(bw * bh),
        turned(static_cast<size_t>(hbw) * hbh);
    for (int Y = 0; Y < uh; ++Y)
      for (int X = 0; X < uw; ++X) whole[static_cast<size_t>(Y) * uw + X] = figure(X, Y) ? 255 : 0;
    for (int v = 0; v < bh; ++v)
      for (int u = 0; u < bw; ++u) part[v * bw + u] = figure(bx + u, by + v) ? 255 : 0;
    for (int v = 0; v < hbh; ++v)
      for (int u = 0; u < hbw; ++u) {
        // The handed-in pixel's centre, turned upright: an upright centre.
        double X = hx0 + u + 0.5, Y = hy0 + v + 0.5;
        turn(r, W, H, &X, &Y);
        turned[v * hbw + u] =
            figure(static_cast<int>(std::floor(X)), static_cast<int>(std::floor(Y))) ? 255 : 0;
      }
    gx_image_t wholeImage{whole.data(), GX_PIX_FMT_GRAY8, uw, uh, uw, 0.0};
    gx_image_t partImage{part.data(), GX_PIX_FMT_GRAY8, bw, bh, bw, 0.0};
    gx_image_t turnedImage{turned.data(), GX_PIX_FMT_GRAY8, hbw, hbh, hbw, 0.0};
    struct Way {
      const char* what;
      gx_image_t* image;
      gx_pointf_t offset;
      int rotate;
    };
    const Way ways[3] = {
        {"whole, upright", &wholeImage, {0, 0}, 0},
        {"part, upright", &partImage, {static_cast<float>(bx), static_cast<float>(by)}, 0},
        {"part, as handed in", &turnedImage,
         {static_cast<float>(hx0), static_cast<float>(hy0)}, r},
    };
    for (const Consumer& c : consumers) {
      SCOPED_TRACE(std::string(c.name) + ", rotation " + std::to_string(r));
      std::vector<uint8_t> out[3];
      for (int k = 0; k < 3; ++k) {
        gx_segment_entry_t entry{};
        entry.p_segment = ways[k].image;
        entry.offset = ways[k].offset;
        entry.scale = {1, 1};
        entry.rotate = ways[k].rotate;
        gx_segment_set_t set{};
        set.p_figure = &entry;
        du_zadero_human_action_t human{};
        human.p_segments = &set;
        out[k] = Render(c.package, human, in, W, H, r, c.bokeh);
        if (const char* dir = std::getenv("DZ_MASK_REAL_PNG")) {
          const std::string name = std::string(dir) + "/combo" +
                                   std::to_string(&c - consumers.data()) + "_r" +
                                   std::to_string(r) + "_way" + std::to_string(k) + ".png";
          std::ofstream(name, std::ios::binary) << dz_test::RgbaPng(W, H, out[k]);
        }
      }
      int changed = 0;
      for (size_t i = 0; i < in.size(); ++i) changed += out[0][i] != in[i];
      EXPECT_GT(changed, 300);
      // The mask given as handed in against the same mask upright, and the
      // upright box against the whole frame. The fill reads its mask on a
      // 256 x 256 grid of its own: through a box's placement a sample by a
      // hard edge of the mask moves by a rounding, a few levels.
      const std::vector<uint8_t>* pairs[2][2] = {{&out[1], &out[2]}, {&out[0], &out[1]}};
      const int levels[2] = {2, std::string(c.name).rfind("mask fill", 0) == 0 ? 8 : 2};
      for (int k = 0; k < 2; ++k) {
        int differ = 0;
        for (size_t i = 0; i < in.size(); ++i)
          differ += std::abs((*pairs[k][0])[i] - (*pairs[k][1])[i]) > levels[k];
        EXPECT_EQ(differ, 0) << (k == 0 ? "as handed in against upright" : "box against whole");
      }
    }
  }
}

// The upright figure of the placed-and-turned table below: a blob off the
// middle of the upright box {2, 6, 94, 86}, wider than tall (a wrong turn or
// offset moves it), smooth enough that a mask of half the density resamples
// it within a few levels, and 0 by the box's edge.
constexpr float kBlobBox[4] = {2, 6, 94, 86};
uint8_t OffCentreBlob(float X, float Y) {
  const float dx = (X - 46.0f) / 12.0f, dy = (Y - 44.0f) / 9.0f;
  return static_cast<uint8_t>(std::lround(255.0f * std::exp(-0.5f * (dx * dx + dy * dy))));
}

// The person clone over a figure mask the caller made, on a 128 x 96 frame
// of each rotation: the mask given each way of the test kit's (placed at
// half density with each own turn, whole-frame turned) draws what the same mask given whole-frame and upright
// draws (its copies land outside the box, so the whole frame is compared).
TEST_F(CallerFigureMask, PlacedAndTurnedGiveTheUprightWholeFramePicture) {
  constexpr int W = 128, H = 96;
  const std::vector<uint8_t> in = CallerFrame(W, H);
  ASSERT_FALSE(in.empty());
  const std::string clone = Started(R"("doublegangerPart":{"clone":{"type":2,
      "DoublegangerCount":2,"Scale":0.6,"RatioOffset":0.5}})",
                                    "clone");
  for (int r = 0; r < 4; ++r) {
    const int uw = r % 2 ? H : W, uh = r % 2 ? W : H;  // the upright frame
    const float whole[4] = {0, 0, static_cast<float>(uw), static_cast<float>(uh)};
    auto render = [&](const dz_test::CallerMask& m) {
      gx_image_t image{};
      gx_segment_entry_t entry = m.Entry(image);
      gx_segment_set_t set{};
      set.p_figure = &entry;
      du_zadero_human_action_t human{};
      human.p_segments = &set;
      // The second frame: the clone's copies show from then on.
      return Render(clone, human, in, W, H, r, 0.0f, 2);
    };
    const std::vector<uint8_t> want =
        render(dz_test::MakeCallerMask(uw, uh, whole, 1, 1, 0, OffCentreBlob));
    ASSERT_GT(dz_test::BytesApart(want, in, 8), 300) << "rotation " << r << ": the clone must show";
    if (const char* dir = std::getenv("DZ_MASK_REAL_PNG")) {
      const std::string name = std::string(dir) + "/clone_r" + std::to_string(r) + "_whole.png";
      std::ofstream(name, std::ios::binary) << dz_test::RgbaPng(W, H, want);
    }
    for (int way = 0; way < dz_test::kCallerMaskWays; ++way) {
      std::string what;
      const std::vector<uint8_t> out =
          render(dz_test::CallerMaskWay(way, r, uw, uh, kBlobBox, OffCentreBlob, &what));
      SCOPED_TRACE(what);
      if (const char* dir = std::getenv("DZ_MASK_REAL_PNG")) {
        const std::string name = std::string(dir) + "/clone_r" + std::to_string(r) + "_way" +
                                 std::to_string(way) + ".png";
        std::ofstream(name, std::ios::binary) << dz_test::RgbaPng(W, H, out);
      }
      EXPECT_EQ(dz_test::BytesApart(out, want, 3), 0);
    }
  }
}

}  // namespace
}  // namespace mask_real_test
