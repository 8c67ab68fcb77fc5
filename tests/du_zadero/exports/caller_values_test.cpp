// Numbers inside the results an application builds itself and hands to the
// render families: a value the library cannot use must cost at most that
// frame's use of it, never the call or a later frame. Each bad frame is
// followed by a good one, which must look as a fresh handle's first frame.
// The face is the one the converted face package finds on the photograph.
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "du_zadero_beautify.h"
#include "du_zadero_effect.h"
#include "du_zadero_human_action.h"
#include "du_zadero_makeup.h"
#include "du_zadero_sticker.h"
#include "du_zadero_utils.h"
#include "outside_context.h"
#include "outside_kit.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include "dz/stb_image_unit.h"

namespace caller_values {

constexpr int kSide = 64;
constexpr int kMaskSide = 16;

// The photograph's face, scaled to a kSide frame (a copy the test owns), and
// the frame's pixels.
struct Photograph {
  du_zadero_human_action_t faces{};
  std::vector<unsigned char> pixels;
  ~Photograph() { du_zadero_human_action_delete(&faces); }
};

#ifdef DZ_REAL_MODELS_DIR
bool LoadPhotograph(Photograph& out) {
  int w = 0, h = 0, channels = 0;
  unsigned char* photo = stbi_load(DZ_TEST_DATA_DIR "/astronaut.png", &w, &h, &channels, 4);
  if (!photo) return false;
  du_zadero_handle_t tracker = nullptr;
  du_zadero_human_action_t found{};
  // Image mode (bit 18): one call finds the face.
  bool ok = du_zadero_human_action_create(DZ_REAL_MODELS_DIR "/face_video.model",
                                          (1u << 16) | (1u << 18), &tracker) == 0 &&
            du_zadero_human_action_detect(tracker, photo, GX_PIX_FMT_RGBA8888, w, h, w * 4,
                                          GX_CLOCKWISE_ROTATE_0, DU_ZADERO_FACE_DETECT,
                                          &found) == 0 &&
            found.face_count == 1 && du_zadero_human_action_copy(&found, &out.faces) == 0;
  du_zadero_human_action_destroy(tracker);
  if (ok) du_zadero_human_action_resize(static_cast<float>(kSide) / static_cast<float>(w), &out.faces);
  out.pixels.resize(static_cast<size_t>(kSide) * kSide * 4);
  for (int y = 0; y < kSide; ++y)
    for (int x = 0; x < kSide; ++x)
      for (int c = 0; c < 4; ++c)
        out.pixels[(static_cast<size_t>(y) * kSide + x) * 4 + c] =
            photo[(static_cast<size_t>(y * h / kSide) * w + x * w / kSide) * 4 + c];
  stbi_image_free(photo);
  return ok;
}
#endif

// A figure mask over the whole frame: opaque in its middle half.
struct FigureMask {
  std::vector<unsigned char> levels = std::vector<unsigned char>(kMaskSide * kMaskSide, 0);
  gx_image_t image{};
  gx_segment_entry_t entry{};
  gx_segment_set_t set{};
  FigureMask() {
    for (int y = kMaskSide / 4; y < 3 * kMaskSide / 4; ++y)
      for (int x = kMaskSide / 4; x < 3 * kMaskSide / 4; ++x) levels[y * kMaskSide + x] = 255;
    image.data = levels.data();
    image.pixel_format = GX_PIX_FMT_GRAY8;
    image.width = image.height = image.stride = kMaskSide;
    entry.p_segment = &image;
    entry.score = 1.0f;
    entry.scale = {static_cast<float>(kSide) / kMaskSide, static_cast<float>(kSide) / kMaskSide};
    set.p_figure = &entry;
  }
};

struct Frame {
  unsigned int in = 0, out = 0;
  const du_zadero_human_action_t* detection = nullptr;
  // The frame before the render families' reshaping: a record of its own,
  // as the internal-mask calls want two.
  const du_zadero_human_action_t* before = nullptr;
};

struct Family {
  const char* name;
  std::function<void*()> make;
  std::function<int(void*, const Frame&)> frame;
  std::function<void(void*)> destroy;
};

std::vector<Family> Families() {
  const std::string& package = dz_exports::ScreenAndSoundPackage();
  const int length = static_cast<int>(package.size());
  return {
      // Reshaping with stickers loaded: the masks follow the reshaped face;
      // the background blur reads the figure mask first.
      {"effect",
       [=] {
         void* e = nullptr;
         const gx_effect_buffer_t buffer{package.data(), length};
         int id = 0;
         EXPECT_EQ(du_zadero_effect_create_handle(0, &e), 0);
         EXPECT_EQ(du_zadero_effect_add_package_from_buffer(e, &buffer, &id), 0);
         EXPECT_EQ(du_zadero_effect_set_beauty_strength(e, EFFECT_BEAUTY_RESHAPE_SHRINK_FACE, 1.0f), 0);
         EXPECT_EQ(du_zadero_effect_set_beauty_strength(e, EFFECT_BEAUTY_RESHAPE_ENLARGE_EYE, 1.0f), 0);
         EXPECT_EQ(du_zadero_effect_set_beauty_strength(e, EFFECT_BEAUTY_TONE_BOKEH, 1.0f), 0);
         return e;
       },
       [](void* e, const Frame& f) {
         gx_effect_texture_t source{f.in, kSide, kSide, 0}, target{f.out, kSide, kSide, 0};
         gx_effect_render_in_param_t input{};
         input.p_tex = &source;
         input.p_human = const_cast<du_zadero_human_action_t*>(f.detection);
         gx_effect_render_out_param_t output{};
         output.p_tex = &target;
         return du_zadero_effect_render(e, &input, &output);
       },
       [](void* e) { du_zadero_effect_destroy_handle(e); }},
      // The application's own reshaping, told through the internal-mask call.
      {"sticker",
       [=] {
         void* s = nullptr;
         int id = 0;
         EXPECT_EQ(du_zadero_sticker_create(&s), 0);
         EXPECT_EQ(du_zadero_sticker_add_package_from_buffer(s, package.data(), length, &id), 0);
         return s;
       },
       [](void* s, const Frame& f) {
         const int r = du_zadero_sticker_update_internal_mask(s, f.before, f.detection, kSide,
                                                              kSide, 0);
         if (r != 0) return r;
         du_zadero_input_params custom{};
         return du_zadero_sticker_process_texture(s, f.in, kSide, kSide, 0, 0, false, f.detection,
                                                  &custom, f.out);
       },
       [](void* s) { du_zadero_sticker_destroy(s); }},
      {"makeup",
       [=] {
         void* m = nullptr;
         int id = 0;
         EXPECT_EQ(du_zadero_makeup_create(&m), 0);
         EXPECT_EQ(du_zadero_makeup_add_makeup_for_type_from_buffer(m, 1, package.data(), length, &id), 0);
         return m;
       },
       [](void* m, const Frame& f) {
         const int r = du_zadero_makeup_update_internal_mask(m, f.before, f.detection, kSide,
                                                             kSide, 0);
         if (r != 0) return r;
         return du_zadero_makeup_process_texture(m, f.in, kSide, kSide, 0, f.detection, f.out);
       },
       [](void* m) { du_zadero_makeup_destroy(m); }},
      // The background blur reads the figure mask.
      {"beautify",
       [] {
         du_zadero_beautify_handle_t b = nullptr;
         EXPECT_EQ(du_zadero_beautify_create(&b), 0);
         EXPECT_EQ(du_zadero_beautify_setparam(b, GX_BEAUTIFY_BOKEH_STRENGTH, 1.0f), 0);
         EXPECT_EQ(du_zadero_beautify_setparam(b, GX_BEAUTIFY_SHRINK_FACE_RATIO, 1.0f), 0);
         return static_cast<void*>(b);
       },
       [](void* b, const Frame& f) {
         return du_zadero_beautify_process_texture(static_cast<du_zadero_beautify_handle_t>(b),
                                                   f.in, kSide, kSide, 0, f.detection, f.out,
                                                   nullptr);
       },
       [](void* b) { du_zadero_beautify_destroy(static_cast<du_zadero_beautify_handle_t>(b)); }},
  };
}

std::vector<unsigned char> Pixels(unsigned int texture) {
  std::vector<unsigned char> px(static_cast<size_t>(kSide) * kSide * 4);
  EXPECT_EQ(outside_read_texture(texture, kSide, kSide, px.data()), 0);
  return px;
}

int LargestDifference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
  int d = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) d = std::max(d, std::abs(a[i] - b[i]));
  return d;
}

