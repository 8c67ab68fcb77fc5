/*
 * Fills, extends and repairs flat arrays of face points, mostly in a centred form where the frame
 * runs from -1 to 1 on both axes. Detector points are converted into fixed-size arrays, lip and
 * forehead curves are appended at the end, and nearly closed eyes and mouths are collapsed so that
 * opposite edges coincide. Later steps address points by fixed index, so the order of filling and
 * appending is part of the data format. Distances are measured in pixels, since the two axes have
 * different scales.
 */
#include "face_geometry/dense_face_points.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <initializer_list>

#include "utils/log.h"

namespace dovoradad {

// The centred form puts 0 in the middle: on a frame 720 wide, x = 0.5 gives 360 + 180 = 540, while
// the plain form gives 360.
gx_pointf_t FrameForm::ToPixels(float x, float y) const {
  if (!centred_) return {w_ * x, h_ * y};
  const float hw = w_ / 2.0f, hh = h_ / 2.0f;
  return {hw + hw * x, hh + hh * y};
}

gx_pointf_t FrameForm::FromPixels(gx_pointf_t p) const {
  if (!centred_) return {p.x / w_, p.y / h_};
  const float hw = w_ / 2.0f, hh = h_ / 2.0f;
  return {(p.x - hw) / hw, (p.y - hh) / hh};
}

// Callers return at once on false, so an array that is too short is logged and left unchanged.
bool DenseHasPoints(const DensePoints& a, size_t needed, const char* operation) {
  if (DensePointCount(a) >= needed) return true;
  DZ_LOGE("%s needs %zu face points, the array holds %zu", operation, needed, DensePointCount(a));
  return false;
}

namespace {

// Copies up to `room` points from [points, points + count) into out from point
// `first` on, in centred form.
void PutCentred(const gx_pointf_t* points, int count, size_t first, size_t room, int W, int H,
                DensePoints& out) {
  // Missing points keep the zeros the caller assigned, which in centred form is the middle of the
  // frame.
  if (!points || count <= 0) return;
  const FrameForm centred(W, H, 1);
  // Points beyond the room are dropped, so a larger count cannot spill into the next group.
  const size_t n = std::min(static_cast<size_t>(count), room);
  for (size_t i = 0; i < n; ++i) SetDensePoint(out, first + i, centred.FromPixels(points[i]));
}

Polyline ChainOf(const DensePoints& a, std::initializer_list<int> indices) {
  Polyline chain;
  for (int i : indices) chain.push_back(DensePoint(a, static_cast<size_t>(i)));
  return chain;
}

}  // namespace

// The array has the same size whatever the detector supplied, so the extra points always start at
// kDenseKeyPoints.
void face_points_to_ndc(const du_zadero_face_t& face, int W, int H, DensePoints& out) {
  out.assign(2 * (kDenseKeyPoints + kDenseExtraPoints), 0.0f);
  PutCentred(face.face106.points_array, kDenseKeyPoints, 0, kDenseKeyPoints, W, H, out);
  PutCentred(face.p_extra_face_points, face.extra_face_points_count, kDenseKeyPoints,
             kDenseExtraPoints, W, H, out);
}

void eyeball_points_to_ndc(const du_zadero_face_t& face, int W, int H, DensePoints& out) {
  out.assign(2 * kDenseEyeballPoints, 0.0f);
  const int contour =
      face.p_eyeball_contour ? std::clamp(face.eyeball_contour_points_count, 0, kDenseEyeballPoints)
                             : 0;
  PutCentred(face.p_eyeball_contour, contour, 0, kDenseEyeballPoints, W, H, out);
  // Centre points directly follow the contour points actually present, so their index depends on
  // the contour count; they get only the room left over.
  PutCentred(face.p_eyeball_center, face.eyeball_center_points_count, contour,
             kDenseEyeballPoints - contour, W, H, out);
}

void append_lip_contour_points(DensePoints& array) {
  if (!DenseHasPoints(array, kDenseKeyPoints, "append_lip_contour_points")) return;
  // Two chains close the outer lip loop (84 to 95) and two the inner one (96 to 103), adjacent
  // chains sharing their end points. Their order fixes the layout of the appended block.
  const Polyline chains[] = {ChainOf(array, {84, 85, 86, 87, 88, 89, 90}),
                             ChainOf(array, {96, 97, 98, 99, 100}),
                             ChainOf(array, {90, 91, 92, 93, 94, 95, 84}),
                             ChainOf(array, {100, 101, 102, 103, 96})};
  for (const Polyline& chain : chains)
    for (const gx_pointf_t& p : densify_points_by_spline(chain)) AppendDensePoint(array, p);
}

void append_forehead_points(DensePoints& array, int W, int H, int form) {
  if (!DenseHasPoints(array, kDenseKeyPoints, "append_forehead_points")) return;
  const FrameForm frame(W, H, form);
  // Extrapolation is done in pixels and converted back with the same form, so the array keeps the
  // form it came in.
  auto px = [&](int i) { return frame.ToPixels(array[2 * i], array[2 * i + 1]); };
  const gx_pointf_t p0 = px(0), p1 = px(1), p31 = px(31), p32 = px(32), p43 = px(43),
                    p49 = px(49), p74 = px(74), p77 = px(77);
  // Extends the line from 49 to 43 by 1.3 times its length: with y at 400 and 300, the top lands
  // at 170.
  const gx_pointf_t top = {p43.x + 1.3f * (p43.x - p49.x), p43.y + 1.3f * (p43.y - p49.y)};
  const Polyline A = smooth_resample_polyline(
      {p31, p32, {top.x + (p77.x - p43.x), top.y + (p77.y - p43.y)}, top}, 10);
  const Polyline B = smooth_resample_polyline(
      {p1, p0, {top.x + (p74.x - p43.x), top.y + (p74.y - p43.y)}, top}, 10);
  // Takes 8 points up one side, then 9 down the other, 17 in all. Both chains end at top, so index
  // 9 is taken from B alone.
  for (int i = 1; i <= 8; ++i) AppendDensePoint(array, frame.FromPixels(A[i]));
  for (int i = 9; i >= 1; --i) AppendDensePoint(array, frame.FromPixels(B[i]));
}

namespace {

class CollapseFrame {
 public:
  CollapseFrame(DensePoints& a, int W, int H)
      : a_(a), w_(static_cast<float>(W)), h_(static_cast<float>(H)) {}
  gx_pointf_t P(int i) const { return DensePoint(a_, static_cast<size_t>(i)); }
  void Set(int i, gx_pointf_t p) { SetDensePoint(a_, static_cast<size_t>(i), p); }
  void Copy(int to, int from) { Set(to, P(from)); }
  // Pixel distance of two centred points: 0.1 apart in x on a frame 720 wide is 36 pixels.
  float Gap(gx_pointf_t p, gx_pointf_t q) const {
    // Centred coordinates span 2 over the frame: half the frame size per unit.
    const float dx = w_ * (p.x - q.x) / 2.0f, dy = h_ * (p.y - q.y) / 2.0f;
    return std::sqrt(dx * dx + dy * dy);
  }
  float Gap(int i, int j) const { return Gap(P(i), P(j)); }
  static gx_pointf_t Mid(gx_pointf_t p, gx_pointf_t q) { return {(p.x + q.x) / 2, (p.y + q.y) / 2}; }
  void SetMid(int to, int i, int j) { Set(to, Mid(P(i), P(j))); }

