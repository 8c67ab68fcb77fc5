/*
 * Compares the size of a record in C++ with the size the C function returns, and repeats two
 * layout checks at compile time.
 */
#include <gtest/gtest.h>

#include <cstddef>

#include "du_zadero_effect.h"
#include "du_zadero_sticker.h"

// C linkage lets the linker match this declaration with the function compiled as C.
extern "C" int dz_public_records_check_c(void);

namespace {

TEST(PublicRecords, SameLayoutInCAndCxx) {
  static_assert(sizeof(gx_effect_3d_beauty_part_t) == 272, "part record size");
  static_assert(offsetof(du_zadero_input_params, custom_event) == 20, "event");
  EXPECT_EQ(dz_public_records_check_c(), static_cast<int>(sizeof(du_zadero_input_params)));
}

}  // namespace
