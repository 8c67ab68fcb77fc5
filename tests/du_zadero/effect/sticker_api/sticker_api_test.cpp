// The sticker family: null handles and unavailable functions, module
// listing, parameter routing and its argument checks, face-stretch points
// (through a stand-in module of that type) and hand-built transitions.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "beautify/beautify_module.h"
#include "du_zadero_beautify.h"
#include "du_zadero_makeup.h"
#include "du_zadero_sticker.h"
#include "effect/module/face_stretch_points.h"
#include "effect/module/module_kinds.h"
#include "effect/module/package_manager.h"
#include "effect/module/transition_manager.h"
#include "effect/playback_params.h"
#include "effect/sticker/sticker_manager.h"
#include "log_capture.h"
#include "sticker2d/sticker2d_module.h"

namespace {

using namespace dovoradad::ar::effect;
using dz_test::CapturedLog;

// Taking the function's address makes this test binary refer to RegisterModuleKinds, so a linker
// that picks objects by need must bring in the one that defines it. Being volatile, the variable
// has to be initialised even though nothing reads it.
[[maybe_unused]] volatile auto kKeepStickerKinds = &RegisterModuleKinds;

// Joins the module base with the stretch-point interface, so that arrays sent through the C calls
// end up in two public vectors the test can read directly.
class StretchStandIn : public GXInsideBaseModule, public GXFaceStretchPoints {
 public:
  // The base wants a zip manager and a package manager. The first is taken from the second, so the
  // two belong together.
  explicit StretchStandIn(GXPackageManager* packages)
      : GXInsideBaseModule(packages->getZipManager(), packages) {}
  int moduleType() override { return kFaceStretchModuleType; }
  // Replaces both lists whole. The array has been split by the time it gets here: four triples
  // arrive as 4 indices and 8 coordinates.
  void setNewPoints(const std::vector<int16_t>& i, const std::vector<float>& p) override {
    indices = i;
    points = p;
  }
  // Here count is a number of floats, not of points. A request for more than is held returns false
  // and leaves out untouched; a smaller one copies the leading floats. A negative count becomes a
  // huge size_t in the cast and so is refused by the same comparison.
  bool getNewPoints(int count, float* out) override {
    if (static_cast<size_t>(count) > points.size()) return false;
    std::memcpy(out, points.data(), static_cast<size_t>(count) * sizeof(float));
    return true;
  }
  std::vector<int16_t> indices;
  std::vector<float> points;
};

// Gives each test a new handle, so modules, packages and transitions made by one test are not on
// the handle of the next.
class StickerApiTest : public ::testing::Test {
 protected:
  // A failed ASSERT here makes gtest skip the test body but still run TearDown, which may then
  // pass a null handle; destroy accepts one, as the null-handle test shows.
  void SetUp() override { ASSERT_EQ(du_zadero_sticker_create(&handle_), 0); }
  void TearDown() override { du_zadero_sticker_destroy(handle_); }
  // The handle is the address of the GXStickerManager itself. Tests use this to look at state
  // behind the C calls, such as a module's strengths or a transition's events.
  GXStickerManager& engine() { return *static_cast<GXStickerManager*>(handle_); }
  // Uses EXPECT because the ASSERT macros return without a value and cannot stand in a function
  // that returns int. After a failed call that writes no id, the caller gets -1.
  int CreateModule(int type, int package) {
    int id = -1;
    EXPECT_EQ(du_zadero_sticker_create_module(handle_, type, package, &id), 0);
    return id;
  }
  du_zadero_sticker_handle_t handle_ = nullptr;
};

// Needs no fixture, since no live handle is used. The codes differ by cause: -1 for a null place
// to put the new handle, -2 for a null handle, -4 for a function that is unavailable.
TEST(StickerApi, NullHandlesAndUnavailableFunctions) {
  EXPECT_EQ(du_zadero_sticker_create(nullptr), -1);
  // Destroy and clear return nothing, so the check is that the calls come back at all.
  du_zadero_sticker_destroy(nullptr);
  du_zadero_sticker_clear_packages(nullptr);
  // Real outputs are passed to most of the calls below, which leaves the null handle as their one
  // fault.
  int i = 0;
  unsigned long long u = 0;
  bool b = false;
  du_zadero_human_action_t detection{};
  EXPECT_EQ(du_zadero_sticker_add_package(nullptr, "x", &i), -2);
  EXPECT_EQ(du_zadero_sticker_remove_package(nullptr, 1), -2);
  // The list is null as well, yet the answer is -2: the handle is judged before the other
  // arguments.
  EXPECT_EQ(du_zadero_sticker_get_modules(nullptr, nullptr, &i), -2);
  EXPECT_EQ(du_zadero_sticker_get_trigger_action(nullptr, &u), -2);
  EXPECT_EQ(du_zadero_sticker_set_param_int(nullptr, 0, 0, 1), -2);
  EXPECT_EQ(du_zadero_sticker_set_param_float(nullptr, 0, 400, 1.0f), -2);
  EXPECT_EQ(du_zadero_sticker_get_param_bool(nullptr, 0, 102, &b), -2);
  EXPECT_EQ(du_zadero_sticker_process_texture(nullptr, 1, 8, 8, 0, 0, false, &detection, nullptr,
                                              2),
            -2);
  unsigned char pixel[4];
  EXPECT_EQ(du_zadero_sticker_process_and_output_texture(nullptr, 1, 8, 8, 0, 0, false, &detection,
                                                         nullptr, 2, pixel, GX_PIX_FMT_RGBA8888),
            -2);
  // With a live handle a null condition gives -1, so the -2 here again shows the handle being
  // checked first.
  EXPECT_EQ(du_zadero_sticker_add_module_transition(nullptr, 0, 1, nullptr, nullptr, nullptr), -2);
  // Not implemented, whatever the handle.
  EXPECT_EQ(du_zadero_sticker_set_param_uint(nullptr, 0, 0, 1u), -4);
  EXPECT_EQ(du_zadero_sticker_set_param_ull(nullptr, 0, 0, 1ull), -4);
  // Null outputs do not change the answer of these getters: it stays -4 and does not become -1.
  EXPECT_EQ(du_zadero_sticker_get_param_uint(nullptr, 0, 0, nullptr), -4);
  EXPECT_EQ(du_zadero_sticker_get_param_ull(nullptr, 0, 0, nullptr), -4);
  EXPECT_EQ(du_zadero_sticker_get_param_float(nullptr, 0, 0, nullptr), -4);
  EXPECT_EQ(du_zadero_sticker_get_param_str(nullptr, 0, 0, nullptr, 0), -4);
  EXPECT_EQ(du_zadero_sticker_get_param_ptr(nullptr, 0, 0, nullptr), -4);
}

// With a live handle, a bad argument answers -1, in contrast to the -2 of a null handle.
TEST_F(StickerApiTest, ArgumentChecksOfPackagesFramesAndQueries) {
  int id = 0;
  unsigned long long bits = 0;
  char bytes[8] = {};
  du_zadero_human_action_t detection{};
  gx_animal_face_t animal{};
  EXPECT_EQ(du_zadero_sticker_add_package(handle_, nullptr, &id), -1);
  // Three ways to give no usable buffer: a null address, a size of zero and, for the change, a
  // negative size.
  EXPECT_EQ(du_zadero_sticker_add_package_from_buffer(handle_, nullptr, 8, &id), -1);
  EXPECT_EQ(du_zadero_sticker_add_package_from_buffer(handle_, bytes, 0, &id), -1);
  EXPECT_EQ(du_zadero_sticker_change_package_from_buffer(handle_, bytes, -1, &id), -1);
  EXPECT_EQ(du_zadero_sticker_change_package(handle_, nullptr, &id), 0);  // only clears
  EXPECT_EQ(du_zadero_sticker_remove_package(handle_, 12345), -1);
  EXPECT_EQ(du_zadero_sticker_get_trigger_action(handle_, nullptr), -1);
  EXPECT_EQ(du_zadero_sticker_get_trigger_action(handle_, &bits), 0);
  EXPECT_EQ(du_zadero_sticker_get_animal_detect_config(handle_, nullptr), -1);
  EXPECT_EQ(du_zadero_sticker_get_needed_input_params(handle_, nullptr), -1);
  // A frame without a detection, and animal faces given wrongly, are refused.
  EXPECT_EQ(du_zadero_sticker_process_texture(handle_, 1, 8, 8, 0, 0, false, nullptr, nullptr, 2),
            -1);
  EXPECT_EQ(du_zadero_sticker_process_and_output_texture(handle_, 1, 8, 8, 0, 0, false, nullptr,
                                                         nullptr, 2, nullptr, 6),
            -1);
  // The detection is valid in this call and the next, so the refusal comes from the animal faces:
  // first a null list said to hold 2, then a real one with a count of -1.
  EXPECT_EQ(du_zadero_sticker_process_texture_both(handle_, 1, 8, 8, 0, 0, false, &detection,
                                                   nullptr, nullptr, 2, 2),
            -1);
  EXPECT_EQ(du_zadero_sticker_process_and_outout_texture_both(
                handle_, 1, 8, 8, 0, 0, false, &detection, nullptr, &animal, -1, 2, nullptr, 6),
            -1);
  // Starts from a non-null address and a count of 5, so that the null and 0 found at the end must
  // have been written by the successful call. The address is never dereferenced.
  gx_sticker_hotlink_info_t* infos = reinterpret_cast<gx_sticker_hotlink_info_t*>(1);
  int count = 5;
  EXPECT_EQ(du_zadero_sticker_get_hotlink_info(handle_, nullptr, &count), -1);
  EXPECT_EQ(du_zadero_sticker_get_hotlink_info(handle_, &infos, nullptr), -1);
  EXPECT_EQ(du_zadero_sticker_get_hotlink_info(handle_, &infos, &count), 0);
  EXPECT_EQ(infos, nullptr);
  EXPECT_EQ(count, 0);
}

TEST_F(StickerApiTest, ModulesListingMovingAndRemoving) {
  // No modules: a list with room for none holds them all.
  gx_sticker_module_info_t none[1];
  // The count goes both ways: room in the list on entry, modules listed on return. The array has
  // one element because C++ has no arrays of size zero.
  int zero = 0;
  EXPECT_EQ(du_zadero_sticker_get_modules(handle_, none, &zero), 0);
  EXPECT_EQ(zero, 0);
  // Two modules in package 1 and one in package 2. The listing is expected in this order of
  // creation, which the indexed checks below rely on.
  const int a = CreateModule(0, 1), b = CreateModule(0, 1), c = CreateModule(0, 2);
  // A type that cannot be created answers -4, here with a null place for the id.
  EXPECT_EQ(du_zadero_sticker_create_module(handle_, 13, 1, nullptr), -4);
  // Longer than a listed name can be: of the 200 characters, 127 come back, followed by the
  // terminating zero that strlen needs.
  const std::string longName(200, 'n');
  engine().getPackageManager()->getModule(b)->setName(longName);
  gx_sticker_module_info_t infos[3];
  // Room for 2 with 3 modules present gives -3, and the count stays 2, so the caller does not
  // learn from it how much room is needed.
  int count = 2;
  EXPECT_EQ(du_zadero_sticker_get_modules(handle_, infos, &count), -3);
  EXPECT_EQ(count, 2);
  count = 3;
  ASSERT_EQ(du_zadero_sticker_get_modules(handle_, infos, &count), 0);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(infos[0].module_id, a);
  EXPECT_EQ(infos[1].module_type, 0);
  EXPECT_EQ(std::strlen(infos[1].name), 127u);
  EXPECT_EQ(infos[2].package_id, 2);
  // With room for more, the count comes back as the modules listed, and each
  // says whether it draws.
  ASSERT_EQ(du_zadero_sticker_set_param_bool(handle_, b, 102, false), 0);
  // Five places for three modules. Module b was just switched off through bool type 102, so the
  // middle entry must differ from its neighbours.
  gx_sticker_module_info_t roomy[5];
  count = 5;
  ASSERT_EQ(du_zadero_sticker_get_modules(handle_, roomy, &count), 0);
  EXPECT_EQ(count, 3);
  EXPECT_TRUE(roomy[0].enabled);
  EXPECT_FALSE(roomy[1].enabled);
  EXPECT_TRUE(roomy[2].enabled);
  // Zero room was accepted while there were no modules; with three present it is too little and
  // gives -3. A negative count is a bad argument instead, and gives -1.
  count = 0;
  EXPECT_EQ(du_zadero_sticker_get_modules(handle_, infos, &count), -3);
  EXPECT_EQ(count, 0);
  count = -1;
  EXPECT_EQ(du_zadero_sticker_get_modules(handle_, infos, &count), -1);

  // CapturedLog runs the lambda and returns what was logged meanwhile, so the result code has to
  // be checked inside it and the text after it.
  std::string log = CapturedLog(
      [&] { EXPECT_EQ(du_zadero_sticker_move_module_to_package(handle_, 999, 1), -1); });
  EXPECT_NE(log.find("No module for id 999."), std::string::npos);
  EXPECT_EQ(du_zadero_sticker_move_module_to_package(handle_, c, 1), 0);
  EXPECT_EQ(engine().getPackageManager()->getModule(c)->getPackageId(), 1);
  // Int type 8, read with module id 0, follows the number of modules: 3 now, as moving c between
  // packages adds and removes none, and 2 once a is gone.
  int live = 0;
  EXPECT_EQ(du_zadero_sticker_get_param_int(handle_, 0, 8, &live), 0);
  EXPECT_EQ(live, 3);
  EXPECT_EQ(du_zadero_sticker_remove_module(handle_, a), 0);
  // Removing an unknown id also returns 0, so the result does not tell a caller whether a module
  // was there.
  EXPECT_EQ(du_zadero_sticker_remove_module(handle_, a), 0);  // unknown: nothing
  EXPECT_EQ(du_zadero_sticker_get_param_int(handle_, 0, 8, &live), 0);
  EXPECT_EQ(live, 2);
  // The neighbouring int type 9 is not readable this way and is refused.
  EXPECT_EQ(du_zadero_sticker_get_param_int(handle_, 0, 9, &live), -1);
}

// The checks build on one another: strengths, scales and lists set early are compared again later,
// so reordering the steps changes the expected values.
TEST_F(StickerApiTest, ParameterRouting) {
  // Type 0 makes a 2D sticker module and type 2 a beautify module, as the casts below confirm.
  const int sticker = CreateModule(0, 1), beautify = CreateModule(2, 1);
  // An unknown module answers -4 for a float but -1 for an int or for bool type 102.
  EXPECT_EQ(du_zadero_sticker_set_param_float(handle_, 999, 400, 0.5f), -4);
  EXPECT_EQ(du_zadero_sticker_set_param_float(handle_, beautify, 402, 0.25f), 0);
  // The C calls above set the strength; the cast gives access to the module itself, so the value
  // is read where it is kept and not through the same interface.
  auto* module = dynamic_cast<GXInsideBeautifyModule*>(
      engine().getPackageManager()->getModule(beautify));
  ASSERT_NE(module, nullptr);
  EXPECT_FLOAT_EQ(module->getBeautyStrength(4), 0.25f);  // 402: whitening
  // A strength that is not a number is refused and changes nothing.
  EXPECT_EQ(du_zadero_sticker_set_param_float(handle_, beautify, 402, std::nanf("")), -1);
  EXPECT_FLOAT_EQ(module->getBeautyStrength(4), 0.25f);
  // Each of the float types 400-407 sets its own beauty strength, and no other.
  const int beauty[8] = {GX_BEAUTIFY_REDDEN_STRENGTH,     GX_BEAUTIFY_SMOOTH_STRENGTH,
                         GX_BEAUTIFY_WHITEN_STRENGTH,     GX_BEAUTIFY_ENLARGE_EYE_RATIO,
                         GX_BEAUTIFY_SHRINK_FACE_RATIO,   GX_BEAUTIFY_SHRINK_JAW_RATIO,
                         GX_BEAUTIFY_SATURATION_STRENGTH, GX_BEAUTIFY_CONTRAST_STRENGTH};
  // The table above must stay in the order of the types, because entry i is matched with type 400
  // + i.
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(400 + i);
    // All eight strengths are noted before the call, so a value that spills into another one shows
    // up as a difference.
    std::vector<float> before(8);
    for (int k = 0; k < 8; ++k) before[k] = module->getBeautyStrength(beauty[k]);
    // Runs from 0.125 at i = 0 to 1.0 at i = 7. The steps are distinct and exact in binary; for
    // type 402 the value is 0.375, which differs from the 0.25 set earlier, so a set that did
    // nothing would be noticed.
    const float value = 0.125f * (i + 1);
    ASSERT_EQ(du_zadero_sticker_set_param_float(handle_, beautify, 400 + i, value), 0);
    // Entry i must hold the new value, the other seven what they held before the call.
    for (int k = 0; k < 8; ++k) EXPECT_FLOAT_EQ(module->getBeautyStrength(beauty[k]), k == i ? value : before[k]) << k;
  }
  // Float types 208 and 210 of a 2D sticker module are its standard scales
  // along x and y; another type leaves both.
  auto* flat = dynamic_cast<GXInside2DStickerModule*>(engine().getPackageManager()->getModule(sticker));
  ASSERT_NE(flat, nullptr);
  // A case holds the type and value to send, then the two scales expected afterwards.
  struct ScaleCase {
    int type;
    float value, x, y;
  };
  // The cases share one module and run in order. Type 208 sets x to 1.5 while y is still 0; type
  // 210 sets y to 2.5 and x stays 1.5; type 209 returns 0 as well, but its 7 appears in neither.
  for (const ScaleCase& c : {ScaleCase{208, 1.5f, 1.5f, 0.0f}, ScaleCase{210, 2.5f, 1.5f, 2.5f},
                             ScaleCase{209, 7.0f, 1.5f, 2.5f}}) {
    ASSERT_EQ(du_zadero_sticker_set_param_float(handle_, sticker, c.type, c.value), 0) << c.type;
    EXPECT_EQ(flat->getScaleStandardX(), c.x) << c.type;
    EXPECT_EQ(flat->getScaleStandardY(), c.y) << c.type;
  }
  // Bool type 1 is the wait for materials; another type leaves it.
  EXPECT_EQ(du_zadero_sticker_set_param_bool(handle_, 0, 1, true), 0);
  EXPECT_TRUE(engine().getPackageManager()->getWaitingMaterialLoaded());
  // Sends false while the flag is true, so a type 7 that reached the flag by mistake would be
  // seen.
  EXPECT_EQ(du_zadero_sticker_set_param_bool(handle_, 0, 7, false), 0);
  EXPECT_TRUE(engine().getPackageManager()->getWaitingMaterialLoaded());
  EXPECT_EQ(du_zadero_sticker_set_param_bool(handle_, 0, 1, false), 0);
  EXPECT_FALSE(engine().getPackageManager()->getWaitingMaterialLoaded());
  // The module id matters for type 102, where an unknown one is refused, but not for type 7, which
  // returns 0 even with id 999.
  EXPECT_EQ(du_zadero_sticker_set_param_bool(handle_, 999, 102, true), -1);
  EXPECT_EQ(du_zadero_sticker_set_param_bool(handle_, 999, 7, true), 0);
  EXPECT_EQ(du_zadero_sticker_set_param_bool(handle_, sticker, 102, false), 0);
  // Starts as true, so the false checked next must come from the call.
  bool enabled = true;
  EXPECT_EQ(du_zadero_sticker_get_param_bool(handle_, sticker, 102, &enabled), 0);
  EXPECT_FALSE(enabled);
  EXPECT_EQ(du_zadero_sticker_get_param_bool(handle_, 999, 102, &enabled), -1);
  EXPECT_EQ(du_zadero_sticker_get_param_bool(handle_, sticker, 103, &enabled), -1);
  EXPECT_EQ(du_zadero_sticker_set_param_str(handle_, 0, 6, nullptr), -1);
  EXPECT_EQ(du_zadero_sticker_set_param_str(handle_, 0, 5, "x"), -1);
  // The result codes are not uniform across the setters: this pointer type with a null value
  // returns 0, while the int type below returns -1.
  EXPECT_EQ(du_zadero_sticker_set_param_ptr(handle_, 0, 77, nullptr), 0);
  EXPECT_EQ(du_zadero_sticker_set_param_int(handle_, 0, 50, 1), -1);
  EXPECT_EQ(du_zadero_sticker_set_param_int(handle_, 999, 200, 1), -1);

