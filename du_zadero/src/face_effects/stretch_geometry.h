// The CPU side of the face stretch kind: the 118-point face list, the
// head-pose rotation, the control points of a frame's faces, the rigid
// moving-least-squares map, the frame map the grid program applies (that map
// kept near the faces and off the frame's edge), and the 10-pixel grid.
#pragma once

#include <cstdint>
#include <vector>

#include "du_zadero_human_action.h"

namespace dovoradad {
namespace ar {
namespace effect {

constexpr int kStretchFacePoints = 118;
constexpr int kStretchGridStep = 10;

// The 118 points of a face: its 106 points, three midpoints, seven of the
// 17 forehead points and two more midpoints. `forehead` holds 17 points.
std::vector<gx_pointf_t> StretchFaceList(const gx_pointf_t* points106,
                                         const std::vector<gx_pointf_t>& forehead);

// The 17 forehead points the face geometry extrapolates from a face's points
// when the frame brings none (pixels of a width x height frame).
std::vector<gx_pointf_t> StretchForeheadOf(const gx_pointf_t* points106, int width, int height);

// Rotation matrix (row-major 3x3) of a head pose in degrees.
void StretchPoseMatrix(float yawDeg, float pitchDeg, float rollDeg, float m[9]);

// The part's tables: indices into the 118-point list and two coordinates
// per index in the standard face.
struct StretchControlTable {
  std::vector<uint16_t> indices;
  std::vector<float> coords;
};

// One face's input to the control points.
struct StretchFace {
  const gx_pointf_t* points106 = nullptr;
  std::vector<gx_pointf_t> forehead;  // 17 points
  float yaw = 0.0f, pitch = 0.0f, roll = 0.0f;
};

struct StretchControls {
  std::vector<gx_pointf_t> sources, destinations;
  float standardEyeDistance = 0.0f;  // of the standard face
  float faceEyeDistance = 0.0f;      // of the first face
  float largestEyeDistance = 0.0f;   // of the faces with control points
  int facesUsed = 0;
};

// Control points of the frame's faces (pixels) and the four frame corners.
// A face is left out when its controls would not fit into `uniformBudget`
// vertex-uniform vectors; an entry whose index is 118 or more, or lacks its
// coordinate pair, is skipped. 0, or -4 when the standard face has fewer
// than 118 points or a zero eye distance.
int StretchControlPoints(const std::vector<StretchFace>& faces, const StretchControlTable& table,
                         const std::vector<float>& standard, int width, int height,
                         int uniformBudget, StretchControls& out);

// The regularising term of the weights for a frame and the two eye
// distances; the face scale is clamped to [0, 1].
float StretchEpsilon(int width, int height, float faceEyeDistance, float standardEyeDistance);

// The rigid moving-least-squares map p -> q of a frame's control points,
// kept in planar double arrays so that every face point reuses them.
class StretchMap {
 public:
  StretchMap(const std::vector<gx_pointf_t>& p, const std::vector<gx_pointf_t>& q, float epsilon);
  // Image of v: q_i at a control point when epsilon is 0, the weighted
  // centre q* where the rotation part vanishes, v itself without controls.
  gx_pointf_t operator()(gx_pointf_t v) const;

 private:
  std::vector<double> px_, py_, qx_, qy_;
  mutable std::vector<double> w_;  // per-point scratch
  double epsilon_;
};

// One point through a map made for it.
gx_pointf_t StretchMovePoint(gx_pointf_t v, const std::vector<gx_pointf_t>& p,
                             const std::vector<gx_pointf_t>& q, float epsilon);

// How far from the faces the stretch reaches (pixels): the full move within
// `inner` of a face's control point, none beyond `outer`. Both grow with the
// largest face and the longest control move, the fade wide enough (three
// moves) that the picture does not fold over in it.
struct StretchReach {
  float inner = 0.0f, outer = 1.0f;
};
StretchReach StretchReachOf(const StretchControls& controls);

// The map the grid is drawn with, for the faces' points: the rigid map faded
// out with the distance from the faces' control points (the four corners, last
// in the lists, do not count), its part across a near frame edge faded out
// (gl/frame_edge.h), and kept inside the frame. Pixels far from every face
// and the frame's border stay where they are.
class StretchFrameMap {
 public:
  StretchFrameMap(const StretchControls& controls, float epsilon, int width, int height);
  gx_pointf_t operator()(gx_pointf_t v) const;
  const StretchReach& reach() const { return reach_; }

 private:
  StretchMap map_;
  std::vector<gx_pointf_t> faceSources_;
  StretchReach reach_;
  int width_, height_;
};

// The grid of a width x height frame: positions (NDC) and texture
// coordinates, two floats per vertex, and 32-bit triangle indices.
struct StretchGrid {
  int columns = 0, rows = 0;  // cells
  std::vector<float> positions, texCoords;
  std::vector<uint32_t> indices;
};
StretchGrid BuildStretchGrid(int width, int height);

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
