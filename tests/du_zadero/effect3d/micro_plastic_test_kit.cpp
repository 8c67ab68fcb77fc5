/*
 * Builds the inputs of the suites: a two-mesh ASCII FBX cut from the default vertices, and the
 * part JSON whose "up" shape drives its first mesh.
 */
#include "micro_plastic_test_kit.h"

#include <gtest/gtest.h>

#include "ascii_fbx_kit.h"

namespace micro_test {

std::string FaceFbx(const std::vector<float>& defaults, float lift, int first) {
  dz_test::FbxMesh face;
  face.name = "face";
  for (int v = 0; v < kFaceVertices; ++v) {
    const float* p = &defaults[3 * (first + v)];
    // Reads three floats at 3 * (first + v), so defaults must reach vertex first + 11.
    face.positions.insert(face.positions.end(), {p[0], -p[2], p[1]});
    face.uvs.insert(face.uvs.end(), {0.5f, 0.5f});
  }
  // No corners are shared: indices 0..11 in order give triangles (0,1,2) to (9,10,11).
  for (uint32_t t = 0; t < kFaceVertices; ++t) face.triangles.push_back(t);
  dz_test::FbxBlendShape up;
  up.name = "up";
  // The shape holds full positions, not offsets, so it starts as a copy of the face.
  up.positions = face.positions;
  for (int v = 0; v < kFaceVertices; ++v) up.positions[3 * v + 2] += lift;
  face.shapes = {up};
  dz_test::FbxDocument document;
  document.meshes = {face, dz_test::FbxSquare("hat", 0.1f)};
  std::string error;
  const std::string text = dz_test::AsciiFbx(document, &error);
  EXPECT_FALSE(text.empty()) << error;
  return text;
}

const char* const kDocument = R"({
  "fbx": "face.fbx", "faceMeshName": "face", "indexDicPath": "dic.txt", "plasticArray": [
    {"groupName": "lift", "groupWeight": 0, "groupBlendShapes": [
      {"name": "up", "blendshapeIndex": 0, "submeshIndex": 0, "minWeight": 0, "maxWeight": 1}]}]})";

}  // namespace micro_test
