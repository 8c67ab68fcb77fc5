/*
 * Checks that the probe calls leave stdout empty, and that a null package yields -1 yet still
 * fills the option, whose pointer the release nulls.
 */
#include <gtest/gtest.h>

#include "utils/frame_entries.h"

namespace {

TEST(FrameEntries, ProbesHaveNoVisibleEffect) {
  testing::internal::CaptureStdout();
  dovoradad::platform_probe();
  dovoradad::platform_probe();
  dovoradad::detection_hook(-1);
  dovoradad::probe_package_name(nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(FrameEntries, EntryOptionOnNullPackage) {
  dovoradad::EntryLoadOption option;
  EXPECT_EQ(dovoradad::set_entry_load_option(nullptr, "", &option), -1);
  EXPECT_EQ(option.model_backend, 1);
  // Fatal on null, because the next line dereferences the pointer as an int.
  ASSERT_NE(option.options, nullptr);
  EXPECT_EQ(*static_cast<int*>(option.options), 1);
  dovoradad::release_entry_load_option(&option);
  EXPECT_EQ(option.options, nullptr);
}

}  // namespace