  // Integer lists of a 2D sticker module.
  const int32_t list[3] = {4, 5, 6};
  int32_t back[3] = {};
  int size = -1;
  struct ArrayCase {
    const void* values;
    int count;
    int module;
    int type;
    int result;
  };
  // The first five rows each have one fault: null values, a zero count, a negative count, an
  // unknown module, and a type that takes a float and no list. The last row is valid and stores
  // {4, 5, 6} under type 207, which the rest of the test reads back.
  const ArrayCase sets[] = {{nullptr, 3, sticker, 206, -1}, {list, 0, sticker, 206, -1},
                            {list, -3, sticker, 206, -1},   {list, 3, 999, 206, -1},
                            {list, 3, sticker, 208, -1},    {list, 3, sticker, 207, 0}};
  for (const ArrayCase& c : sets)
    EXPECT_EQ(du_zadero_sticker_set_param_array(handle_, c.module, c.type, c.values, c.count),
              c.result)
        << c.count << " " << c.type;
  EXPECT_EQ(du_zadero_sticker_get_param_array_size(handle_, sticker, 207, &size), 0);
  EXPECT_EQ(size, 3);
  // Each of the four lists (anchors and scales along x and y) is its own.
  for (const int type : {206, 209, 211}) {
    // The values carry the type, for instance {206, -206}, so a list read back under the wrong
    // type would not match. Type 207 is left out of the loop on purpose of the later check that it
    // still ends in 6.
    const int32_t own[2] = {type, -type};
    ASSERT_EQ(du_zadero_sticker_set_param_array(handle_, sticker, type, own, 2), 0) << type;
    EXPECT_EQ(du_zadero_sticker_get_param_array_size(handle_, sticker, type, &size), 0);
    EXPECT_EQ(size, 2) << type;
    int32_t got[2] = {};
    ASSERT_EQ(du_zadero_sticker_get_param_array(handle_, sticker, type, 2, got), 0) << type;
    EXPECT_EQ(got[0], type);
    EXPECT_EQ(got[1], -type);
  }
  // A list of one entry has its size too.
  const int32_t single = 9;
  // Type 206 held two entries from the loop, so a size of 1 also shows that setting a list
  // replaces it and does not append.
  ASSERT_EQ(du_zadero_sticker_set_param_array(handle_, sticker, 206, &single, 1), 0);
  EXPECT_EQ(du_zadero_sticker_get_param_array_size(handle_, sticker, 206, &size), 0);
  EXPECT_EQ(size, 1);
  EXPECT_EQ(du_zadero_sticker_get_param_array_size(handle_, 999, 207, &size), -1);
  // The sets of the other three types came in between, and 207 still holds what the table stored.
  ASSERT_EQ(du_zadero_sticker_get_param_array(handle_, sticker, 207, 3, back), 0);
  EXPECT_EQ(back[2], 6);
  // A count unlike the list's length copies nothing; a count below 1 is refused.
  back[0] = -7;
  // Asks for 2 of 3 entries. The call returns 0 although nothing is copied, so a caller must ask
  // for the size first; the -7 put into the buffer is what reveals the missing copy.
  const std::string log = CapturedLog(
      [&] { EXPECT_EQ(du_zadero_sticker_get_param_array(handle_, sticker, 207, 2, back), 0); });
  EXPECT_NE(log.find("input size unfit with real size. "), std::string::npos);
  EXPECT_EQ(back[0], -7);
  // A buffer larger than the list is no better: with a count of 4 for 3 entries, not even the
  // entries that exist are copied.
  int32_t roomy[4] = {-7, -7, -7, -7};
  EXPECT_EQ(du_zadero_sticker_get_param_array(handle_, sticker, 207, 4, roomy), 0);
  EXPECT_EQ(roomy[0], -7);
  EXPECT_EQ(du_zadero_sticker_get_param_array(handle_, sticker, 207, 0, back), -1);
  EXPECT_EQ(du_zadero_sticker_get_param_array(handle_, sticker, 207, -5, back), -1);
  EXPECT_EQ(du_zadero_sticker_get_param_array(handle_, sticker, 205, 3, back), -1);
}

