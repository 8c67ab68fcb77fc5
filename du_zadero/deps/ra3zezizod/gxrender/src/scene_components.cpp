#include "gxrender/scene_components.h"

#include "gxrender/assimp_mesh.h"
#include "gxrender/mesh_entity.h"

namespace gxrender {

MeshRenderer* SkinnedMeshRenderer::Clone(GameObject* newOwner) {
  auto* copy = new SkinnedMeshRenderer(newOwner);
  copy->CopyFrom(*this);
  copy->blendShapeWeights = blendShapeWeights;
  return copy;
}

void SkinnedMeshRenderer::GetBlendShapeWeights(uint32_t instance, std::vector<float>& out) const {
  auto it = blendShapeWeights.find(instance);
  if (it == blendShapeWeights.end()) {
    out.clear();
  } else {
    out = it->second;
  }
}

}  // namespace gxrender
