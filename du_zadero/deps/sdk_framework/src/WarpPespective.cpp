// Projective warps with bilinear and nearest sampling, the point-pair warp and
// its transform stabilisation.
#include "WarpPespective.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "AffineTransform2D.h"
#include "dz/avx2_pixels.h"
#include "dz/saturate.h"

namespace imgbase {

namespace {

constexpr int kTile = 32;

template <typename T>
struct PixelInfo {
  using Element = unsigned char;
  static constexpr int channels = static_cast<int>(sizeof(T));
  // Multi-byte pixels round to nearest, grey truncates.
  static constexpr float bias = sizeof(T) > 1 ? 0.5f : 0.0f;
};
// Float maps: one channel of one float, stored unrounded (no bias).
template <>
struct PixelInfo<float> {
  using Element = float;
  static constexpr int channels = 1;
};

template <typename T>
T default_border() {
  T v;
  std::memset(&v, 127, sizeof(T));
  if constexpr (sizeof(T) == 4) reinterpret_cast<unsigned char*>(&v)[3] = 255;
  return v;
}
template <>
float default_border<float>() {
  return 0.0f;
}

// Source position of a destination pixel; false when W is not positive or the
// position is not finite.
inline bool source_position(const float* M, int x, int y, float& sx, float& sy) {
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  const float X = M[2] + (fx * M[0] + fy * M[1]);
  const float Y = M[5] + (fx * M[3] + fy * M[4]);
  const float W = M[8] + (fx * M[6] + fy * M[7]);
  if (!(W > 0.0f)) return false;
  sx = X / W;
  sy = Y / W;
  return std::isfinite(sx) && std::isfinite(sy);
}

// Visits the destination in 32 x 32 tiles, bands from the top, a row stretch
// [x0, x1) of one tile at a time, over rows [y_begin, y_end) only.
template <typename F>
void for_each_tiled_row(int w, int y_begin, int y_end, F stretch) {
  for (int y0 = y_begin; y0 < y_end; y0 += kTile)
    for (int x0 = 0; x0 < w; x0 += kTile) {
      const int y1 = std::min(y0 + kTile, y_end), x1 = std::min(x0 + kTile, w);
      for (int y = y0; y < y1; ++y) stretch(x0, x1, y);
    }
}

// Visits the destination in 32 x 32 tiles, bands from the top.
template <typename F>
void for_each_tiled(int w, int y_begin, int y_end, F pixel) {
  for_each_tiled_row(w, y_begin, y_end, [&](int x0, int x1, int y) {
    for (int x = x0; x < x1; ++x) pixel(x, y);
  });
}

// The requested rows within the destination's.
WarpRows clamp_rows(WarpRows rows, int height) {
  rows.begin = std::max(rows.begin, 0);
  rows.end = std::min(rows.end, height);
  if (rows.end < rows.begin) rows.end = rows.begin;
  return rows;
}

template <typename TOut>
void clear(CImageRef<TOut>& dst, WarpRows rows) {
  if (rows.end > rows.begin && dst.Stride() > 0)
    std::memset(dst.RawData() + static_cast<size_t>(rows.begin) * dst.Stride(), 0,
                static_cast<size_t>(rows.end - rows.begin) * dst.Stride());
}

inline int clampi(long long v, int hi) {
  return static_cast<int>(v < 0 ? 0 : (v > hi ? hi : v));
}

#if DZ_AVX2
// Source positions of 8 destination pixels of row y from column x, as
// source_position computes them, and which of them are interior; the others
// are set to 0 (any lane outside may hold anything before).
struct Positions8 {
  __m256 sx, sy;
  int take;  // bit k: pixel x + k is interior
};

inline Positions8 positions8(const float* M, int x, int y, float lastX, float lastY) {
  const __m256 fx = _mm256_cvtepi32_ps(
      _mm256_add_epi32(_mm256_set1_epi32(x), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
  const __m256 fy = _mm256_set1_ps(static_cast<float>(y));
  auto term = [&](int i) {
    return _mm256_add_ps(_mm256_set1_ps(M[i + 2]),
                         _mm256_add_ps(_mm256_mul_ps(fx, _mm256_set1_ps(M[i])),
                                       _mm256_mul_ps(fy, _mm256_set1_ps(M[i + 1]))));
  };
  const __m256 X = term(0), Y = term(3), W = term(6);
  const __m256 sx = _mm256_div_ps(X, W), sy = _mm256_div_ps(Y, W);
  // W > 0 and -1 < s < last in both directions also rules out every
  // quotient that is not finite.
  const __m256 minus_one = _mm256_set1_ps(-1.0f);
  const __m256 inside = _mm256_and_ps(
      _mm256_and_ps(_mm256_cmp_ps(W, _mm256_setzero_ps(), _CMP_GT_OQ),
                    _mm256_and_ps(_mm256_cmp_ps(sx, minus_one, _CMP_GT_OQ),
                                  _mm256_cmp_ps(sx, _mm256_set1_ps(lastX), _CMP_LT_OQ))),
      _mm256_and_ps(_mm256_cmp_ps(sy, minus_one, _CMP_GT_OQ),
                    _mm256_cmp_ps(sy, _mm256_set1_ps(lastY), _CMP_LT_OQ)));
  return {_mm256_blendv_ps(_mm256_setzero_ps(), sx, inside),
          _mm256_blendv_ps(_mm256_setzero_ps(), sy, inside), _mm256_movemask_ps(inside)};
}

// Bilinear byte samples of 3- and 4-byte pixels for 8 destination pixels of
// one row: positions, quotients, the interior test and the weights 8 wide,
// then each interior pixel's channels in one 128-bit vector with the scalar
// sum order; any other pixel goes to `pixel` (the per-pixel path).
template <int C, typename Pixel>
void bilinear_block8(const float* M, int x, int y, const unsigned char* base, size_t sstride,
                     float lastX, float lastY, unsigned char* out, Pixel pixel) {
  const Positions8 pos = positions8(M, x, y, lastX, lastY);
  const int take = pos.take;
  const __m256 safe_x = pos.sx, safe_y = pos.sy;
  const __m256i ix = _mm256_cvttps_epi32(safe_x), iy = _mm256_cvttps_epi32(safe_y);
  alignas(32) float w[4][8];
  dz::avx2::bilinear_weights(safe_x, safe_y, ix, iy, w);
  alignas(32) int32_t col[8], row[8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(col), ix);
  _mm256_store_si256(reinterpret_cast<__m256i*>(row), iy);
  // Four bytes at a time; a 3-byte pixel's fourth byte only feeds a lane that
  // is never stored. The one pixel with nothing after it in the image (its
  // last, which only the bottom-right tap can be) is read as three bytes.
  auto load = [](const unsigned char* p, bool whole_word) {
    int32_t word = 0;
    if (whole_word)
      std::memcpy(&word, p, 4);
    else
      std::memcpy(&word, p, C);
    return _mm_cvtepi32_ps(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(word)));
  };
  const unsigned char* last = base + (static_cast<size_t>(lastY) * sstride) +
                              static_cast<size_t>(lastX) * C;
  for (int k = 0; k < 8; ++k) {
    if (!(take & (1 << k))) {
      pixel(x + k, y);
      continue;
    }
    const unsigned char* p00 = base + row[k] * sstride + static_cast<size_t>(col[k]) * C;
    const unsigned char* p10 = p00 + sstride;
    const __m128 v = _mm_add_ps(
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_set1_ps(w[0][k]), load(p00, true)),
                              _mm_mul_ps(_mm_set1_ps(w[1][k]), load(p00 + C, true))),
                   _mm_mul_ps(_mm_set1_ps(w[2][k]), load(p10, true))),
        _mm_mul_ps(_mm_set1_ps(w[3][k]), load(p10 + C, p10 + C != last)));
    // Bounded sums: truncation and the two saturating packs give what the
    // scalar saturating conversions give.
    const __m128i i = _mm_cvttps_epi32(_mm_add_ps(v, _mm_set1_ps(0.5f)));
    const int32_t word = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(i, i), i));
    std::memcpy(out + static_cast<size_t>(k) * C, &word, C);
  }
}

