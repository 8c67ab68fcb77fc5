// The du_zadero_makeup_ family: a sticker engine that loads makeup looks by
// makeup type, renders them per frame and measures how dark the face is.
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "color_convert/color_convert.h"
#include "du_zadero_color_convert.h"
#include "du_zadero_makeup.h"
#include "effect/sticker_api/makeup_prepare.h"
#include "effect/sticker_api/sticker_api_guard.h"
#include "gl/gl_export_guard.h"
#include "gl/gl_texture_limit.h"
#include "utils/export_checks.h"

using dovoradad::RunExportGuarded;
using dovoradad::ar::effect::GXStickerManager;
using dovoradad::ar::effect::MaskFrameTaken;
using dovoradad::ar::effect::RunVoidExportGuarded;
using dovoradad::ar::effect::MakeupEngineOf;
using dovoradad::ar::effect::MakeupFamily;
using dovoradad::ar::effect::RemoveLoadedPackage;

namespace {

// The one makeup type for which du_zadero_makeup_set_smooth_strength accepts a value.
constexpr int kMakeupLipType = 3;

// Building a std::string from a null pointer is undefined, so null becomes an empty path. The
// engine then finds neither path nor bytes and the load returns -1.
std::string MakeupPathOf(const char* path) { return path ? std::string(path) : std::string(); }

// Shared body of the two process exports. The argument checks run first and return before the
// engine is touched; then the frame is rendered into output and, with readBack set, its pixels are
// copied to buffer. Both callers run it inside RunGLExportGuarded.
int MakeupFrame(const char* entry, GXStickerManager* engine, unsigned int input, int width,
                int height, int rotate, const du_zadero_human_action_t* detection,
                unsigned int output, unsigned char* buffer, int format, bool readBack) {
  if (!detection) return dovoradad::RefuseMissing(entry, "detection result");
  // Checked before rendering, so a buffer or format that cannot be used costs no frame. Without
  // readBack, buffer and format are not looked at.
  if (readBack && !dovoradad::OutputTaken(entry, buffer, format, true, width, height)) return -1;
  const int checked =
      dovoradad::gl_check_texture_frame(entry, input, output, width, height, rotate);
  if (checked != 0) return checked;
  int r = engine->processFrame(input, width, height, rotate, 0, false, detection, nullptr, output,
                               nullptr, nullptr);
  // Pixels are read only after a frame that succeeded, so on a render error the caller's buffer is
  // not filled and r keeps the render's code.
  if (r == 0 && readBack) r = engine->readPixels(output, width, height, buffer, format);
  // Runs after a failed render or read-back as well, but not when one of the checks above refused
  // the call.
  engine->clearMaskUpdated();
  return r;
}

// Conversion types into RGBA of NV12, NV21 and BGRA; 0 for other formats.
int MakeupToRGBAType(int format) {
  // RGBA8888 also lands in the default and gives 0, so a caller has to test for RGBA itself before
  // it takes 0 as unsupported.
  switch (format) {
    case GX_PIX_FMT_NV12: return 30;
    case GX_PIX_FMT_NV21: return 24;
    case GX_PIX_FMT_BGRA8888: return 26;
    default: return 0;
  }
}

}  // namespace

