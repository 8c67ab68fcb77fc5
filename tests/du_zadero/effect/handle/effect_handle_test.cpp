// The effect handle on a surfaceless GL context: creation and teardown, the
// exported family's argument checks, packages with stand-in modules and the
// library's sound module, parameters and beauty routing against recording
// engine doubles, the state callbacks and registries, the queries, the GL
// guard and the debug record.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <zip.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "beautify/beautify_handle.h"
#include "du_zadero_effect.h"
#include "effect/handle/effect_callbacks.h"
#include "effect/handle/effect_manager.h"
#include "effect/module/lookup_hooks.h"
#include "effect/module/module_kinds.h"
#include "effect/module/package_manager.h"
#include "effect/render/render_manager.h"
#include "effect/sticker/sticker_manager.h"
#include "effect3d/face_mesh_model.h"
#include "effect_handle_kit.h"
#include "effect_package_kit.h"
#include "gl_test_fixture.h"
#include "log_capture.h"
#include "module_test_kit.h"

namespace {

using namespace dovoradad::ar::effect;

// The library's module kinds (the sound module among them) stay linked.
[[maybe_unused]] volatile auto kKeepModuleKinds = &RegisterModuleKinds;
using dz_test::CapturedLog;
using dz_test::EngineCalls;
using dz_test::ErrorLine;
using dz_test::StandInModule;
using Calls = std::vector<std::string>;

// Each test starts with a live handle made on the shared GL context over the recording doubles.
// The tests drive it through the exported functions and then look inside it through manager() and
// packages(). The scripted kinds are a member, so they are in place before SetUp makes the handle
// and are still there when TearDown destroys it.
class EffectHandleTest : public dz_test::GLTest {
 protected:
  // The order matters: creation calls the installed hooks, so the doubles have to be in before
  // du_zadero_effect_create_handle, and the context has to be current before that. The recorders
  // are cleared last, so whatever creation itself sent to the engines does not show up in the
  // exact call lists the tests compare.
  void SetUp() override {
    GLTest::SetUp();
    doubles_.reset(new dz_test::ScopedEngineDoubles());
    ASSERT_EQ(du_zadero_effect_create_handle(0, &handle_), 0);
    EngineCalls().clear();
    // These records live in globals shared by the whole test program, so entries from an earlier
    // test would otherwise still be here.
    dz_test::ModuleRecords().clear();
    dz_test::PackageRecords().clear();
  }
  // Takes things down in the reverse order: the handle goes while the doubles and the GL context
  // are still there, then the hooks, then the context.
  void TearDown() override {
    // GoogleTest runs TearDown even after a fatal failure in SetUp, so the handle can still be
    // null when creation failed.
    if (handle_) {
      EXPECT_EQ(du_zadero_effect_destroy_handle(handle_), 0);
    }
    doubles_.reset();
    GLTest::TearDown();
  }
  // The opaque handle is the address of the GXEffectManager itself, so a plain cast reaches state
  // the exported functions do not show, such as the settings maps and the registries.
  GXEffectManager& manager() { return *static_cast<GXEffectManager*>(handle_); }
  GXPackageManager& packages() { return *manager().stickerManager()->getPackageManager(); }

  // Adds a package "name" with one scripted 2D sticker part "s".
  int AddScripted(const std::string& name, int* id) {
    // For the name "a" the archive holds one file, a/a.json, whose single part "s" has no fields
    // of its own. Using the same name twice therefore gives the same package name, which the
    // duplicate check in PackageTableAndEdgeCases relies on.
    const std::string zip =
        dz_test::ZipOf({{name + "/" + name + ".json", R"({"version":"3.0","parts":{"s":{}}})"}});
    // The record merely points at the bytes of the local string, which lives until the call has
    // returned.
    gx_effect_buffer_t buffer{zip.data(), static_cast<int>(zip.size())};
    return du_zadero_effect_add_package_from_buffer(handle_, &buffer, id);
  }

