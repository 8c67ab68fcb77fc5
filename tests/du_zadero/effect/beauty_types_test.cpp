/*
 * Checks the lookups from beauty types to names, groups, strength and mode keys, beautify ids,
 * makeup types and try-on regions against a table written out by hand. The first test walks that
 * table forwards and, for beautify ids and makeup types, back again, then tries numbers that
 * belong to no row. The next two cover modes, the whitening ids that depend on a mode, and the
 * list of types in a group. The last repeats a few lookups after static objects are gone. Outputs
 * are preset, mostly to -1, so a lookup that returns true without writing is noticed.
 */
#include "effect/beauty_types.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "after_static_destruction.h"
#include "du_zadero_effect.h"

namespace {

using namespace dovoradad::ar::effect;

// The beauty-type table, transcribed row by row: type, name ("" for none),
// group, strength key ("" for none), beautify id, makeup type, try-on region
// (-1 for none).
struct Row {
  int type;
  const char* name;
  int group;
  // Tested through its first character, so a row without a key needs an empty string; a null
  // pointer would crash the test.
  const char* key;
  // Any value from 0 up counts as a real id here; a negative one means GetBeautifyId must return
  // false for the type.
  int beautify;
  int makeup;
  int tryon;
};

// The group does not follow the hundreds digit: the 400s are group 5, 501 is group 6 and the 600s
// are group 4. Rows 701 to 711 and 801 have group 0, the same answer an unknown number gets, so
// only their try-on or micro reshape lookup sets them apart.
const Row kTable[] = {
    {101, "EFFECT_BEAUTY_BASE_WHITTEN", 1, "whitenStrength", 4, -1, -1},
    {102, "EFFECT_BEAUTY_BASE_REDDEN", 1, "reddenStrength", 1, -1, -1},
    {103, "EFFECT_BEAUTY_BASE_FACE_SMOOTH", 1, "smoothStrength", 3, -1, -1},
    {201, "EFFECT_BEAUTY_RESHAPE_SHRINK_FACE", 2, "shrinkRatio", 6, -1, -1},
    {202, "EFFECT_BEAUTY_RESHAPE_ENLARGE_EYE", 2, "enlargeRatio", 5, -1, -1},
    {203, "EFFECT_BEAUTY_RESHAPE_SHRINK_JAW", 2, "smallRatio", 7, -1, -1},
    {204, "EFFECT_BEAUTY_RESHAPE_NARROW_FACE", 2, "narrowFace", 11, -1, -1},
    {205, "EFFECT_BEAUTY_RESHAPE_ROUND_EYE", 2, "roundEyesRatio", 12, -1, -1},
    {301, "EFFECT_BEAUTY_PLASTIC_THINNER_HEAD", 3, "thinnerHead", 15, -1, -1},
    {302, "EFFECT_BEAUTY_PLASTIC_THIN_FACE", 3, "thinFaceShapeRatio", 26, -1, -1},
    {303, "EFFECT_BEAUTY_PLASTIC_CHIN_LENGTH", 3, "chinLength", 22, -1, -1},
    {304, "EFFECT_BEAUTY_PLASTIC_HAIRLINE_HEIGHT", 3, "hairlineHeightRatio", 25, -1, -1},
    {305, "EFFECT_BEAUTY_PLASTIC_APPLE_MUSLE", 3, "appleMusle", 35, -1, -1},
    {306, "EFFECT_BEAUTY_PLASTIC_NARROW_NOSE", 3, "narrowNoseRatio", 20, -1, -1},
    {307, "EFFECT_BEAUTY_PLASTIC_NOSE_LENGTH", 3, "noseLengthRatio", 21, -1, -1},
    {308, "EFFECT_BEAUTY_PLASTIC_PROFILE_RHINOPLASTY", 3, "profileRhinoplasty", 30, -1, -1},
    {309, "EFFECT_BEAUTY_PLASTIC_MOUTH_SIZE", 3, "mouthSize", 23, -1, -1},
    {310, "EFFECT_BEAUTY_PLASTIC_PHILTRUM_LENGTH", 3, "philtrumLengthRatio", 24, -1, -1},
    {311, "EFFECT_BEAUTY_PLASTIC_EYE_DISTANCE", 3, "eyeDistanceRatio", 27, -1, -1},
    {312, "EFFECT_BEAUTY_PLASTIC_EYE_ANGLE", 3, "eyeAngleRatio", 28, -1, -1},
    {313, "EFFECT_BEAUTY_PLASTIC_OPEN_CANTHUS", 3, "openCanthus", 29, -1, -1},
    {314, "EFFECT_BEAUTY_PLASTIC_BRIGHT_EYE", 3, "brightEyeStrength", 31, -1, -1},
    {315, "EFFECT_BEAUTY_PLASTIC_REMOVE_DARK_CIRCLES", 3, "removeDarkCircleStrength", 32, -1, -1},
    {316, "EFFECT_BEAUTY_PLASTIC_REMOVE_NASOLABIAL_FOLDS", 3, "removeNasolabialFoldsStrength", 33, -1, -1},
    {317, "EFFECT_BEAUTY_PLASTIC_WHITE_TEETH", 3, "whiteTeeth", 34, -1, -1},
    {318, "EFFECT_BEAUTY_PLASTIC_SHRINK_CHEEKBONE", 3, "shrinkCheekbone", 13, -1, -1},
    {319, "EFFECT_BEAUTY_PLASTIC_OPEN_EXTERNAL_CANTHUS", 3, "openExternalCanthus", 36, -1, -1},
    {320, "EFFECT_BEAUTY_PLASTIC_SHRINK_JAWBONE", 3, "shrinkJawbone", 19, -1, -1},
    {321, "EFFECT_BEAUTY_PLASTIC_SHRINK_ROUND_FACE", 3, "shrinkRoundFace", 37, -1, -1},
    {322, "EFFECT_BEAUTY_PLASTIC_SHRINK_LONG_FACE", 3, "shrinkLongFace", 38, -1, -1},
    {323, "EFFECT_BEAUTY_PLASTIC_SHRINK_GODDESS_FACE", 3, "shrinkGoddessFace", 39, -1, -1},
    {324, "EFFECT_BEAUTY_PLASTIC_SHRINK_NATURAL_FACE", 3, "shrinkNaturalFace", 40, -1, -1},
    {325, "EFFECT_BEAUTY_PLASTIC_SHRINK_WHOLE_HEAD", 3, "shrinkWholeHead", 41, -1, -1},
    {401, "EFFECT_BEAUTY_MAKEUP_HAIR_DYE", 5, "", -1, 9, -1},
    {402, "EFFECT_BEAUTY_MAKEUP_LIP", 5, "", -1, 3, -1},
    {403, "EFFECT_BEAUTY_MAKEUP_CHEEK", 5, "", -1, 2, -1},
    {404, "EFFECT_BEAUTY_MAKEUP_NOSE", 5, "", -1, 4, -1},
    {405, "EFFECT_BEAUTY_MAKEUP_EYE_BROW", 5, "", -1, 5, -1},
    {406, "EFFECT_BEAUTY_MAKEUP_EYE_SHADOW", 5, "", -1, 1, -1},
    {407, "EFFECT_BEAUTY_MAKEUP_EYE_LINE", 5, "", -1, 6, -1},
    {408, "EFFECT_BEAUTY_MAKEUP_EYE_LASH", 5, "", -1, 7, -1},
    {409, "EFFECT_BEAUTY_MAKEUP_EYE_BALL", 5, "", -1, 8, -1},
    {410, "", 5, "", -1, 10, -1},
    {411, "EFFECT_BEAUTY_MAKEUP_EYE_PAINTING", 5, "", -1, -1, -1},
    {501, "EFFECT_BEAUTY_FILTER", 6, "", -1, -1, -1},
    {601, "EFFECT_BEAUTY_TONE_CONTRAST", 4, "contrastStrength", 8, -1, -1},
    {602, "EFFECT_BEAUTY_TONE_SATURATION", 4, "saturationStrength", 9, -1, -1},
    {603, "EFFECT_BEAUTY_TONE_SHARPEN", 4, "sharpen", 14, -1, -1},
    {604, "EFFECT_BEAUTY_TONE_CLEAR", 4, "clearStrength", 18, -1, -1},
    {605, "EFFECT_BEAUTY_TONE_BOKEH", 4, "bokehStrength", 61, -1, -1},
    {701, "", 0, "", -1, -1, 1},
    {702, "", 0, "", -1, -1, 2},
    {703, "", 0, "", -1, -1, 3},
    {704, "", 0, "", -1, -1, 4},
    {705, "", 0, "", -1, -1, 5},
    {706, "", 0, "", -1, -1, 10},
    {707, "", 0, "", -1, -1, 6},
    {708, "", 0, "", -1, -1, 7},
    {709, "", 0, "", -1, -1, 8},
    {710, "", 0, "", -1, -1, 9},
    {711, "", 0, "", -1, -1, 11},
    {801, "", 0, "", -1, -1, -1},
};

TEST(BeautyTypes, EveryRowOfTheTable) {
  for (const Row& row : kTable) {
    // A row without a name is expected to fall back to its number, so 410 gives GX_UNKNOWN#410.
    const std::string name = *row.name ? row.name : "GX_UNKNOWN#" + std::to_string(row.type);
    EXPECT_EQ(GetBeautyTypeName(row.type), name);
    EXPECT_EQ(GetBeautyGroup(row.type), row.group) << row.type;
    int value = -1;
    EXPECT_EQ(GetBeautifyId(row.type, &value), row.beautify >= 0) << row.type;
    if (row.beautify >= 0) {
      EXPECT_EQ(value, row.beautify) << row.type;
      // The way back must end at this same row, so two rows can't share a beautify id: one of them
      // would get the other's type.
      int back = -1;
      EXPECT_TRUE(EffectBeautyTypeMap::FromBeautifyId(row.beautify, &back));
      EXPECT_EQ(back, row.type);
    }
    // Cleared so that the id left by the beautify lookup can't pass for a makeup type.
    value = -1;
    EXPECT_EQ(GetMakeupType(row.type, &value), row.makeup >= 0) << row.type;
    if (row.makeup >= 0) {
      EXPECT_EQ(value, row.makeup) << row.type;
      int back = -1;
      EXPECT_TRUE(EffectBeautyTypeMap::FromMakeupType(row.makeup, &back));
      EXPECT_EQ(back, row.type);
    }
    value = -1;
    EXPECT_EQ(GetTryonRegion(row.type, &value), row.tryon >= 0) << row.type;
    if (row.tryon >= 0) {
      EXPECT_EQ(value, row.tryon) << row.type;
    }
    int keyed = -1;
    // The return value must be true exactly when the row has a key, so makeup and try-on rows
    // check that the lookup refuses.
    EXPECT_EQ(GetTypeOfStrengthKey(row.key, &keyed), *row.key != '\0') << row.key;
    if (*row.key) {
      EXPECT_EQ(keyed, row.type) << row.key;
    }
    EXPECT_EQ(IsFilterType(row.type), row.type == 501);
    EXPECT_EQ(GetMicroReshapeId(row.type, &value), row.type == 801);
    // Groups 2 and 3 both count as reshaping: 205 and 325 do, 101 and 605 do not.
    EXPECT_EQ(IsReshapeType(row.type), row.group == 2 || row.group == 3) << row.type;
  }
  // Numbers outside the table belong nowhere.
  for (int type : {0, 100, 206, 326, 412, 502, 606, 700, 712, 800, 802, -101}) {
    // Numbers such as 206, 412 and 700 sit right beside the end of a range, where a bound that is
    // off by one would show; -101 catches a lookup that drops the sign.
    int value = -1;
    EXPECT_EQ(GetBeautyGroup(type), 0);
    EXPECT_FALSE(GetBeautifyId(type, &value) || GetMakeupType(type, &value) ||
                 GetTryonRegion(type, &value) || GetMicroReshapeId(type, &value) || IsFilterType(type) ||
                 IsReshapeType(type))
        << type;
    EXPECT_EQ(GetBeautyTypeName(type), "GX_UNKNOWN#" + std::to_string(type));
  }
  // Ids and makeup types without a beauty type.
  for (int id : {0, 2, 10, 16, 17, 42, 60, 62}) {
    // 16 and 17 are what GetBeautifyId gives for whitening in modes 1 and 2, yet they have no way
    // back to 101; only id 4 does.
    int type = -1;
    EXPECT_FALSE(EffectBeautyTypeMap::FromBeautifyId(id, &type)) << id;
  }
  int type = -1;
  // Makeup types in the table run from 1 to 10, so 0 and 11 are the nearest values outside.
  EXPECT_FALSE(EffectBeautyTypeMap::FromMakeupType(0, &type));
  EXPECT_FALSE(EffectBeautyTypeMap::FromMakeupType(11, &type));
  EXPECT_EQ(EFFECT_BEAUTY_TONE_BOKEH, 605);
  EXPECT_EQ(GetBeautyTypeName(EFFECT_BEAUTY_MAKEUP_EYE_PAINTING), "EFFECT_BEAUTY_MAKEUP_EYE_PAINTING");
}

TEST(BeautyTypes, ModesParametersAndWhitening) {
  const struct {
    int type;
    bool has_mode;
    // What the output holds after the call. It starts at -5, so -5 means the lookup left it alone.
    int written;
  } modes[] = {{101, true, 100}, {103, true, 2}, {605, true, 60}, {102, false, 1}, {401, false, -5}};
  for (const auto& m : modes) {
    int id = -5;
    // A false return does not promise an untouched output: 102 has no mode but still writes 1,
    // while 401 writes nothing. Callers have to go by the return value.
    EXPECT_EQ(GetBeautyModeId(m.type, &id), m.has_mode) << m.type;
    EXPECT_EQ(id, m.written) << m.type;
  }
  EXPECT_FALSE(GetBeautyModeId(101, nullptr));

  const struct {
    int mode;
    bool ok;
    int id;
  } whiten[] = {{0, true, 4}, {1, true, 16}, {2, true, 17}, {3, false, -1}, {-1, false, -1}};
  // Whitening has a different beautify id for each mode: 0 gives 4, 1 gives 16 and 2 gives 17. For
  // the refused modes 3 and -1 the output must still read -1, its preset.
  for (const auto& w : whiten) {
    int id = -1;
    EXPECT_EQ(GetBeautifyId(101, w.mode, &id), w.ok) << w.mode;
    EXPECT_EQ(id, w.id) << w.mode;
  }
  int id = -1;
  EXPECT_TRUE(GetBeautifyId(605, 7, &id));  // the mode matters for whitening only
  EXPECT_EQ(id, 61);

  EXPECT_TRUE(GetBeautyParamId(0, &id));
  EXPECT_EQ(id, 0);
  // Only parameter 0 is accepted here; its neighbours on both sides are refused, as is a null
  // output.
  EXPECT_FALSE(GetBeautyParamId(1, &id));
  EXPECT_FALSE(GetBeautyParamId(-1, &id));
  EXPECT_FALSE(GetBeautyParamId(0, nullptr));

  const std::pair<const char*, int> mode_keys[] = {{"whitenMode", 101}, {"faceSmoothMode", 103}, {"bokehMode", 605}};
  for (const auto& k : mode_keys) {
    int type = -1;
    EXPECT_TRUE(GetTypeOfModeKey(k.first, &type));
    EXPECT_EQ(type, k.second);
  }
  int type = -1;
  // Keys must match exactly: a capital first letter, a trailing space or a strength key in place
  // of a mode key all fail.
  for (const char* key : {"WhitenMode", "whitenStrength", "", "whitenMode "})
    EXPECT_FALSE(GetTypeOfModeKey(key, &type)) << key;
  EXPECT_FALSE(GetTypeOfStrengthKey("WhitenStrength", &type));
}

TEST(BeautyTypes, Groups) {
  // Comparing vectors also fixes the order, so the types of a group must come in ascending order.
  EXPECT_EQ(GetGroupTypes(1), (std::vector<int>{101, 102, 103}));
  EXPECT_EQ(GetGroupTypes(4), (std::vector<int>{601, 602, 603, 604, 605}));
  EXPECT_EQ(GetGroupTypes(5), (std::vector<int>{401, 402, 403, 404, 405, 406, 407, 408, 409, 410, 411}));
  EXPECT_EQ(GetGroupTypes(6), (std::vector<int>{501}));
  // Types 301 to 325, without a gap.
  EXPECT_EQ(GetGroupTypes(3).size(), 25u);
  // Group 0 lists nothing, although GetBeautyGroup answers 0 for the try-on types and 801.
  EXPECT_TRUE(GetGroupTypes(0).empty());
  EXPECT_TRUE(GetGroupTypes(7).empty());
  EXPECT_EQ(GetGroupModuleTypes(4), (std::vector<int>{5, 16}));
  EXPECT_EQ(GetGroupModuleTypes(5), (std::vector<int>{3}));
  for (int group : {0, 1, 2, 3, 6, 7}) EXPECT_TRUE(GetGroupModuleTypes(group).empty()) << group;
}

// A thread may still be rendering or setting strengths when the application
// exits: the tables made on first use must still answer.
TEST(BeautyTypes, AnswerAfterStaticDestruction) {
  // In this style the child process runs the test binary afresh instead of going on from the fork,
  // which matters when other threads may exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(dz_test::RunAfterStaticDestruction([] {
                int strength = -1, mode = -1;
                // Each check returns its own number, so the exit code of a failed run tells which
                // lookup gave a wrong answer; 0 means that all of them held.
                if (GetBeautyGroup(605) != 4 || GetGroupTypes(6) != std::vector<int>{501}) return 1;
                if (GetGroupModuleTypes(5) != std::vector<int>{3}) return 2;
                if (!GetTypeOfStrengthKey("smoothStrength", &strength) || strength != 103) return 3;
                return GetTypeOfModeKey("bokehMode", &mode) && mode == 605 ? 0 : 4;
              }),
              ::testing::ExitedWithCode(0), "");
}

}  // namespace
