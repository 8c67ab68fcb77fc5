// Quarter turns of packed images: a pure copy with reordering, so floats move
// bit for bit. With R x C the source size, destination pixel (r, c) is
//   90:  src(R - 1 - c, r)      (clockwise)
//   180: src(R - 1 - r, C - 1 - c)
//   270: src(c, C - 1 - r)
// The destination is walked in 64 x 64 tiles so that the strided side of a
// 90 or 270 turn stays in cache. Inside a tile, quarter turns of 1-, 2- and
// 4-byte pixels move 16-byte squares (16 x 16, 8 x 8 or 4 x 4 pixels) through
// vector registers: a transpose made of zips, with the row order reversed on
// the side the turn mirrors.
#include <cstddef>
#include <cstring>

#include "dz/avx2_pixels.h"
#include "dz/simd.h"
#include "velrix_rotate_kernels.h"

namespace {

constexpr int32_t kTile = 64;

// Interleaves the low (kHigh false) or high halves of a and b in units of
// kElem bytes.
template <int kElem, bool kHigh>
inline uint8x16_t zip(uint8x16_t a, uint8x16_t b) {
  if constexpr (kElem == 1) {
    return kHigh ? vzip2q_u8(a, b) : vzip1q_u8(a, b);
  } else if constexpr (kElem == 2) {
    const uint16x8_t x = vreinterpretq_u16_u8(a), y = vreinterpretq_u16_u8(b);
    return vreinterpretq_u8_u16(kHigh ? vzip2q_u16(x, y) : vzip1q_u16(x, y));
  } else {
    const uint32x4_t x = vreinterpretq_u32_u8(a), y = vreinterpretq_u32_u8(b);
    return vreinterpretq_u8_u32(kHigh ? vzip2q_u32(x, y) : vzip1q_u32(x, y));
  }
}

// Transposes an n x n square of kElem-byte elements, one row per register:
// each round interleaves row i with row i + n/2, which rotates the bits of an
// element's (row, column) address by one; log2(n) rounds swap row and column.
template <int kElem>
inline void transpose(uint8x16_t* rows) {
  constexpr int n = 16 / kElem;
  for (int round = 1; round < n; round *= 2) {
    uint8x16_t next[n];
    for (int i = 0; i < n / 2; ++i) {
      next[2 * i] = zip<kElem, false>(rows[i], rows[i + n / 2]);
      next[2 * i + 1] = zip<kElem, true>(rows[i], rows[i + n / 2]);
    }
    for (int i = 0; i < n; ++i) rows[i] = next[i];
  }
}

#if DZ_AVX2
// Half turns of pixels of 1, 2, 4, 8 or 16 bytes: 32 bytes of a source row
// with their pixels in reverse order, a byte shuffle inside each 128-bit half
// and a swap of the halves. Returns the first column left to the copying loop.
template <int kPixelBytes>
int32_t reverse_row_avx2(const uint8_t* s_end, uint8_t* d, int32_t count) {
  if constexpr (32 % kPixelBytes != 0) {
    return 0;
  } else {
    constexpr int32_t n = 32 / kPixelBytes;
    alignas(32) int8_t m[32];
    for (int i = 0; i < 32; ++i)
      m[i] = static_cast<int8_t>(kPixelBytes >= 16 ? i % 16
                                                   : 15 - (i % 16) / kPixelBytes * kPixelBytes -
                                                         (kPixelBytes - 1) + (i % kPixelBytes));
    const __m256i mask = _mm256_load_si256(reinterpret_cast<const __m256i*>(m));
    int32_t c = 0;
    for (; c + n <= count; c += n) {
      // Source pixels count - c - n .. count - c - 1 before the end pointer.
      const __m256i v = _mm256_loadu_si256(
          reinterpret_cast<const __m256i*>(s_end - static_cast<ptrdiff_t>(c + n) * kPixelBytes));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + static_cast<ptrdiff_t>(c) * kPixelBytes),
                          _mm256_permute4x64_epi64(_mm256_shuffle_epi8(v, mask), 0x4E));
    }
    return c;
  }
}
#endif