  // Replaces the module kind of type 0, the one the "parts" entries of the test packages resolve
  // to, with a default scripted part. Without it AddScripted would depend on the library's real
  // sticker kind.
  dz_test::ScopedScriptedKinds kinds_{{{0, dz_test::ScriptedKind{}}}};
  std::unique_ptr<dz_test::ScopedEngineDoubles> doubles_;
  du_zadero_effect_handle_t handle_ = nullptr;
};

TEST(EffectExports, NullHandleAndQueriesNotAvailable) {
  // The buffer, the out pointers and the records below are usable values, so the missing handle is
  // what the calls have to complain about.
  gx_effect_buffer_t buffer{"x", 1};
  int i = 0;
  float f = 0.0f;
  unsigned long long u = 0;
  gx_effect_package_info_t package{};
  gx_effect_module_info_t module{};
  gx_effect_beauty_info_t beauty{};
  gx_effect_quaternion_t q{};
  gx_effect_3d_beauty_part_t part{};
  TryOnParam tryon{};
  du_zadero_mesh_list_t mesh{&i, 1};
  void* const h = nullptr;
  // Several entries also pass null for another argument, such as render with two null images. They
  // still expect -2, which pins that the handle is checked first: with a live handle and a current
  // context the same render call gives -1.
  const std::vector<std::function<int()>> calls = {
      [&] { return du_zadero_effect_destroy_handle(h); },
      [&] { return du_zadero_effect_set_param(h, 0, 1.0f); },
      [&] { return du_zadero_effect_add_package(h, "p", &i); },
      [&] { return du_zadero_effect_add_package_from_buffer(h, &buffer, &i); },
      [&] { return du_zadero_effect_change_package(h, "p", &i); },
      [&] { return du_zadero_effect_change_package_from_buffer(h, &buffer, &i); },
      [&] { return du_zadero_effect_remove_package(h, 1); },
      [&] { return du_zadero_effect_clear_packages(h); },
      [&] { return du_zadero_effect_replay_package(h, 1); },
      [&] { return du_zadero_effect_get_package_info(h, 1, &package); },
      [&] { return du_zadero_effect_get_modules_in_package(h, 1, &module, 1); },
      [&] { return du_zadero_effect_get_module_info(h, &module); },
      [&] { return du_zadero_effect_set_module_info(h, &module); },
      [&] { return du_zadero_effect_set_package_beauty_group_strength(h, 1, 4, 1.0f); },
      [&] { return du_zadero_effect_set_module_state_change_callback(h, nullptr); },
      [&] { return du_zadero_effect_set_packaged_state_change_callback(h, nullptr); },
      [&] { return du_zadero_effect_get_overlapped_beauty_count(h, &i); },
      [&] { return du_zadero_effect_get_overlapped_beauty(h, &beauty, 1); },
      [&] { return du_zadero_effect_set_beauty_strength(h, 101, 1.0f); },
      [&] { return du_zadero_effect_get_beauty_strength(h, 101, &f); },
      [&] { return du_zadero_effect_set_beauty_mode(h, 101, 1); },
      [&] { return du_zadero_effect_get_beauty_mode(h, 101, &i); },
      [&] { return du_zadero_effect_set_beauty_param(h, 0, 1.0f); },
      [&] { return du_zadero_effect_get_beauty_param(h, 0, &f); },
      [&] { return du_zadero_effect_set_tryon_param(h, 701, &tryon); },
      [&] { return du_zadero_effect_get_tryon_param(h, 701, &tryon); },
      [&] { return du_zadero_effect_set_beauty(h, 101, "p"); },
      [&] { return du_zadero_effect_set_beauty_from_buffer(h, 101, &buffer); },
      [&] { return du_zadero_effect_get_detect_config(h, &u); },
      [&] { return du_zadero_effect_get_custom_event_config(h, &u); },
      [&] { return du_zadero_effect_get_default_camera_quaternion(h, 0, &q); },
      [&] { return du_zadero_effect_get_animal_detect_config(h, &u); },
      [&] { return du_zadero_effect_get_custom_param_config(h, &u); },
      [&] { return du_zadero_effect_render(h, nullptr, nullptr); },
      [&] { return du_zadero_effect_release_cached_resource(h); },
      [&] { return du_zadero_effect_reset_output_buffer_cache(h); },
      [&] { return du_zadero_effect_set_3d_beauty_parts_strength(h, &part, 1); },
      [&] { return du_zadero_effect_set_face_mesh_list(h, &mesh); },
      [&] { return gx_moobile_effect_get_3d_beauty_parts_count(h, &i); },
      [&] { return du_zadero_effect_get_3d_beauty_parts(h, &part, 1); },
  };
  // The message carries the zero-based position in the list, so "call 0" is the destroy call.
  for (size_t n = 0; n < calls.size(); ++n) EXPECT_EQ(calls[n](), -2) << "call " << n;
  // This getter answers -39 for a null handle and, as the Parameters test shows, for a live one
  // too, so it stands outside the -2 list.
  EXPECT_EQ(du_zadero_effect_get_param(h, 0, &f), -39);
  EXPECT_EQ(du_zadero_effect_create_handle(0, nullptr), -1);
}

TEST(EffectCreation, ModesMissingEnginesAndThrowingSetUp) {
  // Bit 1 of the configuration selects image mode. 0 and 2 are the plain cases; 0xFFFFFFFD has
  // each bit set except that one, so 0xFFFFFFFD & 2 is 0 and the handle must come up in the other
  // mode whatever the remaining bits say.
  for (const unsigned config : {0u, 2u, 0xFFFFFFFDu}) {
    // The hooks here return no engine. The object lives for one round, so the hooks are put back
    // before the next round installs them again.
    dz_test::ScopedEngineDoubles doubles(false, false);
    du_zadero_effect_handle_t handle = nullptr;
    ASSERT_EQ(du_zadero_effect_create_handle(config, &handle), 0);
    auto& m = *static_cast<GXEffectManager*>(handle);
    const bool image = (config & 2u) != 0;
    EXPECT_EQ(m.imageMode(), image);
    ASSERT_EQ(m.managers().size(), 4u);
    // Image mode makes all four managers wait for their material, and the other mode makes none of
    // them wait.
    for (const auto& engine : m.managers()) EXPECT_EQ(engine->isWaitingMaterialLoaded(), image);
    EXPECT_FLOAT_EQ(m.stickerManager()->getZipManager()->GetMemoryBudget(), 500.0f);
    EXPECT_EQ(m.debugFrameLimit(), 100);
    // Without a beautify handle or filter their calls fail; the rest work.
    EXPECT_EQ(m.beautify(), nullptr);
    EXPECT_EQ(m.colorFilter(), nullptr);
    // Types 101 and 501 go to the beautify handle and the filter, which are absent, hence -4. Type
    // 402 is makeup, which needs a loaded module rather than an engine, so it gives the same -31
    // as it would with both engines present.
    EXPECT_EQ(du_zadero_effect_set_beauty_strength(handle, 101, 0.5f), -4);
    EXPECT_EQ(du_zadero_effect_set_beauty_strength(handle, 501, 0.5f), -4);
    EXPECT_EQ(du_zadero_effect_set_beauty_strength(handle, 402, 0.5f), -31);
    // Starts at a value other than 0, so that the 0 read below proves the call wrote it.
    unsigned long long bits = 7;
    EXPECT_EQ(du_zadero_effect_get_detect_config(handle, &bits), 0);
    EXPECT_EQ(bits, 0u);
    EXPECT_EQ(du_zadero_effect_destroy_handle(handle), 0);
  }
  // A set-up that throws: -4, nothing handed out, nothing leaked.
  struct Throwing {
    // The hook is a plain function pointer, so the throwing maker is a static member function of a
    // local struct.
    static std::unique_ptr<GXEffectBeautifyLink> Make() { throw std::runtime_error("no beautify"); }
  };
  const GXBeautifyFactory saved = SetEffectBeautifyFactory(&Throwing::Make);
  du_zadero_effect_handle_t handle = nullptr;
  // The exception must not cross the C interface. It is turned into -4 at the boundary, and the
  // log line carries both the exception's text and the name of the exported function.
  std::string log = CapturedLog([&] { EXPECT_EQ(du_zadero_effect_create_handle(0, &handle), -4); });
  EXPECT_EQ(handle, nullptr);
  EXPECT_NE(log.find("std exception: no beautify, while: du_zadero_effect_create_handle"),
            std::string::npos);
  // The hook is shared by the whole program; left in place, it would make later creations throw as
  // well.
  SetEffectBeautifyFactory(saved);
}

TEST_F(EffectHandleTest, DefaultHooksMakeTheBeautifyHandleAndTheColorFilter) {
  // A null hook selects the library's own makers. What comes back is the double installed by the
  // fixture, kept so that it can be restored at the end. The test makes a second handle, since the
  // fixture's was made while the doubles were installed.
  const GXBeautifyFactory saved = SetEffectBeautifyFactory(nullptr);
  const GXColorFilterFactory savedFilter = SetEffectColorFilterFactory(nullptr);
  du_zadero_effect_handle_t h = nullptr;
  ASSERT_EQ(du_zadero_effect_create_handle(0, &h), 0);
  auto& m = *static_cast<GXEffectManager*>(h);
  ASSERT_NE(m.beautify(), nullptr);
  EXPECT_NE(m.beautify()->engine(), nullptr);
  ASSERT_NE(m.colorFilter(), nullptr);
  EXPECT_NE(m.colorFilter()->engine(), nullptr);
  // Starts positive, so the negative value checked below must come from the filter.
  float loaded = 1.0f;
  EXPECT_EQ(m.colorFilter()->getParam(1, &loaded), 0);
  EXPECT_LT(loaded, 0.0f);  // no style yet
  // Whitening with the skin-mask option, smoothing: the handle's skin and
  // face bits.
  EXPECT_EQ(du_zadero_effect_set_beauty_param(h, 0, 1.0f), 0);
  EXPECT_EQ(du_zadero_effect_set_beauty_strength(h, 101, 0.5f), 0);
  unsigned long long bits = 0;
  ASSERT_EQ(du_zadero_effect_get_detect_config(h, &bits), 0);
  // Type 101 with option 0 switched on asks for the skin bit alone. Adding type 103 below brings
  // in the face bit, and the skin bit stays, because the query covers both stored strengths.
  EXPECT_EQ(bits, kBeautifySkinBit);
  EXPECT_EQ(du_zadero_effect_set_beauty_strength(h, 103, 0.5f), 0);
  ASSERT_EQ(du_zadero_effect_get_detect_config(h, &bits), 0);
  EXPECT_EQ(bits, kBeautifySkinBit | kBeautifyFaceBit);
  int mode = -1;
  EXPECT_EQ(du_zadero_effect_set_beauty_mode(h, 103, 1), 0);
  EXPECT_EQ(du_zadero_effect_get_beauty_mode(h, 103, &mode), 0);
  EXPECT_EQ(mode, 1);
  EXPECT_EQ(du_zadero_effect_destroy_handle(h), 0);
  // Puts the fixture's doubles back, so that its own scope object unwinds from the hooks it
  // installed.
  SetEffectBeautifyFactory(saved);
  SetEffectColorFilterFactory(savedFilter);
}

TEST_F(EffectHandleTest, GLGuardRecordsTheFirstContext) {
  // The test walks the guard through three states: no current context, the first context seen, and
  // a different one. The guarded calls must return -100 in the first and the last.
  ASSERT_TRUE(dovoradad::EaglContext::clearCurrent());
  EXPECT_EQ(du_zadero_effect_release_cached_resource(handle_), -100);
  EXPECT_EQ(du_zadero_effect_reset_output_buffer_cache(handle_), -100);
  // These bytes are no package. Getting -100 for them, rather than the -8 that bytes of no archive
  // get under a valid context, shows that the guard answers before the content is looked at.
  const char bytes[8] = {1};
  gx_effect_buffer_t buffer{bytes, 8};
  EXPECT_EQ(du_zadero_effect_set_beauty_from_buffer(handle_, 801, &buffer), -100);
  // Nothing was recorded: the first call with a context binds it.
  ASSERT_TRUE(dz_test::SharedGLContext().makeCurrent());
  // The first guarded call made with a context current ties the handle to that context. The
  // refusals above must not have tied it to "none", or this call would fail.
  EXPECT_EQ(du_zadero_effect_release_cached_resource(handle_), 0);
  EngineCalls().clear();
  EXPECT_EQ(du_zadero_effect_reset_output_buffer_cache(handle_), 0);
  // Resetting the output cache reaches both engines, the beautify handle first and the filter
  // second.
  EXPECT_EQ(EngineCalls(), (Calls{"release read buffer", "filter release read buffer"}));
  {
    // A second, unrelated context made current on the same thread must be refused, and the empty
    // call list shows that neither engine was touched under it.
    dovoradad::EaglContext other(3);
    ASSERT_TRUE(other.makeCurrent());
    EngineCalls().clear();
    EXPECT_EQ(du_zadero_effect_release_cached_resource(handle_), -100);
    EXPECT_EQ(du_zadero_effect_reset_output_buffer_cache(handle_), -100);
    EXPECT_EQ(du_zadero_effect_set_beauty_from_buffer(handle_, 801, &buffer), -100);
    EXPECT_TRUE(EngineCalls().empty());
    // The shared context is made current again before the other one is destroyed, so the thread is
    // not left on a dead context for the checks and the teardown that follow.
    ASSERT_TRUE(dz_test::SharedGLContext().makeCurrent());
    other.destroy();
  }
  // Works again without any reset: the refused calls did not move the handle over to the other
  // context.
  EXPECT_EQ(du_zadero_effect_release_cached_resource(handle_), 0);
  EXPECT_EQ(du_zadero_effect_render(handle_, nullptr, nullptr), -1);
}

TEST_F(EffectHandleTest, PackageTableAndEdgeCases) {
  // -5 is a marker that none of the calls in this test returns or writes, so an id that still
  // reads -5 was left alone.
  int a = -5, b = -5;
  ASSERT_EQ(AddScripted("a", &a), 0);
  ASSERT_EQ(AddScripted("b", &b), 0);
  ASSERT_EQ(manager().packageSettings().size(), 2u);
  // Serials grow in the order of loading, so "a" ranks before "b" whatever ids the two were given.
  EXPECT_LT(manager().packageSettings().at(a).serial, manager().packageSettings().at(b).serial);
  // The same package name again: the engine's -33, the table unchanged.
  int c = -5;
  EXPECT_EQ(AddScripted("a", &c), -33);
  EXPECT_EQ(c, -5);
  EXPECT_EQ(manager().packageSettings().size(), 2u);

  // mkdtemp writes the unique name over the X characters, so this has to be a writable array
  // rather than a pointer to a literal.
  char folder[] = "/tmp/dz_effect_handle_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string empty = std::string(folder) + "/empty.zip";
  const std::string huge = std::string(folder) + "/huge.zip";
  std::fclose(std::fopen(empty.c_str(), "wb"));
  // Sparse: one byte past INT_MAX without writing it.
  const int fd = open(huge.c_str(), O_CREAT | O_WRONLY, 0600);
  // The file is 0x80000000 bytes long, or 2147483648, one more than an int can hold. The refusal
  // has to come from the size alone, since reading the file would take 2 GiB.
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate(fd, 0x80000000LL), 0);
  close(fd);
  // Each record breaks one half of the buffer check: real data with a length of 0, and a length of
  // 5 with no data.
  const gx_effect_buffer_t zeroLength{"PK", 0}, nullData{nullptr, 5};
  struct Case {
    const char* name;
    std::function<int(int*)> call;
    int result;
    const char* logged;
  } cases[] = {
      {"null path", [&](int* id) { return du_zadero_effect_add_package(handle_, nullptr, id); }, -1, ""},
      {"empty path", [&](int* id) { return du_zadero_effect_add_package(handle_, "", id); }, -1, ""},
      {"missing file",
       [&](int* id) { return du_zadero_effect_add_package(handle_, "/nonexistent/p.zip", id); }, -7,
       "input package file path invalid: -7"},
      {"empty file", [&](int* id) { return du_zadero_effect_add_package(handle_, empty.c_str(), id); },
       -3, "input package file path invalid: -3"},
      {"directory", [&](int* id) { return du_zadero_effect_add_package(handle_, "/", id); }, -8,
       "input package file path invalid: -8"},
      {"device", [&](int* id) { return du_zadero_effect_add_package(handle_, "/dev/null", id); },
       -8, "input package file path invalid: -8"},
      {"file above INT_MAX",
       [&](int* id) { return du_zadero_effect_add_package(handle_, huge.c_str(), id); }, -3, "too large"},
      {"length 0",
       [&](int* id) { return du_zadero_effect_add_package_from_buffer(handle_, &zeroLength, id); }, -1, ""},
      {"null record",
       [&](int* id) { return du_zadero_effect_add_package_from_buffer(handle_, nullptr, id); }, -1, ""},
      {"change with null data",
       [&](int* id) { return du_zadero_effect_change_package_from_buffer(handle_, &nullData, id); }, -1,
       "buffer invalid while du_zadero_effect_change_package_from_buffer"},
      {"not a package",
       [&](int* id) {
         // Ten readable bytes pass the argument check, so this case gets as far as the package
         // loader and returns its -8 instead of -1.
         const gx_effect_buffer_t junk{"0123456789", 10};
         return du_zadero_effect_add_package_from_buffer(handle_, &junk, id);
       },
       -8, "load sticker package failed: -8"},
  };
  // The id is set afresh for each case, so one that wrote to it on failure is caught by name and
  // cannot disturb the next.
  for (const Case& t : cases) {
    int id = -5;
    const std::string log = CapturedLog([&] { EXPECT_EQ(t.call(&id), t.result) << t.name; });
    EXPECT_EQ(id, -5) << t.name;
    EXPECT_NE(log.find(t.logged), std::string::npos) << t.name << ": " << log;
  }
  // The files go first, because rmdir removes a directory only when it is empty.
  unlink(empty.c_str());
  unlink(huge.c_str());
  rmdir(folder);
  // Failures left the packages and the table alone.
  EXPECT_EQ(manager().packageSettings().size(), 2u);
  EXPECT_TRUE(manager().stickerManager()->hasPackage(a));

