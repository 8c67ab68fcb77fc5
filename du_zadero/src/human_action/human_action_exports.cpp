// The du_zadero_human_action_ exports over GXHumanActionHandle: argument
// checks, then the handle's operation inside the exception boundary.
#include <cstring>
#include <vector>

#include "color_convert/export_guard.h"
#include "du_zadero_human_action.h"
#include "gl/gl_export_guard.h"
#include "human_action/GXHumanActionHandle.h"
#include "utils/export_checks.h"
#include "utils/handle_registry.h"
#include "utils/log.h"

using dovoradad::GXHumanActionHandle;
using dovoradad::RunExportGuarded;

namespace {

// Only live handles are ever cast: a destroyed or foreign pointer is
// answered -2 before anything is read through it, and a live one is held
// until the call ends.
using HaCall = dovoradad::HandleCall<GXHumanActionHandle>;

// Called only after the object has been filled successfully, so the failing paths before it can
// simply delete the object.
du_zadero_handle_t HaPublish(GXHumanActionHandle* handle) {
  return dovoradad::PublishHandle(handle);
}

// Opens every path, dispatches them all, releases them all.
int HaCreateFromPaths(const char** paths, int count, uint32_t config,
                      du_zadero_handle_t* out) {
  // The handle is made before any package is opened, so from here on each return with an error has
  // to delete it.
  auto* handle = new GXHumanActionHandle(config, false, false);
  const dovoradad::GXPackageCalls& calls = dovoradad::gx_package_calls();
  std::vector<cv_common_model_t> packages;
  // A package that cannot be opened is logged and passed over: the handle
  // is made when at least one opens (or none was given).
  int rc = 0;
  // rc remembers the most recent load failure. If no package opens, that code is what the caller
  // receives; with a count of 0 the loop is skipped, rc stays 0 and a handle without models is
  // published.
  for (int i = 0; i < count; ++i) {
    cv_common_model_t package = nullptr;
    const int loaded = dovoradad::DeclaredPackageCode(calls.load(paths[i], &package));
    if (loaded != 0) {
      DZ_LOGE("failed to load model: %s, %d\n", paths[i] != nullptr ? paths[i] : "(null)",
              loaded);
      rc = loaded;
      continue;
    }
    packages.push_back(package);
  }
  // The dispatch result overwrites an earlier load failure. With two paths of which only the first
  // opens, rc holds the second one's code until this call replaces it, so the handle is still
  // made.
  if (!packages.empty()) {
    rc = handle->dispatchPackages(packages.data(), static_cast<int>(packages.size()));
  }
  // Opened packages are destroyed whether or not the dispatch succeeded, and only after it,
  // because it works on them. Those that failed to open were never put in the list.
  for (cv_common_model_t p : packages) calls.destroy(p);
  // On failure the object was not published yet, so a plain delete is enough, and the caller's
  // place for the handle stays unwritten.
  if (rc != 0) {
    delete handle;
    return rc;
  }
  *out = HaPublish(handle);
  return 0;
}

}  // namespace

// A null path is not an error here: it becomes a list of zero paths and yields a handle without
// models, which the add_sub_model entries can fill later.
int du_zadero_human_action_create(const char* model_path, uint32_t config,
                                  du_zadero_handle_t* handle) {
  if (handle == nullptr) {
    return dovoradad::RefuseMissing("du_zadero_human_action_create", "place for the handle");
  }
  return RunExportGuarded("create", [&] {
    const char* paths[1] = {model_path};
    return HaCreateFromPaths(paths, model_path != nullptr ? 1 : 0, config, handle);
  });
}

// Shares the path loop with the single-path entry, so a path that fails to open does not sink the
// others. The list itself is checked first, before any element is read.
int du_zadero_human_action_create_with_sub_models(const char** model_paths, int count,
                                                  uint32_t config, du_zadero_handle_t* handle) {
  if (handle == nullptr) {
    return dovoradad::RefuseMissing("du_zadero_human_action_create_with_sub_models",
                                    "place for the handle");
  }
  if (!dovoradad::ListTaken("du_zadero_human_action_create_with_sub_models", "model path",
                            model_paths, count)) {
    return -1;
  }
  return RunExportGuarded("create",
                          [&] { return HaCreateFromPaths(model_paths, count, config, handle); });
}