// A triple is an index followed by x and y, all floats. Converting a float outside the range of
// int16_t is undefined in C++, so the limits and NaN have to be dealt with before the cast.
TEST_F(StickerApiTest, FaceStretchPointsSaturateTheirIndices) {
  auto* packages = engine().getPackageManager();
  std::unique_ptr<StretchStandIn> owned(new StretchStandIn(packages));
  // The plain pointer is taken before the move, which leaves owned empty. It can be used for as
  // long as the package manager keeps the module.
  StretchStandIn* stretch = owned.get();
  packages->adoptModule(std::move(owned), 1, "stretch");
  const int id = stretch->getModuleId();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Covers the special indices: far above the range gives 32767, far below gives -32768, NaN gives
  // 0, and 7.9 is cut to 7.
  const float triples[12] = {1e9f, 1, 2, -1e9f, 3, 4, nan, 5, 6, 7.9f, 7, 8};
  // Counts that are not whole triples, one or two values over.
  for (const int count : {11, 10, 8, 7})
    EXPECT_EQ(du_zadero_sticker_set_param_array(handle_, id, 0, triples, count), -1) << count;
  // Three triples; an index just under the 16-bit top is kept.
  const float below[9] = {32766.5f, 1, 2, -32767.5f, 3, 4, 2.5f, 5, 6};
  // The fraction is cut toward zero, not rounded: 32766.5 becomes 32766 and -32767.5 becomes
  // -32767. Neither reaches the limits, so a clamp that starts one too early would fail here.
  ASSERT_EQ(du_zadero_sticker_set_param_array(handle_, id, 0, below, 9), 0);
  EXPECT_EQ(stretch->indices, (std::vector<int16_t>{32766, -32767, 2}));
  // Twelve floats replace the nine from before: four indices, and eight coordinates with the
  // indices taken out.
  ASSERT_EQ(du_zadero_sticker_set_param_array(handle_, id, 0, triples, 12), 0);
  EXPECT_EQ(stretch->indices, (std::vector<int16_t>{32767, -32768, 0, 7}));
  EXPECT_EQ(stretch->points, (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8}));
  // Reading back returns the coordinates alone, so four points need a count of 8, not 12.
  float out[8] = {};
  ASSERT_EQ(du_zadero_sticker_get_param_array(handle_, id, 0, 8, out), 0);
  EXPECT_EQ(out[7], 8.0f);
  // Nine floats are more than the eight held, so getNewPoints returns false. The C call turns that
  // into a log line and still returns 0.
  const std::string log = CapturedLog(
      [&] { EXPECT_EQ(du_zadero_sticker_get_param_array(handle_, id, 0, 9, out), 0); });
  EXPECT_NE(log.find("FaceStretch: no new points are available."), std::string::npos);
}

