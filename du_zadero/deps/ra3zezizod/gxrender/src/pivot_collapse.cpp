/*
 * Removes the helper nodes that Assimp's FBX importer puts into a scene and moves their effect
 * elsewhere. One entry point bakes geometric pivots into the vertices of unskinned meshes and
 * splices those nodes out. The other walks the tree depth first, multiplies each run of pivots
 * into the real node below and resamples the animation along the run into that node's channel.
 * Both edit the aiScene in place and allocate the way its destructors expect. Channels are looked
 * up through a map in the caller's context, filled before the walk. Two queries report leftover
 * pivot names and key counts.
 */
#include "gxrender/pivot_collapse.h"

#include "gxrender/ai_math.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace gxrender {

namespace {

// Shortest key span that is divided by. Zero spans and the negative span from the last key back to
// the first fall below it and hold the current key.
constexpr double kMinSpan = 2.220446049250313e-16;  // 2^-52
// Absolute tolerance per component when keys are compared for dropping.
constexpr float kKeyTolerance = 1e-6f;

// A substring test, so the marker may stand anywhere in the name.
bool NameHas(const aiString& name, const char* part) { return std::strstr(name.C_Str(), part) != nullptr; }
bool IsPivot(const aiNode* node) { return NameHas(node->mName, "$AssimpFbx$"); }

// Returns a copy of the child list, so callers can replace the node's array while they go through
// it.
std::vector<aiNode*> Children(const aiNode* node) {
  if (node->mChildren == nullptr) return {};
  return std::vector<aiNode*>(node->mChildren, node->mChildren + node->mNumChildren);
}

// Replaces the child array with `children` (a new[] array, or none).
void SetChildren(aiNode* node, const std::vector<aiNode*>& children) {
  // Only the array is freed, not the nodes in it. The parent pointers of the new children are the
  // caller's job.
  delete[] node->mChildren;
  node->mChildren = nullptr;
  node->mNumChildren = 0;
  if (children.empty()) return;
  node->mChildren = new aiNode*[children.size()];
  std::copy(children.begin(), children.end(), node->mChildren);
  node->mNumChildren = static_cast<unsigned>(children.size());
}

// Frees a node whose children have been moved elsewhere.
void FreeDetached(aiNode* node) {
  // The destructor of aiNode deletes the children it still lists, so the list has to be emptied
  // first or the moved nodes would go too.
  delete[] node->mChildren;
  node->mChildren = nullptr;
  node->mNumChildren = 0;
  delete node;
}

bool IsSkinned(const aiMesh* mesh) { return mesh->mNumBones != 0 && mesh->mBones != nullptr; }

// Applies the upper three rows of m to each position in place.
void TransformVertices(aiMesh* mesh, const aiMatrix4x4& m) {
  if (mesh->mVertices == nullptr) return;
  for (unsigned i = 0; i < mesh->mNumVertices; ++i) {
    aiVector3D& p = mesh->mVertices[i];
    // Copied first, because p.x is overwritten before p.y and p.z are computed from it.
    const float x = p.x, y = p.y, z = p.z;
    p.x = m.a1 * x + m.a2 * y + m.a3 * z + m.a4;
    p.y = m.b1 * x + m.b2 * y + m.b3 * z + m.b4;
    p.z = m.c1 * x + m.c2 * y + m.c3 * z + m.c4;
  }
}

// Builds translation * rotation * scaling for column vectors, with the translation in the fourth
// column. The quaternion must have unit length. A quarter turn about z (w = z = 0.7071) with
// scaling (2, 1, 1) makes the first column (0, 2, 0): scaling stretches along x, then the turn
// points it along y.
aiMatrix4x4 ComposeTRS(const aiVector3D& position, const aiQuaternion& q, const aiVector3D& scaling) {
  const float w = q.w, x = q.x, y = q.y, z = q.z;
  const float r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
                         {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
                         {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}};
  const float s[3] = {scaling.x, scaling.y, scaling.z};
  const float t[3] = {position.x, position.y, position.z};
  aiMatrix4x4 m;
  for (int row = 0; row < 3; ++row) {
    for (int c = 0; c < 3; ++c) m[row][c] = r[row][c] * s[c];
    m[row][3] = t[row];
  }
  m[3][0] = m[3][1] = m[3][2] = 0.0f;
  m[3][3] = 1.0f;
  return m;
}

// Segment of a key list for `time`: key i, key j = (i + 1) mod n and the
// unclamped factor (meaningful only when the span is positive).
template <typename Key>
const Key* FindPivotKeySegment(const Key* keys, unsigned n, double time, const Key** next,
                               float* factor) {
  // Stops at the last key whose time is not after `time`, or at key 0. With keys at 0, 10 and 20,
  // time 15 gives keys 1 and 2 and factor 0.5.
  unsigned i = 0;
  while (i + 1 < n && time >= keys[i + 1].mTime) ++i;
  // Past the last key this wraps to key 0: at time 25 the span is 0 - 20, so the factor is 0 and
  // the callers hold the last value. A single key is paired with itself, span 0.
  const unsigned j = (i + 1) % n;
  *next = &keys[j];
  const double span = keys[j].mTime - keys[i].mTime;
  *factor = span > kMinSpan ? static_cast<float>((time - keys[i].mTime) / span) : 0.0f;
  return &keys[i];
}

// `none` is the value for a channel without such keys: zero for positions, one for scalings.
aiVector3D EvaluateVectorKeys(const aiVectorKey* keys, unsigned n, double time, const aiVector3D& none) {
  if (n == 0 || keys == nullptr) return none;
  const aiVectorKey* next = nullptr;
  float factor = 0.0f;
  const aiVectorKey* key = FindPivotKeySegment(keys, n, time, &next, &factor);
  if (!(next->mTime - key->mTime > kMinSpan)) return key->mValue;
  return key->mValue + (next->mValue - key->mValue) * factor;
}

aiQuaternion EvaluateRotationKeys(const aiQuatKey* keys, unsigned n, double time) {
  // Without rotation keys the result is the identity (w, x, y, z).
  if (n == 0 || keys == nullptr) return aiQuaternion(1.0f, 0.0f, 0.0f, 0.0f);
  const aiQuatKey* next = nullptr;
  float factor = 0.0f;
  const aiQuatKey* key = FindPivotKeySegment(keys, n, time, &next, &factor);
  if (!(next->mTime - key->mTime > kMinSpan)) return key->mValue;
  return SlerpKeys(key->mValue, next->mValue, factor);
}

// Merges the times of the three key lists into one ascending list. Only exactly equal times are
// joined. MergeChainChannels relies on the order when it compares and interpolates samples.
std::vector<double> DistinctKeyTimes(const aiNodeAnim* channel) {
  std::vector<double> times;
  if (channel->mPositionKeys) {
    for (unsigned i = 0; i < channel->mNumPositionKeys; ++i) times.push_back(channel->mPositionKeys[i].mTime);
  }
  if (channel->mRotationKeys) {
    for (unsigned i = 0; i < channel->mNumRotationKeys; ++i) times.push_back(channel->mRotationKeys[i].mTime);
  }
  if (channel->mScalingKeys) {
    for (unsigned i = 0; i < channel->mNumScalingKeys; ++i) times.push_back(channel->mScalingKeys[i].mTime);
  }
  std::sort(times.begin(), times.end());
  times.erase(std::unique(times.begin(), times.end()), times.end());
  return times;
}

bool Near(float a, float b) { return std::fabs(a - b) <= kKeyTolerance; }
bool SameValue(const aiVector3D& a, const aiVector3D& b) { return Near(a.x, b.x) && Near(a.y, b.y) && Near(a.z, b.z); }
// Compares by component, so q and -q count as different although they turn alike; the cost is one
// more key.
bool SameValue(const aiQuaternion& a, const aiQuaternion& b) {
  return Near(a.w, b.w) && Near(a.x, b.x) && Near(a.y, b.y) && Near(a.z, b.z);
}

template <typename Key>
void AppendKey(std::vector<Key>& keys, const Key& key, bool compress) {
  const size_t n = keys.size();
  // A third equal value in a row moves the last key's time forward instead of adding a key. Equal
  // values at times 0, 1, 2 and 3 leave keys at 0 and 3, so the constant stretch keeps both its
  // ends.
  if (compress && n >= 2 && SameValue(key.mValue, keys[n - 1].mValue) &&
      SameValue(keys[n - 1].mValue, keys[n - 2].mValue)) {
    keys[n - 1].mTime = key.mTime;
    return;
  }
  keys.push_back(key);
}

template <typename Key>
void DropEqualPair(std::vector<Key>& keys) {
  // Two equal keys say no more than one, so a constant track shrinks to its first key.
  if (keys.size() == 2 && SameValue(keys[0].mValue, keys[1].mValue)) keys.pop_back();
}

template <typename Key>
Key* ToArray(const std::vector<Key>& keys) {
  // An empty list gives null, not an empty array, matching a key count of 0.
  if (keys.empty()) return nullptr;
  Key* out = new Key[keys.size()];
  std::copy(keys.begin(), keys.end(), out);
  return out;
}

// Indexes the channels by animation and node name, because the same node can be animated in
// several animations. If a name occurs twice in one animation, the later channel wins. The map
// only borrows the pointers.
void CollectChannels(PivotCollapseContext& context, const aiScene* scene) {
  if (scene->mAnimations == nullptr) return;
  for (unsigned a = 0; a < scene->mNumAnimations; ++a) {
    const aiAnimation* animation = scene->mAnimations[a];
    if (animation == nullptr || animation->mChannels == nullptr) continue;
    for (unsigned c = 0; c < animation->mNumChannels; ++c) {
      aiNodeAnim* channel = animation->mChannels[c];
      if (channel == nullptr) continue;
      context.channels[{animation, std::string(channel->mNodeName.C_Str())}] = channel;
    }
  }
}

// Takes `real` out from under its pivots and hangs it below `top`, the node above the topmost
// pivot; m is the product of the pivot matrices from top to bottom.
void FoldChain(PivotCollapseContext& context, aiScene* scene, aiNode* real, aiNode* top, const aiMatrix4x4& m) {
  std::vector<aiNode*> chain;
  // Runs upwards: the first entry is the real node, the last the topmost pivot.
  for (aiNode* n = real; n != nullptr && n != top; n = n->mParent) chain.push_back(n);
  if (scene->mAnimations != nullptr) {
    for (unsigned a = 0; a < scene->mNumAnimations; ++a) {
      // Has to come before the node's matrix changes: the merge reads the matrix of every element
      // without a channel, and would count the pivots twice afterwards. The pivots' channels are
      // only read, so another real child under the same pivots can fold them again.
      if (scene->mAnimations[a] != nullptr) MergeChainChannels(context, scene->mAnimations[a], chain);
    }
  }
  real->mTransformation = m * real->mTransformation;
  std::vector<aiNode*> children = Children(top);
  // The node goes to the end of top's children. The last pivot still lists it as well, until that
  // pivot is freed.
  children.push_back(real);
  SetChildren(top, children);
  real->mParent = top;
}

// Takes the child out of the list without freeing it.
void RemoveChild(aiNode* parent, const aiNode* child) {
  std::vector<aiNode*> children = Children(parent);
  children.erase(std::remove(children.begin(), children.end(), child), children.end());
  SetChildren(parent, children);
}

}  // namespace