// The same for 8 grey pixels, all 8 wide: each lane's two taps of a row come
// from one 4-byte gather. The top row's word starts at the left tap and the
// bottom row's ends at the right one, so neither reads outside the image: an
// interior position has a column left of the last and a row above the last,
// so the top word ends at most one byte into the next row and the bottom
// word starts at least two bytes into the image. The caller has checked
// that every byte offset of the image fits an int32.
template <typename Pixel>
void bilinear_grey8(const float* M, int x, int y, const unsigned char* base, size_t sstride,
                    float lastX, float lastY, unsigned char* out, Pixel pixel) {
  const Positions8 pos = positions8(M, x, y, lastX, lastY);
  const int take = pos.take;
  if (take == 0) {
    for (int k = 0; k < 8; ++k) pixel(x + k, y);
    return;
  }
  const __m256 safe_x = pos.sx, safe_y = pos.sy;
  const __m256i ix = _mm256_cvttps_epi32(safe_x), iy = _mm256_cvttps_epi32(safe_y);
  const __m256 tx = _mm256_sub_ps(safe_x, _mm256_cvtepi32_ps(ix));
  const __m256 ty = _mm256_sub_ps(safe_y, _mm256_cvtepi32_ps(iy));
  const __m256 one = _mm256_set1_ps(1.0f);
  const __m256 ux = _mm256_sub_ps(one, tx), uy = _mm256_sub_ps(one, ty);
  // Lanes outside read the image's first two rows, which an interior exists
  // for; their sums are never stored.
  const __m256i top = _mm256_add_epi32(
      _mm256_mullo_epi32(iy, _mm256_set1_epi32(static_cast<int32_t>(sstride))), ix);
  const __m256i bottom =
      _mm256_add_epi32(top, _mm256_set1_epi32(static_cast<int32_t>(sstride) - 2));
  const int* words = reinterpret_cast<const int*>(base);
  const __m256i t = _mm256_i32gather_epi32(words, top, 1);
  const __m256i b = _mm256_i32gather_epi32(words, bottom, 1);
  const __m256i byte = _mm256_set1_epi32(0xFF);
  auto tap = [&](__m256i word, int shift) {
    return _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(word, shift), byte));
  };
  // The scalar sampler's order: ((w00 p00 + w01 p01) + w10 p10) + w11 p11.
  const __m256 v = _mm256_add_ps(
      _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(_mm256_mul_ps(ux, uy), tap(t, 0)),
                                  _mm256_mul_ps(_mm256_mul_ps(tx, uy), tap(t, 8))),
                    _mm256_mul_ps(_mm256_mul_ps(ux, ty), tap(b, 16))),
      _mm256_mul_ps(_mm256_mul_ps(tx, ty), tap(b, 24)));
  // Bounded sums (an extrapolated one leaves 0 .. 255 a little): truncation
  // and the two saturating packs give the scalar saturating conversions.
  const __m256i i = _mm256_cvttps_epi32(v);
  const __m256i packed = _mm256_packus_epi16(_mm256_packus_epi32(i, i), i);
  const uint32_t lo = static_cast<uint32_t>(_mm256_cvtsi256_si32(packed));
  const uint32_t hi =
      static_cast<uint32_t>(_mm_cvtsi128_si32(_mm256_extracti128_si256(packed, 1)));
  if (take == 0xFF) {
    const uint64_t bytes = lo | static_cast<uint64_t>(hi) << 32;
    std::memcpy(out, &bytes, 8);
    return;
  }
  for (int k = 0; k < 8; ++k) {
    if (take & (1 << k))
      out[k] = static_cast<unsigned char>((k < 4 ? lo : hi) >> (8 * (k & 3)));
    else
      pixel(x + k, y);
  }
}
#endif

