// Game objects: transforms against Eigen, hierarchy and search, refused
// cycles, walk flags with recording renderers, sockets, animation and
// spring-bone hook-up; spring-bone steps and colliders.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <Eigen/Geometry>
#include <cmath>

#include "gxrender/animated_mesh_entity.h"
#include "gxrender/dynamic_bone.h"
#include "gxrender/dynamic_bone_collider.h"
#include "gxrender/game_object.h"
#include "gxrender_test_kit.h"
#include "skeleton_test_kit.h"

namespace gxrender {
namespace {

// Eigen matrices are column-major by default, so the 16 floats are taken over in their stored
// order, with the translation in elements 12 to 14.
Eigen::Matrix4f E(const Mat4& m) { return Eigen::Map<const Eigen::Matrix4f>(m.m); }
// The reference product: scale acts first, then rotation, then translation. Eigen's quaternion
// constructor takes w first, hence the reordered arguments.
Eigen::Matrix4f TRS(const Vec3& t, const Quat& r, const Vec3& s) {
  Eigen::Affine3f a = Eigen::Translation3f(t.x, t.y, t.z) * Eigen::Quaternionf(r.w, r.x, r.y, r.z) *
                      Eigen::Scaling(s.x, s.y, s.z);
  return a.matrix();
}
void ExpectNear(const Mat4& a, const Eigen::Matrix4f& b, const char* what) {
  for (int k = 0; k < 16; ++k) EXPECT_NEAR(a[k], b.data()[k], 1e-5f) << what << " " << k;
}

// Records what the walks hand to the renderers.
struct Recording : MeshRenderer {
  using MeshRenderer::MeshRenderer;
  // Must be set before the first walk, since the draw methods write through it unchecked. Element
  // 12 of the matrix is the x translation; it is logged as a whole number, so the tests place
  // objects at whole x positions.
  std::vector<std::string>* log = nullptr;
  void Draw(const RenderContext*, const Mat4& m, int pass, int instance) override {
    log->push_back("draw " + owner()->name + " " + std::to_string(pass) + " " + std::to_string(instance) + " x" +
                   std::to_string(int(m[12])));
  }
  void DrawShadow(const RenderContext*, const Mat4& m, int) override {
    log->push_back("shadow " + owner()->name + " x" + std::to_string(int(m[12])));
  }
  // A fixed unit box, so the expected bounds of a tree follow from the object positions alone.
  void UpdateBounds() override {
    bounds.Reset();
    BoundingBox::Extend(bounds, Vec3(0, 0, 0));
    BoundingBox::Extend(bounds, Vec3(1, 1, 1));
  }
};
struct RecordingParticles : ParticleSystemRenderer {
  using ParticleSystemRenderer::ParticleSystemRenderer;
  std::vector<std::string>* log = nullptr;
  // Last emitter matrix per instance key; a later update for the same key replaces the earlier
  // one.
  std::map<uint64_t, Mat4> placements;
  double lastSimulateTime = 0.0;
  void Draw(const RenderContext*, uint64_t key) override { log->push_back("particles " + std::to_string(key)); }
  void UpdateInstance(const Mat4& emitter, int32_t, uint64_t key, double) override { placements[key] = emitter; }
  void Simulate(double time) override { lastSimulateTime = time; }
};

// Makes a heap object and hangs it under the parent. The tests don't delete it themselves while it
// stays in the tree; the parent does that.
GameObject* Child(GameObject* parent, const char* name, float x) {
  auto* o = new GameObject(nullptr);
  o->name = name;
  o->SetLocalTransform(Vec3(x, 0, 0), Quat(), Vec3(1, 1, 1));
  o->SetParent(parent);
  return o;
}

TEST(GameObjectTest, WorldMatricesFollowMovesAgainstEigen) {
  GameObject top(nullptr);
  top.name = "top";
  const float h = float(std::sqrt(0.5));
  top.SetLocalTransform(Vec3(1, 2, 3), Quat(h, 0, 0, h), Vec3(2, 2, 2));
  GameObject* mid = Child(&top, "mid", 1);
  GameObject* leaf = Child(mid, "leaf", 1);
  // The field is written directly here, not through SetLocalTransform, so MarkTransformChanged has
  // to follow before the world matrix is read.
  leaf->scale = Vec3(1, 3, 1);
  leaf->MarkTransformChanged();
  const Eigen::Matrix4f before = TRS({1, 2, 3}, {h, 0, 0, h}, {2, 2, 2}) * TRS({1, 0, 0}, {}, {1, 1, 1}) *
                                 TRS({1, 0, 0}, {}, {1, 3, 1});
  ExpectNear(leaf->GetWorldMatrix(), before, "leaf");
  ExpectNear(leaf->GetInverseWorldMatrix(), before.inverse(), "inverse");
  // Moving only the top must reach the leaf two levels down, whose own fields did not change.
  top.translation = Vec3(0, 0, 9);
  top.MarkTransformChanged();
  ExpectNear(leaf->GetWorldMatrix(), TRS({0, 0, 9}, {h, 0, 0, h}, {2, 2, 2}) * TRS({1, 0, 0}, {}, {1, 1, 1}) *
                                          TRS({1, 0, 0}, {}, {1, 3, 1}), "after the move");
  ExpectNear(top.GetInitialWorldMatrix(), TRS({1, 2, 3}, {h, 0, 0, h}, {2, 2, 2}), "initial stays");
  // The y scales multiply down the chain: 2 * 1 * 3 = 6.
  EXPECT_FLOAT_EQ(leaf->GetWorldScale().y, 6.0f);
  // The leaf still has scaled and rotated ancestors, so an identity world matrix means its local
  // matrix has to cancel them.
  leaf->SetWorldMatrix(Mat4());
  ExpectNear(leaf->GetWorldMatrix(), Eigen::Matrix4f::Identity(), "world setter");
  // A new parent, or none: the cached world follows at once, for the whole
  // moved subtree.
  GameObject other(nullptr);
  other.SetLocalTransform(Vec3(5, 0, 0), Quat(), Vec3(1, 1, 1));
  // Taken after the world setter has changed the leaf, because the checks below build on these
  // local matrices staying the same through each change of parent.
  const Eigen::Matrix4f midLocal = E(mid->GetLocalMatrix()), leafLocal = E(leaf->GetLocalMatrix());
  ASSERT_TRUE(mid->SetParent(&other));
  ExpectNear(leaf->GetWorldMatrix(), TRS({5, 0, 0}, {}, {1, 1, 1}) * midLocal * leafLocal,
             "reparented");
  mid->DetachFromParent();
  ExpectNear(leaf->GetWorldMatrix(), midLocal * leafLocal, "detached");
  ASSERT_TRUE(mid->SetParent(&top));
  // The instance number fills the upper 32 bits and the object id the lower 32. An id of -1 must
  // become FFFFFFFF in the lower half without sign bits spilling into the instance half.
  EXPECT_EQ(leaf->MakeInstanceKey(3), 3ull << 32);
  leaf->objectId = 7;
  EXPECT_EQ(leaf->MakeInstanceKey(3), 0x0000000300000007ull);
  leaf->objectId = -1;
  EXPECT_EQ(leaf->MakeInstanceKey(9), 0x00000009FFFFFFFFull);
}

TEST(GameObjectTest, SearchCyclesAndChildren) {
  // On the heap because the test deletes it at the end, and the remaining children with it.
  auto* top = new GameObject(nullptr);
  top->name = "a";
  GameObject* b = Child(top, "b", 0);
  GameObject* c = Child(b, "c", 0);
  GameObject* d = Child(top, "d", 0);
  c->objectId = 5;
  struct Case {
    const char* path;
    GameObject* expected;
  } cases[] = {{"a", top}, {"a/", top}, {"a/b/c", c}, {"a/b/c/", c}, {"a/d", d}, {"b", nullptr}, {"a/c", nullptr}};
  // A path starts with the name of the object searched from, so "b" alone finds nothing. One
  // trailing slash is accepted, and "a/c" fails because c sits one level deeper, under b.
  for (const Case& k : cases) EXPECT_EQ(top->FindByPath(k.path), k.expected) << k.path;
  EXPECT_EQ(top->FindById(5), c);
  EXPECT_TRUE(top->CollectSubtree(false).empty());
  // The order is breadth-first: both children b and d come before the grandchild c.
  EXPECT_EQ(top->CollectSubtree(true), (std::vector<GameObject*>{top, b, d, c}));
  EXPECT_EQ(top->FindChildIdByName("c"), 0) << "only the object and its direct children";

  gxtest::ReportCapture capture;
  EXPECT_FALSE(top->SetParent(top));
  EXPECT_FALSE(top->SetParent(c));
  EXPECT_FALSE(b->SetParent(c));
  // One report for each refused cycle: an object under itself, under its grandchild and under its
  // child. A refusal leaves the old parent in place.
  EXPECT_EQ(capture.lines().size(), 3u);
  EXPECT_EQ(b->parent(), top);
  EXPECT_FALSE(c->SetParent(nullptr));
  // Moving c also takes it out of the child list of b, so no object is listed under two parents.
  EXPECT_TRUE(c->SetParent(d));
  EXPECT_TRUE(b->children().empty());
  // An index past the end changes nothing; both children remain.
  top->RemoveChildAt(7);
  EXPECT_EQ(top->children().size(), 2u);
  top->RemoveChildAt(0);  // b leaves the tree: now ours to delete
  EXPECT_EQ(b->parent(), nullptr);
  delete b;
  // The clone joins the parent of its source, so deleting top covers it too. At this point d has
  // the child c, yet the clone comes without children.
  GameObject* clone = d->Clone();
  EXPECT_EQ(clone->parent(), top);
  EXPECT_TRUE(clone->children().empty());
  delete top;
}

TEST(GameObjectTest, DrawWalkFlagsAndBounds) {
  std::vector<std::string> log;
  GameObject top(nullptr);
  top.name = "top";
  GameObject* hidden = Child(&top, "hidden", 1);
  Child(hidden, "under_hidden", 1);
  GameObject* occluder = Child(&top, "occluder", 2);
  Child(occluder, "under_occluder", 1);
  GameObject* rootOnly = Child(&top, "rootonly", 3);
  Child(rootOnly, "under_rootonly", 1);
  // Seven objects, each with both recorders writing to one shared log, so the log shows the order
  // across renderers.
  for (GameObject* o : top.CollectSubtree(true)) {
    auto* r = new Recording(o);
    r->log = &log;
    o->AdoptMeshRenderer(r);
    auto* p = new RecordingParticles(o);
    p->log = &log;
    o->AdoptParticleSystemRenderer(p);
  }
  hidden->active = false;
  occluder->occluder = true;
  rootOnly->rootOnly = true;
  top.objectId = 2;
  // An inactive object drops out with its whole subtree. The occluder and rootOnly objects skip
  // only their own draw: their children still appear, at x = 2 + 1 = 3 and x = 3 + 1 = 4.
  top.Draw(nullptr, Mat4(), 0, 1);
  EXPECT_EQ(log, (std::vector<std::string>{"draw top 0 1 x0", "draw under_occluder 0 1 x3", "draw under_rootonly 0 1 x4"}));
  log.clear();
  top.Draw(nullptr, Mat4(), 1, 1);
  // Particles are logged in pass 1 and not in pass 0. The key joins instance 1 with object id 2.
  EXPECT_EQ(log[1], "particles " + std::to_string((1ull << 32) | 2u));
  log.clear();
  top.DrawShadowCasters(nullptr, Mat4(), 0);
  EXPECT_EQ(log.size(), 7u) << "shadow casters ignore the flags";
  top.ComputeBounds();
  // The farthest object stands at x = 3 + 1 = 4 and its unit box ends at 5.
  EXPECT_EQ(top.bounds.max.x, 5.0f);
  EXPECT_EQ(top.bounds.min.x, 0.0f);

  // Clones take their renderer through the same entry.
  GameObject* copy = occluder->Clone();
  // The clone gets a mesh renderer of its own, owned by the clone and not by the source. The
  // particle renderer is not carried over.
  EXPECT_NE(copy->meshRenderer(), nullptr);
  EXPECT_EQ(copy->meshRenderer()->owner(), copy);
  EXPECT_EQ(copy->particleRenderer(), nullptr);
}

TEST(GameObjectTest, SocketsAndSkinnedMatrices) {
  GameObject top(nullptr);
  GameObject* socket = Child(&top, "hand", 0);
  socket->root = &top;
  socket->socket = true;
  socket->skinnedObjectId = 4;
  GameObject* fx = Child(socket, "fx", 2);
  fx->root = &top;
  fx->objectId = 9;
  fx->skinnedObjectId = 4;
  auto* particles = new RecordingParticles(fx);
  fx->AdoptParticleSystemRenderer(particles);
  socket->RegisterSocketParticle(fx);
  // The offset is found by a pair of names: the one merged for skinned object 4, then the name of
  // the socket object itself. Both must match for the offset of 10 in y to apply.
  top.MergeSocketNames({{4, "Hand"}});
  Mat4 offset;
  offset[13] = 10.0f;
  top.SetSocketOffset({"Hand", "hand"}, offset);
  // Without the skinned matrix nothing is placed (and nothing throws).
  socket->UpdateSocketParticles(Mat4(), 1, 0, true, 0.5);
  EXPECT_TRUE(particles->placements.empty());
  Mat4 skinned;
  skinned[12] = 100.0f;
  top.RecordSkinnedMatrix(4, skinned);
  Mat4 later;
  later[12] = 7.0f;
  // A second matrix for the same id, to show that recording does not overwrite.
  top.RecordSkinnedMatrix(4, later);
  EXPECT_EQ(top.skinnedMatrices.at(4)[12], 100.0f) << "the first record wins";
  socket->UpdateSocketParticles(Mat4(), 1, 2, true, 0.5);
  // Instance 2 and object id 9 form the key. The x value is 100 from the skinned matrix, 0 from
  // the socket and 2 from fx; y comes from the offset alone.
  const Mat4& placed = particles->placements.at((2ull << 32) | 9u);
  EXPECT_EQ(placed[12], 102.0f);
  EXPECT_EQ(placed[13], 10.0f);
  EXPECT_EQ(particles->lastSimulateTime, 0.5);
  Mat4 m = fx->ComputeSocketMatrix(0, fx->GetLocalMatrix());
  EXPECT_EQ(m[12], 102.0f);
}

// ---- with a skinned chain ------------------------------------------------------

class SkinnedSceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    chain_ = gxtest::LoadChain(3);
    entity_ = std::make_unique<CAnimatedMeshEntity>(chain_.mesh, nullptr);
    top_.name = "model";
    // The renderer gets a raw pointer while the fixture keeps ownership. Members are destroyed in
    // reverse order, so top_ goes before the entity it points to; keep entity_ declared ahead of
    // it.
    top_.GetOrCreateSkinnedMeshRenderer()->meshEntity = entity_.get();
    bone_ = std::make_shared<DynamicBone>(&top_);
    bone_->rootBoneName = "B0";
  }
  gxtest::LoadedChain chain_;
  std::unique_ptr<CAnimatedMeshEntity> entity_;
  GameObject top_{nullptr};
  std::shared_ptr<DynamicBone> bone_;
};

