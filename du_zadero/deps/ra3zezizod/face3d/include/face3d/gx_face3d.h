// C interface of the avatar fitting library. Internal to the SDK: the 3D
// engine's face support is its only caller, and nothing here is exported from
// the shared library.
//
// Result codes: 0 success; -1 a missing out-pointer, an unknown resource id
// or an unsupported / malformed blend-shape file; -2 a null handle; -4 the
// resource could not be created or the mesh does not match the resource.
// Messages go to standard output, one line each, prefixed "=== face3d === ".
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct gx_face3d_handle gx_face3d_handle_t;

// Mesh record shared with the 3D engine. Arrays made by the library are
// allocated with array new and owned by the resource that made the record.
typedef struct gx_face3d_mesh_t {
  float* vertices;  // x, y, z per vertex
  int32_t vertex_count;
  float* normals;  // x, y, z per vertex; null until first computed
  int32_t normal_count;
  int32_t* triangles;  // three vertex indices per triangle
  int32_t triangle_count;
} gx_face3d_mesh_t;

// Column-major float matrix (rows = 3 x vertex count, one column per shape).
typedef struct gx_face3d_float_matrix_t {
  const float* data;
  int32_t rows;
  int32_t cols;
} gx_face3d_float_matrix_t;

typedef struct gx_face3d_int_vector_t {
  const int32_t* data;
  int32_t count;
} gx_face3d_int_vector_t;

int gx_face3d_create_handle(gx_face3d_handle_t** out_handle);
void gx_face3d_destroy_handle(gx_face3d_handle_t* handle);

int gx_face3d_creat_resource(gx_face3d_handle_t* handle, const char* path, int* out_id);
int gx_face3d_creat_resource_from_buffer(gx_face3d_handle_t* handle, const void* data,
                                         size_t length, int* out_id);
int gx_face3d_create_resource_bs(gx_face3d_handle_t* handle, const float* blend_shapes,
                                 int rows, int cols, const int* indices, int index_count,
                                 int* out_id);
int gx_face3d_create_resource_from_data(gx_face3d_handle_t* handle,
                                        gx_face3d_float_matrix_t blend_shapes,
                                        gx_face3d_int_vector_t indices, int* out_id);
int gx_face3d_create_empty_resource(gx_face3d_handle_t* handle, int* out_id);
int gx_face3d_destroy_resource(gx_face3d_handle_t* handle, int resource_id);

int gx_face3d_creat_mesh(gx_face3d_handle_t* handle, int resource_id, gx_face3d_mesh_t** out_mesh);
int gx_face3d_release_mesh(gx_face3d_handle_t* handle, int resource_id, gx_face3d_mesh_t* mesh);
int gx_face3d_reset_mesh(gx_face3d_handle_t* handle, int resource_id, gx_face3d_mesh_t* mesh,
                         int with_normals);

int gx_face3d_creat_expression_instance(gx_face3d_handle_t* handle, int resource_id,
                                        int* out_instance_id);
int gx_face3d_destroy_expression_instance(gx_face3d_handle_t* handle, int resource_id,
                                          int instance_id);

// coefficients: the tracker's 52 expression coefficients.
int gx_face3d_fit_expression(gx_face3d_handle_t* handle, int resource_id, int instance_id,
                             const float* coefficients, gx_face3d_mesh_t* mesh, int flags);
int gx_face3d_fit_mesh(gx_face3d_handle_t* handle, int resource_id, int instance_id,
                       const float* coefficients, gx_face3d_mesh_t* mesh, int with_normals);
int gx_face3d_get_expression(gx_face3d_handle_t* handle, int resource_id, int instance_id,
                             float* out, int capacity);
int gx_face3d_set_fit_version(gx_face3d_handle_t* handle, int version);

#ifdef __cplusplus
}
#endif
