/*
 * Turns engine-side package and module objects into the plain records of the public effect
 * interface, which the caller allocates and passes non-null. Internal types and states are mapped
 * to public values on the way, and names go through one bounded copy. The file reader stands
 * apart: it wraps the whole-file read with a log line and hands the result code back unchanged.
 */
#include "effect/handle/effect_records.h"

#include <cstring>

#include "effect/module/package_manager.h"
#include "effect/package/package_files.h"
#include "utils/log.h"

namespace dovoradad {
namespace ar {
namespace effect {

// A 9-character name for an 8-byte field is cut to n = 7 and the NUL takes the last byte. With no
// destination or no capacity nothing is written, as there is no room even for the NUL.
void CopyRecordString(const std::string& source, char* destination, size_t capacity) {
  if (!destination || capacity == 0) return;
  size_t n = source.size();
  if (n >= capacity) {
    DZ_LOGE("copyString error, src len: %d, dst len: %d, string would be truncated.",
            static_cast<int>(n), static_cast<int>(capacity - 1));
    n = capacity - 1;
  }
  std::memcpy(destination, source.data(), n);
  destination[n] = '\0';
}

int ReadEffectInputFile(const char* path, std::shared_ptr<GXMemoryBuffer>& bytes) {
  const int r = ReadWholeFile(path, bytes);
  if (r != 0) DZ_LOGE("%s: %d", "input package file path invalid", r);
  return r;
}

int PublicModuleType(int internalType) {
  // Internal 0 ... 21; catch-butterfly, try-on and the generative module
  // have no public type, the segment module is 20.
  static const int kPublic[22] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9, 10,
                                  11, 12, 0,  14, 15, 16, 17, 18, 0,  0, 20};
  // Internal 21 gives 20. Values outside the table give 0, as do 13, 19 and 20, so a 0 does not
  // single out one internal type.
  return internalType >= 0 && internalType < 22 ? kPublic[internalType] : 0;
}

int PublicPackageState(int state) { return state >= 1 && state <= 3 ? state - 1 : 2; }

void FillModuleInfo(GXInsideBaseModule& module, gx_effect_module_info_t* info) {
  const int32_t id = module.getModuleId();
  info->type = PublicModuleType(module.moduleType());
  info->module_id = id;
  info->package_id = module.getPackageId();
  CopyRecordString(module.getBaseName(), info->name, sizeof(info->name));
  info->strength = module.getStrength();
  info->target_id = 0;
  info->state = EFFECT_MODULE_INVISIBLE;
  info->frame_index = 0;
  info->detect_config = module.detectConfig();
  info->data.integer = 0;
}

void FillPackageInfo(GXPackageManager& packages, int packageId,
                     gx_effect_package_info_t* info) {
  std::memset(info, 0, sizeof(*info));
  info->package_id = packageId;
  CopyRecordString(packages.getPackageName(packageId), info->name, sizeof(info->name));
  // An id that is not registered keeps this default, so its record reports the package as stopped.
  int state = GX_PACKAGE_STOPPED;
  // The record exists only while the package is registered.
  if (packages.hasPackage(packageId))
    state = packages.getPackageRecord(packageId).state;
  info->state = PublicPackageState(state);
  info->module_count = static_cast<int>(packages.getModuleIdsOfPackage(packageId).size());
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
