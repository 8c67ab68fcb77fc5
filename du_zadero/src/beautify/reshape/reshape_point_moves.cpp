/*
 * Applies the reshape slots to the points a face carries, and holds the geometry that goes with
 * it: sorting faces into groups without overlap, the eye lens with its inverse, and mapping points
 * through a warped mesh. MoveReshapedFacePoints is the guarded way in: it copies the face, lets
 * MoveFinitePoints write in place, and puts the copy back if a coordinate is no longer finite. The
 * slots run in a fixed order on the same points, so a later slot starts from what the earlier ones
 * left.
 */
#include "beautify/reshape/reshape_point_moves.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace dovoradad {
namespace beautify {

namespace {

Vec2 AsVec(gx_pointf_t p) { return {p.x, p.y}; }
gx_pointf_t AsPoint(Vec2 v) { return {v.x, v.y}; }

// The point sets of one output face as the moves address them; a set the
// face does not carry (or carries too few of) is null.
struct FaceSets {
  gx_pointf_t* K;  // 106 key points
  gx_pointf_t* X;  // 134 extra points
  gx_pointf_t* B;  // eyeball centres, left then right
  gx_pointf_t* C;  // eyeball contours, 19 left then 19 right
  // The pointers refer to the face's own arrays, so writing through them changes the face. The
  // extra points need a count of exactly 134, because the moves address them by fixed number; the
  // eyeball sets may be longer than what is used.
  explicit FaceSets(du_zadero_face_t& f)
      : K(f.face106.points_array),
        X(f.p_extra_face_points && f.extra_face_points_count == 134 ? f.p_extra_face_points : nullptr),
        B(f.p_eyeball_center && f.eyeball_center_points_count >= 2 ? f.p_eyeball_center : nullptr),
        C(f.p_eyeball_contour && f.eyeball_contour_points_count >= 38 ? f.p_eyeball_contour
                                                                      : nullptr) {}
  Vec2 k(int i) const { return AsVec(K[i]); }
};

// Both ends of the range are included. The callback changes a copy of the point, which is then
// written back; a null set is skipped, so callers need no test of their own.
template <typename F>
void EachOf(gx_pointf_t* points, int first, int last, F f) {
  if (!points) return;
  for (int i = first; i <= last; ++i) {
    Vec2 p = AsVec(points[i]);
    f(p);
    points[i] = AsPoint(p);
  }
}

// One eye's extra points, eyeball centre and contour (eye 0 left, 1 right).
template <typename F>
void EachOfEye(FaceSets& s, int eye, F f) {
  // The right eye's points follow the left eye's with the same layout: extra points 0-21 then
  // 22-43, contour points 0-18 then 19-37.
  EachOf(s.X, 22 * eye, 22 * eye + 21, f);
  EachOf(s.B, eye, eye, f);
  EachOf(s.C, 19 * eye, 19 * eye + 18, f);
}

void ShiftEyes(FaceSets& s, Vec2 left, Vec2 right) {
  EachOfEye(s, 0, [&](Vec2& p) { p += left; });
  EachOfEye(s, 1, [&](Vec2& p) { p += right; });
}

template <typename F>
void EachOfLips(FaceSets& s, F f) {
  EachOf(s.X, 70, 133, f);
}

// One p passes through the controls in turn, while keys stays fixed, so the order of the list can
// matter.
void ApplyControls(const DensePixels& keys, Vec2& p, const LocalControl* c, int n, float weight) {
  for (int i = 0; i < n; ++i) ApplyControl(keys, p, c[i], weight);
}

// The four mouth controls of the round-face shrink.
void RoundFaceLips(FaceSets& s, const DensePixels& K, float E, float s25) {
  const Vec2 M = K[49] + (K[16] - K[46]) * 0.7f;
  // The negative factor turns the vectors round: each points from its anchor towards K[49] or M
  // and is 7% of that distance long.
  const LocalControl mouth[4] = {{9, (K[9] - K[49]) * -0.07f, 0.9f * E},
                                 {13, (K[13] - M) * -0.07f, E},
                                 {23, (K[23] - K[49]) * -0.07f, 0.9f * E},
                                 {19, (K[19] - M) * -0.07f, E}};
  EachOfLips(s, [&](Vec2& p) { ApplyControls(K, p, mouth, 4, 0.6f * s25); });
}

// Fills five controls for one side of the face from its anchor numbers. The first four vectors are
// 4% of a distance towards K[43] or K[46], and the last is 10% of the way to M, a point 70% of the
// way from K[46] to K[16].
void NarrowFaceControls(const DensePixels& K, float E, const int anchors[5], LocalControl out[5]) {
  const Vec2 M = K[46] + (K[16] - K[46]) * 0.7f;
  const Vec2 second = (K[43] - K[anchors[0]]) * 0.04f;
  out[0] = {anchors[0], second, 0.4f * E};
  out[1] = {anchors[1], (K[46] - K[anchors[1]]) * 0.04f, 0.6f * E};
  out[2] = {anchors[2], second, 0.8f * E};
  out[3] = {anchors[3], (K[46] - K[anchors[3]]) * 0.04f, 0.9f * E};
  out[4] = {anchors[4], (M - K[anchors[4]]) * 0.1f, E};
}

// Slots 34 and 35: the radial pull of every point the face carries.
void HeadPull(FaceSets& s, du_zadero_face_t& face, Vec2 centre, float strength, float k) {
  const gx_rect_t& r = face.face106.rect;
  const float rw = static_cast<float>(static_cast<double>(r.right) - r.left);
  const float rh = static_cast<float>(static_cast<double>(r.bottom) - r.top);
  const float D = std::sqrt(rw * rw + rh * rh);
  auto pull = [&](Vec2& p) { RadialPull(p, centre, strength, k, D); };
  // The pull covers extra points, mesh vertices, eyeball contours and centres; the key points are
  // not among them.
  EachOf(s.X, 0, 133, pull);
  if (face.p_face_mesh && face.p_face_mesh->p_vertices && face.p_face_mesh->vertex_count > 0) {
    for (int i = 0; i < face.p_face_mesh->vertex_count; ++i) {
      gx_point3f_t& v = face.p_face_mesh->p_vertices[i];
      Vec2 p{v.x, v.y};
      pull(p);
      // The pull works in the image plane, so z keeps its value.
      v.x = p.x, v.y = p.y;
    }
  }
  EachOf(s.C, 0, 37, pull);
  EachOf(s.B, 0, 1, pull);
}

}  // namespace

// Estimates the area a face takes up by stretching four directions from point 46: four times the
// way to the brow midpoint, and twice the way to points 4, 16 and 28.
FaceBox ComputeFaceBox(const du_zadero_face_t& face, int index) {
  const gx_pointf_t* K = face.face106.points_array;
  const Vec2 N = AsVec(K[46]);
  const Vec2 brow = (AsVec(K[35]) + AsVec(K[40])) * 0.5f;
  const Vec2 corners[4] = {N + (brow - N) * 4.0f, N + (AsVec(K[4]) - N) * 2.0f,
                           N + (AsVec(K[16]) - N) * 2.0f, N + (AsVec(K[28]) - N) * 2.0f};
  // The maxima start at 0: a face left of x = 0 still measures from there.
  float minX = FLT_MAX, minY = FLT_MAX, maxX = 0, maxY = 0;
  Vec2 sum;
  for (const Vec2& c : corners) {
    sum += c;
    minX = std::min(minX, c.x), maxX = std::max(maxX, c.x);
    minY = std::min(minY, c.y), maxY = std::max(maxY, c.y);
  }
  FaceBox box;
  box.index = index;
  // The centre is the mean of the four corners, which need not be the middle of the extent
  // measured above.
  box.cx = sum.x / 4, box.cy = sum.y / 4;
  // The extent gets a fifth on top: corners from x = 100 to x = 300 give a width of 240.
  box.width = 1.2f * (maxX - minX);
  box.height = 1.2f * (maxY - minY);
  return box;
}

// Greedy grouping: each pass opens a group with the first face left, adds the faces that overlap
// no member so far, and leaves the others in order for the next pass. If A overlaps B and C is
// clear of both, the result is {A, C} and {B}. A pass takes out at least one face, so the loop
// ends; no boxes give no groups.
std::vector<std::vector<int>> GroupFacesApart(const std::vector<FaceBox>& boxes, size_t maxMembers) {
  std::vector<std::vector<int>> groups;
  std::vector<FaceBox> left = boxes;
  maxMembers = std::max<size_t>(maxMembers, 1);
  while (!left.empty()) {
    std::vector<FaceBox> members{left.front()};
    std::vector<FaceBox> rest;
    for (size_t k = 1; k < left.size(); ++k) {
      const FaceBox& b = left[k];
      // A full group treats the remaining faces as overlapping, which sends them to the next pass.
      // Otherwise boxes must overlap on both axes: widths of 100 and 60 overlap in x below a
      // centre distance of 80, and at exactly 80 they count as apart.
      bool overlaps = members.size() >= maxMembers;
      for (const FaceBox& m : members)
        overlaps = overlaps || (std::fabs(b.cx - m.cx) < (b.width + m.width) / 2 &&
                                std::fabs(b.cy - m.cy) < (b.height + m.height) / 2);
      (overlaps ? rest : members).push_back(b);
    }
    std::vector<int> group;
    // The result holds the index stored in each box, not its position in the list.
    for (const FaceBox& m : members) group.push_back(m.index);
    groups.push_back(group);
    left.swap(rest);
  }
  return groups;
}

// Pushes a distance outward inside the radius, with the shift fading to zero at the centre and at
// the rim, so the map joins the unmoved outside without a jump. For radius 100, strength 0.5 and d
// = 50 the result is about 53.8. The negated comparisons also return a NaN distance or radius case
// unchanged.
double LensForward(double d, double radius, double strength) {
  if (!(radius > 0.0) || !(d < radius) || d < 0.0) return d;
  return d + d * (1.0 - std::pow(d / radius, 0.24)) * strength;
}

double LensInverse(double q, double radius, double strength) {
  if (!(radius > 0.0) || !(q < radius) || q <= 0.0) return q;
  // The forward map rises monotonically for strengths below 1 / 0.24 and
  // never moves a point inward, so the answer lies in [0, q].
  double lo = 0.0, hi = q;
  // Forty halvings narrow the interval to q / 2^40, which for q = 100 is about 1e-10.
  for (int i = 0; i < 40; ++i) {
    // If mid maps short of q, the answer lies above it and lo moves up; otherwise hi comes down.
    const double mid = 0.5 * (lo + hi);
    (LensForward(mid, radius, strength) < q ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi);
}

// Uses the curve of LensForward on points in the plane, along the line from the centre. Points of
// both eyes are tested against the one circle, so a call for one eye also moves points of the
// other that fall inside it.
void MoveEyeLensPoints(du_zadero_face_t& face, float cx, float cy, float radius, float strength) {
  FaceSets s(face);
  const Vec2 C{cx, cy};
  auto lens = [&](Vec2& p) {
    const float d = Dist(p, C);
    if (!(d < radius)) return;
    p += (p - C) * ((1.0f - std::pow(d / radius, 0.24f)) * strength);
  };
  EachOf(s.K, 52, 63, lens);
  EachOf(s.K, 72, 77, lens);
  EachOf(s.X, 0, 43, lens);
  EachOf(s.B, 0, 1, lens);
  EachOf(s.C, 0, 37, lens);
}

namespace {

// Every coordinate the moves may write, to undo them when they overflow.
struct FacePointsCopy {
  std::vector<gx_pointf_t> K, X, B, C;
  std::vector<gx_point3f_t> mesh;
  explicit FacePointsCopy(du_zadero_face_t& face) {
    FaceSets s(face);
    // The sizes match what the moves can write: a face with more than two centres or 38 contour
    // points has just those copied.
    K.assign(s.K, s.K + 106);
    if (s.X) X.assign(s.X, s.X + 134);
    if (s.B) B.assign(s.B, s.B + 2);
    if (s.C) C.assign(s.C, s.C + 38);
    if (face.p_face_mesh && face.p_face_mesh->p_vertices && face.p_face_mesh->vertex_count > 0)
      mesh.assign(face.p_face_mesh->p_vertices, face.p_face_mesh->p_vertices + face.p_face_mesh->vertex_count);
  }
  static bool Finite(const gx_pointf_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
      if (!std::isfinite(p[i].x) || !std::isfinite(p[i].y)) return false;
    return true;
  }
  // Tests the face as it is now, not the stored copy, which is why it serves both before and after
  // the moves. The copy supplies just the number of mesh vertices, and z is left out because the
  // moves do not write it.
  bool allFinite(du_zadero_face_t& face) const {
    FaceSets s(face);
    bool ok = Finite(s.K, 106) && (!s.X || Finite(s.X, 134)) && (!s.B || Finite(s.B, 2)) &&
              (!s.C || Finite(s.C, 38));
    for (size_t i = 0; ok && i < mesh.size(); ++i)
      ok = std::isfinite(face.p_face_mesh->p_vertices[i].x) && std::isfinite(face.p_face_mesh->p_vertices[i].y);
    return ok;
  }
  // Relies on the face having the same arrays and counts as when the copy was made.
  void restore(du_zadero_face_t& face) const {
    FaceSets s(face);
    std::copy(K.begin(), K.end(), s.K);
    if (s.X) std::copy(X.begin(), X.end(), s.X);
    if (s.B) std::copy(B.begin(), B.end(), s.B);
    if (s.C) std::copy(C.begin(), C.end(), s.C);
    if (!mesh.empty()) std::copy(mesh.begin(), mesh.end(), face.p_face_mesh->p_vertices);
  }
};

void MoveFinitePoints(const ReshapeSlots& slots, const float* reshaped, du_zadero_face_t& face);

}  // namespace

void MoveReshapedFacePoints(const ReshapeSlots& slots, const float* reshaped, du_zadero_face_t& face) {
  // A face with points that are not finite is not reshaped, and moves that
  // overflow on huge coordinates are undone.
  const FacePointsCopy before(face);
  if (!before.allFinite(face)) return;
  MoveFinitePoints(slots, reshaped, face);
  // The undo covers the key points taken from reshaped as well, so the face ends up either fully
  // moved or as it came.
  if (!before.allFinite(face)) before.restore(face);
}

namespace {

void MoveFinitePoints(const ReshapeSlots& slots, const float* reshaped, du_zadero_face_t& face) {
  FaceSets s(face);
  // These four are measured before the key points are replaced, so they describe the face before
  // the reshape. E, the distance between points 74 and 77, scales nearly all the moves below: with
  // E = 60 and slot 4 at 1, the lips shift by 1.2 pixels.
  const float E = Dist(s.k(74), s.k(77));
  const Vec2 u43 = Unit(s.k(43) - s.k(49));
  const float rhoM = Dist(s.k(90), s.k(84)) / 2;
  const Vec2 Cm = (s.k(98) + s.k(102)) * 0.5f;

  // When given, reshaped must hold at least 212 floats, x and y in turn, in the units of the
  // face's points. On null the key points stay as they are.
  if (reshaped)
    for (int k = 0; k < 106; ++k) s.K[k] = {reshaped[2 * k], reshaped[2 * k + 1]};
  // The slots below take their anchors from this copy, taken after the replacement.
  DensePixels K(106);
  for (int k = 0; k < 106; ++k) K[k] = s.k(k);

  if (s.X) {
    if (slots.on(4)) EachOfLips(s, [&](Vec2& p) { p += u43 * (slots.s(4) * 0.02f * E); });
    if (slots.on(3)) {
      const float c = SafeRatio(slots.s(3) * 0.026f * E, rhoM);
      EachOfLips(s, [&](Vec2& p) { ScaleAbout(p, Cm, c); });
    }
  }
  // Rows in their order; without the 134 extra points only the eyeball
  // parts run (the X sets are then null and move nothing).
  if (slots.on(7)) {
    // The vector runs from point 74 to point 77, so a positive strength moves the eyes apart and a
    // negative one brings them together.
    const Vec2 v = Unit(K[77] - K[74]) * (slots.s(7) * 0.01f * E);
    ShiftEyes(s, v * -1.0f, v);
  }
  if (slots.on(8)) {
    // Strength 1 stands for 2 degrees, converted to radians. The eyes turn in opposite senses, and
    // the eyeball sets are not turned.
    const float theta = -2.0f * slots.s(8) * 3.14159265f / 180.0f;
    EachOf(s.X, 0, 21, [&](Vec2& p) { RotateAbout(p, K[74], theta); });
    EachOf(s.X, 22, 43, [&](Vec2& p) { RotateAbout(p, K[77], -theta); });
  }
  if (slots.on(9) && s.X) {
    // The shift is weighted by the distance from the eye's centre point, so a point on the centre
    // stays put. The two sides move towards each other for a positive strength; the right eye's
    // ranges are the left eye's plus 22.
    const Vec2 v = Unit(K[77] - K[74]) * (slots.s(9) * 0.01f * E);
    const float gL = 0.75f * Dist(K[52], K[55]), gR = 0.75f * Dist(K[61], K[58]);
    auto left = [&](Vec2& p) { p += v * SafeRatio(Dist(K[74], p), gL); };
    auto right = [&](Vec2& p) { p -= v * SafeRatio(Dist(K[77], p), gR); };
    EachOf(s.X, 5, 10, left);
    EachOf(s.X, 17, 21, left);
    EachOf(s.X, 27, 32, right);
    EachOf(s.X, 39, 43, right);
  }
  if (slots.on(10) && s.X) {
    const float q = slots.s(10) * 0.02f * E;
    // Each row moves extra points a and b along the direction from key point to towards key point
    // from. The last three rows are the right eye's, with a and b 22 higher than in the first
    // three.
    const struct {
      int a, b, from, to;
    } rows[6] = {{1, 2, 57, 72}, {0, 11, 52, 53}, {3, 4, 73, 72},
                 {23, 24, 62, 75}, {22, 33, 61, 60}, {25, 26, 76, 75}};
    for (const auto& r : rows) {
      const Vec2 v = Unit(K[r.from] - K[r.to]) * q;
      EachOf(s.X, r.a, r.a, [&](Vec2& p) { p += v; });
      EachOf(s.X, r.b, r.b, [&](Vec2& p) { p += v; });
    }
  }
  if (slots.on(25)) {
    const Vec2 v = Unit(K[74] - K[77]) * (slots.s(25) * 0.09f * E);
    const float gR = Dist(K[6], K[49]), gL = Dist(K[26], K[49]), mu = (gR + gL) / 2;
    // Both eyes move inward for a positive strength, weighted by how wide each side of the face
    // is. With gR = 110 and gL = 90 the mean is 100, so the left eye moves by 0.165 of v and the
    // right by 0.135.
    ShiftEyes(s, v * (-0.15f * SafeRatio(gR, mu)), v * (0.15f * SafeRatio(gL, mu)));
    RoundFaceLips(s, K, E, slots.s(25));
  }
  if (slots.on(26)) {
    const LinePull pull{(K[0] + K[32]) * 0.5f, K[32] - K[0], 0.1f, 0.22f * E, slots.s(26)};
    EachOfLips(s, [&](Vec2& p) { pull.apply(p, K[44], 1.0f); });
  }
  if (slots.on(27)) {
    // Each lip point covers a share of its own way to K[49]: at strength 1, one that is 40 pixels
    // off moves 6.
    EachOfLips(s, [&](Vec2& p) { p += (K[49] - p) * (slots.s(27) * 0.15f); });
    const Vec2 v = Unit(K[79] - K[78]) * (slots.s(27) * 0.01f * E);
    ShiftEyes(s, v, v * -1.0f);
  }
  if (slots.on(28)) EachOfLips(s, [&](Vec2& p) { p += (K[46] - p) * (slots.s(28) * 0.1f); });
  // Without the extra points neither pull runs, so the face mesh and the eyeballs stay put too.
  if (s.X && slots.on(34)) HeadPull(s, face, (K[37] + K[38]) * 0.5f, slots.s(34), 0.3f * E);
  if (s.X && slots.on(35)) HeadPull(s, face, K[46], slots.s(35), 0.3f * E);
  if (slots.on(30)) {
    const int anchors[4] = {9, 23, 14, 18};
    // Points 14 and 18 act at a fifth of the weight of 9 and 23: 0.16 against 0.8 at strength 1.
    const float factor[4] = {1.0f, 1.0f, 0.2f, 0.2f};
    EachOfLips(s, [&](Vec2& p) {
      for (int i = 0; i < 4; ++i)
        ApplyControl(K, p, LocalControl{anchors[i], (K[46] - K[anchors[i]]) * 0.1f, 1.08f * E},
                     0.8f * slots.s(30) * factor[i]);
    });
  }
  if (slots.on(31)) {
    const float r = 1.1f * E;
    const LocalControl controls[3] = {{16, (K[46] - K[16]) * 0.04f, r},
                                      {14, (K[46] - K[14]) * 0.04f, r},
                                      {18, (K[46] - K[18]) * 0.04f, r}};
    EachOfLips(s, [&](Vec2& p) { ApplyControls(K, p, controls, 3, 0.72f * slots.s(31)); });
  }
  if (slots.on(29)) {
    const float W = slots.s(29) * 0.7f;
    // The lists mirror each other: the numbers in a pair add up to 32, as in 1 and 31.
    static const int kLeft[5] = {1, 4, 7, 9, 13}, kRight[5] = {31, 28, 25, 23, 19};
    LocalControl lc[5], rc[5];
    NarrowFaceControls(K, E, kLeft, lc);
    NarrowFaceControls(K, E, kRight, rc);
    // The lips take the controls of both sides, while extra points 44-56 follow the left side
    // alone and 57-69 the right.
    EachOfLips(s, [&](Vec2& p) {
      ApplyControls(K, p, lc, 5, 0.83f * W);
      ApplyControls(K, p, rc, 5, 0.83f * W);
    });
    EachOf(s.X, 44, 56, [&](Vec2& p) { ApplyControls(K, p, lc, 5, 0.97f * W); });
    EachOf(s.X, 57, 69, [&](Vec2& p) { ApplyControls(K, p, rc, 5, 0.97f * W); });
  }
  if (slots.on(32)) {
    // Dividing by half the eye's width makes a point at that distance move by 0.026 of E at
    // strength 1. With E = 60 and an eye 24 wide, cL is 0.13, and a point 12 pixels out moves 1.56
    // further out.
    const float cL = SafeRatio(slots.s(32) * 0.026f * E, Dist(K[55], K[52]) / 2);
    const float cR = SafeRatio(slots.s(32) * 0.026f * E, Dist(K[61], K[58]) / 2);
    EachOfEye(s, 0, [&](Vec2& p) { p -= (K[74] - p) * cL; });
    EachOfEye(s, 1, [&](Vec2& p) { p -= (K[77] - p) * cR; });
  }
  if (slots.on(33)) {
    const float w = slots.s(33) * 0.5f;
    // The planner keeps slot 33 out of the mesh moves, so the lens has to move the key points here
    // as well.
    MoveEyeLensPoints(face, K[74].x, K[74].y, Dist(K[55], K[52]), w);
    // The second eye is read from the face again, not from K, because the first lens may have
    // moved its points.
    const Vec2 right = s.k(77);
    MoveEyeLensPoints(face, right.x, right.y, Dist(s.k(58), s.k(61)), w);
  }
}

}  // namespace

// Carries points along with a mesh: each is located in a source triangle and put at the same
// relative place in the warped one. The first triangle in index order that contains it decides,
// and a point outside all of them stays where it is.
void MapPointsThroughMesh(const std::vector<uint16_t>& indices, const std::vector<float>& source,
                          const std::vector<float>& warped, gx_pointf_t* points, int count) {
  if (!points || count <= 0) return;
  const size_t n = std::min(source.size(), warped.size()) / 2;
  auto at = [](const std::vector<float>& v, size_t i) { return Vec2{v[2 * i], v[2 * i + 1]}; };
  for (int p = 0; p < count; ++p) {
    const Vec2 q = AsVec(points[p]);
    for (size_t t = 0; t + 2 < indices.size(); t += 3) {
      const size_t a = indices[t], b = indices[t + 1], c = indices[t + 2];
      // n is the number of points both lists hold, so a triangle reaching past the shorter one is
      // skipped.
      if (a >= n || b >= n || c >= n) continue;
      double alpha = 0, beta = 0;
      if (!pointInTriangle(at(source, a), at(source, b), at(source, c), q, &alpha, &beta)) continue;
      const Vec2 WA = at(warped, a), WB = at(warped, b), WC = at(warped, c);
      // alpha is the share of corner C and beta that of B, with A taking the rest: 0.25 and 0.5
      // leave 0.25 for A.
      points[p] = AsPoint(WA + (WC - WA) * static_cast<float>(alpha) + (WB - WA) * static_cast<float>(beta));
      break;
    }
  }
}

}  // namespace beautify
}  // namespace dovoradad
