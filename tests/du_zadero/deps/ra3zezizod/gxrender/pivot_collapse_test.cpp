// Pivot-node passes on scenes built in memory, checked against Eigen.
#include <gtest/gtest.h>

#include <assimp/scene.h>

#include <Eigen/Dense>
#include <Eigen/Geometry>
#include <cmath>
#include <string>
#include <vector>

#include "gxrender/pivot_collapse.h"

namespace gxrender {
namespace {

using Eigen::Matrix4f;

// Copies element by element because assimp stores matrices row by row while Eigen's default is
// column by column; a raw memory copy would transpose the result.
Matrix4f ToEigen(const aiMatrix4x4& m) {
  Matrix4f e;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) e(r, c) = m[r][c];
  }
  return e;
}
aiMatrix4x4 FromEigen(const Matrix4f& e) {
  aiMatrix4x4 m;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) m[r][c] = e(r, c);
  }
  return m;
}
// Scale acts first, then rotation, then translation, the order assimp uses for a node's keys, so
// the result can be compared directly with a folded or evaluated transformation.
Matrix4f Trs(const Eigen::Vector3f& t, const Eigen::Quaternionf& q, const Eigen::Vector3f& s) {
  Eigen::Affine3f a = Eigen::Translation3f(t) * q * Eigen::Scaling(s);
  return a.matrix();
}
Eigen::Quaternionf Axis(float degrees, const Eigen::Vector3f& axis) {
  return Eigen::Quaternionf(Eigen::AngleAxisf(degrees * float(M_PI) / 180.0f, axis.normalized()));
}

// Replaces the parent's child list and sets the back pointers. The old pointer array is freed but
// the nodes it held are not, so a node being replaced needs another owner. Once attached, children
// are deleted by the parent's destructor, and through it by the scene that holds the root.
void SetChildren(aiNode* parent, const std::vector<aiNode*>& children) {
  delete[] parent->mChildren;
  parent->mChildren = new aiNode*[children.size()];
  parent->mNumChildren = static_cast<unsigned>(children.size());
  for (size_t i = 0; i < children.size(); ++i) {
    parent->mChildren[i] = children[i];
    children[i]->mParent = parent;
  }
}

aiNode* Node(const std::string& name, const Matrix4f& m = Matrix4f::Identity()) {
  aiNode* n = new aiNode(name);
  n->mTransformation = FromEigen(m);
  return n;
}

// Expects a node without a mesh list, since the pointer is overwritten without freeing what was
// there. Indices are stored unchecked, which lets a test plant one that is out of range.
void SetMeshes(aiNode* node, const std::vector<unsigned>& meshes) {
  node->mMeshes = new unsigned[meshes.size()];
  node->mNumMeshes = static_cast<unsigned>(meshes.size());
  for (size_t i = 0; i < meshes.size(); ++i) node->mMeshes[i] = meshes[i];
}

// Builds a channel whose three key lists are independent; an empty list becomes a null pointer
// with count 0. The channel owns the copied arrays, and the caller owns the channel until
// AddAnimation hands it to a scene.
aiNodeAnim* Channel(const std::string& name, const std::vector<aiVectorKey>& positions,
                    const std::vector<aiQuatKey>& rotations, const std::vector<aiVectorKey>& scalings = {}) {
  aiNodeAnim* c = new aiNodeAnim();
  c->mNodeName.Set(name);
  // The output pointer type is deduced at each call, so one lambda serves both vector and
  // quaternion keys. The count is taken by reference and written straight into the channel.
  auto copy = [](const auto& v, auto*& out, unsigned& n) {
    using Key = typename std::decay_t<decltype(v)>::value_type;
    n = static_cast<unsigned>(v.size());
    out = v.empty() ? nullptr : new Key[v.size()];
    for (size_t i = 0; i < v.size(); ++i) out[i] = v[i];
  };
  copy(positions, c->mPositionKeys, c->mNumPositionKeys);
  copy(rotations, c->mRotationKeys, c->mNumRotationKeys);
  copy(scalings, c->mScalingKeys, c->mNumScalingKeys);
  return c;
}

