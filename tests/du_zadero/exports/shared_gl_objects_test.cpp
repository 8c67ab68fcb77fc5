// Handles of different families share one GL context. One handle's life
// (made, used, destroyed) must leave nothing behind that trips the next
// handle of any family: no GL error in any later call, no error logged, and
// the later handle draws what it draws in a context no other handle used.
#include <gtest/gtest.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>

#include <functional>
#include <string>
#include <vector>

#include "du_zadero_beautify.h"
#include "du_zadero_color_convert.h"
#include "du_zadero_effect.h"
#include "du_zadero_gl_filter.h"
#include "du_zadero_makeup.h"
#include "du_zadero_sticker.h"
#include "log_capture.h"
#include "outside_context.h"

namespace shared_gl_objects {

constexpr int kW = 48, kH = 40;
// The start of every error line the library logs.
const std::string kErrorPrefix =
    dz_test::ErrorLine("").substr(0, dz_test::ErrorLine("").size() - 1);

std::vector<unsigned char> Picture() {
  std::vector<unsigned char> rgba(static_cast<size_t>(kW) * kH * 4);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      unsigned char* p = &rgba[(static_cast<size_t>(y) * kW + x) * 4];
      p[0] = static_cast<unsigned char>(60 + 3 * x);
      p[1] = static_cast<unsigned char>(50 + 4 * y);
      p[2] = static_cast<unsigned char>((x * 7 + y * 5) & 0xff);
      p[3] = 255;
    }
  return rgba;
}

// A fresh context of its own on the same display, current on this thread.
bool MakeFreshContextCurrent() {
  EGLDisplay display = eglGetCurrentDisplay();
  EGLContext current = eglGetCurrentContext();
  if (display == EGL_NO_DISPLAY || current == EGL_NO_CONTEXT) return false;
  EGLint config_id = 0;
  eglQueryContext(display, current, EGL_CONFIG_ID, &config_id);
  const EGLint wanted[] = {EGL_CONFIG_ID, config_id, EGL_NONE};
  EGLConfig config;
  EGLint count = 0;
  if (!eglChooseConfig(display, wanted, &config, 1, &count) || count < 1) return false;
  const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 3, EGL_NONE};
  EGLContext fresh = eglCreateContext(display, config, EGL_NO_CONTEXT, attributes);
  if (fresh == EGL_NO_CONTEXT) return false;
  return eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, fresh) == EGL_TRUE;
}

// Runs one library call; it must succeed, leave no GL error and log no
// error line.
#define CLEAN_CALL(call)                                                                 \
  do {                                                                                   \
    int result_ = -1;                                                                    \
    const std::string log_ = dz_test::CapturedLog([&] { result_ = (call); });            \
    EXPECT_EQ(result_, 0) << #call;                                                      \
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "after " #call;         \
    EXPECT_EQ(log_.find(kErrorPrefix), std::string::npos) << "after " #call ": " << log_; \
  } while (0)

int Void(const std::function<void()>& call) {
  call();
  return 0;
}

// One handle family: make a handle, draw the picture through it `frames`
// times into fresh textures (the last frame's pixels are returned), destroy.
struct Family {
  const char* name;
  std::function<std::vector<unsigned char>(int frames)> run;
};

std::vector<unsigned char> Read(unsigned int texture) {
  std::vector<unsigned char> out(static_cast<size_t>(kW) * kH * 4, 0);
  EXPECT_EQ(outside_read_texture(texture, kW, kH, out.data()), 0);
  return out;
}

// Draws the picture `frames` times, each time from a new source texture into
// a new target texture; the last target's pixels.
std::vector<unsigned char> DrawFrames(int frames,
                                      const std::function<int(unsigned, unsigned)>& draw) {
  const std::vector<unsigned char> picture = Picture();
  std::vector<unsigned char> out;
  for (int k = 0; k < frames; ++k) {
    const unsigned int source = outside_texture(kW, kH, picture.data());
    const unsigned int target = outside_texture(kW, kH, nullptr);
    CLEAN_CALL(draw(source, target));
    out = Read(target);
    glDeleteTextures(1, &source);
    glDeleteTextures(1, &target);
  }
  return out;
}

