/*
 * Builds simple test geometry whose rendered colour is known in advance. The square is written as
 * a glTF file and loaded through the engine's normal creation call, then its materials are
 * switched to a caller's program that ignores lights and textures. Pixels can thus be compared
 * with a plain colour.
 */
#include "flat_square_kit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gxrender/assimp_mesh.h"
#include "gxrender/legacy_material.h"
#include "gxrender/mesh_entity.h"
#include "gxrender/mesh_group.h"
#include "gxrender_test_kit.h"
#include "scene_gl_kit.h"

namespace gxtest {

std::unique_ptr<gxrender::CShader> FlatColourProgram() {
  static const char kVertex[] =
      "attribute vec3 position; uniform mat4 matProjViewModel;"
      "void main() { gl_Position = matProjViewModel * vec4(position, 1.0); }";
  static const char kFragment[] =
      "precision mediump float; uniform vec4 matColorDiffuse; void main() { gl_FragColor = matColorDiffuse; }";
  std::unique_ptr<gxrender::CShader> program(new gxrender::CShader());
  EXPECT_TRUE(program->CompileAndLink(kVertex, kFragment));
  return program;
}

gx_render_object_t* AddFlatSquare(gx_render_handle_t* handle, const std::string& dir, const std::string& name,
                                  float half, float z, gxrender::CShader* program, const float rgba[4]) {
  // The corners run counter-clockwise from the lower left, and triangles 0-1-2 and 0-2-3 share the
  // diagonal, so both face +z.
  const GltfMesh quad{name, {-half, -half, z, half, -half, z, half, half, z, -half, half, z},
                      {0, 0, 1, 0, 1, 1, 0, 1}, {0, 1, 2, 0, 2, 3}, 0};
  const std::string path = dir + "/" + name + ".gltf";
  const std::string text = WriteGltf({quad}, {"m"});
  WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
  gx_render_object_t* o = nullptr;
  EXPECT_EQ(gx_create_render_object(handle, &o, path.c_str(), name.c_str(), nullptr, 1, 0, 0), 0) << name;
  if (o == nullptr) return nullptr;
  for (gxrender::LegacyMaterial* m : o->mesh_entity->mesh()->meshGroup->materials) {
    // The material gets a raw pointer, so the caller must keep the program alive for as long as
    // the object can be drawn.
    m->program = program;
    std::memcpy(m->diffuse, rgba, 4 * sizeof(float));
    m->transparent = false;
  }
  return o;
}

}  // namespace gxtest
