/*
 * Grows a dense point array outward from the face outline and builds the triangle lists that join
 * the new rings to the face. Points are read in pixels, pushed away from key point 46 and appended
 * in the array's own form. The forehead is found as the last 17 points on entry, so the point
 * count is taken before anything is appended. The order of the appends then fixes the indices that
 * the triangle lists name. An array with too few points is left unchanged.
 */
#include "face_geometry/face_rings.h"

#include <algorithm>
#include <cmath>

#include "utils/log.h"

namespace dovoradad {

namespace {

constexpr uint32_t kRingPoints = 50;
constexpr uint32_t kForeheadPoints = 17;

// The outline: contour 0-32, the forehead curve, and point 0 again.
RingEntries OutlineEntries(uint32_t n) {
  // 33 + 17 + 1 = 51 entries, as long as a ClosedRing, because stitch_ring_triangles refuses
  // unequal lengths. With n = 305 the middle run is 288 to 304.
  RingEntries ir;
  for (uint32_t i = 0; i <= 32; ++i) ir.push_back(i);
  for (uint32_t i = n - kForeheadPoints; i < n; ++i) ir.push_back(i);
  ir.push_back(0);
  return ir;
}

// first, first + 1, ..., first + 49, first.
RingEntries ClosedRing(uint32_t first) {
  RingEntries ring;
  for (uint32_t k = 0; k < kRingPoints; ++k) ring.push_back(first + k);
  ring.push_back(first);
  return ring;
}

// The ring operations read the contour, the brows, 43 and 46 (and with the
// extra points the brow runs up to 169) and the forehead at the array's end.
bool RingInputPresent(const DensePoints& array, int mode, const char* operation) {
  const size_t least = (mode & 1) ? 170 : kDenseKeyPoints;
  return DenseHasPoints(array, std::max<size_t>(least, kForeheadPoints), operation);
}

gx_pointf_t PixelPoint(const DensePoints& a, const FrameForm& frame, size_t i) {
  return frame.ToPixels(a[2 * i], a[2 * i + 1]);
}

void AppendRingPoints(DensePoints& array, const FrameForm& frame, float factor) {
  // The count from before the loop keeps the forehead entries pointing at the old points while the
  // array grows.
  const uint32_t n = static_cast<uint32_t>(DensePointCount(array));
  const gx_pointf_t c = PixelPoint(array, frame, 46);
  const RingEntries ir = OutlineEntries(n);
  // Entry 50 repeats point 0 and is left out: the ring holds 50 distinct points, and ClosedRing
  // closes it by index.
  for (uint32_t k = 0; k < kRingPoints; ++k) {
    const gx_pointf_t p = PixelPoint(array, frame, ir[k]);
    // With factor 0.5, a point 100 pixels to the right of point 46 gives a ring point 150 pixels
    // to the right of it.
    AppendDensePoint(array, frame.FromPixels({p.x + factor * (p.x - c.x), p.y + factor * (p.y - c.y)}));
  }
}

}  // namespace

void append_face_outer_ring_points(DensePoints& array, int W, int H, int form, float factor) {
  // Mode 0 asks for 106 points only, since just the outline and point 46 are read here.
  if (!RingInputPresent(array, 0, "append_face_outer_ring_points")) return;
  AppendRingPoints(array, FrameForm(W, H, form), factor);
}

void append_interpolated_face_point(DensePoints& array, int W, int H, int form, int a, int b,
                                    float w) {
  const size_t n = DensePointCount(array);
  // A refused index appends nothing, which would shift every later point down by one.
  // append_face_outer_ring names its points by position, so its own count check has to cover the
  // indices it passes.
  if (a < 0 || b < 0 || static_cast<size_t>(a) >= n || static_cast<size_t>(b) >= n) {
    DZ_LOGE("append_interpolated_face_point: index %d or %d outside %zu points", a, b, n);
    return;
  }
  const FrameForm frame(W, H, form);
  const gx_pointf_t pa = PixelPoint(array, frame, static_cast<size_t>(a));
  const gx_pointf_t pb = PixelPoint(array, frame, static_cast<size_t>(b));
  AppendDensePoint(array, frame.FromPixels({(1.0f - w) * pa.x + w * pb.x, (1.0f - w) * pa.y + w * pb.y}));
}

void append_face_outer_ring(DensePoints& array, MeshIndices* list, int mode, int W, int H,
                            int form, float factor) {
  if (!RingInputPresent(array, mode, "append_face_outer_ring")) return;
  const uint32_t n = static_cast<uint32_t>(DensePointCount(array));
  const bool extra = (mode & 1) != 0;
  // New points land at n to n + 49 (ring) and n + 50 (brow midpoint). Without the extra points, n
  // + 51 to n + 54 follow in the order of the calls below; the brow list relies on that order.
  AppendRingPoints(array, FrameForm(W, H, form), factor);
  if (extra)
    append_interpolated_face_point(array, W, H, form, 156, 169, 0.5f);
  else
    append_interpolated_face_point(array, W, H, form, 37, 38, 0.5f);
  if (!extra) {
    append_interpolated_face_point(array, W, H, form, 32, 42, 0.5f);
    append_interpolated_face_point(array, W, H, form, 37, 38, 0.75f);
    append_interpolated_face_point(array, W, H, form, 37, 38, 0.25f);
    append_interpolated_face_point(array, W, H, form, 33, 0, 0.5f);
  }
  // The points are appended with or without a list, so the array layout does not depend on it.
  if (!list) return;
  stitch_ring_triangles(OutlineEntries(n), ClosedRing(n), *list);
  RingEntries forehead;
  for (uint32_t i = n - kForeheadPoints; i < n; ++i) forehead.push_back(i);
  const uint32_t mid = n + 50;
  // Both variants have 17 entries to pair with the 17 forehead points, and both run from contour
  // point 32 to point 0 as the forehead does. The key points alone supply too few brow entries, so
  // interpolated points fill the gaps.
  const RingEntries brows =
      extra ? RingEntries{32, 163, 164, 165, 166, 167, 168, 169, mid, 156, 155, 154, 153, 152, 151,
                          150, 0}
            : RingEntries{32, n + 51, 42, 41, 40, 39, 38, n + 52, mid, n + 53, 37, 36, 35, 34, 33,
                          n + 54, 0};
  stitch_ring_triangles(brows, forehead, *list);
}

void append_face_outer_rings(DensePoints& array, MeshIndices* list, int mode, int W, int H,
                             int form, float amount) {
  if (!RingInputPresent(array, mode, "append_face_outer_rings")) return;
  const uint32_t first = static_cast<uint32_t>(DensePointCount(array));
  append_face_outer_ring(array, list, mode, W, H, form, 0.5f);
  // Read back from the array because the first ring's call adds 51 points with the extra points
  // and 55 without: from first = 305, m is 356 or 360.
  const uint32_t m = static_cast<uint32_t>(DensePointCount(array));
  const FrameForm frame(W, H, form);
  const gx_pointf_t c = PixelPoint(array, frame, 46);
  float ux = array[2 * 43] - array[2 * 46], uy = array[2 * 43 + 1] - array[2 * 46 + 1];
  // If points 43 and 46 coincide, the direction stays zero, each cosine is 0 and the whole ring
  // gets the floor weight.
  const float ul2 = ux * ux + uy * uy;
  if (ul2 > 0.0f) {
    const float ul = std::sqrt(ul2);
    ux /= ul;
    uy /= ul;
  }
  // Outline points facing the forehead direction move out most; every point
  // whose direction is more than ~81 degrees off it gets the floor weight.
  float weights[kRingPoints];
  // Both wider rings are offset from these saved points of the first ring, not one from the other.
  gx_pointf_t offsets[kRingPoints], bases[kRingPoints];
  for (uint32_t k = 0; k < kRingPoints; ++k) {
    const gx_pointf_t p = PixelPoint(array, frame, first + k);
    const gx_pointf_t d = {p.x - c.x, p.y - c.y};
    const float dl2 = d.x * d.x + d.y * d.y;
    gx_pointf_t dn = d;
    if (dl2 > 0.0f) {
      const float dl = std::sqrt(dl2);
      dn = {d.x / dl, d.y / dl};
    }
    const float cosine = ux * dn.x + uy * dn.y;
    // The floor equals 0.15 / 0.85, so the weight has no jump at the cutoff. It peaks at 1 / 0.85,
    // about 1.18.
    weights[k] = cosine < 0.15f ? 0.1764706f : std::min(cosine, 1.0f) / 0.85f;
    offsets[k] = d;
    bases[k] = p;
  }
  const struct {
    float gain, bump, reach;
  } rings[] = {{1.6f, 0.03f, 0.6f}, {1.2f, 0.025f, 1.2f}};
  for (const auto& ring : rings)
    for (uint32_t k = 0; k < kRingPoints; ++k) {
      const float v = weights[k];
      // At the floor weight g is about 0.365 in the first ring and 0.294 in the second. With
      // amount 1 and the reach applied, such a point moves by about 0.22 and 0.35 of its offset,
      // so the second ring lies further out.
      const float g = ring.gain * v + 0.1f * (1.0f - v);
      // Entry 41 is 33 contour points plus 8, the middle of the 17 forehead points. The bump is
      // added to amount, so this point moves out even when amount is 0.
      const float e = k == 41 ? amount + ring.bump : amount;  // the top of the forehead
      const gx_pointf_t d = offsets[k], p = bases[k];
      AppendDensePoint(array, frame.FromPixels({p.x + ((e * d.x) * g) * ring.reach,
                                                p.y + ((e * d.y) * g) * ring.reach}));
    }
  if (!list) return;
  stitch_ring_triangles(ClosedRing(first), ClosedRing(m), *list);
  stitch_ring_triangles(ClosedRing(m), ClosedRing(m + kRingPoints), *list);
}

void stitch_ring_triangles(const RingEntries& A, const RingEntries& B, MeshIndices& list) {
  if (A.size() != B.size()) {
    DZ_LOGE("input vertex array size mismatch: [%zu - %zu]", A.size(), B.size());
    return;
  }
  const size_t n = A.size();
  if (n < 2) return;
  // Checked before the first insert, so a refused call leaves the list as it was.
  const uint32_t largest =
      std::max(*std::max_element(A.begin(), A.end()), *std::max_element(B.begin(), B.end()));
  if (largest > 65535) {
    DZ_LOGE("ring vertex index %u does not fit a 16-bit index list", largest);
    return;
  }
  for (size_t i = 0; i + 1 < n; ++i) {
    const uint16_t b = static_cast<uint16_t>(A[i]), c = static_cast<uint16_t>(B[i]);
    const uint16_t d = static_cast<uint16_t>(A[i + 1]), f = static_cast<uint16_t>(B[i + 1]);
    // Even quads are cut along c-d and odd ones along b-f; both cases keep the same winding. Rings
    // of 51 entries give 50 quads, or 300 indices.
    if (i % 2 == 0)
      list.insert(list.end(), {b, c, d, c, f, d});
    else
      list.insert(list.end(), {b, c, f, b, f, d});
  }
}

}  // namespace dovoradad
