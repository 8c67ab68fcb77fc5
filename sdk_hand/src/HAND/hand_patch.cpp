/*
 * Cuts a square patch around a hand out of an image and prepares it as float planes. For an
 * upright square, ComputePatchWindow clips it to the image and SamplePatchRows copies the clipped
 * span. For a turned one, TurnedPatchWindow stores the rotation and SampleTurnedPatch tests each
 * cell against the image instead. Both samplers leave cells outside the image untouched, so the
 * caller must fill the planes first. PatchToImage uses the same window to take patch positions
 * back to the image, and the normalisers run on one sampled plane at a time.
 */
#include "hand_patch.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#if defined(__AVX2__)
#include <immintrin.h>
#endif

#include "dz/saturate.h"
#include "vizov/Common/patch_normalize.h"

namespace handsdk {

namespace {

int SatI32(int64_t v) {
  return static_cast<int>(std::min<int64_t>(std::max<int64_t>(v, INT32_MIN), INT32_MAX));
}

// Grid and source positions of one axis.
void AxisWindow(int64_t centre, float side, float scale, int input_size, int limit, int* origin,
                int* s0, int* s1, int* d0, int* d1) {
  const float c = static_cast<float>(centre);
  // The origin may be negative and is kept unclipped for PatchToImage; only the s and d spans are
  // clipped. With centre 50, side 200, scale 2 and input_size 100, the origin is -50 and the end
  // 150, so source 0 to 150 lands on grid 25 to 100.
  const int o = dz::saturate_f32_to_i32(c - side / 2);
  const int end = dz::saturate_f32_to_i32(c + side / 2);
  *origin = o;
  *s0 = std::max(o, 0);
  *d0 = o < 0 ? dz::saturate_f32_to_i32(-static_cast<float>(o) / scale) : 0;
  // Past the far edge the grid span shrinks to match. With origin 500, end 700, limit 640 and
  // scale 2, the source stops at 640 and the grid at 140 / 2 = 70.
  if (end > limit) {
    *s1 = limit;
    *d1 = dz::saturate_f32_to_i32(static_cast<float>(int64_t{limit} - o) / scale);
  } else {
    *s1 = end;
    *d1 = input_size;
  }
  // Rounding of the scale may reach one cell past the grid.
  *d0 = std::max(*d0, 0);
  *d1 = std::min(*d1, input_size);
}

// NV12 and NV21 count as 1 because this is the width of a luma sample; chroma is addressed
// separately. 0 marks a format the samplers refuse.
int BytesPerPixel(int format) {
  switch (format) {
    case CV_PIX_FMT_GRAY8:
    case CV_PIX_FMT_NV12:
    case CV_PIX_FMT_NV21:
      return 1;
    case CV_PIX_FMT_BGR888:
    case CV_PIX_FMT_RGB888:
      return 3;
    case CV_PIX_FMT_BGRA8888:
    case CV_PIX_FMT_RGBA8888:
      return 4;
    default:
      return 0;
  }
}

// The two roundings differ only where the float sum itself rounds: with s0 = 1000 and a step of
// 0.99999, the sum becomes 1001 while the offset form gives 1000.
int SourceIndex(int s0, int s1, int k, float ratio, SampleRounding rounding) {
  const float step = static_cast<float>(k) * ratio;
  const int v = rounding == SampleRounding::kTruncSum
                    ? dz::saturate_f32_to_i32(static_cast<float>(s0) + step)
                    : SatI32(int64_t{s0} + dz::saturate_f32_to_i32(step));
  // Keeps the index inside [s0, s1), so float error at the last cell cannot read past the span.
  return std::min(std::max(v, s0), s1 - 1);
}

}  // namespace

bool ComputePatchWindow(int64_t cx, int64_t cy, float side, int input_size, int width,
                        int height, PatchWindow* w) {
  // Written as a negated comparison so that a NaN side is refused too.
  if (!(side > 0.f) || !std::isfinite(side) || input_size <= 0) return false;
  w->scale = side / static_cast<float>(input_size);
  // A tiny side can underflow to a scale of 0, which AxisWindow would then divide by.
  if (!(w->scale > 0.f)) return false;
  AxisWindow(cx, side, w->scale, input_size, width, &w->x0, &w->sx0, &w->sx1, &w->dx0, &w->dx1);
  AxisWindow(cy, side, w->scale, input_size, height, &w->y0, &w->sy0, &w->sy1, &w->dy0, &w->dy1);
  return true;
}

int SampledPlaneCount(int pixel_format, bool yuv_planes) {
  const int bpp = BytesPerPixel(pixel_format);
  if (bpp == 1) return (yuv_planes && pixel_format == CV_PIX_FMT_NV21) ? 3 : 1;
  return bpp == 0 ? 0 : 3;
}

bool SamplePatchRows(const cv_image_t* image, bool yuv_planes, const PatchWindow& w,
                     int input_size, SampleRounding rounding, float* planes) {
  if (image == nullptr || image->data == nullptr || planes == nullptr) return false;
  const int format = image->pixel_format;
  const int bpp = BytesPerPixel(format);
  if (bpp == 0 || image->width <= 0 || image->height <= 0) return false;
  const bool yuv = yuv_planes && format == CV_PIX_FMT_NV21;
  // Chroma has half the resolution in both directions, so each 2 x 2 block of pixels needs its own
  // complete V, U pair.
  if (yuv && ((image->width | image->height) & 1)) return false;
  const int64_t packed = int64_t{image->width} * bpp;
  // A stride of 0 means rows without padding.
  const int64_t step = image->stride == 0 ? packed : image->stride;
  if (step < packed) return false;

  const int sw = w.sx1 - w.sx0, sh = w.sy1 - w.sy0;
  const int dw = w.dx1 - w.dx0, dh = w.dy1 - w.dy0;
  // A square wholly outside the image is not a failure: the planes keep the caller's fill and the
  // result is true.
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return true;
  // The window lies inside the image by construction; stay inside anyway.
  if (w.sx1 > image->width || w.sy1 > image->height || w.sx0 < 0 || w.sy0 < 0) return false;
  // The ratio comes from the clipped integer spans, not from w.scale, so the grid cells spread
  // over exactly the source pixels that are left.
  const float rx = static_cast<float>(sw) / static_cast<float>(dw);
  const float ry = static_cast<float>(sh) / static_cast<float>(dh);

  // Every row uses the same source columns, so they are worked out once.
  std::vector<int> columns(static_cast<size_t>(dw));
  for (int j = 0; j < dw; ++j) columns[static_cast<size_t>(j)] = SourceIndex(w.sx0, w.sx1, j, rx, rounding);

  const size_t plane = static_cast<size_t>(input_size) * static_cast<size_t>(input_size);
  // Byte order of B, G, R within a pixel.
  const bool rgb = format == CV_PIX_FMT_RGB888 || format == CV_PIX_FMT_RGBA8888;
  const int ib = rgb ? 2 : 0, ir = rgb ? 0 : 2;
  // The interleaved chroma rows follow the luma rows directly and share their stride.
  const uint8_t* chroma = image->data + step * image->height;
  for (int k = w.dy0; k < w.dy1; ++k) {
    const int y = SourceIndex(w.sy0, w.sy1, k - w.dy0, ry, rounding);
    const uint8_t* row = image->data + step * y;
    float* out = planes + static_cast<size_t>(k) * static_cast<size_t>(input_size) + w.dx0;
    if (bpp == 1) {
      for (int j = 0; j < dw; ++j) out[j] = row[columns[static_cast<size_t>(j)]];
      if (yuv) {
        const uint8_t* crow = chroma + step * (y / 2);
        for (int j = 0; j < dw; ++j) {
          // Clearing the low bit finds the start of the pair, which NV21 stores as V then U. Pixel
          // column 7 in row 5 reads chroma row 2, V from byte 6 and U from byte 7.
          const uint8_t* pair = crow + (columns[static_cast<size_t>(j)] & ~1);
          out[plane + static_cast<size_t>(j)] = pair[1];
          out[2 * plane + static_cast<size_t>(j)] = pair[0];
        }
      }
      continue;
    }
    for (int j = 0; j < dw; ++j) {
      const uint8_t* px = row + static_cast<int64_t>(columns[static_cast<size_t>(j)]) * bpp;
      out[static_cast<size_t>(j)] = px[ib];
      out[plane + static_cast<size_t>(j)] = px[1];
      out[2 * plane + static_cast<size_t>(j)] = px[ir];
    }
  }
  return true;
}

void PatchToImage(const PatchWindow& w, float u, float v, float* x, float* y) {
  // Upright example: with x0 = -50 and scale 2, u = 25 gives image column 0. A turned window
  // ignores x0 and y0 and uses ox and oy.
  if (!w.turned) {
    *x = u * w.scale + static_cast<float>(w.x0);
    *y = v * w.scale + static_cast<float>(w.y0);
    return;
  }
  *x = w.ox + w.scale * (w.cos_a * u - w.sin_a * v);
  *y = w.oy + w.scale * (w.sin_a * u + w.cos_a * v);
}

bool TurnedPatchWindow(float cx, float cy, float side, float angle, int input_size,
                       PatchWindow* w) {
  if (!(side > 0.f) || !std::isfinite(side) || !std::isfinite(angle) || !std::isfinite(cx) ||
      !std::isfinite(cy) || input_size <= 0)
    return false;
  *w = PatchWindow();
  w->turned = true;
  w->scale = side / static_cast<float>(input_size);
  w->cos_a = std::cos(angle);
  w->sin_a = std::sin(angle);
  const float h = side / 2;
  // The patch's centre lands on (cx, cy).
  w->ox = cx - (w->cos_a * h - w->sin_a * h);
  // Half the grid times the scale is h, so the rotated (h, h) is subtracted from the centre. For
  // centre (100, 100), side 40 and a quarter turn, the origin is about (120, 80): the patch's
  // first cell shows the square's upper right corner.
  w->oy = cy - (w->sin_a * h + w->cos_a * h);
  // This is the corner of the square before turning. The clipped spans stay 0, so SamplePatchRows
  // would write nothing for such a window.
  w->x0 = dz::saturate_f32_to_i32(std::floor(cx - h));
  w->y0 = dz::saturate_f32_to_i32(std::floor(cy - h));
  return true;
}

#if defined(__AVX2__)
// Eight cells of row v from column u of a 3- or 4-byte image, as the scalar
// loop below computes them: the same float steps for the position (no
// fused steps), the same bounds, the truncated pixel. Each in-bounds cell's
// pixel is one 4-byte gather at its offset (`last`: the highest offset
// whose four bytes lie in the image); false, nothing written, when a cell
// needs a byte past that (the last pixel of a 3-byte image) and the scalar
// loop takes the eight.
bool EightTurnedCells(const uint8_t* data, int32_t step, int bpp, int32_t last, int ib, int ir,
                      const PatchWindow& w, __m256 width, __m256 height, int v, int u,
                      size_t plane, float* out) {
  const __m256 uu = _mm256_add_ps(_mm256_set1_ps(static_cast<float>(u)),
                                  _mm256_setr_ps(0.f, 1.f, 2.f, 3.f, 4.f, 5.f, 6.f, 7.f));
  const __m256 vv = _mm256_set1_ps(static_cast<float>(v));
  const __m256 c = _mm256_set1_ps(w.cos_a), s = _mm256_set1_ps(w.sin_a), k = _mm256_set1_ps(w.scale);
  const __m256 fx = _mm256_add_ps(
      _mm256_set1_ps(w.ox), _mm256_mul_ps(k, _mm256_sub_ps(_mm256_mul_ps(c, uu), _mm256_mul_ps(s, vv))));
  const __m256 fy = _mm256_add_ps(
      _mm256_set1_ps(w.oy), _mm256_mul_ps(k, _mm256_add_ps(_mm256_mul_ps(s, uu), _mm256_mul_ps(c, vv))));
  const __m256 zero = _mm256_setzero_ps();
  // Ordered comparisons are false for NaN, so such a cell counts as outside, as in the scalar
  // loop.
  const __m256 inside = _mm256_and_ps(
      _mm256_and_ps(_mm256_cmp_ps(fx, zero, _CMP_GE_OQ), _mm256_cmp_ps(fy, zero, _CMP_GE_OQ)),
      _mm256_and_ps(_mm256_cmp_ps(fx, width, _CMP_LT_OQ), _mm256_cmp_ps(fy, height, _CMP_LT_OQ)));
  const int cells = _mm256_movemask_ps(inside);
  if (cells == 0) return true;
  const __m256i keep = _mm256_castps_si256(inside);
  // Offsets of the cells outside the image are 0 and never read.
  const __m256i offset = _mm256_and_si256(
      keep, _mm256_add_epi32(_mm256_mullo_epi32(_mm256_cvttps_epi32(fy), _mm256_set1_epi32(step)),
                             _mm256_mullo_epi32(_mm256_cvttps_epi32(fx), _mm256_set1_epi32(bpp))));
  // For a packed 3-byte image of 10 x 1 pixels, last is 30 - 4 = 26. The pixel at offset 27 would
  // need byte 30, so the group is refused.
  if (_mm256_movemask_epi8(_mm256_cmpgt_epi32(offset, _mm256_set1_epi32(last))) != 0) return false;
  const __m256i px = _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), reinterpret_cast<const int*>(data),
                                                 offset, keep, 1);
  const __m256i byte = _mm256_set1_epi32(0xFF);
  // The gathered word is little-endian, so byte n of the pixel sits 8 * n bits up. The fourth
  // byte, alpha or the next pixel's first, is dropped.
  const __m256 b = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(px, 8 * ib), byte));
  const __m256 g = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(px, 8), byte));
  const __m256 r = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(px, 8 * ir), byte));
  float* at = out + u;
  if (cells == 0xFF) {
    _mm256_storeu_ps(at, b);
    _mm256_storeu_ps(at + plane, g);
    _mm256_storeu_ps(at + 2 * plane, r);
  } else {
    // Cells outside keep what the planes hold.
    _mm256_storeu_ps(at, _mm256_blendv_ps(_mm256_loadu_ps(at), b, inside));
    _mm256_storeu_ps(at + plane, _mm256_blendv_ps(_mm256_loadu_ps(at + plane), g, inside));
    _mm256_storeu_ps(at + 2 * plane, _mm256_blendv_ps(_mm256_loadu_ps(at + 2 * plane), r, inside));
  }
  return true;
}
#endif

