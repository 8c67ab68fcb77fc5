// The ASCII FBX kit: every kind of document it writes reads back through the
// importer the engine uses with its names, positions, blend shapes and
// texture intact.
#include <gtest/gtest.h>

#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <set>
#include <string>

#include "ascii_fbx_kit.h"

namespace {

using dz_test::FbxDocument;
using dz_test::FbxMesh;
using Point = std::array<float, 3>;

// Positions rounded to 1e-4 as a set: the importer splits vertices per face
// corner, so only the set of places survives, not the order or count.
std::set<Point> RoundedSet(const aiVector3D* v, unsigned n) {
  std::set<Point> out;
  for (unsigned i = 0; i < n; ++i)
    out.insert({std::round(v[i].x * 1e4f) / 1e4f, std::round(v[i].y * 1e4f) / 1e4f,
                std::round(v[i].z * 1e4f) / 1e4f});
  return out;
}
std::set<Point> RoundedSet(const std::vector<float>& xyz) {
  std::vector<aiVector3D> v;
  for (size_t i = 0; i + 2 < xyz.size(); i += 3) v.emplace_back(xyz[i], xyz[i + 1], xyz[i + 2]);
  return RoundedSet(v.data(), static_cast<unsigned>(v.size()));
}

const aiNode* FindNode(const aiNode* node, const std::string& name) {
  if (!node) return nullptr;
  if (name == node->mName.C_Str()) return node;
  for (unsigned i = 0; i < node->mNumChildren; ++i)
    if (const aiNode* hit = FindNode(node->mChildren[i], name)) return hit;
  return nullptr;
}

// The mesh a node of `name` draws (its first).
const aiMesh* MeshOfNode(const aiScene* scene, const std::string& name) {
  const aiNode* node = FindNode(scene->mRootNode, name);
  if (!node || node->mNumMeshes == 0) return nullptr;
  return scene->mMeshes[node->mMeshes[0]];
}

// A tetrahedron-like mesh off the origin, with no normals given.
FbxMesh Wedge(const std::string& name) {
  FbxMesh m;
  m.name = name;
  m.positions = {1, 2, 3, 2, 2, 3, 1, 3, 3, 1, 2, 4};
  m.triangles = {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3};
  return m;
}

TEST(AsciiFbxKit, MeshesReimportWithNamesPositionsAndUvs) {
  FbxDocument doc;
  doc.meshes.push_back(dz_test::FbxSquare("front_square", 0.5f, 0.25f));
  doc.meshes.push_back(Wedge("wedge"));
  std::string error;
  const std::string text = dz_test::AsciiFbx(doc, &error);
  ASSERT_FALSE(text.empty()) << error;
  EXPECT_EQ(text.rfind("; FBX", 0), 0u) << "not the ASCII form";

  Assimp::Importer importer;
  const aiScene* scene = dz_test::ReimportFbx(importer, text, &error);
  ASSERT_NE(scene, nullptr) << error;
  EXPECT_EQ(scene->mRootNode->mNumChildren, 2u) << "one node per mesh under the root";
  for (const FbxMesh& want : doc.meshes) {
    SCOPED_TRACE(want.name);
    const aiMesh* mesh = MeshOfNode(scene, want.name);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->mNumFaces, want.triangles.size() / 3);
    EXPECT_EQ(mesh->mNumVertices, want.triangles.size()) << "one vertex per face corner";
    EXPECT_EQ(RoundedSet(mesh->mVertices, mesh->mNumVertices), RoundedSet(want.positions));
    ASSERT_TRUE(mesh->HasNormals());
    for (unsigned i = 0; i < mesh->mNumVertices; ++i) EXPECT_NEAR(mesh->mNormals[i].Length(), 1.0f, 1e-4f);
  }
  // The square's normals face +z and its uvs come back flipped in v.
  const aiMesh* square = MeshOfNode(scene, "front_square");
  ASSERT_TRUE(square->HasTextureCoords(0));
  for (unsigned i = 0; i < square->mNumVertices; ++i) {
    EXPECT_NEAR(square->mNormals[i].z, 1.0f, 1e-5f);
    const aiVector3D p = square->mVertices[i], uv = square->mTextureCoords[0][i];
    EXPECT_NEAR(uv.x, p.x + 0.5f, 1e-5f);
    EXPECT_NEAR(uv.y, 0.5f - p.y, 1e-5f);
  }
}

TEST(AsciiFbxKit, BlendShapesReimportPerMesh) {
  FbxDocument doc;
  FbxMesh face = dz_test::FbxSquare("face", 1.0f);
  // "smile" has no normals of its own: without the kit's filled-in normals the
  // importer would drop it.
  dz_test::FbxBlendShape smile{"smile", face.positions, {}};
  for (size_t i = 2; i < smile.positions.size(); i += 3) smile.positions[i] = 0.5f;  // pushed forward
  dz_test::FbxBlendShape wide{"wide", face.positions, face.normals};
  for (size_t i = 0; i < wide.positions.size(); i += 3) wide.positions[i] *= 2.0f;
  face.shapes = {smile, wide};
  doc.meshes.push_back(face);
  doc.meshes.push_back(Wedge("plain"));

  std::string error;
  const std::string text = dz_test::AsciiFbx(doc, &error);
  ASSERT_FALSE(text.empty()) << error;
  Assimp::Importer importer;
  const aiScene* scene = dz_test::ReimportFbx(importer, text, &error);
  ASSERT_NE(scene, nullptr) << error;

  const aiMesh* mesh = MeshOfNode(scene, "face");
  ASSERT_NE(mesh, nullptr);
  ASSERT_EQ(mesh->mNumAnimMeshes, 2u);
  EXPECT_EQ(MeshOfNode(scene, "plain")->mNumAnimMeshes, 0u);
  for (unsigned s = 0; s < 2; ++s) {
    const aiAnimMesh* anim = mesh->mAnimMeshes[s];
    const dz_test::FbxBlendShape& want = face.shapes[s];
    SCOPED_TRACE(want.name);
    EXPECT_EQ(std::string(anim->mName.C_Str()), want.name);
    ASSERT_EQ(anim->mNumVertices, mesh->mNumVertices);
    EXPECT_EQ(RoundedSet(anim->mVertices, anim->mNumVertices), RoundedSet(want.positions));
  }
}

TEST(AsciiFbxKit, MaterialKeepsItsTextureFile) {
  FbxDocument doc;
  dz_test::FbxMaterial skin;
  skin.name = "skin";
  skin.texture = "tex/skin.png";
  doc.materials.push_back(skin);
  doc.meshes.push_back(dz_test::FbxSquare("textured", 1.0f));
  doc.meshes.back().material = 0;
  doc.meshes.push_back(Wedge("untextured"));  // takes the kit's plain material

  std::string error;
  Assimp::Importer importer;
  const aiScene* scene = dz_test::ReimportFbx(importer, dz_test::AsciiFbx(doc, &error), &error);
  ASSERT_NE(scene, nullptr) << error;
  const aiMaterial* textured = scene->mMaterials[MeshOfNode(scene, "textured")->mMaterialIndex];
  aiString file;
  ASSERT_EQ(textured->GetTexture(aiTextureType_DIFFUSE, 0, &file), AI_SUCCESS);
  EXPECT_EQ(std::string(file.C_Str()), "tex/skin.png");
  const aiMaterial* plain = scene->mMaterials[MeshOfNode(scene, "untextured")->mMaterialIndex];
  EXPECT_EQ(plain->GetTextureCount(aiTextureType_DIFFUSE), 0u);
}

}  // namespace
