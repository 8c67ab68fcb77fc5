// Warp planning of the face reshape: per face of a group, the 460 dense
// points (key and extra points, lips, forehead, three outer rings), the face
// mesh over them, the yaw compensation of the mesh and the reshape moves.
// The group's vectors are what the renderer uploads and draws; no GL here.
#pragma once

#include <cstdint>
#include <vector>

#include "beautify/reshape/reshape_operations.h"
#include "du_zadero_human_action.h"
#include "head_pose/extra_face_points.h"

namespace dovoradad {
namespace beautify {

// The 36 strengths and the active set (bit k: |slot k| > 0.001).
struct ReshapeSlots {
  float values[kReshapeSlots] = {};
  uint64_t active = 0;
  bool on(int slot) const { return (active >> slot) & 1u; }
  float s(int slot) const { return values[slot]; }
};

// Colour slots 12-16 and 33 are drawn by the several-beautify pass; every
// other slot warps the mesh.
constexpr uint64_t kColourSlotMask = (uint64_t{0x1f} << 12) | (uint64_t{1} << 33);
constexpr uint64_t kAllSlotMask = (uint64_t{1} << kReshapeSlots) - 1;
inline bool WarpActive(uint64_t active) { return (active & kAllSlotMask & ~kColourSlotMask) != 0; }
inline bool SeveralActive(uint64_t active) { return (active & kColourSlotMask) != 0; }

// 16-bit indices over 460 points per face: 142 faces fit, the 143rd wraps.
constexpr int kMaxGroupFaces = 65536 / kDensePointCount;

// The 66 indices (22 triangles) joining key points 96-103 to lip-contour
// points 260-287 that close the reshape mesh's mouth.
extern const uint16_t kReshapeMouthIndices[66];

class ReshapePlanner {
 public:
  // Empties the group vectors and sizes the per-member ones to n.
  void beginGroup(int n);
  // Plans member i (of n) with face index f; extra may be null. Returns the
  // group's target positions so far ([-1, 1]; empty while no warp slot is on).
  const std::vector<float>& planFace(const ReshapeSlots& slots, const du_zadero_face_t& face,
                                     int width, int height, int i, int n, int f,
                                     const std::vector<ExtraFacePoints>* extra);
  bool meshBuilt() const { return meshBuilt_; }
  // The next planning rebuilds the face mesh (after the GL release).
  void forgetMesh() { meshBuilt_ = false; }

  std::vector<float> sourcePositions, targetPositions, texCoords;
  std::vector<uint16_t> groupIndices;
  std::vector<float> groupStandardCoords;
  std::vector<float> standardCoords;
  std::vector<uint16_t> faceIndices;
  std::vector<std::vector<float>> warpedPoints, sourcePoints;  // pixels, per member
  int indexCount = 0;
  float mouthOpenFactor = 1.0f;

 private:
  void buildMesh(const std::vector<uint16_t>& ring);
  bool meshBuilt_ = false;
};

// Dense points in [-1, 1] of one face (steps before the mesh): key and
// extra points, eight zeros, lips and forehead (from entry when it is
// usable, else computed), outer rings (entry's when complete). ring receives
// the ring triangles when non-null. Always 460 points.
void BuildReshapeDensePoints(const du_zadero_face_t& face, int width, int height,
                             const ExtraFacePoints* entry, std::vector<float>& points,
                             std::vector<uint16_t>* ring);

// Moves the mesh with the head's turn (all in [-1, 1]): yaw > 0 shifts the
// left contour and its ring runs toward the nose, yaw < 0 the right one.
void CompensateYaw(std::vector<float>& points, float yaw);

}  // namespace beautify
}  // namespace dovoradad