  EXPECT_EQ(du_zadero_effect_replay_package(handle_, a), 0);
  EXPECT_EQ(du_zadero_effect_replay_package(handle_, 9999), -1);
  // Removal drops the table row together with the package, and a second removal of the same id is
  // an error with its own log line rather than a silent success.
  EXPECT_EQ(du_zadero_effect_remove_package(handle_, a), 0);
  EXPECT_EQ(manager().packageSettings().count(a), 0u);
  EXPECT_EQ(CapturedLog([&] { EXPECT_EQ(du_zadero_effect_remove_package(handle_, a), -1); }),
            ErrorLine("package not loaded, or already removed, id: " + std::to_string(a)));
  // Packages of the engine's own are cleared from the table too.
  int own = -1;
  const std::string zip = dz_test::ZipOf({{"own/own.json", R"({"version":"3.0","parts":{"s":{}}})"}});
  // Goes straight to the sticker manager and past the handle, so the package is loaded but has no
  // row in the handle's settings table. At this point two packages are loaded, "b" and "own", and
  // the table knows "b" alone.
  ASSERT_EQ(manager().stickerManager()->addPackage("", zip.data(), zip.size(), &own), 0);
  EXPECT_EQ(manager().packageSettings().count(own), 0u);
  // Changing to a null path is accepted and means "remove everything". The null id pointer is fine
  // here because no new package is made.
  EXPECT_EQ(du_zadero_effect_change_package(handle_, nullptr, nullptr), 0);
  EXPECT_TRUE(manager().packageSettings().empty());
  EXPECT_EQ(manager().stickerManager()->getPackageCount(), 0);
}

// A part its reader refuses is left out of its package: the package's count
// and its module records agree, with the good part alone in both.
TEST_F(EffectHandleTest, ARefusedPartIsNoModuleOfItsPackage) {
  // The part of type 1 will fail to parse with -8. In the archive below, that is the "bad" entry
  // under "soundParts".
  dz_test::ScriptedKind refusing;
  refusing.parseResult = -8;
  // Declared after the fixture's kinds and destroyed before them, so the row for type 1 is back to
  // its former state when the test body ends.
  dz_test::ScopedScriptedKinds refused{{{1, refusing}}};
  const std::string zip = dz_test::ZipOf(
      {{"pkg/pkg.json", R"({"version":"3.0","parts":{"s":{}},"soundParts":{"bad":{}}})"}});
  gx_effect_buffer_t buffer{zip.data(), static_cast<int>(zip.size())};
  int id = -1;
  ASSERT_EQ(du_zadero_effect_add_package_from_buffer(handle_, &buffer, &id), 0);
  gx_effect_package_info_t info{};
  ASSERT_EQ(du_zadero_effect_get_package_info(handle_, id, &info), 0);
  // Two parts were described and one was refused, so the package counts 1. Adding the package
  // still succeeded.
  EXPECT_EQ(info.module_count, 1);
  gx_effect_module_info_t record{};
  // The record call insists on an array size equal to the package's count. Had the refused part
  // still been counted, size 1 would fail with the mismatch line, which the empty log also rules
  // out.
  const std::string log = CapturedLog([&] {
    EXPECT_EQ(du_zadero_effect_get_modules_in_package(handle_, id, &record, 1), 0);
  });
  EXPECT_STREQ(record.name, "s");
  EXPECT_EQ(log, "");
}