TEST_F(StickerApiTest, HandBuiltTransitions) {
  const int module = CreateModule(0, 1);
  // The fields are the trigger's type, its mask or state, a module id and a flag. Types 2, 3 and 1
  // become events below.
  gx_transition_trigger_t triggers[4] = {
      {2, 0x3ull, 0, true}, {4, 1, 0, false}, {3, 0x10, 0, false}, {1, 4, 77, false}};
  // Watches this test's module in state 2, with all four triggers.
  gx_transition_condition_t condition{module, 2, triggers, 4};
  const gx_module_state_param_t timing{5, 7, 9, 2};
  EXPECT_EQ(du_zadero_sticker_add_module_transition(handle_, module, 3, nullptr, &timing, nullptr),
            -1);
  EXPECT_EQ(du_zadero_sticker_add_module_transition(handle_, module, 3, &condition, nullptr,
                                                    nullptr),
            -1);
  EXPECT_EQ(du_zadero_sticker_add_module_transition(handle_, 999, 3, &condition, &timing, nullptr),
            -4);
  // A count of 2 without a list is refused, and so is the negative count set next.
  gx_transition_condition_t broken{module, 2, nullptr, 2};
  EXPECT_EQ(du_zadero_sticker_add_module_transition(handle_, module, 3, &broken, &timing, nullptr),
            -1);
  broken.trigger_count = -1;
  EXPECT_EQ(du_zadero_sticker_add_module_transition(handle_, module, 3, &broken, &timing, nullptr),
            -1);

  // The same condition and timing are used for two target states, 3 and 6, to compare what each
  // makes of the timing. The two ids follow one another.
  int first = 0, second = 0;
  ASSERT_EQ(du_zadero_sticker_add_module_transition(handle_, module, 3, &condition, &timing,
                                                    &first),
            0);
  ASSERT_EQ(du_zadero_sticker_add_module_transition(handle_, module, 6, &condition, &timing,
                                                    &second),
            0);
  EXPECT_EQ(second, first + 1);
  auto pause = engine().getTransitionManager()->find(first);
  ASSERT_TRUE(pause);
  ASSERT_EQ(pause->getConditions().size(), 1u);
  EXPECT_EQ(pause->getConditions()[0].preState, 2);
  // In order, type 4 skipped: the action mask with its flag (the face bit
  // dropped: beside the blink it is implied), the custom mask, the watched
  // module's state.
  const GXEventList& events = pause->getConditions()[0].events;
  ASSERT_EQ(events.size(), 3u);
  // The events are held through a common base, so the casts check the kind of event as well as
  // giving access to its fields.
  const auto* action = dynamic_cast<const GXHumanActionEvent*>(events[0].get());
  ASSERT_NE(action, nullptr);
  EXPECT_EQ(action->actionMask, 0x2ull);
  EXPECT_TRUE(action->appeared);
  const auto* custom = dynamic_cast<const GXCustomEvent*>(events[1].get());
  ASSERT_NE(custom, nullptr);
  EXPECT_EQ(custom->customMask, 0x10);
  const auto* anime = dynamic_cast<const GXAnimeEvent*>(events[2].get());
  ASSERT_NE(anime, nullptr);
  // Both numbers come straight from the last trigger: 77 is the module to watch, 4 the state to
  // wait for.
  EXPECT_EQ(anime->moduleId, 77);
  EXPECT_EQ(anime->state, 4);
  ASSERT_EQ(pause->getTargets().size(), 1u);
  EXPECT_EQ(pause->getTargets()[0].state, 3);
  const auto* param = dynamic_cast<const GXPauseParam*>(pause->getTargets()[0].param.get());
  ASSERT_NE(param, nullptr);
  // State 3 takes its delay from the third timing field, 9, whereas the states in the table below
  // take theirs from the second, 7.
  EXPECT_EQ(param->delayFrames, 9);
  EXPECT_EQ(param->pauseFrame, -1);
  EXPECT_EQ(param->lastingFrame, 0);
  EXPECT_FALSE(param->useTime);
  // Target state 6 carries no timing at all, so code that reads a target's param must allow for
  // null.
  EXPECT_EQ(engine().getTransitionManager()->find(second)->getTargets()[0].param, nullptr);
  // Timing of every other target state from {fading 5, delay 7, lasting 9,
  // loops 2}: each field where its state keeps it (-1: the state has none).
  struct TimingCase {
    int state;
    int delay, fading, lasting, loops;
  };
  // State 2 is the odd one: its fading comes out as 0, not the 5 that was given, and it is the one
  // that keeps the loop count.
  for (const TimingCase& c : {TimingCase{1, 7, 5, 9, -1}, TimingCase{2, 7, 0, -1, 2},
                              TimingCase{4, 7, -1, 9, -1}, TimingCase{5, 7, 5, -1, -1}}) {
    SCOPED_TRACE(c.state);
    int id = 0;
    ASSERT_EQ(du_zadero_sticker_add_module_transition(handle_, module, c.state, &condition,
                                                      &timing, &id),
              0);
    const GXBaseParam* p = engine().getTransitionManager()->find(id)->getTargets()[0].param.get();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->delayFrames, c.delay);
    // Each value stays -1 unless a cast below matches. A param of the wrong class therefore leaves
    // or fills the wrong fields and fails the comparison.
    int fading = -1, lasting = -1, loops = -1;
    if (const auto* q = dynamic_cast<const GXFirstFrameParam*>(p)) fading = q->fadingFrame, lasting = q->lastingFrame;
    if (const auto* q = dynamic_cast<const GXPlayingParam*>(p)) fading = q->fadingFrame, loops = q->loopCount;
    if (const auto* q = dynamic_cast<const GXLastFrameParam*>(p)) lasting = q->lastingFrame;
    if (const auto* q = dynamic_cast<const GXInvisibleParam*>(p)) fading = q->fadingFrame;
    EXPECT_EQ(fading, c.fading);
    EXPECT_EQ(lasting, c.lasting);
    EXPECT_EQ(loops, c.loops);
  }
  // A module removed takes the transitions that move it with it.
  const int other = CreateModule(0, 1);
  int moving = 0;
  ASSERT_EQ(du_zadero_sticker_add_module_transition(handle_, other, 5, &condition, &timing, &moving), 0);
  // The condition watches its own module, the target moves the one named.
  const auto made = engine().getTransitionManager()->find(moving);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->getConditions()[0].moduleId, module);
  EXPECT_EQ(made->getTargets()[0].moduleId, other);
  EXPECT_EQ(made->getTargets()[0].state, 5);
  ASSERT_EQ(du_zadero_sticker_remove_module(handle_, other), 0);
  EXPECT_EQ(engine().getTransitionManager()->find(moving), nullptr);
  // The second transition moves the remaining module, so it must survive the removal.
  EXPECT_NE(engine().getTransitionManager()->find(second), nullptr);
  EXPECT_EQ(du_zadero_sticker_remove_transition(handle_, first), 0);
  // Removing a transition twice is an error, unlike removing a module twice. Clearing the
  // transitions of an unknown module is accepted too.
  EXPECT_EQ(du_zadero_sticker_remove_transition(handle_, first), -1);
  EXPECT_EQ(du_zadero_sticker_clear_module_transition(handle_, module), 0);
  EXPECT_EQ(du_zadero_sticker_clear_module_transition(handle_, 999), 0);
}

