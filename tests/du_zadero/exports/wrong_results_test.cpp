// Results that used to be wrong when called from outside: the in-place
// semi-planar to planar conversion, the effect render of a padded input
// image and into a padded output image, mirroring records whose edges sit
// at the ends of int, float segment masks drawn as their bytes, and a legacy
// face or hand sticker without a trigger on targets that come after the first
// frame, and a hand sticker placed by its box's corners in turned frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "du_zadero_animal_face.h"
#include "du_zadero_color_convert.h"
#include "du_zadero_effect.h"
#include "du_zadero_human_action.h"
#include "du_zadero_sticker.h"
#include "outside_context.h"
#include "outside_kit.h"

namespace {

std::vector<unsigned char> Pattern(size_t n, int seed) {
  std::vector<unsigned char> bytes(n);
  for (size_t i = 0; i < n; ++i) {
    bytes[i] = static_cast<unsigned char>((i * 37 + static_cast<size_t>(seed) * 11) ^ (i >> 3));
  }
  return bytes;
}

TEST(WrongResultsTest, InPlaceSemiPlanarToPlanarEqualsTheCopy) {
  const int w = 8, h = 6;
  const size_t bytes = static_cast<size_t>(w) * h * 3 / 2;
  for (int type : {GX_NV12_YUV420P, GX_NV21_YUV420P}) {
    SCOPED_TRACE(type);
    const std::vector<unsigned char> source = Pattern(bytes, type);
    std::vector<unsigned char> apart(bytes, 0);
    ASSERT_EQ(du_zadero_color_convert(source.data(), apart.data(), w, h, type), 0);
    std::vector<unsigned char> in_place = source;
    ASSERT_EQ(du_zadero_color_convert(in_place.data(), in_place.data(), w, h, type), 0);
    EXPECT_EQ(in_place, apart);
    // The planes are the pairs spread out: U first for NV12, V first for NV21.
    const size_t luma = static_cast<size_t>(w) * h, quarter = luma / 4;
    const size_t u_first = type == GX_NV12_YUV420P ? 0 : 1;
    for (size_t i = 0; i < quarter; ++i) {
      EXPECT_EQ(apart[luma + i], source[luma + 2 * i + u_first]);
      EXPECT_EQ(apart[luma + quarter + i], source[luma + 2 * i + (1 - u_first)]);
    }
  }
}

TEST(WrongResultsTest, EffectRenderReadsTheInputAtItsStride) {
  ASSERT_EQ(outside_make_context_current(), 0);
  void* effect = nullptr;
  ASSERT_EQ(du_zadero_effect_create_handle(0, &effect), 0);
  const int w = 8, h = 6, row = w * 4;
  const std::vector<unsigned char> packed = Pattern(static_cast<size_t>(row) * h, 3);
  // The same pixels with 12 bytes of padding after each row.
  const int stride = row + 12;
  std::vector<unsigned char> padded(static_cast<size_t>(stride) * h, 0xEE);
  for (int y = 0; y < h; ++y) {
    std::memcpy(&padded[static_cast<size_t>(stride) * y], &packed[static_cast<size_t>(row) * y],
                row);
  }
  std::vector<unsigned char> results[2];
  const unsigned char* inputs[2] = {packed.data(), padded.data()};
  const int strides[2] = {0, stride};
  for (int k = 0; k < 2; ++k) {
    const unsigned int target = outside_texture(w, h, nullptr);
    gx_image_t image{const_cast<unsigned char*>(inputs[k]), GX_PIX_FMT_RGBA8888, w, h,
                     strides[k], 0};
    gx_effect_texture_t out{target, w, h, 0};
    gx_effect_render_in_param_t input{};
    input.p_image = &image;
    gx_effect_render_out_param_t output{};
    output.p_tex = &out;
    ASSERT_EQ(du_zadero_effect_render(effect, &input, &output), 0);
    results[k].resize(static_cast<size_t>(row) * h);
    ASSERT_EQ(outside_read_texture(target, w, h, results[k].data()), 0);
  }
  EXPECT_EQ(results[1], results[0]);
  // The frame reached the target (the pattern holds no row of zeros).
  EXPECT_NE(results[0], std::vector<unsigned char>(results[0].size(), 0));
  EXPECT_EQ(du_zadero_effect_destroy_handle(effect), 0);
}

TEST(WrongResultsTest, EffectRenderWritesTheOutputAtItsStride) {
  ASSERT_EQ(outside_make_context_current(), 0);
  void* effect = nullptr;
  ASSERT_EQ(du_zadero_effect_create_handle(0, &effect), 0);
  const int w = 8, h = 6;
  const std::vector<unsigned char> pixels = Pattern(static_cast<size_t>(w) * h * 4, 5);
  const unsigned int source = outside_texture(w, h, pixels.data());
  // RGBA and RGB out, each packed and with 12 bytes of padding per row.
  for (gx_pixel_format format : {GX_PIX_FMT_RGBA8888, GX_PIX_FMT_RGB888}) {
    SCOPED_TRACE(format);
    const int row = w * (format == GX_PIX_FMT_RGBA8888 ? 4 : 3), stride = row + 12;
    std::vector<unsigned char> packed(static_cast<size_t>(row) * h, 0);
    std::vector<unsigned char> padded(static_cast<size_t>(stride) * h, 0xEE);
    unsigned char* data[2] = {packed.data(), padded.data()};
    const int strides[2] = {0, stride};
    for (int k = 0; k < 2; ++k) {
      gx_effect_texture_t in{source, w, h, 0};
      gx_image_t image{data[k], format, w, h, strides[k], 0};
      gx_effect_render_in_param_t input{};
      input.p_tex = &in;
      gx_effect_render_out_param_t output{};
      output.p_image = &image;
      ASSERT_EQ(du_zadero_effect_render(effect, &input, &output), 0);
    }
    EXPECT_NE(packed, std::vector<unsigned char>(packed.size(), 0));
    for (int y = 0; y < h; ++y) {
      const unsigned char* at = &padded[static_cast<size_t>(stride) * y];
      EXPECT_EQ(std::memcmp(at, &packed[static_cast<size_t>(row) * y], row), 0) << "row " << y;
      for (int x = row; x < stride; ++x) EXPECT_EQ(at[x], 0xEE) << "padding of row " << y;
    }
  }
  EXPECT_EQ(du_zadero_effect_destroy_handle(effect), 0);
}

TEST(WrongResultsTest, MirroringEdgesAtTheEndsOfIntSaturates) {
  du_zadero_face_t face{};
  face.face106.rect = {-20, 0, -10, 0};
  du_zadero_human_action_t result{};
  result.p_face = &face;
  result.face_count = 1;
  du_zadero_human_action_mirror(INT_MAX, &result);
  EXPECT_EQ(face.face106.rect.left, INT_MAX);
  EXPECT_EQ(face.face106.rect.right, INT_MAX);

  gx_animal_face_t animal{};
  animal.rect = {0, 0, INT_MIN, 0};
  du_zadero_animal_face_mirror(100, &animal, 1);
  EXPECT_EQ(animal.rect.left, INT_MAX);  // 99 - INT_MIN, saturated
  EXPECT_EQ(animal.rect.right, 99);
}

TEST(WrongResultsTest, SubModelsThatCannotBeOpenedLeaveNoHandle) {
  // No package opens: the last refusal's code and no handle; none given: a
  // handle without models.
  const char* missing[2] = {"/nonexistent/a.model", "/nonexistent/b.model"};
  void* handle = nullptr;
  EXPECT_EQ(du_zadero_human_action_create_with_sub_models(missing, 2, 0, &handle), -7);
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(du_zadero_human_action_create_with_sub_models(nullptr, 0, 0, &handle), 0);
  ASSERT_NE(handle, nullptr);
  du_zadero_human_action_destroy(handle);
  // A directory opens but is no package: one declared code.
  EXPECT_EQ(du_zadero_human_action_create("/", 0, &handle), -8);
}

TEST(WrongResultsTest, FloatSegmentMasksDrawAsTheirGreyLevels) {
  ASSERT_EQ(outside_make_context_current(), 0);
  void* human = nullptr;
  ASSERT_EQ(du_zadero_human_action_create(nullptr, 0, &human), 0);
  const int w = 4, h = 4;
  // One value per row: background, half, full, and past full (clamped);
  // the same levels as grey bytes and as floats, the floats' rows padded.
  const unsigned char grey[4] = {0, 128, 255, 255};
  const float level[4] = {0.0f, 128.0f / 255.0f, 1.0f, 7.5f};
  std::vector<unsigned char> grey_mask(w * h);
  const int float_stride = w * 4 + 8;
  std::vector<unsigned char> float_mask(static_cast<size_t>(float_stride) * h, 0xEE);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      grey_mask[y * w + x] = grey[y];
      std::memcpy(&float_mask[static_cast<size_t>(y) * float_stride + 4 * x], &level[y], 4);
    }
  }
  gx_image_t masks[2] = {{grey_mask.data(), GX_PIX_FMT_GRAY8, w, h, w, 0},
                         {float_mask.data(), GX_PIX_FMT_FLOAT, w, h, float_stride, 0}};
  std::vector<unsigned char> drawn[2];
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k == 0 ? "grey" : "float");
    const unsigned int target = outside_texture(w, h, nullptr);
    gx_segment_entry_t entry{};
    entry.p_segment = &masks[k];
    du_zadero_texture_t texture{target, w, h, 6};
    ASSERT_EQ(du_zadero_human_action_post_process_segment(human, &entry, DU_ZADERO_SEG_BACKGROUND,
                                                          &texture),
              0);
    drawn[k].resize(static_cast<size_t>(w) * h * 4);
    ASSERT_EQ(outside_read_texture(target, w, h, drawn[k].data()), 0);
    for (int y = 0; y < h; ++y) EXPECT_NEAR(drawn[k][(y * w + 1) * 4], grey[y], 1) << "row " << y;
  }
  EXPECT_EQ(drawn[1], drawn[0]);
  du_zadero_human_action_destroy(human);
}