// Works in two phases: the first bakes pivot matrices into vertices, the second removes the pivots
// met. The result is 1 on both exits, also for a scene without a root.
int CollapseGeometricPivots(aiScene* scene) {
  if (scene == nullptr || scene->mRootNode == nullptr) return 1;
  std::map<std::string, aiNode*> recorded;
  std::vector<aiNode*> stack{scene->mRootNode};
  while (!stack.empty()) {
    aiNode* node = stack.back();
    stack.pop_back();
    if (node == nullptr) continue;
    for (unsigned k = 0; node->mMeshes != nullptr && k < node->mNumMeshes; ++k) {
      const unsigned index = node->mMeshes[k];
      if (scene->mMeshes == nullptr || index >= scene->mNumMeshes || scene->mMeshes[index] == nullptr) continue;
      aiMesh* mesh = scene->mMeshes[index];
      // Vertices of meshes with bones are left as they are.
      if (IsSkinned(mesh)) continue;
      // Climbs through consecutive geometric pivots; an "Inverse" one lets
      // the walk pass one further ordinary ancestor.
      int budget = 1;
      for (aiNode* a = node->mParent; a != nullptr;) {
        if (NameHas(a->mName, "$_Geometric")) {
          // The nearest pivot is applied first and the outer ones after it, the order in which the
          // node hierarchy would apply them.
          TransformVertices(mesh, a->mTransformation);
          // A pivot above several meshes is met once for each; emplace keeps a single entry, so it
          // is freed once.
          recorded.emplace(std::string(a->mName.C_Str()), a);
          budget += NameHas(a->mName, "Inverse") ? 2 : 1;
        }
        // An ordinary parent leaves the budget at 1 and ends the climb. A plain pivot raises it to
        // 2 and the step up takes it back to 1, so the next ancestor must be a pivot again. An
        // "Inverse" pivot raises it to 3, which leaves 2 for the next ancestor: that one may be
        // ordinary and the climb still goes on.
        if (budget < 2) break;
        a = a->mParent;
        budget -= 1;
      }
    }
    // Reverse push keeps the pre-order of the children.
    const std::vector<aiNode*> children = Children(node);
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
  }
  // Runs only after the walk, which still needs the pivots' matrices and parent links. Nested
  // pivots may go in either order, since each removal updates the parent of the nodes it moves up.
  for (auto& entry : recorded) {
    aiNode* pivot = entry.second;
    aiNode* parent = pivot->mParent;
    if (parent == nullptr) continue;  // the root stays
    // The pivot's children take its slot; its siblings stay where they are.
    std::vector<aiNode*> spliced;
    for (aiNode* sibling : Children(parent)) {
      if (sibling != pivot) {
        spliced.push_back(sibling);
        continue;
      }
      for (aiNode* child : Children(pivot)) {
        child->mParent = parent;
        spliced.push_back(child);
      }
    }
    // The parent's array must be rebuilt before the pivot is freed, or it would keep a dangling
    // pointer.
    SetChildren(parent, spliced);
    FreeDetached(pivot);
  }
  return 1;
}