// A module that asks for detection bits of its own.
class DetectingStandIn : public GXInsideBaseModule {
 public:
  explicit DetectingStandIn(GXPackageManager* packages)
      : GXInsideBaseModule(packages->getZipManager(), packages) {}
  int moduleType() override { return 0; }
  // A bit that the transition trigger below does not use, so the two sources can be told apart in
  // the combined answer.
  uint64_t detectConfig() override { return 0x100000; }
};

// The trigger actions a handle asks for are its modules' detection bits and
// the action bits its transitions wait on, in both families.
TEST_F(StickerApiTest, TriggerActionsOfModulesAndTransitions) {
  auto* packages = engine().getPackageManager();
  std::unique_ptr<DetectingStandIn> owned(new DetectingStandIn(packages));
  // The id exists before adoption and must be read here, because the move on the next line leaves
  // owned null.
  const int module = owned->getModuleId();
  packages->adoptModule(std::move(owned), 1, "detecting");
  unsigned long long bits = 0;
  ASSERT_EQ(du_zadero_sticker_get_trigger_action(handle_, &bits), 0);
  EXPECT_EQ(bits, 0x100000ull);
  // Both low bits turn up in the answer, 0x100000 | 0x3 = 0x100003, even though the event built
  // from such a mask keeps just 0x2.
  gx_transition_trigger_t action{2, 0x3ull, 0, true};
  gx_transition_condition_t condition{module, 2, &action, 1};
  const gx_module_state_param_t timing{0, 0, 0, 0};
  ASSERT_EQ(du_zadero_sticker_add_module_transition(handle_, module, 2, &condition, &timing, nullptr), 0);
  ASSERT_EQ(du_zadero_sticker_get_trigger_action(handle_, &bits), 0);
  EXPECT_EQ(bits, 0x100003ull);

  // A makeup handle asks for its modules' detection bits the same way.
  du_zadero_makeup_handle_t makeup = nullptr;
  ASSERT_EQ(du_zadero_makeup_create(&makeup), 0);
  // A makeup handle is also the address of a GXStickerManager, so the same cast works on it.
  auto* makeupPackages = static_cast<GXStickerManager*>(makeup)->getPackageManager();
  makeupPackages->adoptModule(std::make_unique<DetectingStandIn>(makeupPackages), 1, "detecting");
  // Cleared because it still holds 0x100003 from the sticker handle.
  bits = 0;
  EXPECT_EQ(du_zadero_makeup_get_trigger_action(makeup, &bits), 0);
  EXPECT_EQ(bits, 0x100000ull);
  // The fixture destroys just its own handle, so this one has to be destroyed here.
  du_zadero_makeup_destroy(makeup);
}