TEST_F(SkinnedSceneTest, UpdateDrivesPlaybackAndSpringCopies) {
  top_.AddDynamicBone(bone_);
  auto missing = std::make_shared<DynamicBone>(&top_);
  missing->rootBoneName = "Tail";
  top_.AddDynamicBone(missing);
  // Playback is set up for instance 3, and the Update below has to use the same number to reach
  // it.
  top_.SetAnimationIndex(1, 3, 0.0);
  top_.PlayAnimation(3, true, true, 0.0f);
  gxtest::ReportCapture capture;
  top_.Update(Mat4(), 0, 3, 1, 0.5);
  EXPECT_NEAR(entity_->animator()->FindBoneNode("B0", 3)->local[12], 1.0f, 1e-4f);
  // Two bones were added but only one has a root in the skeleton. The one named "Tail" is reported
  // and gets no copy, while the other has a particle for each of the three chain bones.
  EXPECT_EQ(top_.GetDynamicBones(3).size(), 1u);
  EXPECT_EQ(top_.GetDynamicBones(3)[0]->particles().size(), 3u);
  EXPECT_TRUE(capture.Contains("==== de3rido error ==== bone node: Tail with instance id: 3 NOT FOUND."));
  EXPECT_EQ(top_.skinnedMatrices.count(3ull << 32), 1u);
  top_.StopAnimation(3, 0);
  EXPECT_FALSE(entity_->IsPlaying(3ull << 32));
  // An empty keep list drops the animation state of every instance, including 3, which
  // StopAnimation had only stopped.
  top_.RetainAnimationInstances({});
  EXPECT_FALSE(entity_->animator()->HasInstance(3));
}

