// Callbacks that release what they were called from. The library calls an
// application back in the middle of its own calls (a sound module's load
// while a frame renders); the application may then destroy the handle, or
// clear or remove its packages, on the same thread or, meanwhile, on
// another. The running call must finish on memory that is still there, and
// the handle must be gone for every later call. Runs under the sanitizers:
// any read of freed memory fails the program.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "du_zadero_effect.h"
#include "du_zadero_sticker.h"
#include "outside_context.h"
#include "outside_kit.h"

namespace {

// A package of one sound: its module loads the sound, and calls the
// application back, while the first frame after it renders.
const std::string& SoundPackage() {
  static const std::string zip = dz_exports::StoredZip(
      {{"snd/snd.json", R"({"version":"3.0","soundParts":{"s":{"name":"beep.mp3"}}})"},
       {"snd/beep.mp3", "BEEP"}});
  return zip;
}

// What the application does from inside its callback, with the handle the
// callback was given. Run once, at the first callback.
std::function<void(void*)> g_inside;
int g_callbacks = 0;

void RunInside(void* handle) {
  ++g_callbacks;
  std::function<void(void*)> act = std::move(g_inside);
  g_inside = nullptr;
  if (act) act(handle);
}

void OnEffectModule(du_zadero_effect_handle_t handle, const gx_effect_module_info_t*) {
  RunInside(handle);
}
void OnEffectPackage(du_zadero_effect_handle_t handle, const gx_effect_package_info_t*) {
  RunInside(handle);
}
// The sticker engine's sound-load slot (parameter type 2).
void OnStickerSoundLoad(void* handle, const void*, const char*, int) { RunInside(handle); }

// Runs act on another thread and waits for it: a destroy from another
// thread while this one is inside a call. (Only a destroy: every other call
// on the handle waits for the running one, which here waits for it.)
std::function<void(void*)> OnOtherThread(std::function<void(void*)> act) {
  return [act](void* handle) { std::thread([&] { act(handle); }).join(); };
}

class CallbackReleaseTest : public ::testing::Test {
 protected:
  static constexpr int kSide = 16;
  void SetUp() override {
    ASSERT_EQ(outside_make_context_current(), 0);
    source_ = outside_texture(kSide, kSide, nullptr);
    target_ = outside_texture(kSide, kSide, nullptr);
    g_callbacks = 0;
  }
  void TearDown() override { g_inside = nullptr; }

  int RenderEffect(void* effect) {
    return dz_exports::EffectTextures(effect, source_, target_, kSide, kSide);
  }
  int RenderSticker(void* sticker) {
    du_zadero_human_action_t detection{};
    return du_zadero_sticker_process_texture(sticker, source_, kSide, kSide, 0, 0, false,
                                             &detection, nullptr, target_);
  }

