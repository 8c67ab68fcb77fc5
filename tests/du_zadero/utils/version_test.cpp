#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

#include "du_zadero_utils.h"

namespace {

TEST(Version, FormatAndStablePointer) {
  const char* a = du_zadero_get_version();
  const char* b = du_zadero_get_version();
  EXPECT_EQ(a, b);
  EXPECT_TRUE(std::regex_match(
      a, std::regex("v8\\.9\\.3@[0-9a-f]{7}\\(\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\)")))
      << a;
}

TEST(Version, NoOpSettings) {
  du_zadero_set_sse_only(1);
  EXPECT_EQ(du_zadero_set_snpe_library_path(nullptr), 1);
  EXPECT_EQ(du_zadero_set_snpe_library_path("/tmp"), 1);
}

// The banner is printed at load time, once, whatever the log level: checked in a
// fresh process that loads the shared library and silences the logger.
TEST(Version, BannerPrintedOnceAtLoad) {
  FILE* child = popen(DZ_BANNER_PROBE, "r");
  ASSERT_NE(child, nullptr);
  std::string out;
  char buf[256];
  while (std::fgets(buf, sizeof(buf), child) != nullptr) out += buf;
  ASSERT_EQ(pclose(child), 0) << out;
  const std::string banner = "==== marlowen version ==== ";
  size_t first = out.find(banner);
  ASSERT_EQ(first, 0u) << out;
  EXPECT_EQ(out.find(banner, first + 1), std::string::npos) << out;
  const std::string expected_line = banner + du_zadero_get_version() + "\n";
  EXPECT_EQ(out.substr(0, expected_line.size()), expected_line);
  EXPECT_NE(out.find("probe:same"), std::string::npos);
}

// The text stays valid until the process ends: a host that loads the library
// after registering its exit handler reads it from there, once the library's
// static destructors have run.
TEST(Version, TextOutlivesTheLibrarysStaticDestructors) {
  FILE* child = popen(DZ_VERSION_EXIT_PROBE " 2>&1", "r");
  ASSERT_NE(child, nullptr);
  std::string out;
  char buf[512];
  while (std::fgets(buf, sizeof(buf), child) != nullptr) out += buf;
  EXPECT_EQ(pclose(child), 0) << out;
  const std::string version = du_zadero_get_version();
  EXPECT_NE(out.find("main:" + version + "\n"), std::string::npos) << out;
  EXPECT_NE(out.find("exit:" + version + "\n"), std::string::npos) << out;
}

}  // namespace
