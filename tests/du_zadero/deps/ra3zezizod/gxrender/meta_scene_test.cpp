// The loaded scene: root rules and the particle flag, the draw walk's skip
// rules (inactive scene, taken and inactive objects, occluders), world
// matrices handed to the renderers and stored by the update, the component
// hook, spring-bone collider registration, and the particles of sockets
// (stepped by their socket alone, never under a taken node).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gxrender/dynamic_bone.h"
#include "gxrender/dynamic_bone_collider.h"
#include "gxrender/game_object.h"
#include "gxrender/meta_scene.h"

using namespace gxrender;

namespace {

// Renderers of one scene append to a shared log, so the order of names is the order of calls. Only
// Draw and UpdateInstance add an x; hooks and simulations add a name alone, so the two vectors
// need not line up index by index.
struct DrawLog {
  std::vector<std::string> names;
  std::vector<float> x;
};

// The log is borrowed, not owned. The tests declare it before the scene, so it is destroyed after
// the scene.
class RecordingRenderer : public MeshRenderer {
 public:
  RecordingRenderer(GameObject* owner, DrawLog* log) : MeshRenderer(owner), log_(log) {}
  void Draw(const RenderContext*, const Mat4& world, int, int) override {
    log_->names.push_back(owner()->name);
    // Element 12 is the x translation of the matrix, the one coordinate these tests move.
    log_->x.push_back(world[12]);
  }
  void OnDestroy() override { log_->names.push_back("hook " + owner()->name); }

 private:
  DrawLog* log_;
};

// Records the emitter x each update hands over, and each simulation.
class RecordingParticles : public ParticleSystemRenderer {
 public:
  RecordingParticles(GameObject* owner, DrawLog* log) : ParticleSystemRenderer(owner), log_(log) {}
  void UpdateInstance(const Mat4& emitter, int32_t, uint64_t, double) override {
    log_->names.push_back("update " + owner()->name);
    log_->x.push_back(emitter[12]);
  }
  // Logged apart from the update, so that a test can check that the emitter is set before the
  // simulation runs.
  void Simulate(double) override { log_->names.push_back("simulate " + owner()->name); }

