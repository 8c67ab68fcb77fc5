// Bytes become an imported scene that breaks every rule it can (indices past
// the vertices, bones naming missing vertices, any float bits as weights,
// deep or wide node trees, missing arrays), then the conversion, the
// material extraction and the clip check run over it.
#include <assimp/scene.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "gxrender/assimp_mesh.h"
#include "gxrender/assimp_mesh_converter.h"
#include "gxrender/legacy_material.h"
#include "gxrender/report.h"

namespace {

// Turns fuzz input into two Assimp scenes and runs material extraction, mesh conversion and the
// animation clip check over them. All builders draw from one shared cursor, so the order of reads
// decides what each input byte means, and the clip scene gets whatever the model scene left. Reads
// past the end give zero, which makes the remaining counts zero and lets building finish on any
// input. Arrays are allocated with new[] and nodes, meshes and bones with new, because the scene's
// destructor frees the whole structure.
class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t U8() { return at_ < size_ ? data_[at_++] : 0; }
  uint32_t U32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(U8()) << (8 * i);
    return v;
  }
  float F32() {
    const uint32_t bits = U32();
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }
  const char* Name() {
    static const char* const kNames[] = {"Root", "Bip001", "Spine", "Hip", "a$AssimpFbx$b", "", "Body", "x"};
    return kNames[U8() & 7];
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

aiNode* MakeTree(Bytes& in, aiNode* parent, int depth) {
  auto* node = new aiNode(in.Name());
  node->mParent = parent;
  // Raw float bits go straight into the matrix, so NaN, infinity and singular transforms all
  // occur.
  for (int k = 0; k < 16; ++k) node->mTransformation[k / 4][k % 4] = in.F32();
  const unsigned meshes = in.U8() & 3;
  if (meshes) {
    node->mNumMeshes = meshes;
    node->mMeshes = new unsigned[meshes];
    // Indices run up to 255 while a scene has at most three meshes, so many point past the mesh
    // array.
    for (unsigned i = 0; i < meshes; ++i) node->mMeshes[i] = in.U8();
  }
  const uint8_t shape = in.U8();
  if (shape & 0x80) {
    // A chain of bare nodes up to 4,080 deep costs one byte, so the depth
    // limits are reached within short inputs.
    aiNode* at = node;
    // Counting down makes i == 1 the last node, so the chain ends in a "Hip" under a run of
    // "Spine" nodes.
    for (unsigned i = in.U8() * 16u; i > 0; --i) {
      auto* child = new aiNode(i == 1 ? "Hip" : "Spine");
      child->mParent = at;
      at->mNumChildren = 1;
      at->mChildren = new aiNode*[1]{child};
      at = child;
    }
    return node;
  }
  // Branching stops once depth passes 64, which bounds the recursion; the chain above is built in
  // a loop and adds no stack depth.
  const unsigned children = depth > 64 ? 0 : (shape & 3);
  if (children) {
    node->mNumChildren = children;
    node->mChildren = new aiNode*[children];
    for (unsigned i = 0; i < children; ++i) node->mChildren[i] = MakeTree(in, node, depth + 1);
  }
  return node;
}

aiMesh* MakeMesh(Bytes& in) {
  auto* mesh = new aiMesh;
  mesh->mName = in.Name();
  mesh->mNumVertices = in.U8() & 63;
  mesh->mVertices = mesh->mNumVertices ? new aiVector3D[mesh->mNumVertices] : nullptr;
  const uint8_t parts = in.U8();
  // Bits of this byte decide which optional arrays exist, so the conversion meets meshes with
  // normals, texture coordinates or tangents missing in any combination.
  if (parts & 1) mesh->mNormals = mesh->mNumVertices ? new aiVector3D[mesh->mNumVertices] : nullptr;
  if (parts & 2) mesh->mTextureCoords[0] = mesh->mNumVertices ? new aiVector3D[mesh->mNumVertices] : nullptr;
  if (parts & 4) {
    mesh->mTangents = mesh->mNumVertices ? new aiVector3D[mesh->mNumVertices] : nullptr;
    mesh->mBitangents = mesh->mNumVertices ? new aiVector3D[mesh->mNumVertices] : nullptr;
  }
  for (unsigned v = 0; v < mesh->mNumVertices; ++v) {
    mesh->mVertices[v] = aiVector3D(in.F32(), in.F32(), in.F32());
    if (mesh->mNormals) mesh->mNormals[v] = aiVector3D(in.F32(), in.F32(), in.F32());
  }
  mesh->mNumFaces = in.U8() & 31;
  mesh->mFaces = mesh->mNumFaces ? new aiFace[mesh->mNumFaces] : nullptr;
  for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
    // Zero to four indices, so empty faces, points and lines appear beside triangles and quads.
    const unsigned count = in.U8() % 5;
    mesh->mFaces[f].mNumIndices = count;
    mesh->mFaces[f].mIndices = count ? new unsigned[count] : nullptr;
    // A first byte with its top bit set selects a full 32-bit index; otherwise the next byte gives
    // 0 to 63. Even the small form can miss: a mesh with 10 vertices may get index 40.
    for (unsigned k = 0; k < count; ++k) mesh->mFaces[f].mIndices[k] = (in.U8() & 0x80) ? in.U32() : in.U8() & 63;
  }
  // May exceed the material count, which is at most three.
  mesh->mMaterialIndex = in.U8();
  mesh->mNumBones = in.U8() & 7;
  mesh->mBones = mesh->mNumBones ? new aiBone*[mesh->mNumBones] : nullptr;
  for (unsigned b = 0; b < mesh->mNumBones; ++b) {
    auto* bone = new aiBone;
    bone->mName = in.Name();
    bone->mNumWeights = in.U8() & 15;
    bone->mWeights = bone->mNumWeights ? new aiVertexWeight[bone->mNumWeights] : nullptr;
    for (unsigned w = 0; w < bone->mNumWeights; ++w) {
      // Same choice as for face indices, so a weight can name a vertex the mesh lacks.
      bone->mWeights[w].mVertexId = (in.U8() & 0x80) ? in.U32() : in.U8() & 63;
      bone->mWeights[w].mWeight = in.F32();
    }
    mesh->mBones[b] = bone;
  }
  return mesh;
}