// Gives the scene a single animation and ownership of the channels. It overwrites any animation
// list already there, so call it once per scene.
void AddAnimation(aiScene* scene, const std::vector<aiNodeAnim*>& channels) {
  aiAnimation* a = new aiAnimation();
  a->mChannels = new aiNodeAnim*[channels.size()];
  a->mNumChannels = static_cast<unsigned>(channels.size());
  for (size_t i = 0; i < channels.size(); ++i) a->mChannels[i] = channels[i];
  scene->mAnimations = new aiAnimation*[1]{a};
  scene->mNumAnimations = 1;
}

std::vector<std::string> ChildNames(const aiNode* node) {
  std::vector<std::string> names;
  for (unsigned i = 0; i < node->mNumChildren; ++i) names.push_back(node->mChildren[i]->mName.C_Str());
  return names;
}

// Takes a separate index for each key list because the lists may differ in length, as when scaling
// has shrunk to one key while rotation keeps three. Both quaternion constructors take w first.
Matrix4f KeyMatrix(const aiNodeAnim* c, unsigned pi, unsigned ri, unsigned si) {
  const aiVector3D& p = c->mPositionKeys[pi].mValue;
  const aiQuaternion& q = c->mRotationKeys[ri].mValue;
  const aiVector3D& s = c->mScalingKeys[si].mValue;
  return Trs({p.x, p.y, p.z}, Eigen::Quaternionf(q.w, q.x, q.y, q.z), {s.x, s.y, s.z});
}

// Looks in the first animation alone, so the scene must have one. Returns the first channel with
// that exact name, or null if there is none.
const aiNodeAnim* FindChannel(const aiScene* scene, const std::string& name) {
  const aiAnimation* a = scene->mAnimations[0];
  for (unsigned i = 0; i < a->mNumChannels; ++i) {
    if (name == a->mChannels[i]->mNodeName.C_Str()) return a->mChannels[i];
  }
  return nullptr;
}

// The geometric pass goes first so that it can bake the pivots it handles into vertices. A
// geometric pivot it leaves in place is still there for the chain pass to fold into the node
// below.
void RunPasses(aiScene* scene) {
  CollapseGeometricPivots(scene);
  PivotCollapseContext context;
  CollapsePivotChains(context, scene);
}

// Root -> {B, A_T -> A_R -> A}: the chain folds into A with T·R·A and A goes
// after Root's other children.
struct ChainScene {
  // Owns the whole node tree: deleting the scene deletes the root and everything under it, so node
  // pointers taken from it are valid no longer than this struct.
  aiScene scene;
  Matrix4f translation = Trs({1, 2, 3}, Eigen::Quaternionf::Identity(), {1, 1, 1});
  Matrix4f rotation = Trs({0, 0, 0}, Axis(30, {0, 1, 0}), {1, 1, 1});
  Matrix4f own = Trs({0.5f, 0, -1}, Axis(45, {1, 0, 0}), {2, 2, 2});
  ChainScene() {
    scene.mRootNode = Node("Root");
    aiNode* pivot_t = Node("A_$AssimpFbx$_Translation", translation);
    aiNode* pivot_r = Node("A_$AssimpFbx$_Rotation", rotation);
    aiNode* a = Node("A", own);
    aiNode* child = Node("A_child");
    SetChildren(scene.mRootNode, {Node("B"), pivot_t});
    SetChildren(pivot_t, {pivot_r});
    SetChildren(pivot_r, {a});
    SetChildren(a, {child});
  }
};

