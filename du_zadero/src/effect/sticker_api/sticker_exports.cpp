// The du_zadero_sticker_ family: handle, packages, modules, frames and the
// handle-level parameters. Each export guards its body: no exception leaves
// the C interface (-4).
#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "du_zadero_sticker.h"
#include "effect/module/package_manager.h"
#include "effect/sticker_api/sticker_api_guard.h"
#include "gl/gl_export_guard.h"
#include "gl/gl_texture_limit.h"
#include "utils/export_checks.h"
#include "utils/log.h"

using dovoradad::RunExportGuarded;
using dovoradad::ar::effect::GXInsideBaseModule;
using dovoradad::ar::effect::GXStickerManager;
using dovoradad::ar::effect::MaskFrameTaken;
using dovoradad::ar::effect::PackageBytesGiven;
using dovoradad::ar::effect::RemoveLoadedPackage;
using dovoradad::ar::effect::RunVoidExportGuarded;
using dovoradad::ar::effect::StickerEngineOf;

namespace {

// One frame and its end: update and draw, then the masks' updated flag is
// cleared for the next frame whatever the frame gave.
int StickerFrame(const char* entry, GXStickerManager* engine, unsigned int input, int width,
                 int height, int rotate, int rotate2, bool mirror,
                 const du_zadero_human_action_t* detection, const du_zadero_input_params* custom,
                 unsigned int output, unsigned char* buffer, int format, bool readBack) {
  // A missing detection result is refused before the engine or GL is touched, so the mask flag
  // keeps its value for the next frame.
  if (!detection) return dovoradad::RefuseMissing(entry, "detection result");
  // The frame check below is given only rotate, so the second rotation needs a check of its own.
  if (!dovoradad::RotationTaken(entry, rotate2)) return -1;
  // The pixel buffer is checked before anything is drawn, so a bad buffer or format costs no
  // rendering. Without read-back, buffer and format are not looked at, which is why the
  // texture-only entries can pass null and 0.
  if (readBack && !dovoradad::OutputTaken(entry, buffer, format, true, width, height)) return -1;
  // Both textures, the frame sides and the first rotation are checked together. The code that
  // comes back goes to the caller unchanged, so a refusal here need not be -1.
  const int checked =
      dovoradad::gl_check_texture_frame(entry, input, output, width, height, rotate);
  if (checked != 0) return checked;
  int r = engine->processFrame(input, width, height, rotate, rotate2, mirror, detection, custom,
                               output, nullptr, nullptr);
  // Pixels are read from the output texture only once the frame has been drawn into it. After a
  // failed frame readPixels is not called and the frame's own code is returned; after a good one
  // the result is that of the read-back.
  if (r == 0 && readBack) r = engine->readPixels(output, width, height, buffer, format);
  // Reached when processFrame or readPixels returned an error too, but not after the refusals
  // above, which return earlier and leave the flag as it was.
  engine->clearMaskUpdated();
  return r;
}

// A frame with the animal faces it draws on: both are checked before the
// engine takes the faces (a refused frame leaves the earlier ones).
int StickerFrameWithAnimals(const char* entry, GXStickerManager* engine, unsigned int input,
                            int width, int height, int rotate, int rotate2, bool mirror,
                            const du_zadero_human_action_t* detection,
                            const du_zadero_input_params* custom, const gx_animal_face_t* animals,
                            int animal_count, unsigned int output, unsigned char* buffer,
                            int format, bool readBack) {
  // StickerFrame looks at the detection result again, but by then the engine would already hold
  // the new faces; this earlier look keeps a call without detection from replacing them.
  if (!detection) return dovoradad::RefuseMissing(entry, "detection result");
  if (!dovoradad::ListTaken(entry, "animal", animals, animal_count)) return -1;
  // The GL guard is opened here and spans both the faces and the frame, so the two animal entries
  // call this helper directly. The plain entries open the same guard around StickerFrame
  // themselves.
  return dovoradad::RunGLExportGuarded(entry, [&] {
    // The faces must be set before the frame is processed: processFrame has no parameter for them
    // and can find them only in the engine.
    engine->setAnimalFaces(animals, animal_count);
    return StickerFrame(entry, engine, input, width, height, rotate, rotate2, mirror, detection,
                        custom, output, buffer, format, readBack);
  });
}

}  // namespace

