// The CPU side of the face exchange kind: the 295-point meshes of a face
// (where it is drawn, in NDC) and of its partner (where its look is taken
// from, in texture coordinates), the triangle list over them, and the size
// and softening radius of the partner's mask.
#pragma once

#include <cstdint>
#include <vector>

#include "du_zadero_human_action.h"
#include "face_geometry/dense_face_points.h"

namespace dovoradad {
namespace ar {
namespace effect {

constexpr int kExchangeMeshPoints = 295;
constexpr int kExchangeStoredPoints = 240;

// The box of the ring around a face: least and greatest coordinate across
// and along the nose line. Kept once known.
struct ExchangeRingBounds {
  float crossMin = 10000.0f, crossMax = -10000.0f, alongMin = 10000.0f, alongMax = -10000.0f;
  bool known = false;
};

// Appends the eight ring points (fresh: the bounds come from this list's
// 106 points and are stored).
void AppendExchangeRing(DensePoints& points, ExchangeRingBounds& bounds, bool fresh);
// Appends the seven forehead points (288-294) extrapolated from the brows.
void AppendExchangeForehead(DensePoints& points);

// A face's 240 points in pixels as the renderer stores them: the 106 points,
// then the extra points when there are exactly 134 (else zeros).
std::vector<gx_pointf_t> ExchangeStoredPoints(const du_zadero_face_t& face);

// The 295 destination points of a face (NDC of a width x height frame).
DensePoints ExchangeDestinationPoints(const du_zadero_face_t& face, int width, int height,
                                      ExchangeRingBounds& bounds);
// The 295 source points of a partner from its stored points (texture
// coordinates).
DensePoints ExchangeSourcePoints(const std::vector<gx_pointf_t>& stored, int width, int height,
                                 ExchangeRingBounds& bounds);

// The record's first triangle list with the 18 forehead triangles appended,
// keeping only triangles whose indices are all at most 294.
std::vector<uint16_t> ExchangeTriangles(const std::vector<uint16_t>& recordTriangles);

// The mask's size: the longer side 200 texels, the shorter at least 1.
void ExchangeMaskSize(int width, int height, int& maskWidth, int& maskHeight);
// Softening radius 1-4 from the partner's face height relative to the frame.
int ExchangeKernelRadius(const gx_rect_t& rect, int frameHeight);

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
