// Per-instance skeletons of a loaded skinned chain: node worlds against Eigen,
// overrides, interpolate factors, bind-pose instances, skinning palettes, clip
// playback with cross-fades and disabled bones, clip removal.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>

#include "gxrender/assimp_anim_evaluator.h"
#include "gxrender/bone_evaluator.h"
#include "gxrender_test_kit.h"
#include "skeleton_test_kit.h"

namespace gxrender {
namespace {

// Both matrix types store columns one after the other, so the 16 floats map straight across
// without a transpose. The result is returned by value and does not depend on the lifetime of m.
Eigen::Matrix4f E(const Mat4& m) { return Eigen::Map<const Eigen::Matrix4f>(m.m); }
Mat4 Translation(float x, float y, float z) {
  Mat4 m;
  m[12] = x;
  m[13] = y;
  m[14] = z;
  return m;
}
void ExpectNear(const Mat4& a, const Eigen::Matrix4f& b, const std::string& what, float tol = 1e-5f) {
  for (int k = 0; k < 16; ++k) EXPECT_NEAR(a[k], b.data()[k], tol) << what << " element " << k;
}
// The instance id occupies the upper 32 bits of the key. The widening must come before the shift,
// because shifting a 32-bit value by 32 is undefined.
uint64_t Key(uint32_t id) { return uint64_t(id) << 32; }

class SkeletonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    chain_ = gxtest::LoadChain(3);
    ASSERT_NE(chain_.animator, nullptr);
    a_ = chain_.animator;
  }
  SceneAnimNode* Node(const char* name, uint32_t id = 0) { return a_->FindBoneNode(name, id); }
  float Angle(const char* name, uint32_t id) {  // rotation about z of the node's local matrix
    const Mat4 m = a_->GetBoneLocalTransform(name, id);
    // atan2 uses only the ratio of the two entries, so the angle is still right when blending has
    // shortened the column, as an interpolate factor of 0.5 does.
    return float(std::atan2(m(1, 0), m(0, 0)) * 180.0 / M_PI);
  }
  gxtest::LoadedChain chain_;
  AssimpSceneAnimator* a_ = nullptr;
};

TEST_F(SkeletonTest, TemplateTreeMatchesTheImportedHierarchy) {
  const aiScene* scene = chain_.mesh->scene;
  for (const char* name : {"Root", "B0", "B1", "B2", "Strip"}) {
    ASSERT_NE(Node(name), nullptr) << name;
    ExpectNear(Node(name)->world, E(gxtest::ImportedWorld(scene, name)), name);
  }
  EXPECT_EQ(a_->GetInstanceCount(), 1u);
  EXPECT_EQ(a_->GetCurrentClipId(0), -1);
  EXPECT_EQ(a_->GetClipName(1), "linear");
  EXPECT_EQ(a_->GetCurrentClipName(0), "");
  // Bind pose entries are relative to the parent: B2 is 1 above B1 here, while its world height is
  // 2.
  EXPECT_EQ(a_->GetBindPoseTransforms().at("B2").GetPosition().y, 1.0f);
}

TEST_F(SkeletonTest, OverridesAndWorldSetter) {
  // The override applies whole, whatever the node's interpolate factor.
  for (const float weight : {1.0f, 0.5f, 0.0f}) {
    Node("B2")->override_ = Translation(0, 0, 4);
    Node("B2")->weight = weight;
    a_->UpdateInstanceTransforms(0);
    EXPECT_FLOAT_EQ(Node("B2")->world[14], 4.0f) << weight;
    // The override is combined with the bind local matrix instead of replacing it. Replacing it
    // would drop B2's own step of 1 and leave y at 1.
    EXPECT_FLOAT_EQ(Node("B2")->world[13], 2.0f);
  }
  Node("B2")->weight = 1.0f;

  // The world setter puts the bone where asked while ancestors sit at bind.
  Mat4 target = Translation(5, 6, 7);
  // This entry shears the matrix. A setter that went through position, rotation and scale could
  // not reproduce it, so the comparison below needs the full matrix to be kept.
  target(0, 1) = 0.25f;
  a_->SetBoneWorldTransform("B2", target, 0);
  a_->UpdateInstanceTransforms(0);
  ExpectNear(Node("B2")->world, E(target), "B2 at the given world");
  a_->SetBoneOverrides({{"B1", Translation(1, 0, 0)}}, 0, false);
  a_->UpdateInstanceTransforms(0);
  // B2 still carries the override that placed it at x 5, and B1's shift adds 1. Had the call
  // cleared bones it does not name, x would be 1.
  EXPECT_FLOAT_EQ(Node("B2")->world[12], 6.0f) << "moves with its parent's override";
  Mat4 bind;
  EXPECT_TRUE(a_->GetBindWorldTransform(0, "B2", false, bind));
  // The bind world ignores overrides: B2 currently stands at y 6, yet its bind height of 2 is
  // returned.
  EXPECT_FLOAT_EQ(bind[13], 2.0f);
  EXPECT_FALSE(a_->GetBindWorldTransform(0, "nope", false, bind));

  gxtest::ReportCapture capture;
  a_->SetBoneWorldTransform("nope", target, 0);
  a_->SetBoneWorldTransform("B2", target, 9);
  EXPECT_TRUE(capture.Contains("==== de3rido error ==== bone node not found, name: nope"));
  EXPECT_TRUE(capture.Contains("==== de3rido error ==== bone instance of id: 9 not found."));
  // Asking for an instance that does not exist still returns a usable matrix, with 1 in its first
  // element, and reports the error.
  EXPECT_EQ(a_->GetBoneWorldTransform("B2", 9)[0], 1.0f);
  EXPECT_TRUE(capture.Contains("==== de3rido error ==== no instance: 9 found in AssimpSceneAnimator"));
}

