// Static mesh entity and face-mesh binding on a two-mesh glTF written here:
// passes, mirroring, occlusion, blend modes, the face-mesh mode and its
// dictionary, bounds and teardown; the imported-mesh creation helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "gl_test_fixture.h"
#include "gxrender/assimp_mesh.h"
#include "gxrender/base_material.h"
#include "gxrender/cache_resource_manager.h"
#include "gxrender/legacy_material.h"
#include "gxrender/material_defs.h"
#include "gxrender/mesh_buffer.h"
#include "gxrender/mesh_creation.h"
#include "gxrender/mesh_draw_util.h"
#include "gxrender/mesh_entity.h"
#include "gxrender/mesh_group.h"
#include "gxrender/render_context.h"
#include "gxrender/scene_components.h"
#include "gxrender/shader.h"
#include "gxrender/shader_program.h"
#include "gxrender/texture.h"
#include "gxrender_test_kit.h"
#include "scene_gl_kit.h"

namespace gxrender {
namespace {

using Pixel = std::vector<uint8_t>;
// Colours are compared as exact RGBA bytes, so a pixel of kBlack means that nothing touched the
// cleared target there.
const Pixel kRed = {255, 0, 0, 255}, kBlue = {0, 0, 255, 255}, kBlack = {0, 0, 0, 255};

// Positions go through matProjViewModel, so a quad drawn with this shader moves with the model
// matrix.
const char kColourVertex[] =
    "attribute vec3 position; uniform mat4 matProjViewModel;"
    "void main() { gl_Position = matProjViewModel * vec4(position, 1.0); }";
const char kColourFragment[] =
    "precision mediump float; uniform vec4 matColorDiffuse; void main() { gl_FragColor = matColorDiffuse; }";
const char kFaceVertex[] =
    "attribute vec3 position; attribute vec2 texCoord1; uniform mat4 matProjViewModel; varying vec2 uv1;"
    "void main() { uv1 = texCoord1; gl_Position = matProjViewModel * vec4(position, 1.0); }";
const char kFaceFragment[] =
    "precision mediump float; uniform float mixAlpha; uniform sampler2D mixTexture; varying vec2 uv1;"
    "void main() { gl_FragColor = vec4(texture2D(mixTexture, uv1).rgb, mixAlpha); }";
// Positions are used as clip coordinates directly, so model, view and projection matrices have no
// effect on programs built from this.
const char kPlainVertex[] = "attribute vec3 position; void main() { gl_Position = vec4(position, 1.0); }";
const char kHalfRedFragment[] = "precision mediump float; void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 0.5); }";
// The sample point is fixed and the texel is multiplied by the material colour. White therefore
// leaves the colour unchanged, and any other texel shows up as a wrong pixel.
const char kTexturedFragment[] =
    "precision mediump float; uniform sampler2D texture0; uniform vec4 matColorDiffuse;"
    "void main() { gl_FragColor = texture2D(texture0, vec2(0.5)) * matColorDiffuse; }";
const char kBlueFragment[] = "precision mediump float; void main() { gl_FragColor = vec4(0.0, 0.0, 1.0, 1.0); }";


class MeshEntityTest : public dz_test::GLTest {
 protected:
  // Loads two meshes and gives both the same program but different diffuse colours, so the colour
  // at a pixel tells which mesh's material was drawn there. Tests start with two opaque meshes and
  // change what they need through Material() and Mesh().
  void SetUp() override {
    dz_test::GLTest::SetUp();
    cache_.reset(new CCacheResourceManager(nullptr));
    model_ = gxtest::TwoMeshModel();
    // layout_ borrows the bytes of model_ and copies nothing, so model_ must stay unchanged while
    // layout_ is in use. The teardown test loads from it a second time.
    layout_.modelData = reinterpret_cast<const unsigned char*>(model_.data());
    layout_.modelSize = model_.size();
    asset_ = CreateAssimpMeshFromMemory(cache_.get(), "two.gltf", layout_, false, false);
    ASSERT_NE(asset_, nullptr);
    ASSERT_EQ(asset_->meshGroup->meshes.size(), 2u);
    MeshGroup& group = *asset_->meshGroup;
    ASSERT_GE(group.materials.size(), 2u);
    colour_.reset(new CShader());
    ASSERT_TRUE(colour_->CompileAndLink(kColourVertex, kColourFragment));
    const float red[4] = {1, 0, 0, 1}, blue[4] = {0, 0, 1, 1};
    for (int i = 0; i < 2; ++i) {
      LegacyMaterial* m = Material(i);
      m->program = colour_.get();
      std::memcpy(m->diffuse, i == 0 ? red : blue, sizeof red);
      m->transparent = false;
      m->twoSided = 0;
    }
    entity_.reset(new CMeshEntity(asset_, nullptr));
  }
  // The entity goes before the asset it was built from, and the asset before the shader its
  // materials point to. The GL state is put back because tests change it on purpose: the
  // blend-mode test, for one, switches blending on and depth writes off.
  void TearDown() override {
    entity_.reset();
    asset_.reset();
    colour_.reset();
    cache_.reset();
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glFrontFace(GL_CCW);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    dz_test::GLTest::TearDown();
  }
  // Looks the material up through the mesh's own material_index, since the order of materials need
  // not be that of meshes. The index must be in range, so a test that breaks it must not call this
  // for that mesh afterwards.
  LegacyMaterial* Material(int mesh) {
    MeshGroup& group = *asset_->meshGroup;
    return group.materials[static_cast<size_t>(group.meshes[static_cast<size_t>(mesh)]->material_index)];
  }
  MeshBuffer& Mesh(int i) { return *asset_->meshGroup->meshes[static_cast<size_t>(i)]; }
  // With an identity matrix, this sample point lies on mesh 0 (x from -1 to 0) and that of Right()
  // on mesh 1 (x from 0 to 1).
  Pixel Left() { return target_.Pixel(16, 32); }
  Pixel Right() { return target_.Pixel(48, 32); }
  // Reads the enable flag of vertex attribute 9 from GL, so that tests can see whether a face-mesh
  // draw left the array switched on.
  static bool Attribute9Enabled() {
    GLint on = 0;
    glGetVertexAttribiv(9, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &on);
    return on != 0;
  }
  static GLint CurrentProgram() { return dz_test::GetInteger(GL_CURRENT_PROGRAM); }

