// The textures a camera application hands the drawing families are made in
// many ways: with glTexImage2D and GL's default parameters (a mipmapped
// minification with level 0 alone, wrapping at REPEAT), with immutable
// storage, with or without their other levels. Every family must draw such
// a picture as it draws the same picture in a plain texture (level 0,
// clamped), frame after frame, leave no GL error pending and leave the
// texture's parameters and the caller's binding as the caller set them.
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "du_zadero_beautify.h"
#include "du_zadero_color_convert.h"
#include "du_zadero_effect.h"
#include "du_zadero_gl_filter.h"
#include "du_zadero_human_action.h"
#include "du_zadero_makeup.h"
#include "du_zadero_sticker.h"
#include "log_capture.h"
#include "outside_context.h"
#include "outside_kit.h"

namespace caller_textures {

// Even sides for the 4:2:0 read-backs; neither a power of two.
constexpr int kW = 38, kH = 22;

std::vector<unsigned char> Picture() {
  std::vector<unsigned char> p(static_cast<size_t>(kW) * kH * 4);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      unsigned char* q = &p[(static_cast<size_t>(y) * kW + x) * 4];
      q[0] = static_cast<unsigned char>(x * 255 / (kW - 1));
      q[1] = static_cast<unsigned char>(y * 255 / (kH - 1));
      q[2] = static_cast<unsigned char>((x / 4 + y / 4) % 2 ? 200 : 60);
      q[3] = 255;
    }
  return p;
}

int Levels() {
  int levels = 1;
  for (int side = kW; side > 1; side /= 2) ++levels;
  return levels;
}

// One way of making the caller's texture of the picture; leaves 0 bound.
struct Kind {
  const char* name;
  void (*make)(const std::vector<unsigned char>& pixels);
};

const Kind kKinds[] = {
    {"glTexImage2D, parameters at GL's defaults",
     [](const std::vector<unsigned char>& p) {
       glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kW, kH, 0, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
     }},
    {"glTexImage2D, a full chain of levels, only level 0 filled",
     [](const std::vector<unsigned char>& p) {
       glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kW, kH, 0, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
       for (int level = 1, w = kW, h = kH; level < Levels(); ++level) {
         w = w > 1 ? w / 2 : 1;
         h = h > 1 ? h / 2 : 1;
         glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
       }
     }},
    {"glTexStorage2D of one level",
     [](const std::vector<unsigned char>& p) {
       glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, kW, kH);
       glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
     }},
    {"glTexStorage2D of every level, only level 0 filled",
     [](const std::vector<unsigned char>& p) {
       glTexStorage2D(GL_TEXTURE_2D, Levels(), GL_RGBA8, kW, kH);
       glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
     }},
    {"linear filtering, wrapping left at REPEAT",
     [](const std::vector<unsigned char>& p) {
       glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kW, kH, 0, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
       glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
     }},
    // One parameter alone away from what the passes need; the wraps apart.
    {"default minification, clamped at both edges",
     [](const std::vector<unsigned char>& p) {
       glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kW, kH, 0, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
       glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
       glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
     }},
    {"linear filtering, REPEAT down only",
     [](const std::vector<unsigned char>& p) {
       glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kW, kH, 0, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
       glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
       glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
     }},
};

GLuint MakeTexture(const Kind& kind, const std::vector<unsigned char>& pixels) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  kind.make(pixels);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glBindTexture(GL_TEXTURE_2D, 0);
  return texture;
}

// A name made for `target` and given what `make` gives it; leaves 0 bound.
GLuint MadeFor(GLenum target, void (*make)()) {
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(target, name);
  make();
  glBindTexture(target, 0);
  return name;
}

// Minification and both wraps.
std::vector<GLint> Sampling(GLuint texture) {
  std::vector<GLint> values(3, 0);
  glBindTexture(GL_TEXTURE_2D, texture);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &values[0]);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &values[1]);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &values[2]);
  glBindTexture(GL_TEXTURE_2D, 0);
  return values;
}

