// The beautify handle's settings: parameters, modes, configuration, the
// reshape slots and the detection it asks for. No GL.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "beautify/beautify_handle.h"

namespace {

// A handle with init() already run. Tests and table rows each build their own, so no setting
// carries over from one to the next.
struct Fresh {
  _GX_NEW_BEAUTIFY_T h;
  Fresh() { h.init(); }
};

TEST(BeautifySettings, ConstructionDefaults) {
  Fresh f;
  EXPECT_FLOAT_EQ(f.h.smoothStrength, 0.74f);
  EXPECT_FLOAT_EQ(f.h.reddenStrength, 0.36f);
  EXPECT_FLOAT_EQ(f.h.contrastStrength, 0.05f);
  EXPECT_FLOAT_EQ(f.h.saturationStrength, 0.1f);
  // These five strengths start at zero and are checked as one sum.
  EXPECT_EQ(f.h.whitenStrength + f.h.sharpenStrength + f.h.clearStrength + f.h.bokehStrength +
                f.h.dehighlightStrength,
            0.0f);
  EXPECT_EQ(f.h.whitenMode, 2);
  EXPECT_EQ(f.h.smoothMode, 2);
  // The loaded modes start outside the values in use, 4 against whiten modes 0 to 3 and 2 against
  // redden modes 0 and 1, so neither equals the current mode at the start.
  EXPECT_EQ(f.h.loadedWhitenMode, 4);
  EXPECT_EQ(f.h.loadedReddenMode, 2);
  EXPECT_FALSE(f.h.microPlasticRenderer->hasActiveSlot());
}

// Each row: one setParam on a fresh handle, the result and the member read.
TEST(BeautifySettings, SetParamTable) {
  struct Row {
    int type;
    float value;
    int result;
    // A pointer to member lets one loop read a different field for each row.
    float _GX_NEW_BEAUTIFY_T::*member;
    float expected;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Types 1 and 9 store half the value without an upper limit (3.0 becomes 1.5), types 3 and 10
  // clamp to 0..1, and 8, 14 and 61 keep the value as given, negative ones included. Refused rows
  // read a field that must still hold its construction default. Type 1000 is accepted with 0 yet
  // changes nothing in smoothStrength.
  const Row rows[] = {
      {1, 1.0f, 0, &_GX_NEW_BEAUTIFY_T::reddenStrength, 0.5f},
      {1, 3.0f, 0, &_GX_NEW_BEAUTIFY_T::reddenStrength, 1.5f},
      {9, 0.4f, 0, &_GX_NEW_BEAUTIFY_T::saturationStrength, 0.2f},
      {3, 1.7f, 0, &_GX_NEW_BEAUTIFY_T::smoothStrength, 1.0f},
      {3, -0.2f, 0, &_GX_NEW_BEAUTIFY_T::smoothStrength, 0.0f},
      {3, 0.95f, 0, &_GX_NEW_BEAUTIFY_T::smoothStrength, 0.95f},
      {8, -3.0f, 0, &_GX_NEW_BEAUTIFY_T::contrastStrength, -3.0f},
      {10, 2.0f, 0, &_GX_NEW_BEAUTIFY_T::dehighlightStrength, 1.0f},
      {14, 7.0f, 0, &_GX_NEW_BEAUTIFY_T::sharpenStrength, 7.0f},
      {18, 0.3f, 0, &_GX_NEW_BEAUTIFY_T::clearStrength, 0.3f},
      {61, -0.5f, 0, &_GX_NEW_BEAUTIFY_T::bokehStrength, -0.5f},
      {16, 0.5f, 0, &_GX_NEW_BEAUTIFY_T::whitenStrength, 0.5f},
      // Refused: nothing changes.
      {3, nan, -1, &_GX_NEW_BEAUTIFY_T::smoothStrength, 0.74f},
      {1, inf, -1, &_GX_NEW_BEAUTIFY_T::reddenStrength, 0.36f},
      {0, 1.0f, -1, &_GX_NEW_BEAUTIFY_T::smoothStrength, 0.74f},
      {42, 1.0f, -1, &_GX_NEW_BEAUTIFY_T::smoothStrength, 0.74f},
      {59, 1.0f, -1, &_GX_NEW_BEAUTIFY_T::smoothStrength, 0.74f},
      {62, 1.0f, -1, &_GX_NEW_BEAUTIFY_T::smoothStrength, 0.74f},
      {999, 1.0f, -1, &_GX_NEW_BEAUTIFY_T::smoothStrength, 0.74f},
      {-3, 1.0f, -1, &_GX_NEW_BEAUTIFY_T::smoothStrength, 0.74f},
      {1000, 1.0f, 0, &_GX_NEW_BEAUTIFY_T::smoothStrength, 0.74f},
  };
  for (const Row& row : rows) {
    Fresh f;
    EXPECT_EQ(f.h.setParam(row.type, 1, row.value), row.result) << row.type;
    EXPECT_FLOAT_EQ(f.h.*row.member, row.expected) << row.type << " " << row.value;
  }
}

TEST(BeautifySettings, WhitenIdsSelectTheModeOnlyWhenAsked) {
  // The position in this list is the mode the type selects: 4 gives 0, 16 gives 1 and 17 gives 2.
  // With a second argument of 0 the mode stays at the default 2.
  const int types[3] = {4, 16, 17};
  for (int i = 0; i < 3; ++i) {
    Fresh f;
    f.h.setParam(types[i], 0, 0.3f);
    EXPECT_EQ(f.h.whitenMode, 2);
    f.h.setParam(types[i], 1, 0.3f);
    EXPECT_EQ(f.h.whitenMode, i);
  }
}

TEST(BeautifySettings, ModesTruncateSaturateAndCheckRanges) {
  Fresh f;
  // Through setParam a mode arrives as a float and is only cut to an integer, so 7.9 is stored as
  // 7, a value setMode refuses below.
  EXPECT_EQ(f.h.setParam(2, 1, 7.9f), 0);
  EXPECT_EQ(f.h.smoothMode, 7);
  EXPECT_EQ(f.h.setParam(2, 1, 1e20f), 0);  // no undefined conversion
  EXPECT_EQ(f.h.smoothMode, std::numeric_limits<int32_t>::max());
  // The lower end saturates as well: -4e12 is below the int32 range and becomes its minimum.
  EXPECT_EQ(f.h.setParam(60, 1, -4e12f), 0);
  EXPECT_EQ(f.h.bokehMode, std::numeric_limits<int32_t>::min());
  struct Row {
    int type, value, result;
  };
  // Rows run in order on one handle. Types 2 and 100 take 0 to 2 and type 60 takes 0 to 1; whiten
  // mode 3 is refused here because it needs an external table. Type 5 has no mode, yet returns 0.
  // The last accepted value for each of the three types is 1, which the getMode calls then read.
  const Row rows[] = {{2, 7, -1}, {2, -1, -1}, {2, 1, 0}, {60, 2, -1}, {60, 1, 0},
                      {100, -1, -1}, {100, 3, -1}, {100, 1, 0}, {5, 1, 0}};
  for (const Row& row : rows) EXPECT_EQ(f.h.setMode(row.type, row.value), row.result) << row.type;
  int out = -9;
  EXPECT_EQ(f.h.getMode(2, &out), 0);
  EXPECT_EQ(out, 1);
  EXPECT_EQ(f.h.getMode(60, &out), 0);
  EXPECT_EQ(out, 1);
  EXPECT_EQ(f.h.getMode(100, &out), 0);
  EXPECT_EQ(out, 1);
  // A type without a mode still writes the output: 0 replaces the 1 left by the previous call.
  EXPECT_EQ(f.h.getMode(5, &out), 0);
  EXPECT_EQ(out, 0);
  EXPECT_EQ(f.h.getMode(2, nullptr), -1);
  // Each range's last value is taken and the next refused; each type reads
  // its own mode.
  const Row limits[] = {{2, 3, -1}, {2, 2, 0}, {60, 0, 0}, {100, 2, 0}};
  for (const Row& row : limits) EXPECT_EQ(f.h.setMode(row.type, row.value), row.result) << row.type;
  const Row modes[] = {{2, 2, 0}, {60, 0, 0}, {100, 2, 0}};
  for (const Row& row : modes) {
    EXPECT_EQ(f.h.getMode(row.type, &out), 0);
    EXPECT_EQ(out, row.value) << row.type;
  }
}

// Without a table, the external modes fall back to the built-in ones: on
// a load of no resource, and when a table is taken away.
TEST(BeautifySettings, NoTableMeansTheBuiltInModes) {
  Fresh f;
  // Set directly on the fields, because setMode refuses 3 and these modes normally follow from an
  // installed table.
  f.h.whitenMode = 3;
  f.h.reddenMode = 1;
  EXPECT_EQ(f.h.loadResource(nullptr), 0);
  EXPECT_EQ(f.h.whitenMode, 2);
  EXPECT_EQ(f.h.reddenMode, 0);
  f.h.whitenMode = 3;
  f.h.reddenMode = 1;
  // Here 4 stands for the whiten table and 1 for the redden table; a null texture takes each away
  // and its mode falls back.
  f.h.setLUTTexture(4, nullptr);
  f.h.setLUTTexture(1, nullptr);
  EXPECT_EQ(f.h.whitenMode, 2);
  EXPECT_EQ(f.h.reddenMode, 0);
  _GX_NEW_BEAUTIFY_T::LUTImages images;
  // A valid pointer with size 0, so the -1 comes from the size and not from a null buffer.
  const char byte = 0;
  EXPECT_EQ(f.h.LoadExternalLUTs(&byte, 0, images), -1);
  EXPECT_TRUE(images.empty());
}

TEST(BeautifySettings, ReshapeSlotTable) {
  // The 37 types 5-41: slot or -1.
  const int expected[37] = {32, 30, 31, -1, -1, -1, 29, 33, 17, -1, 34, -1, -1, -1, 18, 0, 1, 2, 3,
                            4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 10, 25, 26, 27, 28, 35};
  // The list starts at type 5, so type 20 reads entry 15, slot 0. The order isn't a plain offset:
  // types 30 to 35 map to slots 11 to 16, while type 36 fills slot 10. The types giving -1 here
  // (8, 9, 10, 14, 16, 17, 18) are strengths that setParam keeps elsewhere.
  for (int type = 5; type <= 41; ++type) EXPECT_EQ(BeautifyReshapeSlot(type), expected[type - 5]);
  EXPECT_EQ(BeautifyReshapeSlot(4), -1);
  EXPECT_EQ(BeautifyReshapeSlot(42), -1);
  struct Row {
    int type;
    float value;
    int slot;
    float stored;
    bool active;
  };
  // Signed slots clamp to -5..5 and the others to 0..5: type 21 turns -7 into -5, while type 20
  // turns -1 into 0. Being stored and being active differ: 0.0005 is kept but too small to count,
  // 0.05 counts, and a negative value counts by its size.
  const Row rows[] = {{21, -7.0f, 1, -5.0f, true}, {20, -1.0f, 0, 0.0f, false},
                      {5, 9.0f, 32, 5.0f, true},   {5, 0.0005f, 32, 0.0005f, false},
                      {26, -2.0f, 6, 0.0f, false}, {27, -2.0f, 7, -2.0f, true},
                      {41, 0.2f, 35, 0.2f, true},  {25, -2.0f, 5, -2.0f, true},
                      {5, 0.05f, 32, 0.05f, true}};
  for (const Row& row : rows) {
    Fresh f;
    EXPECT_EQ(f.h.setParam(row.type, 1, row.value), 0);
    EXPECT_FLOAT_EQ(f.h.microPlasticRenderer->slot(row.slot), row.stored) << row.type;
    EXPECT_EQ(f.h.microPlasticRenderer->isSlotActive(row.slot), row.active) << row.type;
    EXPECT_EQ(f.h.microPlasticRenderer->hasActiveSlot(), row.active);
  }
  // Slots no type reaches keep the same ranges: 20 is signed, 21 is not.
  Fresh f;
  // Clamping is no failure: setSlot returns true for slot 21 even though -2 is stored as 0.
  EXPECT_TRUE(f.h.microPlasticRenderer->setSlot(20, -2.0f));
  EXPECT_TRUE(f.h.microPlasticRenderer->setSlot(21, -2.0f));
  EXPECT_FLOAT_EQ(f.h.microPlasticRenderer->slot(20), -2.0f);
  EXPECT_FLOAT_EQ(f.h.microPlasticRenderer->slot(21), 0.0f);
}

TEST(BeautifySettings, ResetKeepsBokehModesAndConfig) {
  Fresh f;
  // Sets something on both sides of the reset: type 5 (a reshape slot) and 14 must be cleared,
  // while the bokeh strength, its mode and configuration 3 must survive.
  f.h.setParam(61, 1, 0.5f);
  f.h.setParam(5, 1, 1.0f);
  f.h.setParam(14, 1, 0.4f);
  f.h.setMode(60, 1);
  f.h.setConfig(3, 2.0f);
  f.h.resetParams();
  // Reset means zero and not the construction defaults: smoothStrength goes to 0, not back to
  // 0.74.
  EXPECT_EQ(f.h.smoothStrength + f.h.reddenStrength + f.h.contrastStrength +
                f.h.saturationStrength + f.h.sharpenStrength,
            0.0f);
  EXPECT_FALSE(f.h.microPlasticRenderer->hasActiveSlot());
  EXPECT_FLOAT_EQ(f.h.bokehStrength, 0.5f);
  EXPECT_EQ(f.h.bokehMode, 1);
  float value = 0;
  EXPECT_EQ(f.h.getConfig(3, &value), 0);
  EXPECT_FLOAT_EQ(value, 2.0f);
  // Key 4 was not set in this test and a null output has nowhere to write; both give -1.
  EXPECT_EQ(f.h.getConfig(4, &value), -1);
  EXPECT_EQ(f.h.getConfig(3, nullptr), -1);
}

TEST(BeautifySettings, DetectConfigTable) {
  struct Row {
    const char* name;
    // Captureless lambdas convert to this plain function pointer, so each row carries its own
    // setup steps.
    void (*setup)(_GX_NEW_BEAUTIFY_T&);
    // Needs 64 bits: the skin mask flag 0x200000000 is bit 33.
    uint64_t bits;
  };
  // Small strengths ask for nothing: smooth at 0.004 gives 0, while sharpen at 0.006 gives 0x1.
  // Smoothing also depends on its mode, since 0.9 asks for detection in mode 0 but not in mode 1.
  // The skin mask rows pair a whiten strength with configuration 0, which counts as on when its
  // magnitude is above float epsilon: -1 is on, and epsilon itself is off.
  const Row rows[] = {
      {"nothing", [](_GX_NEW_BEAUTIFY_T&) {}, 0},
      {"smooth 0.004", [](_GX_NEW_BEAUTIFY_T& h) { h.setParam(3, 1, 0.004f); }, 0},
      {"smooth 0.9 mode 1",
       [](_GX_NEW_BEAUTIFY_T& h) {
         h.setParam(3, 1, 0.9f);
         h.setMode(2, 1);
       },
       0},
      {"smooth 0.9 mode 0",
       [](_GX_NEW_BEAUTIFY_T& h) {
         h.setParam(3, 1, 0.9f);
         h.setMode(2, 0);
       },
       0x1},
      {"sharpen", [](_GX_NEW_BEAUTIFY_T& h) { h.setParam(14, 1, 0.006f); }, 0x1},
      {"reshape", [](_GX_NEW_BEAUTIFY_T& h) { h.setParam(6, 1, 0.5f); }, 0x1},
      {"bokeh 0.01", [](_GX_NEW_BEAUTIFY_T& h) { h.setParam(61, 1, 0.01f); }, 0x10000},
      {"skin mask on",
       [](_GX_NEW_BEAUTIFY_T& h) {
         h.setConfig(0, 1.0f);
         h.setParam(4, 1, 0.5f);
       },
       0x200000000ULL},
      {"skin mask off",
       [](_GX_NEW_BEAUTIFY_T& h) {
         h.setConfig(0, 0.0f);
         h.setParam(4, 1, 0.5f);
       },
       0},
      {"skin mask negative",
       [](_GX_NEW_BEAUTIFY_T& h) {
         h.setConfig(0, -1.0f);
         h.setParam(4, 1, 0.5f);
       },
       0x200000000ULL},
      {"skin mask at epsilon",
       [](_GX_NEW_BEAUTIFY_T& h) {
         h.setConfig(0, 1.1920929e-7f);
         h.setParam(4, 1, 0.5f);
       },
       0},
  };
  for (const Row& row : rows) {
    Fresh f;
    // Clears the non-zero construction defaults, such as smooth 0.74, so the bits come from the
    // row's setup alone.
    f.h.resetParams();
    row.setup(f.h);
    EXPECT_EQ(f.h.getDetectConfig(), row.bits) << row.name;
  }
}

}  // namespace
