/* Translation-rotation-scale placements and their 4 x 4 matrices, for
 * applications that place 3D content. Matrices are 16 floats in column-major
 * order (element (row r, column c) at index 4c + r), translation at 12-14. */
#ifndef DU_ZADERO_TRS_H
#define DU_ZADERO_TRS_H

#include "du_zadero_common.h"

typedef struct gx_trs_t {
  float translation[3]; /* x, y, z */
  float rotation[3];    /* Euler angles in degrees about x, y and z */
  float scale[3];
} gx_trs_t;

/* matrix = T * Rx * Ry * Rz * diag(scale). 0, or -1 for a null pointer.
 * Either conversion may write over its own input. */
DU_ZADERO_API int du_zadero_convert_trs_to_matrix(const gx_trs_t* trs, float matrix[16]);

/* The placement of a matrix. Scales come back non-negative and the x angle
 * between 0 and 180 degrees, with y and z chosen to describe the same
 * rotation. A matrix that mirrors (a negative determinant, as from a
 * negative scale) has no such placement: what comes back turns and scales
 * but does not mirror. A column of length 0 (a scale of 0) leaves the angles
 * undefined: they come back NaN. 0, or -1 for a null pointer. */
DU_ZADERO_API int du_zadero_convert_matrix_to_trs(const float matrix[16], gx_trs_t* trs);

#endif