// Runs a family's call with a texture of the caller's own bound, as an
// application drawing its own frames has; the call leaves it bound.
int KeepingBinding(const std::function<int()>& call) {
  const GLuint own = outside_texture(1, 1, nullptr);
  glBindTexture(GL_TEXTURE_2D, own);
  const int code = call();
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(static_cast<GLuint>(bound), own) << "the caller's 2D binding";
  glBindTexture(GL_TEXTURE_2D, 0);
  glDeleteTextures(1, &own);
  return code;
}

// A family drawing a frame from texture `in` into texture `out`.
struct Drawer {
  std::string name;
  std::function<int(GLuint in, GLuint out)> draw;
};

// A family's frame from texture `in`: its code, and what it drew (the
// output texture's pixels or the buffer's bytes).
struct Family {
  std::string name;
  std::function<int(GLuint in, std::vector<unsigned char>* drawn)> frame;
};

// One handle of each family drawing from a caller's texture, with nothing
// loaded: each draws the frame as it came (smoothed, for beautify).
class CallerTexturesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(outside_make_context_current(), 0);
    ASSERT_EQ(du_zadero_gl_filter_create(&filter_), 0);
    ASSERT_EQ(du_zadero_effect_create_handle(0, &effect_), 0);
    ASSERT_EQ(du_zadero_beautify_create(&beautify_), 0);
    ASSERT_EQ(du_zadero_beautify_setparam(beautify_, GX_BEAUTIFY_SMOOTH_STRENGTH, 0.8f), 0);
    ASSERT_EQ(du_zadero_sticker_create(&sticker_), 0);
    ASSERT_EQ(du_zadero_makeup_create(&makeup_), 0);
    ASSERT_EQ(du_zadero_color_convert_create(&convert_), 0);
  }
  void TearDown() override {
    du_zadero_gl_filter_destroy(filter_);
    EXPECT_EQ(du_zadero_effect_destroy_handle(effect_), 0);
    EXPECT_EQ(du_zadero_beautify_destroy(beautify_), 0);
    du_zadero_sticker_destroy(sticker_);
    du_zadero_makeup_destroy(makeup_);
    EXPECT_EQ(du_zadero_color_convert_destroy(convert_), 0);
  }

  // The families that draw into a caller's texture.
  std::vector<Drawer> Drawers() {
    return {
        {"gl filter without style",
         [this](GLuint in, GLuint out) {
           return du_zadero_gl_filter_process_texture(filter_, in, kW, kH, out);
         }},
        {"effect without package",
         [this](GLuint in, GLuint out) {
           return dz_exports::EffectTextures(effect_, in, out, kW, kH);
         }},
        {"beautify smoothing",
         [this](GLuint in, GLuint out) {
           return du_zadero_beautify_process_texture(beautify_, in, kW, kH, 0, nullptr, out,
                                                     nullptr);
         }},
        {"sticker without package",
         [this](GLuint in, GLuint out) {
           return du_zadero_sticker_process_texture(sticker_, in, kW, kH, 0, 0, false, &none_,
                                                    &custom_, out);
         }},
        {"makeup without package",
         [this](GLuint in, GLuint out) {
           return du_zadero_makeup_process_texture(makeup_, in, kW, kH, 0, &none_, out);
         }},
    };
  }

  // Every family drawing from a caller's texture: those drawing into a
  // texture (read back), then the conversions into caller planes.
  std::vector<Family> Families() {
    std::vector<Family> families;
    for (const Drawer& drawer : Drawers()) {
      families.push_back({drawer.name, [drawer](GLuint in, std::vector<unsigned char>* drawn) {
                            const GLuint out = outside_texture(kW, kH, nullptr);
                            const int code = KeepingBinding([&] { return drawer.draw(in, out); });
                            drawn->assign(static_cast<size_t>(kW) * kH * 4, 0);
                            outside_read_texture(out, kW, kH, drawn->data());
                            glDeleteTextures(1, &out);
                            return code;
                          }});
    }
    const size_t drawing = families.size();
    families.push_back({"texture to NV21", [this](GLuint in, std::vector<unsigned char>* d) {
                          d->assign(static_cast<size_t>(kW) * kH * 3 / 2, 0);
                          return du_zadero_rgba_tex_to_nv21_buffer(convert_, static_cast<int>(in),
                                                                   kW, kH, d->data());
                        }});
    families.push_back({"texture to NV12 planes", [this](GLuint in, std::vector<unsigned char>* d) {
                          d->assign(static_cast<size_t>(kW) * kH * 3 / 2, 0);
                          gx_multi_plane_image_t image{};
                          image.pixel_format = GX_PIX_FMT_NV12;
                          image.width = kW;
                          image.height = kH;
                          image.planes[0] = d->data();
                          image.planes[1] = d->data() + static_cast<size_t>(kW) * kH;
                          image.strides[0] = image.strides[1] = kW;
                          return du_zadero_convert_rgba_tex_2_yuv_buffer(
                              convert_, static_cast<int>(in), &image);
                        }});
    families.push_back({"texture to grey planes", [this](GLuint in, std::vector<unsigned char>* d) {
                          d->assign(static_cast<size_t>(kW) * kH, 0);
                          gx_multi_plane_image_t image{};
                          image.pixel_format = GX_PIX_FMT_GRAY8;
                          image.width = kW;
                          image.height = kH;
                          image.planes[0] = d->data();
                          image.strides[0] = kW;
                          return du_zadero_convert_rgba_tex_2_gray8_buffer(
                              convert_, static_cast<int>(in), &image);
                        }});
    for (size_t i = drawing; i < families.size(); ++i) {
      families[i].frame = [convert = families[i].frame](GLuint in, std::vector<unsigned char>* d) {
        return KeepingBinding([&] { return convert(in, d); });
      };
    }
    return families;
  }

  du_zadero_gl_filter_handle_t filter_ = nullptr;
  du_zadero_effect_handle_t effect_ = nullptr;
  du_zadero_beautify_handle_t beautify_ = nullptr;
  du_zadero_sticker_handle_t sticker_ = nullptr;
  du_zadero_makeup_handle_t makeup_ = nullptr;
  du_zadero_handle_t convert_ = nullptr;
  du_zadero_human_action_t none_{};
  du_zadero_input_params custom_{};
};

