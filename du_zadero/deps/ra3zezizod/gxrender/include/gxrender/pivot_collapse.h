// Removal of the pivot nodes the FBX importer inserts ("<node>_$AssimpFbx$_<kind>")
// from an imported scene, in place on the importer's own records. Afterwards
// every real node hangs directly below its real parent, carries the static
// transforms of its former pivots and has one merged channel per clip.
// Run once per scene, before the scene is shared; no locks.
#pragma once

#include <assimp/anim.h>
#include <assimp/matrix4x4.h>
#include <assimp/scene.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace gxrender {

struct PivotCollapseContext {
  // Every node channel of every animation by (animation, node name); a later
  // channel with the same key replaces an earlier one.
  std::map<std::pair<const aiAnimation*, std::string>, aiNodeAnim*> channels;
};

// (time in ticks, row-major transform)
using PivotSample = std::pair<double, aiMatrix4x4>;

// Pass 1: bakes geometric pivots into the vertices of the unskinned meshes
// below them and splices those pivots out (their children take their slot).
// Returns 1.
int CollapseGeometricPivots(aiScene* scene);

// Pass 2: folds every chain of pivot nodes into the real node below it and
// merges the chain's channels into that node's channel. A chain at the root
// (no real node above it) is left alone. Returns the scene.
aiScene* CollapsePivotChains(PivotCollapseContext& context, aiScene* scene);

// chain: the real node first, then its pivot ancestors bottom up. Returns the
// real node's channel written (appended when new), or null when no element
// of the chain is animated in `animation`.
aiNodeAnim* MergeChainChannels(PivotCollapseContext& context, aiAnimation* animation,
                               const std::vector<aiNode*>& chain);

// T·R·S of the channel at `time`; past the last key the last value holds,
// before the first key the first interval is extrapolated.
aiMatrix4x4 EvaluateChannelMatrix(const aiNodeAnim* channel, double time);
aiMatrix4x4 InterpolateSamples(const std::vector<PivotSample>& samples, double time);
// Replaces the channel's keys by the decomposed samples; runs of equal
// values shrink to their first and last key.
void SamplesToKeys(const std::vector<PivotSample>& samples, aiNodeAnim* channel);

// Diagnostics, not used when loading.
bool HasNoFbxPivots(const aiScene* scene);
bool FindChannelKeyCounts(const aiScene* scene, const std::string& name, unsigned* position_count,
                          unsigned* rotation_count, unsigned* scaling_count);

}  // namespace gxrender
