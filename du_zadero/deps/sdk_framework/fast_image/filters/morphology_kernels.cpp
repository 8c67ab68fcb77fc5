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
// Because a byte minimum is also idempotent, the native byte rectangle folds
// fewer values: a row window of k is two overlapping windows of a power of
// two, built by doubling (about log2 k folds instead of k - 1), and two output
// rows share the fold of the kr - 1 rows their windows have in common. Float
// folds keep the reference order: the emulated vector minimum does not pick
// between +0 and -0 as Arm does, so regrouping could change their bits.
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

// out[e] = fold(a[e], b[e]) for e in [0, n).
template <bool kNative, class Op, class T>
void fold_pair(const T* a, const T* b, int64_t n, T* out) {
  using VT = Vec<T>;
  int64_t e = 0;
#if VELRIX_MORPH_AVX2
  if constexpr (kWide<kNative, T>) {
    for (; e + Wide::kLanes <= n; e += Wide::kLanes)
      Wide::store(out + e, Op::fold(Wide::load(a + e), Wide::load(b + e)));
  }
#endif
  for (; e + VT::kLanes <= n; e += VT::kLanes)
    VT::store(out + e, Op::fold(VT::load(a + e), VT::load(b + e)));
  for (; e < n; ++e) out[e] = Op::fold(a[e], b[e]);
}

// acc[e] = fold(acc[e], in[e]) for e in [0, n).
template <bool kNative, class Op, class T>
void fold_into(T* acc, const T* in, int64_t n) {
  fold_pair<kNative, Op>(acc, in, n, acc);
}

// out[e] = fold over the members m of members[m][e], e in [0, n), from the
// start value: the shifted rows of an element, or the rows of a window.
template <bool kNative, class Op, class T>
void fold_members(const T* const* members, int32_t count, int64_t n, T* out) {
  using VT = Vec<T>;
  const T start = Op::start(T());
  const int64_t e1 = n;
  int64_t e = 0;
#if VELRIX_MORPH_AVX2
  if constexpr (kWide<kNative, T>) {
    // Four blocks at a time: one member pointer read feeds four loads.
    constexpr int64_t kL = Wide::kLanes;
    for (; e + 4 * kL <= e1; e += 4 * kL) {
      Wide::V v0 = Wide::dup(start), v1 = v0, v2 = v0, v3 = v0;
      for (int32_t m = 0; m < count; ++m) {
        const T* p = members[m] + e;
        v0 = Op::fold(v0, Wide::load(p));
        v1 = Op::fold(v1, Wide::load(p + kL));
        v2 = Op::fold(v2, Wide::load(p + 2 * kL));
        v3 = Op::fold(v3, Wide::load(p + 3 * kL));
      }
      Wide::store(out + e, v0);
      Wide::store(out + e + kL, v1);
      Wide::store(out + e + 2 * kL, v2);
      Wide::store(out + e + 3 * kL, v3);
    }
    for (; e + kL <= e1; e += kL) {
      Wide::V v = Wide::dup(start);
      for (int32_t m = 0; m < count; ++m) v = Op::fold(v, Wide::load(members[m] + e));
      Wide::store(out + e, v);
    }
  }
#endif
  for (; e + VT::kLanes <= e1; e += VT::kLanes) {
    typename VT::V v = VT::dup(start);
    for (int32_t m = 0; m < count; ++m) v = Op::fold(v, VT::load(members[m] + e));
    VT::store(out + e, v);
  }
  for (; e < e1; ++e) {
    T v = start;
    for (int32_t m = 0; m < count; ++m) v = Op::fold(v, members[m][e]);
    out[e] = v;
  }
}

