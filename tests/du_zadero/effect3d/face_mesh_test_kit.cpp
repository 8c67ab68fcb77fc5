/*
 * Builds the face model that the tests import, starting from the built-in default mesh, which is
 * parsed once and shared. FaceFbxText turns the points into FBX axes, adds one target per blend
 * shape and a second mesh, and returns the document as ASCII FBX. Shape deltas are defined in
 * default-mesh axes, so each point is turned back before its delta is added and turned again
 * afterwards.
 */
#include "face_mesh_test_kit.h"

#include <cmath>
#include <stdexcept>

#include "resources/builtin_resource_store.h"
#include "utils/string_helpers.h"

namespace face_mesh_kit {

const DefaultFace& DefaultFaceMesh() {
  static const DefaultFace face = [] {
    DefaultFace f;
    const std::string text = dovoradad::GetBuiltinScriptString("defaultFaceMeshObj");
    for (const std::string& line : dovoradad::split_string(text, "\n")) {
      const std::vector<std::string> t = dovoradad::split_string(line, " ");
      if (t.size() == 4 && t[0] == "v")
        for (int k = 1; k < 4; ++k) f.vertices.push_back(std::stof(t[size_t(k)]));
      // Indices in the text start at 1: "f 1 2 3" is stored as 0, 1, 2.
      if (t.size() == 4 && t[0] == "f")
        for (int k = 1; k < 4; ++k) f.triangles.push_back(std::stoi(t[size_t(k)]) - 1);
    }
    return f;
  }();
  return face;
}

std::array<float, 3> ToFbxAxes(const float* p) { return {p[0], -p[2], p[1]}; }

const char* const kShapeNames[kShapeCount] = {"widen", "jawDrop", "lift"};

std::array<float, 3> ShapeDelta(int shape, const float* p) {
  switch (shape) {
    case 0:
      return {0.03f * p[0], 0.0f, 0.0f};
    case 1:
      // Only points below y = 0 move: y = -0.5 drops by 0.02, y = 0.5 stays.
      return {0.0f, -0.04f * std::max(0.0f, -p[1]), 0.0f};
    default:
      return {0.0f, 0.0f, 0.02f * (1.0f - p[0] * p[0])};
  }
}

std::string FaceFbxText(int moved, float move) {
  const DefaultFace& d = DefaultFaceMesh();
  dz_test::FbxMesh face;
  face.name = "face";
  const size_t n = d.vertices.size() / 3;
  for (size_t v = 0; v < n; ++v) {
    float p[3] = {d.vertices[3 * v], d.vertices[3 * v + 1], d.vertices[3 * v + 2]};
    // The default of -1 matches no vertex. The shapes are built from the shifted positions, so
    // they carry the move too.
    if (static_cast<int>(v) == moved) p[0] += move;
    const auto f = ToFbxAxes(p);
    face.positions.insert(face.positions.end(), f.begin(), f.end());
  }
  face.triangles.assign(d.triangles.begin(), d.triangles.end());
  for (int s = 0; s < kShapeCount; ++s) {
    dz_test::FbxBlendShape shape;
    shape.name = kShapeNames[s];
    for (size_t v = 0; v < n; ++v) {
      const float* p = &face.positions[3 * v];
      // Undoes ToFbxAxes: (x, -z, y) becomes (x, y, z).
      const float def[3] = {p[0], p[2], -p[1]};
      const auto delta = ShapeDelta(s, def);
      const float target[3] = {def[0] + delta[0], def[1] + delta[1], def[2] + delta[2]};
      const auto f = ToFbxAxes(target);
      shape.positions.insert(shape.positions.end(), f.begin(), f.end());
    }
    face.shapes.push_back(shape);
  }
  dz_test::FbxDocument doc;
  doc.meshes.push_back(face);
  doc.meshes.push_back(dz_test::FbxSquare("teeth", 0.1f, 0.5f));
  std::string error;
  const std::string text = dz_test::AsciiFbx(doc, &error);
  if (text.empty()) throw std::runtime_error("face fbx: " + error);
  return text;
}

}  // namespace face_mesh_kit
