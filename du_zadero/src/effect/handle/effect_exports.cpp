// The exported effect family. Each entry checks its handle and forwards to
// one operation of the effect handle; no exception leaves an entry (logged,
// -4).
#include <memory>
#include <new>

#include "color_convert/export_guard.h"
#include "du_zadero_effect.h"
#include "effect/handle/effect_manager.h"
#include "utils/export_checks.h"
#include "utils/handle_registry.h"
#include "utils/log.h"

using dovoradad::RunExportGuarded;
using dovoradad::ar::effect::GXEffectManager;

namespace {

using EffectCall = dovoradad::HandleCall<GXEffectManager>;

// Runs op on the handle, held and locked for the whole call (what a
// callback releases meanwhile is freed as the outermost call returns): -2
// for a null, destroyed or unknown handle, -4 for an escaping exception.
template <typename Op>
int WithHandle(const char* name, du_zadero_effect_handle_t handle, Op&& op) {
  // The guard is outermost, so exceptions from the handle lookup and the lock become -4 as well as
  // those from op.
  return RunExportGuarded(name, [&]() -> int {
    const EffectCall call(handle);
    if (!call) return -2;
    // Declared after call, so it is destroyed first: the lock is let go while the handle is still
    // held. In the other order the handle, which may be freed as its last call ends, could be gone
    // before its lock is released.
    const GXEffectManager::CallLock lock(*call);
    return op(*call);
  });
}

}  // namespace

// Builds, sets up and only then publishes a handle. The place behind out is written on success
// alone; the failures are RefuseMissing's code for a null out, -3 when memory runs out, init's own
// code, and -4 for an exception.
DU_ZADERO_API int du_zadero_effect_create_handle(unsigned int config,
                                                 du_zadero_effect_handle_t* out) {
  return RunExportGuarded("du_zadero_effect_create_handle", [&]() -> int {
    if (!out)
      return dovoradad::RefuseMissing("du_zadero_effect_create_handle", "place for the handle");
    // A constructor or set-up that throws frees the handle before the guard
    // turns the exception into -4; no handle escapes.
    std::unique_ptr<GXEffectManager> handle(new (std::nothrow) GXEffectManager());
    if (!handle) return -3;
    const int r = handle->init(config);
    // Returning here frees the half-made handle through the unique_ptr, so a config that init
    // refuses leaves the caller nothing to destroy.
    if (r != 0) return r;
    *out = dovoradad::PublishHandle(handle.release());
    return 0;
  });
}

// Does not go through WithHandle: this entry takes no CallLock of its own and leaves the moment of
// freeing to RetireHandle, which is given the deleter and the step that silences the callbacks.
DU_ZADERO_API int du_zadero_effect_destroy_handle(du_zadero_effect_handle_t handle) {
  // Only the call that takes the handle out of the live set frees it: a
  // second destroy answers -2 and touches nothing. A call still running on
  // the handle (the one whose callback destroys it, or one on another
  // thread) frees it as it returns. Its callbacks stop at once: the
  // application may free what they use as soon as this returns.
  return dovoradad::RetireHandle<GXEffectManager>(
             handle, &dovoradad::DeleteGLHandle<GXEffectManager>,
             [](GXEffectManager& m) { m.SilenceCallbacks(); }) ? 0 : -2;
}

// The lambda can capture the arguments by reference because WithHandle runs it before returning
// and does not store it. The entries below rely on the same.
DU_ZADERO_API int du_zadero_effect_set_param(du_zadero_effect_handle_t handle, int param,
                                             float value) {
  return WithHandle("du_zadero_effect_set_param", handle,
                    [&](GXEffectManager& m) { return m.SetParameter(param, value); });
}

// Never reads the handle: the query is not available for any handle.
DU_ZADERO_API int du_zadero_effect_get_param(du_zadero_effect_handle_t, int, float*) {
  // The answer is -39 even for a null handle, whereas du_zadero_effect_get_module_info looks at
  // its handle first and can answer -2.
  return -39;
}

DU_ZADERO_API int du_zadero_effect_add_package(du_zadero_effect_handle_t handle,
                                               const char* path, int* package_id) {
  return WithHandle("du_zadero_effect_add_package", handle,
                    [&](GXEffectManager& m) { return m.AddPackage(path, package_id); });
}

