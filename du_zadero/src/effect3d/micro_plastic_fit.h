// Per-frame geometry of the 3D micro-reshape over plain arrays: the matrices
// between the tracked image and the face model, the fit of the FBX face
// vertices to the tracked dense mesh, the draw arrays in tracked-mesh order
// and the triangle that holds each key point.
//
// Conventions: A is the face-mesh record's image-to-model transform (16
// floats row-major, applied to column vectors (x, y, z, 1)); matrices kept
// here are column-major (index 4c + r). Image points are pixels of a W x H
// frame, z a depth; model points are the default face mesh's axes.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "du_zadero_human_action.h"
#include "effect3d/micro_plastic_module.h"

namespace dovoradad {
namespace ar {
namespace effect {

// A (column-major) and inverse = R * S * A^-1 with S = diag(1/W, 1/H, 1/d, 1)
// and R: (x, y, z, 1) -> (1 - 2x, 1 - 2y, -z, 1); the inverse maps a model
// point to X, Y with image x = W/2 (1 - X), y = H/2 (1 - Y). False, outputs
// untouched, for W or H below 1, d zero or not finite, or an A without a
// finite inverse.
bool MicroFitMatrices(const float rowMajorA[16], float width, float height, float depthScale,
                      std::array<float, 16>& imageToModel, std::array<float, 16>& inverse);

// (q.x, q.y, q.z) / q.w for q = A (p, 1); false when q.w is 0 or the result
// is not finite.
bool MicroImageToModel(const std::array<float, 16>& imageToModel, const gx_point3f_t& p,
                       float out[3]);

// Face positions (3 per entry of fbxToObj) and texcoords (2 per entry): for
// each FBX vertex k -> mesh point j, in key order, position k = A p_j and
// texcoord k = (p.x / W, p.y / H). Entries whose j is outside the points or
// whose k is outside the resized lists are logged and skipped (their slots
// keep what they had). 0, or -4 when a point's q.w is 0.
int MicroFitFacePositions(const std::array<float, 16>& imageToModel, const gx_point3f_t* points,
                          int32_t pointCount, float width, float height,
                          const std::map<int32_t, int32_t>& fbxToObj,
                          std::vector<float>& positions, std::vector<float>& texcoords);

// Draw arrays in mesh-point order: position j = the (deformed) face position
// of the first FBX vertex of j in objToFbx; a point without one (no entry,
// an empty list, or a vertex outside the face positions) takes its
// undeformed A p_j so that the arrays stay aligned with the triangle list.
// Texcoord j = (p.x / W, p.y / H). Returns the number of points without an
// FBX vertex (and the first of them in firstMissing, else -1), or -4 when a
// point's q.w is 0.
int MicroBuildDrawArrays(const std::array<float, 16>& imageToModel, const gx_point3f_t* points,
                         int32_t pointCount, float width, float height,
                         const std::map<int32_t, std::vector<int32_t>>& objToFbx,
                         const std::vector<float>& facePositions,
                         std::vector<float>& drawPositions, std::vector<float>& drawTexcoords,
                         int32_t* firstMissing);

// The first index of a triangle list outside [0, pointCount), or -1 when all
// are inside.
int64_t MicroFirstBadTriangleIndex(const std::vector<int32_t>& triangles, int32_t pointCount);

// Key-point containment over a triangle list whose indices are all inside
// the points (checked by the caller). Triangles of zero area are skipped.
class MicroTriangleLocator {
 public:
  MicroTriangleLocator(const gx_point3f_t* points, const std::vector<int32_t>& triangles);
  // The first triangle, in list order, with aA + aB + aC - T < 0.001 (doubled
  // areas in pixels squared) and the weights aA/T, aB/T, aC/T; false when
  // none holds the point.
  bool locate(float x, float y, GXMicroKeypointTriangle& out) const;

 private:
  // Triangles of non-zero area, one array per coordinate so that a block of
  // them is tested in vector registers.
  std::vector<double> ax_, ay_, bx_, by_, cx_, cy_, area_;
  std::vector<int32_t> index_;
};

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
