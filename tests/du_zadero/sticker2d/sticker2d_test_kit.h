// Test kit of the 2D sticker suites: a package store and package manager
// with a scripted clock, sticker packages in memory, modules parsed from
// part texts, and detections with faces and hands placed by hand.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "effect/module/package_manager.h"
#include "effect/package/zip_manager.h"
#include "effect_package_kit.h"
#include "sticker2d/sticker2d_module.h"

namespace s2d_test {

using dovoradad::ar::effect::GXInside2DStickerModule;
using dovoradad::ar::effect::Json;

// The engine side the package manager asks for its clock and hint.
class TestOwner : public dovoradad::ar::effect::GXPackageOwner {
 public:
  void* userHandle() override { return this; }
  double frameClockMs() override { return clock; }
  int32_t performanceHint() override { return hint; }
  dovoradad::ar::effect::GXRenderManagerLink* ensureRenderManager() override { return nullptr; }
  double clock = 0.0;
  int32_t hint = 0;
};

class StickerEnv {
 public:
  StickerEnv();
  ~StickerEnv();
  // Loads a package (its description "<package>/<package>.json" is added).
  void Load(const std::string& package, const dz_test::Members& members);
  // A module of part `part` of package `package` parsed from `text`; the
  // parse result goes to *result.
  std::unique_ptr<GXInside2DStickerModule> Make(const std::string& text,
                                                const std::string& package = "pkg",
                                                const std::string& part = "face",
                                                const std::string& version = "3.0",
                                                int* result = nullptr);
  void setTime(double ms) { manager->setCurrentTimeMs(ms); }
  // Performance hint 1: instanced drawing on GLES 3.
  void setHint(int32_t hint) { owner.hint = hint; }

  TestOwner owner;
  std::unique_ptr<dovoradad::ZipManager> zip;
  std::unique_ptr<dovoradad::ar::effect::GXPackageManager> manager;
};

// A detection whose faces and hands the test fills.
struct Detection {
  std::vector<du_zadero_face_t> faces;
  std::vector<gx_hand_record_t> hands;
  std::vector<gx_pointf_t> handPoints;
  du_zadero_human_action_t result{};
  // A face of tracking id `id` whose 106 points lie on a grid at (x0, y0)
  // with steps (dx, dy): point k at (x0 + (k % 11) * dx, y0 + (k / 11) * dy).
  void addFace(int id, float x0, float y0, float dx, float dy);
  void addHand(int id, uint64_t action, gx_rect_t rect, gx_pointf_t first);
  // Points the result at the vectors (call after the last add).
  du_zadero_human_action_t* get();
};

}  // namespace s2d_test
