// Blend shapes handed over in memory: the vertex matrix and the triangle
// indices copied out of a blob laid out like a blend-shape file.
#include "de3rido/gx_memory_pak.h"
#include "face3d/blendshape_reader.h"
#include "face3d_support.h"
#include "gxrender/report.h"

int ReadBlendShapeBlob(const gx_memory_file_t* blob, BlendShapeArrays* out) {
  if (blob == nullptr || blob->data == nullptr || out == nullptr) return -4;
  // The face3d reader checks every block's dimensions against the bytes
  // left (negative, overflowing or past the end) before it copies.
  Eigen::MatrixXf shapes;
  face3d::IndexMatrix indices;
  face3d::ReadStatus status = face3d::ReadStatus::kMalformed;
  try {
    if (blob->size <= SIZE_MAX) {
      status = face3d::ReadBlendShapeBuffer(blob->data, static_cast<size_t>(blob->size), shapes, indices);
    }
  } catch (...) {
    status = face3d::ReadStatus::kMalformed;
  }
  if (status != face3d::ReadStatus::kOk || indices.size() > INT32_MAX) {
    GX3D_REPORT("==== de3rido error ==== blend-shape data is malformed (%llu bytes)",
                static_cast<unsigned long long>(blob->size));
    return -4;
  }
  out->vertex_rows = static_cast<int32_t>(shapes.rows());
  out->vertex_cols = static_cast<int32_t>(shapes.cols());
  out->vertices.assign(shapes.data(), shapes.data() + shapes.size());
  out->index_rows = static_cast<int32_t>(indices.rows());
  out->index_cols = static_cast<int32_t>(indices.cols());
  out->indices.assign(indices.data(), indices.data() + indices.size());
  return 0;
}
