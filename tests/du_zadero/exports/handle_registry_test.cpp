// Every handle family through the library's exports: a handle that was
// destroyed, one of another family and a pointer never handed out are all
// answered -2 by every export taking the handle, and a second destroy is
// harmless. Runs under the sanitizers: any read through such a pointer
// fails the program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "du_zadero_animal_face.h"
#include "du_zadero_beautify.h"
#include "du_zadero_color_convert.h"
#include "du_zadero_effect.h"
#include "du_zadero_face_attribute.h"
#include "du_zadero_gl_filter.h"
#include "du_zadero_human_action.h"
#include "du_zadero_makeup.h"
#include "du_zadero_object_tracker.h"
#include "du_zadero_sticker.h"
#include "outside_context.h"

namespace {

using Make = int (*)(void** out);
using Drop = int (*)(void* handle);  // the destroy's code, 0 for a void one
using Call = int (*)(void* handle);

struct Family {
  const char* name;
  Make make;  // null: the family cannot be made without a model package
  Drop drop;
  std::vector<Call> calls;  // exports that take the handle, each expected -2
};

float g_value = 0.0f;
unsigned long long g_bits = 0;

std::vector<Family> Families() {
  return {
      {"human_action",
       [](void** out) { return du_zadero_human_action_create(nullptr, 0, out); },
       [](void* h) { du_zadero_human_action_destroy(h); return 0; },
       {[](void* h) { return du_zadero_human_action_reset(h); },
        [](void* h) { return du_zadero_human_action_setparam(h, 1, 0.5f); },
        [](void* h) { return du_zadero_human_action_getparam(h, 1, &g_value); },
        [](void* h) { return du_zadero_set_human_action_threshold(h, 2, 0.5f); },
        [](void* h) { return du_zadero_get_human_action_threshold(h, 2, &g_value); },
        [](void* h) { return du_zadero_human_action_add_sub_model(h, "/nonexistent"); },
        [](void* h) { return du_zadero_human_action_remove_model_by_config(h, 0); },
        [](void* h) {
          unsigned char pixels[16 * 16] = {};
          du_zadero_human_action_t result;
          return du_zadero_human_action_detect(h, pixels, 0, 16, 16, 16, 0, 1, &result);
        },
        [](void* h) {
          uint64_t served = 0;
          return du_zadero_human_action_can_detect(h, 1, &served);
        },
        [](void* h) {
          gx_image_t image{};
          return du_zadero_human_action_get_segment_foreground(h, 1, &image);
        },
        [](void* h) { return du_zadero_human_action_release_gl_resource(h); }}},
      {"effect",
       [](void** out) { return du_zadero_effect_create_handle(0, out); },
       [](void* h) { return du_zadero_effect_destroy_handle(h); },
       {[](void* h) { return du_zadero_effect_set_param(h, 1, 1.0f); },
        [](void* h) { return du_zadero_effect_clear_packages(h); },
        [](void* h) { return du_zadero_effect_get_detect_config(h, &g_bits); },
        [](void* h) { return du_zadero_effect_set_beauty_strength(h, 101, 0.5f); },
        [](void* h) { return du_zadero_effect_render(h, nullptr, nullptr); }}},
      {"sticker",
       [](void** out) { return du_zadero_sticker_create(out); },
       [](void* h) { du_zadero_sticker_destroy(h); return 0; },
       {[](void* h) { return du_zadero_sticker_remove_package(h, 1); },
        [](void* h) { return du_zadero_sticker_get_trigger_action(h, &g_bits); },
        [](void* h) { return du_zadero_sticker_set_min_interval(h, 1.0f); },
        [](void* h) { return du_zadero_sticker_release_gl_resource(h); }}},
      {"makeup",
       [](void** out) { return du_zadero_makeup_create(out); },
       [](void* h) { du_zadero_makeup_destroy(h); return 0; },
       {[](void* h) { return du_zadero_makeup_remove_makeup(h, 1); },
        [](void* h) { return du_zadero_makeup_get_trigger_action(h, &g_bits); },
        [](void* h) { return du_zadero_makeup_set_param(h, 0, 1); },
        [](void* h) { return du_zadero_makeup_reset_output_buffer_cache(h); }}},
      {"beautify",
       [](void** out) {
         return du_zadero_beautify_create(reinterpret_cast<du_zadero_beautify_handle_t*>(out));
       },
       [](void* h) {
         return du_zadero_beautify_destroy(static_cast<du_zadero_beautify_handle_t>(h));
       },
       {[](void* h) {
          return du_zadero_beautify_setparam(static_cast<du_zadero_beautify_handle_t>(h), 3, 0.5f);
        },
        [](void* h) {
          return du_zadero_beautify_get_detect_config(static_cast<du_zadero_beautify_handle_t>(h),
                                                      &g_bits);
        }}},
      {"animal_face",
       [](void** out) { return du_zadero_tracker_animal_face_create(nullptr, 0, out); },
       [](void* h) { du_zadero_tracker_animal_face_destroy(h); return 0; },
       {[](void* h) { return du_zadero_tracker_animal_face_reset(h); },
        [](void* h) { return du_zadero_tracker_animal_face_setparam(h, 1, 2.0f); },
        [](void* h) { return du_zadero_tracker_animal_face_remove_model_by_config(h, 1); }}},
      {"face_attribute", nullptr,
       [](void* h) { du_zadero_face_attribute_destroy(h); return 0; },
       {[](void* h) {
         unsigned char pixels[16 * 16 * 4] = {};
         du_zadero_attributes_t* attributes = nullptr;
         return du_zadero_face_attribute_detect(h, pixels, GX_PIX_FMT_RGBA8888, 16, 16, 64,
                                                nullptr, 0, &attributes);
       }}},
      {"object_tracker",
       [](void** out) { return du_zadero_object_tracker_create(out); },
       [](void* h) { du_zadero_object_tracker_destroy(h); return 0; },
       {[](void* h) { return du_zadero_object_tracker_reset(h); },
        [](void* h) { return du_zadero_object_tracker_set_track_interval(h, 2); }}},
      {"color_convert",
       [](void** out) { return du_zadero_color_convert_create(out); },
       [](void* h) { return du_zadero_color_convert_destroy(h); },
       {[](void* h) { return du_zadero_color_convert_set_size(h, 16, 16); },
        [](void* h) {
          unsigned char nv21[16 * 16 * 3 / 2] = {};
          return du_zadero_nv21_buffer_to_rgba_tex(h, 16, 16, 0, 0, nv21, 1);
        }}},
      {"gl_filter",
       [](void** out) { return du_zadero_gl_filter_create(out); },
       [](void* h) { du_zadero_gl_filter_destroy(h); return 0; },
       {[](void* h) { return du_zadero_gl_filter_set_param(h, 0, 0.5f); },
        [](void* h) { return du_zadero_gl_filter_get_param(h, 0, &g_value); },
        [](void* h) { return du_zadero_gl_filter_reset_output_buffer_cache(h); }}},
  };
}

class HandleRegistryTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(outside_make_context_current(), 0); }
};