// The photograph's face and frame as textures of the test's context.
class PhotographFrames : public testing::Test {
 protected:
  void SetUp() override {
#ifndef DZ_REAL_MODELS_DIR
    GTEST_SKIP() << "built without the converted networks";
#else
    ASSERT_TRUE(LoadPhotograph(photo));
    ASSERT_EQ(outside_make_context_current(), 0);
    frame.in = outside_texture(kSide, kSide, photo.pixels.data());
    frame.out = outside_texture(kSide, kSide, nullptr);
#endif
  }
  void TearDown() override {
    const GLuint textures[] = {frame.in, frame.out};
    if (frame.in != 0) glDeleteTextures(2, textures);
  }
  Photograph photo;
  Frame frame;
};

// One bad value in the figure mask's placement or the face, then a good
// frame.
struct BadValue {
  const char* name;
  void (*spoil)(gx_segment_entry_t& entry, du_zadero_face_t& face);
};

using CallerValues = PhotographFrames;

TEST_F(CallerValues, AnUnusableMaskPlacementCostsOnlyItsFrame) {
  FigureMask good, bad;
  du_zadero_human_action_t goodFrame = photo.faces, badFrame = photo.faces;
  goodFrame.p_segments = &good.set;
  badFrame.p_segments = &bad.set;
  du_zadero_human_action_t before{};
  ASSERT_EQ(du_zadero_human_action_copy(&goodFrame, &before), 0);
  du_zadero_face_t badFace = photo.faces.p_face[0];
  badFrame.p_face = &badFace;
  // Finite scales so small that a frame point divided by them overflows,
  // offsets and face points that are not finite, turns outside
  // gx_rotate_type.
  const BadValue spoils[] = {
      {"scale 1e-37", [](gx_segment_entry_t& e, du_zadero_face_t&) { e.scale.y = 1e-37f; }},
      {"denormal scale", [](gx_segment_entry_t& e, du_zadero_face_t&) { e.scale.x = 1e-40f; }},
      {"NaN offset", [](gx_segment_entry_t& e, du_zadero_face_t&) { e.offset.x = NAN; }},
      {"infinite offset", [](gx_segment_entry_t& e, du_zadero_face_t&) { e.offset.y = -INFINITY; }},
      {"turn INT_MIN", [](gx_segment_entry_t& e, du_zadero_face_t&) { e.rotate = INT_MIN; }},
      {"turn 4", [](gx_segment_entry_t& e, du_zadero_face_t&) { e.rotate = 4; }},
      {"turn -1", [](gx_segment_entry_t& e, du_zadero_face_t&) { e.rotate = -1; }},
      {"NaN face", [](gx_segment_entry_t&, du_zadero_face_t& f) {
         for (gx_pointf_t& p : f.face106.points_array) p = {NAN, NAN};
       }},
      {"face at 1e30", [](gx_segment_entry_t&, du_zadero_face_t& f) {
         for (gx_pointf_t& p : f.face106.points_array) p = {1e30f, -1e30f};
       }},
  };
  for (const Family& family : Families()) {
    SCOPED_TRACE(family.name);
    void* fresh = family.make();
    ASSERT_NE(fresh, nullptr);
    frame.detection = &goodFrame;
    frame.before = &before;
    ASSERT_EQ(family.frame(fresh, frame), 0);
    const std::vector<unsigned char> reference = Pixels(frame.out);
    family.destroy(fresh);
    // One handle takes every bad frame: what one of them left behind shows
    // in the good frame after it.
    void* handle = family.make();
    for (const BadValue& spoil : spoils) {
      SCOPED_TRACE(spoil.name);
      bad.entry = good.entry;
      badFace = photo.faces.p_face[0];
      spoil.spoil(bad.entry, badFace);
      frame.detection = &badFrame;
      EXPECT_EQ(family.frame(handle, frame), 0);
      frame.detection = &goodFrame;
      EXPECT_EQ(family.frame(handle, frame), 0) << "good frame";
      EXPECT_LE(LargestDifference(Pixels(frame.out), reference), 1) << "good frame";
    }
    family.destroy(handle);
  }
  du_zadero_human_action_delete(&before);
}

}  // namespace caller_values

