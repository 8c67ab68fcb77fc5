// Bytes -> the standard-face section readers (all three forms) and a Delaunay
// triangulation of the bytes read as coordinates (any doubles, NaN and
// infinities included): no crash, hang or out-of-bounds access.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "face_geometry/delaunay.h"
#include "face_geometry/standard_face.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<float> p, p2, mesh, tex;
  std::vector<uint16_t> t1, t2, t3, mt;
  dovoradad::ReadFaceKeypoints(data, size, p, t1, t2);
  dovoradad::ReadFaceKeypoints(data, size, p, p2, t1, t2, t3, mesh, mt);
  dovoradad::ReadFaceKeypoints(data, size, tex);

  // First byte: coordinates as doubles (odd) or as small integers (even),
  // which gives duplicates, lines and co-circular points often.
  if (size < 1) return 0;
  std::vector<double> xy;
  if (data[0] & 1) {
    xy.resize((size - 1) / sizeof(double));
    // Fewer than eight bytes leave no coordinate and a null data().
    if (!xy.empty()) std::memcpy(xy.data(), data + 1, xy.size() * sizeof(double));
  } else {
    for (size_t i = 1; i < size; ++i) xy.push_back(static_cast<double>(data[i] % 16));
  }
  try {
    const dovoradad::DelaunayTriangulation d(xy);
    const size_t n = xy.size() / 2;
    for (size_t v : d.triangles)
      if (v >= n) __builtin_trap();
    d.hull_area();
  } catch (const std::runtime_error&) {
  }
  return 0;
}
