/*
 * Keeps a separate SceneAnimNode tree for each instance id, built from the aiNode hierarchy of one
 * scene, and computes bone world and skin matrices from it. A tree and its name index are made
 * together, at construction for the template and on first request for other ids. Callers change a
 * node's local, user or override_ matrix; a later top-down update turns these into world matrices,
 * which the queries and the skinning read. Evaluators, cross-fades and spring bones are stored
 * under the same ids and are released before the nodes they work on.
 */
#include "gxrender/assimp_scene_animator.h"

#include <assimp/scene.h>

#include <algorithm>
#include <deque>

#include "gxrender/ai_math.h"
#include "gxrender/assimp_anim_evaluator.h"
#include "gxrender/bone_evaluator.h"
#include "gxrender/report.h"

namespace gxrender {
namespace {

// A parent is visited before its children, which UpdateTransform needs because it reads
// parent->world. A null root gives no visits. The child list is read after visit returns, so visit
// must leave the node alive.
template <typename Visit>
void BreadthFirst(SceneAnimNode* root, Visit visit) {
  std::deque<SceneAnimNode*> queue;
  if (root) queue.push_back(root);
  while (!queue.empty()) {
    SceneAnimNode* node = queue.front();
    queue.pop_front();
    visit(node);
    for (SceneAnimNode* child : node->children) queue.push_back(child);
  }
}

}  // namespace

// ---- SceneAnimNode ----------------------------------------------------------

SceneAnimNode::SceneAnimNode(const std::string& name_, const aiNode* source_, SceneAnimNode* parent_)
    : name(name_), source(source_), parent(parent_) {
  local = BindLocal();
}

// Deletes the whole subtree without recursion, so a deep hierarchy can't exhaust the stack. Each
// node's children move to the pending list and its own list is cleared before the delete;
// otherwise the nested destructor would delete them a second time.
SceneAnimNode::~SceneAnimNode() {
  std::vector<SceneAnimNode*> pending;
  pending.swap(children);
  while (!pending.empty()) {
    SceneAnimNode* node = pending.back();
    pending.pop_back();
    pending.insert(pending.end(), node->children.begin(), node->children.end());
    node->children.clear();
    delete node;
  }
}

// The bind pose is read from the aiNode on every call, so the aiScene must outlive the tree.
Mat4 SceneAnimNode::BindLocal() const { return source ? FromAiMatrix(source->mTransformation) : Mat4(); }

// The result is parent->world * local * user * override_, so user and override_ act in the bone's
// own space, after the animated local. The parent must already be up to date. A skipped node keeps
// its last world matrix, and its children go on building from that.
void SceneAnimNode::UpdateTransform() {
  if (skip) return;
  world = Mat4::Multiply(Mat4::Multiply(local, user), override_);
  if (parent) world = Mat4::Multiply(parent->world, world);
}

// Collects the chain from this node up to the root and runs it in reverse, so each parent is
// current before its child. Siblings and descendants are not touched.
void SceneAnimNode::UpdateTransformFromRoot() {
  std::vector<SceneAnimNode*> path;
  for (SceneAnimNode* n = this; n; n = n->parent) path.push_back(n);
  for (auto it = path.rbegin(); it != path.rend(); ++it) (*it)->UpdateTransform();
}

// Puts local back to bind and clears user and skip, but leaves override_ as it is. World matrices
// stay old until the next update pass.
void SceneAnimNode::ResetSubtree() {
  std::vector<SceneAnimNode*> pending{this};
  while (!pending.empty()) {
    SceneAnimNode* node = pending.back();
    pending.pop_back();
    node->skip = false;
    node->local = node->BindLocal();
    node->user = Mat4();
    pending.insert(pending.end(), node->children.rbegin(), node->children.rend());
  }
}

// ---- construction and instances --------------------------------------------

std::unique_ptr<SkeletonAnimatorBase> MakeSceneAnimator(aiScene* scene, CAssimpMesh* mesh, int clipId) {
  return std::make_unique<AssimpSceneAnimator>(scene, mesh, clipId);
}

AssimpSceneAnimator::AssimpSceneAnimator(const aiScene* scene, CAssimpMesh* owner, int initialClipId)
    : scene_(scene), owner_(owner) {
  clipIds_[0] = -1;
  NodeIndex& index = nodesByName_[templateInstance_];
  // SetAnimation below looks the template up by id, so the tree has to be registered before the
  // initial clip is set.
  mSkeletonInstanceList[templateInstance_] =
      scene && scene->mRootNode ? BuildTree(scene->mRootNode, nullptr, index) : nullptr;
  // A scene without a root node leaves no entry at all, rather than a null one, so that
  // CreateInstance finds the list empty and reports it.
  if (!mSkeletonInstanceList[templateInstance_]) mSkeletonInstanceList.erase(templateInstance_);
  if (initialClipId >= 0) SetAnimation(initialClipId, templateInstance_, nullptr, 0, 0.0);
}

AssimpSceneAnimator::~AssimpSceneAnimator() {
  // Fades hold raw pointers to evaluators, and evaluators were given tree roots, so they are
  // dropped in that order before the trees are deleted.
  crossFades_.clear();
  evaluators_.clear();
  springBones_.clear();
  for (auto& entry : mSkeletonInstanceList) delete entry.second;
}

SceneAnimNode* AssimpSceneAnimator::BuildTree(const aiNode* node, SceneAnimNode* parent, NodeIndex& index) {
  // Pre-order without recursion: a parent's world is final before its children.
  SceneAnimNode* root = nullptr;
  std::vector<std::pair<const aiNode*, SceneAnimNode*>> pending{{node, parent}};
  while (!pending.empty()) {
    auto [source, up] = pending.back();
    pending.pop_back();
    auto* made = new SceneAnimNode(source->mName.C_Str(), source, up);
    // When several nodes share a name, the last one built replaces the others in the index. They
    // stay in the tree and are still updated, but a lookup by name no longer reaches them.
    index[made->name] = made;
    made->UpdateTransform();
    if (up)
      up->children.push_back(made);
    else
      root = made;
    // Children are pushed last to first because the stack pops from the back. With children A, B,
    // C the pops give A, B, C, so made->children keeps the source order.
    for (unsigned c = source->mNumChildren; source->mChildren && c > 0; --c) {
      if (source->mChildren[c - 1]) pending.emplace_back(source->mChildren[c - 1], made);
    }
  }
  return root;
}

// Succeeds at once for an id that exists, so callers may use it as "make sure it is there". A new
// tree is built from the aiNodes and therefore starts in bind pose, not in the pose the first
// instance has now.
bool AssimpSceneAnimator::CreateInstance(uint32_t id) {
  if (HasInstance(id)) return true;
  if (mSkeletonInstanceList.empty()) {
    GX3D_REPORT("==== de3rido error ==== FATAL: mSkeletonInstanceList is empty while CreateInstance");
    return false;
  }
  const uint32_t templ = mSkeletonInstanceList.begin()->first;
  NodeIndex index;
  SceneAnimNode* root = BuildTree(mSkeletonInstanceList.begin()->second->source, nullptr, index);
  mSkeletonInstanceList[id] = root;
  nodesByName_[id] = std::move(index);
  // The update finds the tree by id, so it has to follow the registration above.
  UpdateInstanceTransforms(id);
  auto found = springBones_.find(templ);
  if (found != springBones_.end()) {
    // The configs are copied out first because springBones_[id] below may insert into the same
    // container that found points into. Each instance gets evaluators of its own with the same
    // settings.
    std::vector<SpringBoneConfig> configs;
    for (const auto& e : found->second) configs.push_back(e->config());
    auto& list = springBones_[id];
    for (const SpringBoneConfig& config : configs) {
      auto evaluator = std::make_unique<BoneEvaluator>(this);
      evaluator->Configure(config, id);
      list.push_back(std::move(evaluator));
    }
  }
  return true;
}

// Drops the animation state in dependency order, then the tree. An unknown id is ignored.
void AssimpSceneAnimator::DestroyInstance(uint32_t id) {
  auto tree = mSkeletonInstanceList.find(id);
  if (tree == mSkeletonInstanceList.end()) return;
  crossFades_.erase(id);
  evaluators_.erase(id);
  springBones_.erase(id);
  disabledBones_.erase(id);
  // The template keeps its tree and index, since CreateInstance takes the source hierarchy from an
  // existing entry; for it only the animation state goes away.
  if (id != templateInstance_) {
    delete tree->second;
    mSkeletonInstanceList.erase(tree);
    nodesByName_.erase(id);
  }
}

void AssimpSceneAnimator::DestroyInstancesPlaying(const aiAnimation* animation) {
  // Ids are gathered first because DestroyInstance erases from evaluators_, which would invalidate
  // the iterator of a loop over it.
  std::vector<uint32_t> ids;
  for (const auto& entry : evaluators_) {
    if (entry.second && entry.second->animation() == animation) ids.push_back(entry.first);
  }
  for (uint32_t id : ids) DestroyInstance(id);
}

// Not a plain getter: an unknown id gets a new instance. It returns null only if that creation
// fails.
SceneAnimNode* AssimpSceneAnimator::GetInstanceRootNode(uint32_t id) {
  if (!CreateInstance(id)) {
    GX3D_REPORT("==== de3rido error ==== create Animation for instance #%d failed", static_cast<int>(id));
    return nullptr;
  }
  auto it = mSkeletonInstanceList.find(id);
  return it == mSkeletonInstanceList.end() ? nullptr : it->second;
}

SceneAnimNode* AssimpSceneAnimator::FindBoneNode(const std::string& name, uint32_t id) const {
  auto index = nodesByName_.find(id);
  if (index == nodesByName_.end()) return nullptr;
  auto node = index->second.find(name);
  return node == index->second.end() ? nullptr : node->second;
}

const AssimpSceneAnimator::NodeIndex* AssimpSceneAnimator::GetNodeIndex(uint32_t id) const {
  auto index = nodesByName_.find(id);
  return index == nodesByName_.end() ? nullptr : &index->second;
}

// ---- transforms --------------------------------------------------------------

void AssimpSceneAnimator::UpdateInstanceTransforms(uint32_t id, int) {
  auto it = mSkeletonInstanceList.find(id);
  if (it == mSkeletonInstanceList.end()) return;
  BreadthFirst(it->second, [](SceneAnimNode* n) { n->UpdateTransform(); });
}

void AssimpSceneAnimator::UpdateAllInstances() {
  for (const auto& entry : mSkeletonInstanceList) UpdateInstanceTransforms(entry.first);
}

// Returns the world matrix of the last update, so changes made to local, user or override_ since
// then don't show yet. An unknown instance is reported, while an unknown bone quietly gives the
// default matrix.
Mat4 AssimpSceneAnimator::GetBoneWorldTransform(const std::string& name, uint32_t id) const {
  if (!HasInstance(id)) {
    GX3D_REPORT("==== de3rido error ==== no instance: %u found in AssimpSceneAnimator", id);
    return Mat4();
  }
  const SceneAnimNode* node = FindBoneNode(name, id);
  return node ? node->world : Mat4();
}

Mat4 AssimpSceneAnimator::GetBoneLocalTransform(const std::string& name, uint32_t id) const {
  const SceneAnimNode* node = FindBoneNode(name, id);
  return node ? node->local : Mat4();
}

bool AssimpSceneAnimator::GetBindLocalTransform(uint32_t id, const std::string& name, bool withOverride,
                                                Mat4& out) const {
  const SceneAnimNode* node = FindBoneNode(name, id);
  if (!node) return false;
  out = withOverride ? Mat4::Multiply(node->BindLocal(), node->override_) : node->BindLocal();
  return true;
}

// Walks from the bone to the root and multiplies each ancestor on the left, giving root * ... *
// bone. It uses bind matrices, so the current animation and user transforms have no effect on the
// result.
bool AssimpSceneAnimator::GetBindWorldTransform(uint32_t id, const std::string& name, bool withOverride,
                                                Mat4& out) const {
  const SceneAnimNode* node = FindBoneNode(name, id);
  if (!node) return false;
  Mat4 result;
  for (const SceneAnimNode* n = node; n; n = n->parent) {
    const Mat4 m = withOverride ? Mat4::Multiply(n->BindLocal(), n->override_) : n->BindLocal();
    result = Mat4::Multiply(m, result);
  }
  out = result;
  return true;
}

// Stores an override_ that brings the bone to the given world matrix when it and its ancestors are
// in bind pose. The world matrix itself changes at the next update.
void AssimpSceneAnimator::SetBoneWorldTransform(const std::string& name, const Mat4& world, uint32_t id) {
  if (!HasInstance(id)) {
    GX3D_REPORT("==== de3rido error ==== bone instance of id: %u not found.", id);
    return;
  }
  SceneAnimNode* node = FindBoneNode(name, id);
  if (!node) {
    GX3D_REPORT("==== de3rido error ==== bone node not found, name: %s", name.c_str());
    return;
  }
  Mat4 w = world;
  // Turns the target into the parent's space, counting the overrides already set on ancestors, so
  // parents should be set before their children.
  if (node->parent) {
    Mat4 p;
    if (GetBindWorldTransform(id, node->parent->name, true, p)) w = Mat4::Multiply(Mat4::Inverse(p), w);
  }
  // Solves bind * override_ = w. With plain x offsets, a parent at 2, a bind local of 3 and a
  // target of 10 give w = 8 and an override_ of 5, and 2 + 3 + 5 is 10 again.
  node->override_ = Mat4::Multiply(Mat4::Inverse(node->BindLocal()), w);
}

// Bones missing from the map keep their earlier override_, and names the instance doesn't have are
// ignored. With relativeToBind the matrix is the wanted local transform, so the bind part is
// divided out; without it the matrix is stored as given.
void AssimpSceneAnimator::SetBoneOverrides(const std::map<std::string, Mat4>& overrides, uint32_t id,
                                           bool relativeToBind) {
  auto index = nodesByName_.find(id);
  if (index == nodesByName_.end()) return;
  for (auto& entry : index->second) {
    auto m = overrides.find(entry.first);
    if (m == overrides.end()) continue;
    SceneAnimNode* node = entry.second;
    node->override_ = relativeToBind ? Mat4::Multiply(Mat4::Inverse(node->BindLocal()), m->second) : m->second;
  }
}

void AssimpSceneAnimator::SetAllBoneLocalTransforms(const std::map<std::string, Mat4>& locals, uint32_t id) {
  for (auto& entry : nodesByName_[id]) {
    auto m = locals.find(entry.first);
    if (m != locals.end()) entry.second->local = m->second;
  }
}

// The user matrix survives animation frames, because ApplyPose writes local alone;
// ResetBoneTransforms clears it. The caller gets null when the bone is not found.
SceneAnimNode* AssimpSceneAnimator::SetBoneUserTransform(uint32_t id, const std::string& name, const Mat4& m) {
  SceneAnimNode* node = FindBoneNode(name, id);
  if (node) node->user = m;
  return node;
}

// Returns all bones to bind pose except those named in keep, which hold their local, user and skip
// values. override_ is left alone for every bone, and the world matrices are rebuilt at the end.
void AssimpSceneAnimator::ResetBoneTransforms(uint32_t id, const std::vector<std::string>& keep) {
  auto index = nodesByName_.find(id);
  if (index == nodesByName_.end()) return;
  for (auto& entry : index->second) {
    if (std::find(keep.begin(), keep.end(), entry.first) != keep.end()) continue;
    SceneAnimNode* node = entry.second;
    node->skip = false;
    if (node->source) node->local = node->BindLocal();
    node->user = Mat4();
  }
  UpdateInstanceTransforms(id);
}

std::map<std::string, LocalTransform> AssimpSceneAnimator::GetBoneLocalPoses(uint32_t id) const {
  std::map<std::string, LocalTransform> poses;
  auto it = mSkeletonInstanceList.find(id);
  if (it == mSkeletonInstanceList.end() || !it->second) {
    GX3D_REPORT("==== de3rido error ==== root sceneAnimNode of instance: %u is null.", id);
    return poses;
  }
  // Holds the local part without user or override_. emplace keeps the first node of a repeated
  // name, here the one nearest the root.
  BreadthFirst(it->second, [&poses](SceneAnimNode* n) { poses.emplace(n->name, LocalTransform(n->local)); });
  return poses;
}

// Reads the scene directly, so it needs no instance and is unaffected by any pose.
std::map<std::string, LocalTransform> AssimpSceneAnimator::GetBindPoseTransforms() const {
  std::map<std::string, LocalTransform> poses;
  std::deque<const aiNode*> queue;
  if (scene_ && scene_->mRootNode) queue.push_back(scene_->mRootNode);
  while (!queue.empty()) {
    const aiNode* node = queue.front();
    queue.pop_front();
    poses.emplace(node->mName.C_Str(), LocalTransform(FromAiMatrix(node->mTransformation)));
    for (unsigned c = 0; node->mChildren && c < node->mNumChildren; ++c)
      if (node->mChildren[c]) queue.push_back(node->mChildren[c]);
  }
  return poses;
}

void AssimpSceneAnimator::GetRelativeBoneTransforms(const std::string& attachName, const std::string& referenceBone,
                                                    uint32_t id, std::map<std::string, Attachment>& attachments) const {
  if (!HasInstance(id)) {
    GX3D_REPORT("==== de3rido error ==== no instance: %u found in AssimpSceneAnimator", id);
    return;
  }
  // Expresses the attached bone in the reference bone's space: with x offsets, a reference at 2
  // and a bone at 5 give 3. If the reference bone is missing, the inverse is taken of the default
  // matrix.
  const Mat4 r = Mat4::Inverse(GetBoneWorldTransform(referenceBone, id));
  auto entry = attachments.find(attachName);
  if (entry == attachments.end()) return;
  if (const SceneAnimNode* node = FindBoneNode(entry->second.boneName, id))
    entry->second.matrix = Mat4::Multiply(r, node->world);
}

// ---- skinning ----------------------------------------------------------------

const std::vector<Mat4>& AssimpSceneAnimator::ComputeSkinMatrices(const SubmeshMapping& mapping,
                                                                  const double* settingValue, uint32_t id,
                                                                  size_t slot) {
  // An out-of-range slot or mesh index leaves mesh null and yields an empty result. The returned
  // reference is to a member buffer that the next call overwrites, so copy it if it must last.
  const aiMesh* mesh = nullptr;
  if (scene_ && scene_->mMeshes && slot < mapping.meshIndices.size()) {
    const int index = mapping.meshIndices[slot];
    if (index >= 0 && unsigned(index) < scene_->mNumMeshes) mesh = scene_->mMeshes[index];
  }
  if (!mesh) {
    skinMatrices_.clear();
    return skinMatrices_;
  }
  const unsigned n = mesh->mBones ? mesh->mNumBones : 0;
  skinMatrices_.resize(n);
  const bool local = settingValue && *settingValue >= 1.0;
  // Without the setting, results are moved into the space of the mapping's node by its inverse
  // world. At 1.0 or more that step is left out and they stay in the space of the bone worlds.
  const Mat4 r = local ? Mat4() : Mat4::Inverse(GetBoneWorldTransform(mapping.nodeName, id));
  for (unsigned i = 0; i < n; ++i) {
    const aiBone* bone = mesh->mBones[i];
    // A null bone still fills its place, so that matrix i goes on matching mBones[i].
    if (!bone) {
      skinMatrices_[i] = Mat4();
      continue;
    }
    const SceneAnimNode* node = FindBoneNode(bone->mName.C_Str(), id);
    const Mat4 wb = node ? node->world : Mat4();
    // The offset matrix takes a vertex from mesh space to bone space, and the bone's world then
    // places it in the current pose.
    const Mat4 skin = Mat4::Multiply(wb, FromAiMatrix(bone->mOffsetMatrix));
    skinMatrices_[i] = local ? skin : Mat4::Multiply(r, skin);
  }
  return skinMatrices_;
}

const std::vector<float>& AssimpSceneAnimator::ComputePackedSkinMatrices(const SubmeshMapping& mapping,
                                                                         const double* settingValue, uint32_t id,
                                                                         size_t slot) {
  const std::vector<Mat4>& skin = ComputeSkinMatrices(mapping, settingValue, id, slot);
  // Twelve floats per bone: rows 0 to 2 one after another, with the last row left out. For
  // example, m(1, 3) of bone 1 lands at 12 + 4 + 3 = 19.
  packedSkinMatrices_.resize(skin.size() * 12);
  float* out = packedSkinMatrices_.data();
  for (const Mat4& m : skin) {
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c) *out++ = m(r, c);
  }
  return packedSkinMatrices_;
}