// Loads a single package straight into the new handle. There is no list to fall back on, so a load
// failure ends the creation with that code.
int du_zadero_human_action_create_from_buffer(const unsigned char* buffer, int length,
                                              uint32_t config, du_zadero_handle_t* handle) {
  if (handle == nullptr) {
    return dovoradad::RefuseMissing("du_zadero_human_action_create_from_buffer",
                                    "place for the handle");
  }
  if (!dovoradad::ListTaken("du_zadero_human_action_create_from_buffer", "package byte", buffer,
                            length)) {
    return -1;
  }
  return RunExportGuarded("create", [&] {
    auto* h = new GXHumanActionHandle(config, false, false);
    const int rc = dovoradad::DeclaredPackageCode(h->loadPackageBuffer(buffer, length));
    // The handle is still private to this call, so it is deleted directly, and the caller's place
    // is written only on success.
    if (rc != 0) {
      delete h;
      return rc;
    }
    *handle = HaPublish(h);
    return 0;
  });
}

// The handle lookup stands before the guarded call because the lambda works through ha; it must
// outlive the lambda, which it does as a local of this function.
int du_zadero_human_action_add_sub_model(du_zadero_handle_t handle, const char* model_path) {
  const HaCall ha(handle);
  if (!ha) return -2;
  return RunExportGuarded("AddSubModel", [&] {
    return dovoradad::DeclaredPackageCode(ha->addSubModel(model_path));
  });
}

int du_zadero_human_action_add_sub_model_from_buffer(du_zadero_handle_t handle,
                                                     const unsigned char* buffer, int length) {
  const HaCall ha(handle);
  if (!ha) return -2;
  // Checked after the handle, so a destroyed handle with an empty buffer answers -2 and not the
  // argument error.
  if (buffer == nullptr || length <= 0) {
    return dovoradad::RefuseMissing("du_zadero_human_action_add_sub_model_from_buffer",
                                    "package bytes");
  }
  return RunExportGuarded("AddSubModel",
                          [&] {
                            return dovoradad::DeclaredPackageCode(
                                ha->addSubModelBuffer(buffer, length));
                          });
}

int du_zadero_human_action_remove_model_by_config(du_zadero_handle_t handle, int type) {
  const HaCall ha(handle);
  if (!ha) return -2;
  // 0 whether or not a model of the kind was there; -1 for a type that
  // names no kind.
  return RunExportGuarded("RemoveModel", [&] { return ha->removeModelByConfig(type); });
}

void du_zadero_human_action_destroy(du_zadero_handle_t handle) {
  // A handle already destroyed (or never made) is only logged: its members
  // are gone and freeing it again would free them twice.
  // A call still running on the handle (on another thread) frees it as it
  // returns.
  const bool live = dovoradad::RetireHandle<GXHumanActionHandle>(
      handle, &dovoradad::DeleteHandle<GXHumanActionHandle>);
  // A null handle passes without a log line, so callers may destroy a handle they never managed to
  // create.
  if (!live && handle != nullptr) DZ_LOGE("human action handle is wide pointer %p", handle);
}