// The same as fold_run(in, stride, taps, n, out) for an idempotent fold
// (bytes), by doubling: level[e] covers taps 2^l at e; the answer is the fold
// of the largest level at e and at e + (taps - 2^l) * stride. `level` holds
// n + (taps - 1) * stride values, the extent of the input read.
template <bool kNative, class Op, class T>
void fold_run_doubling(const T* in, int64_t stride, int32_t taps, int64_t n, T* out, T* level) {
  const int64_t extent = n + static_cast<int64_t>(taps - 1) * stride;
  const T* cur = in;
  int32_t width = 1;
  while (2 * width <= taps) {
    // In place is safe going forward: block e reads e and e + width * stride
    // before its store, and later blocks read only values past e.
    fold_pair<kNative, Op>(cur, cur + width * stride, extent - (2 * width - 1) * stride, level);
    cur = level;
    width *= 2;
  }
  fold_pair<kNative, Op>(cur, cur + static_cast<int64_t>(taps - width) * stride, n, out);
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
  // Regrouped folds: native bytes only (see the top of the file).
  constexpr bool kRegroup = kWide<kNative, T>;
  const T start = Op::start(T());
  const int64_t width = static_cast<int64_t>(cols) * ch;
  // Pairs of output rows keep one more row than their window.
  const int32_t ring_want = kRegroup ? kr + 1 : kr;
  const int32_t ring_rows = ring_want < rows ? ring_want : rows;
  velrix::ScratchBuffer<T> ring(static_cast<uint64_t>(ring_rows) * static_cast<uint64_t>(width));
  velrix::ScratchBuffer<T*> window(static_cast<uint64_t>(ring_rows));
  velrix::ScratchBuffer<T> level(kRegroup ? static_cast<uint64_t>(width) : 1u);
  if (!ring || !window || !level) return false;

  const int32_t ax = kc / 2;
  const int32_t x_lo = ax, x_hi = cols - kc + ax;  // columns whose window needs no clipping
  auto horizontal = [&](int32_t y, T* h) {
    const T* s = src + static_cast<int64_t>(y) * src_step;
    for (int32_t x = 0; x < cols; ++x) {
      if (x == x_lo && x_lo <= x_hi) {
        const T* in = s + static_cast<int64_t>(x_lo - ax) * ch;
        const int64_t n = static_cast<int64_t>(x_hi - x_lo + 1) * ch;
        T* out = h + static_cast<int64_t>(x_lo) * ch;
        if (kRegroup && kc > 2)
          fold_run_doubling<kNative, Op>(in, ch, kc, n, out, level.get());
        else
          fold_run<kNative, Op>(in, ch, kc, n, out);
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
  auto ring_row = [&](int32_t i) { return ring.get() + (i % ring_rows) * width; };
  for (int32_t y = 0; y < rows; ++y) {
    const int32_t i0 = y - ay < 0 ? 0 : y - ay;
    const int32_t i1 = y - ay + kr - 1 > rows - 1 ? rows - 1 : y - ay + kr - 1;
    T* out = dst + static_cast<int64_t>(y) * dst_step;
    // Rows y and y + 1 with whole windows: fold their kr - 1 shared rows
    // once into row y + 1, then add each row's own outer row.
    if (kRegroup && kr >= 3 && y - ay >= 0 && y - ay + kr <= rows - 1 && ring_rows == kr + 1) {
      for (; next <= i1 + 1; ++next) horizontal(next, ring_row(next));
      for (int32_t i = i0 + 1; i <= i1; ++i) window[i - i0 - 1] = ring_row(i);
      T* out1 = out + dst_step;
      fold_members<kNative, Op>(window.get(), kr - 1, width, out1);
      fold_pair<kNative, Op>(out1, ring_row(i0), width, out);
      fold_pair<kNative, Op>(out1, ring_row(i1 + 1), width, out1);
      ++y;
      continue;
    }
    for (; next <= i1; ++next) horizontal(next, ring_row(next));
    for (int32_t i = i0; i <= i1; ++i) window[i - i0] = ring_row(i);
    fold_members<kNative, Op>(window.get(), i1 - i0 + 1, width, out);
  }
  return true;
}

// Calls f(source row, dx) for each member of the element whose row lies
// inside the image for output row y; the member reads source column x + dx.
template <class T, class F>
void each_member(int32_t y, int32_t rows, const T* src, int32_t src_step, int32_t kr, int32_t kc,
                 const uint8_t* element, F f) {
  const int32_t ay = kr / 2, ax = kc / 2;
  for (int32_t i = 0; i < kr; ++i) {
    const int32_t sy = y - ay + i;
    if (sy < 0 || sy >= rows) continue;
    const T* s = src + static_cast<int64_t>(sy) * src_step;
    const uint8_t* erow = element + static_cast<int64_t>(i) * kc;
    for (int32_t j = 0; j < kc; ++j)
      if (erow[j] != 0) f(s, static_cast<int64_t>(j) - ax);
  }
}

template <bool kNative, class Op, class T>
void general(int32_t rows, int32_t cols, int32_t src_step, const T* src, int32_t kr, int32_t kc,
             const uint8_t* element, int32_t dst_step, T* dst, int32_t ch);

// Native bytes, an image at least as wide as the element (see the top of
// the file): the columns no member leaves the image at fold every member in
// registers, one store per block; the few columns at each side fold pixel by
// pixel over the members inside the image.
template <bool kNative, class Op, class T>
void general_native(int32_t rows, int32_t cols, int32_t src_step, const T* src, int32_t kr,
                    int32_t kc, const uint8_t* element, int32_t dst_step, T* dst, int32_t ch) {
  const T start = Op::start(T());
  const int32_t ax = kc / 2;
  const int64_t in_lo = ax, in_hi = static_cast<int64_t>(cols) - (kc - 1 - ax);
  const int64_t members_max = static_cast<int64_t>(kr) * kc;
  velrix::ScratchBuffer<const T*> members(static_cast<uint64_t>(members_max));
  velrix::ScratchBuffer<int64_t> shifts(static_cast<uint64_t>(members_max));
  if (!members || !shifts) {
    general<false, Op>(rows, cols, src_step, src, kr, kc, element, dst_step, dst, ch);
    return;
  }
  for (int32_t y = 0; y < rows; ++y) {
    T* o = dst + static_cast<int64_t>(y) * dst_step;
    // Each member's row, and its source column for output column 0.
    int32_t count = 0;
    each_member(y, rows, src, src_step, kr, kc, element, [&](const T* s, int64_t dx) {
      members[count] = s;
      shifts[count++] = dx;
    });
    auto edge = [&](int64_t x0, int64_t x1) {
      for (int64_t x = x0; x < x1; ++x)
        for (int32_t c = 0; c < ch; ++c) {
          T v = start;
          for (int32_t m = 0; m < count; ++m) {
            const int64_t sx = x + shifts[m];
            if (sx >= 0 && sx < cols) v = Op::fold(v, members[m][sx * ch + c]);
          }
          o[x * ch + c] = v;
        }
    };
    edge(0, in_lo);
    edge(in_hi, cols);
    // The interior reads member m at its row + (x + shift) * ch.
    for (int32_t m = 0; m < count; ++m) members[m] += (in_lo + shifts[m]) * ch;
    fold_members<kNative, Op>(members.get(), count, (in_hi - in_lo) * ch, o + in_lo * ch);
  }
}

// Any other element: every member folds its shifted source row into the
// destination row, over the columns where both lie inside the image.
template <bool kNative, class Op, class T>
void general(int32_t rows, int32_t cols, int32_t src_step, const T* src, int32_t kr, int32_t kc,
             const uint8_t* element, int32_t dst_step, T* dst, int32_t ch) {
  const T start = Op::start(T());
  const int32_t ax = kc / 2;
  const int64_t width = static_cast<int64_t>(cols) * ch;
  constexpr bool kRegroup = kWide<kNative, T>;
  const int64_t in_lo = ax, in_hi = static_cast<int64_t>(cols) - (kc - 1 - ax);
  if (kRegroup && in_hi > in_lo) {
    general_native<kNative, Op>(rows, cols, src_step, src, kr, kc, element, dst_step, dst, ch);
    return;
  }
  for (int32_t y = 0; y < rows; ++y) {
    T* o = dst + static_cast<int64_t>(y) * dst_step;
    fill(o, width, start);
    each_member(y, rows, src, src_step, kr, kc, element, [&](const T* s, int64_t dx) {
      const int64_t x0 = dx < 0 ? -dx : 0;
      const int64_t x1 = dx > 0 ? cols - dx : cols;
      if (x1 > x0) fold_into<kNative, Op>(o + x0 * ch, s + (x0 + dx) * ch, (x1 - x0) * ch);
    });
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