template <bool kNative, typename T, typename TOut>
void warp_bilinear(const CImageRef<T>& src, CImageRef<TOut>& dst, const float* M, int border,
                   const TOut* borderValue, WarpRows rows) {
  IMGBASE_ASSERT(!dst.IsNull(), "!dst.IsNull()");
  rows = clamp_rows(rows, dst.Height());
  // A constant border writes every destination pixel; only the others leave
  // pixels at the cleared value.
  if (border != WARP_BORDER_CONSTANT) clear(dst, rows);
  constexpr int C = PixelInfo<T>::channels;
  using Element = typename PixelInfo<T>::Element;
  static_assert(std::is_same_v<T, TOut> || (C == 1 && std::is_same_v<TOut, float>),
                "same pixel type, or grey or float into float");
  const TOut bv = borderValue ? *borderValue : default_border<TOut>();
  const int sw = src.IsNull() ? 0 : src.Width(), sh = src.IsNull() ? 0 : src.Height();
  const unsigned char* base = src.RawData();
  const size_t sstride = static_cast<size_t>(src.Stride());
  auto at = [&](int x, int y) {
    return reinterpret_cast<const Element*>(base + y * sstride + static_cast<size_t>(x) * sizeof(T));
  };
  auto sample = [&](TOut* out, int x0, int x1, int y0, int y1, float fx, float fy) {
    const float w00 = (1.0f - fx) * (1.0f - fy), w01 = fx * (1.0f - fy);
    const float w10 = (1.0f - fx) * fy, w11 = fx * fy;
    const Element *p00 = at(x0, y0), *p01 = at(x1, y0), *p10 = at(x0, y1), *p11 = at(x1, y1);
    for (int c = 0; c < C; ++c) {
      const float v = ((w00 * p00[c] + w01 * p01[c]) + w10 * p10[c]) + w11 * p11[c];
      if constexpr (std::is_same_v<TOut, float>) {
        *out = v;
      } else {
        // Positions in (-1, 0) extrapolate; the byte saturates instead of
        // wrapping, and a position that is not a number (a matrix of
        // non-finite values) gives 0 as the conversion does on Arm.
        const float r = v + PixelInfo<T>::bias;
        reinterpret_cast<unsigned char*>(out)[c] =
            dz::saturate_i32_to_u8(dz::saturate_f32_to_i32(r));
      }
    }
  };
  const float lastX = static_cast<float>(sw - 1), lastY = static_cast<float>(sh - 1);
  const bool has_interior = sw >= 2 && sh >= 2;
  // The grey blocks gather with 32-bit byte offsets.
  [[maybe_unused]] const bool grey_offsets_fit =
      static_cast<uint64_t>(sh) * sstride <= static_cast<uint64_t>(INT32_MAX);
  auto pixel = [&](int x, int y) {
    TOut* out = reinterpret_cast<TOut*>(dst.RawData() + static_cast<size_t>(y) * dst.Stride()) + x;
    float sx, sy;
    if (sw <= 0 || sh <= 0 || !source_position(M, x, y, sx, sy)) {
      if (border == WARP_BORDER_CONSTANT) *out = bv;
      return;
    }
    // trunc(s) >= 0 and trunc(s) + 1 < size is -1 < s < size - 1 for a size
    // of at least 2 (an image one pixel wide or tall has no interior: its
    // positions in (-1, 0) would read a second column or row); inside, the
    // plain conversion is in range.
    if (has_interior && sx > -1.0f && sx < lastX && sy > -1.0f && sy < lastY) {
      const int ix = static_cast<int>(sx), iy = static_cast<int>(sy);
      sample(out, ix, ix + 1, iy, iy + 1, sx - static_cast<float>(ix), sy - static_cast<float>(iy));
    } else if (border == WARP_BORDER_CONSTANT) {
      *out = bv;
    } else if (border == WARP_BORDER_REPLICATE) {
      const int ix = dz::saturate_f32_to_i32(sx), iy = dz::saturate_f32_to_i32(sy);
      sample(out, clampi(ix, sw - 1), clampi(ix + 1LL, sw - 1), clampi(iy, sh - 1),
             clampi(iy + 1LL, sh - 1), sx - static_cast<float>(ix), sy - static_cast<float>(iy));
    }
  };
  for_each_tiled_row(dst.Width(), rows.begin, rows.end, [&](int x, int x1, int y) {
#if DZ_AVX2
    if constexpr (kNative && std::is_same_v<T, TOut> && (C == 3 || C == 4)) {
      if (has_interior) {
        unsigned char* row = dst.RawData() + static_cast<size_t>(y) * dst.Stride();
        for (; x + 8 <= x1; x += 8)
          bilinear_block8<C>(M, x, y, base, sstride, lastX, lastY, row + static_cast<size_t>(x) * C,
                             pixel);
      }
    }
    if constexpr (kNative && std::is_same_v<T, unsigned char> && std::is_same_v<TOut, T>) {
      if (has_interior && grey_offsets_fit) {
        unsigned char* row = dst.RawData() + static_cast<size_t>(y) * dst.Stride();
        for (; x + 8 <= x1; x += 8)
          bilinear_grey8(M, x, y, base, sstride, lastX, lastY, row + x, pixel);
      }
    }
#endif
    for (; x < x1; ++x) pixel(x, y);
  });
}

}  // namespace