std::vector<unsigned char> RunBeautify(int frames) {
  du_zadero_beautify_handle_t handle = nullptr;
  CLEAN_CALL(du_zadero_beautify_create(&handle));
  CLEAN_CALL(du_zadero_beautify_setparam(handle, GX_BEAUTIFY_SMOOTH_STRENGTH, 0.8f));
  CLEAN_CALL(du_zadero_beautify_setparam(handle, GX_BEAUTIFY_WHITEN_STRENGTH, 0.6f));
  CLEAN_CALL(du_zadero_beautify_setparam(handle, GX_BEAUTIFY_CONTRAST_STRENGTH, 0.4f));
  CLEAN_CALL(du_zadero_beautify_setparam(handle, GX_BEAUTIFY_SATURATION_STRENGTH, 0.4f));
  CLEAN_CALL(du_zadero_beautify_setparam(handle, GX_BEAUTIFY_SHARPEN_STRENGTH, 0.5f));
  du_zadero_human_action_t none{};
  const std::vector<unsigned char> out = DrawFrames(
      frames, [&](unsigned source, unsigned target) {
        return du_zadero_beautify_process_texture(handle, source, kW, kH, 0, &none, target,
                                                  nullptr);
      });
  CLEAN_CALL(du_zadero_beautify_destroy(handle));
  return out;
}

std::vector<unsigned char> RunMakeup(int frames) {
  du_zadero_makeup_handle_t handle = nullptr;
  CLEAN_CALL(du_zadero_makeup_create(&handle));
  du_zadero_human_action_t none{};
  const std::vector<unsigned char> out = DrawFrames(
      frames, [&](unsigned source, unsigned target) {
        return du_zadero_makeup_process_texture(handle, source, kW, kH, 0, &none, target);
      });
  CLEAN_CALL(Void([&] { du_zadero_makeup_destroy(handle); }));
  return out;
}

std::vector<unsigned char> RunSticker(int frames) {
  du_zadero_sticker_handle_t handle = nullptr;
  CLEAN_CALL(du_zadero_sticker_create(&handle));
  du_zadero_human_action_t none{};
  const std::vector<unsigned char> out = DrawFrames(
      frames, [&](unsigned source, unsigned target) {
        return du_zadero_sticker_process_texture(handle, source, kW, kH, 0, 0, false, &none,
                                                 nullptr, target);
      });
  CLEAN_CALL(Void([&] { du_zadero_sticker_destroy(handle); }));
  return out;
}

std::vector<unsigned char> RunFilter(int frames) {
  du_zadero_gl_filter_handle_t handle = nullptr;
  CLEAN_CALL(du_zadero_gl_filter_create(&handle));
  const std::vector<unsigned char> out = DrawFrames(
      frames, [&](unsigned source, unsigned target) {
        return du_zadero_gl_filter_process_texture(handle, source, kW, kH, target);
      });
  CLEAN_CALL(Void([&] { du_zadero_gl_filter_destroy(handle); }));
  return out;
}

std::vector<unsigned char> RunEffect(int frames) {
  du_zadero_effect_handle_t handle = nullptr;
  CLEAN_CALL(du_zadero_effect_create_handle(0, &handle));
  CLEAN_CALL(du_zadero_effect_set_beauty_strength(handle, EFFECT_BEAUTY_BASE_WHITTEN, 0.7f));
  CLEAN_CALL(du_zadero_effect_set_beauty_strength(handle, EFFECT_BEAUTY_BASE_FACE_SMOOTH, 0.7f));
  const std::vector<unsigned char> out = DrawFrames(frames, [&](unsigned source, unsigned target) {
    gx_effect_texture_t in{source, kW, kH, 0};
    gx_effect_texture_t to{target, kW, kH, 0};
    gx_effect_render_in_param_t input{};
    input.p_tex = &in;
    gx_effect_render_out_param_t output{};
    output.p_tex = &to;
    return du_zadero_effect_render(handle, &input, &output);
  });
  CLEAN_CALL(du_zadero_effect_destroy_handle(handle));
  return out;
}