TEST(PivotChainTest, FoldsStaticChainIntoTheRealNode) {
  ChainScene s;
  RunPasses(&s.scene);
  const aiNode* root = s.scene.mRootNode;
  ASSERT_EQ(ChildNames(root), (std::vector<std::string>{"B", "A"}));
  const aiNode* a = root->mChildren[1];
  EXPECT_EQ(a->mParent, root);
  // The order of the product matters: the rotation pivot also turns A's own offset. (0.5, 0, -1)
  // turned 30 degrees about y is about (-0.067, 0, -1.116), and adding (1, 2, 3) puts A at about
  // (0.933, 2, 1.884).
  EXPECT_TRUE(ToEigen(a->mTransformation).isApprox(s.translation * s.rotation * s.own, 1e-5f));
  ASSERT_EQ(ChildNames(a), (std::vector<std::string>{"A_child"}));
  EXPECT_EQ(a->mChildren[0]->mParent, a);
}

TEST(PivotChainTest, AnimatedPivotMergesIntoTheRealNodesChannel) {
  ChainScene s;
  // Turns about y of 0, 45 and 90 degrees; w is the cosine of half the angle, so 0.9238795 is cos
  // 22.5.
  const std::vector<aiQuatKey> keys = {
      {0.0, aiQuaternion(1, 0, 0, 0)},
      {10.0, aiQuaternion(0.9238795f, 0, 0.3826834f, 0)},
      {20.0, aiQuaternion(0.7071068f, 0, 0.7071068f, 0)},
  };
  AddAnimation(&s.scene, {Channel("A_$AssimpFbx$_Rotation", {}, keys)});
  RunPasses(&s.scene);
  const aiNodeAnim* merged = FindChannel(&s.scene, "A");
  ASSERT_NE(merged, nullptr);
  EXPECT_EQ(s.scene.mAnimations[0]->mNumChannels, 2u);  // the pivot's own channel stays
  // A's offset turns with the pivot; its scale does not change and shrinks
  // to one key.
  ASSERT_EQ(merged->mNumRotationKeys, 3u);
  // Position gets three keys although no position was animated: A's offset starts at (1.5, 2, 2)
  // and ends at (0, 2, 2.5) after the 90 degree turn.
  ASSERT_EQ(merged->mNumPositionKeys, 3u);
  EXPECT_EQ(merged->mNumScalingKeys, 1u);
  for (unsigned k = 0; k < 3; ++k) {
    EXPECT_EQ(merged->mRotationKeys[k].mTime, keys[k].mTime);
    const aiQuaternion& q = keys[k].mValue;
    // The key takes the place of the pivot's static 30 degree rotation, so that matrix is absent
    // here, while the unanimated translation pivot still contributes its static one.
    const Matrix4f expected = s.translation * Trs({0, 0, 0}, Eigen::Quaternionf(q.w, q.x, q.y, q.z), {1, 1, 1}) * s.own;
    // Whole matrices are compared rather than quaternion parts, since q and -q are the same
    // rotation.
    EXPECT_TRUE(KeyMatrix(merged, k, k, 0).isApprox(expected, 1e-5f)) << k;
  }
}

