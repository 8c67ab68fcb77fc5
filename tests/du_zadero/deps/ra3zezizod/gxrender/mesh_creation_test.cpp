// Imported-mesh creation from memory and files, and the per-sub-mesh copies
// of material records (no GL).
#include <gtest/gtest.h>

#include <memory>

#include "gxrender/assimp_mesh.h"
#include "gxrender/cache_resource_manager.h"
#include "gxrender/legacy_material.h"
#include "gxrender/material_defs.h"
#include "gxrender/mesh_buffer.h"
#include "gxrender/mesh_creation.h"
#include "gxrender/mesh_group.h"
#include "gxrender_test_kit.h"
#include "scene_gl_kit.h"

namespace gxrender {
namespace {

TEST(MeshCreationTest, LoadsAndLeavesNoMemoryPackInUse) {
  CCacheResourceManager cache(nullptr);
  const std::string model = gxtest::TwoMeshModel();
  ModelLayout layout;
  layout.modelData = reinterpret_cast<const unsigned char*>(model.data());
  layout.modelSize = model.size();
  ModelLayout other;
  cache.set_memory_pack(&other);
  std::shared_ptr<CAssimpMesh> asset = CreateAssimpMeshFromMemory(&cache, "two.gltf", layout, false, false);
  ASSERT_NE(asset, nullptr);
  ASSERT_EQ(asset->meshGroup->meshes.size(), 2u);
  EXPECT_EQ(asset->meshGroup->meshes[0]->vertices.size(), 4u);
  EXPECT_EQ(asset->meshGroup->meshes[1]->vertices.size(), 6u);
  EXPECT_EQ(cache.memory_pack(), nullptr);

  cache.set_memory_pack(&other);
  const std::string junk = "not a model";
  ModelLayout bad;
  bad.modelData = reinterpret_cast<const unsigned char*>(junk.data());
  bad.modelSize = junk.size();
  EXPECT_EQ(CreateAssimpMeshFromMemory(&cache, "junk.gltf", bad, false, false), nullptr);
  EXPECT_EQ(cache.memory_pack(), nullptr);

  const std::string path = gxtest::ScratchDir() + "/two.gltf";
  gxtest::WriteFile(path, std::vector<uint8_t>(model.begin(), model.end()));
  std::shared_ptr<CAssimpMesh> from_file = CreateAssimpMeshFromFile(&cache, path, false, false);
  ASSERT_NE(from_file, nullptr);
  EXPECT_EQ(from_file->meshGroup->meshes.size(), 2u);
  EXPECT_EQ(CreateAssimpMeshFromFile(&cache, path + ".missing", false, false), nullptr);
}

TEST(MaterialCopyTest, CopiesShareTexturesAndKeepTheirUnits) {
  CTexture* a = reinterpret_cast<CTexture*>(0x1000);
  CTexture* b = reinterpret_cast<CTexture*>(0x2000);

  LegacyMaterial legacy;
  legacy.name = "skin";
  legacy.diffuse[2] = 0.25f;
  legacy.diffuseTexture = a;
  legacy.reflectionMaskTexture = b;
  legacy.extraName = "mask";
  legacy.shaderName = "lit";
  std::unique_ptr<LegacyMaterial> legacy_copy(CloneLegacyMaterial(legacy));
  EXPECT_EQ(legacy_copy->name, "skin");
  EXPECT_EQ(legacy_copy->diffuse[2], 0.25f);
  EXPECT_EQ(legacy_copy->diffuseTexture, a);
  EXPECT_EQ(legacy_copy->shaderName, "lit");
  EXPECT_EQ(legacy_copy->reflectionMaskTexture, nullptr);  // no reflect mask in a copy
  EXPECT_TRUE(legacy_copy->extraName.empty());

  StandardMaterialDef standard;
  standard.map = a;
  standard.map_unit = 5;
  standard.normal_map = b;
  standard.normal_map_unit = 2;
  standard.render_mode = 3;
  standard.skinning = {1, 2, 3, 4};
  standard.texture_unit_count = 14;
  std::unique_ptr<StandardMaterialDef> standard_copy(CloneStandardMaterialDef(standard));
  EXPECT_EQ(standard_copy->map, a);
  EXPECT_EQ(standard_copy->map_unit, 5);
  EXPECT_EQ(standard_copy->normal_map, b);
  EXPECT_EQ(standard_copy->normal_map_unit, 2);
  EXPECT_EQ(standard_copy->render_mode, 3);
  EXPECT_TRUE(standard_copy->skinning.empty());
  EXPECT_EQ(standard_copy->texture_unit_count, 10);

  ToonMaterialDef toon;
  toon.main_texture = a;
  toon.skinning = {5, 6};
  toon.outline_width_mode = 2;
  std::unique_ptr<ToonMaterialDef> toon_copy(CloneToonMaterialDef(toon));
  EXPECT_EQ(toon_copy->main_texture, a);
  EXPECT_EQ(toon_copy->skinning, toon.skinning);
  EXPECT_EQ(toon_copy->outline_width_mode, 2);
}

}  // namespace
}  // namespace gxrender
