// C entry points. Every entry catches what the C++ inside may throw
// (allocation failures, size overflows) and answers -4: an exception must not
// reach the 3D engine's render thread.
#include "face3d/gx_face3d.h"

#include <map>
#include <memory>
#include <new>

#include "face3d/avatar_resource.h"
#include "face3d/blendshape_reader.h"
#include "face3d/face_fit.h"
#include "face3d_log.h"

// The entries work on this state: resources keyed by their own id, and one fitting strategy shared
// by them all. gx_face3d_create_handle sets the strategy before it gives the handle out, and
// FitAndUpdate relies on that. No entry takes a lock, so calls on one handle must not overlap.
struct gx_face3d_handle {
  std::map<int, std::shared_ptr<face3d::AvatarResource>> resources;
  std::unique_ptr<face3d::FaceFit_delegate> strategy;
};

namespace {

using face3d::AvatarResource;

constexpr int kOk = 0;
constexpr int kMissingOrUnknown = -1;
constexpr int kNullHandle = -2;
constexpr int kNotCreated = -4;

// Passes through the code fn returns; an exception is logged and becomes kNotCreated. Work that
// can allocate belongs inside fn, while plain argument checks can stay outside.
template <typename Fn>
int Guarded(Fn&& fn) {
  try {
    return fn();
  } catch (const std::bad_alloc&) {
    FACE3D_LOG("=== face3d === out of memory\n");
  } catch (...) {
    FACE3D_LOG("=== face3d === unexpected failure\n");
  }
  return kNotCreated;
}

// Gives a borrowed pointer, good only until the resource is erased or replaced, and null for an
// unknown id. find is used since operator[] would add an empty entry.
AvatarResource* Find(gx_face3d_handle_t* handle, int resource_id) {
  auto it = handle->resources.find(resource_id);
  return it == handle->resources.end() ? nullptr : it->second.get();
}

// Makes a resource from arrays that already passed CheckLayout.
int AddResource(gx_face3d_handle_t* handle, const float* shapes, int rows, int cols,
                const int32_t* indices, int index_count, int* out_id) {
  auto resource = std::make_shared<AvatarResource>();
  // The resource enters the map only once its shapes are set, so a refusal leaves the handle
  // unchanged and out_id unwritten.
  if (!resource->SetBlendShapes(shapes, rows, cols, indices, index_count)) return kNotCreated;
  handle->resources[resource->id()] = resource;
  *out_id = resource->id();
  return kOk;
}

// Shared path of the two array entries. A null handle is reported before a null out_id, and the
// arrays are passed on only after their counts are accepted.
int CreateFromArrays(gx_face3d_handle_t* handle, const float* shapes, int rows, int cols,
                     const int* indices, int index_count, int* out_id) {
  if (handle == nullptr) return kNullHandle;
  if (out_id == nullptr) return kNotCreated;
  return Guarded([&] {
    if (!AvatarResource::CheckLayout(rows, cols, index_count)) return kNotCreated;
    return AddResource(handle, shapes, rows, cols, indices, index_count, out_id);
  });
}

// One fit with the current strategy, then the instance's expression into the
// mesh when one is given.
int FitAndUpdate(gx_face3d_handle_t* handle, int resource_id, int instance_id,
                 const float* coefficients, gx_face3d_mesh_t* mesh, bool with_normals) {
  if (handle == nullptr) return kNullHandle;
  if (coefficients == nullptr) return kMissingOrUnknown;
  AvatarResource* resource = Find(handle, resource_id);
  // An unknown resource counts as success with nothing fitted, where gx_face3d_get_expression
  // would answer kMissingOrUnknown.
  if (resource == nullptr) return kOk;
  return Guarded([&] {
    // Fit stores the expression that UpdateVertices then applies to the mesh, so it has to run
    // first. It reads coefficients up to index 51, so the caller must supply at least 52.
    handle->strategy->Fit(*resource, instance_id, coefficients);
    if (mesh != nullptr) resource->UpdateVertices(instance_id, with_normals, mesh);
    return kOk;
  });
}

bool SupportedShapeCount(int64_t cols) { return cols == face3d::kShapes47 || cols == face3d::kExpressionSize; }

}  // namespace

