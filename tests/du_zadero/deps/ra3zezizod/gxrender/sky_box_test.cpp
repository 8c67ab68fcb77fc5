// Sky box: a six-colour cube map seen from inside, translation-free views,
// lost buffers and teardown.
#include <gtest/gtest.h>

#include <memory>

#include "gl_test_fixture.h"
#include "gxrender/camera_entity.h"
#include "gxrender/legacy_material.h"
#include "gxrender/look_at.h"
#include "gxrender/mesh_buffer.h"
#include "gxrender/shader.h"
#include "gxrender/sky_box_entity.h"
#include "gxrender/texture.h"
#include "gxrender_test_kit.h"
#include "scene_gl_kit.h"

namespace gxrender {
namespace {

// The box spans -1 to 1 around the origin, so a vertex position is also the direction from its
// centre and can be used for the cube map lookup as it is.
const char kVertex[] =
    "attribute vec3 position; uniform mat4 matProjViewModel; varying vec3 dir;"
    "void main() { dir = position; gl_Position = matProjViewModel * vec4(position, 1.0); }";
const char kFragment[] =
    "precision mediump float; uniform samplerCube textureCubeMap; varying vec3 dir;"
    "void main() { gl_FragColor = textureCube(textureCubeMap, dir); }";

// +X red, -X green, +Y blue, -Y yellow, +Z magenta, -Z cyan.
const uint8_t kFaces[6][4] = {{255, 0, 0, 255},   {0, 255, 0, 255},   {0, 0, 255, 255},
                              {255, 255, 0, 255}, {255, 0, 255, 255}, {0, 255, 255, 255}};

class SkyBoxTest : public dz_test::GLTest {
 protected:
  void SetUp() override {
    // The base fixture comes first because creating the texture and the program needs its GL
    // context; TearDown releases both before the base for the same reason.
    dz_test::GLTest::SetUp();
    const void* faces[6];
    // Faces are passed in GL's order +X, -X, +Y, -Y, +Z, -Z, one RGBA texel each, so a hit
    // anywhere on a face gives its flat colour.
    for (int i = 0; i < 6; ++i) faces[i] = kFaces[i];
    cube_.reset(new CCubeTexture());
    cube_->Create(GL_TEXTURE_CUBE_MAP, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, GL_RGBA, faces, GL_CLAMP_TO_EDGE,
                  GL_CLAMP_TO_EDGE, GL_NEAREST, GL_NEAREST, false, 0, 0, nullptr, nullptr);
    program_.reset(new CShader());
    ASSERT_TRUE(program_->CompileAndLink(kVertex, kFragment));
  }
  void TearDown() override {
    program_.reset();
    cube_.reset();
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    dz_test::GLTest::TearDown();
  }
  std::vector<uint8_t> Render(CSkyBoxEntity& sky, const Mat4& view) {
    target_.Begin(0, 0, 0, 1);
    CCameraEntity camera({0, 0, 0}, {0, 0, -1}, {0, 1, 0}, 90.0f, 0.1f, 10.0f, 1.0f);
    program_->Use();
    sky.Draw(program_.get(), view, camera.projection());
    program_->Unuse();
    return target_.Pixels();
  }
  static std::vector<uint8_t> Colour(const uint8_t* c) { return std::vector<uint8_t>(c, c + 4); }
  static std::vector<uint8_t> At(const std::vector<uint8_t>& image, int x, int y) {
    const size_t i = (static_cast<size_t>(y) * gxtest::RenderTarget::kSize + x) * 4;
    return std::vector<uint8_t>(image.begin() + i, image.begin() + i + 4);
  }

