// Dense face mesh steps against their peers on the same input.
#include <tiny_obj_loader.h>

#include <Eigen/Geometry>
#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "dz_bench.h"
#include "human_action/GXFaceMesh.h"
#include "human_action/MeshTemporalFilter.h"
#include "human_action/mesh_tables.h"

namespace {

using dovoradad::GXMesh;
namespace mt = dovoradad::mesh_tables;

// Entry k pairs with row k of kReference, so the two tables must keep the same order. The highest
// index is 2085, so a face needs at least 2086 vertices.
const int kAnchor[9] = {1, 51, 42, 805, 607, 1764, 2085, 866, 2023};
const float kReference[9][3] = {
    {0, 0.2853f, 1.087f},         {0, 0.1331f, 1.1872f},        {0, 0.04f, 1.2416f},
    {-0.4172f, 0.3342f, 0.9148f}, {-0.1884f, 0.3321f, 0.9522f}, {0.1884f, 0.3321f, 0.9522f},
    {0.4196f, 0.3303f, 0.9118f},  {-0.1863f, -0.315f, 1.0108f}, {0.1863f, -0.315f, 1.0108f}};

// A face of n vertices in pixels: anchors on the reference head at scale
// 200 around (640, 360), eye groups 80 px apart, the rest spread.
std::vector<gx_point3f_t> Face(int n, unsigned seed, float shift = 0) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> u(-150.f, 150.f);
  std::vector<gx_point3f_t> v(static_cast<size_t>(n));
  // Later steps overwrite earlier ones: random vertices first, then the anchors, then the eye
  // groups, and the shift last so that it moves all of them. Anchor 0 is set to (640, 417.06,
  // 217.4) before the shift. Equal seeds give equal shapes, so faces that differ only in shift are
  // one head moved in x and y.
  for (auto& p : v) p = {640 + u(rng), 360 + u(rng), 0.2f * u(rng)};
  for (int k = 0; k < 9; ++k)
    v[static_cast<size_t>(kAnchor[k])] = {640 + 200 * kReference[k][0], 360 + 200 * kReference[k][1],
                                          200 * kReference[k][2]};
  for (int g : mt::kEyeGroupA) v[static_cast<size_t>(g)] = {600, 330, 0};
  for (int g : mt::kEyeGroupB) v[static_cast<size_t>(g)] = {680, 330, 0};
  for (auto& p : v) p = {p.x + shift, p.y + shift, p.z};
  return v;
}

// 2530 texture coordinates (one per output vertex), 5000 faces over them,
// eight head regions.
const std::string& StandardObj() {
  static const std::string text = [] {
    std::mt19937 rng(3);
    std::ostringstream o;
    for (int i = 0; i < 2530; ++i) o << "v " << i << " 0 0\n";
    for (int i = 0; i < 2530; ++i) o << "vt " << (rng() % 10000) / 10000.0 << " " << (rng() % 10000) / 10000.0 << "\n";
    for (int f = 0; f < 5000; ++f) {
      // Corners wrap at 2530. c lies 1 to 50 places after a, so it never equals a but can equal b,
      // which gives a triangle without area.
      const int a = f % 2530, b = (a + 1) % 2530, c = (a + 1 + static_cast<int>(rng() % 50)) % 2530;
      // OBJ indices start at 1, hence the + 1; position and texture coordinate share one index.
      o << "f " << a + 1 << "/" << a + 1 << " " << b + 1 << "/" << b + 1 << " " << c + 1 << "/" << c + 1 << "\n";
    }
    // The eight counts add up to the 5000 faces. The leading # makes the line a comment to a
    // general OBJ parser such as the peer's.
    o << "#head_regions [2000, 500, 500, 500, 500, 500, 400, 100]\n";
    return o.str();
  }();
  return text;
}

struct BenchMesh : dovoradad::GXFaceMesh {
  // Sets the state of a loaded mesh model directly, so the benchmarks need no model file.
  // size2422_ has to agree with meshSize_, so both are set here.
  void SetModel(int size) {
    loaded_ = true;
    meshSize_ = size;
    size2422_ = size == 2422;
  }
};

void ProcessFace(benchmark::State& state) {
  BenchMesh mesh;
  mesh.SetModel(2422);
  mesh.loadStandardObj(StandardObj().data(), static_cast<int>(StandardObj().size()));
  mesh.setFaceModelMode(127);
  du_zadero_mesh_list_t l1{}, l2{};
  mesh.getMeshList(&l1, &l2);
  std::vector<std::vector<gx_point3f_t>> frames;
  // The shifts run 0, 0.3, 0.6, 0.9 and then repeat, so successive frames show a slightly moving
  // head.
  for (int i = 0; i < 8; ++i) frames.push_back(Face(2422, 1, 0.3f * static_cast<float>(i % 4)));
  du_zadero_face_t face{};
  // The ID stays the same over all frames, so they count as one face followed through time.
  face.face106.ID = 7;
  size_t i = 0;
  for (auto _ : state) {
    mesh.processFace(0, &face, frames[i++ % frames.size()].data(), 2422);
    benchmark::DoNotOptimize(face.p_face_mesh);
  }
}
BENCHMARK(ProcessFace)->Name("processFace 2422 + standard mesh")->Unit(benchmark::kMicrosecond);

