// The du_zadero_sticker_ parameter functions: handle settings and the
// per-module settings of 2D sticker, beautify and face stretch modules.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "beautify/beautify_module.h"
#include "du_zadero_sticker.h"
#include "effect/module/face_stretch_points.h"
#include "effect/module/package_manager.h"
#include "effect/sticker_api/sticker_api_guard.h"
#include "sticker2d/sticker2d_module.h"
#include "utils/export_checks.h"

using dovoradad::RunExportGuarded;
using dovoradad::ar::effect::GXAnyCallback;
using dovoradad::ar::effect::GXFaceStretchPoints;
using dovoradad::ar::effect::GXInside2DStickerModule;
using dovoradad::ar::effect::GXInsideBaseModule;
using dovoradad::ar::effect::GXInsideBeautifyModule;
using dovoradad::ar::effect::GXStickerManager;
using dovoradad::ar::effect::StickerEngineOf;

namespace {

// gx_beautify_type of the beautify-module float types 400 ... 407.
constexpr int kStickerBeautifyTypes[8] = {1, 3, 4, 5, 6, 7, 9, 8};

// The integer-list parameters of a 2D sticker module. The gaps are deliberate to keep: 208 and 210
// are single floats and go through du_zadero_sticker_set_param_float.
bool IsStickerListType(int type) {
  return type == 206 || type == 207 || type == 209 || type == 211;
}

// A face-stretch point index: the float truncated and saturated to 16 bits
// (NaN 0), so an out-of-range value cannot wrap to another point.
int16_t StretchIndexOf(float value) {
  // NaN has to be caught first: it fails both comparisons below and would reach the cast, which is
  // undefined for it.
  if (std::isnan(value)) return 0;
  const float t = std::trunc(value);
  // The limits are tested before the cast because converting a float outside the 16-bit range is
  // undefined. So 2.9 gives 2, -2.9 gives -2, 40000 gives 32767 and -infinity gives -32768.
  if (t <= static_cast<float>(std::numeric_limits<int16_t>::min()))
    return std::numeric_limits<int16_t>::min();
  if (t >= static_cast<float>(std::numeric_limits<int16_t>::max()))
    return std::numeric_limits<int16_t>::max();
  return static_cast<int16_t>(t);
}

// Gives null for an id without a module, which the callers test for. The pointer is borrowed and
// is to be used only during the current call.
GXInsideBaseModule* StickerModuleOf(GXStickerManager* engine, int moduleId) {
  return engine->getPackageManager()->getModule(moduleId);
}

// The module of an array parameter, and whether it is a 2D sticker module
// (logged when the module is unknown or the type is not one of its lists).
GXInsideBaseModule* ArrayParamModule(GXStickerManager* engine, int moduleId, int type,
                                     GXInside2DStickerModule** sticker, bool* mismatch) {
  // For an unknown module both outputs are left untouched, so callers set them to null and false
  // beforehand and test the returned pointer first.
  GXInsideBaseModule* module = StickerModuleOf(engine, moduleId);
  if (!module) {
    DZ_LOGE("invalid module id\n");
    return nullptr;
  }
  *sticker = dynamic_cast<GXInside2DStickerModule*>(module);
  *mismatch = *sticker && !IsStickerListType(type);
  // A mismatch is only logged here and the module is still returned, so callers must test the flag
  // as well. The type is judged for 2D sticker modules alone; for another module the flag is false
  // whatever the type.
  if (*mismatch) DZ_LOGE("module type and param type are mismatched\n");
  return module;
}

}  // namespace

