// Nearest-neighbour resize: the source pixel whose top-left corner is nearest
// at or before the scaled position (no half-pixel offset), mapped in double
// precision. Values are copied, never computed.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "dz/avx2_pixels.h"
#include "resize_common.h"

using namespace velrix;
using namespace velrix::resize;

namespace {

#if DZ_AVX2
// Whole factors 2 and 4 of one- and four-channel byte images: every `stride`-th
// source pixel picked with shuffles and packs, 32 destination bytes per step.
// Returns the first column left to the copying loop.
template <int CN>
int nearest_row_avx2(const uint8_t* s, uint8_t* d, int w, int stride) {
  // Returning 0 leaves the whole row to the copying loop. This covers two and three channels, and
  // stride 0, which means no whole factor was found.
  if ((CN != 1 && CN != 4) || (stride != 2 && stride != 4)) return 0;
  constexpr int kPixels = 32 / CN;  // destination pixels per step
  // Vector k of the source block that starts at pixel i * stride. A step reads `stride` vectors,
  // just the span its 32 output bytes are picked from.
  auto load = [&](int i, int k) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + (i * stride) * CN) + k);
  };
  // The casts to float only satisfy the shuffle's type; bits are moved without arithmetic, so any
  // pixel value survives.
  auto evens_ps = [](__m256i a, __m256i b) {  // words 0, 2 of every half of a, b
    return _mm256_castps_si256(
        _mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), 0x88));
  };
  // Shuffles and packs work within 128-bit halves. For four channels at stride 4 they leave pixels
  // 0, 8, 16, 24 | 4, 12, 20, 28; taking words from the two halves in turn restores 0, 4, 8 and so
  // on.
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  int i = 0;
  for (; i + kPixels <= w; i += kPixels) {
    __m256i out;
    if constexpr (CN == 4) {
      if (stride == 2) {
        // The shuffle leaves pixels 0, 2, 8, 10 | 4, 6, 12, 14; swapping the two middle 64-bit
        // parts puts them in order.
        out = _mm256_permute4x64_epi64(evens_ps(load(i, 0), load(i, 1)), 0xD8);
      } else {
        const __m256i e0 = evens_ps(load(i, 0), load(i, 1)), e1 = evens_ps(load(i, 2), load(i, 3));
        out = _mm256_permutevar8x32_epi32(evens_ps(e0, e1), order);
      }
    } else if (stride == 2) {
      // The mask keeps the even bytes as 16-bit values of at most 255, so the saturating pack
      // changes none of them.
      const __m256i low = _mm256_set1_epi16(0xFF);
      out = _mm256_permute4x64_epi64(
          _mm256_packus_epi16(_mm256_and_si256(load(i, 0), low), _mm256_and_si256(load(i, 1), low)),
          0xD8);
    } else {
      const __m256i low = _mm256_set1_epi32(0xFF);
      const __m256i a = _mm256_packus_epi32(_mm256_and_si256(load(i, 0), low),
                                            _mm256_and_si256(load(i, 1), low));
      const __m256i b = _mm256_packus_epi32(_mm256_and_si256(load(i, 2), low),
                                            _mm256_and_si256(load(i, 3), low));
      out = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(a, b), order);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i * CN), out);
  }
  // A multiple of kPixels: 100 one-channel columns give 96 and leave 4 to the caller.
  return i;
}
#endif