aiScene* CollapsePivotChains(PivotCollapseContext& context, aiScene* scene) {
  if (scene == nullptr || scene->mRootNode == nullptr) return scene;
  // Must precede the walk, as every merge looks its channels up in this map.
  CollectChannels(context, scene);
  // One node on the walk's own stack. The child list is copied on entry, so real nodes that folds
  // later append to this node are not visited a second time.
  struct Frame {
    aiNode* node;
    bool pivot;
    aiMatrix4x4 m;        // matrix handed to the children
    aiNode* chain_start;  // handed to the children
    std::vector<aiNode*> children;
    size_t next;
  };
  std::vector<Frame> stack;
  auto enter = [&](aiNode* node, const aiMatrix4x4& m, aiNode* start) {
    // A pivot without a parent has no real node above it: left alone.
    const bool pivot = IsPivot(node) && node->mParent != nullptr;
    // For a real node the matrix stays identity and the chain start null, so pivots below it begin
    // a new chain.
    Frame f{node, pivot, aiMatrix4x4(), nullptr, {}, 0};
    if (pivot) {
      // For pivots P1 and P2 above a real node R, P1 hands down M1 and P2 hands down M1 * M2, so R
      // ends as M1 * M2 * R. The chain start stays P1 throughout.
      f.m = m * node->mTransformation;
      f.chain_start = start != nullptr ? start : node;
    } else if (start != nullptr && start->mParent != nullptr) {
      // A real node directly below a chain ends it. The parent of the chain start is the node that
      // takes it over.
      FoldChain(context, scene, node, start->mParent, m);
    }
    f.children = Children(node);
    stack.push_back(std::move(f));
  };
  enter(scene->mRootNode, scene->mRootNode->mTransformation, nullptr);
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next < top.children.size()) {
      aiNode* child = top.children[top.next++];
      if (child == nullptr) continue;
      // Copied because enter() pushes onto the stack, which may reallocate and leave `top`
      // dangling.
      const aiMatrix4x4 m = top.m;
      aiNode* start = top.chain_start;
      enter(child, m, start);
      continue;
    }
    aiNode* node = top.node;
    const bool pivot = top.pivot;
    stack.pop_back();
    if (pivot) {
      // A pivot goes only after its whole subtree is done, since folds below it still read its
      // matrix, name and parent. By then its real children hang elsewhere, and its child pivots
      // have been freed.
      RemoveChild(node->mParent, node);
      FreeDetached(node);
    }
  }
  return scene;
}

