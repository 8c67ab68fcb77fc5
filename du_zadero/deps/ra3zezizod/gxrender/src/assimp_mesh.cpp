// The imported mesh asset: construction, clip assets, read-only queries and
// the hooks through which the animation and scene-format layers plug in.
#include "gxrender/assimp_mesh.h"
#include "gxrender/meta_scene_parser.h"

#include <assimp/scene.h>

#include <atomic>

#include "gxrender/assimp_scene_animator.h"
#include "gxrender/report.h"

namespace gxrender {

namespace {
// A null pointer here stands for "nothing installed". The atomic lets the factory be set and read
// from different threads without a lock.
std::atomic<SkeletonAnimatorFactory> g_animator_factory{nullptr};
// Guards g_side_reader, whose two callables have to be replaced and copied as a pair.
std::mutex g_side_reader_mutex;
SideMaterialReader g_side_reader;
}  // namespace

void SetSkeletonAnimatorFactory(SkeletonAnimatorFactory factory) { g_animator_factory.store(factory); }
// Without a replacement installed, skinned models get the engine's own animator.
SkeletonAnimatorFactory GetSkeletonAnimatorFactory() {
  // Loaded once, so the test and the returned value agree even if another thread stores a new
  // factory in between.
  SkeletonAnimatorFactory installed = g_animator_factory.load();
  return installed ? installed : &MakeSceneAnimator;
}

void SetSideMaterialReader(const SideMaterialReader& reader) {
  std::lock_guard<std::mutex> lock(g_side_reader_mutex);
  g_side_reader = reader;
}

// Without a replacement installed, side documents go to the scene reader.
SideMaterialReader GetSideMaterialReader() {
  std::lock_guard<std::mutex> lock(g_side_reader_mutex);
  // One callable is enough to count as installed, so a reader may leave the other empty and its
  // users must test each before calling it.
  if (!g_side_reader.parse_materials && !g_side_reader.parse_material_file) return MetaSceneParser::SideReader();
  return g_side_reader;
}

// The world transform is fixed here from the parent's world, so parents must be built before their
// children, and a later change to a parent does not reach them.
GXMeshNode::GXMeshNode(const std::string& node_name, const Mat4& node_local, GXMeshNode* node_parent)
    : name(node_name), local(node_local), world(node_parent ? Mat4::Multiply(node_parent->world, node_local) : node_local),
      parent(node_parent) {}

// The clip owns its aiAnimation. Code that takes one out of an aiScene must therefore null the
// scene's slot, or it would be deleted twice.
AnimationData::~AnimationData() { delete animation; }

// Once pending has been seen at zero, ready stays set and the counter is not read again. A clip
// whose load failed is idle too, but still answers false because it has no animation.
bool AnimationData::IsReady() {
  if (!ready) {
    const bool idle = pending.load(std::memory_order_acquire) == 0;
    ready = idle;
    if (!idle) return false;
  }
  return animation != nullptr;
}

IMesh::IMesh() : meshGroup(new MeshGroup) {}

IMesh::~IMesh() {
  meshGroup.reset();
  avatar.reset();
}

CAssimpMesh::CAssimpMesh(CCacheResourceManager* manager) : resourceManager(manager) {
  if (!manager) GX3D_REPORT("==== de3rido error ==== FATAL, ResourceManager pass to CAssimpMesh::CAssimpMesh is null!");
}

// The animator goes before the clips, so it is destroyed while the animations it may refer to
// still exist. The scene pointer is only dropped here, not deleted.
CAssimpMesh::~CAssimpMesh() {
  scene = nullptr;
  animator.reset();
  submeshMappings.clear();
  modelPath.clear();
  clipIdsByName.clear();
  clips.clear();
}

AnimationData* CAssimpMesh::FindClip(int clipId) {
  for (const auto& clip : clips) {
    if (clip && clip->clipId == clipId) return clip.get();
  }
  return nullptr;
}

// Null covers four cases alike: no scene, an unknown id, a clip still loading and a clip whose
// load failed.
aiAnimation* CAssimpMesh::GetAnimationById(int clipId) {
  if (!scene) return nullptr;
  AnimationData* clip = FindClip(clipId);
  return clip && clip->IsReady() ? clip->animation : nullptr;
}

bool CAssimpMesh::IsAnimationReady(int clipId) { return GetAnimationById(clipId) != nullptr; }

// Counts registered clips, including those still loading, but reports 0 until the scene is set.
size_t CAssimpMesh::GetAnimationCount() const { return scene ? clips.size() : 0; }

std::vector<int> CAssimpMesh::GetAnimationClipIds() const {
  std::vector<int> ids;
  ids.reserve(clips.size());
  for (const auto& clip : clips) ids.push_back(clip->clipId);
  return ids;
}

// Hands out a copy, so changes made by the caller do not reach the mesh's own table.
std::shared_ptr<SubmeshMapping> CAssimpMesh::GetSubmeshMapping(const std::string& key) const {
  auto it = submeshMappings.find(SubmeshKey(key));
  if (it == submeshMappings.end() || !it->second) return nullptr;
  return std::make_shared<SubmeshMapping>(*it->second);
}

bool EndsWith(const char* text, const char* suffix) {
  if (!text || !suffix) return false;
  const std::string t(text), s(suffix);
  // The size test comes first to keep the subtraction from wrapping: "a.fbx" with ".fbx" compares
  // 4 characters from position 1. An empty suffix matches any text.
  return s.size() <= t.size() && t.compare(t.size() - s.size(), s.size(), s) == 0;
}

}  // namespace gxrender
