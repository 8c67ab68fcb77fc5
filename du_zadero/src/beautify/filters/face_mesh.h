// The dense face mesh the smoothing and sharpening filters draw through: the
// 240 face points (key points, then extra points or zeros), eight zeros, the
// lip contour, the forehead curve and one outer ring at factor 0.5 (360
// points), in [-1, 1] frame coordinates; its triangle list and the matching
// standard-face coordinates are built once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "du_zadero_human_action.h"
#include "gl/gl_headers.h"

namespace dovoradad {
namespace beautify {

constexpr int kFaceMeshPoints = 360;
constexpr int kSmoothMouthIndexCount = 66;
// 22 triangles joining key points 96-103 to lip-contour points 260-287.
extern const uint16_t kSmoothMouthIndices[kSmoothMouthIndexCount];

// Dense points of one face for a width x height frame; with ring non-null
// the ring's triangles are appended to it.
void BuildFaceMeshPoints(const du_zadero_face_t& face, int width, int height,
                         std::vector<float>& points, std::vector<uint16_t>* ring);

// The mesh topology: the ring triangles (from the first BuildFaceMeshPoints
// with a list), then the first triangle list of
// "2DFaceKeyPoints" (a failed read logs failureMessage and the build goes
// on), then, when withMouth, the 66 mouth indices. standard: the standard
// points divided by (750, 1334), extended like the frame points in [0, 1].
void BuildFaceMeshTopology(const std::vector<uint16_t>& ring, bool withMouth,
                           const char* failureMessage, std::vector<uint16_t>& indices,
                           std::vector<float>& standard);

// Uploads to a buffer object, generating its name first when it is 0.
void UploadBuffer(GLuint& name, GLenum target, size_t bytes, const void* data, GLenum usage);
// Deletes a live buffer object and sets its name to 0.
void DeleteBuffer(GLuint& name);

// Faces a filter may read: none for a null array or a count of 0 or less.
inline int UsableFaceCount(const du_zadero_face_t* faces, int count) {
  return faces != nullptr && count > 0 ? count : 0;
}

}  // namespace beautify
}  // namespace dovoradad