// Combines the animation along one chain into the channel of its first element, the real node.
// Returns null when no key is found along the chain; the node's matrix then carries everything.
aiNodeAnim* MergeChainChannels(PivotCollapseContext& context, aiAnimation* animation,
                               const std::vector<aiNode*>& chain) {
  if (animation == nullptr || chain.empty()) return nullptr;
  // Product of the still elements above the first animated one. Once samples exist, further
  // matrices are multiplied into the samples instead.
  aiMatrix4x4 accumulated;
  std::vector<PivotSample> samples;
  // Goes from the topmost pivot down to the real node, so each new factor belongs on the right.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const aiNode* element = *it;
    const aiMatrix4x4& x = element->mTransformation;
    auto found = context.channels.find({animation, std::string(element->mName.C_Str())});
    const aiNodeAnim* channel = found != context.channels.end() ? found->second : nullptr;
    if (channel == nullptr) {
      if (samples.empty()) {
        accumulated = accumulated * x;
      } else {
        for (PivotSample& s : samples) s.second = s.second * x;
      }
      continue;
    }
    const std::vector<double> times = DistinctKeyTimes(channel);
    if (samples.empty()) {
      // The channel stands in for the element's own matrix; x is not used here.
      for (double t : times) samples.emplace_back(t, accumulated * EvaluateChannelMatrix(channel, t));
      continue;
    }
    // With identical times each sample is multiplied directly, which spares the decomposition and
    // interpolation below.
    bool same_times = times.size() == samples.size();
    for (size_t i = 0; same_times && i < times.size(); ++i) same_times = times[i] == samples[i].first;
    if (same_times) {
      for (PivotSample& s : samples) s.second = s.second * EvaluateChannelMatrix(channel, s.first);
      continue;
    }
    // Otherwise both sides are taken at the union of their times. Samples at 0 and 2 and keys at 0
    // and 1 give 0, 1 and 2; at time 1 the samples contribute their halfway pose.
    std::vector<double> merged = times;
    for (const PivotSample& s : samples) merged.push_back(s.first);
    std::sort(merged.begin(), merged.end());
    merged.erase(std::unique(merged.begin(), merged.end()), merged.end());
    std::vector<PivotSample> next;
    next.reserve(merged.size());
    for (double t : merged) next.emplace_back(t, InterpolateSamples(samples, t) * EvaluateChannelMatrix(channel, t));
    samples.swap(next);
  }
  if (samples.empty()) return nullptr;
  const std::string real_name(chain.front()->mName.C_Str());
  auto found = context.channels.find({animation, real_name});
  aiNodeAnim* channel = found != context.channels.end() ? found->second : nullptr;
  if (channel == nullptr) {
    channel = new aiNodeAnim();
    channel->mNodeName.Set(real_name);  // 1024 characters or more: left empty
    // The channel array has no spare room, so it is copied into one a slot longer. The animation
    // owns both the array and the new channel and deletes them with itself.
    aiNodeAnim** grown = new aiNodeAnim*[animation->mNumChannels + 1];
    if (animation->mChannels != nullptr) std::copy(animation->mChannels, animation->mChannels + animation->mNumChannels, grown);
    grown[animation->mNumChannels] = channel;
    delete[] animation->mChannels;
    animation->mChannels = grown;
    animation->mNumChannels += 1;
    // Registered so that a later lookup finds this channel and does not add a second one for the
    // same node.
    context.channels[{animation, real_name}] = channel;
  }
  // Overwriting the node's old keys is possible now, because the samples hold finished matrices
  // and no longer refer to them.
  SamplesToKeys(samples, channel);
  return channel;
}

