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
#include "chain_model_gltf.h"

namespace gxtest {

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
