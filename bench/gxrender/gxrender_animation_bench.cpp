// Skeleton animation: one frame of ten 60-bone instances playing a clip
// (animate, then the packed palette), CPU skinning of 10,000 vertices
// against an Eigen linear-blend loop, and four 16-bone spring chains of one
// instance (restore, update, write back). Absolute times for the first and
// last; the skinning pair prints ours / peer.
#include <Eigen/Dense>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "chain_model_gltf.h"
#include "dz_bench.h"
#include "gxrender/animated_mesh_entity.h"
#include "gxrender/assimp_scene_animator.h"
#include "gxrender/cache_resource_manager.h"
#include "gxrender/dynamic_bone.h"
#include "gxrender/game_object.h"
#include "gxrender/mesh_creation.h"
#include "gxrender/model_layout.h"

namespace {

using namespace gxrender;

// layout points into text, so text must not change while the layout is in use. Members are
// destroyed in reverse order, so this reference to the mesh goes before the text and the cache.
// animator is a borrowed pointer into the mesh and must not be deleted.
struct Chain {
  std::unique_ptr<CCacheResourceManager> cache;
  std::string text;
  ModelLayout layout;
  std::shared_ptr<CAssimpMesh> mesh;
  AssimpSceneAnimator* animator = nullptr;
  explicit Chain(int bones) : cache(new CCacheResourceManager(nullptr)), text(gxtest::ChainModelGltf(bones)) {
    layout.modelData = reinterpret_cast<const unsigned char*>(text.data());
    layout.modelSize = text.size();
    mesh = CreateAssimpMeshFromMemory(cache.get(), "chain.gltf", layout, false, false);
    // Stays null when the mesh was not created or its animator has another type; callers test for
    // this and skip the case.
    animator = mesh ? dynamic_cast<AssimpSceneAnimator*>(mesh->animator.get()) : nullptr;
  }
};

void TenInstancesFrame(benchmark::State& st) {
  Chain chain(60);
  if (!chain.animator) return st.SkipWithError("no animator");
  auto mapping = chain.mesh->GetSubmeshMapping("strip");
  for (uint32_t i = 0; i < 10; ++i) chain.animator->SetAnimation(1, i, nullptr, 0, 0.0);
  double t = 0.0;
  for (auto _ : st) {
    // Time moves on by a thirtieth of a second per iteration, so successive iterations pose the
    // skeleton at different points in time.
    t += 1.0 / 30.0;
    for (uint32_t i = 0; i < 10; ++i) {
      // Animate takes the instance in the upper 32 bits of its first argument, so instance 3 is
      // passed as 0x300000000, while the palette call takes the plain index.
      chain.animator->Animate(uint64_t(i) << 32, 0, t);
      benchmark::DoNotOptimize(chain.animator->ComputePackedSkinMatrices(*mapping, nullptr, i, 0).data());
    }
  }
}
BENCHMARK(TenInstancesFrame)->Name("Animate+palette, 10 instances x 60 bones")->Unit(benchmark::kMicrosecond);

// Random palette and vertices shared by both skinning cases. Only the top three rows of each
// matrix are filled; the peer never uses the bottom row of its result.
struct SkinInputs {
  std::vector<Mat4> palette;
  std::vector<Vertex> source;
  std::vector<Eigen::Matrix4f> eigenPalette;
  SkinInputs() : palette(60), source(10000) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    for (Mat4& m : palette) {
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) m(r, c) = u(rng);
      // Eigen reads the sixteen floats column by column, so this copy relies on Mat4 storing them
      // in that order too.
      eigenPalette.push_back(Eigen::Map<const Eigen::Matrix4f>(m.m));
    }
    for (size_t i = 0; i < source.size(); ++i) {
      Vertex& v = source[i];
      v = Vertex{};
      for (int k = 0; k < 3; ++k) v.position[k] = u(rng), v.normal[k] = u(rng), v.tangent[k] = u(rng), v.bitangent[k] = u(rng);
      // The modulo keeps each index inside the 60-matrix palette. Vertex 7 gets bones 21, 28, 35
      // and 42; vertex 0 gets bone 0 four times.
      for (int k = 0; k < 4; ++k) v.bone_indices[k] = float((i * (k + 3)) % 60);
      // The weights add up to 1, so the blend needs no rescaling.
      v.bone_weights[0] = 0.4f, v.bone_weights[1] = 0.3f, v.bone_weights[2] = 0.2f, v.bone_weights[3] = 0.1f;
    }
  }
};
const SkinInputs& Skin() {
  static const SkinInputs in;
  return in;
}