// Each of the three tracks is evaluated on its own, so their key counts and times may differ.
aiMatrix4x4 EvaluateChannelMatrix(const aiNodeAnim* channel, double time) {
  const aiVector3D position =
      EvaluateVectorKeys(channel->mPositionKeys, channel->mNumPositionKeys, time, aiVector3D(0.0f, 0.0f, 0.0f));
  const aiQuaternion rotation = EvaluateRotationKeys(channel->mRotationKeys, channel->mNumRotationKeys, time);
  const aiVector3D scaling =
      EvaluateVectorKeys(channel->mScalingKeys, channel->mNumScalingKeys, time, aiVector3D(1.0f, 1.0f, 1.0f));
  return ComposeTRS(position, rotation, scaling);
}

aiMatrix4x4 InterpolateSamples(const std::vector<PivotSample>& samples, double time) {
  const size_t n = samples.size();
  // No samples gives the identity matrix.
  if (n == 0) return aiMatrix4x4();
  size_t i = 0;
  while (i + 1 < n && time >= samples[i + 1].first) ++i;
  const size_t j = (i + 1) % n;
  const double span = samples[j].first - samples[i].first;
  // Reached past the last sample, where j wraps to 0 and the span turns negative, and for a single
  // sample, whose span is 0.
  if (span <= kMinSpan) return samples[i].second;
  aiVector3D s0, s1, p0, p1;
  aiQuaternion q0, q1;
  // Matrices are split into scaling, rotation and position before blending, as averaging two
  // rotation matrices directly would shrink the object between them.
  samples[i].second.Decompose(s0, q0, p0);
  samples[j].second.Decompose(s1, q1, p1);
  const float factor = static_cast<float>((time - samples[i].first) / span);
  return ComposeTRS(p0 + (p1 - p0) * factor, SlerpKeys(q0, q1, factor), s0 + (s1 - s0) * factor);
}