extern "C" {

// Creates an engine and publishes it as a handle. The result is 0 on success, -1 for a null place
// and -3 when memory for the engine runs out. The place is set to null before any work, so a
// failed allocation does not leave an old value in it.
int du_zadero_makeup_create(du_zadero_makeup_handle_t* handle) {
  if (!handle) return dovoradad::RefuseMissing("du_zadero_makeup_create", "place for the handle");
  *handle = nullptr;
  return RunExportGuarded("du_zadero_makeup_create", [&] {
    // The nothrow form returns null when the allocation fails, which is what makes the -3 below
    // reachable.
    GXStickerManager* engine = new (std::nothrow) GXStickerManager();
    if (!engine) return -3;
    *handle = dovoradad::PublishHandle<GXStickerManager, MakeupFamily>(engine);
    return 0;
  });
}

void du_zadero_makeup_destroy(du_zadero_makeup_handle_t handle) {
  // Only the call that takes the handle out of the live set frees it, at
  // once or as the last call running on it returns.
  dovoradad::RetireHandle<MakeupFamily>(handle, &dovoradad::DeleteGLHandle<GXStickerManager>);
}

int du_zadero_makeup_set_makeup_for_type(du_zadero_makeup_handle_t handle, int type,
                                         const char* path, int* package_id) {
  // The exports that take a handle and return an int share this opening: the handle is resolved to
  // its engine first, and one that does not resolve gives -2 before any other argument is looked
  // at. The void exports just return. The resolved engine is held in a local for the whole call,
  // which matters when another thread destroys the handle meanwhile.
  const auto engine = MakeupEngineOf(handle);
  if (!engine) return -2;
  return RunExportGuarded("du_zadero_makeup_set_makeup_for_type", [&] {
    // The type's earlier makeup is removed before the new package loads, so after an error from
    // the load the type has lost its old look. package_id may be null when the caller does not
    // need the id.
    return engine->setMakeupForType(type, MakeupPathOf(path), nullptr, 0, package_id);
  });
}

int du_zadero_makeup_set_makeup_for_type_from_buffer(du_zadero_makeup_handle_t handle, int type,
                                                     const void* data, int length,
                                                     int* package_id) {
  const auto engine = MakeupEngineOf(handle);
  if (!engine) return -2;
  static const char kName[] = "du_zadero_makeup_set_makeup_for_type_from_buffer";
  // A negative length is refused before the engine is called, so the makeup already loaded for
  // this type stays. Null data with length 0 passes this test, and the engine refuses it only
  // after clearing the type.
  if (length < 0) {
    DZ_LOGE("%s: negative buffer length %d", kName, length);
    return -1;
  }
  return RunExportGuarded(kName, [&] {
    return engine->setMakeupForType(type, std::string(), data, length, package_id);
  });
}

int du_zadero_makeup_add_makeup_for_type(du_zadero_makeup_handle_t handle, int type,
                                         const char* path, int* package_id) {
  const auto engine = MakeupEngineOf(handle);
  if (!engine) return -2;
  return RunExportGuarded("du_zadero_makeup_add_makeup_for_type", [&] {
    return engine->addMakeupForType(type, MakeupPathOf(path), nullptr, 0, package_id);
  });
}

int du_zadero_makeup_add_makeup_for_type_from_buffer(du_zadero_makeup_handle_t handle, int type,
                                                     const void* data, int length,
                                                     int* package_id) {
  const auto engine = MakeupEngineOf(handle);
  if (!engine) return -2;
  static const char kName[] = "du_zadero_makeup_add_makeup_for_type_from_buffer";
  // Only the sign is tested here. Null data is left to loadForType, which returns -1 because the
  // path passed with it is empty.
  if (length < 0) {
    DZ_LOGE("%s: negative buffer length %d", kName, length);
    return -1;
  }
  return RunExportGuarded(kName, [&] {
    return engine->addMakeupForType(type, std::string(), data, length, package_id);
  });
}

int du_zadero_makeup_remove_makeup(du_zadero_makeup_handle_t handle, int package_id) {
  const auto engine = MakeupEngineOf(handle);
  if (!engine) return -2;
  return RunExportGuarded("du_zadero_makeup_remove_makeup",
                          [&] { return RemoveLoadedPackage(*engine, package_id); });
}

void du_zadero_makeup_clear_makeups(du_zadero_makeup_handle_t handle) {
  const auto engine = MakeupEngineOf(handle);
  if (!engine) return;
  RunVoidExportGuarded("du_zadero_makeup_clear_makeups", [&] { engine->removeAllPackages(); });
}

int du_zadero_makeup_get_trigger_action(du_zadero_makeup_handle_t handle,
                                        unsigned long long* out) {
  const auto engine = MakeupEngineOf(handle);
  if (!engine) return -2;
  if (!out) {
    return dovoradad::RefuseMissing("du_zadero_makeup_get_trigger_action", "place for the actions");
  }
  // Both masks are joined bit by bit, so an action wanted by either source is reported once: 0x1
  // from the triggers and 0x5 from the modules give 0x5.
  return RunExportGuarded("du_zadero_makeup_get_trigger_action", [&] {
    *out = engine->getTriggerConfig() | engine->getModuleDetectConfig();
    return 0;
  });
}

// Measures the share of dark pixels on the first face and stores it in the engine. It works on the
// caller's pixels in memory and so uses the plain guard, not the GL one. Detection must be
// non-null, but a result without faces is accepted and stores 0.5.
int du_zadero_makeup_prepare(du_zadero_makeup_handle_t handle, const unsigned char* image,
                             int pixel_format, int width, int height, int stride,
                             const du_zadero_human_action_t* detection) {
  const auto engine = MakeupEngineOf(handle);
  if (!engine) return -2;
  if (!detection) return dovoradad::RefuseMissing("du_zadero_makeup_prepare", "detection result");
  // The frame is validated before ComputeMakeupDarkRatio, which divides by width and height and
  // reads the rows at the given stride without testing the image pointer or the size itself.
  if (dovoradad::CheckFrameLogged("du_zadero_makeup_prepare", image, pixel_format, width, height,
                                  stride) != 0 ||
      !dovoradad::StrideGiven("du_zadero_makeup_prepare", stride)) {
    return -1;
  }
  return RunExportGuarded("du_zadero_makeup_prepare", [&] {
    float ratio = 0.5f;
    const int r = dovoradad::ar::effect::ComputeMakeupDarkRatio(image, pixel_format, width, height,
                                                                stride, *detection, &ratio);
    // Returning here keeps the engine's previous value when the measurement fails.
    if (r != 0) return r;
    engine->setMakeupPrepareValue(ratio);
    return 0;
  });
}

int du_zadero_makeup_update_internal_mask(du_zadero_makeup_handle_t handle,
                                          const du_zadero_human_action_t* first,
                                          const du_zadero_human_action_t* second, int width,
                                          int height, int rotate) {
  const auto engine = MakeupEngineOf(handle);
  if (!engine) return -2;
  if (!MaskFrameTaken("du_zadero_makeup_update_internal_mask", width, height, rotate)) return -1;
  return RunExportGuarded("du_zadero_makeup_update_internal_mask",
                          [&] { return engine->UpdateMask(first, second, width, height, rotate); });
}

int du_zadero_makeup_process_texture(du_zadero_makeup_handle_t handle, unsigned int input,
                                     int width, int height, int rotate,
                                     const du_zadero_human_action_t* detection,
                                     unsigned int output) {
  const auto engine = MakeupEngineOf(handle);
  if (!engine) return -2;
  return dovoradad::RunGLExportGuarded("du_zadero_makeup_process_texture", [&] {
    // The null buffer and format 0 are placeholders: with readBack false neither the output check
    // nor the pixel read runs.
    return MakeupFrame("du_zadero_makeup_process_texture", engine.get(), input, width, height,
                       rotate, detection, output, nullptr, 0, false);
  });
}

int du_zadero_makeup_process_and_output_texture(du_zadero_makeup_handle_t handle,
                                                unsigned int input, int width, int height,
                                                int rotate,
                                                const du_zadero_human_action_t* detection,
                                                unsigned int output, unsigned char* buffer,
                                                int pixel_format) {
  const auto engine = MakeupEngineOf(handle);
  if (!engine) return -2;
  return dovoradad::RunGLExportGuarded("du_zadero_makeup_process_and_output_texture", [&] {
    // With readBack true the result covers both steps, so 0 means that the frame was rendered and
    // its pixels were read into buffer.
    return MakeupFrame("du_zadero_makeup_process_and_output_texture", engine.get(), input, width,
                       height, rotate, detection, output, buffer, pixel_format, true);
  });
}

void du_zadero_makeup_set_strength_for_type(du_zadero_makeup_handle_t handle, int type,
                                            float strength) {
  const auto engine = MakeupEngineOf(handle);
  // A strength that SettingTaken refuses is dropped, and since the function returns nothing, the
  // caller sees no error.
  if (!engine || !dovoradad::SettingTaken("du_zadero_makeup_set_strength_for_type", strength))
    return;
  RunVoidExportGuarded("du_zadero_makeup_set_strength_for_type",
                       [&] { engine->setMakeupStrength(type, strength); });
}

void du_zadero_makeup_set_smooth_strength(du_zadero_makeup_handle_t handle, int type,
                                          float strength) {
  const auto engine = MakeupEngineOf(handle);
  if (!engine || !dovoradad::SettingTaken("du_zadero_makeup_set_smooth_strength", strength))
    return;
  // A type other than 3 is logged and ignored, leaving the engine unchanged.
  if (type != kMakeupLipType) {
    DZ_LOGE("GX_MAKEUP_TYPE_LIP is supported only.");
    return;
  }
  RunVoidExportGuarded("du_zadero_makeup_set_smooth_strength",
                       [&] { engine->setMakeupSmoothStrength(kMakeupLipType, strength); });
}

int du_zadero_makeup_set_performance_hint(du_zadero_makeup_handle_t handle, int hint) {
  const auto engine = MakeupEngineOf(handle);
  if (!engine) return -2;
  return RunExportGuarded("du_zadero_makeup_set_performance_hint", [&] {
    engine->setMakeupPerformanceHint(hint);
    return 0;
  });
}

// Hands the engine an RGBA picture for one package of a makeup type. The picture is checked, its
// rows are packed if needed, other formats are converted, and then the pixels are passed on. Each
// failure is only visible as an early return, mostly with a log line, because there is no result
// code.
void du_zadero_makeup_set_resource_for_type(du_zadero_makeup_handle_t handle, int type,
                                            int package_id, const gx_image_t* image) {
  const auto engine = MakeupEngineOf(handle);
  if (!engine) return;
  if (!image || !image->data || image->width <= 0 || image->height <= 0) {
    DZ_LOGE("makeup resource: no image");
    return;
  }
  // The format comes from the caller's struct and may hold a number outside the enum, so it is
  // taken as an integer and tested before it is used in a switch or a size calculation.
  const int format = dovoradad::EnumValue(image->pixel_format);
  if (!dovoradad::IsPixelFormat(format)) {
    DZ_LOGE("Unsupported image pixel format!");
    return;
  }
  // Width, height and stride are checked together with the format here, before any row is read.
  if (dovoradad::CheckFrame(image->data, format, image->width, image->height, image->stride) !=
      0) {
    DZ_LOGE("makeup resource: rows of %d x %d (stride %d) cannot be read", image->width,
            image->height, image->stride);
    return;
  }
  RunVoidExportGuarded("du_zadero_makeup_set_resource_for_type", [&] {
    const int convertType = MakeupToRGBAType(format);
    // A conversion type of 0 is fine for RGBA8888, which needs no conversion, and means
    // unsupported for the rest. BGR888, for example, gets this far and is refused here.
    if (format != GX_PIX_FMT_RGBA8888 && convertType == 0) {
      DZ_LOGE("Unsupported image pixel format!");
      return;
    }
    // Refused before the packed copy and the RGBA picture are allocated.
    if (dovoradad::CheckColourCopy(format, image->width, image->height, 4) != 0) return;
    // Rows at the caller's stride come packed first; the caller's pixels
    // are never converted in place.
    unsigned char* packed = nullptr;
    if (dovoradad::PackImageRows(image->data, format, image->width, image->height, image->stride,
                                 &packed) != 0 || !packed) {
      DZ_LOGE("makeup resource: rows of %d x %d (stride %d) cannot be read", image->width,
              image->height, image->stride);
      return;
    }
    // Packing may hand back the caller's own pointer. The smart pointer then holds null, so caller
    // memory is not freed; a newly made copy is released on each way out of the lambda.
    std::unique_ptr<unsigned char[]> packedCopy(packed != image->data ? packed : nullptr);
    // RGBA input goes on as it is; for the other formats this pointer is moved to the converted
    // picture below.
    const unsigned char* rgba = packed;
    std::vector<unsigned char> converted;
    if (format != GX_PIX_FMT_RGBA8888) {
      // Four bytes per pixel, multiplied as size_t because the product can pass the int range:
      // 32768 x 16384 x 4 is 2147483648, one more than a 32-bit int holds.
      converted.resize(static_cast<size_t>(image->width) * static_cast<size_t>(image->height) * 4);
      const int r = du_zadero_color_convert(packed, converted.data(), image->width, image->height,
                                            convertType);
      if (r != 0) {
        DZ_LOGE("makeup resource: conversion of format %d failed: %d", format, r);
        return;
      }
      rgba = converted.data();
    }
    // rgba may point into packedCopy, converted or the caller's image. The first two are freed
    // when this lambda ends, so the pointer is good only for the length of this call.
    engine->setMakeupResource(type, package_id, rgba, image->width, image->height);
  });
}

int du_zadero_makeup_reset_output_buffer_cache(du_zadero_makeup_handle_t handle) {
  const auto engine = MakeupEngineOf(handle);
  if (!engine) return -2;
  return RunExportGuarded("du_zadero_makeup_reset_output_buffer_cache", [&] {
    engine->resetOutputBufferCache();
    return 0;
  });
}

int du_zadero_makeup_set_param(du_zadero_makeup_handle_t handle, int param, int value) {
  const auto engine = MakeupEngineOf(handle);
  if (!engine) return -2;
  // Only param 0 is known; another number is refused with -1 and changes nothing.
  if (param != 0) {
    DZ_LOGE("unknown param: %d passed to %s", param, "du_zadero_makeup_set_param");
    return -1;
  }
  return RunExportGuarded("du_zadero_makeup_set_param", [&] {
    // The value is reduced to a flag, so 1, 5 and -7 all arrive as 1.
    engine->setMakeupUploadClear(value != 0 ? 1 : 0);
    return 0;
  });
}

}  // extern "C"
