/*
 * Sorts a face into one of five shape classes from its contour points. The exported function
 * checks its pointers and hands the points to classify_face_shape, which reduces them to a
 * length-to-width ratio and angles and compares these with fixed limits.
 */
#include "human_action/face_shape.h"

#include <cmath>

#include "utils/export_checks.h"

namespace dovoradad {

namespace {

struct Vec {
  float x, y;
};

Vec Sub(const gx_pointf_t& a, const gx_pointf_t& b) { return Vec{a.x - b.x, a.y - b.y}; }

float Length(Vec v) { return std::sqrt(v.x * v.x + v.y * v.y); }

Vec Unit(Vec v) {
  const float sq = v.x * v.x + v.y * v.y;
  // A zero vector comes back unchanged, so two coinciding points make Angle return acos(0), about
  // 1.57, instead of dividing by zero.
  if (!(sq > 0.0f)) return v;
  const float len = std::sqrt(sq);
  return Vec{v.x / len, v.y / len};
}

float Angle(Vec a, Vec b) {
  const Vec ua = Unit(a), ub = Unit(b);
  return std::acos(ua.x * ub.x + ua.y * ub.y);
}

}  // namespace

int classify_face_shape(const du_zadero_106_t& face) {
  const gx_pointf_t* p = face.points_array;
  const gx_pointf_t m{(p[74].x + p[77].x) / 2.0f, (p[74].y + p[77].y) / 2.0f};
  const float length = Length(Sub(m, p[16]));
  float jaw = 0.0f;
  // Takes the widest pair of mirrored points; at k = 16 the point meets itself and adds 0.
  for (int k = 0; k <= 16; ++k) {
    const float w = Length(Sub(p[k], p[32 - k]));
    if (w > jaw) jaw = w;
  }
  const float a1 = Angle(Sub(p[9], p[16]), Sub(p[23], p[16]));
  const float a2 = Angle(Sub(p[7], p[9]), Sub(p[11], p[9]));
  const float a3 = Angle(Sub(p[25], p[23]), Sub(p[21], p[23]));
  const float amax = a3 <= a2 ? a2 : a3;
  const float ratio = length / jaw;
  // Compared in double; written as negations so NaN lands in a class.
  const double r = ratio, chin = a1, cheek = amax;
  // With r 0.75 and cheek 2.95, chin 2.0 gives class 2 and chin 1.8 class 1; r 0.9 with that cheek
  // falls through to 4.
  if (!(r > 0.8) && !(chin < 1.93) && !(cheek <= 2.89)) return 2;
  if (!(r > 0.8) && !(chin >= 1.93) && !(cheek <= 2.89)) return 1;
  if (cheek <= 2.89 && r <= 0.8) return 3;
  if (!(cheek > 2.89) && !(r <= 0.8)) return 5;
  return 4;
}

}  // namespace dovoradad

int du_zadero_human_action_get_face_shape(du_zadero_handle_t handle, const du_zadero_face_t* face,
                                          int* shape) {
  if (handle == nullptr || face == nullptr || shape == nullptr) {
    return dovoradad::RefuseMissing("du_zadero_human_action_get_face_shape",
                                    "handle, face or place for the shape");
  }
  *shape = dovoradad::classify_face_shape(face->face106);
  return 0;
}
