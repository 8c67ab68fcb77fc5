// Imported meshes: glTF and OBJ files through the resource cache (at once
// and on the loader threads), the scene conversion over hand-built scenes
// that break the rules, clips with their fit policies, and lifetimes of
// meshes and clips whose imports are still queued.
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "ascii_fbx_kit.h"
#include "gltf_test_writer.h"
#include "gxrender/assimp_mesh.h"
#include "gxrender/assimp_mesh_converter.h"
#include "gxrender/cache_resource_manager.h"
#include "gxrender/legacy_material.h"
#include "gxrender/mesh_buffer.h"
#include "gxrender_test_kit.h"

namespace gxrender {
namespace {

using nlohmann::json;

// ---- test models -------------------------------------------------------

// Root(1,2,3) -> Bip001(rotated, up 1) -> Spine(up 0.5, scale 2); Body holds
// the mesh. Two animations: "walk" moves Bip001, "idle" scales Spine.
std::string ModelGltf(bool skinned, bool two_materials = false) {
  gxtest::GltfWriter w;
  json& d = w.doc();
  const int pos = w.AddFloats({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, -2}, "VEC3", true);
  const int nrm = w.AddFloats({0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}, "VEC3");
  const int uv = w.AddFloats({0.25f, 0.75f, 1, 0.75f, 0, 0, 0.5f, 0.5f}, "VEC2");
  const int idx = w.AddIndices({0, 1, 2, 2, 1, 3});
  json attributes = {{"POSITION", pos}, {"NORMAL", nrm}, {"TEXCOORD_0", uv}};
  if (skinned) {
    attributes["JOINTS_0"] = w.AddUShorts({0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}, "VEC4");
    attributes["WEIGHTS_0"] =
        w.AddFloats({0.5f, 0.3f, 0, 0, 1, 0.005f, 0, 0, 1, 0, 0, 0, 0.25f, 0.75f, 0, 0}, "VEC4");
  }
  d["meshes"] = {{{"name", "BodyMesh"}, {"primitives", {{{"attributes", attributes}, {"indices", idx}, {"material", 0}}}}}};
  d["materials"] = {{{"name", "Skin"}, {"pbrMetallicRoughness", {{"baseColorFactor", {1, 0.5, 0.25, 1}}}}}};
  json body = {{"name", "Body"}, {"mesh", 0}};
  if (skinned) body["skin"] = 0;
  d["nodes"] = {{{"name", "Root"}, {"children", {1, 3}}, {"translation", {1, 2, 3}}},
                {{"name", "Bip001"}, {"children", {2}}, {"translation", {0, 1, 0}}, {"rotation", {0, 0.7071068, 0, 0.7071068}}},
                {{"name", "Spine"}, {"translation", {0, 0.5, 0}}, {"scale", {2, 2, 2}}},
                body};
  if (two_materials) {
    const int pos2 = w.AddFloats({0, 0, 5, 1, 0, 5, 0, 1, 5}, "VEC3", true);
    const int idx2 = w.AddIndices({0, 1, 2});
    d["meshes"].push_back({{"name", "Hat"}, {"primitives", {{{"attributes", {{"POSITION", pos2}}}, {"indices", idx2}, {"material", 1}}}}});
    d["materials"].push_back({{"name", "Skin"}});
    d["nodes"][0]["children"].push_back(4);
    d["nodes"].push_back({{"name", "Hat"}, {"mesh", 1}});
  }
  if (skinned) {
    std::vector<float> identities;
    for (int j = 0; j < 2; ++j)
      for (int k = 0; k < 16; ++k) identities.push_back(k % 5 == 0 ? 1.0f : 0.0f);
    d["skins"] = {{{"joints", {1, 2}}, {"inverseBindMatrices", w.AddFloats(identities, "MAT4")}}};
  }
  const int t0 = w.AddFloats({0, 1}, "SCALAR");
  const int walk = w.AddFloats({0, 1, 0, 0, 2, 0}, "VEC3");
  const int t1 = w.AddFloats({0, 0.5f}, "SCALAR");
  const int idle = w.AddFloats({2, 2, 2, 3, 3, 3}, "VEC3");
  d["animations"] = {
      {{"name", "walk"},
       {"samplers", {{{"input", t0}, {"output", walk}}}},
       {"channels", {{{"sampler", 0}, {"target", {{"node", 1}, {"path", "translation"}}}}}}},
      {{"name", "idle"},
       {"samplers", {{{"input", t1}, {"output", idle}}}},
       {"channels", {{{"sampler", 0}, {"target", {{"node", 2}, {"path", "scale"}}}}}}}};
  d["scenes"] = {{{"nodes", {0}}}};
  d["scene"] = 0;
  return w.Finish();
}

// A clip file: a node chain (names from the root down) with a translation
// channel on each node named in `animated`, repeated `animations` times.
std::string ClipGltf(const std::vector<std::string>& chain, const std::vector<std::string>& animated,
                     int animations = 1) {
  gxtest::GltfWriter w;
  json& d = w.doc();
  d["nodes"] = json::array();
  for (size_t i = 0; i < chain.size(); ++i) {
    json node = {{"name", chain[i]}};
    if (i + 1 < chain.size()) node["children"] = {i + 1};
    d["nodes"].push_back(node);
  }
  const int times = w.AddFloats({0, 1}, "SCALAR");
  const int values = w.AddFloats({0, 0, 0, 1, 1, 1}, "VEC3");
  d["animations"] = json::array();
  for (int a = 0; a < animations; ++a) {
    json samplers = json::array(), channels = json::array();
    for (const std::string& name : animated) {
      const size_t node = std::find(chain.begin(), chain.end(), name) - chain.begin();
      channels.push_back({{"sampler", samplers.size()}, {"target", {{"node", node}, {"path", "translation"}}}});
      samplers.push_back({{"input", times}, {"output", values}});
    }
    d["animations"].push_back({{"name", "clip" + std::to_string(a)}, {"samplers", samplers}, {"channels", channels}});
  }
  d["scenes"] = {{{"nodes", {0}}}};
  d["scene"] = 0;
  return w.Finish();
}

// ---- hooks ----------------------------------------------------------------

struct FakeAnimator : SkeletonAnimatorBase {
  static std::atomic<int> made;
  static std::vector<const aiAnimation*> removed;
  void RemoveAnimation(const aiAnimation* animation) override { removed.push_back(animation); }
};
std::atomic<int> FakeAnimator::made{0};
std::vector<const aiAnimation*> FakeAnimator::removed;

std::unique_ptr<SkeletonAnimatorBase> MakeFakeAnimator(aiScene* scene, CAssimpMesh* mesh, int index) {
  EXPECT_EQ(index, -1);
  EXPECT_EQ(mesh->scene, scene);
  ++FakeAnimator::made;
  return std::make_unique<FakeAnimator>();
}

// Side documents here are comma-separated record names; every record gets
// shininess 7 so that the test can tell side records from imported ones.
bool ParseNames(CCacheResourceManager*, const unsigned char* data, uint32_t size, std::vector<LegacyMaterial*>* out) {
  std::string text(reinterpret_cast<const char*>(data), size);
  size_t start = 0;
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    auto* record = new LegacyMaterial;
    record->name = text.substr(start, comma - start);
    record->shininess = 7;
    out->push_back(record);
    start = comma + 1;
  }
  return true;
}

class AssimpMeshTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeAnimator::made = 0;
    FakeAnimator::removed.clear();
    SetSkeletonAnimatorFactory(&MakeFakeAnimator);
    dir_ = gxtest::ScratchDir();
  }
  void TearDown() override {
    SetSkeletonAnimatorFactory(nullptr);
    SetSideMaterialReader({});
    SetRootPositionOnly(false);
  }
  std::string Write(const std::string& name, const std::string& text) {
    const std::string path = dir_ + "/" + name;
    gxtest::WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
    return path;
  }
  std::string dir_;
};