void SkinOurs(benchmark::State& st) {
  const SkinInputs& in = Skin();
  std::vector<Vertex> out;
  for (auto _ : st) {
    CAnimatedMeshEntity::SkinVertices(in.source, in.palette, false, out);
    benchmark::DoNotOptimize(out.data());
  }
}
// Blends the weighted bone matrices into one matrix per vertex first, then applies that to the
// position and the three directions.
void SkinPeer(benchmark::State& st) {
  const SkinInputs& in = Skin();
  std::vector<Vertex> out(in.source.size());
  for (auto _ : st) {
    for (size_t i = 0; i < in.source.size(); ++i) {
      const Vertex& v = in.source[i];
      Eigen::Matrix4f b = Eigen::Matrix4f::Zero();
      for (int k = 0; k < 4; ++k)
        if (v.bone_weights[k] > 0.0f) b += v.bone_weights[k] * in.eigenPalette[size_t(v.bone_indices[k])];
      Vertex& o = out[i];
      // The fourth component 1 lets the translation act on the position. The directions below use
      // only the 3 x 3 part, so translation leaves them alone, and they are not renormalised.
      Eigen::Map<Eigen::Vector3f>(o.position) = (b * Eigen::Vector4f(v.position[0], v.position[1], v.position[2], 1)).head<3>();
      const Eigen::Matrix3f r = b.topLeftCorner<3, 3>();
      Eigen::Map<Eigen::Vector3f>(o.normal) = r * Eigen::Map<const Eigen::Vector3f>(v.normal);
      Eigen::Map<Eigen::Vector3f>(o.tangent) = r * Eigen::Map<const Eigen::Vector3f>(v.tangent);
      Eigen::Map<Eigen::Vector3f>(o.bitangent) = r * Eigen::Map<const Eigen::Vector3f>(v.bitangent);
    }
    benchmark::DoNotOptimize(out.data());
  }
}
DZ_BENCH_PAIR("CPU skinning 10000 vertices", SkinOurs, SkinPeer);

void SpringChains(benchmark::State& st) {
  Chain chain(17);  // B0 plus a 16-bone chain below it
  if (!chain.animator) return st.SkipWithError("no animator");
  GameObject owner(nullptr);
  std::vector<std::unique_ptr<DynamicBone>> bones;
  for (int c = 0; c < 4; ++c) {
    auto bone = std::make_unique<DynamicBone>(&owner);
    bone->gravity = Vec3(0, -9.8f, 0);
    // All four look up B1 with the same arguments, so they are driven from the same root bone of
    // instance 0.
    bone->AttachRootNode(chain.animator->FindBoneNode("B1", 0));
    // Follows the attachment, because the particles take their places from the attached bones.
    bone->SnapParticlesToBones();
    bones.push_back(std::move(bone));
  }
  float t = 0.0f;
  for (auto _ : st) {
    // Update receives the running total, not the length of the step.
    t += 1.0f / 30.0f;
    for (auto& bone : bones) {
      // Each bone finishes its write-back before the next one restores.
      bone->RestoreAnimatedPose();
      bone->Update(t);
      bone->WriteBonePoses();
    }
  }
}
BENCHMARK(SpringChains)->Name("Four 16-bone spring chains, one instance")->Unit(benchmark::kMicrosecond);

}  // namespace
