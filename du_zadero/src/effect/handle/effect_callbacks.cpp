/*
 * Turns the package manager's hook calls into public package and module records and hands them to
 * the application. A hook looks up its adapter by user handle in a process-wide registry, fills a
 * record on its own stack and calls the adapter's callback; without an adapter or a callback it
 * returns quietly. Adapter constructors enter the registry before they install their hooks.
 * Nothing here removes an entry when an adapter goes away, so the matching Unregister function
 * must be called while both the adapter and the sticker engine still exist.
 */
#include "effect/handle/effect_callbacks.h"

#include <cstring>
#include <map>
#include <mutex>

#include "effect/handle/effect_records.h"
#include "effect/module/package_manager.h"
#include "effect/sticker/sticker_manager.h"
#include "utils/log.h"

namespace dovoradad {
namespace ar {
namespace effect {

namespace {

// Keyed by the user handle the package manager passes to its hooks, which
// is the sticker engine itself.
template <typename Adapter>
class CallbackRegistry {
 public:
  void insert(void* key, Adapter* adapter) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A key already present keeps its first adapter, so the old entry has to be erased before a
    // new adapter is built for the same engine.
    entries_.emplace(key, adapter);
  }
  void erase(void* key) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.erase(key);
  }
  // The lock covers only the lookup, not the use of the result: the application's callback runs
  // without it and may register or unregister adapters without a deadlock. The adapter must
  // therefore stay alive until the hook is done with it.
  Adapter* find(void* key) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : it->second;
  }
  size_t size() {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.size();
  }

 private:
  std::mutex mutex_;
  std::map<void*, Adapter*> entries_;
};

CallbackRegistry<GXPackageCallbackAdapter>& PackageRegistry() {
  static CallbackRegistry<GXPackageCallbackAdapter> registry;
  return registry;
}

CallbackRegistry<GXModuleCallbackAdapter>& ModuleRegistry() {
  static CallbackRegistry<GXModuleCallbackAdapter> registry;
  return registry;
}

void PackageHook(void* handle, const char* packageName, int packageId, int state,
                 int playCount) {
  GXPackageCallbackAdapter* adapter = PackageRegistry().find(handle);
  // Read once into a local, because the atomic may change between the test and the call.
  const du_zadero_effect_package_state_callback callback = adapter ? adapter->callback() : nullptr;
  if (!callback) return;
  gx_effect_package_info_t info;
  std::memset(&info, 0, sizeof(info));
  info.package_id = packageId;
  CopyRecordString(packageName ? packageName : "", info.name, sizeof(info.name));
  info.state = PublicPackageState(state);
  info.module_count = static_cast<int>(
      adapter->manager()->getPackageManager()->getModuleIdsOfPackage(packageId).size());
  info.play_count = playCount;
  callback(adapter->userData(), &info);
}

// The adapter with a callback, or null.
GXModuleCallbackAdapter* ActiveModuleAdapter(void* handle) {
  GXModuleCallbackAdapter* adapter = ModuleRegistry().find(handle);
  return adapter && adapter->callback() ? adapter : nullptr;
}

void Deliver(GXModuleCallbackAdapter* adapter, const gx_effect_module_info_t& info) {
  // Read anew rather than taken from ActiveModuleAdapter, so a callback cleared while the record
  // was being built is not called.
  if (const du_zadero_effect_module_state_callback callback = adapter->callback())
    callback(adapter->userData(), &info);
}

// A zeroed sound record: type sound, the sound module's id, name, state.
gx_effect_module_info_t SoundRecord(GXModuleCallbackAdapter* adapter, const char* soundName,
                                    int state) {
  gx_effect_module_info_t info;
  std::memset(&info, 0, sizeof(info));
  const std::string name = soundName ? soundName : "";
  info.type = EFFECT_MODULE_SOUND;
  info.module_id = adapter->manager()->getPackageManager()->findSoundModule(name);
  CopyRecordString(name, info.name, sizeof(info.name));
  info.state = state;
  return info;
}

void SoundLoadHook(void* handle, const void* data, const char* soundName, int length) {
  GXModuleCallbackAdapter* adapter = ActiveModuleAdapter(handle);
  if (!adapter) return;
  // The record points at this local, so the application has to copy the pointer and length out
  // before its callback returns.
  gx_effect_sound_data_t sound{data, length};
  gx_effect_module_info_t info = SoundRecord(adapter, soundName, EFFECT_MODULE_LOADED);
  info.data_type = EFFECT_MODULE_DATA_SOUND_BUFFER;
  info.data.pointer = &sound;
  Deliver(adapter, info);
}

void SoundPlayHook(void* handle, const char* soundName, int loops) {
  GXModuleCallbackAdapter* adapter = ActiveModuleAdapter(handle);
  if (!adapter) return;
  gx_effect_module_info_t info = SoundRecord(adapter, soundName, EFFECT_MODULE_PLAYING);
  info.data_type = EFFECT_MODULE_DATA_INTEGER;
  info.data.integer = loops;
  Deliver(adapter, info);
}

// The hook's arguments carry no state, so pause, stop, unload and resume each get their own
// instantiation; a stop, for example, is reported as EFFECT_MODULE_LAST_FRAME.
template <int State>
void SoundStateHook(void* handle, const char* soundName) {
  if (GXModuleCallbackAdapter* adapter = ActiveModuleAdapter(handle))
    Deliver(adapter, SoundRecord(adapter, soundName, State));
}

void ModuleStateHook(void* handle, const char* moduleName, int moduleId, int state,
                     int frameIndex, int targetId, unsigned long long detectConfig) {
  (void)moduleName;
  GXModuleCallbackAdapter* adapter = ActiveModuleAdapter(handle);
  if (!adapter) return;
  GXInsideBaseModule* module =
      adapter->manager()->getPackageManager()->getReportingModule(moduleId);
  if (!module) {
    DZ_LOGE("FATAL, module id #%d not found while event callback", moduleId);
    return;
  }
  gx_effect_module_info_t info;
  std::memset(&info, 0, sizeof(info));
  // Fills in the module's own data first; the event's target, state, frame and detect config are
  // written after it and win.
  FillModuleInfo(*module, &info);
  info.target_id = targetId;
  // Both bounds are included; a state outside them reaches the application as unloaded.
  info.state = state >= EFFECT_MODULE_FIRST_FRAME && state <= EFFECT_MODULE_INVISIBLE
                   ? state
                   : EFFECT_MODULE_UNLOADED;
  info.frame_index = frameIndex;
  info.detect_config = detectConfig;
  Deliver(adapter, info);
}

// A frame event is reported without a module: type and module_id stay 0, the event's name goes to
// name and its value to frame_index. The answer is 0 whether or not anything was delivered.
int FrameEventHook(void* handle, const char* eventName, int value) {
  GXModuleCallbackAdapter* adapter = ActiveModuleAdapter(handle);
  if (!adapter) return 0;
  gx_effect_module_info_t info;
  std::memset(&info, 0, sizeof(info));
  CopyRecordString(eventName ? eventName : "", info.name, sizeof(info.name));
  info.state = EFFECT_MODULE_PLAYING;
  info.frame_index = value;
  Deliver(adapter, info);
  return 0;
}

}  // namespace