DU_ZADERO_API int du_zadero_effect_add_package_from_buffer(du_zadero_effect_handle_t handle,
                                                           const gx_effect_buffer_t* buffer,
                                                           int* package_id) {
  static const char kName[] = "du_zadero_effect_add_package_from_buffer";
  return WithHandle(kName, handle, [&](GXEffectManager& m) {
    // Only the record itself is checked here, since its fields are about to be read. Null data or
    // a length of 0 goes on to AddPackage, whose answer the caller gets.
    if (!buffer) {
      DZ_LOGE("buffer invalid while %s", kName);
      return -1;
    }
    return m.AddPackage(buffer->data, buffer->length, package_id);
  });
}

// Replaces the loaded packages in two steps under one lock, so other locked calls on the handle do
// not come in between. The old packages go first: if the new one fails to load, this entry does
// not bring them back.
DU_ZADERO_API int du_zadero_effect_change_package(du_zadero_effect_handle_t handle,
                                                  const char* path, int* package_id) {
  static const char kName[] = "du_zadero_effect_change_package";
  return WithHandle(kName, handle, [&](GXEffectManager& m) {
    const int r = m.ClearPackages();
    // A failed clear is logged and does not stop the add; the caller gets the result of the add,
    // or 0 when there is no path. With an empty path, this entry clears the packages, leaves
    // package_id unwritten and answers 0.
    if (r != 0) DZ_LOGE("%s failed: %d", kName, r);
    // No path, or an empty one, only removes them.
    return path && path[0] != '\0' ? m.AddPackage(path, package_id) : 0;
  });
}

DU_ZADERO_API int du_zadero_effect_change_package_from_buffer(du_zadero_effect_handle_t handle,
                                                              const gx_effect_buffer_t* buffer,
                                                              int* package_id) {
  static const char kName[] = "du_zadero_effect_change_package_from_buffer";
  return WithHandle(kName, handle, [&](GXEffectManager& m) {
    // These checks come before the clear, so a plainly unusable buffer, such as one of length 0,
    // gives -1 and leaves the loaded packages in place. Unlike the path form, this one cannot be
    // used just to remove packages; du_zadero_effect_clear_packages does that.
    if (!buffer || !buffer->data || buffer->length <= 0) {
      DZ_LOGE("buffer invalid while %s", kName);
      return -1;
    }
    const int r = m.ClearPackages();
    if (r != 0) DZ_LOGE("%s failed: %d", kName, r);
    return m.AddPackage(buffer->data, buffer->length, package_id);
  });
}

DU_ZADERO_API int du_zadero_effect_remove_package(du_zadero_effect_handle_t handle,
                                                  int package_id) {
  return WithHandle("du_zadero_effect_remove_package", handle,
                    [&](GXEffectManager& m) { return m.RemovePackage(package_id); });
}

DU_ZADERO_API int du_zadero_effect_clear_packages(du_zadero_effect_handle_t handle) {
  return WithHandle("du_zadero_effect_clear_packages", handle,
                    [&](GXEffectManager& m) { return m.ClearPackages(); });
}

DU_ZADERO_API int du_zadero_effect_replay_package(du_zadero_effect_handle_t handle,
                                                  int package_id) {
  return WithHandle("du_zadero_effect_replay_package", handle,
                    [&](GXEffectManager& m) { return m.ReplayPackage(package_id); });
}

DU_ZADERO_API int du_zadero_effect_get_package_info(du_zadero_effect_handle_t handle,
                                                    int package_id,
                                                    gx_effect_package_info_t* info) {
  return WithHandle("du_zadero_effect_get_package_info", handle,
                    [&](GXEffectManager& m) { return m.GetPackageInfo(package_id, info); });
}

DU_ZADERO_API int du_zadero_effect_get_modules_in_package(du_zadero_effect_handle_t handle,
                                                          int package_id,
                                                          gx_effect_module_info_t* modules,
                                                          int module_count) {
  return WithHandle("du_zadero_effect_get_modules_in_package", handle, [&](GXEffectManager& m) {
    return m.GetModulesInPackage(package_id, modules, module_count);
  });
}

DU_ZADERO_API int du_zadero_effect_get_module_info(du_zadero_effect_handle_t handle,
                                                   gx_effect_module_info_t*) {
  // The query is not available, so the manager is not touched and no CallLock is taken. A live
  // handle gets -39 and a null, destroyed or unknown one -2, which tells the two cases apart.
  const EffectCall call(handle);
  return call ? -39 : -2;
}