// Checks run from handle to pointers to rotation, and the first that fails decides the code. So a
// dead handle answers -2 even when the frame is null as well.
int du_zadero_human_action_detect(du_zadero_handle_t handle, const unsigned char* image,
                                  int pixel_format, int width, int height, int stride,
                                  int rotate, uint64_t config,
                                  du_zadero_human_action_t* result) {
  HaCall ha(handle);
  if (!ha) return -2;
  // The result is only written once the frame is accepted.
  if (image == nullptr || result == nullptr) {
    return dovoradad::RefuseMissing("du_zadero_human_action_detect", "frame or result");
  }
  if (!dovoradad::RotationTaken("du_zadero_human_action_detect", rotate)) return -1;
  // Set up only after the checks, so a refused call leaves before this object touches the caller's
  // result, and before the detection, so that it covers whatever the detection writes.
  const dovoradad::HandedOut<du_zadero_human_action_t> out(result);
  const int rc = RunExportGuarded("Detect", [&] {
    return ha->detect(image, pixel_format, width, height, stride, rotate, config, result);
  });
  // handOut receives the code together with the means to take the result back, so the withdrawal
  // has to be passed in here and not run directly. Return its value, not rc, which it may have to
  // replace.
  return ha.handOut(rc, [&] { out.withdraw(); });
}

// Same course as the single-buffer detection, with plane layout and size carried by the image
// structure. That structure is dereferenced inside the lambda, so the null check must stay ahead
// of it.
int du_zadero_human_action_detect_from_multi_plane_image(du_zadero_handle_t handle,
                                                         const gx_multiplane_image_t* image,
                                                         int rotate, uint64_t config,
                                                         du_zadero_human_action_t* result) {
  HaCall ha(handle);
  if (!ha) return -2;
  // The result is only written once the frame is accepted.
  if (image == nullptr || result == nullptr) {
    return dovoradad::RefuseMissing("du_zadero_human_action_detect_from_multi_plane_image",
                                    "frame or result");
  }
  if (!dovoradad::RotationTaken("du_zadero_human_action_detect_from_multi_plane_image",
                                rotate)) {
    return -1;
  }
  // As in the other detection entry, this comes after the last refusal and before the first write
  // to the result.
  const dovoradad::HandedOut<du_zadero_human_action_t> out(result);
  const int rc = RunExportGuarded("Detect", [&] {
    return ha->detectMultiPlane(*image, rotate, config, result);
  });
  return ha.handOut(rc, [&] { out.withdraw(); });
}

// The value is checked before the handle sees it, and a refusal there returns at once. The log
// line below therefore speaks only of values that the handle's own setParam turned down; other
// codes go back without a message from here.
int du_zadero_human_action_setparam(du_zadero_handle_t handle, int type, float value) {
  const HaCall ha(handle);
  if (!ha) return -2;
  if (!dovoradad::SettingTaken("du_zadero_human_action_setparam", value)) return -1;
  const int rc = RunExportGuarded("SetParam", [&] { return ha->setParam(type, value); });
  // The targets refuse values outside their settings' ranges (a detection
  // interval below 1, a zoom of 0) without a word of their own.
  if (rc == -1) {
    DZ_LOGE("du_zadero_human_action_setparam: type %d refused the value %g", type,
            static_cast<double>(value));
  }
  return rc;
}

int du_zadero_human_action_getparam(du_zadero_handle_t handle, int type, float* value) {
  const HaCall ha(handle);
  if (!ha) return -2;
  const int rc = RunExportGuarded("GetParam", [&] { return ha->getParam(type, value); });
  // The two branches only log, to tell an unreadable type from a target that does not exist yet.
  // The code itself reaches the caller unchanged in either case.
  if (rc == DU_ZADERO_E_SEGMENT_TYPE) {
    DZ_LOGE("du_zadero_human_action_getparam: type %d has no value to read (unknown or set only)",
            type);
  } else if (rc == -4) {
    DZ_LOGE("du_zadero_human_action_getparam: type %d belongs to a target the handle has not made",
            type);
  }
  return rc;
}

// Arguments come before the lookup here, unlike in setparam: a refused value together with a
// destroyed handle answers -1, not -2.
int du_zadero_set_human_action_threshold(du_zadero_handle_t handle, uint64_t action,
                                         float value) {
  // A null handle is this entry's argument fault (-1); a destroyed one -2.
  if (handle == nullptr) {
    return dovoradad::RefuseMissing("du_zadero_set_human_action_threshold", "handle");
  }
  if (!dovoradad::SettingTaken("du_zadero_set_human_action_threshold", value)) return -1;
  const HaCall ha(handle);
  if (!ha) return -2;
  return RunExportGuarded("SetThreshold",
                          [&] { return ha->setActionThreshold(action, value); });
}

