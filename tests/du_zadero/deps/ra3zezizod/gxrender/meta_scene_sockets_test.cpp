// A loaded scene over a skinned model: each animated entity writes its
// particle sockets for the instance being updated, relative to the node of
// its drawn sub-mesh, and the roots receive them; the animation flag.
#include <gtest/gtest.h>

#include <memory>

#include "gxrender/animated_mesh_entity.h"
#include "gxrender/game_object.h"
#include "gxrender/meta_scene.h"
#include "gxrender_test_kit.h"
#include "skeleton_test_kit.h"

namespace gxrender {
namespace {

TEST(MetaSceneSockets, EntitiesWriteSocketsRelativeToTheirSubMesh) {
  gxtest::LoadedChain chain = gxtest::LoadChain(3);
  gxtest::ReportCapture reports;
  MetaScene scene;
  auto* entity = new CAnimatedMeshEntity(chain.mesh, nullptr);
  ASSERT_TRUE(scene.AddAnimatedEntity("chain.gltf", entity));
  ASSERT_NE(entity->animator(), nullptr);
  auto* root = new GameObject(&scene);
  ASSERT_TRUE(scene.AddRoot(root));
  scene.SetInstanceMesh(4, "chain.gltf");
  scene.SetMeshSubMesh("chain.gltf", "strip");  // the model's own name is "Strip"
  scene.AddParticleSocket(4, "B1");
  scene.AddParticleSocket(4, "not a bone");
  // Lift the sub-mesh's node of instance 0 so that the reference shows:
  // B1 sits at y = 1 in the model, 0.75 above the lifted node.
  Mat4 lift;
  lift[13] = 0.25f;
  entity->animator()->SetBoneUserTransform(0, "Strip", lift);
  entity->animator()->UpdateInstanceTransforms(0);

  const std::pair<std::string, std::string> bone{"chain.gltf", "B1"}, other{"chain.gltf", "not a bone"};
  const struct {
    uint32_t instance;
    float y;
  } cases[] = {{0, 0.75f}, {7, 1.0f}};  // instance 7 gets a skeleton of its own in the bind pose
  for (const auto& c : cases) {
    scene.UpdateParticleSockets(Mat4(), c.instance, 1, 0.0);
    ASSERT_EQ(scene.socket_transforms.size(), 2u);
    const Mat4& m = scene.socket_transforms.at(bone);
    EXPECT_NEAR(m[12], 0.0f, 1e-5f) << c.instance;
    EXPECT_NEAR(m[13], c.y, 1e-5f) << c.instance;
    EXPECT_EQ(scene.socket_transforms.at(other)[13], 0.0f) << "a socket that is no bone stays the identity";
    EXPECT_NEAR(root->GetSocketOffset(bone)[13], c.y, 1e-5f) << "the roots receive the socket";
  }
  for (const std::string& line : reports.lines()) ADD_FAILURE() << line;
}

// The scene's animation flag reaches the clock of each animated entity's
// instance 0 and the clips selected later.
TEST(MetaSceneSockets, AnimationFlagReachesEveryEntity) {
  gxtest::LoadedChain chain = gxtest::LoadChain(3);
  MetaScene scene;
  auto* entity = new CAnimatedMeshEntity(chain.mesh, nullptr);
  ASSERT_TRUE(scene.AddAnimatedEntity("chain.gltf", entity));
  ASSERT_TRUE(entity->Animate(1, 0, {}, 0.0));
  scene.SetAnimationFlag(false);
  ASSERT_NE(entity->animator()->GetEvaluator(0), nullptr);
  EXPECT_FALSE(entity->animator()->GetEvaluator(0)->UseRealTime());
  ASSERT_TRUE(entity->Animate(1, 3, {}, 0.0));
  EXPECT_FALSE(entity->animator()->GetEvaluator(3)->UseRealTime()) << "the default for later clips";
  scene.SetAnimationFlag(true);
  EXPECT_TRUE(entity->animator()->GetEvaluator(0)->UseRealTime());
}

}  // namespace
}  // namespace gxrender