// Builds one table of source offsets per call and uses it for each row. kNative only decides
// whether the vector path may start a row; false gives the reference kernels, which copy pixel by
// pixel.
template <class T, int CN, bool kNative>
mvr_status nearest(int H, int W, int sstep, const T* src, int h, int w, int dstep, T* dst) {
  // Also keeps the divisions below away from a zero destination size.
  if (w <= 0 || h <= 0) return MVR_SUCCESS;
  Scratch mem(static_cast<size_t>(w) * sizeof(int32_t));
  if (!mem.ok()) return MVR_FAILED_ALLOCATION;
  int32_t* table = mem.as<int32_t>();
  // Keep the two divisions: W / w can differ in the last bit, and the floor below can turn that
  // into another pixel.
  const double sx = 1.0 / (static_cast<double>(w) / static_cast<double>(W));
  // Entries are element offsets, already times CN. Going from 5 to 3 columns picks pixels 0, 1 and
  // 3. The minimum holds a position rounded up to W inside the row.
  for (int i = 0; i < w; ++i)
    table[i] = std::min(static_cast<int>(std::floor(i * sx)), W - 1) * CN;
  // A whole factor of 2 or 4 picks every 2nd or 4th source pixel (and then
  // the source row holds stride * w pixels).
  int stride = 0;
  // The table itself is compared, not the ratio: 21 to 10 columns is a ratio of 2.1 but picks 0,
  // 2, up to 18, so it counts as stride 2. A single column matches both factors, which does no
  // harm as it is too short for a vector step.
  for (int k : {2, 4}) {
    bool whole = true;
    for (int i = 0; i < w && whole; ++i) whole = table[i] == i * k * CN;
    if (whole) stride = k;
  }
  (void)stride;
  for (int j = 0; j < h; ++j) {
    const double sy = 1.0 / (static_cast<double>(h) / static_cast<double>(H));
    // The cast equals a floor because the position is never negative. Going from 3 to 4 rows picks
    // rows 0, 0, 1 and 2.
    const int ry = std::min(static_cast<int>(j * sy), H - 1);
    const T* s = src + static_cast<int64_t>(ry) * sstep;
    T* d = dst + static_cast<int64_t>(j) * dstep;
    int i = 0;
#if DZ_AVX2
    // Floats are left out at compile time, as the vector path takes byte pointers.
    if constexpr (kNative && sizeof(T) == 1) i = nearest_row_avx2<CN>(s, d, w, stride);
#endif
    // Copies one whole pixel as raw bytes, so float values keep their exact bits.
    for (; i < w; ++i) std::memcpy(d + i * CN, s + table[i], CN * sizeof(T));
  }
  return MVR_SUCCESS;
}

}  // namespace

// Defines a kernel and its reference twin, which differ only in kNative.
#define VELRIX_NEAREST(sfx, T, CN)                                                            \
  VELRIX_RESIZE_KERNEL(velrix_resize_nearest_##sfx##_kernel, T) {                             \
    return nearest<T, CN, true>(src_rows, src_cols, src_step, src, dst_rows, dst_cols,        \
                                dst_step, dst);                                              \
  }                                                                                           \
  VELRIX_RESIZE_KERNEL(velrix_resize_nearest_##sfx##_reference_kernel, T) {                   \
    return nearest<T, CN, false>(src_rows, src_cols, src_step, src, dst_rows, dst_cols,       \
                                 dst_step, dst);                                             \
  }
// Of these, only c1 and c4 can take the vector path; the others copy pixel by pixel in both twins.
VELRIX_NEAREST(c1, uint8_t, 1)
VELRIX_NEAREST(c2, uint8_t, 2)
VELRIX_NEAREST(c3, uint8_t, 3)
VELRIX_NEAREST(c4, uint8_t, 4)
VELRIX_NEAREST(f32_c1, float, 1)
VELRIX_NEAREST(f32_c2, float, 2)
VELRIX_NEAREST(f32_c3, float, 3)
VELRIX_NEAREST(f32_c4, float, 4)

#define VELRIX_NEAREST_ENTRY(name, T, cn, kernel) \
  VELRIX_RESIZE_ENTRY(name) { return run_resize<T>(src, dst, cn, kernel); }
VELRIX_NEAREST_ENTRY(velrix_resize_nearest_u8_c1, uint8_t, 1, velrix_resize_nearest_c1_kernel)
VELRIX_NEAREST_ENTRY(velrix_resize_nearest_u8_c2, uint8_t, 2, velrix_resize_nearest_c2_kernel)
VELRIX_NEAREST_ENTRY(velrix_resize_nearest_u8_c3, uint8_t, 3, velrix_resize_nearest_c3_kernel)
VELRIX_NEAREST_ENTRY(velrix_resize_nearest_u8_c4, uint8_t, 4, velrix_resize_nearest_c4_kernel)
VELRIX_NEAREST_ENTRY(velrix_resize_nearest_f32_c1, float, 1, velrix_resize_nearest_f32_c1_kernel)
VELRIX_NEAREST_ENTRY(velrix_resize_nearest_f32_c2, float, 2, velrix_resize_nearest_f32_c2_kernel)
VELRIX_NEAREST_ENTRY(velrix_resize_nearest_f32_c3, float, 3, velrix_resize_nearest_f32_c3_kernel)
VELRIX_NEAREST_ENTRY(velrix_resize_nearest_f32_c4, float, 4, velrix_resize_nearest_f32_c4_kernel)
