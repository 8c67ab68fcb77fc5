// Segment sticker: reading parts and patches, and the drawing pass against a
// CPU transcription of its fragment program (blend modes, opacity, inverse
// mask, transparency, rotations, colour, tiled and aspect-kept images, square
// and wide frames, tiles moving while playing), and each mask kind drawing
// over its own mask.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "effect/package/zip_manager.h"
#include "gl_test_fixture.h"
#include "log_capture.h"
#include "mask_effects/segment_sticker_module.h"
#include "mask_effects/segment_sticker_renderer.h"
#include "package_writer.h"
#include "tone_kit.h"

namespace {

using namespace dovoradad::ar::effect;

// Checks the segment sticker in two stages: what the module reads from its part and patch, then
// what the renderer draws from it, read back from GL textures. In the drawing tests a module is
// parsed, optionally patched, and given its state by updateInstances; moving ones are then set
// playing and updated, and the renderer draws into a target texture with the masks set beforehand.
// The order matters: an update before updateInstances fails, and the patch changes values the
// parse has set. Expected pixels come either from arithmetic done here on the CPU or from other
// draws used as references.
TEST(SegmentStickerModule, PartKeysAndPatch) {
  struct Case {
    const char* part;
    // The expected kind joins the two keys as one 64-bit value, positionType2 in the high word:
    // 65536 and 2 give 0x10000 + 0x200000000 = 0x200010000. The two -1 rows differ because
    // positionType widens with its sign and fills all 64 bits, while positionType2 reaches the
    // high word alone.
    uint64_t kind;
  } kinds[] = {
      {R"({"positionType":65536})", 0x10000ULL},
      {R"({"positionType2":1})", 0x100000000ULL},
      {R"({"positionType":65536,"positionType2":2})", 0x200010000ULL},
      {R"({"positionType":-1})", ~0ULL},
      {R"({"positionType2":-1})", 0xFFFFFFFF00000000ULL},  // shifted in 64 unsigned bits
      {R"({})", 0ULL},
  };
  for (const Case& c : kinds) {
    GXInsideSegmentModule m(nullptr, nullptr);
    EXPECT_EQ(m.parseJson(Json::parse(c.part), "3.0"), 0);
    EXPECT_EQ(m.detectConfig(), c.kind) << c.part;
  }
  GXInsideSegmentModule m(nullptr, nullptr);
  // Two colour components are too few to make a source. The parse still returns 0 and reads the
  // other keys, so the failure shows in the log and in source kind 0, not in the return code.
  std::string log = dz_test::CapturedLog([&] {
    EXPECT_EQ(m.parseJson(Json::parse(R"({"color":[255,0],"blendMode":"Screen","opacity":0.5})"), "3.0"), 0);
  });
  EXPECT_NE(log.find("segmentModule: cannot get segment info"), std::string::npos);
  EXPECT_EQ(m.sourceKind(), 0);
  EXPECT_EQ(m.blendMode(), dovoradad::GX_BLEND_SCREEN);
  EXPECT_FLOAT_EQ(m.opacity(), 0.5f);
  EXPECT_EQ(m.moduleType(), 21);
  EXPECT_EQ(m.frameCount(), 1);

  ASSERT_EQ(m.parseJson(Json::parse(R"({"color":[255,0,51]})"), "3.0"), 0);
  EXPECT_EQ(m.sourceKind(), 2);
  // Components are stored as fractions of 255: 51 / 255 = 0.2.
  EXPECT_FLOAT_EQ(m.color()[2], 0.2f);
  // The patch: aspect kept, tiles at least 1, the vertical speed flips on
  // every application.
  m.applyPatch("patch1", Json::parse(R"({"mutableAspect":false,"transparent":true})"));
  EXPECT_EQ(m.tiled(), 1);
  EXPECT_TRUE(m.transparent());
  // This patch asks for true under another name, and the flag must keep the false that patch1 gave
  // it.
  m.applyPatch("other", Json::parse(R"({"mutableAspect":true})"));
  EXPECT_FALSE(m.mutableAspect());

  // One shared state: transitions for any target reach it; without it the
  // update fails.
  GXEventList events;
  // No state exists until updateInstances has run, hence -4 here and 0 for the same call at the
  // end.
  EXPECT_EQ(m.update(1, 8, 8, nullptr, events, 0, 10.0f), -4);
  m.updateInstances(nullptr);
  GXPlayingParam playing;
  EXPECT_EQ(m.setInstanceState(GX_STATE_PLAYING, &playing, events, 42), 0);
  EXPECT_EQ(m.findInstanceState(0)->getState(), GX_STATE_PLAYING);
  EXPECT_EQ(m.update(1, 8, 8, nullptr, events, 0, 10.0f), 0);
}

constexpr int kS = 32;
// Tiles per second along x and y. The sizes and signs differ, so swapped axes or a missed flip of
// the vertical speed would change the expected image.
constexpr double kSpeed[2] = {0.3, -0.45};

struct Rgba {
  double v[4];
};

// Coordinates outside the image take the nearest edge texel, as a texture clamped to its edge
// does: x = -1 reads column 0. Bilinear relies on this for its neighbours at the borders.
Rgba Texel(const std::vector<uint8_t>& img, int w, int h, int x, int y) {
  x = std::min(std::max(x, 0), w - 1);
  y = std::min(std::max(y, 0), h - 1);
  Rgba r;
  for (int c = 0; c < 4; ++c) r.v[c] = img[(static_cast<size_t>(y) * w + x) * 4 + c] / 255.0;
  return r;
}

// Texel centres lie at half positions, hence the 0.5: with w = 16, u = 0.25 gives x = 3.5, an even
// mix of columns 3 and 4. At u = 0, x is -0.5 and floor gives -1 with fx = 0.5, both neighbours
// clamping to column 0; a plain cast would give 0 and a negative weight.
Rgba Bilinear(const std::vector<uint8_t>& img, int w, int h, double u, double v) {
  const double x = u * w - 0.5, y = v * h - 0.5;
  const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
  const double fx = x - x0, fy = y - y0;
  Rgba out{};
  for (int c = 0; c < 4; ++c)
    out.v[c] = (Texel(img, w, h, x0, y0).v[c] * (1 - fx) + Texel(img, w, h, x0 + 1, y0).v[c] * fx) * (1 - fy) +
               (Texel(img, w, h, x0, y0 + 1).v[c] * (1 - fx) + Texel(img, w, h, x0 + 1, y0 + 1).v[c] * fx) * fy;
  return out;
}

// Works as the shader's fract, also below zero: -0.25 gives 0.75, where fmod would keep -0.25. The
// tile offsets are subtracted and can make the argument negative.
double Fract(double x) { return x - std::floor(x); }

// One row of the drawing table. `blend` indexes blendNames in the test, and `keepAspect` becomes a
// patch with mutableAspect false. `tiled` is the value asked for in the part; the expected image
// uses the one the module reports, since that patch can raise it.
struct DrawCase {
  const char* name;
  int blend;  // 0 normal, 1 screen, 3 multiply
  float opacity;
  bool inverse;
  bool transparent;
  int rotation;
  bool color;
  int tiled;
  bool keepAspect;
  bool noMask;  // a kind without a mask: the white mask
  int height;   // of a kS-wide frame: a wide one tells the axes apart
  bool moving;  // tiles moving at kSpeed while the sequence plays
};

class SegmentStickerDraw : public dz_test::GLTest {};

// One draw of a w x h frame turned by `rotation` quarter turns.
GXRenderFrameContext FrameContext(GLuint source, GLuint target, int w, int h, int rotation) {
  GXRenderFrameContext context;
  context.inputTexture = source;
  context.outputTexture = target;
  context.width = w;
  context.height = h;
  context.rotate = rotation;
  return context;
}

// Draws each case, works out every pixel again in double precision and keeps the largest channel
// difference, so a failing case reports one number under its name.
TEST_F(SegmentStickerDraw, MatchesCpuTranscription) {
  // The sticker is twice as wide as high, unlike the square frame, so fitting it there has to crop
  // or tile it.
  constexpr int kTw = 16, kTh = 8;
  // Green depends on the row (0 to 210) and blue on the column (255 down to 30), neither wrapping,
  // so a flipped or transposed image cannot match.
  std::vector<uint8_t> stickerRgb(kTw * kTh * 3);
  for (int i = 0; i < kTw * kTh; ++i) {
    stickerRgb[i * 3] = static_cast<uint8_t>(i * 7 % 256);
    stickerRgb[i * 3 + 1] = static_cast<uint8_t>((i / kTw) * 30);
    stickerRgb[i * 3 + 2] = static_cast<uint8_t>(255 - (i % kTw) * 15);
  }
  // The reference copy in RGBA. The PNG is written from RGB data, so alpha is 255 throughout.
  std::vector<uint8_t> sticker(kTw * kTh * 4, 255);
  for (int i = 0; i < kTw * kTh; ++i)
    for (int c = 0; c < 3; ++c) sticker[i * 4 + c] = stickerRgb[i * 3 + c];
  // The folder "seg" answers to the module name set below, and "img" in the part's texture path to
  // the start of the file name.
  const std::string zip = dz_test::WriteZip(
      {{"fx/fx.json", "{}"}, {"fx/seg/img_0.png", tone_kit::Png(kTw, kTh, stickerRgb)}});
  // The modules below are handed its address, so it has to outlive them.
  dovoradad::ZipManager zipManager;
  std::string name;
  auto buffer = std::make_shared<dovoradad::ar::GXMemoryBuffer>(zip.size());
  std::copy(zip.begin(), zip.end(), buffer->data);
  ASSERT_EQ(zipManager.LoadPackageFromBuffer(buffer, name, 1, -1.0f), 0);

  // A frame, its output and its figure mask, square and wide.
  struct Frame {
    int h;
    std::vector<uint8_t> frame, mask;
    GLuint source, target, maskTexture;
  };
  std::vector<Frame> frames;
  for (const int h : {kS, kS / 2}) {
    Frame f{h, dz_test::Pattern(kS, h, 5), std::vector<uint8_t>(kS * h * 4, 255), 0, 0, 0};
    // Alpha runs within 100 to 249, away from both ends, so an alpha that was kept, scaled or
    // overwritten can be told apart.
    for (size_t i = 3; i < f.frame.size(); i += 4) f.frame[i] = static_cast<uint8_t>(100 + i % 150);
    // The wide mask changes only down its rows: odd rotations put mask-texel
    // edges on pixel centres along x, where nearest sampling may go either way.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < kS; ++x)
        f.mask[(y * kS + x) * 4] = static_cast<uint8_t>(h == kS ? (x * 8 + y * 3) % 256 : y * 16 + 8);
    f.source = dz_test::RawTexture(kS, h, f.frame.data());
    f.target = dz_test::RawTexture(kS, h, nullptr);
    f.maskTexture = dz_test::RawTexture(kS, h, f.mask.data());
    frames.push_back(f);
  }
  const GLuint source = frames[0].source, target = frames[0].target;

  // One renderer serves all cases, so anything left over from an earlier module, mask or rotation
  // would show up in a later one.
  GXInsideSegmentRenderer renderer;

  // The rows are positional: a field inserted in the middle of DrawCase shifts the meaning of the
  // values after it.
  const DrawCase cases[] = {
      {"colour normal", 0, 1.0f, false, false, 0, true, 0, false, false, kS, false},
      {"colour screen inverse", 1, 0.6f, true, false, 0, true, 0, false, false, kS, false},
      {"colour multiply transparent", 3, 0.8f, false, true, 1, true, 0, false, false, kS, false},
      {"image rot0", 0, 1.0f, false, false, 0, false, 0, false, false, kS, false},
      {"image rot1", 0, 0.7f, false, false, 1, false, 0, false, false, kS, false},
      {"image rot2 inverse", 1, 1.0f, true, false, 2, false, 0, false, false, kS, false},
      {"image rot3", 3, 1.0f, false, true, 3, false, 0, false, false, kS, false},
      {"image tiled", 0, 1.0f, false, false, 0, false, 3, false, false, kS, false},
      {"image aspect kept", 0, 1.0f, false, false, 1, false, 2, true, false, kS, false},
      {"white mask", 0, 1.0f, false, false, 0, true, 0, false, true, kS, false},
      {"wide image rot0", 0, 1.0f, false, false, 0, false, 0, false, false, kS / 2, false},
      {"wide image rot1", 0, 1.0f, false, false, 1, false, 0, false, false, kS / 2, false},
      {"wide aspect kept rot0", 0, 1.0f, false, false, 0, false, 2, true, false, kS / 2, false},
      {"wide aspect kept rot3", 0, 1.0f, false, false, 3, false, 1, true, false, kS / 2, false},
      {"moving tiles", 0, 1.0f, false, false, 0, false, 2, false, false, kS, true},
      {"moving aspect kept", 0, 1.0f, false, false, 1, false, 1, true, false, kS, true},
  };
  for (const DrawCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Frame& f = c.height == kS ? frames[0] : frames[1];
    const int w = kS, h = f.h;
    GXFrameMasks masks;
    // The figure mask is supplied even in the white mask case. That case asks for kind 0x80000, so
    // the draw has to ignore this texture.
    masks.kinds[kMaskFigure].id = f.maskTexture;
    renderer.setMasks(masks);
    GXInsideSegmentModule module(&zipManager, nullptr);
    module.setPackageName(name);
    module.setName("seg");
    const char* blendNames[] = {"normal", "screen", "", "multiply"};
    Json part = {{"blendMode", blendNames[c.blend]}, {"opacity", c.opacity}, {"inverseMask", c.inverse},
                 {"positionType", c.noMask ? 0x80000 : 0x10000}};
    if (c.color)
      part["color"] = {200, 40, 90};
    else
      part["texture"] = {{"path", "img"}, {"tiled", c.tiled}};
    if (c.moving) {
      part["texture"]["speed"] = {kSpeed[0], kSpeed[1]};
      part["texture"]["targetFPS"] = 30;
    }
    ASSERT_EQ(module.parseJson(part, "3.0"), 0);
    // Applied once and after the parse: a patch that keeps the aspect turns the vertical speed
    // round on each application, so a second one would undo the first.
    Json patch = {{"transparent", c.transparent}};
    if (c.keepAspect) patch["mutableAspect"] = false;
    module.applyPatch("patch1", patch);
    // Creates the state that the update, the render and the playing time below depend on.
    module.updateInstances(nullptr);
    if (c.moving) {
      GXEventList events;
      GXPlayingParam playing;
      module.setInstanceState(GX_STATE_PLAYING, &playing, events, 0);
      ASSERT_EQ(module.update(1, w, h, nullptr, events, 0, 2600.0f), 0);
    }
    // The offset: speed (the patch flips its y) times the playing seconds.
    const double t = module.findInstanceState(0)->getPlayingTime() / 1000.0;
    // Without elapsed time the offsets would be 0 and a sticker that stands still would pass as a
    // moving one.
    if (c.moving) {
      ASSERT_GT(t, 1.0);
    }
    // The speed turns round only when the patch keeps the aspect: -0.45 becomes 0.45 for "moving
    // aspect kept" and stays -0.45 for "moving tiles".
    const double speedY = c.moving ? (c.keepAspect ? -kSpeed[1] : kSpeed[1]) : 0.0;
    // Whole tiles drop out. At t = 2.6, ox = 0.78 and an unflipped oy is -1.17, which fmod leaves
    // as -0.17; Fract folds the sign away later.
    const double ox = std::fmod((c.moving ? kSpeed[0] : 0.0) * t, 1.0), oy = std::fmod(speedY * t, 1.0);

    GXRenderFrameContext context = FrameContext(f.source, f.target, w, h, c.rotation);
    ASSERT_EQ(renderer.render(&module, context), 0);
    const std::vector<uint8_t> out = dz_test::ReadTexture(f.target, w, h);

    const double theta = c.rotation * M_PI / 2;
    const double co = std::cos(theta), si = std::sin(theta);
    // The unrotated quad's sides: odd rotations turn it a quarter.
    const bool odd = c.rotation % 2 == 1;
    const double a = odd ? h : w, b = odd ? w : h;
    // Scales the sticker to cover the quad and crops the excess from one side. On the 32 x 16
    // frame at rotation 1 the sides are a = 16 and b = 32, so m = max(1, 4) = 4, sx = 16 / 64 =
    // 0.25 and sy = 1: the full height and the first quarter of the width are shown.
    const double m = std::max(a / kTw, b / kTh);
    const double sx = a / (kTw * m), sy = b / (kTh * m);
    const double q = a / b;
    // Read back from the module, because keeping the aspect raises the count to at least 1, and
    // the tile sizes below divide by it.
    const double tiled = module.tiled();
    int worst = 0;
    for (int py = 0; py < h; ++py)
      for (int px = 0; px < w; ++px) {
        // The pixel's centre in -1..1: column 0 of 32 lies at -0.96875.
        const double Px = (px + 0.5) / w * 2 - 1, Py = (py + 0.5) / h * 2 - 1;
        const double ax = co * Px - si * Py, ay = si * Px + co * Py;  // the unrotated quad
        const double mu = ax * 0.5 + 0.5, mv = ay * 0.5 + 0.5;
        // The mask is read with nearest sampling, unlike the sticker. The min covers a position
        // that rounds up to exactly 1.
        const int mx = std::min(w - 1, static_cast<int>(mu * w)), my = std::min(h - 1, static_cast<int>(mv * h));
        double maskValue = c.noMask ? 1.0 : f.mask[(my * w + mx) * 4] / 255.0;
        if (c.inverse) maskValue = 1 - maskValue;
        Rgba st;
        if (c.color) {
          st = Rgba{{200 / 255.0, 40 / 255.0, 90 / 255.0, 1.0}};
        } else {
          // Three mappings in rising priority: cover and crop, then plain tiles, then tiles with
          // the aspect kept. A case that keeps the aspect also enters the second branch, and the
          // third overwrites its result.
          double u = mu * sx, v = mv * sy;
          if (tiled >= 1) {
            // With 3 tiles and no offset, mu = 0.6 gives 1.8 and so u = 0.8 in the second tile.
            u = Fract(Fract(mu) * tiled - ox);
            v = Fract(Fract(mv) * tiled - oy);
          }
          if (c.keepAspect) {
            // Tile sizes as fractions of the quad. On the square frame with 2 tiles they are 0.5
            // and 0.25, or 16 x 8 pixels, the sticker's own proportions; the factor q keeps that
            // true on a wide frame.
            const double tsx = 1 / tiled, tsy = double(kTh) / kTw * q / tiled;
            u = Fract(mu / tsx - ox);
            // Rows are counted from the edge where mv is 1, so a cut tile falls at the other edge.
            // With tsy = 0.25 and no offset, mv = 0.9 gives 0.1 / 0.25 = 0.4 and v = 0.6.
            v = 1 - Fract((1 - mv) / tsy - oy);
          }
          st = Bilinear(sticker, kTw, kTh, u, v);
        }
        const Rgba src = Texel(f.frame, w, h, px, py);
        // Both sources have alpha 1 here, so this equals the opacity.
        const double o = c.opacity * st.v[3];
        double expected[4];
        for (int ch = 0; ch < 3; ++ch) {
          // This b is the frame's channel and hides the quad side b declared above.
          const double s = st.v[ch], b = src.v[ch];
          // For b = 0.5 and s = 0.4, screen gives 0.7, multiply 0.2 and normal 0.4.
          const double layer = c.blend == 1 ? b + s - b * s : c.blend == 3 ? b * s : s;
          const double blended = b + (layer - b) * o;
          // Opacity and mask act one after the other, so their effects multiply: opacity 0.6 under
          // a mask of 0.5 moves the pixel 0.3 of the way to the layer.
          expected[ch] = b + (blended - b) * maskValue;
        }
        // Transparency cuts the frame's alpha by the mask after any inversion, whatever the
        // opacity: alpha 0.8 under a mask of 0.25 becomes 0.6.
        expected[3] = c.transparent ? src.v[3] * (1 - maskValue) : src.v[3];
        for (int ch = 0; ch < 4; ++ch)
          worst = std::max(worst, static_cast<int>(std::lround(std::abs(expected[ch] * 255 - out[(py * w + px) * 4 + ch]))));
      }
    // Two steps of 255 leave room for 8-bit rounding and the GPU's filtering precision.
    EXPECT_LE(worst, 2);
  }

  // A sequence without a resident image passes the input through.
  GXInsideSegmentModule empty(&zipManager, nullptr);
  empty.setPackageName(name);
  // The package has no such folder. Parsing still succeeds, and the lack of an image is reported
  // by the render as -4.
  empty.setName("nothing");
  ASSERT_EQ(empty.parseJson(Json::parse(R"({"positionType":65536,"texture":{"path":"none"}})"), "3.0"), 0);
  empty.updateInstances(nullptr);
  GXRenderFrameContext context = FrameContext(source, target, kS, kS, 0);
  EXPECT_EQ(renderer.render(&empty, context), -4);
  renderer.releaseModules({empty.getModuleId()});
  // Frame holds plain GL names without a destructor, and its copies share them, so they are
  // deleted once, here.
  for (const Frame& f : frames) {
    GLuint textures[] = {f.source, f.target, f.maskTexture};
    glDeleteTextures(3, textures);
  }
}

// A playing sequence moves on to its next image, and keeps the last one
// shown while the next cannot be decoded.
TEST_F(SegmentStickerDraw, ASequenceMovesOnAndABrokenImageKeepsTheEarlierOne) {
  std::vector<uint8_t> first(kS * kS * 3), second(kS * kS * 3);
  for (size_t i = 0; i < first.size(); ++i) {
    first[i] = static_cast<uint8_t>(i * 7 % 251);
    second[i] = static_cast<uint8_t>(255 - i * 5 % 241);
  }
  for (const bool broken : {false, true}) {
    SCOPED_TRACE(broken);
    // The broken file keeps an image's name, so it takes its place in the sequence and fails only
    // when decoded.
    const std::string zip = dz_test::WriteZip(
        {{"fx/fx.json", "{}"},
         {"fx/seg/img_0.png", tone_kit::Png(kS, kS, first)},
         {"fx/seg/img_1.png", broken ? std::string("not a picture") : tone_kit::Png(kS, kS, second)}});
    dovoradad::ZipManager zipManager;
    std::string name;
    auto buffer = std::make_shared<dovoradad::ar::GXMemoryBuffer>(zip.size());
    std::copy(zip.begin(), zip.end(), buffer->data);
    ASSERT_EQ(zipManager.LoadPackageFromBuffer(buffer, name, 1, -1.0f), 0);
    const std::vector<uint8_t> frame = dz_test::Pattern(kS, kS, 5);
    const GLuint source = dz_test::RawTexture(kS, kS, frame.data());
    const GLuint target = dz_test::RawTexture(kS, kS, nullptr);
    GXInsideSegmentRenderer renderer;
    renderer.setMasks(GXFrameMasks{});
    GXInsideSegmentModule module(&zipManager, nullptr);
    module.setPackageName(name);
    module.setName("seg");
    // At 25 images a second each lasts 40 ms. The updates below add 0, 20 and 20 ms, so the second
    // image is due on the third frame. Kind 0x80000 has no mask, so the sticker covers the whole
    // frame.
    const Json part = {{"positionType", 0x80000}, {"texture", {{"path", "img"}, {"targetFPS", 25}}}};
    ASSERT_EQ(module.parseJson(part, "3.0"), 0);
    module.updateInstances(nullptr);
    GXEventList events;
    GXPlayingParam playing;
    module.setInstanceState(GX_STATE_PLAYING, &playing, events, 0);
    GXRenderFrameContext context = FrameContext(source, target, kS, kS, 0);
    std::vector<std::vector<uint8_t>> shown;
    for (int frameNumber = 1; frameNumber <= 3; ++frameNumber) {
      ASSERT_EQ(module.update(frameNumber, kS, kS, nullptr, events, 0, frameNumber == 1 ? 0.0f : 20.0f), 0);
      ASSERT_EQ(renderer.render(&module, context), 0) << frameNumber;
      shown.push_back(dz_test::ReadTexture(target, kS, kS));
    }
    // Shows that the first image was really drawn; otherwise the equality expected for the broken
    // file would also hold if nothing were ever painted.
    ASSERT_NE(shown[0], frame);
    if (broken) {
      EXPECT_EQ(shown[2], shown[0]);
    } else {
      EXPECT_NE(shown[2], shown[0]);
    }
    GLuint textures[] = {source, target};
    glDeleteTextures(2, textures);
  }
}

TEST_F(SegmentStickerDraw, SkinMaskAndOddSizes) {
  // The skin kind erodes and softens its mask at half size; a 1-pixel-high
  // frame still gets a 1x1 half-size mask.
  for (const int h : {1, 9}) {
    const int w = 5;
    std::vector<uint8_t> frame = dz_test::Pattern(w, h, 2);
    std::vector<uint8_t> mask(w * h * 4, 255);
    const GLuint source = dz_test::RawTexture(w, h, frame.data());
    const GLuint target = dz_test::RawTexture(w, h, nullptr);
    const GLuint maskTexture = dz_test::RawTexture(w, h, mask.data());
    GXInsideSegmentRenderer renderer;
    GXFrameMasks masks;
    masks.kinds[kMaskSkin].id = maskTexture;
    renderer.setMasks(masks);
    GXInsideSegmentModule module(nullptr, nullptr);
    // A colour needs no image, so the module works without a zip manager. The 2 in positionType2
    // stands for bit 33 of the kind, and the colour lies out of range on both sides.
    ASSERT_EQ(module.parseJson(Json::parse(R"({"positionType2":2,"color":[300,-5,0]})"), "3.0"), 0);
    module.updateInstances(nullptr);
    GXRenderFrameContext context = FrameContext(source, target, w, h, 0);
    ASSERT_EQ(renderer.render(&module, context), 0);
    const std::vector<uint8_t> out = dz_test::ReadTexture(target, w, h);
    // All-white mask: the clamped colour (255, 0, 0) everywhere.
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], 0);
    GLuint textures[] = {source, target, maskTexture};
    glDeleteTextures(3, textures);
  }
}

