// Rings of points around the face in a dense face point array and the
// triangle index lists that join the outline, the brows and the rings.
// On entry the array's last 17 points are the forehead curve.
#pragma once

#include <cstdint>
#include <vector>

#include "face_geometry/dense_face_points.h"

namespace dovoradad {

using MeshIndices = std::vector<uint16_t>;
using RingEntries = std::vector<uint32_t>;

// 50 points: the outline (contour, forehead) pushed away from key point 46 by
// factor times their distance from it.
void append_face_outer_ring_points(DensePoints& array, int W, int H, int form, float factor);
// The ring, the inner-brow midpoint and (mode bit 0 clear) four brow points;
// with a list, 132 triangles joining the outline to the ring and the brows to
// the forehead curve.
void append_face_outer_ring(DensePoints& array, MeshIndices* list, int mode, int W, int H,
                            int form, float factor);
// append_face_outer_ring at factor 0.5, then two wider rings (with a list,
// 200 more triangles).
void append_face_outer_rings(DensePoints& array, MeshIndices* list, int mode, int W, int H,
                             int form, float amount);
// Appends (1 - w)*P_a + w*P_b, computed in pixels.
void append_interpolated_face_point(DensePoints& array, int W, int H, int form, int a, int b,
                                    float w);
// 2*(n - 1) triangles joining two entry lists of equal length n, the quad
// diagonal alternating. Lists of unequal length or with an entry above 65535
// are refused (logged).
void stitch_ring_triangles(const RingEntries& A, const RingEntries& B, MeshIndices& list);

}  // namespace dovoradad
