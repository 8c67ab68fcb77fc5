// The temporal mesh filter against a transcription in double precision.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "human_action/MeshTemporalFilter.h"
#include "human_action/mesh_tables.h"

namespace {

using dovoradad::MeshTemporalFilter;
namespace mt = dovoradad::mesh_tables;

// A face-like frame: unit-scale coordinates, the eye groups 0.6 apart.
std::vector<gx_point3f_t> Frame(unsigned seed, float jitter) {
  // The seed affects only the jitter, so with jitter 0 every seed gives the same frame.
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(-1.f, 1.f);
  std::vector<gx_point3f_t> f(2396);
  for (size_t i = 0; i < f.size(); ++i)
    f[i] = {0.5f + 0.3f * std::sin(float(i)), 0.5f + 0.3f * std::cos(float(i)), 0.1f * float(i % 10)};
  // The groups are placed after the general fill, which would otherwise scatter them, and before
  // the jitter, which moves them too. Without jitter the eye distance is 0.6.
  for (int v : mt::kEyeGroupA) f[static_cast<size_t>(v)] = {0.2f, 0.4f, 0.1f};
  for (int v : mt::kEyeGroupB) f[static_cast<size_t>(v)] = {0.8f, 0.4f, 0.1f};
  for (auto& p : f) p = {p.x + jitter * u(rng), p.y + jitter * u(rng), p.z + jitter * u(rng)};
  return f;
}

// The divisors 20 and 16 are written out, so this is a distance between group means only while the
// tables hold that many entries.
double EyeDistance(const std::vector<gx_point3f_t>& f) {
  double ax = 0, ay = 0, bx = 0, by = 0;
  for (int v : mt::kEyeGroupA) ax += f[static_cast<size_t>(v)].x, ay += f[static_cast<size_t>(v)].y;
  for (int v : mt::kEyeGroupB) bx += f[static_cast<size_t>(v)].x, by += f[static_cast<size_t>(v)].y;
  ax /= 20, ay /= 20, bx /= 16, by /= 16;
  return std::hypot(ax - bx, ay - by);
}

// The written formulas, in double.
std::vector<gx_point3f_t> Reference(const std::vector<std::vector<gx_point3f_t>>& h) {
  // Weights run from the oldest frame to the newest, matching h[0] to h[3].
  const double W[4] = {0.047419801, 0.16317992, 0.34449092, 0.44490933};
  const auto& newest = h[3];
  // The scale comes from the newest frame alone; D = 0.6 gives sigma = 0.0375. D must not be 0
  // here, since both it and sigma are divided by.
  const double D = EyeDistance(newest), sigma = D / 16;
  std::vector<gx_point3f_t> out(newest.size());
  for (size_t v = 0; v < newest.size(); ++v) {
    double num[3] = {}, den[3] = {};
    for (int k = 0; k < 4; ++k) {
      const double d[3] = {double(h[k][v].x) - newest[v].x, double(h[k][v].y) - newest[v].y,
                           double(h[k][v].z) - newest[v].z};
      // m takes in all three axes, so a large move along one also damps the other two, while the
      // exponential below looks at each axis by itself.
      const double m = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) / D;
      const double hk[3] = {h[k][v].x, h[k][v].y, h[k][v].z};
      for (int c = 0; c < 3; ++c) {
        double w = std::exp(-d[c] * d[c] / (sigma * sigma));
        // The damping sets in with a step: just above m = 0.02 the divisor is already 1 + 50 *
        // 0.02 = 2.
        if (m > 0.02) w /= 1 + 50 * m;
        w *= W[k];
        num[c] += w * hk[c];
        den[c] += w;
      }
    }
    // den cannot reach 0 while D is positive: the newest frame has d = 0 and m = 0, so it adds its
    // full 0.4449.
    out[v] = {float(num[0] / den[0]), float(num[1] / den[1]), float(num[2] / den[2])};
  }
  return out;
}

