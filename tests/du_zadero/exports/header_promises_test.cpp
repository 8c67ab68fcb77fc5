// What the headers promise where they used to say less than the calls do,
// called from outside: makeup types as keys of their own, the missing-file
// code of the package loaders, the render's and beautify's refusal of a bokeh
// without a figure mask, sticker parameter types no call knows, log lines that each
// end in one newline, what a package change removes, empty package buffers
// on every route and the formats that have no read-back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "du_zadero_beautify.h"
#include "du_zadero_effect.h"
#include "du_zadero_gl_filter.h"
#include "du_zadero_human_action.h"
#include "du_zadero_makeup.h"
#include "du_zadero_sticker.h"
#include "du_zadero_utils.h"
#include "outside_context.h"
#include "outside_kit.h"

namespace {

// The log lines written while `run` runs (the redirect's header line left
// out), read back from a file the log was redirected to.
std::string LoggedDuring(const std::function<void()>& run) {
  char path[] = "/tmp/dz_header_logXXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return "no log file";
  close(fd);
  if (du_zadero_redirect_log_to_file(path, 1) != 0) return "no redirect";
  run();
  du_zadero_redirect_log_to_file(nullptr, 0);
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  unlink(path);
  const std::string all = text.str();
  const size_t header_end = all.find('\n');
  return header_end == std::string::npos ? all : all.substr(header_end + 1);
}

// Every line holds a prefix and a text: no empty line anywhere.
void ExpectWholeLines(const std::string& log) {
  EXPECT_EQ(log.find("\n\n"), std::string::npos) << log;
  if (!log.empty()) {
    EXPECT_NE(log.front(), '\n') << log;
    EXPECT_EQ(log.back(), '\n') << log;
  }
}

// A package of one 2D sticker part, named `name`.
std::string NamedSticker(const std::string& name) {
  return dz_exports::StoredZip(
      {{name + "/" + name + ".json",
        R"({"version":"3.0","parts":{"s":{"positionType":65536,"width":8,"height":8,
           "frameCount":1,"targetFPS":30,"position":{"positionX":[{"x":0,"y":0,"index":106}]}}}})"},
       {name + "/s/s_000.png", dz_exports::ColourPng(8, 0, 255, 0)}});
}

TEST(HeaderPromises, MakeupTypesAreKeysOfTheirOwn) {
  ASSERT_EQ(outside_make_context_current(), 0);
  void* h = nullptr;
  ASSERT_EQ(du_zadero_makeup_create(&h), 0);
  const std::string a = NamedSticker("a"), b = NamedSticker("b"), c = NamedSticker("c");
  int id_a = -1, id_b = -1, id_c = -1;
  // Two types outside 1-8 hold a package each; a set replaces only its
  // own type's.
  ASSERT_EQ(du_zadero_makeup_add_makeup_for_type_from_buffer(h, 99999, a.data(),
                                                             static_cast<int>(a.size()), &id_a),
            0);
  ASSERT_EQ(du_zadero_makeup_add_makeup_for_type_from_buffer(h, -5, b.data(),
                                                             static_cast<int>(b.size()), &id_b),
            0);
  ASSERT_EQ(du_zadero_makeup_set_makeup_for_type_from_buffer(h, 99999, c.data(),
                                                             static_cast<int>(c.size()), &id_c),
            0);
  EXPECT_EQ(du_zadero_makeup_remove_makeup(h, id_a), -1) << "replaced by the set";
  // The per-type calls take such a type too; one without packages is
  // logged by its number.
  std::string log = LoggedDuring([&] { du_zadero_makeup_set_strength_for_type(h, 99999, 0.5f); });
  EXPECT_EQ(log, "");
  log = LoggedDuring([&] { du_zadero_makeup_set_strength_for_type(h, 12345, 0.5f); });
  EXPECT_NE(log.find("There's no package for type Unknown Makeup Type: 12345 yet."),
            std::string::npos)
      << log;
  // A path that names no file is the missing-file code, for any type.
  EXPECT_EQ(du_zadero_makeup_add_makeup_for_type(h, 0, "/nonexistent/look.zip", &id_a), -7);
  EXPECT_EQ(du_zadero_makeup_remove_makeup(h, id_b), 0);
  EXPECT_EQ(du_zadero_makeup_remove_makeup(h, id_c), 0);
  du_zadero_makeup_destroy(h);
}

