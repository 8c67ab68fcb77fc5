// The face-mesh effect's model: each frame its vertices follow the tracked
// face's dense mesh and its morph steps through the effect's key frames.
#include <vector>

#include "de3rido/de3rido_avatar.h"
#include "effect3d/face3d_modules.h"
#include "effect3d/sticker3d_renderer.h"
#include "utils/log.h"

namespace dovoradad {
namespace ar {
namespace effect {

// Deforms the mesh itself instead of placing the model, so no model matrix is set. placeModels
// calls it with a slot already known to be zero or more, and every failure but that of meshPoints
// leaves the remaining steps undone.
void Sticker3DRenderer::driveFaceMesh(GXInsideBase3DModule* module, gx_render_object_t* object,
                                      const GXRenderFrameContext& context, int32_t key,
                                      int32_t slot) {
  if (!context.detection) {
    DZ_LOGE("no human action for face mesh module");
    return;
  }
  auto* mesh = dynamic_cast<GX3DFaceMeshStickerModule*>(module);
  if (!mesh) return;
  Mat4 projection;
  // The vertex update below takes this matrix as an input, so the frame's update is given up when
  // it cannot be had.
  int result = mesh->projectionMatrix(key, projection);
  if (result != 0) {
    DZ_LOGE("face mesh effect get inv mat failed %d", result);
    return;
  }
  std::vector<float> vertices, texcoords;
  result = mesh->meshPoints(key, vertices, texcoords);
  if (result != 0) DZ_LOGE("face mesh effect module get points failed %d", result);
  // Both sizes count floats, not points: 100 vertices of three coordinates are passed as 300.
  result = gx_update_facemesh_object_vertices(
      handle_, object, vertices.data(), static_cast<int>(vertices.size()), texcoords.data(),
      static_cast<int>(texcoords.size()), projection.m.data(), slot);
  if (result != 0) {
    DZ_LOGE("update face mesh pts failed %d", result);
    return;
  }
  GXMorphSample sample;
  // The morph is sampled after the engine has accepted the vertices, so a failed vertex update
  // leaves the morph where it was.
  result = mesh->morphAnimation(key, &sample);
  if (result != 0) {
    DZ_LOGE("get face mesh anim data failed: %d", result);
    return;
  }
  gx_face_morph_params_t params{};
  params.texture_rotation = context.rotate;
  params.blend_shape_index = sample.blendShapeIndex;
  params.unused = sample.frameNumber;
  params.alpha = sample.alpha;
  params.weight = sample.weight;
  params.texture = context.inputTexture;
  result = gx_update_facemesh_morph_animation(handle_, object, &params, slot);
  if (result != 0) DZ_LOGE("udpate face mesh morph anim failed %d", result);
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
