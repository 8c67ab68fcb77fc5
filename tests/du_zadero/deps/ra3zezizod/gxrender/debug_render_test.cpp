// Debug renderer: the built-in objects, the object store's rules, drawing
// through the five programs, the point sets and the rotation marker.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "gl_test_fixture.h"
#include "gxrender/camera_entity.h"
#include "gxrender/debug_render.h"
#include "gxrender/render_context.h"
#include "gxrender/shader.h"
#include "gxrender_test_kit.h"
#include "scene_gl_kit.h"

namespace gxrender {
namespace {

class DebugRenderTest : public dz_test::GLTest {
 protected:
  // Releases the renderer's GL objects before the base class tears down, then puts back the blend,
  // depth and framebuffer state that the tests and the drawing change.
  void TearDown() override {
    render_.Release();
    glDisable(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    dz_test::GLTest::TearDown();
  }
  // Returns the allocated size in bytes. It stays at -1 when the query fails, so a missing buffer
  // cannot pass for an empty one. The binding of the target is left at 0, not at what it was
  // before.
  static int64_t BufferSize(GLenum target, GLuint name) {
    GLint size = -1;
    glBindBuffer(target, name);
    glGetBufferParameteriv(target, GL_BUFFER_SIZE, &size);
    glBindBuffer(target, 0);
    return size;
  }
  DebugRender render_;
};

TEST_F(DebugRenderTest, InitBuildsTheBuiltIns) {
  EXPECT_EQ(render_.Init(), 1);
  const struct {
    const char* name;
    int layout, pass, max_vertices, draw_count;
    float size, scale;
  } expected[] = {
      {"gridplane", kDebugPositionOnly, kDebugWorldPass, 84, 44, 3.0f, 1.0f},
      {"landaxis", kDebugPositionNormalColor, kDebugCameraPass, 6, 6, 1.0f, 3.0f},
      {"landgrid", kDebugPositionOnly, kDebugCameraPass, 84, 84, 1.0f, 1.0f},
      {"planeaxis", kDebugPositionNormalColor, kDebugWorldPass, 6, 6, 3.0f, 1.0f},
  };
  ASSERT_EQ(render_.objects().size(), 4u);
  // Objects are matched to the table by position, so the rows have to follow the store's iteration
  // order, which is alphabetical by name here.
  auto it = render_.objects().begin();
  for (const auto& e : expected) {
    const DebugObject& o = *(it++)->second;
    EXPECT_EQ(o.name, e.name);
    EXPECT_EQ(o.kind, kDebugLines) << e.name;
    EXPECT_EQ(o.gl_mode, GL_LINES) << e.name;
    EXPECT_EQ(o.layout, e.layout) << e.name;
    EXPECT_EQ(o.pass_flags, e.pass) << e.name;
    EXPECT_TRUE(o.persistent) << e.name;
    EXPECT_EQ(o.draw_count, e.draw_count) << e.name;
    EXPECT_EQ(o.max_vertices, e.max_vertices) << e.name;
    EXPECT_EQ(o.size, e.size) << e.name;
    EXPECT_EQ(o.scale[1], e.scale) << e.name;
    EXPECT_EQ(o.color[3], 1.0f) << e.name;
    ASSERT_TRUE(o.buffers) << e.name;
    // Buffers are allocated for the maximum vertex count, not for the vertices in use. The stride
    // counts floats: 84 positions take 84 x 3 x 4 = 1008 bytes, and 6 vertices with position,
    // normal and colour take 6 x 9 x 4 = 216.
    EXPECT_EQ(BufferSize(GL_ARRAY_BUFFER, o.buffers->vertex.name()), int64_t(o.max_vertices) * o.Stride() * 4);
  }
  // gridplane was made for 84 vertices but holds the 44 of its n = 5 grid.
  EXPECT_EQ(render_.FindObject("gridplane")->vertex_count, 44);

  const std::vector<float> grid = BuildGridLines(5, 1.0f);
  ASSERT_EQ(grid.size(), 44u * 3);
  EXPECT_FLOAT_EQ(grid[0], -0.5f);  // first line x = -0.5 ...
  EXPECT_FLOAT_EQ(grid[1], -0.5f);  // ... from y = -0.5
  EXPECT_FLOAT_EQ(grid[4], 0.5f);   // to y = 0.5
  EXPECT_FLOAT_EQ(grid[3 * 2], -0.4f);
  EXPECT_EQ(BuildGridLines(10, 10.0f).size(), 84u * 3);
  // Six vertices of 9 floats: position at offset 0, normal at 3, colour at 6. Offset 7 is
  // therefore the green channel.
  const std::vector<float> axes = BuildAxisVertices();
  ASSERT_EQ(axes.size(), 54u);
  EXPECT_EQ(axes[9 * 3 + 1], 1.0f);   // vertex 3 at (0, 1, 0)
  EXPECT_EQ(axes[9 * 3 + 7], 1.0f);   // in green

  ASSERT_NE(render_.grid_box(), nullptr);
  // Six faces of two triangles each, with no vertices shared between triangles.
  EXPECT_EQ(render_.grid_box()->vertices.size(), 36u);
  EXPECT_FLOAT_EQ(render_.grid_box()->bounds.max.z, 0.2f);
  ASSERT_NE(render_.debug_camera(), nullptr);
  EXPECT_FLOAT_EQ(render_.debug_camera()->GetPosition().z, 3.0f);
}

TEST_F(DebugRenderTest, ObjectStoreRules) {
  render_.Init();
  DebugObject* lines = render_.CreateObject("l", 4, kDebugLines, kDebugPositionOnly, kDebugWorldPass);
  ASSERT_TRUE(lines->buffers);
  const GLuint old_vertex = lines->buffers->vertex.name();
  // Creating an object under an existing name replaces it with an empty one, so the returned
  // pointer is taken again.
  lines = render_.CreateObject("l", 8, kDebugLines, kDebugPositionOnly, kDebugWorldPass);
  // GL may hand the freed name out again at once. The old buffer therefore counts as deleted if it
  // is gone or if its name now belongs to the new one.
  EXPECT_FALSE(glIsBuffer(old_vertex) && old_vertex != lines->buffers->vertex.name());
  EXPECT_EQ(lines->vertex_count, 0);
  // A newly created object starts half transparent, unlike the built-ins, which are opaque.
  EXPECT_EQ(lines->color[3], 0.5f);

  const std::vector<float> xyz(3 * 10, 0.25f);
  render_.SetObjectVertices("l", xyz.data(), 7, 2);  // 7 != 2 x 3
  EXPECT_EQ(lines->vertex_count, 0);
  render_.SetObjectVertices("l", xyz.data(), 30, 10);  // only the first 8 are kept
  EXPECT_EQ(lines->vertex_count, 8);
  EXPECT_EQ(lines->draw_count, 8);
  // A negative count is ignored and leaves the earlier 8 vertices in place.
  render_.SetObjectVertices("l", xyz.data(), -3, -1);
  EXPECT_EQ(lines->vertex_count, 8);

  const uint32_t indices[] = {0, 1, 2, 3, 4, 5, 6, 7, 7};
  const uint32_t past[] = {0, 8};  // vertex 8 of a maximum of 8
  // The rows build on each other. The first sets a draw count of 6, each rejected call has to
  // leave it there, and the last shows that valid data is still accepted afterwards. The count
  // comes from the primitives, two indices a line, and not from the byte size. There is room for 8
  // indices, or 32 bytes, so 36 bytes is too much, 5 lines need 10 indices, and 4 lines fit
  // exactly.
  const struct {
    const char* what;
    const uint32_t* data;
    int bytes, primitives, draw_count;
  } cases[] = {
      {"3 indices, 3 lines", indices, 12, 3, 6},
      {"negative byte size", indices, -4, 1, 6},
      {"negative primitive count", indices, 8, -1, 6},
      {"more bytes than the buffer", indices, 36, 1, 6},
      {"an index past the vertices", past, 8, 1, 6},
      {"draw count past the buffer", indices, 8, 5, 6},
      {"null data", nullptr, 8, 1, 6},
      {"4 lines", indices, 32, 4, 8},
  };
  for (const auto& c : cases) {
    render_.SetObjectIndices("l", c.data, c.bytes, c.primitives);
    EXPECT_EQ(lines->draw_count, c.draw_count) << c.what;
  }

  // Kinds 0..3 take the vertex count first; triangles count from the
  // primitives only.
  DebugObject* strip = render_.CreateObject("s", 6, kDebugLineStrip, kDebugPositionOnly, kDebugWorldPass);
  render_.SetObjectVertices("s", xyz.data(), 15, 5);
  render_.SetObjectIndices("s", indices, 16, 3);
  // A strip of 3 segments needs 3 + 1 indices; this replaces the 5 that came from the vertex
  // count.
  EXPECT_EQ(strip->draw_count, 4);
  DebugObject* tris = render_.CreateObject("t", 3, kDebugTriangles, kDebugPositionNormalColor, kDebugWorldPass);
  // Triangle objects get room for nine 4-byte indices per vertex, 108 bytes for 3 vertices.
  EXPECT_EQ(BufferSize(GL_ELEMENT_ARRAY_BUFFER, tris->buffers->index.name()), 9 * 3 * 4);
  render_.SetObjectIndices("t", indices, 12, 1);
  EXPECT_EQ(tris->draw_count, 3);
  DebugObject* loop = render_.CreateObject("loop", 4, kDebugLineLoop, kDebugPositionOnly, kDebugWorldPass);
  EXPECT_TRUE(loop->buffers);  // made, never drawn

  // Sizes that GL cannot take, and meaningless arguments: no buffers.
  EXPECT_FALSE(render_.CreateObject("huge", std::numeric_limits<int>::max() / 8, kDebugTriangles,
                                    kDebugPositionOnly, kDebugWorldPass)
                   ->buffers);
  // A negative count, an unknown kind and an unknown layout are each refused in the same way: the
  // object is returned, but without buffers.
  EXPECT_FALSE(render_.CreateObject("neg", -5, kDebugPoints, kDebugPositionOnly, kDebugWorldPass)->buffers);
  EXPECT_FALSE(render_.CreateObject("kind", 5, 9, kDebugPositionOnly, kDebugWorldPass)->buffers);
  EXPECT_FALSE(render_.CreateObject("layout", 5, kDebugPoints, 3, kDebugWorldPass)->buffers);
  render_.SetObjectVertices("huge", xyz.data(), 3, 1);  // no buffers: ignored
  // The object can still be found by name although it has no buffers. Its 268435455 positions of
  // 12 bytes would take about 3.2 billion bytes, more than a signed 32-bit size can hold.
  EXPECT_EQ(render_.FindObject("huge")->vertex_count, 0);

  // Only objects that are not persistent are emptied here, so the built-in grid keeps its 44.
  render_.ResetTransientObjects();
  EXPECT_EQ(lines->draw_count, 0);
  EXPECT_EQ(render_.FindObject("gridplane")->draw_count, 44);
  // An explicit clear also works on a persistent object.
  render_.ClearObjectVertices("gridplane");
  EXPECT_EQ(render_.FindObject("gridplane")->draw_count, 0);
  // The pointer in lines is not to be used from here on, as its object has been removed from the
  // store.
  render_.DeleteObject("l");
  EXPECT_EQ(render_.FindObject("l"), nullptr);
  render_.SetObjectColor("nothing", 1, 1, 1, 1);  // unknown names are ignored
  // GL keeps an error until it is read, so this one check covers the refused calls above as well:
  // they have to be stopped before they reach GL.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// One horizontal red line through the middle of the image, drawn in the
// world pass with identity view and projection; a half-transparent points
// object blends and leaves depth testing on, blending off.
TEST_F(DebugRenderTest, DrawsLinesAndAppliesTheAlphaRule) {
  render_.Init();
  // These two are the built-ins of the world pass. Hidden, they leave only the test's own objects
  // in the image.
  render_.SetPlaneAxisVisible(false);
  render_.SetGridPlaneVisible(false);
  gxtest::RenderTarget target;
  RenderContext context;
  // With identity matrices these are clip coordinates, so the line covers the middle nine tenths
  // of the width.
  const float line[] = {-0.9f, 0, 0, 0.9f, 0, 0};
  const uint32_t pair[] = {0, 1};
  render_.CreateObject("line", 2, kDebugLines, kDebugPositionOnly, kDebugWorldPass);
  render_.SetObjectVertices("line", line, 6, 2);
  render_.SetObjectIndices("line", pair, 8, 1);
  render_.SetObjectColor("line", 1, 0, 0, 1);
  render_.SetObjectSize("line", 1.0f);
  target.Begin(0, 0, 0, 1);
  render_.DrawWorld(context, 0);
  const std::vector<uint8_t> red = {255, 0, 0, 255}, black = {0, 0, 0, 255};
  int red_rows = 0;
  // Counts red rows instead of naming one. In an image of even height y = 0 lies on the border
  // between two rows, and which of them is filled is up to the rasteriser.
  for (int y = 0; y < gxtest::RenderTarget::kSize; ++y) red_rows += target.Pixel(32, y) == red;
  EXPECT_EQ(red_rows, 1);
  EXPECT_EQ(target.Pixel(32, 10), black);
  EXPECT_EQ(target.Pixel(1, 32), black);  // the line stops at x = 0.9

  const float point[] = {0, 0, 0};
  render_.CreateObject("p", 1, kDebugPoints, kDebugPositionOnly, kDebugWorldPass);
  render_.SetObjectVertices("p", point, 3, 1);
  render_.SetObjectColor("p", 1, 0, 0, 0.5f);
  render_.SetObjectSize("p", 8.0f);
  render_.SetObjectVisible("line", false);
  target.Begin(0, 1, 0, 1);
  // Both states are set to the opposite of what is expected afterwards, so the checks prove that
  // DrawWorld sets them itself.
  glEnable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  render_.DrawWorld(context, 0);
  const std::vector<uint8_t> mixed = target.Pixel(32, 32);
  // Half red over opaque green gives about 128 and 127; the tolerance of 2 allows for rounding in
  // the blend.
  EXPECT_NEAR(mixed[0], 128, 2);
  EXPECT_NEAR(mixed[1], 127, 2);
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  render_.SetObjectColor("p", 1, 0, 0, 1);
  // Blending is switched on beforehand, yet an opaque object has to come out as pure red and leave
  // blending off.
  glEnable(GL_BLEND);
  target.Begin(0, 1, 0, 1);
  render_.DrawWorld(context, 0);
  EXPECT_EQ(target.Pixel(32, 32), red);
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
  EXPECT_FALSE(glIsEnabled(GL_BLEND));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The lit path shades by the object-space normal against the normalised
// camera position; a depth-only object writes depth and no colour outside
// the debug-camera pass.
TEST_F(DebugRenderTest, LitAndDepthOnlyTriangles) {
  render_.Init();
  render_.SetPlaneAxisVisible(false);
  render_.SetGridPlaneVisible(false);
  gxtest::RenderTarget target;
  RenderContext context;
  context.camera_position[2] = 5.0f;  // light along +z
  // Full-screen quad facing +z, normal (0, 0, 0.5): normalised in the shader.
  std::vector<float> quad;
  const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
  // Nine floats a corner: position, normal and white. Four corners make the 36 floats passed
  // below.
  for (const auto& c : corners) quad.insert(quad.end(), {c[0], c[1], 0, 0, 0, 0.5f, 1, 1, 1});
  const uint32_t tris[] = {0, 1, 2, 0, 2, 3};
  render_.CreateObject("q", 4, kDebugTriangles, kDebugPositionNormalColor, kDebugWorldPass);
  render_.SetObjectVertices("q", quad.data(), 36, 4);
  render_.SetObjectIndices("q", tris, 24, 2);
  target.Begin(0, 0, 0, 1);
  glEnable(GL_DEPTH_TEST);
  render_.DrawWorld(context, 0);
  // The normalised normal points straight at the light, so the white vertex colour arrives at full
  // strength.
  EXPECT_EQ(target.Pixel(10, 50), (std::vector<uint8_t>{255, 255, 255, 255}));

  render_.SetObjectDepthOnly("q", true);
  int manager_stand_in = 0;
  context.shader_manager = reinterpret_cast<CShaderMgr*>(&manager_stand_in);
  // Cleared to blue so that any colour written by the quad would show. The pixel has to stay blue.
  target.Begin(0, 0, 1, 1);
  render_.DrawWorld(context, 0);
  EXPECT_EQ(target.Pixel(10, 50), (std::vector<uint8_t>{0, 0, 255, 255}));
  // Masking colour writes must end with the draw. A mask left off would also stop later clears and
  // objects from changing the image.
  GLboolean mask[4] = {};
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  EXPECT_TRUE(mask[0] && mask[1] && mask[2] && mask[3]);
}

TEST_F(DebugRenderTest, PointSetsClampAndCount) {
  render_.Set2DPoints(nullptr, 0);  // before Init: nothing
  EXPECT_EQ(render_.point_count_2d(), 0);
  render_.Init();
  std::vector<float> xyz(3 * 1500, 0.0f);
  // The cases run in order on the same point set. A null pointer with a count keeps the 3 points
  // of the row before, while a negative count empties the set.
  const struct {
    const char* what;
    const float* data;
    int n;
    int count;
  } cases[] = {
      {"1500 points keep 1000", xyz.data(), 1500, 1000},
      {"then 3", xyz.data(), 3, 3},
      {"null with a count changes nothing", nullptr, 5, 3},
      {"negative counts as 0", xyz.data(), -2, 0},
      {"then 2", xyz.data(), 2, 2},
  };
  for (const auto& c : cases) {
    render_.Set2DPoints(c.data, c.n);
    EXPECT_EQ(render_.point_count_2d(), c.count) << c.what;
    // The stored count, the draw count and the vertex list must agree after every call, including
    // the one cut to 1000.
    EXPECT_EQ(render_.points_2d()->draw_count, c.count) << c.what;
    EXPECT_EQ(render_.points_2d()->vertices.size(), static_cast<size_t>(c.count)) << c.what;
  }
  render_.Set3DPoints(xyz.data(), 5);
  // A second call replaces the points and does not append to them, so 2 remain and not 7.
  render_.Set3DPoints(xyz.data(), 2);
  EXPECT_EQ(render_.points_3d()->draw_count, 2);
  // The bounds of a point set stay unset even when it holds points, so they cannot be used for
  // culling or framing.
  EXPECT_FALSE(render_.points_3d()->bounds.IsValid());

  // Drawn in yellow in the overlay box's coordinates.
  const float at[] = {0.5f, 0.5f, 0.0f};
  // The box runs from 0 to 1 in x and y, so the point (0.5, 0.5) falls in the middle of the image.
  render_.SetOverlayBox(0, 1, 0, 1, -1, 1);
  render_.Set2DPoints(at, 1);
  render_.Show2DPoints(true);
  gxtest::RenderTarget target;
  target.Begin(0, 0, 0, 1);
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  RenderContext context;
  render_.DrawOverlay(context, 0);
  EXPECT_EQ(target.Pixel(32, 32), (std::vector<uint8_t>{255, 255, 0, 255}));
  EXPECT_EQ(target.Pixel(5, 5), (std::vector<uint8_t>{0, 0, 0, 255}));
  // The overlay leaves depth test and depth writes as it found them.
  GLboolean depth_mask = GL_FALSE;
  glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_mask);
  EXPECT_TRUE(depth_mask);
  EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
}

TEST_F(DebugRenderTest, MarkerCornersFollowTheOrientation) {
  render_.Init();
  RenderContext context;
  // Each orientation starts the same square at a different corner. In the order 0, 2, 1, 3 the
  // first vertex steps once around it, from lower left to upper left, upper right and lower right,
  // always at depth -2.
  const struct {
    int orientation;
    float first[3];
  } cases[] = {{0, {-0.2f, -0.2f, -2}}, {2, {-0.2f, 0.2f, -2}}, {1, {0.2f, 0.2f, -2}}, {3, {0.2f, -0.2f, -2}}};
  for (const auto& c : cases) {
    render_.DrawOverlay(context, c.orientation);  // stores the orientation
    // The corners are computed in this call from the orientation stored by the draw before it, so
    // swapping the two would test the previous orientation. The arguments are x, y, z, w; this is
    // the identity.
    render_.SetMarkerRotation(0, 0, 0, 1);
    const Vertex& v = render_.rotation_marker()->vertices[0];
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(v.position[k], c.first[k], 1e-6f) << c.orientation;
  }
  render_.DrawOverlay(context, 0);
  render_.SetMarkerRotation(0, 0, 0, 1);
  const float corners[4][2] = {{-0.2f, -0.2f}, {-0.2f, 0.2f}, {0.2f, 0.2f}, {0.2f, -0.2f}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(render_.rotation_marker()->vertices[i].position[0], corners[i][0]);
    EXPECT_FLOAT_EQ(render_.rotation_marker()->vertices[i].position[1], corners[i][1]);
  }
  // A quarter turn about z: (x, y) -> (-y, x) transposed, so (x, y) -> (y, -x).
  const float s = std::sqrt(0.5f);
  // Vertex 1 starts at (-0.2, 0.2), so (y, -x) puts it at (0.2, 0.2).
  render_.SetMarkerRotation(0, 0, s, s);
  EXPECT_NEAR(render_.rotation_marker()->vertices[1].position[0], 0.2f, 1e-6f);
  EXPECT_NEAR(render_.rotation_marker()->vertices[1].position[1], 0.2f, 1e-6f);
}

TEST_F(DebugRenderTest, GridBoxWithoutAGridTextureIsReportedAndDrawn) {
  gxtest::ReportCapture reports;
  render_.Init();
  render_.ShowGridBox(true);
  // Without a cache there is no grid texture to bind. One draw must give exactly one report and
  // then carry on without a GL error.
  RenderContext context;  // no resource cache
  gxtest::RenderTarget target;
  target.Begin(0, 0, 0, 1);
  render_.DrawWorld(context, 0);
  EXPECT_EQ(reports.Count("==== de3rido error ==== GridTexture in CCacheResourceManager is invalid"), 1);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(DebugRenderTest, ReleaseDeletesEverythingAndCanRepeat) {
  render_.Init();
  // The buffer names are copied out first because Release destroys the objects that own them.
  const GLuint grid = render_.FindObject("gridplane")->buffers->vertex.name();
  const GLuint box = render_.grid_box()->vertex_buffer.name();
  render_.Release();
  EXPECT_FALSE(glIsBuffer(grid));
  EXPECT_FALSE(glIsBuffer(box));
  EXPECT_TRUE(render_.objects().empty());
  EXPECT_EQ(render_.debug_camera(), nullptr);
  // Release has to be repeatable: TearDown calls it once more after this test. The calls that
  // follow must likewise do nothing harmful when there is no camera, marker or object left.
  render_.Release();
  render_.SetMarkerRotation(0, 0, 0, 1);
  render_.DrawFromDebugCamera();
  RenderContext context;
  render_.DrawWorld(context, 0);
  render_.DrawOverlay(context, 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(DebugRenderTest, DebugCameraPassDrawsItsGrid) {
  render_.Init();
  gxtest::RenderTarget target;
  target.Begin(0, 0, 0, 1);
  // The camera looks straight down the z axis at the origin, which centres the grid in the image.
  render_.DebugCameraLookAt({0, 0, 10}, {0, 0, 0}, {0, 1, 0});
  render_.DebugCameraSetPerspective(60, 1, 0.1f, 50);
  render_.DrawFromDebugCamera();
  // The land grid's centre line x = 0 runs through the middle column.
  int cyan = 0;
  for (int y = 0; y < gxtest::RenderTarget::kSize; ++y) {
    const std::vector<uint8_t> p = target.Pixel(32, y);
    // Needs both green and blue at full strength, so a purely green pixel does not count. The
    // green y axis of the camera pass may cover part of this column, which is why only a lower
    // bound is checked.
    cyan += p[1] == 255 && p[2] == 255;
  }
  EXPECT_GT(cyan, 20);
}

// The camera's upload skips a location of -1: {-1, v} only the view,
// {p, -1} only the projection, {-1, -1} nothing.
TEST_F(DebugRenderTest, CameraUploadsOnlyPresentLocations) {
  CShader program;
  ASSERT_TRUE(program.CompileAndLink(
      "attribute vec3 position; uniform mat4 p; uniform mat4 v; void main() { gl_Position = p * v * vec4(position, 1.0); }",
      "precision mediump float; void main() { gl_FragColor = vec4(1.0); }"));
  const GLint p = program.GetUniformLocation("p"), v = program.GetUniformLocation("v");
  ASSERT_NE(p, -1);
  ASSERT_NE(v, -1);
  CCameraEntity camera({0, 1, 8}, {0, 1, -1}, {0, 1, 0}, 40.0f, 0.1f, 100.0f, 1.5f);
  // In the table 0 stands for a location that is present and is replaced by the real one below; -1
  // is passed on unchanged.
  const struct {
    int locations[2];
    bool projection, view;
  } cases[] = {{{-1, -1}, false, false}, {{-1, 0}, false, true}, {{0, -1}, true, false}};
  for (const auto& c : cases) {
    program.Use();
    // Both uniforms are set to zeros before each case, so one that the upload skips can be told
    // from one it wrote.
    const Mat4 zero = [] {
      Mat4 m;
      for (float& e : m.m) e = 0.0f;
      return m;
    }();
    // glUniform calls act on the program in use, so Use has to come before these lines and stay in
    // effect through the upload.
    glUniformMatrix4fv(p, 1, GL_FALSE, zero.m);
    glUniformMatrix4fv(v, 1, GL_FALSE, zero.m);
    const int locations[2] = {c.locations[0] == -1 ? -1 : p, c.locations[1] == -1 ? -1 : v};
    camera.UploadUniforms(locations);
    float got_p[16], got_v[16];
    glGetUniformfv(program.program(), p, got_p);
    glGetUniformfv(program.program(), v, got_v);
    // Two entries that are -1 for this camera and 0 in the cleared matrices: element 11 of a
    // perspective projection, and element 13 of the view, the negated eye height of 1.
    EXPECT_EQ(got_p[11], c.projection ? -1.0f : 0.0f);
    EXPECT_EQ(got_v[13], c.view ? -1.0f : 0.0f);
    program.Unuse();
  }
}

}  // namespace
}  // namespace gxrender
