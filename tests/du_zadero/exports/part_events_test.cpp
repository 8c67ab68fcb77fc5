// What the state callbacks tell an application that drives its sounds and
// interface from them, through both handle families: a face part and a
// sound part start on the frame a face opens its mouth, and every part that
// reported its start reports its stop once when the application takes the
// package away mid-play, with nothing more from the old package afterwards.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "du_zadero_effect.h"
#include "du_zadero_sticker.h"
#include "outside_context.h"
#include "outside_kit.h"

namespace dz_part_events {

constexpr int kSide = dz_exports::kFaceSide;

// A legacy package "name": a red 8 x 8 part "p" on face point 46 and a
// sound "snd", both shown while the face holds its mouth open.
std::string MouthPackage(const std::string& name) {
  const std::string trigger =
      R"("triggerType":)" + std::to_string(DU_ZADERO_MOUTH_AH) + R"(,"triggerStop":true)";
  return dz_exports::StoredZip(
      {{name + "/" + name + ".json",
        R"({"version":"2.0","parts":{"p":{"positionType":1,"width":8,"height":8,)"
        R"("frameCount":1,"targetFPS":25,"position":{"positionX":[{"x":4,"y":4,"index":46}]},)" +
            trigger + R"(}},"soundParts":{"snd":{"name":"snd.mp3",)" + trigger + "}}}"},
       {name + "/p/p_000.png", dz_exports::ColourPng(8, 255, 0, 0)},
       {name + "/snd.mp3", "SOUND"}});
}

// One report, whichever family made it: a module's state, a sound's play or
// stop (kind 's', state 2 or 4).
struct Report {
  char kind;
  int moduleId;  // module reports
  std::string name;
  int state;
};
std::vector<Report> g_reports;

void StickerModule(void*, const char* module, int id, int state, int, int, unsigned long long) {
  g_reports.push_back({'m', id, module, state});
}
void StickerPlay(void*, const char* sound, int) { g_reports.push_back({'s', -1, sound, 2}); }
void StickerStop(void*, const char* sound) { g_reports.push_back({'s', -1, sound, 4}); }

// The effect family's sound records carry no package; its module records do.
void EffectModule(du_zadero_effect_handle_t, const gx_effect_module_info_t* info) {
  if (info->package_id == 0) {
    if (info->state == EFFECT_MODULE_PLAYING || info->state == EFFECT_MODULE_LAST_FRAME)
      g_reports.push_back({'s', -1, info->name, info->state == EFFECT_MODULE_PLAYING ? 2 : 4});
    return;
  }
  g_reports.push_back({'m', info->module_id, info->name, info->state});
}

struct Family {
  const char* name;
  void* (*make)();
  int (*add)(void* handle, const std::string& zip, int* id);
  int (*change)(void* handle, const std::string& zip);
  void (*clear)(void* handle);
  int (*remove)(void* handle, int id);
  int (*replay)(void* handle, int id);
  int (*frame)(void* handle, du_zadero_human_action_t* detection, unsigned int in,
               unsigned int out);
  int (*custom)(void* handle, int event, unsigned int in, unsigned int out);
  // The application's word that a sound it plays has ended.
  int (*ended)(void* handle, const char* sound);
  void (*destroy)(void* handle);
};

void* MakeSticker() {
  void* h = nullptr;
  if (du_zadero_sticker_create(&h) != 0) return nullptr;
  du_zadero_sticker_set_param_ptr(h, -1, 106, reinterpret_cast<void (*)(void)>(&StickerModule));
  du_zadero_sticker_set_param_ptr(h, -1, 3, reinterpret_cast<void (*)(void)>(&StickerPlay));
  du_zadero_sticker_set_param_ptr(h, -1, 5, reinterpret_cast<void (*)(void)>(&StickerStop));
  return h;
}

void* MakeEffect() {
  du_zadero_effect_handle_t h = nullptr;
  if (du_zadero_effect_create_handle(0, &h) != 0) return nullptr;
  du_zadero_effect_set_module_state_change_callback(h, &EffectModule);
  return h;
}

const Family kFamilies[] = {
    {"sticker", &MakeSticker,
     [](void* h, const std::string& zip, int* id) {
       return du_zadero_sticker_add_package_from_buffer(h, zip.data(), static_cast<int>(zip.size()),
                                                        id);
     },
     [](void* h, const std::string& zip) {
       int id = 0;
       return du_zadero_sticker_change_package_from_buffer(h, zip.data(),
                                                           static_cast<int>(zip.size()), &id);
     },
     &du_zadero_sticker_clear_packages, &du_zadero_sticker_remove_package,
     &du_zadero_sticker_replay_package,
     &dz_exports::StickerFaceFrame, &dz_exports::StickerFrame,
     [](void* h, const char* sound) { return du_zadero_sticker_set_param_str(h, -1, 6, sound); },
     &du_zadero_sticker_destroy},
    {"effect", &MakeEffect,
     [](void* h, const std::string& zip, int* id) {
       const gx_effect_buffer_t buffer{zip.data(), static_cast<int>(zip.size())};
       return du_zadero_effect_add_package_from_buffer(h, &buffer, id);
     },
     [](void* h, const std::string& zip) {
       const gx_effect_buffer_t buffer{zip.data(), static_cast<int>(zip.size())};
       int id = 0;
       return du_zadero_effect_change_package_from_buffer(h, &buffer, &id);
     },
     [](void* h) { du_zadero_effect_clear_packages(h); }, &du_zadero_effect_remove_package,
     &du_zadero_effect_replay_package,
     &dz_exports::EffectFaceFrame, &dz_exports::EffectFrame,
     [](void* h, const char* sound) {
       gx_effect_module_info_t ended{};
       ended.type = EFFECT_MODULE_SOUND;
       ended.state = EFFECT_MODULE_LAST_FRAME;
       std::snprintf(ended.name, sizeof(ended.name), "%s", sound);
       return du_zadero_effect_set_module_info(h, &ended);
     },
     [](void* h) { du_zadero_effect_destroy_handle(h); }},
};

// Frames of one face in the middle, its mouth open on the frames marked X:
// the frames (one letter each) on which the red part showed.
std::string Frames(const Family& family, void* h, const std::string& held) {
  const std::vector<unsigned char> black(kSide * kSide * 4, 0);
  static const unsigned int in = outside_texture(kSide, kSide, black.data());
  static const unsigned int out = outside_texture(kSide, kSide, nullptr);
  std::vector<unsigned char> rgba(kSide * kSide * 4);
  std::string drawn;
  for (const char c : held) {
    du_zadero_face_t face =
        dz_exports::CentredFace(DU_ZADERO_FACE_DETECT | (c == 'X' ? DU_ZADERO_MOUTH_AH : 0));
    du_zadero_human_action_t detection{};
    detection.p_face = &face;
    detection.face_count = 1;
    const bool ok = family.frame(h, &detection, in, out) == 0 &&
                    outside_read_texture(out, kSide, kSide, rgba.data()) == 0;
    drawn += !ok ? '!' : rgba[(16 * kSide + 16) * 4] > 200 ? 'X' : '.';
  }
  return drawn;
}

// Each report's count, as "<kind> <name or module id> <state>".
std::map<std::string, int> Counted(const std::vector<Report>& reports) {
  std::map<std::string, int> counts;
  for (const Report& r : reports)
    ++counts[std::string(1, r.kind) + " " +
             (r.kind == 'm' ? std::to_string(r.moduleId) : r.name) + " " +
             std::to_string(r.state)];
  return counts;
}

// A package changed, cleared, removed or replayed while both its parts play:
// each part's module reports its stop (state 5) once and the sound its stop
// once, as when the face closes its mouth; after a change, clear or removal
// the next frames hear nothing of the old modules, after a replay the open
// mouth starts each part once more. The effect family used to drop the face
// part's stop on the package's leaving (its module had left the registry
// when the report was built), and neither family reported the sound
// module's stop, only the sound's; a replay reported no module's stop, so
// the part started twice without stopping.
TEST(PartEventsTest, EveryStartedPartStopsOnceWhenItsPackageLeavesOrReplays) {
  ASSERT_EQ(outside_make_context_current(), 0);
  const std::string first = MouthPackage("first"), second = MouthPackage("second");
  for (const Family& family : kFamilies) {
    void* h = family.make();
    ASSERT_NE(h, nullptr) << family.name;
    for (const char* route : {"closed", "change", "clear", "remove", "replay"}) {
      SCOPED_TRACE(std::string(family.name) + " " + route);
      family.clear(h);
      int id = 0;
      ASSERT_EQ(family.add(h, first, &id), 0);
      g_reports.clear();
      EXPECT_EQ(Frames(family, h, ".XX"), ".XX");
      // Started on the frame drawn first: the two modules and the sound.
      std::map<int, int> started;
      for (const Report& r : g_reports)
        if (r.kind == 'm' && r.state == 2) ++started[r.moduleId];
      EXPECT_EQ(started.size(), 2u);
      for (const auto& s : started) EXPECT_EQ(s.second, 1) << "module " << s.first;
      EXPECT_EQ(Counted(g_reports)["s first___snd.mp3 2"], 1);
      g_reports.clear();
      const std::string r = route;
      if (r == "closed") {
        EXPECT_EQ(Frames(family, h, "."), ".");
      } else if (r == "change") {
        EXPECT_EQ(family.change(h, second), 0);
      } else if (r == "clear") {
        family.clear(h);
      } else if (r == "remove") {
        EXPECT_EQ(family.remove(h, id), 0);
      } else {
        EXPECT_EQ(family.replay(h, id), 0);
      }
      std::map<std::string, int> wanted{{"s first___snd.mp3 4", 1}};
      for (const auto& s : started) wanted["m " + std::to_string(s.first) + " 5"] = 1;
      EXPECT_EQ(Counted(g_reports), wanted);
      g_reports.clear();
      if (r == "closed" || r == "replay") {
        // The package stays: the mouth opening again starts it afresh.
        EXPECT_EQ(Frames(family, h, "X"), "X");
        std::map<std::string, int> again{{"s first___snd.mp3 2", 1}};
        for (const auto& s : started) again["m " + std::to_string(s.first) + " 2"] = 1;
        EXPECT_EQ(Counted(g_reports), again);
        continue;
      }
      EXPECT_EQ(Frames(family, h, "X."), r == "change" ? "X." : "..");
      for (const Report& report : g_reports) {
        EXPECT_EQ(report.kind == 'm' ? started.count(report.moduleId) : 0u, 0u)
            << "module " << report.moduleId << " state " << report.state;
        EXPECT_NE(report.name, "first___snd.mp3");
      }
    }
    family.destroy(h);
  }
}

// Two sounds of one package, one at a time: custom event 1 plays "a", 2
// plays "b" (ending "a"), 4 hides both.
const std::string& TwoSounds() {
  static const std::string zip = dz_exports::StoredZip(
      {{"two/two.json", R"({"version":"3.0",
         "soundParts":{"a":{"name":"a.mp3"},"b":{"name":"b.mp3"}},
         "transitions":{
           "a":{"triggers":"C.1","targets":[{"targetPart":"a","targetState":"playing","loop":0}]},
           "b":{"triggers":"C.2","targets":[{"targetPart":"b","targetState":"playing","loop":0}]},
           "hide":{"triggers":"C.4","targets":[{"targetPart":"a","targetState":"invisible"},
                                               {"targetPart":"b","targetState":"invisible"}]}}})"},
       {"two/a.mp3", "A"},
       {"two/b.mp3", "B"}});
  return zip;
}

