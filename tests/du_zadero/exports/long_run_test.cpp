// A handle an application keeps for hours sees faces come and go: each face
// the tracker finds anew gets an id it never hands out again. Whatever the
// renderers keep per face id must go with the face, or a long run piles it
// up while the handle lives (the leak check at exit never sees it: the
// handle's destroy frees it). The faces are the detection of the converted
// face package on the photograph.
#include <GLES3/gl3.h>
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "du_zadero_effect.h"
#include "du_zadero_human_action.h"
#include "du_zadero_makeup.h"
#include "du_zadero_sticker.h"
#include "outside_context.h"
#include "outside_kit.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include "dz/stb_image_unit.h"

// The sanitizers' allocators keep their own count (glibc's arena is then
// idle); without a sanitizer runtime the symbol is null. Both counts hold
// every allocation of the process, the GL driver's too. glibc's also holds
// chunk headers and the freed chunks its per-thread caches keep, so it
// wanders by a kilobyte or two from frame to frame; the sanitizers' counts
// only what callers asked for and still hold.
extern "C" size_t __sanitizer_get_current_allocated_bytes() __attribute__((weak));

namespace long_run {

long long HeapInUse() {
  if (&__sanitizer_get_current_allocated_bytes != nullptr)
    return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
  const struct mallinfo2 m = mallinfo2();
  return static_cast<long long>(m.uordblks + m.hblkhd);
}

// The photograph's face in a small frame (what is kept per face does not
// depend on the frame's size).
constexpr int kSide = 32;

struct Faces {
  du_zadero_handle_t tracker = nullptr;
  du_zadero_human_action_t result{};
  ~Faces() { du_zadero_human_action_destroy(tracker); }
};

TEST(LongRun, FacesComingAndGoingLeaveNoStateBehind) {
#ifndef DZ_REAL_MODELS_DIR
  GTEST_SKIP() << "built without the converted networks";
#else
  int w = 0, h = 0, channels = 0;
  unsigned char* photo = stbi_load(DZ_TEST_DATA_DIR "/astronaut.png", &w, &h, &channels, 4);
  ASSERT_NE(photo, nullptr);
  Faces faces;
  // Image mode (bit 18): one call detects the face.
  ASSERT_EQ(du_zadero_human_action_create(DZ_REAL_MODELS_DIR "/face_video.model",
                                          (1u << 16) | (1u << 18), &faces.tracker),
            0);
  const int rc = du_zadero_human_action_detect(faces.tracker, photo, GX_PIX_FMT_RGBA8888, w, h,
                                               w * 4, GX_CLOCKWISE_ROTATE_0,
                                               DU_ZADERO_FACE_DETECT, &faces.result);
  stbi_image_free(photo);
  ASSERT_EQ(rc, 0);
  ASSERT_EQ(faces.result.face_count, 1);
  du_zadero_face_t face = faces.result.p_face[0];
  du_zadero_human_action_t result = faces.result;
  result.p_face = &face;
  du_zadero_human_action_resize(static_cast<float>(kSide) / static_cast<float>(w), &result);

  ASSERT_EQ(outside_make_context_current(), 0);
  const unsigned in = outside_texture(kSide, kSide, nullptr);
  const unsigned out = outside_texture(kSide, kSide, nullptr);
  const std::string& package = dz_exports::ScreenAndSoundPackage();
  const int length = static_cast<int>(package.size());

  struct Family {
    const char* name;
    std::function<void*()> create;
    std::function<int(void*)> frame;
    std::function<void(void*)> destroy;
  };
  const Family families[] = {
      {"effect",
       [&] {
         void* e = nullptr;
         const gx_effect_buffer_t buffer{package.data(), length};
         int id = 0;
         EXPECT_EQ(du_zadero_effect_create_handle(0, &e), 0);
         EXPECT_EQ(du_zadero_effect_add_package_from_buffer(e, &buffer, &id), 0);
         return e;
       },
       [&](void* e) {
         gx_effect_texture_t source{in, kSide, kSide, 0}, target{out, kSide, kSide, 0};
         gx_effect_render_in_param_t input{};
         input.p_tex = &source;
         input.p_human = &result;
         gx_effect_render_out_param_t output{};
         output.p_tex = &target;
         return du_zadero_effect_render(e, &input, &output);
       },
       [](void* e) { du_zadero_effect_destroy_handle(e); }},
      {"sticker",
       [&] {
         void* s = nullptr;
         int id = 0;
         EXPECT_EQ(du_zadero_sticker_create(&s), 0);
         EXPECT_EQ(du_zadero_sticker_add_package_from_buffer(s, package.data(), length, &id), 0);
         return s;
       },
       [&](void* s) {
         du_zadero_input_params custom{};
         return du_zadero_sticker_process_texture(s, in, kSide, kSide, 0, 0, false, &result,
                                                  &custom, out);
       },
       [](void* s) { du_zadero_sticker_destroy(s); }},
      {"makeup",
       [&] {
         void* m = nullptr;
         int id = 0;
         EXPECT_EQ(du_zadero_makeup_create(&m), 0);
         EXPECT_EQ(du_zadero_makeup_add_makeup_for_type_from_buffer(m, 1, package.data(), length,
                                                                    &id),
                   0);
         return m;
       },
       [&](void* m) {
         return du_zadero_makeup_process_texture(m, in, kSide, kSide, 0, &result, out);
       },
       [](void* m) { du_zadero_makeup_destroy(m); }},
  };
  // A new face every frame, as when people pass one after another. Past
  // the first frames (caches filled, a lost face's short grace over) the
  // heap in use holds still; a state kept per id grows by kilobytes a frame.
  constexpr int kSettle = 32, kMore = 8;
  constexpr long long kSlack = 16 * 1024;
  for (const Family& family : families) {
    SCOPED_TRACE(family.name);
    void* handle = family.create();
    ASSERT_NE(handle, nullptr);
    long long settled = 0;
    for (int frame = 0; frame < kSettle + kMore; ++frame) {
      if (frame == kSettle) settled = HeapInUse();
      face.face106.ID = 1000 + frame;
      ASSERT_EQ(family.frame(handle), 0) << "frame " << frame;
      // The GL driver runs a flushed frame later, on threads of its own, and
      // holds heap for every frame still queued (and pools that much after).
      // An application's present waits for the display; without a surface
      // nothing waits, and the queue (hundreds of kilobytes in a fast build,
      // none under a sanitizer's pace) follows how far the frames run ahead
      // of the driver: waiting for each frame leaves what the handle keeps.
      glFinish();
    }
    EXPECT_LT(HeapInUse() - settled, kSlack) << "after " << kMore << " more faces";
    family.destroy(handle);
  }
  const GLuint textures[] = {in, out};
  glDeleteTextures(2, textures);
#endif
}

}  // namespace long_run