  unsigned int source_ = 0, target_ = 0;
};

TEST_F(CallbackReleaseTest, EffectCallbacksMayReleaseWhatTheyWereCalledFrom) {
  const gx_effect_buffer_t package{SoundPackage().data(), static_cast<int>(SoundPackage().size())};
  int id = -1;
  const gx_effect_buffer_t* again = &package;
  struct Case {
    const char* name;
    std::function<void(void*)> act;
    bool destroys;
  } cases[] = {
      {"destroy", [](void* h) { EXPECT_EQ(du_zadero_effect_destroy_handle(h), 0); }, true},
      {"destroy twice",
       [](void* h) {
         EXPECT_EQ(du_zadero_effect_destroy_handle(h), 0);
         EXPECT_EQ(du_zadero_effect_destroy_handle(h), -2);
         EXPECT_EQ(du_zadero_effect_clear_packages(h), -2);
       },
       true},
      {"destroy from another thread",
       OnOtherThread([](void* h) { EXPECT_EQ(du_zadero_effect_destroy_handle(h), 0); }), true},
      {"clear", [](void* h) { EXPECT_EQ(du_zadero_effect_clear_packages(h), 0); }, false},
      {"remove", [&](void* h) { EXPECT_EQ(du_zadero_effect_remove_package(h, id), 0); }, false},
      {"change to nothing",
       [](void* h) { EXPECT_EQ(du_zadero_effect_change_package(h, nullptr, nullptr), 0); },
       false},
      {"change to the same package",
       [&](void* h) {
         int other = -1;
         EXPECT_EQ(du_zadero_effect_change_package_from_buffer(h, again, &other), 0);
       },
       false},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    void* effect = nullptr;
    ASSERT_EQ(du_zadero_effect_create_handle(0, &effect), 0);
    ASSERT_EQ(du_zadero_effect_set_module_state_change_callback(effect, &OnEffectModule), 0);
    ASSERT_EQ(du_zadero_effect_set_packaged_state_change_callback(effect, &OnEffectPackage), 0);
    ASSERT_EQ(du_zadero_effect_add_package_from_buffer(effect, &package, &id), 0);
    g_callbacks = 0;
    g_inside = c.act;
    EXPECT_EQ(RenderEffect(effect), 0);
    ASSERT_GT(g_callbacks, 0) << "the frame called nobody back";
    EXPECT_FALSE(g_inside) << "the action did not run";
    if (c.destroys) {
      // Gone for every later call, and freed once.
      EXPECT_EQ(RenderEffect(effect), -2);
      EXPECT_EQ(du_zadero_effect_destroy_handle(effect), -2);
      continue;
    }
    // The handle goes on: the next frames render, and it is destroyed
    // with whatever the callback left it.
    EXPECT_EQ(RenderEffect(effect), 0);
    EXPECT_EQ(RenderEffect(effect), 0);
    EXPECT_EQ(du_zadero_effect_destroy_handle(effect), 0);
  }
}

TEST_F(CallbackReleaseTest, StickerCallbacksMayReleaseWhatTheyWereCalledFrom) {
  const std::string& zip = SoundPackage();
  const int length = static_cast<int>(zip.size());
  struct Case {
    const char* name;
    std::function<void(void*)> act;
    bool destroys;
  } cases[] = {
      {"destroy", [](void* h) { du_zadero_sticker_destroy(h); }, true},
      {"destroy from another thread", OnOtherThread([](void* h) { du_zadero_sticker_destroy(h); }),
       true},
      {"clear", [](void* h) { du_zadero_sticker_clear_packages(h); }, false},
      {"change to nothing",
       [](void* h) { EXPECT_EQ(du_zadero_sticker_change_package(h, nullptr, nullptr), 0); },
       false},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    void* sticker = nullptr;
    ASSERT_EQ(du_zadero_sticker_create(&sticker), 0);
    ASSERT_EQ(du_zadero_sticker_set_param_ptr(sticker, 0, 2,
                                              reinterpret_cast<void (*)(void)>(&OnStickerSoundLoad)),
              0);
    int id = -1;
    ASSERT_EQ(du_zadero_sticker_add_package_from_buffer(sticker, zip.data(), length, &id), 0);
    g_callbacks = 0;
    g_inside = c.act;
    EXPECT_EQ(RenderSticker(sticker), 0);
    ASSERT_GT(g_callbacks, 0) << "the frame called nobody back";
    if (c.destroys) {
      EXPECT_EQ(RenderSticker(sticker), -2);
      du_zadero_sticker_destroy(sticker);  // freed once: nothing more
      continue;
    }
    EXPECT_EQ(RenderSticker(sticker), 0);
    du_zadero_sticker_destroy(sticker);
  }
}

// ---- Re-entrant callback scripts ----
// Every kind of callback the handle families make, each of which may call
// back into its handle: packages added, cleared or removed, modules read,
// callbacks replaced, frames rendered. What a callback releases must stay
// alive until the library's outermost call on the handle returns, and the
// frame in progress must not draw what was removed under it.

namespace reentry {

enum Kind {
  kModuleState,
  kFrameEvent,
  kPackageState,
  kSoundLoad,
  kSoundPlay,
  kSoundPause,
  kSoundResume,
  kSoundStop,
  kSoundUnload,
  kKinds
};

// One step: runs at the first callback of its kind after the step before
// it ran, with the handle the callback was given.
struct Step {
  Kind on;
  std::function<void(void*)> act;
};

std::vector<Step> g_script;
size_t g_next = 0;
int g_seen[kKinds] = {};

void Hook(Kind kind, void* handle) {
  ++g_seen[kind];
  if (g_next >= g_script.size() || g_script[g_next].on != kind) return;
  const std::function<void(void*)> act = g_script[g_next++].act;
  act(handle);
}

// The sticker engine's slots, by parameter type.
void StickerModuleState(void* h, const char*, int, int, int, int, unsigned long long) {
  Hook(kModuleState, h);
}
int StickerFrameEvent(void* h, const char*, int) {
  Hook(kFrameEvent, h);
  return 0;
}
void StickerPackageState(void* h, const char*, int, int, int) { Hook(kPackageState, h); }
void StickerSoundLoad(void* h, const void*, const char*, int) { Hook(kSoundLoad, h); }
void StickerSoundPlay(void* h, const char*, int) { Hook(kSoundPlay, h); }
void StickerSoundPause(void* h, const char*) { Hook(kSoundPause, h); }
void StickerSoundResume(void* h, const char*) { Hook(kSoundResume, h); }
void StickerSoundStop(void* h, const char*) { Hook(kSoundStop, h); }
void StickerSoundUnload(void* h, const char*) { Hook(kSoundUnload, h); }

using Slot = void (*)(void);
template <typename F>
Slot AsSlot(F f) {
  return reinterpret_cast<Slot>(f);
}

const struct {
  int type;
  Slot slot;
} kStickerSlots[] = {
    {106, AsSlot(&StickerModuleState)}, {112, AsSlot(&StickerFrameEvent)},
    {9, AsSlot(&StickerPackageState)},  {2, AsSlot(&StickerSoundLoad)},
    {3, AsSlot(&StickerSoundPlay)},     {4, AsSlot(&StickerSoundPause)},
    {10, AsSlot(&StickerSoundResume)},  {5, AsSlot(&StickerSoundStop)},
    {7, AsSlot(&StickerSoundUnload)},
};

// The effect handle reports sounds and frame events as module records.
void EffectModuleState(du_zadero_effect_handle_t h, const gx_effect_module_info_t* info) {
  Kind kind = kModuleState;
  if (info->type == EFFECT_MODULE_SOUND) {
    switch (info->state) {
      case EFFECT_MODULE_LOADED: kind = kSoundLoad; break;
      case EFFECT_MODULE_PLAYING: kind = kSoundPlay; break;
      case EFFECT_MODULE_PAUSED: kind = kSoundPause; break;
      case EFFECT_MODULE_RESUMED: kind = kSoundResume; break;
      case EFFECT_MODULE_LAST_FRAME: kind = kSoundStop; break;
      case EFFECT_MODULE_UNLOADED: kind = kSoundUnload; break;
      default: break;
    }
  } else if (info->module_id == 0) {
    kind = kFrameEvent;
  }
  Hook(kind, h);
}
void EffectPackageState(du_zadero_effect_handle_t h, const gx_effect_package_info_t*) {
  Hook(kPackageState, h);
}

// The custom event of each frame a script runs through.
const int kFrameEvents[] = {1, 2, 0, 0, 4, 0, 1};

// What a step does, on a handle of either family.
struct Target {
  const char* name;
  int (*add)(void* h, const std::string& zip, int* id);
  int (*clear)(void* h);
  int (*remove)(void* h, int id);
  int (*change)(void* h, const std::string& zip, int* id);
  int (*count)(void* h, int id);  // modules of the package, -1 when gone
  void (*mute)(void* h);          // takes the module callbacks away
  int (*frame)(void* h, int event, unsigned int in, unsigned int out);
  int (*replay)(void* h, int id);
};

int StickerModuleCount(void* h, int id) {
  gx_sticker_module_info_t modules[8];
  int count = 8;
  if (du_zadero_sticker_get_modules(h, modules, &count) != 0) return -3;
  int found = 0;
  for (int i = 0; i < count; ++i) found += modules[i].package_id == id ? 1 : 0;
  return found > 0 ? found : -1;
}

const Target kSticker = {
    "sticker",
    [](void* h, const std::string& zip, int* id) {
      return du_zadero_sticker_add_package_from_buffer(h, zip.data(), static_cast<int>(zip.size()),
                                                       id);
    },
    [](void* h) {
      du_zadero_sticker_clear_packages(h);
      return 0;
    },
    [](void* h, int id) { return du_zadero_sticker_remove_package(h, id); },
    [](void* h, const std::string& zip, int* id) {
      return du_zadero_sticker_change_package_from_buffer(h, zip.data(),
                                                          static_cast<int>(zip.size()), id);
    },
    &StickerModuleCount,
    [](void* h) { EXPECT_EQ(du_zadero_sticker_set_param_ptr(h, 0, 106, nullptr), 0); },
    &dz_exports::StickerFrame,
    [](void* h, int id) { return du_zadero_sticker_replay_package(h, id); },
};

const Target kEffect = {
    "effect",
    [](void* h, const std::string& zip, int* id) {
      const gx_effect_buffer_t buffer{zip.data(), static_cast<int>(zip.size())};
      return du_zadero_effect_add_package_from_buffer(h, &buffer, id);
    },
    [](void* h) { return du_zadero_effect_clear_packages(h); },
    [](void* h, int id) { return du_zadero_effect_remove_package(h, id); },
    [](void* h, const std::string& zip, int* id) {
      const gx_effect_buffer_t buffer{zip.data(), static_cast<int>(zip.size())};
      return du_zadero_effect_change_package_from_buffer(h, &buffer, id);
    },
    [](void* h, int id) {
      gx_effect_package_info_t info{};
      if (du_zadero_effect_get_package_info(h, id, &info) != 0) return -1;
      std::vector<gx_effect_module_info_t> modules(static_cast<size_t>(info.module_count) + 1);
      if (info.module_count > 0) {
        EXPECT_EQ(du_zadero_effect_get_modules_in_package(h, id, modules.data(), info.module_count),
                  0);
      }
      return info.module_count;
    },
    [](void* h) {
      EXPECT_EQ(du_zadero_effect_set_module_state_change_callback(h, nullptr), 0);
    },
    &dz_exports::EffectFrame,
    [](void* h, int id) { return du_zadero_effect_replay_package(h, id); },
};

// A handle of the family with every callback set.
void MakeHandle(const Target& f, void** h) {
  if (&f == &kSticker) {
    ASSERT_EQ(du_zadero_sticker_create(h), 0);
    for (const auto& slot : kStickerSlots)
      ASSERT_EQ(du_zadero_sticker_set_param_ptr(*h, 0, slot.type, slot.slot), 0);
    ASSERT_EQ(du_zadero_sticker_set_waiting_material_loaded(*h, true), 0);
  } else {
    ASSERT_EQ(du_zadero_effect_create_handle(GX_EFFECT_CONFIG_IMAGE_MODE, h), 0);
    ASSERT_EQ(du_zadero_effect_set_module_state_change_callback(*h, &EffectModuleState), 0);
    ASSERT_EQ(du_zadero_effect_set_packaged_state_change_callback(*h, &EffectPackageState), 0);
  }
}

void Destroy(const Target& f, void* h) {
  if (&f == &kSticker)
    du_zadero_sticker_destroy(h);
  else
    EXPECT_EQ(du_zadero_effect_destroy_handle(h), 0);
}

void StartScript(const std::vector<Step>& steps) {
  g_script = steps;
  g_next = 0;
  std::fill(std::begin(g_seen), std::end(g_seen), 0);
}

int CallbacksSeen() {
  int total = 0;
  for (const int n : g_seen) total += n;
  return total;
}

}  // namespace reentry

TEST_F(CallbackReleaseTest, CallbacksMayCallBackIntoTheirHandleInAnyOrder) {
  using namespace reentry;
  const std::string& zip = dz_exports::ScreenAndSoundPackage();
  const std::string& sound = SoundPackage();
  int first = -1;   // the package loaded before the frames
  int counted = -2;  // a module count a step read
  int added = -2;    // the code of an add inside a callback
  // Steps, each for a family (held by pointer: the steps outlive these calls).
  auto add = [&](const Target& f) {
    return [&, fp = &f](void* h) {
      int id = -1;
      added = fp->add(h, sound, &id);
    };
  };
  auto addAgain = [&](const Target& f) {
    return [&, fp = &f](void* h) {
      int id = -1;
      added = fp->add(h, zip, &id);
    };
  };
  auto clear = [](const Target& f) { return [fp = &f](void* h) { EXPECT_EQ(fp->clear(h), 0); }; };
  auto remove = [&](const Target& f) {
    return [&, fp = &f](void* h) { EXPECT_EQ(fp->remove(h, first), 0); };
  };
  auto count = [&](const Target& f) {
    return [&, fp = &f](void* h) { counted = fp->count(h, first); };
  };
  auto mute = [](const Target& f) { return [fp = &f](void* h) { fp->mute(h); }; };
  auto change = [&](const Target& f) {
    return [&, fp = &f](void* h) {
      int id = -1;
      EXPECT_EQ(fp->change(h, zip, &id), 0);
    };
  };
  auto frame = [&](const Target& f) {
    return [&, fp = &f](void* h) { EXPECT_EQ(fp->frame(h, 0, source_, target_), 0); };
  };

  std::vector<unsigned char> pixels(kSide * kSide * 4);
  for (size_t i = 0; i < pixels.size(); i += 4) pixels[i + 2] = pixels[i + 3] = 255;
  const unsigned int blue = outside_texture(kSide, kSide, pixels.data());

  for (const Target* family : {&kSticker, &kEffect}) {
    const Target& f = *family;
    const Kind later = &f == &kSticker ? kModuleState : kSoundUnload;
    struct Script {
      const char* name;
      std::vector<Step> steps;
      int drawn;      // the first frame: 1 the red sticker, 0 the input, -1 either
      int counted;    // what the count step read (-2: none)
      int added = -2;  // what the add step answered (-2: none)
    } scripts[] = {
        // The testers' order: a package added from a module change, all
        // cleared from the sound's load, the modules read at a later
        // module change (the effect handle reports none for a module
        // already removed: there, at the sound's unload), and the module
        // callback taken away from the sound's unload.
        {"add, clear, read, mute",
         {{kModuleState, add(f)}, {kSoundLoad, clear(f)}, {later, count(f)},
          {kSoundUnload, mute(f)}},
         0, -1, 0},
        {"the loaded package added again from a module change",
         {{kModuleState, addAgain(f)}, {kModuleState, count(f)}}, 1, 2, -33},
        {"clear from a module change", {{kModuleState, clear(f)}}, 0, -2},
        {"remove from a module change, read at the sound's unload",
         {{kModuleState, remove(f)}, {kSoundUnload, count(f)}}, 0, -1},
        {"clear from a frame event", {{kFrameEvent, clear(f)}}, 0, -2},
        {"clear from a package change", {{kPackageState, clear(f)}}, 1, -2},
        {"clear from the sound's load", {{kSoundLoad, clear(f)}}, 0, -2},
        {"remove from the sound's play", {{kSoundPlay, remove(f)}}, 0, -2},
        {"read from the sound's pause, clear from its resume",
         {{kSoundPause, count(f)}, {kSoundResume, clear(f)}}, 1, 2},
        {"change from the sound's stop", {{kSoundStop, change(f)}}, 1, -2},
        {"add from the sound's unload, read at the added sound's load",
         {{kModuleState, clear(f)}, {kSoundUnload, add(f)}, {kSoundLoad, count(f)}}, 0, -1, 0},
        {"a frame from a module change, then clear",
         {{kModuleState, frame(f)}, {kModuleState, clear(f)}}, -1, -2},
        {"mute from a module change, clear from a package change",
         {{kModuleState, mute(f)}, {kPackageState, clear(f)}}, 1, -2},
    };
    for (Script& script : scripts) {
      SCOPED_TRACE(std::string(f.name) + ": " + script.name);
      void* h = nullptr;
      ASSERT_NO_FATAL_FAILURE(MakeHandle(f, &h));
      ASSERT_EQ(f.add(h, zip, &first), 0);
      StartScript(script.steps);
      counted = -2;
      added = -2;
      for (const int event : kFrameEvents) {
        const bool first = &event == kFrameEvents;
        EXPECT_EQ(f.frame(h, event, first ? blue : source_, target_), 0);
        if (!first || script.drawn < 0) continue;
        // The first frame draws the red sticker over the blue input, unless
        // a callback of that frame removed it.
        std::vector<unsigned char> out(kSide * kSide * 4);
        ASSERT_EQ(outside_read_texture(target_, kSide, kSide, out.data()), 0);
        const unsigned char* p = &out[(kSide / 2 * kSide + kSide / 2) * 4];
        const std::vector<int> seen{p[0], p[1], p[2], p[3]};
        const std::vector<int> red{255, 0, 0, 255}, input{0, 0, 255, 255};
        EXPECT_EQ(seen, script.drawn ? red : input);
      }
      Destroy(f, h);
      std::string seen;
      for (const int n : g_seen) seen += " " + std::to_string(n);
      EXPECT_EQ(g_next, script.steps.size()) << "steps left; callbacks by kind:" << seen;
      EXPECT_EQ(counted, script.counted);
      EXPECT_EQ(added, script.added);
      g_script.clear();
    }
  }
}

// From its destroy on, the handle calls nobody back: not for the rest of
// the frame whose callback destroyed it (on its thread or on another), nor
// as its packages go with it when it is freed. An application frees what
// its callbacks use as it destroys the handle.
TEST_F(CallbackReleaseTest, NoCallbackOnceTheHandleIsDestroyed) {
  using namespace reentry;
  const std::string& zip = dz_exports::ScreenAndSoundPackage();
  for (const Target* family : {&kSticker, &kEffect}) {
    const Target& f = *family;
    int seenAtDestroy = -1;
    const auto destroy = [&](void* h) {
      seenAtDestroy = CallbacksSeen();
      Destroy(f, h);
    };
    const struct {
      const char* name;
      std::vector<Step> steps;  // none: destroyed after the frames, outside any call
    } cases[] = {
        {"from its first callback", {{kModuleState, destroy}}},
        {"from another thread inside its first callback",
         {{kModuleState, OnOtherThread(destroy)}}},
        {"between frames", {}},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(f.name) + ": " + c.name);
      void* h = nullptr;
      ASSERT_NO_FATAL_FAILURE(MakeHandle(f, &h));
      int id = -1;
      ASSERT_EQ(f.add(h, zip, &id), 0);
      StartScript(c.steps);
      seenAtDestroy = -1;
      for (const int event : kFrameEvents) {
        const int expected = seenAtDestroy < 0 ? 0 : -2;  // the destroying frame runs on
        EXPECT_EQ(f.frame(h, event, source_, target_), expected);
      }
      if (c.steps.empty()) {
        ASSERT_GT(CallbacksSeen(), 0) << "the frames called nobody back";
        destroy(h);
      }
      ASSERT_GE(seenAtDestroy, 0) << "the handle was not destroyed";
      EXPECT_EQ(CallbacksSeen(), seenAtDestroy);
      g_script.clear();
    }
  }
}

