// The exported TRS conversions.
#include <cstring>

#include "trs_math.h"
#include "utils/export_checks.h"

using namespace dovoradad;

DU_ZADERO_API int du_zadero_convert_trs_to_matrix(const gx_trs_t* trs, float matrix[16]) {
  if (trs == nullptr || matrix == nullptr) {
    return RefuseMissing("du_zadero_convert_trs_to_matrix", "placement or matrix");
  }
  // The placement may lie in the matrix's own storage: read it out before
  // the matrix is written, as the other direction reads the matrix.
  const gx_trs_t placement = *trs;
  float block[9];
  trs_rotation_scale_matrix(placement.scale, placement.rotation, block);
  for (int c = 0; c < 3; ++c) {
    for (int r = 0; r < 3; ++r) matrix[4 * c + r] = block[3 * c + r];
    matrix[4 * c + 3] = 0.f;
  }
  matrix[12] = placement.translation[0];
  matrix[13] = placement.translation[1];
  matrix[14] = placement.translation[2];
  matrix[15] = 1.f;
  return DU_ZADERO_OK;
}

DU_ZADERO_API int du_zadero_convert_matrix_to_trs(const float matrix[16], gx_trs_t* trs) {
  if (matrix == nullptr || trs == nullptr) {
    return RefuseMissing("du_zadero_convert_matrix_to_trs", "matrix or placement");
  }
  float m[16];
  std::memcpy(m, matrix, sizeof(m));
  decompose_trs(m, trs->scale, trs->rotation, trs->translation);
  return DU_ZADERO_OK;
}
