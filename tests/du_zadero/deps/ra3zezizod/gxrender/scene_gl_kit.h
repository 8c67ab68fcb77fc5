// GL pieces shared by the scene-entity tests: a 64x64 colour + depth target
// and pixel reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gl/gl_headers.h"
#include "gl_test_fixture.h"

namespace gxtest {

class RenderTarget {
 public:
  static constexpr int kSize = 64;
  RenderTarget();
  ~RenderTarget();
  // Binds the target, sets the viewport and clears colour and depth.
  void Begin(float r, float g, float b, float a);
  // RGBA of pixel (x, y), y counted from the bottom.
  std::vector<uint8_t> Pixel(int x, int y) const;
  std::vector<uint8_t> Pixels() const;

 private:
  void Create();
  GLuint texture_ = 0, depth_ = 0, framebuffer_ = 0;
};

// One node per mesh, buffers inline; normals all (0, 0, 1).
struct GltfMesh {
  std::string name;
  std::vector<float> positions;  // xyz
  std::vector<float> uvs;        // uv, one pair per position
  std::vector<uint32_t> indices;
  int material = 0;
};
std::string WriteGltf(const std::vector<GltfMesh>& meshes, const std::vector<std::string>& materials);
// Left quad x in [-1, 0] (4 vertices, material "opaque") and right quad
// x in [0, 1] as two triangles with their own uvs, so that 6 vertices
// survive the import (material "glass"); both in z = 0 facing +z.
std::string TwoMeshModel();

}  // namespace gxtest