TEST(HeaderPromises, PackageLoadersAnswerAMissingFile) {
  const char* missing = "/nonexistent/face_video.model";
  du_zadero_handle_t h = nullptr;
  std::string log = LoggedDuring(
      [&] { EXPECT_EQ(du_zadero_human_action_create(missing, 0, &h), -7); });
  EXPECT_EQ(h, nullptr);
  ExpectWholeLines(log);
  EXPECT_NE(log.find(missing), std::string::npos) << log;
  // A folder opens but is no package: refused, not missing.
  EXPECT_EQ(du_zadero_human_action_create("/tmp", 0, &h), -8);
  EXPECT_EQ(h, nullptr);
  const char* paths[] = {missing};
  EXPECT_EQ(du_zadero_human_action_create_with_sub_models(paths, 1, 0, &h), -7);
  EXPECT_EQ(h, nullptr);
  ASSERT_EQ(du_zadero_human_action_create(nullptr, 0, &h), 0);
  log = LoggedDuring([&] { EXPECT_EQ(du_zadero_human_action_add_sub_model(h, missing), -7); });
  ExpectWholeLines(log);
  du_zadero_human_action_destroy(h);

  void* effect = nullptr;
  ASSERT_EQ(outside_make_context_current(), 0);
  ASSERT_EQ(du_zadero_effect_create_handle(0, &effect), 0);
  int id = -1;
  EXPECT_EQ(du_zadero_effect_add_package(effect, "/nonexistent/look.zip", &id), -7);
  EXPECT_EQ(du_zadero_effect_destroy_handle(effect), 0);
  void* sticker = nullptr;
  ASSERT_EQ(du_zadero_sticker_create(&sticker), 0);
  EXPECT_EQ(du_zadero_sticker_add_package(sticker, "/nonexistent/look.zip", &id), -7);
  du_zadero_sticker_destroy(sticker);
}

TEST(HeaderPromises, BokehWithoutAFigureMaskRefusesTheFrame) {
  ASSERT_EQ(outside_make_context_current(), 0);
  void* effect = nullptr;
  ASSERT_EQ(du_zadero_effect_create_handle(0, &effect), 0);
  const std::vector<unsigned char> pixels(16 * 16 * 4, 90);
  const unsigned int in = outside_texture(16, 16, pixels.data());
  const unsigned int out = outside_texture(16, 16, nullptr);
  EXPECT_EQ(dz_exports::EffectFrame(effect, 0, in, out), 0) << "no bokeh: the frame is drawn";
  ASSERT_EQ(du_zadero_effect_set_beauty_strength(effect, EFFECT_BEAUTY_TONE_BOKEH, 0.5f), 0);
  unsigned long long wanted = 0;
  ASSERT_EQ(du_zadero_effect_get_detect_config(effect, &wanted), 0);
  EXPECT_NE(wanted & DU_ZADERO_SEG_BACKGROUND, 0u) << "the bokeh asks for the figure mask";
  du_zadero_face_t face{};
  face.face106.rect = {2, 2, 14, 14};
  du_zadero_human_action_t human{};
  human.p_face = &face;
  human.face_count = 1;
  gx_segment_set_t no_figure{};
  for (gx_segment_set_t* segments : {static_cast<gx_segment_set_t*>(nullptr), &no_figure}) {
    human.p_segments = segments;
    gx_effect_texture_t source{in, 16, 16, 0}, target{out, 16, 16, 0};
    gx_effect_render_in_param_t input{};
    input.p_human = &human;
    input.p_tex = &source;
    gx_effect_render_out_param_t output{};
    output.p_tex = &target;
    const std::string log =
        LoggedDuring([&] { EXPECT_EQ(du_zadero_effect_render(effect, &input, &output), -1); });
    EXPECT_NE(log.find("no valid background segment passed into bokeh module."),
              std::string::npos)
        << log;
    ExpectWholeLines(log);
  }
  EXPECT_EQ(du_zadero_effect_destroy_handle(effect), 0);
}

// The beautify handle's bokeh refuses the same frames, also at a strength
// too small for its detect config to ask for the mask.
TEST(HeaderPromises, BeautifyBokehWithoutAFigureMaskRefusesTheFrame) {
  ASSERT_EQ(outside_make_context_current(), 0);
  du_zadero_beautify_handle_t beautify = nullptr;
  ASSERT_EQ(du_zadero_beautify_create(&beautify), 0);
  const std::vector<unsigned char> pixels(16 * 16 * 4, 90);
  const unsigned int in = outside_texture(16, 16, pixels.data());
  const unsigned int out = outside_texture(16, 16, nullptr);
  du_zadero_face_t face{};
  face.face106.rect = {2, 2, 14, 14};
  du_zadero_human_action_t human{};
  human.p_face = &face;
  human.face_count = 1;
  EXPECT_EQ(du_zadero_beautify_process_texture(beautify, in, 16, 16, 0, &human, out, nullptr), 0)
      << "no bokeh: the frame is drawn";
  gx_segment_set_t no_figure{};
  for (const float strength : {0.5f, 0.003f}) {
    ASSERT_EQ(du_zadero_beautify_setparam(beautify, GX_BEAUTIFY_BOKEH_STRENGTH, strength), 0);
    unsigned long long wanted = 0;
    ASSERT_EQ(du_zadero_beautify_get_detect_config(beautify, &wanted), 0);
    EXPECT_EQ((wanted & DU_ZADERO_SEG_BACKGROUND) != 0, strength > 0.005f) << strength;
    for (gx_segment_set_t* segments : {static_cast<gx_segment_set_t*>(nullptr), &no_figure}) {
      human.p_segments = segments;
      const std::string log = LoggedDuring([&] {
        EXPECT_EQ(
            du_zadero_beautify_process_texture(beautify, in, 16, 16, 0, &human, out, nullptr), -1)
            << strength;
      });
      EXPECT_NE(log.find("no valid background segment passed into bokeh module."),
                std::string::npos)
          << log;
    }
  }
  EXPECT_EQ(du_zadero_beautify_destroy(beautify), 0);
}