GXPackageCallbackAdapter::GXPackageCallbackAdapter(void* userData, GXStickerManager* manager)
    : GXStateCallbackAdapter(userData, manager) {
  PackageRegistry().insert(manager->userHandle(), this);
  manager->setParamPtr(GX_CALLBACK_PACKAGE_EVENT, ToAnyCallback(&PackageHook));
}

GXModuleCallbackAdapter::GXModuleCallbackAdapter(void* userData, GXStickerManager* manager)
    : GXStateCallbackAdapter(userData, manager) {
  ModuleRegistry().insert(manager->userHandle(), this);
  // One common pointer type lets hooks of different signatures share the table, so pairing each
  // event type with a hook of the right arguments is up to whoever edits it.
  const struct {
    int type;
    GXAnyCallback hook;
  } hooks[] = {
      {GX_CALLBACK_SOUND_LOAD, ToAnyCallback(&SoundLoadHook)},
      {GX_CALLBACK_SOUND_PLAY, ToAnyCallback(&SoundPlayHook)},
      {GX_CALLBACK_SOUND_PAUSE, ToAnyCallback(&SoundStateHook<EFFECT_MODULE_PAUSED>)},
      {GX_CALLBACK_SOUND_STOP, ToAnyCallback(&SoundStateHook<EFFECT_MODULE_LAST_FRAME>)},
      {GX_CALLBACK_SOUND_UNLOAD, ToAnyCallback(&SoundStateHook<EFFECT_MODULE_UNLOADED>)},
      {GX_CALLBACK_SOUND_RESUME, ToAnyCallback(&SoundStateHook<EFFECT_MODULE_RESUMED>)},
      {GX_CALLBACK_MODULE_STATE, ToAnyCallback(&ModuleStateHook)},
      {GX_CALLBACK_FRAME_EVENT, ToAnyCallback(&FrameEventHook)},
  };
  for (const auto& h : hooks) manager->setParamPtr(h.type, h.hook);
}

void UnregisterPackageCallbacks(GXStickerManager* manager) {
  // Reads the user handle from the engine, so it must run before the engine is destroyed. The
  // installed hook stays in place and finds no adapter from then on.
  if (manager) PackageRegistry().erase(manager->userHandle());
}

void UnregisterModuleCallbacks(GXStickerManager* manager) {
  if (manager) ModuleRegistry().erase(manager->userHandle());
}

size_t PackageCallbackRegistrySize() { return PackageRegistry().size(); }

size_t ModuleCallbackRegistrySize() { return ModuleRegistry().size(); }

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