// A face whose 106 points lie on a grid of 2-pixel steps from (x0, y0):
// point k at (x0 + 2 (k % 11), y0 + 2 (k / 11)), point 60 at (x0 + 10, y0 + 10).
du_zadero_face_t GridFace(int id, float x0, float y0) {
  du_zadero_face_t face{};
  for (int k = 0; k < 106; ++k) {
    face.face106.points_array[k] = {x0 + 2.0f * (k % 11), y0 + 2.0f * (k / 11)};
    face.face106.visibility_array[k] = 1.0f;
  }
  face.face106.rect = {static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x0) + 20,
                       static_cast<int>(y0) + 20};
  face.face106.score = 1.0f;
  face.face106.eye_dist = 10.0f;
  face.face106.ID = id;
  face.face_action = DU_ZADERO_FACE_DETECT;
  return face;
}

void ReleaseHandle(void* handle, bool effect) {
  if (effect) {
    EXPECT_EQ(du_zadero_effect_destroy_handle(handle), 0);
  } else {
    du_zadero_sticker_destroy(handle);
  }
}

// A sticker handle (or an effect handle, in image mode) holding the package,
// its pictures read before its first frame; null when either call fails.
void* PackageHandle(bool effect, const std::string& package) {
  void* handle = nullptr;
  int id = -1;
  int code;
  if (effect) {
    const gx_effect_buffer_t buffer{package.data(), static_cast<int>(package.size())};
    code = du_zadero_effect_create_handle(GX_EFFECT_CONFIG_IMAGE_MODE, &handle);
    if (code == 0) code = du_zadero_effect_add_package_from_buffer(handle, &buffer, &id);
  } else {
    code = du_zadero_sticker_create(&handle);
    if (code == 0) code = du_zadero_sticker_set_waiting_material_loaded(handle, true);
    if (code == 0)
      code = du_zadero_sticker_add_package_from_buffer(handle, package.data(),
                                                       static_cast<int>(package.size()), &id);
  }
  if (code != 0 && handle) {
    ReleaseHandle(handle, effect);
    handle = nullptr;
  }
  return handle;
}

