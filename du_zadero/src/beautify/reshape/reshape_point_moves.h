// The output side of the face reshape: moving a detected face's key points,
// extra points, eyeball points and face mesh the way the image moved, the
// eye lens, the face box that groups faces, the non-overlap grouping and
// the mapping of points through a reshaped mesh. No GL.
#pragma once

#include <cstdint>
#include <vector>

#include "beautify/reshape/reshape_planner.h"
#include "du_zadero_human_action.h"

namespace dovoradad {
namespace beautify {

struct FaceBox {
  int index = 0;
  float width = 0, height = 0, cx = 0, cy = 0;
};

// Box around the face: nose tip K46 pushed out to four times the brow
// middle and twice three contour points; 1.2 times their extent.
FaceBox ComputeFaceBox(const du_zadero_face_t& face, int index);

// Faces in rounds: each group starts with the first face left and takes every
// later face whose box overlaps none already in the group, up to maxMembers.
std::vector<std::vector<int>> GroupFacesApart(const std::vector<FaceBox>& boxes, size_t maxMembers);

// Moves face by the reshape: key points replaced by the planned dense points
// (reshaped non-null: 460 pixel points), then the point rows of the active
// slots, then the eye lens of slot 33.
void MoveReshapedFacePoints(const ReshapeSlots& slots, const float* reshaped, du_zadero_face_t& face);

// Points of the eye region within radius of centre move away from it by
// (P - C) (1 - (d / r)^0.24) strength: key points 52-63 and 72-77, extra
// points 0-43 (when the face carries 134), the eyeball centres and contours.
void MoveEyeLensPoints(du_zadero_face_t& face, float cx, float cy, float radius, float strength);

// The radial displacement of the lens at distance d (d < r), in double, and
// the distance whose displacement lands at q (the inverse the lens shader
// samples with).
double LensForward(double d, double radius, double strength);
double LensInverse(double q, double radius, double strength);

// Maps each point from the source mesh to the warped mesh: the first triangle
// of indices (over source) that holds the point decides; points in no
// triangle stay.
void MapPointsThroughMesh(const std::vector<uint16_t>& indices, const std::vector<float>& source,
                          const std::vector<float>& warped, gx_pointf_t* points, int count);

}  // namespace beautify
}  // namespace dovoradad
