/*
 * Exercises a shadow map's light camera and its render target on a live GL context. The
 * projection, view and target checks are plain matrix arithmetic, while the storage and rendering
 * checks ask GL which bindings and viewport are in force. Create has to come before the tests use
 * the texture or the BeginRender and EndRender pair; FitToBounds and SetTarget are called on maps
 * that have no storage. GL state is shared by the whole context, so tests that bind a caller
 * framebuffer unbind and delete it at the end.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "gl_test_fixture.h"
#include "gxrender/shadow_map.h"

namespace gxrender {
namespace {

class ShadowMapTest : public dz_test::GLTest {};

// The inverse of a view matrix maps camera space to world space, so its translation column,
// elements 12 to 14, is the eye position.
Vec3 Eye(const ShadowMap& map) {
  const Mat4 inverse = Mat4::Inverse(map.light_view());
  return {inverse[12], inverse[13], inverse[14]};
}

TEST_F(ShadowMapTest, CreateMakesACompleteTargetAndTheDefaultLight) {
  GLuint caller = 0;
  glGenFramebuffers(1, &caller);
  // A nonzero binding is needed here: with 0 bound, code that merely unbinds its own framebuffer
  // would look the same as code that restores the caller's.
  glBindFramebuffer(GL_FRAMEBUFFER, caller);
  ShadowMap map;
  ASSERT_TRUE(map.Create(64));
  EXPECT_EQ(dz_test::GetInteger(GL_FRAMEBUFFER_BINDING), static_cast<GLint>(caller));
  ASSERT_NE(map.texture(), nullptr);
  EXPECT_EQ(map.texture()->width(), 64u);
  const float projection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -0.1f, 0, -0.0f, -0.0f, -1, 1};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(map.light_projection()[i], projection[i]) << i;
  const Vec3 eye = Eye(map);
  // The eye sits 5 units from the target towards the light: (-12, -10, 20) has length 25.377, and
  // scaled to length 5 it gives (-2.3643, -1.9703, 3.9406).
  EXPECT_NEAR(eye.x, -2.3643f, 1e-3f);
  EXPECT_NEAR(eye.y, -1.9703f, 1e-3f);
  EXPECT_NEAR(eye.z, 3.9406f, 1e-3f);
  const Mat4 product = Mat4::Multiply(map.light_projection(), map.light_view());
  for (int i = 0; i < 16; ++i) EXPECT_EQ(map.light_view_projection()[i], product[i]);

  // Only the direction of the light position counts.
  const float far_light[3] = {-12.0f, -10.0f, 20.0f};
  map.SetLightPosition(far_light);
  EXPECT_NEAR(Eye(map).x, eye.x, 1e-4f);
  EXPECT_NEAR(Eye(map).z, eye.z, 1e-4f);
  // A light at the target leaves the eye on the target.
  const float at_target[3] = {0, 0, 0};
  map.SetLightPosition(at_target);
  // The direction has zero length here, and normalising it by plain division would compute 0/0 and
  // fill the view with NaN.
  for (float v : map.light_view().m) EXPECT_FALSE(std::isnan(v));
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &caller);
}

TEST_F(ShadowMapTest, RefusedStorageRestoresTheCallersBindingsAndMatrices) {
  GLuint caller = 0;
  glGenFramebuffers(1, &caller);
  glBindFramebuffer(GL_FRAMEBUFFER, caller);
  ShadowMap map;
  ASSERT_TRUE(map.Create(16));
  const Mat4 before = map.light_view_projection();
  const uint32_t too_big = static_cast<uint32_t>(dz_test::GetInteger(GL_MAX_RENDERBUFFER_SIZE)) + 1;
  EXPECT_FALSE(map.Create(too_big));
  EXPECT_EQ(dz_test::GetInteger(GL_FRAMEBUFFER_BINDING), static_cast<GLint>(caller));
  EXPECT_EQ(dz_test::GetInteger(GL_RENDERBUFFER_BINDING), 0);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(map.light_view_projection()[i], before[i]);
  // A later Create replaces the failed objects.
  EXPECT_TRUE(map.Create(16));
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &caller);
  // Takes an error flag that the oversized request may have left, so it is not still pending in
  // the context.
  glGetError();
}

TEST_F(ShadowMapTest, FitToBoundsCases) {
  struct Case {
    Vec3 min, max;
    float m0;
    float target_x, target_y;
  } cases[] = {
      {{1, 1, 1}, {1, 1, 1}, 2.0f, 1, 1},                           // r 0 raised to 0.5
      {{0, 0, 0}, {10, 0, 0}, 1.0f / 5.5f, 5, 0},                   // r 5.5
      {{0, 0, 0}, {0, 100, 0}, 0.05f, 0, 50},                       // r 55 lowered to 20
      {{0, 0, 5}, {2, 4, 9}, 1.0f / 3.3f, 1, 2},                    // r 3.3
  };
  // The radius is half the box diagonal times 1.1, held within 0.5 to 20, and element 0 is its
  // reciprocal. The last box has extents 2, 4, 4 and so diagonal 6, giving 3 * 1.1 = 3.3.
  for (const Case& c : cases) {
    ShadowMap map;
    const float target[3] = {7, 8, 9};
    map.SetTarget(target);
    BoundingBox box;
    box.min = c.min;
    box.max = c.max;
    map.FitToBounds(box);
    EXPECT_NEAR(map.light_projection()[0], c.m0, 1e-6f);
    EXPECT_EQ(map.light_projection()[5], map.light_projection()[0]);
    EXPECT_EQ(map.light_projection()[10], -0.1f);
    EXPECT_EQ(map.light_projection()[14], -1.0f);
    EXPECT_EQ(map.GetTarget()[0], c.target_x);
    EXPECT_EQ(map.GetTarget()[1], c.target_y);
    // Only x and y move to the box centre; z keeps the 9 from SetTarget, although the last box is
    // centred at z 7.
    EXPECT_EQ(map.GetTarget()[2], 9.0f);
  }
  ShadowMap map;
  const Mat4 before = map.light_projection();
  BoundingBox empty;
  // A minimum above the maximum on one axis is enough to count as empty, and then neither
  // projection nor target changes.
  empty.min = {1, 0, 0};
  empty.max = {0, 5, 5};
  map.FitToBounds(empty);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(map.light_projection()[i], before[i]);
  EXPECT_EQ(map.GetTarget()[0], 0.0f);
}

TEST_F(ShadowMapTest, RenderBracketClearsTheMapAndRestoresTheCaller) {
  ShadowMap map;
  ASSERT_TRUE(map.Create(8));
  GLuint caller = 0;
  glGenFramebuffers(1, &caller);
  glBindFramebuffer(GL_FRAMEBUFFER, caller);
  glViewport(3, 4, 5, 6);
  map.BeginRender();
  EXPECT_NE(dz_test::GetInteger(GL_FRAMEBUFFER_BINDING), static_cast<GLint>(caller));
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 8);
  map.EndRender();
  EXPECT_EQ(dz_test::GetInteger(GL_FRAMEBUFFER_BINDING), static_cast<GLint>(caller));
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[0], 3);
  EXPECT_EQ(viewport[1], 4);
  EXPECT_EQ(viewport[2], 5);
  EXPECT_EQ(viewport[3], 6);
  // Nothing was drawn inside the bracket, so the texels hold the clear colour itself.
  const std::vector<uint8_t> pixels = dz_test::ReadTexture(map.texture()->id(), 8, 8);
  EXPECT_EQ(pixels[0], 0);
  EXPECT_NEAR(pixels[1], 77, 1);
  EXPECT_EQ(pixels[2], 255);
  EXPECT_EQ(pixels[3], 255);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &caller);
  glViewport(0, 0, 1, 1);
}

}  // namespace
}  // namespace gxrender
