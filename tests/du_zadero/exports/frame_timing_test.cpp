// What an animated part shows under the caller's frame times: a camera
// calls at its own rate and hands its timestamps (the effect handle's
// input timestamps), and the frame drawn at time t is the one the
// package's rate puts there, however long the part has been playing. The
// sticker handle's 2D module is the same one, on the library's clock.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "du_zadero_effect.h"
#include "outside_context.h"
#include "outside_kit.h"

namespace frame_timing {

struct Case {
  const char* name;
  const char* version;  // below 3.0: the engine's interval, no rate of its own
  int frames;
  int targetFPS;
  double callerHz;
  double firstMs;  // the camera's first timestamp
  double lengthMs;
  float minIntervalMs;  // EFFECT_PARAM_MIN_FRAME_INTERVAL, 0 unset
};

// A whole-frame part of `frames` frames, frame i of red 40 + 20 i, shown
// on custom event 1 and playing `loops` loops (0: for ever).
std::string Package(const Case& c, int loops = 0) {
  char json[768];
  std::snprintf(json, sizeof(json),
                R"({"version":"%s","parts":{"s":{"positionType":65536,"width":8,"height":8,)"
                R"("frameCount":%d,"targetFPS":%d,"allowDiscardFrame":true,)"
                R"("position":{"positionX":[{"x":0,"y":0,"index":106}]}}},)"
                R"("transitions":{"show":{"triggers":"C.1",)"
                R"("targets":[{"targetPart":"s","targetState":"playing","loop":%d}]}}})",
                c.version, c.frames, c.targetFPS, loops);
  dz_exports::Members members{{"ft/ft.json", json}};
  for (int i = 0; i < c.frames; ++i) {
    char name[32];
    std::snprintf(name, sizeof(name), "ft/s/s_%03d.png", i);
    members.push_back({name, dz_exports::ColourPng(8, static_cast<unsigned char>(40 + 20 * i), 0, 0)});
  }
  return dz_exports::StoredZip(members);
}

void AddPackage(du_zadero_effect_handle_t h, const std::string& zip) {
  const gx_effect_buffer_t buffer{zip.data(), static_cast<int>(zip.size())};
  int id = 0;
  ASSERT_EQ(du_zadero_effect_add_package_from_buffer(h, &buffer, &id), 0);
}

// The frame drawn at the centre of `out`, one digit ('.' for none).
char Drawn(unsigned int out) {
  std::vector<unsigned char> rgba(16 * 16 * 4);
  if (outside_read_texture(out, 16, 16, rgba.data()) != 0) return '!';
  const int red = rgba[(8 * 16 + 8) * 4];
  return red < 20 ? '.' : static_cast<char>('0' + (red - 30) / 20);
}

// The frames drawn and the frames due, one digit each, at every caller
// frame that falls in the middle third of a package frame (where neither a
// frame's early start nor the caller's period can shift it).
void Play(const Case& c, std::string* drawn, std::string* due) {
  du_zadero_effect_handle_t h = nullptr;
  ASSERT_EQ(du_zadero_effect_create_handle(GX_EFFECT_CONFIG_IMAGE_MODE, &h), 0);
  ASSERT_EQ(du_zadero_effect_set_param(h, EFFECT_PARAM_USE_INPUT_TIMESTAMP, 1.0f), 0);
  if (c.minIntervalMs > 0.0f) {
    ASSERT_EQ(du_zadero_effect_set_param(h, EFFECT_PARAM_MIN_FRAME_INTERVAL, c.minIntervalMs), 0);
  }
  AddPackage(h, Package(c));
  const double interval = std::string(c.version) >= "3"
                              ? 1000.0 / c.targetFPS
                              : (c.minIntervalMs > 0.0f ? c.minIntervalMs : 40.0);
  static const unsigned int in = outside_texture(16, 16, nullptr);
  static const unsigned int out = outside_texture(16, 16, nullptr);
  const int calls = static_cast<int>(c.lengthMs * c.callerHz / 1000.0);
  for (int k = 0; k < calls; ++k) {
    const double elapsed = k * 1000.0 / c.callerHz;
    ASSERT_EQ(dz_exports::EffectFrameAt(h, k == 0 ? 1 : 0, c.firstMs + elapsed, in, out), 0);
    const double position = elapsed / interval;
    const double within = position - std::floor(position);
    if (within < 1.0 / 3.0 || within > 2.0 / 3.0) continue;
    *drawn += Drawn(out);
    *due += static_cast<char>('0' + static_cast<long long>(position) % c.frames);
  }
  du_zadero_effect_destroy_handle(h);
}

// A loop that ended on a caller frame a little before its time started the
// next one there: at 120 Hz each loop of the sequence below came short by
// about a caller frame, and after two seconds the part showed a frame the
// clock had not reached. A package older than 3.0 stepped on every caller
// frame at least 0.8 of its interval after the one before: a 30 Hz camera
// played its 40 ms frames at 33 ms, and a minimum interval of 100 ms gave
// frames 83 ms apart at 60 Hz.
TEST(FrameTimingTest, TheFrameDrawnIsTheOneThePackageRatePutsThere) {
  ASSERT_EQ(outside_make_context_current(), 0);
  const Case cases[] = {
      {"three frames at 20 a second, 120 Hz caller", "3.0", 3, 20, 120.0, 0.0, 2000.0, 0.0f},
      {"the same on a camera clock far from 0, 90 Hz", "3.0", 3, 20, 90.0, 3.6e8, 2000.0, 0.0f},
      {"an older package at the engine's 40 ms, 30 Hz caller", "2.0", 10, 25, 30.0, 0.0, 1000.0,
       0.0f},
      {"an older package at a minimum interval of 100 ms, 60 Hz caller", "2.0", 10, 25, 60.0,
       5000.0, 1000.0, 100.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string drawn, due;
    Play(c, &drawn, &due);
    EXPECT_EQ(drawn, due);
  }
}

// A camera paused in the background hands a timestamp seconds on: a part
// that may discard frames lands on the frame the clock puts there, and
// counts every loop the pause passed. The 2D module counted one loop for
// a jump over many, so a part of a few loops played on after its time.
// Three frames of 50 ms: a loop is 150 ms.
TEST(FrameTimingTest, APauseCountsTheLoopsItPassed) {
  ASSERT_EQ(outside_make_context_current(), 0);
  const Case c{"", "3.0", 3, 20, 0.0, 0.0, 0.0, 0.0f};
  const struct {
    int loops;
    std::vector<double> times;
    const char* drawn;
  } cases[] = {
      // Back at 1025: the two loops ended at 300.
      {2, {0, 25, 75, 125, 1025, 1075}, "0012.."},
      // Back at 525, in the fourth loop (frame 1); it ends at 600.
      {4, {0, 25, 75, 525, 575, 625, 675}, "00112.."},
  };
  static const unsigned int in = outside_texture(16, 16, nullptr);
  static const unsigned int out = outside_texture(16, 16, nullptr);
  for (const auto& run : cases) {
    SCOPED_TRACE(run.loops);
    du_zadero_effect_handle_t h = nullptr;
    ASSERT_EQ(du_zadero_effect_create_handle(GX_EFFECT_CONFIG_IMAGE_MODE, &h), 0);
    ASSERT_EQ(du_zadero_effect_set_param(h, EFFECT_PARAM_USE_INPUT_TIMESTAMP, 1.0f), 0);
    AddPackage(h, Package(c, run.loops));
    std::string drawn;
    for (size_t k = 0; k < run.times.size(); ++k) {
      ASSERT_EQ(dz_exports::EffectFrameAt(h, k == 0 ? 1 : 0, run.times[k], in, out), 0);
      drawn += Drawn(out);
    }
    EXPECT_EQ(drawn, run.drawn);
    du_zadero_effect_destroy_handle(h);
  }
}

}  // namespace frame_timing
