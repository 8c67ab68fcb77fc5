// Small 2-D vector helpers over the float point lists of the makeup meshes
// (two floats per point).
#pragma once

#include <cmath>
#include <cstddef>

#include "du_zadero_human_action.h"
#include "face_geometry/dense_face_points.h"

namespace dovoradad {
namespace mesh_vec {

inline gx_pointf_t P(const DensePoints& a, int i) { return DensePoint(a, static_cast<size_t>(i)); }
inline void Set(DensePoints& a, int i, gx_pointf_t p) { SetDensePoint(a, static_cast<size_t>(i), p); }
inline gx_pointf_t Add(gx_pointf_t a, gx_pointf_t b) { return {a.x + b.x, a.y + b.y}; }
inline gx_pointf_t Sub(gx_pointf_t a, gx_pointf_t b) { return {a.x - b.x, a.y - b.y}; }
inline gx_pointf_t Scale(gx_pointf_t a, float k) { return {a.x * k, a.y * k}; }
inline float Length(gx_pointf_t v) { return std::sqrt(v.x * v.x + v.y * v.y); }
inline float Distance(gx_pointf_t a, gx_pointf_t b) { return Length(Sub(a, b)); }
inline gx_pointf_t Mid(gx_pointf_t a, gx_pointf_t b) { return {0.5f * a.x + 0.5f * b.x, 0.5f * a.y + 0.5f * b.y}; }
// v / |v|; a zero (or non-finite) length leaves v as it is.
inline gx_pointf_t Unit(gx_pointf_t v) {
  const float l = Length(v);
  return l > 0.0f && std::isfinite(l) ? gx_pointf_t{v.x / l, v.y / l} : v;
}
// p += k * dir, in place.
inline void Move(DensePoints& a, int i, float k, gx_pointf_t dir) { Set(a, i, Add(P(a, i), Scale(dir, k))); }

}  // namespace mesh_vec
}  // namespace dovoradad
