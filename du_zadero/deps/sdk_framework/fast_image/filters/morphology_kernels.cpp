// Erode (minimum) and dilate (maximum). An element of ones takes the separable
// rectangle path (about kr + kc comparisons per value); any other element
// folds one shifted source row per member. Element positions outside the image are
// ignored; a pixel that no member reaches keeps the start value.
//
// Float folds start from -+FLT_MAX on both paths, so values above 255 survive
// erosion and negative values survive dilation whatever the element.
//
// On x86-64 with AVX2, byte folds run 32 lanes wide before the 16-lane blocks
// (minimum and maximum of bytes are exact, so any lane width gives the same
// bytes); the 16-lane path stays the reference (the _reference names).
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "dz/simd.h"
#include "scratch_buffer.h"
#include "velrix_filters_kernels.h"

#if defined(__AVX2__) && !defined(__aarch64__)
#define VELRIX_MORPH_AVX2 1
#include <immintrin.h>
#else
#define VELRIX_MORPH_AVX2 0
#endif

namespace {

struct MinOp {
  static uint8_t start(uint8_t) { return 255; }
  static float start(float) { return FLT_MAX; }
  static uint8_t fold(uint8_t a, uint8_t b) { return a < b ? a : b; }
  // NaN wins, as the vector minimum does.
  static float fold(float a, float b) {
    if (std::isnan(a) || std::isnan(b)) return NAN;
    return a < b ? a : b;
  }
  static uint8x16_t fold(uint8x16_t a, uint8x16_t b) { return vminq_u8(a, b); }
  static float32x4_t fold(float32x4_t a, float32x4_t b) { return vminq_f32(a, b); }
#if VELRIX_MORPH_AVX2
  static __m256i fold(__m256i a, __m256i b) { return _mm256_min_epu8(a, b); }
#endif
};

struct MaxOp {
  static uint8_t start(uint8_t) { return 0; }
  static float start(float) { return -FLT_MAX; }
  static uint8_t fold(uint8_t a, uint8_t b) { return a > b ? a : b; }
  static float fold(float a, float b) {
    if (std::isnan(a) || std::isnan(b)) return NAN;
    return a > b ? a : b;
  }
  static uint8x16_t fold(uint8x16_t a, uint8x16_t b) { return vmaxq_u8(a, b); }
  static float32x4_t fold(float32x4_t a, float32x4_t b) { return vmaxq_f32(a, b); }
#if VELRIX_MORPH_AVX2
  static __m256i fold(__m256i a, __m256i b) { return _mm256_max_epu8(a, b); }
#endif
};

template <class T>
struct Vec;
template <>
struct Vec<uint8_t> {
  using V = uint8x16_t;
  static constexpr int kLanes = 16;
  static V dup(uint8_t v) { return vdupq_n_u8(v); }
  static V load(const uint8_t* p) { return vld1q_u8(p); }
  static void store(uint8_t* p, V v) { vst1q_u8(p, v); }
};
template <>
struct Vec<float> {
  using V = float32x4_t;
  static constexpr int kLanes = 4;
  static V dup(float v) { return vdupq_n_f32(v); }
  static V load(const float* p) { return vld1q_f32(p); }
  static void store(float* p, V v) { vst1q_f32(p, v); }
};

#if VELRIX_MORPH_AVX2
// 32 byte lanes.
struct Wide {
  using V = __m256i;
  static constexpr int kLanes = 32;
  static V dup(uint8_t v) { return _mm256_set1_epi8(static_cast<char>(v)); }
  static V load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
  static void store(uint8_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
};
#endif

// Whether a fold over T takes the 32-lane blocks first.
template <bool kNative, class T>
constexpr bool kWide = VELRIX_MORPH_AVX2 && kNative && std::is_same_v<T, uint8_t>;

// out[e] = fold over j < taps of in[e + j * stride], e in [0, n), starting
// from the start value in both the vector blocks and the tail.
template <bool kNative, class Op, class T>
void fold_run(const T* in, int64_t stride, int32_t taps, int64_t n, T* out) {
  using VT = Vec<T>;
  const T start = Op::start(T());
  int64_t e = 0;
#if VELRIX_MORPH_AVX2
  if constexpr (kWide<kNative, T>) {
    for (; e + Wide::kLanes <= n; e += Wide::kLanes) {
      Wide::V v = Wide::dup(start);
      for (int32_t j = 0; j < taps; ++j) v = Op::fold(v, Wide::load(in + e + j * stride));
      Wide::store(out + e, v);
    }
  }
#endif
  for (; e + VT::kLanes <= n; e += VT::kLanes) {
    typename VT::V v = VT::dup(start);
    for (int32_t j = 0; j < taps; ++j) v = Op::fold(v, VT::load(in + e + j * stride));
    VT::store(out + e, v);
  }
  for (; e < n; ++e) {
    T v = start;
    for (int32_t j = 0; j < taps; ++j) v = Op::fold(v, in[e + j * stride]);
    out[e] = v;
  }
}

// acc[e] = fold(acc[e], in[e]) for e in [0, n).
template <bool kNative, class Op, class T>
void fold_into(T* acc, const T* in, int64_t n) {
  using VT = Vec<T>;
  int64_t e = 0;
#if VELRIX_MORPH_AVX2
  if constexpr (kWide<kNative, T>) {
    for (; e + Wide::kLanes <= n; e += Wide::kLanes)
      Wide::store(acc + e, Op::fold(Wide::load(acc + e), Wide::load(in + e)));
  }
#endif
  for (; e + VT::kLanes <= n; e += VT::kLanes)
    VT::store(acc + e, Op::fold(VT::load(acc + e), VT::load(in + e)));
  for (; e < n; ++e) acc[e] = Op::fold(acc[e], in[e]);
}

// out[e] = fold over the n rows of rows[i][e], from the start value.
template <bool kNative, class Op, class T>
void fold_rows(T* const* rows, int32_t n, int64_t width, T* out) {
  using VT = Vec<T>;
  const T start = Op::start(T());
  int64_t e = 0;
#if VELRIX_MORPH_AVX2
  if constexpr (kWide<kNative, T>) {
    for (; e + Wide::kLanes <= width; e += Wide::kLanes) {
      Wide::V v = Wide::dup(start);
      for (int32_t i = 0; i < n; ++i) v = Op::fold(v, Wide::load(rows[i] + e));
      Wide::store(out + e, v);
    }
  }
#endif
  for (; e + VT::kLanes <= width; e += VT::kLanes) {
    typename VT::V v = VT::dup(start);
    for (int32_t i = 0; i < n; ++i) v = Op::fold(v, VT::load(rows[i] + e));
    VT::store(out + e, v);
  }
  for (; e < width; ++e) {
    T v = start;
    for (int32_t i = 0; i < n; ++i) v = Op::fold(v, rows[i][e]);
    out[e] = v;
  }
}

template <class T>
void fill(T* p, int64_t n, T v) {
  for (int64_t e = 0; e < n; ++e) p[e] = v;
}

// Separable path for a full kr x kc rectangle: a horizontal fold over the
// clipped columns, then a vertical fold over the clipped rows. Horizontal
// results live in a ring of kr rows, each computed once.
template <bool kNative, class Op, class T>
bool rect(int32_t rows, int32_t cols, int32_t src_step, const T* src, int32_t kr, int32_t kc,
          int32_t dst_step, T* dst, int32_t ch) {
  if (rows <= 0 || cols <= 0) return true;
  const T start = Op::start(T());
  const int64_t width = static_cast<int64_t>(cols) * ch;
  const int32_t ring_rows = kr < rows ? kr : rows;
  velrix::ScratchBuffer<T> ring(static_cast<uint64_t>(ring_rows) * static_cast<uint64_t>(width));
  velrix::ScratchBuffer<T*> window(static_cast<uint64_t>(ring_rows));
  if (!ring || !window) return false;

  const int32_t ax = kc / 2;
  const int32_t x_lo = ax, x_hi = cols - kc + ax;  // columns whose window needs no clipping
  auto horizontal = [&](int32_t y, T* h) {
    const T* s = src + static_cast<int64_t>(y) * src_step;
    for (int32_t x = 0; x < cols; ++x) {
      if (x == x_lo && x_lo <= x_hi) {
        fold_run<kNative, Op>(s + static_cast<int64_t>(x_lo - ax) * ch, ch, kc,
                     static_cast<int64_t>(x_hi - x_lo + 1) * ch,
                     h + static_cast<int64_t>(x_lo) * ch);
        x = x_hi;
        continue;
      }
      const int32_t j0 = x - ax < 0 ? 0 : x - ax;
      const int32_t j1 = x - ax + kc - 1 > cols - 1 ? cols - 1 : x - ax + kc - 1;
      for (int32_t c = 0; c < ch; ++c) {
        T v = start;
        for (int32_t j = j0; j <= j1; ++j) v = Op::fold(v, s[static_cast<int64_t>(j) * ch + c]);
        h[static_cast<int64_t>(x) * ch + c] = v;
      }
    }
  };

  const int32_t ay = kr / 2;
  int32_t next = 0;  // first source row not folded horizontally yet
  for (int32_t y = 0; y < rows; ++y) {
    const int32_t i0 = y - ay < 0 ? 0 : y - ay;
    const int32_t i1 = y - ay + kr - 1 > rows - 1 ? rows - 1 : y - ay + kr - 1;
    for (; next <= i1; ++next) horizontal(next, ring.get() + (next % ring_rows) * width);
    for (int32_t i = i0; i <= i1; ++i) window[i - i0] = ring.get() + (i % ring_rows) * width;
    fold_rows<kNative, Op>(window.get(), i1 - i0 + 1, width, dst + static_cast<int64_t>(y) * dst_step);
  }
  return true;
}

// Any other element: every member folds its shifted source row into the
// destination row, over the columns where both lie inside the image.
template <bool kNative, class Op, class T>
void general(int32_t rows, int32_t cols, int32_t src_step, const T* src, int32_t kr, int32_t kc,
             const uint8_t* element, int32_t dst_step, T* dst, int32_t ch) {
  const T start = Op::start(T());
  const int32_t ay = kr / 2, ax = kc / 2;
  const int64_t width = static_cast<int64_t>(cols) * ch;
  for (int32_t y = 0; y < rows; ++y) {
    T* o = dst + static_cast<int64_t>(y) * dst_step;
    fill(o, width, start);
    for (int32_t i = 0; i < kr; ++i) {
      const int32_t sy = y - ay + i;
      if (sy < 0 || sy >= rows) continue;
      const T* s = src + static_cast<int64_t>(sy) * src_step;
      const uint8_t* erow = element + static_cast<int64_t>(i) * kc;
      for (int32_t j = 0; j < kc; ++j) {
        if (erow[j] == 0) continue;
        const int64_t dx = static_cast<int64_t>(j) - ax;  // source column = x + dx
        const int64_t x0 = dx < 0 ? -dx : 0;
        const int64_t x1 = dx > 0 ? cols - dx : cols;
        if (x1 <= x0) continue;
        fold_into<kNative, Op>(o + x0 * ch, s + (x0 + dx) * ch, (x1 - x0) * ch);
      }
    }
  }
}

bool all_ones(const uint8_t* element, int32_t kr, int32_t kc) {
  const int64_t n = static_cast<int64_t>(kr) * kc;
  for (int64_t i = 0; i < n; ++i)
    if (element[i] != 1) return false;
  return true;
}

template <bool kNative, class Op, class T>
bool morph(int32_t rows, int32_t cols, int32_t src_step, const T* src, int32_t kr, int32_t kc,
           const uint8_t* element, int32_t dst_step, T* dst, int32_t ch) {
  if (all_ones(element, kr, kc))
    return rect<kNative, Op>(rows, cols, src_step, src, kr, kc, dst_step, dst, ch);
  general<kNative, Op>(rows, cols, src_step, src, kr, kc, element, dst_step, dst, ch);
  return true;
}

}  // namespace

#define VELRIX_MORPH_RECT_KERNEL(op, Op, type, T)                                                 \
  bool velrix_##op##_rect_##type##_kernel(int32_t rows, int32_t cols, int32_t src_step,           \
                                          const T* src, int32_t kr, int32_t kc, int32_t dst_step, \
                                          T* dst, int32_t channels) {                             \
    return rect<VELRIX_MORPH_AVX2 != 0, Op>(rows, cols, src_step, src, kr, kc, dst_step, dst,     \
                                            channels);                                            \
  }
