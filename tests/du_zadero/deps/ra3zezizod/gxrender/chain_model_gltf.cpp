/*
 * Assembles a glTF model of a strip of separate quads, one per bone, skinned to a straight chain
 * of bones, with one or two short animation clips. A first loop gathers the vertex data and
 * inverse bind matrices, after which the mesh, nodes, skin and clips are added to the writer's
 * document. The parts refer to each other by node number: 0 is the root, bone b is node b + 1 and
 * the strip is node bones + 1. Changing the order in which nodes are pushed therefore breaks the
 * child lists, the skin and the animation targets.
 */
#include "chain_model_gltf.h"

#include <cmath>

#include "gltf_test_writer.h"

namespace gxtest {

using nlohmann::json;

// Expects at least one bone, since the root and the first clip both name node 1 as B0.
std::string ChainModelGltf(int bones) {
  GltfWriter w;
  json& d = w.doc();
  std::vector<float> positions, normals, weights, inverse_binds;
  std::vector<uint16_t> joints;
  std::vector<uint32_t> indices;
  for (int b = 0; b < bones; ++b) {
    for (float h : {0.0f, 0.5f}) {
      for (float x : {0.0f, 1.0f}) {
        positions.insert(positions.end(), {x, float(b) + h, 0.0f});
        normals.insert(normals.end(), {0.0f, 0.0f, 1.0f});
        joints.insert(joints.end(), {uint16_t(b), 0, 0, 0});
        weights.insert(weights.end(), {1.0f, 0.0f, 0.0f, 0.0f});
      }
    }
    // Two triangles sharing the edge v + 1 to v + 2, both counter-clockwise seen from +z, matching
    // the normals.
    const uint32_t v = uint32_t(4 * b);
    indices.insert(indices.end(), {v, v + 1, v + 2, v + 2, v + 1, v + 3});
    // Bone b sits at y = b with no rotation: its inverse bind is a move down.
    for (int k = 0; k < 16; ++k) inverse_binds.push_back(k % 5 == 0 ? 1.0f : 0.0f);
    // Third from the end is element 13 of the matrix just added, its y translation in column
    // order.
    inverse_binds[inverse_binds.size() - 3] = -float(b);
  }
  json attributes = {{"POSITION", w.AddFloats(positions, "VEC3", true)},
                     {"NORMAL", w.AddFloats(normals, "VEC3")},
                     {"JOINTS_0", w.AddUShorts(joints, "VEC4")},
                     {"WEIGHTS_0", w.AddFloats(weights, "VEC4")}};
  d["meshes"] = {{{"name", "StripMesh"},
                  {"primitives", {{{"attributes", attributes}, {"indices", w.AddIndices(indices)}, {"material", 0}}}}}};
  d["materials"] = {{{"name", "Strip"}}};
  json nodes = json::array();
  nodes.push_back({{"name", "Root"}, {"children", {1, bones + 1}}});
  std::vector<int> joint_nodes;
  for (int b = 0; b < bones; ++b) {
    json node = {{"name", "B" + std::to_string(b)}, {"translation", {0, b == 0 ? 0 : 1, 0}}};
    // Bone b + 1 is node b + 2; the last bone has no child.
    if (b + 1 < bones) node["children"] = {b + 2};
    nodes.push_back(node);
    joint_nodes.push_back(b + 1);
  }
  nodes.push_back({{"name", "Strip"}, {"mesh", 0}, {"skin", 0}});
  d["nodes"] = nodes;
  d["skins"] = {{{"joints", joint_nodes}, {"inverseBindMatrices", w.AddFloats(inverse_binds, "MAT4")}}};

  // Sine and cosine of 45 degrees: the quaternion (0, 0, h, h) in x, y, z, w order is a 90 degree
  // turn about z.
  const float h = float(std::sqrt(0.5));
  json animations = json::array();
  json samplers = {{{"input", w.AddFloats({0, 1}, "SCALAR")}, {"output", w.AddFloats({0, 0, 0, 2, 0, 0}, "VEC3")}}};
  json channels = {{{"sampler", 0}, {"target", {{"node", 1}, {"path", "translation"}}}}};
  if (bones >= 2) {
    samplers.push_back({{"input", w.AddFloats({0, 1}, "SCALAR")}, {"output", w.AddFloats({0, 0, 0, 1, 0, 0, h, h}, "VEC4")}});
    channels.push_back({{"sampler", 1}, {"target", {{"node", 2}, {"path", "rotation"}}}});
  }
  animations.push_back({{"name", "linear"}, {"samplers", samplers}, {"channels", channels}});
  if (bones >= 3) {
    animations.push_back(
        {{"name", "second"},
         {"samplers", {{{"input", w.AddFloats({0, 0.5f}, "SCALAR")}, {"output", w.AddFloats({1, 1, 1, 3, 3, 3}, "VEC3")}}}},
         {"channels", {{{"sampler", 0}, {"target", {{"node", 3}, {"path", "scale"}}}}}}});
  }
  d["animations"] = animations;
  d["scenes"] = {{{"nodes", {0}}}};
  d["scene"] = 0;
  return w.Finish();
}

}  // namespace gxtest
