// Arbitrary bytes imported as a model with the resource cache's flags, then
// the two pivot-node passes; afterwards every child must point back at its
// parent and the whole tree must be freeable (the sanitizers check the rest).
// Then the skeleton animation runs over the result: per-instance trees,
// every clip evaluated at ordinary and hostile times on both clocks, and the
// skinning palettes and CPU skinning of every node's meshes.
#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "gxrender/cache_resource_manager.h"
#include "gxrender/animated_mesh_entity.h"
#include "gxrender/assimp_anim_evaluator.h"
#include "gxrender/assimp_scene_animator.h"
#include "gxrender/pivot_collapse.h"
#include "gxrender/report.h"

namespace {
// The importer's OBJ reader fills a fixed 16 MiB line cache twice for every
// model it reads, about a quarter of a second per input under the
// sanitizers, 30 times the cost of any other input. OBJ scenes have no
// pivot nodes, bones or clips, which is what this target drives, so inputs
// that reader would claim (one of its keywords anywhere in the first 200
// bytes, case-blind, zero bytes left out) are skipped.
bool ObjReaderWouldClaim(const uint8_t* data, size_t size) {
  static const char* const kKeywords[] = {"mtllib", "usemtl", "v ", "vt ", "vn ",
                                          "o ",     "g ",     "s ", "f "};
  std::string head;
  for (size_t i = 0; i < size && i < 200; ++i)
    if (data[i] != 0) head.push_back(static_cast<char>(std::tolower(data[i])));
  for (const char* keyword : kKeywords)
    if (head.find(keyword) != std::string::npos) return true;
  return false;
}

// Most inputs are refused with a report line; printing them was a good part
// of the run.
void QuietPivotReports(const char*) {}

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
void Animate(const aiScene* scene) {
  gxrender::AssimpSceneAnimator animator(scene, nullptr, -1);
  if (!animator.CreateInstance(1)) return;
  gxrender::SceneAnimNode* root = animator.GetInstanceRootNode(1);
  const double times[] = {0.0, 0.04, 0.5, 1e9, -1.0, std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::infinity()};
  for (unsigned a = 0; scene->mAnimations && a < scene->mNumAnimations; ++a) {
    for (bool real : {true, false}) {
      gxrender::AssimpAnimEvaluator evaluator(scene->mAnimations[a], root);
      evaluator.SetUseRealTime(real);
      evaluator.SetLoopNum(int(a % 3));
      for (double t : times) {
        evaluator.Evaluate(1, t, 0);
        for (auto& entry : evaluator.nodeTransforms) entry.second.GetMatrix();
      }
      for (int c = -1; c <= int(evaluator.morph_channels().size()); ++c) evaluator.GetMorphWeights(c);
      gxrender::Vec3 position;
      evaluator.GetRootBonePosition(position);
      evaluator.IsFinished(1, 0.5f);
    }
  }
  animator.UpdateAllInstances();
  std::vector<gxrender::Vertex> source, skinned;
  std::vector<const aiNode*> stack{scene->mRootNode};
  while (!stack.empty()) {
    const aiNode* node = stack.back();
    stack.pop_back();
    const auto mapping = gxrender::MappingOfNode(node);
    for (size_t slot = 0; slot <= mapping->meshIndices.size(); ++slot) {
      const std::vector<gxrender::Mat4>& palette = animator.ComputeSkinMatrices(*mapping, nullptr, 1, slot);
      source.assign(4, gxrender::Vertex{});
      for (size_t v = 0; v < source.size(); ++v) {
        source[v].bone_indices[0] = float(v * 17);
        source[v].bone_weights[0] = 1.0f;
      }
      gxrender::CAnimatedMeshEntity::SkinVertices(source, palette, false, skinned);
      animator.ComputePackedSkinMatrices(*mapping, nullptr, 1, slot);
    }
    for (unsigned i = 0; node->mChildren != nullptr && i < node->mNumChildren; ++i) stack.push_back(node->mChildren[i]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  gxrender::gx3d_set_log_callback(&QuietPivotReports);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (ObjReaderWouldClaim(data, size)) return 0;
  aiScene* scene = gxrender::ImportSceneFromMemory(data, size, gxrender::SceneImportFlags::kStandard);
  if (scene == nullptr) return 0;
  if (scene->mRootNode != nullptr) {
    CheckLinks(scene->mRootNode);
    Animate(scene);
  }
  delete scene;
  return 0;
}
