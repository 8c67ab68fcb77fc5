// Skinned test models for the animation tests: a strip of quads bound to a
// chain of bones, written as glTF by the test and loaded through the cache.
#pragma once

#include <assimp/scene.h>

#include <memory>
#include <string>
#include <vector>

#include "gxrender/assimp_mesh.h"
#include "gxrender/assimp_scene_animator.h"
#include "gxrender/cache_resource_manager.h"

namespace gxtest {

// Root -> B0 -> B1 -> ... (each bone 1 up its parent's y axis, the first at
// y = 0), plus node "Strip" (child of Root) holding the mesh: two vertices a
// bone at heights i and i + 0.5, x = 0 and 1, each bound fully to bone i.
// Clips: "linear" (B0 translation (0,0,0) -> (2,0,0) over 1 s, B1 rotation
// identity -> 90 degrees about z over 1 s) and "second" (B2 scale 1 -> 3 over
// 0.5 s; only with 3 or more bones). Ticks per second 1000 after import.
std::string ChainModelGltf(int bones);

struct LoadedChain {
  std::unique_ptr<gxrender::CCacheResourceManager> cache;
  std::shared_ptr<gxrender::CAssimpMesh> mesh;
  gxrender::AssimpSceneAnimator* animator = nullptr;
};
// Writes the model into a scratch folder and loads it at once; importFlags
// replaces the cache's post-processing set when not 0.
LoadedChain LoadChain(int bones, uint32_t importFlags = 0);

// World matrix of an imported node: product of the transformations up to the root.
gxrender::Mat4 ImportedWorld(const aiScene* scene, const std::string& name);

}  // namespace gxtest