 private:
  DrawLog* log_;
};

// Builds a node shifted by 1 along x, so a plain chain's world x counts its depth: a child of a
// root sits at 2. A null log gives a node without a mesh renderer; a null parent gives one that
// can be passed to AddRoot.
GameObject* Node(MetaScene& scene, const std::string& name, GameObject* parent, DrawLog* log) {
  auto* o = new GameObject(&scene);
  o->name = name;
  o->translation = Vec3(1, 0, 0);
  // The translation was written straight to the field, so the change has to be announced before a
  // matrix is read.
  o->MarkTransformChanged();
  if (log) o->AdoptMeshRenderer(new RecordingRenderer(o, log));
  if (parent) o->SetParent(parent);
  return o;
}

TEST(MetaSceneRoots, RootRulesAndTheParticleFlag) {
  MetaScene scene;
  EXPECT_FALSE(scene.AddRoot(nullptr));
  GameObject* a = Node(scene, "a", nullptr, nullptr);
  GameObject* child = Node(scene, "child", a, nullptr);
  ASSERT_TRUE(scene.AddRoot(a));
  EXPECT_FALSE(scene.AddRoot(a)) << "a root is added once (it would be deleted twice)";
  EXPECT_FALSE(scene.AddRoot(child)) << "an object with a parent is not a root";
  EXPECT_FALSE(scene.HasParticleSystems());
  GameObject* b = Node(scene, "b", nullptr, nullptr);
  // The inner call runs first and hangs "c" under "b", which puts "g" two levels below the root.
  // The particle flag must therefore come from the whole subtree, not just from the root or its
  // direct children.
  GameObject* grandchild = Node(scene, "g", Node(scene, "c", b, nullptr), nullptr);
  grandchild->GetOrCreateParticleSystemRenderer();
  ASSERT_TRUE(scene.AddRoot(b));
  EXPECT_TRUE(scene.HasParticleSystems());
  // Index 1 shows that the three refused calls took no slot; an index past the end gives null.
  EXPECT_EQ(scene.GetRoot(1), b);
  EXPECT_EQ(scene.GetRoot(2), nullptr);
}

TEST(MetaSceneWalks, DrawSkipsTakenInactiveAndOccluders) {
  DrawLog log;
  MetaScene scene;
  GameObject* root = Node(scene, "root", nullptr, &log);
  GameObject* occluder = Node(scene, "occluder", root, &log);
  // An occluder is itself not drawn, but the walk goes on to its children. Excluded and inactive
  // nodes below differ: they cut off their whole subtree.
  occluder->occluder = true;
  Node(scene, "under occluder", occluder, &log);
  GameObject* taken = Node(scene, "taken", root, &log);
  taken->excluded = true;
  Node(scene, "under taken", taken, &log);
  GameObject* off = Node(scene, "off", root, &log);
  off->active = false;
  Node(scene, "under off", off, &log);
  ASSERT_TRUE(scene.AddRoot(root));

  Mat4 parent;
  parent[12] = 10.0f;
  scene.Draw(nullptr, parent, 0);
  EXPECT_EQ(log.names, (std::vector<std::string>{"root", "under occluder"}));
  ASSERT_EQ(log.x.size(), 2u);
  EXPECT_EQ(log.x[0], 11.0f);
  EXPECT_EQ(log.x[1], 13.0f) << "parent x root x occluder x own";

  log.names.clear();
  scene.active = false;
  scene.Draw(nullptr, parent, 0);
  scene.Update(parent, 0, 1, 0.5);
  EXPECT_TRUE(log.names.empty());
}

// The update keeps parent x own as each object's world matrix; the local
// transform stays, and a later change recomputes the world from it.
TEST(MetaSceneWalks, UpdateStoresWorldMatricesBesideTheLocalTransform) {
  MetaScene scene;
  GameObject* root = Node(scene, "root", nullptr, nullptr);
  GameObject* child = Node(scene, "child", root, nullptr);
  GameObject* taken = Node(scene, "taken", root, nullptr);
  taken->excluded = true;
  ASSERT_TRUE(scene.AddRoot(root));
  // Before any update the world matrix comes from the local chain alone: 1 for the root plus 1 for
  // the node.
  EXPECT_EQ(taken->GetWorldMatrix()[12], 2.0f);
  Mat4 parent;
  parent[12] = 10.0f;
  parent[0] = 2.0f;  // a scale x that a decomposition of the local transform would not keep apart
  scene.Update(parent, 0, 1, 0.5);
  EXPECT_EQ(child->GetWorldMatrix()[12], 14.0f) << "10 + 2 x (1 + 1)";
  // The inverse undoes the scale as well as the shift: x = (world - 14) / 2, so its translation is
  // -14 / 2 = -7.
  EXPECT_EQ(child->GetInverseWorldMatrix()[12], -7.0f);
  EXPECT_EQ(child->GetLocalMatrix()[12], 1.0f);
  EXPECT_EQ(child->GetLocalMatrix()[0], 1.0f);
  EXPECT_EQ(child->scale.x, 1.0f);
  EXPECT_EQ(taken->GetWorldMatrix()[12], 2.0f) << "a taken object is skipped";
  child->translation = Vec3(3, 0, 0);
  child->MarkTransformChanged();
  // The root's stored world is 10 + 2 x 1 = 12, and the new local adds 2 x 3, giving 18.
  // Recomputing from local transforms alone would give 1 + 3 = 4 and lose the matrix passed to the
  // update.
  EXPECT_EQ(child->GetWorldMatrix()[12], 18.0f) << "after a change: the parent's stored world x the new local";
}

TEST(MetaSceneWalks, ComponentHookReachesEveryRendererWhileActive) {
  DrawLog log;
  MetaScene scene;
  GameObject* root = Node(scene, "root", nullptr, &log);
  Node(scene, "leaf", Node(scene, "mid", root, &log), &log);
  ASSERT_TRUE(scene.AddRoot(root));
  scene.BroadcastComponentHook(nullptr);
  // Parents come before their children.
  EXPECT_EQ(log.names, (std::vector<std::string>{"hook root", "hook mid", "hook leaf"}));
  log.names.clear();
  scene.active = false;
  scene.BroadcastComponentHook(nullptr);
  EXPECT_TRUE(log.names.empty());
}

TEST(MetaSceneWalks, ColliderRegistration) {
  MetaScene scene;
  GameObject* root = Node(scene, "root", nullptr, nullptr);
  GameObject* child = Node(scene, "child", root, nullptr);
  child->AddCollider(std::make_shared<DynamicBoneCollider>(child));
  // The bone sits on the root and the collider on its child. The count of 1 below shows that the
  // walk goes down the tree and that the bone itself is not counted as a collider.
  root->AddDynamicBone(std::make_shared<DynamicBone>(root));
  ASSERT_TRUE(scene.AddRoot(root));
  auto manager = std::make_shared<DynamicBoneColliderManager>();
  scene.RegisterDynamicBoneColliders(manager, false);
  EXPECT_EQ(manager->size(), 1u);
  // With true the same walk takes the colliders out again.
  scene.RegisterDynamicBoneColliders(manager, true);
  EXPECT_EQ(manager->size(), 0u);
  // A null manager must be accepted without a crash.
  scene.RegisterDynamicBoneColliders(nullptr, false);
}

TEST(MetaSceneWalks, SocketTransformsReachTheRoots) {
  MetaScene scene;
  GameObject* root = Node(scene, "root", nullptr, nullptr);
  ASSERT_TRUE(scene.AddRoot(root));
  scene.SetInstanceMesh(3, "body.fbx");
  scene.AddParticleSocket(3, "hand");
  scene.AddParticleSocket(9, "lost");  // no mesh for instance 9
  Mat4 old;
  old[12] = 5.0f;
  // A stale value from an earlier frame. No animated entity is there to overwrite it, so the
  // update's reset to the identity becomes visible.
  scene.socket_transforms[{"body.fbx", "hand"}] = old;
  scene.UpdateParticleSockets(Mat4(), 0, 1, 0.5);
  // Transforms are keyed by mesh name and socket name, so the socket of instance 9 yields no
  // entry.
  ASSERT_EQ(scene.socket_transforms.size(), 1u);
  EXPECT_EQ(scene.socket_transforms.begin()->second[12], 0.0f) << "reset to the identity";
  EXPECT_EQ(root->socketOffsets.count({"body.fbx", "hand"}), 1u);
}

// Particles under a socket follow the socket: the socket walk steps them at
// skinned matrix x socket offset x own, and the tree walk leaves them alone.
// A taken socket, or a socket under a taken node, steps nothing.
TEST(MetaSceneWalks, SocketParticlesAreSteppedOnceBySocketsNotTaken) {
  DrawLog log;
  MetaScene scene;
  GameObject* root = Node(scene, "root", nullptr, nullptr);
  // The id 5 links the maps: it gives the mesh name used in the socket offset's key and selects
  // the skinned matrix. Each socket made below carries the same id.
  root->socketNames[5] = "body";
  Mat4 skinned;
  skinned[12] = 100.0f;
  root->skinnedMatrices[5] = skinned;
  const auto socket = [&](const std::string& name, GameObject* parent, bool taken) {
    GameObject* s = Node(scene, name, parent, nullptr);
    s->socket = true;
    s->excluded = taken;
    s->skinnedObjectId = 5;
    s->root = root;
    Mat4 offset;
    offset[12] = 20.0f;
    root->SetSocketOffset({"body", name}, offset);
    GameObject* spark = Node(scene, name + " spark", s, nullptr);
    spark->AdoptParticleSystemRenderer(new RecordingParticles(spark, &log));
    // The spark is now reachable twice, as a tree child and through its socket. Both walks would
    // step it if the tree walk did not leave socket particles out.
    s->RegisterSocketParticle(spark);
    return s;
  };
  socket("hand", root, false);
  socket("taken hand", root, true);
  GameObject* arm = Node(scene, "taken arm", root, nullptr);
  arm->excluded = true;
  // The wrist's own flag is clear, so only a check of its ancestors can stop its particles.
  socket("wrist", arm, false);
  GameObject* smoke = Node(scene, "smoke", root, nullptr);
  smoke->AdoptParticleSystemRenderer(new RecordingParticles(smoke, &log));
  ASSERT_TRUE(scene.AddRoot(root));
  ASSERT_TRUE(scene.HasParticleSystems());

  Mat4 parent;
  parent[12] = 10.0f;
  scene.Update(parent, 0, 1, 0.5);
  // The tree walk comes first, then the sockets.
  EXPECT_EQ(log.names, (std::vector<std::string>{"update smoke", "simulate smoke",
                                                 "update hand spark", "simulate hand spark"}));
  ASSERT_EQ(log.x.size(), 2u);
  EXPECT_EQ(log.x[0], 12.0f) << "parent x root x own";
  // 100 + 20 + 1: neither the 10 of the update's parent matrix nor the socket node's own shift of
  // 1 enters the sum.
  EXPECT_EQ(log.x[1], 121.0f) << "skinned x socket offset x own, not the tree's 13";
}

}  // namespace
