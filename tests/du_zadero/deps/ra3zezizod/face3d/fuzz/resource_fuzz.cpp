// Feeds arbitrary bytes to the blend-shape image reader; whatever it accepts
// must survive a mesh, two fits of both strategies and a reset.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "face3d/gx_face3d.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static gx_face3d_handle_t* handle = [] {
    gx_face3d_handle_t* h = nullptr;
    if (gx_face3d_create_handle(&h) != 0) std::abort();
    return h;
  }();
  int id = -1;
  if (gx_face3d_creat_resource_from_buffer(handle, data, size, &id) != 0) return 0;

  // The image's own bytes double as tracker coefficients (NaN, infinities
  // and all).
  float coefficients[52] = {};
  std::memcpy(coefficients, data, size < sizeof(coefficients) ? size : sizeof(coefficients));
  gx_face3d_mesh_t* mesh = nullptr;
  int instance = -1;
  if (gx_face3d_creat_mesh(handle, id, &mesh) != 0 || mesh == nullptr) std::abort();
  if (gx_face3d_creat_expression_instance(handle, id, &instance) != 0) std::abort();
  gx_face3d_set_fit_version(handle, 1 + int(size & 1));
  if (gx_face3d_fit_mesh(handle, id, instance, coefficients, mesh, 1) != 0) std::abort();
  if (gx_face3d_fit_expression(handle, id, instance, coefficients, mesh, 1) != 0) std::abort();
  float out[52];
  if (gx_face3d_get_expression(handle, id, instance, out, 52) != 0) std::abort();
  for (float v : out) {
    if (!(v >= 0.0f && v <= 1.0f)) std::abort();  // coefficients stay in 0..1
  }
  if (gx_face3d_reset_mesh(handle, id, mesh, 1) != 0) std::abort();
  gx_face3d_destroy_resource(handle, id);
  return 0;
}