// Each sound's (kind 's') or module's (kind 'm') reports by name, in order
// (" 2 4" for a sound played and stopped).
std::map<std::string, std::string> Streams(const std::vector<Report>& reports, char kind) {
  std::map<std::string, std::string> streams;
  for (const Report& r : reports)
    if (r.kind == kind) streams[r.name] += " " + std::to_string(r.state);
  return streams;
}

// A sound that starts ends the one that plays, and only that one: each
// sound hears a stop after each play and no stop it was not played for, and
// its module reports a stop (state 5) after each start. The start of the
// first sound used to report a stop of the other, never played; a sound
// ended by another, or by the application's word that it ended, left its
// module playing for good.
TEST(PartEventsTest, ASoundStopsOnlyAfterItPlayed) {
  ASSERT_EQ(outside_make_context_current(), 0);
  const unsigned int in = outside_texture(16, 16, nullptr), out = outside_texture(16, 16, nullptr);
  for (const Family& family : kFamilies) {
    SCOPED_TRACE(family.name);
    void* h = family.make();
    ASSERT_NE(h, nullptr);
    int id = 0;
    ASSERT_EQ(family.add(h, TwoSounds(), &id), 0);
    g_reports.clear();
    for (const int event : {0, 1, 0, 2, 0, 1, 0, 4, 0}) {
      EXPECT_EQ(family.custom(h, event, in, out), 0);
    }
    EXPECT_EQ(Streams(g_reports, 's'),
              (std::map<std::string, std::string>{{"two___a.mp3", " 2 4 2 4"},
                                                  {"two___b.mp3", " 2 4"}}));
    std::map<std::string, std::string> modules{{"a", " 2 5 2 5"}, {"b", " 2 5"}};
    EXPECT_EQ(Streams(g_reports, 'm'), modules);
    // "a" again, then the application tells its end: no stop to hear.
    g_reports.clear();
    EXPECT_EQ(family.custom(h, 1, in, out), 0);
    EXPECT_EQ(family.ended(h, "two___a.mp3"), 0);
    EXPECT_EQ(family.custom(h, 0, in, out), 0);
    EXPECT_EQ(Streams(g_reports, 's'), (std::map<std::string, std::string>{{"two___a.mp3", " 2"}}));
    EXPECT_EQ(Streams(g_reports, 'm'), (std::map<std::string, std::string>{{"a", " 2 5"}}));
    family.destroy(h);
  }
}

