/*
 * Translates the public beauty type numbers into the ids of the engines that carry them out, and
 * into groups, names and package keys. One constant table feeds nearly all of it: forward and
 * reverse lookups scan the table, while the group lists and the key map are built from it on first
 * use and only read afterwards. Whitening modes, mode ids, module types and mode keys are small
 * lists of their own, to be kept in step with the table by hand. Lookups report a miss by false,
 * 0, an empty list or a made-up name.
 */
#include "effect/beauty_types.h"

#include <map>

namespace dovoradad {
namespace ar {
namespace effect {

namespace {

// Ids are unique only within one engine, so lookups compare both: id 1 is type 102 for kBeautify,
// 406 for kMakeup and 701 for kTryon. No lookup asks for kNone, so a row with it, such as 411, has
// a name and a group but no engine id.
enum Engine { kNone, kBeautify, kMakeup, kFilter, kTryon, kMicroReshape };

// Group 0 keeps a row out of the group lists, and a null key keeps it out of the strength key map.
struct BeautyRow {
  int type;
  const char* name;  // null: a number without a name
  int group;
  const char* key;  // package strength key, or null
  Engine engine;
  int id;
};

// Row order is the order of types within each group list. The group is not the hundreds digit of
// the type: 401 is in group 5 and 601 in group 4.
constexpr BeautyRow kRows[] = {
    {101, "EFFECT_BEAUTY_BASE_WHITTEN", 1, "whitenStrength", kBeautify, 4},
    {102, "EFFECT_BEAUTY_BASE_REDDEN", 1, "reddenStrength", kBeautify, 1},
    {103, "EFFECT_BEAUTY_BASE_FACE_SMOOTH", 1, "smoothStrength", kBeautify, 3},
    {201, "EFFECT_BEAUTY_RESHAPE_SHRINK_FACE", 2, "shrinkRatio", kBeautify, 6},
    {202, "EFFECT_BEAUTY_RESHAPE_ENLARGE_EYE", 2, "enlargeRatio", kBeautify, 5},
    {203, "EFFECT_BEAUTY_RESHAPE_SHRINK_JAW", 2, "smallRatio", kBeautify, 7},
    {204, "EFFECT_BEAUTY_RESHAPE_NARROW_FACE", 2, "narrowFace", kBeautify, 11},
    {205, "EFFECT_BEAUTY_RESHAPE_ROUND_EYE", 2, "roundEyesRatio", kBeautify, 12},
    {301, "EFFECT_BEAUTY_PLASTIC_THINNER_HEAD", 3, "thinnerHead", kBeautify, 15},
    {302, "EFFECT_BEAUTY_PLASTIC_THIN_FACE", 3, "thinFaceShapeRatio", kBeautify, 26},
    {303, "EFFECT_BEAUTY_PLASTIC_CHIN_LENGTH", 3, "chinLength", kBeautify, 22},
    {304, "EFFECT_BEAUTY_PLASTIC_HAIRLINE_HEIGHT", 3, "hairlineHeightRatio", kBeautify, 25},
    {305, "EFFECT_BEAUTY_PLASTIC_APPLE_MUSLE", 3, "appleMusle", kBeautify, 35},
    {306, "EFFECT_BEAUTY_PLASTIC_NARROW_NOSE", 3, "narrowNoseRatio", kBeautify, 20},
    {307, "EFFECT_BEAUTY_PLASTIC_NOSE_LENGTH", 3, "noseLengthRatio", kBeautify, 21},
    {308, "EFFECT_BEAUTY_PLASTIC_PROFILE_RHINOPLASTY", 3, "profileRhinoplasty", kBeautify, 30},
    {309, "EFFECT_BEAUTY_PLASTIC_MOUTH_SIZE", 3, "mouthSize", kBeautify, 23},
    {310, "EFFECT_BEAUTY_PLASTIC_PHILTRUM_LENGTH", 3, "philtrumLengthRatio", kBeautify, 24},
    {311, "EFFECT_BEAUTY_PLASTIC_EYE_DISTANCE", 3, "eyeDistanceRatio", kBeautify, 27},
    {312, "EFFECT_BEAUTY_PLASTIC_EYE_ANGLE", 3, "eyeAngleRatio", kBeautify, 28},
    {313, "EFFECT_BEAUTY_PLASTIC_OPEN_CANTHUS", 3, "openCanthus", kBeautify, 29},
    {314, "EFFECT_BEAUTY_PLASTIC_BRIGHT_EYE", 3, "brightEyeStrength", kBeautify, 31},
    {315, "EFFECT_BEAUTY_PLASTIC_REMOVE_DARK_CIRCLES", 3, "removeDarkCircleStrength", kBeautify, 32},
    {316, "EFFECT_BEAUTY_PLASTIC_REMOVE_NASOLABIAL_FOLDS", 3, "removeNasolabialFoldsStrength",
     kBeautify, 33},
    {317, "EFFECT_BEAUTY_PLASTIC_WHITE_TEETH", 3, "whiteTeeth", kBeautify, 34},
    {318, "EFFECT_BEAUTY_PLASTIC_SHRINK_CHEEKBONE", 3, "shrinkCheekbone", kBeautify, 13},
    {319, "EFFECT_BEAUTY_PLASTIC_OPEN_EXTERNAL_CANTHUS", 3, "openExternalCanthus", kBeautify, 36},
    {320, "EFFECT_BEAUTY_PLASTIC_SHRINK_JAWBONE", 3, "shrinkJawbone", kBeautify, 19},
    {321, "EFFECT_BEAUTY_PLASTIC_SHRINK_ROUND_FACE", 3, "shrinkRoundFace", kBeautify, 37},
    {322, "EFFECT_BEAUTY_PLASTIC_SHRINK_LONG_FACE", 3, "shrinkLongFace", kBeautify, 38},
    {323, "EFFECT_BEAUTY_PLASTIC_SHRINK_GODDESS_FACE", 3, "shrinkGoddessFace", kBeautify, 39},
    {324, "EFFECT_BEAUTY_PLASTIC_SHRINK_NATURAL_FACE", 3, "shrinkNaturalFace", kBeautify, 40},
    {325, "EFFECT_BEAUTY_PLASTIC_SHRINK_WHOLE_HEAD", 3, "shrinkWholeHead", kBeautify, 41},
    {401, "EFFECT_BEAUTY_MAKEUP_HAIR_DYE", 5, nullptr, kMakeup, 9},
    {402, "EFFECT_BEAUTY_MAKEUP_LIP", 5, nullptr, kMakeup, 3},
    {403, "EFFECT_BEAUTY_MAKEUP_CHEEK", 5, nullptr, kMakeup, 2},
    {404, "EFFECT_BEAUTY_MAKEUP_NOSE", 5, nullptr, kMakeup, 4},
    {405, "EFFECT_BEAUTY_MAKEUP_EYE_BROW", 5, nullptr, kMakeup, 5},
    {406, "EFFECT_BEAUTY_MAKEUP_EYE_SHADOW", 5, nullptr, kMakeup, 1},
    {407, "EFFECT_BEAUTY_MAKEUP_EYE_LINE", 5, nullptr, kMakeup, 6},
    {408, "EFFECT_BEAUTY_MAKEUP_EYE_LASH", 5, nullptr, kMakeup, 7},
    {409, "EFFECT_BEAUTY_MAKEUP_EYE_BALL", 5, nullptr, kMakeup, 8},
    {410, nullptr, 5, nullptr, kMakeup, 10},
    {411, "EFFECT_BEAUTY_MAKEUP_EYE_PAINTING", 5, nullptr, kNone, 0},
    {501, "EFFECT_BEAUTY_FILTER", 6, nullptr, kFilter, 0},
    {601, "EFFECT_BEAUTY_TONE_CONTRAST", 4, "contrastStrength", kBeautify, 8},
    {602, "EFFECT_BEAUTY_TONE_SATURATION", 4, "saturationStrength", kBeautify, 9},
    {603, "EFFECT_BEAUTY_TONE_SHARPEN", 4, "sharpen", kBeautify, 14},
    {604, "EFFECT_BEAUTY_TONE_CLEAR", 4, "clearStrength", kBeautify, 18},
    {605, "EFFECT_BEAUTY_TONE_BOKEH", 4, "bokehStrength", kBeautify, 61},
    {701, nullptr, 0, nullptr, kTryon, 1},
    {702, nullptr, 0, nullptr, kTryon, 2},
    {703, nullptr, 0, nullptr, kTryon, 3},
    {704, nullptr, 0, nullptr, kTryon, 4},
    {705, nullptr, 0, nullptr, kTryon, 5},
    {706, nullptr, 0, nullptr, kTryon, 10},
    {707, nullptr, 0, nullptr, kTryon, 6},
    {708, nullptr, 0, nullptr, kTryon, 7},
    {709, nullptr, 0, nullptr, kTryon, 8},
    {710, nullptr, 0, nullptr, kTryon, 9},
    {711, nullptr, 0, nullptr, kTryon, 11},
    {801, nullptr, 0, nullptr, kMicroReshape, 801},
};

const BeautyRow* FindRow(int type) {
  for (const BeautyRow& row : kRows)
    if (row.type == type) return &row;
  return nullptr;
}

// The engine id of a type served by `engine`.
bool EngineId(int type, Engine engine, int* id) {
  const BeautyRow* row = FindRow(type);
  // A type served by another engine fails like an unknown one, and id is left untouched.
  if (!row || row->engine != engine) return false;
  if (id) *id = row->id;
  return true;
}

// The type whose row has `engine` and `id`.
bool TypeOfEngineId(Engine engine, int id, int* type) {
  // The first matching row wins, so an id must stay unique within its engine for the way back to
  // be exact. Ids outside the table, such as whitening modes 16 and 17, find no type.
  for (const BeautyRow& row : kRows) {
    if (row.engine == engine && row.id == id) {
      if (type) *type = row.type;
      return true;
    }
  }
  return false;
}

// The tables made on first use live for the process: a thread still
// rendering when the application exits must not read freed maps.
const std::map<int, std::vector<int>>& Groups() {
  // Initialisation of a local static runs once even when several threads arrive together, so the
  // finished map can be read without a lock.
  static const auto* const kGroups = [] {
    auto* groups = new std::map<int, std::vector<int>>();
    for (const BeautyRow& row : kRows)
      if (row.group != 0) (*groups)[row.group].push_back(row.type);
    return groups;
  }();
  return *kGroups;
}

// Gives the functions that return a reference something to refer to when a group has no list.
const std::vector<int> kNoTypes;

}  // namespace

bool GetBeautifyId(int type, int* id) { return EngineId(type, kBeautify, id); }

bool GetBeautifyId(int type, int mode, int* id) {
  // Only whitening has modes here; for every other type the mode is ignored, even one out of
  // range.
  if (type != 101) return GetBeautifyId(type, id);
  // Mode 0 repeats the table's id for type 101, so both overloads agree on the default.
  static const int kWhitenIds[] = {4, 16, 17};
  if (mode < 0 || mode > 2) return false;
  if (id) *id = kWhitenIds[mode];
  return true;
}

bool GetBeautyModeId(int type, int* id) {
  if (!id) return false;
  // The mode id differs from the strength id in the table: type 605 has mode id 60 and strength id
  // 61.
  switch (type) {
    case 101: *id = 100; return true;
    case 103: *id = 2; return true;
    case 605: *id = 60; return true;
    default:
      // False here means "no mode", not "id untouched": type 102 writes its ordinary id 1 and
      // still returns false.
      GetBeautifyId(type, id);
      return false;
  }
}

bool GetBeautyParamId(int number, int* id) {
  // Number 0 is the only one known, and it maps to id 0.
  if (!id || number != 0) return false;
  *id = 0;
  return true;
}

bool GetMakeupType(int type, int* makeupType) { return EngineId(type, kMakeup, makeupType); }
bool GetTryonRegion(int type, int* region) { return EngineId(type, kTryon, region); }
bool GetMicroReshapeId(int type, int* id) { return EngineId(type, kMicroReshape, id); }
// EngineId accepts a null output, so this asks only whether the row belongs to the filter engine.
bool IsFilterType(int type) { return EngineId(type, kFilter, nullptr); }

// These ranges cover exactly the rows of groups 2 and 3. They do not follow the table, so a new
// row 206 would not count until the range is widened.
bool IsReshapeType(int type) { return (type >= 201 && type <= 205) || (type >= 301 && type <= 325); }

int GetBeautyGroup(int type) {
  for (const auto& group : Groups())
    for (int member : group.second)
      if (member == type) return group.first;
  // Listed types with group 0, such as 701, end here just as unknown numbers do.
  return 0;
}

const std::vector<int>& GetGroupTypes(int group) {
  // Uses find because operator[] would insert an empty group into a map that other threads may be
  // reading.
  const auto it = Groups().find(group);
  return it == Groups().end() ? kNoTypes : it->second;
}

const std::vector<int>& GetGroupModuleTypes(int group) {
  static const auto* const kModuleTypes =
      new std::map<int, std::vector<int>>{{4, {5, 16}}, {5, {3}}};
  const auto it = kModuleTypes->find(group);
  return it == kModuleTypes->end() ? kNoTypes : it->second;
}

std::string GetBeautyTypeName(int type) {
  const BeautyRow* row = FindRow(type);
  if (row && row->name) return row->name;
  // Serves both unlisted numbers and rows without a name: 410 gives "GX_UNKNOWN#410".
  return "GX_UNKNOWN#" + std::to_string(type);
}

bool GetTypeOfStrengthKey(const std::string& key, int* type) {
  // Rows without a key must be skipped, since a std::string cannot be made from a null pointer. A
  // repeated key would keep the type of its last row.
  static const auto* const kKeys = [] {
    auto* keys = new std::map<std::string, int>();
    for (const BeautyRow& row : kRows)
      if (row.key) (*keys)[row.key] = row.type;
    return keys;
  }();
  const auto it = kKeys->find(key);
  if (it == kKeys->end()) return false;
  if (type) *type = it->second;
  return true;
}

bool GetTypeOfModeKey(const std::string& key, int* type) {
  // These are the same three types for which GetBeautyModeId returns true; a new mode needs an
  // entry in both.
  static const auto* const kKeys = new std::map<std::string, int>{
      {"whitenMode", 101}, {"faceSmoothMode", 103}, {"bokehMode", 605}};
  const auto it = kKeys->find(key);
  if (it == kKeys->end()) return false;
  if (type) *type = it->second;
  return true;
}

bool EffectBeautyTypeMap::FromMakeupType(int makeupType, int* type) {
  return TypeOfEngineId(kMakeup, makeupType, type);
}

// Takes strength ids only: 3 gives type 103, while its mode id 2 is in no row and gives false.
bool EffectBeautyTypeMap::FromBeautifyId(int id, int* type) {
  return TypeOfEngineId(kBeautify, id, type);
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
