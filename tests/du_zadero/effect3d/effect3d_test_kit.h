// Test kit of the 3D effect suites: a package store and package manager whose
// render manager records the render instances asked for, 3D packages in
// memory, modules parsed from part texts, and detections built by hand.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "effect/module/package_manager.h"
#include "effect/package/zip_manager.h"
#include "effect_package_kit.h"

namespace e3d_test {

using dovoradad::ar::effect::Json;

// Records every render instance the modules ask for (and makes none).
class RecordingRenderLink : public dovoradad::ar::effect::GXRenderManagerLink {
 public:
  dovoradad::ar::effect::GXRenderInstance* findInstance(int32_t, int32_t) override {
    return nullptr;
  }
  dovoradad::ar::effect::GXRenderInstance* createInstance(
      dovoradad::ar::effect::GXInsideBaseModule* module, int32_t targetId) override;
  dovoradad::ar::effect::GXRenderInstance* createCombinedInstance(
      dovoradad::ar::effect::GXInsideBaseModule*) override {
    return nullptr;
  }
  void updateInstances(const dovoradad::ar::effect::GXRenderFrameContext&) override {}
  std::vector<std::pair<int32_t, int32_t>> requests;  // (module id, target)
  std::set<int32_t> targetsOf(int32_t moduleId) const;
};

class TestOwner : public dovoradad::ar::effect::GXPackageOwner {
 public:
  void* userHandle() override { return this; }
  double frameClockMs() override { return 0.0; }
  int32_t performanceHint() override { return 0; }
  dovoradad::ar::effect::GXRenderManagerLink* ensureRenderManager() override { return nullptr; }
};

class Env {
 public:
  explicit Env(bool waitForMaterials = false);
  ~Env();
  // Loads a zip of the members as package `package`.
  void Load(const std::string& package, const dz_test::Members& members);
  // A module of type `Module` parsed from `text` with the package version.
  template <typename Module>
  std::unique_ptr<Module> Make(const std::string& text, const std::string& version = "3.0",
                               int* result = nullptr, const std::string& package = "bear") {
    std::unique_ptr<Module> module(new Module(zip.get(), manager.get(), package));
    module->setPackageName(package);
    const int code = module->parseBaseJson(Json::parse(text), version, true);
    if (result) *result = code;
    return module;
  }

  TestOwner owner;
  RecordingRenderLink render;
  std::unique_ptr<dovoradad::ZipManager> zip;
  std::unique_ptr<dovoradad::ar::effect::GXPackageManager> manager;
};

// Log lines containing `text`.
int CountLines(const std::vector<std::string>& lines, const std::string& text);
// The RGBA pixel (x, y) of a read-back image of the given width.
inline const uint8_t* PixelAt(const std::vector<uint8_t>& image, int width, int x, int y) {
  return &image[4 * (size_t(y) * width + x)];
}

inline bool HasLine(const std::vector<std::string>& lines, const std::string& text) {
  return CountLines(lines, text) > 0;
}

// A detection whose records the test fills.
struct Detection {
  std::vector<du_zadero_face_t> faces;
  std::vector<gx_hand_record_t> hands;
  std::vector<gx_foot_record_t> feet;
  std::vector<gx_foot_record_t> wrists;
  du_zadero_human_action_t result{};
  void addFace(int id, du_zadero_face_mesh_t* mesh = nullptr);
  void addHand(int id, uint64_t action);
  void addFoot(int id);
  void addWrist(int id);
  du_zadero_human_action_t* get();
};

// A tracked face drawn from the head pose model's mean shape (x, y, z a
// point, in centimetres, y up): its 106 points at `scale` pixels a
// centimetre about (cx, cy), turned by `roll` radians in the picture, every
// point visible.
void SetModelFace(du_zadero_face_t& face, const float* meanShape, float cx, float cy, float scale,
                  float roll = 0.0f);

}  // namespace e3d_test