template <class T, int kChannels, int kAngle, bool kNative>
struct Turn {
  int32_t src_rows, src_cols;
  ptrdiff_t src_step, dst_step;  // in elements
  const T* src;
  T* dst;

  static constexpr int kPixelBytes = static_cast<int>(sizeof(T)) * kChannels;
  static constexpr bool kSquares =
      kAngle != 180 && (kPixelBytes == 1 || kPixelBytes == 2 || kPixelBytes == 4);

  // Destination rows r0..r1, columns c0..c1.
  void block(int32_t r0, int32_t r1, int32_t c0, int32_t c1) const {
    if constexpr (kSquares) {
      constexpr int32_t n = 16 / kPixelBytes;
      const int32_t rv = r0 + (r1 - r0) / n * n, cv = c0 + (c1 - c0) / n * n;
      for (int32_t r = r0; r < rv; r += n)
        for (int32_t c = c0; c < cv; c += n) square(r, c);
      copy(r0, rv, cv, c1);
      copy(rv, r1, c0, c1);
    } else {
      copy(r0, r1, c0, c1);
    }
  }

  // The n x n square of destination pixels from (r, c).
  void square(int32_t r, int32_t c) const {
    constexpr int32_t n = 16 / kPixelBytes;
    uint8x16_t rows[n];
    for (int32_t k = 0; k < n; ++k) {
      // 90: source rows upwards from R - 1 - c, columns from r; 270: source
      // rows downwards from c, columns ending at C - 1 - r.
      const T* s = kAngle == 90 ? src + (src_rows - 1 - c - k) * src_step + r * kChannels
                                : src + (c + k) * src_step + (src_cols - r - n) * kChannels;
      rows[k] = vld1q_u8(reinterpret_cast<const uint8_t*>(s));
    }
    transpose<kPixelBytes>(rows);
    for (int32_t j = 0; j < n; ++j) {
      const int32_t dr = kAngle == 90 ? r + j : r + n - 1 - j;
      vst1q_u8(reinterpret_cast<uint8_t*>(dst + dr * dst_step + c * kChannels), rows[j]);
    }
  }

  void copy(int32_t r0, int32_t r1, int32_t c0, int32_t c1) const {
    constexpr ptrdiff_t px = kChannels;
    for (int32_t r = r0; r < r1; ++r) {
      const T* s;
      ptrdiff_t inc;
      if constexpr (kAngle == 90) {
        s = src + (src_rows - 1 - c0) * src_step + r * px;
        inc = -src_step;
      } else if constexpr (kAngle == 180) {
        s = src + (src_rows - 1 - r) * src_step + (src_cols - 1 - c0) * px;
        inc = -px;
      } else {
        s = src + c0 * src_step + (src_cols - 1 - r) * px;
        inc = src_step;
      }
      T* d = dst + r * dst_step + c0 * px;
      int32_t c = c0;
#if DZ_AVX2
      if constexpr (kNative && kAngle == 180) {
        // The row's pixels from s downwards: s + px is the end of the run.
        const int32_t done = reverse_row_avx2<kPixelBytes>(
            reinterpret_cast<const uint8_t*>(s + px), reinterpret_cast<uint8_t*>(d), c1 - c0);
        c += done, s -= done * px, d += done * px;
      }
#endif
      for (; c < c1; ++c, s += inc, d += px) std::memcpy(d, s, sizeof(T) * px);
    }
  }

  void run(int32_t rows, int32_t cols) const {
    if (rows <= 0 || cols <= 0) return;
    if constexpr (kNative && kAngle == 180) {
      // Rows stay rows: whole rows keep the vector runs long.
      copy(0, rows, 0, cols);
      return;
    }
    const int32_t full_rows = rows / kTile * kTile, full_cols = cols / kTile * kTile;
    for (int32_t r = 0; r < full_rows; r += kTile)
      for (int32_t c = 0; c < full_cols; c += kTile) block(r, r + kTile, c, c + kTile);
    block(full_rows, rows, 0, cols);
    block(0, full_rows, full_cols, cols);
  }
};