// One frame of the handle from texture `in` into `out`, as each family takes it.
int DrawFrame(void* handle, bool effect, unsigned int in, unsigned int out, int w, int h,
              int rotation, du_zadero_human_action_t* detection, double timeMs) {
  if (!effect)
    return du_zadero_sticker_process_texture(handle, in, w, h, rotation, 0, false, detection,
                                             nullptr, out);
  gx_effect_texture_t source{in, w, h, 0}, target{out, w, h, 0};
  gx_effect_render_in_param_t input{};
  input.p_human = detection;
  input.p_tex = &source;
  input.rotate = rotation;
  input.time_stamp_ms = timeMs;
  gx_effect_render_out_param_t output{};
  output.p_tex = &target;
  return du_zadero_effect_render(handle, &input, &output);
}

// Runs `body` on a sticker handle and on an effect handle, each holding the
// package, with an input texture of `picture` and an output texture, w x h.
template <typename Body>
void OnBothFamilies(const std::string& package, int w, int h,
                    const std::vector<unsigned char>& picture, Body body) {
  for (const bool effect : {false, true}) {
    SCOPED_TRACE(effect ? "effect handle" : "sticker handle");
    void* handle = PackageHandle(effect, package);
    ASSERT_NE(handle, nullptr);
    body(effect, handle, outside_texture(w, h, picture.data()), outside_texture(w, h, nullptr));
    ReleaseHandle(handle, effect);
  }
}