TEST_F(SkinnedSceneTest, SpringStepsClampsAndStiffness) {
  SceneAnimNode* root = entity_->animator()->FindBoneNode("B0", 0);
  // Each row continues from the one before. At 60 steps a second, 0.04 s runs two steps and keeps
  // about 0.0067. A one-second gap has its leftover dropped, 0.01 s is too short for a step and is
  // kept, and a backward time or a zero rate leaves the accumulator alone.
  struct Step {
    float rate, time, accumulator;
  } steps[] = {{60, 0.04f, 0.04f - 2.0f / 60.0f}, {60, 1.04f, 0.0f}, {60, 1.05f, 0.01f}, {60, 0.5f, 0.01f}, {0, 2.0f, 0.01f}};
  bone_->AttachRootNode(root);
  bone_->Update(0.0f);  // the first update only records the time
  for (const Step& s : steps) {
    bone_->updateRate = s.rate;
    bone_->Update(s.time);
    EXPECT_NEAR(bone_->time_accumulator(), s.accumulator, 1e-5f) << s.time;
  }
  bone_->damping = -0.5f;
  bone_->radius = 3.0f;
  bone_->stiffness = NAN;
  // Settings reach the particles through this call, which also limits them: -0.5 becomes 0, 3
  // becomes 1 and NaN becomes 0.
  bone_->RefreshParticleSettings();
  EXPECT_EQ(bone_->particles()[1].damping, 0.0f);
  EXPECT_EQ(bone_->particles()[1].radius, 1.0f);
  EXPECT_EQ(bone_->particles()[1].stiffness, 0.0f);

  // Stiffness 1: every particle ends on its animated target.
  DynamicBone stiff(&top_);
  stiff.stiffness = 1.0f;
  stiff.elasticity = 0.0f;
  stiff.AttachRootNode(root);
  Mat4 moved;
  moved[12] = 5.0f;
  // Shifts the animated targets by 5 in x while the particles still stand at the old place, so the
  // next step has a distance to close.
  stiff.SetWorldMatrix(moved);
  stiff.Update(0.0f);
  EXPECT_EQ(stiff.particles()[1].position.x, 0.0f) << "the first update moves nothing";
  stiff.Update(0.02f);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(stiff.particles()[i].position.x, 5.0f, 1e-5f) << i;
    EXPECT_NEAR(stiff.particles()[i].position.y, float(i), 1e-5f) << i;
  }
  stiff.WriteBonePoses();
  EXPECT_TRUE(entity_->animator()->FindBoneNode("B2", 0)->skip);
  // Undoes the written pose, because the next part attaches to the same nodes and needs the
  // animated matrices.
  stiff.RestoreAnimatedPose();

  // A zero-length bone (particle on its parent) keeps its parent's rotation.
  DynamicBone flat(&top_);
  flat.AttachRootNode(root);
  const Mat4 before = entity_->animator()->FindBoneNode("B1", 0)->world;
  // The accessor gives a const view; the cast lets the test put particle 2 exactly on particle 1,
  // a bone with no direction to derive a rotation from.
  auto& particles = const_cast<std::vector<DynamicBone::Particle>&>(flat.particles());
  particles[2].position = particles[1].position;
  flat.WriteBonePoses();
  const Mat4& after = entity_->animator()->FindBoneNode("B1", 0)->world;
  // Elements 0 to 11 hold the rotation and scale columns. The translation is left out of the
  // comparison.
  for (int k = 0; k < 12; ++k) EXPECT_EQ(after[k], before[k]) << k;
}

