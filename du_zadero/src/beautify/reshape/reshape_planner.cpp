/*
 * Turns the landmarks of the faces in a group into vertex, texture and index lists for the reshape
 * mesh, and works out where the vertices go once the reshape slots act. A caller starts with
 * beginGroup and then plans the members in rising order, since planFace appends to shared lists
 * and offsets indices by member number. The triangles and standard coordinates are built at the
 * first planned face and reused until forgetMesh. Within planFace the points go from [-1, 1] to
 * pixels for the moves and back, and the unmoved pixels are kept beside the moved ones.
 */
#include "beautify/reshape/reshape_planner.h"

#include <algorithm>
#include <cmath>

#include "face_geometry/dense_face_points.h"
#include "face_geometry/face_rings.h"
#include "face_geometry/standard_face.h"
#include "gl/frame_edge.h"
#include "utils/log.h"

namespace dovoradad {
namespace beautify {

const uint16_t kReshapeMouthIndices[66] = {
    260, 96,  287, 260, 287, 286, 261, 260, 286, 97,  261, 286, 97,  286, 103, 262, 97,
    103, 262, 103, 285, 263, 262, 285, 263, 285, 284, 263, 284, 102, 98,  263, 102, 264,
    98,  102, 264, 102, 283, 265, 264, 283, 265, 283, 282, 99,  265, 282, 99,  282, 101,
    99,  101, 281, 266, 99,  281, 266, 281, 280, 266, 280, 267, 267, 280, 100};

namespace {

constexpr int kPlanStandardWidth = 750;
constexpr int kPlanStandardHeight = 1334;
constexpr size_t kDenseFloats = 2 * static_cast<size_t>(kDensePointCount);

// Appends the first `count` points of a pixel list converted to [-1, 1].
void AppendPixelsAsNdc(const std::vector<gx_pointf_t>& list, size_t count, const FrameForm& form,
                       std::vector<float>& points) {
  // The list must hold at least count points, as nothing is checked here; the calls below come
  // after a size test on the list they pass.
  for (size_t k = 0; k < count; ++k) AppendDensePoint(points, form.FromPixels(list[k]));
}

// Both ends of the range are included, and first and last count points, not floats.
void ShiftRange(std::vector<float>& p, int first, int last, float vx, float vy) {
  for (int k = first; k <= last; ++k) p[2 * k] += vx, p[2 * k + 1] += vy;
}

}  // namespace

// The parts land at fixed point numbers that the mesh indices rely on: 0-239 key and extra points,
// 240-247 zeros, 248-287 lips, 288-304 forehead, 305-359 the first ring, 360-459 the outer rings.
// The resize calls between the steps hold those offsets by cutting or zero-filling what a helper
// appended.
void BuildReshapeDensePoints(const du_zadero_face_t& face, int width, int height,
                             const ExtraFacePoints* entry, std::vector<float>& points,
                             std::vector<uint16_t>* ring) {
  const FrameForm form(width, height, 1);
  face_points_to_ndc(face, width, height, points);
  points.resize(2 * 240, 0.0f);
  points.insert(points.end(), 16, 0.0f);
  // An entry shorter than the lists it must give is not used: the dense
  // array would come out short of its 460 points.
  if (entry && entry->lips.size() >= 40 && entry->forehead.size() >= 17) {
    AppendPixelsAsNdc(entry->lips, 40, form, points);
    AppendPixelsAsNdc(entry->forehead, 17, form, points);
  } else {
    // Dropping the entry here also switches off its rings further down, so computed lips are never
    // combined with rings from the entry.
    entry = nullptr;
    append_lip_contour_points(points);
    append_forehead_points(points, width, height, 1);
  }
  points.resize(2 * 305, 0.0f);
  // This runs even when the entry's rings will replace the points, because it also fills the
  // triangle list in ring.
  append_face_outer_rings(points, ring, 0, width, height, 1, 0.3f);
  const size_t ringPoints = DensePointCount(points) - 305;
  // 155 is the 55 points of the first ring plus the 100 of the outer ones; with any other size the
  // computed rings stay.
  if (entry && entry->ring.size() == 55 && entry->outerRing.size() == 100 && ringPoints == 155) {
    points.resize(2 * 305);
    AppendPixelsAsNdc(entry->ring, 55, form, points);
    AppendPixelsAsNdc(entry->outerRing, 100, form, points);
  }
  points.resize(kDenseFloats, 0.0f);
}

// The shift grows with the angle up to 60 and is capped there: yaw 30 gives t = 0.5, so the
// contour moves by 5% of the vector from point 25 to point 83 and the ring runs by 10%. A yaw of
// zero changes nothing.
void CompensateYaw(std::vector<float>& p, float yaw) {
  if (yaw > 0.0f) {
    const float t = std::min(yaw / 60.0f, 1.0f);
    const float vx = 0.1f * t * (p[2 * 83] - p[2 * 25]), vy = 0.1f * t * (p[2 * 83 + 1] - p[2 * 25 + 1]);
    ShiftRange(p, 0, 16, vx, vy);
    for (int first : {306, 361, 411}) ShiftRange(p, first, first + 15, 2 * vx, 2 * vy);
  } else if (yaw < 0.0f) {
    const float t = std::min(yaw / -60.0f, 1.0f);
    const float vx = 0.1f * t * (p[2 * 82] - p[2 * 7]), vy = 0.1f * t * (p[2 * 82 + 1] - p[2 * 7 + 1]);
    // Point 16 and ring points 321, 376 and 426 lie in the ranges of both branches, so they move
    // whichever way the head turns.
    ShiftRange(p, 16, 32, vx, vy);
    for (int first : {321, 376, 426}) ShiftRange(p, first, first + 14, 2 * vx, 2 * vy);
  }
}

// A negative n counts as zero. faceIndices, standardCoords and the mesh flag are left alone, since
// later groups use them too.
void ReshapePlanner::beginGroup(int n) {
  sourcePositions.clear();
  targetPositions.clear();
  texCoords.clear();
  groupIndices.clear();
  groupStandardCoords.clear();
  warpedPoints.resize(static_cast<size_t>(std::max(n, 0)));
  sourcePoints.resize(static_cast<size_t>(std::max(n, 0)));
}

// Ring, face and mouth triangles follow one another in the index list. It starts as a plain copy
// of ring, so a rebuild does not pile up on the old list.
void ReshapePlanner::buildMesh(const std::vector<uint16_t>& ring) {
  std::vector<float> standard;
  std::vector<uint16_t> first, second;
  if (!getFaceKeypoints(standard, first, second)) DZ_LOGE("getFaceKeypoints failed.");
  faceIndices = ring;
  // A triangle naming a point past the dense layout would read past the
  // group's vertex buffers: left out.
  for (size_t k = 0; k + 2 < first.size(); k += 3) {
    if (first[k] >= kDensePointCount || first[k + 1] >= kDensePointCount ||
        first[k + 2] >= kDensePointCount)
      continue;
    faceIndices.insert(faceIndices.end(), first.begin() + static_cast<long>(k),
                       first.begin() + static_cast<long>(k) + 3);
  }
  faceIndices.insert(faceIndices.end(), kReshapeMouthIndices, kReshapeMouthIndices + 66);
  indexCount = static_cast<int>(faceIndices.size());

  // These coordinates keep the point order of the dense points, scaled to 0..1: a standard point
  // at (375, 667) becomes (0.5, 0.5). Points the standard face does not supply stay at zero.
  standardCoords.assign(2 * 240, 0.0f);
  for (size_t k = 0; k + 1 < standard.size() && k + 1 < standardCoords.size(); k += 2) {
    standardCoords[k] = standard[k] / kPlanStandardWidth;
    standardCoords[k + 1] = standard[k + 1] / kPlanStandardHeight;
  }
  // Points 240-247 are the corners and edge midpoints of the unit square, going round from (0, 0).
  const float border[16] = {0, 0, 0, 0.5f, 0, 1, 0.5f, 1, 1, 1, 1, 0.5f, 1, 0, 0.5f, 0};
  standardCoords.insert(standardCoords.end(), border, border + 16);
  append_lip_contour_points(standardCoords);
  append_forehead_points(standardCoords, kPlanStandardWidth, kPlanStandardHeight, 0);
  standardCoords.resize(2 * 305, 0.0f);
  append_face_outer_ring(standardCoords, nullptr, 0, kPlanStandardWidth, kPlanStandardHeight, 0, 0.5f);
  standardCoords.resize(2 * 360, 0.0f);
  // The outer points reuse the ring's first 50 coordinates twice over: points 360 and 410 both
  // take those of point 305. That brings the list to 460 points, one for each dense point.
  for (int j = 0; j < 100; ++j) {
    const int from = 305 + j % 50;
    standardCoords.push_back(standardCoords[2 * from]);
    standardCoords.push_back(standardCoords[2 * from + 1]);
  }
  meshBuilt_ = true;
}

const std::vector<float>& ReshapePlanner::planFace(const ReshapeSlots& slots,
                                                   const du_zadero_face_t& face, int width,
                                                   int height, int i, int n, int f,
                                                   const std::vector<ExtraFacePoints>* extra) {
  // A member number outside the group adds nothing and returns the targets gathered so far.
  if (i < 0 || i >= n || static_cast<size_t>(i) >= warpedPoints.size()) return targetPositions;
  // The entry of this face, when the list describes exactly this group.
  const ExtraFacePoints* entry = nullptr;
  if (extra && extra->size() == static_cast<size_t>(n) && f >= 0 && f < n)
    entry = &(*extra)[static_cast<size_t>(f)];
  std::vector<float> points;
  std::vector<uint16_t> ring;
  BuildReshapeDensePoints(face, width, height, entry, points, meshBuilt_ ? nullptr : &ring);

  // The range [-1, 1] spans the whole frame, hence the halving to get pixels. A gap of 8 pixels
  // gives 0, 11 gives 0.5 and 14 gives 1. The next planned face overwrites the factor, so a group
  // ends with the last one's value.
  const float mx = static_cast<float>(width) * (points[2 * 98] - points[2 * 102]) / 2;
  const float my = static_cast<float>(height) * (points[2 * 98 + 1] - points[2 * 102 + 1]) / 2;
  const float m = std::sqrt(mx * mx + my * my);
  mouthOpenFactor = m < 8.0f ? 0.0f : (m > 14.0f ? 1.0f : (m - 8.0f) / 6.0f);

  if (!meshBuilt_) buildMesh(ring);
  if (i == 0) {
    groupIndices = faceIndices;
    groupStandardCoords = standardCoords;
  } else {
    // Member 2 has its vertices from 920 on, so index 5 becomes 925; this holds if members 0 and 1
    // were appended before it.
    for (uint16_t index : faceIndices)
      groupIndices.push_back(static_cast<uint16_t>(index + kDensePointCount * i));
    groupStandardCoords.insert(groupStandardCoords.end(), standardCoords.begin(), standardCoords.end());
  }

  CompensateYaw(points, face.face106.yaw);
  for (float v : points) texCoords.push_back(v * 0.5f + 0.5f);
  sourcePositions.insert(sourcePositions.end(), points.begin(), points.end());
  // With no warp slot on, the source and texture lists are filled but no targets are added.
  if (!WarpActive(slots.active)) return targetPositions;

  const float halfW = static_cast<float>(width) / 2, halfH = static_cast<float>(height) / 2;
  DensePixels pixels(kDensePointCount);
  for (int k = 0; k < kDensePointCount; ++k)
    pixels[k] = {halfW + halfW * points[2 * k], halfH + halfH * points[2 * k + 1]};
  std::vector<float>& source = sourcePoints[static_cast<size_t>(i)];
  source.resize(kDenseFloats);
  for (int k = 0; k < kDensePointCount; ++k) source[2 * k] = pixels[k].x, source[2 * k + 1] = pixels[k].y;

  const gx_rect_t& r = face.face106.rect;
  const float rw = static_cast<float>(static_cast<double>(r.right) - r.left);
  const float rh = static_cast<float>(static_cast<double>(r.bottom) - r.top);
  // Colour slots lose their active bit here, although values still holds their strengths.
  const ReshapeFrame frame{slots.values, slots.active & ~kColourSlotMask, face.face106.yaw,
                           std::sqrt(rw * rw + rh * rh), static_cast<float>(width)};
  // A face with points that are not finite is not reshaped: its points stay
  // exactly as they came (the moves would turn an infinite point into NaN).
  const bool finite = std::all_of(source.begin(), source.end(), [](float v) { return std::isfinite(v); });
  if (finite) {
    RunReshapeOperations(frame, pixels);
    // Where the mesh reaches the frame's edge, the border keeps its pixels.
    for (int k = 0; k < kDensePointCount; ++k) {
      const gx_pointf_t kept = KeepFrameEdge({source[2 * k], source[2 * k + 1]},
                                             {pixels[k].x, pixels[k].y}, width, height);
      pixels[k] = {kept.x, kept.y};
    }
  }

  // A face that was not finite still gets its entries, equal to the source pixels, so the target
  // list stays as long as the source list.
  std::vector<float>& warped = warpedPoints[static_cast<size_t>(i)];
  warped.resize(kDenseFloats);
  for (int k = 0; k < kDensePointCount; ++k) {
    warped[2 * k] = pixels[k].x, warped[2 * k + 1] = pixels[k].y;
    targetPositions.push_back((pixels[k].x - halfW) / halfW);
    targetPositions.push_back((pixels[k].y - halfH) / halfH);
  }
  return targetPositions;
}

}  // namespace beautify
}  // namespace dovoradad