int du_zadero_get_human_action_threshold(du_zadero_handle_t handle, uint64_t action,
                                         float* value) {
  // A null handle is treated as a missing argument, the same as a null value. Only a non-null
  // handle that is no longer live gets as far as the -2 below.
  if (handle == nullptr || value == nullptr) {
    return dovoradad::RefuseMissing("du_zadero_get_human_action_threshold", "handle or value");
  }
  const HaCall ha(handle);
  if (!ha) return -2;
  return RunExportGuarded("GetThreshold",
                          [&] { return ha->getActionThreshold(action, value); });
}

// The rectangle arrives by value, so there is no pointer to check; kind and box go on to the
// handle as given, and its answer is returned.
int du_zadero_human_action_set_roi(du_zadero_handle_t handle, int kind, gx_rect_t rect) {
  const HaCall ha(handle);
  if (!ha) return -2;
  return RunExportGuarded("SetRoi",
                          [&] { return ha->setRegionOfInterest(kind, rect); });
}

int du_zadero_human_action_can_detect(du_zadero_handle_t handle, uint64_t requested,
                                      uint64_t* served) {
  const HaCall ha(handle);
  if (!ha) return -2;
  // The answer is delivered through served while the return value carries only the status, so a
  // call without a place for it is refused before the handle is asked.
  if (served == nullptr) {
    return dovoradad::RefuseMissing("du_zadero_human_action_can_detect", "place for the answer");
  }
  return RunExportGuarded("CanDetect",
                          [&] { return ha->canDetect(requested, served); });
}

// Works on the live handle in place: it stays published, and the caller goes on using the same
// value afterwards.
int du_zadero_human_action_reset(du_zadero_handle_t handle) {
  const HaCall ha(handle);
  if (!ha) return -2;
  return RunExportGuarded("Reset", [&] { return ha->reset(); });
}

int du_zadero_human_action_get_mesh_list(du_zadero_handle_t handle, int mesh_kind,
                                         du_zadero_mesh_list_t* list1,
                                         du_zadero_mesh_list_t* list2) {
  // Missing outputs answer -2 here, as this entry always has.
  HaCall ha(handle);
  if (!ha) return -2;
  // The explicit -2 makes missing lists and a dead handle look alike to the caller; only the
  // logged refusal separates them.
  if (list1 == nullptr || list2 == nullptr) {
    return dovoradad::RefuseMissing("du_zadero_human_action_get_mesh_list",
                                    "place for the mesh lists", -2);
  }
  // Each list has its own guard, but the callback below withdraws both, so they are taken back as
  // a pair and the caller is not left with half an answer.
  const dovoradad::HandedOut<du_zadero_mesh_list_t> out1(list1), out2(list2);
  const int rc = RunExportGuarded(
      "GetMeshList", [&] { return ha->getMeshList(mesh_kind, list1, list2); });
  return ha.handOut(rc, [&] {
    out1.withdraw();
    out2.withdraw();
  });
}

// File and buffer loading share loadStandardMesh, which takes either source; this entry fills the
// path and passes null and 0 for the buffer.
int du_zadero_human_action_load_standard_mesh_obj(du_zadero_handle_t handle, const char* path,
                                                  int mesh_kind) {
  const HaCall ha(handle);
  if (!ha) return -2;
  if (path == nullptr) {
    return dovoradad::RefuseMissing("du_zadero_human_action_load_standard_mesh_obj", "path");
  }
  return RunExportGuarded("LoadMesh", [&] {
    return ha->loadStandardMesh(path, nullptr, 0, mesh_kind);
  });
}

