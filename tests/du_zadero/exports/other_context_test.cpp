// A GL handle destroyed while its own context is not the current one: none
// current, another context current, its own context already gone, or a
// context of its share group current. Object names are per context (per
// share group), so the context current at the destroy may hold objects with
// the very names the handle's objects had: the destroy must leave every one
// of them, and the caller's binding, as they were. Drawing there is refused.
#include <gtest/gtest.h>

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "du_zadero_beautify.h"
#include "du_zadero_color_convert.h"
#include "du_zadero_effect.h"
#include "du_zadero_gl_filter.h"
#include "du_zadero_human_action.h"
#include "du_zadero_makeup.h"
#include "du_zadero_sticker.h"
#include "outside_context.h"
#include "outside_kit.h"

namespace other_context {

constexpr int kW = 32, kH = 24;
// Enough objects of each kind to take every name a handle's one frame made.
constexpr int kObjects = 48;

// A context on the current display, sharing objects with share when given.
EGLContext NewContext(EGLContext share) {
  EGLDisplay display = eglGetCurrentDisplay();
  EGLint config_id = 0;
  eglQueryContext(display, eglGetCurrentContext(), EGL_CONFIG_ID, &config_id);
  const EGLint wanted[] = {EGL_CONFIG_ID, config_id, EGL_NONE};
  EGLConfig config;
  EGLint count = 0;
  if (!eglChooseConfig(display, wanted, &config, 1, &count) || count < 1) return EGL_NO_CONTEXT;
  const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, 3, EGL_NONE};
  return eglCreateContext(display, config, share, attributes);
}

bool MakeCurrent(EGLDisplay display, EGLContext context) {
  return eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) == EGL_TRUE;
}

// A new unshared context that took the pointer of gone, a context destroyed
// just before: the driver hands a freed context's pointer to a later one, as
// when a camera screen makes its context again on coming back to the
// foreground. EGL_NO_CONTEXT when none of a few dozen new ones took it.
// Made with a context of the display current, whose config it takes.
EGLContext ContextTakingPointerOf(EGLContext gone) {
  for (int attempt = 0; attempt < 40; ++attempt) {
    // AddressSanitizer holds freed blocks back until some hundred megabytes
    // were freed after them: pass that much through it first, so that the
    // gone context's block is free to be handed out again.
    for (int block = 0; block < 300; ++block) {
      std::unique_ptr<char[]> megabyte(new char[1 << 20]);
      megabyte[0] = 1;
    }
    const EGLContext context = NewContext(EGL_NO_CONTEXT);
    if (context == gone || context == EGL_NO_CONTEXT) return context;
    eglDestroyContext(eglGetCurrentDisplay(), context);
  }
  return EGL_NO_CONTEXT;
}

// One effect frame between two textures, and into buffer when one is given.
int EffectRender(void* h, unsigned source, unsigned target, unsigned char* buffer) {
  gx_effect_texture_t in{source, kW, kH, 0}, out{target, kW, kH, 0};
  gx_image_t image{};
  image.data = buffer;
  image.pixel_format = GX_PIX_FMT_RGBA8888;
  image.width = kW;
  image.height = kH;
  image.stride = kW * 4;
  gx_effect_render_in_param_t input{};
  input.p_tex = &in;
  gx_effect_render_out_param_t output{};
  output.p_tex = &out;
  output.p_image = buffer != nullptr ? &image : nullptr;
  return du_zadero_effect_render(h, &input, &output);
}

// A human-action handle whose segment post-processing drew into target: a
// thresholded mask takes the post-processor's every kind of object
// (programs, textures, its framebuffer and quad buffer).
void* SegmentPostProcessed(unsigned, unsigned target) {
  du_zadero_handle_t h = nullptr;
  EXPECT_EQ(du_zadero_human_action_create(nullptr, 0, &h), 0);
  std::vector<unsigned char> mask(kW * kH, 100);
  gx_image_t image{mask.data(), GX_PIX_FMT_GRAY8, kW, kH, kW, 0.0};
  gx_segment_entry_t entry{};
  entry.p_segment = &image;
  entry.min_thres = 0.2f;
  entry.max_thres = 0.6f;
  entry.scale = {1.0f, 1.0f};
  const du_zadero_texture_t out{target, kW, kH, GX_PIX_FMT_RGBA8888};
  EXPECT_EQ(du_zadero_human_action_post_process_segment(h, &entry, DU_ZADERO_SEG_HAIR, &out), 0);
  return h;
}

// One frame through a new handle of the family in the current context (its
// GL objects made, the context recorded), and the handle's destroy.
struct Family {
  const char* name;
  std::function<void*(unsigned source, unsigned target)> make_and_draw;
  std::function<void(void*)> destroy;
};

