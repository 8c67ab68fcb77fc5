/*
 * Loads model assets into shared CAssimpMesh objects, from a path or from a caller's in-memory
 * layout, and copies material definitions. A failed load returns null, and the clone functions
 * return heap objects that belong to the caller.
 */
#include "gxrender/mesh_creation.h"

#include "gxrender/assimp_mesh.h"
#include "gxrender/cache_resource_manager.h"
#include "gxrender/legacy_material.h"
#include "gxrender/material_defs.h"

namespace gxrender {

std::shared_ptr<CAssimpMesh> CreateAssimpMeshFromFile(CCacheResourceManager* cache, const std::string& path,
                                                      bool pre_transform, bool load_materials) {
  // Shared from the start: queued imports co-own the asset.
  auto mesh = std::make_shared<CAssimpMesh>(cache);
  if (!mesh->LoadMesh(path, ModelLayout(), pre_transform, load_materials, false)) return nullptr;
  return mesh;
}

std::shared_ptr<CAssimpMesh> CreateAssimpMeshFromMemory(CCacheResourceManager* cache, const std::string& name,
                                                        ModelLayout& layout, bool pre_transform,
                                                        bool load_materials) {
  // The cache is given the caller's layout for the length of LoadMesh and is set back to null on
  // success and failure alike, before this function returns.
  if (cache != nullptr) cache->set_memory_pack(&layout);
  auto mesh = std::make_shared<CAssimpMesh>(cache);
  const bool loaded = mesh->LoadMesh(name, layout, pre_transform, load_materials, true);
  if (cache != nullptr) cache->set_memory_pack(nullptr);
  if (!loaded) return nullptr;
  return mesh;
}

LegacyMaterial* CloneLegacyMaterial(const LegacyMaterial& source) {
  auto* copy = new LegacyMaterial(source);
  // Without a mask, BindFaceMesh switches usereflectMask off for the clone until one is assigned.
  copy->reflectionMaskTexture = nullptr;
  copy->extraName.clear();
  return copy;
}

StandardMaterialDef* CloneStandardMaterialDef(const StandardMaterialDef& source) {
  auto* copy = new StandardMaterialDef(source);
  copy->skinning.clear();
  // The clone starts at the default unit count, not the source's.
  copy->texture_unit_count = StandardMaterialDef().texture_unit_count;
  return copy;
}

ToonMaterialDef* CloneToonMaterialDef(const ToonMaterialDef& source) { return new ToonMaterialDef(source); }

}  // namespace gxrender
