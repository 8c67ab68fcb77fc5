// Geometry, transform tree, clips and animator of an imported scene.
#include "gxrender/assimp_mesh_converter.h"

#include <assimp/scene.h>

#include <climits>
#include <cmath>
#include <sstream>
#include <utility>

#include "gxrender/cache_resource_manager.h"
#include "gxrender/gl_extension_manager.h"
#include "gxrender/mesh_buffer.h"
#include "gxrender/report.h"

namespace gxrender {

namespace {

bool Finite3(const aiVector3D& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// The four strongest influences of one vertex, in the order the bones list
// them (ties keep the earlier one).
struct Influences {
  struct Slot {
    uint32_t bone;
    float weight;
    // Arrival number of the influence, used to break ties between equal weights.
    uint32_t order;
  };
  Slot slots[4];
  uint32_t count = 0;
  uint32_t seen = 0;

  void Add(uint32_t bone, float weight) {
    // A weight that is NaN or infinite counts as 0, which keeps the comparisons below meaningful
    // and the later sum finite.
    const Slot slot{bone, std::isfinite(weight) ? weight : 0.0f, seen++};
    if (count < 4) {
      slots[count++] = slot;
      return;
    }
    // Finds the slot to give up: the lowest weight and, among equals, the one that arrived last.
    // With 0.4, 0.1, 0.3, 0.1 that is slot 3, not slot 1.
    int weakest = 0;
    for (int i = 1; i < 4; ++i) {
      if (slots[i].weight < slots[weakest].weight ||
          (slots[i].weight == slots[weakest].weight && slots[i].order > slots[weakest].order)) {
        weakest = i;
      }
    }
    // A newcomer must be strictly stronger, so a tie leaves the slots alone. Closing the gap keeps
    // them in arrival order: adding 0.2 to 0.4, 0.1, 0.3, 0.2 gives 0.4, 0.3, 0.2, 0.2.
    if (slot.weight > slots[weakest].weight) {
      for (int i = weakest; i < 3; ++i) slots[i] = slots[i + 1];
      slots[3] = slot;
    }
  }
};

}  // namespace

std::string FormatVec3(float x, float y, float z) {
  std::ostringstream out;
  out << "[" << x << ", " << y << ", " << z << "]";
  return out.str();
}

// The root counts as depth 1, so a limit of 3 accepts a chain of three nodes and refuses four; a
// null root passes. The explicit stack lets it measure trees too deep for the recursion in
// BuildMeshNode.
bool NodeTreeWithinDepth(const aiNode* node, int limit) {
  std::vector<std::pair<const aiNode*, int>> stack;
  if (node) stack.emplace_back(node, 1);
  while (!stack.empty()) {
    const aiNode* at = stack.back().first;
    const int depth = stack.back().second;
    stack.pop_back();
    if (depth > limit) return false;
    if (!at->mChildren) continue;
    for (unsigned i = 0; i < at->mNumChildren; ++i) {
      if (at->mChildren[i]) stack.emplace_back(at->mChildren[i], depth + 1);
    }
  }
  return true;
}

void CollectNodeTransforms(const GXMeshNode* node, std::map<std::string, Mat4>& map) {
  std::vector<const GXMeshNode*> stack;
  if (node) stack.push_back(node);
  while (!stack.empty()) {
    const GXMeshNode* at = stack.back();
    stack.pop_back();
    // When names repeat, the node visited last in depth-first order keeps the entry.
    map[at->name] = at->world;
    for (size_t i = at->children.size(); i-- > 0;) {
      if (at->children[i]) stack.push_back(at->children[i].get());
    }
  }
}

AssimpMeshConverter::AssimpMeshConverter(CCacheResourceManager* manager) : manager_(manager) {
  if (!manager) GX3D_REPORT("==== de3rido error ==== FATAL, ResourceManager passed to AssimpMeshConverter is null!");
}

// The animator is made last because its factory receives the mesh, which by then has its avatar,
// geometry and clips. A mesh that cannot be extracted ends the geometry loop only; clips and
// animator still follow and the result is true.
bool AssimpMeshConverter::ConvertScene(CAssimpMesh* mesh) {
  if (!mesh || !mesh->scene) return false;
  aiScene* scene = mesh->scene;
  // Has to come before the tree is built, since BuildMeshNode recurses once per level.
  if (!NodeTreeWithinDepth(scene->mRootNode, kMaxNodeDepth)) {
    GX3D_REPORT("==== de3rido error ==== node tree deeper than %d levels, model not converted", kMaxNodeDepth);
    return false;
  }
  mesh->avatar = BuildAvatar(scene);
  BuildSubmeshMappings(scene->mRootNode, mesh->submeshMappings);

  uint64_t bone_total = 0;
  for (unsigned i = 0; scene->mMeshes && i < scene->mNumMeshes; ++i) {
    const aiMesh* imported = scene->mMeshes[i];
    if (imported) bone_total += imported->mNumBones;
    if (!ExtractMeshGroup(mesh, imported)) {
      GX3D_REPORT("==== de3rido error ==== extract mesh group failed: %s", imported ? imported->mName.C_Str() : "");
      // Stopping here rather than skipping keeps the group's meshes in step with the scene's:
      // entry i of one still belongs to entry i of the other.
      break;
    }
  }

  for (unsigned i = 0; scene->mAnimations && i < scene->mNumAnimations; ++i) {
    auto clip = std::make_shared<AnimationData>();
    clip->clipId = static_cast<int32_t>(++mesh->lastClipId);
    clip->animation = scene->mAnimations[i];
    // Ownership moves to the clip. The nulled slot, and the array and count cleared below, keep
    // the scene from deleting the animation again.
    scene->mAnimations[i] = nullptr;
    mesh->clips.push_back(std::move(clip));
  }
  delete[] scene->mAnimations;
  scene->mAnimations = nullptr;
  scene->mNumAnimations = 0;

  // A model without bones gets no animator, even if it has clips.
  if (bone_total >= 1) {
    if (SkeletonAnimatorFactory factory = GetSkeletonAnimatorFactory()) mesh->animator = factory(scene, mesh, -1);
  }
  return true;
}

bool AssimpMeshConverter::ExtractMeshGroup(CAssimpMesh* mesh, const aiMesh* imported) {
  const unsigned vertex_count = imported && imported->mVertices ? imported->mNumVertices : 0;
  const unsigned face_count = imported && imported->mFaces ? imported->mNumFaces : 0;
  if (vertex_count == 0 || face_count == 0) {
    GX3D_REPORT("==== de3rido error ==== mesh vertex/face number invalid, vertex num: %u, face num: %u", vertex_count,
                face_count);
    return false;
  }
  CGLExtensionManager* extensions = manager_ ? manager_->GetExtensionManager() : nullptr;
  // Without an extension manager to ask, 32-bit indices are assumed to be available.
  auto buffer = std::make_unique<MeshBuffer>(extensions ? extensions->SupportsUIntIndices() : true);
  // The index comes from the file: one past the scene's materials means no
  // material rather than a slot that does not exist.
  const unsigned materials = mesh && mesh->scene ? mesh->scene->mNumMaterials : 0;
  // The second test keeps the cast in range. If either fails, material_index keeps the value
  // MeshBuffer gave it.
  if (imported->mMaterialIndex < materials && imported->mMaterialIndex <= INT32_MAX) {
    buffer->material_index = static_cast<int32_t>(imported->mMaterialIndex);
  } else {
    GX3D_REPORT("==== de3rido error ==== material index invalid: %u, materials: %u", imported->mMaterialIndex,
                materials);
  }

  const bool skinned = imported->mNumBones > 0 && imported->mBones;
  // One entry per vertex, filled bone by bone, because the import lists weights under bones while
  // the vertex needs its bones. Unskinned meshes leave it empty.
  std::vector<Influences> influences(skinned ? vertex_count : 0);
  for (unsigned b = 0; skinned && b < imported->mNumBones; ++b) {
    const aiBone* bone = imported->mBones[b];
    if (!bone || !bone->mWeights) continue;
    for (unsigned w = 0; w < bone->mNumWeights; ++w) {
      const aiVertexWeight& weight = bone->mWeights[w];
      // The vertex id comes from the import, so one outside this mesh is skipped instead of
      // writing past the table. The bone is stored as its position in this mesh's bone list.
      if (weight.mVertexId < vertex_count) influences[weight.mVertexId].Add(b, weight.mWeight);
    }
  }

  const aiVector3D* uvs = imported->mTextureCoords[0];
  const bool tangents = imported->mTangents && imported->mBitangents;
  buffer->vertices.reserve(vertex_count);
  for (unsigned i = 0; i < vertex_count; ++i) {
    // Zeroed first, so texture coordinates, normals, tangents or influences that the mesh lacks
    // read as 0.
    Vertex v{};
    aiVector3D p = imported->mVertices[i];
    if (!Finite3(p)) {
      GX3D_REPORT("==== de3rido error ==== vertex coord invalid: %s, reset to 0.", FormatVec3(p.x, p.y, p.z).c_str());
      // Only this vertex is moved to the origin; the faces that use it stay.
      p = aiVector3D(0, 0, 0);
    }
    v.position[0] = p.x, v.position[1] = p.y, v.position[2] = p.z;
    if (uvs) v.uv[0] = uvs[i].x, v.uv[1] = uvs[i].y;
    if (imported->mNormals) {
      aiVector3D n = imported->mNormals[i];
      if (!Finite3(n)) {
        GX3D_REPORT("==== de3rido error ==== vertex normal invalid: %s, reset to UnitZ.",
                    FormatVec3(n.x, n.y, n.z).c_str());
        n = aiVector3D(0, 0, 1);
      }
      v.normal[0] = n.x, v.normal[1] = n.y, v.normal[2] = n.z;
    }
    if (tangents) {
      const aiVector3D& t = imported->mTangents[i];
      const aiVector3D& bt = imported->mBitangents[i];
      v.tangent[0] = t.x, v.tangent[1] = t.y, v.tangent[2] = t.z;
      v.bitangent[0] = bt.x, v.bitangent[1] = bt.y, v.bitangent[2] = bt.z;
    }
    if (skinned) {
      const Influences& in = influences[i];
      float sum = 0.0f;
      for (uint32_t s = 0; s < in.count; ++s) {
        // Slots beyond in.count keep bone 0 with weight 0 and so add nothing to a weighted sum.
        v.bone_indices[s] = static_cast<float>(in.slots[s].bone);
        v.bone_weights[s] = in.slots[s].weight;
        sum += in.slots[s].weight;
      }
      const double total = sum;
      // Weights are rescaled when their sum is off by more than 0.01, which also makes up for
      // influences beyond the fourth. Five bones of 0.2 leave four with a sum of 0.8; the scale of
      // 1.25 brings each to 0.25. A sum of 0.995 is left alone.
      if (std::fabs(total - 1.0) > 0.01) {
        // A sum this close to zero is only reported, since dividing by it would give huge or
        // infinite weights.
        if (std::fabs(total) < 0.01) {
          GX3D_REPORT("==== de3rido error ==== invalid vertex weight: %f", total);
        } else {
          const float scale = 1.0f / sum;
          for (uint32_t s = 0; s < in.count; ++s) v.bone_weights[s] *= scale;
        }
      }
    }
    buffer->vertices.push_back(v);
  }

  buffer->indices.reserve(static_cast<size_t>(face_count) * 3);
  for (unsigned f = 0; f < face_count; ++f) {
    const aiFace& face = imported->mFaces[f];
    // Points, lines and larger polygons are dropped; the index list holds triangles only.
    if (face.mNumIndices != 3 || !face.mIndices) continue;
    // Remembers where the triangle begins, so that a bad index removes all of it. With 4 vertices,
    // face 0, 1, 9 has already pushed 0 and 1 when 9 is refused; cutting back to start keeps the
    // list in threes.
    const size_t start = buffer->indices.size();
    for (int k = 0; k < 3; ++k) {
      const uint32_t index = face.mIndices[k];
      if (index >= vertex_count) {
        GX3D_REPORT("==== de3rido error ==== face index excceeds limit: %u, face index: %u", index, f);
        buffer->indices.resize(start);
        break;
      }
      buffer->indices.push_back(index);
    }
  }
  buffer->indices.shrink_to_fit();

  // A second copy of the vertices as imported, taken after the repairs above, so both lists start
  // out equal.
  buffer->rest_vertices = buffer->vertices;
  buffer->bounds.Reset();
  // Runs over all vertices, so those that no face uses widen the box as well.
  for (const Vertex& v : buffer->vertices) {
    BoundingBox::Extend(buffer->bounds, Vec3{v.position[0], v.position[1], v.position[2]});
  }
  // Ownership passes to the mesh group; until this point an early exit would have freed the
  // buffer.
  mesh->meshGroup->meshes.push_back(buffer.release());
  return true;
}

std::shared_ptr<GXAvatar> AssimpMeshConverter::BuildAvatar(const aiScene* scene) {
  if (!scene || !scene->mRootNode) return nullptr;
  // Checked here as well as in ConvertScene, because this method can be called with a scene that
  // has not been through that test.
  if (!NodeTreeWithinDepth(scene->mRootNode, kMaxNodeDepth)) {
    GX3D_REPORT("==== de3rido error ==== node tree deeper than %d levels, model not converted", kMaxNodeDepth);
    return nullptr;
  }
  auto avatar = std::make_shared<GXAvatar>();
  avatar->root = BuildMeshNode(scene->mRootNode, nullptr);
  CollectNodeTransforms(avatar->root.get(), avatar->worldByName);
  return avatar;
}

// Recursive, so callers must have limited the tree's depth. Each parent owns its children through
// shared_ptr while the child keeps a plain pointer back, which avoids an ownership cycle.
std::shared_ptr<GXMeshNode> AssimpMeshConverter::BuildMeshNode(const aiNode* node, GXMeshNode* parent) {
  if (!node) return nullptr;
  Mat4 local;
  for (int r = 0; r < 4; ++r) {
    // Copied element by element by row and column, so the two matrix types need not share a memory
    // layout.
    for (int c = 0; c < 4; ++c) local(r, c) = node->mTransformation[r][c];
  }
  auto self = std::make_shared<GXMeshNode>(node->mName.C_Str(), local, parent);
  if (parent) parent->children.push_back(self);
  for (unsigned i = 0; node->mChildren && i < node->mNumChildren; ++i) BuildMeshNode(node->mChildren[i], self.get());
  return self;
}

}  // namespace gxrender