// A whole-frame part of three frames (red, green, blue) at 25 frames a
// second, played twice on custom event 1, frame events on its frames 0 and
// 2.
const std::string& TwoLoops() {
  static const std::string zip = dz_exports::StoredZip(
      {{"lp/lp.json", R"({"version":"3.0",
         "parts":{"s":{"positionType":65536,"width":8,"height":8,"frameCount":3,"targetFPS":25,
           "fire_frame_events":[0,2],"position":{"positionX":[{"x":0,"y":0,"index":106}]}}},
         "transitions":{"show":{"triggers":"C.1",
           "targets":[{"targetPart":"s","targetState":"playing","loop":2}]}}})"},
       {"lp/s/s_000.png", dz_exports::ColourPng(8, 255, 0, 0)},
       {"lp/s/s_001.png", dz_exports::ColourPng(8, 0, 255, 0)},
       {"lp/s/s_002.png", dz_exports::ColourPng(8, 0, 0, 255)}});
  return zip;
}

int g_frame = 0;
std::vector<std::string> g_states;  // "<frame> <state>"
std::vector<std::string> g_frameEvents;  // "<frame> <sequence frame>"

void TimedModule(du_zadero_effect_handle_t, const gx_effect_module_info_t* info) {
  // Frame-event records carry no module id.
  (info->module_id != 0 ? g_states : g_frameEvents)
      .push_back(std::to_string(g_frame) + " " +
                 std::to_string(info->module_id != 0 ? info->state : info->frame_index));
}