// A animated at 0, 10; its Translation pivot at 5, 15: merged keys at the
// union, each the product of the interpolated parts.
TEST(PivotChainTest, MergedKeysAtTheUnionOfTimes) {
  ChainScene s;
  // The two channels share no key time, so every merged key needs at least one interpolated,
  // extrapolated or held value.
  AddAnimation(&s.scene, {Channel("A_$AssimpFbx$_Translation", {{5.0, {0, 0, 0}}, {15.0, {4, 0, 0}}}, {}),
                          Channel("A", {{0.0, {0, 1, 0}}, {10.0, {0, 3, 0}}}, {})});
  RunPasses(&s.scene);
  const aiNodeAnim* merged = FindChannel(&s.scene, "A");
  ASSERT_NE(merged, nullptr);
  EXPECT_EQ(s.scene.mAnimations[0]->mNumChannels, 2u);  // written in place
  ASSERT_EQ(merged->mNumPositionKeys, 4u);
  const double times[] = {0, 5, 10, 15};
  for (unsigned k = 0; k < 4; ++k) {
    // Times are compared exactly: a merged key must sit on a source key's time, not near it.
    EXPECT_EQ(merged->mPositionKeys[k].mTime, times[k]);
    const double t = times[k];
    // Translation pivot: extrapolated before 5, held after 15.
    const float tx = float(4.0 * (t - 5.0) / 10.0);
    // A: held after 10.
    const float ay = t >= 10 ? 3.0f : float(1.0 + 2.0 * t / 10.0);
    // The rotation pivot turns about y and so leaves (0, ay, 0) as it is, giving positions (-2, 1,
    // 0), (0, 2, 0), (2, 3, 0) and (4, 3, 0). The animated pivot's static (1, 2, 3) plays no part.
    // Rotation and scale of the last factor cannot affect the translation column, which is what
    // gets checked.
    const Matrix4f expected = Trs({tx, 0, 0}, Eigen::Quaternionf::Identity(), {1, 1, 1}) * s.rotation *
                              Trs({0, ay, 0}, Eigen::Quaternionf::Identity(), {1, 1, 1});
    const aiVector3D& p = merged->mPositionKeys[k].mValue;
    EXPECT_NEAR(p.x, expected(0, 3), 1e-4f) << t;
    EXPECT_NEAR(p.y, expected(1, 3), 1e-4f) << t;
    EXPECT_NEAR(p.z, expected(2, 3), 1e-4f) << t;
  }
}

