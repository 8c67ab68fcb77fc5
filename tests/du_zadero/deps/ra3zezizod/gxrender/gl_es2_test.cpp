// The probe, the texture-creation rule and the targets on a real ES 2.0
// context without non-power-of-two textures and 32-bit indices.
#include <gtest/gtest.h>

#include <cstdlib>

#include "gl_test_fixture.h"
#include "gxrender/cache_resource_manager.h"
#include "gxrender/gl_extension_manager.h"
#include "gxrender/render_target.h"
#include "gxrender/texture.h"
#include "gxrender_test_kit.h"

namespace gxrender {
namespace {

// Forces the whole test program onto a reduced ES 2.0 context before main runs, then checks that
// the probe reports the missing features and that textures and render targets adapt to them. Each
// test builds its own probe, and the later two hand it to the cache or the target, whose choices
// follow from it.
const bool kUsesLimitedGLES2 = [] {
  // Has to come before a context exists, because Mesa applies the override when it builds the
  // extension list.
  setenv("MESA_EXTENSION_OVERRIDE", "-GL_OES_texture_npot -GL_OES_element_index_uint", 1);
  dz_test::UseGLES2Context();
  return true;
}();

class GLES2Test : public dz_test::GLTest {};

TEST_F(GLES2Test, ProbeSeesES2WithoutNPOTOrUIntIndices) {
  CGLExtensionManager probe;
  EXPECT_TRUE(probe.IsGLES());
  EXPECT_FALSE(probe.IsGLES3());
  EXPECT_EQ(probe.GetMajorVersion(), 2);
  EXPECT_EQ(probe.GetMinorVersion(), 0);
  EXPECT_FALSE(probe.IsGL3OrHigher());
  EXPECT_FALSE(probe.HasExtension("GL_OES_texture_npot"));
  EXPECT_FALSE(probe.SupportsNPOT());
  EXPECT_FALSE(probe.SupportsUIntIndices());
  EXPECT_EQ(probe.SupportsMultisample(), probe.HasExtension("GL_APPLE_framebuffer_multisample"));
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

TEST_F(GLES2Test, TextureRuleWithoutNPOT) {
  CGLExtensionManager probe;
  CCacheResourceManager cache(&probe);
  // Both sizes ask for repeat wrapping and mipmaps. 300 by 200 loses both; 256 by 256 keeps the
  // mipmap filter but is clamped as well.
  const struct {
    int w, h;
    GLenum min_filter;
  } cases[] = {{300, 200, GL_LINEAR}, {256, 256, GL_LINEAR_MIPMAP_LINEAR}};
  for (const auto& c : cases) {
    std::vector<uint8_t> pixels = gxtest::Solid(c.w, c.h, 1, 2, 3, 255);
    CTexture* t = cache.CreateTextureFromPixels(pixels.data(), c.w, c.h, "t", true, GL_REPEAT, GL_REPEAT,
                                                GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->wrap_s(), static_cast<GLenum>(GL_CLAMP_TO_EDGE)) << c.w;
    EXPECT_EQ(t->wrap_t(), static_cast<GLenum>(GL_CLAMP_TO_EDGE)) << c.w;
    EXPECT_EQ(t->min_filter(), c.min_filter) << c.w;
    // Mesa without the extension refuses any non-power-of-two image, where
    // phones accept clamped ones without mipmaps: only the rule is checked.
    if (c.w == c.h) {
      EXPECT_EQ(dz_test::ReadTexture(t->id(), c.w, c.h)[2], 3);
      EXPECT_EQ(glGetError(), GL_NO_ERROR);
    }
    delete t;
    // GL can hold several error flags, so all are drained; one left by the refused 300 by 200
    // image would fail the next case's check.
    while (glGetError() != GL_NO_ERROR) {
    }
  }
}

TEST_F(GLES2Test, TargetFallsBackToPlainFramebuffer) {
  CGLExtensionManager probe;
  COffscreenRenderTarget target(&probe);
  ASSERT_TRUE(target.Create(3, 16, 16, true, 4));
  // Four samples are requested, yet Create must succeed either way; only the multisampled flag
  // follows the probe.
  EXPECT_EQ(target.multisampled(), probe.SupportsMultisample());
  target.Begin();
  glClearColor(0, 1, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  target.End();
  EXPECT_EQ(dz_test::GetInteger(GL_FRAMEBUFFER_BINDING), 0);
  EXPECT_EQ(dz_test::ReadTexture(target.GetTextureId(), 16, 16)[1], 255);
  EXPECT_EQ(glGetError(), GL_NO_ERROR);
}

}  // namespace
}  // namespace gxrender
