// A package change while another thread renders frames without pause: the
// change waits for the frame in progress, never for the render loop. The
// render thread holds each frame in the frame's own callback until the
// changing thread is seen blocked on the handle; from then on at most that
// frame may end before the change does (the render thread's next frame
// queues behind the change). Under a lock that does not serve waiters in
// turn the render thread takes the handle again after every frame and the
// change waits for ever: the render loop stops after a bound of frames and
// the count shows it.
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>

#include "du_zadero_effect.h"
#include "du_zadero_sticker.h"
#include "outside_context.h"
#include "outside_kit.h"
#include "thread_state.h"

namespace {

constexpr int kChanges = 12;
constexpr int kFrameBound = 40 * kChanges;  // the render loop's end, changed or not

std::atomic<bool> g_changing{false};
std::atomic<long> g_changerTid{0};
std::atomic<long> g_renderTid{0};

// Inside a frame on the render thread: while a change is under way, the
// frame goes on only once the changing thread waits for the handle.
void HoldFrameForChange() {
  if (dz_test::CurrentThreadId() != g_renderTid.load()) return;
  while (g_changing.load() && !dz_test::ThreadSleeping(g_changerTid.load())) sched_yield();
}

int StickerFrameEvent(void*, const char*, int) {
  HoldFrameForChange();
  return 0;
}
void EffectModuleState(du_zadero_effect_handle_t, const gx_effect_module_info_t*) {
  HoldFrameForChange();
}

struct FairnessCase {
  const char* name;
  void* (*make)();
  int (*change)(void* h, const std::string& zip);
  int (*frame)(void* h, int event, unsigned int in, unsigned int out);
  void (*drop)(void* h);
};

const FairnessCase kFairnessCases[] = {
    {"sticker",
     []() -> void* {
       void* h = nullptr;
       if (du_zadero_sticker_create(&h) != 0) return nullptr;
       du_zadero_sticker_set_waiting_material_loaded(h, true);
       du_zadero_sticker_set_param_ptr(h, 0, 112,
                                       reinterpret_cast<void (*)(void)>(&StickerFrameEvent));
       return h;
     },
     [](void* h, const std::string& zip) {
       int id = -1;
       return du_zadero_sticker_change_package_from_buffer(h, zip.data(),
                                                           static_cast<int>(zip.size()), &id);
     },
     &dz_exports::StickerFrame,
     [](void* h) { du_zadero_sticker_destroy(h); }},
    {"effect",
     []() -> void* {
       void* h = nullptr;
       if (du_zadero_effect_create_handle(GX_EFFECT_CONFIG_IMAGE_MODE, &h) != 0) return nullptr;
       du_zadero_effect_set_module_state_change_callback(h, &EffectModuleState);
       return h;
     },
     [](void* h, const std::string& zip) {
       const gx_effect_buffer_t buffer{zip.data(), static_cast<int>(zip.size())};
       int id = -1;
       return du_zadero_effect_change_package_from_buffer(h, &buffer, &id);
     },
     &dz_exports::EffectFrame,
     [](void* h) { du_zadero_effect_destroy_handle(h); }},
};

TEST(HandleFairnessTest, APackageChangeWaitsForTheFrameInProgressOnly) {
  const std::string& zip = dz_exports::ScreenAndSoundPackage();
  for (const FairnessCase& f : kFairnessCases) {
    SCOPED_TRACE(f.name);
    ASSERT_EQ(outside_make_context_current(), 0);
    const unsigned int in = outside_texture(16, 16, nullptr);
    const unsigned int out = outside_texture(16, 16, nullptr);
    void* h = f.make();
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(f.change(h, zip), 0);
    outside_clear_context();

    std::atomic<int> frames{0};
    std::atomic<bool> done{false};
    std::atomic<int> failed{0};
    g_changerTid = dz_test::CurrentThreadId();
    std::thread render([&] {
      g_renderTid = dz_test::CurrentThreadId();
      if (outside_make_context_current() != 0) failed = -1;
      while (!done.load() && frames.load() < kFrameBound) {
        if (f.frame(h, 1, in, out) != 0) failed = 1;
        ++frames;
      }
      outside_clear_context();
    });
    // The render loop runs before the first change.
    while (frames.load() < 1) sched_yield();
    int worst = 0, changed = 0;
    for (int i = 0; i < kChanges; ++i) {
      g_changing = true;
      const int before = frames.load();
      changed += f.change(h, zip) == 0 ? 1 : 0;
      g_changing = false;
      worst = std::max(worst, frames.load() - before);
    }
    done = true;
    render.join();
    g_renderTid = 0;
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(changed, kChanges);
    // The frame in progress, and one more at most where the render thread
    // queued before the change did.
    EXPECT_LE(worst, 2) << frames.load() << " frames for " << kChanges << " changes";
    ASSERT_EQ(outside_make_context_current(), 0);
    f.drop(h);
  }
}

}  // namespace