template <class T, int kChannels, int kAngle, bool kNative = true>
void turn(int32_t rows, int32_t cols, int32_t src_step, const T* src, int32_t dst_rows,
          int32_t dst_cols, int32_t dst_step, T* dst) {
  const Turn<T, kChannels, kAngle, kNative> t{rows, cols, src_step, dst_step, src, dst};
  t.run(dst_rows, dst_cols);
}

}  // namespace

#define VELRIX_DEFINE_ROTATE(T, suffix, channels)                                              \
  void velrix_rotate90_##suffix##_kernel(int32_t rows, int32_t cols, int32_t src_step,         \
                                         const T* src, int32_t dst_rows, int32_t dst_cols,     \
                                         int32_t dst_step, T* dst) {                           \
    turn<T, channels, 90>(rows, cols, src_step, src, dst_rows, dst_cols, dst_step, dst);       \
  }                                                                                            \
  void velrix_rotate180_##suffix##_kernel(int32_t rows, int32_t cols, int32_t src_step,        \
                                          const T* src, int32_t dst_rows, int32_t dst_cols,    \
                                          int32_t dst_step, T* dst) {                          \
    turn<T, channels, 180>(rows, cols, src_step, src, dst_rows, dst_cols, dst_step, dst);      \
  }                                                                                            \
  void velrix_rotate180_##suffix##_reference_kernel(int32_t rows, int32_t cols,                \
                                                    int32_t src_step, const T* src,            \
                                                    int32_t dst_rows, int32_t dst_cols,        \
                                                    int32_t dst_step, T* dst) {                \
    turn<T, channels, 180, false>(rows, cols, src_step, src, dst_rows, dst_cols, dst_step,     \
                                  dst);                                                        \
  }                                                                                            \
  void velrix_rotate270_##suffix##_kernel(int32_t rows, int32_t cols, int32_t src_step,        \
                                          const T* src, int32_t dst_rows, int32_t dst_cols,    \
                                          int32_t dst_step, T* dst) {                          \
    turn<T, channels, 270>(rows, cols, src_step, src, dst_rows, dst_cols, dst_step, dst);      \
  }                                                                                            \
  void velrix_rotate_##suffix##_kernel(int32_t rows, int32_t cols, int32_t src_step,           \
                                       const T* src, int32_t dst_rows, int32_t dst_cols,       \
                                       int32_t dst_step, T* dst, int32_t angle) {              \
    if (angle == 90)                                                                           \
      velrix_rotate90_##suffix##_kernel(rows, cols, src_step, src, dst_rows, dst_cols,         \
                                        dst_step, dst);                                        \
    else if (angle == 180)                                                                     \
      velrix_rotate180_##suffix##_kernel(rows, cols, src_step, src, dst_rows, dst_cols,        \
                                         dst_step, dst);                                       \
    else if (angle == 270)                                                                     \
      velrix_rotate270_##suffix##_kernel(rows, cols, src_step, src, dst_rows, dst_cols,        \
                                         dst_step, dst);                                       \
  }

VELRIX_DEFINE_ROTATE(uint8_t, u8_c1, 1)
VELRIX_DEFINE_ROTATE(uint8_t, u8_c2, 2)
VELRIX_DEFINE_ROTATE(uint8_t, u8_c3, 3)
VELRIX_DEFINE_ROTATE(uint8_t, u8_c4, 4)
VELRIX_DEFINE_ROTATE(float, f32_c1, 1)
VELRIX_DEFINE_ROTATE(float, f32_c2, 2)
VELRIX_DEFINE_ROTATE(float, f32_c3, 3)
VELRIX_DEFINE_ROTATE(float, f32_c4, 4)