bool WaitUntil(const std::function<bool()>& done) {
  for (int i = 0; i < 30000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return done();
}

Eigen::Matrix4f ToEigen(const aiMatrix4x4& m) {
  Eigen::Matrix4f e;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) e(r, c) = m[r][c];
  return e;
}

void ExpectWorld(const Mat4& world, const Eigen::Matrix4f& expected, const std::string& what) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(world(r, c), expected(r, c), 1e-5f) << what << " " << r << "," << c;
}

// Checks the converted glTF model; shared by the synchronous and queued loads.
void ExpectConvertedModel(CAssimpMesh& mesh) {
  ASSERT_NE(mesh.scene, nullptr);
  ASSERT_EQ(mesh.meshGroup->meshes.size(), 1u);
  const MeshBuffer& buffer = *mesh.meshGroup->meshes[0];
  ASSERT_EQ(buffer.vertices.size(), 4u);
  EXPECT_EQ(buffer.indices, (std::vector<uint32_t>{0, 1, 2, 2, 1, 3}));
  EXPECT_EQ(buffer.rest_vertices.size(), 4u);
  EXPECT_EQ(std::memcmp(buffer.vertices.data(), buffer.rest_vertices.data(), 4 * sizeof(Vertex)), 0);
  struct Row {
    float position[3], uv[2], index[2], weight[2];
  };
  // glTF's texture origin is the engine's once the import flipped v; 0.5/0.3 normalise to 0.625/0.375, 1.005 is
  // within tolerance and kept.
  const Row rows[4] = {{{0, 0, 0}, {0.25f, 0.75f}, {0, 1}, {0.625f, 0.375f}},
                       {{1, 0, 0}, {1, 0.75f}, {0, 1}, {1, 0.005f}},
                       {{0, 1, 0}, {0, 0}, {0, 0}, {1, 0}},
                       {{1, 1, -2}, {0.5f, 0.5f}, {0, 1}, {0.25f, 0.75f}}};
  for (int i = 0; i < 4; ++i) {
    const Vertex& v = buffer.vertices[i];
    for (int k = 0; k < 3; ++k) EXPECT_EQ(v.position[k], rows[i].position[k]) << i;
    EXPECT_FLOAT_EQ(v.uv[0], rows[i].uv[0]) << i;
    EXPECT_FLOAT_EQ(v.uv[1], rows[i].uv[1]) << i;
    EXPECT_EQ(v.normal[2], 1.0f);
    for (int k = 0; k < 2; ++k) {
      EXPECT_EQ(v.bone_indices[k], rows[i].index[k]) << i;
      EXPECT_FLOAT_EQ(v.bone_weights[k], rows[i].weight[k]) << i;
    }
    EXPECT_EQ(v.bone_weights[2], 0.0f);
    EXPECT_EQ(v.uv2[0], 0.0f);
  }
  EXPECT_EQ(buffer.bounds.min.z, -2.0f);
  EXPECT_EQ(buffer.bounds.max.x, 1.0f);
  EXPECT_EQ(buffer.bounds.max.y, 1.0f);
  EXPECT_EQ(buffer.bounds.max.z, 0.0f);

  // Node worlds: parent world x local up to the root, against Eigen.
  ASSERT_TRUE(mesh.avatar && mesh.avatar->root);
  ExpectWorld(mesh.avatar->root->world, ToEigen(mesh.scene->mRootNode->mTransformation), "scene root");
  for (const char* name : {"Root", "Bip001", "Spine", "Body"}) {
    const aiNode* node = mesh.scene->mRootNode->FindNode(name);
    ASSERT_NE(node, nullptr) << name;
    Eigen::Matrix4f expected = Eigen::Matrix4f::Identity();
    for (const aiNode* at = node; at; at = at->mParent) expected = ToEigen(at->mTransformation) * expected;
    ExpectWorld(mesh.avatar->worldByName.at(name), expected, name);
  }
  EXPECT_EQ(mesh.avatar->worldByName.at("Root")(0, 3), 1.0f);  // translation in the fourth column

  // Mappings answer the node's name in any casing: scene documents spell
  // it as the file does ("Body"), and the stored key is lower-cased.
  for (const char* name : {"Body", "body", "BODY"}) {
    auto body = mesh.GetSubmeshMapping(name);
    ASSERT_TRUE(body) << name;
    EXPECT_EQ(body->nodeName, "Body");
    EXPECT_EQ(body->meshIndices, std::vector<int>{0});
  }
  EXPECT_FALSE(mesh.GetSubmeshMapping("Bod"));

  // The scene's own clips, in scene order; the scene keeps none.
  EXPECT_EQ(mesh.GetAnimationClipIds(), (std::vector<int>{1, 2}));
  EXPECT_EQ(mesh.scene->mNumAnimations, 0u);
  ASSERT_NE(mesh.GetAnimationById(1), nullptr);
  EXPECT_STREQ(mesh.GetAnimationById(1)->mName.C_Str(), "walk");
  EXPECT_EQ(mesh.GetAnimationById(1)->mTicksPerSecond, 1000.0);
  EXPECT_EQ(mesh.GetAnimationById(1)->mDuration, 1000.0);
  EXPECT_STREQ(mesh.GetAnimationById(2)->mName.C_Str(), "idle");
  EXPECT_TRUE(mesh.clipIdsByName.empty());

  // The glTF import appends its default material.
  ASSERT_EQ(mesh.meshGroup->materials.size(), mesh.scene->mNumMaterials);
  const LegacyMaterial& material = *mesh.meshGroup->materials[0];
  EXPECT_EQ(material.name, "Skin");
  EXPECT_FLOAT_EQ(material.diffuse[1], 0.5f);
  EXPECT_EQ(material.ambient[3], 0.0f) << "absent colours read as zero";
}

TEST_F(AssimpMeshTest, FreshMeshAnswersEmpty) {
  gxtest::ReportCapture capture;
  CAssimpMesh mesh(nullptr);
  EXPECT_TRUE(capture.Contains("==== de3rido error ==== FATAL, ResourceManager pass to CAssimpMesh::CAssimpMesh is null!"));
  EXPECT_TRUE(mesh.IsReady());
  EXPECT_FALSE(mesh.HasAnimator());
  EXPECT_EQ(mesh.GetAnimationCount(), 0u);
  EXPECT_TRUE(mesh.GetAnimationClipIds().empty());
  EXPECT_EQ(mesh.GetAnimationById(1), nullptr);
  EXPECT_FALSE(mesh.GetSubmeshMapping(""));
  EXPECT_EQ(mesh.AddAnimationClip(nullptr, 0, "x", false, GX3D_ANIMATION_CHECK_NONE), CAssimpMesh::kInvalidClipId);
  EXPECT_TRUE(capture.Contains("==== de3rido error ==== inner assimp scene null in AddAnimationClip"));
  ASSERT_NE(mesh.meshGroup, nullptr);
}