template <typename T, typename TOut>
void warpPerspectiveBilinear(const CImageRef<T>& src, CImageRef<TOut>& dst, const float* M,
                             int border, const TOut* borderValue) {
  warp_bilinear<true>(src, dst, M, border, borderValue, WarpRows{});
}

template <typename T>
void warpPerspectiveBilinearRows(const CImageRef<T>& src, CImageRef<T>& dst, const float* M,
                                 int border, const T* borderValue, WarpRows rows) {
  warp_bilinear<true>(src, dst, M, border, borderValue, rows);
}

template <typename T, typename TOut>
void warpPerspectiveBilinearReference(const CImageRef<T>& src, CImageRef<TOut>& dst,
                                      const float* M, int border, const TOut* borderValue) {
  warp_bilinear<false>(src, dst, M, border, borderValue, WarpRows{});
}

template <typename T>
void warpPerspectiveNearest(const CImageRef<T>& src, CImageRef<T>& dst, const float* M,
                            int border, const T* borderValue) {
  warpPerspectiveNearestRows(src, dst, M, border, borderValue, WarpRows{});
}

template <typename T>
void warpPerspectiveNearestRows(const CImageRef<T>& src, CImageRef<T>& dst, const float* M,
                                int border, const T* borderValue, WarpRows rows) {
  IMGBASE_ASSERT(!dst.IsNull(), "!dst.IsNull()");
  rows = clamp_rows(rows, dst.Height());
  if (border != WARP_BORDER_CONSTANT) clear(dst, rows);
  const T bv = borderValue ? *borderValue : default_border<T>();
  const int sw = src.IsNull() ? 0 : src.Width(), sh = src.IsNull() ? 0 : src.Height();
  for_each_tiled(dst.Width(), rows.begin, rows.end, [&](int x, int y) {
    T* out = dst.Row(y) + x;
    float sx, sy;
    bool inside = false;
    int ix = 0, iy = 0;
    if (sw > 0 && sh > 0 && source_position(M, x, y, sx, sy)) {
      ix = dz::saturate_f32_to_i32(sx + 0.5f);
      iy = dz::saturate_f32_to_i32(sy + 0.5f);
      inside = ix >= 0 && ix < sw && iy >= 0 && iy < sh;
    }
    if (inside) *out = src.Row(iy)[ix];
    else if (border == WARP_BORDER_CONSTANT) *out = bv;
  });
}