// A package folder in its own temporary folder, removed with it.
class PackageFolder {
 public:
  // mkdtemp replaces the trailing X characters in place, which is why it gets the string's own
  // writable buffer. On failure root_ stays empty, and the tests check that before they create
  // anything under it.
  PackageFolder() {
    std::string pattern = testing::TempDir() + "dz_sticker_paths_XXXXXX";
    root_ = mkdtemp(&pattern[0]) != nullptr ? pattern : std::string();
  }
  // rmdir removes empty folders only, so files and links go first, then folders in reverse order
  // of creation, real/inner before real, and the root last. Removing a link leaves its target
  // alone.
  ~PackageFolder() {
    for (const std::string& file : files_) std::remove(file.c_str());
    for (auto it = folders_.rbegin(); it != folders_.rend(); ++it) rmdir(it->c_str());
    rmdir(root_.c_str());
  }
  const std::string& root() const { return root_; }
  // A nested folder needs its parent made first: mkdir creates one level, and its result is not
  // reported.
  std::string Folder(const std::string& name) {
    folders_.push_back(root_ + "/" + name);
    mkdir(folders_.back().c_str(), 0700);
    return folders_.back();
  }
  // Writes by length, so contents with zero bytes arrive whole. The path is returned even if the
  // file could not be opened.
  std::string File(const std::string& name, const std::string& bytes) {
    files_.push_back(root_ + "/" + name);
    std::FILE* f = std::fopen(files_.back().c_str(), "wb");
    if (f != nullptr) {
      std::fwrite(bytes.data(), 1, bytes.size(), f);
      std::fclose(f);
    }
    return files_.back();
  }
  // A relative target is resolved from the folder that holds the link, so "real" means the folder
  // beside it. An empty result tells the test that the link was not made.
  std::string Link(const std::string& target, const std::string& name) {
    files_.push_back(root_ + "/" + name);
    return symlink(target.c_str(), files_.back().c_str()) == 0 ? files_.back() : std::string();
  }

