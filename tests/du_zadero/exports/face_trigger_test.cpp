// Parts that wait for a face action, played over a hand-built detection
// sequence through both handle families: each part is drawn on exactly the
// frames whose face holds its action, whichever keys the package uses to
// name it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "du_zadero_effect.h"
#include "du_zadero_sticker.h"
#include "outside_context.h"
#include "outside_kit.h"

// Named: the program is built as one unit, whose other files name a Family
// of their own.
namespace dz_face_trigger {

constexpr int kSide = 32;

// A legacy package with one red 8 x 8 part centred on face point 46 and the
// given trigger keys.
std::string LegacyFacePart(const std::string& keys) {
  return dz_exports::StoredZip(
      {{"act/act.json", R"({"version":"2.0","parts":{"p":{"positionType":1,"width":8,"height":8,)"
                        R"("frameCount":1,"targetFPS":25,)"
                        R"("position":{"positionX":[{"x":4,"y":4,"index":46}]},)" +
                            keys + "}}}"},
       {"act/p/p_000.png", dz_exports::ColourPng(8, 255, 0, 0)}});
}

// One face in the middle of the frame holding `actions`.
du_zadero_face_t Face(uint64_t actions) {
  du_zadero_face_t face{};
  face.face106.rect = {8, 8, 24, 24};
  face.face106.score = 1.0f;
  for (int k = 0; k < 106; ++k) {
    face.face106.points_array[k] = {10.0f + (k % 12), 10.0f + (k / 12)};
    face.face106.visibility_array[k] = 1.0f;
  }
  face.face106.points_array[46] = {16.0f, 16.0f};
  face.face106.eye_dist = 8.0f;
  face.face_action = actions;
  return face;
}

struct Family {
  const char* name;
  void* (*load)(const std::string& zip);
  int (*frame)(void* handle, du_zadero_human_action_t* detection, unsigned int in,
               unsigned int out);
  void (*destroy)(void* handle);
};

int StickerFrame(void* h, du_zadero_human_action_t* detection, unsigned int in, unsigned int out) {
  return du_zadero_sticker_process_texture(h, in, kSide, kSide, 0, 0, false, detection, nullptr,
                                           out);
}

int EffectFrame(void* h, du_zadero_human_action_t* detection, unsigned int in, unsigned int out) {
  gx_effect_texture_t source{in, kSide, kSide, 0}, target{out, kSide, kSide, 0};
  gx_effect_render_in_param_t input{};
  input.p_human = detection;
  input.p_tex = &source;
  gx_effect_render_out_param_t output{};
  output.p_tex = &target;
  return du_zadero_effect_render(h, &input, &output);
}

const Family kFamilies[] = {
    {"sticker", &dz_exports::StickerWithPackage, &StickerFrame, &du_zadero_sticker_destroy},
    {"effect", &dz_exports::EffectWithPackage, &EffectFrame,
     [](void* h) { du_zadero_effect_destroy_handle(h); }},
};

// The frames (one letter each, X drawn) on which the part showed while the
// face held `bit` on the frames marked X in `held`.
std::string Drawn(const Family& family, const std::string& zip, uint64_t bit,
                  const std::string& held) {
  void* h = family.load(zip);
  if (h == nullptr) return "no handle";
  const std::vector<unsigned char> black(kSide * kSide * 4, 0);
  const unsigned int in = outside_texture(kSide, kSide, black.data());
  const unsigned int out = outside_texture(kSide, kSide, nullptr);
  std::string drawn;
  std::vector<unsigned char> rgba(kSide * kSide * 4);
  for (const char c : held) {
    du_zadero_face_t face = Face(DU_ZADERO_FACE_DETECT | (c == 'X' ? bit : 0));
    du_zadero_human_action_t detection{};
    detection.p_face = &face;
    detection.face_count = 1;
    if (family.frame(h, &detection, in, out) != 0 ||
        outside_read_texture(out, kSide, kSide, rgba.data()) != 0) {
      drawn += '!';
      continue;
    }
    drawn += rgba[(16 * kSide + 16) * 4] > 200 ? 'X' : '.';
  }
  family.destroy(h);
  return drawn;
}

// A legacy part's trigger may come with the face bit: set in triggerType
// itself, or added by the part's tag (which ties the part to a face). The
// face is there on every frame, so the part waits for the action alone; it
// used to wait for the face and the action to appear on the same frame and
// so showed only when a face arrived already acting.
TEST(FaceTriggerTest, LegacyPartShowsWhileItsFaceActs) {
  ASSERT_EQ(outside_make_context_current(), 0);
  const std::string held = "..XXX.X..";
  const struct {
    const char* name;
    uint64_t bit;
  } actions[] = {{"eye_blink", DU_ZADERO_EYE_BLINK},
                 {"mouth_ah", DU_ZADERO_MOUTH_AH},
                 {"head_yaw", DU_ZADERO_HEAD_YAW},
                 {"head_pitch", DU_ZADERO_HEAD_PITCH},
                 {"brow_jump", DU_ZADERO_BROW_JUMP}};
  for (const auto& action : actions) {
    const std::string type = std::to_string(action.bit);
    const std::string withFace = std::to_string(action.bit | DU_ZADERO_FACE_DETECT);
    const std::string keys[] = {
        R"("triggerType":)" + type + R"(,"triggerStop":true)",
        R"("triggerType":)" + type + R"(,"triggerStop":true,"tag":"t")",
        R"("triggerType":)" + withFace + R"(,"triggerStop":true)",
    };
    for (const std::string& key : keys) {
      const std::string zip = LegacyFacePart(key);
      for (const Family& family : kFamilies) {
        SCOPED_TRACE(std::string(action.name) + " " + key + " " + family.name);
        EXPECT_EQ(Drawn(family, zip, action.bit, held), held);
      }
    }
  }
}

}  // namespace dz_face_trigger
