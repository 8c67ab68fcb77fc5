/*
 * Supplies the module tests with fake modules, recorded callbacks and a complete frame loop.
 * Scripted constructors are put into the process-wide kind table, and the modules they build look
 * up their behaviour by type id at the time of each call and log what they receive. Callbacks of a
 * package manager end up as text lines in one record, which may also run a test's own action. The
 * frame runner gathers events, evaluates them against the current module states, applies the
 * resulting changes and only then updates the modules. The log, the scripts and the record pointer
 * are shared by the whole process, so a test clears or sets them before it relies on them.
 */
#include "module_test_kit.h"

#include "effect/module/module_kinds.h"
#include "head_pose/pose_calculator.h"

namespace dz_test {

using namespace dovoradad::ar::effect;

std::vector<std::string>& CallLog() {
  // Created on first use and kept until the process ends. Lines from earlier tests remain, so a
  // test clears the log before comparing it.
  static std::vector<std::string> log;
  return log;
}

bool& RecordCalls() {
  static bool on = true;
  return on;
}

namespace {
void Record(const std::string& line) {
  if (RecordCalls()) CallLog().push_back(line);
}
}  // namespace

std::map<int, ScriptedKind>& ScriptedKinds() {
  static std::map<int, ScriptedKind> kinds;
  return kinds;
}

namespace {
template <int Type>
GXInsideBaseModule* MakeScripted(const GXModuleArgs& args) {
  return new ScriptedModule(Type, args);
}

ModuleConstructor ScriptedConstructor(int type) {
  // Indexed by type id, so the order of the entries is their meaning and the type must lie between
  // 0 and 28. A new kind has to be appended at the end.
  static const ModuleConstructor table[] = {
      &MakeScripted<0>,  &MakeScripted<1>,  &MakeScripted<2>,  &MakeScripted<3>,
      &MakeScripted<4>,  &MakeScripted<5>,  &MakeScripted<6>,  &MakeScripted<7>,
      &MakeScripted<8>,  &MakeScripted<9>,  &MakeScripted<10>, &MakeScripted<11>,
      &MakeScripted<12>, &MakeScripted<13>, &MakeScripted<14>, &MakeScripted<15>,
      &MakeScripted<16>, &MakeScripted<17>, &MakeScripted<18>, &MakeScripted<19>,
      &MakeScripted<20>, &MakeScripted<21>, &MakeScripted<22>, &MakeScripted<23>,
      &MakeScripted<24>, &MakeScripted<25>, &MakeScripted<26>, &MakeScripted<27>,
      &MakeScripted<28>,
  };
  return table[type];
}
}  // namespace

ScriptedModule::ScriptedModule(int type, const GXModuleArgs& args)
    : GXInsideBaseModule(args.zipManager, args.packageManager), type_(type) {}

// Logged on real deletion and not on removal from the manager, which lets tests see when a removed
// module is finally destroyed.
ScriptedModule::~ScriptedModule() { Record(name_ + ":destroy"); }

// The script is read anew on each call, so a test can change it while modules exist. A type
// without a script gets a default entry through the map's operator.
uint64_t ScriptedModule::detectConfig() { return ScriptedKinds()[type_].detect; }

int ScriptedModule::frameCount() { return ScriptedKinds()[type_].frames; }

int ScriptedModule::parseJson(const Json&, const std::string&) {
  return ScriptedKinds()[type_].parseResult;
}

int ScriptedModule::applyPatch(const std::string& name, const Json& patch) {
  Record(name_ + ":patch:" + name);
  // The test picks the outcome in the patch itself: {"result": 3} returns 3, and a patch without
  // that key returns 0.
  return patch.value("result", 0);
}

int ScriptedModule::updateInstances(const du_zadero_human_action_t* detection) {
  if (!ScriptedKinds()[type_].perFace) return GXInsideBaseModule::updateInstances(detection);
  // A null detection ends the loop before it starts, so no instance is added.
  for (int i = 0; detection && i < detection->face_count; ++i) {
    const int id = detection->p_face[i].face106.ID;
    // Known faces keep their state. With IDs 1 and 2 in one frame and 2 and 3 in the next, only 3
    // is new; the entry for 1 is not removed here.
    if (instanceStates_.count(id)) continue;
    GXModuleInstanceState& state = instanceStates_[id];
    state.init(id, GX_STATE_INVISIBLE, frameCount());
  }
  return 0;
}

int ScriptedModule::update(int32_t frameNumber, int32_t width, int32_t height,
                           const du_zadero_human_action_t* detection, GXEventList& events,
                           int32_t rotation, float elapsedMs) {
  Record(name_ + ":update");
  lastDetection = detection;
  const int result = GXInsideBaseModule::update(frameNumber, width, height, detection, events,
                                                rotation, elapsedMs);
  // The hook may remove this module's own package, so it runs last. After it only the local result
  // is used and no member is read.
  if (ScriptedKinds()[type_].onUpdate) ScriptedKinds()[type_].onUpdate(*this);
  return result;
}

ScopedScriptedKinds::ScopedScriptedKinds(const std::map<int, ScriptedKind>& kinds) {
  for (const auto& kind : kinds) {
    // The current constructor must be fetched before the replacement below, or the destructor
    // would restore the scripted one.
    saved_[kind.first] = ModuleKinds().find(kind.first);
    ScriptedKinds()[kind.first] = kind.second;
    ModuleKinds().replace(kind.first, ScriptedConstructor(kind.first));
  }
}

ScopedScriptedKinds::~ScopedScriptedKinds() {
  for (const auto& entry : saved_) {
    ModuleKinds().replace(entry.first, entry.second);
    // The script is erased, not restored, so a nested scope needs types that the outer scope does
    // not use.
    ScriptedKinds().erase(entry.first);
  }
}

Detection::Detection(std::vector<std::pair<int, uint64_t>> faces,
                     std::vector<std::pair<int, uint64_t>> hands) {
  faceRecords.resize(faces.size());
  for (size_t i = 0; i < faces.size(); ++i) {
    faceRecords[i] = du_zadero_face_t{};
    faceRecords[i].face106.ID = faces[i].first;
    faceRecords[i].face_action = faces[i].second;
  }
  handRecords.resize(hands.size());
  for (size_t i = 0; i < hands.size(); ++i) {
    handRecords[i] = gx_hand_record_t{};
    handRecords[i].id = hands[i].first;
    handRecords[i].hand_action = hands[i].second;
  }
  // The result points into this object's own vectors. They must not be resized afterwards, and a
  // copied Detection would still point at the records of its source.
  result.p_face = faceRecords.empty() ? nullptr : faceRecords.data();
  result.face_count = static_cast<int>(faceRecords.size());
  result.p_hand = handRecords.empty() ? nullptr : handRecords.data();
  result.hand_count = static_cast<int>(handRecords.size());
}

namespace {
// The callbacks are plain functions without captures, so they find their target through this
// global. The latest call of RecordCallbacks decides where all lines go.
CallbackRecord* g_record = nullptr;

void Note(const std::string& line) {
  if (!g_record) return;
  g_record->lines.push_back(line);
  // Runs after the line is stored, so the line is there even when the action removes the package
  // being reported or triggers further callbacks.
  if (g_record->inside) g_record->inside(line);
}
}  // namespace

void RecordCallbacks(GXPackageManager& manager, CallbackRecord* record) {
  g_record = record;
  // The plus sign turns a lambda without captures into an ordinary function pointer, the form in
  // which the callbacks are passed on.
  manager.setCallback(GX_CALLBACK_PACKAGE_EVENT,
                      ToAnyCallback(+[](void*, const char* name, int id, int state, int count) {
                        Note("pkg " + std::string(name) + " " + std::to_string(id) + " " +
                             std::to_string(state) + " " + std::to_string(count));
                      }));
  // The last argument is left out of the line, so tests cannot compare it through the record.
  manager.setCallback(GX_CALLBACK_MODULE_STATE,
                      ToAnyCallback(+[](void*, const char* name, int id, int state, int frame,
                                        int target, uint64_t) {
                        Note("mod " + std::string(name) + " " + std::to_string(id) + " " +
                             std::to_string(state) + " " + std::to_string(frame) + " " +
                             std::to_string(target));
                      }));
  manager.setCallback(GX_CALLBACK_SOUND_LOAD,
                      ToAnyCallback(+[](void*, const void* data, const char* name, int length) {
                        // The bytes are taken by length and need no terminating zero, unlike the
                        // name.
                        Note("sound load " + std::string(name) + " " +
                             std::string(static_cast<const char*>(data), length));
                      }));
  manager.setCallback(GX_CALLBACK_SOUND_PLAY,
                      ToAnyCallback(+[](void*, const char* name, int loops) {
                        Note("sound play " + std::string(name) + " " + std::to_string(loops));
                      }));
  manager.setCallback(GX_CALLBACK_SOUND_PAUSE, ToAnyCallback(+[](void*, const char* name) {
                        Note("sound pause " + std::string(name));
                      }));
  manager.setCallback(GX_CALLBACK_SOUND_STOP, ToAnyCallback(+[](void*, const char* name) {
                        Note("sound stop " + std::string(name));
                      }));
  manager.setCallback(GX_CALLBACK_SOUND_UNLOAD, ToAnyCallback(+[](void*, const char* name) {
                        Note("sound unload " + std::string(name));
                      }));
  manager.setCallback(GX_CALLBACK_SOUND_RESUME, ToAnyCallback(+[](void*, const char* name) {
                        Note("sound resume " + std::string(name));
                      }));
  manager.setCallback(GX_CALLBACK_FRAME_EVENT,
                      ToAnyCallback(+[](void*, const char* name, int frame) {
                        Note("frame " + std::string(name) + " " + std::to_string(frame));
                        // An arbitrary value that a test can recognise when it comes back from
                        // fireFrameEvent.
                        return 7;
                      }));
}

void FrameRunner::run(du_zadero_human_action_t* detection, const gx_animal_face_t* animals,
                      int animalCount, int customMask, float elapsedMs) {
  const int w = 64, h = 64;
  ++frame_;
  events_.clear();
  const int animated =
      packages_.stepHeadAnimation(frame_, w, h, detection, 0, 0, false, elapsedMs);
  du_zadero_human_action_t copy{};
  du_zadero_human_action_t* inUse = detection;
  // The caller's struct stays as it is: head animations change a local copy, and the steps below
  // use whichever of the two applies.
  if (packages_.needsDetectionCopy() && detection) {
    copy = *detection;
    packages_.applyHeadAnimations(&copy);
    inUse = &copy;
  }
  if (updatePoses && inUse) packages_.getPoseCalculator()->updateFaces(inUse, 0, w, h);
  packages_.updateAnimalFaces(animals, animalCount, 0, w, h);
  if (customMask != 0) events_.push_back(std::make_shared<GXCustomEvent>(customMask));
  const GXEventList sounds = packages_.collectSoundEvents();
  // Sound events come after the custom one and before the animal and human ones, so events() shows
  // them in that order.
  events_.insert(events_.end(), sounds.begin(), sounds.end());
  generateAnimalEvents(animal_, animals, animalCount, packages_.getFaceCountChanged(), events_);
  generateHumanActionEvents(human_, inUse, nullptr, 0, packages_.getFaceCountChanged(), events_);
  std::vector<GXStateChange> changes =
      transitions_.evaluate(events_, packages_.collectModuleStates());
  // Counts the evaluated changes before they are applied, so it is valid even when applying them
  // fails.
  changeCount_ = changes.size();
  packages_.prepareModules(inUse);
  packages_.passStickerList({});
  // A failure ends the frame without a module update, although the frame number has already
  // advanced.
  if (packages_.applyStateChanges(changes) != 0) return;
  if (animated)
    packages_.updateModulesInRenderOrder(frame_, w, h, detection, inUse, 0, 0, false, elapsedMs);
  else
    packages_.updateModules(frame_, w, h, inUse, 0, 0, false, elapsedMs);
}

}  // namespace dz_test
