// Avatar packages for the 3D renderer's tests: a metascene whose node "head"
// holds a square at z = 0 drawn by the engine's specular cut-out material
// (the program that reads a background mask), two eye nodes, a skinned strip
// with named bones, the cube blend-shape file, the strip's own blend-shape
// file and the "parts3d" text, plus the glTF writers behind them.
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

// The skinned strip: for bone b, the square of side 0.05 at x = 0.1 * (b + 1)
// in the plane z = 0, vertices 4b to 4b + 3 at (x, y) offsets (0, 0),
// (0, 0.05), (0.05, 0), (0.05, 0.05), two triangles each.
struct RigStrip {
  std::vector<float> positions;
  std::vector<uint32_t> indices;
};

inline RigStrip StripOfBones(size_t bones) {
  RigStrip strip;
  for (size_t b = 0; b < bones; ++b) {
    for (float x : {0.0f, 0.05f})
      for (float y : {0.0f, 0.05f}) strip.positions.insert(strip.positions.end(), {x + 0.1f * float(b + 1), y, 0.0f});
    const uint32_t v = uint32_t(4 * b);
    strip.indices.insert(strip.indices.end(), {v, v + 1, v + 2, v + 2, v + 1, v + 3});
  }
  return strip;
}

// Top-level bones at x = 0.1 * (i + 1) with the strip skinned to them, each
// square to its own bone.
inline std::string BonesGltf(const std::vector<std::string>& names) {
  using nlohmann::json;
  gxtest::GltfWriter w;
  json& d = w.doc();
  const RigStrip strip = StripOfBones(names.size());
  std::vector<float> weights, inverse_binds;
  std::vector<uint16_t> joints;
  json nodes = json::array(), joint_ids = json::array(), roots = json::array();
  for (size_t b = 0; b < names.size(); ++b) {
    for (int k = 0; k < 4; ++k) {
      joints.insert(joints.end(), {uint16_t(b), 0, 0, 0});
      weights.insert(weights.end(), {1.0f, 0.0f, 0.0f, 0.0f});
    }
    for (int k = 0; k < 16; ++k) inverse_binds.push_back(k % 5 == 0 ? 1.0f : 0.0f);
    nodes.push_back({{"name", names[b]}, {"translation", {0.1f * float(b + 1), 0, 0}}});
    joint_ids.push_back(b);
    roots.push_back(b);
  }
  json attributes = {{"POSITION", w.AddFloats(strip.positions, "VEC3", true)},
                     {"JOINTS_0", w.AddUShorts(joints, "VEC4")},
                     {"WEIGHTS_0", w.AddFloats(weights, "VEC4")}};
  d["meshes"] = {{{"name", "StripMesh"},
                  {"primitives", {{{"attributes", attributes}, {"indices", w.AddIndices(strip.indices)}, {"material", 0}}}}}};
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

// Blend shapes of the rigged strip, vertex for vertex in its order: shape 0
// is the strip as drawn, shape j moves vertex j mod n. The engine writes a
// fitted mesh back only onto a model with as many vertices (the cube file
// has 8, the strip 24).
inline std::string RigBlendShapes() {
  const RigStrip strip = StripOfBones(RiggedBones().size());
  const int n = int(strip.positions.size() / 3);
  Eigen::MatrixXf shapes(3 * n, 53);
  for (int j = 0; j < 53; ++j)
    for (int k = 0; k < 3 * n; ++k) shapes(k, j) = strip.positions[size_t(k)];
  const float step[3] = {0.001f, -0.002f, 0.0005f};
  for (int j = 1; j < 53; ++j)
    for (int c = 0; c < 3; ++c) shapes(3 * (j % n) + c, j) += step[c] * float(j);
  return face3d_test::BlendShapeImage(shapes, 0, 0, std::vector<int32_t>(strip.indices.begin(), strip.indices.end()));
}

// The members of package `name`: the scene in "3d", the square of half side
// `half`, the rig, the cube blend-shape file "head.bs" (for the square) and
// the strip's "rig.bs" (for "rigged"); `extra` is appended.
inline dz_test::Members AvatarPackage(const std::string& name, float half, const dz_test::Members& extra = {}) {
  const std::string blob = face3d_test::BlendShapeImage(face3d_test::CubeShapes(53), 0, 0, face3d_test::CubeTriangles());
  dz_test::Members members = {{name + "/3d/" + name + ".metascene", AvatarScene()},
                              {name + "/3d/square.gltf", SquareGltf(half)},
                              {name + "/3d/rig.gltf", BonesGltf(RiggedBones())},
                              {name + "/head.bs", blob},
                              {name + "/rig.bs", RigBlendShapes()}};
  members.insert(members.end(), extra.begin(), extra.end());
  return members;
}

// "parts3d" of an avatar package with the given extra members (a leading
// comma included), e.g. a background.
inline std::string AvatarParts3d(const std::string& extra = "") {
  return R"({"metaScenePath": "3d", "modelList": [{"name": "head"}, {"name": "rigged"}])" + extra + "}";
}

}  // namespace avatar_test
