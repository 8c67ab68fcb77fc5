// The whole fitting pipeline against a plain scalar transcription of the
// mapping, corrections, shaping curves and smoothing, written here apart from
// the library, over seeded frame sequences of both strategies.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "face3d/gx_face3d.h"

namespace {

using Vec = std::array<float, 53>;

// position <- tracker coefficient
const int kFrom[][2] = {
    {1, 20},  {2, 37},  {3, 7},   {4, 13},  {5, 46},  {6, 26},  {7, 38},  {8, 0},   {9, 3},
    {10, 14}, {11, 27}, {12, 51}, {13, 35}, {14, 1},  {15, 21}, {16, 40}, {17, 24}, {18, 19},
    {19, 39}, {20, 11}, {21, 43}, {22, 17}, {23, 44}, {24, 36}, {25, 47}, {26, 28}, {27, 42},
    {28, 41}, {29, 5},  {30, 30}, {31, 9},  {32, 32}, {33, 50}, {34, 25}, {35, 34}, {36, 8},
    {37, 22}, {38, 2},  {39, 15}, {40, 48}, {41, 33}, {43, 10}, {44, 45}, {45, 6},  {46, 49},
    {47, 16}, {48, 29}, {49, 4},  {50, 18}, {51, 12}, {52, 23}};

// Smoothing weight of each position, a for strategy 1 and b for strategy 2. Smooth multiplies it
// by 0.3 to get a threshold: position 18 has 0.234 in the first strategy and 0.09 in the second.
// The entries for 1 and 8 have no effect there, since those positions use a fixed 0.7.
Vec Weights(int version) {
  Vec w{};
  auto set = [&](std::initializer_list<int> ps, float a, float b) {
    for (int p : ps) w[p] = version == 1 ? a : b;
  };
  set({1, 8}, 1.6667f, 1.6667f);
  set({2, 9}, 5.2062f, 1);
  set({3, 4, 10, 11}, 4.8468f, 1);
  set({5, 12}, 6.8192f, 1);
  set({6, 13}, 3.4f, 3.4f);
  set({7, 14}, 1.667f, 1.667f);
  set({15}, 0.116f, 0.116f);
  set({16, 17}, 0.094f, 0.094f);
  set({18}, 0.78f, 0.3f);
  set({19}, 1.3f, 0.3f);
  set({20}, 0.062f, 0.062f);
  set({21}, 0.06f, 0.06f);
  set({22, 23}, 0.057f, 0.057f);
  set({24, 25}, 0.25f, 0.5f);
  set({26, 27}, 0.283f, 0.283f);
  set({28, 29}, 0.136f, 0.136f);
  set({30, 31}, 0, 0);
  set({32}, 0.15f, 0.15f);
  set({33, 34}, 0.186f, 0.186f);
  set({35, 36, 37}, 0.255f, 0.255f);
  set({38, 39}, 0.172f, 0.172f);
  set({40, 41}, 0.275f, 0.275f);
  set({42}, 0.395f, 0.395f);
  set({43, 44, 45, 46, 47}, 0.9f, 0.9f);
  set({48}, 1.36654f, 1.36654f);
  set({49, 50}, 1.0995f, 1.0995f);
  set({51, 52}, 0.73041f, 0.73041f);
  return w;
}

// NaN fails both comparisons and so becomes 0.
float Clamp01(float x) { return x > 1 ? 1 : (x >= 0 ? x : 0); }

void Normalize(Vec& v) {
  if (v[1] >= 0.5f && 1 - v[1] < v[6]) v[6] = 1 - v[1];
  if (v[8] >= 0.5f && 1 - v[8] < v[13]) v[13] = 1 - v[8];
  float s = 0;
  for (int p = 1; p <= 52; ++p) {
    v[p] = Clamp01(v[p]);
    s += v[p];
  }
  v[0] = 1 - s;
}

struct Row {
  int pos;
  float scale;
  // A repeated index counts each time, so {33, 33} adds that weight twice.
  std::vector<int> supp;  // empty: none
  bool poly;
};

// Rows run in order on the same vector, so each sees the results of earlier ones: row 21 reads 22
// and 23 before they are corrected. Positions 22 to 25 are listed twice on purpose of effect: with
// v[18] at 0.25, position 22 is multiplied by 0.9 / 1.5 = 0.6 twice, 0.36 in all.
const Row kRows[] = {
    {38, 1.44f, {33, 33}, false}, {39, 1.44f, {33, 33}, false}, {6, 1.0f, {7, 7}, false},
    {13, 1.0f, {14, 14}, false},  {30, 0.3f, {}, false},         {31, 0.3f, {}, false},
    {18, 1.1f, {32, 33}, false},  {40, 1.0f, {}, false},         {41, 1.0f, {}, false},
    {7, 1.0f, {}, true},          {14, 1.0f, {}, true},          {1, 1.3f, {}, false},
    {8, 1.3f, {}, false},         {43, 1.42f, {}, false},        {44, 1.42f, {}, false},
    {35, 0.5f, {}, false},        {34, 1.0f, {22, 23}, false},
    {21, 1.0f, {22, 22, 22, 23, 23, 23, 23}, false},             {32, 1.0f, {22, 22, 23, 23}, false},
    {22, 0.9f, {18, 18}, false},  {23, 0.9f, {18, 18}, false},   {24, 0.9f, {18, 18, 28, 29}, false},
    {25, 0.9f, {18, 18, 28, 29}, false}, {22, 0.9f, {18, 18}, false}, {23, 0.9f, {18, 18}, false},
    {24, 0.9f, {18, 18, 28, 29}, false}, {25, 0.9f, {18, 18, 28, 29}, false}};

void Correct(Vec& v) {
  const float poly[5] = {0.005710956f, 0.9310995f, -1.323718f, 7.076535f, 6.206294f};
  for (const Row& r : kRows) {
    // The neutral weight takes back the old value here and gives up the new one at the end of the
    // row, which keeps the total constant up to rounding. Scaling 0.5 by 1.3 lowers it by 0.15.
    v[0] = v[0] + v[r.pos];
    v[r.pos] = v[r.pos] * r.scale - 0.0f;
    if (!r.supp.empty()) {
      float s = 0;
      for (int j : r.supp) s = s + v[j];
      v[r.pos] = v[r.pos] / (1 + s);
    }
    if (r.poly) {
      const float x = v[r.pos];
      float y = 0;
      // Coefficients run from the constant term up. An input of 0 gives about 0.0057 and an input
      // of 1 about 12.9; Normalize limits the result later.
      for (int k = 0; k < 5; ++k) y = y + poly[k] * powf(x, float(k));
      v[r.pos] = y;
    }
    v[0] = v[0] - v[r.pos];
  }
}

// Order matters, as each step reads the one before. An eye value of 0.65 becomes about 0.740 by
// the power, then 0.684 by the square; from 0.9 it snaps to 1. The two pieces meet at 0.8, where
// 0.8 x 0.8 x 1.25 is 0.8.
void ShapeV1(Vec& v) {
  v[1] = float(pow(double(v[1]), 0.7));
  v[8] = float(pow(double(v[8]), 0.7));
  if (v[1] >= 0.9f) v[1] = 1;
  if (v[8] >= 0.9f) v[8] = 1;
  float d = v[18] - 0.1f / (v[18] + 1);
  // Without this floor a small value would hand powf a negative base with a fractional exponent,
  // which yields NaN.
  if (d < 0) d = 0;
  v[18] = powf(d, 0.8f) * 1.1f;
  // The cap on position 19 uses the already shaped position 18.
  if (v[18] + 0.1f < v[19]) v[19] = v[18] + 0.1f;
  v[24] = float(pow(double(v[24]), 0.7));
  v[25] = float(pow(double(v[25]), 0.7));
  v[45] = v[45] * 0.6f;
  if (v[1] < 0.8f) v[1] = v[1] * v[1] * 1.25f;
  if (v[8] < 0.8f) v[8] = v[8] * v[8] * 1.25f;
}

void ShapeV2(Vec& v) {
  v[1] = float(pow(double(v[1]), 0.5));
  v[8] = float(pow(double(v[8]), 0.5));
  if (v[1] >= 0.6f) v[1] = 1;
  // The two eyes snap at different levels. An input of 0.34 has a root near 0.583, so position 8
  // goes to 1 while position 1 stays below 0.6 and ends near 0.425.
  if (v[8] >= 0.575f) v[8] = 1;
  if (v[32] > 0.5f && v[33] > 0.5f) v[18] = v[18] / (v[32] + 1 + v[33]);
  // Small values are pushed down, 0.1 to 0.05, and the curve meets the straight line at 0.2.
  if (v[18] < 0.2f) v[18] = float(pow(double(5 * v[18]), 2) / 5);
  v[24] = float(pow(double(v[24]), 0.5));
  v[25] = float(pow(double(v[25]), 0.5));
  if (v[1] < 0.8f) v[1] = v[1] * v[1] * 1.25f;
  if (v[8] < 0.8f) v[8] = v[8] * v[8] * 1.25f;
}

void Smooth(Vec& v, std::vector<Vec>& h, const Vec& w) {
  if (v[1] > 1) v[1] = 1;
  if (v[8] > 1) v[8] = 1;
  if (h.size() < 2) {
    // The first two frames enter the history before Normalize and later frames after it, so early
    // entries can hold values outside 0..1.
    h.push_back(v);
    Normalize(v);
    return;
  }
  Vec r;
  for (int p = 0; p < 53; ++p) r[p] = (h[0][p] + h[1][p]) / 2;
  // The eyes are predicted from the last frame alone, not from the mean of two.
  r[1] = h[1][1];
  r[8] = h[1][8];
  for (int p = 1; p <= 52; ++p) {
    const float d = std::fabs(v[p] - r[p]);
    const float m = (p == 1 || p == 8) ? 0.7f : w[p] * 0.3f;
    // Small deviations are pulled towards the prediction, larger ones pass. With d = 0.1 and m =
    // 0.27, t is 0.37 and only 0.037 of the change remains. A zero weight never gets here, so d /
    // m cannot divide by zero.
    if (d < m && !((p == 1 || p == 8) && v[p] >= 0.88f)) {
      const float t = d / m;
      v[p] = t * v[p] + (1 - t) * r[p];
    }
  }
  Normalize(v);
  h[0] = h[1];
  h[1] = v;
}

// Updates h, so it must be called exactly once per frame, in frame order.
Vec OracleFit(int version, const float* in, std::vector<Vec>& h) {
  Vec v{};
  for (auto [pos, idx] : kFrom) v[pos] = in[idx];
  Normalize(v);
  if (version == 2) std::swap(v[20], v[21]);
  if (version == 1) {
    Correct(v);
    ShapeV1(v);
  } else {
    ShapeV2(v);
  }
  Smooth(v, h, Weights(version));
  return v;
}

// A face that mostly drifts, now and then jumps, and sometimes strays outside
// 0..1 as a tracker's raw output can.
std::vector<std::array<float, 52>> Sequence(std::mt19937& rng, int frames) {
  std::uniform_real_distribution<float> start(-0.1f, 1.1f), step(-0.05f, 0.05f), unit(0, 1);
  std::vector<std::array<float, 52>> seq(frames);
  for (int i = 0; i < 52; ++i) seq[0][i] = unit(rng) < 0.3f ? 0.0f : start(rng);
  for (int f = 1; f < frames; ++f) {
    for (int i = 0; i < 52; ++i) {
      seq[f][i] = unit(rng) < 0.1f ? start(rng) : seq[f - 1][i] + step(rng);
    }
  }
  return seq;
}

class FitOracle : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(gx_face3d_create_handle(&handle_), 0);
    ASSERT_EQ(gx_face3d_create_empty_resource(handle_, &resource_), 0);
  }
  void TearDown() override { gx_face3d_destroy_handle(handle_); }

  // Runs sequences, switching from `first` to `second` strategy at frame 10.
  void RunSequences(int first, int second, uint32_t seed) {
    std::mt19937 rng(seed);
    double worst = 0;
    // Each sequence gets a new instance and an empty history, so library and oracle start level,
    // while the generator runs on and makes the sequences differ.
    for (int s = 0; s < 500; ++s) {
      int instance = -1;
      ASSERT_EQ(gx_face3d_creat_expression_instance(handle_, resource_, &instance), 0);
      std::vector<Vec> history;
      const auto seq = Sequence(rng, 20);
      for (int f = 0; f < 20; ++f) {
        const int version = f < 10 ? first : second;
        ASSERT_EQ(gx_face3d_set_fit_version(handle_, version), 0);
        // The library's result overwrites this buffer, which is why the oracle reads seq[f]
        // instead.
        float io[52];
        std::copy(seq[f].begin(), seq[f].end(), io);
        ASSERT_EQ(gx_face3d_fit_expression(handle_, resource_, instance, io, nullptr, 1), 0);
        ASSERT_EQ(gx_face3d_get_expression(handle_, resource_, instance, io, 52), 0);
        const Vec want = OracleFit(version, seq[f].data(), history);
        // The 52 returned values are positions 1 to 52, hence the shift by one; the neutral weight
        // is not compared.
        for (int p = 1; p <= 52; ++p) {
          worst = std::max(worst, double(std::fabs(io[p - 1] - want[p])));
          ASSERT_NEAR(io[p - 1], want[p], 1e-6) << "sequence " << s << " frame " << f << " position " << p;
        }
      }
      gx_face3d_destroy_expression_instance(handle_, resource_, instance);
    }
    RecordProperty("worst", std::to_string(worst));
  }

  gx_face3d_handle_t* handle_ = nullptr;
  int resource_ = -1;
};

TEST_F(FitOracle, FirstStrategy) { RunSequences(1, 1, 1); }
TEST_F(FitOracle, SecondStrategy) { RunSequences(2, 2, 2); }
// The oracle carries one history across the switch. A library that dropped its own would return
// frame 10 unsmoothed and differ.
TEST_F(FitOracle, SwitchKeepsTheSmoothingHistory) {
  RunSequences(1, 2, 3);
  RunSequences(2, 1, 4);
}

}  // namespace
