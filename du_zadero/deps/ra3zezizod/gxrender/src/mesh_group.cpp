// Mesh groups, sub-mesh mappings and the engine-wide root-translation switch.
#include "gxrender/mesh_group.h"

#include <assimp/scene.h>

#include <atomic>
#include <cctype>
#include <utility>

#include "gxrender/legacy_material.h"
#include "gxrender/mesh_buffer.h"

namespace gxrender {

namespace {
std::atomic<bool> g_root_position_only{false};
}  // namespace

// Lowercases byte by byte, so "Head_A" and "head_a" give the same key.
std::string SubmeshKey(const std::string& name) {
  std::string out = name;
  // tolower is undefined for negative values other than EOF, hence the unsigned char step.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

MeshGroup::~MeshGroup() {
  for (MeshBuffer* mesh : meshes) delete mesh;
  for (LegacyMaterial* material : materials) delete material;
}

// Returns false once a node lies deeper than kMaxNodeDepth, with the root counted as depth 1;
// entries added before that stay in the map. A null root succeeds and adds nothing.
bool BuildSubmeshMappings(const aiNode* node, SubmeshMap& map) {
  if (!node) return true;
  // Explicit stack: file depth must not become call depth.
  std::vector<std::pair<const aiNode*, int>> stack{{node, 1}};
  while (!stack.empty()) {
    const aiNode* at = stack.back().first;
    const int depth = stack.back().second;
    stack.pop_back();
    if (depth > kMaxNodeDepth) return false;
    if (at->mNumMeshes > 0 && at->mMeshes) {
      auto mapping = std::make_shared<SubmeshMapping>();
      mapping->nodeName = at->mName.C_Str();
      mapping->meshIndices.reserve(at->mNumMeshes);
      for (unsigned i = 0; i < at->mNumMeshes; ++i) mapping->meshIndices.push_back(static_cast<int>(at->mMeshes[i]));
      // Names equal apart from case share a slot, and the node visited last wins.
      map[SubmeshKey(mapping->nodeName)] = std::move(mapping);
    }
    if (!at->mChildren) continue;
    // Pushed in reverse so that child 0 is popped first, which keeps the visit in file order.
    for (unsigned i = at->mNumChildren; i-- > 0;) {
      if (at->mChildren[i]) stack.emplace_back(at->mChildren[i], depth + 1);
    }
  }
  return true;
}

void SetRootPositionOnly(bool on) { g_root_position_only.store(on); }
bool RootPositionOnly() { return g_root_position_only.load(); }

}  // namespace gxrender
