// The scene's brightness since the marked frame: a change of exposure
// scales every cell of the frame alike and is counted; objects moving, a
// camera panning, cuts to another shot, black frames and frames too small
// to divide are not.
#include <gtest/gtest.h>

#include <algorithm>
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

// A level brought to another exposure is rounded to the nearest level,
// halves upward, and kept at 255 or under.
TEST(ExposureEstimate, ScaledLevelsRoundToTheNearestLevelUpTo255) {
  const struct {
    float factor;
    int level, scaled;
  } cases[] = {{1.0f, 255, 255}, {1.5f, 1, 2}, {1.5f, 3, 5},   {0.5f, 1, 1},   {0.5f, 3, 2},
               {0.4f, 3, 1},     {2.0f, 200, 255}, {0.25f, 255, 64}, {1.25f, 204, 255}, {0.0f, 90, 0}};
  for (const auto& c : cases) {
    uint8_t levels[256];
    dovoradad::ScaledLevels(c.factor, levels);
    EXPECT_EQ(levels[c.level], c.scaled) << c.factor << " x " << c.level;
  }
}

// Random levels in 30-200 pixel by pixel, times `gain`, with a 40 x 40
// square of 250 at (x, y) where x >= 0: each cell's mean moves with the
// gain to well under a tenth of a per cent, as a camera's frames do.
std::vector<uint8_t> FineScene(double gain, int x = -1, int y = 0) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> level(30, 200);
  std::vector<uint8_t> f(static_cast<size_t>(kW * kH));
  for (int r = 0; r < kH; ++r)
    for (int c = 0; c < kW; ++c) {
      const bool square = x >= 0 && c >= x && c < x + 40 && r >= y && r < y + 40;
      const double v = level(rng) * gain;
      f[static_cast<size_t>(r * kW + c)] = static_cast<uint8_t>(square ? 250 : std::lround(std::min(v, 255.0)));
    }
  return f;
}

std::vector<uint8_t> Black() { return std::vector<uint8_t>(kW * kH, 0); }

// Scene(1) with each row of cells (of 6, from the top) times its own gain:
// a frame a decoder damaged in bands, or the scene changing in part.
std::vector<uint8_t> RowGains(const std::vector<double>& gains) {
  std::vector<uint8_t> f(static_cast<size_t>(kW * kH));
  for (size_t row = 0; row < 6; ++row) {
    const std::vector<uint8_t> band = Scene(gains[row]);
    const auto from = static_cast<std::ptrdiff_t>(row * (kH / 6) * kW), to = from + (kH / 6) * kW;
    std::copy(band.begin() + from, band.begin() + to, f.begin() + from);
  }
  return f;
}