TEST_F(AssimpMeshTest, GltfFileLoadsSynchronously) {
  CCacheResourceManager cache(nullptr);
  auto mesh = std::make_shared<CAssimpMesh>(&cache);
  const std::string path = Write("model.gltf", ModelGltf(true));
  ASSERT_TRUE(mesh->LoadMesh(path, {}, false, true, false));
  EXPECT_EQ(mesh->modelPath, path);
  EXPECT_TRUE(mesh->IsReady());
  ExpectConvertedModel(*mesh);
  EXPECT_TRUE(mesh->HasAnimator());
  EXPECT_EQ(FakeAnimator::made.load(), 1);

  // A clip added afterwards takes the next id; the same name again gives it back.
  const std::string clip = ClipGltf({"Root", "Bip001", "Spine"}, {"Spine"});
  EXPECT_EQ(mesh->AddAnimationClip(clip.data(), static_cast<int64_t>(clip.size()), "extra", true,
                                   GX3D_ANIMATION_CHECK_STRICT),
            3u);
  EXPECT_TRUE(mesh->IsAnimationReady(3));
  gxtest::ReportCapture capture;
  EXPECT_EQ(mesh->AddAnimationClip(nullptr, 0, "extra", false, GX3D_ANIMATION_CHECK_NONE), 3u);
  EXPECT_TRUE(capture.Contains("==== de3rido error ==== animation extra has already been loaded with clipid 3"));
  EXPECT_EQ(mesh->GetAnimationClipIds(), (std::vector<int>{1, 2, 3}));
}

TEST_F(AssimpMeshTest, UnskinnedModelHasClipsButNoAnimator) {
  CCacheResourceManager cache(nullptr);
  auto mesh = std::make_shared<CAssimpMesh>(&cache);
  ASSERT_TRUE(mesh->LoadMesh(Write("plain.gltf", ModelGltf(false)), {}, false, false, false));
  EXPECT_FALSE(mesh->HasAnimator());
  EXPECT_EQ(FakeAnimator::made.load(), 0);
  EXPECT_EQ(mesh->GetAnimationCount(), 2u);
  EXPECT_EQ(mesh->meshGroup->meshes[0]->vertices[0].bone_weights[0], 0.0f);
}

TEST_F(AssimpMeshTest, ObjFileFlipsVAndMapsObjects) {
  CCacheResourceManager cache(nullptr);
  const std::string path = Write("two.obj",
                                 "o Alpha\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0.25 0.75\nvt 1 0.75\nvt 0 0\nf 1/1 2/2 3/3\n"
                                 "o beta\nv 0 0 1\nv 1 0 1\nv 0 1 1\nv 1 1 1\nf 4 5 6\nf 6 5 7\n");
  auto mesh = std::make_shared<CAssimpMesh>(&cache);
  ASSERT_TRUE(mesh->LoadMesh(path, {}, false, true, false));
  ASSERT_EQ(mesh->meshGroup->meshes.size(), 2u);
  auto alpha = mesh->GetSubmeshMapping("alpha");
  ASSERT_TRUE(alpha);
  const MeshBuffer& first = *mesh->meshGroup->meshes[alpha->meshIndices.at(0)];
  ASSERT_EQ(first.vertices.size(), 3u);
  EXPECT_FLOAT_EQ(first.vertices[0].uv[1], 0.25f);
  EXPECT_FLOAT_EQ(first.vertices[2].uv[1], 1.0f);
  EXPECT_TRUE(mesh->GetSubmeshMapping("beta"));
  auto spelt = mesh->GetSubmeshMapping("Alpha");
  ASSERT_TRUE(spelt);
  EXPECT_EQ(spelt->meshIndices, alpha->meshIndices);
  EXPECT_EQ(mesh->GetAnimationCount(), 0u);
  EXPECT_FALSE(mesh->HasAnimator());
}

TEST_F(AssimpMeshTest, QueuedLoadWithSideRecords) {
  SetSideMaterialReader({&ParseNames, nullptr});
  CCacheResourceManager cache(nullptr);
  cache.async_loading = true;
  const std::string model = ModelGltf(true, true);
  const std::string side = "Skin,Unused,Skin";  // the second "Skin" is dropped
  ModelLayout layout;
  layout.modelData = reinterpret_cast<const unsigned char*>(model.data());
  layout.modelSize = model.size();
  layout.sideData = reinterpret_cast<const unsigned char*>(side.data());
  layout.sideSize = static_cast<uint32_t>(side.size());
  auto mesh = std::make_shared<CAssimpMesh>(&cache);
  ASSERT_TRUE(mesh->LoadMesh("pack/model.gltf", layout, false, true, true));
  // No clip while a loader thread converts. The loader may already have
  // finished (a busy machine, a fast loader); the clip then joins the list.
  const uint32_t early = mesh->AddAnimationClip(nullptr, 0, "early", false, GX3D_ANIMATION_CHECK_NONE);
  ASSERT_TRUE(WaitUntil([&] { return mesh->IsReady(); }));
  ASSERT_EQ(mesh->meshGroup->meshes.size(), 2u);
  ASSERT_GE(mesh->meshGroup->materials.size(), 2u);
  LegacyMaterial* first = mesh->meshGroup->materials[0];
  LegacyMaterial* second = mesh->meshGroup->materials[1];
  EXPECT_EQ(first->shininess, 7.0f) << "the side record is used unchanged";
  EXPECT_EQ(second->shininess, 7.0f);
  EXPECT_NE(first, second) << "each slot owns its own record";
  std::vector<int> clips{1, 2};
  if (early != CAssimpMesh::kInvalidClipId) clips.push_back(static_cast<int>(early));
  EXPECT_EQ(mesh->GetAnimationClipIds(), clips);
  EXPECT_TRUE(mesh->GetSubmeshMapping("hat"));
}

// ---- clips ----------------------------------------------------------------

class ClipTest : public AssimpMeshTest {
 protected:
  void SetUp() override {
    AssimpMeshTest::SetUp();
    cache_ = std::make_unique<CCacheResourceManager>(nullptr);
    mesh_ = std::make_shared<CAssimpMesh>(cache_.get());
    ASSERT_TRUE(mesh_->LoadMesh(Write("model.gltf", ModelGltf(true)), {}, false, false, false));
  }
  uint32_t Add(const std::string& name, const std::string& data, int policy) {
    return mesh_->AddAnimationClip(data.data(), static_cast<int64_t>(data.size()), name, true,
                                   static_cast<gx3d_animation_check_policy_t>(policy));
  }
  std::unique_ptr<CCacheResourceManager> cache_;
  std::shared_ptr<CAssimpMesh> mesh_;
};

TEST_F(ClipTest, PoliciesAndTheirMessages) {
  const std::string kMissingHeader = "==== de3rido error ==== there're 1 bones missed in base scene ==>";
  const std::string kTail = "==== de3rido error ==== Tail";
  const std::string kEnd = "==== de3rido error ==== ==< end of bone name check";
  const std::string kIncompatible = "==== de3rido error ==== Error occured adding animation clip, incompatible tree structure at node ";
  const std::string kRefused = "==== de3rido error ==== check animation clip failed.";
  const std::string missing = ClipGltf({"Root", "Bip001", "Tail"}, {"Tail"});
  const std::string reparented = ClipGltf({"Root", "Other", "Spine"}, {"Spine"});
  const std::string pivot = ClipGltf({"Root", "Spine_$AssimpFbx$_Translation"}, {"Spine_$AssimpFbx$_Translation"});
  struct Case {
    const std::string* clip;
    int policy;
    bool ready;
    std::vector<std::string> lines;
  } cases[] = {
      {&missing, 0, true, {}},
      {&missing, 1, true, {}},
      {&missing, 7, true, {}},  // unknown policies behave as 1
      {&missing, 2, true, {kIncompatible + "Tail"}},
      {&missing, 3, true, {kMissingHeader, kTail, kEnd}},
      {&missing, 4, false, {kMissingHeader, kTail, kEnd, kIncompatible + "Tail", kRefused}},
      {&reparented, 2, true, {kIncompatible + "Spine"}},
      {&reparented, 4, false, {kIncompatible + "Spine", kRefused}},
      {&pivot, 4, true, {}},
  };
  int n = 0;
  for (const Case& c : cases) {
    gxtest::ReportCapture capture;
    const uint32_t id = Add("clip" + std::to_string(n++), *c.clip, c.policy);
    EXPECT_EQ(mesh_->IsAnimationReady(static_cast<int>(id)), c.ready) << "case " << n;
    EXPECT_EQ(capture.lines(), c.lines) << "case " << n;
  }
}