VELRIX_MORPH_RECT_KERNEL(erode, MinOp, u8, uint8_t)
VELRIX_MORPH_RECT_KERNEL(erode, MinOp, f32, float)
VELRIX_MORPH_RECT_KERNEL(dilate, MaxOp, u8, uint8_t)
VELRIX_MORPH_RECT_KERNEL(dilate, MaxOp, f32, float)
#undef VELRIX_MORPH_RECT_KERNEL

#define VELRIX_MORPH_KERNEL(op, Op, type, T, CH)                                                 \
  bool velrix_##op##_##type##_kernel(int32_t rows, int32_t cols, int32_t src_step, const T* src, \
                                     int32_t kr, int32_t kc, const uint8_t* element,             \
                                     int32_t dst_step, T* dst) {                                 \
    return morph<VELRIX_MORPH_AVX2 != 0, Op>(rows, cols, src_step, src, kr, kc, element,        \
                                             dst_step, dst, CH);                                 \
  }                                                                                              \
  bool velrix_##op##_##type##_reference_kernel(int32_t rows, int32_t cols, int32_t src_step,     \
                                               const T* src, int32_t kr, int32_t kc,             \
                                               const uint8_t* element, int32_t dst_step,         \
                                               T* dst) {                                         \
    return morph<false, Op>(rows, cols, src_step, src, kr, kc, element, dst_step, dst, CH);      \
  }
VELRIX_MORPH_KERNEL(erode, MinOp, u8_c1, uint8_t, 1)
VELRIX_MORPH_KERNEL(erode, MinOp, u8_c3, uint8_t, 3)
VELRIX_MORPH_KERNEL(erode, MinOp, u8_c4, uint8_t, 4)
VELRIX_MORPH_KERNEL(erode, MinOp, f32_c1, float, 1)
VELRIX_MORPH_KERNEL(erode, MinOp, f32_c3, float, 3)
VELRIX_MORPH_KERNEL(erode, MinOp, f32_c4, float, 4)
VELRIX_MORPH_KERNEL(dilate, MaxOp, u8_c1, uint8_t, 1)
VELRIX_MORPH_KERNEL(dilate, MaxOp, u8_c3, uint8_t, 3)
VELRIX_MORPH_KERNEL(dilate, MaxOp, u8_c4, uint8_t, 4)
VELRIX_MORPH_KERNEL(dilate, MaxOp, f32_c1, float, 1)
VELRIX_MORPH_KERNEL(dilate, MaxOp, f32_c3, float, 3)
VELRIX_MORPH_KERNEL(dilate, MaxOp, f32_c4, float, 4)
#undef VELRIX_MORPH_KERNEL
