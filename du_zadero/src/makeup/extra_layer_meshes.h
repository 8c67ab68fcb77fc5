// Meshes of their own for two makeup layers, built from a face's mesh list
// (layout of dense_mesh_points.h): the 185-point eye-painting mesh around
// both eyes and the 22-point small-blush mesh over the cheeks. The live and
// the standard face give the same point order, so one index list serves both.
#pragma once

#include <cstdint>
#include <vector>

#include "face_geometry/dense_face_points.h"

namespace dovoradad {

constexpr int kEyePaintingPoints = 185;
constexpr int kSmallBlushPoints = 22;
constexpr int kSmallBlushIndexCount = 66;
extern const uint16_t kSmallBlushIndices[kSmallBlushIndexCount];

// Appends the 185 eye-painting points to out. Nothing unless `dense` is set,
// the list holds the 240 face points and W, H are positive. Distances are
// taken in pixels of the W x H frame; `points` is read only. Standard mode
// lifts the upper curves by the full eye-to-nose length, the live face by 0.8
// of it.
void buildEyePaintingMesh(const DensePoints& points, DensePoints& out, int W, int H, bool dense,
                          bool standardMode);

// The 22 small-blush points (pitch in degrees widens the cheek radii when
// the head nods down). Empty for a list under 106 points.
DensePoints buildSmallBlushMesh(const DensePoints& points, float pitch);

// Appends the 11 points of a smooth curve through four control points.
void appendSmoothCurve(DensePoints& out, const gx_pointf_t control[4]);

}  // namespace dovoradad