DU_ZADERO_API int du_zadero_effect_set_module_info(du_zadero_effect_handle_t handle,
                                                   const gx_effect_module_info_t* info) {
  return WithHandle("du_zadero_effect_set_module_info", handle,
                    [&](GXEffectManager& m) { return m.SetModuleInfo(info); });
}

DU_ZADERO_API int du_zadero_effect_set_package_beauty_group_strength(
    du_zadero_effect_handle_t handle, int package_id, int beauty_group, float strength) {
  return WithHandle("du_zadero_effect_set_package_beauty_group_strength", handle,
                    [&](GXEffectManager& m) {
                      // A strength that SettingTaken turns down gives -1 before the manager's
                      // setter is reached, so the package keeps the strength it had. The check
                      // sits inside WithHandle, hence a dead handle answers -2 even when the
                      // strength would be refused too.
                      if (!dovoradad::SettingTaken("du_zadero_effect_set_package_beauty_group_strength",
                                                   strength))
                        return -1;
                      return m.SetPackageBeautyGroupStrength(package_id, beauty_group, strength);
                    });
}

// Module hooks pass the callback a record that lives on their own stack, so the application must
// copy whatever it wants to keep. For a loaded sound, the record's data pointer leads to a stack
// object with the same short life.
DU_ZADERO_API int du_zadero_effect_set_module_state_change_callback(
    du_zadero_effect_handle_t handle, du_zadero_effect_module_state_callback callback) {
  return WithHandle("du_zadero_effect_set_module_state_change_callback", handle,
                    [&](GXEffectManager& m) { return m.SetModuleStateCallback(callback); });
}

DU_ZADERO_API int du_zadero_effect_set_packaged_state_change_callback(
    du_zadero_effect_handle_t handle, du_zadero_effect_package_state_callback callback) {
  return WithHandle("du_zadero_effect_set_packaged_state_change_callback", handle,
                    [&](GXEffectManager& m) { return m.SetPackageStateCallback(callback); });
}

// Gives the number to size the array for du_zadero_effect_get_overlapped_beauty. Each of the two
// calls takes the lock by itself, so the number can change in between if another thread works on
// the handle.
DU_ZADERO_API int du_zadero_effect_get_overlapped_beauty_count(du_zadero_effect_handle_t handle,
                                                               int* count) {
  return WithHandle("du_zadero_effect_get_overlapped_beauty_count", handle,
                    [&](GXEffectManager& m) { return m.GetOverlappedBeautyCount(count); });
}

DU_ZADERO_API int du_zadero_effect_get_overlapped_beauty(du_zadero_effect_handle_t handle,
                                                         gx_effect_beauty_info_t* beauties,
                                                         int count) {
  return WithHandle("du_zadero_effect_get_overlapped_beauty", handle,
                    [&](GXEffectManager& m) { return m.GetOverlappedBeauty(beauties, count); });
}

DU_ZADERO_API int du_zadero_effect_set_beauty_strength(du_zadero_effect_handle_t handle,
                                                       int type, float strength) {
  return WithHandle("du_zadero_effect_set_beauty_strength", handle,
                    [&](GXEffectManager& m) {
                      // A refused strength gives -1 and SetBeautyStrength is not called, so the
                      // type keeps the strength it had.
                      if (!dovoradad::SettingTaken("du_zadero_effect_set_beauty_strength", strength))
                        return -1;
                      return m.SetBeautyStrength(type, strength);
                    });
}

DU_ZADERO_API int du_zadero_effect_get_beauty_strength(du_zadero_effect_handle_t handle,
                                                       int type, float* strength) {
  return WithHandle("du_zadero_effect_get_beauty_strength", handle,
                    [&](GXEffectManager& m) { return m.GetBeautyStrength(type, strength); });
}

DU_ZADERO_API int du_zadero_effect_set_beauty_mode(du_zadero_effect_handle_t handle, int type,
                                                   int mode) {
  return WithHandle("du_zadero_effect_set_beauty_mode", handle,
                    [&](GXEffectManager& m) { return m.SetBeautyMode(type, mode); });
}

