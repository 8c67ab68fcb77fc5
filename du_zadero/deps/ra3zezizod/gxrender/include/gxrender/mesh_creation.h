// Making imported-mesh assets and per-sub-mesh copies of material records.
#pragma once

#include <memory>
#include <string>

#include "gxrender/model_layout.h"

namespace gxrender {

class CAssimpMesh;
class CCacheResourceManager;
struct LegacyMaterial;
struct StandardMaterialDef;
struct ToonMaterialDef;

// A new asset loading `path`; null when the load fails (the asset reports
// its own failures). With the cache's asynchronous switch on the asset may
// still be loading.
std::shared_ptr<CAssimpMesh> CreateAssimpMeshFromFile(CCacheResourceManager* cache, const std::string& path,
                                                      bool pre_transform, bool load_materials);
// The same from a model held in memory: `layout` is the cache's memory pack
// for the length of the call (textures and side files come from it), and
// afterwards the cache has no memory pack in use, whatever it had before.
std::shared_ptr<CAssimpMesh> CreateAssimpMeshFromMemory(CCacheResourceManager* cache, const std::string& name,
                                                        ModelLayout& layout, bool pre_transform,
                                                        bool load_materials);

// Copies owned by the caller. Textures and programs are shared, not
// duplicated. A legacy copy has no reflect mask; a standard copy starts with
// no skinning floats and the default texture-unit count.
LegacyMaterial* CloneLegacyMaterial(const LegacyMaterial& source);
StandardMaterialDef* CloneStandardMaterialDef(const StandardMaterialDef& source);
ToonMaterialDef* CloneToonMaterialDef(const ToonMaterialDef& source);

}  // namespace gxrender