aiScene* MakeScene(Bytes& in) {
  auto* scene = new aiScene;
  // An even first byte leaves the scene without a root node.
  scene->mRootNode = (in.U8() & 1) ? MakeTree(in, nullptr, 1) : nullptr;
  scene->mNumMeshes = in.U8() & 3;
  scene->mMeshes = scene->mNumMeshes ? new aiMesh*[scene->mNumMeshes] : nullptr;
  for (unsigned i = 0; i < scene->mNumMeshes; ++i) scene->mMeshes[i] = MakeMesh(in);
  scene->mNumMaterials = in.U8() & 3;
  scene->mMaterials = scene->mNumMaterials ? new aiMaterial*[scene->mNumMaterials] : nullptr;
  for (unsigned i = 0; i < scene->mNumMaterials; ++i) {
    auto* material = new aiMaterial;
    aiString name(in.Name());
    material->AddProperty(&name, AI_MATKEY_NAME);
    const float shininess = in.F32();
    // AddProperty copies the value, so the local may go out of scope.
    material->AddProperty(&shininess, 1, "$mat.shininess", 0, 0);
    scene->mMaterials[i] = material;
  }
  scene->mNumAnimations = in.U8() & 3;
  scene->mAnimations = scene->mNumAnimations ? new aiAnimation*[scene->mNumAnimations] : nullptr;
  for (unsigned a = 0; a < scene->mNumAnimations; ++a) {
    auto* animation = new aiAnimation;
    animation->mNumChannels = in.U8() & 3;
    animation->mChannels = animation->mNumChannels ? new aiNodeAnim*[animation->mNumChannels] : nullptr;
    for (unsigned c = 0; c < animation->mNumChannels; ++c) {
      animation->mChannels[c] = new aiNodeAnim;
      // Channels carry a name but no keys. Names come from the same eight strings as the nodes and
      // bones, so matches are frequent.
      animation->mChannels[c]->mNodeName = in.Name();
    }
    scene->mAnimations[a] = animation;
  }
  return scene;
}

void Quiet(const char*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gxrender::gx3d_set_log_callback(&Quiet);
  Bytes in(data, size);
  std::unique_ptr<aiScene> model(MakeScene(in));
  // Once the input is used up this is an empty scene: no root, meshes, materials or animations.
  std::unique_ptr<aiScene> clip(MakeScene(in));
  auto mesh = std::make_shared<gxrender::CAssimpMesh>(nullptr);
  // The mesh only borrows the scene; model remains its owner.
  mesh->scene = model.get();
  gxrender::AssimpMeshConverter converter(nullptr);
  auto* side = new gxrender::LegacyMaterial;
  // "Bip001" is also one of the generated names, so a scene material can match this entry.
  side->name = "Bip001";
  converter.ExtractMaterials(model.get(), {{"Bip001", side}}, nullptr, false, mesh->meshGroup->materials, false, "");
  converter.ConvertScene(mesh.get());
  // The remainder keeps the policy value between 0 and 5.
  mesh->CheckAnimationClip(clip.get(), static_cast<gxrender::gx3d_animation_check_policy_t>(in.U8() % 6));
  // Takes the borrowed pointer back before mesh is destroyed, leaving model to free the scene.
  mesh->scene = nullptr;
  return 0;
}