DU_ZADERO_API int du_zadero_effect_get_beauty_mode(du_zadero_effect_handle_t handle, int type,
                                                   int* mode) {
  return WithHandle("du_zadero_effect_get_beauty_mode", handle,
                    [&](GXEffectManager& m) { return m.GetBeautyMode(type, mode); });
}

DU_ZADERO_API int du_zadero_effect_set_beauty_param(du_zadero_effect_handle_t handle, int param,
                                                    float value) {
  return WithHandle("du_zadero_effect_set_beauty_param", handle,
                    [&](GXEffectManager& m) {
                      // The value is judged before param is looked at, so a refused value gives -1
                      // from here whatever the parameter number is.
                      if (!dovoradad::SettingTaken("du_zadero_effect_set_beauty_param", value))
                        return -1;
                      return m.SetBeautyParam(param, value);
                    });
}

DU_ZADERO_API int du_zadero_effect_get_beauty_param(du_zadero_effect_handle_t handle, int param,
                                                    float* value) {
  return WithHandle("du_zadero_effect_get_beauty_param", handle,
                    [&](GXEffectManager& m) { return m.GetBeautyParam(param, value); });
}

// The pointer is handed to the manager without a look at what it points to, null included;
// du_zadero_effect_get_tryon_param does the same with its output.
DU_ZADERO_API int du_zadero_effect_set_tryon_param(du_zadero_effect_handle_t handle, int type,
                                                   const TryOnParam* param) {
  return WithHandle("du_zadero_effect_set_tryon_param", handle,
                    [&](GXEffectManager& m) { return m.SetTryonParam(type, param); });
}

DU_ZADERO_API int du_zadero_effect_get_tryon_param(du_zadero_effect_handle_t handle, int type,
                                                   TryOnParam* param) {
  return WithHandle("du_zadero_effect_get_tryon_param", handle,
                    [&](GXEffectManager& m) { return m.GetTryonParam(type, param); });
}

DU_ZADERO_API int du_zadero_effect_set_beauty(du_zadero_effect_handle_t handle, int type,
                                              const char* path) {
  return WithHandle("du_zadero_effect_set_beauty", handle,
                    [&](GXEffectManager& m) { return m.SetBeauty(type, path); });
}

DU_ZADERO_API int du_zadero_effect_set_beauty_from_buffer(du_zadero_effect_handle_t handle,
                                                          int type,
                                                          const gx_effect_buffer_t* buffer) {
  static const char kName[] = "du_zadero_effect_set_beauty_from_buffer";
  return WithHandle(kName, handle, [&](GXEffectManager& m) {
    // The record has to exist because its fields are read below. Null data or a length of 0 is
    // left to SetBeautyPackage, so -1 from this test means only a missing record.
    if (!buffer) {
      DZ_LOGE("buffer invalid while %s", kName);
      return -1;
    }
    return m.SetBeautyPackage(type, buffer->data, buffer->length);
  });
}

DU_ZADERO_API int du_zadero_effect_get_detect_config(du_zadero_effect_handle_t handle,
                                                     unsigned long long* config) {
  return WithHandle("du_zadero_effect_get_detect_config", handle, [&](GXEffectManager& m) {
    // Where uint64_t is unsigned long, it is a different type from unsigned long long although
    // both have 64 bits, so the pointer needs a cast. A null config stays null through it and is
    // left to the manager. The other config queries below cast for the same reason.
    return m.GetDetectConfig(reinterpret_cast<uint64_t*>(config));
  });
}

DU_ZADERO_API int du_zadero_effect_get_custom_event_config(du_zadero_effect_handle_t handle,
                                                           unsigned long long* config) {
  return WithHandle("du_zadero_effect_get_custom_event_config", handle, [&](GXEffectManager& m) {
    return m.GetCustomEventConfig(reinterpret_cast<uint64_t*>(config));
  });
}

DU_ZADERO_API int du_zadero_effect_get_default_camera_quaternion(
    du_zadero_effect_handle_t handle, int flag, gx_effect_quaternion_t* quaternion) {
  // The handle only has to be live: the function called is static, and the lambda ignores the
  // manager it is given.
  return WithHandle("du_zadero_effect_get_default_camera_quaternion", handle,
                    [&](GXEffectManager&) {
                      float q[4];
                      // A null quaternion is passed on as null so that the static function reports
                      // it; the dereference below rests on a non-zero answer in that case.
                      const int r =
                          GXEffectManager::GetDefaultCameraQuaternion(flag, quaternion ? q : nullptr);
                      // Copied only on success, q[0] to q[3] in the order of the struct's fields.
                      // On failure q may be unset, and the caller's quaternion keeps its old
                      // value.
                      if (r == 0) *quaternion = {q[0], q[1], q[2], q[3]};
                      return r;
                    });
}

