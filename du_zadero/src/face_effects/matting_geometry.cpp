/*
 * Computes the quads for face matting from plain numbers, without GL calls. The sequence image is
 * scaled by one factor c until it covers the frame, and the window's position and size go through
 * that same factor, so the face lands where the sequence shows its window.
 */
#include "face_effects/matting_geometry.h"

#include <algorithm>
#include <cmath>

namespace dovoradad {
namespace ar {
namespace effect {

namespace {

constexpr float kMattingDegree = 0.0174532925f;

bool MattingPositive(float v) { return std::isfinite(v) && v > 0.0f; }

// Corners (-d, d), (d, d), (-d, -d), (d, -d) turned by r radians and moved
// to the centre.
void MattingSquare(float d, float r, float cx, float cy, float* out) {
  static const float kSigns[8] = {-1, 1, 1, 1, -1, -1, 1, -1};
  const float c = std::cos(r), s = std::sin(r);
  for (int i = 0; i < 4; ++i) {
    const float x = kSigns[2 * i] * d, y = kSigns[2 * i + 1] * d;
    out[2 * i] = c * x + s * y + cx;
    out[2 * i + 1] = c * y - s * x + cy;
  }
}

}  // namespace

bool FaceMattingSequenceQuad(float W, float H, float sw, float sh, FaceMattingQuad& quad) {
  if (!MattingPositive(W) || !MattingPositive(H) || !MattingPositive(sw) || !MattingPositive(sh))
    return false;
  // The larger ratio covers the frame, and the excess width is split between both sides while
  // excess height runs past +1. A 500 x 500 sequence on a 2000 x 1000 frame has c = 4, l = 1 and u
  // = 3.
  const float c = std::max(W / sw, H / sh);
  const float l = sw * c / W, u = 2.0f * sh * c / H - 1.0f;
  const float v[8] = {-l, u, l, u, -l, -1.0f, l, -1.0f};
  std::copy(v, v + 8, quad.v);
  return true;
}

gx_pointf_t FaceMattingTopPoint(const du_zadero_106_t& face) {
  const gx_pointf_t a = face.points_array[43], b = face.points_array[49];
  // Continues the line from point 49 through point 43 by 1.3 times their distance: y values of 200
  // and 100 give -30.
  return {a.x + 1.3f * (a.x - b.x), a.y + 1.3f * (a.y - b.y)};
}

bool FaceMattingFaceQuads(const du_zadero_106_t& face, gx_pointf_t top, float W, float H,
                          float sw, float sh, float faceScale, const FaceMattingWindow* window,
                          FaceMattingQuad& source, FaceMattingQuad& target) {
  if (!MattingPositive(W) || !MattingPositive(H) || !MattingPositive(sw) || !MattingPositive(sh))
    return false;
  const gx_pointf_t* P = face.points_array;
  const float c = std::max(W / sw, H / sh);
  const float h = std::hypot(top.x - P[16].x, top.y - P[16].y);
  const float F = 0.5f * h * faceScale;
  const float Sx = (P[4].x + P[28].x) / 2.0f;
  const float Sy = (P[16].y + (P[35].y + P[40].y) / 2.0f) / 2.0f;
  // Worked on locally, so a failure leaves the caller's quads as they were.
  FaceMattingQuad src, dst;
  MattingSquare(F, face.roll * kMattingDegree, Sx, Sy, src.v);
  // Divided after the turn, so the cut stays square in pixels on a frame that is not.
  for (int i = 0; i < 4; ++i) {
    src.v[2 * i] /= W;
    src.v[2 * i + 1] /= H;
  }
  float Dx = W / 2.0f, Dy = H / 2.0f, d = std::min(W, H) / 4.0f, rotation = 0.0f;
  if (window) {
    const float width = std::hypot(P[32].x - P[0].x, P[32].y - P[0].y);
    if (!MattingPositive(width)) return false;
    // Takes off the half of the excess width that is cut on the left. For W = 1000, H = 2000 and a
    // 500 x 500 sequence, c = 4 and x = 250 gives 1000 - 500 = 500, the frame's middle.
    Dx = c * window->x - (sw * c - W) / 2.0f;
    Dy = c * window->y;
    d = h / width * c * window->scale;
    rotation = window->rotation * kMattingDegree;
  }
  MattingSquare(d, rotation, Dx, Dy, dst.v);
  for (int i = 0; i < 4; ++i) {
    dst.v[2 * i] = (dst.v[2 * i] - W / 2.0f) / (W / 2.0f);
    dst.v[2 * i + 1] = (dst.v[2 * i + 1] - H / 2.0f) / (H / 2.0f);
  }
  for (float v : src.v)
    if (!std::isfinite(v)) return false;
  for (float v : dst.v)
    if (!std::isfinite(v)) return false;
  source = src;
  target = dst;
  return true;
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
