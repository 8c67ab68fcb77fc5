/*
 * Pins the Lab conversions to fixed numbers: first the lookup tables, cube root and splines on
 * their own, then the public byte and float entry points. The byte tests run one table of colours
 * through the three- and four-channel forms, so both must give the same result. The float test
 * chains encoder and decoder, feeding the Lab output of the first into the second. The last test
 * runs the byte round trip on several threads at once and compares their results.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "cs_test_util.h"
#include "velrix_colorspace.h"
#include "velrix_colorspace_kernels.h"

namespace {

using cs_test::expect_table;
using velrix_test::F32;
using velrix_test::GuardedImage;

TEST(LabTables, KnownEntries) {
  // The gamma table maps a byte to linear light scaled by 8, so 255 ends at 255 * 8 = 2040, which
  // is also the index where the cube root table reaches 1.0 as 32768. At index 0 that table holds
  // 16/116 of 32768, about 4520, from the linear part of the Lab curve.
  const velrix_lab::Tables& t = velrix_lab::tables();
  EXPECT_EQ(t.gamma[0], 0);
  EXPECT_EQ(t.gamma[1], 1);
  EXPECT_EQ(t.gamma[10], 6);
  EXPECT_EQ(t.gamma[128], 440);
  EXPECT_EQ(t.gamma[255], 2040);
  EXPECT_EQ(t.cbrt[0], 4520);
  EXPECT_EQ(t.cbrt[2040], 32768);
  for (int i = 1; i < 256; ++i) EXPECT_LE(t.gamma[i - 1], t.gamma[i]);
}

TEST(LabTables, CubeRootAndSplines) {
  EXPECT_NEAR(velrix_lab::cbrt_newton(8.0f), 2.0f, 1e-6);
  EXPECT_NEAR(velrix_lab::cbrt_newton(0.125f), 0.5f, 1e-7);
  const velrix_lab::Tables& t = velrix_lab::tables();
  // The splines pass through their samples and end at 1.
  EXPECT_NEAR(velrix_lab::eval_cubic_spline(t.srgb_gamma, 1.0f, false), 1.0f, 1e-6);
  EXPECT_NEAR(velrix_lab::eval_cubic_spline(t.srgb_gamma, 0.5f, false), 0.21404114f, 1e-6);
  // 0.21404114 is what the forward curve gives for 0.5, so this closes a round trip.
  EXPECT_NEAR(velrix_lab::eval_cubic_spline(t.srgb_inv_gamma, 0.21404114f, true), 0.5f, 1e-5);
  // Clipping keeps the curve inside 0..1.
  EXPECT_EQ(velrix_lab::eval_cubic_spline(t.srgb_inv_gamma, -3.0f, true), 0.0f);
  EXPECT_NEAR(velrix_lab::eval_cubic_spline(t.srgb_inv_gamma, 7.0f, true), 1.0f, 1e-6);
}

// (B, G, R) -> (L, a, b) bytes.
TEST(Lab, ByteEncodingWorkedValues) {
  // L* of 0 to 100 is spread over 0 to 255 and a*, b* are offset by 128, so greys keep 128 in
  // both: grey 128 has L* near 53.6, stored as 137.
  const std::vector<cs_test::Table> forward = {
      {{0, 0, 0}, {0, 128, 128}},       {{255, 255, 255}, {255, 128, 128}},
      {{128, 128, 128}, {137, 128, 128}}, {{0, 0, 255}, {136, 208, 195}},
      {{0, 255, 0}, {224, 42, 211}},    {{255, 0, 0}, {82, 207, 20}},
      {{10, 20, 30}, {18, 132, 135}},   {{200, 100, 50}, {113, 146, 71}},
  };
  expect_table(velrix_bgr24_to_lab, forward);
  expect_table(velrix_bgra_to_lab, forward, 4, 3);
}

// (L, a, b) bytes -> (B, G, R), with the grey steps on both sides of the
// companding break and out-of-gamut colours clipped.
TEST(Lab, ByteDecodingWorkedValues) {
  const std::vector<cs_test::Table> back = {
      {{0, 128, 128}, {0, 0, 0}},         {{255, 128, 128}, {255, 255, 255}},
      {{137, 128, 128}, {128, 128, 128}}, {{136, 208, 195}, {1, 2, 255}},
      {{224, 42, 211}, {4, 255, 7}},      {{82, 207, 20}, {255, 1, 0}},
      {{20, 128, 128}, {23, 23, 23}},     {{21, 128, 128}, {24, 24, 24}},
      {{0, 255, 0}, {195, 0, 0}},         {{128, 255, 128}, {125, 0, 255}},
  };
  expect_table(velrix_lab_to_bgr24, back);
  expect_table(velrix_lab_to_bgra, back, 3, 4);
}

TEST(Lab, FloatWorkedValues) {
  GuardedImage src(F32(3), 4, 1), lab(F32(3), 4, 1), back(F32(4), 4, 1);
  const float in[4][3] = {{0, 0, 0}, {1, 1, 1}, {0, 0, 1}, {0.5f, 0.5f, 0.5f}};
  for (int i = 0; i < 4; ++i)
    for (int c = 0; c < 3; ++c) src.set_f32(0, 3 * i + c, in[i][c]);
  ASSERT_EQ(MVR_SUCCESS, velrix_bgr_to_lab_f32(src.hdr(), lab.hdr()));
  // Float Lab is neither rescaled nor offset. Pure red is the third input because the channels run
  // B, G, R.
  const float want[4][3] = {{0, 0, 0}, {100, 0, 0}, {53.2406f, 80.0942f, 67.2015f}, {53.389f, 0, 0}};
  for (int i = 0; i < 4; ++i)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(lab.f32(0, 3 * i + c), want[i][c], 2e-3) << i << c;
  ASSERT_EQ(MVR_SUCCESS, velrix_lab_to_bgra_f32(lab.hdr(), back.hdr()));
  for (int i = 0; i < 4; ++i) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(back.f32(0, 4 * i + c), in[i][c], 1e-4) << i << c;
    // The source has no alpha, so the decoder must write an opaque 1 itself.
    EXPECT_EQ(back.f32(0, 4 * i + 3), 1.0f);
  }
  // Far outside the usual ranges the channels stay within 0..1.
  GuardedImage odd(F32(3), 1, 1), out(F32(3), 1, 1);
  odd.set_f32(0, 0, 50.0f);
  odd.set_f32(0, 1, 1000.0f);
  odd.set_f32(0, 2, -1000.0f);
  ASSERT_EQ(MVR_SUCCESS, velrix_lab_to_bgr_f32(odd.hdr(), out.hdr()));
  for (int c = 0; c < 3; ++c) {
    EXPECT_GE(out.f32(0, c), 0.0f);
    EXPECT_LE(out.f32(0, c), 1.0f);
  }
}

// The tables are shared; conversions that start together on several threads
// (the first ones fill the tables) all see complete tables.
TEST(Lab, ConcurrentFirstUseGivesIdenticalResults) {
  std::vector<cs_test::Px> row;
  for (int i = 0; i < 64; ++i) row.push_back({i * 4, 255 - i * 3, (i * 37) % 256});
  std::vector<std::vector<cs_test::Px>> results(6);
  std::vector<std::thread> threads;
  // The results vector has its full size before the first thread starts, and each thread writes
  // only its own slot, so no lock is needed. The index is captured by value because the loop goes
  // on changing it.
  for (size_t k = 0; k < results.size(); ++k)
    threads.emplace_back([&, k] {
      const auto lab = cs_test::convert_row(velrix_bgr24_to_lab, row);
      results[k] = cs_test::convert_row(velrix_lab_to_bgr24, lab);
    });
  // The threads hold references to locals, so all must finish before the results are read.
  for (auto& t : threads) t.join();
  for (size_t k = 1; k < results.size(); ++k) EXPECT_EQ(results[k], results[0]);
}

}  // namespace