std::vector<unsigned char> RunColorConvert(int frames) {
  // An NV21 frame of the picture's size: a luma ramp and flat chroma.
  std::vector<unsigned char> nv21(static_cast<size_t>(kW) * kH * 3 / 2, 128);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      nv21[static_cast<size_t>(y) * kW + x] = static_cast<unsigned char>(16 + 4 * x + y);
  du_zadero_handle_t handle = nullptr;
  CLEAN_CALL(du_zadero_color_convert_create(&handle));
  CLEAN_CALL(du_zadero_color_convert_set_size(handle, kW, kH));
  std::vector<unsigned char> out;
  for (int k = 0; k < frames; ++k) {
    const unsigned int target = outside_texture(kW, kH, nullptr);
    CLEAN_CALL(du_zadero_nv21_buffer_to_rgba_tex(handle, kW, kH, 0, 0, nv21.data(),
                                                 static_cast<int>(target)));
    out = Read(target);
    glDeleteTextures(1, &target);
  }
  CLEAN_CALL(du_zadero_color_convert_destroy(handle));
  return out;
}

const std::vector<Family>& Families() {
  static const std::vector<Family> families = {
      {"beautify", RunBeautify}, {"makeup", RunMakeup},         {"sticker", RunSticker},
      {"filter", RunFilter},     {"effect", RunEffect},         {"colour convert", RunColorConvert},
  };
  return families;
}

TEST(SharedGLObjectsTest, AHandleDestroyedEarlierLeavesNothingForTheNextFamilyToTripOn) {
  ASSERT_EQ(outside_make_context_current(), 0);
  // Each family's two frames in a context of its own, no other handle ever
  // made there: what the family draws when nothing came before it.
  std::vector<std::vector<unsigned char>> alone;
  for (const Family& family : Families()) {
    SCOPED_TRACE(family.name);
    ASSERT_TRUE(MakeFreshContextCurrent());
    alone.push_back(family.run(2));
    ASSERT_FALSE(alone.back().empty());
  }
  ASSERT_TRUE(MakeFreshContextCurrent());
  for (const Family& first : Families()) {
    for (size_t k = 0; k < Families().size(); ++k) {
      const Family& second = Families()[k];
      SCOPED_TRACE(std::string(first.name) + " then " + second.name);
      first.run(1);
      // Two frames: the second frame meets whatever the first one cached.
      const std::vector<unsigned char> after = second.run(2);
      EXPECT_EQ(after, alone[k]);
    }
  }
}

// The names below kHighestName that are objects of each kind in the
// current context; far above what a handle's few frames take.
constexpr GLuint kHighestName = 4096;
std::vector<std::vector<GLuint>> LiveObjects() {
  using IsObject = GLboolean (*)(GLuint);
  const IsObject kinds[] = {glIsShader,      glIsProgram,     glIsTexture,
                            glIsBuffer,      glIsFramebuffer, glIsRenderbuffer};
  std::vector<std::vector<GLuint>> live;
  for (const IsObject is : kinds) {
    live.emplace_back();
    for (GLuint name = 1; name < kHighestName; ++name)
      if (is(name) == GL_TRUE) live.back().push_back(name);
  }
  return live;
}

// A camera screen makes and destroys handles for as long as its context
// lives: a handle destroyed in its own context deletes everything it made
// there, the objects that tell its context apart included.
TEST(SharedGLObjectsTest, AHandleDestroyedInItsContextLeavesNoObjectThere) {
  ASSERT_EQ(outside_make_context_current(), 0);
  const std::vector<std::vector<GLuint>> none(6);
  for (const Family& family : Families()) {
    SCOPED_TRACE(family.name);
    ASSERT_TRUE(MakeFreshContextCurrent());
    ASSERT_EQ(LiveObjects(), none);
    family.run(2);
    EXPECT_EQ(LiveObjects(), none) << "kinds: shader, program, texture, buffer, framebuffer, "
                                      "renderbuffer";
  }
}

}  // namespace shared_gl_objects
