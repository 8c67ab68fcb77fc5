// buildFaceMesh of one normal face, one dense face and a batch of four dense
// faces (uploads included) against copying the same bytes with memcpy: the
// least any mesh builder must spend. The bar is 0.1 ms per face.
#include <cstring>
#include <vector>

#include "dz_bench.h"
#include "face_geometry/standard_face.h"
#include "gl/eagl_context.h"
#include "makeup/face_morph_renderer.h"

namespace {

constexpr int kW = 720, kH = 1280;

bool MakeContextCurrent() {
  static dovoradad::EaglContext context(3);
  return context.makeCurrent();
}

// The standard face moved into a 720 x 1280 frame, shifted per face.
struct Face {
  std::vector<gx_pointf_t> extras;
  du_zadero_face_t face{};
  Face(bool dense, float dx) {
    std::vector<float> p;
    std::vector<uint16_t> a, b;
    dovoradad::getFaceKeypoints(p, a, b);
    p.resize(480);
    for (int i = 0; i < 106; ++i) face.face106.points_array[i] = {p[2 * i] * 0.96f + dx, p[2 * i + 1] * 0.96f};
    for (int i = 106; i < 240; ++i) extras.push_back({p[2 * i] * 0.96f + dx, p[2 * i + 1] * 0.96f});
    if (dense) {
      face.p_extra_face_points = extras.data();
      face.extra_face_points_count = 134;
    }
    face.face106.pitch = 10.0f;
  }
};

void BuildPass(dovoradad::FaceMorphRenderer& r, const std::vector<Face>& faces) {
  const int n = static_cast<int>(faces.size());
  for (int i = 0; i < n; ++i)
    benchmark::DoNotOptimize(r.buildFaceMesh(nullptr, faces[i].face, kW, kH, i, n, nullptr).data());
}

void Ours(benchmark::State& state, bool dense, int count) {
  if (!MakeContextCurrent()) return state.SkipWithError("no GL context");
  std::vector<Face> faces;
  for (int i = 0; i < count; ++i) faces.emplace_back(dense, 10.0f * i);
  dovoradad::FaceMorphRenderer r;
  BuildPass(r, faces);  // standard data loaded outside the timed loop
  for (auto _ : state) BuildPass(r, faces);
  state.counters["us_per_face"] = benchmark::Counter(
      static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The bytes one pass writes: positions, screen and standard coordinates,
// indices and the eyeball arrays.
void Peer(benchmark::State& state, bool dense, int count) {
  if (!MakeContextCurrent()) return state.SkipWithError("no GL context");
  std::vector<Face> faces;
  for (int i = 0; i < count; ++i) faces.emplace_back(dense, 10.0f * i);
  dovoradad::FaceMorphRenderer r;
  BuildPass(r, faces);
  std::vector<std::vector<unsigned char>> sources;
  auto add = [&](const auto& v) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(v.data());
    sources.emplace_back(p, p + v.size() * sizeof(v[0]));
  };
  for (const auto* v : {&r.passPositions, &r.passScreenTexCoords, &r.passStdTexCoords, &r.passDenseTexCoords1,
                        &r.passDenseTexCoords2, &r.passEyeballTexCoords, &r.passEyeballPositions})
    add(*v);
  for (const auto* v : {&r.passIndices, &r.passDenseIndicesA, &r.passDenseIndicesB, &r.passEyeballIndices})
    add(*v);
  std::vector<std::vector<unsigned char>> targets(sources.size());
  for (size_t i = 0; i < sources.size(); ++i) targets[i].resize(sources[i].size());
  for (auto _ : state)
    for (size_t i = 0; i < sources.size(); ++i) {
      if (!sources[i].empty()) std::memcpy(targets[i].data(), sources[i].data(), sources[i].size());
      benchmark::DoNotOptimize(targets[i].data());
      benchmark::ClobberMemory();
    }
}

void NormalOurs(benchmark::State& s) { Ours(s, false, 1); }
void NormalPeer(benchmark::State& s) { Peer(s, false, 1); }
void DenseOurs(benchmark::State& s) { Ours(s, true, 1); }
void DensePeer(benchmark::State& s) { Peer(s, true, 1); }
void BatchOurs(benchmark::State& s) { Ours(s, true, 4); }
void BatchPeer(benchmark::State& s) { Peer(s, true, 4); }
DZ_BENCH_PAIR("faceMesh/normal", NormalOurs, NormalPeer);
DZ_BENCH_PAIR("faceMesh/dense", DenseOurs, DensePeer);
DZ_BENCH_PAIR("faceMesh/batch4", BatchOurs, BatchPeer);

}  // namespace