namespace caller_values {

// Try-on products, each with the fields of TryOnParam it reads beyond
// colour and strength.
struct TryOnProduct {
  int type;
  const char* part;
  std::vector<std::function<void(TryOnParam&, float)>> fields;
};

TEST(CallerTryOnValues, ARecordWithAFieldThatIsNotFiniteIsRefusedWhole) {
  ASSERT_EQ(outside_make_context_current(), 0);
  const auto colour = [](TryOnParam& p, float v) { p.color[2] = v; };
  const auto strength = [](TryOnParam& p, float v) { p.strength = v; };
  const auto alpha = [](TryOnParam& p, float v) { p.color[3] = v; };
  const auto regionStrength = [](TryOnParam& p, float v) { p.regions[1].strength = v; };
  const auto regionAlpha = [](TryOnParam& p, float v) { p.regions[0].color[3] = v; };
  const TryOnProduct products[] = {
      {701, R"({"tag":"haircolor","name":"h","color":[90,40,20]})",
       {colour, alpha, strength, [](TryOnParam& p, float v) { p.midtone = v; },
        [](TryOnParam& p, float v) { p.highlight = v; }}},
      {702, R"({"tag":"lipstick","name":"l","color":[200,20,40]})",
       {colour, strength, [](TryOnParam& p, float v) { p.highlight = v; }}},
      // A blush reads only its colour and strength.
      {704, R"({"tag":"blush","name":"b","color":[200,90,90]})", {colour, alpha, strength}},
      {703, R"({"tag":"lipline","name":"ll","color":[200,20,40]})",
       {colour, strength, [](TryOnParam& p, float v) { p.lineWidthRatio = v; }}},
      {708,
       R"({"tag":"eyeshadow","name":"es","materials":[{"areaIndex":1,"strength":0.5},)"
       R"({"areaIndex":2,"strength":0.7}]})",
       {colour, strength, regionStrength, regionAlpha}},
      // Contour and eyeliner take their regions as the eye shadow does.
      {707,
       R"({"tag":"contour","name":"c","materials":[{"areaIndex":1,"strength":0.5},)"
       R"({"areaIndex":2,"strength":0.7}]})",
       {colour, strength, regionStrength, regionAlpha}},
      {709,
       R"({"tag":"eyeliner","name":"el","materials":[{"areaIndex":1,"strength":0.5},)"
       R"({"areaIndex":2,"strength":0.7}]})",
       {colour, strength, regionStrength, regionAlpha}},
  };
  void* effect = nullptr;
  ASSERT_EQ(du_zadero_effect_create_handle(0, &effect), 0);
  for (const TryOnProduct& product : products) {
    SCOPED_TRACE(product.type);
    const std::string name = "t" + std::to_string(product.type);
    const std::string zip = dz_exports::StoredZip(
        {{name + "/" + name + ".json",
          std::string(R"({"version":"2.0","tryOn":{"types":[)") + product.part + "]}}"}});
    const gx_effect_buffer_t buffer{zip.data(), static_cast<int>(zip.size())};
    ASSERT_EQ(du_zadero_effect_set_beauty_from_buffer(effect, product.type, &buffer), 0);
    TryOnParam kept{};
    ASSERT_EQ(du_zadero_effect_get_tryon_param(effect, product.type, &kept), 0);
    // A good record of new values, then the same record spoilt in one field:
    // nothing of it may be taken.
    TryOnParam good = kept;
    good.strength = 0.25f;
    good.color[0] = 10.0f;
    for (TryOnRegionParam& region : good.regions) region.strength = 0.125f;
    int field = 0;
    for (const auto& spoil : product.fields) {
      for (float value : {NAN, INFINITY, -INFINITY}) {
        SCOPED_TRACE(testing::Message() << "field " << field << " value " << value);
        TryOnParam bad = good;
        spoil(bad, value);
        EXPECT_EQ(du_zadero_effect_set_tryon_param(effect, product.type, &bad), -1);
        TryOnParam now{};
        ASSERT_EQ(du_zadero_effect_get_tryon_param(effect, product.type, &now), 0);
        EXPECT_EQ(now.strength, kept.strength);
        EXPECT_EQ(now.color[0], kept.color[0]);
        for (int r = 0; r < now.regionCount; ++r)
          EXPECT_EQ(now.regions[r].strength, kept.regions[r].strength) << "region " << r;
      }
      ++field;
    }
    // Fields the product does not read are not looked at: the caller may
    // leave anything there.
    TryOnParam loose = good;
    loose.regions[TRYON_MAX_REGION_COUNT - 1].strength = NAN;
    if (product.type != 703) loose.lineWidthRatio = NAN;
    EXPECT_EQ(du_zadero_effect_set_tryon_param(effect, product.type, &loose), 0);
    TryOnParam now{};
    ASSERT_EQ(du_zadero_effect_get_tryon_param(effect, product.type, &now), 0);
    EXPECT_EQ(now.strength, 0.25f);
  }
  du_zadero_effect_destroy_handle(effect);
}

}  // namespace caller_values