TEST_F(CallerTexturesTest, EveryFamilyDrawsACallersTextureAsThePlainOne) {
  const std::vector<Family> families = Families();
  const std::vector<unsigned char> picture = Picture();
  for (const Family& family : families) {
    SCOPED_TRACE(family.name);
    const GLuint plain = outside_texture(kW, kH, picture.data());
    std::vector<unsigned char> expected;
    ASSERT_EQ(family.frame(plain, &expected), 0);
    glDeleteTextures(1, &plain);
    for (const Kind& kind : kKinds) {
      SCOPED_TRACE(kind.name);
      const GLuint in = MakeTexture(kind, picture);
      const std::vector<GLint> sampling = Sampling(in);
      // A camera hands the same texture frame after frame.
      for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        std::vector<unsigned char> drawn;
        EXPECT_EQ(family.frame(in, &drawn), 0);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        ASSERT_EQ(drawn.size(), expected.size());
        size_t apart = 0;
        for (size_t i = 0; i < drawn.size(); ++i) apart += std::abs(drawn[i] - expected[i]) > 1;
        EXPECT_EQ(apart, 0u) << "of " << drawn.size() << " bytes";
        EXPECT_EQ(Sampling(in), sampling);
      }
      glDeleteTextures(1, &in);
    }
  }
}

