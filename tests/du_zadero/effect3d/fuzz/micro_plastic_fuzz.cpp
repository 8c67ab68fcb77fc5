// Bytes -> a "3dMicroPlastic" part document, its index dictionary and its FBX
// (two little-endian 16-bit lengths, then the document, the dictionary and
// the FBX bytes) -> a package in memory -> the micro-reshape module loaded on
// the calling thread into a face-mesh model -> three frames on the default
// mesh seen through a fixed transform: no crash, hang, out-of-bounds access
// or undefined conversion. Seeds: any ASCII FBX (the test kit writes them)
// behind a small document.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "effect/module/package_manager.h"
#include "effect/package/package_json.h"
#include "effect/package/zip_manager.h"
#include "effect3d/face_mesh_model.h"
#include "effect3d/micro_plastic_module.h"
#include "effect_package_kit.h"

namespace {

using namespace dovoradad::ar::effect;

struct MicroFuzzFrame {
  MicroFuzzFrame() {
    const std::vector<float> defaults = FaceMeshModel().defaultVertices();
    for (size_t v = 0; v * 3 + 2 < defaults.size(); ++v)
      points.push_back({320 + 200 * defaults[3 * v], 240 + 200 * defaults[3 * v + 1],
                        200 * defaults[3 * v + 2]});
    const float a[16] = {0.005f, 0, 0, -1.6f, 0, 0.005f, 0, -1.2f, 0, 0, 0.005f, 0, 0, 0, 0, 1};
    std::copy(a, a + 16, mesh.reference_matrix);
    mesh.p_vertices = points.data();
    mesh.vertex_count = static_cast<int>(points.size());
    mesh.inverse_scale = 2.0f;
    for (int i = 0; i < 106; ++i)
      face.face106.points_array[i] = {300.0f + static_cast<float>(i % 10) * 4.0f,
                                      220.0f + static_cast<float>(i / 10) * 4.0f};
    face.p_face_mesh = &mesh;
    detection.p_face = &face;
    detection.face_count = points.empty() ? 0 : 1;
  }
  std::vector<gx_point3f_t> points;
  du_zadero_face_mesh_t mesh{};
  du_zadero_face_t face{};
  du_zadero_human_action_t detection{};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const size_t documentLength = data[0] | (data[1] << 8);
  const size_t dictionaryLength = data[2] | (data[3] << 8);
  if (4 + documentLength + dictionaryLength > size) return 0;
  const char* text = reinterpret_cast<const char*>(data + 4);
  nlohmann::json part;
  std::string error;
  if (dovoradad::ParsePackageJson(text, documentLength, &part, &error) != 0) return 0;
  const std::string dictionary(text + documentLength, dictionaryLength);
  const std::string fbx(text + documentLength + dictionaryLength,
                        size - 4 - documentLength - dictionaryLength);

  static FaceMeshModel model;  // the render manager's, shared across loads
  static MicroFuzzFrame frame;
  static const int32_t triangles[] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
  if (frame.points.size() >= 9) model.setFaceMeshList(triangles, 3);
  dovoradad::ZipManager zip;
  std::string name;
  if (zip.LoadPackageFromBuffer(
          dz_test::ToBuffer(dz_test::ZipOf({{"micro/micro.json", "{}"},
                                            {"micro/face.fbx", fbx},
                                            {"micro/dic.txt", dictionary}})),
          name, 1, -1.0f) != 0)
    return 0;
  GXPackageManager manager(nullptr, &zip, nullptr);
  GX3DMicroPlasticModule module(&zip, &manager, &model);
  module.setPackageName("micro");
  module.setWaitForMaterial(true);
  module.parseJson(part, "3.0");
  for (const GXMicroGroup& group : module.microGroups())
    module.setGroupWeight(group.id, group.acceptsNegative ? -0.5f : 0.7f);
  for (int f = 1; f <= 3; ++f) {
    GXEventList events;
    module.updateInstances(&frame.detection);
    module.update(f, f == 2 ? 0 : 640, 480, &frame.detection, events, 0, 40.0f);
  }
  return 0;
}