void NoCallback(void) {}

TEST(HeaderPromises, StickerParameterTypesNoCallKnows) {
  void* h = nullptr;
  ASSERT_EQ(du_zadero_sticker_create(&h), 0);
  int sticker = -1, beautify = -1;
  ASSERT_EQ(du_zadero_sticker_create_module(h, 0, 1, &sticker), 0);
  ASSERT_EQ(du_zadero_sticker_create_module(h, 2, 1, &beautify), 0);
  constexpr int kUnknown = 99999, kNoModule = 4242;
  const int values[3] = {1, 2, 3};
  int out[3] = {7, 7, 7}, n = 7;
  bool flag = true;
  struct Case {
    const char* call;
    int code;
    int result;
  };
  std::string log;
  const std::vector<Case> cases = {
      {"set int, type 100 or more, live module", du_zadero_sticker_set_param_int(h, sticker, kUnknown, 1), 0},
      {"set int, unknown module", du_zadero_sticker_set_param_int(h, kNoModule, kUnknown, 1), -1},
      {"set int, type below 100", du_zadero_sticker_set_param_int(h, sticker, 99, 1), -1},
      {"set float, beautify module", du_zadero_sticker_set_param_float(h, beautify, kUnknown, 1.0f), 0},
      {"set float, 2D sticker module", du_zadero_sticker_set_param_float(h, sticker, kUnknown, 1.0f), 0},
      {"set float, unknown module", du_zadero_sticker_set_param_float(h, kNoModule, kUnknown, 1.0f), -4},
      {"set bool, unknown module", du_zadero_sticker_set_param_bool(h, kNoModule, kUnknown, true), 0},
      {"set str", du_zadero_sticker_set_param_str(h, sticker, kUnknown, "x"), -1},
      {"set array, beautify module", du_zadero_sticker_set_param_array(h, beautify, kUnknown, values, 3), 0},
      {"set array, 2D sticker module", du_zadero_sticker_set_param_array(h, sticker, kUnknown, values, 3), -1},
      {"get int", du_zadero_sticker_get_param_int(h, sticker, kUnknown, out), -1},
      {"get bool", du_zadero_sticker_get_param_bool(h, sticker, kUnknown, &flag), -1},
      {"get array, beautify module", du_zadero_sticker_get_param_array(h, beautify, kUnknown, 3, out), 0},
      {"get array, 2D sticker module", du_zadero_sticker_get_param_array(h, sticker, kUnknown, 3, out), -1},
      {"get array size, 2D sticker", du_zadero_sticker_get_param_array_size(h, sticker, kUnknown, &n), 0},
      {"get array size, unknown module", du_zadero_sticker_get_param_array_size(h, kNoModule, kUnknown, &n), -1},
      {"set array, unknown module", du_zadero_sticker_set_param_array(h, kNoModule, kUnknown, values, 3), -1},
      {"set uint", du_zadero_sticker_set_param_uint(h, sticker, kUnknown, 1u), -4},
      {"get float", du_zadero_sticker_get_param_float(h, sticker, kUnknown, nullptr), -4},
  };
  for (const Case& c : cases) EXPECT_EQ(c.code, c.result) << c.call;
  // Nothing was written to the outputs.
  EXPECT_EQ(out[0], 7);
  EXPECT_EQ(n, 7);
  EXPECT_TRUE(flag);
  log = LoggedDuring(
      [&] { EXPECT_EQ(du_zadero_sticker_set_param_ptr(h, 0, kUnknown, &NoCallback), 0); });
  EXPECT_NE(log.find("invalid param type: 99999"), std::string::npos) << log;
  // A text that ends in a newline of its own makes one line all the same.
  log = LoggedDuring(
      [&] { EXPECT_EQ(du_zadero_sticker_set_param_str(h, 0, kUnknown, "x"), -1); });
  EXPECT_NE(log.find("invalid param type\n"), std::string::npos) << log;
  ExpectWholeLines(log);
  du_zadero_sticker_destroy(h);
}

