// Separable convolution: a vertical pass into one row buffer with 256-entry
// margins holding the edge values, then a horizontal pass without bounds tests.
#include "Convolution2D.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <type_traits>
#include <vector>

#include "dz/avx2_pixels.h"
#include "dz/saturate.h"

namespace imgbase {

namespace {

constexpr int kMargin = 256;

#if DZ_AVX2
// Byte rows with 32-bit sums that cannot overflow: integer sums are exact in
// any order, so the taps of both passes are summed in registers, 8 values at
// a time, and each row buffer is written once. Returns the values done.
int vertical_native(const unsigned char* const* rows, const int* kv, int width, int w,
                    int32_t* T) {
  int x = 0;
  // Taps that are all >= 0 and sum to at most 257 keep every partial sum of
  // bytes within 255 * 257 = 65535: 16-bit lanes hold them exactly, 16 at a
  // time (the library's Gaussians are such kernels).
  int total = 0;
  bool narrow = true;
  for (int i = 0; i < width && narrow; ++i) {
    narrow = kv[i] >= 0 && kv[i] <= 257;
    total += kv[i];
  }
  if (narrow && total <= 257) {
    for (; x + 16 <= w; x += 16) {
      __m256i acc = _mm256_setzero_si256();
      for (int i = 0; i < width; ++i) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[i] + x));
        acc = _mm256_add_epi16(
            acc, _mm256_mullo_epi16(_mm256_cvtepu8_epi16(b), _mm256_set1_epi16(static_cast<int16_t>(kv[i]))));
      }
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(T + x),
                          _mm256_cvtepu16_epi32(_mm256_castsi256_si128(acc)));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(T + x + 8),
                          _mm256_cvtepu16_epi32(_mm256_extracti128_si256(acc, 1)));
    }
  }
  for (; x + 8 <= w; x += 8) {
    __m256i acc = _mm256_setzero_si256();
    for (int i = 0; i < width; ++i) {
      const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows[i] + x));
      acc = _mm256_add_epi32(acc,
                             _mm256_mullo_epi32(_mm256_cvtepu8_epi32(b), _mm256_set1_epi32(kv[i])));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(T + x), acc);
  }
  return x;
}

// D[x] = the fixed-point store of sum over k of kh[k] T[x - half + k].
int horizontal_native(const int32_t* T, const int* kh, int width, int half, int w,
                      unsigned char* D) {
  int x = 0;
  const __m256i zero = _mm256_setzero_si256(), top = _mm256_set1_epi32(255 * 65536 - 1);
  for (; x + 8 <= w; x += 8) {
    __m256i acc = _mm256_setzero_si256();
    for (int k = 0; k < width; ++k)
      acc = _mm256_add_epi32(
          acc, _mm256_mullo_epi32(
                   _mm256_loadu_si256(reinterpret_cast<const __m256i*>(T + x - half + k)),
                   _mm256_set1_epi32(kh[k])));
    // store_fixed: below 0 -> 0, from 255 * 65536 on -> 255, else u >> 16.
    const __m256i v = _mm256_srli_epi32(_mm256_min_epi32(_mm256_max_epi32(acc, zero), top), 16);
    const __m256i over = _mm256_cmpgt_epi32(acc, top);
    const __m256i bytes32 = _mm256_or_si256(v, _mm256_and_si256(over, _mm256_set1_epi32(255)));
    const __m128i lo = _mm256_castsi256_si128(bytes32), hi = _mm256_extracti128_si256(bytes32, 1);
    const __m128i packed = _mm_packus_epi16(_mm_packus_epi32(lo, hi), _mm_setzero_si128());
    _mm_storel_epi64(reinterpret_cast<__m128i*>(D + x), packed);
  }
  return x;
}
#endif

