// Fitting an avatar instance to tracked expression coefficients: blend-shape
// weights for avatars with their own blend shapes, fitted vertices uploaded
// into the mesh buffers otherwise.
#include <algorithm>
#include <cstring>

#include "de3rido/render_handle.h"
#include "face3d_support.h"
#include "gxrender/assimp_mesh.h"
#include "gxrender/mesh_buffer.h"
#include "gxrender/mesh_group.h"
#include "gxrender/report.h"
#include "gxrender/scene_components.h"

using gxrender::MeshBuffer;

namespace {

// Coefficient arrays given to FitExpression and FitMesh need room for this many floats, since the
// fitted values are written back into them.
constexpr int kExpressionCount = 52;

void ReportNoAvatarSlot(gx_render_object_t* avatar) {
  GX3D_REPORT("==== de3rido error ==== can not find this Avatar render_object: %p.", static_cast<void*>(avatar));
}

// Positions [first, first + buffer's count) of the fitted mesh into the
// buffer, its box emptied so that it is recomputed, the whole array uploaded.
void UploadPositions(MeshBuffer* buffer, const float* positions, int64_t first) {
  // The fitted positions are packed three floats to a vertex: with first = 100, vertex 2 reads
  // floats 306 to 308. Only the position is overwritten; the other vertex fields keep their
  // values.
  for (size_t i = 0; i < buffer->vertices.size(); ++i) {
    std::memcpy(buffer->vertices[i].position, positions + 3 * (first + int64_t(i)), 3 * sizeof(float));
  }
  buffer->bounds.Reset();
  buffer->vertex_buffer.UpdateContent(0, int64_t(buffer->vertices.size() * sizeof(gxrender::Vertex)),
                                      buffer->vertices.data());
}

// 0, or -1 when the buffers hold more vertices than the fitted mesh.
int UploadFittedVertices(const gx_face3d_mesh_t* mesh, gxrender::CAssimpMesh* asset, int fitting_state) {
  if (asset == nullptr || !asset->meshGroup || asset->meshGroup->meshes.empty()) return 0;
  const std::vector<MeshBuffer*>& buffers = asset->meshGroup->meshes;
  MeshBuffer* largest = nullptr;
  for (MeshBuffer* b : buffers) {
    // The strict comparison keeps the first of several buffers of equal size.
    if (b != nullptr && (largest == nullptr || b->vertices.size() > largest->vertices.size())) largest = b;
  }
  // Having nothing to upload counts as success. The state is 3 once CreateFace3DData has stored a
  // record.
  if (largest == nullptr || fitting_state != 3 || mesh->vertices == nullptr) return 0;
  const int64_t count = std::max<int64_t>(mesh->vertex_count, 0);
  // A fitted mesh that matches the largest buffer exactly goes there alone, and the other buffers
  // keep their vertices. Otherwise the buffers are taken as consecutive pieces of the fitted mesh.
  if (int64_t(largest->vertices.size()) == count) {
    UploadPositions(largest, mesh->vertices, 0);
    return 0;
  }
  int64_t offset = 0;
  for (MeshBuffer* b : buffers) {
    if (b == nullptr) continue;
    const int64_t n = int64_t(b->vertices.size());
    // With 1000 fitted vertices, buffers of 600 and 300 take 0 to 599 and 600 to 899. With 600 and
    // 500 the second would end at 1100, so the result is -1, by which time the first is already
    // uploaded.
    if (offset + n > count) return -1;
    UploadPositions(b, mesh->vertices, offset);
    offset += n;
  }
  return 0;
}

}  // namespace

// Finds the record to fit. On null the caller returns *result: -6 without a library handle, but 0
// when the avatar or slot has no face data, so fitting such an avatar is no error.
Face3DData* CFace3DSupport::FitTarget(int slot, gx_render_object_t* avatar, int* result) {
  *result = 0;
  if (handle_ == nullptr) {
    GX3D_REPORT("==== de3rido error ==== face3d handle is not init");
    *result = -6;
    return nullptr;
  }
  // An avatar without any face data is passed over quietly; only an absent slot of a known avatar
  // is reported.
  if (avatarFaceData.count(avatar) == 0) return nullptr;
  Face3DData* data = FindFace3DData(slot, avatar);
  if (data == nullptr) ReportNoAvatarSlot(avatar);
  return data;
}

// Sets the renderer's weights for this slot to zero. The library's expression instance is not
// touched, and no library handle is needed.
int CFace3DSupport::ResetExpression(int slot, gx_render_object_t* avatar, gxrender::SkinnedMeshRenderer* renderer) {
  if (avatarFaceData.count(avatar) == 0) return 0;
  if (FindFace3DData(slot, avatar) == nullptr) {
    ReportNoAvatarSlot(avatar);
    return 0;
  }
  const float zeros[kExpressionCount] = {};
  if (renderer != nullptr) renderer->SetBlendShapeWeight2(zeros, kExpressionCount, 0, slot, false, false, false);
  return 0;
}

// Fits the expression, then reads the result back into coefficients and sends it to the renderer
// as blend-shape weights. The array is thus both input and output, and the caller's values are
// lost.
int CFace3DSupport::FitExpression(float* coefficients, int slot, gx_render_object_t* avatar,
                                  gxrender::SkinnedMeshRenderer* renderer, Face3DPose* pose) {
  int early = 0;
  Face3DData* data = FitTarget(slot, avatar, &early);
  if (data == nullptr) return early;
  if (gx_face3d_fit_expression(handle_, data->resource_id, data->expression_instance, coefficients, nullptr, 1) != 0) {
    return -1;
  }
  // With null coefficients there is nowhere to read the result into, so the renderer keeps its old
  // weights.
  if (coefficients != nullptr) {
    gx_face3d_get_expression(handle_, data->resource_id, data->expression_instance, coefficients, kExpressionCount);
    if (renderer != nullptr) {
      renderer->SetBlendShapeWeight2(coefficients, kExpressionCount, 0, slot, false, false, true);
    }
  }
  // The library reports no head pose: the record says "no turn".
  if (fitting_state_ == 3 && pose != nullptr) *pose = Face3DPose();
  return 0;
}

// Like FitExpression, but the result is a set of vertices written into the asset's buffers. The
// buffers belong to the mesh asset, not to a slot, so whatever draws that asset shares the fitted
// shape.
int CFace3DSupport::FitMesh(float* coefficients, int slot, gx_render_object_t* avatar, gxrender::CAssimpMesh* mesh) {
  int early = 0;
  Face3DData* data = FitTarget(slot, avatar, &early);
  if (data == nullptr) return early;
  const int result =
      gx_face3d_fit_mesh(handle_, data->resource_id, data->expression_instance, coefficients, data->mesh, 1);
  // Records created with with_mesh false hold no mesh, so they end here with -1 even if the
  // library call returns 0.
  if (result != 0 || data->mesh == nullptr) {
    GX3D_REPORT("==== de3rido error ==== gx_face3d_fit_mesh error: %d", result);
    return -1;
  }
  if (coefficients != nullptr) {
    gx_face3d_get_expression(handle_, data->resource_id, data->expression_instance, coefficients, kExpressionCount);
  }
  return UploadFittedVertices(data->mesh, mesh, fitting_state_);
}