TEST_F(SegmentStickerDraw, EachKindDrawsOverItsMask) {
  // A speck in each kind's own mask is painted and nothing else; the skin
  // mask is eroded before its softening, which takes the speck away.
  constexpr int kW = 16;
  std::vector<uint8_t> frame = dz_test::Pattern(kW, kW, 3);
  std::vector<uint8_t> mask(kW * kW * 4, 0);
  for (const int y : {8, 9})
    for (const int x : {8, 9}) std::fill_n(&mask[(y * kW + x) * 4], 4, 255);
  const GLuint source = dz_test::RawTexture(kW, kW, frame.data());
  const GLuint target = dz_test::RawTexture(kW, kW, nullptr);
  const GLuint maskTexture = dz_test::RawTexture(kW, kW, mask.data());
  for (const uint64_t kind : {kMaskFigure, kMaskSky, kMaskHair, kMaskHead, kMaskCloth, kMaskSkin}) {
    SCOPED_TRACE(kind);
    GXInsideSegmentRenderer renderer;
    GXFrameMasks masks;
    masks.kinds[kind].id = maskTexture;
    renderer.setMasks(masks);
    GXInsideSegmentModule module(nullptr, nullptr);
    // Splits the kind into the two words the module joins again: 0x200000000 becomes 0 and 2. A
    // kind with bit 31 set would not survive this, because positionType widens with its sign.
    const Json part = {{"positionType", static_cast<int>(kind & 0xFFFFFFFFULL)},
                       {"positionType2", static_cast<int>(kind >> 32)},
                       {"color", {255, 255, 255}}};
    ASSERT_EQ(module.parseJson(part, "3.0"), 0);
    module.updateInstances(nullptr);
    GXRenderFrameContext context = FrameContext(source, target, kW, kW, 0);
    ASSERT_EQ(renderer.render(&module, context), 0);
    const std::vector<uint8_t> out = dz_test::ReadTexture(target, kW, kW);
    int outside = 0, speck = 0;
    for (size_t i = 0; i < out.size(); ++i) {
      // i / 4 * 4 is the red byte of the pixel that byte i belongs to (14 gives 12), so all four
      // channels, alpha included, are sorted by that pixel's mask.
      int& worst = mask[i / 4 * 4] ? speck : outside;
      worst = std::max(worst, std::abs(out[i] - frame[i]));
    }
    EXPECT_LE(outside, 1);
    // Erosion removes a 2 x 2 speck before the softening can spread it, so for skin the painted
    // area has to stay as unchanged as the rest.
    if (kind == kMaskSkin)
      EXPECT_LE(speck, 1);
    else
      EXPECT_GT(speck, 50);
  }
  GLuint textures[] = {source, target, maskTexture};
  glDeleteTextures(3, textures);
}