// A run keeps both ends because values between keys are interpolated. In {0, 1, 1, 1, 1, 5},
// dropping the key at 4 would start the climb to 5 at time 1 and give 3 instead of 1 at time 3. A
// channel that is constant throughout needs one key.
TEST(PivotKeysTest, RunsOfEqualValuesShrinkToTheirEnds) {
  const auto at = [](float x) { return FromEigen(Trs({x, 0, 0}, Eigen::Quaternionf::Identity(), {1, 1, 1})); };
  struct Case {
    const char* what;
    std::vector<float> xs;
    std::vector<double> expected_times;
  } cases[] = {
      {"all equal", {2, 2, 2, 2, 2}, {0}},
      {"two equal", {2, 2}, {0}},
      {"run in the middle", {0, 1, 1, 1, 1, 5}, {0, 1, 4, 5}},
      {"run at the end", {0, 1, 1, 1}, {0, 1, 3}},
      {"all different", {0, 1, 2}, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    std::vector<PivotSample> samples;
    // Sample i lies at time i, so an expected time doubles as the index of its value in xs below.
    for (size_t i = 0; i < c.xs.size(); ++i) samples.emplace_back(double(i), at(c.xs[i]));
    aiNodeAnim channel;
    SamplesToKeys(samples, &channel);
    ASSERT_EQ(channel.mNumPositionKeys, c.expected_times.size()) << c.what;
    for (size_t k = 0; k < c.expected_times.size(); ++k) {
      EXPECT_EQ(channel.mPositionKeys[k].mTime, c.expected_times[k]) << c.what;
      EXPECT_EQ(channel.mPositionKeys[k].mValue.x, c.xs[size_t(c.expected_times[k])]) << c.what;
    }
    // Rotation and scale are constant in these cases and shrink to one key whatever the positions
    // do, so the three lists are reduced independently.
    EXPECT_EQ(channel.mNumRotationKeys, 1u) << c.what;
    EXPECT_EQ(channel.mNumScalingKeys, 1u) << c.what;
  }
}

TEST(PivotKeysTest, ChannelEvaluationHoldsAndExtrapolates) {
  aiNodeAnim* c = Channel("n", {{1.0, {0, 0, 0}}, {3.0, {2, 0, 0}}}, {{0.0, aiQuaternion(1, 0, 0, 0)}},
                          {{0.0, {2, 2, 2}}});
  // Before the first key the line through the first two keys is continued: at 0, x is 0 + 2 * (0 -
  // 1) / 2 = -1. After the last key its value is held, so 9 gives 2 and not 8.
  const struct {
    double t;
    float x;
  } cases[] = {{0.0, -1.0f}, {2.0, 1.0f}, {3.0, 2.0f}, {9.0, 2.0f}};
  for (const auto& k : cases) {
    const aiMatrix4x4 m = EvaluateChannelMatrix(c, k.t);
    // a4 is the x translation. a1 is the x scale, as the rotation is identity; its single key
    // applies at every tested time.
    EXPECT_FLOAT_EQ(m.a4, k.x) << k.t;
    EXPECT_FLOAT_EQ(m.a1, 2.0f) << k.t;
  }
  aiNodeAnim empty;
  // A channel without keys evaluates to identity rather than failing.
  EXPECT_TRUE(ToEigen(EvaluateChannelMatrix(&empty, 1.0)).isIdentity());
  // No scene took this channel, so the test frees it.
  delete c;
}

// Geometric pivot above an unskinned mesh: vertices baked, the pivot spliced
// in its own slot, its siblings kept.
TEST(GeometricPivotTest, BakesVerticesAndSplicesInPlace) {
  aiScene scene;
  const Matrix4f geometric = Trs({0, 0, 5}, Axis(90, {0, 0, 1}), {2, 2, 2});
  scene.mRootNode = Node("Root");
  aiNode* pivot = Node("M_$AssimpFbx$_GeometricTranslation", geometric);
  aiNode* mesh_node = Node("M");
  SetMeshes(mesh_node, {0, 7});  // 7 is past the mesh list: left alone
  SetChildren(scene.mRootNode, {Node("Before"), pivot, Node("After")});
  SetChildren(pivot, {mesh_node});
  aiMesh* mesh = new aiMesh();
  mesh->mNumVertices = 2;
  mesh->mVertices = new aiVector3D[2]{{1, 0, 0}, {0, 1, 1}};
  scene.mMeshes = new aiMesh*[1]{mesh};
  scene.mNumMeshes = 1;

  RunPasses(&scene);
  // M takes the pivot's own slot. The chain pass would have appended it after "After", so the
  // order also shows which pass removed the pivot.
  EXPECT_EQ(ChildNames(scene.mRootNode), (std::vector<std::string>{"Before", "M", "After"}));
  EXPECT_EQ(scene.mRootNode->mChildren[1]->mParent, scene.mRootNode);
  // Scale, turn, then shift: (1, 0, 0) becomes (2, 0, 0), then (0, 2, 0), then (0, 2, 5). Likewise
  // (0, 1, 1) ends at (-2, 0, 7).
  const Eigen::Vector4f expected[2] = {geometric * Eigen::Vector4f(1, 0, 0, 1), geometric * Eigen::Vector4f(0, 1, 1, 1)};
  for (int i = 0; i < 2; ++i) {
    EXPECT_NEAR(mesh->mVertices[i].x, expected[i].x(), 1e-5f);
    EXPECT_NEAR(mesh->mVertices[i].y, expected[i].y(), 1e-5f);
    EXPECT_NEAR(mesh->mVertices[i].z, expected[i].z(), 1e-5f);
  }
}

// A skinned mesh is not baked; the pivot then folds like any other into the
// real node's transformation.
TEST(GeometricPivotTest, SkinnedMeshIsFoldedNotBaked) {
  aiScene scene;
  const Matrix4f geometric = Trs({0, 3, 0}, Eigen::Quaternionf::Identity(), {1, 1, 1});
  scene.mRootNode = Node("Root");
  aiNode* pivot = Node("M_$AssimpFbx$_GeometricTranslation", geometric);
  aiNode* mesh_node = Node("M");
  SetMeshes(mesh_node, {0});
  SetChildren(scene.mRootNode, {pivot});
  SetChildren(pivot, {mesh_node});
  aiMesh* mesh = new aiMesh();
  mesh->mNumVertices = 1;
  mesh->mVertices = new aiVector3D[1]{{1, 1, 1}};
  // One bone, even without weights, is enough to make the mesh count as skinned.
  mesh->mNumBones = 1;
  mesh->mBones = new aiBone*[1]{new aiBone()};
  scene.mMeshes = new aiMesh*[1]{mesh};
  scene.mNumMeshes = 1;

  RunPasses(&scene);
  // Baking would have moved y from 1 to 4.
  EXPECT_EQ(mesh->mVertices[0].y, 1.0f);
  ASSERT_EQ(ChildNames(scene.mRootNode), (std::vector<std::string>{"M"}));
  EXPECT_TRUE(ToEigen(scene.mRootNode->mChildren[0]->mTransformation).isApprox(geometric));
}

// A pivot at the root stays, and its child keeps an identity transformation instead of absorbing
// the offset. A scene without pivots must come through with its names, order, matrix and keys
// unchanged.
TEST(PivotSceneTest, RootPivotAndPlainScenesAreLeftAlone) {
  aiScene rooted;
  rooted.mRootNode = Node("R_$AssimpFbx$_Translation", Trs({1, 0, 0}, Eigen::Quaternionf::Identity(), {1, 1, 1}));
  SetChildren(rooted.mRootNode, {Node("R")});
  RunPasses(&rooted);
  EXPECT_STREQ(rooted.mRootNode->mName.C_Str(), "R_$AssimpFbx$_Translation");
  EXPECT_EQ(ChildNames(rooted.mRootNode), (std::vector<std::string>{"R"}));
  EXPECT_TRUE(ToEigen(rooted.mRootNode->mChildren[0]->mTransformation).isIdentity());

  aiScene plain;
  const Matrix4f m = Trs({1, 2, 3}, Axis(10, {1, 1, 0}), {1, 2, 1});
  plain.mRootNode = Node("Root");
  SetChildren(plain.mRootNode, {Node("a", m), Node("b")});
  SetChildren(plain.mRootNode->mChildren[0], {Node("c")});
  AddAnimation(&plain, {Channel("a", {{0.0, {1, 0, 0}}, {1.0, {2, 0, 0}}}, {})});
  RunPasses(&plain);
  EXPECT_EQ(ChildNames(plain.mRootNode), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(ChildNames(plain.mRootNode->mChildren[0]), (std::vector<std::string>{"c"}));
  EXPECT_TRUE(ToEigen(plain.mRootNode->mChildren[0]->mTransformation).isApprox(m));
  EXPECT_EQ(FindChannel(&plain, "a")->mNumPositionKeys, 2u);
  EXPECT_TRUE(HasNoFbxPivots(&plain));
}

TEST(PivotSceneTest, DiagnosticsFindPivotChannelsAndKeyCounts) {
  aiScene scene;
  scene.mRootNode = Node("Root");
  // No node here has a pivot name, so the negative answer below comes from the channel name alone.
  AddAnimation(&scene, {Channel("X_$AssimpFbx$_Rotation", {}, {{0.0, aiQuaternion()}}),
                        Channel("X", {{0.0, {}}, {1.0, {}}}, {{0.0, aiQuaternion()}})});
  EXPECT_FALSE(HasNoFbxPivots(&scene));
  unsigned p = 0, r = 0, s = 0;
  // The counts come back in the order position, rotation, scaling; a missing list reads as 0, and
  // an unknown name returns false.
  ASSERT_TRUE(FindChannelKeyCounts(&scene, "X", &p, &r, &s));
  EXPECT_EQ(p, 2u);
  EXPECT_EQ(r, 1u);
  EXPECT_EQ(s, 0u);
  EXPECT_FALSE(FindChannelKeyCounts(&scene, "Y", &p, &r, &s));
}

}  // namespace
}  // namespace gxrender
