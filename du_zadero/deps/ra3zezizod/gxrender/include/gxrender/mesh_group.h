// The converted geometry of a model (one mesh buffer and one legacy material
// record per imported mesh and material) and the per-node sub-mesh lists the
// mesh renderers look their meshes up in.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

struct aiNode;

namespace gxrender {

class MeshBuffer;
struct LegacyMaterial;

struct MeshGroup {
  MeshGroup() = default;
  MeshGroup(const MeshGroup&) = delete;
  MeshGroup& operator=(const MeshGroup&) = delete;
  // Deletes every mesh buffer and every material record.
  ~MeshGroup();

  std::vector<MeshBuffer*> meshes;
  std::vector<LegacyMaterial*> materials;
};

struct SubmeshMapping {
  std::string nodeName;
  std::vector<int> meshIndices;
};

using SubmeshMap = std::map<std::string, std::shared_ptr<SubmeshMapping>>;

// Deepest node tree the engine walks; deeper imports are refused.
constexpr int kMaxNodeDepth = 1000;

// The key a node's mapping is stored and looked up under: its name with
// ASCII letters lower-cased. Scene documents name sub-meshes as the model
// file spells its nodes ("Hat"); the key makes that name and any other
// casing of it find the node.
std::string SubmeshKey(const std::string& name);

// For the node and its descendants (node first, then children in order),
// every node with meshes gets a mapping under its SubmeshKey; a later node of
// the same key replaces an earlier one. False, with `map` holding
// what was reached, when the tree is deeper than kMaxNodeDepth.
bool BuildSubmeshMappings(const aiNode* node, SubmeshMap& map);

// Engine-wide: attached clips keep translation keys only on the root bone
// channel "Bip001". Off at start.
void SetRootPositionOnly(bool on);
bool RootPositionOnly();

}  // namespace gxrender
