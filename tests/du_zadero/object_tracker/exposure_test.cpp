// The scene's brightness since the marked frame: a change of exposure
// scales every cell of the frame alike and is counted; objects moving, a
// camera panning, black frames and frames too small to divide are not.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "object_tracker/exposure.h"

namespace {

using dovoradad::ExposureEstimate;

constexpr int kW = 160, kH = 120;

// Smooth random levels in 30-200 (every cell well lit), times `gain`, with
// a 40 x 40 square of 250 at (x, y) where x >= 0.
std::vector<uint8_t> Scene(double gain, int x = -1, int y = 0, unsigned seed = 9) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> level(30, 200);
  std::vector<int> coarse(static_cast<size_t>((kW / 8 + 1) * (kH / 8 + 1)));
  for (int& v : coarse) v = level(rng);
  std::vector<uint8_t> f(static_cast<size_t>(kW * kH));
  for (int r = 0; r < kH; ++r)
    for (int c = 0; c < kW; ++c) {
      const bool square = x >= 0 && c >= x && c < x + 40 && r >= y && r < y + 40;
      const double v = square ? 250.0 : coarse[static_cast<size_t>((r / 8) * (kW / 8 + 1) + c / 8)] * gain;
      f[static_cast<size_t>(r * kW + c)] = static_cast<uint8_t>(std::lround(std::min(v, 255.0)));
    }
  return f;
}

TEST(ExposureEstimate, CountsWholeFrameChangesOnly) {
  const struct {
    const char* name;
    std::vector<std::vector<uint8_t>> frames;  // after the marked Scene(1)
    double gain, within;
  } cases[] = {
      {"half as bright at once", {Scene(0.5), Scene(0.5)}, 0.5, 0.01},
      {"1.25 times as bright at once", {Scene(1.25)}, 1.25, 0.01},
      {"fading by 3 % a frame", {Scene(0.97), Scene(0.94), Scene(0.91), Scene(0.88)}, 0.88, 0.01},
      {"under the least change", {Scene(0.995), Scene(0.99), Scene(0.985)}, 1.0, 0.0},
      {"a bright object moving across", {Scene(1, 0), Scene(1, 30, 20), Scene(1, 60, 40), Scene(1, 90, 60)}, 1.0, 0.0},
      {"a lens covered and uncovered", {std::vector<uint8_t>(kW * kH, 0), Scene(1)}, 1.0, 0.0},
      {"dark, covered, then back to the marked brightness", {Scene(0.5), std::vector<uint8_t>(kW * kH, 2), Scene(1)},
       1.0, 0.01},
      {"brightened while the lens was covered", {std::vector<uint8_t>(kW * kH, 0), Scene(1.25)}, 1.25, 0.01},
      {"another scene, as bright", {Scene(1, -1, 0, 10), Scene(1, -1, 0, 11)}, 1.0, 0.0},
  };
  for (const auto& c : cases) {
    ExposureEstimate e;
    const std::vector<uint8_t> marked = Scene(1.0);
    e.restart(marked.data(), kW, kH, kW);
    float gain = 1.0f;
    for (const auto& f : c.frames) gain = e.update(f.data(), kW, kH, kW);
    EXPECT_NEAR(gain, c.gain, c.within) << c.name;
    EXPECT_EQ(e.gain(), gain) << c.name;
  }
}

TEST(ExposureEstimate, ReadsRowsAtTheirStrideAndStartsAgainWhenMarked) {
  // The same frames with 24 bytes of bright padding after each row.
  const auto padded = [](const std::vector<uint8_t>& f) {
    std::vector<uint8_t> out(static_cast<size_t>((kW + 24) * kH), 255);
    for (int r = 0; r < kH; ++r)
      std::copy(f.begin() + r * kW, f.begin() + (r + 1) * kW, out.begin() + r * (kW + 24));
    return out;
  };
  ExposureEstimate e;
  e.restart(padded(Scene(1.0)).data(), kW, kH, kW + 24);
  EXPECT_NEAR(e.update(padded(Scene(0.6)).data(), kW, kH, kW + 24), 0.6, 0.01);
  e.restart(padded(Scene(0.6)).data(), kW, kH, kW + 24);
  EXPECT_EQ(e.gain(), 1.0f);
  EXPECT_EQ(e.update(padded(Scene(0.6)).data(), kW, kH, kW + 24), 1.0f);
  // Frames with fewer columns or rows than the grid tell nothing.
  const std::vector<uint8_t> small(7 * 5, 100), dim(7 * 5, 50);
  ExposureEstimate tiny;
  tiny.restart(small.data(), 7, 5, 7);
  EXPECT_EQ(tiny.update(dim.data(), 7, 5, 7), 1.0f);
  EXPECT_EQ(tiny.update(nullptr, 0, 0, 0), 1.0f);
}

}  // namespace