// The interpolate factor w weighs a node's animated rotation against the
// identity element by element: halfway between the identity and 45 degrees
// about z is the chord's middle, which points at 22.5 degrees.
TEST_F(SkeletonTest, InterpolateFactorWeighsTheAnimatedRotation) {
  struct Case {
    float weight, degrees, m00;
  } cases[] = {{1.0f, 45.0f, float(M_SQRT1_2)},
               {0.5f, 22.5f, float(0.5 + 0.5 * M_SQRT1_2)},
               {0.0f, 0.0f, 1.0f}};
  ASSERT_TRUE(a_->SetAnimation(1, 0, nullptr, 0, 0.0));
  for (const Case& c : cases) {
    Node("B1")->weight = c.weight;
    a_->Animate(Key(0), 0, 0.5);  // B0 at x = 1, B1 turned 45 degrees about z
    EXPECT_NEAR(Angle("B1", 0), c.degrees, 1e-3f) << c.weight;
    // This separates an element-wise blend from a spherical one, which the angle alone cannot do.
    // At 0.5 the entry is 0.5 + 0.5 * 0.7071 = 0.8536, whereas a true rotation by 22.5 degrees
    // would have 0.9239.
    EXPECT_NEAR(Node("B1")->local(0, 0), c.m00, 1e-6f) << c.weight;
    EXPECT_NEAR(Node("B1")->local[13], 1.0f, 1e-6f) << "the position stays";
    EXPECT_NEAR(Angle("B0", 0), 0.0f, 1e-3f);
    EXPECT_NEAR(Node("B0")->local[12], 1.0f, 1e-6f) << "other nodes keep their animation";
  }
  Node("B1")->weight = 1.0f;
}

TEST_F(SkeletonTest, SkippedNodeKeepsItsWorldAndFeedsItsChildren) {
  SceneAnimNode* b1 = Node("B1");
  const Mat4 before = b1->world;
  b1->skip = true;
  // A local matrix far from bind makes any recomputation of the skipped node's world show up in
  // the byte comparison.
  b1->local = Translation(9, 9, 9);
  a_->UpdateInstanceTransforms(0);
  EXPECT_EQ(0, std::memcmp(b1->world.m, before.m, sizeof(Mat4)));
  ExpectNear(Node("B2")->world, E(before) * E(Node("B2")->local), "child from the kept world");
  // The reset clears the skip flag as well as the local matrix, so a node that was held back takes
  // part in updates again.
  a_->ResetBoneTransforms(0, {});
  EXPECT_FALSE(b1->skip);
  EXPECT_EQ(b1->local[12], 0.0f);
}

TEST_F(SkeletonTest, NewInstancesStartAtBindAndInstanceZeroKeepsItsTree) {
  ASSERT_TRUE(a_->SetAnimation(1, 0, nullptr, 0, 0.0));
  a_->Animate(Key(0), 0, 0.5);
  EXPECT_NEAR(Node("B0")->world[12], 1.0f, 1e-5f);
  ASSERT_TRUE(a_->CreateInstance(3));
  // Instance 0 is displaced to x 1 at this moment, so a 0 shows that the new tree was built from
  // the bind pose and not from a copy of the live one.
  EXPECT_EQ(Node("B0", 3)->world[12], 0.0f);
  EXPECT_NE(Node("B0", 3), Node("B0", 0));
  a_->DestroyInstance(0);
  EXPECT_NE(Node("B0", 0), nullptr);
  // Destroying instance 0 drops its evaluator but leaves its nodes, so code looking up bones by
  // the default id still finds them.
  EXPECT_EQ(a_->GetEvaluator(0), nullptr);
  a_->DestroyInstance(3);
  EXPECT_FALSE(a_->HasInstance(3));
  EXPECT_EQ(a_->GetCurrentClipId(0), 1) << "the clip id survives the instance";
}