 private:
  std::string root_;
  std::vector<std::string> folders_, files_;
};

// A folder package named with trailing separators is the same folder: it
// loads as the plain name does, under the folder's name. A file so named is
// no folder and stays refused.
TEST_F(StickerApiTest, FolderPackageNamedWithTrailingSeparators) {
  PackageFolder temp;
  ASSERT_FALSE(temp.root().empty());
  const std::string folder = temp.Folder("bare");
  temp.File("bare/bare.json", R"({"version":"3.0","parts":{}})");
  // The zeros are built with a count, since a string literal converted to std::string would end at
  // its first zero.
  const std::string zip = temp.File("plain.zip", "PK\x05\x06" + std::string(18, '\0'));
  for (const char* suffix : {"/", "//"}) {
    // Starts at -5, a value that neither a good id nor the -1 written on failure can be confused
    // with.
    int id = -5;
    EXPECT_EQ(du_zadero_sticker_add_package(handle_, (folder + suffix).c_str(), &id), 0) << suffix;
    EXPECT_GT(id, 0) << suffix;
    // Registered under "bare": the plain name is the same package.
    int again = -5;
    // A second add of a package already present answers -33, which is what proves that both
    // spellings lead to one name.
    EXPECT_EQ(du_zadero_sticker_add_package(handle_, folder.c_str(), &again), -33) << suffix;
    // Without this the next round's add would meet the package still loaded and get -33 instead of
    // 0.
    du_zadero_sticker_clear_packages(handle_);
    id = -5;
    EXPECT_EQ(du_zadero_sticker_change_package(handle_, (folder + suffix).c_str(), &id), 0);
    EXPECT_GT(id, 0) << suffix;
    du_zadero_sticker_clear_packages(handle_);
  }
  int id = -5;
  // The trailing separator makes the system treat the name as a folder, which a file is not. The
  // id is overwritten with -1, so -5 does not survive a failure.
  EXPECT_EQ(du_zadero_sticker_add_package(handle_, (zip + "/").c_str(), &id), -7);
  EXPECT_EQ(id, -1);
}

