#include "gxrender/scene_components.h"

#include "gxrender/assimp_mesh.h"
#include "gxrender/base_material.h"
#include "gxrender/legacy_material.h"
#include "gxrender/mesh_entity.h"

namespace gxrender {

MeshRenderer::MeshRenderer(GameObject* owner) : Component(owner) {}
MeshRenderer::~MeshRenderer() = default;

bool MeshRenderer::IsReady() {
  if (!meshEntity || !meshEntity->mesh()) return true;
  return meshEntity->mesh()->IsReady();
}

void MeshRenderer::Draw(const RenderContext*, const Mat4&, int, int) {}
void MeshRenderer::DrawOcclusion(const RenderContext*, const void*, const void*, const Mat4&) {}
bool MeshRenderer::MatchesPass(int, int) { return false; }
void MeshRenderer::DrawShadow(const RenderContext*, const Mat4&, int) {}

MeshRenderer* MeshRenderer::Clone(GameObject* newOwner) {
  auto* copy = new MeshRenderer(newOwner);
  copy->bounds = bounds;
  copy->meshEntity = meshEntity;
  return copy;
}

MeshRenderer* SkinnedMeshRenderer::Clone(GameObject* newOwner) {
  auto* copy = new SkinnedMeshRenderer(newOwner);
  copy->bounds = bounds;
  copy->meshEntity = meshEntity;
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