TEST_F(SkeletonTest, SkinPaletteMovesVerticesWithTheirBones) {
  ASSERT_TRUE(a_->SetAnimation(1, 2, nullptr, 0, 0.0));
  a_->Animate(Key(2), 0, 0.5);  // B0 at x = 1, B1 turned 45 degrees about z
  auto mapping = chain_.mesh->GetSubmeshMapping("strip");
  ASSERT_TRUE(mapping);
  const std::vector<Mat4> skin = a_->ComputeSkinMatrices(*mapping, nullptr, 2, 0);
  ASSERT_EQ(skin.size(), 3u);
  const aiMesh* mesh = chain_.mesh->scene->mMeshes[0];
  // The palette is relative to the mesh node: offset takes a vertex into bone space, the bone's
  // world matrix takes it to the animated world, and this inverse brings it back into Strip's
  // space.
  const Eigen::Matrix4f strip_inverse = E(Node("Strip", 2)->world).inverse();
  for (unsigned i = 0; i < 3; ++i) {
    Mat4 offset;
    // Copied entry by entry because assimp stores matrices by rows; a raw copy into the
    // column-ordered Mat4 would transpose them.
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) offset(r, c) = mesh->mBones[i]->mOffsetMatrix[r][c];
    const Mat4 world = a_->GetBoneWorldTransform(mesh->mBones[i]->mName.C_Str(), 2);
    ExpectNear(skin[i], strip_inverse * E(world) * E(offset), "bone " + std::to_string(i));
  }
  // Hand-computed: (0, 0.5) on B0 moves by 1 in x; (1, 1) on B1 turns about (1, 1).
  auto apply = [](const Mat4& m, float x, float y) {
    return Eigen::Vector2f(m(0, 0) * x + m(0, 1) * y + m[12], m(1, 0) * x + m(1, 1) * y + m[13]);
  };
  // Palette slots follow the mesh's bone order, so the slot is looked up by name.
  const int b0 = std::string(mesh->mBones[0]->mName.C_Str()) == "B0" ? 0 : 1;
  EXPECT_NEAR(apply(skin[b0], 0, 0.5f).x(), 1.0f, 1e-5f);
  const float h = float(std::sqrt(0.5));
  int b1 = 0;
  while (std::string(mesh->mBones[b1]->mName.C_Str()) != "B1") ++b1;
  // In the bind pose (1, 1) lies 1 to the right of B1 at (0, 1). Turned by 45 degrees that offset
  // becomes (0.7071, 0.7071), and added to B1's new origin (1, 1) it gives 1.7071 on both axes.
  EXPECT_NEAR(apply(skin[b1], 1, 1).x(), 1 + h, 1e-5f);
  EXPECT_NEAR(apply(skin[b1], 1, 1).y(), 1 + h, 1e-5f);

  const std::vector<float>& packed = a_->ComputePackedSkinMatrices(*mapping, nullptr, 2, 0);
  // Three bones take 12 floats each: the upper three rows of the matrix, row by row, with the last
  // row left out. Float 3 is therefore the x translation and float 4 starts the second row.
  ASSERT_EQ(packed.size(), 36u);
  EXPECT_EQ(packed[12 * b1 + 3], skin[b1](0, 3));
  EXPECT_EQ(packed[12 * b1 + 4], skin[b1](1, 0));
  const double local = 1.0;
  EXPECT_EQ(a_->ComputeSkinMatrices(*mapping, &local, 2, 0)[b0][12], skin[b0][12]);

  // Slots and mesh indices outside the mapping or scene: empty palette.
  EXPECT_TRUE(a_->ComputeSkinMatrices(*mapping, nullptr, 2, 1).empty());
  SubmeshMapping wrong{"Strip", {7}};
  EXPECT_TRUE(a_->ComputePackedSkinMatrices(wrong, nullptr, 2, 0).empty());
  SubmeshMapping negative{"Strip", {-1}};
  EXPECT_TRUE(a_->ComputeSkinMatrices(negative, nullptr, 2, 0).empty());
}

