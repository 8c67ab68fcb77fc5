#include "gxrender/mesh_draw_util.h"

#include "gxrender/mesh_buffer.h"

namespace gxrender {

bool EnsureMeshBuffers(MeshBuffer& mesh, GLenum usage) {
  if (mesh.vertex_buffer.IsValidBuffer() && mesh.index_buffer->IsValidBuffer()) return true;
  return mesh.UploadBuffers(usage);
}

bool IsMirrored(const Mat4& model) {
  Vec3 scale, translation;
  Quat rotation;
  Mat4::Decompose(model, scale, rotation, translation);
  return scale.x < 0.0f || scale.y < 0.0f || scale.z < 0.0f;
}

}  // namespace gxrender
