// The face-mesh model on the CPU: the default record, the FBX face written
// from it in FBX axes (dictionaries, blend shapes against Eigen, dirty
// rules), malformed and hostile meshes, the boundary of a grid.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <assimp/mesh.h>

#include <cmath>
#include <memory>
#include <set>

#include "dz/sanitizers.h"
#include "effect3d/face_mesh_model.h"
#include "face_mesh_test_kit.h"
#include "log_capture.h"
#if DZ_ADDRESS_SANITIZER
#include <sanitizer/lsan_interface.h>
#endif

namespace dovoradad {
namespace ar {
namespace effect {
namespace {

using face_mesh_kit::DefaultFaceMesh;
using Access = FaceMeshModelTestAccess;

#if DZ_ADDRESS_SANITIZER
using LeakCheckOff = __lsan::ScopedDisabler;
#else
// Empty type that lets the same declaration compile without the address sanitizer, where there is
// no leak check to switch off.
struct LeakCheckOff {};
#endif

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST(FaceMeshDefaultObj, RecordHasTheDenseMeshCountDistinctVerticesAndFaces) {
  const auto& face = DefaultFaceMesh();
  ASSERT_EQ(face.vertices.size(), 3u * 2530u);
  FaceMeshModel model;
  EXPECT_EQ(model.defaultVertices(), face.vertices) << "the model reads the same 2530 points";
  // As a set the corners lose their duplicates: 2530 different values from 0 to 2529 leave no gap,
  // so each vertex belongs to some triangle and no corner points outside the list.
  std::set<int> used(face.triangles.begin(), face.triangles.end());
  EXPECT_EQ(used.size(), 2530u);
  EXPECT_EQ(*used.begin(), 0);
  EXPECT_EQ(*used.rbegin(), 2529);
  // No two vertices within 1e-3 of each other: the dictionaries match
  // within 1e-4 and must never be ambiguous.
  const float* v = face.vertices.data();
  double closest = 1e9;
  // Compares each pair once, about 3.2 million of them. With neighbours at least 1e-3 apart, a
  // point within 1e-4 of one vertex is at least 9e-4 from any other, so a match has one answer.
  for (size_t i = 0; i < 2530; ++i)
    for (size_t j = i + 1; j < 2530; ++j)
      closest = std::min(closest, std::sqrt(double(v[3 * i] - v[3 * j]) * (v[3 * i] - v[3 * j]) +
                                            double(v[3 * i + 1] - v[3 * j + 1]) * (v[3 * i + 1] - v[3 * j + 1]) +
                                            double(v[3 * i + 2] - v[3 * j + 2]) * (v[3 * i + 2] - v[3 * j + 2])));
  EXPECT_GE(closest, 1e-3);
}

TEST(FaceMeshDefaultObj, OnlyVLinesOfExactlyFourSingleSpacedTokensCount) {
  // Only the first and the seventh line pass. "vn 0 0 1" and the last line have four tokens too
  // but do not start with the token "v", and the line with "#" has five.
  const std::vector<float> v = ParseObjVertexLines(
      "v 1 2 3\n"
      "v 1 2 3 4\n"     // five tokens
      "v  1 2 3\n"      // two spaces: an empty token
      "vn 0 0 1\n"      // normals
      "v 1 2\n"         // too few
      "# v 7 8 9\n"
      "v 4.5 -5 6e-1\n"
      "f 1 2 3");
  EXPECT_EQ(v, (std::vector<float>{1, 2, 3, 4.5f, -5, 0.6f}));
}

// One import of the face for the whole suite: the FBX is 2530 points, 5024
// triangles and three shapes, split per corner by the importer.
class FaceMeshFbx : public ::testing::Test {
 protected:
  // What the tests share is the generated text; each load() parses it again into the model it is
  // given.
  static void SetUpTestSuite() {
    text_ = new std::string(face_mesh_kit::FaceFbxText());
  }
  static void TearDownTestSuite() {
    delete text_;
    text_ = nullptr;
  }
  // The dictionaries go in and come out through the fixture's maps. They start empty for each
  // test, a test may fill in entries before loading, and a second load in the same test starts
  // from what the first one left there.
  int load(FaceMeshModel& model, const std::string& face = "face", uint64_t* loadNumber = nullptr) {
    const std::vector<uint8_t> bytes = Bytes(*text_);
    return model.loadFbx(bytes.data(), static_cast<int64_t>(bytes.size()), "face.fbx", face,
                         fbxToObj_, objToFbx_, loadNumber);
  }
  static std::string* text_;
  // Face vertex to default vertex; objToFbx_ is the reverse, with a list because several face
  // vertices may share one default point.
  std::map<int, int> fbxToObj_;
  std::map<int, std::vector<int>> objToFbx_;
};
std::string* FaceMeshFbx::text_ = nullptr;

TEST_F(FaceMeshFbx, DictionariesPairEveryFaceVertexWithItsDefaultPointInDefaultAxes) {
  FaceMeshModel model;
  ASSERT_EQ(load(model), 0);
  ASSERT_EQ(model.subMeshCount(), 2);
  EXPECT_EQ(model.faceSubMeshIndex(), 0);
  EXPECT_EQ(model.subMesh(0)->name, "face");
  EXPECT_EQ(model.subMesh(1)->name, "teeth");
  EXPECT_EQ(model.fbxName(), "face.fbx");
  const FaceSubMesh& face = *model.subMesh(0);
  const int V = face.vertexCount();
  // One entry per face vertex means that none was left without a default point.
  ASSERT_EQ(fbxToObj_.size(), size_t(V));
  EXPECT_EQ(model.fbxToObjDictionary(), fbxToObj_);
  EXPECT_EQ(model.objToFbxDictionary(), objToFbx_);
  const auto& def = DefaultFaceMesh().vertices;
  for (const auto& entry : fbxToObj_) {
    const float* F = &face.positions[3 * size_t(entry.first)];
    const float* P = &def[3 * size_t(entry.second)];
    // FBX (x', y', z') is default (x', z', -y').
    ASSERT_NEAR(P[0], F[0], 1e-4);
    // The axes swap with a sign: the FBX point (1, 2, 3) is the default point (1, 3, -2). The
    // tolerance is the one the dictionaries match with.
    ASSERT_NEAR(P[1], F[2], 1e-4);
    ASSERT_NEAR(P[2], -F[1], 1e-4);
  }
  ASSERT_EQ(objToFbx_.size(), 2530u);
  // Follows each default vertex to its single face vertex and back again, so the two maps must be
  // inverses of each other.
  for (const auto& entry : objToFbx_) {
    ASSERT_EQ(entry.second.size(), 1u) << "default vertex " << entry.first;
    EXPECT_EQ(fbxToObj_.at(entry.second[0]), entry.first);
  }
}

TEST_F(FaceMeshFbx, CallersEntriesWinAndNegativeOrOutsideEntriesAreDropped) {
  FaceMeshModel model;
  // One usable entry, a negative face vertex, a negative default vertex, and a face vertex far
  // past the end of the mesh. The last three must not survive, or they would later index outside
  // the arrays.
  fbxToObj_ = {{0, 7}, {-1, 3}, {2, -7}, {1 << 30, 4}};
  const std::string log = dz_test::CapturedLog([&] { ASSERT_EQ(load(model), 0); });
  EXPECT_EQ(fbxToObj_.at(0), 7) << "the index dictionary's entry wins over geometry";
  EXPECT_EQ(fbxToObj_.count(-1), 0u);
  EXPECT_GE(fbxToObj_.at(2), 0) << "the dropped entry is found by geometry again";
  EXPECT_EQ(fbxToObj_.count(1 << 30), 0u);
  EXPECT_NE(log.find("dropped"), std::string::npos);
}

TEST_F(FaceMeshFbx, WrongFaceNameFailsAfterImportingTheSubMeshes) {
  FaceMeshModel model;
  // Names are compared with their case, so "Face" does not find "face". The imported sub-meshes
  // stay, but the face index is -1 and calls that need a face will fail.
  const std::string log = dz_test::CapturedLog([&] { EXPECT_EQ(load(model, "Face"), -4); });
  EXPECT_NE(log.find("no submesh named Face found"), std::string::npos);
  EXPECT_EQ(model.faceSubMeshIndex(), -1);
  EXPECT_EQ(model.subMeshCount(), 2);
}

TEST_F(FaceMeshFbx, FaceVertexOffTheDefaultMeshFailsTheLoad) {
  // An offset of 0.01 is a hundred times the 1e-4 within which points match, and one face vertex
  // without a default point is enough to fail the whole load.
  const std::string moved = face_mesh_kit::FaceFbxText(100, 0.01f);
  const std::vector<uint8_t> bytes = Bytes(moved);
  FaceMeshModel model;
  std::string log = dz_test::CapturedLog([&] {
    EXPECT_EQ(model.loadFbx(bytes.data(), int64_t(bytes.size()), "moved.fbx", "face", fbxToObj_,
                            objToFbx_),
              -4);
  });
  EXPECT_NE(log.find("loaded fbx not compatible with the original obj."), std::string::npos);
}

TEST_F(FaceMeshFbx, BlendShapesMatchEigenAndKeepTheirDeltaInDefaultAxes) {
  FaceMeshModel model;
  ASSERT_EQ(load(model), 0);
  FaceSubMesh& face = *model.subMesh(0);
  // Column 0 holds the base mesh, under the mesh's own name, and the three shapes follow it. Shape
  // s is therefore column s + 1 of the matrices, while the weight calls take s itself.
  ASSERT_EQ(face.columnCount, 4);
  ASSERT_EQ(face.blendShapeNames,
            (std::vector<std::string>{"face", "widen", "jawDrop", "lift"}));
  const int V = face.vertexCount();
  // The face matrix has one column per triangle and must hold the same corners as the flat index
  // list: column t is entries 3t to 3t + 2.
  ASSERT_EQ(face.faces.cols(), Eigen::Index(face.indices.size() / 3));
  for (Eigen::Index t = 0; t < face.faces.cols(); ++t)
    for (int k = 0; k < 3; ++k) ASSERT_EQ(face.faces(k, t), int(face.indices[size_t(3 * t + k)])) << t;
  const auto& def = DefaultFaceMesh().vertices;
  // The analytic deltas at each face vertex's default point.
  Eigen::MatrixXd D(3 * V, 3);
  // Rows run x, y, z per vertex, so the y of vertex 2 is row 7. The expected delta is computed at
  // the default point the dictionary names, which checks the pairing and the axis change together.
  for (int v = 0; v < V; ++v) {
    const float* P = &def[3 * size_t(fbxToObj_.at(v))];
    for (int s = 0; s < 3; ++s) {
      const auto d = face_mesh_kit::ShapeDelta(s, P);
      for (int k = 0; k < 3; ++k) {
        D(3 * v + k, s) = d[size_t(k)];
        ASSERT_NEAR(face.positionMatrix(3 * v + k, s + 1), d[size_t(k)], 2e-5)
            << "vertex " << v << " shape " << s << " axis " << k;
      }
    }
  }
  // The weights are applied as given, the negative one included: each vertex moves by 0.5 of the
  // first delta, minus 0.3 of the second, plus the whole third.
  const float w[3] = {0.5f, -0.3f, 1.0f};
  for (int s = 0; s < 3; ++s) ASSERT_EQ(model.setBlendShapeWeight(0, s, w[s]), 0);
  // The expectation is worked out in double from the analytic deltas, not from the stored shape
  // columns, so an error in those columns cannot cancel itself out.
  const Eigen::VectorXd base = face.positionMatrix.col(0).cast<double>();
  const Eigen::VectorXd expected = base + D * Eigen::Vector3d(w[0], w[1], w[2]);
  model.bakeBlendShape(0);
  ASSERT_EQ(face.positions.size(), size_t(3 * V));
  for (int r = 0; r < 3 * V; ++r) ASSERT_NEAR(face.positions[size_t(r)], expected(r), 5e-5) << r;

  // The per-frame entry: fitted positions in, deformed positions out, the
  // frame's texcoords kept.
  std::vector<float> fitted(size_t(3 * V), 1.0f);
  // With every fitted coordinate at 1, the result must be 1 plus the blended delta. This shows
  // that the fitted positions take the place of the base column and are not added to it.
  const std::vector<float> uv(size_t(2 * V), 0.25f);
  ASSERT_EQ(model.updateFaceSubMesh(fitted, uv), 0);
  // A step of 97 is no multiple of 3, so the sampled rows still visit x, y and z in turn.
  for (int r = 0; r < 3 * V; r += 97)
    EXPECT_NEAR(fitted[size_t(r)], 1.0 + (D * Eigen::Vector3d(w[0], w[1], w[2]))(r), 5e-5);
  EXPECT_EQ(face.texcoords, uv);
  // Nine floats are three vertices, far fewer than the face has; the call must refuse them before
  // it writes anything by vertex.
  std::vector<float> shortList(9, 0.0f);
  EXPECT_EQ(model.updateFaceSubMesh(shortList, uv), -4) << "positions of the wrong length";
}

TEST_F(FaceMeshFbx, DirtyOnlyOnNewWeightsAndCachedDeltaAppliedOnce) {
  FaceMeshModel model;
  ASSERT_EQ(load(model), 0);
  FaceSubMesh& face = *model.subMesh(0);
  // Baking clears the dirty flag, which gives the checks below a known start.
  model.bakeBlendShape(0);
  EXPECT_FALSE(face.dirty);
  // Weights start at 0, so this sets nothing new and must not cause another bake.
  ASSERT_EQ(model.setBlendShapeWeight(0, 1, 0.0f), 0);
  EXPECT_FALSE(face.dirty) << "the weight it already had";
  ASSERT_EQ(model.setBlendShapeWeight(0, 1, 1.0f), 0);
  EXPECT_TRUE(face.dirty);
  ASSERT_EQ(model.setBlendShapeWeight(0, 1, 1.0f), 0);
  model.bakeBlendShape(0);
  const std::vector<float> once = face.positions;
  // A second bake without a new weight must start from the base again. If it started from the
  // positions already baked, the shape would be added twice.
  model.bakeBlendShape(0);
  EXPECT_EQ(face.positions, once) << "base + delta, not base + 2 delta";
  float got = 0;
  EXPECT_EQ(model.getBlendShapeWeight(0, 1, &got), 0);
  EXPECT_EQ(got, 1.0f);
  // A null result pointer is refused like a bad index. The face has shapes 0 to 2 and the model
  // sub-meshes 0 and 1, so 3 and 2 are the first indices past the end.
  EXPECT_EQ(model.getBlendShapeWeight(0, 1, nullptr), -4);
  EXPECT_EQ(model.getBlendShapeWeight(0, 3, &got), -4);
  EXPECT_EQ(model.getBlendShapeWeight(2, 0, &got), -4);

  // The square has no shapes: it keeps its positions and says so each time.
  const std::vector<float> teeth = model.subMesh(1)->positions;
  std::string log = dz_test::CapturedLog([&] { model.bakeAllBlendShapes(true); });
  EXPECT_NE(log.find("no blend shape data collected"), std::string::npos);
  EXPECT_EQ(model.subMesh(1)->positions, teeth);

  struct Case {
    int s, b;
    const char* message;
  };
  // Both ends of each range: the sub-mesh index is checked before the shape index, and the square,
  // having no shapes, refuses even shape 0. The log must contain each message literally, with its
  // index.
  const Case cases[] = {{-1, 0, "no submesh to set weight for index: -1, sub mesh size: 2"},
                        {2, 0, "no submesh to set weight for index: 2, sub mesh size: 2"},
                        {0, -1, "submesh face have no weight to set at -1"},
                        {0, 3, "submesh face have no weight to set at 3"},
                        {1, 0, "submesh teeth have no weight to set at 0"}};
  for (const Case& c : cases) {
    log = dz_test::CapturedLog([&] { EXPECT_EQ(model.setBlendShapeWeight(c.s, c.b, 0.5f), -4); });
    EXPECT_NE(log.find(c.message), std::string::npos) << log;
  }
}

TEST_F(FaceMeshFbx, LoadsAreNumberedAndAFaceWithoutShapesTakesTheFittedPositions) {
  FaceMeshModel model;
  // Load numbers start at 1 and grow with each successful load, so a caller can tell a reloaded
  // model from the one it knew.
  uint64_t first = 0, second = 0;
  ASSERT_EQ(load(model, "face", &first), 0);
  ASSERT_EQ(load(model, "face", &second), 0);
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(second, 2u);
  EXPECT_EQ(model.loadCount(), 2u);

  // The square as the face: no shapes, so the fitted positions are drawn as
  // they come.
  ASSERT_EQ(model.setFaceSubMeshIndex(1), 0);
  const size_t V = size_t(model.subMesh(1)->vertexCount());
  std::vector<float> fitted(3 * V);
  // Each coordinate gets its own value, so that a swapped, shifted or skipped one would show in
  // the comparison.
  for (size_t r = 0; r < fitted.size(); ++r) fitted[r] = 0.5f + float(r);
  const std::vector<float> uv(2 * V, 0.75f);
  // The call writes its result back into the fitted list, so the input is copied first to compare
  // against.
  const std::vector<float> given = fitted;
  ASSERT_EQ(model.updateFaceSubMesh(fitted, uv), 0);
  EXPECT_EQ(fitted, given);
  EXPECT_EQ(model.subMesh(1)->positions, given);
  EXPECT_EQ(model.subMesh(1)->texcoords, uv);
  std::vector<uint32_t> indices;
  // The indices come from whichever sub-mesh is currently the face, here the square.
  ASSERT_EQ(model.getFaceIndices(indices), 0);
  EXPECT_EQ(indices, model.subMesh(1)->indices);

  // A failed load leaves nothing of the one before.
  const std::string bad = "not an fbx at all";
  // The old contents are cleared although the new buffer is unreadable: sub-meshes, face index and
  // both dictionaries go, and calls that need a face return -4 from then on.
  EXPECT_EQ(model.importFbx(reinterpret_cast<const uint8_t*>(bad.data()), int64_t(bad.size()), "bad"), -4);
  EXPECT_EQ(model.subMeshCount(), 0);
  EXPECT_EQ(model.faceSubMeshIndex(), -1);
  EXPECT_TRUE(model.objToFbxDictionary().empty());
  EXPECT_TRUE(model.fbxToObjDictionary().empty());
  EXPECT_EQ(model.getFaceIndices(indices), -4);
}

// Also behind a UTF-8 byte order mark, which the FBX reader refused.
TEST(FaceMeshImport, DocumentOfOneMeshImports) {
  dz_test::FbxDocument doc;
  doc.meshes.push_back(dz_test::FbxSquare("face", 0.5f));
  std::string error;
  const std::string plain = dz_test::AsciiFbx(doc, &error);
  ASSERT_FALSE(plain.empty()) << error;
  // The same document is read twice, the second time behind the three bytes of the mark. Nothing
  // else differs, so both must give one sub-mesh with the same name and size.
  for (const std::string& text : {plain, "\xEF\xBB\xBF" + plain}) {
    FaceMeshModel model;
    ASSERT_EQ(model.importFbx(reinterpret_cast<const uint8_t*>(text.data()), int64_t(text.size()), "one"), 0);
    ASSERT_EQ(model.subMeshCount(), 1);
    EXPECT_EQ(model.subMesh(0)->name, "face");
    EXPECT_EQ(model.subMesh(0)->indices.size(), 6u) << "two triangles";
  }
}

TEST(FaceMeshImport, MalformedBuffersFailWithoutChangingOrCrashing) {
  FaceMeshModel model;
  const std::string text = face_mesh_kit::FaceFbxText();
  std::map<int, int> a;
  std::map<int, std::vector<int>> b;
  // A null buffer or a size below 1 is an argument error, -1, while bytes that cannot be read as a
  // face give -4. The size is signed, so a negative one can arrive and must not be taken for a
  // huge length.
  EXPECT_EQ(model.importFbx(nullptr, 10, "x"), -1);
  const uint8_t one = 0;
  EXPECT_EQ(model.importFbx(&one, 0, "x"), -1);
  EXPECT_EQ(model.importFbx(&one, -5, "x"), -1);
  // Plain text, a document cut in half, only its first 64 bytes, and bytes that are not text at
  // all.
  const std::vector<std::string> bad = {"not an fbx at all", text.substr(0, text.size() / 2),
                                        text.substr(0, 64), std::string(300, '\xff')};
  for (const std::string& bytes : bad) {
    // The importer's FBX reader leaks what it built when the document
    // breaks off mid-way (inside the library, after our importer is gone).
    [[maybe_unused]] LeakCheckOff off;
    const int r = model.loadFbx(reinterpret_cast<const uint8_t*>(bytes.data()),
                                int64_t(bytes.size()), "bad.fbx", "face", a, b);
    EXPECT_EQ(r, -4);
  }
  EXPECT_EQ(model.subMeshCount(), 0);
  EXPECT_EQ(model.faceSubMeshIndex(), -1);
  // A well-formed mesh of another format is not read either.
  const std::string obj = "o face\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
  // The text is a correct OBJ triangle, so the refusal comes from the format and not from damaged
  // data.
  EXPECT_EQ(model.importFbx(reinterpret_cast<const uint8_t*>(obj.data()), int64_t(obj.size()), "obj"), -4);
  EXPECT_EQ(model.subMeshCount(), 0);
}

// A mesh the importer cannot be made to write: face indices and bone vertex
// ids past the vertices, no normals, a blend shape without normals.
TEST(FaceMeshImport, HostileMeshDropsOutsideIndicesAndGetsZeroNormalColumns) {
  // The mesh owns what is hung on it and its destructor frees the arrays by the stored counts.
  // Everything is therefore allocated with new, and the counts must be right again by the end of
  // the test.
  auto mesh = std::make_unique<aiMesh>();
  mesh->mName = "face";
  mesh->mNumVertices = 4;
  mesh->mVertices = new aiVector3D[4]{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
  mesh->mNumFaces = 5;
  mesh->mFaces = new aiFace[5];
  // Only 0 to 3 are vertices. The second triangle names 9 and the fourth names 8, so both are
  // dropped whole, since leaving out one corner would shift all the triangles after it.
  const unsigned tri[4][3] = {{0, 1, 2}, {1, 3, 9}, {1, 3, 2}, {8, 0, 1}};
  for (int f = 0; f < 4; ++f) {
    mesh->mFaces[f].mNumIndices = 3;
    mesh->mFaces[f].mIndices = new unsigned[3]{tri[f][0], tri[f][1], tri[f][2]};
  }
  mesh->mFaces[4].mNumIndices = 4;
  // A face of four corners is skipped as well and not split into triangles, which leaves two
  // triangles out of five faces.
  mesh->mFaces[4].mIndices = new unsigned[4]{0, 1, 3, 2};
  // The second bone claims weights it does not carry.
  mesh->mNumBones = 2;
  mesh->mBones = new aiBone*[2];
  mesh->mBones[0] = new aiBone();
  mesh->mBones[0]->mNumWeights = 3;
  // Vertex 1 has weight 0.5, vertex 2 has 1.25, and vertex 77 does not exist.
  mesh->mBones[0]->mWeights = new aiVertexWeight[3]{{1, 0.5f}, {77, 1.0f}, {2, 1.25f}};
  mesh->mBones[1] = new aiBone();
  // The count says 3 while the weight array is still null, so the conversion has to look at the
  // pointer as well as at the count.
  mesh->mBones[1]->mNumWeights = 3;
  mesh->mNumAnimMeshes = 1;
  mesh->mAnimMeshes = new aiAnimMesh*[1];
  mesh->mAnimMeshes[0] = new aiAnimMesh();
  mesh->mAnimMeshes[0]->mName = "up";
  mesh->mAnimMeshes[0]->mNumVertices = 4;
  // Shapes hold whole positions, not differences: each is its base vertex plus (0, 1, 0). In
  // default axes, (x, z, -y), that difference becomes (0, 0, -1), which the checks on column 1
  // look for.
  mesh->mAnimMeshes[0]->mVertices = new aiVector3D[4]{{0, 1, 0}, {1, 1, 0}, {0, 2, 0}, {1, 2, 0}};

  FaceMeshModel model;
  // The conversion fills a slot that must already exist. The mesh is converted first because the
  // shapes are stored as differences from it.
  Access::subMeshes(model).resize(1);
  std::string log = dz_test::CapturedLog([&] {
    Access::convertMesh(model, 0, mesh.get());
    Access::convertBlendShapes(model, mesh.get(), 0);
  });
  const FaceSubMesh& sub = *model.subMesh(0);
  EXPECT_EQ(sub.indices, (std::vector<uint32_t>{0, 1, 2, 1, 3, 2})) << "the face naming 9 is gone";
  EXPECT_NE(log.find("face index exceeds limit: 9, face index: 1"), std::string::npos) << log;
  EXPECT_NE(log.find("face index exceeds limit: 8, face index: 3"), std::string::npos) << log;
  EXPECT_NE(log.find("current face vertex count not supported: 4, face index: 4"), std::string::npos) << log;
  // The lists are per vertex, not per bone, so there are four of them whatever the bones name.
  ASSERT_EQ(sub.boneIds.size(), 4u);
  EXPECT_EQ(sub.boneIds[1], std::vector<int>{0});
  // A weight is divided by the sum at its vertex: 0.5 / 0.5 and 1.25 / 1.25 both give 1, so sums
  // below and above 1 are each covered.
  EXPECT_EQ(sub.boneWeights[1], std::vector<float>{1.0f}) << "normalised to a sum of 1";
  EXPECT_EQ(sub.boneWeights[2], std::vector<float>{1.0f}) << "normalised from 1.25";
  EXPECT_NE(log.find("names vertex 77"), std::string::npos);
  EXPECT_TRUE(sub.normals.empty());
  // Two zeros for each of the four vertices, which keeps the texcoord list as long as the vertex
  // list requires.
  EXPECT_EQ(sub.texcoords, std::vector<float>(8, 0.0f)) << "no UV channel";
  ASSERT_EQ(sub.columnCount, 2);
  EXPECT_TRUE(sub.normalMatrix.isZero());
  // FBX +y becomes default -z.
  EXPECT_FLOAT_EQ(sub.positionMatrix(2, 1), -1.0f);
  EXPECT_FLOAT_EQ(sub.positionMatrix(1, 1), 0.0f);
  EXPECT_EQ(sub.faces.cols(), 2);

  // A shape of another vertex count leaves the sub-mesh without shapes.
  mesh->mAnimMeshes[0]->mNumVertices = 3;
  // The slot is replaced by a fresh sub-mesh, so the columns of the first conversion cannot be
  // mistaken for new ones. With 3 shape vertices against 4 in the mesh, not even the base column
  // is kept.
  log = dz_test::CapturedLog([&] {
    Access::subMeshes(model)[0] = FaceSubMesh();
    Access::convertMesh(model, 0, mesh.get());
    Access::convertBlendShapes(model, mesh.get(), 0);
  });
  // Put back to the true count because the conversion below needs the shape to match its mesh
  // again.
  mesh->mAnimMeshes[0]->mNumVertices = 4;
  EXPECT_NE(log.find("blendshape vertices count and base mesh vertice count mismatch."),
            std::string::npos);
  EXPECT_EQ(model.subMesh(0)->columnCount, 0);

  // With normals, on the shape too, and one bone: the normals are kept,
  // are the normal base column, and the shape's column is its difference.
  mesh->mNormals = new aiVector3D[4]{{0, 0, 1}, {0, 1, 0}, {1, 0, 0}, {0, 0, -1}};
  mesh->mAnimMeshes[0]->mNormals = new aiVector3D[4]{{0, 1, 1}, {2, 1, 0}, {1, 0, 3}, {4, 5, 6}};
  // Lowering the count hides the second bone from the conversion without freeing it.
  mesh->mNumBones = 1;
  Access::subMeshes(model)[0] = FaceSubMesh();
  Access::convertMesh(model, 0, mesh.get());
  Access::convertBlendShapes(model, mesh.get(), 0);
  // Back to two before the mesh is destroyed; the destructor goes by this count and would
  // otherwise leak the second bone.
  mesh->mNumBones = 2;
  const FaceSubMesh& lit = *model.subMesh(0);
  EXPECT_EQ(lit.boneIds.size(), 4u);
  const std::vector<float> normals = {0, 0, 1, 0, 1, 0, 1, 0, 0, 0, 0, -1};
  // Shape normal minus base normal: vertex 0 gives (0, 1, 1) - (0, 0, 1) = (0, 1, 0), and vertex 3
  // gives (4, 5, 6) - (0, 0, -1) = (4, 5, 7).
  const std::vector<float> shapeDelta = {0, 1, 0, 2, 0, 0, 0, 0, 3, 4, 5, 7};
  EXPECT_EQ(lit.normals, normals);
  ASSERT_EQ(lit.normalMatrix.rows(), 12);
  ASSERT_EQ(lit.normalMatrix.cols(), 2);
  for (int r = 0; r < 12; ++r) {
    EXPECT_EQ(lit.normalMatrix(r, 0), normals[size_t(r)]) << r;
    EXPECT_EQ(lit.normalMatrix(r, 1), shapeDelta[size_t(r)]) << r;
  }
}

// Default vertices paired with face vertices at the same point (the same
// axes), and detection points copied onto the paired face vertices.
TEST(FaceMeshPairs, PointsReachEveryFaceVertexAtTheirDefaultPoint) {
  FaceMeshModel model;
  Access::defaultVertices(model) = {0, 0, 0, 1, 2, 3, 5, 5, 5};
  FaceSubMesh face;
  // Face vertex 0 lies on default point 1. Vertices 1 and 2 both lie on default point 0, the
  // latter 5e-5 away and so within the tolerance, and vertex 3 matches nothing.
  face.positions = {1, 2, 3, 0, 0, 0, 0, 0, 5e-5f, 9, 9, 9};
  Access::subMeshes(model).push_back(face);
  std::vector<std::array<float, 3>> points = {{{10, 11, 12}}, {{20, 21, 22}}, {{30, 31, 32}}};
  EXPECT_EQ(model.updateFaceVertices(points), -4) << "no face sub-mesh yet";
  // Twelve floats would fit the four vertices, so the -4 comes from the face not being chosen yet.
  std::vector<float> fitted(12, 0.0f);
  EXPECT_EQ(model.updateFaceSubMesh(fitted, {}), -4);
  ASSERT_EQ(model.setFaceSubMeshIndex(0), 0);
  // Pairs are built against the face sub-mesh, so the index has to be set first. They come out
  // ordered by default vertex, then by face vertex.
  model.buildVertexPairs();
  EXPECT_EQ(model.vertexPairs(), (std::vector<std::pair<int, int>>{{0, 1}, {0, 2}, {1, 0}}));
  // Point 0 goes to face vertices 1 and 2, and point 1 to face vertex 0. Point 2 has no partner
  // and is not used, and face vertex 3 keeps its 9s.
  ASSERT_EQ(model.updateFaceVertices(points), 0);
  EXPECT_EQ(model.subMesh(0)->positions, (std::vector<float>{20, 21, 22, 10, 11, 12, 10, 11, 12, 9, 9, 9}));

  // Fewer points than the pairs name: the missing ones leave their vertex.
  Access::subMeshes(model)[0].positions = face.positions;
  // Now the pair of default vertex 1 and face vertex 0 names a point that is not there. It is
  // logged and skipped, the other two pairs are still written, and the call returns 0.
  points.resize(1);
  const std::string log = dz_test::CapturedLog([&] { EXPECT_EQ(model.updateFaceVertices(points), 0); });
  EXPECT_NE(log.find("point index error obj: 1, fbx 0"), std::string::npos) << log;
  EXPECT_EQ(model.subMesh(0)->positions, (std::vector<float>{1, 2, 3, 10, 11, 12, 10, 11, 12, 9, 9, 9}));
  model.clear();
  EXPECT_TRUE(model.vertexPairs().empty());
}

// A 3 x 3 grid of squares; its boundary walks the 12 outer vertices once,
// and the bottom middle run inside the box (|x| < 0.7, y < -0.7, |z| < 0.5)
// is left out.
TEST(FaceMeshBoundary, GridBoundaryIsOneChainWithoutTheBottomBox) {
  FaceMeshModel model;
  FaceSubMesh grid;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) grid.positions.insert(grid.positions.end(), {c - 1.5f, r - 1.5f, 0.0f});
  // Vertices 1 and 2 (bottom row, x = -0.5 and 0.5, y = -1.5) lie in the box.
  for (uint32_t r = 0; r < 3; ++r)
    for (uint32_t c = 0; c < 3; ++c) {
      // Each square is split along the diagonal from a to a + 5, the first one into 0, 1, 5 and 0,
      // 5, 4. Inner edges thus belong to two triangles and outer ones to a single triangle, which
      // is what makes them boundary.
      const uint32_t a = 4 * r + c;
      grid.indices.insert(grid.indices.end(), {a, a + 1, a + 5, a, a + 5, a + 4});
    }
  Access::subMeshes(model).push_back(grid);
  std::vector<int> out;
  EXPECT_EQ(model.getFaceBoundary(out), -4) << "no face sub-mesh yet";
  ASSERT_EQ(model.setFaceSubMeshIndex(0), 0);
  // Valid indices run from 0 to the count minus 1. A refused index leaves the earlier choice in
  // place, as the boundary call that follows still finds its face.
  EXPECT_EQ(model.setFaceSubMeshIndex(-1), -4);
  EXPECT_EQ(model.setFaceSubMeshIndex(1), -4);
  ASSERT_EQ(model.getFaceBoundary(out), 0);
  // Of the 16 vertices, 5, 6, 9 and 10 are inside the grid and 1 and 2 are cut by the box, which
  // leaves 10.
  ASSERT_EQ(out.size(), 10u);
  // A chain: each next vertex is a grid neighbour of the one before (the
  // box cut leaves one gap, between 0 and 3).
  const std::set<int> ring = {0, 3, 4, 7, 8, 11, 12, 13, 14, 15};
  EXPECT_EQ(std::set<int>(out.begin(), out.end()), ring);
  // The chain is walked as a ring, so the count does not depend on where it starts or which way it
  // turns. From 0 to 3 the grid distance is 3, and that is the one jump allowed.
  int jumps = 0;
  for (size_t k = 0; k < out.size(); ++k) {
    const int a = out[k], b = out[(k + 1) % out.size()];
    const int d = std::abs(a % 4 - b % 4) + std::abs(a / 4 - b / 4);
    if (d != 1) ++jumps;
  }
  EXPECT_EQ(jumps, 1);
}

TEST(FaceMeshList, NullRefusedCountBelowOneEmpties) {
  FaceMeshModel model;
  const int32_t list[6] = {0, 1, 2, 2, 1, 3};
  // The count is in triangles, so 2 stands for six indices. Null is refused even with a usable
  // count, whereas a count of 0 or less is a valid way to empty the list and returns 0.
  EXPECT_EQ(model.setFaceMeshList(nullptr, 2), -1);
  EXPECT_EQ(model.setFaceMeshList(list, 2), 0);
  EXPECT_EQ(model.faceTriangleList(), (std::vector<int>{0, 1, 2, 2, 1, 3}));
  EXPECT_EQ(model.setFaceMeshList(list, 0), 0);
  EXPECT_TRUE(model.faceTriangleList().empty());
  EXPECT_EQ(model.setFaceMeshList(list, -4), 0);
  EXPECT_TRUE(model.faceTriangleList().empty());
}

}  // namespace
}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
