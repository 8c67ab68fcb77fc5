// Bytes -> a part description (through the package JSON reader), or raw
// floats as the face stretch's array values; the first byte picks the
// reader: deformation, face stretch, face exchange, face matting or array
// values. Then the module's states, a transition, frames on a fixed
// detection and the kind's CPU geometry (the point warp, the control points
// and point update, the face quads): no crash, hang, out-of-bounds access or
// undefined conversion.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "effect/module/package_manager.h"
#include "effect/package/package_json.h"
#include "face_effects/deformation_module.h"
#include "face_effects/face_exchange_module.h"
#include "face_effects/face_matting_module.h"
#include "face_effects/face_stretch_module.h"
#include "face_effects/matting_geometry.h"
#include "face_effects/stretch_geometry.h"
#include "face_geometry/standard_face.h"

namespace {

using namespace dovoradad::ar::effect;

// Every call returns the same static storage, so the pointer outlives the call, and the IDs, rolls
// and points are written afresh for each input. Point 14 of the third face, for instance, lands at
// (80 + 1 * 3, 28) = (83, 28).
du_zadero_human_action_t* FaceFuzzDetection() {
  static du_zadero_face_t faces[3] = {};
  static du_zadero_human_action_t result = {};
  for (int f = 0; f < 3; ++f) {
    faces[f].face106.ID = f + 1;
    faces[f].face106.roll = 30.0f * f;
    for (int k = 0; k < 106; ++k)
      faces[f].face106.points_array[k] = {40.0f * f + (k % 13) * 3.0f, 2.0f * k};
  }
  result.p_face = faces;
  result.face_count = 3;
  return &result;
}

void StretchGeometry(GXInsideFaceStretchModule& stretch, du_zadero_human_action_t* detection) {
  // Filled on the first call and kept for later inputs; if the load leaves it empty, the next call
  // tries again.
  static std::vector<float> standard;
  if (standard.empty()) dovoradad::getFaceKeypoints(standard);
  std::vector<StretchFace> faces;
  for (int i = 0; i < detection->face_count; ++i) {
    StretchFace f;
    f.points106 = detection->p_face[i].face106.points_array;
    f.forehead = StretchForeheadOf(f.points106, 64, 48);
    faces.push_back(f);
  }
  StretchControls controls;
  if (StretchControlPoints(faces, stretch.controlTable(), standard, 64, 48, 256, controls) != 0) return;
  // The eye distances are results of StretchControlPoints, so epsilon can only be computed after
  // that call has returned 0.
  const float eps = StretchEpsilon(64, 48, controls.faceEyeDistance, controls.standardEyeDistance);
  for (int k = 0; k < 106; k += 7)
    StretchMovePoint(detection->p_face[0].face106.points_array[k], controls.sources,
                     controls.destinations, eps);
}

}  // namespace

// The first byte picks the reader and the rest is its payload. Input that a reader refuses ends
// the run early with 0, like a full run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // Built once and shared by the modules of all inputs; they receive its address, so it has to
  // outlive them.
  static GXPackageManager manager(nullptr, nullptr, nullptr);
  du_zadero_human_action_t* detection = FaceFuzzDetection();
  // The same byte also sets the version and the image count further down: 0x80 is 128, so it gives
  // reader 3 (matting), version "2.0" and 128 % 7 = 2 images.
  const int which = data[0] % 5;
  if (which == 4) {
    // Array values: (index, x, y) triples as the export reads them.
    std::vector<float> values((size - 1) / sizeof(float));
    // Copied because data + 1 need not be aligned for float. Up to three trailing bytes are
    // dropped, and an empty vector is skipped since its data() may be null.
    if (!values.empty()) std::memcpy(values.data(), data + 1, values.size() * sizeof(float));
    std::vector<int16_t> indices;
    std::vector<float> points;
    for (size_t i = 0; i + 2 < values.size(); i += 3) {
      const float v = values[i];
      // Converting NaN or an out-of-range float to int16_t is undefined, so NaN and low values
      // become -32768 and high ones 32767; 12.9 truncates to 12.
      indices.push_back(v != v || v < -32768.0f ? -32768 : v > 32767.0f ? 32767 : static_cast<int16_t>(v));
      points.push_back(values[i + 1]);
      points.push_back(values[i + 2]);
    }
    GXInsideFaceStretchModule stretch(nullptr, &manager);
    stretch.setNewPoints(indices, points);
    StretchGeometry(stretch, detection);
    float out[8];
    // The count runs from 0 to 8, the length of out; 17 values give 17 % 9 = 8.
    stretch.getNewPoints(static_cast<int>(values.size() % 9), out);
    return 0;
  }
  nlohmann::json part;
  std::string error;
  if (dovoradad::ParsePackageJson(reinterpret_cast<const char*>(data + 1), size - 1, &part,
                                  &error) != 0)
    return 0;
  std::unique_ptr<GXInsideBaseModule> module;
  // Reader 4 has already returned, so the default case is reader 3 alone.
  switch (which) {
    case 0: module.reset(new GXInsideDeformationModule(nullptr, &manager)); break;
    case 1: module.reset(new GXInsideFaceStretchModule(nullptr, &manager)); break;
    case 2: module.reset(new GXInsideFaceExchangeModule(nullptr, &manager)); break;
    default: module.reset(new GXFaceMattingModule(nullptr, &manager)); break;
  }
  module->setName("pkg/part");
  module->setPackageName("pkg");
  if (module->parseBaseJson(part, data[0] & 0x80 ? "2.0" : "3.0", true) != 0) return 0;
  if (auto* matting = dynamic_cast<GXFaceMattingModule*>(module.get())) matting->setImageCount(data[0] % 7);
  GXEventList events;
  module->updateInstances(detection);
  GXPlayingParam play;
  play.loopCount = 2;
  module->setInstanceState(GX_STATE_PLAYING, &play, events, -1);
  for (int frame = 0; frame < 8; ++frame)
    module->update(frame, 40 + frame, 30, detection, events, frame % 5, 33.0f * frame);
  if (auto* deformation = dynamic_cast<GXInsideDeformationModule*>(module.get())) {
    // A copy, so the warps leave the shared detection alone; the four rotations run one after
    // another on this same copy.
    du_zadero_face_t face = detection->p_face[1];
    for (int rotation = 0; rotation < 4; ++rotation) WarpDeformationFace(face, deformation->shape(), rotation, 720, 1280);
    DeformationTable(deformation->shape().radialTable, deformation->offsetTable(),
                     deformation->shape().deformSize);
  }
  if (auto* stretch = dynamic_cast<GXInsideFaceStretchModule*>(module.get()))
    StretchGeometry(*stretch, detection);
  // Reset comes after the frames, so it meets a module that has been set playing rather than a new
  // one.
  module->resetStates();
  return 0;
}
