// A scene document with meshes drawn end to end: the document and its glTF
// model are written to a folder, read through the cache's scene loader and
// drawn on GL. The tree's matrices, the per-pass material choice, the legacy
// draw and the occlusion pass are read back from the pixels.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gl_test_fixture.h"
#include "gxrender/cache_resource_manager.h"
#include "gxrender/engine_names.h"
#include "gxrender/game_object.h"
#include "gxrender/mesh_creation.h"
#include "gxrender/meta_scene.h"
#include "gxrender/render_context.h"
#include "gxrender/shader.h"
#include "gxrender/shader_mgr.h"
#include "gxrender_test_kit.h"
#include "scene_gl_kit.h"

namespace gxrender {
namespace scene_document_gl {

using Pixel = std::vector<uint8_t>;
const Pixel kClear = {0, 0, 0, 255}, kRed = {255, 0, 0, 255}, kBlue = {0, 0, 255, 255}, kGreen = {0, 255, 0, 255};

std::shared_ptr<CAssimpMesh> ModelFromFile(CCacheResourceManager* cache, const ModelLayout* layout,
                                           const std::string& path) {
  if (layout) return nullptr;
  return CreateAssimpMeshFromFile(cache, path, true, true);
}

const char kOccluderVertex[] =
    "attribute vec3 position; uniform mat4 matProjViewModel;"
    "void main() { gl_Position = matProjViewModel * vec4(position, 1.0); }";
const char kGreenFragment[] = "precision mediump float; void main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }";

class SceneDocumentGLTest : public dz_test::GLTest {
 protected:
  void SetUp() override {
    dz_test::GLTest::SetUp();
    const std::string dir = gxtest::ScratchDir();
    const std::string model = gxtest::TwoMeshModel();
    gxtest::WriteFile(dir + "/two.gltf", std::vector<uint8_t>(model.begin(), model.end()));
    const std::vector<uint8_t> red = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
    const std::vector<uint8_t> blue = {0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255};
    gxtest::WriteFile(dir + "/red.png", gxtest::EncodePNG(2, 2, 4, red));
    gxtest::WriteFile(dir + "/blue.png", gxtest::EncodePNG(2, 2, 4, blue));
    // The root moves its children +0.5 in x; the draws below move the whole
    // scene -0.5, so each child lands on its own half of the target only
    // when every matrix of the chain is applied.
    const std::string prefix = BuildShaderFolderPrefix();
    const std::string text = R"({"gameobject": [
        {"name": "root", "translation": [0.5, 0, 0], "children": [1, 2]},
        {"name": "opaque", "parent": 0, "meshrenderer": {"mesh": "two.gltf", "submesh": "left",
          "materialdef": {"shader": ")" + prefix + R"(diff_specular_env_opaque", "diffusemap": "red.png"}}},
        {"name": "glass", "parent": 0, "meshrenderer": {"mesh": "two.gltf", "submesh": "right",
          "materialdef": {"shader": ")" + prefix + R"(diff_specular_env_transparent", "diffusemap": "blue.png"}}}],
      "scene": {"nodes": [0]}})";
    gxtest::WriteFile(dir + "/doc.metascene", std::vector<uint8_t>(text.begin(), text.end()));
    SetSceneModelLoader(&ModelFromFile);
    int error = 0;
    scene_.reset(cache_.LoadMetaScene(nullptr, dir + "/doc.metascene", "doc", nullptr, nullptr, nullptr, &error,
                                      false));
    SetSceneModelLoader(nullptr);
    ASSERT_TRUE(scene_) << error;
    ASSERT_EQ(error, 0);
    context_.shader_manager = &shaders_;
    context_.resource_cache = &cache_;
    shift_[12] = -0.5f;
  }
  void TearDown() override {
    scene_.reset();
    glUseProgram(0);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    dz_test::GLTest::TearDown();
  }
  // Pixels x = 4 and x = 24 lie on the left quad's place, x = 40 on the
  // right one's. Without the draw's -0.5 the left quad would miss x = 4,
  // without the root's +0.5 it would miss x = 24.
  std::vector<Pixel> Row() const { return {target_.Pixel(4, 32), target_.Pixel(24, 32), target_.Pixel(40, 32)}; }

  CCacheResourceManager cache_{nullptr};
  CShaderMgr shaders_;
  RenderContext context_;
  std::unique_ptr<MetaScene> scene_;
  Mat4 shift_;
  gxtest::RenderTarget target_;
};

TEST_F(SceneDocumentGLTest, PassesLegacyDrawAndOccluders) {
  ASSERT_TRUE(scene_->IsReady());
  ASSERT_EQ(scene_->mesh_entities.size(), 1u) << "both renderers share one entity";
  // The opaque document material draws in pass 0 only, the transparent
  // one in pass 1 only, each with its own texture.
  const struct {
    int pass;
    std::vector<Pixel> row;
  } passes[] = {{0, {kRed, kRed, kClear}}, {1, {kClear, kClear, kBlue}}};
  for (const auto& p : passes) {
    target_.Begin(0, 0, 0, 1);
    scene_->Draw(&context_, shift_, p.pass);
    EXPECT_EQ(Row(), p.row) << "pass " << p.pass;
  }

  // The legacy draw takes each renderer's material in its own pass at once.
  target_.Begin(0, 0, 0, 1);
  scene_->DrawLegacy(&context_, shift_);
  EXPECT_EQ(Row(), (std::vector<Pixel>{kRed, kRed, kBlue}));
  glDisable(GL_BLEND);

  // An occluder leaves the colour passes and is drawn by the occlusion
  // pass alone, with the caller's program.
  GameObject* opaque = scene_->FindGameObject("opaque");
  ASSERT_NE(opaque, nullptr);
  opaque->occluder = true;
  target_.Begin(0, 0, 0, 1);
  scene_->Draw(&context_, shift_, 0);
  EXPECT_EQ(Row(), (std::vector<Pixel>{kClear, kClear, kClear}));
  CShader green(kOccluderVertex, kGreenFragment);
  green.Use();
  scene_->GetRoot(0)->DrawOccluders(&green, Mat4(), Mat4(), shift_);
  EXPECT_EQ(Row(), (std::vector<Pixel>{kGreen, kGreen, kClear})) << "only occluders are drawn";
}

}  // namespace scene_document_gl
}  // namespace gxrender
