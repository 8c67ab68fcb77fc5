// Blend shapes of the skinned mesh renderer: the column layout and the
// dropped duplicate channels, the weight writes (offsets, 0.04 rule,
// additive, range and argument checks), and the blended positions and
// normals written into a mesh buffer on GL against an Eigen product.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "gl_test_fixture.h"
#include "gltf_test_writer.h"
#include "gxrender/animated_mesh_entity.h"
#include "gxrender/mesh_creation.h"
#include "gxrender/model_layout.h"
#include "gxrender/assimp_mesh.h"
#include "gxrender/blend_shapes.h"
#include "gxrender/cache_resource_manager.h"
#include "gxrender/mesh_buffer.h"
#include "gxrender/mesh_entity.h"
#include "gxrender/mesh_group.h"
#include "gxrender/scene_components.h"
#include "gxrender_test_kit.h"

using namespace gxrender;

namespace {

// N vertices, K targets with the given names, deltas from a seeded generator.
BlendShapes Source(int n, const std::vector<std::string>& names, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  BlendShapes s;
  const Eigen::Index k = Eigen::Index(names.size());
  // Three rows per vertex (x, y, z) and one column per shape: column 0 is the base, so four
  // vertices with three names give 12 x 4 values. The lambda draws a new number for each
  // coefficient, and the normals go on where the vertices stopped.
  s.vertices = Eigen::MatrixXf::NullaryExpr(3 * n, k + 1, [&]() { return u(rng); });
  s.normals = Eigen::MatrixXf::NullaryExpr(3 * n, k + 1, [&]() { return u(rng); });
  s.names.push_back("");
  s.names.insert(s.names.end(), names.begin(), names.end());
  return s;
}

std::vector<std::string> Names(int k) {
  std::vector<std::string> names;
  for (int i = 0; i < k; ++i) names.push_back("shape" + std::to_string(i));
  return names;
}

TEST(BlendShapeData, DuplicateChannelsAreDroppedAndTheLastColumnStaysZero) {
  SkinnedMeshRenderer r(nullptr);
  // The mesh renderer stays empty: the (uninitialised) memory of a resize
  // must not show through the left-over column.
  const BlendShapes source = Source(4, {"smile", "smile_1", "blink"}, 3);
  // The base and three names make 4 columns. smile_1 is left out, so blink moves from column 3 to
  // column 2; the count is not reduced, and column 3 remains as the left-over one.
  r.SetBlendShapeData(source);
  EXPECT_EQ(r.mExpressionCount, 4);
  EXPECT_EQ(r.mBlendShapes->names, (std::vector<std::string>{"", "smile", "blink", ""}));
  EXPECT_TRUE(r.mBlendShapes->vertices.col(2).isApprox(source.vertices.col(3)));
  EXPECT_TRUE(r.mBlendShapes->vertices.col(3).isZero(0.0f));
  EXPECT_TRUE(r.mBlendShapes->normals.col(3).isZero(0.0f));
  EXPECT_EQ(r.GetBlendShapeCount(), 4);

  BlendShapes out;
  ASSERT_TRUE(r.GetBlendShapeData(out));
  EXPECT_TRUE(out.vertices.col(1).isApprox(source.vertices.col(1) + source.vertices.col(0)))
      << "deltas turned back into positions";

  SkinnedMeshRenderer noNormals(nullptr);
  BlendShapes bare = Source(2, {"a"}, 4);
  bare.normals.resize(0, 0);
  noNormals.SetBlendShapeData(bare);
  EXPECT_TRUE(noNormals.mBlendShapes->normals.isZero(0.0f)) << "targets without normals hold zeros";
}

TEST(BlendShapeWeights, OffsetsRangesAndTheChangeRule) {
  gxtest::ReportCapture capture;
  SkinnedMeshRenderer r(nullptr);
  r.SetBlendShapeData(Source(2, Names(52), 5));
  ASSERT_EQ(r.mExpressionCount, 53);
  std::vector<float> w(53, 0.5f);
  // With the first flag false the values skip the base: w[0] goes to slot 1 and w[51] to slot 52,
  // so slot 0 keeps its 1.0.
  r.SetBlendShapeWeight2(w.data(), 52, 0, 0, false, false, false);
  ASSERT_EQ(r.mWeights.at(0).size(), 53u);
  EXPECT_EQ(r.mWeights.at(0)[0], 1.0f) << "the base weight stays";
  EXPECT_EQ(r.mWeights.at(0)[52], 0.5f);
  EXPECT_TRUE(r.mWeightsChanged.at(0));

  // Without the base only 52 slots can be written, so 53 values are one too many. With the flag
  // true slot 0 counts as well, and 53 values from start 1 would need 1 + 53 = 54 slots.
  r.SetBlendShapeWeight2(w.data(), 53, 0, 0, false, false, false);
  EXPECT_EQ(capture.Count("==== de3rido error ==== [SetBlendShapeWeight2_2] failed: have 53 expressions but set 53 "
                          "expression."),
            1);
  r.SetBlendShapeWeight2(w.data(), 53, 1, 0, true, false, false);
  EXPECT_TRUE(capture.Contains("[SetBlendShapeWeight2_1] failed: have 53 expressions but set 54 expression."));
  // 2147483647 + 2 does not fit an int32: a sum wrapped to a negative number would pass an
  // upper-limit check. The expected text shows the largest int32 rather than the full sum
  // 2147483649.
  r.SetBlendShapeWeight2(w.data(), 2, INT32_MAX, 0, true, false, false);
  EXPECT_TRUE(capture.Contains("but set 2147483647 expression.")) << "start + count in 64 bits";
  r.SetBlendShapeWeight2(w.data(), -1, 0, 0, true, false, false);
  r.SetBlendShapeWeight2(w.data(), 1, -1, 0, true, false, false);
  r.SetBlendShapeWeight2(nullptr, 1, 0, 0, true, false, false);
  int refused = 0;
  for (const std::string& line : capture.lines()) refused += line.find("refused") != std::string::npos;
  EXPECT_EQ(refused, 3);
  EXPECT_EQ(r.mWeights.at(0)[0], 1.0f) << "rejected writes change nothing";

  // Slots 1 to 52 hold 0.5 and |0.53 - 0.5| = 0.03, so the only-if-changed write is dropped as a
  // whole. It also clears the changed flag that the first write had set.
  std::vector<float> near(52, 0.53f);
  r.SetBlendShapeWeight(near.data(), 52, 0, false, false, true);
  EXPECT_FALSE(r.mWeightsChanged.at(0)) << "every difference below 0.04";
  EXPECT_EQ(r.mWeights.at(0)[1], 0.5f);
  // near[7] belongs to slot 8, where the difference becomes 0.05. The rule decides for the whole
  // vector, so slot 1 takes 0.53 too although its own step is just 0.03.
  near[7] = 0.55f;
  r.SetBlendShapeWeight(near.data(), 52, 0, false, false, true);
  EXPECT_TRUE(r.mWeightsChanged.at(0));
  EXPECT_EQ(r.mWeights.at(0)[1], 0.53f) << "one large difference writes all";

  // Instance 1 has no weights yet, so its vector starts as (1, 0, ..., 0). The index counts the
  // base here: 3 means slot 3 without a shift, and 0 reaches the base itself, giving 1 + 0.25.
  r.SetSingleBlendShapeWeight(3, 1, true, false, 0.25f);
  EXPECT_EQ(r.mWeights.at(1)[3], 0.25f) << "additive to the initial zero";
  r.SetSingleBlendShapeWeight(0, 1, true, false, 0.25f);
  EXPECT_EQ(r.mWeights.at(1)[0], 1.25f) << "additive to the initial base weight";
  // A vector made without the weight writes (as morph animation does) adds
  // to (1, 0, ..., 0).
  r.mWeights[2] = std::vector<float>(53, 0.0f);
  r.SetSingleBlendShapeWeight(0, 2, true, false, 0.5f);
  // The stored slot was 0.0, yet the result is 1.0 + 0.5: the sum does not start from the stored
  // value in such a vector.
  EXPECT_EQ(r.mWeights.at(2)[0], 1.5f);

  std::vector<float> factors(2, 2.0f);
  // Start 50 without the base covers slots 51 and 52, and slot 50 keeps the default factor 1.0.
  // Start 52 below needs 52 + 2 = 54 entries and is rejected.
  r.SetBlendShapeWeightFactor(factors.data(), 2, 50, 3, false);
  EXPECT_EQ(r.mWeightFactors.at(3)[52], 2.0f);
  EXPECT_EQ(r.mWeightFactors.at(3)[50], 1.0f);
  r.SetBlendShapeWeightFactor(factors.data(), 2, 52, 3, false);
  EXPECT_TRUE(capture.Contains("[SetBlendShapeWeightFactor2] failed: have 53 expressions but set 54 expression factor."));

  std::vector<float> out = {9};
  r.GetBlendShapeWeights(7, out);
  EXPECT_EQ(out, std::vector<float>{9}) << "no vector: out unchanged";
  r.GetBlendShapeWeights(1, out);
  EXPECT_EQ(out.size(), 52u);
}

TEST(BlendShapeWeights, NothingLoadedReportsAndWritesNothing) {
  gxtest::ReportCapture capture;
  SkinnedMeshRenderer r(nullptr);
  const float w = 1.0f;
  r.SetBlendShapeWeight(&w, 1, 0, false, false, false);
  EXPECT_TRUE(capture.Contains("no blendshape data while SetBlendShapeWeight"));
  EXPECT_EQ(r.GetBlendShapeCount(), 0);
  EXPECT_TRUE(r.mWeights.empty());
  EXPECT_FALSE(r.UpdateBlendShapes(true, 0));
}

class BlendShapeUpload : public dz_test::GLTest {};

TEST_F(BlendShapeUpload, BlendedPositionsAndNormalsMatchEigen) {
  gxtest::ReportCapture capture;
  CCacheResourceManager cache(nullptr);
  auto mesh = std::make_shared<CAssimpMesh>(&cache);
  // A 4 x 4 grid of vertices, two triangles per cell.
  const int side = 4, n = side * side;
  auto* buffer = new MeshBuffer(false);
  buffer->vertices.resize(n);
  for (int y = 0; y + 1 < side; ++y) {
    for (int x = 0; x + 1 < side; ++x) {
      const uint32_t a = uint32_t(y * side + x);
      // The cell at a = 0 gives the triangles 0, 1, 5 and 0, 5, 4, both wound the same way. Nine
      // cells make 54 indices, that is 18 triangles.
      for (uint32_t i : {a, a + 1, a + uint32_t(side) + 1, a, a + uint32_t(side) + 1, a + uint32_t(side)}) {
        buffer->indices.push_back(i);
      }
    }
  }
  mesh->meshGroup->meshes.push_back(buffer);
  CMeshEntity entity(mesh, nullptr);
  SkinnedMeshRenderer r(nullptr);
  // The renderer gets the plain address of a local; entity is declared before r and is therefore
  // destroyed after it.
  r.meshEntity = &entity;
  r.mSelection = std::make_shared<SubmeshMapping>();
  r.mSelection->meshIndices = {0};

  BlendShapes source = Source(n, {"a", "b_1", "c"}, 9);
  source.faces.resize(3, Eigen::Index(buffer->indices.size() / 3));
  for (Eigen::Index f = 0; f < source.faces.cols(); ++f)
    for (int c = 0; c < 3; ++c) source.faces(c, f) = int32_t(buffer->indices[size_t(3 * f + c)]);
  r.SetBlendShapeData(source);
  EXPECT_FALSE(r.UpdateBlendShapes(true, 0)) << "no instance has weights: nothing written";

  const float weights[2] = {0.75f, -0.5f};
  r.SetBlendShapeWeight(weights, 2, 0, false, false, false);
  ASSERT_TRUE(r.UpdateBlendShapes(true, 0));
  Eigen::VectorXf w(4);
  // The two weights fill slots 1 and 2. b_1 is dropped although no plain b exists, so the name
  // alone decides, and c moves to column 2: -0.5 acts on source column 3. Slot 3 belongs to the
  // zero column.
  w << 1.0f, 0.75f, -0.5f, 0.0f;
  const Eigen::MatrixXf kept = (Eigen::MatrixXf(3 * n, 4) << source.vertices.col(0), source.vertices.col(1),
                                source.vertices.col(3), Eigen::VectorXf::Zero(3 * n))
                                   .finished();
  const Eigen::VectorXf expected = kept * w;
  for (int v = 0; v < n; ++v)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(buffer->vertices[size_t(v)].position[c], expected(3 * v + c), 1e-5f);
  // Normals: the welded computation over the blended positions.
  MeshRenderer reference(nullptr);
  std::vector<float> normals;
  ASSERT_TRUE(reference.CalculateFaceMeshNormal(std::vector<float>(expected.data(), expected.data() + 3 * n),
                                                buffer->indices, normals));
  for (int v = 0; v < n; ++v)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(buffer->vertices[size_t(v)].normal[c], normals[size_t(3 * v + c)], 1e-5f);
  // From here on normals has one column while vertices still has four, so a normal column must not
  // be looked up by shape index after an update.
  EXPECT_EQ(r.mBlendShapes->normals.cols(), 1) << "recomputed normals replace the normal deltas";

  // Same weights, only-if-changed: the next update writes nothing.
  r.SetBlendShapeWeight(weights, 2, 0, false, false, true);
  EXPECT_FALSE(r.mWeightsChanged.at(0));
  // 42 is a marker in the CPU copy that a new write would replace. The update returns true even
  // when unchanged weights make it skip the write, so the result does not tell whether data was
  // written.
  buffer->vertices[0].position[0] = 42.0f;
  ASSERT_TRUE(r.UpdateBlendShapes(true, 0));
  EXPECT_EQ(buffer->vertices[0].position[0], 42.0f);
  // An instance without weights draws the base shape.
  ASSERT_TRUE(r.UpdateBlendShapes(false, 5));
  // Vertex 1, component z is row 3 * 1 + 2 = 5 of the base column.
  EXPECT_NEAR(buffer->vertices[1].position[2], source.vertices(5, 0), 1e-6f);

  // Removing the last instance rewrites the buffer for instance 10 (base).
  buffer->vertices[0].position[0] = 42.0f;
  EXPECT_TRUE(r.RemoveInstance(0));
  EXPECT_FALSE(r.RemoveInstance(0));
  EXPECT_NEAR(buffer->vertices[0].position[0], source.vertices(0, 0), 1e-6f);

  // A first selected mesh of another size: the mismatch is reported.
  buffer->vertices.resize(3);
  // Instance 1 gets fresh weights so that the update has work to do and reaches the size check: 48
  // rows are 16 vertices, against 3 in the buffer. Index 4 further down points past the single
  // mesh of the group.
  r.SetBlendShapeWeight(weights, 2, 1, false, false, false);
  EXPECT_FALSE(r.UpdateBlendShapes(true, 1));
  EXPECT_TRUE(capture.Contains("blendshape update vertex number [#16] mismatch with base vertex number: [#3]"));
  r.mSelection->meshIndices = {4};
  EXPECT_FALSE(r.UpdateBlendShapes(true, 1)) << "no buffer at the first index: no write";
}

TEST_F(BlendShapeUpload, FaceMeshRefreshUploadsPositionsAndNormals) {
  gxtest::ReportCapture capture;
  CCacheResourceManager cache(nullptr);
  auto mesh = std::make_shared<CAssimpMesh>(&cache);
  auto* buffer = new MeshBuffer(false);
  buffer->vertices.resize(3);
  buffer->indices = {0, 1, 2};
  mesh->meshGroup->meshes.push_back(buffer);
  CMeshEntity entity(mesh, nullptr);
  ASSERT_EQ(entity.SetFaceMeshIndex(0), 0);
  MeshRenderer r(nullptr);
  r.meshEntity = &entity;
  // Packed x, y, z of (0,0,0), (0,1,0) and (1,0,0). The cross product of the edges (0,1,0) x
  // (1,0,0) is (0,0,-1), which is the normal expected below.
  r.mFaceMeshVertices[1] = {0, 0, 0, 0, 1, 0, 1, 0, 0};
  buffer->bounds.min = Vec3(-1, -1, -1);
  buffer->bounds.max = Vec3(1, 1, 1);
  ASSERT_TRUE(r.RefreshFaceMesh(1));
  EXPECT_EQ(buffer->vertices[1].position[1], 1.0f);
  EXPECT_EQ(buffer->vertices[2].normal[2], -1.0f) << "clockwise seen from +z";
  EXPECT_FALSE(buffer->bounds.IsValid()) << "the box is rescanned on the next bounds computation";
  GLint size = 0;
  glBindBuffer(GL_ARRAY_BUFFER, buffer->vertex_buffer.name());
  glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  EXPECT_EQ(size, GLint(3 * sizeof(Vertex)));
  // Six floats are two vertices, but the buffer has three, so the refresh must fail.
  r.mFaceMeshVertices[1].resize(6);
  EXPECT_FALSE(r.RefreshFaceMesh(1));
  EXPECT_TRUE(capture.Contains("vertices and face mesh vertice count mis match."));
}

// A quad with three morph targets ("up", "up_1", "side") and a one-joint
// skin, as a glTF document.
std::string MorphQuadGltf() {
  gxtest::GltfWriter w;
  nlohmann::json& d = w.doc();
  d["asset"] = {{"version", "2.0"}};
  const std::vector<float> positions = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
  const std::vector<float> normals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
  // All four joint indices of each vertex are 0 and the weights are (1, 0, 0, 0), which binds the
  // whole quad to the single joint.
  nlohmann::json attributes = {{"POSITION", w.AddFloats(positions, "VEC3", true)},
                               {"NORMAL", w.AddFloats(normals, "VEC3")},
                               {"JOINTS_0", w.AddUShorts(std::vector<uint16_t>(16, 0), "VEC4")},
                               {"WEIGHTS_0", w.AddFloats({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, "VEC4")}};
  nlohmann::json targets = nlohmann::json::array();
  // up lifts each vertex by 1 in z, up_1 by 9, and side shifts vertices 0 and 1 by 1 in x. The
  // large 9 makes a wrongly kept duplicate stand out in the result.
  for (const std::vector<float>& delta : std::vector<std::vector<float>>{
           {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}, {0, 0, 9, 0, 0, 9, 0, 0, 9, 0, 0, 9}, {1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}}) {
    targets.push_back({{"POSITION", w.AddFloats(delta, "VEC3", true)}});
  }
  d["meshes"] = {{{"name", "Quad"},
                  {"extras", {{"targetNames", {"up", "up_1", "side"}}}},
                  {"primitives", {{{"attributes", attributes}, {"indices", w.AddIndices({0, 1, 2, 2, 1, 3})},
                                   {"targets", targets}}}}}};
  std::vector<float> identity(16, 0.0f);
  for (int k = 0; k < 16; k += 5) identity[size_t(k)] = 1.0f;
  // Children, joints and the scene refer to nodes by position: 0 is Root, 1 is Bone, 2 is Face. A
  // new order here means changing those numbers too.
  d["nodes"] = {{{"name", "Root"}, {"children", {1, 2}}}, {{"name", "Bone"}},
                {{"name", "Face"}, {"mesh", 0}, {"skin", 0}}};
  d["skins"] = {{{"joints", {1}}, {"inverseBindMatrices", w.AddFloats(identity, "MAT4")}}};
  d["scenes"] = {{{"nodes", {0}}}};
  d["scene"] = 0;
  return w.Finish();
}

TEST_F(BlendShapeUpload, MorphTargetsOfAnImportedModel) {
  gxtest::ReportCapture capture;
  CCacheResourceManager cache(nullptr);
  const std::string text = MorphQuadGltf();
  ModelLayout layout;
  // The layout points into text without copying it, so text has to stay alive and unchanged during
  // the import.
  layout.modelData = reinterpret_cast<const unsigned char*>(text.data());
  layout.modelSize = text.size();
  std::shared_ptr<CAssimpMesh> mesh = CreateAssimpMeshFromMemory(&cache, "quad.gltf", layout, false, false);
  ASSERT_TRUE(mesh);
  CAnimatedMeshEntity entity(mesh, nullptr);
  ASSERT_TRUE(entity.animator()) << "skinned model with an animator";
  SkinnedMeshRenderer r(nullptr);
  r.meshEntity = &entity;
  // The node is called Face and the mesh Quad, so the lookup has to match the node name regardless
  // of case.
  r.mSubMeshName = "face";
  ASSERT_TRUE(r.GetSubMeshIndices());
  ASSERT_TRUE(r.HasBlendShapes());
  ASSERT_TRUE(r.LoadBlendShapes());
  EXPECT_EQ(r.mExpressionCount, 4);
  EXPECT_EQ(r.mBlendShapes->names[1], "up");
  EXPECT_EQ(r.mBlendShapes->names[2], "side") << "the duplicate channel is dropped";
  EXPECT_TRUE(r.mBlendShapes->vertices.col(3).isZero(0.0f));
  const float w[2] = {0.5f, 1.0f};
  r.SetBlendShapeWeight(w, 2, 0, false, false, false);
  ASSERT_TRUE(r.UpdateBlendShapes(true, 0));
  const MeshBuffer* buffer = mesh->meshGroup->meshes[size_t(r.mSelection->meshIndices[0])];
  // Vertex order may change in the import: compare through the base column.
  for (size_t v = 0; v < buffer->vertices.size(); ++v) {
    const float x0 = r.mBlendShapes->vertices(Eigen::Index(3 * v), 0);
    const float y0 = r.mBlendShapes->vertices(Eigen::Index(3 * v + 1), 0);
    const bool moved = y0 == 0.0f;  // "side" moves the two vertices at y = 0 along x
    // 0.5 * 1 from up gives z = 0.5. Had up_1 kept its column, the second weight 1.0 would act on
    // it and z would be 0.5 + 9 = 9.5.
    EXPECT_NEAR(buffer->vertices[v].position[2], 0.5f, 1e-6f) << v;
    EXPECT_NEAR(buffer->vertices[v].position[0], x0 + (moved ? 1.0f : 0.0f), 1e-6f) << v;
  }
}

}  // namespace
