// Beauty types of the effect handle: their names, groups and package keys,
// and the engine numbers they stand for (beautify ids, makeup types, try-on
// regions, the colour filter, three-dimensional reshaping). Pure lookups over
// constant tables; outputs may be null unless said otherwise.
#pragma once

#include <string>
#include <vector>

namespace dovoradad {
namespace ar {
namespace effect {

// Beautify id of a type; whitening follows its mode (0, 1, 2 -> 4, 16, 17;
// other modes have no id) in the form with a mode.
bool GetBeautifyId(int type, int* id);
bool GetBeautifyId(int type, int mode, int* id);
// Mode id of 101, 103 and 605 (100, 2, 60). False for every other type, whose
// beautify id (if any) is still written. `id` is required.
bool GetBeautyModeId(int type, int* id);
// Only parameter number 0 exists (beautify parameter 0). `id` is required.
bool GetBeautyParamId(int number, int* id);
bool GetMakeupType(int type, int* makeupType);
bool GetTryonRegion(int type, int* region);
bool GetMicroReshapeId(int type, int* id);
bool IsFilterType(int type);
bool IsReshapeType(int type);

// 1 base, 2 reshape, 3 plastic, 4 tone, 5 makeup, 6 filter; 0 for none.
int GetBeautyGroup(int type);
// The types of a group in table order; empty for an unknown group.
const std::vector<int>& GetGroupTypes(int group);
// Module types that a package's group strength reaches: 4 -> 5, 16; 5 -> 3.
const std::vector<int>& GetGroupModuleTypes(int group);

// The enumerator name, or "GX_UNKNOWN#" and the number.
std::string GetBeautyTypeName(int type);
// Types named by a package's strength keys ("whitenStrength" ...) and mode
// keys ("whitenMode", "faceSmoothMode", "bokehMode"); whole, case-sensitive.
bool GetTypeOfStrengthKey(const std::string& key, int* type);
bool GetTypeOfModeKey(const std::string& key, int* type);

// Reverse lookups: engine numbers back to beauty types.
struct EffectBeautyTypeMap {
  static bool FromMakeupType(int makeupType, int* type);
  static bool FromBeautifyId(int id, int* type);
  static bool ToBeautifyId(int type, int* id) { return GetBeautifyId(type, id); }
};

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