TEST_F(EffectHandleTest, StandInModulesDriveRecordsQueriesAndHook) {
  int id = -1;
  ASSERT_EQ(AddScripted("pkg", &id), 0);
  // Each row gives a module's internal type and the type its public record must show. Most agree,
  // but 13 is reported as 0 and 21 as 20. The first name contains a path, of which the record
  // keeps the last piece, "makeup".
  struct Spec {
    int type;
    float strength;
    uint64_t config;
    const char* name;
    int publicType;
  } specs[] = {{5, 0.25f, 0x10, "pkg/dir/makeup", 5},
               {16, 0.5f, 0x200, "fill", 16},
               {13, 1.0f, 0, "butterfly", 0},
               {21, 1.0f, 0x4000, "seg", 20},
               {3, 0.75f, 0, "filter", 3}};
  std::vector<StandInModule*> modules;
  for (const Spec& s : specs) {
    // The raw pointers are kept for the strength and callback checks further down. They stay
    // usable because the package remains loaded to the end of the test.
    modules.push_back(new dz_test::StandInModule(&packages(), s.type, s.strength, s.config, s.name));
    packages().registerModule(modules.back(), id, "pkg");
  }
  // The scripted part "s" is already in the package, so the total is 1 + 5 = 6, and modules[n] is
  // found at records[n + 1].
  const int total = 1 + static_cast<int>(modules.size());

  gx_effect_package_info_t info;
  // Filled with a pattern instead of zeros, so a field the call forgets to write, or a name
  // without its terminator, shows up in the comparisons.
  std::memset(&info, 0x5A, sizeof(info));
  ASSERT_EQ(du_zadero_effect_get_package_info(handle_, id, &info), 0);
  EXPECT_EQ(info.package_id, id);
  EXPECT_STREQ(info.name, "pkg");
  EXPECT_EQ(info.state, 1);  // stopped
  EXPECT_EQ(info.module_count, total);
  EXPECT_EQ(info.play_count, 0);
  EXPECT_EQ(du_zadero_effect_get_package_info(handle_, id, nullptr), -1);
  EXPECT_EQ(CapturedLog([&] { EXPECT_EQ(du_zadero_effect_get_package_info(handle_, 777, &info), -1); }),
            ErrorLine("package with id: 777 not exist while query package info."));

  // One entry more than needed, 7 for 6 modules, to show that a roomy array is refused too: the
  // size has to match exactly. Each byte is 0x33, so an unwritten int reads 0x33333333.
  std::vector<gx_effect_module_info_t> records(total + 1);
  for (auto& r : records) std::memset(&r, 0x33, sizeof(r));
  const std::string log = CapturedLog([&] {
    EXPECT_EQ(du_zadero_effect_get_modules_in_package(handle_, id, records.data(), total + 1), -1);
  });
  EXPECT_NE(log.find("input module array size: " + std::to_string(total + 1) + " mismatch with expected: " +
                     std::to_string(total)),
            std::string::npos);
  EXPECT_EQ(records[0].module_id, 0x33333333);  // not written
  EXPECT_EQ(du_zadero_effect_get_modules_in_package(handle_, id, records.data(), 0), -1);
  ASSERT_EQ(du_zadero_effect_get_modules_in_package(handle_, id, records.data(), total), 0);
  for (size_t n = 0; n < modules.size(); ++n) {
    const gx_effect_module_info_t& r = records[n + 1];
    EXPECT_EQ(r.type, specs[n].publicType) << n;
    EXPECT_EQ(r.module_id, modules[n]->getModuleId());
    EXPECT_EQ(r.package_id, id);
    EXPECT_EQ(std::string(r.name), modules[n]->getBaseName());
    EXPECT_EQ(r.strength, specs[n].strength);
    EXPECT_EQ(r.target_id, 0);
    EXPECT_EQ(r.state, 5);
    EXPECT_EQ(r.frame_index, 0);
    EXPECT_EQ(r.detect_config, specs[n].config);
    EXPECT_EQ(r.data_type, 0x33333333);  // left as the caller had it
    EXPECT_EQ(r.data.integer, 0);
  }
  EXPECT_STREQ(records[1].name, "makeup");

  // Group 4 reaches makeup and mask fill, group 5 the filter; others refused.
  EXPECT_EQ(du_zadero_effect_set_package_beauty_group_strength(handle_, id, 4, 0.125f), 0);
  EXPECT_EQ(du_zadero_effect_set_package_beauty_group_strength(handle_, id, 5, 0.625f), 0);
  // A package that is not loaded is refused rather than silently skipped.
  EXPECT_EQ(du_zadero_effect_set_package_beauty_group_strength(handle_, 999, 5, 0.5f), -1);
  EXPECT_EQ(CapturedLog([&] {
              EXPECT_EQ(du_zadero_effect_set_package_beauty_group_strength(handle_, id, 1, 0.5f), -1);
            }),
            ErrorLine("set group strength not supported: 1"));
  // Group 4 gave types 5 and 16 the strength 0.125, and group 5 gave type 3 the strength 0.625.
  // Types 13 and 21 keep their starting 1.0, and neither refused call with 0.5 left a trace.
  const float expected[] = {0.125f, 0.125f, 1.0f, 1.0f, 0.625f};
  for (size_t n = 0; n < modules.size(); ++n) EXPECT_EQ(modules[n]->getStrength(), expected[n]) << n;

  // Configuration queries: module bits of every engine, beautify's own bits.
  dz_test::Script().detectBits = 0x1;
  unsigned long long bits = 0;
  ASSERT_EQ(du_zadero_effect_get_detect_config(handle_, &bits), 0);
  // The union of all sources: 0x10 from makeup, 0x200 from fill, 0x4000 from seg and 0x1 from the
  // beautify double give 0x4211.
  EXPECT_EQ(bits, 0x4211u);
  EXPECT_EQ(du_zadero_effect_get_detect_config(handle_, nullptr), -1);
  EXPECT_EQ(du_zadero_effect_get_animal_detect_config(handle_, &bits), 0);
  EXPECT_EQ(bits, 0u);
  EXPECT_EQ(du_zadero_effect_get_custom_param_config(handle_, &bits), 0);
  EXPECT_EQ(bits, 0u);
  EXPECT_EQ(du_zadero_effect_get_custom_event_config(handle_, &bits), 0);
  EXPECT_EQ(bits, 0u);

  // Hook 106: the module's record with target, state, frame and bits; a
  // state outside 1..5 arrives as 7; an unknown id reaches nobody. The
  // callback calls back into the handle.
  int reentrant = -9;
  // The callback is a plain function pointer and cannot capture. A local class may use the
  // enclosing function's static variables but not its automatic ones, so the work is passed
  // through this static.
  static std::function<void()> inside;
  // Calls an exported function from within the callback. If the callback ran under a lock that the
  // same thread cannot take again, the test would hang here; the result is checked below to be 0.
  inside = [&] { reentrant = du_zadero_effect_get_package_info(handle_, id, &info); };
  struct Reentrant {
    static void Call(du_zadero_effect_handle_t h, const gx_effect_module_info_t* record) {
      dz_test::RecordModule(h, record);
      inside();
    }
  };
  ASSERT_EQ(du_zadero_effect_set_module_state_change_callback(handle_, &Reentrant::Call), 0);
  StandInModule* fill = modules[1];
  fill->updateInstances(nullptr);
  GXEventList events;
  GXPlayingParam playing;
  GXPauseParam pause;
  ASSERT_EQ(fill->setInstanceState(GX_STATE_PLAYING, &playing, events, 0), 0);
  ASSERT_FALSE(dz_test::ModuleRecords().empty());
  // Starting to play must produce at least one record, but their number is left open. Clearing
  // them here makes the count checked below exact.
  dz_test::ModuleRecords().clear();
  ASSERT_EQ(fill->setInstanceState(GX_STATE_PAUSED, &pause, events, 0), 0);
  // The arguments are module id, state, frame, target and detection bits. They arrive as
  // frame_index 12, target_id 4 and detect_config 0x77, while state 9 lies outside 1..5 and
  // becomes 7.
  fill->invokeStateCallback(fill->getModuleId(), 9, 12, 4, 0x77);
  EXPECT_EQ(CapturedLog([&] { fill->invokeStateCallback(987654, 2, 0, 0, 0); }),
            ErrorLine("FATAL, module id #987654 not found while event callback"));
  // One record from the pause and one from the direct call; the unknown id produced a log line and
  // no record.
  ASSERT_EQ(dz_test::ModuleRecords().size(), 2u);
  // This reference and the next one point into the global vector, so nothing may append a record
  // while they are in use.
  const gx_effect_module_info_t& paused = dz_test::ModuleRecords()[0];
  EXPECT_EQ(paused.type, 16);
  EXPECT_EQ(paused.module_id, fill->getModuleId());
  EXPECT_EQ(paused.state, 3);
  EXPECT_STREQ(paused.name, "fill");
  // The strength set through group 4, not the 0.5 the module was made with: the record is filled
  // from the module's current state.
  EXPECT_EQ(paused.strength, 0.125f);
  const gx_effect_module_info_t& odd = dz_test::ModuleRecords()[1];
  EXPECT_EQ(odd.state, 7);
  EXPECT_EQ(odd.frame_index, 12);
  EXPECT_EQ(odd.target_id, 4);
  EXPECT_EQ(odd.detect_config, 0x77u);
  // Callback records set the data type to 0, unlike the array query above, which leaves the
  // caller's value in place.
  EXPECT_EQ(odd.data_type, 0);
  EXPECT_EQ(reentrant, 0);
  // A null callback silences the adapter; the hooks stay.
  ASSERT_EQ(du_zadero_effect_set_module_state_change_callback(handle_, nullptr), 0);
  fill->invokeStateCallback(fill->getModuleId(), 2, 0, 0, 0);
  EXPECT_EQ(dz_test::ModuleRecords().size(), 2u);
  // The function holds references to this test's local variables and is static, so it must be
  // emptied before they go out of scope.
  inside = nullptr;

  // Module information from the application.
  gx_image_t image{};
  gx_effect_module_info_t in{};
  in.module_id = fill->getModuleId();
  // The rows reach different refusals: an unsupported data type, an image for a module of type 16,
  // an image for an unknown id, a state that sound modules do not take, and a type that cannot be
  // set at all.
  struct InfoCase {
    int type, dataType, state, moduleId;
    const char* logged;
  } infoCases[] = {
      {0, 2, 0, in.module_id, "unsupported data type: 2"},
      {0, 3, 0, in.module_id, "is not a 2D sticker"},
      {0, 3, 0, 424242, "no module of id 424242"},
      {1, 0, 2, in.module_id, "unsupported state for sound module: 2"},
      {5, 0, 4, in.module_id, "set module info for module type: 5 NOT SUPPORTED."},
  };
  for (const InfoCase& c : infoCases) {
    in.type = c.type;
    in.data_type = c.dataType;
    in.state = c.state;
    in.module_id = c.moduleId;
    // The pointer leads to a real image in each case, so a missing image cannot be the reason for
    // the -1.
    in.data.pointer = &image;
    const std::string text =
        CapturedLog([&] { EXPECT_EQ(du_zadero_effect_set_module_info(handle_, &in), -1) << c.logged; });
    EXPECT_NE(text.find(c.logged), std::string::npos) << text;
  }
  EXPECT_EQ(du_zadero_effect_set_module_info(handle_, nullptr), -1);
  // Answers -39 with a live handle but -2 with a null one, so this call checks its handle first,
  // unlike du_zadero_effect_get_param.
  EXPECT_EQ(du_zadero_effect_get_module_info(handle_, &in), -39);
}

TEST_F(EffectHandleTest, SoundPackageAndPackageCallbacks) {
  ASSERT_EQ(du_zadero_effect_set_module_state_change_callback(handle_, &dz_test::RecordModule), 0);
  ASSERT_EQ(du_zadero_effect_set_packaged_state_change_callback(handle_, &dz_test::RecordPackage), 0);
  // The part "s" names the file beep.mp3 inside the package folder. The sound's own name joins the
  // two as "snd___beep.mp3", which is the key used to look up its module below.
  const std::string zip = dz_test::ZipOf(
      {{"snd/snd.json", R"({"version":"3.0","soundParts":{"s":{"name":"beep.mp3"}}})"},
       {"snd/beep.mp3", "BEEP"}});
  gx_effect_buffer_t buffer{zip.data(), static_cast<int>(zip.size())};
  int id = -1;
  ASSERT_EQ(du_zadero_effect_add_package_from_buffer(handle_, &buffer, &id), 0);
  const int32_t sound = packages().findSoundModule("snd___beep.mp3");
  ASSERT_GE(sound, 0);
  // The sound's records carry its sound name and no package; its module's
  // state records, the part's name and package.
  auto states = [id] {
    // Collects the states in the order they arrived and checks each record's identity on the way.
    // A package id of 0 marks a record of the sound itself; otherwise the record belongs to its
    // module.
    std::vector<int> s;
    for (const auto& r : dz_test::ModuleRecords()) {
      EXPECT_EQ(r.type, 1);
      EXPECT_STREQ(r.name, r.package_id == 0 ? "snd___beep.mp3" : "s");
      EXPECT_TRUE(r.package_id == 0 || r.package_id == id);
      s.push_back(r.state);
    }
    return s;
  };
  // Play it, then replay the package: the sound stops (state 4), and so
  // does its module (state 5).
  GXPlayingParam play;
  play.loopCount = 3;
  GXEventList events;
  GXInsideBaseModule* module = packages().getModule(sound);
  module->updateInstances(nullptr);
  ASSERT_EQ(module->setInstanceState(GX_STATE_PLAYING, &play, events, 0), 0);
  // Forgets the records made by loading and starting, so the next list holds what the replay alone
  // caused.
  dz_test::ModuleRecords().clear();
  ASSERT_EQ(du_zadero_effect_replay_package(handle_, id), 0);
  // The order is part of the check: the sound reports its stop first and the module second. The
  // first record still carries the module id found by the sound name.
  EXPECT_EQ(states(), (std::vector<int>{4, 5}));
  EXPECT_EQ(dz_test::ModuleRecords()[0].module_id, sound);
  dz_test::ModuleRecords().clear();
  ASSERT_EQ(du_zadero_effect_remove_package(handle_, id), 0);
  const std::vector<int> removal = states();
  ASSERT_FALSE(removal.empty());
  // How many records a removal makes is left open; the last one has to be state 7.
  EXPECT_EQ(removal.back(), 7) << ::testing::PrintToString(removal);
  // Unloaded after it left the registry: no module of that name any more.
  EXPECT_EQ(dz_test::ModuleRecords().back().module_id, -1);

  // A 300-character package name arrives cut to 255 characters, logged.
  const std::string longName(300, 'n');
  const std::string longZip = dz_test::ZipOf(
      {{longName + "/" + longName + ".json", R"({"version":"3.0","parts":{"s":{}}})"}});
  gx_effect_buffer_t longBuffer{longZip.data(), static_cast<int>(longZip.size())};
  int longId = -1;
  ASSERT_EQ(du_zadero_effect_add_package_from_buffer(handle_, &longBuffer, &longId), 0);
  dz_test::PackageRecords().clear();
  gx_effect_package_info_t info{};
  const std::string log = CapturedLog([&] {
    // A fatal assertion inside a lambda leaves just the lambda, so the state change below would be
    // skipped while the test itself went on.
    ASSERT_EQ(du_zadero_effect_get_package_info(handle_, longId, &info), 0);
    manager().stickerManager()->getPackageManager()->setPackageState(longId, GX_PACKAGE_PLAYING);
  });
  EXPECT_EQ(std::string(info.name), longName.substr(0, 255));
  EXPECT_NE(log.find("copyString error, src len: 300, dst len: 255, string would be truncated."),
            std::string::npos);
  ASSERT_FALSE(dz_test::PackageRecords().empty());
  const gx_effect_package_info_t& record = dz_test::PackageRecords().back();
  EXPECT_EQ(std::string(record.name), longName.substr(0, 255));
  EXPECT_EQ(record.package_id, longId);
  EXPECT_EQ(record.state, 0);
  EXPECT_EQ(record.module_count, 1);
}

