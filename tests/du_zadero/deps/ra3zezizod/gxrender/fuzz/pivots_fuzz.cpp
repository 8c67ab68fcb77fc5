// Arbitrary bytes imported as a model with the resource cache's flags, then
// the two pivot-node passes; afterwards every child must point back at its
// parent and the whole tree must be freeable (the sanitizers check the rest).
#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "gxrender/cache_resource_manager.h"
#include "gxrender/pivot_collapse.h"

namespace {
void CheckLinks(const aiNode* root) {
  std::vector<const aiNode*> stack{root};
  while (!stack.empty()) {
    const aiNode* node = stack.back();
    stack.pop_back();
    for (unsigned i = 0; node->mChildren != nullptr && i < node->mNumChildren; ++i) {
      if (node->mChildren[i]->mParent != node) std::abort();
      stack.push_back(node->mChildren[i]);
    }
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Assimp::Importer importer;
  if (importer.ReadFileFromMemory(data, size, gxrender::SceneImportFlags::kStandard, "") == nullptr) return 0;
  aiScene* scene = importer.GetOrphanedScene();
  if (scene == nullptr) return 0;
  gxrender::RunImportedScenePasses(scene);
  if (scene->mRootNode != nullptr) CheckLinks(scene->mRootNode);
  delete scene;
  return 0;
}