bool SampleTurnedPatch(const cv_image_t* image, const PatchWindow& w, int input_size,
                       float* planes) {
  if (image == nullptr || image->data == nullptr || planes == nullptr || !w.turned) return false;
  const int bpp = BytesPerPixel(image->pixel_format);
  if (bpp == 0 || image->width <= 0 || image->height <= 0) return false;
  const int64_t packed = int64_t{image->width} * bpp;
  const int64_t step = image->stride == 0 ? packed : image->stride;
  if (step < packed) return false;
  const bool rgb = image->pixel_format == CV_PIX_FMT_RGB888 ||
                   image->pixel_format == CV_PIX_FMT_RGBA8888;
  const int ib = rgb ? 2 : 0, ir = rgb ? 0 : 2;
  const size_t plane = static_cast<size_t>(input_size) * static_cast<size_t>(input_size);
#if defined(__AVX2__)
  // Eight cells at a time where every offset fits 32 bits (one cell at a
  // time a 720p frame's patch took 0.4 ms, most of it waiting on its pixels).
  const int64_t bytes = step * (image->height - 1) + packed;
  // The byte count ends with the last row's pixels, not its padding, because the buffer may stop
  // there. One-byte formats go through the scalar loop.
  const bool gathers = bpp >= 3 && bytes - 4 <= INT32_MAX;
  const __m256 width = _mm256_set1_ps(static_cast<float>(image->width));
  const __m256 height = _mm256_set1_ps(static_cast<float>(image->height));
#endif
  for (int v = 0; v < input_size; ++v) {
    int u = 0;
#if defined(__AVX2__)
    if (gathers) {
      float* row = planes + static_cast<size_t>(v) * static_cast<size_t>(input_size);
      // On a refusal u has not advanced, so the scalar loop finishes the rest of this row. The
      // next row starts with groups of eight again.
      for (; u + 8 <= input_size; u += 8)
        if (!EightTurnedCells(image->data, static_cast<int32_t>(step), bpp, static_cast<int32_t>(bytes - 4),
                              ib, ir, w, width, height, v, u, plane, row))
          break;
    }
#endif
    for (; u < input_size; ++u) {
      float fx, fy;
      PatchToImage(w, static_cast<float>(u), static_cast<float>(v), &fx, &fy);
      // The range is tested on the floats, before truncation: -0.4 would otherwise truncate to 0
      // and pass as the first column. The negated tests also skip NaN.
      if (!(fx >= 0.f) || !(fy >= 0.f) || fx >= static_cast<float>(image->width) ||
          fy >= static_cast<float>(image->height))
        continue;
      const int x = static_cast<int>(fx), y = static_cast<int>(fy);
      const uint8_t* px = image->data + step * y + static_cast<int64_t>(x) * bpp;
      const size_t at = static_cast<size_t>(v) * static_cast<size_t>(input_size) + static_cast<size_t>(u);
      // One-byte formats fill only the first plane, here for NV21 as well.
      if (bpp == 1) {
        planes[at] = px[0];
        continue;
      }
      planes[at] = px[ib];
      planes[plane + at] = px[1];
      planes[2 * plane + at] = px[ir];
    }
  }
  return true;
}

