// The CPU work the face-geometry renderers add to a frame: the rigid
// moving-least-squares update of every face point (4 faces x 240 points,
// 100 control points; bar 1 ms) and the deformation's point warp of the same
// points through a radial table of 64 entries.
#include <cmath>
#include <random>
#include <vector>

#include "dz_bench.h"
#include "face_effects/deformation_warp.h"
#include "face_effects/stretch_geometry.h"

namespace {

using namespace dovoradad::ar::effect;

constexpr int kFaces = 4, kPoints = 240, kControls = 100;

std::vector<gx_pointf_t> BenchPoints(int count, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> x(0.0f, 1280.0f), y(0.0f, 720.0f);
  std::vector<gx_pointf_t> points(static_cast<size_t>(count));
  for (gx_pointf_t& p : points) p = {x(rng), y(rng)};
  return points;
}

void BM_stretch_point_update(benchmark::State& state) {
  const std::vector<gx_pointf_t> sources = BenchPoints(kControls, 1);
  std::vector<gx_pointf_t> destinations = sources;
  for (size_t i = 0; i < destinations.size(); ++i) destinations[i].x += static_cast<float>(i % 7) - 3.0f;
  const std::vector<gx_pointf_t> points = BenchPoints(kFaces * kPoints, 2);
  const float eps = StretchEpsilon(1280, 720, 120.0f, 190.0f);
  for (auto _ : state) {
    // The map is made once per frame, as the renderer does.
    const StretchMap map(sources, destinations, eps);
    float sum = 0.0f;
    for (const gx_pointf_t& p : points) sum += map(p).x;
    benchmark::DoNotOptimize(sum);
  }
  state.counters["bar_us"] = 1000.0;
}

void BM_deformation_point_warp(benchmark::State& state) {
  DeformationShape shape;
  shape.originIndices = {74, 77};
  shape.referenceLength = 100.0f;
  shape.deformSize = 400.0f;
  shape.centerOffset[0] = 0.2f;
  for (int i = 0; i < 64; ++i) shape.radialTable.push_back(std::pow(i / 64.0f, 1.4f));
  gx_pointf_t face[106] = {};
  face[74] = {600.0f, 360.0f};
  face[77] = {700.0f, 360.0f};
  DeformationCircle circle;
  DeformationCircleOf(face, shape, 0, circle);
  const std::vector<gx_pointf_t> points = BenchPoints(kFaces * kPoints, 3);
  for (auto _ : state) {
    float sum = 0.0f;
    for (const gx_pointf_t& p : points) sum += WarpDeformationPoint(p, circle, shape).x;
    benchmark::DoNotOptimize(sum);
  }
}

BENCHMARK(BM_stretch_point_update)->Name("stretch_point_update_4x240x100")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_deformation_point_warp)->Name("deformation_point_warp_4x240")->Unit(benchmark::kMicrosecond);

}  // namespace
