// Loading an imported mesh: the material side file, the import through the
// resource cache (now or on the loader threads) and the completion step that
// extracts materials and converts the scene.
#include <assimp/material.h>
#include <assimp/scene.h>

#include <climits>
#include <set>

#include "gxrender/assimp_mesh_converter.h"
#include "gxrender/cache_resource_manager.h"
#include "gxrender/file_path.h"
#include "gxrender/legacy_material.h"
#include "gxrender/report.h"

namespace gxrender {

// True means "queued" for an asynchronous load and "scene present" for a synchronous one. In the
// first case the caller still has to wait for the mesh to become ready.
bool CAssimpMesh::LoadMesh(const std::string& path, const _model_layout& layout, bool preTransform,
                           bool loadMaterials, bool fromMemory) {
  modelPath = path;
  SideMaterialMap side;
  bool texturesFromImport = false;
  // Stays true when materials were not asked for, so the import below sees false only after a
  // search that found no records.
  bool sideFound = true;
  if (loadMaterials) {
    AssimpMeshConverter converter(resourceManager);
    sideFound = converter.LoadSideMaterials(side, layout.sideData, layout.sideSize, path, fromMemory);
    // The mesh holds the records from here on, so they have an owner if the import fails.
    // ExtractMaterials later rebuilds this list from the same records.
    for (const auto& entry : side) meshGroup->materials.push_back(entry.second);
    if (side.empty()) {
      // With no side records the textures come from the import, and for memory loads from pixels
      // that the caller owns. Loading synchronously uses them before the caller can release them.
      allowAsync = false;
      texturesFromImport = true;
    }
  }
  if (!resourceManager) return false;

  // Images are read only by synchronous loads, but the step keeps its own
  // copy of the (pointer-only) table so that it never reads the caller's.
  auto images = std::make_shared<std::map<std::string, PackImage>>();
  if (fromMemory && texturesFromImport) *images = layout.images;
  const std::string directory = GetDirectory(path);
  // Everything is captured by value because the step may run after LoadMesh has returned. The mesh
  // is not captured but arrives as the asset argument.
  auto complete = [side, images, fromMemory, texturesFromImport, directory](void* imported,
                                                                            AssetStatus* asset) -> bool {
    auto* mesh = dynamic_cast<CAssimpMesh*>(asset);
    aiScene* scene = static_cast<aiScene*>(imported);
    if (!scene || !mesh) return false;
    // Tested before the scene is stored, so a refused model leaves the mesh without one and a
    // synchronous LoadMesh returns false.
    if (!NodeTreeWithinDepth(scene->mRootNode, kMaxNodeDepth)) {
      GX3D_REPORT("==== de3rido error ==== node tree deeper than %d levels, model not converted", kMaxNodeDepth);
      return false;
    }
    // Must precede ConvertScene, which rejects a mesh that has no scene.
    mesh->scene = scene;
    AssimpMeshConverter converter(mesh->resourceManager);
    converter.ExtractMaterials(scene, side, images.get(), fromMemory, mesh->meshGroup->materials, texturesFromImport,
                               directory);
    return converter.ConvertScene(mesh);
  };

  if (fromMemory) {
    // The import call takes an int, so a larger size would change value in the cast below.
    if (layout.modelSize > static_cast<uint64_t>(INT_MAX)) {
      GX3D_REPORT("==== de3rido error ==== model %s is too large to import: %llu bytes", path.c_str(),
                  static_cast<unsigned long long>(layout.modelSize));
      return false;
    }
    resourceManager->LoadAssimpMeshFromMemory(layout.modelData, static_cast<int>(layout.modelSize), path, preTransform,
                                              sideFound, complete, this);
  } else {
    resourceManager->LoadAssimpMesh(path, preTransform, sideFound, complete, this);
  }
  // The scene member is not read in this case, as a loader thread may be writing it.
  if (resourceManager->async_loading && allowAsync) return true;
  return scene != nullptr;
}

// Replaces the extension: "models/a.fbx" becomes "models/a.smat2". A path without a dot gives an
// empty string.
std::string AssimpMeshConverter::SideMaterialPath(const std::string& path) {
  const size_t dot = path.rfind('.');
  return dot == std::string::npos ? std::string() : path.substr(0, dot) + ".smat2";
}

// Fills the map with records the caller must take over, keyed by name, and returns whether there
// is at least one.
bool AssimpMeshConverter::LoadSideMaterials(SideMaterialMap& out, const unsigned char* sideData, uint32_t sideSize,
                                            const std::string& modelPath, bool fromMemory) {
  if (!manager_) GX3D_REPORT("==== de3rido error ==== FATAL, ResourceManager passed to MetaSceneParser is null!");
  const SideMaterialReader reader = GetSideMaterialReader();
  std::vector<LegacyMaterial*> records;
  // A memory load that brings no side data falls through to the side file named after the model
  // path.
  if (fromMemory && sideData) {
    if (reader.parse_materials) reader.parse_materials(manager_, sideData, sideSize, &records);
  } else {
    const std::string side_path = SideMaterialPath(modelPath);
    if (reader.parse_material_file) reader.parse_material_file(manager_, GetDirectory(side_path), side_path, &records);
  }
  for (LegacyMaterial* record : records) {
    if (!record) continue;
    // The first record of a name wins. Later ones are deleted here because nothing else would hold
    // them.
    if (out.count(record->name)) {
      delete record;
    } else {
      out[record->name] = record;
    }
  }
  return !out.empty();
}

// Leaves one record per scene material, in scene order, so a mesh's material_index can address the
// list directly. Side records match by name; the others are built from the import.
void AssimpMeshConverter::ExtractMaterials(const aiScene* scene, const SideMaterialMap& side,
                                           const std::map<std::string, PackImage>* images, bool fromMemory,
                                           std::vector<LegacyMaterial*>& list, bool texturesFromImport,
                                           const std::string& modelDirectory) {
  // Side records that no slot has claimed yet. Whatever remains at the end is deleted, since the
  // rebuilt list no longer refers to it.
  std::set<LegacyMaterial*> untaken;
  for (const auto& entry : side) {
    if (entry.second) untaken.insert(entry.second);
  }
  std::set<LegacyMaterial*> taken;
  const unsigned count = scene && scene->mMaterials ? scene->mNumMaterials : 0;
  // Entries already present are overwritten or cut off. Those that LoadMesh put there are also in
  // side, so they are still tracked through untaken.
  list.resize(count, nullptr);
  static const int kTextureTypes[] = {aiTextureType_DIFFUSE,  aiTextureType_NORMALS,  aiTextureType_SPECULAR,
                                      aiTextureType_EMISSIVE, aiTextureType_LIGHTMAP, aiTextureType_OPACITY,
                                      aiTextureType_REFLECTION};
  for (unsigned i = 0; i < count; ++i) {
    const aiMaterial* material = scene->mMaterials[i];
    aiString name_text;
    std::string name;
    if (material && material->Get(AI_MATKEY_NAME, name_text) == AI_SUCCESS) name = name_text.C_Str();
    auto found = side.find(name);
    // With two materials named "skin", the first insert succeeds and its slot gets the record
    // itself; the second insert fails and its slot gets a copy. Sharing one record would have it
    // deleted twice.
    if (found != side.end() && found->second) {
      // Each slot owns its record: a record asked for twice is copied.
      list[i] = taken.insert(found->second).second ? found->second : new LegacyMaterial(*found->second);
      untaken.erase(found->second);
      continue;
    }
    // A null material still gets a record, with an empty name and default values, so the list has
    // no gaps.
    auto* record = new LegacyMaterial;
    record->name = name;
    if (material) {
      if (texturesFromImport) {
        for (int type : kTextureTypes) LoadMaterialTexture(material, type, record, fromMemory, images, modelDirectory);
      }
      ReadMaterialColors(material, record);
    }
    list[i] = record;
  }
  for (LegacyMaterial* record : untaken) delete record;
}

// Uses only the first texture of the given type. If the material has none, the record's field
// keeps its default.
void AssimpMeshConverter::LoadMaterialTexture(const aiMaterial* material, int type, LegacyMaterial* record,
                                              bool fromMemory, const std::map<std::string, PackImage>* images,
                                              const std::string& modelDirectory) {
  const auto texture_type = static_cast<aiTextureType>(type);
  aiString path;
  if (material->GetTextureCount(texture_type) == 0 || material->GetTexture(texture_type, 0, &path) != AI_SUCCESS) {
    return;
  }
  std::string name = path.C_Str();
  // Imported paths may use either separator and often point into folders of another machine, so
  // only the last part is kept: "tex\a.png" becomes "a.png".
  const size_t separator = name.find_last_of("/\\");
  if (separator != std::string::npos) name = name.substr(separator + 1);

  // Stays null when the image is not found or there is no manager, and that null is what the
  // record then receives.
  CTexture* texture = nullptr;
  if (fromMemory) {
    const PackImage* image = images ? FindMemoryPackImage(name, *images) : nullptr;
    if (!image) {
      GX3D_REPORT("==== de3rido error ==== image not found: %s", name.c_str());
    } else if (manager_) {
      texture = manager_->LoadTextureFromPixels(image->pixels, image->width, image->height, name, false, GL_REPEAT,
                                                GL_REPEAT, GL_LINEAR, GL_LINEAR);
    }
  } else if (manager_) {
    // A bare name means a file beside the model, not in the working folder.
    const std::string file = modelDirectory.empty() ? name : modelDirectory + "/" + name;
    texture = manager_->LoadTextureFromFile(file, false, GL_REPEAT, GL_REPEAT, GL_LINEAR, GL_LINEAR);
  }
  // Has a case for each type in kTextureTypes. A type added there needs one here too, or its
  // texture would be loaded without reaching the record.
  switch (type) {
    case aiTextureType_DIFFUSE: record->diffuseTexture = texture; break;
    case aiTextureType_SPECULAR: record->specularTexture = texture; break;
    case aiTextureType_EMISSIVE: record->emissiveTexture = texture; break;
    case aiTextureType_NORMALS: record->normalTexture = texture; break;
    case aiTextureType_OPACITY: record->opacityTexture = texture; break;
    case aiTextureType_LIGHTMAP: record->lightmapTexture = texture; break;
    case aiTextureType_REFLECTION: record->reflectionTexture = texture; break;
    default: break;
  }
}

void AssimpMeshConverter::ReadMaterialColors(const aiMaterial* material, LegacyMaterial* record) {
  auto color = [material](const char* key, float out[4]) {
    aiColor4D value(0, 0, 0, 0);
    // A colour the material lacks becomes 0, 0, 0, 0 and replaces the record's own default.
    if (material->Get(key, 0, 0, value) != AI_SUCCESS) value = aiColor4D(0, 0, 0, 0);
    out[0] = value.r, out[1] = value.g, out[2] = value.b, out[3] = value.a;
  };
  color("$clr.diffuse", record->diffuse);
  color("$clr.ambient", record->ambient);
  color("$clr.specular", record->specular);
  float number = 0.0f;
  if (material->Get("$mat.shininess", 0, 0, number) == AI_SUCCESS) record->shininess = number;
  // Applies whether or not a value was read: 0.5 becomes 15, while 1 is kept.
  if (record->shininess < 1.0f) record->shininess = 15.0f;
  color("$clr.emissive", record->emissive);
  if (material->Get("$mat.opacity", 0, 0, number) == AI_SUCCESS) record->opacity = number;
  // Any opacity below 1 marks the record, so 0.99 is already transparent. The flag is only ever
  // set here, not cleared.
  if (record->opacity < 1.0f) record->transparent = true;
  if (material->Get("$mat.reflectivity", 0, 0, number) == AI_SUCCESS) record->reflectivity = number;
  int two_sided = 0;
  // Without this key the record keeps its own setting, as it does for reflectivity above.
  if (material->Get("$mat.twosided", 0, 0, two_sided) == AI_SUCCESS) record->twoSided = two_sided;
}

}  // namespace gxrender
