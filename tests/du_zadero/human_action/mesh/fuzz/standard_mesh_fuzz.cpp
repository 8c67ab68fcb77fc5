// Standard mesh files of any content, then the mesh lists of both model
// sizes under every face model mode, and the remap and normals over a
// vertex array of the 2396-vertex layout.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "mesh_test_kit.h"
#include "utils/log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool quiet = [] {
    dovoradad::Logger::instance().set_threshold(5);
    return true;
  }();
  (void)quiet;
  if (size == 0 || size > (1u << 20)) return 0;
  mesh_test::TestMesh mesh;
  mesh.model_list = {0, 1, 2, -1, 0, 1, 0, 0, 0, -1, 0, 1, 0, 0, 0, -1, 0, 1, 0, 0, 0, -1, 0, 1};
  if (mesh.loadStandardObj(reinterpret_cast<const char*>(data), static_cast<int>(size)) != 0) return 0;
  std::vector<gx_point3f_t> vertices(2504, gx_point3f_t{1, 2, 3});
  for (size_t i = 0; i < vertices.size(); ++i) vertices[i].x = static_cast<float>(i);
  for (int model : {2396, 2422}) {
    mesh.SetModel(model);
    for (int mode = 0; mode < 128; mode += 9) {
      mesh.setFaceModelMode(static_cast<float>(mode));
      du_zadero_mesh_list_t l1{}, l2{};
      if (mesh.getMeshList(&l1, &l2) != 0) continue;
      for (int f = 0; f < l1.face_count; ++f) (void)l1.p_faces[3 * f + 2];
      for (int f = 0; f < l2.face_count; ++f) (void)l2.p_faces[3 * f + 2];
      std::vector<gx_point3f_t> v = vertices, normals;
      mesh.remapToTexcoords(v);
      mesh.computeNormals(v, normals);
    }
  }
  return 0;
}
