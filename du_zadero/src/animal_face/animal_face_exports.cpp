// The exported animal-face tracking family over AnimalFaceHandle.
#include <new>

#include "animal_face/AnimalFaceHandle.h"
#include "animal_face/animal_face_records.h"
#include "color_convert/export_guard.h"
#include "utils/export_checks.h"
#include "utils/handle_registry.h"

using dovoradad::AnimalFaceHandle;
using dovoradad::RunExportGuarded;

namespace {

// The cast checks nothing. A caller must first hold a LiveCall on the same handle that tested
// true, otherwise the pointer may name an object that is already gone.
AnimalFaceHandle* AsAnimalHandle(du_zadero_animal_face_handle_t handle) {
  return static_cast<AnimalFaceHandle*>(handle);
}

// A call on a live handle, holding it until the call ends.
using LiveCall = dovoradad::HandleCall<AnimalFaceHandle>;

// The faces a track call hands out live in the handle.
struct HandedOutFaces {
  // Keeps the caller's two output places together, so that withdraw() takes back the array pointer
  // and the count as a pair. Withdrawing one alone would leave a count that describes no array, or
  // an array of unknown length.
  HandedOutFaces(gx_animal_face_t** faces, int* count) : faces(faces), count(count) {}
  void withdraw() const {
    faces.withdraw();
    count.withdraw();
  }
  dovoradad::HandedOut<gx_animal_face_t*> faces;
  dovoradad::HandedOut<int> count;
};

// A handle made with an optional first model; the model's code when it fails
// (the handle is then released).
template <typename AddModel>
int CreateAnimalHandle(const char* entry, unsigned config, du_zadero_animal_face_handle_t* out,
                       bool with_model, AddModel add) {
  // Without a place for the handle, a new object could not be given to the caller and would leak,
  // so this test comes before the allocation. The output is then cleared, which is why the later
  // failure returns leave it null.
  if (out == nullptr) return dovoradad::RefuseMissing(entry, "place for the handle");
  *out = nullptr;
  // The nothrow form turns a failed allocation into a null pointer, which becomes code -3 here.
  AnimalFaceHandle* handle = new (std::nothrow) AnimalFaceHandle(config);
  if (handle == nullptr) return -3;
  // When no model is given, add is not called and an empty handle is published. Models can then be
  // loaded through the add_sub_model entries.
  if (with_model) {
    const int rc = add(*handle);
    if (rc != 0) {
      // The handle has not been published yet, so no other call can be holding it and a plain
      // delete is enough. Once published, it has to go through RetireHandle, as the destroy entry
      // does.
      delete handle;
      return rc;
    }
  }
  *out = dovoradad::PublishHandle(handle);
  return 0;
}

}  // namespace