// Acc: accumulator of the passes; Store converts the horizontal sum. kNative:
// byte rows with 32-bit sums take the native blocks where built.
template <bool kNative, typename TIn, typename TOut, typename K, typename Acc, typename Store>
void separable(const CImageRef<TIn>& src, CImageRef<TOut>& dst, const K* kh, const K* kv,
               int width, Store store) {
  IMGBASE_ASSERT(src.Width() <= dst.Width() && src.Height() <= dst.Height(),
                 "src.Width() <= dst.Width() && src.Height() <= dst.Height()");
  IMGBASE_ASSERT(width < CONV2D_MAX_SIZE, "ksize < CONV2D_MAX_SIZE");
  const int w = src.Width(), h = src.Height();
  if (w <= 0 || h <= 0 || width <= 0) return;
  std::vector<Acc> buf(static_cast<size_t>(w) + 2 * kMargin), sum(static_cast<size_t>(w));
  Acc* T = buf.data() + kMargin;
  Acc* U = sum.data();
  const int half = width / 2;
  // Both passes run tap by tap over whole rows, so each element still sums its
  // taps in order from 0 while the inner loops stay simple for the vectoriser.
  constexpr bool kBlocks = kNative && std::is_same_v<TIn, unsigned char> &&
                           std::is_same_v<TOut, unsigned char> && std::is_same_v<K, int> &&
                           std::is_same_v<Acc, int32_t>;
  std::vector<const TIn*> rows(static_cast<size_t>(width));
  for (int y = 0; y < h; ++y) {
    for (int i = 0; i < width; ++i) rows[i] = src.Row(std::min(std::max(y - half + i, 0), h - 1));
    int x0 = 0;
#if DZ_AVX2
    if constexpr (kBlocks) x0 = vertical_native(rows.data(), kv, width, w, T);
#endif
    std::fill(T + x0, T + w, Acc(0));
    for (int i = 0; i < width; ++i) {
      const TIn* S = rows[i];
      const Acc k = static_cast<Acc>(kv[i]);
      for (int x = x0; x < w; ++x) T[x] = T[x] + k * static_cast<Acc>(S[x]);
    }
    // The horizontal pass reads `half` values past each end.
    for (int m = 1; m <= half; ++m) {
      T[-m] = T[0];
      T[w - 1 + m] = T[w - 1];
    }
    TOut* D = dst.Row(y);
    x0 = 0;
#if DZ_AVX2
    if constexpr (kBlocks) x0 = horizontal_native(T, kh, width, half, w, D);
#endif
    std::fill(U + x0, U + w, Acc(0));
    for (int k = 0; k < width; ++k) {
      const Acc c = static_cast<Acc>(kh[k]);
      const Acc* t = T - half + k;
      for (int x = x0; x < w; ++x) U[x] = U[x] + c * t[x];
    }
    for (int x = x0; x < w; ++x) D[x] = store(U[x]);
  }
}

inline unsigned char store_fixed(int64_t u) {
  return static_cast<unsigned char>(u < 0 ? 0 : (u < 255 * 65536 ? u >> 16 : 255));
}

template <bool kNative>
void convolve_bytes(const CImageRef<unsigned char>& src, CImageRef<unsigned char>& dst,
                    const int* kh, const int* kv, int width) {
  // 32-bit sums when the kernels cannot overflow them (every kernel of this
  // library), 64-bit otherwise.
  int64_t sv = 0, sh = 0;
  const bool valid = width > 0 && width < CONV2D_MAX_SIZE;
  for (int i = 0; valid && i < width; ++i) {
    sv += std::abs(static_cast<int64_t>(kv[i]));
    sh += std::abs(static_cast<int64_t>(kh[i]));
  }
  if (valid && sv * sh * 255 < (int64_t(1) << 31)) {
    separable<kNative, unsigned char, unsigned char, int, int32_t>(
        src, dst, kh, kv, width, [](int32_t u) { return store_fixed(u); });
  } else {
    separable<false, unsigned char, unsigned char, int, int64_t>(src, dst, kh, kv, width,
                                                                store_fixed);
  }
}

}  // namespace

void convolve2D(const CImageRef<unsigned char>& src, CImageRef<unsigned char>& dst,
                const int* kh, const int* kv, int width) {
  convolve_bytes<true>(src, dst, kh, kv, width);
}

void convolve2DReference(const CImageRef<unsigned char>& src, CImageRef<unsigned char>& dst,
                         const int* kh, const int* kv, int width) {
  convolve_bytes<false>(src, dst, kh, kv, width);
}

void convolve2D(const CImageRef<float>& src, CImageRef<float>& dst, const float* kh,
                const float* kv, int width) {
  separable<false, float, float, float, float>(src, dst, kh, kv, width,
                                               [](float u) { return u; });
}

void convolve2DFloatKernel(const CImageRef<unsigned char>& src, CImageRef<unsigned char>& dst,
                           const float* kh, const float* kv, int width) {
  separable<false, unsigned char, unsigned char, float, float>(src, dst, kh, kv, width, [](float u) {
    return dz::saturate_i32_to_u8(dz::saturate_f32_to_i32(u));
  });
}