// Its top `rows` rows of cells times `top` and the rest times `bottom`.
std::vector<uint8_t> Banded(int rows, double top, double bottom) {
  std::vector<double> gains(6, bottom);
  std::fill(gains.begin(), gains.begin() + rows, top);
  return RowGains(gains);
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
      {"a bright object moving across", {Scene(1, 0), Scene(1, 30, 20), Scene(1, 60, 40), Scene(1, 90, 60)}, 1.0, 0.0},
      {"a lens covered and uncovered", {std::vector<uint8_t>(kW * kH, 0), Scene(1)}, 1.0, 0.0},
      {"dark, covered, then back to the marked brightness", {Scene(0.5), std::vector<uint8_t>(kW * kH, 2), Scene(1)},
       1.0, 0.01},
      {"brightened while the lens was covered", {std::vector<uint8_t>(kW * kH, 0), Scene(1.25)}, 1.25, 0.01},
      {"another scene, as bright", {Scene(1, -1, 0, 10), Scene(1, -1, 0, 11)}, 1.0, 0.0},
      // A band over two thirds of one frame moves too few cells to count;
      // the frame after it, as before but for a little of its bottom,
      // counted against it as darker by the band's ratio.
      {"one frame with a bright band, then as before", {Banded(4, 1.5, 1.0), Banded(4, 1.0, 0.97)}, 1.0, 0.0},
      {"one frame with a bright band, then half as bright", {Banded(4, 1.5, 1.0), Scene(0.5)}, 0.5, 0.01},
      {"a band, then a third as bright again", {Banded(4, 1.5, 1.0), Scene(1.0), Scene(1.33)}, 1.33, 0.01},
      // Back within the least change of the frame before the band, not at
      // it: no change, not the half per cent the median cell moved.
      {"a band, then as before within the least change", {Banded(4, 1.5, 1.0), Banded(5, 1.005, 0.97)}, 1.0, 0.0},
      // The frame before the band is done with once the change is counted.
      {"a band, then half as bright, then half again", {Banded(4, 1.5, 1.0), Scene(0.5), Scene(0.25)}, 0.25, 0.01},
      // A flash a rolling shutter caught over part of one frame, then the
      // whole of the next: gone after them both.
      {"a band, then the whole frame brighter, then as before", {Banded(4, 1.5, 1.0), Scene(1.5), Scene(1.0)}, 1.0,
       0.01},
      // A band over five sixths of one frame moves enough cells to count;
      // the frame after it, with a third of the band left, does not count
      // against it, but is as bright as the frame before the band.
      {"a band over five sixths, then a third of it left", {Banded(5, 1.5, 1.0), Banded(2, 1.5, 1.0)}, 1.0, 0.0},
      {"a band over five sixths, then a third left, then as before",
       {Banded(5, 1.5, 1.0), Banded(2, 1.5, 1.0), Scene(1.0)}, 1.0, 0.0},
      // A band over five sixths counted at once and counted back on the
      // next frame by less than it was counted (two fifths of it left
      // there, at a lesser ratio): that frame is as bright as the one before
      // the band.
      {"a band over five sixths, then counted back by less", {Banded(5, 1.25, 1.0),
                                                               RowGains({1.0, 1.0, 1.0, 1.12, 1.12, 1.0})},
       1.0, 0.0},
      // ... while a change that lasts stays counted, though the frame after
      // it moved otherwise.
      {"1.25 times as bright, then a band on that", {Scene(1.25), Banded(2, 1.6, 1.25)}, 1.25, 0.01},
      {"1.25 times as bright, then a band, then as bright", {Scene(1.25), Banded(2, 1.6, 1.25), Scene(1.25)}, 1.25,
       0.01},
      // A light that clips to white moves the bright cells less than the
      // dark ones, but keeps their order: counted, short of the doubling.
      {"twice as bright at once, clipped to white", {Scene(2.0)}, 1.8, 0.2},
      // A cut to another shot brighter over most of the frame moves the
      // cells unevenly and out of their order: not a light.
      {"a cut to another scene, brighter", {Scene(1.6, -1, 0, 10)}, 1.0, 0.0},
      {"a cut to another scene, darker, then a light", {Scene(0.6, -1, 0, 10), Scene(0.75, -1, 0, 10)}, 1.25, 0.01},
      // A fade from black, each frame a clean scaling of the last: of the
      // same scene it counts against the frame before the black, of
      // another shot it leaves the estimate as it was.
      {"black, then the scene fading in brighter", {Black(), Scene(0.3), Scene(0.7), Scene(1.25)}, 1.25, 0.01},
      {"black, then another scene fading in",
       {Black(), Scene(0.3, -1, 0, 10), Scene(0.7, -1, 0, 10), Scene(1.6, -1, 0, 10)}, 1.0, 0.0},
      {"half as bright, black, then another scene fading in",
       {Scene(0.5), Black(), Scene(0.3, -1, 0, 10), Scene(0.7, -1, 0, 10), Scene(1.6, -1, 0, 10)}, 0.5, 0.01},
      {"black, another scene fading in, then a light on it",
       {Black(), Scene(0.3, -1, 0, 10), Scene(1.0, -1, 0, 10), Scene(1.0, -1, 0, 10), Scene(1.25, -1, 0, 10)},
       1.25, 0.01},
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

// A frame is unlike the one before it where most of its cells moved one
// way but not as a light moves them: a cut, a decoder's damage. Colours
// judged on it say little of an object's.
TEST(ExposureEstimate, TellsAFrameUnlikeTheOneBefore) {
  const struct {
    const char* name;
    std::vector<std::vector<uint8_t>> frames;  // after the marked Scene(1)
    bool unlike;
  } cases[] = {
      {"a cut to another scene, brighter", {Scene(1.6, -1, 0, 10)}, true},
      {"a cut, then a frame of the same shot", {Scene(1.6, -1, 0, 10), Scene(1.6, -1, 0, 10)}, false},
      {"twice as bright, clipped to white", {Scene(2.0)}, false},
      {"a bright object moving across", {Scene(1, 0), Scene(1, 30, 20)}, false},
      {"a band over five sixths", {Banded(5, 1.5, 1.0)}, false},
      {"another scene fading in after black", {Black(), Scene(0.3, -1, 0, 10)}, true},
      {"the scene fading in after black", {Black(), Scene(0.3)}, false},
  };
  for (const auto& c : cases) {
    ExposureEstimate e;
    e.restart(Scene(1.0).data(), kW, kH, kW);
    for (const auto& f : c.frames) e.update(f.data(), kW, kH, kW);
    EXPECT_EQ(e.unlike(), c.unlike) << c.name;
  }
}

// A light fading or brightening by less than the least change a frame is
// counted once it adds up to more, each frame compared with the last one
// that counted, so the estimate trails it by at most the least change; a
// flicker under the least change leaves it as it was.
TEST(ExposureEstimate, CountsChangesSlowerThanTheLeastChangeOnceTheyAddUp) {
  const struct {
    const char* name;
    std::vector<double> gains;
    bool moving;  // a bright square crossing the frame meanwhile
    double gain, within;
  } cases[] = {
      {"flickering under the least change", {0.997, 1.0, 1.003, 0.997, 1.0}, false, 1.0, 0.0},
      {"fading by 0.4 % a frame", {0.996, 0.992, 0.988, 0.984, 0.98, 0.976, 0.972, 0.968}, false, 0.968, 0.0105},
      {"fading by 0.6 % a frame", {0.994, 0.988, 0.982, 0.976, 0.97}, false, 0.97, 0.0105},
      {"brightening by 0.6 % a frame, an object moving", {1.006, 1.012, 1.018, 1.024, 1.03}, true, 1.03, 0.0105},
  };
  for (const auto& c : cases) {
    ExposureEstimate e;
    e.restart(FineScene(1.0).data(), kW, kH, kW);
    float gain = 1.0f;
    for (size_t i = 0; i < c.gains.size(); ++i)
      gain = e.update(FineScene(c.gains[i], c.moving ? static_cast<int>(i) * 20 : -1).data(), kW, kH, kW);
    EXPECT_NEAR(gain, c.gain, c.within) << c.name;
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
  // Marked again after a band: the frame compared with before the band was
  // the last marking's. Marked on a frame too dark to tell by (a camera
  // still settling), counting starts from the first lit frame.
  ExposureEstimate again;
  again.restart(Scene(1.0).data(), kW, kH, kW);
  again.update(Banded(4, 1.5, 1.0).data(), kW, kH, kW);
  again.restart(Scene(0.5).data(), kW, kH, kW);
  EXPECT_NEAR(again.update(Scene(0.25).data(), kW, kH, kW), 0.5, 0.01);
  const std::vector<uint8_t> dark(kW * kH, 2);
  again.restart(dark.data(), kW, kH, kW);
  EXPECT_EQ(again.update(Scene(1.0).data(), kW, kH, kW), 1.0f);
  EXPECT_NEAR(again.update(Scene(0.5).data(), kW, kH, kW), 0.5, 0.01);
  // One channel of a packed colour frame, every other row and column: the
  // green of a BGR frame whose green dims to 0.6 while its blue and red
  // brighten to 1.5, read from its first green byte three bytes a pixel
  // apart.
  const auto packed = [](const std::vector<uint8_t>& green, double others) {
    std::vector<uint8_t> out(static_cast<size_t>(kW * 3 * kH));
    for (size_t i = 0; i < green.size(); ++i) {
      out[i * 3] = out[i * 3 + 2] = static_cast<uint8_t>(std::lround(std::min(green[i] * others, 255.0)));
      out[i * 3 + 1] = green[i];
    }
    return out;
  };
  ExposureEstimate channel;
  channel.restart(packed(Scene(1.0), 1.0).data() + 1, kW, kH, kW * 3, 3, 2);
  EXPECT_NEAR(channel.update(packed(Scene(0.6), 2.5).data() + 1, kW, kH, kW * 3, 3, 2), 0.6, 0.01);
  // Frames with fewer columns or rows than the grid tell nothing.
  for (const auto& size : {std::pair(7, 5), std::pair(8, 5), std::pair(7, 6)}) {
    const int w = size.first, h = size.second;
    const std::vector<uint8_t> small(static_cast<size_t>(w * h), 100), dim(static_cast<size_t>(w * h), 50);
    ExposureEstimate tiny;
    tiny.restart(small.data(), w, h, w);
    EXPECT_EQ(tiny.update(dim.data(), w, h, w), 1.0f) << w << " x " << h;
    EXPECT_EQ(tiny.update(nullptr, 0, 0, 0), 1.0f);
  }
}

// Every pixel of a cell counts toward its mean: on a flat frame, brightening
// each cell's last column (or last row) from 100 to 200 brightens every
// cell by 5 %. Cells too dark on the marked frame tell nothing, however
// much they brighten: with 42 of the 48 cells at 2 there, the 6 lit ones
// are too few to judge by, though they brighten by 10 % alike.
TEST(ExposureEstimate, EveryPixelOfACellCountsAndDarkCellsNone) {
  constexpr int kCellW = kW / ExposureEstimate::kColumns, kCellH = kH / ExposureEstimate::kRows;
  const auto frame = [](auto level) {
    std::vector<uint8_t> f(static_cast<size_t>(kW * kH));
    for (int r = 0; r < kH; ++r)
      for (int c = 0; c < kW; ++c) f[static_cast<size_t>(r * kW + c)] = static_cast<uint8_t>(level(c, r));
    return f;
  };
  const auto flat = [](int, int) { return 100; };
  const auto lastColumn = [](int c, int) { return c % kCellW == kCellW - 1 ? 200 : 100; };
  const auto lastRow = [](int, int r) { return r % kCellH == kCellH - 1 ? 200 : 100; };
  // Cells in the first column of cells are lit; the rest start dark.
  const auto darkThen = [](int lit, int level) {
    return [lit, level](int c, int) { return c < kCellW ? lit : level; };
  };
  // The top half of the cells dark, the bottom half at `level`.
  const auto halfDark = [](int level) { return [level](int, int r) { return r < kH / 2 ? 2 : level; }; };
  const auto flatAt = [](int v) { return [v](int, int) { return v; }; };
  const auto leftThreeQuarters = [](int c, int) { return c < 6 * kCellW ? 110 : 100; };
  const struct {
    const char* name;
    std::vector<uint8_t> marked, next;
    float gain;
  } cases[] = {
      {"each cell's last column", frame(flat), frame(lastColumn), 1.05f},
      {"each cell's last row", frame(flat), frame(lastRow), 1.05f},
      {"cells dark on the marked frame", frame(darkThen(100, 2)), frame(darkThen(110, 10)), 1.0f},
      // The limits themselves count: half the cells lit on both frames, a
      // cell at the darkest level, three quarters of the cells moving.
      {"half the cells dark on both", frame(halfDark(100)), frame(halfDark(50)), 0.5f},
      {"every cell at the darkest level", frame(flatAt(4)), frame(flatAt(8)), 2.0f},
      {"three quarters of the cells brighter", frame(flat), frame(leftThreeQuarters), 1.1f},
  };
  for (const auto& c : cases) {
    ExposureEstimate e;
    e.restart(c.marked.data(), kW, kH, kW);
    EXPECT_FLOAT_EQ(e.update(c.next.data(), kW, kH, kW), c.gain) << c.name;
  }
}

}  // namespace