void warpPerspectiveToFloat(const CImageRef<unsigned char>& src, CImageRef<float>& dst,
                            const float* M, int border, const float* borderValue) {
  warpPerspectiveBilinear<unsigned char, float>(src, dst, M, border, borderValue);
}

void updateStableTransform(AlignTransform& kept, const AlignTransform& candidate, int width,
                           int height, float threshold) {
  const std::vector<Point2f> corners = {{0.0f, 0.0f},
                                        {static_cast<float>(width), static_cast<float>(height)}};
  std::vector<Point2f> k, c;
  perspective_transform_points(kept, corners, k, true);
  perspective_transform_points(candidate, corners, c, true);
  auto len = [](Point2f a, Point2f b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
  };
  const float d = len(k[0], c[0]) + len(k[1], c[1]);
  const float ref = static_cast<float>(static_cast<double>(len(k[0], k[1])) + 0.001);
  // Not-finite projections compare false: such a kept pair is never replaced.
  if (d / ref > threshold) kept = candidate;
}

namespace {
// Inverse by adjugate over determinant, scaled so its last entry is exactly 1.
void invert_homography(const float* m, float* r) {
  const float a[9] = {m[4] * m[8] - m[5] * m[7], m[2] * m[7] - m[1] * m[8],
                      m[1] * m[5] - m[2] * m[4], m[5] * m[6] - m[3] * m[8],
                      m[0] * m[8] - m[2] * m[6], m[2] * m[3] - m[0] * m[5],
                      m[3] * m[7] - m[4] * m[6], m[1] * m[6] - m[0] * m[7],
                      m[0] * m[4] - m[1] * m[3]};
  const float det = m[0] * a[0] + m[1] * a[3] + m[2] * a[6];
  float inv[9];
  for (int k = 0; k < 9; ++k) inv[k] = a[k] / det;
  for (int k = 0; k < 9; ++k) r[k] = inv[k] / inv[8];
}
}  // namespace