// A change removes the loaded packages before it loads: a new package that
// fails leaves none, while a refused argument leaves them loaded.
TEST(HeaderPromises, ChangePackageRemovesBeforeItLoads) {
  ASSERT_EQ(outside_make_context_current(), 0);
  const std::string& package = dz_exports::ScreenAndSoundPackage();
  const int length = static_cast<int>(package.size());
  const char junk[] = "no package at all";
  void* effect = nullptr;
  ASSERT_EQ(du_zadero_effect_create_handle(0, &effect), 0);
  const gx_effect_buffer_t good{package.data(), length}, bad{junk, sizeof junk},
      no_data{nullptr, 8};
  gx_effect_package_info_t info{};
  int id = -1, other = 77;
  ASSERT_EQ(du_zadero_effect_add_package_from_buffer(effect, &good, &id), 0);
  EXPECT_EQ(du_zadero_effect_change_package_from_buffer(effect, &no_data, &other), -1);
  EXPECT_EQ(du_zadero_effect_get_package_info(effect, id, &info), 0) << "refused: still loaded";
  EXPECT_EQ(du_zadero_effect_change_package(effect, "/nonexistent/look.zip", &other), -7);
  EXPECT_EQ(du_zadero_effect_get_package_info(effect, id, &info), -1);
  ASSERT_EQ(du_zadero_effect_add_package_from_buffer(effect, &good, &id), 0);
  EXPECT_EQ(du_zadero_effect_change_package_from_buffer(effect, &bad, &other), -8);
  EXPECT_EQ(du_zadero_effect_get_package_info(effect, id, &info), -1);
  EXPECT_EQ(other, 77);
  EXPECT_EQ(du_zadero_effect_destroy_handle(effect), 0);

  void* sticker = nullptr;
  ASSERT_EQ(du_zadero_sticker_create(&sticker), 0);
  const struct {
    const char* what;
    const char* path;
    const void* data;
    int length;
    int code;
    bool kept;
  } changes[] = {
      {"null buffer", nullptr, nullptr, 8, -1, true},
      {"length 0", nullptr, junk, 0, -1, true},
      {"missing file", "/nonexistent/look.zip", nullptr, 0, -7, false},
      {"four bytes", nullptr, junk, 4, -1, false},
      {"no package", nullptr, junk, sizeof junk, -8, false},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(du_zadero_sticker_add_package_from_buffer(sticker, package.data(), length, &id), 0);
    EXPECT_EQ(c.path != nullptr ? du_zadero_sticker_change_package(sticker, c.path, &other)
                                : du_zadero_sticker_change_package_from_buffer(sticker, c.data,
                                                                               c.length, &other),
              c.code);
    EXPECT_EQ(du_zadero_sticker_remove_package(sticker, id), c.kept ? 0 : -1);
  }
  // An add that fails once it loads says so in the id; a refused one leaves it.
  EXPECT_EQ(du_zadero_sticker_add_package_from_buffer(sticker, junk, 0, &other), -1);
  EXPECT_EQ(other, 77);
  EXPECT_EQ(du_zadero_sticker_add_package_from_buffer(sticker, junk, sizeof junk, &other), -8);
  EXPECT_EQ(other, -1);
  du_zadero_sticker_destroy(sticker);

  // A makeup type's set likewise; its id is written on success only.
  void* makeup = nullptr;
  ASSERT_EQ(du_zadero_makeup_create(&makeup), 0);
  other = 77;
  ASSERT_EQ(
      du_zadero_makeup_add_makeup_for_type_from_buffer(makeup, 1, package.data(), length, &id), 0);
  EXPECT_EQ(du_zadero_makeup_set_makeup_for_type_from_buffer(makeup, 1, junk, -1, &other), -1);
  EXPECT_EQ(du_zadero_makeup_set_makeup_for_type(makeup, 1, "/nonexistent/look.zip", &other), -7);
  EXPECT_EQ(other, 77);
  EXPECT_EQ(du_zadero_makeup_remove_makeup(makeup, id), -1) << "removed by the set that failed";
  du_zadero_makeup_destroy(makeup);
}

// A change without a path, null or empty, only removes the packages: 0 on
// both handles, the id left alone.
TEST(HeaderPromises, AChangeWithoutAPathOnlyRemoves) {
  ASSERT_EQ(outside_make_context_current(), 0);
  const std::string& package = dz_exports::ScreenAndSoundPackage();
  const int length = static_cast<int>(package.size());
  void *effect = nullptr, *sticker = nullptr;
  ASSERT_EQ(du_zadero_effect_create_handle(0, &effect), 0);
  ASSERT_EQ(du_zadero_sticker_create(&sticker), 0);
  const gx_effect_buffer_t buffer{package.data(), length};
  for (const char* path : {static_cast<const char*>(nullptr), ""}) {
    SCOPED_TRACE(path ? "empty path" : "null path");
    int from_effect = -1, from_sticker = -1, other = 77;
    ASSERT_EQ(du_zadero_effect_add_package_from_buffer(effect, &buffer, &from_effect), 0);
    ASSERT_EQ(du_zadero_sticker_add_package_from_buffer(sticker, package.data(), length,
                                                        &from_sticker),
              0);
    EXPECT_EQ(du_zadero_effect_change_package(effect, path, &other), 0);
    EXPECT_EQ(du_zadero_sticker_change_package(sticker, path, &other), 0);
    EXPECT_EQ(other, 77);
    EXPECT_EQ(du_zadero_effect_remove_package(effect, from_effect), -1) << "removed";
    EXPECT_EQ(du_zadero_sticker_remove_package(sticker, from_sticker), -1) << "removed";
  }
  EXPECT_EQ(du_zadero_effect_destroy_handle(effect), 0);
  du_zadero_sticker_destroy(sticker);
}