// A part that ends its loops stops on the frame it is no longer drawn: its
// module reports the stop there, once, and the frame events come on the
// frames drawn. The stop never came (the end's early event for the
// transitions marked it told), and the first frame, to which the part fell
// back undrawn, fired its event beside the stop. Frame
// times from the caller (an image-mode effect handle, whose frames wait for
// the package's images), so the frames drawn are the clock's; the 2D module
// is the sticker handle's too.
TEST(PartEventsTest, APartThatEndsItsLoopsReportsItsStopThere) {
  ASSERT_EQ(outside_make_context_current(), 0);
  du_zadero_effect_handle_t h = nullptr;
  ASSERT_EQ(du_zadero_effect_create_handle(GX_EFFECT_CONFIG_IMAGE_MODE, &h), 0);
  ASSERT_EQ(du_zadero_effect_set_param(h, EFFECT_PARAM_USE_INPUT_TIMESTAMP, 1.0f), 0);
  ASSERT_EQ(du_zadero_effect_set_module_state_change_callback(h, &TimedModule), 0);
  const gx_effect_buffer_t buffer{TwoLoops().data(), static_cast<int>(TwoLoops().size())};
  int id = 0;
  ASSERT_EQ(du_zadero_effect_add_package_from_buffer(h, &buffer, &id), 0);
  const unsigned int in = outside_texture(16, 16, nullptr), out = outside_texture(16, 16, nullptr);
  std::vector<unsigned char> rgba(16 * 16 * 4);
  std::string drawn;
  g_states.clear();
  g_frameEvents.clear();
  for (g_frame = 0; g_frame < 9; ++g_frame) {
    ASSERT_EQ(dz_exports::EffectFrameAt(h, g_frame == 1 ? 1 : 0, 40.0 * g_frame, in, out), 0);
    ASSERT_EQ(outside_read_texture(out, 16, 16, rgba.data()), 0);
    const unsigned char* centre = &rgba[(8 * 16 + 8) * 4];
    drawn += centre[0] > 200 ? 'R' : centre[1] > 200 ? 'G' : centre[2] > 200 ? 'B' : '.';
  }
  EXPECT_EQ(drawn, ".RGBRGB..");
  EXPECT_EQ(g_states, (std::vector<std::string>{"1 2", "7 5"}));
  EXPECT_EQ(g_frameEvents, (std::vector<std::string>{"1 0", "3 2", "4 0", "6 2"}));
  du_zadero_effect_destroy_handle(h);
}

}  // namespace dz_part_events
