// Imported-mesh creation from memory and files, the per-sub-mesh copies of
// material records (no GL), and one textured quad as OBJ (its ".mtl" in the
// package) and as glTF drawing the same upright picture.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gl_test_fixture.h"

#include "gxrender/assimp_mesh.h"
#include "gxrender/cache_resource_manager.h"
#include "gxrender/legacy_material.h"
#include "gxrender/material_defs.h"
#include "gxrender/mesh_buffer.h"
#include "gxrender/mesh_creation.h"
#include "gxrender/mesh_entity.h"
#include "gxrender/mesh_group.h"
#include "gxrender/render_context.h"
#include "gxrender/shader.h"
#include "gxrender_test_kit.h"
#include "scene_gl_kit.h"

namespace gxrender {
namespace {

TEST(MeshCreationTest, LoadsAndLeavesNoMemoryPackInUse) {
  CCacheResourceManager cache(nullptr);
  const std::string model = gxtest::TwoMeshModel();
  ModelLayout layout;
  // The layout only points into the string, so model must stay alive and unchanged while the
  // layout is used.
  layout.modelData = reinterpret_cast<const unsigned char*>(model.data());
  layout.modelSize = model.size();
  ModelLayout other;
  // A different pack is put in place first. Afterwards the cache must hold null, not this one:
  // creation clears the pack and does not restore the earlier value.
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
  // The failure path must clear the pack as well, or the cache would keep pointing at a layout
  // that its caller may already have destroyed.
  EXPECT_EQ(CreateAssimpMeshFromMemory(&cache, "junk.gltf", bad, false, false), nullptr);
  EXPECT_EQ(cache.memory_pack(), nullptr);

  const std::string path = gxtest::ScratchDir() + "/two.gltf";
  gxtest::WriteFile(path, std::vector<uint8_t>(model.begin(), model.end()));
  std::shared_ptr<CAssimpMesh> from_file = CreateAssimpMeshFromFile(&cache, path, false, false);
  ASSERT_NE(from_file, nullptr);
  EXPECT_EQ(from_file->meshGroup->meshes.size(), 2u);
  // A missing file gives a null result, as unreadable model data does, so callers have one check
  // for both.
  EXPECT_EQ(CreateAssimpMeshFromFile(&cache, path + ".missing", false, false), nullptr);
}

TEST(MaterialCopyTest, CopiesShareTexturesAndKeepTheirUnits) {
  // These addresses are only compared. A clone has to carry the pointer over as it is, since
  // reading through it would crash, and equal pointers show that the texture is shared and not
  // duplicated.
  CTexture* a = reinterpret_cast<CTexture*>(0x1000);
  CTexture* b = reinterpret_cast<CTexture*>(0x2000);

  LegacyMaterial legacy;
  legacy.name = "skin";
  legacy.diffuse[2] = 0.25f;
  legacy.diffuseTexture = a;
  legacy.reflectionMaskTexture = b;
  legacy.extraName = "mask";
  legacy.shaderName = "lit";
  // The clone comes back as a raw pointer that the caller owns, hence the unique_ptr.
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
  // Not a plain member copy: textures, their units and the render mode carry over, but the
  // skinning list comes back empty and the texture unit count is 10 although the source says 14.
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
  // Unlike the standard record, a toon copy keeps its skinning list.
  toon.skinning = {5, 6};
  toon.outline_width_mode = 2;
  std::unique_ptr<ToonMaterialDef> toon_copy(CloneToonMaterialDef(toon));
  EXPECT_EQ(toon_copy->main_texture, a);
  EXPECT_EQ(toon_copy->skinning, toon.skinning);
  EXPECT_EQ(toon_copy->outline_width_mode, 2);
}

// A 4 x 4 picture in quadrants, top row first: red | green over blue | white.
std::vector<uint8_t> QuadrantPicture() {
  std::vector<uint8_t> rgba(4 * 4 * 4);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      uint8_t* p = &rgba[4 * (4 * y + x)];
      const bool right = x >= 2, bottom = y >= 2;
      // Red is set in the top left and, as part of white, in the bottom right; green fills the
      // right half and blue the bottom half. Pixel (3, 0) becomes 0, 255, 0 and pixel (3, 3)
      // becomes 255, 255, 255.
      p[0] = uint8_t(!bottom && !right ? 255 : bottom && right ? 255 : 0);
      p[1] = uint8_t(right ? 255 : 0);
      p[2] = uint8_t(bottom ? 255 : 0);
      p[3] = 255;
    }
  }
  return rgba;
}

// The quad over the whole view, each format with its own texture convention:
// OBJ counts v up from the picture's bottom, glTF down from its top.
const char kQuadObj[] =
    "mtllib quad.mtl\nv -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\n"
    "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\nusemtl skin\n"
    "f 1/1/1 2/2/1 3/3/1\nf 1/1/1 3/3/1 4/4/1\n";
// The three Kd values differ, so the later check for 0.25 in diffuse[1] shows that this file was
// read and its channels kept in order.
const char kQuadMtl[] = "newmtl skin\nKd 0.5 0.25 1\nmap_Kd quad.png\n";

