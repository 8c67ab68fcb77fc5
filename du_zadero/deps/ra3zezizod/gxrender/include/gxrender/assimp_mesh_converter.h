// Turns an imported Assimp scene into a CAssimpMesh's engine data: mesh
// buffers, legacy materials, the transform tree and avatar, sub-mesh
// mappings, clips and (for skinned models) the skeleton animator. Makes no GL
// object, so it may run on a loader thread. Input from files is not trusted:
// indices, bone vertex ids and weights are checked before use.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gxrender/assimp_mesh.h"

struct aiMesh;
struct aiMaterial;

namespace gxrender {

// "[x, y, z]" in the standard stream's default float format.
std::string FormatVec3(float x, float y, float z);
// Node first, then its children in order.
void CollectNodeTransforms(const GXMeshNode* node, std::map<std::string, Mat4>& map);
// False when the tree below `node` has more than `limit` levels.
bool NodeTreeWithinDepth(const aiNode* node, int limit);

using SideMaterialMap = std::map<std::string, LegacyMaterial*>;

class AssimpMeshConverter {
 public:
  explicit AssimpMeshConverter(CCacheResourceManager* manager);

  // False (reported) when the scene's node tree is deeper than kMaxNodeDepth;
  // nothing of the mesh is changed then.
  bool ConvertScene(CAssimpMesh* mesh);
  bool ExtractMeshGroup(CAssimpMesh* mesh, const aiMesh* imported);
  std::shared_ptr<GXAvatar> BuildAvatar(const aiScene* scene);
  std::shared_ptr<GXMeshNode> BuildMeshNode(const aiNode* node, GXMeshNode* parent);

  // First record of a name wins; later ones are destroyed. True when any.
  bool LoadSideMaterials(SideMaterialMap& out, const unsigned char* sideData, uint32_t sideSize,
                         const std::string& modelPath, bool fromMemory);
  static std::string SideMaterialPath(const std::string& path);
  // One record per imported material into `list` (resized to the count).
  // Side records are used by name; one taken twice is copied for the second
  // slot; those never taken are destroyed. `images` is read only when
  // textures come from memory; bare file names resolve beside the model.
  void ExtractMaterials(const aiScene* scene, const SideMaterialMap& side,
                        const std::map<std::string, PackImage>* images, bool fromMemory,
                        std::vector<LegacyMaterial*>& list, bool texturesFromImport,
                        const std::string& modelDirectory);
  void LoadMaterialTexture(const aiMaterial* material, int type, LegacyMaterial* record, bool fromMemory,
                           const std::map<std::string, PackImage>* images, const std::string& modelDirectory);
  static void ReadMaterialColors(const aiMaterial* material, LegacyMaterial* record);

 private:
  CCacheResourceManager* manager_;
};

}  // namespace gxrender