extern "C" {

// A null model_path is accepted and gives a handle without a model. A path that fails to load
// gives the model's code and a null handle.
int du_zadero_tracker_animal_face_create(const char* model_path, unsigned int config,
                                         du_zadero_animal_face_handle_t* out) {
  return RunExportGuarded("du_zadero_tracker_animal_face_create", [&] {
    return CreateAnimalHandle("du_zadero_tracker_animal_face_create", config, out,
                              model_path != nullptr,
                              [&](AnimalFaceHandle& h) {
                                return dovoradad::DeclaredPackageCode(h.addSubModel(model_path));
                              });
  });
}

int du_zadero_tracker_animal_face_create_from_buffer(const unsigned char* buffer, int buffer_size,
                                                     unsigned int config,
                                                     du_zadero_animal_face_handle_t* out) {
  return RunExportGuarded("du_zadero_tracker_animal_face_create_from_buffer", [&] {
    // A size of 0 is no model; bytes the size promises but no buffer holds
    // are refused, as the human-action handle refuses them.
    if (!dovoradad::ListTaken("du_zadero_tracker_animal_face_create_from_buffer", "package byte",
                              buffer, buffer_size)) {
      // This path returns before CreateAnimalHandle, which otherwise clears the output, so it is
      // cleared here to keep the same result: a null handle on failure.
      if (out != nullptr) *out = nullptr;
      return -1;
    }
    // A model is added when there is both a buffer and a non-zero size. A buffer with size 0
    // therefore creates a handle without a model and returns 0, just as a null path does in the
    // entry above.
    return CreateAnimalHandle(
        "du_zadero_tracker_animal_face_create_from_buffer", config, out,
        buffer != nullptr && buffer_size != 0,
        [&](AnimalFaceHandle& h) {
          return dovoradad::DeclaredPackageCode(h.addSubModel(buffer, buffer_size));
        });
  });
}

int du_zadero_tracker_animal_face_add_sub_model(du_zadero_animal_face_handle_t handle,
                                                const char* model_path) {
  return RunExportGuarded("du_zadero_tracker_animal_face_add_sub_model", [&] {
    // The hold must be a named local: it lasts until the lambda returns, so a destroy arriving
    // meanwhile cannot free the handle under the running call. A handle that is not live gives -2
    // before it is dereferenced.
    const LiveCall held(handle);
    if (!held) return -2;
    return dovoradad::DeclaredPackageCode(AsAnimalHandle(handle)->addSubModel(model_path));
  });
}

int du_zadero_tracker_animal_face_add_sub_model_from_buffer(du_zadero_animal_face_handle_t handle,
                                                            const unsigned char* buffer,
                                                            int buffer_size) {
  return RunExportGuarded("du_zadero_tracker_animal_face_add_sub_model_from_buffer", [&] {
    const LiveCall held(handle);
    if (!held) return -2;
    // The hold is still in force while this result is computed, since locals are destroyed after
    // the return expression has been evaluated.
    return dovoradad::DeclaredPackageCode(
        AsAnimalHandle(handle)->addSubModel(buffer, buffer_size));
  });
}

int du_zadero_tracker_animal_face_remove_model_by_config(du_zadero_animal_face_handle_t handle,
                                                         int config) {
  return RunExportGuarded("du_zadero_tracker_animal_face_remove_model_by_config", [&] {
    const LiveCall held(handle);
    if (!held) return -2;
    // The handle's code is returned as it is, without the DeclaredPackageCode step that the two
    // add entries apply.
    return AsAnimalHandle(handle)->removeModelByConfig(config);
  });
}

int du_zadero_tracker_animal_face_track(du_zadero_animal_face_handle_t handle,
                                        const unsigned char* image, int pixel_format, int width,
                                        int height, int stride, gx_rotate_type orientation,
                                        unsigned int detect_config, gx_animal_face_t** p_faces,
                                        int* p_face_count) {
  return RunExportGuarded("du_zadero_tracker_animal_face_track", [&] {
    LiveCall held(handle);
    if (!held) return -2;
    // The orientation comes from a C caller and may hold an integer outside the enum, so its raw
    // value is checked before it is used. On this -1, as on the -2 above, the two output places
    // are not written, so a caller must look at the code before reading them.
    if (!dovoradad::RotationTaken("du_zadero_tracker_animal_face_track",
                                  dovoradad::EnumValue(orientation))) {
      return -1;
    }
    // Built from the output addresses before track() runs, so the callback given to handOut below
    // can reach both places whatever the outcome.
    const HandedOutFaces out(p_faces, p_face_count);
    const int rc = AsAnimalHandle(handle)->track(image, pixel_format, width, height, stride,
                                                 dovoradad::rotation_value(&orientation),
                                                 detect_config, p_faces, p_face_count);
    // The faces belong to the handle, so the result goes out through the hold: handOut receives
    // the code together with a callback that takes both outputs back.
    return held.handOut(rc, [&] { out.withdraw(); });
  });
}

// Differs from the single-buffer track entry just in how the image arrives: the planes, with their
// description, come in one struct. The checks, codes and ownership of the faces are the same.
int du_zadero_animal_face_detect_from_multi_plane_image(du_zadero_animal_face_handle_t handle,
                                                        const gx_multiplane_image_t* image,
                                                        gx_rotate_type orientation,
                                                        unsigned int detect_config,
                                                        gx_animal_face_t** p_faces,
                                                        int* p_face_count) {
  return RunExportGuarded("du_zadero_animal_face_detect_from_multi_plane_image", [&] {
    LiveCall held(handle);
    if (!held) return -2;
    if (!dovoradad::RotationTaken("du_zadero_animal_face_detect_from_multi_plane_image",
                                  dovoradad::EnumValue(orientation))) {
      return -1;
    }
    const HandedOutFaces out(p_faces, p_face_count);
    const int rc = AsAnimalHandle(handle)->trackPlanes(
        image, dovoradad::rotation_value(&orientation), detect_config, p_faces, p_face_count);
    return held.handOut(rc, [&] { out.withdraw(); });
  });
}

int du_zadero_tracker_animal_face_reset(du_zadero_animal_face_handle_t handle) {
  return RunExportGuarded("du_zadero_tracker_animal_face_reset", [&] {
    const LiveCall held(handle);
    if (!held) return -2;
    // The hold covers the reset too, so the handle cannot be freed halfway through it.
    return AsAnimalHandle(handle)->reset();
  });
}

int du_zadero_tracker_animal_face_setparam(du_zadero_animal_face_handle_t handle, int type,
                                           float value) {
  return RunExportGuarded("du_zadero_tracker_animal_face_setparam", [&] {
    const LiveCall held(handle);
    if (!held) return -2;
    // A setting that is not a finite number is refused, never stored.
    if (!dovoradad::SettingTaken("du_zadero_tracker_animal_face_setparam", value)) return -1;
    // The meaning of type is left to the handle, whose code is returned unchanged; this entry
    // judges the value alone.
    return AsAnimalHandle(handle)->setParam(type, value);
  });
}

// Returns nothing, so a caller gets no code for a handle that is not live. Face arrays received
// from the track entries live in the handle and go with it, so whatever is still needed must be
// copied before this call.
void du_zadero_tracker_animal_face_destroy(du_zadero_animal_face_handle_t handle) {
  // Freed at once, or as the last call running on it returns.
  dovoradad::RetireHandle<AnimalFaceHandle>(handle, &dovoradad::DeleteHandle<AnimalFaceHandle>);
}

}  // extern "C"
