// Readers of the built-in standard-face record "2DFaceKeyPoints": eight
// sections, each an int32 element count (machine order) and that many
// elements, no padding:
//   1 float   standard-face points (x, y pairs, pixels of a 750 x 1334 image)
//   2 uint16  triangles over the dense layout without extra points
//   3 uint16  second triangle list over the dense layout
//   4 float   second set of standard-face points
//   5 uint16  triangles over the dense layout with extra points
//   6 float   points of a small separate mesh
//   7 uint16  triangles of that mesh
//   8 float   face-stretch texture coordinates
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace dovoradad {

// Each form fills the caller's arrays with the sections it returns (resized to
// their counts) and is true when every section it needs was read. A count of
// 0 or less, or one that runs past the end of the record, fails (logged);
// arrays filled before the failing section keep their contents.
bool getFaceKeypoints(std::vector<float>& points, std::vector<uint16_t>& triangles,
                      std::vector<uint16_t>& triangles2);
bool getFaceKeypoints(std::vector<float>& points, std::vector<float>& points2,
                      std::vector<uint16_t>& triangles, std::vector<uint16_t>& triangles2,
                      std::vector<uint16_t>& triangles3, std::vector<float>& meshPoints,
                      std::vector<uint16_t>& meshTriangles);
bool getFaceKeypoints(std::vector<float>& texCoords);

// The same over plain record bytes.
bool ReadFaceKeypoints(const unsigned char* data, size_t size, std::vector<float>& points,
                       std::vector<uint16_t>& triangles, std::vector<uint16_t>& triangles2);
bool ReadFaceKeypoints(const unsigned char* data, size_t size, std::vector<float>& points,
                       std::vector<float>& points2, std::vector<uint16_t>& triangles,
                       std::vector<uint16_t>& triangles2, std::vector<uint16_t>& triangles3,
                       std::vector<float>& meshPoints, std::vector<uint16_t>& meshTriangles);
bool ReadFaceKeypoints(const unsigned char* data, size_t size, std::vector<float>& texCoords);

}  // namespace dovoradad
