/*
 * Creates missing GL buffers just before a draw, sets blending and depth writes for a render mode,
 * and detects mirrored transforms.
 */
#include "gxrender/mesh_draw_util.h"

#include "gxrender/mesh_buffer.h"

namespace gxrender {

bool EnsureMeshBuffers(MeshBuffer& mesh, GLenum usage) {
  if (mesh.vertex_buffer.IsValidBuffer() && mesh.index_buffer->IsValidBuffer()) return true;
  return mesh.UploadBuffers(usage);
}

// Modes other than 1, 2 and 3 leave the state as it was. The GL_ONE source factor expects colour
// already multiplied by alpha; GL_SRC_ALPHA does not.
void ApplyStandardRenderMode(int mode, bool cutoutBlend) {
  switch (mode) {
    case 1:
      if (cutoutBlend) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      } else {
        glDisable(GL_BLEND);
      }
      glDepthMask(GL_TRUE);
      break;
    case 2:
      glEnable(GL_BLEND);
      glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      glDepthMask(GL_FALSE);
      break;
    case 3:
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glDepthMask(GL_FALSE);
      break;
    default:
      break;
  }
}

// A scale like (-1, 1, 1) reverses triangle winding; callers then make GL_CW the front face.
bool IsMirrored(const Mat4& model) {
  Vec3 scale, translation;
  Quat rotation;
  Mat4::Decompose(model, scale, rotation, translation);
  return scale.x < 0.0f || scale.y < 0.0f || scale.z < 0.0f;
}

}  // namespace gxrender
