// Test kit of the module machinery: scripted module kinds whose type,
// detection bits, frame count and instances a test chooses, with a log of
// the calls they receive; recording callbacks; small detection results.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "effect/module/action_events.h"
#include "effect/module/module_kinds.h"
#include "effect/module/transition_manager.h"
#include "effect/module/package_manager.h"

namespace dz_test {

using dovoradad::ar::effect::GXBaseParam;
using dovoradad::ar::effect::GXEventList;
using dovoradad::ar::effect::GXInsideBaseModule;
using dovoradad::ar::effect::GXModuleArgs;
using dovoradad::ar::effect::GXPackageManager;
using dovoradad::ar::effect::Json;

// What a scripted kind does; set per type id before modules are made.
struct ScriptedKind {
  uint64_t detect = 0;
  int frames = 1;
  // One instance per face ID of the detection (else the single instance).
  bool perFace = false;
  // parseJson's result.
  int parseResult = 0;
  // Run at the end of update (for re-entrant tests).
  std::function<void(GXInsideBaseModule&)> onUpdate = nullptr;
};

// Every call a scripted module receives: "<name>:<operation>", while
// RecordCalls() is set (benchmarks clear it).
std::vector<std::string>& CallLog();
bool& RecordCalls();

class ScriptedModule : public GXInsideBaseModule {
 public:
  ScriptedModule(int type, const GXModuleArgs& args);
  ~ScriptedModule() override;
  int moduleType() override { return type_; }
  uint64_t detectConfig() override;
  int frameCount() override;
  int parseJson(const Json& part, const std::string& version) override;
  int applyPatch(const std::string& name, const Json& patch) override;
  int updateInstances(const du_zadero_human_action_t* detection) override;
  int update(int32_t frameNumber, int32_t width, int32_t height,
             const du_zadero_human_action_t* detection, GXEventList& events, int32_t rotation,
             float elapsedMs) override;

  const du_zadero_human_action_t* lastDetection = nullptr;

 private:
  int type_;
};

// Kinds by type id, read by the scripted constructors.
std::map<int, ScriptedKind>& ScriptedKinds();
// Installs scripted constructors for the types (replacing whatever the
// process table holds) and removes them again on destruction.
class ScopedScriptedKinds {
 public:
  explicit ScopedScriptedKinds(const std::map<int, ScriptedKind>& kinds);
  ~ScopedScriptedKinds();

 private:
  std::map<int, dovoradad::ar::effect::ModuleConstructor> saved_;
};

// A detection with faces (ID, action mask) and hands (id, action mask).
struct Detection {
  Detection(std::vector<std::pair<int, uint64_t>> faces,
            std::vector<std::pair<int, uint64_t>> hands = {});
  du_zadero_human_action_t* get() { return &result; }
  std::vector<du_zadero_face_t> faceRecords;
  std::vector<gx_hand_record_t> handRecords;
  du_zadero_human_action_t result{};
};

// An owner with a settable clock; its handle is the address of `handle`.
class TestOwner : public dovoradad::ar::effect::GXPackageOwner {
 public:
  void* userHandle() override { return &handle; }
  double frameClockMs() override { return clockMs; }
  int32_t performanceHint() override { return 0; }
  dovoradad::ar::effect::GXRenderManagerLink* ensureRenderManager() override { return nullptr; }

  int handle = 0;
  double clockMs = 0.0;
};

// Package-state and module-state callbacks that append lines to a shared
// record ("pkg <name> <id> <state> <playCount>", "mod <name> <state> ...",
// "sound <op> <name> [<loops>|<bytes>]"), with an optional action run inside
// each call.
struct CallbackRecord {
  std::vector<std::string> lines;
  std::function<void(const std::string&)> inside;
};
// Installs every callback of the package manager writing into `record`.
void RecordCallbacks(GXPackageManager& manager, CallbackRecord* record);

// The engine's per-frame steps over a package manager and its transitions,
// in order: head animation, detection copy, animal faces, custom, sound,
// animal and human-action events, the state snapshot and its evaluation,
// module preparation, state changes and the module update.
class FrameRunner {
 public:
  FrameRunner(GXPackageManager& packages, dovoradad::ar::effect::GXTransitionManager& transitions)
      : packages_(packages), transitions_(transitions) {}
  void run(du_zadero_human_action_t* detection, const gx_animal_face_t* animals = nullptr,
           int animalCount = 0, int customMask = 0, float elapsedMs = 40.0f);
  const GXEventList& events() const { return events_; }
  size_t lastChangeCount() const { return changeCount_; }
  // Whether the frames update the head-pose service with their faces.
  bool updatePoses = true;

 private:
  GXPackageManager& packages_;
  dovoradad::ar::effect::GXTransitionManager& transitions_;
  dovoradad::ar::effect::ActionEventState human_;
  dovoradad::ar::effect::ActionEventState animal_;
  GXEventList events_;
  int frame_ = 0;
  size_t changeCount_ = 0;
};

}  // namespace dz_test