extern "C" {

// The caller's handle is cleared before any work, so a failed creation leaves null there and not
// an old value. Results are 0 for success, -3 when there is no memory for the engine object and -4
// for an exception.
int du_zadero_sticker_create(du_zadero_sticker_handle_t* handle) {
  if (!handle) return dovoradad::RefuseMissing("du_zadero_sticker_create", "place for the handle");
  *handle = nullptr;
  return RunExportGuarded("du_zadero_sticker_create", [&] {
    // The nothrow form gives null only when the object's own allocation fails. An exception thrown
    // inside the constructor still travels on to the guard around this body.
    GXStickerManager* engine = new (std::nothrow) GXStickerManager();
    if (!engine) return -3;
    *handle = dovoradad::PublishHandle(engine);
    return 0;
  });
}

// This does not go through StickerEngineOf, whose engine lock would make it wait for a call still
// running on another thread.
void du_zadero_sticker_destroy(du_zadero_sticker_handle_t handle) {
  // Only the call that takes the handle out of the live set frees it, at
  // once or as the last call running on it returns (one whose callback
  // destroys the handle, or one on another thread). Its callbacks stop at
  // once: the application may free what they use as soon as this returns.
  dovoradad::RetireHandle<GXStickerManager>(handle, &dovoradad::DeleteGLHandle<GXStickerManager>,
                                            [](GXStickerManager& e) { e.silenceCallbacks(); });
}

// Neither reads the handle: both do nothing.
int du_zadero_sticker_create_package(du_zadero_sticker_handle_t) { return 0; }
int du_zadero_sticker_get_packages(du_zadero_sticker_handle_t) { return 0; }

// The new module is made by the package manager under the given package. The caller may pass a
// null module_id when the id is of no interest. A factory that gives no module yields -4, the same
// code as an exception.
int du_zadero_sticker_create_module(du_zadero_sticker_handle_t handle, int module_type,
                                    int package_id, int* module_id) {
  // The call object is made outside the guarded body and lives to the end of the function, so the
  // handle and its lock are still held while the body runs and while an exception from it is
  // handled.
  const auto engine = StickerEngineOf(handle);
  if (!engine) return -2;
  return RunExportGuarded("du_zadero_sticker_create_module", [&] {
    GXInsideBaseModule* module =
        engine->getPackageManager()->ModuleTypeFactory(module_type, package_id, "");
    if (!module) return -4;
    if (module_id) *module_id = module->getModuleId();
    return 0;
  });
}

// Loads a package from a path; the buffer variant below reaches the same engine method with an
// empty path and the bytes instead. The engine's own result is returned, and package_id is handed
// on without being looked at here.
int du_zadero_sticker_add_package(du_zadero_sticker_handle_t handle, const char* path,
                                  int* package_id) {
  const auto engine = StickerEngineOf(handle);
  if (!engine) return -2;
  // addPackage takes the path as a string object, as the empty std::string in the buffer variant
  // shows, and a null pointer cannot be turned into one. Null therefore has to be stopped before
  // the call.
  if (!path) {
    DZ_LOGE("du_zadero_sticker_add_package: no path");
    return -1;
  }
  return RunExportGuarded("du_zadero_sticker_add_package", [&] {
    return engine->addPackage(path, nullptr, 0, package_id);
  });
}

int du_zadero_sticker_add_package_from_buffer(du_zadero_sticker_handle_t handle, const void* data,
                                              int length, int* package_id) {
  const auto engine = StickerEngineOf(handle);
  if (!engine) return -2;
  static const char kName[] = "du_zadero_sticker_add_package_from_buffer";
  // Checked before the engine is asked, since the path passed along is empty and the bytes are the
  // only source of the package.
  if (!PackageBytesGiven(kName, data, length)) return -1;
  return RunExportGuarded(kName, [&] {
    return engine->addPackage(std::string(), data, length, package_id);
  });
}

// Unlike du_zadero_sticker_add_package, this hands the path on as given, null included; the buffer
// variant calls the same method with a null path and the bytes.
int du_zadero_sticker_change_package(du_zadero_sticker_handle_t handle, const char* path,
                                     int* package_id) {
  const auto engine = StickerEngineOf(handle);
  if (!engine) return -2;
  return RunExportGuarded("du_zadero_sticker_change_package", [&] {
    return engine->changePackage(path, nullptr, 0, package_id);
  });
}

int du_zadero_sticker_change_package_from_buffer(du_zadero_sticker_handle_t handle,
                                                 const void* data, int length, int* package_id) {
  const auto engine = StickerEngineOf(handle);
  if (!engine) return -2;
  static const char kName[] = "du_zadero_sticker_change_package_from_buffer";
  // A null or empty buffer is refused here with -1, so changePackage is not called with neither a
  // path nor bytes.
  if (!PackageBytesGiven(kName, data, length)) return -1;
  return RunExportGuarded(kName, [&] {
    return engine->changePackage(nullptr, data, length, package_id);
  });
}

// An id that no package has gives -1, so removing the same package twice succeeds once and then
// reports the second call.
int du_zadero_sticker_remove_package(du_zadero_sticker_handle_t handle, int package_id) {
  const auto engine = StickerEngineOf(handle);
  if (!engine) return -2;
  return RunExportGuarded("du_zadero_sticker_remove_package",
                          [&] { return RemoveLoadedPackage(*engine, package_id); });
}

// There is no result to carry an error: a null or destroyed handle is passed over silently, and an
// exception is only logged.
void du_zadero_sticker_clear_packages(du_zadero_sticker_handle_t handle) {
  const auto engine = StickerEngineOf(handle);
  if (!engine) return;
  RunVoidExportGuarded("du_zadero_sticker_clear_packages", [&] { engine->removeAllPackages(); });
}

int du_zadero_sticker_replay_package(du_zadero_sticker_handle_t handle, int package_id) {
  const auto engine = StickerEngineOf(handle);
  if (!engine) return -2;
  return RunExportGuarded("du_zadero_sticker_replay_package",
                          [&] { return engine->replayPackage(package_id); });
}

// Moves a module between packages without making it anew, so it stays the same object. An unknown
// module gives -1; a module already in the target package is left alone with 0.
int du_zadero_sticker_move_module_to_package(du_zadero_sticker_handle_t handle, int module_id,
                                             int package_id) {
  const auto engine = StickerEngineOf(handle);
  if (!engine) return -2;
  return RunExportGuarded("du_zadero_sticker_move_module_to_package", [&] {
    auto* packages = engine->getPackageManager();
    GXInsideBaseModule* module = packages->getModule(module_id);
    if (!module) {
      DZ_LOGE("No module for id %d.\n", module_id);
      return -1;
    }
    if (module->getPackageId() != package_id) {
      // Ownership passes from the old package to this pointer and then to the new package, so the
      // module has one owner at each moment and is freed if an exception comes in between. The raw
      // module pointer must not be relied on after the hand-over.
      std::unique_ptr<GXInsideBaseModule> detached = packages->detachModule(module_id);
      if (detached) packages->adoptModule(std::move(detached), package_id, "");
    }
    return 0;
  });
}

// Takes out the module and also the transitions tied to it, which the transition manager keeps
// separately under the module's id. The result is 0 whether or not a module had that id.
int du_zadero_sticker_remove_module(du_zadero_sticker_handle_t handle, int module_id) {
  const auto engine = StickerEngineOf(handle);
  if (!engine) return -2;
  return RunExportGuarded("du_zadero_sticker_remove_module", [&] {
    engine->getPackageManager()->removeModule(module_id);
    // The module may already be gone at this point, so its transitions are found by id and not
    // through the module.
    engine->getTransitionManager()->removeModuleTransitions(module_id);
    return 0;
  });
}

// The count goes both ways: on entry it is the room in the caller's array, on success the number
// of modules written. A caller can learn the number beforehand from
// du_zadero_sticker_get_param_int with type 8.
int du_zadero_sticker_get_modules(du_zadero_sticker_handle_t handle,
                                  gx_sticker_module_info_t* modules, int* count) {
  const auto engine = StickerEngineOf(handle);
  if (!engine) return -2;
  // The pointer has to be checked first, as the next test reads the capacity through it.
  if (!count) return dovoradad::RefuseMissing("du_zadero_sticker_get_modules", "module capacity");
  if (!modules || *count < 0)
    return dovoradad::RefuseList("du_zadero_sticker_get_modules", "module", modules, *count);
  return RunExportGuarded("du_zadero_sticker_get_modules", [&] {
    // The list holds plain pointers to modules owned elsewhere. They are used only inside this
    // body, while the handle's lock keeps other calls on this handle out.
    const std::vector<GXInsideBaseModule*> live = engine->getPackageManager()->getAllModules();
    const int n = static_cast<int>(live.size());
    int result = 0;
    // With room for 2 and 5 live modules, the first 2 entries are still filled, the count stays 2
    // and the result is -3. With room for 8, the count becomes 5 and the result is 0.
    if (*count < n) {
      DZ_LOGE("module info memory not enough");
      result = -3;
    } else {
      *count = n;
    }
    // The bound is the count as settled above, which is the smaller of the capacity and the number
    // of live modules, so neither array is overrun.
    for (int i = 0; i < *count; ++i) {
      GXInsideBaseModule* module = live[static_cast<size_t>(i)];
      gx_sticker_module_info_t& info = modules[i];
      info.module_id = module->getModuleId();
      info.package_id = module->getPackageId();
      info.module_type = module->moduleType();
      info.enabled = module->isEnabled();
      // The whole field is zeroed first. As the copy below leaves at least the last byte alone,
      // the name ends in a zero even when it had to be cut, and no old bytes of the caller's array
      // remain behind a short name.
      std::memset(info.name, 0, sizeof(info.name));
      const std::string name = module->getName();
      std::memcpy(info.name, name.data(), std::min(name.size(), sizeof(info.name) - 1));
    }
    return result;
  });
}

// The value is written by the engine, and its result is returned as it is.
int du_zadero_sticker_get_needed_input_params(du_zadero_sticker_handle_t handle, int* out) {
  const auto engine = StickerEngineOf(handle);
  if (!engine) return -2;
  if (!out)
    return dovoradad::RefuseMissing("du_zadero_sticker_get_needed_input_params",
                                    "place for the parameters");
  return RunExportGuarded("du_zadero_sticker_get_needed_input_params",
                          [&] { return engine->getNeededInputParams(out); });
}

// The answer is the union of what the triggers and the modules ask for: with trigger bits 0x1 and
// module bits 0x6 the caller gets 0x7, and a bit wanted by both appears once.
int du_zadero_sticker_get_trigger_action(du_zadero_sticker_handle_t handle,
                                         unsigned long long* out) {
  const auto engine = StickerEngineOf(handle);
  if (!engine) return -2;
  if (!out)
    return dovoradad::RefuseMissing("du_zadero_sticker_get_trigger_action",
                                    "place for the actions");
  return RunExportGuarded("du_zadero_sticker_get_trigger_action", [&] {
    *out = engine->getTriggerConfig() | engine->getModuleDetectConfig();
    return 0;
  });
}

// The animal bits are reported apart from those of du_zadero_sticker_get_trigger_action, which
// does not include them, so a caller needing both has to ask twice.
int du_zadero_sticker_get_animal_detect_config(du_zadero_sticker_handle_t handle,
                                               unsigned long long* out) {
  const auto engine = StickerEngineOf(handle);
  if (!engine) return -2;
  if (!out)
    return dovoradad::RefuseMissing("du_zadero_sticker_get_animal_detect_config",
                                    "place for the bits");
  return RunExportGuarded("du_zadero_sticker_get_animal_detect_config", [&] {
    *out = engine->getAnimalDetectConfig();
    return 0;
  });
}

int du_zadero_sticker_update_internal_mask(du_zadero_sticker_handle_t handle,
                                           const du_zadero_human_action_t* first,
                                           const du_zadero_human_action_t* second, int width,
                                           int height, int rotate) {
  const auto engine = StickerEngineOf(handle);
  if (!engine) return -2;
  // Rotation and sides are settled before the engine sees the mask update. The two detection
  // results are not tested here and reach UpdateMask as given.
  if (!MaskFrameTaken("du_zadero_sticker_update_internal_mask", width, height, rotate)) return -1;
  return RunExportGuarded("du_zadero_sticker_update_internal_mask",
                          [&] { return engine->UpdateMask(first, second, width, height, rotate); });
}

// Draws a frame from the input to the output texture without read-back; the null buffer, the 0
// format and the false at the end of the call say so.
int du_zadero_sticker_process_texture(du_zadero_sticker_handle_t handle, unsigned int input,
                                      int width, int height, int rotate, int rotate2, bool mirror,
                                      const du_zadero_human_action_t* detection,
                                      const du_zadero_input_params* custom, unsigned int output) {
  const auto engine = StickerEngineOf(handle);
  if (!engine) return -2;
  return dovoradad::RunGLExportGuarded("du_zadero_sticker_process_texture", [&] {
    return StickerFrame("du_zadero_sticker_process_texture", engine.get(), input, width, height,
                        rotate, rotate2, mirror, detection, custom, output, nullptr, 0, false);
  });
}

// As du_zadero_sticker_process_texture, with animal faces that are stored in the engine before the
// frame is drawn.
int du_zadero_sticker_process_texture_both(du_zadero_sticker_handle_t handle, unsigned int input,
                                           int width, int height, int rotate, int rotate2,
                                           bool mirror, const du_zadero_human_action_t* detection,
                                           const du_zadero_input_params* custom,
                                           const gx_animal_face_t* animals, int animal_count,
                                           unsigned int output) {
  const auto engine = StickerEngineOf(handle);
  if (!engine) return -2;
  return StickerFrameWithAnimals("du_zadero_sticker_process_texture_both", engine.get(), input,
                                 width, height, rotate, rotate2, mirror, detection, custom,
                                 animals, animal_count, output, nullptr, 0, false);
}

// Draws the frame and then copies the output texture into the caller's buffer. The buffer has to
// fit the frame's width and height in the given pixel format.
int du_zadero_sticker_process_and_output_texture(du_zadero_sticker_handle_t handle,
                                                 unsigned int input, int width, int height,
                                                 int rotate, int rotate2, bool mirror,
                                                 const du_zadero_human_action_t* detection,
                                                 const du_zadero_input_params* custom,
                                                 unsigned int output, unsigned char* buffer,
                                                 int pixel_format) {
  const auto engine = StickerEngineOf(handle);
  if (!engine) return -2;
  return dovoradad::RunGLExportGuarded("du_zadero_sticker_process_and_output_texture", [&] {
    return StickerFrame("du_zadero_sticker_process_and_output_texture", engine.get(), input, width,
                        height, rotate, rotate2, mirror, detection, custom, output, buffer,
                        pixel_format, true);
  });
}

// Joins the two extensions of the plain frame: the animal faces are taken first, then the frame is
// drawn and read back into the buffer.
int du_zadero_sticker_process_and_outout_texture_both(
    du_zadero_sticker_handle_t handle, unsigned int input, int width, int height, int rotate,
    int rotate2, bool mirror, const du_zadero_human_action_t* detection,
    const du_zadero_input_params* custom, const gx_animal_face_t* animals, int animal_count,
    unsigned int output, unsigned char* buffer, int pixel_format) {
  const auto engine = StickerEngineOf(handle);
  if (!engine) return -2;
  return StickerFrameWithAnimals("du_zadero_sticker_process_and_outout_texture_both",
                                 engine.get(), input, width, height, rotate, rotate2, mirror,
                                 detection, custom, animals, animal_count, output, buffer,
                                 pixel_format, true);
}

// Hands out a pointer into the engine's own list, not a copy, so the caller must not free it or
// use it after the handle is destroyed.
int du_zadero_sticker_get_hotlink_info(du_zadero_sticker_handle_t handle,
                                       gx_sticker_hotlink_info_t** infos, int* count) {
  // Not const, unlike in the other exports, because handOut gives up the lock and ends the call.
  // The engine must not be used through this object afterwards.
  auto engine = StickerEngineOf(handle);
  if (!engine) return -2;
  if (!infos || !count)
    return dovoradad::RefuseMissing("du_zadero_sticker_get_hotlink_info",
                                    infos ? "place for the count" : "place for the regions");
  *infos = nullptr;
  *count = 0;
  const int rc = RunExportGuarded("du_zadero_sticker_get_hotlink_info", [&] {
    const auto& regions = engine->getHotlinks();
    // Without regions the outputs keep the null and 0 set above and the result is still 0, so a
    // null list is a normal answer and not an error.
    if (!regions.empty()) {
      *infos = const_cast<gx_sticker_hotlink_info_t*>(regions.data());
      *count = static_cast<int>(regions.size());
    }
    return 0;
  });
  // The regions live in the handle.
  return engine.handOut(rc, [&] {
    *infos = nullptr;
    *count = 0;
  });
}

// Sets the same engine switch as du_zadero_sticker_set_param_bool with type 1; the later of the
// two calls wins.
int du_zadero_sticker_set_waiting_material_loaded(du_zadero_sticker_handle_t handle, bool wait) {
  const auto engine = StickerEngineOf(handle);
  if (!engine) return -2;
  return RunExportGuarded("du_zadero_sticker_set_waiting_material_loaded", [&] {
    engine->setWaitingMaterialLoaded(wait);
    return 0;
  });
}

int du_zadero_sticker_set_min_interval(du_zadero_sticker_handle_t handle, float interval_ms) {
  const auto engine = StickerEngineOf(handle);
  if (!engine) return -2;
  // The interval goes through the same check as the float parameters, so a value that is not a
  // number is refused with -1 and the earlier interval stays.
  if (!dovoradad::SettingTaken("du_zadero_sticker_set_min_interval", interval_ms)) return -1;
  return RunExportGuarded("du_zadero_sticker_set_min_interval", [&] {
    engine->setMinInterval(interval_ms);
    return 0;
  });
}

// The hint is passed to the engine without a range check here.
int du_zadero_sticker_set_performance_hint(du_zadero_sticker_handle_t handle, int hint) {
  const auto engine = StickerEngineOf(handle);
  if (!engine) return -2;
  return RunExportGuarded("du_zadero_sticker_set_performance_hint", [&] {
    engine->setPerformanceHint(hint);
    return 0;
  });
}

// Returns what ClearRemovedResources gives. The handle stays live and can be used on.
int du_zadero_sticker_release_gl_resource(du_zadero_sticker_handle_t handle) {
  const auto engine = StickerEngineOf(handle);
  if (!engine) return -2;
  return RunExportGuarded("du_zadero_sticker_release_gl_resource",
                          [&] { return engine->ClearRemovedResources(); });
}

int du_zadero_sticker_reset_output_buffer_cache(du_zadero_sticker_handle_t handle) {
  const auto engine = StickerEngineOf(handle);
  if (!engine) return -2;
  return RunExportGuarded("du_zadero_sticker_reset_output_buffer_cache", [&] {
    engine->resetOutputBufferCache();
    return 0;
  });
}

}  // extern "C"
