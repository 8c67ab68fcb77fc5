/*
 * Turns a detected face into a fixed-size point list and, separately, builds the triangle list and
 * the standard-face coordinates that go with it. Both point lists pass through the same extension
 * step, so an index names the same spot in the frame points and in the standard ones. The ring
 * triangles come out of the point building and are handed to the topology building, which
 * therefore runs second. Two small helpers manage the buffer objects.
 */
#include "beautify/filters/face_mesh.h"

#include "face_geometry/dense_face_points.h"
#include "face_geometry/face_rings.h"
#include "face_geometry/standard_face.h"
#include "utils/log.h"

namespace dovoradad {
namespace beautify {

const uint16_t kSmoothMouthIndices[kSmoothMouthIndexCount] = {
    260, 96,  287, 261, 260, 287, 261, 287, 286, 97,  261, 286, 97,  286, 103, 262, 97,
    103, 262, 103, 285, 263, 262, 285, 263, 285, 284, 98,  263, 284, 98,  284, 102, 264,
    98,  102, 264, 102, 283, 265, 264, 283, 265, 283, 282, 99,  265, 282, 99,  282, 101,
    266, 99,  101, 266, 101, 281, 267, 266, 281, 267, 281, 280, 100, 267, 280};

namespace {

constexpr int kStandardFaceWidth = 750;
constexpr int kStandardFaceHeight = 1334;

// Everything after the 240 face points: zeros, lips, forehead, ring.
void ExtendFacePoints(std::vector<float>& points, int width, int height, int form,
                      std::vector<uint16_t>* ring) {
  // Sixteen floats are eight points, numbers 240 to 247, so the lip contour starts at 248. The
  // index lists name points by position, which fixes the order of these steps.
  points.insert(points.end(), 16, 0.0f);
  append_lip_contour_points(points);
  append_forehead_points(points, width, height, form);
  append_face_outer_ring(points, ring, 0, width, height, form, 0.5f);
}

}  // namespace

void BuildFaceMeshPoints(const du_zadero_face_t& face, int width, int height,
                         std::vector<float>& points, std::vector<uint16_t>* ring) {
  face_points_to_ndc(face, width, height, points);
  ExtendFacePoints(points, width, height, 1, ring);
  // Brings the list to exactly 360 points, so an index that the topology check lets through has a
  // vertex behind it.
  points.resize(2 * kFaceMeshPoints, 0.0f);
}

void BuildFaceMeshTopology(const std::vector<uint16_t>& ring, bool withMouth,
                           const char* failureMessage, std::vector<uint16_t>& indices,
                           std::vector<float>& standard) {
  indices = ring;
  std::vector<float> points;
  std::vector<uint16_t> first, second;
  if (!getFaceKeypoints(points, first, second)) DZ_LOGE("%s", failureMessage);
  // Triangles naming a point the mesh does not have would draw from past the
  // vertex buffers: left out.
  for (size_t k = 0; k + 2 < first.size(); k += 3) {
    if (first[k] >= kFaceMeshPoints || first[k + 1] >= kFaceMeshPoints || first[k + 2] >= kFaceMeshPoints) {
      DZ_LOGE("face mesh triangle %zu names a point past %d: left out", k / 3, kFaceMeshPoints);
      continue;
    }
    indices.insert(indices.end(), first.begin() + static_cast<long>(k), first.begin() + static_cast<long>(k) + 3);
  }
  if (withMouth) indices.insert(indices.end(), kSmoothMouthIndices, kSmoothMouthIndices + kSmoothMouthIndexCount);
  // Points the read did not supply stay at zero and surplus ones are ignored. A standard point
  // (375, 667) becomes (0.5, 0.5).
  standard.assign(2 * 240, 0.0f);
  for (size_t k = 0; k + 1 < points.size() && k < standard.size(); k += 2) {
    standard[k] = points[k] / kStandardFaceWidth;
    standard[k + 1] = points[k + 1] / kStandardFaceHeight;
  }
  ExtendFacePoints(standard, kStandardFaceWidth, kStandardFaceHeight, 0, nullptr);
  standard.resize(2 * kFaceMeshPoints, 0.0f);
}

void UploadBuffer(GLuint& name, GLenum target, size_t bytes, const void* data, GLenum usage) {
  if (name == 0) glGenBuffers(1, &name);
  glBindBuffer(target, name);
  glBufferData(target, static_cast<GLsizeiptr>(bytes), data, usage);
  glBindBuffer(target, 0);
}

// The zeroed name makes the next UploadBuffer generate a fresh buffer.
void DeleteBuffer(GLuint& name) {
  if (name != 0 && glIsBuffer(name)) glDeleteBuffers(1, &name);
  name = 0;
}

}  // namespace beautify
}  // namespace dovoradad
