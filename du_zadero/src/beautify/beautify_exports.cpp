// The exported beautify family.
#include <new>

#include "beautify/beautify_handle.h"
#include "color_convert/export_guard.h"
#include "du_zadero_beautify.h"
#include "gl/gl_export_guard.h"
#include "gl/gl_texture_limit.h"
#include "utils/export_checks.h"
#include "utils/handle_registry.h"
#include "utils/log.h"

using dovoradad::RunExportGuarded;

namespace {

// A call on a live handle, holding it until the call ends.
using LiveCall = dovoradad::HandleCall<_GX_NEW_BEAUTIFY_T>;

// A frame between two textures of the current context, with an output
// buffer format from gx_pixel_format when a buffer is given.
int CheckTextureCall(const char* entry, unsigned int source, unsigned int destination, int width,
                     int height, int rotate, const unsigned char* buffer, int buffer_format) {
  // The output buffer is checked first and gives -1; the result of the texture check is passed on
  // as it is, with 0 meaning that the call may go on.
  if (!dovoradad::OutputTaken(entry, buffer, buffer_format, false, width, height)) return -1;
  return dovoradad::gl_check_texture_frame(entry, source, destination, width, height, rotate);
}

}  // namespace

// Gives 0 and a published handle, or -3 when memory runs out. The caller's place is set to null
// before the allocation, so after a failed allocation it holds null and not an old value.
DU_ZADERO_API int du_zadero_beautify_create(du_zadero_beautify_handle_t* out) {
  return RunExportGuarded("du_zadero_beautify_create", [&] {
    if (!out) return dovoradad::RefuseMissing("du_zadero_beautify_create", "place for the handle");
    *out = nullptr;
    auto* handle = new (std::nothrow) _GX_NEW_BEAUTIFY_T();
    if (!handle) return -3;
    // The filters are created before the handle is published, so no other call can find it in the
    // live set while it is still half built.
    handle->init();
    *out = dovoradad::PublishHandle(handle);
    return 0;
  });
}

// A handle that is not in the live set, for instance one destroyed before, gives -2.
DU_ZADERO_API int du_zadero_beautify_destroy(du_zadero_beautify_handle_t handle) {
  // Only the call that takes the handle out of the live set frees it, at
  // once or as the last call running on it returns.
  return dovoradad::RetireHandle<_GX_NEW_BEAUTIFY_T>(
             handle, &dovoradad::DeleteGLHandle<_GX_NEW_BEAUTIFY_T>)
             ? 0
             : -2;
}

// Range and finiteness are left to setParam, which answers -1 for a bad value or an unknown type.
DU_ZADERO_API int du_zadero_beautify_setparam(du_zadero_beautify_handle_t handle, int type,
                                              float value) {
  return RunExportGuarded("du_zadero_beautify_setparam", [&] {
    const LiveCall held(handle);
    // The 1 is whitenSelectsMode: through this entry the types 4, 16 and 17 set the whitening
    // strength and also switch the whitening mode. The handle may be dereferenced only once held
    // has tested true.
    return held ? handle->setParam(type, 1, value) : -2;
  });
}

// Unlike setParam, setConfig stores whatever it is given, so the value has to be checked here. A
// dead handle is reported as -2 before the value is looked at.
DU_ZADERO_API int du_zadero_beautify_set_config(du_zadero_beautify_handle_t handle, int type,
                                                float value) {
  return RunExportGuarded("du_zadero_beautify_set_config", [&] {
    const LiveCall held(handle);
    if (!held) return -2;
    return dovoradad::SettingTaken("du_zadero_beautify_set_config", value)
               ? handle->setConfig(type, value)
               : -1;
  });
}

// Gives -1 for a type that was never set, and the caller's value is then left unwritten.
DU_ZADERO_API int du_zadero_beautify_get_config(du_zadero_beautify_handle_t handle, int type,
                                                float* out) {
  return RunExportGuarded("du_zadero_beautify_get_config", [&] {
    const LiveCall held(handle);
    if (!held) return -2;
    if (!out) {
      return dovoradad::RefuseMissing("du_zadero_beautify_get_config", "place for the value");
    }
    return handle->getConfig(type, out);
  });
}

// The bits are computed from the settings at the time of the call, so a caller has to ask again
// after changing a parameter.
DU_ZADERO_API int du_zadero_beautify_get_detect_config(du_zadero_beautify_handle_t handle,
                                                       unsigned long long* out) {
  return RunExportGuarded("du_zadero_beautify_get_detect_config", [&] {
    const LiveCall held(handle);
    if (!held) return -2;
    if (!out) {
      return dovoradad::RefuseMissing("du_zadero_beautify_get_detect_config",
                                      "place for the configuration");
    }
    *out = handle->getDetectConfig();
    return 0;
  });
}

// A null path is passed on and not refused, because loadResource takes it as the request to stop
// using the external tables.
DU_ZADERO_API int du_zadero_beautify_load_resource(du_zadero_beautify_handle_t handle,
                                                   const char* path) {
  return RunExportGuarded("du_zadero_beautify_load_resource", [&] {
    const LiveCall held(handle);
    return held ? handle->loadResource(path) : -2;
  });
}

