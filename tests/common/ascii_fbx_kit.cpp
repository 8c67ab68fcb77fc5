/*
 * Turns plain position, triangle and shape arrays into an Assimp scene, exports that scene as
 * ASCII FBX text and reads such text back. AsciiFbx gets its scene from BuildFbxScene, which runs
 * the material and mesh helpers over the document's entries. The helpers allocate with plain new
 * because the aiScene destructor frees what hangs from it, so deleting the scene releases the
 * whole tree. No state is kept between calls.
 */
#include "ascii_fbx_kit.h"

#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace dz_test {
namespace {

// `xyz` must hold at least 3 * count floats. The array comes from new[] because the mesh that
// takes it frees it with delete[].
aiVector3D* FbxKitVectors(const std::vector<float>& xyz, size_t count) {
  aiVector3D* out = new aiVector3D[count];
  for (size_t i = 0; i < count; ++i) out[i] = aiVector3D(xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]);
  return out;
}

// Per-vertex averages of the (area-weighted) face normals; +z for a vertex no
// face uses, so every vertex has a unit normal.
std::vector<float> FbxKitSmoothNormals(const FbxMesh& mesh) {
  const size_t n = mesh.positions.size() / 3;
  std::vector<float> sum(3 * n, 0.0f);
  // Writing the test as t + 2 < size skips an incomplete last triangle and also copes with an
  // empty list, where size - 2 would wrap around.
  for (size_t t = 0; t + 2 < mesh.triangles.size(); t += 3) {
    const float* a = &mesh.positions[3 * mesh.triangles[t]];
    const float* b = &mesh.positions[3 * mesh.triangles[t + 1]];
    const float* c = &mesh.positions[3 * mesh.triangles[t + 2]];
    const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    // The cross product stays unnormalised: its length is twice the triangle's area, which is what
    // weights the sum. Corners (0,0,0), (1,0,0), (0,1,0) give (0,0,1), so a counter-clockwise
    // triangle faces the viewer.
    const float f[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    for (int k = 0; k < 3; ++k)
      for (int j = 0; j < 3; ++j) sum[3 * mesh.triangles[t + k] + j] += f[j];
  }
  for (size_t i = 0; i < n; ++i) {
    float* s = &sum[3 * i];
    const float len = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
    // The sum is also zero when a vertex has only degenerate faces or its faces cancel out;
    // dividing by it would give NaN.
    if (len > 0.0f) {
      for (int j = 0; j < 3; ++j) s[j] /= len;
    } else {
      s[0] = 0.0f, s[1] = 0.0f, s[2] = 1.0f;
    }
  }
  return sum;
}

aiMaterial* FbxKitMaterial(const FbxMaterial& m) {
  aiMaterial* out = new aiMaterial();
  aiString name(m.name);
  out->AddProperty(&name, AI_MATKEY_NAME);
  aiColor3D diffuse(m.diffuse[0], m.diffuse[1], m.diffuse[2]);
  out->AddProperty(&diffuse, 1, AI_MATKEY_COLOR_DIFFUSE);
  // Without a file name no texture property is written, so the material counts no diffuse
  // textures.
  if (!m.texture.empty()) {
    aiString file(m.texture);
    out->AddProperty(&file, AI_MATKEY_TEXTURE_DIFFUSE(0));
  }
  return out;
}

aiMesh* FbxKitMesh(const FbxMesh& in, unsigned material) {
  const size_t n = in.positions.size() / 3;
  aiMesh* mesh = new aiMesh();
  mesh->mName = aiString(in.name);
  mesh->mMaterialIndex = material;
  mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
  mesh->mNumVertices = static_cast<unsigned>(n);
  mesh->mVertices = FbxKitVectors(in.positions, n);
  // Given normals count only at exactly three floats per vertex; with another length they are
  // computed.
  const std::vector<float> normals = in.normals.size() == 3 * n ? in.normals : FbxKitSmoothNormals(in);
  mesh->mNormals = FbxKitVectors(normals, n);
  if (in.uvs.size() == 2 * n) {
    mesh->mTextureCoords[0] = new aiVector3D[n];
    mesh->mNumUVComponents[0] = 2;
    for (size_t i = 0; i < n; ++i) mesh->mTextureCoords[0][i] = aiVector3D(in.uvs[2 * i], in.uvs[2 * i + 1], 0);
  }
  mesh->mNumFaces = static_cast<unsigned>(in.triangles.size() / 3);
  mesh->mFaces = new aiFace[mesh->mNumFaces];
  for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
    mesh->mFaces[f].mNumIndices = 3;
    mesh->mFaces[f].mIndices = new unsigned[3];
    for (int k = 0; k < 3; ++k) mesh->mFaces[f].mIndices[k] = in.triangles[3 * f + k];
  }
  if (!in.shapes.empty()) {
    mesh->mNumAnimMeshes = static_cast<unsigned>(in.shapes.size());
    mesh->mAnimMeshes = new aiAnimMesh*[in.shapes.size()];
    for (size_t s = 0; s < in.shapes.size(); ++s) {
      const FbxBlendShape& shape = in.shapes[s];
      aiAnimMesh* anim = new aiAnimMesh();
      anim->mName = aiString(shape.name);
      anim->mNumVertices = static_cast<unsigned>(n);
      // A shape must list all n vertices of its mesh, including those it does not move.
      anim->mVertices = FbxKitVectors(shape.positions, n);
      // The fallback is the set chosen for the base mesh, given or computed; it is not worked out
      // again from the shape's moved positions.
      anim->mNormals = FbxKitVectors(shape.normals.size() == 3 * n ? shape.normals : normals, n);
      anim->mWeight = 0.0f;
      mesh->mAnimMeshes[s] = anim;
    }
  }
  return mesh;
}

}  // namespace

