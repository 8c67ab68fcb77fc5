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

constexpr int kSide = dz_exports::kFaceSide;

// A package with one red 8 x 8 part "p" centred on face point 46: the
// part's own keys (a legacy package) or, in a version-3 package, the
// members after its parts (its transitions).
std::string FacePart(const std::string& version, const std::string& keys,
                     const std::string& after = "") {
  return dz_exports::StoredZip(
      {{"act/act.json", R"({"version":")" + version +
                            R"(","parts":{"p":{"positionType":1,"width":8,"height":8,)"
                            R"("frameCount":1,"targetFPS":25,)"
                            R"("position":{"positionX":[{"x":4,"y":4,"index":46}]})" +
                            keys + "}}" + after + "}"},
       {"act/p/p_000.png", dz_exports::ColourPng(8, 255, 0, 0)}});
}

// The handle families, each handle loading one package after another.
struct Family {
  const char* name;
  void* (*make)();
  int (*change)(void* handle, const std::string& zip);
  int (*query)(void* handle, unsigned long long* bits);
  int (*frame)(void* handle, du_zadero_human_action_t* detection, unsigned int in,
               unsigned int out);
  void (*destroy)(void* handle);
};

void* MakeSticker() {
  void* h = nullptr;
  return du_zadero_sticker_create(&h) == 0 ? h : nullptr;
}

int ChangeSticker(void* h, const std::string& zip) {
  int id = 0;
  return du_zadero_sticker_change_package_from_buffer(h, zip.data(), static_cast<int>(zip.size()),
                                                      &id);
}

void* MakeEffect() {
  du_zadero_effect_handle_t h = nullptr;
  return du_zadero_effect_create_handle(0, &h) == 0 ? h : nullptr;
}

int ChangeEffect(void* h, const std::string& zip) {
  const gx_effect_buffer_t buffer{zip.data(), static_cast<int>(zip.size())};
  int id = 0;
  return du_zadero_effect_change_package_from_buffer(h, &buffer, &id);
}

const Family kFamilies[] = {
    {"sticker", &MakeSticker, &ChangeSticker, &du_zadero_sticker_get_trigger_action,
     &dz_exports::StickerFaceFrame, &du_zadero_sticker_destroy},
    {"effect", &MakeEffect, &ChangeEffect,
     [](void* h, unsigned long long* bits) { return du_zadero_effect_get_detect_config(h, bits); },
     &dz_exports::EffectFaceFrame, [](void* h) { du_zadero_effect_destroy_handle(h); }},
};

// Hand-built transitions on the sticker's one module: shown on `actions`
// appearing, hidden from playing on their leaving. 0 when both are added.
int AddHandBuilt(void* h, uint64_t actions) {
  gx_sticker_module_info_t module{};
  int count = 1;
  if (du_zadero_sticker_get_modules(h, &module, &count) != 0 || count != 1) return -1;
  gx_transition_trigger_t appear{2, actions, -1, true}, leave{2, actions, -1, false};
  const gx_transition_condition_t shown{-1, 0, &appear, 1}, playing{module.module_id, 2, &leave, 1};
  const gx_module_state_param_t timing{};
  return du_zadero_sticker_add_module_transition(h, module.module_id, 2, &shown, &timing, nullptr) |
         du_zadero_sticker_add_module_transition(h, module.module_id, 5, &playing, &timing,
                                                 nullptr);
}

