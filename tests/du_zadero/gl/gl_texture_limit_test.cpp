#include <gtest/gtest.h>

#include <memory>

#include "gl/eagl_context.h"
#include "gl/gl_texture_limit.h"
#include "gl_test_fixture.h"
#include "largest_allocation.h"

namespace {

using dovoradad::EaglContext;

// An application that makes a new GL context for each camera session (and
// destroys it after) checks sizes in a context it never used before on every
// session. The driver hands out a new context pointer each time: whatever
// the check keeps per context stays behind once the context is gone. Each
// context still gets its own limit.
TEST(GLTextureLimit, AContextMadeAndDestroyedLeavesNothingBehind) {
  ASSERT_TRUE(dz_test::SharedGLContext().valid());
  for (int session = 0; session < 4; ++session) {
    SCOPED_TRACE(session);
    auto context = std::make_unique<EaglContext>(3);
    ASSERT_TRUE(context->valid());
    ASSERT_TRUE(context->makeCurrent());
    GLint expected = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &expected);
    long requests = 0;
    {
      const dz_test::RefusedAllocation watch(0);
      EXPECT_EQ(dovoradad::gl_check_texture_size("test", 64, 64), 0);
      EXPECT_EQ(dovoradad::gl_max_texture_size(), expected);
      requests = watch.requests();
    }
    EXPECT_EQ(requests, 0);
    context->destroy();
  }
  EXPECT_EQ(dovoradad::gl_max_texture_size(), 0);
  EXPECT_EQ(dovoradad::gl_check_texture_size("test", 64, 64), -100);
}

class GLTextureChecksTest : public dz_test::GLTest {};

// Sides from 1 to the context's limit on each axis; the texture checks
// refuse names without storage or of another target, take the GL error that
// makes (if any) themselves, and leave the caller's bindings as they were.
TEST_F(GLTextureChecksTest, SizesAndTexturesKeepTheCallersBindings) {
  dz_test::LogCapture log;
  const int limit = dovoradad::gl_max_texture_size();
  ASSERT_GT(limit, 1);
  const struct {
    int width, height, code;
  } sizes[] = {{1, 1, 0}, {limit, 1, 0}, {1, limit, 0}, {limit + 1, 1, -1},
               {1, limit + 1, -1}, {0, 1, -1}, {1, 0, -1}};
  for (const auto& c : sizes)
    EXPECT_EQ(dovoradad::gl_check_texture_size("t", c.width, c.height), c.code)
        << c.width << " x " << c.height;

  const GLuint image = dz_test::RawTexture(4, 4, nullptr);
  GLuint empty = 0, cube = 0, framebuffer = 0;
  glGenTextures(1, &empty);
  glBindTexture(GL_TEXTURE_2D, empty);  // a 2D name that never got storage
  glGenTextures(1, &cube);
  glBindTexture(GL_TEXTURE_CUBE_MAP, cube);
  glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
  const GLuint callers = dz_test::RawTexture(2, 2, nullptr);
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glBindTexture(GL_TEXTURE_2D, callers);
  const struct {
    GLuint name;
    int output, input;
  } textures[] = {{image, 0, 0}, {empty, -1, -1}, {cube, -1, -1}};
  for (const auto& c : textures) {
    EXPECT_EQ(dovoradad::gl_check_output_texture("t", c.name), c.output) << c.name;
    EXPECT_EQ(dovoradad::gl_check_input_texture("t", c.name), c.input) << c.name;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << c.name;
    EXPECT_EQ(dz_test::GetInteger(GL_FRAMEBUFFER_BINDING), static_cast<GLint>(framebuffer));
    EXPECT_EQ(dz_test::GetInteger(GL_TEXTURE_BINDING_2D), static_cast<GLint>(callers));
  }
  // A frame is refused for an output that cannot be drawn into, whatever
  // the input.
  EXPECT_EQ(dovoradad::gl_check_texture_frame("t", image, image, 4, 4, 0), 0);
  EXPECT_EQ(dovoradad::gl_check_texture_frame("t", image, empty, 4, 4, 0), -1);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDeleteFramebuffers(1, &framebuffer);
  const GLuint names[] = {image, empty, cube, callers};
  glDeleteTextures(4, names);
}

}  // namespace
