// 3D micro-reshape update: GX3DMicroPlasticModule::update on the default face
// mesh (its record's vertices, fitted through a known transform) with an FBX
// face of 5000 triangles over those vertices, a 5000-triangle face list and
// 106 + 134 key points, one blend shape driven at 0.5 (absolute time; the bar
// is 3 ms per frame).
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ascii_fbx_kit.h"
#include "dz_bench.h"
#include "effect/module/package_manager.h"
#include "effect/package/zip_manager.h"
#include "effect3d/face_mesh_model.h"
#include "effect3d/micro_plastic_module.h"
#include "effect_package_kit.h"

namespace {

using namespace dovoradad::ar::effect;

constexpr int kTriangles = 5000;
constexpr int kExtraPoints = 134;
constexpr int kW = 720;
constexpr int kH = 1280;

// Builds the whole scene in its constructor. Each early return leaves ready false, and the
// benchmark checks that flag before it touches the module. Several members hold raw pointers to
// other members, so a scene must not be copied or moved; the benchmark keeps a single static one.
struct MicroScene {
  MicroScene() : manager(nullptr, nullptr, nullptr) {
    const std::vector<float> defaults = model.defaultVertices();
    const int n = static_cast<int>(defaults.size() / 3);
    // Also keeps an empty vertex list from reaching t % n below, which would divide by zero.
    if (n < 64) return;
    // Triangles over the default vertices (their shape does not matter to
    // the cost): neighbours in vertex order and one row further.
    for (int t = 0; t < kTriangles; ++t) {
      const int i = t % n;
      // With n = 2530, t = 0 gives {0, 1, 47} and t = 2530 gives {0, 1, 48}: the t / n term shifts
      // the third corner, so the second round over the vertices does not repeat the first. The
      // modulo keeps each index below n.
      triangles.insert(triangles.end(), {i, (i + 1) % n, (i + 47 + t / n) % n});
    }
    dz_test::FbxMesh face;
    face.name = "face";
    for (int v = 0; v < n; ++v) {
      const float* p = &defaults[3 * static_cast<size_t>(v)];
      // Turns the axes from (x, y, z) to (x, -z, y), so (1, 2, 3) becomes (1, -3, 2).
      face.positions.insert(face.positions.end(), {p[0], -p[2], p[1]});
    }
    for (int index : triangles) face.triangles.push_back(static_cast<uint32_t>(index));
    dz_test::FbxBlendShape shape{"up", face.positions, {}};
    // Starting at 2 with a step of 3 touches only the third FBX component, which holds the default
    // mesh's y, so the shape lifts each vertex by 0.01 along that axis.
    for (size_t k = 2; k < shape.positions.size(); k += 3) shape.positions[k] += 0.01f;
    face.shapes = {shape};
    dz_test::FbxDocument document;
    document.meshes = {face};
    std::string name;
    zip.LoadPackageFromBuffer(
        dz_test::ToBuffer(dz_test::ZipOf({{"micro/micro.json", "{}"},
                                          {"micro/face.fbx", dz_test::AsciiFbx(document)}})),
        name, 1, -1.0f);
    module.reset(new GX3DMicroPlasticModule(&zip, &manager, &model));
    // The package name is the folder under which the zip keeps face.fbx, while the JSON gives only
    // the bare file name, so it is set before the parse.
    module->setPackageName("micro");
    module->setWaitForMaterial(true);
    if (module->parseJson(Json::parse(R"({"fbx": "face.fbx", "faceMeshName": "face",
        "plasticArray": [{"groupName": "lift", "groupBlendShapes": [
          {"name": "up", "blendshapeIndex": 0, "submeshIndex": 0, "maxWeight": 1}]}]})"),
                          "3.0") != 0)
      return;
    module->setGroupWeight(0, 0.5f);
    model.setFaceMeshList(triangles.data(), kTriangles);

    // The tracked mesh: the default mesh scaled into the frame.
    const float s = 300.0f;
    for (int v = 0; v < n; ++v) {
      const float* p = &defaults[3 * static_cast<size_t>(v)];
      // Scales by 300 and moves the origin to the frame centre: x = 0.5 becomes 360 + 150 = 510.
      // The depth is scaled but not moved.
      points.push_back({kW / 2.0f + s * p[0], kH / 2.0f + s * p[1], s * p[2]});
    }
    // The inverse of the mapping above, row by row with the offset in the fourth column: 510 / 300
    // - 360 / 300 = 0.5, the default x again.
    const float a[16] = {1 / s, 0, 0, -kW / 2.0f / s, 0, 1 / s, 0, -kH / 2.0f / s,
                         0, 0, 1 / s, 0, 0, 0, 0, 1};
    std::copy(a, a + 16, mesh.reference_matrix);
    // Taken only after the last push_back, because growing the vector could move its storage and
    // leave this pointer dangling.
    mesh.p_vertices = points.data();
    mesh.vertex_count = n;
    mesh.inverse_scale = 2.0f;
    // Key points at the centroids of triangles spread over the list.
    extra.resize(kExtraPoints);
    for (int k = 0; k < 106 + kExtraPoints; ++k) {
      // 37 shares no factor with 5000, so the 240 key points fall on 240 different triangles; k =
      // 136 wraps from 5032 to triangle 32.
      const int* t = &triangles[3 * static_cast<size_t>((k * 37) % kTriangles)];
      const gx_pointf_t c = {(points[t[0]].x + points[t[1]].x + points[t[2]].x) / 3,
                             (points[t[0]].y + points[t[1]].y + points[t[2]].y) / 3};
      (k < 106 ? face106Points[k] : extra[k - 106]) = c;
    }
    // The 106 points are copied into the detected face, whereas the extra points and the mesh are
    // only pointed to and must live as long as the detection is used.
    std::copy(face106Points, face106Points + 106, detectedFace.face106.points_array);
    detectedFace.p_extra_face_points = extra.data();
    detectedFace.extra_face_points_count = kExtraPoints;
    detectedFace.p_face_mesh = &mesh;
    detection.p_face = &detectedFace;
    detection.face_count = 1;
    ready = module->getStatus() == 1;
  }

  FaceMeshModel model;
  dovoradad::ZipManager zip;
  GXPackageManager manager;
  // Declared after the model, zip and manager it was given pointers to, so it is destroyed before
  // them.
  std::unique_ptr<GX3DMicroPlasticModule> module;
  std::vector<int32_t> triangles;
  std::vector<gx_point3f_t> points;
  std::vector<gx_pointf_t> extra;
  gx_pointf_t face106Points[106];
  du_zadero_face_mesh_t mesh{};
  du_zadero_face_t detectedFace{};
  du_zadero_human_action_t detection{};
  bool ready = false;
};

void BM_micro_update(benchmark::State& state) {
  // Static, so the FBX and the scene are built once, before any timing, and shared by repeated
  // entries into this function.
  static MicroScene scene;
  if (!scene.ready) {
    state.SkipWithError("no default face mesh or the FBX did not load");
    return;
  }
  GXEventList events;
  for (auto _ : state) {
    // The same detection goes in each time, so the loop measures a face that does not move between
    // frames.
    const int r = scene.module->update(1, kW, kH, &scene.detection, events, 0, 33.0f);
    benchmark::DoNotOptimize(r);
  }
  state.counters["mesh_points"] = static_cast<double>(scene.mesh.vertex_count);
  state.counters["fbx_vertices"] = static_cast<double>(scene.module->getFbxToObjMap().size());
  state.counters["key_points"] = static_cast<double>(scene.module->keypointMap().size());
}

BENCHMARK(BM_micro_update)->Unit(benchmark::kMillisecond);

}  // namespace