TEST_F(EffectHandleTest, Parameters) {
  const float nan = std::nanf(""), inf = INFINITY;
  // Finite values are accepted for parameter 2 even far outside the range of an int, such as 1e30,
  // while NaN and both infinities are refused. Parameter 7 takes exactly 0 or 1, so 0.5 is refused
  // and not rounded. The rows run in order on one handle.
  struct Case {
    int id;
    float value;
    int result;
    const char* logged;
  } cases[] = {
      {0, 40.0f, 0, ""},     {1, 300.0f, 0, ""},    {2, 3.9f, 0, ""},
      {2, 1e30f, 0, ""},     {2, -1e30f, 0, ""},    {0, nan, -1, "is not finite"},
      {1, -inf, -1, "is not finite"},               {2, inf, -1, "is not finite"},
      {3, 1.0f, 0, ""},      {4, 0.0f, 0, ""},      {6, 5.0f, 0, ""},
      {7, 1.0f, 0, ""},      {7, 0.0f, 0, ""},
      {7, 0.5f, -1, "only [0, 1] values are accepted by EFFECT_PARAM_3D_POSE_SOLUTION param, current: 0.500000"},
      {7, -1.0f, -1, "only [0, 1] values are accepted by EFFECT_PARAM_3D_POSE_SOLUTION param, current: -1.000000"},
      {7, 2.0f, -1, "only [0, 1] values are accepted by EFFECT_PARAM_3D_POSE_SOLUTION param, current: 2.000000"},
      {8, 1.0f, -1, "unsupported effect param: 8"},
      {-1, 1.0f, -1, "unsupported effect param: -1"},
  };
  for (const Case& c : cases) {
    const std::string log =
        CapturedLog([&] { EXPECT_EQ(du_zadero_effect_set_param(handle_, c.id, c.value), c.result) << c.id; });
    EXPECT_NE(log.find(c.logged), std::string::npos) << c.id << ": " << log;
  }
  // The last accepted row for parameter 1 was 300. The row with minus infinity came later, so this
  // also shows that a refused value does not replace the stored one.
  EXPECT_FLOAT_EQ(manager().stickerManager()->getZipManager()->GetMemoryBudget(), 300.0f);
  EXPECT_TRUE(manager().useCallerTime());
  // Any value but 0 switches the caller's time stamps on.
  for (const float on : {0.0f, -1.0f, 0.0f, 0.25f}) {
    // Each 0 in the list turns the switch off again, so -1 and 0.25 each have to turn it on by
    // themselves.
    EXPECT_EQ(du_zadero_effect_set_param(handle_, 3, on), 0);
    EXPECT_EQ(manager().useCallerTime(), on != 0.0f) << on;
  }
  float value = 1.0f;
  EXPECT_EQ(du_zadero_effect_get_param(handle_, 0, &value), -39);
  EXPECT_EQ(value, 1.0f);

  // Overlap mode: the mode, and whether the handle's filter takes part.
  EXPECT_EQ(manager().overlapRegistry().mode, 1);
  // Has to be scripted before the parameter is set, because setting the overlap mode is the moment
  // when the filter is asked whether it has a style loaded.
  dz_test::Script().styleLoaded = 1.0f;
  EXPECT_EQ(du_zadero_effect_set_param(handle_, 5, 1.0f), 0);
  // The stored mode runs opposite to what the number suggests: 1 gives mode 0, and -2 further down
  // gives mode 1, which is also the starting mode.
  EXPECT_EQ(manager().overlapRegistry().mode, 0);
  EXPECT_TRUE(manager().filterTakesPart());
  dz_test::Script().styleLoaded = 0.0f;
  EXPECT_EQ(du_zadero_effect_set_param(handle_, 5, -2.0f), 0);
  EXPECT_EQ(manager().overlapRegistry().mode, 1);
  EXPECT_FALSE(manager().filterTakesPart());
}

