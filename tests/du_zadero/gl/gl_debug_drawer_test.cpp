#include <gtest/gtest.h>

#include <vector>

#include "gl/gl_debug_drawer.h"
#include "gl/gl_framebuffer.h"
#include "gl_test_fixture.h"

namespace {

using dz_test::ReadTexture;

class GLDebugDrawerTest : public dz_test::GLTest {};

const uint8_t* Pixel(const std::vector<uint8_t>& rgba, int width, int x, int y) {
  return &rgba[(static_cast<size_t>(y) * width + x) * 4];
}

TEST_F(GLDebugDrawerTest, PointsAndLinesLandWhereTheyAreSent) {
  const int size = 32;
  GLuint target = dz_test::RawTexture(size, size, nullptr);
  dovoradad::GXGLFrameBuffer fbo;
  ASSERT_TRUE(fbo.bindTexture(target, size, size));
  const float black[4] = {0, 0, 0, 1};
  fbo.clear(black);

  dovoradad::GXGLPointDrawer points;
  points.setColor(1.0f, 0.0f, 1.0f, 1.0f);
  points.drawPoints({-0.5f, -0.5f});  // pixel (8, 8), a 10-pixel square around it
  dovoradad::GXGLDebugDrawer lines;
  lines.drawLines({0.53f, -1.0f, 0.53f, 1.0f}, false);  // column x = 24
  lines.drawTriangles({-1.0f, 0.53f, 1.0f, 0.53f, 0.0f, 0.9f});  // row y = 24 among others
  fbo.unbind(-1);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(dz_test::GetInteger(GL_ARRAY_BUFFER_BINDING), 0);

  auto rgba = ReadTexture(target, size, size);
  const uint8_t* point = Pixel(rgba, size, 8, 8);
  EXPECT_EQ(std::vector<uint8_t>(point, point + 3), (std::vector<uint8_t>{255, 0, 255}));
  const uint8_t* far = Pixel(rgba, size, 2, 2);
  EXPECT_EQ(far[0] + far[1] + far[2], 0);
  EXPECT_EQ(Pixel(rgba, size, 24, 4)[1], 255);
  EXPECT_EQ(Pixel(rgba, size, 24, 4)[0], 0);
  EXPECT_EQ(Pixel(rgba, size, 4, 24)[1], 255);
  glDeleteTextures(1, &target);
}

}  // namespace
