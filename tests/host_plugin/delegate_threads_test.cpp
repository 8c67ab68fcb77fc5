// The delegate's lock against the host's threads: frames, properties, enable,
// stop and destroy from different threads: every member a frame reads is
// written by the others under the same lock (ThreadSanitizer watches).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "fake_host_objects.h"
#include "glimmerix_extension_delegate.h"

namespace {

TEST(DelegateThreads, StopAndPropertiesWhileFramesRun) {
  host_fake::ExtensionControl control;
  vorna::rtc::extension::ExtensionContext context;
  context.control = &control;
  glimmerix::GlimmerixExtensionDelegate delegate;
  delegate.OnCreate(&context);

  std::vector<uint8_t> pixels(64 * 64 * 3 / 2, 77);
  const std::vector<uint8_t> original = pixels;
  std::atomic<bool> done{false};
  std::atomic<int> frames{0};
  std::thread frame_thread([&] {
    vorna::rtc::VideoFrameData data;
    data.pixels = {pixels.data(), pixels.size()};
    data.width = 64;
    data.height = 64;
    while (!done.load()) {
      delegate.ProcessFrame(data);
      ++frames;
    }
  });
  std::thread enable_thread([&] {
    for (int i = 0; !done.load(); ++i) delegate.SetEnabled(i % 3 != 0);
  });
  const std::string create = "{}";
  const std::string human = "{\"model_path\":\"/nonexistent\",\"config\":0}";
  for (int round = 0; round < 30; ++round) {
    EXPECT_EQ(delegate.SetProperty("du_zadero_effect_create_handle", create.c_str(), create.size() + 1), 0);
    delegate.SetProperty("du_zadero_human_action_create", human.c_str(), human.size() + 1);
    delegate.OnStop();
    EXPECT_FALSE(delegate.IsReady());
    // The frame records go while frames may be using them.
    delegate.OnDestroy();
  }
  while (frames.load() < 100) std::this_thread::yield();
  done = true;
  frame_thread.join();
  enable_thread.join();
  // Without a human-action handle no frame found a face.
  EXPECT_EQ(pixels, original);
}

}  // namespace
