/*
 * Draws points, lines, triangles and face landmarks into a 32 x 32 texture and reads single pixels
 * back to see where they landed. A framebuffer object is bound to the texture and cleared to
 * black, the drawers paint into whatever is bound, and the texture is read after the unbind. Clip
 * coordinates map to pixels as (v + 1) * 16.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gl/gl_debug_drawer.h"
#include "gl/gl_framebuffer.h"
#include "gl_test_fixture.h"

namespace {

using dz_test::ReadTexture;

class GLDebugDrawerTest : public dz_test::GLTest {};

// Four bytes per pixel, rows packed: (24, 4) at width 32 starts at byte (4 * 32 + 24) * 4 = 608.
// The pointer goes into the vector, which must outlive it.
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
  // (0.53 + 1) * 16 = 24.48 lies inside column 24, clear of the pixel edge that 0.5 would hit.
  lines.drawLines({0.53f, -1.0f, 0.53f, 1.0f}, false);  // column x = 24
  lines.drawTriangles({-1.0f, 0.53f, 1.0f, 0.53f, 0.0f, 0.9f});  // row y = 24 among others
  fbo.unbind(-1);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(dz_test::GetInteger(GL_ARRAY_BUFFER_BINDING), 0);

  auto rgba = ReadTexture(target, size, size);
  const uint8_t* point = Pixel(rgba, size, 8, 8);
  EXPECT_EQ(std::vector<uint8_t>(point, point + 3), (std::vector<uint8_t>{255, 0, 255}));
  // The square around 8 reaches down to about 3, so (2, 2) must still be black.
  const uint8_t* far = Pixel(rgba, size, 2, 2);
  EXPECT_EQ(far[0] + far[1] + far[2], 0);
  // No colour was set on this drawer, so full green without red is its default.
  EXPECT_EQ(Pixel(rgba, size, 24, 4)[1], 255);
  EXPECT_EQ(Pixel(rgba, size, 24, 4)[0], 0);
  EXPECT_EQ(Pixel(rgba, size, 4, 24)[1], 255);
  glDeleteTextures(1, &target);
}

TEST_F(GLDebugDrawerTest, FacePointsMapFromImagePixels) {
  const int size = 32;
  GLuint target = dz_test::RawTexture(size, size, nullptr);
  dovoradad::GXGLFrameBuffer fbo;
  ASSERT_TRUE(fbo.bindTexture(target, size, size));
  const float black[4] = {0, 0, 0, 1};
  fbo.clear(black);
  // Two faces in a 200 x 100 image: every point of the first at (150, 25),
  // of the second at (50, 75); they land at (24, 8) and (8, 24).
  std::vector<du_zadero_face_t> faces(2);
  // All points of a face coincide, so each face paints a single spot.
  for (auto& p : faces[0].face106.points_array) p = gx_pointf_t{150.0f, 25.0f};
  for (auto& p : faces[1].face106.points_array) p = gx_pointf_t{50.0f, 75.0f};
  dovoradad::GXGLPointDrawer drawer;
  drawer.setColor(0.0f, 0.0f, 1.0f, 1.0f);
  drawer.drawFacePoints(faces.data(), 2, 200, 100);
  {
    dz_test::LogCapture log;
    drawer.drawFacePoints(nullptr, 2, 200, 100);
    // A zero width cannot be mapped, since point coordinates are scaled by the image size.
    drawer.drawFacePoints(faces.data(), 2, 0, 100);
    EXPECT_NE(log.text().find("drawFacePoints - invalid argument"), std::string::npos);
  }
  fbo.unbind(-1);
  auto rgba = ReadTexture(target, size, size);
  EXPECT_EQ(Pixel(rgba, size, 24, 8)[2], 255);
  EXPECT_EQ(Pixel(rgba, size, 8, 24)[2], 255);
  // These two corners would light up if the y axis were flipped: (24, 8) would move to (24, 24)
  // and (8, 24) to (8, 8).
  EXPECT_EQ(Pixel(rgba, size, 8, 8)[2], 0);
  EXPECT_EQ(Pixel(rgba, size, 24, 24)[2], 0);
  glDeleteTextures(1, &target);
}

}  // namespace