// ---- disabled bones ------------------------------------------------------------

bool AssimpSceneAnimator::EnableBoneAnimation(const std::string& name, uint32_t id) {
  // True means the bone was disabled until now; a bone that was not disabled, or an unknown
  // instance, gives false.
  auto set = disabledBones_.find(id);
  return set != disabledBones_.end() && set->second.erase(name) != 0;
}

bool AssimpSceneAnimator::IsBoneAnimationDisabled(const std::string& name, uint32_t id) const {
  auto set = disabledBones_.find(id);
  return set != disabledBones_.end() && set->second.count(name) != 0;
}

void AssimpSceneAnimator::ClearDisabledBones(uint32_t id) {
  auto set = disabledBones_.find(id);
  if (set != disabledBones_.end()) set->second.clear();
}

// ---- spring bones ----------------------------------------------------------------

bool AssimpSceneAnimator::HasSpringBones(uint32_t id) const {
  auto list = springBones_.find(id);
  return list != springBones_.end() && !list->second.empty();
}

// The evaluators are paused but kept. The result tells whether the instance has a spring bone
// entry, even an empty one.
bool AssimpSceneAnimator::StopSpringBones(uint32_t id) {
  auto list = springBones_.find(id);
  if (list == springBones_.end()) return false;
  for (auto& e : list->second) e->running = false;
  return true;
}