// The frames (one letter each, X drawn) on which the handle's part showed
// while the face held `bit` on the frames marked X (Y: another face in its
// place holds it, y: that face without it) in `held`.
std::string Drawn(const Family& family, void* h, uint64_t bit, const std::string& held) {
  const std::vector<unsigned char> black(kSide * kSide * 4, 0);
  static const unsigned int in = outside_texture(kSide, kSide, black.data());
  static const unsigned int out = outside_texture(kSide, kSide, nullptr);
  std::string drawn;
  std::vector<unsigned char> rgba(kSide * kSide * 4);
  for (const char c : held) {
    du_zadero_face_t face =
        dz_exports::CentredFace(DU_ZADERO_FACE_DETECT | (c == 'X' || c == 'Y' ? bit : 0));
    if (c == 'Y' || c == 'y') face.face106.ID = 1;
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
  return drawn;
}

// A trigger may name the face bit beside a face action: a legacy
// triggerType holding both, a legacy part's tag (which adds the face bit),
// a trigger string of both appearing, a hand-built trigger of both bits.
// The face is there on every frame, so the part waits for the action alone;
// it used to wait for the face and the action to appear on one frame, and
// so showed only when a face arrived already acting. Each handle asks for
// the face and its action all the same.
TEST(FaceTriggerTest, PartShowsWhileItsFaceActs) {
  ASSERT_EQ(outside_make_context_current(), 0);
  // Each way of naming a trigger with one of the face actions (all five
  // covered): two frames held, one off, one held again.
  const std::string held = ".XX.X";
  const struct {
    const char* route;
    const char* action;
    uint64_t bit;
  } cases[] = {{"legacy", "brow_jump", DU_ZADERO_BROW_JUMP},
               {"tagged", "eye_blink", DU_ZADERO_EYE_BLINK},
               {"with face", "mouth_ah", DU_ZADERO_MOUTH_AH},
               {"string", "head_yaw", DU_ZADERO_HEAD_YAW},
               {"hand-built", "head_pitch", DU_ZADERO_HEAD_PITCH}};
  for (const Family& family : kFamilies) {
    void* h = family.make();
    ASSERT_NE(h, nullptr) << family.name;
    for (const auto& c : cases) {
      const std::string route = c.route, legacy = R"(,"triggerStop":true,"triggerType":)";
      const unsigned long long wanted = c.bit | DU_ZADERO_FACE_DETECT;
      std::string zip;
      if (route == "legacy") zip = FacePart("2.0", legacy + std::to_string(c.bit));
      if (route == "tagged")
        zip = FacePart("2.0", legacy + std::to_string(c.bit) + R"(,"tag":"t")");
      if (route == "with face") zip = FacePart("2.0", legacy + std::to_string(wanted));
      if (route == "string")
        zip = FacePart(
            "3.0", "",
            R"(,"transitions":{"on":{"triggers":"H.face_detect.appear&H.)" + std::string(c.action) +
                R"(.appear","targetPart":"p","targetState":"playing","loop":0},)"
                R"("off":{"triggers":"H.)" +
                c.action + R"(.disappear","targetPart":"p","targetState":"invisible"}})");
      const bool handBuilt = route == "hand-built";
      if (handBuilt) {
        if (family.frame != &dz_exports::StickerFaceFrame) continue;  // a sticker call only
        zip = FacePart("3.0", "");
      }
      SCOPED_TRACE(std::string(family.name) + " " + c.route + " " + c.action);
      ASSERT_EQ(family.change(h, zip), 0);
      if (handBuilt) {
        ASSERT_EQ(AddHandBuilt(h, wanted), 0);
      }
      unsigned long long bits = 0;
      EXPECT_EQ(family.query(h, &bits), 0);
      EXPECT_EQ(bits, wanted);
      EXPECT_EQ(Drawn(family, h, c.bit, held), held);
    }
    family.destroy(h);
  }
}

// A face that takes the place of the acting one on the frame its action
// ends (a tracker restarted, say), acting itself, gets the part: the hide
// meant for the face that left used to reach every record of the part,
// the newcomer's included. The routes whose hide waits on the part playing.
TEST(FaceTriggerTest, PartGoesToTheFaceThatTookTheActingOnesPlace) {
  ASSERT_EQ(outside_make_context_current(), 0);
  const std::string legacy =
      FacePart("2.0", R"(,"triggerStop":true,"triggerType":)" + std::to_string(DU_ZADERO_MOUTH_AH));
  for (const Family& family : kFamilies) {
    void* h = family.make();
    ASSERT_NE(h, nullptr) << family.name;
    for (const bool handBuilt : {false, true}) {
      // A sticker call only.
      if (handBuilt && family.frame != &dz_exports::StickerFaceFrame) continue;
      SCOPED_TRACE(std::string(family.name) + (handBuilt ? " hand-built" : " legacy"));
      ASSERT_EQ(family.change(h, handBuilt ? FacePart("3.0", "") : legacy), 0);
      if (handBuilt) {
        ASSERT_EQ(AddHandBuilt(h, DU_ZADERO_MOUTH_AH), 0);
      }
      EXPECT_EQ(Drawn(family, h, DU_ZADERO_MOUTH_AH, ".XYYy"), ".XXX.");
    }
    family.destroy(h);
  }
}

}  // namespace dz_face_trigger
