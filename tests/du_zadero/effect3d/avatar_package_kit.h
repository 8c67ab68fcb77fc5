// Avatar packages for the 3D renderer's tests: a metascene whose node "head"
// holds a square at z = 0 drawn by the engine's specular cut-out material
// (the program that reads a background mask), two eye nodes, a skinned strip
// with named bones, the cube blend-shape file and the "parts3d" text, plus
// the glTF writers behind them.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cube_blendshapes.h"
#include "de3rido/bones_clips.h"
#include "effect3d_test_kit.h"
#include "gltf_test_writer.h"
#include "gxrender/cache_resource_manager.h"
#include "gxrender/mesh_creation.h"
#include "scene_gl_kit.h"

namespace avatar_test {

// Scene documents load the models they name through the cache's model
// loader: for its lifetime this installs the import from the package's
// memory (or a file), which the engine itself may not provide.
class SceneModelLoaderScope {
 public:
  SceneModelLoaderScope() { gxrender::SetSceneModelLoader(&Load); }
  ~SceneModelLoaderScope() { gxrender::SetSceneModelLoader(nullptr); }
  SceneModelLoaderScope(const SceneModelLoaderScope&) = delete;
  SceneModelLoaderScope& operator=(const SceneModelLoaderScope&) = delete;

 private:
  static std::shared_ptr<gxrender::CAssimpMesh> Load(gxrender::CCacheResourceManager* cache,
                                                     const gxrender::ModelLayout* layout, const std::string& path) {
    if (layout == nullptr) return gxrender::CreateAssimpMeshFromFile(cache, path, false, false);
    gxrender::ModelLayout copy = *layout;
    return gxrender::CreateAssimpMeshFromMemory(cache, path, copy, false, true);
  }
};

// A square of half side `half` in the plane z = 0, facing +z.
inline std::string SquareGltf(float half) {
  const gxtest::GltfMesh square{"square", {-half, -half, 0, half, -half, 0, half, half, 0, -half, half, 0},
                                {0, 0, 1, 0, 1, 1, 0, 1}, {0, 1, 2, 0, 2, 3}, 0};
  return gxtest::WriteGltf({square}, {"m"});
}

// Top-level bones at x = 0.1 * (i + 1) with a strip skinned to them.
inline std::string BonesGltf(const std::vector<std::string>& names) {
  using nlohmann::json;
  gxtest::GltfWriter w;
  json& d = w.doc();
  std::vector<float> positions, weights, inverse_binds;
  std::vector<uint16_t> joints;
  std::vector<uint32_t> indices;
  json nodes = json::array(), joint_ids = json::array(), roots = json::array();
  for (size_t b = 0; b < names.size(); ++b) {
    for (float x : {0.0f, 0.05f})
      for (float y : {0.0f, 0.05f}) {
        positions.insert(positions.end(), {x + 0.1f * float(b + 1), y, 0.0f});
        joints.insert(joints.end(), {uint16_t(b), 0, 0, 0});
        weights.insert(weights.end(), {1.0f, 0.0f, 0.0f, 0.0f});
      }
    const uint32_t v = uint32_t(4 * b);
    indices.insert(indices.end(), {v, v + 1, v + 2, v + 2, v + 1, v + 3});
    for (int k = 0; k < 16; ++k) inverse_binds.push_back(k % 5 == 0 ? 1.0f : 0.0f);
    nodes.push_back({{"name", names[b]}, {"translation", {0.1f * float(b + 1), 0, 0}}});
    joint_ids.push_back(b);
    roots.push_back(b);
  }
  json attributes = {{"POSITION", w.AddFloats(positions, "VEC3", true)},
                     {"JOINTS_0", w.AddUShorts(joints, "VEC4")},
                     {"WEIGHTS_0", w.AddFloats(weights, "VEC4")}};
  d["meshes"] = {{{"name", "StripMesh"},
                  {"primitives", {{{"attributes", attributes}, {"indices", w.AddIndices(indices)}, {"material", 0}}}}}};
  d["materials"] = {{{"name", "Strip"}}};
  nodes.push_back({{"name", "Strip"}, {"mesh", 0}, {"skin", 0}});
  roots.push_back(names.size());
  d["nodes"] = nodes;
  d["skins"] = {{{"joints", joint_ids}, {"inverseBindMatrices", w.AddFloats(inverse_binds, "MAT4")}}};
  d["scenes"] = {{{"nodes", roots}}};
  d["scene"] = 0;
  // The importer finds a glTF text by "asset" near its start: the writer
  // orders keys alphabetically, so "asset" is moved to the front.
  json document = json::parse(w.Finish());
  const json asset = document["asset"];
  document.erase("asset");
  return "{\"asset\":" + asset.dump() + "," + document.dump().substr(1);
}

// Column-major local transform of a bone on slot 0.
inline std::array<float, 16> BoneLocal(gx_render_object_t* object, const char* bone) {
  gx_bone_matrix_t record = {};
  std::strncpy(record.name, bone, sizeof(record.name) - 1);
  EXPECT_EQ(gx_get_render_object_bone_transform(0, object, 0, &record), 0) << bone;
  std::array<float, 16> m;
  std::memcpy(m.data(), record.matrix, sizeof(record.matrix));
  return m;
}

// The bones an avatar's head placement needs, and its two eyeball bones.
inline std::vector<std::string> RiggedBones() {
  return {"Bip001", "Bip001 Spine1", "Bip001 Head", "head_all_p_N", "eyeball_p_L", "eyeball_p_R"};
}

// Nodes "head" (the square, specular cut-out material), "eyeL" and "eyeR"
// (the square again) and "rigged" (the skinned strip).
inline std::string AvatarScene() {
  return R"({"gameobject": [
    {"name": "root", "children": [1, 2, 3, 4]},
    {"name": "head", "meshrenderer": {"mesh": "square.gltf", "submesh": "square", "materialdef2": {
       "shader": "glimmerix/glim_standard_specular_cutout", "doubleface": 1,
       "diffusecolor": [0, 0, 0, 1], "emissive": [1, 0.5, 0, 1]}}},
    {"name": "eyeL", "translation": [-0.2, 0.1, 0.1], "meshrenderer": {"mesh": "square.gltf", "submesh": "square"}},
    {"name": "eyeR", "translation": [0.2, 0.1, 0.1], "meshrenderer": {"mesh": "square.gltf", "submesh": "square"}},
    {"name": "rigged", "skinnedmeshrenderer": {"skinnedmesh": "rig.gltf", "materialdef": {}}}],
    "scene": {"nodes": [0]}})";
}

// The members of package `name`: the scene in "3d", the square of half side
// `half`, the rig and the blend-shape file "head.bs"; `extra` is appended.
inline dz_test::Members AvatarPackage(const std::string& name, float half, const dz_test::Members& extra = {}) {
  const std::string blob = face3d_test::BlendShapeImage(face3d_test::CubeShapes(53), 0, 0, face3d_test::CubeTriangles());
  dz_test::Members members = {{name + "/3d/" + name + ".metascene", AvatarScene()},
                              {name + "/3d/square.gltf", SquareGltf(half)},
                              {name + "/3d/rig.gltf", BonesGltf(RiggedBones())},
                              {name + "/head.bs", blob}};
  members.insert(members.end(), extra.begin(), extra.end());
  return members;
}

// "parts3d" of an avatar package with the given extra members (a leading
// comma included), e.g. a background.
inline std::string AvatarParts3d(const std::string& extra = "") {
  return R"({"metaScenePath": "3d", "modelList": [{"name": "head"}, {"name": "rigged"}])" + extra + "}";
}

}  // namespace avatar_test