// An add without a path and a removal of a package already removed are
// refused (-1) on every handle, each with its line in the log.
TEST(HeaderPromises, PackageCallsWithNothingToActOnAreRefusedAloud) {
  ASSERT_EQ(outside_make_context_current(), 0);
  const std::string& package = dz_exports::ScreenAndSoundPackage();
  const int length = static_cast<int>(package.size());
  void *effect = nullptr, *sticker = nullptr, *makeup = nullptr;
  ASSERT_EQ(du_zadero_effect_create_handle(0, &effect), 0);
  ASSERT_EQ(du_zadero_sticker_create(&sticker), 0);
  ASSERT_EQ(du_zadero_makeup_create(&makeup), 0);
  const gx_effect_buffer_t buffer{package.data(), length};
  int from_effect = -1, from_sticker = -1, from_makeup = -1, id = 77;
  ASSERT_EQ(du_zadero_effect_add_package_from_buffer(effect, &buffer, &from_effect), 0);
  ASSERT_EQ(du_zadero_sticker_add_package_from_buffer(sticker, package.data(), length,
                                                      &from_sticker),
            0);
  ASSERT_EQ(du_zadero_makeup_add_makeup_for_type_from_buffer(makeup, 1, package.data(), length,
                                                             &from_makeup),
            0);
  ASSERT_EQ(du_zadero_effect_remove_package(effect, from_effect), 0);
  ASSERT_EQ(du_zadero_sticker_remove_package(sticker, from_sticker), 0);
  ASSERT_EQ(du_zadero_makeup_remove_makeup(makeup, from_makeup), 0);
  const struct {
    const char* what;
    std::function<int()> call;
  } calls[] = {
      {"effect add, null path", [&] { return du_zadero_effect_add_package(effect, nullptr, &id); }},
      {"effect add, empty path", [&] { return du_zadero_effect_add_package(effect, "", &id); }},
      {"sticker add, null path",
       [&] { return du_zadero_sticker_add_package(sticker, nullptr, &id); }},
      {"sticker add, empty path", [&] { return du_zadero_sticker_add_package(sticker, "", &id); }},
      {"makeup add, null path",
       [&] { return du_zadero_makeup_add_makeup_for_type(makeup, 1, nullptr, &id); }},
      {"effect removed twice",
       [&] { return du_zadero_effect_remove_package(effect, from_effect); }},
      {"sticker removed twice",
       [&] { return du_zadero_sticker_remove_package(sticker, from_sticker); }},
      {"makeup removed twice", [&] { return du_zadero_makeup_remove_makeup(makeup, from_makeup); }},
  };
  for (const auto& c : calls) {
    SCOPED_TRACE(c.what);
    const std::string log = LoggedDuring([&] { EXPECT_EQ(c.call(), -1); });
    EXPECT_NE(log, "");
    ExpectWholeLines(log);
  }
  EXPECT_EQ(du_zadero_effect_destroy_handle(effect), 0);
  du_zadero_sticker_destroy(sticker);
  du_zadero_makeup_destroy(makeup);
}

// Every route that takes a package's bytes refuses a buffer without any (a
// length of 0 or below, or no data) before it touches the handle, and says
// so in the log: the package loaded earlier stays and still draws, and the
// id is not written. The adds refuse a buffer of 1 to 4 bytes so too (a
// change has removed the packages by then).
namespace {

// The buffer routes a package reaches a handle by.
enum RouteFamily { kEffectRoute, kStickerRoute, kMakeupRoute };
struct PackageRoute {
  const char* name;
  RouteFamily family;
  bool change;
  int (*load)(void* h, const void* data, int length, int* id);
};
const PackageRoute kPackageRoutes[] = {
    {"effect add", kEffectRoute, false,
     [](void* h, const void* data, int length, int* id) {
       const gx_effect_buffer_t buffer{data, length};
       return du_zadero_effect_add_package_from_buffer(h, &buffer, id);
     }},
    {"effect change", kEffectRoute, true,
     [](void* h, const void* data, int length, int* id) {
       const gx_effect_buffer_t buffer{data, length};
       return du_zadero_effect_change_package_from_buffer(h, &buffer, id);
     }},
    {"sticker add", kStickerRoute, false,
     [](void* h, const void* data, int length, int* id) {
       return du_zadero_sticker_add_package_from_buffer(h, data, length, id);
     }},
    {"sticker change", kStickerRoute, true,
     [](void* h, const void* data, int length, int* id) {
       return du_zadero_sticker_change_package_from_buffer(h, data, length, id);
     }},
    {"makeup add", kMakeupRoute, false,
     [](void* h, const void* data, int length, int* id) {
       return du_zadero_makeup_add_makeup_for_type_from_buffer(h, 1, data, length, id);
     }},
};

// Whether a frame of the handle's family, event 1, covers the 16 x 16 output
// in red (what the screen-and-sound package's sticker draws).
bool PackageDrawsRed(RouteFamily family, void* h, unsigned int in, unsigned int out) {
  const int r = family == kEffectRoute ? dz_exports::EffectFrame(h, 1, in, out)
                                  : dz_exports::StickerFrame(h, 1, in, out);
  std::vector<unsigned char> pixels(16 * 16 * 4);
  if (r != 0 || outside_read_texture(out, 16, 16, pixels.data()) != 0) return false;
  for (size_t i = 0; i < pixels.size(); i += 4)
    if (pixels[i] != 255 || pixels[i + 1] != 0 || pixels[i + 2] != 0) return false;
  return true;
}

}  // namespace

