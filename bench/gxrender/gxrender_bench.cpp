/*
 * Times matrix and bounding-box operations against the same work done by Eigen, then a loader fed
 * with tasks that do nothing. The matrix cases share one set of 1,024 inputs, built once from a
 * fixed seed, and each Eigen matrix is copied from its Mat4 partner, so the two sides of a pair
 * start from equal numbers. One iteration of a matrix case covers all 1,024 inputs, so its time
 * must be divided by that count to get a single operation. Results go through DoNotOptimize, which
 * keeps the compiler from dropping the work.
 */
#include <Eigen/Dense>
#include <Eigen/Geometry>
#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "dz_bench.h"
#include "gxrender/math.h"
#include "gxrender/resource_loader.h"

namespace {

using gxrender::Mat4;

constexpr int kCount = 1024;

struct Inputs {
  std::vector<Mat4> a, b;
  std::vector<Eigen::Matrix4f> ea, eb;
  Inputs() {
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> d(0.5f, 2.0f);
    for (int i = 0; i < kCount; ++i) {
      // Both rotations are unit quaternions without a normalising step, because 0.6 and 0.8 square
      // to 0.36 and 0.64: c² + s² * (0.36 + 0.64) = 1. The scales lie between 0.5 and 2, never
      // zero, so the matrices can be inverted.
      float c = std::cos(0.1f * i), s = std::sin(0.1f * i);
      Mat4 m = Mat4::Compose({d(rng), d(rng), d(rng)}, gxrender::Quat(c, s * 0.6f, s * 0.8f, 0), {d(rng), d(rng), d(rng)});
      Mat4 n = Mat4::Compose({d(rng), d(rng), d(rng)}, gxrender::Quat(s, 0, c * 0.6f, c * 0.8f), {d(rng), 0, 1});
      a.push_back(m);
      b.push_back(n);
      ea.push_back(Eigen::Map<const Eigen::Matrix4f>(m.m));
      eb.push_back(Eigen::Map<const Eigen::Matrix4f>(n.m));
    }
  }
};
const Inputs& In() {
  static const Inputs inputs;
  return inputs;
}

void MultiplyOurs(benchmark::State& st) {
  const Inputs& in = In();
  for (auto _ : st)
    for (int i = 0; i < kCount; ++i) benchmark::DoNotOptimize(Mat4::Multiply(in.a[i], in.b[i]));
}
void MultiplyPeer(benchmark::State& st) {
  const Inputs& in = In();
  for (auto _ : st)
    for (int i = 0; i < kCount; ++i) {
      // Naming the type forces the product to be computed here; with auto it would stay an
      // unevaluated Eigen expression.
      Eigen::Matrix4f r = in.ea[i] * in.eb[i];
      benchmark::DoNotOptimize(r);
    }
}
DZ_BENCH_PAIR("Multiply", MultiplyOurs, MultiplyPeer);

void InverseOurs(benchmark::State& st) {
  const Inputs& in = In();
  for (auto _ : st)
    for (int i = 0; i < kCount; ++i) benchmark::DoNotOptimize(Mat4::Inverse(in.a[i]));
}
void InversePeer(benchmark::State& st) {
  const Inputs& in = In();
  for (auto _ : st)
    for (int i = 0; i < kCount; ++i) {
      Eigen::Matrix4f r = in.ea[i].inverse();
      benchmark::DoNotOptimize(r);
    }
}
DZ_BENCH_PAIR("Inverse", InverseOurs, InversePeer);

void DecomposeComposeOurs(benchmark::State& st) {
  const Inputs& in = In();
  for (auto _ : st)
    for (int i = 0; i < kCount; ++i) {
      gxrender::Vec3 s, t;
      gxrender::Quat q;
      Mat4::Decompose(in.a[i], s, q, t);
      benchmark::DoNotOptimize(Mat4::Compose(s, q, t));
    }
}
void DecomposeComposePeer(benchmark::State& st) {
  const Inputs& in = In();
  for (auto _ : st)
    for (int i = 0; i < kCount; ++i) {
      Eigen::Affine3f aff(in.ea[i]);
      Eigen::Matrix3f rot, scale;
      aff.computeRotationScaling(&rot, &scale);
      Eigen::Quaternionf q(rot);
      // Applies scale first, then rotation, then translation. The diagonal alone is enough for the
      // scale because the inputs are composed without shear.
      Eigen::Affine3f back = Eigen::Translation3f(aff.translation()) * q * Eigen::Scaling(scale.diagonal());
      benchmark::DoNotOptimize(back);
    }
}
DZ_BENCH_PAIR("DecomposeCompose", DecomposeComposeOurs, DecomposeComposePeer);

void BoxOurs(benchmark::State& st) {
  const Inputs& in = In();
  for (auto _ : st)
    for (int i = 0; i < kCount; ++i) {
      // Transform writes its result back into b, so the box is set afresh for each matrix;
      // otherwise each one would act on the previous result.
      gxrender::BoundingBox b;
      b.min = {-1, -2, -3};
      b.max = {1, 2, 3};
      gxrender::BoundingBox::Transform(b, in.a[i]);
      benchmark::DoNotOptimize(b);
    }
}
void BoxPeer(benchmark::State& st) {
  const Inputs& in = In();
  for (auto _ : st)
    for (int i = 0; i < kCount; ++i) {
      Eigen::AlignedBox3f box(Eigen::Vector3f(-1, -2, -3), Eigen::Vector3f(1, 2, 3));
      Eigen::Affine3f aff(in.ea[i]);
      Eigen::AlignedBox3f out = box.transformed(aff);
      benchmark::DoNotOptimize(out);
    }
}
DZ_BENCH_PAIR("BoundingBoxTransform", BoxOurs, BoxPeer);

// 1 000 empty tasks through the four workers; time per iteration / 1000 is
// the cost of one task.
void LoaderEmptyTasks(benchmark::State& st) {
  gxrender::ResourceLoader loader;
  // Sized once and never resized, so the element addresses handed to the loader stay valid through
  // the loop.
  std::vector<gxrender::AssetStatus> assets(1000);
  for (auto _ : st) {
    for (size_t i = 0; i < assets.size(); ++i)
      loader.Enqueue("pak", std::to_string(i), nullptr, 0, [](void*, int) -> void* { return nullptr; },
                     [](void*, gxrender::AssetStatus*) { return true; }, &assets[i]);
    for (auto& a : assets)
      while (!a.IsReady()) std::this_thread::yield();
  }
}
BENCHMARK(LoaderEmptyTasks)->Unit(benchmark::kMicrosecond);

}  // namespace