extern "C" {

int gx_face3d_create_handle(gx_face3d_handle_t** out_handle) {
  if (out_handle == nullptr) return kMissingOrUnknown;
  return Guarded([&] {
    auto handle = std::make_unique<gx_face3d_handle_t>();
    // If this throws, the unique_ptr frees the half-built handle and *out_handle is not written.
    handle->strategy = face3d::MakeFaceFit(1);
    *out_handle = handle.release();
    return kOk;
  });
}

// Null is accepted and ignored. The strategy and the resources go first, then the handle; its
// resource ids mean nothing afterwards.
void gx_face3d_destroy_handle(gx_face3d_handle_t* handle) {
  if (handle == nullptr) return;
  handle->strategy.reset();
  handle->resources.clear();
  delete handle;
}

// Reads and checks the file before looking at handle and out_id, so a malformed file gives
// kMissingOrUnknown even with a null handle. A null path is logged as a count of 0.
int gx_face3d_creat_resource(gx_face3d_handle_t* handle, const char* path, int* out_id) {
  if (path == nullptr) {
    FACE3D_LOG("=== face3d === blendshape count not supported: %d\n", 0);
    return kMissingOrUnknown;
  }
  return Guarded([&] {
    Eigen::MatrixXf shapes;
    face3d::IndexMatrix indices;
    // Only kMalformed stops here; other statuses are left to the count and layout checks below,
    // unlike the buffer entry, which accepts kOk alone.
    if (face3d::ReadBlendShapeFile(path, shapes, indices) == face3d::ReadStatus::kMalformed)
      return kMissingOrUnknown;
    const int64_t cols = shapes.cols();
    if (!SupportedShapeCount(cols)) {
      FACE3D_LOG("=== face3d === blendshape count not supported: %d\n", static_cast<int>(cols));
      return kMissingOrUnknown;
    }
    if (!AvatarResource::CheckLayout(shapes.rows(), cols, indices.rows())) return kMissingOrUnknown;
    if (handle == nullptr) return kNullHandle;
    if (out_id == nullptr) return kNotCreated;
    // The casts to int come after CheckLayout has accepted the counts. MatrixXf is column-major,
    // so data() runs shape by shape; arrays given to the other entries need the same order, as
    // they reach the same SetBlendShapes.
    return AddResource(handle, shapes.data(), static_cast<int>(shapes.rows()), static_cast<int>(cols),
                       indices.data(), static_cast<int>(indices.rows()), out_id);
  });
}

// Unlike the path entry, this one checks handle and out_id first, answers kNotCreated for data it
// cannot use, and does not itself test for a supported shape count.
int gx_face3d_creat_resource_from_buffer(gx_face3d_handle_t* handle, const void* data,
                                         size_t length, int* out_id) {
  if (handle == nullptr) return kNullHandle;
  if (out_id == nullptr) return kNotCreated;
  return Guarded([&] {
    Eigen::MatrixXf shapes;
    face3d::IndexMatrix indices;
    if (face3d::ReadBlendShapeBuffer(data, length, shapes, indices) != face3d::ReadStatus::kOk)
      return kNotCreated;
    if (!AvatarResource::CheckLayout(shapes.rows(), shapes.cols(), indices.rows())) return kNotCreated;
    return AddResource(handle, shapes.data(), static_cast<int>(shapes.rows()),
                       static_cast<int>(shapes.cols()), indices.data(),
                       static_cast<int>(indices.rows()), out_id);
  });
}

int gx_face3d_create_resource_bs(gx_face3d_handle_t* handle, const float* blend_shapes, int rows,
                                 int cols, const int* indices, int index_count, int* out_id) {
  return CreateFromArrays(handle, blend_shapes, rows, cols, indices, index_count, out_id);
}

int gx_face3d_create_resource_from_data(gx_face3d_handle_t* handle,
                                        gx_face3d_float_matrix_t blend_shapes,
                                        gx_face3d_int_vector_t indices, int* out_id) {
  return CreateFromArrays(handle, blend_shapes.data, blend_shapes.rows, blend_shapes.cols,
                          indices.data, indices.count, out_id);
}

// Skips CheckLayout because there are no shapes: the counts are 0 and both arrays null. A null
// out_id creates nothing and still gives kOk.
int gx_face3d_create_empty_resource(gx_face3d_handle_t* handle, int* out_id) {
  if (handle == nullptr) return kNullHandle;
  if (out_id == nullptr) return kOk;
  return Guarded([&] { return AddResource(handle, nullptr, 0, 0, nullptr, 0, out_id); });
}

int gx_face3d_destroy_resource(gx_face3d_handle_t* handle, int resource_id) {
  if (handle == nullptr) return kNullHandle;
  // erase ignores an unknown id, so destroying twice also gives kOk.
  handle->resources.erase(resource_id);
  return kOk;
}

// out_mesh is written only after CreateMesh returns, so an exception leaves the caller's pointer
// as it was.
int gx_face3d_creat_mesh(gx_face3d_handle_t* handle, int resource_id, gx_face3d_mesh_t** out_mesh) {
  if (handle == nullptr) return kNullHandle;
  if (out_mesh == nullptr) return kMissingOrUnknown;
  AvatarResource* resource = Find(handle, resource_id);
  if (resource == nullptr) return kMissingOrUnknown;
  return Guarded([&] {
    *out_mesh = resource->CreateMesh();
    return kOk;
  });
}

int gx_face3d_release_mesh(gx_face3d_handle_t* handle, int resource_id, gx_face3d_mesh_t* mesh) {
  if (handle == nullptr) return kNullHandle;
  AvatarResource* resource = Find(handle, resource_id);
  if (resource == nullptr) return kMissingOrUnknown;
  resource->ReleaseMesh(mesh);
  return kOk;
}

int gx_face3d_reset_mesh(gx_face3d_handle_t* handle, int resource_id, gx_face3d_mesh_t* mesh,
                         int with_normals) {
  if (handle == nullptr) return kNullHandle;
  AvatarResource* resource = Find(handle, resource_id);
  if (resource == nullptr) return kMissingOrUnknown;
  return Guarded([&] { return resource->ResetMesh(with_normals != 0, mesh) ? kOk : kNotCreated; });
}

int gx_face3d_creat_expression_instance(gx_face3d_handle_t* handle, int resource_id,
                                        int* out_instance_id) {
  if (handle == nullptr) return kNullHandle;
  if (out_instance_id == nullptr) return kMissingOrUnknown;
  AvatarResource* resource = Find(handle, resource_id);
  if (resource == nullptr) return kMissingOrUnknown;
  return Guarded([&] {
    *out_instance_id = resource->CreateExpressionInstance();
    return kOk;
  });
}

int gx_face3d_destroy_expression_instance(gx_face3d_handle_t* handle, int resource_id,
                                          int instance_id) {
  if (handle == nullptr) return kNullHandle;
  AvatarResource* resource = Find(handle, resource_id);
  if (resource == nullptr) return kMissingOrUnknown;
  resource->DestroyExpressionInstance(instance_id);
  return kOk;
}

int gx_face3d_fit_expression(gx_face3d_handle_t* handle, int resource_id, int instance_id,
                             const float* coefficients, gx_face3d_mesh_t* mesh, int flags) {
  // Bit 0 of flags asks for the mesh update, with normals: flags of 3 updates the mesh, flags of 2
  // only fits.
  return FitAndUpdate(handle, resource_id, instance_id, coefficients,
                      (flags & 1) != 0 ? mesh : nullptr, true);
}

int gx_face3d_fit_mesh(gx_face3d_handle_t* handle, int resource_id, int instance_id,
                       const float* coefficients, gx_face3d_mesh_t* mesh, int with_normals) {
  return FitAndUpdate(handle, resource_id, instance_id, coefficients, mesh, with_normals != 0);
}

int gx_face3d_get_expression(gx_face3d_handle_t* handle, int resource_id, int instance_id,
                             float* out, int capacity) {
  if (handle == nullptr) return kNullHandle;
  AvatarResource* resource = Find(handle, resource_id);
  if (resource == nullptr) return kMissingOrUnknown;
  // A null out passes only with a capacity of 0 or less.
  if (out == nullptr && capacity > 0) return kMissingOrUnknown;
  resource->GetExpression(instance_id, out, capacity);
  return kOk;
}

int gx_face3d_set_fit_version(gx_face3d_handle_t* handle, int version) {
  if (handle == nullptr) return kNullHandle;
  // An unchanged version keeps the present strategy. Smoothing history belongs to the resource, so
  // a change of version does not clear it.
  if (handle->strategy && handle->strategy->version == version) return kOk;
  return Guarded([&] {
    // Made before the old one goes, so a failed allocation keeps a strategy.
    handle->strategy = face3d::MakeFaceFit(version);
    return kOk;
  });
}

}  // extern "C"
