/*
 * Pins down three pieces of arithmetic with tables of inputs and worked results: carrying boxes
 * and points from a turned, scaled detection image back to the frame, choosing a detection size
 * from flag bits, and joining a stamp's seconds and microseconds. Each test loops over its table
 * and builds fresh inputs per row, so no row depends on another. Several rows sit at the integer
 * limits, where a plain cast or sum would overflow.
 */
#include <gtest/gtest.h>

#include <climits>

#include "vizov/compact_track/detect_size.h"
#include "vizov/compact_track/frame_time.h"
#include "vizov/compact_track/restore_coordinates.h"

namespace vizov {
namespace {

TEST(RestoreTargetCoordinates, MapsBoxesBackToTheFrame) {
  const int roi[2] = {100, 50};
  struct Case {
    const char* name;
    cv_rect_t box;
    int orientation;
    float scale;
    const int* roi;
    cv_rect_t expected;
  } cases[] = {
      {"upright", {10, 20, 30, 40}, 0, 1.f, nullptr, {10, 20, 30, 40}},
      {"quarter turn", {10, 20, 30, 40}, 1, 1.f, nullptr, {20, 70, 40, 90}},
      {"half turn", {10, 20, 30, 40}, 2, 1.f, nullptr, {70, 10, 90, 30}},
      {"three quarters", {10, 20, 30, 40}, 3, 1.f, nullptr, {10, 10, 30, 30}},
      {"halves away from zero", {11, 21, 31, -3}, 0, 2.f, nullptr, {6, 11, 16, -2}},
      {"region origin last", {11, 21, 31, 41}, 0, 2.f, roi, {106, 61, 116, 71}},
      {"turn, scale, region", {10, 20, 30, 40}, 1, 0.5f, roi, {140, 190, 180, 230}},
      {"saturates", {10, -20, 0, 40}, 0, 1e-30f, roi, {INT_MAX, INT_MIN + 50, 100, INT_MAX}},
      {"zero scale", {10, 0, 0, -3}, 0, 0.f, nullptr, {INT_MAX, 0, 0, INT_MIN}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The call rewrites the box in place: turn, divide by the scale, then add the region origin.
    // In the row "turn, scale, region" the box is {20, 70, 40, 90} after the turn, {40, 140, 80,
    // 180} after dividing by 0.5, and then gains (100, 50).
    cv_rect_t box = c.box;
    restore_target_coordinates(&box, nullptr, 0, 100, 50, static_cast<cv_orientation>(c.orientation),
                               c.roi, c.scale);
    EXPECT_EQ(box.left, c.expected.left);
    EXPECT_EQ(box.top, c.expected.top);
    EXPECT_EQ(box.right, c.expected.right);
    EXPECT_EQ(box.bottom, c.expected.bottom);
  }
}

TEST(RestoreTargetCoordinates, MapsPointsWithTheirPixelCentres) {
  const int roi[2] = {100, 50};
  struct Case {
    int orientation;
    float x, y;
  } cases[] = {{0, 10.f, 20.f}, {1, 20.f, 89.f}, {2, 89.f, 29.f}, {3, 29.f, 10.f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.orientation);
    float points[6] = {10.f, 20.f, 7.f, 0.f, 0.f, 0.f};
    // Points mirror about width - 1, box edges about width: with width 100, x = 10 becomes 89 here
    // but 90 for a box edge.
    restore_target_coordinates(nullptr, points, 1, 100, 50,
                               static_cast<cv_orientation>(c.orientation), roi, 2.f);
    EXPECT_FLOAT_EQ(points[0], c.x / 2.f + 100.f);
    EXPECT_FLOAT_EQ(points[1], c.y / 2.f + 50.f);
    EXPECT_EQ(points[2], 7.f);
    EXPECT_EQ(points[3], 0.f);  // beyond count: untouched
  }
}

TEST(TrackerFlags, SizeBitsAreTestedInTheirOrder) {
  struct Case { unsigned flags; int code; int side; } cases[] = {
      {0x10002, 2, 320},  {0x110080, 128, 1280}, {0x0A, 8, 640},  {0x84, 128, 1280},
      {0, 0, 0},          {0x100000, 0, 0},      {0x7F, 8, 640},    {0x77, 2, 320},
      {0x75, 4, 480},     {0x70, 16, 720},       {0x60, 32, 960}, {0x40, 64, 1080},
      {0x01, 0, 0},       {0xFF, 128, 1280},
  };
  // Several size bits may be set at once. The first one found in the order 128, 8, 2, 4, 16, 32,
  // 64 wins, so 0x77 gives 2 and not 64.
  for (const Case& c : cases) {
    EXPECT_EQ(DetectSizeFromFlags(c.flags), c.code) << std::hex << c.flags;
    EXPECT_EQ(DetectSizeLongerSide(DetectSizeFromFlags(c.flags)), c.side) << std::hex << c.flags;
  }
}

TEST(FrameTime, SignedStampsSaturateInsteadOfOverflowing) {
  constexpr int64_t kMax = INT64_MAX, kMin = INT64_MIN;
  struct Case { int64_t sec, usec, us; } cases[] = {
      {0, 0, 0},           {2, 500000, 2500000}, {-1, 250000, -750000},
      {kMax, 0, kMax},     {kMin, 0, kMin},      {kMax / 1000000, kMax, kMax},
      {-5, kMin, kMin},
  };
  for (const Case& c : cases) {
    cv_image_t image{};
    image.timestamp_sec = c.sec;
    image.timestamp_usec = c.usec;
    EXPECT_EQ(FrameTimeUs(&image), c.us) << c.sec << " " << c.usec;
  }
  EXPECT_EQ(FrameTimeUs(nullptr), 0);
  EXPECT_EQ(SaturatingSub(kMin, 1), kMin);
  // INT64_MIN has no positive counterpart, so a subtraction cannot be done by negating the second
  // operand and adding.
  EXPECT_EQ(SaturatingSub(1, kMin), kMax);
  EXPECT_EQ(SaturatingAdd(kMax, 1), kMax);
}

}  // namespace
}  // namespace vizov