DU_ZADERO_API int du_zadero_effect_get_animal_detect_config(du_zadero_effect_handle_t handle,
                                                            unsigned long long* config) {
  return WithHandle("du_zadero_effect_get_animal_detect_config", handle, [&](GXEffectManager& m) {
    return m.GetAnimalDetectConfig(reinterpret_cast<uint64_t*>(config));
  });
}

DU_ZADERO_API int du_zadero_effect_get_custom_param_config(du_zadero_effect_handle_t handle,
                                                           unsigned long long* config) {
  return WithHandle("du_zadero_effect_get_custom_param_config", handle, [&](GXEffectManager& m) {
    return m.GetCustomParamConfig(reinterpret_cast<uint64_t*>(config));
  });
}

// The handle stays locked for the whole frame, so a setting made through these entries from
// another thread lands before or after it, not in the middle. If a callback destroys the handle
// during the frame, it is freed only as this call returns.
DU_ZADERO_API int du_zadero_effect_render(du_zadero_effect_handle_t handle,
                                          const gx_effect_render_in_param_t* input,
                                          gx_effect_render_out_param_t* output) {
  return WithHandle("du_zadero_effect_render", handle,
                    [&](GXEffectManager& m) { return m.Render(input, output); });
}

DU_ZADERO_API int du_zadero_effect_release_cached_resource(du_zadero_effect_handle_t handle) {
  return WithHandle("du_zadero_effect_release_cached_resource", handle,
                    [&](GXEffectManager& m) { return m.ReleaseCachedResource(); });
}

DU_ZADERO_API int du_zadero_effect_reset_output_buffer_cache(du_zadero_effect_handle_t handle) {
  return WithHandle("du_zadero_effect_reset_output_buffer_cache", handle,
                    [&](GXEffectManager& m) { return m.ResetOutputBufferCache(); });
}

DU_ZADERO_API int du_zadero_effect_set_3d_beauty_parts_strength(
    du_zadero_effect_handle_t handle, const gx_effect_3d_beauty_part_t* parts, int count) {
  return WithHandle("du_zadero_effect_set_3d_beauty_parts_strength", handle,
                    [&](GXEffectManager& m) { return m.Set3DBeautyParts(parts, count); });
}

DU_ZADERO_API int du_zadero_effect_set_face_mesh_list(du_zadero_effect_handle_t handle,
                                                      const du_zadero_mesh_list_t* list) {
  return WithHandle("du_zadero_effect_set_face_mesh_list", handle,
                    [&](GXEffectManager& m) {
                      // Stops a negative face count with RefuseList's code, before SetFaceMeshList
                      // is called: -1 is refused, 0 passes. A null list passes too, and the null
                      // test has to come first because face_count is read through the pointer.
                      if (list != nullptr && list->face_count < 0) {
                        return dovoradad::RefuseList("du_zadero_effect_set_face_mesh_list",
                                                     "mesh face", list->p_faces,
                                                     list->face_count);
                      }
                      return m.SetFaceMeshList(list);
                    });
}

// Gives the number to size the array for du_zadero_effect_get_3d_beauty_parts. The lock is not
// kept between the two calls, so work on the handle from another thread can make the number stale.
DU_ZADERO_API int gx_moobile_effect_get_3d_beauty_parts_count(du_zadero_effect_handle_t handle,
                                                              int* count) {
  return WithHandle("gx_moobile_effect_get_3d_beauty_parts_count", handle,
                    [&](GXEffectManager& m) { return m.Count3DBeautyParts(count); });
}

DU_ZADERO_API int du_zadero_effect_get_3d_beauty_parts(du_zadero_effect_handle_t handle,
                                                       gx_effect_3d_beauty_part_t* parts,
                                                       int count) {
  return WithHandle("du_zadero_effect_get_3d_beauty_parts", handle,
                    [&](GXEffectManager& m) { return m.Copy3DBeautyParts(parts, count); });
}
