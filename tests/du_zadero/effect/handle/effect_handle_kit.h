// Test kit of the effect handle: recording doubles of the beautify handle
// and the colour filter installed through the creation hooks, a stand-in
// module of chosen type, strength and configuration, and recorded records
// of the state callbacks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "du_zadero_effect.h"
#include "effect/handle/effect_engine_links.h"
#include "effect/module/inside_base_module.h"

namespace dz_test {

// Calls the doubles received, in order ("reset", "param 4 0 0.5", ...).
std::vector<std::string>& EngineCalls();

// What the doubles answer.
struct EngineScript {
  uint64_t detectBits = 0;
  float styleLoaded = 0.0f;  // filter parameter 1
  int loadResult = 0;
  bool throwInDetect = false;  // getDetectConfig throws std::runtime_error
  int renderResult = 0;        // beautify render and filter processing
  // Draws for the doubles' render and filter calls (engine 0 beautify, 2
  // filter); none: nothing is drawn.
  std::function<void(int engine, uint32_t source, uint32_t destination, int width, int height)>
      draw;
};
EngineScript& Script();

// Installs the doubles (or hooks that make no engine) for the scope.
class ScopedEngineDoubles {
 public:
  explicit ScopedEngineDoubles(bool makeBeautify = true, bool makeFilter = true);
  ~ScopedEngineDoubles();

 private:
  dovoradad::ar::effect::GXBeautifyFactory beautify_;
  dovoradad::ar::effect::GXColorFilterFactory filter_;
};

// A module of the given type, strength, configuration and name.
class StandInModule : public dovoradad::ar::effect::GXInsideBaseModule {
 public:
  StandInModule(dovoradad::ar::effect::GXPackageManager* packages, int type, float strength,
                uint64_t config, const std::string& name);
  int moduleType() override { return type_; }
  uint64_t detectConfig() override { return config_; }

 private:
  int type_;
  uint64_t config_;
};

// Records of the state callbacks (copies), cleared by the tests.
std::vector<gx_effect_module_info_t>& ModuleRecords();
std::vector<gx_effect_package_info_t>& PackageRecords();
void RecordModule(du_zadero_effect_handle_t handle, const gx_effect_module_info_t* info);
void RecordPackage(du_zadero_effect_handle_t handle, const gx_effect_package_info_t* info);

}  // namespace dz_test
