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

}  // namespace