// Corners run counter-clockwise from the lower left as seen from +z, so the winding agrees with
// the normals. With half = 0.5, corner 0 is (-0.5, -0.5) with uv (0, 0) and corner 2 is (0.5, 0.5)
// with uv (1, 1).
FbxMesh FbxSquare(const std::string& name, float half, float z) {
  FbxMesh m;
  m.name = name;
  m.positions = {-half, -half, z, half, -half, z, half, half, z, -half, half, z};
  m.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
  m.uvs = {0, 0, 1, 0, 1, 1, 0, 1};
  m.triangles = {0, 1, 2, 0, 2, 3};
  return m;
}

aiScene* BuildFbxScene(const FbxDocument& document) {
  aiScene* scene = new aiScene();
  std::vector<FbxMaterial> materials = document.materials;
  bool needsDefault = materials.empty();
  for (const FbxMesh& m : document.meshes)
    needsDefault = needsDefault || m.material < 0 || m.material >= static_cast<int>(document.materials.size());
  // The grey material goes after the caller's, so their indices stay valid. With two materials, a
  // mesh asking for -1 or 5 gets index 2.
  const unsigned fallback = static_cast<unsigned>(materials.size());
  if (needsDefault) materials.push_back(FbxMaterial{"grey", "", {0.8f, 0.8f, 0.8f}});
  scene->mNumMaterials = static_cast<unsigned>(materials.size());
  scene->mMaterials = new aiMaterial*[materials.size()];
  for (size_t i = 0; i < materials.size(); ++i) scene->mMaterials[i] = FbxKitMaterial(materials[i]);

  const size_t count = document.meshes.size();
  scene->mRootNode = new aiNode("RootNode");
  scene->mNumMeshes = static_cast<unsigned>(count);
  scene->mMeshes = count ? new aiMesh*[count] : nullptr;
  scene->mRootNode->mNumChildren = static_cast<unsigned>(count);
  scene->mRootNode->mChildren = count ? new aiNode*[count] : nullptr;
  for (size_t i = 0; i < count; ++i) {
    const FbxMesh& m = document.meshes[i];
    const bool own = m.material >= 0 && m.material < static_cast<int>(document.materials.size());
    scene->mMeshes[i] = FbxKitMesh(m, own ? static_cast<unsigned>(m.material) : fallback);
    aiNode* node = new aiNode(m.name);
    // Node i draws mesh i, and the parent link has to be set by hand because the child array is
    // filled directly.
    node->mParent = scene->mRootNode;
    node->mNumMeshes = 1;
    node->mMeshes = new unsigned[1]{static_cast<unsigned>(i)};
    scene->mRootNode->mChildren[i] = node;
  }
  return scene;
}

std::string AsciiFbx(const FbxDocument& document, std::string* error) {
  std::unique_ptr<aiScene> scene(BuildFbxScene(document));
  Assimp::Exporter exporter;
  // The blob belongs to the exporter, so the text is copied out before the exporter goes out of
  // scope.
  const aiExportDataBlob* blob = exporter.ExportToBlob(scene.get(), "fbxa");
  if (!blob) {
    if (error) *error = exporter.GetErrorString();
    return std::string();
  }
  return std::string(static_cast<const char*>(blob->data), blob->size);
}

const aiScene* ReimportFbx(Assimp::Importer& importer, const std::string& text, std::string* error) {
  // The engine hands its importer a NUL-terminated copy; do the same.
  std::vector<char> bytes(text.begin(), text.end());
  bytes.push_back('\0');
  // The size passed includes the NUL. The buffer is needed only during the read; the scene lives
  // until the importer reads again or is destroyed.
  const aiScene* scene = importer.ReadFileFromMemory(bytes.data(), bytes.size(),
                                                     aiProcess_Triangulate | aiProcess_FlipUVs, "fbx");
  if (!scene && error) *error = importer.GetErrorString();
  return scene;
}

}  // namespace dz_test