// A folder package named through a link, or by a path ending in "." or
// "..", is the folder it leads to: it loads by the add, the change and a
// makeup type, under the folder's own name.
TEST_F(StickerApiTest, FolderPackageNamedThroughLinksAndDots) {
  PackageFolder temp;
  ASSERT_FALSE(temp.root().empty());
  const std::string folder = temp.Folder("real");
  temp.Folder("real/inner");
  temp.File("real/real.json", R"({"version":"3.0","parts":{}})");
  // One link holds the full path and the other just the folder's name, so both ways of resolving a
  // target are covered.
  const std::string link = temp.Link(folder, "link");
  const std::string relative = temp.Link("real", "relative");
  ASSERT_FALSE(link.empty());
  ASSERT_FALSE(relative.empty());
  du_zadero_makeup_handle_t makeup = nullptr;
  ASSERT_EQ(du_zadero_makeup_create(&makeup), 0);
  // None of these names ends in "real", so the package name cannot be cut from the text. The last
  // one goes through the link to real, into inner, back up to real, and stays there.
  for (const std::string& name : {link, link + "/", relative, folder + "/.", folder + "/inner/..",
                                  link + "/inner/../."}) {
    int id = -5;
    EXPECT_EQ(du_zadero_sticker_add_package(handle_, name.c_str(), &id), 0) << name;
    EXPECT_GT(id, 0) << name;
    // Registered under the folder's own name.
    int again = -5;
    EXPECT_EQ(du_zadero_sticker_add_package(handle_, folder.c_str(), &again), -33) << name;
    du_zadero_sticker_clear_packages(handle_);
    id = -5;
    EXPECT_EQ(du_zadero_sticker_change_package(handle_, name.c_str(), &id), 0) << name;
    EXPECT_GT(id, 0) << name;
    du_zadero_sticker_clear_packages(handle_);
    id = -5;
    // The makeup handle is not cleared between rounds. Setting the same folder again for type 1
    // returns 0 each time, where a repeated add on the sticker handle gives -33.
    EXPECT_EQ(du_zadero_makeup_set_makeup_for_type(makeup, 1, name.c_str(), &id), 0) << name;
    EXPECT_GT(id, 0) << name;
  }
  du_zadero_makeup_destroy(makeup);
}

// Package files refused by their size, each with its line, by the add and
// the change: an empty one, and one above what a buffer entry takes (an
// int's bytes), refused before anything is read or allocated (the sparse
// file would otherwise be read whole, 2 GiB of zeros).
TEST_F(StickerApiTest, PackageFilesRefusedByTheirSize) {
  PackageFolder temp;
  ASSERT_FALSE(temp.root().empty());
  const std::string empty = temp.File("empty.zip", "");
  const std::string huge = temp.File("huge.zip", "");
  // 0x80000000 is 2147483648, one more than the largest 32-bit int, so this is the smallest size
  // that is too large. Extending the file this way writes no data.
  ASSERT_EQ(truncate(huge.c_str(), 0x80000000LL), 0);
  // The expected text is a part of the logged line. For the empty file it names the call that
  // failed; for the huge one both calls share the same words.
  const struct {
    const std::string* path;
    bool change;
    const char* line;
  } cases[] = {{&empty, false, "add package failed: -3"},
               {&empty, true, "change package failed: -3"},
               {&huge, false, "too large"},
               {&huge, true, "too large"}};
  for (const auto& c : cases) {
    int id = -5;
    // Both calls return -3 for both files, so the log text is what tells the two reasons apart.
    const std::string log = CapturedLog([&] {
      EXPECT_EQ(c.change ? du_zadero_sticker_change_package(handle_, c.path->c_str(), &id)
                         : du_zadero_sticker_add_package(handle_, c.path->c_str(), &id),
                -3)
          << *c.path << c.change;
    });
    EXPECT_NE(log.find(c.line), std::string::npos) << *c.path << c.change << log;
  }
}

}  // namespace