void gaussianKernel(float* out, int n, float sigma) {
  if (sigma <= 0.000001f) sigma = ((n - 1) * 0.5f - 1.0f) * 0.3f + 0.8f;
  const float centre = (n - 1) * 0.5f;
  const float s2 = sigma * sigma;
  float sum = 0.0f;
  for (int i = 0; i < n; ++i) {
    const float d = static_cast<float>(i) - centre;
    out[i] = std::exp(-0.5f * d * d / s2);
  }
  for (int i = 0; i < n; ++i) sum += out[i];
  for (int i = 0; i < n; ++i) out[i] /= sum;
}

namespace {
void int_gaussian(int* taps, int width, float sigma) {
  float k[CONV2D_MAX_SIZE];
  gaussianKernel(k, width, sigma);
  for (int i = 0; i < width; ++i) taps[i] = dz::saturate_f32_to_i32(k[i] * 256.0f + 0.5f);
}
}  // namespace

void gaussianBlur(const CImageRef<unsigned char>& src, CImageRef<unsigned char>& dst, int width,
                  float sigma) {
  IMGBASE_ASSERT(width <= CONV2D_MAX_SIZE, "width <= CONV2D_MAX_SIZE");
  if (width <= 0) return;
  int taps[CONV2D_MAX_SIZE];
  int_gaussian(taps, width, sigma);
  convolve2D(src, dst, taps, taps, width);
}

void gaussianBlur(const CImageRef<float>& src, CImageRef<float>& dst, int width, float sigma) {
  IMGBASE_ASSERT(width <= CONV2D_MAX_SIZE, "width <= CONV2D_MAX_SIZE");
  if (width <= 0) return;
  float k[CONV2D_MAX_SIZE];
  gaussianKernel(k, width, sigma);
  convolve2D(src, dst, k, k, width);
}

void extractChannel(CImageRef<unsigned char>& dst, const CImageRef<Pixel_BGR_888>& src,
                    int channel, int dstOffset) {
  IMGBASE_ASSERT(src.Width() == dst.Width(), "srcImg.Width()==Width()");
  IMGBASE_ASSERT(src.Height() == dst.Height(), "srcImg.Height()==Height()");
  for (int r = 0; r < src.Height(); ++r) {
    const unsigned char* s = src.RowBytes(r) + channel;
    unsigned char* d = dst.Row(r) + dstOffset;
    for (int c = 0; c < src.Width() - dstOffset; ++c) d[c] = s[3 * c];
  }
}

void insertChannel(CImageRef<Pixel_BGR_888>& dst, const CImageRef<unsigned char>& src,
                   int srcOffset, int channel) {
  IMGBASE_ASSERT(src.Width() == dst.Width(), "srcImg.Width()==Width()");
  IMGBASE_ASSERT(src.Height() == dst.Height(), "srcImg.Height()==Height()");
  for (int r = 0; r < src.Height(); ++r) {
    const unsigned char* s = src.Row(r) + srcOffset;
    unsigned char* d = dst.RowBytes(r) + channel;
    for (int c = 0; c < src.Width() - srcOffset; ++c) d[3 * c] = s[c];
  }
}

// Each channel is blurred in place on its plane, so the vertical pass of row y
// reads rows above it that already hold filtered values; the system's blurred
// colour images are made that way and kept so.
void gaussianBlurBGR(const CImageRef<Pixel_BGR_888>& src, CImageRef<Pixel_BGR_888>& dst,
                     int width, float sigma) {
  IMGBASE_ASSERT(width <= CONV2D_MAX_SIZE, "width <= CONV2D_MAX_SIZE");
  if (width <= 0) return;
  CImageRef<unsigned char> plane(src.Width(), src.Height());
  if (!plane.Allocate()) return;
  int taps[CONV2D_MAX_SIZE];
  for (int c = 0; c < 3; ++c) {
    extractChannel(plane, src, c, 0);
    int_gaussian(taps, width, sigma);
    convolve2D(plane, plane, taps, taps, width);
    insertChannel(dst, plane, 0, c);
  }
  plane.Free();
}

void boxBlur(const CImageRef<unsigned char>& src, CImageRef<unsigned char>& dst, int width) {
  IMGBASE_ASSERT(width <= CONV2D_MAX_SIZE, "width <= CONV2D_MAX_SIZE");
  if (width <= 0) return;
  float k[CONV2D_MAX_SIZE];
  for (int i = 0; i < width; ++i) k[i] = 1.0f / static_cast<float>(width);
  convolve2DFloatKernel(src, dst, k, k, width);
}