// An output texture a framebuffer cannot draw into: its name made and bound
// but never given storage, or given a depth format. Drawn into, it keeps
// nothing and the draw leaves GL_INVALID_FRAMEBUFFER_OPERATION for the
// caller; every family refuses it with -1 and a line of log instead.
TEST_F(CallerTexturesTest, AnOutputThatCannotBeDrawnIntoIsRefused) {
  const std::vector<unsigned char> picture = Picture();
  const struct {
    const char* name;
    GLenum target;
    void (*make)();
  } outputs[] = {
      {"no storage", GL_TEXTURE_2D, [] {}},
      {"a depth format", GL_TEXTURE_2D,
       [] { glTexStorage2D(GL_TEXTURE_2D, 1, GL_DEPTH_COMPONENT16, kW, kH); }},
      // A framebuffer refuses to take it as a 2D texture at all.
      {"a cube map", GL_TEXTURE_CUBE_MAP,
       [] { glTexStorage2D(GL_TEXTURE_CUBE_MAP, 1, GL_RGBA8, kW, kW); }},
  };
  std::vector<Drawer> drawers = Drawers();
  drawers.push_back({"NV21 into a texture", [this](GLuint, GLuint out) {
                       std::vector<unsigned char> nv21(static_cast<size_t>(kW) * kH * 3 / 2, 128);
                       return du_zadero_nv21_buffer_to_rgba_tex(convert_, kW, kH, 0, 0, nv21.data(),
                                                                static_cast<int>(out));
                     }});
  void* human = nullptr;
  ASSERT_EQ(du_zadero_human_action_create(nullptr, 0, &human), 0);
  unsigned char grey[4] = {0, 100, 200, 255};
  gx_image_t mask{grey, GX_PIX_FMT_GRAY8, 2, 2, 2, 0};
  drawers.push_back({"segment post processing", [&](GLuint, GLuint out) {
                       gx_segment_entry_t entry{};
                       entry.p_segment = &mask;
                       du_zadero_texture_t target{out, kW, kH, 6};
                       return du_zadero_human_action_post_process_segment(
                           human, &entry, DU_ZADERO_SEG_BACKGROUND, &target);
                     }});
  for (const auto& output : outputs) {
    SCOPED_TRACE(output.name);
    for (const Drawer& drawer : drawers) {
      SCOPED_TRACE(drawer.name);
      const GLuint in = outside_texture(kW, kH, picture.data());
      const GLuint out = MadeFor(output.target, output.make);
      int code = 0;
      const std::string log = dz_test::CapturedLog([&] { code = drawer.draw(in, out); });
      EXPECT_EQ(code, -1);
      EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
      EXPECT_NE(log.find("cannot be drawn into"), std::string::npos) << log;
      glDeleteTextures(1, &in);
      glDeleteTextures(1, &out);
    }
  }
  du_zadero_human_action_destroy(human);
}

// An input texture with nothing to draw from: a name made and bound but
// never given storage (drawn as black), or a name made for another target
// (sampled as 2D, it leaves the caller GL errors). Every family refuses it
// with -1 and a line of log rather than drawing and answering 0.
TEST_F(CallerTexturesTest, AnInputWithNothingToDrawFromIsRefused) {
  GLint major = 0, minor = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  ASSERT_TRUE(major > 3 || minor >= 1) << "the test context tells a texture's size";
  const struct {
    const char* name;
    GLenum target;
    void (*make)();
    const char* logged;
  } inputs[] = {
      {"no storage", GL_TEXTURE_2D, [] {}, "has no image"},
      {"a cube map", GL_TEXTURE_CUBE_MAP,
       [] { glTexStorage2D(GL_TEXTURE_CUBE_MAP, 1, GL_RGBA8, kW, kW); }, "is no 2D texture"},
  };
  for (const auto& input : inputs) {
    SCOPED_TRACE(input.name);
    for (const Family& family : Families()) {
      SCOPED_TRACE(family.name);
      const GLuint in = MadeFor(input.target, input.make);
      int code = 0;
      std::vector<unsigned char> drawn;
      const std::string log = dz_test::CapturedLog([&] { code = family.frame(in, &drawn); });
      EXPECT_EQ(code, -1);
      EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
      EXPECT_NE(log.find(input.logged), std::string::npos) << log;
      glDeleteTextures(1, &in);
    }
  }
}

}  // namespace caller_textures
