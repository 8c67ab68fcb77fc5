// Skinned draws on GL: a 61-bone chain drawn with the GPU palette and from
// CPU-skinned vertices covers the same pixels; the 60/61-bone limit picks
// the path; indices outside the scene are reported and the rest drawn.
#include <gtest/gtest.h>

#include <cmath>

#include "gl_test_fixture.h"
#include "gxrender/animated_mesh_entity.h"
#include "gxrender/cache_resource_manager.h"
#include "gxrender/legacy_material.h"
#include "gxrender/mesh_group.h"
#include "gxrender/render_context.h"
#include "gxrender/shader.h"
#include "gxrender/shader_mgr.h"
#include "gxrender_test_kit.h"
#include "scene_gl_kit.h"
#include "skeleton_test_kit.h"

namespace gxrender {
namespace {

const char kSkinVertex[] =
    "attribute vec3 position; attribute vec4 bones; attribute vec4 weights;"
    "uniform mat4 matProjViewModel; uniform vec4 skinningMatrix[183];"
    "void main() { vec4 p = vec4(position, 1.0); vec3 s = vec3(0.0);"
    "  for (int k = 0; k < 4; ++k) { int i = int(bones[k]); float w = weights[k];"
    "    if (w > 0.0) s += w * vec3(dot(skinningMatrix[3 * i], p), dot(skinningMatrix[3 * i + 1], p),"
    "                                dot(skinningMatrix[3 * i + 2], p)); }"
    "  gl_Position = matProjViewModel * vec4(s, 1.0); }";
const char kPlainVertex[] =
    "attribute vec3 position; uniform mat4 matProjViewModel;"
    "void main() { gl_Position = matProjViewModel * vec4(position, 1.0); }";
const char kRedFragment[] = "precision mediump float; void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }";

class AnimatedEntityGLTest : public dz_test::GLTest {
 protected:
  void SetUp() override {
    dz_test::GLTest::SetUp();
    ASSERT_TRUE(skin_.CompileAndLink(kSkinVertex, kRedFragment));
    ASSERT_TRUE(plain_.CompileAndLink(kPlainVertex, kRedFragment));
    // x in [-3, 3] and y in [-1, 5] fill the target.
    context_.projection[0] = context_.projection[5] = 2.0f / 6.0f;
    context_.projection[13] = -4.0f / 6.0f;
    manager_ = std::make_unique<CShaderMgr>();
    context_.shader_manager = manager_.get();
  }
  void TearDown() override {
    manager_.reset();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDisable(GL_CULL_FACE);
    dz_test::GLTest::TearDown();
  }
  // The chain at 0.5 s of its first clip (B0 moved, B1 turned 45 degrees),
  // drawn with boneLimit; returns the red coverage mask.
  std::vector<bool> Draw(gxtest::LoadedChain& chain, int boneLimit, bool redrawUploaded) {
    CAnimatedMeshEntity entity(chain.mesh, nullptr);
    entity.boneLimit = boneLimit;
    for (LegacyMaterial* m : chain.mesh->meshGroup->materials) {
      m->program = &skin_;
      m->twoSided = 1;
    }
    EXPECT_TRUE(entity.Animate(1, 0, {}, 0.0));
    entity.animator()->Animate(0, 0, 0.5);
    target_.Begin(0, 0, 0, 1);
    entity.DrawNode(&context_, chain.mesh->GetSubmeshMapping("strip"), nullptr, nullptr, nullptr, Mat4(), 0, 0);
    if (redrawUploaded) {
      // What the CPU path uploaded, drawn plainly over a fresh target.
      target_.Begin(0, 0, 0, 1);
      plain_.Use();
      glUniformMatrix4fv(plain_.matProjViewModel, 1, GL_FALSE, context_.projection.m);
      glDisable(GL_CULL_FACE);
      chain.mesh->meshGroup->meshes[0]->Draw();
      plain_.Unuse();
    }
    const std::vector<uint8_t> pixels = target_.Pixels();
    std::vector<bool> mask(pixels.size() / 4);
    for (size_t i = 0; i < mask.size(); ++i) mask[i] = pixels[4 * i] > 128;
    return mask;
  }

  CShader skin_, plain_;
  RenderContext context_;
  std::unique_ptr<CShaderMgr> manager_;
  gxtest::RenderTarget target_;
};

TEST_F(AnimatedEntityGLTest, GpuAndCpuSkinningCoverTheSamePixels) {
  // The cache's own import flags keep the 61-bone mesh whole.
  gxtest::LoadedChain chain = gxtest::LoadChain(61);
  ASSERT_EQ(chain.mesh->scene->mNumMeshes, 1u);
  ASSERT_EQ(chain.mesh->scene->mMeshes[0]->mNumBones, 61u);
  ASSERT_NE(chain.animator, nullptr);
  const std::vector<bool> gpu = Draw(chain, 61, false);
  MeshBuffer& buffer = *chain.mesh->meshGroup->meshes[0];
  EXPECT_TRUE(buffer.bounds.IsValid()) << "the GPU path leaves the buffer alone";
  const std::vector<bool> cpu = Draw(chain, 60, true);
  EXPECT_FALSE(buffer.bounds.IsValid()) << "61 bones over a limit of 60: skinned on the CPU";
  int covered = 0, differing = 0;
  for (size_t i = 0; i < gpu.size(); ++i) {
    covered += gpu[i];
    differing += gpu[i] != cpu[i];
  }
  EXPECT_GT(covered, 100);
  EXPECT_LE(differing, 2);
  // The bottom quad moved right by one unit: x in [1, 2] at y 0..0.5.
  EXPECT_GT(target_.Pixel(48, 13)[0], 128);
  EXPECT_EQ(target_.Pixel(40, 13)[0], 0);
}

TEST_F(AnimatedEntityGLTest, SixtyBonesStayOnTheGpuAndBadIndicesAreReported) {
  gxtest::LoadedChain chain = gxtest::LoadChain(60);
  ASSERT_NE(chain.animator, nullptr);
  gxtest::ReportCapture capture;
  CAnimatedMeshEntity entity(chain.mesh, nullptr);
  for (LegacyMaterial* m : chain.mesh->meshGroup->materials) {
    m->program = &skin_;
    m->twoSided = 1;
  }
  target_.Begin(0, 0, 0, 1);
  auto mapping = std::make_shared<SubmeshMapping>(SubmeshMapping{"Strip", {7, 0}});
  entity.DrawNode(&context_, mapping, nullptr, nullptr, nullptr, Mat4(), 0, 3);
  EXPECT_EQ(capture.Count("==== de3rido error ==== FATAL, mesh index excceeds aiscene[1]/mesh_buffer[1] limit."), 1);
  EXPECT_TRUE(chain.mesh->meshGroup->meshes[0]->bounds.IsValid());
  EXPECT_TRUE(entity.animator()->HasInstance(3));
  int covered = 0;
  const std::vector<uint8_t> pixels = target_.Pixels();
  for (size_t i = 0; i < pixels.size(); i += 4) covered += pixels[i] > 128;
  EXPECT_GT(covered, 200);

  // Not ready / no animator: reported by name.
  CAnimatedMeshEntity empty(std::make_shared<CAssimpMesh>(nullptr), nullptr);
  empty.DrawNode(&context_, mapping, nullptr, nullptr, nullptr, Mat4(), 0, 0);
  EXPECT_TRUE(capture.Contains("==== de3rido error ==== Failed, The renderNode Strip is a skinnedmeshrender, but has zero bones"));
}

}  // namespace
}  // namespace gxrender