TEST_F(ClipTest, FirstOfThreeAnimationsRootTranslationAndRemoval) {
  gxtest::ReportCapture capture;
  const uint32_t three = Add("three", ClipGltf({"Root", "Bip001", "Spine"}, {"Spine"}, 3), 0);
  ASSERT_TRUE(mesh_->IsAnimationReady(static_cast<int>(three)));
  EXPECT_TRUE(capture.Contains("==== de3rido error ==== Load an animation three with 3 clips, only took first one"));
  EXPECT_STREQ(mesh_->GetAnimationById(static_cast<int>(three))->mName.C_Str(), "clip0");

  SetRootPositionOnly(true);
  const uint32_t root_only = Add("root", ClipGltf({"Root", "Bip001", "Spine"}, {"Bip001", "Spine"}), 0);
  const aiAnimation* animation = mesh_->GetAnimationById(static_cast<int>(root_only));
  ASSERT_NE(animation, nullptr);
  ASSERT_EQ(animation->mNumChannels, 2u);
  for (unsigned c = 0; c < 2; ++c) {
    const aiNodeAnim* channel = animation->mChannels[c];
    const bool bip = std::strcmp(channel->mNodeName.C_Str(), "Bip001") == 0;
    EXPECT_EQ(channel->mNumPositionKeys, bip ? 2u : 0u) << channel->mNodeName.C_Str();
  }

  // Removal: by name, by id, codes and messages; the animator drops the clip.
  capture.Clear();
  EXPECT_EQ(mesh_->RemoveAnimationClipByName("three"), 0);
  EXPECT_EQ(FakeAnimator::removed.size(), 1u);
  EXPECT_EQ(mesh_->RemoveAnimationClipByName("three"), -4);
  EXPECT_TRUE(capture.Contains("==== de3rido error ==== animation with name #three not found."));
  EXPECT_EQ(mesh_->RemoveAnimationClipById(1), 0) << "a clip of the model's own scene";
  EXPECT_EQ(mesh_->RemoveAnimationClipById(1), -4);
  EXPECT_TRUE(capture.Contains("==== de3rido error ==== animation index: 1 not found."));
  EXPECT_EQ(mesh_->clipIdsByName.size(), 1u);
  // A name whose clip is gone.
  mesh_->clipIdsByName["ghost"] = 99;
  EXPECT_EQ(mesh_->RemoveAnimationClipByName("ghost"), -1);
  EXPECT_TRUE(capture.Contains("==== de3rido error ==== animation #ghost found index: 99, but not in Animation array."));
  EXPECT_EQ(mesh_->GetAnimationClipIds(), (std::vector<int>{2, static_cast<int>(root_only)}));
}