const std::vector<Family>& Families() {
  static const du_zadero_human_action_t none{};
  static const std::vector<Family> families = {
      {"effect",
       [](unsigned source, unsigned target) -> void* {
         du_zadero_effect_handle_t h = nullptr;
         EXPECT_EQ(du_zadero_effect_create_handle(0, &h), 0);
         EXPECT_EQ(du_zadero_effect_set_beauty_strength(h, EFFECT_BEAUTY_BASE_FACE_SMOOTH, 0.7f),
                   0);
         EXPECT_EQ(EffectRender(h, source, target, nullptr), 0);
         return h;
       },
       [](void* h) { EXPECT_EQ(du_zadero_effect_destroy_handle(h), 0); }},
      {"beautify",
       [](unsigned source, unsigned target) -> void* {
         du_zadero_beautify_handle_t h = nullptr;
         EXPECT_EQ(du_zadero_beautify_create(&h), 0);
         EXPECT_EQ(du_zadero_beautify_setparam(h, GX_BEAUTIFY_SMOOTH_STRENGTH, 0.8f), 0);
         EXPECT_EQ(du_zadero_beautify_setparam(h, GX_BEAUTIFY_SHARPEN_STRENGTH, 0.5f), 0);
         EXPECT_EQ(
             du_zadero_beautify_process_texture(h, source, kW, kH, 0, &none, target, nullptr), 0);
         return h;
       },
       [](void* h) {
         EXPECT_EQ(du_zadero_beautify_destroy(static_cast<du_zadero_beautify_handle_t>(h)), 0);
       }},
      {"sticker",
       [](unsigned source, unsigned target) -> void* {
         du_zadero_sticker_handle_t h = nullptr;
         EXPECT_EQ(du_zadero_sticker_create(&h), 0);
         EXPECT_EQ(du_zadero_sticker_process_texture(h, source, kW, kH, 0, 0, false, &none,
                                                     nullptr, target),
                   0);
         return h;
       },
       [](void* h) { du_zadero_sticker_destroy(h); }},
      {"makeup",
       [](unsigned source, unsigned target) -> void* {
         du_zadero_makeup_handle_t h = nullptr;
         EXPECT_EQ(du_zadero_makeup_create(&h), 0);
         EXPECT_EQ(du_zadero_makeup_process_texture(h, source, kW, kH, 0, &none, target), 0);
         return h;
       },
       [](void* h) { du_zadero_makeup_destroy(h); }},
      {"colour filter",
       [](unsigned source, unsigned target) -> void* {
         du_zadero_gl_filter_handle_t h = nullptr;
         EXPECT_EQ(du_zadero_gl_filter_create(&h), 0);
         std::vector<unsigned char> pixels(kW * kH * 4);
         EXPECT_EQ(du_zadero_gl_filter_process_texture_and_output_buffer(
                       h, source, kW, kH, target, pixels.data(), GX_PIX_FMT_RGBA8888),
                   0);
         return h;
       },
       [](void* h) { du_zadero_gl_filter_destroy(h); }},
      {"colour conversion",
       [](unsigned source, unsigned target) -> void* {
         du_zadero_handle_t h = nullptr;
         EXPECT_EQ(du_zadero_color_convert_create(&h), 0);
         std::vector<unsigned char> nv21(kW * kH * 3 / 2, 128);
         EXPECT_EQ(du_zadero_rgba_tex_to_nv21_buffer(h, static_cast<int>(source), kW, kH,
                                                     nv21.data()),
                   0);
         EXPECT_EQ(du_zadero_nv21_buffer_to_rgba_tex(h, kW, kH, 0, 0, nv21.data(),
                                                     static_cast<int>(target)),
                   0);
         return h;
       },
       [](void* h) { EXPECT_EQ(du_zadero_color_convert_destroy(h), 0); }},
      {"human action segment", SegmentPostProcessed,
       [](void* h) { du_zadero_human_action_destroy(h); }},
      {"human action segment release", SegmentPostProcessed,
       [](void* h) {
         EXPECT_EQ(du_zadero_human_action_release_gl_resource(h), 0);
         du_zadero_human_action_destroy(h);
       }},
  };
  return families;
}

// Objects of every kind a handle keeps, made in the current context; each
// texture filled with its own index.
struct CallerObjects {
  std::vector<GLuint> textures, buffers, framebuffers, renderbuffers, programs;