AlignTransform estimatePointPairTransform(const std::vector<Point3f>& srcKeyPoints,
                                          const std::vector<Point2f>& dstKeyPoints,
                                          bool useSimilarity) {
  AlignTransform candidate;
  if (useSimilarity) {
    estimate_landmark_similarity(srcKeyPoints, dstKeyPoints, candidate.image_to_patch,
                                 candidate.patch_to_image);
    return candidate;
  }
  if (dstKeyPoints.size() < srcKeyPoints.size())
    throw User_Process_Exception(static_cast<int>(dstKeyPoints.size()),
                                 "fewer destination than source key points in the FUNC "
                                 "warpByPointPairs");
  const size_t n = srcKeyPoints.size();
  std::vector<Point2f> from(dstKeyPoints.begin(), dstKeyPoints.begin() + n), to(n);
  for (size_t i = 0; i < n; ++i) to[i] = Point2f{srcKeyPoints[i].x, srcKeyPoints[i].y};
  findPerspectiveTransform(from, to, candidate.patch_to_image, 0);
  invert_homography(candidate.patch_to_image, candidate.image_to_patch);
  return candidate;
}

template <typename T>
void warpByPointPairs(const std::vector<Point3f>& srcKeyPoints,
                      const std::vector<Point2f>& dstKeyPoints, const CImageRef<T>& src,
                      CImageRef<T>& dst, AlignTransform& transform, const T* borderValue,
                      bool useSimilarity, int interpolation, float threshold) {
  IMGBASE_ASSERT(!dst.IsNull(), "!dst.IsNull()");
  const AlignTransform candidate =
      estimatePointPairTransform(srcKeyPoints, dstKeyPoints, useSimilarity);
  updateStableTransform(transform, candidate, dst.Width(), dst.Height(), threshold);
  if (interpolation == 1)
    warpPerspectiveNearest(src, dst, transform.patch_to_image, WARP_BORDER_CONSTANT, borderValue);
  else
    warpPerspectiveBilinear(src, dst, transform.patch_to_image, WARP_BORDER_CONSTANT,
                            borderValue);
}