bool AssimpSceneAnimator::RestartSpringBones(uint32_t id) {
  auto list = springBones_.find(id);
  if (list == springBones_.end()) return false;
  for (auto& e : list->second) e->Restart(id);
  return true;
}

void AssimpSceneAnimator::ResetAllSpringBones() {
  for (auto& list : springBones_)
    for (auto& e : list.second) e->ResetSimulatedNodes();
}

void AssimpSceneAnimator::SetSpringBoneWorldMatrix(const Mat4& m, uint32_t id) {
  auto list = springBones_.find(id);
  if (list == springBones_.end()) return;
  for (auto& e : list->second) e->SetWorldMatrix(m);
}

// The evaluator goes to the template alone; instances that exist already do not receive it.
void AssimpSceneAnimator::AddSpringBone(const SpringBoneConfig& config) {
  auto evaluator = std::make_unique<BoneEvaluator>(this);
  evaluator->Configure(config, templateInstance_);
  springBones_[templateInstance_].push_back(std::move(evaluator));
}

const std::vector<std::unique_ptr<BoneEvaluator>>* AssimpSceneAnimator::GetSpringBones(uint32_t id) const {
  auto list = springBones_.find(id);
  return list == springBones_.end() ? nullptr : &list->second;
}

}  // namespace gxrender