int du_zadero_human_action_load_standard_mesh_obj_from_buffer(du_zadero_handle_t handle,
                                                              const char* buffer, int length,
                                                              int mesh_kind) {
  const HaCall ha(handle);
  if (!ha) return -2;
  // Only a negative length is refused at this level. Zero is handed on, and the handle's loader
  // decides about it.
  if (length < 0) {
    return dovoradad::RefuseMissing("du_zadero_human_action_load_standard_mesh_obj_from_buffer",
                                    "mesh bytes (negative length)");
  }
  return RunExportGuarded("LoadMesh", [&] {
    return ha->loadStandardMesh(nullptr, buffer, length, mesh_kind);
  });
}

// A null handle counts as a missing argument, a destroyed one answers -2. The image is put under
// its guard only after both checks, so neither refusal touches it.
int du_zadero_human_action_get_segment_foreground(du_zadero_handle_t handle, uint64_t config,
                                                  gx_image_t* image) {
  if (handle == nullptr || image == nullptr) {
    return dovoradad::RefuseMissing("du_zadero_human_action_get_segment_foreground",
                                    "handle or image");
  }
  HaCall ha(handle);
  if (!ha) return -2;
  const dovoradad::HandedOut<gx_image_t> out(image);
  const int rc = RunExportGuarded("Foreground",
                                  [&] { return ha->segmentForeground(config, image); });
  return ha.handOut(rc, [&] { out.withdraw(); });
}

// All three pointers are checked together before the lookup, so a null handle gives the argument
// error. The computation runs through the handle's own distance object, which is why ha has to
// stay held until the result is in.
int du_zadero_human_action_calc_face_distance(du_zadero_handle_t handle,
                                              const du_zadero_106_t* face, int rotate, int width,
                                              int height, float* distance, float fov) {
  if (handle == nullptr || face == nullptr || distance == nullptr) {
    return dovoradad::RefuseMissing("du_zadero_human_action_calc_face_distance",
                                    "handle, face or place for the distance");
  }
  const HaCall ha(handle);
  if (!ha) return -2;
  // Rotation, sides and field of view are refused (and logged) by the
  // distance itself.
  return RunExportGuarded("FaceDistance", [&] {
    return ha->faceDistance().calcFaceDistance(face, rotate, width, height,
                                                             distance, fov);
  });
}

int du_zadero_human_action_post_process_segment(du_zadero_handle_t handle,
                                                const gx_segment_entry_t* entry, uint64_t kind,
                                                const struct du_zadero_texture_t* target) {
  const HaCall ha(handle);
  if (!ha) return -2;
  if (entry == nullptr) return dovoradad::RefuseMissing("du_zadero_human_action_post_process_segment", "segment entry");
  // Goes through the GL guard and not the plain one. GL calls act on the context current on the
  // calling thread, so call this on a thread whose context can see the target texture.
  return dovoradad::RunGLExportGuarded("PostProcessSegment", [&] {
    return ha->postProcessSegment(entry, kind, target);
  });
}

// Takes two textures, a source and a target, which both have to be visible in the GL context
// current on the calling thread. Only the entry is checked here; the textures are passed on as
// given.
int du_zadero_human_action_gpu_segment_refine(du_zadero_handle_t handle,
                                              const gx_segment_entry_t* entry,
                                              const struct du_zadero_texture_t* source,
                                              uint64_t kind,
                                              const struct du_zadero_texture_t* target) {
  const HaCall ha(handle);
  if (!ha) return -2;
  if (entry == nullptr) return dovoradad::RefuseMissing("du_zadero_human_action_gpu_segment_refine", "segment entry");
  return dovoradad::RunGLExportGuarded("SegmentRefine", [&] {
    return ha->refineSegmentOnGpu(entry, source, kind, target);
  });
}

// Gives up GL resources while the handle itself stays live, so destroy is still needed later. GL
// objects can be deleted only through a context that holds them, so call this while that context
// is current.
int du_zadero_human_action_release_gl_resource(du_zadero_handle_t handle) {
  const HaCall ha(handle);
  if (!ha) return -2;
  return RunExportGuarded("ReleaseGL", [&] { return ha->releaseGlResources(); });
}