std::string QuadGltf() {
  // The lower left corner (-1, -1) has texture coordinate (0, 1), where the OBJ gives the same
  // corner (0, 0).
  gxtest::GltfMesh quad{"quad",
                        {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0},
                        {0, 1, 1, 1, 1, 0, 0, 0},
                        {0, 1, 2, 0, 2, 3},
                        0};
  std::string text = gxtest::WriteGltf({quad}, {"skin"});
  const std::string plain = "{\"name\":\"skin\"}";
  // The search text must match the writer's output exactly. If it is not found, replace throws
  // std::out_of_range, so a change in that output stops the test instead of leaving the quad
  // untextured.
  text.replace(text.find(plain), plain.size(),
               "{\"name\":\"skin\",\"pbrMetallicRoughness\":{\"baseColorTexture\":{\"index\":0}}}");
  // Inserts in front of the last character, so the text has to end with the closing brace of the
  // top-level object, with no newline after it.
  text.insert(text.size() - 1,
              ",\"textures\":[{\"source\":0}],\"images\":[{\"uri\":\"quad.png\"}]");
  return text;
}

const char kUvVertex[] =
    "attribute vec3 position; attribute vec2 texCoord0; uniform mat4 matProjViewModel; varying "
    "vec2 uv;"
    "void main() { uv = texCoord0; gl_Position = matProjViewModel * vec4(position, 1.0); }";
const char kUvFragment[] =
    "precision mediump float; uniform sampler2D texture0; varying vec2 uv;"
    "void main() { gl_FragColor = texture2D(texture0, uv); }";

// Only the drawing test takes the GL fixture; the tests above are plain ones.
class TexturedQuadTest : public dz_test::GLTest {};

TEST_F(TexturedQuadTest, ObjAndGltfDrawTheSameUprightPicture) {
  CShader program;
  ASSERT_TRUE(program.CompileAndLink(kUvVertex, kUvFragment));
  std::vector<uint8_t> picture = QuadrantPicture();
  const std::string obj = kQuadObj, mtl = kQuadMtl, gltf = QuadGltf();
  const struct {
    const char* name;
    const std::string* model;
  } formats[] = {{"models/quad.obj", &obj}, {"models/quad.gltf", &gltf}};
  for (const auto& f : formats) {
    // A new cache for each format, because both name the same picture: the second model cannot
    // pass with a texture loaded for the first.
    CCacheResourceManager cache(nullptr);
    ModelLayout layout;
    layout.modelData = reinterpret_cast<const unsigned char*>(f.model->data());
    layout.modelSize = f.model->size();
    // The side file sits beside the model in the package; the OBJ names it
    // relative to itself.
    layout.files["models/quad.mtl"] =
        PackFile{reinterpret_cast<const unsigned char*>(mtl.data()), mtl.size()};
    // Both models ask for plain "quad.png", so the picture is reached only if the name is resolved
    // against the model's own folder, "models/".
    layout.images["models/quad.png"] = PackImage{picture.data(), 4, 4};
    std::shared_ptr<CAssimpMesh> asset =
        CreateAssimpMeshFromMemory(&cache, f.name, layout, false, true);
    ASSERT_NE(asset, nullptr) << f.name;
    ASSERT_EQ(asset->meshGroup->meshes.size(), 1u) << f.name;
    MeshGroup& group = *asset->meshGroup;
    // A negative index turns into a huge size_t and fails the range check below, before it can be
    // used as a subscript.
    const size_t material = size_t(group.meshes[0]->material_index);
    ASSERT_LT(material, group.materials.size()) << f.name;
    ASSERT_NE(group.materials[material]->diffuseTexture, nullptr)
        << f.name << ": the picture was not reached";
    // Comparing addresses tells which format is running; only the OBJ has a side file with a
    // colour.
    if (f.model == &obj) {
      EXPECT_EQ(group.materials[material]->diffuse[1], 0.25f) << "the .mtl's colour";
    }

    CMeshEntity entity(asset, nullptr);
    RenderContext context;
    gxtest::RenderTarget target;
    // Cleared to opaque black, which is none of the four expected colours, so a quad that is not
    // drawn fails every pixel check.
    target.Begin(0, 0, 0, 1);
    glDisable(GL_DEPTH_TEST);
    entity.DrawWithShader(&context, &program, nullptr);
    // If a loader ignored its format's direction of v, the rows would swap: (16, 48) would read
    // blue and (16, 16) red.
    const std::vector<uint8_t> red = {255, 0, 0, 255}, green = {0, 255, 0, 255},
                               blue = {0, 0, 255, 255}, white = {255, 255, 255, 255};
    // Pixel rows count from the bottom: the picture's top row is drawn at the top.
    EXPECT_EQ(target.Pixel(16, 48), red) << f.name;
    EXPECT_EQ(target.Pixel(48, 48), green) << f.name;
    EXPECT_EQ(target.Pixel(16, 16), blue) << f.name;
    EXPECT_EQ(target.Pixel(48, 16), white) << f.name;
    // Unbound before target and entity go out of scope, so the next round does not start with this
    // framebuffer bound.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
}

}  // namespace
}  // namespace gxrender