TEST(HeaderPromises, EmptyPackageBuffersAreRefusedOnEveryRoute) {
  ASSERT_EQ(outside_make_context_current(), 0);
  const std::string& package = dz_exports::ScreenAndSoundPackage();
  const auto& routes = kPackageRoutes;
  const char bytes[] = "PK";
  const struct Empty {
    const char* name;
    const void* data;
    int length;
    bool adds_only;
  } empties[] = {{"length 0", bytes, 0, false},
                 {"negative length", bytes, -1, false},
                 {"no data", nullptr, 8, false},
                 {"three bytes", bytes, 3, true}};
  const unsigned int in = outside_texture(16, 16, nullptr), out = outside_texture(16, 16, nullptr);
  const auto draws_red = [&](RouteFamily family, void* h) { return PackageDrawsRed(family, h, in, out); };
  for (const PackageRoute& route : routes) {
    SCOPED_TRACE(route.name);
    void* h = nullptr;
    if (route.family == kEffectRoute) { ASSERT_EQ(du_zadero_effect_create_handle(0, &h), 0); }
    if (route.family == kStickerRoute) { ASSERT_EQ(du_zadero_sticker_create(&h), 0); }
    if (route.family == kMakeupRoute) { ASSERT_EQ(du_zadero_makeup_create(&h), 0); }
    int loaded = -1;
    ASSERT_EQ(route.load(h, package.data(), static_cast<int>(package.size()), &loaded), 0);
    for (const Empty& empty : empties) {
      if (empty.adds_only && route.change) continue;
      SCOPED_TRACE(empty.name);
      int id = route.family == kStickerRoute && empty.adds_only ? -1 : 77;
      const int expected_id = id;
      const std::string log =
          LoggedDuring([&] { EXPECT_EQ(route.load(h, empty.data, empty.length, &id), -1); });
      EXPECT_NE(log, "");
      ExpectWholeLines(log);
      EXPECT_EQ(id, expected_id);
      if (route.family != kMakeupRoute) { EXPECT_TRUE(draws_red(route.family, h)); }
    }
    switch (route.family) {
      case kEffectRoute: {
        // The beauty resources' buffer call likewise.
        const gx_effect_buffer_t empty{bytes, 0};
        const std::string log = LoggedDuring(
            [&] { EXPECT_EQ(du_zadero_effect_set_beauty_from_buffer(h, 501, &empty), -1); });
        EXPECT_NE(log, "");
        EXPECT_EQ(du_zadero_effect_remove_package(h, loaded), 0);
        EXPECT_EQ(du_zadero_effect_destroy_handle(h), 0);
        break;
      }
      case kStickerRoute:
        EXPECT_EQ(du_zadero_sticker_remove_package(h, loaded), 0);
        du_zadero_sticker_destroy(h);
        break;
      case kMakeupRoute:
        EXPECT_EQ(du_zadero_makeup_remove_makeup(h, loaded), 0);
        du_zadero_makeup_destroy(h);
        break;
    }
  }
}

// The library copies what it keeps of a package buffer: the caller frees
// or reuses it as soon as the call returns, and the package still draws.
TEST(HeaderPromises, APackageBufferMayBeReusedOnceTheCallReturns) {
  ASSERT_EQ(outside_make_context_current(), 0);
  const std::string& package = dz_exports::ScreenAndSoundPackage();
  const unsigned int in = outside_texture(16, 16, nullptr), out = outside_texture(16, 16, nullptr);
  for (const PackageRoute& route : kPackageRoutes) {
    if (route.family == kMakeupRoute) continue;  // draws only on a face
    SCOPED_TRACE(route.name);
    void* h = nullptr;
    if (route.family == kEffectRoute) { ASSERT_EQ(du_zadero_effect_create_handle(0, &h), 0); }
    if (route.family == kStickerRoute) { ASSERT_EQ(du_zadero_sticker_create(&h), 0); }
    std::vector<char> bytes(package.begin(), package.end());
    int id = -1;
    ASSERT_EQ(route.load(h, bytes.data(), static_cast<int>(bytes.size()), &id), 0);
    std::fill(bytes.begin(), bytes.end(), '\xab');
    bytes.clear();
    bytes.shrink_to_fit();
    EXPECT_TRUE(PackageDrawsRed(route.family, h, in, out));
    if (route.family == kEffectRoute) {
      EXPECT_EQ(du_zadero_effect_destroy_handle(h), 0);
    } else {
      du_zadero_sticker_destroy(h);
    }
  }
}