TEST_F(SkeletonTest, CrossFadeFromTheShownPoseToTheNewFirstFrame) {
  ASSERT_TRUE(a_->SetAnimation(1, 1, nullptr, 0, 0.0));
  a_->Animate(Key(1), 0, 0.5);  // B0 x 1, B1 45 degrees
  std::vector<float> weights(60, 0.0f);
  weights[0] = 1.0f;
  weights[55] = 9.0f;
  ASSERT_TRUE(a_->SetAnimation(1, 1, weights.data(), weights.size(), 0.5));
  const AnimCrossFade* fade = a_->GetCrossFade(1);
  ASSERT_NE(fade, nullptr);
  // Of the 60 weights passed in only the first 52 are kept, so the 9 at index 55 never enters the
  // fade.
  EXPECT_EQ(fade->sourceWeights.size(), 52u);
  EXPECT_FALSE(a_->HasInstanceMorphWeights(1));
  struct Case {
    double time;
    float x, degrees;
    bool finished;
  } cases[] = {{0.25, 0.5f, 22.5f, false}, {0.5, 0.0f, 0.0f, false}, {0.75, 0.5f, 22.5f, false},
               {1.4, 1.8f, 81.0f, false},  {1.5, 0.0f, 0.0f, true}};
  // The fade takes 0.5 s from x 1 and 45 degrees to the clip's first frame at 0, so 0.25 is
  // halfway. After that the clip runs from its own time 0 with x = 2t and angle = 90t: time 1.4 is
  // clip time 0.9, giving 1.8 and 81 degrees. At 1.5 the one-second clip is over.
  for (const Case& c : cases) {
    EXPECT_EQ(a_->IsClipFinished(1, float(c.time)), c.finished) << c.time;
    if (c.finished) continue;
    a_->Animate(Key(1), 0, c.time);
    EXPECT_NEAR(Node("B0", 1)->local[12], c.x, 1e-4f) << c.time;
    EXPECT_NEAR(Angle("B1", 1), c.degrees, 1e-2f) << c.time;
    if (c.time == 0.25) {
      std::map<int, float> w;
      EXPECT_TRUE(a_->GetInstanceMorphWeights(0, 1, w));
      EXPECT_EQ(w.size(), 52u);
      // The source weight of 1 fades towards 0, so it is at 0.5 halfway through.
      EXPECT_FLOAT_EQ(w.at(0), 0.5f);
    }
  }
  // The record stays readable through the same pointer after the fade; active tells whether it is
  // still in use.
  EXPECT_FALSE(fade->active);
  EXPECT_FALSE(a_->IsClipFinished(1, 0.4f)) << "false during the fade whatever the clip length";
}

TEST_F(SkeletonTest, RetargetNeverShownAndDisabledBones) {
  // A fade into a clip that animates only some nodes: a retarget starts
  // again from the first snapshot.
  ASSERT_TRUE(a_->SetAnimation(1, 1, nullptr, 0, 0.0));
  a_->Animate(Key(1), 0, 0.5);
  ASSERT_TRUE(a_->SetAnimation(1, 1, nullptr, 0, 0.5));
  a_->Animate(Key(1), 0, 0.25);
  ASSERT_TRUE(a_->SetAnimation(2, 1, nullptr, 0, 0.8));
  const AnimCrossFade* fade = a_->GetCrossFade(1);
  ASSERT_NE(fade, nullptr);
  EXPECT_TRUE(fade->active);
  EXPECT_EQ(fade->duration, 0.8);
  // The pose on screen was already halfway, with B0 at x 0.5. An x of 1 shows that the first
  // snapshot was kept and not replaced by the blended pose.
  EXPECT_NEAR(fade->sourcePose.at("B0").GetPosition().x, 1.0f, 1e-5f);
  EXPECT_EQ(fade->target, a_->GetEvaluator(1));
  // The clip's start is delayed by the fade length, so its first frame falls exactly where the
  // fade ends.
  EXPECT_EQ(a_->GetEvaluator(1)->startTime, 0.8);

  // Selected without a fade and never shown: the next fade does not happen.
  ASSERT_TRUE(a_->SetAnimation(1, 5, nullptr, 0, 0.0));
  ASSERT_TRUE(a_->SetAnimation(2, 5, nullptr, 0, 0.5));
  EXPECT_EQ(a_->GetCrossFade(5), nullptr);
  EXPECT_EQ(a_->GetEvaluator(5)->startTime, 0.0);

  // A disabled bone keeps its local matrix through playback and clip changes.
  ASSERT_TRUE(a_->CreateInstance(6));
  a_->DisableBoneAnimation("B0", 6);
  // Disabling twice must not count twice: the single enable below undoes both, and a second one
  // finds nothing to enable and returns false.
  a_->DisableBoneAnimation("B0", 6);
  a_->SetAllBoneLocalTransforms({{"B0", Translation(0, 0, 3)}}, 6);
  ASSERT_TRUE(a_->SetAnimation(1, 6, nullptr, 0, 0.0));
  a_->Animate(Key(6), 0, 0.5);
  ASSERT_TRUE(a_->SetAnimation(2, 6, nullptr, 0, 0.0));
  a_->Animate(Key(6), 0, 0.1);
  EXPECT_EQ(Node("B0", 6)->local[14], 3.0f);
  EXPECT_TRUE(a_->EnableBoneAnimation("B0", 6));
  EXPECT_FALSE(a_->EnableBoneAnimation("B0", 6));

  gxtest::ReportCapture capture;
  EXPECT_FALSE(a_->SetAnimation(42, 6, nullptr, 0, 0.0));
  // A refused clip change leaves the current selection as it was.
  EXPECT_EQ(a_->GetCurrentClipId(6), 2);
  a_->Animate(Key(8), 0, 0.1);
  a_->SetLoopNum(8, 1);
  EXPECT_TRUE(capture.Contains("==== de3rido error ==== target animation of index: 42 is null."));
  EXPECT_TRUE(capture.Contains("==== de3rido error ==== instance 8 not found in mSkeletonInstanceList, maybe not created first."));
  EXPECT_TRUE(capture.Contains("==== de3rido error ==== instance: 8 not found while AssimpSceneAnimator::SetLoopNum"));

  // A real-time switch before the instance has a clip is kept for its clip.
  a_->SetUseRealTime(false, 9);
  ASSERT_TRUE(a_->SetAnimation(1, 9, nullptr, 0, 0.0));
  EXPECT_FALSE(a_->GetEvaluator(9)->UseRealTime());
  a_->SetUseRealTime(true, 9);
  EXPECT_TRUE(a_->GetEvaluator(9)->UseRealTime());
}

