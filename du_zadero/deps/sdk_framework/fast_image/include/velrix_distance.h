// Exact Euclidean distance transform of a GRAY8 mask: every pixel gets the
// distance to the nearest pixel whose value is 0, as a float image of the same
// size.
#ifndef VELRIX_DISTANCE_H
#define VELRIX_DISTANCE_H

#include <stdint.h>

#include "mvr_status.h"
#include "velrix_image.h"

#ifdef __cplusplus
extern "C" {
#endif

// Distance type and mask size understood by the transform: Euclidean, exact.
enum { VELRIX_DIST_L2 = 2, VELRIX_DIST_MASK_PRECISE = 0 };

// Runs the transform when dist_type is 2 and mask_size 0; any other pair
// returns 7 and writes nothing. The destination is a one-channel float image
// of the source's size. Columns without a 0 are taken to have their nearest 0
// at a distance of about 3.16e7 before the row pass.
mvr_status velrix_distance_transform_u8_c1(const FastImageMat* src, const FastImageMat* dst,
                                           int32_t dist_type, int32_t mask_size);

// The Euclidean routine itself: ignores dist_type, refuses mask sizes other
// than 0 with 7.
mvr_status velrix_distance_transform_l2_precise(const FastImageMat* src, const FastImageMat* dst,
                                                int32_t dist_type, int32_t mask_size);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // VELRIX_DISTANCE_H