// A mask of part of the frame (an 8 x 6 mask at (8, 6) of the upright frame,
// 3 x 3 frame pixels per mask pixel) paints inside its box only: inside, the
// output is the one under a whole-frame mask of the same value, outside it
// the one under a whole-frame 0 mask (no mask: the inverse mask paints
// there). Every kind, both mask senses and each quarter turn are swept.
TEST_F(SegmentStickerDraw, PartialMaskPaintsInsideItsBoxOnly) {
  constexpr int W = 48, H = 32, MW = 8, MH = 6;
  const std::vector<uint8_t> frame = dz_test::Pattern(W, H, 4);
  const GLuint source = dz_test::RawTexture(W, H, frame.data());
  const GLuint target = dz_test::RawTexture(W, H, nullptr);
  const GLuint full = dz_test::SolidTexture(MW, MH, 255), none = dz_test::SolidTexture(MW, MH, 0);
  // Left, top, right and bottom in upright frame pixels: 8, 6, 32, 24. On a turned frame, 32
  // pixels wide when upright, the box reaches exactly to the right edge.
  const float box[4] = {8, 6, 8 + 3 * MW, 6 + 3 * MH};
  for (const uint64_t kind : {kMaskFigure, kMaskSky, kMaskHair, kMaskHead, kMaskCloth, kMaskSkin})
    for (const bool inverse : {false, true})
      for (int rotation = 0; rotation < 4; ++rotation) {
        SCOPED_TRACE(std::to_string(kind) + (inverse ? " inverse " : " ") + std::to_string(rotation));
        const bool turned = rotation % 2 == 1;
        // Mask placement is given in the upright frame, whose sides swap on odd turns: 32 x 48
        // instead of 48 x 32.
        const float uprightW = turned ? H : W, uprightH = turned ? W : H;
        // A new renderer and module for each draw keep one mask from affecting the next. The
        // target is shared, so its pixels are read out before the following draw overwrites them.
        auto draw = [&](const GXMaskTexture& mask) {
          GXInsideSegmentRenderer renderer;
          GXFrameMasks masks;
          masks.kinds[kind] = mask;
          renderer.setMasks(masks);
          GXInsideSegmentModule module(nullptr, nullptr);
          const Json part = {{"positionType", static_cast<int>(kind & 0xFFFFFFFFULL)},
                             {"positionType2", static_cast<int>(kind >> 32)},
                             {"color", {255, 255, 255}},
                             {"inverseMask", inverse}};
          // EXPECT rather than ASSERT, because a fatal assertion returns without a value and this
          // lambda returns the pixels.
          EXPECT_EQ(module.parseJson(part, "3.0"), 0);
          module.updateInstances(nullptr);
          GXRenderFrameContext context = FrameContext(source, target, W, H, rotation);
          EXPECT_EQ(renderer.render(&module, context), 0);
          return dz_test::ReadTexture(target, W, H);
        };
        // The scale stretches the 8 x 6 mask over the whole upright frame: 6 by 5.33 frame pixels
        // per mask pixel, or 4 by 8 when turned.
        const std::vector<uint8_t> inside =
            draw(GXMaskTexture{full, MW, MH, 0.0f, 0.0f, uprightW / MW, uprightH / MH, 0});
        const std::vector<uint8_t> outside =
            draw(GXMaskTexture{none, MW, MH, 0.0f, 0.0f, uprightW / MW, uprightH / MH, 0});
        const std::vector<uint8_t> out =
            draw(GXMaskTexture{full, MW, MH, box[0], box[1], 3.0f, 3.0f, 0});
        // Compares against both references, so neither mask sense needs its own case: with the
        // inverse mask it is the 0-mask draw that is painted and the full one that keeps the
        // frame.
        dz_test::ExpectInsideBoxOnly(out, inside, outside, W, H, rotation, box, 200, 500);
      }
  GLuint textures[] = {source, target, full, none};
  glDeleteTextures(4, textures);
}

}  // namespace
