// Callbacks that release what they were called from. The library calls an
// application back in the middle of its own calls (a sound module's load
// while a frame renders); the application may then destroy the handle, or
// clear or remove its packages, on the same thread or, meanwhile, on
// another. The running call must finish on memory that is still there, and
// the handle must be gone for every later call. Runs under the sanitizers:
// any read of freed memory fails the program.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "du_zadero_effect.h"
#include "du_zadero_sticker.h"
#include "outside_context.h"

namespace {

using Members = std::vector<std::pair<std::string, std::string>>;

void Put16(std::string& s, uint32_t v) {
  s.push_back(static_cast<char>(v & 0xff));
  s.push_back(static_cast<char>((v >> 8) & 0xff));
}
void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xffff);
  Put16(s, v >> 16);
}

// A zip archive of stored members, as a package file an application holds.
std::string StoredZip(const Members& members) {
  std::string out, central;
  for (const auto& member : members) {
    const std::string& name = member.first;
    const std::string& data = member.second;
    const uint32_t crc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    const uint32_t size = static_cast<uint32_t>(data.size());
    const uint32_t offset = static_cast<uint32_t>(out.size());
    Put32(out, 0x04034b50);
    for (uint32_t v : {20u, 0u, 0u, 0u, 0u}) Put16(out, v);
    for (uint32_t v : {crc, size, size}) Put32(out, v);
    Put16(out, static_cast<uint32_t>(name.size()));
    Put16(out, 0);
    out += name + data;
    Put32(central, 0x02014b50);
    for (uint32_t v : {20u, 20u, 0u, 0u, 0u, 0u}) Put16(central, v);
    for (uint32_t v : {crc, size, size}) Put32(central, v);
    for (uint32_t v : {static_cast<uint32_t>(name.size()), 0u, 0u, 0u, 0u}) Put16(central, v);
    Put32(central, 0);
    Put32(central, offset);
    central += name;
  }
  const uint32_t start = static_cast<uint32_t>(out.size());
  out += central;
  Put32(out, 0x06054b50);
  for (uint32_t v : {0u, 0u, static_cast<uint32_t>(members.size()),
                     static_cast<uint32_t>(members.size())})
    Put16(out, v);
  Put32(out, static_cast<uint32_t>(central.size()));
  Put32(out, start);
  Put16(out, 0);
  return out;
}

// A package of one sound: its module loads the sound, and calls the
// application back, while the first frame after it renders.
const std::string& SoundPackage() {
  static const std::string zip = StoredZip(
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
    gx_effect_texture_t in{source_, kSide, kSide, 0}, out{target_, kSide, kSide, 0};
    gx_effect_render_in_param_t input{};
    input.p_tex = &in;
    gx_effect_render_out_param_t output{};
    output.p_tex = &out;
    return du_zadero_effect_render(effect, &input, &output);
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

}  // namespace
