/*
 * Builds the matching vertex lists and the shared index list for drawing one face's look onto
 * another. The destination and source builders both start from face points, then append the ring,
 * the lip contour and the forehead in that order. The order is a contract: triangles refer to
 * vertices by position, so the same index must mean the same facial spot in both lists. Ring
 * bounds are owned by the caller and passed in by reference, so a measured box can outlive one
 * call. Two small helpers size the mask and choose its blur radius.
 */
#include "face_effects/exchange_mesh.h"

#include <algorithm>
#include <cmath>

namespace dovoradad {
namespace ar {
namespace effect {

namespace {

gx_pointf_t ExAt(const DensePoints& a, int i) { return DensePoint(a, static_cast<size_t>(i)); }
gx_pointf_t ExAdd(gx_pointf_t a, gx_pointf_t b, float k) { return {a.x + k * b.x, a.y + k * b.y}; }
gx_pointf_t ExSub(gx_pointf_t a, gx_pointf_t b) { return {a.x - b.x, a.y - b.y}; }

}  // namespace

void AppendExchangeRing(DensePoints& P, ExchangeRingBounds& bounds, bool fresh) {
  if (DensePointCount(P) < 106) return;
  const gx_pointf_t O = ExAt(P, 46);
  // u is the unit axis from point 46 to point 43 and v its perpendicular. If the two points
  // coincide both are zero, and the whole ring collapses onto O.
  gx_pointf_t u = ExSub(ExAt(P, 43), O);
  const float length = std::sqrt(u.x * u.x + u.y * u.y);
  if (length > 0.0f) u = {u.x / length, u.y / length};
  const gx_pointf_t v{-u.y, u.x};
  if (fresh) {
    ExchangeRingBounds b;
    // Inverted starting values, so that the first measured point replaces them.
    b.crossMin = 1000.0f, b.crossMax = -1000.0f, b.alongMin = 1000.0f, b.alongMax = -1000.0f;
    for (int k = 0; k < 106; ++k) {
      const gx_pointf_t d = ExSub(ExAt(P, k), O);
      const float across = d.x * v.x + d.y * v.y, along = d.x * u.x + d.y * u.y;
      b.crossMin = std::min(b.crossMin, across);
      b.crossMax = std::max(b.crossMax, across);
      b.alongMin = std::min(b.alongMin, along);
      b.alongMax = std::max(b.alongMax, along);
    }
    b.known = true;
    bounds = b;
  }
  // O is one of the 106 measured points, so the minima are at most 0 and the maxima at least 0;
  // scaling by 1.2 therefore widens the box on both sides. An along range of -0.5 to 0.3 becomes
  // -0.6 to 0.36.
  const float bmin = bounds.crossMin * 1.2f, bmax = bounds.crossMax * 1.2f;
  const float amin = bounds.alongMin * 1.2f, amax = bounds.alongMax * 1.2f;
  auto corner = [&](float b, float a) { return ExAdd(ExAdd(O, v, b), u, a); };
  const gx_pointf_t C1 = corner(bmin, amax), C2 = corner(bmin, amin), C3 = corner(bmax, amax),
                    C4 = corner(bmax, amin);
  auto mid = [](gx_pointf_t a, gx_pointf_t b) { return gx_pointf_t{(a.x + b.x) / 2, (a.y + b.y) / 2}; };
  // Walks round the box, corner then edge midpoint. Changing this order would attach the ring
  // triangles to the wrong vertices.
  for (const gx_pointf_t p : {C1, mid(C1, C2), C2, mid(C2, C4), C4, mid(C4, C3), C3, mid(C3, C1)})
    AppendDensePoint(P, p);
}

void AppendExchangeForehead(DensePoints& P) {
  if (DensePointCount(P) < 106) return;
  auto at = [&](int i) { return ExAt(P, i); };
  // Continues the line from 67 through 37 by six times their gap: with y = 0.42 and 0.40 the new
  // point lands at 0.40 - 6 * 0.02 = 0.28. The outer points use factors of 3 and 4, so the top
  // edge comes out arched.
  const gx_pointf_t c = ExAdd(at(37), ExSub(at(37), at(67)), 6.0f);
  const gx_pointf_t e = ExAdd(at(38), ExSub(at(38), at(68)), 6.0f);
  const gx_pointf_t brow = ExSub(at(40), at(70));
  const gx_pointf_t points[7] = {ExAdd(at(33), ExSub(at(35), at(65)), 3.0f),
                                 ExAdd(at(35), ExSub(at(35), at(65)), 4.0f),
                                 c,
                                 {(c.x + e.x) / 2.0f, (c.y + e.y) / 2.0f},
                                 e,
                                 ExAdd(at(40), brow, 4.0f),
                                 ExAdd(at(42), brow, 3.0f)};
  for (const gx_pointf_t& p : points) AppendDensePoint(P, p);
}

std::vector<gx_pointf_t> ExchangeStoredPoints(const du_zadero_face_t& face) {
  std::vector<gx_pointf_t> out(kExchangeStoredPoints, gx_pointf_t{0.0f, 0.0f});
  std::copy(face.face106.points_array, face.face106.points_array + 106, out.begin());
  if (face.p_extra_face_points && face.extra_face_points_count == 134)
    std::copy(face.p_extra_face_points, face.p_extra_face_points + 134, out.begin() + 106);
  return out;
}

DensePoints ExchangeDestinationPoints(const du_zadero_face_t& face, int width, int height,
                                      ExchangeRingBounds& bounds) {
  DensePoints out;
  face_points_to_ndc(face, width, height, out);
  AppendExchangeRing(out, bounds, true);
  append_lip_contour_points(out);
  collapse_closed_eyes_mouth(out, 0, width, height, 1);
  // Has to come last, since the forehead triangles expect these points at 288-294.
  AppendExchangeForehead(out);
  return out;
}

DensePoints ExchangeSourcePoints(const std::vector<gx_pointf_t>& stored, int width, int height,
                                 ExchangeRingBounds& bounds) {
  DensePoints out;
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  // Pixels become fractions of the frame, so width and height must not be zero.
  for (const gx_pointf_t& p : stored) AppendDensePoint(out, {p.x / w, p.y / h});
  // Two floats per point: this pads or trims the list to exactly 240 points, so the ring starts at
  // index 240 whatever was stored.
  out.resize(2 * kExchangeStoredPoints, 0.0f);
  // Measures the box only if the caller's bounds are not known yet; otherwise the given ones are
  // reused.
  AppendExchangeRing(out, bounds, !bounds.known);
  append_lip_contour_points(out);
  AppendExchangeForehead(out);
  return out;
}

std::vector<uint16_t> ExchangeTriangles(const std::vector<uint16_t>& record) {
  static const uint16_t kForehead[18][3] = {
      {288, 0, 33},   {288, 33, 289}, {289, 33, 34},  {289, 34, 35},  {289, 35, 36},
      {289, 36, 37},  {289, 37, 290}, {290, 37, 291}, {291, 37, 38},  {291, 38, 292},
      {292, 38, 293}, {293, 38, 39},  {293, 39, 40},  {293, 40, 41},  {293, 41, 42},
      {293, 42, 294}, {294, 42, 32},  {38, 37, 67}};
  // Drops an incomplete last triangle (10 indices keep 9); otherwise the appended forehead triples
  // would be read out of step.
  std::vector<uint16_t> all(record.begin(), record.end() - record.size() % 3);
  for (const auto& t : kForehead) all.insert(all.end(), t, t + 3);
  std::vector<uint16_t> kept;
  for (size_t i = 0; i + 2 < all.size(); i += 3)
    if (all[i] <= 294 && all[i + 1] <= 294 && all[i + 2] <= 294)
      kept.insert(kept.end(), all.begin() + i, all.begin() + i + 3);
  return kept;
}

void ExchangeMaskSize(int width, int height, int& mw, int& mh) {
  if (width <= 0 || height <= 0) {
    mw = mh = 1;
    return;
  }
  if (width < height) {
    // 1080 x 1920 gives 200 * 1080 / 1920 = 112 by 200. The long long product cannot overflow int
    // for large frames.
    mw = static_cast<int>(200LL * width / height);
    mh = 200;
  } else {
    mw = 200;
    mh = static_cast<int>(200LL * height / width);
  }
  // A very thin frame would otherwise round to a zero-sized texture.
  mw = std::max(mw, 1);
  mh = std::max(mh, 1);
}

int ExchangeKernelRadius(const gx_rect_t& rect, int frameHeight) {
  if (frameHeight <= 0) return 1;
  // The face's height as a real fraction of the frame: an integer quotient
  // would give 1 for every face shorter than the frame.
  const double r = std::fabs(static_cast<double>(rect.bottom) - rect.top) / frameHeight;
  // A face 480 high in a 1920 frame gives r = 0.25 and a radius of 3. Below one sixth of the frame
  // the radius stays at 1, and from one third upwards it stays at 4.
  const double k = std::floor(12.0 * r);
  return static_cast<int>(std::min(4.0, std::max(1.0, k)));
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
