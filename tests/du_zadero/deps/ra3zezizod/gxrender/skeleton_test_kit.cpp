/*
 * Writes a generated glTF chain to the scratch folder, loads it through its own cache and returns
 * cache, mesh and animator together; a second helper multiplies node transformations up to the
 * root so that tests can compare world matrices.
 */
#include "skeleton_test_kit.h"

#include <cmath>

#include "chain_model_gltf.h"
#include "gxrender_test_kit.h"

namespace gxtest {

LoadedChain LoadChain(int bones, uint32_t importFlags) {
  LoadedChain out;
  out.cache = std::make_unique<gxrender::CCacheResourceManager>(nullptr);
  out.cache->import_flags_override = importFlags;
  out.mesh = std::make_shared<gxrender::CAssimpMesh>(out.cache.get());
  const std::string text = ChainModelGltf(bones);
  const std::string path = ScratchDir() + "/chain.gltf";
  WriteFile(path, std::vector<uint8_t>(text.begin(), text.end()));
  EXPECT_TRUE(out.mesh->LoadMesh(path, {}, false, true, false));
  out.animator = dynamic_cast<gxrender::AssimpSceneAnimator*>(out.mesh->animator.get());
  return out;
}

gxrender::Mat4 ImportedWorld(const aiScene* scene, const std::string& name) {
  const aiNode* node = scene->mRootNode->FindNode(name.c_str());
  aiMatrix4x4 world;
  // Each parent multiplies from the left. An unknown name gives a null node, and the identity is
  // returned.
  for (; node; node = node->mParent) world = node->mTransformation * world;
  gxrender::Mat4 m;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) m(r, c) = world[r][c];
  return m;
}

}  // namespace gxtest