  std::unique_ptr<CCubeTexture> cube_;
  std::unique_ptr<CShader> program_;
  gxtest::RenderTarget target_;
};

TEST_F(SkyBoxTest, CubeBuildsTheBoxAndItsMaterial) {
  CSkyBoxEntity sky(1, 0.5f);
  EXPECT_TRUE(sky.CreateCube(cube_.get()));
  ASSERT_EQ(sky.mesh_group()->meshes.size(), 1u);
  const MeshBuffer& mesh = *sky.mesh_group()->meshes[0];
  // Six faces of two triangles with three corners each make 36; corners are not shared, so there
  // are as many vertices as indices.
  EXPECT_EQ(mesh.vertices.size(), 36u);
  EXPECT_EQ(mesh.indices.size(), 36u);
  EXPECT_EQ(mesh.material_index, 0);
  EXPECT_EQ(mesh.bounds.min.x, -1.0f);
  EXPECT_EQ(mesh.bounds.max.z, 1.0f);
  ASSERT_NE(sky.material(), nullptr);
  EXPECT_EQ(sky.material()->name, "Material0");
  EXPECT_NE(sky.material()->twoSided, 0);
  EXPECT_EQ(sky.blend(), 1);
}

// Looking along each axis shows that face's colour in the middle of the
// image; a view with a translation draws exactly the same image.
TEST_F(SkyBoxTest, EachDirectionShowsItsFaceWhateverTheTranslation) {
  CSkyBoxEntity sky(0, 0.0f);
  sky.CreateCube(cube_.get());
  // For the two Y directions up is +Z, since an up vector parallel to the view direction gives no
  // usable look-at matrix.
  const struct {
    Vec3 direction, up;
    int face;
  } cases[] = {
      {{1, 0, 0}, {0, 1, 0}, 0}, {{-1, 0, 0}, {0, 1, 0}, 1}, {{0, 1, 0}, {0, 0, 1}, 2},
      {{0, -1, 0}, {0, 0, 1}, 3}, {{0, 0, 1}, {0, 1, 0}, 4}, {{0, 0, -1}, {0, 1, 0}, 5},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> image = Render(sky, LookAtMatrix({0, 0, 0}, c.direction, c.up));
    EXPECT_EQ(At(image, 32, 32), Colour(kFaces[c.face])) << c.face;
    // This eye lies outside the box, so a view that kept its translation would give a different
    // image. Adding direction to eye leaves the rotation unchanged.
    const Vec3 eye(3.5f, -2.0f, 7.0f);
    EXPECT_EQ(Render(sky, LookAtMatrix(eye, eye + c.direction, c.up)), image) << c.face;
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  GLint active = -1;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  EXPECT_EQ(active, GL_TEXTURE0);
}

TEST_F(SkyBoxTest, LostBuffersAreReportedOnceAndRecreated) {
  gxtest::ReportCapture reports;
  CSkyBoxEntity sky(0, 0.0f);
  sky.CreateCube(cube_.get());
  const Mat4 view = LookAtMatrix({0, 0, 0}, {0, 0, -1}, {0, 1, 0});
  const std::vector<uint8_t> before = Render(sky, view);
  MeshBuffer& mesh = *sky.mesh_group()->meshes[0];
  // The name is read before the deletion because the report must quote the old id.
  const GLuint lost = mesh.vertex_buffer.name();
  const GLuint names[2] = {lost, mesh.index_buffer->name()};
  // The names are deleted directly in GL, so the mesh still holds ids that no longer exist. The
  // next draw has to notice this, create new buffers and already show the same image; the draw
  // after it must be silent.
  glDeleteBuffers(2, names);
  reports.Clear();
  EXPECT_EQ(Render(sky, view), before);
  EXPECT_EQ(reports.Count("==== de3rido error ==== vbo: non-zero vbo id becomes invalid: " + std::to_string(lost)), 1);
  reports.Clear();
  Render(sky, view);
  EXPECT_TRUE(reports.lines().empty());
}

TEST_F(SkyBoxTest, WithoutATextureTheSamplerIsLeftAlone) {
  CSkyBoxEntity sky(0, 0.0f);
  EXPECT_TRUE(sky.CreateCube(nullptr));
  program_->Use();
  // glUniform1i acts on the program in use, hence the Use and Unuse pair. Unit 7 is a marker that
  // a draw setting the sampler to its own unit would overwrite.
  glUniform1i(program_->GetUniformLocation("textureCubeMap"), 7);
  program_->Unuse();
  Render(sky, Mat4());
  GLint unit = -1;
  glGetUniformiv(program_->program(), program_->GetUniformLocation("textureCubeMap"), &unit);
  EXPECT_EQ(unit, 7);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(SkyBoxTest, TeardownDeletesTheBuffersOrJustFreesWithoutAContext) {
  GLuint names[2];
  {
    CSkyBoxEntity sky(0, 0.0f);
    sky.CreateCube(cube_.get());
    names[0] = sky.mesh_group()->meshes[0]->vertex_buffer.name();
    names[1] = sky.mesh_group()->meshes[0]->index_buffer->name();
    // glIsBuffer is true only once a name has been bound, so this shows that CreateCube makes the
    // buffers at once and not at the first draw.
    ASSERT_TRUE(glIsBuffer(names[0]));
  }
  EXPECT_FALSE(glIsBuffer(names[0]));
  EXPECT_FALSE(glIsBuffer(names[1]));

  // Context gone: nothing is deleted, all memory is freed (the sanitizer
  // build checks the latter).
  auto sky = std::make_unique<CSkyBoxEntity>(0, 0.0f);
  sky->CreateCube(cube_.get());
  const GLuint kept[2] = {sky->mesh_group()->meshes[0]->vertex_buffer.name(),
                          sky->mesh_group()->meshes[0]->index_buffer->name()};
  // With no current context the destructor must not delete GL buffers. Making the shared context
  // current again allows asking for the names, which must still exist; the test then deletes them
  // itself so they do not stay behind in the shared context.
  dovoradad::EaglContext::clearCurrent();
  sky.reset();
  ASSERT_TRUE(dz_test::SharedGLContext().makeCurrent());
  EXPECT_TRUE(glIsBuffer(kept[0]));
  EXPECT_TRUE(glIsBuffer(kept[1]));
  glDeleteBuffers(2, kept);
}

}  // namespace
}  // namespace gxrender