extern "C" {

// The module id is not looked up here; the engine gets id, type and value and its result is
// returned.
int du_zadero_sticker_set_param_int(du_zadero_sticker_handle_t handle, int module_id, int type,
                                    int value) {
  const auto engine = StickerEngineOf(handle);
  if (!engine) return -2;
  return RunExportGuarded("du_zadero_sticker_set_param_int",
                          [&] { return engine->setParamInt(module_id, type, value); });
}

// No parameter has this type. This and the unsigned long long setter answer -4 without looking at
// the handle, so even a null one does not give -2.
int du_zadero_sticker_set_param_uint(du_zadero_sticker_handle_t, int, int, unsigned int) {
  return -4;
}
int du_zadero_sticker_set_param_ull(du_zadero_sticker_handle_t, int, int, unsigned long long) {
  return -4;
}

// The module's class decides which types count. A type that does not belong to it, or a module of
// another class, changes nothing and still gives 0; only an unknown module gives -4.
int du_zadero_sticker_set_param_float(du_zadero_sticker_handle_t handle, int module_id, int type,
                                      float value) {
  const auto engine = StickerEngineOf(handle);
  if (!engine) return -2;
  // A strength that is not a number would reach the shaders as one.
  if (!dovoradad::SettingTaken("du_zadero_sticker_set_param_float", value)) return -1;
  return RunExportGuarded("du_zadero_sticker_set_param_float", [&] {
    GXInsideBaseModule* module = StickerModuleOf(engine.get(), module_id);
    if (!module) {
      DZ_LOGE("No module for ID: %d \n", module_id);
      return -4;
    }
    if (auto* beautify = dynamic_cast<GXInsideBeautifyModule*>(module)) {
      // The type is turned into a table index by taking off 400, and the range test keeps that
      // index within 0 to 7. Type 402 gives index 2 and strength 4; the last two are crossed, 406
      // giving 9 and 407 giving 8.
      if (type >= 400 && type <= 407) beautify->setBeautyStrength(kStickerBeautifyTypes[type - 400],
                                                                  value);
    } else if (auto* sticker = dynamic_cast<GXInside2DStickerModule*>(module)) {
      // Only the two float types are let through; the list types of the same module belong to
      // du_zadero_sticker_set_param_array.
      if (type == 208 || type == 210) sticker->setStickerParamFloat(type, value);
    }
    return 0;
  });
}

int du_zadero_sticker_set_param_bool(du_zadero_sticker_handle_t handle, int module_id, int type,
                                     bool value) {
  const auto engine = StickerEngineOf(handle);
  if (!engine) return -2;
  return RunExportGuarded("du_zadero_sticker_set_param_bool", [&] {
    // Type 102 is the only one here that concerns a module and so the only one that can fail on an
    // unknown id. Types 11 and 1 act on the whole handle and ignore module_id; other types do
    // nothing and give 0.
    if (type == 102) {
      GXInsideBaseModule* module = StickerModuleOf(engine.get(), module_id);
      if (!module) return -1;
      module->setEnabled(value);
    } else if (type == 11) {
      // The render switch is the negation of "release when idle".
      engine->setRelease3DWhenIdle(value ? 0 : 1);
    } else if (type == 1) {
      engine->setWaitingMaterialLoaded(value);
    }
    return 0;
  });
}

int du_zadero_sticker_set_param_str(du_zadero_sticker_handle_t handle, int module_id, int type,
                                    const char* value) {
  const auto engine = StickerEngineOf(handle);
  if (!engine) return -2;
  if (!value) return dovoradad::RefuseMissing("du_zadero_sticker_set_param_str", "string");
  return RunExportGuarded("du_zadero_sticker_set_param_str",
                          [&] { return engine->setParamStr(module_id, type, value); });
}

// Each callback is passed as a plain function pointer, and the type says which one it is. The
// conversion does not check the signature, so the function must have the one its type calls for. A
// null value is passed on as well.
int du_zadero_sticker_set_param_ptr(du_zadero_sticker_handle_t handle, int module_id, int type,
                                    void (*value)(void)) {
  (void)module_id;
  const auto engine = StickerEngineOf(handle);
  if (!engine) return -2;
  return RunExportGuarded("du_zadero_sticker_set_param_ptr", [&] {
    engine->setParamPtr(type, reinterpret_cast<GXAnyCallback>(value));
    return 0;
  });
}

// The values are 4-byte elements whose kind depends on the module: int32 for a 2D sticker module,
// float for a face stretch module. The count is in elements, not bytes. A module of another kind
// ignores them and gives 0.
int du_zadero_sticker_set_param_array(du_zadero_sticker_handle_t handle, int module_id, int type,
                                      const void* values, int count) {
  const auto engine = StickerEngineOf(handle);
  if (!engine) return -2;
  if (!values || count <= 0)
    return dovoradad::RefuseList("du_zadero_sticker_set_param_array", "value", values, count);
  return RunExportGuarded("du_zadero_sticker_set_param_array", [&] {
    GXInside2DStickerModule* sticker = nullptr;
    bool mismatch = false;
    GXInsideBaseModule* module = ArrayParamModule(engine.get(), module_id, type, &sticker, &mismatch);
    if (!module || mismatch) return -1;
    if (sticker)
      return sticker->setStickerParamArray(type, static_cast<const int32_t*>(values), count);
    if (module->moduleType() == dovoradad::ar::effect::kFaceStretchModuleType) {
      // An incomplete triple refuses the whole array, so the earlier points stay: 6 values make
      // two points, 7 are turned away.
      if (count % 3 != 0) {
        DZ_LOGE("face stretch points come as (index, x, y): %d values", count);
        return -1;
      }
      auto* stretch = dynamic_cast<GXFaceStretchPoints*>(module);
      if (!stretch) return 0;
      const float* triples = static_cast<const float*>(values);
      std::vector<int16_t> indices;
      std::vector<float> points;
      // The triples are split into two lists that stay in step: index k belongs to the coordinates
      // at 2k and 2k + 1. Six values give 2 indices and 4 coordinates.
      for (int i = 0; i + 2 < count; i += 3) {
        indices.push_back(StretchIndexOf(triples[i]));
        points.push_back(triples[i + 1]);
        points.push_back(triples[i + 2]);
      }
      stretch->setNewPoints(indices, points);
    }
    return 0;
  });
}

// Type 8, the number of live modules in the whole handle, is the only integer that can be read, so
// module_id plays no part.
int du_zadero_sticker_get_param_int(du_zadero_sticker_handle_t handle, int module_id, int type,
                                    int* out) {
  (void)module_id;
  const auto engine = StickerEngineOf(handle);
  if (!engine) return -2;
  if (!out)
    return dovoradad::RefuseMissing("du_zadero_sticker_get_param_int", "place for the value");
  return RunExportGuarded("du_zadero_sticker_get_param_int", [&] {
    if (type != 8) {
      DZ_LOGE("invalid param type");
      return -1;
    }
    *out = static_cast<int>(engine->getPackageManager()->getAllModules().size());
    return 0;
  });
}

// Reads back what du_zadero_sticker_set_param_bool stores under type 102. The handle-level types 1
// and 11 can be set but not read here, and on -1 the output is left as it was.
int du_zadero_sticker_get_param_bool(du_zadero_sticker_handle_t handle, int module_id, int type,
                                     bool* out) {
  const auto engine = StickerEngineOf(handle);
  if (!engine) return -2;
  if (!out)
    return dovoradad::RefuseMissing("du_zadero_sticker_get_param_bool", "place for the value");
  return RunExportGuarded("du_zadero_sticker_get_param_bool", [&] {
    if (type != 102) {
      DZ_LOGE("invalid param type");
      return -1;
    }
    GXInsideBaseModule* module = StickerModuleOf(engine.get(), module_id);
    if (!module) {
      DZ_LOGE("invalid module id");
      return -1;
    }
    *out = module->isEnabled();
    return 0;
  });
}

// The unsigned, unsigned long long, float, string and pointer getters answer -4 without reading
// the handle or writing to the output.
int du_zadero_sticker_get_param_uint(du_zadero_sticker_handle_t, int, int, unsigned int*) {
  return -4;
}
int du_zadero_sticker_get_param_ull(du_zadero_sticker_handle_t, int, int, unsigned long long*) {
  return -4;
}
int du_zadero_sticker_get_param_float(du_zadero_sticker_handle_t, int, int, float*) { return -4; }
int du_zadero_sticker_get_param_str(du_zadero_sticker_handle_t, int, int, char*, int) {
  return -4;
}
int du_zadero_sticker_get_param_ptr(du_zadero_sticker_handle_t, int, int, void**) { return -4; }

// The count comes before the buffer here, the reverse of the setter. The output is read as int32
// or float by the same module rule as there.
int du_zadero_sticker_get_param_array(du_zadero_sticker_handle_t handle, int module_id, int type,
                                      int count, void* out) {
  const auto engine = StickerEngineOf(handle);
  if (!engine) return -2;
  // A count of 0 or less asks for nothing (a negative one would be copied
  // as a huge size).
  if (!out || count <= 0)
    return dovoradad::RefuseList("du_zadero_sticker_get_param_array", "value", out, count);
  return RunExportGuarded("du_zadero_sticker_get_param_array", [&] {
    GXInside2DStickerModule* sticker = nullptr;
    bool mismatch = false;
    GXInsideBaseModule* module = ArrayParamModule(engine.get(), module_id, type, &sticker, &mismatch);
    if (!module || mismatch) return -1;
    if (sticker) {
      const std::vector<int32_t>* list = sticker->getStickerParamArray(type);
      // The count must equal the list's size exactly: asking for 3 of 4 values copies nothing, as
      // does an empty list. That is logged but the result stays 0, so a caller should take the
      // size from du_zadero_sticker_get_param_array_size first.
      if (list && !list->empty() && list->size() == static_cast<size_t>(count))
        std::memcpy(out, list->data(), list->size() * sizeof(int32_t));
      else
        DZ_LOGE("input size unfit with real size. ");
    } else if (module->moduleType() == dovoradad::ar::effect::kFaceStretchModuleType) {
      auto* stretch = dynamic_cast<GXFaceStretchPoints*>(module);
      if (!stretch || !stretch->getNewPoints(count, static_cast<float*>(out)))
        DZ_LOGE("FaceStretch: no new points are available.");
    }
    return 0;
  });
}

// Gives the element count to pass to du_zadero_sticker_get_param_array. Only an unknown module is
// an error.
int du_zadero_sticker_get_param_array_size(du_zadero_sticker_handle_t handle, int module_id,
                                           int type, int* out) {
  const auto engine = StickerEngineOf(handle);
  if (!engine) return -2;
  return RunExportGuarded("du_zadero_sticker_get_param_array_size", [&] {
    GXInsideBaseModule* module = StickerModuleOf(engine.get(), module_id);
    if (!module) {
      DZ_LOGE("du_zadero_sticker_get_param_array_size: no module of id %d", module_id);
      return -1;
    }
    auto* sticker = dynamic_cast<GXInside2DStickerModule*>(module);
    const std::vector<int32_t>* list =
        sticker && IsStickerListType(type) ? sticker->getStickerParamArray(type) : nullptr;
    // The size is written only for a list type of a 2D sticker module. In other cases the result
    // is 0 with the output untouched, so the caller should set it beforehand. A null output is
    // accepted and nothing is written.
    if (list && out) *out = static_cast<int>(list->size());
    return 0;
  });
}

}  // extern "C"