TEST(MeshTemporalFilter, MatchesTheDoubleTranscription) {
  MeshTemporalFilter filter;
  std::vector<std::vector<gx_point3f_t>> history;
  for (int frame = 0; frame < 8; ++frame) {
    // Small jitter everywhere, larger on some vertices, one vertex jumping.
    std::vector<gx_point3f_t> f = Frame(static_cast<unsigned>(frame), frame < 2 ? 0.f : 0.004f);
    // Against sigma near 0.0375, a move of 0.5 makes the exponential practically 0, so older
    // frames lose their say in x.
    if (frame == 6) f[500].x += 0.5f;
    // The shift cycles through 0, 0.02 and 0.04. A step of 0.02 over D = 0.6 is m of about 0.033,
    // which reaches the damped branch.
    for (int i = 0; i < 2396; i += 97) f[static_cast<size_t>(i)].y += 0.02f * float(frame % 3);
    // The first frame fills all four slots, so Reference can read h[0] to h[3] from the start.
    if (history.empty()) history.assign(4, f);
    history.erase(history.begin());
    history.push_back(f);
    std::vector<gx_point3f_t> out(f.size());
    filter.filter(f.data(), 2396, out.data());
    const std::vector<gx_point3f_t> expect = Reference(history);
    for (size_t v = 0; v < f.size(); ++v) {
      ASSERT_NEAR(out[v].x, expect[v].x, 1e-6) << frame << " " << v;
      ASSERT_NEAR(out[v].y, expect[v].y, 1e-6) << frame << " " << v;
      ASSERT_NEAR(out[v].z, expect[v].z, 1e-6) << frame << " " << v;
    }
    if (frame == 0) {
      for (size_t v = 0; v < f.size(); ++v) ASSERT_NEAR(out[v].x, f[v].x, 1e-6);  // first frame passes
    }
    if (frame == 6) {
      EXPECT_NEAR(out[500].x, f[500].x, 0.01);          // the jump is followed
      EXPECT_NE(out[501].y, f[501].y);                   // its neighbours stay averaged
    }
  }
}

TEST(MeshTemporalFilter, StillAndDegenerateFramesPass) {
  MeshTemporalFilter still;
  const std::vector<gx_point3f_t> f = Frame(1, 0.01f);
  std::vector<gx_point3f_t> out(f.size());
  // Five calls outlast the four-frame window of the reference.
  for (int i = 0; i < 5; ++i) {
    still.filter(f.data(), 2396, out.data());
    for (size_t v = 0; v < f.size(); ++v) ASSERT_NEAR(out[v].z, f[v].z, 1e-6);
  }
  // Eye groups in one place: D = 0, the frame passes unchanged.
  std::vector<gx_point3f_t> flat(2396, gx_point3f_t{1, 2, 3});
  // Vertex 7 has to lie outside both eye groups, or their means would differ and D would not be 0.
  flat[7] = {5, 5, 5};
  MeshTemporalFilter degenerate;
  // An ordinary frame goes in first, so that the exact 5 below shows none of it was blended in.
  degenerate.filter(f.data(), 2396, out.data());
  degenerate.filter(flat.data(), 2396, out.data());
  EXPECT_EQ(out[7].x, 5.f);
  EXPECT_EQ(dovoradad::mesh_eye_distance(flat.data(), 2396), 0.f);
  EXPECT_EQ(dovoradad::mesh_eye_distance(flat.data(), 1000), 0.f);  // too short for the groups
}

// A mesh of another vertex count starts a history of its own: its first
// frame passes as it is, nothing of the other mesh's frames mixed in.
TEST(MeshTemporalFilter, AMeshOfAnotherSizeStartsAfresh) {
  MeshTemporalFilter filter;
  std::vector<gx_point3f_t> out(2396);
  for (unsigned frame = 0; frame < 4; ++frame) {
    const std::vector<gx_point3f_t> f = Frame(frame, 0.004f);
    filter.filter(f.data(), 2396, out.data());
  }
  // Seed 9 gives jitter unlike that of seeds 0 to 3, so blending with the earlier frames would
  // show up beyond the 1e-6 tolerance.
  std::vector<gx_point3f_t> smaller = Frame(9, 0.004f);
  smaller.resize(2100);  // still holds both eye groups
  filter.filter(smaller.data(), 2100, out.data());
  for (size_t v = 0; v < smaller.size(); ++v) {
    ASSERT_NEAR(out[v].x, smaller[v].x, 1e-6) << v;
    ASSERT_NEAR(out[v].y, smaller[v].y, 1e-6) << v;
  }
}

}  // namespace