// A replay stops the package's sound only while it plays: an application
// that replays the package from the sound's stop (to loop it) hears one
// stop, not one more from each replay it makes, without end.
TEST_F(CallbackReleaseTest, AReplayStopsOnlyASoundThatPlays) {
  using namespace reentry;
  const std::string& zip = dz_exports::ScreenAndSoundPackage();
  for (const Target* family : {&kSticker, &kEffect}) {
    const Target& f = *family;
    SCOPED_TRACE(f.name);
    void* h = nullptr;
    ASSERT_NO_FATAL_FAILURE(MakeHandle(f, &h));
    int id = -1;
    ASSERT_EQ(f.add(h, zip, &id), 0);
    const Step replay{kSoundStop, [&](void* handle) { EXPECT_EQ(f.replay(handle, id), 0); }};
    // Bounded, so that stops without end fail here rather than overflow.
    StartScript(std::vector<Step>(8, replay));
    EXPECT_EQ(f.replay(h, id), 0);
    EXPECT_EQ(g_seen[kSoundStop], 0) << "a sound that never played was stopped";
    EXPECT_EQ(f.frame(h, 1, source_, target_), 0);
    ASSERT_GT(g_seen[kSoundPlay], 0);
    EXPECT_EQ(f.replay(h, id), 0);
    EXPECT_EQ(g_seen[kSoundStop], 1);
    Destroy(f, h);
    g_script.clear();
  }
}

}  // namespace