// A hand whose box is the 20-pixel square from (x0, y0), showing `action`.
gx_hand_record_t GridHand(int id, int x0, int y0, uint64_t action) {
  gx_hand_record_t hand{};
  hand.id = id;
  hand.rect = {x0, y0, x0 + 20, y0 + 20};
  hand.hand_action = action;
  hand.score = 1.0f;
  return hand;
}

// A version-2 sticker naming no trigger is shown on every target it follows:
// on one that comes after the first frame and on those after a first frame
// without any, through the sticker and the effect handle alike. The family:
// a face part, and hand parts following the hand, a gesture of the low word
// and one of the high word (positionType2).
TEST(WrongResultsTest, ATriggerlessLegacyStickerShowsOnTargetsThatComeLater) {
  ASSERT_EQ(outside_make_context_current(), 0);
  // A green square: on a face centred on point 60 and as wide as points 0
  // to 10; on a hand centred on its box and as wide as the box.
  const std::string facePlace =
      R"("position":{"positionX":[{"x":8,"y":8,"index":60}]},
         "scale":{"scaleX":{"pointA":[{"x":0,"y":0,"index":0}],"pointB":[{"x":16,"y":0,"index":10}]}})";
  const std::string handPlace =
      R"("position":{"positionX":[{"x":8,"y":8,"index":110},{"x":8,"y":8,"index":113}],
                     "positionY":[{"x":8,"y":8,"index":110},{"x":8,"y":8,"index":113}]},
         "scale":{"scaleX":{"pointA":[{"x":0,"y":0,"index":110}],"pointB":[{"x":16,"y":0,"index":111}]}})";
  const struct {
    const char* name;
    std::string target;  // the part's target keys
    const std::string& place;
    uint64_t action;  // 0: faces, else the hands' action word
  } kinds[] = {
      {"face", R"("positionType":4)", facePlace, 0},
      {"hand", R"("positionType":256)", handPlace, DU_ZADERO_HAND_DETECT},
      {"hand gesture", R"("positionType":2048)", handPlace, DU_ZADERO_HAND_GOOD},
      {"hand gesture of the high word", R"("positionType":0,"positionType2":256)", handPlace,
       DU_ZADERO_HAND_ILOVEYOU},
  };
  const int w = 64, h = 32;
  const std::vector<unsigned char> grey(static_cast<size_t>(w) * h * 4, 128);
  // Target a, target b, each frame's targets, and whether each target's
  // centre shows the sticker.
  const struct {
    std::vector<int> targets;
    bool onA, onB;
  } frames[] = {{{}, false, false}, {{0}, true, false}, {{0, 1}, true, true},
                {{1}, false, true}, {{}, false, false}, {{0}, true, false}};
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.name);
    const std::string package = dz_exports::StoredZip(
        {{"pkg/pkg.json",
          R"({"version":"2.0","parts":{"s":{)" + kind.target +
              R"(,"width":16,"height":16,"frameCount":1,"rotateCenter":[{"x":8,"y":8}],)" +
              kind.place + "}}}"},
         {"pkg/s/s_000.png", dz_exports::ColourPng(16, 0, 255, 0)}});
    const du_zadero_face_t faces[2] = {GridFace(3, 4, 6), GridFace(8, 36, 6)};
    const gx_hand_record_t hands[2] = {GridHand(3, 4, 6, kind.action),
                                       GridHand(8, 36, 6, kind.action)};
    OnBothFamilies(
        package, w, h, grey, [&](bool effect, void* handle, unsigned int in, unsigned int out) {
          for (size_t f = 0; f < sizeof(frames) / sizeof(frames[0]); ++f) {
            SCOPED_TRACE("frame " + std::to_string(f));
            std::vector<du_zadero_face_t> frameFaces;
            std::vector<gx_hand_record_t> frameHands;
            for (const int t : frames[f].targets) {
              if (kind.action == 0) {
                frameFaces.push_back(faces[t]);
              } else {
                frameHands.push_back(hands[t]);
              }
            }
            du_zadero_human_action_t detection{};
            detection.p_face = frameFaces.empty() ? nullptr : frameFaces.data();
            detection.face_count = static_cast<int>(frameFaces.size());
            detection.p_hand = frameHands.empty() ? nullptr : frameHands.data();
            detection.hand_count = static_cast<int>(frameHands.size());
            ASSERT_EQ(DrawFrame(handle, effect, in, out, w, h, 0, &detection,
                                40.0 * static_cast<double>(f)),
                      0);
            std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * 4);
            ASSERT_EQ(outside_read_texture(out, w, h, pixels.data()), 0);
            // Each target's centre: green under its sticker, the grey frame else.
            const int centres[2][2] = {{14, 16}, {46, 16}};
            const bool shown[2] = {frames[f].onA, frames[f].onB};
            for (int k = 0; k < 2; ++k) {
              const size_t at = static_cast<size_t>(centres[k][1]) * w + centres[k][0];
              const unsigned char* p = &pixels[at * 4];
              EXPECT_EQ(p[1], shown[k] ? 255 : 128) << (k == 0 ? "target a" : "target b");
              EXPECT_EQ(p[0], shown[k] ? 0 : 128) << (k == 0 ? "target a" : "target b");
            }
          }
        });
  }
}