// The temporal filter's average over a slid window of four frames.
struct Window {
  std::vector<std::vector<gx_point3f_t>> frames;
  float D = 0;
  Window() {
    // Frame 3, shifted by 1.2, is the newest; the eye distance is taken from it.
    for (int k = 0; k < 4; ++k) frames.push_back(Face(2422, 1, 0.4f * static_cast<float>(k)));
    D = dovoradad::mesh_eye_distance(frames[3].data(), 2422);
  }
};

void TemporalOurs(benchmark::State& state) {
  Window w;
  std::vector<gx_point3f_t> out(2422);
  for (auto _ : state) {
    dovoradad::temporal_weighted_average({w.frames[0].data(), w.frames[1].data(), w.frames[2].data(),
                                          w.frames[3].data()},
                                         2422, dovoradad::kMeshFrameWeights, w.D, w.D / 16, out.data());
    benchmark::DoNotOptimize(out.data());
  }
}

// Peer: the formulas as a plain scalar loop, one std::exp per coordinate.
void TemporalPeer(benchmark::State& state) {
  Window w;
  std::vector<float> out(3 * 2422);
  // Squared here, while the call in TemporalOurs passes the plain D / 16.
  const float sigma2 = (w.D / 16) * (w.D / 16);
  for (auto _ : state) {
    for (int v = 0; v < 2422; ++v) {
      for (int c = 0; c < 3; ++c) {
        float num = 0, den = 0;
        for (int k = 0; k < 4; ++k) {
          const float* h = &w.frames[static_cast<size_t>(k)][static_cast<size_t>(v)].x;
          // The newest frame is the reference. At k = 3 it is compared with itself, so d and m are
          // 0 and its frame weight goes in undamped.
          const float* n = &w.frames[3][static_cast<size_t>(v)].x;
          const float dx = h[0] - n[0], dy = h[1] - n[1], dz = h[2] - n[2];
          const float m = std::sqrt(dx * dx + dy * dy + dz * dz) / w.D;
          const float d = h[c] - n[c];
          float wt = std::exp(-(d * d) / sigma2);
          // Extra damping for vertices that moved more than 2% of the eye distance. If D is 80, a
          // move of 1.2 in both x and y gives m = 0.0212, and the weight is divided by 2.06.
          if (m > 0.02f) wt /= 1 + 50 * m;
          wt *= dovoradad::kMeshFrameWeights[static_cast<size_t>(k)];
          num += wt * h[c];
          den += wt;
        }
        out[static_cast<size_t>(3 * v + c)] = num / den;
      }
    }
    benchmark::DoNotOptimize(out.data());
  }
}
DZ_BENCH_PAIR("temporal filter 2422", TemporalOurs, TemporalPeer);

void FitOurs(benchmark::State& state) {
  const std::vector<gx_point3f_t> v = Face(2422, 2);
  float m[4][16];
  for (auto _ : state) benchmark::DoNotOptimize(GXMesh::fitReferencePose(v.data(), 2422, m[0], m[1], m[2], m[3]));
}

void FitPeer(benchmark::State& state) {
  const std::vector<gx_point3f_t> v = Face(2422, 2);
  for (auto _ : state) {
    // Filled inside the loop because ours also starts from the full vertex array and has to pick
    // out its anchors.
    Eigen::Matrix<float, 3, 9> src, dst;
    for (int k = 0; k < 9; ++k) {
      const gx_point3f_t& p = v[static_cast<size_t>(kAnchor[k])];
      src.col(k) << p.x, p.y, p.z;
      dst.col(k) << kReference[k][0], kReference[k][1], kReference[k][2];
    }
    // The last argument asks for a uniform scale besides rotation and translation, needed because
    // the face is in pixels and the reference in much smaller units.
    Eigen::Matrix4f t = Eigen::umeyama(src, dst, true);
    benchmark::DoNotOptimize(t.data());
  }
}
DZ_BENCH_PAIR("reference fit", FitOurs, FitPeer);

void ObjOurs(benchmark::State& state) {
  BenchMesh mesh;
  const std::string& text = StandardObj();
  // One mesh takes every load, so from the second iteration on it already holds a standard mesh;
  // the peer fills new containers each time.
  for (auto _ : state) benchmark::DoNotOptimize(mesh.loadStandardObj(text.data(), static_cast<int>(text.size())));
}

void ObjPeer(benchmark::State& state) {
  const std::string& text = StandardObj();
  for (auto _ : state) {
    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    std::string warn, err;
    // The stream copies the text on every iteration, and that copy is part of the peer's time.
    std::istringstream in(text);
    benchmark::DoNotOptimize(tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, &in));
  }
}
DZ_BENCH_PAIR("standard mesh 2530 vt 5000 f", ObjOurs, ObjPeer);

}  // namespace