  void make() {
    for (int i = 0; i < kObjects; ++i) {
      const std::vector<unsigned char> fill(kW * kH * 4, static_cast<unsigned char>(i));
      textures.push_back(outside_texture(kW, kH, fill.data()));
      programs.push_back(glCreateProgram());
    }
    buffers.resize(kObjects);
    glGenBuffers(kObjects, buffers.data());
    for (GLuint b : buffers) {
      glBindBuffer(GL_ARRAY_BUFFER, b);
      glBufferData(GL_ARRAY_BUFFER, 16, nullptr, GL_STATIC_DRAW);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    framebuffers.resize(kObjects);
    glGenFramebuffers(kObjects, framebuffers.data());
    for (GLuint f : framebuffers) glBindFramebuffer(GL_FRAMEBUFFER, f);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    renderbuffers.resize(kObjects);
    glGenRenderbuffers(kObjects, renderbuffers.data());
    for (GLuint r : renderbuffers) glBindRenderbuffer(GL_RENDERBUFFER, r);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
  }

  // Every object still there, every texture still holding its index.
  void expectIntact() const {
    for (int i = 0; i < kObjects; ++i) {
      SCOPED_TRACE("object " + std::to_string(i));
      EXPECT_TRUE(glIsBuffer(buffers[i]));
      EXPECT_TRUE(glIsFramebuffer(framebuffers[i]));
      EXPECT_TRUE(glIsRenderbuffer(renderbuffers[i]));
      EXPECT_TRUE(glIsProgram(programs[i]));
      ASSERT_TRUE(glIsTexture(textures[i]));
      std::vector<unsigned char> pixels(kW * kH * 4, 0);
      ASSERT_EQ(outside_read_texture(textures[i], kW, kH, pixels.data()), 0);
      EXPECT_EQ(pixels, std::vector<unsigned char>(pixels.size(), static_cast<unsigned char>(i)));
    }
  }

  void release() const {
    glDeleteTextures(kObjects, textures.data());
    glDeleteBuffers(kObjects, buffers.data());
    glDeleteFramebuffers(kObjects, framebuffers.data());
    glDeleteRenderbuffers(kObjects, renderbuffers.data());
    for (GLuint p : programs) glDeleteProgram(p);
  }
};

enum class AtDestroy {
  kNoContext,
  kOtherContext,
  kOwnContextGone,
  kSharingContext,
  kOwnContextMadeAgain
};

struct Case {
  const char* name;
  AtDestroy at;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

const Case kCases[] = {
    {"no_context", AtDestroy::kNoContext},
    {"other_context", AtDestroy::kOtherContext},
    {"own_context_gone", AtDestroy::kOwnContextGone},
    {"sharing_context", AtDestroy::kSharingContext},
    {"own_context_made_again", AtDestroy::kOwnContextMadeAgain},
};

class OtherContextTest : public ::testing::TestWithParam<std::tuple<size_t, Case>> {};

TEST_P(OtherContextTest, DestroyLeavesTheCurrentContextsObjectsAndBinding) {
  const Family& family = Families()[std::get<0>(GetParam())];
  const AtDestroy at = std::get<1>(GetParam()).at;
  ASSERT_EQ(outside_make_context_current(), 0);
  const EGLDisplay display = eglGetCurrentDisplay();
  const EGLContext test_context = eglGetCurrentContext();
  EGLContext own = NewContext(EGL_NO_CONTEXT);
  ASSERT_NE(own, EGL_NO_CONTEXT);
  ASSERT_TRUE(MakeCurrent(display, own));
  const unsigned source = outside_texture(kW, kH, nullptr);
  const unsigned target = outside_texture(kW, kH, nullptr);
  void* handle = family.make_and_draw(source, target);
  ASSERT_NE(handle, nullptr);

  EGLContext current = EGL_NO_CONTEXT;
  if (at != AtDestroy::kNoContext && at != AtDestroy::kOwnContextMadeAgain) {
    current = NewContext(at == AtDestroy::kSharingContext ? own : EGL_NO_CONTEXT);
    ASSERT_NE(current, EGL_NO_CONTEXT);
  }
  if (at == AtDestroy::kOwnContextGone || at == AtDestroy::kOwnContextMadeAgain) {
    ASSERT_TRUE(MakeCurrent(display, EGL_NO_CONTEXT));
    ASSERT_TRUE(eglDestroyContext(display, own));
    if (at == AtDestroy::kOwnContextMadeAgain) {
      ASSERT_TRUE(MakeCurrent(display, test_context));
      current = ContextTakingPointerOf(own);
      if (current == EGL_NO_CONTEXT) {
        family.destroy(handle);
        GTEST_SKIP() << "no new context took the old one's pointer";
      }
    }
    own = EGL_NO_CONTEXT;
  }
  ASSERT_TRUE(MakeCurrent(display, current));
  CallerObjects objects;
  if (current != EGL_NO_CONTEXT) objects.make();

  family.destroy(handle);

  EXPECT_EQ(eglGetCurrentContext(), current);
  if (current != EGL_NO_CONTEXT) {
    objects.expectIntact();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    objects.release();
  }
  ASSERT_TRUE(MakeCurrent(display, test_context));
  if (current != EGL_NO_CONTEXT) eglDestroyContext(display, current);
  if (own != EGL_NO_CONTEXT) eglDestroyContext(display, own);
}

INSTANTIATE_TEST_SUITE_P(
    FamiliesAndContexts, OtherContextTest,
    ::testing::Combine(::testing::Range(static_cast<size_t>(0), Families().size()),
                       ::testing::ValuesIn(kCases)),
    [](const ::testing::TestParamInfo<std::tuple<size_t, Case>>& info) {
      std::string name = Families()[std::get<0>(info.param)].name;
      for (char& c : name)
        if (c == ' ') c = '_';
      return name + "_" + std::get<1>(info.param).name;
    });

// The drawing entries that answer -100 outside the handle's context, by
// family (the colour filter checks nothing): each with a source and a target
// texture of the current context and an RGBA buffer of the frame.
struct Draw {
  const char* family;
  const char* name;
  std::function<int(void* handle, unsigned source, unsigned target, unsigned char* buffer)> call;
};

const std::vector<Draw>& Draws() {
  static const du_zadero_human_action_t none{};
  static const std::vector<unsigned char> frame(kW * kH * 4, 90);
  static const std::vector<Draw> draws = {
      {"effect", "render", EffectRender},
      {"effect", "release_cached_resource",
       [](void* h, unsigned, unsigned, unsigned char*) {
         return du_zadero_effect_release_cached_resource(h);
       }},
      {"effect", "reset_output_buffer_cache",
       [](void* h, unsigned, unsigned, unsigned char*) {
         return du_zadero_effect_reset_output_buffer_cache(h);
       }},
      {"beautify", "process_texture",
       [](void* h, unsigned source, unsigned target, unsigned char*) {
         return du_zadero_beautify_process_texture(static_cast<du_zadero_beautify_handle_t>(h),
                                                   source, kW, kH, 0, &none, target, nullptr);
       }},
      {"beautify", "process_and_output_texture",
       [](void* h, unsigned source, unsigned target, unsigned char* buffer) {
         return du_zadero_beautify_process_and_output_texture(
             static_cast<du_zadero_beautify_handle_t>(h), source, kW, kH, 0, &none, target,
             buffer, GX_PIX_FMT_RGBA8888, nullptr);
       }},
      {"beautify", "process_buffer",
       [](void* h, unsigned, unsigned, unsigned char* buffer) {
         return du_zadero_beautify_process_buffer(static_cast<du_zadero_beautify_handle_t>(h),
                                                  frame.data(), GX_PIX_FMT_RGBA8888, kW, kH,
                                                  kW * 4, 0, &none, buffer, GX_PIX_FMT_RGBA8888,
                                                  nullptr);
       }},
      {"sticker", "process_texture",
       [](void* h, unsigned source, unsigned target, unsigned char*) {
         return du_zadero_sticker_process_texture(h, source, kW, kH, 0, 0, false, &none, nullptr,
                                                  target);
       }},
      {"sticker", "process_texture_both",
       [](void* h, unsigned source, unsigned target, unsigned char*) {
         return du_zadero_sticker_process_texture_both(h, source, kW, kH, 0, 0, false, &none,
                                                       nullptr, nullptr, 0, target);
       }},
      {"sticker", "process_and_output_texture",
       [](void* h, unsigned source, unsigned target, unsigned char* buffer) {
         return du_zadero_sticker_process_and_output_texture(
             h, source, kW, kH, 0, 0, false, &none, nullptr, target, buffer, GX_PIX_FMT_RGBA8888);
       }},
      {"sticker", "process_and_outout_texture_both",
       [](void* h, unsigned source, unsigned target, unsigned char* buffer) {
         return du_zadero_sticker_process_and_outout_texture_both(
             h, source, kW, kH, 0, 0, false, &none, nullptr, nullptr, 0, target, buffer,
             GX_PIX_FMT_RGBA8888);
       }},
      {"sticker", "update_internal_mask",
       [](void* h, unsigned, unsigned, unsigned char*) {
         return du_zadero_sticker_update_internal_mask(h, &none, &none, kW, kH, 0);
       }},
      {"sticker", "release_gl_resource",
       [](void* h, unsigned, unsigned, unsigned char*) {
         return du_zadero_sticker_release_gl_resource(h);
       }},
      {"makeup", "process_texture",
       [](void* h, unsigned source, unsigned target, unsigned char*) {
         return du_zadero_makeup_process_texture(h, source, kW, kH, 0, &none, target);
       }},
      {"makeup", "process_and_output_texture",
       [](void* h, unsigned source, unsigned target, unsigned char* buffer) {
         return du_zadero_makeup_process_and_output_texture(h, source, kW, kH, 0, &none, target,
                                                            buffer, GX_PIX_FMT_RGBA8888);
       }},
      {"makeup", "update_internal_mask",
       [](void* h, unsigned, unsigned, unsigned char*) {
         return du_zadero_makeup_update_internal_mask(h, &none, &none, kW, kH, 0);
       }},
      {"colour conversion", "set_size",
       [](void* h, unsigned, unsigned, unsigned char*) {
         return du_zadero_color_convert_set_size(h, kW / 2, kH / 2);
       }},
      {"colour conversion", "nv21_buffer_to_rgba_tex",
       [](void* h, unsigned, unsigned target, unsigned char*) {
         return du_zadero_nv21_buffer_to_rgba_tex(h, kW, kH, 0, 0, frame.data(),
                                                  static_cast<int>(target));
       }},
      {"colour conversion", "nv12_buffer_to_rgba_tex",
       [](void* h, unsigned, unsigned target, unsigned char*) {
         return du_zadero_nv12_buffer_to_rgba_tex(h, kW, kH, 0, 0, frame.data(),
                                                  static_cast<int>(target));
       }},
      {"colour conversion", "rgba_tex_to_nv21_buffer",
       [](void* h, unsigned source, unsigned, unsigned char* buffer) {
         return du_zadero_rgba_tex_to_nv21_buffer(h, static_cast<int>(source), kW, kH, buffer);
       }},
      {"colour conversion", "rgba_tex_to_nv12_buffer",
       [](void* h, unsigned source, unsigned, unsigned char* buffer) {
         return du_zadero_rgba_tex_to_nv12_buffer(h, static_cast<int>(source), kW, kH, buffer);
       }},
      {"colour conversion", "rgba_tex_to_nv21_tex",
       [](void* h, unsigned source, unsigned, unsigned char* buffer) {
         return du_zadero_rgba_tex_to_nv21_tex(h, static_cast<int>(source), kW, kH, buffer);
       }},
  };
  return draws;
}

// The colour filter's drawing entries: it draws in whatever context is
// current, so only a thread with none current is refused.
const std::vector<Draw>& FilterDraws() {
  static const std::vector<unsigned char> frame(kW * kH * 4, 90);
  static const std::vector<Draw> draws = {
      {"colour filter", "process_texture",
       [](void* h, unsigned source, unsigned target, unsigned char*) {
         return du_zadero_gl_filter_process_texture(h, source, kW, kH, target);
       }},
      {"colour filter", "process_texture_and_output_buffer",
       [](void* h, unsigned source, unsigned target, unsigned char* buffer) {
         return du_zadero_gl_filter_process_texture_and_output_buffer(h, source, kW, kH, target,
                                                                      buffer, GX_PIX_FMT_RGBA8888);
       }},
      {"colour filter", "process_buffer",
       [](void* h, unsigned, unsigned, unsigned char* buffer) {
         return du_zadero_gl_filter_process_buffer(h, frame.data(), GX_PIX_FMT_RGBA8888, kW, kH,
                                                   kW * 4, buffer, GX_PIX_FMT_RGBA8888);
       }},
  };
  return draws;
}

// The families with an entry in one of the tables.
std::vector<size_t> FamiliesDrawingIn(const std::vector<const std::vector<Draw>*>& tables) {
  std::vector<size_t> indices;
  for (size_t k = 0; k < Families().size(); ++k)
    if (std::any_of(tables.begin(), tables.end(), [k](const std::vector<Draw>* table) {
          return std::any_of(table->begin(), table->end(), [k](const Draw& draw) {
            return std::string(draw.family) == Families()[k].name;
          });
        }))
      indices.push_back(k);
  return indices;
}

std::vector<size_t> CheckingFamilies() { return FamiliesDrawingIn({&Draws()}); }

// The bindings a drawing call could leave changed.
std::vector<GLint> Bindings() {
  std::vector<GLint> values;
  for (GLenum name : {GL_FRAMEBUFFER_BINDING, GL_CURRENT_PROGRAM, GL_TEXTURE_BINDING_2D,
                      GL_ARRAY_BUFFER_BINDING, GL_ACTIVE_TEXTURE, GL_VIEWPORT}) {
    GLint value[4] = {0, 0, 0, 0};
    glGetIntegerv(name, value);
    values.insert(values.end(), value, value + (name == GL_VIEWPORT ? 4 : 1));
  }
  return values;
}

// A handle of the family that drew once, in the current context, from a new
// source texture into a new target.
struct Drawn {
  unsigned source;
  unsigned target;
  void* handle;
};

Drawn DrawnOnce(const Family& family) {
  const std::vector<unsigned char> pixels(kW * kH * 4, 77);
  Drawn drawn{outside_texture(kW, kH, pixels.data()), outside_texture(kW, kH, nullptr), nullptr};
  drawn.handle = family.make_and_draw(drawn.source, drawn.target);
  return drawn;
}

// The draw in the current context, not the handle's own, with a source and
// a target made there: -100, and nothing written (not the target, not the
// buffer, no binding), no GL error.
void ExpectRefusedHere(const Draw& draw, void* handle) {
  const std::vector<unsigned char> source_pixels(kW * kH * 4, 77);
  const std::vector<unsigned char> target_pixels(kW * kH * 4, 5);
  const unsigned source = outside_texture(kW, kH, source_pixels.data());
  const unsigned target = outside_texture(kW, kH, target_pixels.data());
  const std::vector<GLint> bindings = Bindings();
  std::vector<unsigned char> buffer(kW * kH * 4, 0xab);
  EXPECT_EQ(draw.call(handle, source, target, buffer.data()), -100);
  EXPECT_EQ(buffer, std::vector<unsigned char>(buffer.size(), 0xab));
  EXPECT_EQ(Bindings(), bindings);
  std::vector<unsigned char> pixels(kW * kH * 4);
  EXPECT_EQ(outside_read_texture(target, kW, kH, pixels.data()), 0);
  EXPECT_EQ(pixels, target_pixels);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  glDeleteTextures(1, &source);
  glDeleteTextures(1, &target);
  // The colour conversion checks its textures only in its own context: names
  // that are no texture here, as the handle's own are from another context,
  // still get the context's -100.
  if (std::string(draw.family) != "colour conversion") return;
  const unsigned nowhere = 4000;
  ASSERT_NE(glIsTexture(nowhere), GL_TRUE);
  ASSERT_NE(glIsTexture(nowhere + 1), GL_TRUE);
  EXPECT_EQ(draw.call(handle, nowhere, nowhere + 1, buffer.data()), -100) << "no textures here";
  EXPECT_EQ(buffer, std::vector<unsigned char>(buffer.size(), 0xab));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The test's context, and a new unshared one for the handle, made current.
class OwnContextTest : public ::testing::TestWithParam<size_t> {
 protected:
  void SetUp() override {
    ASSERT_EQ(outside_make_context_current(), 0);
    display_ = eglGetCurrentDisplay();
    test_context_ = eglGetCurrentContext();
    own_ = NewContext(EGL_NO_CONTEXT);
    ASSERT_NE(own_, EGL_NO_CONTEXT);
    ASSERT_TRUE(MakeCurrent(display_, own_));
  }

  const Family& family() const { return Families()[GetParam()]; }

  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLContext test_context_ = EGL_NO_CONTEXT;
  EGLContext own_ = EGL_NO_CONTEXT;
};

class OtherContextDrawTest : public OwnContextTest {};

// In another context, one sharing the handle's objects included, each
// drawing entry answers -100 and writes nothing: not the target texture, not
// the buffer, no binding. Back in its own context the handle answers as
// before.
TEST_P(OtherContextDrawTest, DrawingElsewhereIsRefusedAndTheHandleStillWorksAtHome) {
  const EGLContext others[] = {NewContext(EGL_NO_CONTEXT), NewContext(own_)};
  ASSERT_TRUE(MakeCurrent(display_, own_));
  const Drawn home = DrawnOnce(family());
  const unsigned home_source = home.source;
  const unsigned home_target = home.target;
  void* handle = home.handle;
  ASSERT_NE(handle, nullptr);
  std::vector<unsigned char> buffer(kW * kH * 4);
  for (const Draw& draw : Draws()) {
    if (std::string(draw.family) != family().name) continue;
    SCOPED_TRACE(draw.name);
    ASSERT_TRUE(MakeCurrent(display_, own_));
    const int at_home = draw.call(handle, home_source, home_target, buffer.data());
    EXPECT_NE(at_home, -100);
    for (EGLContext other : others) {
      SCOPED_TRACE(other == others[0] ? "unshared context" : "sharing context");
      ASSERT_NE(other, EGL_NO_CONTEXT);
      ASSERT_TRUE(MakeCurrent(display_, other));
      ExpectRefusedHere(draw, handle);
    }
    ASSERT_TRUE(MakeCurrent(display_, own_));
    EXPECT_EQ(draw.call(handle, home_source, home_target, buffer.data()), at_home);
  }
  family().destroy(handle);
  ASSERT_TRUE(MakeCurrent(display_, test_context_));
  for (EGLContext context : {others[0], others[1], own_}) eglDestroyContext(display_, context);
}

std::string FamilyName(const ::testing::TestParamInfo<size_t>& info) {
  std::string name = Families()[info.param].name;
  for (char& c : name)
    if (c == ' ') c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Families, OtherContextDrawTest, ::testing::ValuesIn(CheckingFamilies()),
                         FamilyName);

// Each drawing entry of the family refused here as ExpectRefusedHere says,
// with a line saying the handle's context was destroyed.
void ExpectRefusedAsDestroyed(const Family& family, void* handle, dz_exports::LogFile& log) {
  for (const Draw& draw : Draws()) {
    if (std::string(draw.family) != family.name) continue;
    SCOPED_TRACE(draw.name);
    log.Fresh();
    ExpectRefusedHere(draw, handle);
    const std::string lines = log.Fresh();
    EXPECT_NE(lines.find("was destroyed"), std::string::npos) << lines;
  }
}

class ContextMadeAgainDrawTest : public OwnContextTest {
 protected:
  // Destroys the handle's context and makes current a new one that took its
  // pointer; EGL_NO_CONTEXT, the handle destroyed, when none took it.
  EGLContext MadeAgain(void* handle) {
    EXPECT_TRUE(MakeCurrent(display_, test_context_));
    EXPECT_TRUE(eglDestroyContext(display_, own_));
    const EGLContext again = ContextTakingPointerOf(own_);
    if (again == EGL_NO_CONTEXT) {
      family().destroy(handle);
      return again;
    }
    EXPECT_TRUE(MakeCurrent(display_, again));
    return again;
  }
};

// The handle's context destroyed and a new one made that took its pointer:
// that is another context, holding none of the handle's objects (the names
// may be the caller's new ones, its shaders under the names of those the
// handle keeps included, with texts as long or longer). Each drawing entry
// answers -100, writes nothing, leaves no GL error and logs a line that says
// the context was destroyed; the handle's destroy there deletes nothing.
TEST_P(ContextMadeAgainDrawTest, DrawingInANewContextWithTheOldPointerIsRefused) {
  void* handle = DrawnOnce(family()).handle;
  ASSERT_NE(handle, nullptr);
  // The shaders the handle keeps in its context, with their source lengths:
  // in the new context the caller's own shaders take those names.
  std::vector<std::pair<GLuint, GLint>> kept;
  for (GLuint name = 1; name < 4096; ++name) {
    if (glIsShader(name) != GL_TRUE) continue;
    GLint length = 0;
    glGetShaderiv(name, GL_SHADER_SOURCE_LENGTH, &length);
    kept.emplace_back(name, length);
  }
  const EGLContext again = MadeAgain(handle);
  if (again == EGL_NO_CONTEXT) GTEST_SKIP() << "no new context took the old one's pointer";
  std::vector<GLuint> shaders, spare;
  while (shaders.size() < kept.size() && spare.size() < 4096) {
    const GLuint shader = glCreateShader(GL_VERTEX_SHADER);
    ASSERT_NE(shader, 0u);
    const bool taken = std::any_of(kept.begin(), kept.end(), [&](const auto& k) {
      return k.first == shader;
    });
    (taken ? shaders : spare).push_back(shader);
  }
  for (GLuint shader : spare) glDeleteShader(shader);
  ASSERT_EQ(shaders.size(), kept.size()) << "the new context handed out other names";
  std::sort(shaders.begin(), shaders.end());  // as kept
  CallerObjects objects;
  objects.make();
  dz_exports::LogFile log("context_made_again");
  // The caller's shaders hold texts of the kept ones' lengths, then longer.
  std::vector<std::string> texts;
  for (const int longer : {0, 100}) {
    SCOPED_TRACE(longer == 0 ? "the caller's shaders as long as the handle's" : "longer");
    texts.clear();
    for (size_t k = 0; k < shaders.size(); ++k) {
      const size_t length = static_cast<size_t>(std::max(kept[k].second - 1, 0));
      texts.push_back(std::string(length + longer, ' '));
      const char* text = texts.back().c_str();
      glShaderSource(shaders[k], 1, &text, nullptr);
    }
    ExpectRefusedAsDestroyed(family(), handle, log);
  }
  family().destroy(handle);
  objects.expectIntact();
  for (size_t k = 0; k < shaders.size(); ++k) {
    GLint length = 0;
    glGetShaderiv(shaders[k], GL_SHADER_SOURCE_LENGTH, &length);
    EXPECT_EQ(length, static_cast<GLint>(texts[k].size()) + 1) << "caller's shader " << shaders[k];
    glDeleteShader(shaders[k]);
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  objects.release();
  ASSERT_TRUE(MakeCurrent(display_, test_context_));
  eglDestroyContext(display_, again);
}

// The application makes its handles again in the new context: the new
// handle's objects take the old one's names there, and the old handle is
// still another context's. Its drawing entries answer -100 with the line,
// and its destroy leaves the new handle's objects: the new one draws after
// it as before.
TEST_P(ContextMadeAgainDrawTest, AHandleMadeAgainThereIsNotTakenForTheOldOne) {
  void* old = DrawnOnce(family()).handle;
  ASSERT_NE(old, nullptr);
  const EGLContext again = MadeAgain(old);
  if (again == EGL_NO_CONTEXT) GTEST_SKIP() << "no new context took the old one's pointer";
  const Drawn fresh = DrawnOnce(family());
  ASSERT_NE(fresh.handle, nullptr);
  std::vector<unsigned char> buffer(kW * kH * 4);
  std::vector<int> at_home;
  for (const Draw& draw : Draws())
    if (std::string(draw.family) == family().name)
      at_home.push_back(draw.call(fresh.handle, fresh.source, fresh.target, buffer.data()));
  dz_exports::LogFile log("context_made_again_handle_made_again");
  ExpectRefusedAsDestroyed(family(), old, log);
  family().destroy(old);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  size_t k = 0;
  for (const Draw& draw : Draws()) {
    if (std::string(draw.family) != family().name) continue;
    SCOPED_TRACE(draw.name);
    log.Fresh();
    EXPECT_EQ(draw.call(fresh.handle, fresh.source, fresh.target, buffer.data()), at_home[k++]);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    const std::string lines = log.Fresh();
    EXPECT_EQ(lines.find("GL error"), std::string::npos) << lines;
  }
  family().destroy(fresh.handle);
  glDeleteTextures(1, &fresh.source);
  glDeleteTextures(1, &fresh.target);
  ASSERT_TRUE(MakeCurrent(display_, test_context_));
  eglDestroyContext(display_, again);
}

INSTANTIATE_TEST_SUITE_P(Families, ContextMadeAgainDrawTest,
                         ::testing::ValuesIn(CheckingFamilies()), FamilyName);

class NoContextDrawTest : public ::testing::TestWithParam<size_t> {};

// With no context current on the thread, each drawing entry answers -100,
// writes nothing, and logs an error line that says a context is missing.
TEST_P(NoContextDrawTest, NoCurrentContextIsRefusedWithALine) {
  const Family& family = Families()[GetParam()];
  ASSERT_EQ(outside_make_context_current(), 0);
  Drawn drawn = DrawnOnce(family);
  ASSERT_NE(drawn.handle, nullptr);
  dz_exports::LogFile log("no_context");
  std::vector<unsigned char> buffer(kW * kH * 4);
  for (const std::vector<Draw>* table : {&Draws(), &FilterDraws()}) {
    for (const Draw& draw : *table) {
      if (std::string(draw.family) != family.name) continue;
      SCOPED_TRACE(draw.name);
      std::fill(buffer.begin(), buffer.end(), 0xab);
      outside_clear_context();
      log.Fresh();
      EXPECT_EQ(draw.call(drawn.handle, drawn.source, drawn.target, buffer.data()), -100);
      std::string lines = log.Fresh();
      ASSERT_EQ(outside_make_context_current(), 0);
      const size_t at = lines.find("error ==== ");
      ASSERT_NE(at, std::string::npos) << lines;
      std::transform(lines.begin(), lines.end(), lines.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      EXPECT_NE(lines.find("context", at), std::string::npos) << lines;
      EXPECT_EQ(buffer, std::vector<unsigned char>(buffer.size(), 0xab));
    }
  }
  family.destroy(drawn.handle);
  glDeleteTextures(1, &drawn.source);
  glDeleteTextures(1, &drawn.target);
}

INSTANTIATE_TEST_SUITE_P(Families, NoContextDrawTest,
                         ::testing::ValuesIn(FamiliesDrawingIn({&Draws(), &FilterDraws()})),
                         FamilyName);

}  // namespace other_context