void zscore_plane(float* plane, int n) { vizov::zscore_normalize_patch(plane, n); }

void direct_track_normalize_plane(float* plane) {
  constexpr int kCells = 100 * 100;
  float sum = 0.f, squares = 0.f;
  for (int i = 0; i < kCells; ++i) {
    sum += plane[i];
    squares += plane[i] * plane[i];
  }
  const float mean = sum * 0.0001f;
  // Mean of squares minus square of the mean. With half the cells 10 and half 20, the mean is 15
  // and the variance 250 - 225 = 25, so the cells become -1 and 1.
  float variance = squares * 0.0001f - mean * mean;
  // A flat plane gives 0, or slightly less through rounding, which would break the square root and
  // the division.
  if (!(variance > 0.f)) variance = 1.f;
  const float inv = 1.f / std::sqrt(variance);
  for (int i = 0; i < kCells; ++i) plane[i] = (plane[i] - mean) * inv;
}

float inclusive_iou(const cv_rect_t& a, const cv_rect_t& b) {
  // Widened before subtracting, so extreme coordinates cannot overflow an int. Boxes with columns
  // 0 to 9 and 5 to 14 over the same ten rows overlap in 5 x 10 = 50 pixels, giving 50 / 150,
  // about 0.33.
  const int64_t area_a = (int64_t{a.right} - a.left + 1) * (int64_t{a.bottom} - a.top + 1);
  const int64_t area_b = (int64_t{b.right} - b.left + 1) * (int64_t{b.bottom} - b.top + 1);
  // Each extent is held at 0 separately; two negative extents would otherwise multiply into a
  // positive overlap.
  const int64_t iw = std::max<int64_t>(
      int64_t{std::min(a.right, b.right)} - std::max(a.left, b.left) + 1, 0);
  const int64_t ih = std::max<int64_t>(
      int64_t{std::min(a.bottom, b.bottom)} - std::max(a.top, b.top) + 1, 0);
  const int64_t overlap = iw * ih;
  const int64_t uni = area_a + area_b - overlap;
  if (uni <= 0) return 0.f;
  return static_cast<float>(overlap) / static_cast<float>(uni);
}

}  // namespace handsdk