template <typename T>
void copySwapRB(const CImageRef<T>& src, CImageRef<Pixel_BGR_888>& dst) {
  if (src.IsNull() || dst.IsNull() || src.Width() != dst.Width() ||
      src.Height() != dst.Height() || src.Height() <= 0)
    return;
  // A private copy of the source lets source and destination share memory.
  const size_t bytes = static_cast<size_t>(src.Height()) * src.Stride();
  unsigned char* tmp = static_cast<unsigned char*>(alignedMalloc(bytes));
  if (tmp == nullptr) return;
  std::memcpy(tmp, src.RawData(), bytes);
  for (int r = 0; r < src.Height(); ++r) {
    const unsigned char* s = tmp + static_cast<size_t>(r) * src.Stride();
    unsigned char* d = dst.RowBytes(r);
    for (int c = 0; c < src.Width(); ++c, s += sizeof(T), d += 3) {
      d[0] = s[2];
      d[1] = s[1];
      d[2] = s[0];
    }
  }
  alignedFree(tmp);
}

#define IMGBASE_WARP_INSTANCES(T)                                                              \
  template void warpPerspectiveBilinear<T, T>(const CImageRef<T>&, CImageRef<T>&, const float*, \
                                              int, const T*);                                   \
  template void warpPerspectiveBilinearReference<T, T>(const CImageRef<T>&, CImageRef<T>&,      \
                                                       const float*, int, const T*);            \
  template void warpPerspectiveNearest<T>(const CImageRef<T>&, CImageRef<T>&, const float*,     \
                                          int, const T*);                                       \
  template void warpPerspectiveBilinearRows<T>(const CImageRef<T>&, CImageRef<T>&, const float*, \
                                               int, const T*, WarpRows);                        \
  template void warpPerspectiveNearestRows<T>(const CImageRef<T>&, CImageRef<T>&, const float*, \
                                              int, const T*, WarpRows);                         \
  template void warpByPointPairs<T>(const std::vector<Point3f>&, const std::vector<Point2f>&,   \
                                    const CImageRef<T>&, CImageRef<T>&, AlignTransform&,        \
                                    const T*, bool, int, float);
IMGBASE_WARP_INSTANCES(unsigned char)
IMGBASE_WARP_INSTANCES(Pixel_BGR_888)
IMGBASE_WARP_INSTANCES(Pixel_RGB_888)
IMGBASE_WARP_INSTANCES(Pixel_BGRA_8888)
IMGBASE_WARP_INSTANCES(Pixel_RGBA_8888)
#undef IMGBASE_WARP_INSTANCES
template void warpPerspectiveBilinear<unsigned char, float>(const CImageRef<unsigned char>&,
                                                            CImageRef<float>&, const float*, int,
                                                            const float*);
template void warpPerspectiveBilinear<float, float>(const CImageRef<float>&, CImageRef<float>&,
                                                    const float*, int, const float*);
template void warpPerspectiveBilinearReference<float, float>(const CImageRef<float>&,
                                                             CImageRef<float>&, const float*, int,
                                                             const float*);
template void copySwapRB<Pixel_RGB_888>(const CImageRef<Pixel_RGB_888>&,
                                        CImageRef<Pixel_BGR_888>&);
template void copySwapRB<Pixel_RGBA_8888>(const CImageRef<Pixel_RGBA_8888>&,
                                          CImageRef<Pixel_BGR_888>&);

}  // namespace imgbase