TEST_F(HandleRegistryTest, DestroyedForeignAndUnknownHandlesAreRefusedByEveryExport) {
  const std::vector<Family> families = Families();
  // A handle of another family: a live human-action handle.
  void* foreign = nullptr;
  ASSERT_EQ(du_zadero_human_action_create(nullptr, 0, &foreign), 0);
  long long never_made[8] = {};
  for (const Family& family : families) {
    SCOPED_TRACE(family.name);
    // Null handles are each family's own argument rule (some entries answer
    // -1 for them); here the pointers that once were, or never were, live.
    std::vector<void*> bad = {never_made};
    if (std::string(family.name) != "human_action") bad.push_back(foreign);
    void* destroyed = nullptr;
    if (family.make != nullptr) {
      ASSERT_EQ(family.make(&destroyed), 0);
      ASSERT_NE(destroyed, nullptr);
      // A live handle passes the check (whatever the call then answers).
      for (size_t i = 0; i < family.calls.size(); ++i) {
        EXPECT_NE(family.calls[i](destroyed), -2) << "call " << i << " on a live handle";
      }
      EXPECT_EQ(family.drop(destroyed), 0);
      bad.push_back(destroyed);
    }
    for (void* handle : bad) {
      for (size_t i = 0; i < family.calls.size(); ++i) {
        EXPECT_EQ(family.calls[i](handle), -2) << "call " << i << " on " << handle;
      }
      // A second destroy (or one of a pointer never made) frees nothing.
      const int dropped = family.drop(handle);
      EXPECT_TRUE(dropped == 0 || dropped == -2) << dropped;
    }
  }
  du_zadero_human_action_destroy(foreign);
}

TEST_F(HandleRegistryTest, HandlesOfOneFamilyStayApart) {
  // Sticker and makeup handles are the same kind of engine inside, but one
  // is not accepted for the other.
  void* sticker = nullptr;
  void* makeup = nullptr;
  ASSERT_EQ(du_zadero_sticker_create(&sticker), 0);
  ASSERT_EQ(du_zadero_makeup_create(&makeup), 0);
  unsigned long long bits = 0;
  EXPECT_EQ(du_zadero_makeup_get_trigger_action(sticker, &bits), -2);
  EXPECT_EQ(du_zadero_sticker_get_trigger_action(makeup, &bits), -2);
  EXPECT_EQ(du_zadero_sticker_get_trigger_action(sticker, &bits), 0);
  du_zadero_makeup_destroy(sticker);  // not a makeup handle: nothing freed
  EXPECT_EQ(du_zadero_sticker_get_trigger_action(sticker, &bits), 0);
  du_zadero_sticker_destroy(sticker);
  du_zadero_makeup_destroy(makeup);
}

}  // namespace
