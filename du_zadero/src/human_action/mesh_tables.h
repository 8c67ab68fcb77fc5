// Fixed index and weight tables of the dense face mesh (2396- and
// 2422-vertex models; the first 2396 vertices mean the same in both, the
// 108 extension vertices are numbered from 2396).
#pragma once

#include <array>
#include <vector>

namespace dovoradad {
namespace mesh_tables {

constexpr int kMesh2396 = 2396;
constexpr int kMesh2422 = 2422;
constexpr int kExtension = 108;
constexpr int kExtendedCount = kMesh2396 + kExtension;  // 2504

// Neighbour smoothing: vertex <- (vertex + sum w_j * n_j) / (1 + sum w_j).
struct SmoothRow {
  int vertex;
  int count;  // neighbours in use
  std::array<int, 3> neighbours;
  std::array<float, 3> weights;
};
// function_idx 0 (106 points) and 1 (282 points) share one table; 2 (360
// points) has its own.
const std::vector<SmoothRow>& smooth_rows(int function_idx);
// 2 for 360 landmark points, 1 for 282, else 0.
int smooth_function_index(int landmark_count);

// Eye-distance vertex groups of the temporal filter.
extern const std::array<int, 20> kEyeGroupA;
extern const std::array<int, 16> kEyeGroupB;

// Seam blend: vertices re-placed between two others in the reference frame.
struct SeamRow {
  int target, a, b;
  float wa, wb;
};
const std::vector<int>& seam_vertices();   // 156
const std::vector<SeamRow>& seam_rows();   // 138

// Extension rings grown behind the face outline.
extern const std::array<int, 17> kUpperSources;
extern const std::array<float, 17> kUpperFactors;  // f
extern const std::array<int, 2> kCornerSources;
extern const std::array<int, 17> kLowerSources;
extern const std::array<float, 17> kLowerLateral;  // g
extern const std::array<float, 17> kOpenProfile;
extern const std::array<float, 17> kClosedProfile;
constexpr int kMeasureP1 = 68, kMeasureP2 = 69, kMeasureP3 = 73;
const std::vector<int>& forward_list();     // 37 vertices turned into the reference orientation
const std::vector<int>& backward_list();    // 145 vertices turned back
extern const std::array<int, 108> kPlacement;  // final positions of 2396 ... 2503
// The placement order K (size 2504): old vertex k goes to position K[k].
const std::vector<int>& placement_order();

// Contour shrink of 282-point landmarks: contour 0-32 and six feature
// groups (mouth, the two eyes, the two eyebrows, nose).
constexpr int kContourPoints = 33;
const std::vector<std::vector<int>>& feature_groups_282();

}  // namespace mesh_tables
}  // namespace dovoradad