TEST_F(ClipTest, FailedLoadsLeaveClipsNeverReady) {
  gxtest::ReportCapture capture;
  const uint32_t missing_file = mesh_->AddAnimationClip(nullptr, 0, dir_ + "/none.gltf", false, GX3D_ANIMATION_CHECK_NONE);
  EXPECT_EQ(missing_file, 3u);
  EXPECT_FALSE(mesh_->IsAnimationReady(3));
  // A model without animations.
  const std::string still = Write("still.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  EXPECT_EQ(mesh_->AddAnimationClip(nullptr, 0, still, false, GX3D_ANIMATION_CHECK_NONE), 4u);
  EXPECT_FALSE(mesh_->IsAnimationReady(4));
  EXPECT_TRUE(capture.Contains("==== de3rido error ==== load animation clip from memory trunk scene failed"));
  EXPECT_EQ(mesh_->GetAnimationCount(), 4u) << "failed clips keep their place";
}

// ---- lifetimes of queued work ----------------------------------------------

TEST_F(AssimpMeshTest, MeshAndClipReleasedWhileQueued) {
  gxtest::ReportCapture capture;
  SetSideMaterialReader({&ParseNames, nullptr});
  CCacheResourceManager cache(nullptr);
  cache.async_loading = true;
  const std::string model = ModelGltf(true);
  const std::string side = "Skin";
  ModelLayout layout;
  layout.modelData = reinterpret_cast<const unsigned char*>(model.data());
  layout.modelSize = model.size();
  layout.sideData = reinterpret_cast<const unsigned char*>(side.data());
  layout.sideSize = static_cast<uint32_t>(side.size());

  // A mesh dropped by its owner while queued lives until its import ran.
  cache.Stop();
  auto dropped = std::make_shared<CAssimpMesh>(&cache);
  ASSERT_TRUE(dropped->LoadMesh("a.gltf", layout, false, true, true));
  std::weak_ptr<CAssimpMesh> watch = dropped;
  dropped.reset();
  EXPECT_FALSE(watch.expired());
  ASSERT_TRUE(cache.Start());
  EXPECT_TRUE(WaitUntil([&] { return watch.expired(); }));

  // Clips queued, then one removed and the mesh released before they run.
  auto mesh = std::make_shared<CAssimpMesh>(&cache);
  ASSERT_TRUE(mesh->LoadMesh("b.gltf", layout, false, true, true));
  ASSERT_TRUE(WaitUntil([&] { return mesh->IsReady(); }));
  cache.Stop();
  const std::string clip = ClipGltf({"Root", "Bip001", "Spine"}, {"Spine"});
  const uint32_t removed = mesh->AddAnimationClip(clip.data(), static_cast<int64_t>(clip.size()), "c1", true,
                                                  GX3D_ANIMATION_CHECK_STRICT);
  mesh->AddAnimationClip(clip.data(), static_cast<int64_t>(clip.size()), "c2", true, GX3D_ANIMATION_CHECK_STRICT);
  std::weak_ptr<AnimationData> clip_watch = mesh->clips[2];
  EXPECT_EQ(mesh->RemoveAnimationClipById(static_cast<int>(removed)), 0);
  EXPECT_FALSE(clip_watch.expired()) << "the queued task co-owns the clip";
  EXPECT_EQ(FakeAnimator::removed.size(), 0u) << "a clip still loading is played by nobody";
  mesh.reset();
  ASSERT_TRUE(cache.Start());
  EXPECT_TRUE(WaitUntil([&] { return clip_watch.expired(); }));
  EXPECT_TRUE(WaitUntil([&] { return capture.Contains("==== de3rido error ==== load animation clip c2: its model was released"); }));
}

// ---- conversion of hand-built scenes ---------------------------------------

aiMesh* NewMesh(const char* name, const std::vector<aiVector3D>& positions, const std::vector<std::vector<unsigned>>& faces) {
  auto* mesh = new aiMesh;
  mesh->mName = name;
  mesh->mNumVertices = static_cast<unsigned>(positions.size());
  mesh->mVertices = new aiVector3D[positions.size()];
  std::copy(positions.begin(), positions.end(), mesh->mVertices);
  mesh->mNumFaces = static_cast<unsigned>(faces.size());
  mesh->mFaces = faces.empty() ? nullptr : new aiFace[faces.size()];
  for (size_t f = 0; f < faces.size(); ++f) {
    mesh->mFaces[f].mNumIndices = static_cast<unsigned>(faces[f].size());
    mesh->mFaces[f].mIndices = new unsigned[faces[f].size()];
    std::copy(faces[f].begin(), faces[f].end(), mesh->mFaces[f].mIndices);
  }
  return mesh;
}

void AddBone(aiMesh* mesh, const char* name, const std::vector<std::pair<unsigned, float>>& weights) {
  auto** bones = new aiBone*[mesh->mNumBones + 1];
  for (unsigned i = 0; i < mesh->mNumBones; ++i) bones[i] = mesh->mBones[i];
  delete[] mesh->mBones;
  mesh->mBones = bones;
  auto* bone = new aiBone;
  bone->mName = name;
  bone->mNumWeights = static_cast<unsigned>(weights.size());
  bone->mWeights = new aiVertexWeight[weights.size()];
  for (size_t i = 0; i < weights.size(); ++i) bone->mWeights[i] = aiVertexWeight(weights[i].first, weights[i].second);
  mesh->mBones[mesh->mNumBones++] = bone;
}

aiScene* NewScene(std::vector<aiMesh*> meshes) {
  auto* scene = new aiScene;
  scene->mRootNode = new aiNode("root");
  scene->mNumMeshes = static_cast<unsigned>(meshes.size());
  scene->mMeshes = new aiMesh*[meshes.size()];
  std::copy(meshes.begin(), meshes.end(), scene->mMeshes);
  return scene;
}

TEST_F(AssimpMeshTest, ConversionDistrustsTheScene) {
  const float nan = std::nanf(""), inf = INFINITY;
  aiMesh* bad = NewMesh("bad", {{nan, 1, 2}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}},
                        {{0, 1, 2}, {0, 7, 1}, {1, 2, 0xFFFFFFFFu}, {3}, {2, 3}, {1, 2, 3}});
  bad->mNormals = new aiVector3D[4]{{0, 0, 1}, {inf, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  AddBone(bad, "b0", {{0, 0.5f}, {1, nan}, {99, 1.0f}});  // vertex 99 does not exist
  AddBone(bad, "b1", {{0, 0.3f}});
  // Five influences on vertex 2: the four largest stay, in list order.
  const float five[5] = {0.1f, 0.5f, 0.2f, 0.4f, 0.3f};
  for (int b = 0; b < 5; ++b) AddBone(bad, ("f" + std::to_string(b)).c_str(), {{2, five[b]}});
  AddBone(bad, "b7", {{3, 0.6f}, {3, 0.4f}});
  aiMesh* lines = NewMesh("lines", {{0, 0, 0}, {1, 0, 0}}, {{0, 1}, {1}});
  aiMesh* empty = NewMesh("empty", {{0, 0, 0}}, {});
  aiMesh* never = NewMesh("never", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
  bad->mMaterialIndex = 0x80000000u;  // the scene has no materials at all
  lines->mMaterialIndex = 0;
  aiScene* scene = NewScene({bad, lines, empty, never});
  scene->mNumAnimations = 1;
  scene->mAnimations = new aiAnimation*[1]{new aiAnimation};

  CCacheResourceManager cache(nullptr);
  gxtest::ReportCapture capture;
  auto mesh = std::make_shared<CAssimpMesh>(&cache);
  mesh->scene = scene;
  ASSERT_TRUE(AssimpMeshConverter(&cache).ConvertScene(mesh.get()));
  ASSERT_EQ(mesh->meshGroup->meshes.size(), 2u) << "the empty mesh stops the conversion";
  const MeshBuffer& a = *mesh->meshGroup->meshes[0];
  EXPECT_EQ(a.indices, (std::vector<uint32_t>{0, 1, 2, 1, 2, 3}));
  EXPECT_EQ(a.vertices[0].position[0], 0.0f);
  EXPECT_EQ(a.vertices[1].normal[2], 1.0f);
  EXPECT_EQ(a.vertices[1].normal[0], 0.0f);
  EXPECT_EQ(a.bounds.min.x, 0.0f) << "reset positions count as 0";
  // Vertex 0: 0.5 and 0.3 normalised; vertex 1: its only weight was NaN.
  EXPECT_FLOAT_EQ(a.vertices[0].bone_weights[0], 0.625f);
  EXPECT_FLOAT_EQ(a.vertices[0].bone_weights[1], 0.375f);
  EXPECT_EQ(a.vertices[1].bone_weights[0], 0.0f);
  const float kept[4] = {0.5f, 0.2f, 0.4f, 0.3f};
  for (int s = 0; s < 4; ++s) {
    EXPECT_EQ(a.vertices[2].bone_indices[s], static_cast<float>(3 + s));
    EXPECT_FLOAT_EQ(a.vertices[2].bone_weights[s], kept[s] * (1.0f / 1.4f));
  }
  EXPECT_EQ(a.vertices[3].bone_weights[0], 0.6f);
  EXPECT_EQ(mesh->meshGroup->meshes[1]->indices.size(), 0u) << "points and lines give no indices";
  EXPECT_EQ(a.material_index, -1);
  EXPECT_EQ(mesh->meshGroup->meshes[1]->material_index, -1);
  const std::vector<std::string> expected = {
      "==== de3rido error ==== material index invalid: 2147483648, materials: 0",
      "==== de3rido error ==== vertex coord invalid: [nan, 1, 2], reset to 0.",
      "==== de3rido error ==== vertex normal invalid: [inf, 0, 0], reset to UnitZ.",
      "==== de3rido error ==== invalid vertex weight: 0.000000",
      "==== de3rido error ==== face index excceeds limit: 7, face index: 1",
      "==== de3rido error ==== face index excceeds limit: 4294967295, face index: 2",
      "==== de3rido error ==== material index invalid: 0, materials: 0",
      "==== de3rido error ==== mesh vertex/face number invalid, vertex num: 1, face num: 0",
      "==== de3rido error ==== extract mesh group failed: empty"};
  EXPECT_EQ(capture.lines(), expected);
  // Clips and animator are made although a mesh failed.
  EXPECT_EQ(mesh->GetAnimationClipIds(), std::vector<int>{1});
  EXPECT_EQ(scene->mNumAnimations, 0u);
  EXPECT_TRUE(mesh->HasAnimator());
  mesh.reset();
  delete scene;
}

TEST_F(AssimpMeshTest, DeepTreesAreRefusedNotRecursed) {
  aiScene* scene = NewScene({NewMesh("m", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}})});
  aiNode* at = scene->mRootNode;
  for (int depth = 1; depth < 5000; ++depth) {
    auto* child = new aiNode("n");
    child->mParent = at;
    at->mNumChildren = 1;
    at->mChildren = new aiNode*[1]{child};
    at = child;
  }
  gxtest::ReportCapture capture;
  CAssimpMesh mesh(nullptr);
  mesh.scene = scene;
  EXPECT_FALSE(AssimpMeshConverter(nullptr).ConvertScene(&mesh));
  EXPECT_TRUE(capture.Contains("==== de3rido error ==== node tree deeper than 1000 levels, model not converted"));
  EXPECT_TRUE(mesh.meshGroup->meshes.empty());
  SubmeshMap map;
  EXPECT_FALSE(BuildSubmeshMappings(scene->mRootNode, map));
  // Chains compared from two 5,000-deep leaves stop at the limit.
  std::map<std::string, bool> memo;
  EXPECT_FALSE(CAssimpMesh::CompareNodeChains(at, at, memo));
  EXPECT_FALSE(memo.at("n"));
  mesh.scene = nullptr;
  // Assimp frees its node tree recursively; unlink it level by level.
  std::vector<aiNode*> chain;
  for (aiNode* n = scene->mRootNode; n; n = n->mNumChildren ? n->mChildren[0] : nullptr) chain.push_back(n);
  for (aiNode* n : chain) {
    delete[] n->mChildren;
    n->mChildren = nullptr;
    n->mNumChildren = 0;
  }
  for (size_t i = 1; i < chain.size(); ++i) delete chain[i];
  delete scene;
}

TEST_F(AssimpMeshTest, CompareNodeChainsTable) {
  // a: R/A/B, b: R/A/B, c: R/X/B, d: Q/R/A/B (one level deeper).
  auto chain = [](std::vector<const char*> names, std::vector<std::unique_ptr<aiNode>>& own) {
    aiNode* parent = nullptr;
    for (const char* name : names) {
      own.emplace_back(new aiNode(name));
      own.back()->mParent = parent;
      parent = own.back().get();
    }
    return parent;
  };
  std::vector<std::unique_ptr<aiNode>> own;
  const aiNode* a = chain({"R", "A", "B"}, own);
  const aiNode* b = chain({"R", "A", "B"}, own);
  const aiNode* c = chain({"R", "X", "B"}, own);
  const aiNode* d = chain({"Q", "R", "A", "B"}, own);
  struct Case {
    const aiNode* clip;
    const aiNode* model;
    bool compatible;
  } cases[] = {{nullptr, nullptr, true}, {nullptr, b, false}, {a, nullptr, false}, {a, b, true}, {a, c, false}, {a, d, false}, {d, a, false}};
  for (const Case& k : cases) {
    std::map<std::string, bool> memo;
    EXPECT_EQ(CAssimpMesh::CompareNodeChains(k.clip, k.model, memo), k.compatible);
    if (k.clip) {
      EXPECT_EQ(memo.at(k.clip->mName.C_Str()), k.compatible);
    }
  }
  for (auto& n : own) n->mParent = nullptr;  // aiNode's destructor leaves parents alone
}

TEST(AssimpMaterials, ImportedColoursAndSideRecords) {
  auto named = [](const char* name) {
    auto* material = new aiMaterial;
    aiString text(name);
    material->AddProperty(&text, AI_MATKEY_NAME);
    return material;
  };
  aiMaterial* a = named("A");
  const float half = 0.5f, reflect = 0.25f;
  const int two_sided = 1;
  const aiColor4D red(1, 0, 0, 1);
  a->AddProperty(&half, 1, "$mat.shininess", 0, 0);
  a->AddProperty(&half, 1, "$mat.opacity", 0, 0);
  a->AddProperty(&reflect, 1, "$mat.reflectivity", 0, 0);
  a->AddProperty(&two_sided, 1, "$mat.twosided", 0, 0);
  a->AddProperty(&red, 1, "$clr.diffuse", 0, 0);
  aiScene scene;
  scene.mNumMaterials = 4;
  scene.mMaterials = new aiMaterial*[4]{a, named("B"), named("S"), named("S")};
  auto* side = new LegacyMaterial;
  side->name = "S";
  side->shininess = 3;
  auto* unused = new LegacyMaterial;  // destroyed by the extraction (LeakSanitizer watches)
  unused->name = "U";
  std::vector<LegacyMaterial*> list = {side, unused, nullptr, nullptr, nullptr, nullptr};
  AssimpMeshConverter(nullptr).ExtractMaterials(&scene, {{"S", side}, {"U", unused}}, nullptr, false, list, false, "");
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0]->shininess, 15.0f) << "below 1 becomes 15";
  EXPECT_TRUE(list[0]->transparent);
  EXPECT_EQ(list[0]->diffuse[0], 1.0f);
  EXPECT_EQ(list[0]->ambient[3], 0.0f) << "absent colours are zero, not the record's default";
  EXPECT_EQ(list[0]->reflectivity, 0.25f);
  EXPECT_EQ(list[0]->twoSided, 1);
  EXPECT_EQ(list[1]->shininess, 120.0f) << "absent shininess keeps the default";
  EXPECT_FALSE(list[1]->transparent);
  EXPECT_EQ(list[1]->diffuse[3], 0.0f);
  EXPECT_EQ(list[2], side);
  EXPECT_NE(list[3], side);
  EXPECT_EQ(list[3]->shininess, 3.0f);
  for (LegacyMaterial* record : list) delete record;
}