 private:
  DensePoints& a_;
  float w_, h_;
};

// The closing gaps (4 pixels for an eye, 8 for the mouth) are pixels of a
// face the standard face's size, whose pupils lie 190 pixels apart; a smaller
// face takes them at its own scale. Taken at full size, they closed the
// smile of a face 90 pixels wide, 7 pixels open, and the upper lip's mesh
// then spanned the teeth.
constexpr float kStandardPupilDistance = 190.0f;

// Pupils 95 pixels apart give 0.5, so the limits of 4 and 8 become 2 and 4. Larger faces, and
// coinciding pupils, use 1.
float GapScale(const CollapseFrame& f) {
  const float pupils = f.Gap(104, 105);
  return pupils > 0.0f && pupils < kStandardPupilDistance ? pupils / kStandardPupilDistance : 1.0f;
}

void CollapseExtraMouth(CollapseFrame& f, float scale) {
  // Points 201 and 217 are the middle pair (k = 7), and their gap decides for all 15 columns. It
  // is read before the loop because that column may overwrite 201.
  const float D = f.Gap(201, 217);
  for (int k = 0; k < 15; ++k) {
    const int a = 194 + k, b = 210 + k, u = 388 + k, x = 403 + k;
    if (D < 4.0f * scale) {
      f.Copy(a, b);
      f.Copy(u, b);
      f.Copy(x, b);
    } else if (D < 8.0f * scale) {
      f.SetMid(u, a, b);
      f.SetMid(x, a, b);
    } else {
      // Keeps the inner points only if they lie in the order a, u, x, b. At 0, 3, 7, 10 they stay;
      // with u and x swapped, the second test fails (7 > 3) and both move to 5.
      const bool keep = f.Gap(b, x) <= f.Gap(a, b) && f.Gap(a, u) <= f.Gap(a, x) &&
                        f.Gap(b, x) <= f.Gap(b, u) && f.Gap(a, u) <= f.Gap(a, b);
      if (!keep) {
        f.SetMid(u, a, b);
        f.SetMid(x, a, b);
      }
    }
  }
}

}  // namespace

void collapse_closed_eyes_mouth(DensePoints& array, int mode, int W, int H, int lipBlock) {
  const int lips = lipBlock ? kDenseFirstLipPoint : 240;
  // The minimum follows the highest index used: lips + 39 for the lip block, and 417 in the extra
  // mouth rows. With mode 0 and lips at 240, 280 points are enough.
  size_t needed = (mode & 1) ? kDenseKeyPoints : static_cast<size_t>(lips + 40);
  if (mode != 0) needed = std::max<size_t>(needed, 418);
  if (!DenseHasPoints(array, needed, "collapse_closed_eyes_mouth")) return;
  CollapseFrame f(array, W, H);
  // Must be read before points 104 and 105 are rewritten below, or the scale would rest on the
  // moved pupils.
  const float scale = GapScale(f);
  if (f.Gap(72, 73) < 4.0f * scale) {
    f.Copy(57, 53);
    f.Copy(72, 73);
    f.Copy(56, 54);
  }
  // The pupil is centred between the lids whether or not the eye was collapsed.
  f.SetMid(104, 72, 73);
  if (f.Gap(75, 76) < 4.0f * scale) {
    f.Copy(59, 63);
    f.Copy(75, 76);
    f.Copy(60, 62);
  }
  f.SetMid(105, 75, 76);
  if (f.Gap(98, 102) < 8.0f * scale) {
    f.Copy(97, 103);
    f.Copy(98, 102);
    f.Copy(99, 101);
    // The two rows run in opposite directions, so the indices move towards each other: with lips
    // at 240, 252 takes 279 and 259 takes 272.
    if (!(mode & 1))
      for (int k = 0; k < 8; ++k) f.Copy(lips + 12 + k, lips + 39 - k);
  }
  if (mode == 0) return;
  // The denser eye outline has its own test; if it stays open, the pupil keeps the midpoint set
  // above.
  if (f.Gap(111, 122) < 4.0f * scale) {
    for (int k = 0; k < 10; ++k) f.Copy(106 + k, 118 + k);
    f.SetMid(104, 111, 122);
  }
  if (f.Gap(133, 144) < 4.0f * scale) {
    for (int k = 0; k < 10; ++k) f.Copy(128 + k, 140 + k);
    f.SetMid(105, 133, 144);
  }
  CollapseExtraMouth(f, scale);
}

// The caller provides room for two floats per input point. The arithmetic runs in double and is
// rounded once at the end.
void ndc_points_to_pixels(const DensePoints& in, float W, float H, float* out) {
  const size_t n = DensePointCount(in);
  for (size_t i = 0; i < n; ++i) {
    out[2 * i] = static_cast<float>(static_cast<double>(W) * ((in[2 * i] + 1.0) * 0.5));
    out[2 * i + 1] = static_cast<float>(static_cast<double>(H) * ((in[2 * i + 1] + 1.0) * 0.5));
  }
}

void points_bounding_box(const DensePoints& points, float* width, float* height, float centre[2]) {
  const size_t n = DensePointCount(points);
  // Empty input leaves all outputs untouched, so the caller must have set them beforehand.
  if (n == 0) return;
  float minX = FLT_MAX, minY = FLT_MAX, maxX = -FLT_MAX, maxY = -FLT_MAX;
  for (size_t i = 0; i < n; ++i) {
    minX = std::min(minX, points[2 * i]);
    maxX = std::max(maxX, points[2 * i]);
    minY = std::min(minY, points[2 * i + 1]);
    maxY = std::max(maxY, points[2 * i + 1]);
  }
  *width = std::fabs(maxX - minX);
  *height = std::fabs(maxY - minY);
  // This is the middle of the box, not the mean of the points, so a dense cluster does not pull
  // it.
  centre[0] = (maxX + minX) / 2.0f;
  centre[1] = (maxY + minY) / 2.0f;
}

}  // namespace dovoradad
