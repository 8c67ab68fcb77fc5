#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "du_zadero_utils.h"
#include "utils/export_checks.h"

namespace {

using namespace dovoradad;

std::string Logged(bool (*check)()) {
  testing::internal::CaptureStdout();
  const bool taken = check();
  const std::string log = testing::internal::GetCapturedStdout();
  return (taken ? "taken|" : "refused|") + log;
}

// Each entry's argument checks: what they take, and the line a refusal
// logs with the entry's name.
TEST(FrameRefusal, ChecksTakeOrRefuseWithTheirLine) {
  static const int kPixels = 0;
  struct Case {
    bool (*check)();
    const char* want;
  };
  const Case cases[] = {
      {[] { return OutputTaken("e", nullptr, 4, true, 4, 4); },
       "refused|==== marlowen error ==== e: no output buffer\n"},
      {[] { return OutputTaken("e", nullptr, 4, false, 4, 4); }, "taken|"},
      {[] { return OutputTaken("e", &kPixels, 7, true, 3, 5); }, "taken|"},
      {[] { return OutputTaken("e", &kPixels, 2, true, 4, 6); }, "taken|"},
      {[] { return OutputTaken("e", &kPixels, 1, false, 3, 4); },
       "refused|==== marlowen error ==== e: output format 1 refused for a 3 x 4 frame, 4:2:0 "
       "needs even sides\n"},
      {[] { return OutputTaken("e", &kPixels, 3, true, 4, 1); },
       "refused|==== marlowen error ==== e: output format 3 refused for a 4 x 1 frame, 4:2:0 "
       "needs even sides\n"},
      {[] { return OutputTaken("e", &kPixels, 8, true, 4, 4); },
       "refused|==== marlowen error ==== e: output format 8 refused, not a pixel format of 0 to "
       "7\n"},
      {[] { return OutputTaken("e", &kPixels, -1, false, 4, 4); },
       "refused|==== marlowen error ==== e: output format -1 refused, not a pixel format of 0 to "
       "7\n"},
      {[] { return StrideGiven("e", 1); }, "taken|"},
      {[] { return StrideGiven("e", 0); },
       "refused|==== marlowen error ==== e: stride 0 refused, rows are read at it\n"},
      {[] { return RotationTaken("e", 3); }, "taken|"},
      {[] { return RotationTaken("e", 4); },
       "refused|==== marlowen error ==== e: rotation 4 refused, not a quarter turn of 0 to 3\n"},
      {[] { return RotationTaken("e", -1); },
       "refused|==== marlowen error ==== e: rotation -1 refused, not a quarter turn of 0 to 3\n"},
      {[] { return SettingTaken("e", 1e30f); }, "taken|"},
      {[] { return SettingTaken("e", std::nanf("")); },
       "refused|==== marlowen error ==== e: setting nan refused, not a finite number\n"},
      {[] { return ScaleTaken("e", 1e-30f); }, "taken|"},
      {[] { return ScaleTaken("e", 0.0f); },
       "refused|==== marlowen error ==== e: scale 0.000000 refused, not a positive finite "
       "number\n"},
      {[] { return ListTaken("e", "faces", nullptr, 0); }, "taken|"},
      {[] { return ListTaken("e", "faces", &kPixels, 0); }, "taken|"},
      {[] { return ListTaken("e", "faces", &kPixels, 1); }, "taken|"},
      {[] { return ListTaken("e", "faces", nullptr, 1); },
       "refused|==== marlowen error ==== e: faces count 1 refused (list null)\n"},
      {[] { return ListTaken("e", "faces", &kPixels, -1); },
       "refused|==== marlowen error ==== e: faces count -1 refused (list given)\n"},
  };
  du_zadero_set_log_level(0);
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
    EXPECT_EQ(Logged(cases[i].check), cases[i].want) << "case " << i;
  }
  du_zadero_set_log_level(3);
}

// The one frame rule of every entry that takes pixels. Nothing is read, so
// frames far past the limit cost nothing here.
TEST(FrameRefusal, FramesWithinTheLimitsOnly) {
  static const int kPixels = 0;
  struct Case {
    int format, width, height;
    int64_t stride;
    int code;
  };
  const Case cases[] = {
      {0, 100000, 21474, 0, 0},       // 2147400000 bytes
      {0, 100000, 21475, 0, -1},      // 2147500000 bytes
      {3, 100000, 14316, 0, 0},       // 1431600000 luma + 715800000 chroma
      {3, 100000, 15000, 0, -1},      // 1.5e9 luma + 0.75e9 chroma
      {2, 2, 2, 0, 0},   {1, 3, 2, 0, -1},  {1, 2, 3, 0, -1},
      {4, 2, 2, 8, 0},   {4, 2, 2, 7, -1},  {6, 2, 2, 7, -1},
      {5, 2, 2, 6, 0},   {7, 2, 2, 5, -1},  {0, 2, 2, 1, -1},
      {8, 2, 2, 0, -1},  {-1, 2, 2, 0, -1}, {0, 100001, 1, 0, -1},
      {0, 1, 100001, 0, -1}, {0, 0, 1, 0, -1},  {0, 1, 0, 0, -1},
  };
  du_zadero_set_log_level(5);
  for (const Case& c : cases) {
    EXPECT_EQ(CheckFrameLogged("e", &kPixels, c.format, c.width, c.height, c.stride), c.code)
        << c.format << ": " << c.width << " x " << c.height << ", stride " << c.stride;
  }
  // A single plane (mask, picture) may fill the limit to its last byte.
  EXPECT_FALSE(PlanePastFrameLimit(INT32_MAX, 1));
  EXPECT_TRUE(PlanePastFrameLimit(INT32_MAX, 2));
  EXPECT_TRUE(PlanePastFrameLimit(65536, 32768));
  du_zadero_set_log_level(0);
  testing::internal::CaptureStdout();
  EXPECT_EQ(CheckFrameLogged("e", nullptr, 4, 2, 2, 8), -1);
  EXPECT_EQ(CheckFrameLogged("e", &kPixels, 4, 2, 2, 7), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "==== marlowen error ==== e: frame 2 x 2 (format 4, stride 8, pixels null) refused\n"
            "==== marlowen error ==== e: frame 2 x 2 (format 4, stride 7, pixels given) refused\n");
  du_zadero_set_log_level(3);
}

// The small rules the entries share besides the frame check.
TEST(FrameRefusal, SharedHelpers) {
  // Odd heights (planes an image record describes) round the chroma rows up.
  EXPECT_EQ(FrameBytesOf(1, 4, 3), 4 * 3 + 4 * 2);
  EXPECT_EQ(FrameBytesOf(0, 4, 3), 4 * 3);
  // A name field filled to its last byte is read up to that byte only.
  struct Record {
    char name[4];
    char after[4];
  } record = {{'a', 'b', 'c', 'd'}, {'x', 'y', 'z', 0}};
  EXPECT_EQ(FieldText(record.name), "abcd");
  // Codes the header declares pass; others become the invalid-file code.
  const int codes[][2] = {{0, 0}, {-2, -2}, {-8, -8}, {-42, -42}, {-1000, -1000},
                          {-9, -8}, {-43, -8}, {1, -8}};
  for (const auto& c : codes) EXPECT_EQ(DeclaredPackageCode(c[0]), c[1]) << c[0];
}

}  // namespace