TEST(AssimpMeshHelpers, EndsWithFormatVec3AndSidePath) {
  struct Case {
    const char* text;
    const char* suffix;
    bool result;
  } cases[] = {{"model.fbx", ".fbx", true}, {"model.fbx", "", true}, {"", "", true}, {"fbx", "model.fbx", false},
               {"model.fbx", ".FBX", false}, {nullptr, "", false}, {"a", nullptr, false}};
  for (const Case& c : cases) EXPECT_EQ(EndsWith(c.text, c.suffix), c.result) << (c.text ? c.text : "null");
  EXPECT_EQ(FormatVec3(1.5f, -0.0f, 1e-7f), "[1.5, -0, 1e-07]");
  EXPECT_EQ(AssimpMeshConverter::SideMaterialPath("dir.v2/model.fbx"), "dir.v2/model.smat2");
  EXPECT_EQ(AssimpMeshConverter::SideMaterialPath("model"), "");
}

TEST(AssimpMeshHelpers, DumpPrintsTheScene) {
  aiScene* scene = NewScene({NewMesh("m", {{1, 2, 3}}, {{0}})});
  scene->mRootNode->mNumChildren = 1;
  scene->mRootNode->mChildren = new aiNode*[1]{new aiNode("kid")};
  scene->mRootNode->mChildren[0]->mParent = scene->mRootNode;
  AddBone(scene->mMeshes[0], "bone", {{0, 1.0f}});
  auto* animation = new aiAnimation;
  animation->mName = "run";
  animation->mDuration = 2;
  animation->mTicksPerSecond = 30;
  animation->mNumChannels = 1;
  animation->mChannels = new aiNodeAnim*[1]{new aiNodeAnim};
  animation->mChannels[0]->mNodeName = "kid";
  animation->mChannels[0]->mNumRotationKeys = 1;
  animation->mChannels[0]->mRotationKeys = new aiQuatKey[1]{aiQuatKey(0.5, aiQuaternion(1, 0, 0, 0))};
  scene->mNumAnimations = 1;
  scene->mAnimations = new aiAnimation*[1]{animation};
  testing::internal::CaptureStdout();
  DumpAssimpScene(scene);
  DumpAssimpScene(nullptr);
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string identity = "1.000000, 0.000000, 0.000000, 0.000000\n";
  EXPECT_EQ(out.rfind(" name:root\n transform:\n   " + identity, 0), 0u) << out;
  EXPECT_NE(out.find("   name:kid\n   transform:\n"), std::string::npos);
  EXPECT_NE(out.find(" mesh count:1\n   vertex count:1\n     1.000000, 2.000000, 3.000000\n   bone count:1\n"
                     "     bone name:bone\n     vertex weight count:1\n     bone offset matrix:\n       " + identity),
            std::string::npos)
      << out;
  EXPECT_NE(out.find(" animation clip count:1\n   name:run\n   duration:2.000000\n   tick:30.000000\n"
                     "   mesh animation count0\n   node animation count1\n     name:kid\n     translate key count:0\n"
                     "     rotate key count:1\n     0.500000, 0.000000, 0.000000, 0.000000, 1.000000\n"
                     "     scale key count:0\n"),
            std::string::npos)
      << out;
  delete scene;
}

}  // namespace
}  // namespace gxrender