// One handle of every family that draws a frame into a caller's buffer, and
// that frame's call on each: sticker, makeup, beautify, filter, effect.
struct ReadBackFamilies {
  void *sticker = nullptr, *makeup = nullptr, *filter = nullptr, *effect = nullptr;
  du_zadero_beautify_handle_t beautify = nullptr;
  du_zadero_human_action_t none{};
  static constexpr int kCount = 5;
  static constexpr int kEffect = 4;

  ReadBackFamilies() {
    EXPECT_EQ(du_zadero_sticker_create(&sticker), 0);
    EXPECT_EQ(du_zadero_makeup_create(&makeup), 0);
    EXPECT_EQ(du_zadero_beautify_create(&beautify), 0);
    EXPECT_EQ(du_zadero_gl_filter_create(&filter), 0);
    EXPECT_EQ(du_zadero_effect_create_handle(0, &effect), 0);
  }
  ~ReadBackFamilies() {
    du_zadero_sticker_destroy(sticker);
    du_zadero_makeup_destroy(makeup);
    du_zadero_beautify_destroy(beautify);
    du_zadero_gl_filter_destroy(filter);
    EXPECT_EQ(du_zadero_effect_destroy_handle(effect), 0);
  }
  static const char* Name(int family) {
    static const char* names[kCount] = {"sticker", "makeup", "beautify", "filter", "effect"};
    return names[family];
  }
  int Frame(int family, unsigned int in, unsigned int out, int width, int height,
            unsigned char* buffer, int format) {
    switch (family) {
      case 0:
        return du_zadero_sticker_process_and_output_texture(sticker, in, width, height, 0, 0,
                                                            false, &none, nullptr, out, buffer,
                                                            format);
      case 1:
        return du_zadero_makeup_process_and_output_texture(makeup, in, width, height, 0, &none,
                                                           out, buffer, format);
      case 2:
        return du_zadero_beautify_process_and_output_texture(beautify, in, width, height, 0, &none,
                                                             out, buffer, format, nullptr);
      case 3:
        return du_zadero_gl_filter_process_texture_and_output_buffer(
            filter, in, width, height, out, buffer, static_cast<gx_pixel_format>(format));
      default: {
        gx_effect_texture_t source{in, width, height, 0};
        gx_effect_texture_t target{out, width, height, 0};
        gx_image_t image{buffer, static_cast<gx_pixel_format>(format), width, height, 0, 0};
        gx_effect_render_in_param_t input{};
        input.p_tex = &source;
        gx_effect_render_out_param_t output{};
        output.p_tex = out != 0 ? &target : nullptr;
        output.p_image = &image;
        return du_zadero_effect_render(effect, &input, &output);
      }
    }
  }
};

// The read-back formats of every family that draws into a caller's buffer:
// grey has no read-back (-4, and the buffer stays as it was), float is
// refused (-1; the effect's read-back refuses it after the frame, -4).
TEST(HeaderPromises, GreyAndFloatHaveNoReadBack) {
  ASSERT_EQ(outside_make_context_current(), 0);
  ReadBackFamilies families;
  const std::vector<unsigned char> pixels(16 * 16 * 4, 90);
  const unsigned int in = outside_texture(16, 16, pixels.data());
  const unsigned int out = outside_texture(16, 16, nullptr);
  std::vector<unsigned char> buffer(16 * 16 * 4);
  for (int family = 0; family < ReadBackFamilies::kCount; ++family) {
    SCOPED_TRACE(ReadBackFamilies::Name(family));
    for (int format : {GX_PIX_FMT_GRAY8, GX_PIX_FMT_FLOAT, GX_PIX_FMT_NV21}) {
      SCOPED_TRACE(format);
      std::fill(buffer.begin(), buffer.end(), 0xA5);
      const int expected = format == GX_PIX_FMT_NV21                                 ? 0
                           : format == GX_PIX_FMT_GRAY8 || family == ReadBackFamilies::kEffect ? -4
                                                                                         : -1;
      EXPECT_EQ(families.Frame(family, in, family == ReadBackFamilies::kEffect ? 0 : out, 16, 16,
                               buffer.data(), format),
                expected);
      const bool untouched = buffer == std::vector<unsigned char>(buffer.size(), 0xA5);
      EXPECT_EQ(untouched, expected != 0);
    }
  }
}