// A hand sticker placed by the corners of the hand's box lands on the same
// corner of the hand, as large, in a frame handed in turned by each of the
// four rotations, through the sticker and the effect handle: the corners
// are those of the hand as it stands upright, as the screen's corners are.
TEST(WrongResultsTest, AHandStickerPlacedByItsBoxCornersFollowsTheTurnedFrame) {
  ASSERT_EQ(outside_make_context_current(), 0);
  // A green square with its top-left corner on the box's top-left corner
  // (110) and as wide as the box (110 to 111).
  const std::string package = dz_exports::StoredZip(
      {{"pkg/pkg.json",
        R"({"version":"2.0","parts":{"s":{"positionType":256,"width":16,"height":16,
          "frameCount":1,"rotateCenter":[{"x":0,"y":0}],
          "position":{"positionX":[{"x":0,"y":0,"index":110}],"positionY":[{"x":0,"y":0,"index":110}]},
          "scale":{"scaleX":{"pointA":[{"x":0,"y":0,"index":110}],
                             "pointB":[{"x":16,"y":0,"index":111}]}}}}})"},
       {"pkg/s/s_000.png", dz_exports::ColourPng(16, 0, 255, 0)}});
  // Upright, the frame is 48 x 40 and the hand's box (8, 8)-(28, 20): the
  // sticker covers (8, 8)-(28, 28).
  const int uw = 48, uh = 40;
  // Where the upright point (ux, uy) lies in the frame handed in, which the
  // rotation's clockwise quarter turns make upright.
  auto inFrame = [&](int rotation, float ux, float uy, float& x, float& y) {
    const float fw = rotation % 2 ? uh : uw, fh = rotation % 2 ? uw : uh;
    switch (rotation) {
      case 1:
        x = uy, y = fh - ux;
        break;
      case 2:
        x = fw - ux, y = fh - uy;
        break;
      case 3:
        x = fw - uy, y = ux;
        break;
      default:
        x = ux, y = uy;
        break;
    }
  };
  const struct {
    float ux, uy;
    bool green;
  } probes[] = {{18, 14, true}, {10, 26, true},  {26, 10, true}, {18, 4, false},
                {4, 14, false}, {34, 14, false}, {18, 34, false}};
  for (int rotation = 0; rotation < 4; ++rotation) {
    SCOPED_TRACE("rotation " + std::to_string(rotation));
    const int w = rotation % 2 ? uh : uw, h = rotation % 2 ? uw : uh;
    float x0, y0, x1, y1;
    inFrame(rotation, 8, 8, x0, y0);
    inFrame(rotation, 28, 20, x1, y1);
    gx_hand_record_t hand{};
    hand.id = 2;
    hand.rect = {static_cast<int>(std::min(x0, x1)), static_cast<int>(std::min(y0, y1)),
                 static_cast<int>(std::max(x0, x1)), static_cast<int>(std::max(y0, y1))};
    hand.hand_action = DU_ZADERO_HAND_DETECT;
    hand.score = 1.0f;
    du_zadero_human_action_t detection{};
    detection.p_hand = &hand;
    detection.hand_count = 1;
    const std::vector<unsigned char> grey(static_cast<size_t>(w) * h * 4, 128);
    OnBothFamilies(
        package, w, h, grey, [&](bool effect, void* handle, unsigned int in, unsigned int out) {
          EXPECT_EQ(DrawFrame(handle, effect, in, out, w, h, rotation, &detection, 0.0), 0);
          std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * 4);
          ASSERT_EQ(outside_read_texture(out, w, h, pixels.data()), 0);
          for (const auto& probe : probes) {
            float x, y;
            inFrame(rotation, probe.ux, probe.uy, x, y);
            const unsigned char* p =
                &pixels[(static_cast<size_t>(y) * w + static_cast<size_t>(x)) * 4];
            EXPECT_EQ(p[1], probe.green ? 255 : 128)
                << "upright (" << probe.ux << ", " << probe.uy << ")";
            EXPECT_EQ(p[0], probe.green ? 0 : 128)
                << "upright (" << probe.ux << ", " << probe.uy << ")";
          }
        });
  }
}

}  // namespace