// Model bytes without a final zero byte: the importer's text readers scan
// them as a C string (a short fuzzed file read past its end before the import
// handed them over with a zero byte after them).
TEST(AssimpImport, UnterminatedBytesStayInsideTheirBuffer) {
  const std::vector<uint8_t> noModel = {0x72, 0x74, 0x69, 0x6e, 0x64, 0x65, 0x78, 0x61, 0x72, 0x72,
                                        0x61, 0x79, 0x00, 0x00, 0x14, 0x61, 0x79, 0xff, 0x09};
  auto* exact = static_cast<uint8_t*>(std::malloc(noModel.size()));
  std::memcpy(exact, noModel.data(), noModel.size());
  aiScene* none =
      gxrender::ImportSceneFromMemory(exact, noModel.size(), gxrender::SceneImportFlags::kStandard);
  EXPECT_EQ(none, nullptr) << "no model in these bytes";
  delete none;
  std::free(exact);
  // A model whose last line has no end and no zero after it still reads whole.
  const std::string obj = "v 0 0 0\nv 2 0 0\nv 0 3 0\nf 1 2 3";
  auto* text = static_cast<char*>(std::malloc(obj.size()));
  std::memcpy(text, obj.data(), obj.size());
  aiScene* scene =
      gxrender::ImportSceneFromMemory(text, obj.size(), gxrender::SceneImportFlags::kStandard);
  std::free(text);
  ASSERT_NE(scene, nullptr);
  ASSERT_EQ(scene->mNumMeshes, 1u);
  const aiMesh* mesh = scene->mMeshes[0];
  ASSERT_EQ(mesh->mNumFaces, 1u);
  EXPECT_EQ(mesh->mFaces[0].mNumIndices, 3u);  // the last line is read to its end
  ASSERT_EQ(mesh->mNumVertices, 3u);
  float xmax = 0, ymax = 0;
  for (unsigned i = 0; i < 3; ++i) {
    xmax = std::max(xmax, mesh->mVertices[i].x);
    ymax = std::max(ymax, mesh->mVertices[i].y);
  }
  EXPECT_EQ(xmax, 2.0f);
  EXPECT_EQ(ymax, 3.0f);
  delete scene;
}