  std::unique_ptr<CCacheResourceManager> cache_;
  std::string model_;
  ModelLayout layout_;
  std::shared_ptr<CAssimpMesh> asset_;
  std::unique_ptr<CShader> colour_;
  std::unique_ptr<CMeshEntity> entity_;
  // Shared by the draws of one test. Its resource_cache and shadow_pass_shader are filled in by
  // the tests that need them.
  RenderContext context_;
  gxtest::RenderTarget target_;
};

TEST_F(MeshEntityTest, PassesDrawTheirMaterialsOnly) {
  const struct {
    const char* what;
    bool right_transparent;
    int pass;
    Pixel left, right;
  } cases[] = {
      {"opaque pass, both opaque", false, 0, kRed, kBlue},
      {"transparent pass, both opaque", false, 1, kBlack, kBlack},
      {"opaque pass skips the transparent mesh", true, 0, kRed, kBlack},
      {"transparent pass draws only it", true, 1, kBlack, kBlue},
  };
  // Only the right mesh changes its transparency. The left one stays opaque, so it must vanish in
  // pass 1 whatever the right one does.
  for (const auto& c : cases) {
    Material(1)->transparent = c.right_transparent;
    target_.Begin(0, 0, 0, 1);
    entity_->DrawPass(&context_, c.pass, 3);
    EXPECT_EQ(Left(), c.left) << c.what;
    EXPECT_EQ(Right(), c.right) << c.what;
    EXPECT_EQ(CurrentProgram(), 0) << c.what;
  }
  // The entity remembers the instance id of the latest DrawPass, here the 3 passed in every round
  // of the loop.
  EXPECT_EQ(entity_->current_instance(), 3);
  // A mesh whose material index names no material is never drawn.
  Mesh(1).material_index = 7;
  // Both passes run on one cleared target, so the mesh would show if either of them accepted it.
  target_.Begin(0, 0, 0, 1);
  entity_->DrawPass(&context_, 0, 0);
  entity_->DrawPass(&context_, 1, 0);
  EXPECT_EQ(Right(), kBlack);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A material without a picture draws with its colour: the sampler gets the
// white texture, not a transparent black one nor whatever unit 0 held.
TEST_F(MeshEntityTest, UntexturedMaterialDrawsItsColour) {
  CShader textured;
  ASSERT_TRUE(textured.CompileAndLink(kColourVertex, kTexturedFragment));
  Material(0)->program = &textured;
  ASSERT_EQ(Material(0)->diffuseTexture, nullptr);
  context_.resource_cache = cache_.get();
  // Green is the trap. Green times the red diffuse (1, 0, 0, 1) gives black, so sampling the stale
  // texture cannot pass for the expected red.
  const uint8_t green[4] = {0, 255, 0, 255};
  GLuint stale = dz_test::RawTexture(1, 1, green);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, stale);
  target_.Begin(0, 0, 0, 1);
  entity_->DrawPass(&context_, 0, 0);
  EXPECT_EQ(Left(), kRed);
  // The first draw may have changed the binding of unit 0, so the stale texture is bound again
  // before the second draw path is tried.
  glBindTexture(GL_TEXTURE_2D, stale);
  target_.Begin(0, 0, 0, 1);
  entity_->DrawWithShader(&context_, &textured, nullptr);
  EXPECT_EQ(Left(), kRed);
  glDeleteTextures(1, &stale);
  context_.resource_cache = nullptr;
}

// A mirrored model matrix flips the winding; culling would drop the quad
// unless the front face turns clockwise for the draw, and it is
// counter-clockwise again afterwards.
TEST_F(MeshEntityTest, MirroredModelsStayVisible) {
  // A default Mat4 is the identity. Negating element 0 mirrors x, which moves the left quad from
  // -1..0 to 0..1, where Right() samples it.
  Mat4 mirror;
  mirror[0] = -1.0f;
  auto selection = std::make_shared<SubmeshMapping>();
  selection->nodeName = "left";
  selection->meshIndices = {0};
  target_.Begin(0, 0, 0, 1);
  entity_->DrawMeshes(&context_, selection, Material(0), nullptr, nullptr, mirror, 0, 0);
  EXPECT_EQ(Right(), kRed);
  EXPECT_EQ(Left(), kBlack);
  EXPECT_EQ(dz_test::GetInteger(GL_FRONT_FACE), GL_CCW);

  // Here the mirror is the entity's own matrix and both meshes are drawn, so the two colours swap
  // sides. Culling is enabled by hand, so a winding that was not compensated would leave both
  // pixels black.
  entity_->set_model_matrix(mirror);
  target_.Begin(0, 0, 0, 1);
  glEnable(GL_CULL_FACE);
  entity_->DrawWithShader(&context_, colour_.get(), nullptr);
  EXPECT_EQ(Right(), kRed);
  EXPECT_EQ(Left(), kBlue);
  EXPECT_EQ(dz_test::GetInteger(GL_FRONT_FACE), GL_CCW);
}

// Index 2 is one past the end and -1 is negative. Both give the same message, hence the count of
// 2. The valid index 1 stands between them, so the loop has to go on after a bad entry.
TEST_F(MeshEntityTest, OcclusionReportsABadIndexAndDrawsTheRest) {
  gxtest::ReportCapture reports;
  auto selection = std::make_shared<SubmeshMapping>();
  selection->meshIndices = {0, 2, 1, -1};
  target_.Begin(0, 0, 0, 1);
  colour_->Use();
  // The occlusion draw leaves the colour uniform to the caller. White on both sides shows that the
  // materials' red and blue were not applied.
  const float white[4] = {1, 1, 1, 1};
  colour_->SetUniform4fv("matColorDiffuse", 1, white, -1);
  entity_->DrawOcclusion(colour_.get(), Mat4(), Mat4(), Mat4(), selection);
  colour_->Unuse();
  EXPECT_EQ(reports.Count("==== de3rido error ==== occlusion mesh index exceeds mesh_buffer[2] limit."), 2);
  EXPECT_EQ(Left(), (Pixel{255, 255, 255, 255}));
  EXPECT_EQ(Right(), (Pixel{255, 255, 255, 255}));
}

// Standard definitions over a green background: 3 alpha, 2 premultiplied,
// 1 opaque, anything else keeps the caller's blending (here additive).
TEST_F(MeshEntityTest, StandardBlendModesAndToonPasses) {
  CShaderProgram half_red, blue;
  ASSERT_TRUE(half_red.Create(kPlainVertex, kHalfRedFragment));
  ASSERT_TRUE(blue.Create(kPlainVertex, kBlueFragment));
  auto selection = std::make_shared<SubmeshMapping>();
  selection->meshIndices = {0};
  // The source is (1, 0, 0, 0.5) over (0, 1, 0, 1). Mode 3 gives 0.5 red, 0.5 green and alpha 0.5
  // * 0.5 + 1 * 0.5 = 0.75, or 191. Mode 2 adds the full red to half the green, with alpha 0.5 +
  // 0.5 = 1. Mode 1 stores the source as it is. Mode 0 adds both, and alpha 1.5 clamps to 255.
  const struct {
    int mode;
    Pixel expected;
  } cases[] = {
      {3, {128, 128, 0, 191}},
      {2, {255, 128, 0, 255}},
      {1, {255, 0, 0, 128}},
      {0, {255, 255, 0, 255}},
  };
  for (const auto& c : cases) {
    StandardMaterialDef def;
    def.program = &half_red;
    def.render_mode = c.mode;
    // The caller's state is set afresh each round: blending on, additive, depth writes off.
    // DrawMeshes may change it for the draw but must hand back the blend switch and the depth mask
    // as they were, whatever the mode.
    target_.Begin(0, 1, 0, 1);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    glDepthMask(GL_FALSE);
    entity_->DrawMeshes(&context_, selection, nullptr, &def, nullptr, Mat4(), 0, 0);
    const Pixel p = Left();
    // Half intensity is 127.5, which may round either way, so the channels are compared with a
    // tolerance of 2.
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(p[k], c.expected[k], 2) << c.mode << " channel " << k;
    EXPECT_TRUE(glIsEnabled(GL_BLEND)) << c.mode;
    GLboolean mask = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_FALSE(mask) << c.mode;
  }
  // Toon: the main pass with back faces culled, the outline with front
  // faces culled (so a camera-facing quad shows only the main pass).
  ToonMaterialDef toon;
  // The two programs differ in colour, so any blue would show that the outline pass had reached a
  // quad facing the camera.
  toon.program = &half_red;
  toon.outline_program = &blue;
  target_.Begin(0, 1, 0, 1);
  // Culling is off before the call and must be off after it. The cull mode must also be back at
  // GL_BACK, since the outline pass needs front faces culled.
  glDisable(GL_CULL_FACE);
  entity_->DrawMeshes(&context_, selection, nullptr, nullptr, &toon, Mat4(), 0, 0);
  EXPECT_EQ(Left(), (Pixel{255, 0, 0, 128}));
  EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
  EXPECT_EQ(dz_test::GetInteger(GL_CULL_FACE_MODE), GL_BACK);

  gxtest::ReportCapture reports;
  // A definition without a program must be reported once and skipped, not dereferenced.
  StandardMaterialDef without_program;
  entity_->DrawMeshes(&context_, selection, nullptr, &without_program, nullptr, Mat4(), 0, 0);
  EXPECT_EQ(reports.Count("==== de3rido error ==== uber shader is nullptr, please check it!"), 1);
}

// The least a concrete pass needs: no uniform groups and placeholder shader names, as the test
// puts a linked program into m_program itself. Clone returns null, so this pass does not suit code
// that copies passes.
class FlatPass : public BasePass {
 public:
  void BuildUniformGroups(UniformGroupMap&, GLuint) override {}
  std::string GetVertexShaderName() const override { return "v"; }
  std::string GetFragmentShaderName() const override { return "f"; }
  std::unique_ptr<BasePass> Clone() const override { return nullptr; }
};
// Ignores textures and colours, so what is drawn depends on the program in its pass alone. Clone
// returns null here as well.
class FlatMaterial : public BaseMaterial {
 public:
  std::unique_ptr<BaseMaterial> Clone() const override { return nullptr; }
  void GetTextures(std::map<std::string, CTexture*>&) override {}
  void SetTexture(const std::string&, CTexture*) override {}
  void SetColor(float, float, float, float) override {}
};

// The bad index 9 sits between two valid ones. Both quads must turn blue, with exactly one report.
TEST_F(MeshEntityTest, PassMaterialsDrawTheSelectedMeshes) {
  FlatMaterial material;
  auto pass = std::make_unique<FlatPass>();
  pass->m_program = std::make_shared<CShaderProgram>();
  ASSERT_TRUE(pass->m_program->Create(kPlainVertex, kBlueFragment));
  material.m_passes.push_back(std::move(pass));
  gxtest::ReportCapture reports;
  auto selection = std::make_shared<SubmeshMapping>();
  selection->nodeName = "both";
  selection->meshIndices = {1, 9, 0};
  target_.Begin(0, 0, 0, 1);
  entity_->DrawMeshesWithMaterial(&context_, selection, &material, Mat4(), 0, 0);
  EXPECT_EQ(Left(), kBlue);
  EXPECT_EQ(Right(), kBlue);
  EXPECT_EQ(reports.Count("==== de3rido error ==== FATAL, mesh index excceeds mesh_buffer[2] limit."), 1);
}

// The mesh renderer over this entity: the instance's own legacy entry, else
// the shared one, each drawn only in its own pass.
TEST_F(MeshEntityTest, RendererDrawsEachInstanceEntryInItsPass) {
  MeshRenderer renderer(nullptr);
  renderer.meshEntity = entity_.get();
  renderer.mSelection = std::make_shared<SubmeshMapping>();
  renderer.mSelection->meshIndices = {0, 1};
  // Key -1 holds the shared entry and key 2 the entry of instance 2. They are copies, so making
  // one transparent leaves the asset's material opaque. The entry replaces the meshes' own
  // materials, which is why both quads take one colour.
  renderer.mLegacyMaterials[-1] = std::make_unique<LegacyMaterial>(*Material(0));  // red, opaque
  renderer.mLegacyMaterials[2] = std::make_unique<LegacyMaterial>(*Material(1));   // blue
  renderer.mLegacyMaterials[2]->transparent = true;
  const struct {
    int pass, instance;
    // Instance 0 has no entry and falls back to the opaque red one. Instance 2 has its own
    // transparent entry, which hides the shared one entirely: in pass 0 it draws nothing instead
    // of falling back to red.
    Pixel colour;
  } cases[] = {{0, 0, kRed}, {1, 0, kBlack}, {0, 2, kBlack}, {1, 2, kBlue}};
  for (const auto& c : cases) {
    target_.Begin(0, 0, 0, 1);
    renderer.Draw(&context_, Mat4(), c.pass, c.instance);
    EXPECT_EQ(Left(), c.colour) << "pass " << c.pass << " instance " << c.instance;
    EXPECT_EQ(Right(), c.colour) << "pass " << c.pass << " instance " << c.instance;
  }
  glDisable(GL_BLEND);
}

// A model that is still loading is a normal state, so the draws return without a report as well as
// without pixels.
TEST_F(MeshEntityTest, NothingIsDrawnWhileTheModelLoads) {
  gxtest::ReportCapture reports;
  asset_->ready = false;
  asset_->pending = 1;
  target_.Begin(0, 0, 0, 1);
  entity_->DrawPass(&context_, 0, 0);
  entity_->DrawWithShader(&context_, colour_.get(), nullptr);
  EXPECT_EQ(Left(), kBlack);
  EXPECT_TRUE(reports.lines().empty());
  asset_->pending = 0;
}

TEST_F(MeshEntityTest, ShadowCastersSkipTransparentMeshes) {
  // The shader comes from the context and its colour from the caller. White on the left shows that
  // the material's red is not applied. The program is in use before the call, so the 0 checked
  // below means that the draw itself released it.
  context_.shadow_pass_shader = colour_.get();
  colour_->Use();
  const float white[4] = {1, 1, 1, 1};
  colour_->SetUniform4fv("matColorDiffuse", 1, white, -1);
  Material(1)->transparent = true;
  target_.Begin(0, 0, 0, 1);
  entity_->DrawShadowCaster(&context_);
  EXPECT_EQ(Left(), (Pixel{255, 255, 255, 255}));
  EXPECT_EQ(Right(), kBlack);
  EXPECT_EQ(CurrentProgram(), 0);
}

TEST_F(MeshEntityTest, BoundingBoxSkipsMeshesThatStayEmpty) {
  entity_->UpdateBoundingBox();
  EXPECT_EQ(entity_->bounding_box().min.x, -1.0f);
  EXPECT_EQ(entity_->bounding_box().max.x, 1.0f);
  EXPECT_EQ(entity_->bounding_box().max.z, 0.0f);
  // Mesh 1 now has neither vertices nor bounds and is left out, while mesh 0 has lost just its
  // bounds and gets them back. The maximum x falls from 1 to 0, so the box is rebuilt on each
  // update and not merely grown.
  Mesh(1).vertices.clear();
  Mesh(1).bounds.Reset();
  Mesh(0).bounds.Reset();  // recomputed from the vertices
  entity_->UpdateBoundingBox();
  EXPECT_EQ(entity_->bounding_box().min.x, -1.0f);
  EXPECT_EQ(entity_->bounding_box().max.x, 0.0f);
  EXPECT_TRUE(entity_->bounding_box().IsValid());
}

TEST_F(MeshEntityTest, TeardownDeletesBuffersOrJustFreesWithoutAContext) {
  target_.Begin(0, 0, 0, 1);
  entity_->DrawPass(&context_, 0, 0);
  // The names are read before the reset, because Mesh() goes through asset_. The draw above has
  // created the buffers.
  const GLuint names[2] = {Mesh(0).vertex_buffer.name(), Mesh(0).index_buffer->name()};
  ASSERT_TRUE(glIsBuffer(names[0]));
  entity_.reset();
  asset_.reset();
  EXPECT_FALSE(glIsBuffer(names[0]));
  EXPECT_FALSE(glIsBuffer(names[1]));

  asset_ = CreateAssimpMeshFromMemory(cache_.get(), "late.gltf", layout_, false, false);
  ASSERT_NE(asset_, nullptr);
  // Creates the GL buffers without a draw, so there is something that the destruction below could
  // delete.
  EXPECT_TRUE(EnsureMeshBuffers(Mesh(0)));
  const GLuint kept = Mesh(0).vertex_buffer.name();
  // With no current context, destroying the asset must make no GL calls. The context is then made
  // current again, and the buffer name still being valid shows that no delete reached GL.
  dovoradad::EaglContext::clearCurrent();
  asset_.reset();
  ASSERT_TRUE(dz_test::SharedGLContext().makeCurrent());
  EXPECT_TRUE(glIsBuffer(kept));
}

// ---------------------------------------------------------------- face mesh

class FaceMeshTest : public MeshEntityTest {
 protected:
  // The base set-up must run first, since Material(0) needs the loaded asset. Only the left mesh
  // becomes a face mesh; the right one keeps the plain colour program as a control. The texture is
  // a single yellow texel, so every uv samples the same colour.
  void SetUp() override {
    MeshEntityTest::SetUp();
    face_.reset(new CShader());
    ASSERT_TRUE(face_->CompileAndLink(kFaceVertex, kFaceFragment));
    Material(0)->program = face_.get();
    Material(0)->faceMesh = 1;
    const uint8_t yellow[4] = {255, 255, 0, 255};
    texture_ = dz_test::RawTexture(1, 1, yellow);
  }
  void TearDown() override {
    glDeleteTextures(1, &texture_);
    face_.reset();
    MeshEntityTest::TearDown();
  }
  // The face-mesh points are the left mesh's vertices in reverse order.
  std::vector<float> Points() {
    // Point k is vertex n - 1 - k. The reversal makes a dictionary that merely pairs equal indices
    // fail the tests.
    std::vector<float> out;
    // The decrement sits in the condition because size_t cannot go below zero: four vertices are
    // visited as 3, 2, 1, 0.
    for (size_t i = Mesh(0).vertices.size(); i-- > 0;) {
      out.insert(out.end(), Mesh(0).vertices[i].position, Mesh(0).vertices[i].position + 3);
    }
    return out;
  }
  std::unique_ptr<CShader> face_;
  GLuint texture_ = 0;
};

TEST_F(FaceMeshTest, IndexAndDictionary) {
  gxtest::ReportCapture reports;
  EXPECT_EQ(entity_->SetFaceMeshIndex(-1), -1);
  EXPECT_EQ(reports.Count("==== de3rido error ==== input index -1 larger than mesh group count: 2"), 1);
  EXPECT_EQ(entity_->SetFaceMeshIndex(2), -1);
  EXPECT_FALSE(entity_->face_mesh_enabled());
  // The count is in floats, so 12 means four points. The call fails here because both
  // SetFaceMeshIndex calls above were refused.
  EXPECT_EQ(entity_->BuildFaceMeshDictionary(Points().data(), 12), -4);  // no index yet
  ASSERT_EQ(entity_->SetFaceMeshIndex(0), 0);
  EXPECT_TRUE(entity_->face_mesh_enabled());

  const std::vector<float> direct = Points();
  std::vector<float> swapped;  // vertex (x, y, z) stored as point (x, z, -y)
  // For example, vertex (1, 2, 3) becomes point (1, 3, -2).
  for (size_t i = 0; i < direct.size(); i += 3) swapped.insert(swapped.end(), {direct[i], direct[i + 2], -direct[i + 1]});
  const size_t n = Mesh(0).vertices.size();
  // The rows run in order on one entity. The failing rows follow a successful one and expect zero
  // entries, so a failed build must empty the dictionary and not keep the old mapping.
  const struct {
    const char* what;
    const float* points;
    int count;
    int result, swapped;
    size_t entries;
  } cases[] = {
      {"direct", direct.data(), static_cast<int>(direct.size()), 0, 0, n},
      {"swapped axes", swapped.data(), static_cast<int>(swapped.size()), 0, 1, n},
      {"one point missing", direct.data(), static_cast<int>(direct.size()) - 3, -4, 1, 0},
      {"fewer than one point", direct.data(), 2, -4, 1, 0},
      {"null points with a count", nullptr, 12, -4, 1, 0},
  };
  for (const auto& c : cases) {
    reports.Clear();
    EXPECT_EQ(entity_->BuildFaceMeshDictionary(c.points, c.count), c.result) << c.what;
    EXPECT_EQ(entity_->axis_swapped(), c.swapped) << c.what;
    EXPECT_EQ(entity_->face_mesh_dictionary().size(), c.entries) << c.what;
  }
  // Run again because the loop clears the reports on every row. With four vertices the message
  // names 3 points against 4 vertices.
  EXPECT_EQ(entity_->BuildFaceMeshDictionary(direct.data(), static_cast<int>(direct.size()) - 3), -4);
  EXPECT_TRUE(reports.Contains("dic size mis match with vertices count., " + std::to_string(n - 1) + ", " +
                               std::to_string(n)));
  ASSERT_EQ(entity_->BuildFaceMeshDictionary(direct.data(), static_cast<int>(direct.size())), 0);
  for (const auto& entry : entity_->face_mesh_dictionary()) {
    // The key is the vertex index and the value the point index. With four vertices, vertex 0 maps
    // to point 3 and vertex 3 to point 0.
    EXPECT_EQ(entry.second, static_cast<int>(n) - 1 - entry.first);
  }
}

// The uvs land in bytes 88..95 of each mapped vertex in the GL buffer, and
// the instance keeps them in vertex order; too few uv points are reported
// per vertex and the rest still goes up.
TEST_F(FaceMeshTest, UvUpdateWritesTheSecondTextureCoordinate) {
  entity_->SetFaceMeshIndex(0);
  const std::vector<float> points = Points();
  ASSERT_EQ(entity_->BuildFaceMeshDictionary(points.data(), static_cast<int>(points.size())), 0);
  const size_t n = Mesh(0).vertices.size();
  std::vector<float> uvs;
  // Each point gets its own uv: point 0 has (0.1, 0.5) and point 3 about (0.4, 0.8). A wrong
  // mapping therefore shows up as a wrong value.
  for (size_t k = 0; k < n; ++k) uvs.insert(uvs.end(), {0.1f * float(k + 1), 0.5f + 0.1f * float(k)});
  target_.Begin(0, 0, 0, 1);
  entity_->DrawPass(&context_, 0, 0);  // makes the GL buffers
  entity_->UpdateFaceMeshUV(uvs.data(), static_cast<int>(uvs.size()), 4);
  const std::vector<uint8_t> bytes =
      dz_test::ReadBuffer(GL_ARRAY_BUFFER, Mesh(0).vertex_buffer.name(), static_cast<GLsizeiptr>(n * sizeof(Vertex)));
  std::vector<float> stored;
  ASSERT_TRUE(entity_->GetInstanceFaceMeshUV(4, stored));
  ASSERT_EQ(stored.size(), 2 * n);
  for (size_t i = 0; i < n; ++i) {
    float uv2[2];
    // Copied out with memcpy because the buffer was read back as raw bytes. The values are
    // compared exactly, since the update moves the floats without computing on them.
    std::memcpy(uv2, bytes.data() + i * sizeof(Vertex) + 88, 8);
    const size_t k = n - 1 - i;  // the point of vertex i
    EXPECT_EQ(uv2[0], uvs[2 * k]) << i;
    EXPECT_EQ(uv2[1], uvs[2 * k + 1]) << i;
    EXPECT_EQ(stored[2 * i], uvs[2 * k]) << i;
  }
  // The uv update also leaves the mesh's bounds invalid, so they have to be computed again before
  // use.
  EXPECT_FALSE(Mesh(0).bounds.IsValid());

  gxtest::ReportCapture reports;
  // Four floats are two uv points, 0 and 1. Of four vertices, 3 and 2 map to them, while 0 and 1
  // map to points 3 and 2 and are reported, so n - 2 = 2 lines. Their stored uvs are zero.
  entity_->UpdateFaceMeshUV(uvs.data(), 4, 5);  // two uv points: vertices mapped to points 2, 3 lack uvs
  EXPECT_EQ(reports.lines().size(), n - 2);
  EXPECT_TRUE(entity_->GetInstanceFaceMeshUV(5, stored));
  EXPECT_EQ(stored[0], 0.0f);  // vertex 0 maps to point n - 1
  reports.Clear();
  // A null array is ignored silently, whatever the count, and creates no record for the instance.
  entity_->UpdateFaceMeshUV(nullptr, 8, 6);
  EXPECT_FALSE(entity_->GetInstanceFaceMeshUV(6, stored));
  EXPECT_TRUE(reports.lines().empty());

  // Instance 1 has no records. The odd starting values show that a getter returning false leaves
  // its output untouched.
  Mat4 m;
  float alpha = -1.0f;
  GLuint texture = 99;
  EXPECT_FALSE(entity_->GetInstanceFaceMeshMatrix(1, m));
  EXPECT_FALSE(entity_->GetInstanceFaceMeshAlpha(1, alpha));
  EXPECT_FALSE(entity_->GetInstanceFaceMeshTexture(1, texture));
  EXPECT_EQ(alpha, -1.0f);
  EXPECT_EQ(texture, 99u);
  entity_->RemoveFaceMeshInstance(4);
  EXPECT_FALSE(entity_->GetInstanceFaceMeshUV(4, stored));
}

// Every combination of the per-instance data. A missing uv array, alpha or
// texture names the instance and draws nothing; attribute 9 ends disabled
// and no program in use either way. Without a matrix nothing is drawn
// either: the program would keep the transform it had last (here the
// identity of an earlier instance).
TEST_F(FaceMeshTest, DrawNeedsEveryInstanceRecord) {
  entity_->SetFaceMeshIndex(0);
  const std::vector<float> points = Points();
  ASSERT_EQ(entity_->BuildFaceMeshDictionary(points.data(), static_cast<int>(points.size())), 0);
  const std::vector<float> uvs(2 * points.size() / 3, 0.5f);
  // Bit 1 stands for the matrix, 2 for the uvs, 4 for the alpha and 8 for the texture. Each
  // combination has its own instance id, so records set in an earlier round cannot fill a gap in a
  // later one.
  for (int bits = 0; bits < 16; ++bits) {
    const int instance = 20 + bits;
    if (bits & 1) entity_->SetInstanceFaceMeshMatrix(Mat4(), instance);
    if (bits & 2) entity_->UpdateFaceMeshUV(uvs.data(), static_cast<int>(uvs.size()), instance);
    if (bits & 4) entity_->SetInstanceFaceMeshAlpha(instance, 1.0f);
    if (bits & 8) entity_->SetInstanceFaceMeshTexture(texture_, instance);
    gxtest::ReportCapture reports;
    target_.Begin(0, 0, 0, 1);
    entity_->DrawPass(&context_, 0, instance);
    const bool drawn = bits == 15;
    EXPECT_EQ(Left(), drawn ? (Pixel{255, 255, 0, 255}) : kBlack) << bits;
    EXPECT_EQ(Right(), kBlue) << bits;  // the other mesh draws in normal mode
    EXPECT_FALSE(Attribute9Enabled()) << bits;
    EXPECT_EQ(CurrentProgram(), 0) << bits;
    EXPECT_EQ(dz_test::GetInteger(GL_FRONT_FACE), GL_CCW) << bits;
    // The first missing record is the one looked for, in the order matrix, uvs, alpha, texture.
    // With bits = 9, matrix and texture are present, so the report must name the uvs.
    if (!(bits & 1)) {
      EXPECT_EQ(reports.Count("==== de3rido error ==== no face mesh matrix for instance id: " +
                              std::to_string(instance)),
                1)
          << bits;
    } else if (!(bits & 2)) {
      EXPECT_EQ(reports.Count("==== de3rido error ==== no uv1 found for instance id: " + std::to_string(instance)),
                1)
          << bits;
    } else if (!(bits & 4)) {
      EXPECT_TRUE(reports.Contains("no uv1 alpha get for instance id: " + std::to_string(instance))) << bits;
    } else if (!(bits & 8)) {
      EXPECT_TRUE(reports.Contains("no correct tex get for instance id: " + std::to_string(instance))) << bits;
    }
  }
  // The face-mesh flag on a mesh that is not the face mesh: normal mode.
  Material(0)->program = colour_.get();
  // Mesh 0 still carries the faceMesh flag, but the index now names mesh 1. Instance 99 has no
  // records at all, yet the left quad draws, so the flag alone does not select face-mesh mode.
  entity_->SetFaceMeshIndex(1);
  target_.Begin(0, 0, 0, 1);
  entity_->DrawPass(&context_, 0, 99);
  EXPECT_EQ(Left(), kRed);
}

// A uv array kept from a smaller face mesh is not read past its end.
TEST_F(FaceMeshTest, ShortUvArrayCountsAsMissing) {
  entity_->SetFaceMeshIndex(0);
  const std::vector<float> points = Points();
  ASSERT_EQ(entity_->BuildFaceMeshDictionary(points.data(), static_cast<int>(points.size())), 0);
  // Two floats per point: 12 position floats give 2 * 12 / 3 = 8 uv floats, enough for the left
  // mesh but short of the 12 that six vertices need.
  const std::vector<float> uvs(2 * points.size() / 3, 0.5f);
  entity_->UpdateFaceMeshUV(uvs.data(), static_cast<int>(uvs.size()), 1);
  // Matrix, alpha and texture are all present, so the short uv array is the only thing that can
  // stop the draw.
  entity_->SetInstanceFaceMeshMatrix(Mat4(), 1);
  entity_->SetInstanceFaceMeshAlpha(1, 1.0f);
  entity_->SetInstanceFaceMeshTexture(texture_, 1);
  // The right mesh (6 vertices) becomes the face mesh; the 4-vertex array stays.
  Material(1)->program = face_.get();
  Material(1)->faceMesh = 1;
  ASSERT_EQ(entity_->SetFaceMeshIndex(1), 0);
  gxtest::ReportCapture reports;
  target_.Begin(0, 0, 0, 1);
  entity_->DrawPass(&context_, 0, 1);
  EXPECT_EQ(reports.Count("==== de3rido error ==== no uv1 found for instance id: 1"), 1);
  EXPECT_EQ(Right(), kBlack);
  EXPECT_FALSE(Attribute9Enabled());
}

}  // namespace
}  // namespace gxrender