namespace {
void deriv_kernel(int s, int order, bool normalize, float* out) {
  if (s == 3) {
    const int k0[3] = {1, 2, 1}, k1[3] = {-1, 0, 1}, k2[3] = {1, -2, 1};
    const int* k = order == 0 ? k0 : (order == 1 ? k1 : k2);
    const float scale = normalize ? 1.0f / static_cast<float>(1 << std::max(s - order - 1, 0)) : 1.0f;
    for (int i = 0; i < 3; ++i) out[i] = static_cast<float>(k[i]) * scale;
    return;
  }
  if (s == 1) {
    out[0] = 1.0f;
    return;
  }
  std::vector<long long> k(s + 1, 0);
  k[0] = 1;
  for (int i = 0; i < s - order - 1; ++i)
    for (int j = s; j >= 1; --j) k[j] += k[j - 1];
  for (int i = 0; i < order; ++i) {
    for (int j = s; j >= 1; --j) k[j] = k[j - 1] - k[j];
    k[0] = -k[0];
  }
  const float scale =
      normalize && s - order - 1 > 0 ? std::ldexp(1.0f, -(s - order - 1)) : 1.0f;
  for (int i = 0; i < s; ++i) out[i] = static_cast<float>(k[i]) * scale;
}
}  // namespace

int getDerivKernels(int dx, int dy, int ksize, bool normalize, float* kx, float* ky) {
  // The kernel arrays of the callers hold CONV2D_MAX_SIZE taps.
  if (ksize < 1 || ksize >= CONV2D_MAX_SIZE) return 0;
  const int sx = (ksize == 1 && dx > 0) ? 3 : ksize;
  const int sy = (ksize == 1 && dy > 0) ? 3 : ksize;
  if (ksize % 2 == 0 || ksize > 31)
    std::fprintf(stderr, "The kernel size must be odd and not larger than 31");
  IMGBASE_ASSERT(dx >= 0 && dy >= 0 && dx + dy > 0, "dx >= 0 && dy >= 0 && dx + dy > 0");
  deriv_kernel(sx, dx, normalize, kx);
  deriv_kernel(sy, dy, normalize, ky);
  return 1;
}

void sobel(const CImageRef<unsigned char>& src, CImageRef<unsigned char>& dst, int dx, int dy,
           int ksize) {
  IMGBASE_ASSERT(dx <= CONV2D_MAX_SIZE && dy <= CONV2D_MAX_SIZE,
                 "dx <= CONV2D_MAX_SIZE && dy <= CONV2D_MAX_SIZE");
  float kx[CONV2D_MAX_SIZE], ky[CONV2D_MAX_SIZE];
  if (!getDerivKernels(dx, dy, ksize, false, kx, ky)) return;
  // Size 1 gives a three-tap derivative beside a one-tap smoothing kernel; the
  // single tap becomes the centre of three so one width serves both passes.
  const int width = ksize == 1 ? 3 : ksize;
  if (ksize == 1) {
    if (dx == 0) kx[0] = 0.0f, kx[1] = 1.0f, kx[2] = 0.0f;
    if (dy == 0) ky[0] = 0.0f, ky[1] = 1.0f, ky[2] = 0.0f;
  }
  // Rounded to nearest on both sides of zero: adding 0.5 and truncating made a
  // -1 tap -255, and the kernels stopped summing to zero.
  int ih[CONV2D_MAX_SIZE], iv[CONV2D_MAX_SIZE];
  for (int i = 0; i < width; ++i) {
    ih[i] = dz::saturate_f32_to_i32(std::round(kx[i] * 256.0f));
    iv[i] = dz::saturate_f32_to_i32(std::round(ky[i] * 256.0f));
  }
  convolve2D(src, dst, ih, iv, width);
}

void medianBlur(const CImageRef<unsigned char>& src, CImageRef<unsigned char>& dst, int m) {
  IMGBASE_ASSERT(m % 2 != 0, "m % 2 != 0");
  const int w = src.Width(), h = src.Height(), r = m / 2;
  if (w <= 0 || h <= 0 || m <= 0) return;
  std::vector<unsigned char> win(static_cast<size_t>(m) * m);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      size_t n = 0;
      for (int i = -r; i <= r; ++i) {
        const unsigned char* s = src.Row(std::min(std::max(y + i, 0), h - 1));
        for (int j = -r; j <= r; ++j) win[n++] = s[std::min(std::max(x + j, 0), w - 1)];
      }
      std::sort(win.begin(), win.end());
      dst.Row(y)[x] = win[win.size() / 2];
    }
}

}  // namespace imgbase
