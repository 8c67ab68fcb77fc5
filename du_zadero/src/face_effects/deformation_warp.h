// The CPU side of the deformation kind: the circle a part anchors on a face
// (centre from two or three face points, radius from the eye distance,
// offset turned with the frame), the point warp that moves face points the
// way the fragment program moves pixels, and the bytes of the table texture.
#pragma once

#include <cstdint>
#include <vector>

#include "du_zadero_human_action.h"

namespace dovoradad {
namespace ar {
namespace effect {

// The part values the geometry needs.
struct DeformationShape {
  std::vector<int> originIndices;  // 2 or 3 indices into the 106 points
  float deformSize = 0.0f;         // diameter at the reference eye distance
  float referenceLength = 0.0f;
  float centerOffset[2] = {0.0f, 0.0f};  // in radii
  bool transfer = false;
  std::vector<float> radialTable;
  float deformFactor = 1.0f;
};

// The circle of one face in pixels: centre C, radius R and offset V (the
// displaced centre is C + V).
struct DeformationCircle {
  gx_pointf_t centre{0.0f, 0.0f};
  float radius = 0.0f;
  gx_pointf_t offset{0.0f, 0.0f};
};

// Centre of the points named by `indices` (each in 0-105): the midpoint of
// two, the circumcentre of three (the nearly-collinear rule when they line
// up; the middle point when the first two coincide). False for another
// count or an index outside 0-105.
bool DeformationCentre(const gx_pointf_t* points, const std::vector<int>& indices,
                       gx_pointf_t& centre);

// The circle of a face for a frame rotation of 0-3 quarter turns. False (and
// nothing to draw) without a centre, or for a reference length, deform size
// or radius that is not a finite positive number.
bool DeformationCircleOf(const gx_pointf_t* points, const DeformationShape& shape, int rotation,
                         DeformationCircle& circle);

// Where the warp moves one point, the deform factor applied.
gx_pointf_t WarpDeformationPoint(gx_pointf_t p, const DeformationCircle& circle,
                                 const DeformationShape& shape);

// Warps the 106 points and the extra points of a face in a width x height
// frame in place (the circle taken from the points before the warp), the
// part of a move across a near frame edge faded out as the picture's is;
// false when the face has no circle.
bool WarpDeformationFace(du_zadero_face_t& face, const DeformationShape& shape, int rotation,
                         int width, int height);

// The one-channel table texture: width the longer table, one row per
// non-empty table (radial first, then offsets divided by the deform size),
// bytes floor(255 v) clamped to 0-255, the shorter row padded with 0. Empty
// when both tables are.
struct DeformationTableBytes {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> bytes;
};
DeformationTableBytes DeformationTable(const std::vector<float>& radial,
                                       const std::vector<float>& offsets, float deformSize);

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