namespace caller_values {

// A frame the effect handle refuses after it placed the frame's masks (the
// bokeh finds no figure mask: -1) must leave the next frame to place its
// own: skin-masked whitening there reads the skin mask where that frame's
// entry puts it.
TEST_F(CallerValues, ARefusedEffectFrameLeavesNoMaskPlacementBehind) {
  const Family effect = Families()[0];
  ASSERT_STREQ(effect.name, "effect");
  const auto make = [&] {
    void* e = effect.make();
    EXPECT_EQ(du_zadero_effect_set_beauty_strength(e, EFFECT_BEAUTY_BASE_WHITTEN, 1.0f), 0);
    EXPECT_EQ(du_zadero_effect_set_beauty_param(e, 0, 1.0f), 0);  // whiten through the skin mask
    return e;
  };
  FigureMask good, refused;
  gx_segment_entry_t skin = good.entry;
  good.set.p_skin = &skin;
  du_zadero_human_action_t goodFrame = photo.faces;
  goodFrame.p_segments = &good.set;
  // The refused frame's skin mask lies elsewhere, and it has no figure.
  gx_segment_entry_t shiftedSkin = skin;
  shiftedSkin.offset = {kSide / 3.0f, 0.0f};
  shiftedSkin.scale.x *= 0.5f;
  refused.set.p_figure = nullptr;
  refused.set.p_skin = &shiftedSkin;
  du_zadero_human_action_t refusedFrame = photo.faces;
  refusedFrame.p_segments = &refused.set;

  void* fresh = make();
  frame.detection = &goodFrame;
  ASSERT_EQ(effect.frame(fresh, frame), 0);
  const std::vector<unsigned char> reference = Pixels(frame.out);
  effect.destroy(fresh);

  void* handle = make();
  frame.detection = &refusedFrame;
  EXPECT_EQ(effect.frame(handle, frame), -1);
  frame.detection = &goodFrame;
  EXPECT_EQ(effect.frame(handle, frame), 0);
  EXPECT_LE(LargestDifference(Pixels(frame.out), reference), 1);
  effect.destroy(handle);
}

}  // namespace caller_values

