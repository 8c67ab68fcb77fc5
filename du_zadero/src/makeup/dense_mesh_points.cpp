/*
 * Extends a face's point list with computed points whose place in the list is their vertex number.
 * The mouth and eye functions read only the first 240 points, gather their results in a separate
 * list and append it in one go. prepareStandardPoints builds the whole standard list in a fixed
 * order, with the dense mesh's mouth ring and eye region last, at 356 and 418. Changing that order
 * or the size of a block shifts the numbers of the blocks after it.
 */
#include "makeup/dense_mesh_points.h"

#include <algorithm>
#include <cmath>

#include "face_geometry/face_rings.h"
#include "makeup/mesh_vec.h"
#include "utils/log.h"

namespace dovoradad {

using namespace mesh_vec;

void appendMouthRingPoints(DensePoints& points) {
  if (!DenseHasPoints(points, kMakeupBasePoints, "appendMouthRingPoints")) return;
  const gx_pointf_t M = Mid(P(points, 184), P(points, 232));
  gx_pointf_t side[30];
  int sides = 0;
  DensePoints out;
  out.reserve(2 * kMouthRingPoints);
  for (int o = 193; o <= 224; ++o) {
    // Each point o has a partner v: 193-209 pair with 176-192 and 210-224 with 225-239, so no
    // index leaves the 240 base points.
    const int v = o <= 209 ? o - 17 : o + 15;
    const gx_pointf_t Po = P(points, o), Pv = P(points, v);
    if (o == 193 || o == 209) {
      AppendDensePoint(out, lerp_point(Pv, M, 1.2f));
      continue;
    }
    // The three points on each side of 193 and 209 get the larger factor; 222-224 belong here
    // because the ring closes back at 193.
    const bool wide = (o >= 194 && o <= 196) || (o >= 206 && o <= 208) || (o >= 210 && o <= 212) ||
                      (o >= 222 && o <= 224);
    AppendDensePoint(out, lerp_point(Pv, Po, wide ? 2.0f : 1.5f));
    side[sides++] = lerp_point(Po, Pv, 1.5f);
  }
  // The side points wait until the 32 main ones are in, which keeps the two groups contiguous.
  for (int k = 0; k < sides; ++k) AppendDensePoint(out, side[k]);
  points.insert(points.end(), out.begin(), out.end());
}

namespace {

// One eye's references in the list: its contour's first point, the size
// pair, the reach point, the push centre, the nose points rows 5-10 lean
// toward and the partners of rows 13-22.
struct EyeRefs {
  int contour;      // 106 or 128
  int sizeA, sizeB;  // 111/122, 133/144
  int reach;        // 0 or 32
  int centre;       // 162 or 175
  int nose82, nose80;
  int brow[10];     // second points of rows 13-22
};

void AppendEye(DensePoints& points, const EyeRefs& e, float sx, float sy, bool eyelash,
               DensePoints& out) {
  // Pixel form of a difference and back; a zero scale keeps that axis still.
  auto px = [&](gx_pointf_t d) { return gx_pointf_t{d.x * sx, d.y * sy}; };
  auto back = [&](gx_pointf_t d) {
    return gx_pointf_t{sx != 0.0f ? d.x / sx : 0.0f, sy != 0.0f ? d.y / sy : 0.0f};
  };
  auto dist = [&](int i, int j) { return Length(px(Sub(P(points, i), P(points, j)))); };
  const int c = e.contour;
  const float s = dist(e.sizeA, e.sizeB) / 15.0f;
  const float h = dist(c + 10, c + 11) / 2.0f;
  // w fades the pushes as the reach point nears point c + 11: with h = 20 and 12 pixels between
  // them it is 12 / 24 = 0.5.
  float w = h > 0.0f ? dist(e.reach, c + 11) / (1.2f * h) : 0.0f;
  // NaN is replaced first because the comparisons inside clamp cannot catch it.
  w = std::isnan(w) ? 0.0f : std::clamp(w, 0.0f, 1.0f);
  // The floors differ per row: at 12 pixels s is 0.8, which gives a = 0.8, b = 0.8 and cc = 0.9.
  const float a = std::clamp(s, 0.7f, 1.0f), b = std::clamp(s, 0.8f, 1.0f),
              cc = std::clamp(s, 0.9f, 1.0f);
  const gx_pointf_t C = P(points, e.centre);
  // P + k*h*unit(P - from), the step measured in pixels.
  auto push = [&](gx_pointf_t p, gx_pointf_t from, float k) {
    return Add(p, back(Scale(Unit(px(Sub(p, from))), k * h)));
  };
  AppendDensePoint(out, push(P(points, c), C, b * w * 1.1f));
  AppendDensePoint(out, push(P(points, c + 1), C, cc * w));
  AppendDensePoint(out, push(P(points, c + 2), C, 0.9f * w));
  AppendDensePoint(out, push(P(points, c + 3), C, 0.8f * w));
  for (int k = 4; k <= 6; ++k) AppendDensePoint(out, lerp_point(P(points, c + k), P(points, e.nose82), 0.8f));
  for (int k = 7; k <= 9; ++k) AppendDensePoint(out, lerp_point(P(points, c + k), P(points, e.nose80), 0.72f));
  AppendDensePoint(out, lerp_point(P(points, c + 10), P(points, 44), 0.72f));
  AppendDensePoint(out, push(P(points, c + 11), Mid(P(points, e.sizeA), P(points, e.sizeB)), a * w * 1.2f));
  // Rows 13-22 sit between the eye and the brow; the eyelash variant holds
  // rows 13-21 at most k*h from the eye.
  static const float kLash[9] = {0.75f, 0.7f, 0.65f, 0.6f, 0.6f, 0.6f, 0.6f, 0.6f, 0.6f};
  // Row 22 has no kLash entry and takes the midpoint in both variants.
  for (int k = 0; k < 10; ++k) {
    const gx_pointf_t p = P(points, c + 12 + k), q = P(points, e.brow[k]);
    if (!eyelash || k == 9) {
      AppendDensePoint(out, Mid(p, q));
      continue;
    }
    const gx_pointf_t d = px(Sub(q, p));
    // The min keeps a point from passing its partner: with h = 20 row 13 may move 15 pixels, but a
    // partner 12 pixels away stops it there.
    AppendDensePoint(out, Add(p, back(Scale(Unit(d), std::min(Length(d), kLash[k] * h)))));
  }
}

}  // namespace

void appendEyeRegionPoints(DensePoints& points, int W, int H, bool eyelash) {
  if (!DenseHasPoints(points, kMakeupBasePoints, "appendEyeRegionPoints")) return;
  const float sx = static_cast<float>(W) / 2.0f, sy = static_cast<float>(H) / 2.0f;
  static const EyeRefs kEyes[2] = {
      {106, 111, 122, 0, 162, 82, 80, {150, 157, 158, 159, 160, 160, 161, 162, 162, 78}},
      {128, 133, 144, 32, 175, 83, 81, {163, 170, 171, 172, 173, 173, 174, 175, 175, 79}}};
  DensePoints out;
  out.reserve(2 * kEyeRegionPoints);
  for (const EyeRefs& e : kEyes) AppendEye(points, e, sx, sy, eyelash, out);
  points.insert(points.end(), out.begin(), out.end());
}

void prepareStandardPoints(DensePoints& points, const float size[2], bool dense, bool eyelash) {
  if (!DenseHasPoints(points, kMakeupBasePoints, "prepareStandardPoints")) {
    points.clear();
    return;
  }
  // Drops whatever follows the 240 base points, so the blocks appended below land at their fixed
  // numbers.
  points.resize(2 * kMakeupBasePoints);
  for (size_t i = 0; i < points.size(); i += 2) {
    points[i] /= size[0];
    points[i + 1] /= size[1];
  }
  static const float kBorder[16] = {0, 0, 0, 0.5f, 0, 1, 0.5f, 1, 1, 1, 1, 0.5f, 1, 0, 0.5f, 0};
  points.insert(points.end(), kBorder, kBorder + 16);
  // The dense mesh has no lip contour, but 80 zero floats hold its 40 slots so that the forehead
  // still starts at 288.
  if (dense)
    points.insert(points.end(), 80, 0.0f);
  else
    append_lip_contour_points(points);
  const int W = static_cast<int>(kStandardFaceWidth), H = static_cast<int>(kStandardFaceHeight);
  append_forehead_points(points, W, H, 0);
  append_face_outer_ring(points, nullptr, dense ? 1 : 0, W, H, 0, 0.5f);
  if (dense) {
    appendMouthRingPoints(points);
    appendEyeRegionPoints(points, W, H, eyelash);
  }
}

}  // namespace dovoradad