// Runs under the plain guard although tables become textures: loadResourceFromBuffer checks the GL
// environment itself, and only when the package gave a table to install.
DU_ZADERO_API int du_zadero_beautify_load_resource_from_buffer(du_zadero_beautify_handle_t handle,
                                                               const char* data, int length) {
  return RunExportGuarded("du_zadero_beautify_load_resource_from_buffer", [&] {
    const LiveCall held(handle);
    return held ? handle->loadResourceFromBuffer(data, length) : -2;
  });
}

// Shares processTexture with the entry below, passing a null output buffer to both the check and
// the processing.
DU_ZADERO_API int du_zadero_beautify_process_texture(du_zadero_beautify_handle_t handle,
                                                     unsigned int source, int width, int height,
                                                     int rotate,
                                                     const du_zadero_human_action_t* detection,
                                                     unsigned int destination,
                                                     du_zadero_human_action_t* detection_out) {
  return dovoradad::RunGLExportGuarded("du_zadero_beautify_process_texture", [&] {
    // The handle is held through the whole frame, so a destroy from another thread during
    // processing frees it only once this call has returned.
    const LiveCall held(handle);
    if (!held) return -2;
    const int checked = CheckTextureCall("du_zadero_beautify_process_texture", source, destination,
                                         width, height, rotate, nullptr, 6);
    // The code of the check goes back to the caller unchanged, and processing starts only on 0.
    if (checked != 0) return checked;
    return handle->processTexture(source, width, height, rotate, detection, destination,
                                  detection_out, nullptr, 6);
  });
}

// As the entry above, but with the caller's buffer and format, which CheckTextureCall looks at
// before the textures.
DU_ZADERO_API int du_zadero_beautify_process_and_output_texture(
    du_zadero_beautify_handle_t handle, unsigned int source, int width, int height, int rotate,
    const du_zadero_human_action_t* detection, unsigned int destination,
    unsigned char* output_buffer, int output_format, du_zadero_human_action_t* detection_out) {
  return dovoradad::RunGLExportGuarded("du_zadero_beautify_process_and_output_texture", [&] {
    const LiveCall held(handle);
    if (!held) return -2;
    // Names that are not textures are refused (-1, logged).
    const int checked =
        CheckTextureCall("du_zadero_beautify_process_and_output_texture", source, destination,
                         width, height, rotate, output_buffer, output_format);
    if (checked != 0) return checked;
    return handle->processTexture(source, width, height, rotate, detection, destination,
                                  detection_out, output_buffer, output_format);
  });
}

// Drops the buffer of the readback, not the readback itself, so output stays enabled. Without a
// readback it does nothing and still gives 0.
DU_ZADERO_API int du_zadero_beautify_reset_output_buffer_cache(du_zadero_beautify_handle_t handle) {
  return RunExportGuarded("du_zadero_beautify_reset_output_buffer_cache", [&] {
    const LiveCall held(handle);
    if (!held) return -2;
    handle->resetOutputBufferCache();
    return 0;
  });
}

// Takes the frame from memory, so the image description is checked in place of texture names:
// first the arguments, then the size against the texture limit, and only then the processing.
DU_ZADERO_API int du_zadero_beautify_process_buffer(
    du_zadero_beautify_handle_t handle, const unsigned char* image, int pixel_format, int width,
    int height, int stride, int rotate, const du_zadero_human_action_t* detection,
    unsigned char* output_image, int output_format, du_zadero_human_action_t* detection_out) {
  return dovoradad::RunGLExportGuarded("du_zadero_beautify_process_buffer", [&] {
    const LiveCall held(handle);
    if (!held) return -2;
    // The conditions stop at the first refusal, and each one ends in -1; a more detailed code from
    // CheckFrameLogged is not passed on.
    if (!dovoradad::OutputTaken("du_zadero_beautify_process_buffer", output_image, output_format,
                                true, width, height) ||
        !dovoradad::RotationTaken("du_zadero_beautify_process_buffer", rotate) ||
        dovoradad::CheckFrameLogged("du_zadero_beautify_process_buffer", image, pixel_format, width,
                                    height, stride) != 0 ||
        !dovoradad::StrideGiven("du_zadero_beautify_process_buffer", stride)) {
      return -1;
    }
    // Kept apart from the group above because its own code is returned, not a common -1.
    const int size =
        dovoradad::gl_check_texture_size("du_zadero_beautify_process_buffer", width, height);
    if (size != 0) return size;
    return handle->processBuffer(image, pixel_format, width, height, stride, rotate, detection,
                                 output_image, output_format, detection_out);
  });
}

// Never reads its arguments: picture processing is not available.
DU_ZADERO_API int du_zadero_beautify_process_picture(du_zadero_beautify_handle_t,
                                                     const unsigned char*, int, int, int, int,
                                                     unsigned char*, int) {
  // There is no handle lookup, so a dead or null handle also gets -40 here and not -2.
  return -40;
}