void SamplesToKeys(const std::vector<PivotSample>& samples, aiNodeAnim* channel) {
  std::vector<aiVectorKey> positions, scalings;
  std::vector<aiQuatKey> rotations;
  for (const PivotSample& s : samples) {
    aiVector3D scaling, position;
    aiQuaternion rotation;
    s.second.Decompose(scaling, rotation, position);
    // Read before positions grows, so all three lists use the same setting for a sample. Each list
    // is then thinned on its own: a node that moves but never turns keeps all its positions and
    // ends with one rotation key.
    const bool compress = positions.size() >= 2;
    AppendKey(positions, aiVectorKey(s.first, position), compress);
    AppendKey(rotations, aiQuatKey(s.first, rotation), compress);
    AppendKey(scalings, aiVectorKey(s.first, scaling), compress);
  }
  DropEqualPair(positions);
  DropEqualPair(rotations);
  DropEqualPair(scalings);
  // The old arrays are freed before the pointers are replaced; arrays and counts have to change
  // together.
  delete[] channel->mPositionKeys;
  delete[] channel->mRotationKeys;
  delete[] channel->mScalingKeys;
  channel->mPositionKeys = ToArray(positions);
  channel->mRotationKeys = ToArray(rotations);
  channel->mScalingKeys = ToArray(scalings);
  channel->mNumPositionKeys = static_cast<unsigned>(positions.size());
  channel->mNumRotationKeys = static_cast<unsigned>(rotations.size());
  channel->mNumScalingKeys = static_cast<unsigned>(scalings.size());
}

// Looks at bone names and channel names, not at the nodes. A null scene counts as having no
// pivots. The first pivot bone ends the check.
bool HasNoFbxPivots(const aiScene* scene) {
  if (scene == nullptr) return true;
  for (unsigned m = 0; scene->mMeshes != nullptr && m < scene->mNumMeshes; ++m) {
    const aiMesh* mesh = scene->mMeshes[m];
    if (mesh == nullptr || mesh->mBones == nullptr) continue;
    for (unsigned b = 0; b < mesh->mNumBones; ++b) {
      if (mesh->mBones[b] != nullptr && NameHas(mesh->mBones[b]->mName, "$AssimpFbx$")) return false;
    }
  }
  // No early return here, so that every channel is printed with its position, rotation and scaling
  // key counts even after a hit.
  bool clean = true;
  for (unsigned a = 0; scene->mAnimations != nullptr && a < scene->mNumAnimations; ++a) {
    const aiAnimation* animation = scene->mAnimations[a];
    if (animation == nullptr || animation->mChannels == nullptr) continue;
    for (unsigned c = 0; c < animation->mNumChannels; ++c) {
      const aiNodeAnim* channel = animation->mChannels[c];
      if (channel == nullptr) continue;
      std::printf("Animation: %s %u %u %u\n", channel->mNodeName.C_Str(), channel->mNumPositionKeys,
                  channel->mNumRotationKeys, channel->mNumScalingKeys);
      if (NameHas(channel->mNodeName, "$AssimpFbx$")) clean = false;
    }
  }
  return clean;
}

// Finds the first channel with exactly this node name, in animation order. Each count pointer may
// be null if the caller does not need it; on a false result the counts are left untouched.
bool FindChannelKeyCounts(const aiScene* scene, const std::string& name, unsigned* position_count,
                          unsigned* rotation_count, unsigned* scaling_count) {
  if (scene == nullptr) return false;
  for (unsigned a = 0; scene->mAnimations != nullptr && a < scene->mNumAnimations; ++a) {
    const aiAnimation* animation = scene->mAnimations[a];
    if (animation == nullptr || animation->mChannels == nullptr) continue;
    for (unsigned c = 0; c < animation->mNumChannels; ++c) {
      const aiNodeAnim* channel = animation->mChannels[c];
      if (channel == nullptr || name != channel->mNodeName.C_Str()) continue;
      if (position_count) *position_count = channel->mNumPositionKeys;
      if (rotation_count) *rotation_count = channel->mNumRotationKeys;
      if (scaling_count) *scaling_count = channel->mNumScalingKeys;
      return true;
    }
  }
  return false;
}

}  // namespace gxrender