TEST(ColliderTest, SpheresCapsulesAndRegistry) {
  GameObject object(nullptr);
  object.name = "Head";
  gxtest::ReportCapture capture;
  auto collider = std::make_shared<DynamicBoneCollider>(&object);
  collider->radius = 0.5f;
  collider->height = 1.0f;  // h = 0: a sphere
  // Bound 1 pushes a particle out to 0.5 + 0.1 = 0.6, and bound 0 keeps it within 0.5 - 0.1 = 0.4.
  // Particles already on the right side stay put, and one exactly at the centre has no push
  // direction, so it is not moved.
  struct Case {
    int bound;
    Vec3 start;
    float expected;
  } cases[] = {{1, {0.3f, 0, 0}, 0.6f}, {1, {0, 0, 0}, 0.0f}, {1, {0.7f, 0, 0}, 0.7f},
               {0, {0.45f, 0, 0}, 0.4f}, {0, {0.3f, 0, 0}, 0.3f}};
  for (const Case& c : cases) {
    collider->bound = c.bound;
    Vec3 p = c.start;
    collider->ResolveParticle(p, 0.1f);
    EXPECT_NEAR(p.x, c.expected, 1e-6f) << c.bound << " " << c.start.x;
  }
  // The missing renderer is reported, yet the collider still resolved every case above.
  EXPECT_TRUE(capture.Contains("==== de3rido error ==== collider no skinnedMeshRenderer found when PrepareDynamicBoneInstances"));

  // Capsule: height 2, radius 0.5 runs 0.5 either side; axis by direction.
  collider->bound = 1;
  collider->height = 2.0f;
  // Direction 1 lies along x, 2 along y and 3 along z; 0 gives the same result as 2. The last row
  // tests the end cap: its centre is at y = 0.5, so a particle at 1.05 is only 0.55 away and moves
  // to 0.5 + 0.6 = 1.1.
  struct Axis {
    int direction;
    Vec3 start, expected;
  } axes[] = {{1, {0.5f, 0.3f, 0}, {0.5f, 0.6f, 0}}, {3, {0.3f, 0, 0.5f}, {0.6f, 0, 0.5f}},
              {2, {0.3f, 0.5f, 0}, {0.6f, 0.5f, 0}}, {0, {0.3f, 0.5f, 0}, {0.6f, 0.5f, 0}},
              {2, {0, 1.05f, 0}, {0, 1.1f, 0}}};
  for (const Axis& a : axes) {
    collider->direction = a.direction;
    Vec3 p = a.start;
    collider->ResolveParticle(p, 0.1f);
    EXPECT_NEAR(p.x, a.expected.x, 1e-6f) << a.direction;
    EXPECT_NEAR(p.y, a.expected.y, 1e-6f) << a.direction;
    EXPECT_NEAR(p.z, a.expected.z, 1e-6f) << a.direction;
  }

  DynamicBoneColliderManager registry;
  // An empty collider list is refused, and so is a second registration of an object that already
  // has one.
  EXPECT_FALSE(registry.Register(&object, {}));
  EXPECT_TRUE(registry.Register(&object, {collider}));
  EXPECT_FALSE(registry.Register(&object, {collider, collider}));
  // The loop above left the capsule along y; the values below need it along x.
  collider->direction = 1;
  Vec3 p(0.5f, 0.3f, 0.0f);
  // Colliders are chosen by the name of their object. "Body" does not match "Head", so the
  // particle stays where it is until the list includes "Head".
  registry.ResolveParticle(p, {"Body"}, 0.1f);
  EXPECT_EQ(p.y, 0.3f);
  registry.ResolveParticle(p, {"Body", "Head"}, 0.1f);
  EXPECT_NEAR(p.y, 0.6f, 1e-6f);
  EXPECT_TRUE(registry.Unregister(&object));
  EXPECT_FALSE(registry.Unregister(&object));
}

}  // namespace
}  // namespace gxrender
