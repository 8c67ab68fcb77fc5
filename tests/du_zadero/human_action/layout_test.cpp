// The public header's constants: masks rebuilt from their bit lists, the
// trigger names, and the record layout checked at compile time in C.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include "du_zadero_human_action.h"

extern "C" int dz_human_action_layout_checked(void);

namespace {

uint64_t Bits(std::initializer_list<int> bits) {
  uint64_t mask = 0;
  for (int b : bits) mask |= uint64_t{1} << b;
  return mask;
}

TEST(HumanActionHeader, MasksAreTheirBitLists) {
  EXPECT_EQ(DU_ZADERO_MASK_FACE_GROUP, Bits({0, 1, 2, 3, 4, 5, 6, 7, 24, 25, 26, 30}));
  EXPECT_EQ(DU_ZADERO_MASK_FACE_TRACKING, Bits({0, 1, 2, 3, 4, 5, 6, 7, 24, 25, 26}));
  EXPECT_EQ(DU_ZADERO_MASK_FACE_ACTIONS, Bits({0, 1, 2, 3, 4, 5, 6, 7}));
  const uint64_t hand_group =
      Bits({8, 9, 10, 11, 12, 13, 14, 15, 17, 18, 20, 21, 22, 23, 40, 46, 52, 53});
  EXPECT_EQ(DU_ZADERO_MASK_HAND_GROUP, hand_group);
  EXPECT_EQ(DU_ZADERO_MASK_HAND_STEP, hand_group | Bits({41, 42, 45}));
  EXPECT_EQ(DU_ZADERO_MASK_COLOR_IMAGE,
            Bits({8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 27, 28, 29, 32,
                  33, 34, 40, 41, 42, 43, 45, 46, 52, 53, 54, 59, 60}));
  EXPECT_EQ(DU_ZADERO_MASK_FULL_COLOR_IMAGE, Bits({35, 57, 58, 61, 62, 63}));
  EXPECT_EQ(DU_ZADERO_MASK_SEGMENTATION, Bits({16, 19, 29, 32, 33, 34, 43, 60, 61}));
  EXPECT_EQ(DU_ZADERO_MASK_SEGMENT_KINDS, Bits({16, 29, 32, 33, 34, 43, 55, 60, 61}));
  // A configuration of bit 46 alone is a hand request asking for colour.
  EXPECT_NE(DU_ZADERO_HAND_SSH & DU_ZADERO_MASK_HAND_STEP, 0u);
  EXPECT_NE(DU_ZADERO_HAND_SSH & DU_ZADERO_MASK_COLOR_IMAGE, 0u);
  // Tongue points ask for the grey image without running face tracking.
  EXPECT_NE(DU_ZADERO_DETECT_TONGUE & DU_ZADERO_MASK_FACE_GROUP, 0u);
  EXPECT_EQ(DU_ZADERO_DETECT_TONGUE & DU_ZADERO_MASK_FACE_TRACKING, 0u);
}

uint64_t TriggerBit(const char* name) {
  for (const auto& t : du_zadero_trigger_names) {
    if (std::strcmp(t.name, name) == 0) return t.bit;
  }
  return ~uint64_t{0};
}

TEST(HumanActionHeader, TriggerNames) {
  EXPECT_EQ(TriggerBit("seg_backgound"), Bits({16}));
  EXPECT_EQ(TriggerBit("background"), Bits({16}));
  EXPECT_EQ(TriggerBit("face_240_detect"), Bits({24}));
  EXPECT_EQ(TriggerBit("detect_extra_face_points"), Bits({24}));
  EXPECT_EQ(TriggerBit("face"), Bits({0}));
  EXPECT_EQ(TriggerBit("face_detect"), Bits({0}));
  EXPECT_EQ(TriggerBit("hand_iloveyou"), Bits({40}));
  EXPECT_EQ(TriggerBit("hand_four"), Bits({53}));
  EXPECT_EQ(TriggerBit("foot"), Bits({35}));
  EXPECT_EQ(TriggerBit("wrist"), Bits({63}));
  EXPECT_EQ(TriggerBit("front"), 0u);
  // Every named bit but "front" is a single bit.
  for (const auto& t : du_zadero_trigger_names) {
    if (std::strcmp(t.name, "front") != 0) {
      EXPECT_EQ(t.bit & (t.bit - 1), 0u) << t.name;
    }
  }
  EXPECT_EQ(dz_human_action_layout_checked(), 1536);
}

}  // namespace