namespace caller_values {

// The log lines written while `call` runs.
std::string LogOf(const std::function<void()>& call) {
  const std::string path = testing::TempDir() + "caller_values_log.txt";
  EXPECT_EQ(du_zadero_redirect_log_to_file(path.c_str(), 1), 0);
  call();
  du_zadero_redirect_log_to_file(nullptr, 0);
  std::string text;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
  }
  std::remove(path.c_str());
  return text;
}

// The setters with a result refuse a setting that is not finite aloud: -1
// and a log line naming the entry. (Those without a result ignore it.)
TEST(CallerSettings, ASettingThatIsNotFiniteIsRefusedAloud) {
  ASSERT_EQ(outside_make_context_current(), 0);
  void* effect = nullptr;
  void* sticker = nullptr;
  ASSERT_EQ(du_zadero_effect_create_handle(0, &effect), 0);
  ASSERT_EQ(du_zadero_sticker_create(&sticker), 0);
  struct Setter {
    const char* entry;
    int code;
    std::function<int(float)> set;
  };
  const Setter setters[] = {
      {"du_zadero_effect_set_beauty_strength", -1,
       [&](float v) { return du_zadero_effect_set_beauty_strength(effect, 201, v); }},
      {"du_zadero_effect_set_beauty_param", -1,
       [&](float v) { return du_zadero_effect_set_beauty_param(effect, 0, v); }},
      {"du_zadero_effect_set_package_beauty_group_strength", -1,
       [&](float v) { return du_zadero_effect_set_package_beauty_group_strength(effect, 1, 1, v); }},
      {"du_zadero_sticker_set_param_float", -1,
       [&](float v) { return du_zadero_sticker_set_param_float(sticker, 1, 208, v); }},
  };
  for (const Setter& setter : setters) {
    for (float value : {NAN, INFINITY, -INFINITY}) {
      SCOPED_TRACE(testing::Message() << setter.entry << " " << value);
      int code = 0;
      const std::string log = LogOf([&] { code = setter.set(value); });
      EXPECT_EQ(code, setter.code);
      EXPECT_NE(log.find(setter.entry), std::string::npos) << log;
    }
  }
  du_zadero_sticker_destroy(sticker);
  du_zadero_effect_destroy_handle(effect);
}

}  // namespace caller_values
