// Filling the public package and module records of the effect interface.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "du_zadero_effect.h"

namespace dovoradad {
namespace ar {
struct GXMemoryBuffer;
namespace effect {

class GXInsideBaseModule;
class GXPackageManager;

// Copies at most capacity - 1 characters and a NUL; a longer source is cut
// and logged.
void CopyRecordString(const std::string& source, char* destination, size_t capacity);

// Reads a package or resource file for the handle; lengths are ints on the
// way to the engines, so larger files are refused (-3) before reading. The
// reader's codes (-7, -3, -4) are logged once more as an invalid path.
int ReadEffectInputFile(const char* path, std::shared_ptr<GXMemoryBuffer>& bytes);

// Public module type of an internal module type.
int PublicModuleType(int internalType);

// Public package state of a package-manager state (1..3 -> 0..2, else 2).
int PublicPackageState(int state);

// Module id, public type, package id, base name, strength, target 0, state
// 5, frame 0, configuration and data 0; the data type is left alone.
void FillModuleInfo(GXInsideBaseModule& module, gx_effect_module_info_t* info);

// The zeroed record of a loaded package: id, name, state and module count.
void FillPackageInfo(GXPackageManager& packages, int packageId,
                     gx_effect_package_info_t* info);

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