// A UTF-8 byte order mark before a text model is no content. The OBJ reader
// took it for part of the first word and dropped that line (a lost first
// "v" line moved every face onto the vertices after its own); the glTF and
// ASCII FBX readers refused the file. Each model reads behind the mark with
// the positions it was written with: the bounds of all its vertices.
TEST(AssimpImport, TextModelsBehindAByteOrderMarkRead) {
  dz_test::FbxDocument square;
  square.meshes.push_back(dz_test::FbxSquare("square", 0.5f));
  const struct {
    const char* format;
    std::string text;
    aiVector3D low, high;
  } cases[] = {
      {"obj", "v 0 0 0\nv 2 0 0\nv 0 3 0\nv 7 7 7\nf 1 2 3\n", {0, 0, 0}, {2, 3, 0}},
      {"gltf", gxrender::ModelGltf(false), {0, 0, -2}, {1, 1, 0}},
      {"ascii fbx", dz_test::AsciiFbx(square), {-0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    ASSERT_FALSE(c.text.empty());
    const std::string bytes = "\xEF\xBB\xBF" + c.text;
    aiScene* scene = gxrender::ImportSceneFromMemory(bytes.data(), bytes.size(), gxrender::SceneImportFlags::kStandard);
    ASSERT_NE(scene, nullptr);
    aiVector3D low(1e9f, 1e9f, 1e9f), high(-1e9f, -1e9f, -1e9f);
    for (unsigned m = 0; m < scene->mNumMeshes; ++m)
      for (unsigned v = 0; v < scene->mMeshes[m]->mNumVertices; ++v) {
        const aiVector3D& p = scene->mMeshes[m]->mVertices[v];
        low = aiVector3D(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
        high = aiVector3D(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
      }
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(low[k], c.low[k], 1e-5f) << k;
      EXPECT_NEAR(high[k], c.high[k], 1e-5f) << k;
    }
    delete scene;
  }
}

// OBJ text the importer's own look at the first 200 bytes did not recognise
// (its keywords followed by a tab, or after a longer opening comment) got no
// scene. Each reads with the positions it was written with.
TEST(AssimpImport, ObjTextIsReadWhateverItsFirstBytes) {
  const std::string triangle = "v 0 0 0\nv 2 0 0\nv 0 3 0\nf 1 2 3\n";
  std::string tabs = triangle;
  std::replace(tabs.begin(), tabs.end(), ' ', '\t');
  const std::string cases[] = {
      tabs,
      "# " + std::string(300, '-') + "\n# exported\n\n" + triangle,
      "\r\n#\r\n# model\r\n#\r\n\r\ng\tpart\r\n" + tabs,
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text.substr(0, 40));
    aiScene* scene = gxrender::ImportSceneFromMemory(text.data(), text.size(), gxrender::SceneImportFlags::kStandard);
    ASSERT_NE(scene, nullptr);
    ASSERT_EQ(scene->mNumMeshes, 1u);
    const aiMesh* mesh = scene->mMeshes[0];
    ASSERT_EQ(mesh->mNumFaces, 1u);
    aiVector3D high(0, 0, 0);
    for (unsigned v = 0; v < mesh->mNumVertices; ++v)
      high = aiVector3D(std::max(high.x, mesh->mVertices[v].x), std::max(high.y, mesh->mVertices[v].y),
                        std::max(high.z, mesh->mVertices[v].z));
    EXPECT_EQ(high, aiVector3D(2, 3, 0));
    delete scene;
  }
}

// Model bytes reach the importer without a format hint: only the readers of
// the formats packages carry may take them. A fuzzed buffer sent another
// text reader past its end; a well-formed model of a format packages never
// carry gets no scene, while OBJ text still imports.
TEST(AssimpImport, OnlyPackageFormatsAreRead) {
  const struct {
    std::string bytes;
    bool imported;
  } cases[] = {
      {std::string("IndexArrayverindexarra{rray\x8b\0", 29), false},
      {"ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
       "element face 1\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n",
       false},
      {"v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", true},
  };
  for (const auto& c : cases) {
    auto* exact = static_cast<char*>(std::malloc(c.bytes.size()));
    std::memcpy(exact, c.bytes.data(), c.bytes.size());
    aiScene* scene = gxrender::ImportSceneFromMemory(exact, c.bytes.size(), gxrender::SceneImportFlags::kStandard);
    EXPECT_EQ(scene != nullptr, c.imported) << c.bytes.substr(0, 12);
    delete scene;
    std::free(exact);
  }
}

// The importer dereferences an animation channel's node unchecked: a channel
// that names no node (with a scene that lists none, a fuzzed document
// crashed), or a node outside the document's list, gets no scene; the same
// clip naming its node (the root as well) imports with its animation. A
// binary document is checked as its text is, also with a JSON chunk over
// 64 KiB; a chunk longer than the bytes, and bytes without a document, get no
// scene.
TEST(AssimpImport, AnimationChannelsMustNameANodeOfTheDocument) {
  using nlohmann::json;
  const json clip = json::parse(gxrender::ClipGltf({"Root", "Spine"}, {"Spine"}));
  json noTarget = clip, farNode = clip, negativeNode = clip, noNode = clip, root = clip;
  noTarget["scenes"][0].erase("nodes");
  noTarget["animations"][0]["channels"][0].erase("target");
  farNode["animations"][0]["channels"][0]["target"]["node"] = 7;
  negativeNode["animations"][0]["channels"][0]["target"]["node"] = -1;
  noNode["animations"][0]["channels"][0]["target"].erase("node");
  root["animations"][0]["channels"][0]["target"]["node"] = 0;
  json fraction = clip, written = clip;
  fraction["animations"][0]["channels"][0]["target"]["node"] = 0.5;
  written["animations"][0]["channels"][0]["target"]["node"] = 1.0;
  const struct {
    const json& doc;
    bool imported;
  } cases[] = {{clip, true},      {root, true},          {noTarget, false},
               {farNode, false},  {negativeNode, false}, {noNode, false},
               {fraction, false}, {written, false}};
  for (const auto& c : cases) {
    const std::string text = c.doc.dump();
    for (const std::string& bytes :
         {text, " \n\t" + text, gxtest::BinaryGltf(c.doc), gxtest::BinaryGltf(c.doc, 70000)}) {
      aiScene* scene =
          gxrender::ImportSceneFromMemory(bytes.data(), bytes.size(), gxrender::SceneImportFlags::kStandard);
      EXPECT_EQ(scene != nullptr, c.imported) << bytes.size() << " bytes: " << text;
      if (scene != nullptr) {
        EXPECT_EQ(scene->mNumAnimations, 1u);
      }
      delete scene;
    }
  }
  const std::string whole = gxtest::BinaryGltf(clip);
  for (const std::string& bytes : {gxtest::BinaryGltf(clip, 0, 4), whole.substr(0, whole.size() - 8),
                                   std::string(" \n\t "), std::string()}) {
    // Exactly as long as the case: the checks must not read past it.
    auto* exact = static_cast<char*>(std::malloc(std::max<size_t>(bytes.size(), 1)));
    std::memcpy(exact, bytes.data(), bytes.size());
    aiScene* scene = gxrender::ImportSceneFromMemory(exact, bytes.size(), gxrender::SceneImportFlags::kStandard);
    EXPECT_EQ(scene, nullptr) << bytes.size() << " bytes";
    delete scene;
    std::free(exact);
  }
}

// A channel without keys whose node the scene does not reach (listed in the
// document, but no child of the scene's nodes) is left empty by the
// importer, which fills in keys only for a node it finds; its invalid-data
// step then aborted the process (found by fuzzing). Validated first, such a
// scene is refused with a report. A channel without keys on a node the
// scene reaches gets keys from the node and imports, as the clip does.
TEST(AssimpImport, AnimationChannelsWithoutKeysOnNoNodeOfTheSceneAreRefused) {
  using nlohmann::json;
  const json clip = json::parse(gxrender::ClipGltf({"Root", "Spine"}, {"Spine"}));
  const int input = clip["animations"][0]["samplers"][0]["input"].get<int>();
  json noKeys = clip;
  noKeys["accessors"][input]["count"] = 0;
  json unreached = clip, unreachedNoKeys = noKeys;
  unreached["nodes"][0].erase("children");
  unreachedNoKeys["nodes"][0].erase("children");
  const struct {
    const json& doc;
    bool imported;
  } cases[] = {{clip, true}, {noKeys, true}, {unreached, true}, {unreachedNoKeys, false}};
  for (const auto& c : cases) {
    const std::string text = c.doc.dump();
    aiScene* scene =
        gxrender::ImportSceneFromMemory(text.data(), text.size(), gxrender::SceneImportFlags::kStandard);
    EXPECT_EQ(scene != nullptr, c.imported) << text;
    delete scene;
  }
}

// JSON leaves a member named twice open: the check kept the last of the two
// and the importer's reader the first, so a second "asset" that is no object
// made the check take the document for no glTF while the importer read it as
// one (a fuzzed one, with a channel that names no node, crashed it; see the
// pivots seeds). A document that names a member twice, at any depth, gets no
// scene; the same names once each import.
TEST(AssimpImport, DocumentsNamingAMemberTwiceAreRefused) {
  const std::string clip = gxrender::ClipGltf({"Root", "Spine"}, {"Spine"});
  nlohmann::json noNode = nlohmann::json::parse(clip);
  noNode["animations"][0]["channels"][0]["target"].erase("node");
  const std::string noNodeText = noNode.dump();
  const std::string cases[] = {noNodeText.substr(0, noNodeText.size() - 1) + ", \"asset\": 0}",
                               "{\"scene\": 0, " + clip.substr(1),
                               clip.substr(0, clip.size() - 1) + ", \"extras\": {\"a\": 1, \"a\": 2}}"};
  for (const std::string& text : cases) {
    aiScene* scene =
        gxrender::ImportSceneFromMemory(text.data(), text.size(), gxrender::SceneImportFlags::kStandard);
    EXPECT_EQ(scene, nullptr) << text.substr(0, 80);
    delete scene;
  }
  const std::string extras = clip.substr(0, clip.size() - 1) + ", \"extras\": {\"a\": 1, \"b\": {\"a\": 2}}}";
  aiScene* scene = gxrender::ImportSceneFromMemory(extras.data(), extras.size(), gxrender::SceneImportFlags::kStandard);
  EXPECT_NE(scene, nullptr);
  delete scene;
}

// The importer's JSON reader recurses through every level of nesting: a
// glTF document whose extras nest objects 200,000 deep ran it (and the
// check before it) off the stack. Past the check's limit a document gets no
// scene; nested a few levels, the same document imports.
TEST(AssimpImport, DocumentsNestedPastTheLimitAreRefused) {
  const std::string clip = gxrender::ClipGltf({"Root", "Spine"}, {"Spine"});
  for (const int levels : {5, 200000}) {
    std::string extras;
    for (int i = 0; i < levels; ++i) extras += "{\"a\": [";
    for (int i = 0; i < levels; ++i) extras += "]}";
    const std::string text = clip.substr(0, clip.size() - 1) + ", \"extras\": " + extras + "}";
    aiScene* scene =
        gxrender::ImportSceneFromMemory(text.data(), text.size(), gxrender::SceneImportFlags::kStandard);
    EXPECT_EQ(scene != nullptr, levels == 5) << levels << " levels";
    delete scene;
  }
}

// The JSON reader throws for a number beyond double (1e999); the animation
// check before the import reads every glTF document, so such a document
// (found by fuzzing, with or without an "asset") ended the process. It is
// refused like any other text the reader refuses.
TEST(AssimpImport, NumbersBeyondDoubleAreRefusedNotThrown) {
  const std::string clip = gxrender::ClipGltf({"Root", "Spine"}, {"Spine"});
  const std::string cases[] = {"{\"extras\": 1e999, " + clip.substr(1), "{\"children\": [1e999]}"};
  for (const std::string& text : cases) {
    aiScene* scene = nullptr;
    EXPECT_NO_THROW(scene = gxrender::ImportSceneFromMemory(text.data(), text.size(),
                                                            gxrender::SceneImportFlags::kStandard))
        << text.substr(0, 40);
    EXPECT_EQ(scene, nullptr) << text.substr(0, 40);
    delete scene;
  }
}