TEST_F(SkeletonTest, RemovingAClipDestroysTheInstancesPlayingIt) {
  ASSERT_TRUE(a_->SetAnimation(1, 4, nullptr, 0, 0.0));
  ASSERT_TRUE(a_->SetAnimation(2, 5, nullptr, 0, 0.0));
  // Merely asking for the entry creates it, so removal has to cope with a null evaluator while it
  // walks the entries.
  a_->EvaluatorEntry(7);  // an entry without an evaluator is passed over
  EXPECT_EQ(chain_.mesh->RemoveAnimationClipById(1), 0);
  EXPECT_FALSE(a_->HasInstance(4));
  EXPECT_TRUE(a_->HasInstance(5));
  // The clip id outlives both the instance and the clip, so a valid-looking id does not prove that
  // either still exists.
  EXPECT_EQ(a_->GetCurrentClipId(4), 1);
  EXPECT_EQ(a_->FindFirstMorphChannel("x"), -1);
}

TEST_F(SkeletonTest, SpringBoneRecordsFollowTheirInstances) {
  SpringBoneConfig config;
  config.rootBoneName = "B1";
  a_->AddSpringBone(config);
  ASSERT_TRUE(a_->HasSpringBones(0));
  // Created after the spring bone was added, the instance receives its own record, already
  // running.
  ASSERT_TRUE(a_->CreateInstance(2));
  const auto* list = a_->GetSpringBones(2);
  ASSERT_TRUE(list && list->size() == 1);
  EXPECT_TRUE((*list)[0]->running);
  a_->SetSpringBoneWorldMatrix(Translation(0, 0, 1), 2);
  // The world matrix is set before the restart, which rebuilds the chain from it; that is where
  // the z of 1 in the root's current matrix comes from, since B1 has z 0 at bind.
  EXPECT_TRUE(a_->RestartSpringBones(2));
  ASSERT_EQ((*list)[0]->chain().size(), 2u);  // B1, B2
  EXPECT_EQ((*list)[0]->chain()[1]->parentIndex, 0);
  EXPECT_FLOAT_EQ((*list)[0]->chain()[1]->length, 1.0f);
  EXPECT_FLOAT_EQ((*list)[0]->chain()[0]->current[14], 1.0f);
  EXPECT_TRUE(a_->StopSpringBones(2));
  EXPECT_FALSE((*list)[0]->running);
  // Instance 3 was not created, so there is nothing to stop and the result is false.
  EXPECT_FALSE(a_->StopSpringBones(3));

  gxtest::ReportCapture capture;
  config.rootBoneName = "Tail";
  a_->AddSpringBone(config);
  EXPECT_TRUE(capture.Contains("==== de3rido error ==== Set dynamic boneevaltor rootnode Tail failed, cannot found"));
}

}  // namespace
}  // namespace gxrender
