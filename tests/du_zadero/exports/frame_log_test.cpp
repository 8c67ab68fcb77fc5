// What frames write to the log at the default level, through the effect and
// the sticker handles: nothing for a frame drawn as its package says, and a
// setting that a package part lacks once, not on every frame.
#include <gtest/gtest.h>

#include <string>

#include "du_zadero_effect.h"
#include "du_zadero_sticker.h"
#include "du_zadero_utils.h"
#include "outside_context.h"
#include "outside_kit.h"

namespace {

// A screen sticker part "s" shown by custom event 1, with the scale
// settings given (empty: none).
std::string Package(const std::string& scale) {
  const std::string json =
      R"({"version":"3.0","parts":{"s":{"positionType":65536,"width":8,"height":8,)"
      R"("frameCount":1,"targetFPS":30,"position":{"positionX":[{"x":0,"y":0,"index":106}]})" +
      scale +
      R"(}},"transitions":{"show":{"triggers":"C.1",)"
      R"("targets":[{"targetPart":"s","targetState":"playing","loop":0}]}}})";
  return dz_exports::StoredZip(
      {{"pkg/pkg.json", json}, {"pkg/s/s_000.png", dz_exports::ColourPng(8, 255, 0, 0)}});
}

// An X scale standard between key points 0 and 32, 8 design pixels apart.
const char* const kScaleX =
    R"(,"scale":{"scaleX":{"pointA":[{"index":0,"x":0,"y":0}],"pointB":[{"index":32,"x":8,"y":0}]}})";

size_t CountOf(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

struct Route {
  const char* name;
  void* (*make)(const std::string& zip);
  int (*frame)(void* handle, int event, unsigned int in, unsigned int out);
  void (*drop)(void* handle);
};

TEST(FrameLogTest, AFrameWritesNothingAndALackingSettingIsSaidOnce) {
  ASSERT_EQ(outside_make_context_current(), 0);
  int level = 0;
  ASSERT_EQ(du_zadero_get_log_level(&level), 0);
  ASSERT_EQ(du_zadero_set_log_level(3), 0);
  const Route routes[] = {
      {"effect", dz_exports::EffectWithPackage, dz_exports::EffectFrame,
       [](void* h) { du_zadero_effect_destroy_handle(h); }},
      {"sticker", dz_exports::StickerWithPackage, dz_exports::StickerFrame,
       [](void* h) { du_zadero_sticker_destroy(h); }},
  };
  const std::string scaled = Package(kScaleX);
  const std::string unscaled = Package("");
  const unsigned in = outside_texture(16, 16, nullptr);
  const unsigned out = outside_texture(16, 16, nullptr);
  constexpr int kFrames = 300;
  for (const Route& route : routes) {
    SCOPED_TRACE(route.name);
    for (const std::string* zip : {&scaled, &unscaled}) {
      SCOPED_TRACE(zip == &scaled ? "scaled" : "unscaled");
      void* handle = route.make(*zip);
      ASSERT_NE(handle, nullptr);
      dz_exports::LogFile log("frames");
      for (int frame = 0; frame < kFrames; ++frame) EXPECT_EQ(route.frame(handle, 1, in, out), 0);
      const std::string lines = log.Fresh();
      route.drop(handle);
      if (zip == &scaled) {
        EXPECT_EQ(lines, "");
      } else {
        EXPECT_EQ(CountOf(lines, "\n"), 1u) << lines;
        EXPECT_EQ(CountOf(lines, "error ==== "), 1u) << lines;
        EXPECT_NE(lines.find("part s"), std::string::npos) << lines;
        EXPECT_NE(lines.find("scale"), std::string::npos) << lines;
      }
    }
  }
  du_zadero_set_log_level(level);
}

// A part's scale standard whose key points a caller's parameter cut to one
// is said once while it lasts; mended, nothing more is said; cut again,
// it is said again.
TEST(FrameLogTest, AScaleCutToOneKeyPointIsSaidOnceEachTime) {
  ASSERT_EQ(outside_make_context_current(), 0);
  int level = 0;
  ASSERT_EQ(du_zadero_get_log_level(&level), 0);
  ASSERT_EQ(du_zadero_set_log_level(3), 0);
  void* handle = dz_exports::StickerWithPackage(Package(kScaleX));
  ASSERT_NE(handle, nullptr);
  gx_sticker_module_info_t module{};
  int count = 1;
  ASSERT_EQ(du_zadero_sticker_get_modules(handle, &module, &count), 0);
  ASSERT_EQ(count, 1);
  const unsigned in = outside_texture(16, 16, nullptr);
  const unsigned out = outside_texture(16, 16, nullptr);
  const int one[] = {0};
  const int both[] = {0, 32};
  struct Step {
    const char* name;
    const int* points;
    int count;
    size_t lines;
  } steps[] = {{"cut", one, 1, 1}, {"mended", both, 2, 0}, {"cut again", one, 1, 1}};
  dz_exports::LogFile log("scale_points");
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    ASSERT_EQ(du_zadero_sticker_set_param_array(handle, module.module_id, 209, step.points,
                                                step.count),
              0);
    log.Fresh();
    for (int frame = 0; frame < 100; ++frame) {
      EXPECT_EQ(dz_exports::StickerFrame(handle, 1, in, out), 0);
    }
    const std::string lines = log.Fresh();
    EXPECT_EQ(CountOf(lines, "\n"), step.lines) << lines;
    EXPECT_EQ(CountOf(lines, "two key points"), step.lines) << lines;
  }
  du_zadero_sticker_destroy(handle);
  du_zadero_set_log_level(level);
}

}  // namespace