TEST_F(EffectHandleTest, BeautyRouting) {
  // Beautify strengths are stored, not sent; serials follow the order.
  EXPECT_EQ(du_zadero_effect_set_beauty_strength(handle_, 201, 0.3f), 0);
  EXPECT_EQ(du_zadero_effect_set_beauty_strength(handle_, 101, 0.5f), 0);
  EXPECT_TRUE(EngineCalls().empty());
  // A reference to the live map, so the later checks through it see changes made after this line.
  const auto& settings = manager().beautySettings();
  EXPECT_LT(settings.at(201).serial, settings.at(101).serial);
  // Type 102 is known but was not set, so it reads 0 with success. The refused types overwrite the
  // output as well: it starts at 9 and must read 0 after the -1.
  struct Get {
    int type, result;
    float value;
  } gets[] = {{101, 0, 0.5f}, {102, 0, 0.0f}, {801, -1, 0.0f}, {711, -1, 0.0f}, {999, -1, 0.0f}};
  for (const Get& g : gets) {
    float out = 9.0f;
    EXPECT_EQ(du_zadero_effect_get_beauty_strength(handle_, g.type, &out), g.result) << g.type;
    EXPECT_EQ(out, g.value) << g.type;
  }
  // Makeup without a module: -31, nothing stored. Filter: sent and stored.
  const std::string log =
      CapturedLog([&] { EXPECT_EQ(du_zadero_effect_set_beauty_strength(handle_, 410, 0.5f), -31); });
  EXPECT_EQ(log, ErrorLine("no make up module in the memory"));
  // The refused makeup strength must not be remembered, or it would take effect once a makeup
  // module is loaded.
  EXPECT_TRUE(manager().makeupSettings().empty());
  EXPECT_EQ(du_zadero_effect_set_beauty_strength(handle_, 501, 0.75f), 0);
  EXPECT_EQ(du_zadero_effect_set_beauty_strength(handle_, 801, 0.75f), 0);
  EXPECT_EQ(du_zadero_effect_set_beauty_strength(handle_, 999, 0.75f), -1);
  EXPECT_EQ(manager().filterSettings().count(501), 1u);
  float filter = 0.0f;
  EXPECT_EQ(du_zadero_effect_get_beauty_strength(handle_, 501, &filter), 0);
  EXPECT_EQ(filter, 0.75f);

  // Modes through the mode ids 100, 2 and 60; parameters through setConfig.
  int mode = -1;
  float param = -1.0f;
  EXPECT_EQ(du_zadero_effect_set_beauty_mode(handle_, 101, 1), 0);
  // Beauty types are translated to the engine's own mode ids: 101 to 100, 103 to 2 and 605 to 60.
  // Type 102 has no mode, so the call below is refused without reaching the engine.
  EXPECT_EQ(du_zadero_effect_set_beauty_mode(handle_, 103, 2), 0);
  EXPECT_EQ(du_zadero_effect_set_beauty_mode(handle_, 605, 1), 0);
  EXPECT_EQ(du_zadero_effect_set_beauty_mode(handle_, 102, 1), -1);
  EXPECT_EQ(du_zadero_effect_get_beauty_mode(handle_, 605, &mode), 0);
  EXPECT_EQ(du_zadero_effect_get_beauty_mode(handle_, 605, nullptr), -1);
  EXPECT_EQ(du_zadero_effect_get_beauty_param(handle_, 0, &param), -1);  // never set
  EXPECT_EQ(du_zadero_effect_set_beauty_param(handle_, 0, 0.7f), 0);
  EXPECT_EQ(du_zadero_effect_set_beauty_param(handle_, 1, 0.7f), -1);
  EXPECT_EQ(du_zadero_effect_get_beauty_param(handle_, 0, &param), 0);
  EXPECT_EQ(param, 0.7f);
  EXPECT_EQ(du_zadero_effect_get_beauty_param(handle_, 1, &param), -1);
  // The whole traffic since SetUp. The refused calls are missing from it, and so are the reads of
  // parameter 0, whereas reading a mode does go to the engine.
  EXPECT_EQ(EngineCalls(), (Calls{"filter param 0 0.75", "mode 100 1", "mode 2 2", "mode 60 1",
                                  "get mode 60", "config 0 0.7"}));

  // Resources: only the whitening and reddening tables for beautify types.
  EngineCalls().clear();
  // The doubles log the number of bytes they receive, so the 16 here comes back in the expected
  // strings below.
  const char bytes[16] = {1};
  const gx_effect_buffer_t buffer{bytes, 16};
  EXPECT_EQ(du_zadero_effect_set_beauty_from_buffer(handle_, 103, &buffer), -1);
  EXPECT_EQ(du_zadero_effect_set_beauty_from_buffer(handle_, 102, &buffer), 0);
  EXPECT_EQ(du_zadero_effect_set_beauty_from_buffer(handle_, 501, &buffer), 0);
  EXPECT_EQ(du_zadero_effect_set_beauty_from_buffer(handle_, 101, nullptr), -1);
  EXPECT_EQ(CapturedLog([&] { EXPECT_EQ(du_zadero_effect_set_beauty_from_buffer(handle_, 999, &buffer), -1); }),
            ErrorLine("unsupported type: GX_UNKNOWN#999 passed to SetBeautyPackage"));
  // Loading a table for a type that has no strength yet creates its settings entry with strength
  // 0. This is why the detection query further down sends "param 1 0 0" although no strength for
  // 102 was set.
  EXPECT_EQ(settings.count(102), 1u);
  EXPECT_EQ(settings.at(102).strength, 0.0f);
  dz_test::Script().loadResult = -8;
  EXPECT_EQ(CapturedLog([&] { EXPECT_EQ(du_zadero_effect_set_beauty_from_buffer(handle_, 101, &buffer), -8); }),
            ErrorLine("load whiten LUT failed: -8"));
  EXPECT_EQ(settings.count(101), 1u);  // from the strength call only
  dz_test::Script().styleLoaded = 1.0f;
  // Sets the overlap mode again so that the filter's new "style loaded" answer is taken up.
  // Changing the script alone would not do that.
  du_zadero_effect_set_param(handle_, 5, 0.0f);
  ASSERT_TRUE(manager().filterTakesPart());
  EXPECT_EQ(du_zadero_effect_set_beauty(handle_, 501, ""), 0);
  // Dropping the style ends the filter's part in the overlap at once, without another call for
  // parameter 5, and although the double still claims to have a style.
  EXPECT_FALSE(manager().filterTakesPart());
  EXPECT_EQ(du_zadero_effect_set_beauty(handle_, 101, nullptr), 0);
  EXPECT_EQ(du_zadero_effect_set_beauty(handle_, 999, nullptr), -1);
  EXPECT_EQ(du_zadero_effect_set_beauty(handle_, 101, "/nonexistent/lut.zip"), -7);
  // In order: the table for 102, the style for 501, the failed table for 101, then the two
  // removals. The refused types and the missing file add nothing, so those calls stop before the
  // engines.
  EXPECT_EQ(EngineCalls(), (Calls{"resource bytes 16", "filter style bytes 16", "resource bytes 16",
                                  "filter style none", "resource none"}));

  // Detection query: reset, then the stored strengths in type order with
  // the whitening option off, then the engine's bits.
  EngineCalls().clear();
  dz_test::Script().detectBits = 0x1;
  unsigned long long bits = 0;
  ASSERT_EQ(du_zadero_effect_get_detect_config(handle_, &bits), 0);
  EXPECT_EQ(bits, 0x1u);
  // Types 101, 102 and 201 become engine parameters 4, 1 and 6. Type 201 was stored first but is
  // sent last, since the order follows the type and not the serial. The filter's strength is not
  // part of this query.
  EXPECT_EQ(EngineCalls(), (Calls{"reset", "param 4 0 0.5", "param 1 0 0", "param 6 0 0.3", "detect"}));

  // An engine that throws: -4 and a log line at the boundary; the handle's
  // lock was released on the way out.
  dz_test::Script().throwInDetect = true;
  EXPECT_EQ(CapturedLog([&] { EXPECT_EQ(du_zadero_effect_get_detect_config(handle_, &bits), -4); }),
            ErrorLine("std exception: engine failure, while: du_zadero_effect_get_detect_config"));
  dz_test::Script().throwInDetect = false;
  // A second thread is needed to prove the lock is free: if the throwing call had kept it, a
  // recursive lock would still let this thread in, but the other thread would block and join would
  // hang.
  std::thread other([&] { EXPECT_EQ(du_zadero_effect_get_detect_config(handle_, &bits), 0); });
  other.join();

  // Try-on: record, type and module checks.
  TryOnParam tryon{};
  EXPECT_EQ(du_zadero_effect_set_tryon_param(handle_, 701, nullptr), -1);
  EXPECT_EQ(du_zadero_effect_set_tryon_param(handle_, 101, &tryon), -1);
  // 701 and 711 are try-on types, so they get past the type check and fail with -31 for want of a
  // module; 101 and 712 are refused for their type with -1.
  EXPECT_EQ(du_zadero_effect_set_tryon_param(handle_, 701, &tryon), -31);
  EXPECT_EQ(du_zadero_effect_get_tryon_param(handle_, 711, &tryon), -31);
  EXPECT_EQ(du_zadero_effect_get_tryon_param(handle_, 712, &tryon), -1);

  // Overlapped beauties: none yet.
  int count = -1;
  gx_effect_beauty_info_t beauty{};
  EXPECT_EQ(du_zadero_effect_get_overlapped_beauty_count(handle_, &count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(du_zadero_effect_get_overlapped_beauty_count(handle_, nullptr), -1);
  // The array size must equal the current count exactly, so 0 succeeds while nothing overlaps and
  // 1 fails below.
  EXPECT_EQ(du_zadero_effect_get_overlapped_beauty(handle_, &beauty, 0), 0);
  EXPECT_EQ(CapturedLog([&] { EXPECT_EQ(du_zadero_effect_get_overlapped_beauty(handle_, &beauty, 1), -1); }),
            ErrorLine("beauty info input array size: 1 not equals to expected: 0"));
}

// Resources from a buffer on one thread while another stores strengths and
// reads them back through the detection query: both sides reach the settings
// maps and the engines, so the buffer call takes the handle lock too
// (ThreadSanitizer, and ASan on a torn map, show it otherwise).
TEST_F(EffectHandleTest, BeautyFromABufferBesideStrengthsAndQueries) {
  constexpr int kRounds = 200;
  const char bytes[16] = {1};
  const gx_effect_buffer_t buffer{bytes, 16};
  // The captured locals outlive the thread because it is joined in this scope. A current GL
  // context belongs to one thread and this one has none, yet types 102 and 501 load here; the
  // context guard applies to type 801.
  std::thread loader([&] {
    for (int i = 0; i < kRounds; ++i) {
      EXPECT_EQ(du_zadero_effect_set_beauty_from_buffer(handle_, 102, &buffer), 0);
      EXPECT_EQ(du_zadero_effect_set_beauty_from_buffer(handle_, 501, &buffer), 0);
    }
  });
  unsigned long long bits = 0;
  for (int i = 0; i < kRounds; ++i) {
    // Alternates between two types: an even i gives 101 and an odd i gives 103. Type 102 belongs
    // to the loader thread, so both threads insert into the same settings map under different
    // keys.
    EXPECT_EQ(du_zadero_effect_set_beauty_strength(handle_, 101 + (i & 1) * 2, 0.25f), 0);
    EXPECT_EQ(du_zadero_effect_get_detect_config(handle_, &bits), 0);
  }
  // The call list and the maps are read below without a lock, which is allowed only once the
  // loader has finished.
  loader.join();
  size_t tables = 0, styles = 0;
  for (const std::string& call : EngineCalls()) {
    tables += call == "resource bytes 16";
    styles += call == "filter style bytes 16";
  }
  // Each round loads one table and one style, so 200 of each must be recorded. A smaller number
  // would mean that entries were lost between the two threads.
  EXPECT_EQ(tables, static_cast<size_t>(kRounds));
  EXPECT_EQ(styles, static_cast<size_t>(kRounds));
  EXPECT_EQ(manager().beautySettings().count(102), 1u);
  EXPECT_EQ(manager().filterSettings().count(501), 1u);
}

// A beauty buffer of no bytes (or a negative length) is refused with its
// log line, whatever engine the type names; nothing is loaded.
TEST_F(EffectHandleTest, AnEmptyBeautyBufferIsRefused) {
  const char bytes[16] = {1};
  // One type for each destination, namely the beautify handle, the filter and the 3D reshaping.
  // With two lengths each, that makes six cases.
  for (const int type : {102, 501, 801})
    for (const int length : {0, -16}) {
      SCOPED_TRACE(testing::Message() << "type " << type << ", length " << length);
      // The data pointer is valid, so the length alone has to cause the refusal.
      const gx_effect_buffer_t buffer{bytes, length};
      const std::string log =
          CapturedLog([&] { EXPECT_EQ(du_zadero_effect_set_beauty_from_buffer(handle_, type, &buffer), -1); });
      EXPECT_NE(log.find("no bytes to load"), std::string::npos) << log;
    }
  // An accepted load would have made an entry here, as the routing test shows, so an absent entry
  // means the call stopped before storing anything.
  EXPECT_EQ(manager().beautySettings().count(102), 0u);
  EXPECT_EQ(manager().filterSettings().count(501), 0u);
}

// A three-dimensional reshaping package (type 801) that does not hold one:
// each is refused with its code and its log line, and no reshaping is left
// loaded for the part queries to report.
TEST_F(EffectHandleTest, ThreeDReshapingPackagesThatHoldNoneAreRefusedAloud) {
  // Deliberately left without its closing brace: each row appends its own ending, either "}" for
  // no section at all or a "3dMicroPlastic" member followed by the brace.
  const std::string head = R"({"version":"3.0","stickerType":"3DMicroPlastic")";
  // Most rows get a little further than the one before: not an archive, the wrong sticker type, a
  // missing section, a section that is not an object, an empty one, and finally a part whose model
  // is missing. The codes tell the stages apart: -8, -32, -4 three times, and -8 again from the
  // part's parser.
  const struct {
    const char* what;
    std::string bytes;  // a zip of the description, or bytes of no archive
    int expected;
    const char* logged;
  } rows[] = {
      {"bytes of no archive", "these bytes are no zip archive", -8,
       "input 3D micro resource not vaild -8"},
      {"a package of another kind",
       dz_test::ZipOf({{"m/m.json", R"({"version":"3.0","stickerType":"2DSticker"})"}}), -32,
       "input 3D micro resource not vaild -32"},
      {"no reshaping section", dz_test::ZipOf({{"m/m.json", head + "}"}}), -4,
       "default 3D micro resource content incorrect."},
      {"a section that is a list",
       dz_test::ZipOf({{"m/m.json", head + R"(,"3dMicroPlastic":[1,2]})"}}), -4,
       "default 3D micro resource content incorrect."},
      {"an empty section", dz_test::ZipOf({{"m/m.json", head + R"(,"3dMicroPlastic":{}})"}}), -4,
       "no 3d micro plastic parts in 3D micro section."},
      {"parts without their model",
       dz_test::ZipOf({{"m/m.json", head + R"(,"3dMicroPlastic":{"defaultParts":{}}})"}}), -8,
       "parse json failed -8 for default3DMicro"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // Points into the row's own string, which lives as long as the table.
    const gx_effect_buffer_t buffer{row.bytes.data(), static_cast<int>(row.bytes.size())};
    int rc = 0;
    const std::string log =
        CapturedLog([&] { rc = du_zadero_effect_set_beauty_from_buffer(handle_, 801, &buffer); });
    EXPECT_EQ(rc, row.expected);
    EXPECT_NE(log.find(ErrorLine(row.logged)), std::string::npos) << log;
    int count = -1;
    // The count is set to 0 even though the call fails, so a caller that ignores the code does not
    // loop over a leftover value.
    EXPECT_EQ(gx_moobile_effect_get_3d_beauty_parts_count(handle_, &count), -4);
    EXPECT_EQ(count, 0);
  }
}

// Packages refused before any of their parts is made: a description whose
// stored bytes fail their checksum, and any package while the memory budget
// (EFFECT_PARAM_MAX_MEMORY_BUDGET_MB) is spent. Each answers its code with
// its log line, and no package id is handed out.
TEST_F(EffectHandleTest, PackagesRefusedBeforeTheirPartsSaySo) {
  const std::string description = R"({"version":"3.0","stickerType":"2D"})";
  // The second argument keeps the description uncompressed in the archive. The next step searches
  // for its text in the raw bytes and would not find it in compressed data.
  const std::string whole = dz_test::ZipOf({{"p/p.json", description}}, true);
  std::string damaged = whole;
  // Turns "stickerType" into "XtickerType". The length stays the same, so the archive's offsets
  // and directory remain valid and the checksum is what fails.
  damaged[damaged.find("stickerType")] = 'X';  // the stored bytes, not their checksum
  // Each row isolates one cause: the damaged archive gets the normal budget of 500, and the intact
  // archive gets a budget of 0.
  const struct {
    const char* what;
    const std::string* bytes;
    float budget_mb;
    int expected;
    const char* logged;
  } rows[] = {
      {"the description fails its checksum", &damaged, 500.0f, -8,
       "mz_zip_reader_extract_file_to_heap() failed p/p.json!"},
      {"no budget left", &whole, 0.0f, -3, "Over memory limit."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    // Set again for each row, since the budget belongs to the handle and would carry over from one
    // row to the next.
    ASSERT_EQ(du_zadero_effect_set_param(handle_, EFFECT_PARAM_MAX_MEMORY_BUDGET_MB, row.budget_mb),
              0);
    const gx_effect_buffer_t buffer{row.bytes->data(), static_cast<int>(row.bytes->size())};
    int id = -5, rc = 0;
    const std::string log =
        CapturedLog([&] { rc = du_zadero_effect_add_package_from_buffer(handle_, &buffer, &id); });
    EXPECT_EQ(rc, row.expected);
    EXPECT_EQ(id, -5);
    EXPECT_NE(log.find(ErrorLine(row.logged)), std::string::npos) << log;
  }
  // With the budget back the whole package loads.
  ASSERT_EQ(du_zadero_effect_set_param(handle_, EFFECT_PARAM_MAX_MEMORY_BUDGET_MB, 500.0f), 0);
  // The same bytes that were refused for lack of budget now load, so that refusal left nothing
  // behind that blocks the package.
  const gx_effect_buffer_t buffer{whole.data(), static_cast<int>(whole.size())};
  int id = -5;
  EXPECT_EQ(du_zadero_effect_add_package_from_buffer(handle_, &buffer, &id), 0);
  EXPECT_GT(id, 0);
}

// The buffer call that changes the packages refuses a buffer that holds
// none (null record, null data, a length below 1) with -1 and its log line
// before it removes anything: the loaded package is still there.
TEST_F(EffectHandleTest, ChangingToABufferOfNoPackageKeepsTheLoadedOne) {
  const std::string zip =
      dz_test::ZipOf({{"p/p.json", R"({"version":"3.0","stickerType":"2D"})"}});
  const gx_effect_buffer_t whole{zip.data(), static_cast<int>(zip.size())};
  int id = -5;
  ASSERT_EQ(du_zadero_effect_add_package_from_buffer(handle_, &whole, &id), 0);
  // Each record is wrong in one way. The last two point at a real package, so accepting them by
  // their pointer alone would replace the loaded one.
  const gx_effect_buffer_t noData{nullptr, 16}, empty{zip.data(), 0}, negative{zip.data(), -1};
  const struct {
    const char* what;
    const gx_effect_buffer_t* buffer;
  } rows[] = {{"no record", nullptr}, {"no data", &noData}, {"no bytes", &empty},
              {"a negative length", &negative}};
  // All rows run against the one package loaded above, so a single call that cleared too early
  // would fail the remaining rows too. The path variant behaves differently:
  // du_zadero_effect_change_package with a null path removes everything and returns 0.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    int changed = -5, rc = 0;
    const std::string log = CapturedLog(
        [&] { rc = du_zadero_effect_change_package_from_buffer(handle_, row.buffer, &changed); });
    EXPECT_EQ(rc, -1);
    EXPECT_EQ(changed, -5);
    EXPECT_NE(log.find(ErrorLine("buffer invalid while du_zadero_effect_change_package_from_buffer")),
              std::string::npos)
        << log;
    gx_effect_package_info_t info{};
    // Asking for the package by its old id is the proof that it was kept; a removed id gives -1.
    EXPECT_EQ(du_zadero_effect_get_package_info(handle_, id, &info), 0);
    EXPECT_EQ(info.package_id, id);
  }
}

TEST_F(EffectHandleTest, QueriesPartsAndMeshList) {
  gx_effect_quaternion_t q{};
  ASSERT_EQ(du_zadero_effect_get_default_camera_quaternion(handle_, 0, &q), 0);
  // Listed in the order w, x, y, z, as are the arrays compared with them. The signs matter here: a
  // quaternion and its negative describe the same rotation, but the comparison goes component by
  // component.
  const float flag0[4] = {0.5f, 0.5f, -0.5f, -0.5f}, flag1[4] = {-0.5f, -0.5f, -0.5f, -0.5f};
  const float got0[4] = {q.w, q.x, q.y, q.z};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(got0[i], flag0[i], 1e-6f) << i;
  ASSERT_EQ(du_zadero_effect_get_default_camera_quaternion(handle_, 1, &q), 0);
  const float got1[4] = {q.w, q.x, q.y, q.z};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(got1[i], flag1[i], 1e-6f) << i;
  EXPECT_EQ(du_zadero_effect_get_default_camera_quaternion(handle_, 0, nullptr), -1);

  gx_effect_3d_beauty_part_t parts[2] = {};
  // Overwrites the zeros with a pattern, so that an entry the copy did not touch reads 0x44444444.
  std::memset(parts, 0x44, sizeof(parts));
  int count = -1;
  // The codes separate the stages: bad arguments give -2 from the setter and -1 from the other
  // calls, while good arguments without a loaded resource or a render manager give -4.
  struct Case {
    const char* name;
    std::function<int()> call;
    int result;
    const char* logged;
  } cases[] = {
      {"set none", [&] { return du_zadero_effect_set_3d_beauty_parts_strength(handle_, parts, 0); }, -2,
       "set 3D Beauty parts array input empty."},
      {"set negative", [&] { return du_zadero_effect_set_3d_beauty_parts_strength(handle_, parts, -1); },
       -2, "set 3D Beauty parts array input empty."},
      {"set null", [&] { return du_zadero_effect_set_3d_beauty_parts_strength(handle_, nullptr, 1); }, -2,
       "set 3D Beauty parts array input empty."},
      {"count null", [&] { return gx_moobile_effect_get_3d_beauty_parts_count(handle_, nullptr); }, -1,
       "input parts count ptr is null"},
      {"copy null", [&] { return du_zadero_effect_get_3d_beauty_parts(handle_, nullptr, 1); }, -1,
       "input parts part is null"},
      {"copy negative", [&] { return du_zadero_effect_get_3d_beauty_parts(handle_, parts, -1); }, -1,
       "negative"},
      {"count unloaded", [&] { return gx_moobile_effect_get_3d_beauty_parts_count(handle_, &count); }, -4,
       "3D micro resource not loaded yet"},
      {"copy unloaded", [&] { return du_zadero_effect_get_3d_beauty_parts(handle_, parts, 2); }, -4,
       "3D micro resource not loaded yet"},
      {"mesh null", [&] { return du_zadero_effect_set_face_mesh_list(handle_, nullptr); }, -1,
       "input face mesh list is null."},
      {"mesh empty",
       [&] {
         // Claims three triangles but has no data, so the pointer is what makes it invalid. A
         // count of 0 with a valid pointer is accepted, as the face-mesh test shows.
         du_zadero_mesh_list_t list{nullptr, 3};
         return du_zadero_effect_set_face_mesh_list(handle_, &list);
       },
       -1, "input face mesh list is invalid"},
      {"mesh without renderer",
       [&] {
         // One valid triangle, so the list passes the argument check and the call fails later, for
         // lack of a render manager.
         int faces[3] = {0, 1, 2};
         du_zadero_mesh_list_t list{faces, 1};
         return du_zadero_effect_set_face_mesh_list(handle_, &list);
       },
       -4, "no render manager to update face mesh list"},
  };
  for (const Case& c : cases) {
    const std::string log = CapturedLog([&] { EXPECT_EQ(c.call(), c.result) << c.name; });
    EXPECT_NE(log.find(c.logged), std::string::npos) << c.name << ": " << log;
  }
  // The failed count call replaced the -1 with 0, as in the reshaping test above.
  EXPECT_EQ(count, 0);
  EXPECT_EQ(parts[0].part_index, 0x44444444);  // nothing copied
}

// A micro-reshape kind with three parts, for the part queries.
class ThreePartMicro : public GXInsideBaseModule, public GXMicroReshapeHooks {
 public:
  explicit ThreePartMicro(const GXModuleArgs& args)
      : GXInsideBaseModule(args.zipManager, args.packageManager) {}
  // Must match the row that the test replaces in the kind table.
  int moduleType() override { return 22; }
  // Accepts any description, so the package can stay minimal and the parts come from microGroups
  // alone.
  int parseJson(const Json&, const std::string&) override { return 0; }
  std::vector<GXMicroGroup> microGroups() override {
    // Name, id, strength, and a flag that decides the lower limit a caller sees: "chin" has it set
    // and is reported with -1 to 1, the other two with 0 to 1.
    return {{"nose", 3, 0.25f, false}, {"chin", 7, -0.5f, true}, {"jaw", 9, 0.0f, false}};
  }
  int setGroupStrength(int32_t, float) override { return 0; }
  int setMeshWeight(const std::string&, const std::string&, float) override { return 0; }
};

// A free function, because the kind table stores plain function pointers.
GXInsideBaseModule* MakeThreePartMicro(const GXModuleArgs& args) {
  return new ThreePartMicro(args);
}

// The copy fills no more entries than the caller's count, however many
// parts there are, and all of them when the array is long enough.
TEST_F(EffectHandleTest, PartCopyKeepsToTheCallersCount) {
  // The table is shared by the whole program, so the previous entry is kept for restoring.
  const ModuleConstructor saved = ModuleKinds().find(22);
  ModuleKinds().replace(22, &MakeThreePartMicro);
  // The restoring is done by a destructor because the assertions below return from the test at the
  // first failure, which would skip a plain statement at the end.
  struct Restore {
    ModuleConstructor saved;
    ~Restore() { ModuleKinds().replace(22, saved); }
  } restore{saved};
  const std::string micro = dz_test::ZipOf(
      {{"micro/micro.json",
        R"({"version":"3.0","stickerType":"3DMicroPlastic","3dMicroPlastic":{"p":{}}})"}});
  // Loads through the manager instead of the exported call for type 801, so the test covers the
  // part queries alone.
  ASSERT_EQ(manager().microReshapeManager()->loadDefaultMicroPackage(
                "", micro.data(), static_cast<int64_t>(micro.size())), 0);
  int count = -1;
  ASSERT_EQ(gx_moobile_effect_get_3d_beauty_parts_count(handle_, &count), 0);
  EXPECT_EQ(count, 3);
  // The number copied is the smaller of the caller's count and the three parts: a count of 2
  // copies 2, and a count of 5 copies 3. A count of 0 with a valid array succeeds and copies
  // nothing.
  const struct {
    int count, copied;
  } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {5, 3}};
  const char* names[] = {"nose", "chin", "jaw"};
  const int ids[] = {3, 7, 9};
  const float strengths[] = {0.25f, -0.5f, 0.0f}, lows[] = {0.0f, -1.0f, 0.0f};
  for (const auto& c : cases) {
    // Six entries, one more than the largest count asked for, so there is always an entry behind
    // the limit that can show an overrun.
    gx_effect_3d_beauty_part_t parts[6];
    std::memset(parts, 0x44, sizeof(parts));
    EXPECT_EQ(du_zadero_effect_get_3d_beauty_parts(handle_, parts, c.count), 0) << c.count;
    for (int i = 0; i < c.copied; ++i) {
      EXPECT_STREQ(parts[i].name, names[i]) << c.count;
      EXPECT_EQ(parts[i].part_index, ids[i]) << c.count;
      EXPECT_EQ(parts[i].strength, strengths[i]) << c.count;
      EXPECT_EQ(parts[i].strength_min, lows[i]) << c.count;
      EXPECT_EQ(parts[i].strength_max, 1.0f) << c.count;
    }
    // For a count of 5 this checks entries 3, 4 and 5: the first two were allowed to the call but
    // had no part to fill them.
    for (int i = c.copied; i < 6; ++i)
      EXPECT_EQ(parts[i].part_index, 0x44444444) << c.count << " entry " << i << " was written";
  }
}

// Once the micro-reshape manager has its render manager, the application's
// triangle list reaches that manager's face-mesh model (the library's row
// for type 22, installed here as the test program links no kind table).
TEST_F(EffectHandleTest, FaceMeshListReachesTheFaceMeshModel) {
  // Put in place before the render manager is asked for its renderer of type 22.
  RenderKinds().replace(22, &MakeFaceMeshModel, -1, true);
  // Takes the row out again on every way out of the test, including a failed assertion.
  struct RowRemoval {
    ~RowRemoval() { RenderKinds().replace(22, nullptr); }
  } removal;
  // The argument true has the manager make its render manager. Without one, setting the list fails
  // with -4, as the "mesh without renderer" case shows.
  GXRenderManager* render = manager().microReshapeManager()->getRenderManager(true);
  ASSERT_NE(render, nullptr);
  auto* model = dynamic_cast<FaceMeshModel*>(render->getRenderer(22));
  ASSERT_NE(model, nullptr);
  int faces[6] = {0, 1, 2, 2, 1, 3};
  // The count is in triangles, not indices: 2 triangles make the 6 indices compared below.
  du_zadero_mesh_list_t list{faces, 2};
  EXPECT_EQ(du_zadero_effect_set_face_mesh_list(handle_, &list), 0);
  EXPECT_EQ(model->faceTriangleList(), std::vector<int>(faces, faces + 6));
  // A list of no triangles empties the model's.
  du_zadero_mesh_list_t none{faces, 0};
  EXPECT_EQ(du_zadero_effect_set_face_mesh_list(handle_, &none), 0);
  EXPECT_TRUE(model->faceTriangleList().empty());
}

TEST_F(EffectHandleTest, DebugRecord) {
  // A request above the limit is not refused. It logs the excess, returns 0 and records with the
  // limit of 100 frames instead of 150.
  std::string log = CapturedLog([&] { EXPECT_EQ(manager().StartDebugRecord(150), 0); });
  EXPECT_EQ(log, ErrorLine("effect debug frame (150) exceeds limit (100)"));
  EXPECT_EQ(manager().debugFramesLeft(), 100);
  manager().AppendDebugFrame("first");
  // The explicit length of 6 is needed because the data contains a zero byte; built from the
  // literal alone, the string would end after "sec". The frame must be stored by length and not as
  // text.
  manager().AppendDebugFrame(std::string("sec\0nd", 6));
  EXPECT_EQ(manager().debugFramesLeft(), 98);
  char path[] = "/tmp/dz_effect_debug_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // mkstemp has already created the file, empty, so the record is written over an existing path.
  close(fd);
  log = CapturedLog([&] { manager().StopDebugRecord(path); });
  EXPECT_NE(log.find("effect debug target record frame left: 98"), std::string::npos);
  EXPECT_FALSE(manager().debugRecording());
  // Stopping clears the remaining count, although 98 frames were still free.
  EXPECT_EQ(manager().debugFramesLeft(), 0);

  int error = 0;
  zip_t* archive = zip_open(path, ZIP_RDONLY, &error);
  ASSERT_NE(archive, nullptr) << error;
  ASSERT_EQ(zip_get_num_entries(archive, 0), 2);
  // Members are named after the frames left when each was added, so the numbers count down: the
  // first frame is 100 and the second 99.
  const struct {
    const char* name;
    std::string bytes;
  } members[] = {{"debug-frame-inv-100.data", "first"}, {"debug-frame-inv-99.data", std::string("sec\0nd", 6)}};
  for (const auto& m : members) {
    zip_file_t* file = zip_fopen(archive, m.name, 0);
    ASSERT_NE(file, nullptr) << m.name;
    // Larger than either member, so the size returned by zip_fread is the member's true length and
    // not a cut one.
    char buffer[16] = {};
    EXPECT_EQ(zip_fread(file, buffer, sizeof(buffer)), static_cast<zip_int64_t>(m.bytes.size()));
    EXPECT_EQ(std::string(buffer, m.bytes.size()), m.bytes);
    zip_fclose(file);
  }
  zip_close(archive);
  unlink(path);

  // Stopping twice, a restart over a running record, and empty paths.
  EXPECT_EQ(CapturedLog([&] { manager().StopDebugRecord(path); }),
            ErrorLine("effect debug record not started."));
  // The file was deleted above, so its absence shows that the refused second stop did not create
  // it again.
  EXPECT_EQ(access(path, F_OK), -1);
  manager().StartDebugRecord(3);
  EXPECT_EQ(CapturedLog([&] { manager().StartDebugRecord(2); }),
            ErrorLine("previous debug record not stopped, and would be overlaped."));
  // The new record replaces the running one: 2 frames are left, not 3 and not the sum of both.
  EXPECT_EQ(manager().debugFramesLeft(), 2);
  // The cast gives both list elements the type const char*; nullptr next to a string literal would
  // leave the list without a common type.
  for (const char* bad : {static_cast<const char*>(nullptr), ""}) {
    log = CapturedLog([&] { manager().StopDebugRecord(bad); });
    EXPECT_NE(log.find("open debug record file failed"), std::string::npos);
    // A record that cannot be written is still ended, so the handle is not stuck in recording.
    EXPECT_FALSE(manager().debugRecording());
    // Gives the next round a record to stop. After the last round this record is still running, so
    // the fixture also destroys a handle in the middle of recording.
    manager().StartDebugRecord(1);
  }
}

TEST_F(EffectHandleTest, CreateDestroyCyclesLeaveTheRegistriesEmpty) {
  // The fixture's handle already exists but has set no callback, so having a handle does not by
  // itself make an entry.
  EXPECT_EQ(PackageCallbackRegistrySize(), 0u);
  for (int i = 0; i < 100; ++i) {
    du_zadero_effect_handle_t h = nullptr;
    // Alternates between the two modes, so both kinds of teardown are covered by the 100 rounds.
    ASSERT_EQ(du_zadero_effect_create_handle(i % 2 ? 2u : 0u, &h), 0);
    ASSERT_EQ(du_zadero_effect_set_module_state_change_callback(h, &dz_test::RecordModule), 0);
    ASSERT_EQ(du_zadero_effect_set_packaged_state_change_callback(h, &dz_test::RecordPackage), 0);
    // Exactly 1 in each round: an entry left behind by an earlier handle would make the count
    // grow.
    EXPECT_EQ(ModuleCallbackRegistrySize(), 1u);
    EXPECT_EQ(PackageCallbackRegistrySize(), 1u);
    // The callbacks are still set here; destroying the handle has to remove its entries without
    // the caller clearing them first.
    ASSERT_EQ(du_zadero_effect_destroy_handle(h), 0);
  }
  EXPECT_EQ(ModuleCallbackRegistrySize(), 0u);
  EXPECT_EQ(PackageCallbackRegistrySize(), 0u);
  // The fixture's handle gets its own entries afterwards.
  ASSERT_EQ(du_zadero_effect_set_packaged_state_change_callback(handle_, &dz_test::RecordPackage), 0);
  EXPECT_EQ(PackageCallbackRegistrySize(), 1u);
}

}  // namespace