// A 4:2:0 read-back of a frame with an odd side has no chroma layout to
// write: every family refuses it (-1) before drawing, so neither the buffer
// nor the output texture changes, and an even frame of the same formats is
// read back.
TEST(HeaderPromises, OddFramesHaveNo420ReadBack) {
  ASSERT_EQ(outside_make_context_current(), 0);
  ReadBackFamilies families;
  const struct {
    int width, height, code;
  } sizes[] = {{15, 9, -1}, {16, 9, -1}, {15, 8, -1}, {1, 1, -1}, {16, 8, 0}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
    const std::vector<unsigned char> pixels(size.width * size.height * 4, 200);
    const std::vector<unsigned char> before(size.width * size.height * 4, 30);
    const unsigned int in = outside_texture(size.width, size.height, pixels.data());
    for (int family = 0; family < ReadBackFamilies::kCount; ++family) {
      SCOPED_TRACE(ReadBackFamilies::Name(family));
      for (int format : {GX_PIX_FMT_YUV420P, GX_PIX_FMT_NV12, GX_PIX_FMT_NV21}) {
        SCOPED_TRACE(format);
        const unsigned int out = outside_texture(size.width, size.height, before.data());
        std::vector<unsigned char> buffer(size.width * size.height * 2 + 64, 0xA5);
        EXPECT_EQ(families.Frame(family, in, out, size.width, size.height, buffer.data(), format),
                  size.code);
        std::vector<unsigned char> drawn(before.size());
        ASSERT_EQ(outside_read_texture(out, size.width, size.height, drawn.data()), 0);
        const bool untouched = buffer == std::vector<unsigned char>(buffer.size(), 0xA5);
        EXPECT_EQ(untouched, size.code != 0);
        EXPECT_EQ(drawn == before, size.code != 0);
      }
    }
  }
}

// The colour filter's strength is the one setting clamped whole: every
// value, NaN too, is taken (0) and read back inside 0..1, where the other
// families refuse a NaN. Its read-back switch changes nothing and takes
// every value alike.
TEST(HeaderPromises, FilterStrengthIsClampedNeverRefused) {
  void* filter = nullptr;
  ASSERT_EQ(du_zadero_gl_filter_create(&filter), 0);
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float set, read;
  } cases[] = {{0.3f, 0.3f}, {2.0f, 1.0f}, {-1.0f, 0.0f},
               {inf, 1.0f},  {-inf, 0.0f}, {std::numeric_limits<float>::quiet_NaN(), 1.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.set);
    ASSERT_EQ(du_zadero_gl_filter_set_param(filter, GX_GL_FILTER_PARAM_STRENGTH, 0.5f), 0);
    EXPECT_EQ(du_zadero_gl_filter_set_param(filter, GX_GL_FILTER_PARAM_STRENGTH, c.set), 0);
    float value = -9.0f;
    EXPECT_EQ(du_zadero_gl_filter_get_param(filter, GX_GL_FILTER_PARAM_STRENGTH, &value), 0);
    EXPECT_EQ(value, c.read);
    EXPECT_EQ(du_zadero_gl_filter_set_param(filter, GX_GL_FILTER_PARAM_READBACK, c.set), 0);
  }
  du_zadero_gl_filter_destroy(filter);
}

// The face parameters belong to the face tracker a face package makes: read
// before any is set, they answer 0 with the tracker's own value (the types
// that are only set -41, nothing written), and a handle without a face
// package answers -4 and writes nothing.
TEST(HeaderPromises, FaceParametersReadBeforeAnyIsSet) {
#ifndef DZ_REAL_MODELS_DIR
  GTEST_SKIP() << "built without the converted networks";
#else
  du_zadero_handle_t bare = nullptr, faces = nullptr;
  ASSERT_EQ(du_zadero_human_action_create(nullptr, 0, &bare), 0);
  ASSERT_EQ(du_zadero_human_action_create(DZ_REAL_MODELS_DIR "/face_video.model", 1u << 16, &faces),
            0);
  for (int type : {0, 1, 5}) {
    SCOPED_TRACE(type);
    float value = -9.0f;
    EXPECT_EQ(du_zadero_human_action_getparam(bare, type, &value), -4);
    EXPECT_EQ(value, -9.0f);
    EXPECT_EQ(du_zadero_human_action_getparam(faces, type, &value), 0);
    EXPECT_GE(value, 1.0f);
  }
  for (int type : {2, 3, 6}) {
    SCOPED_TRACE(type);
    float value = -9.0f;
    EXPECT_EQ(du_zadero_human_action_getparam(faces, type, &value), DU_ZADERO_E_SEGMENT_TYPE);
    EXPECT_EQ(value, -9.0f);
  }
  du_zadero_human_action_destroy(bare);
  du_zadero_human_action_destroy(faces);
#endif
}

}  // namespace
