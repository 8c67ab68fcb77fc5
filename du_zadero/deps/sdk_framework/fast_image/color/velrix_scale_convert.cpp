// Byte <-> float conversions with a scale factor, 16 values per step. Each row is one run of
// cols x channels values; every channel, alpha included, converts alike.
#include "velrix_convert.h"
#include "velrix_pixel_math.h"

using namespace velrix;

namespace {

// Multiplies bytes into floats, or floats back into rounded bytes, by a factor the caller
// supplies. Entry points go through run_scale, which checks both headers for one channel count and
// calls the kernel with steps in elements. The kernel multiplies cols by the channel count and
// hands the row to a run function as single values, so one pair of run functions serves the 1, 3
// and 4 channel forms. A separate kernel at the end spreads a byte plane into one channel of
// packed floats.
void u8_to_f32_run(int rows, int n, int sstep, const uint8_t* src, int dstep, float* dst,
                   float scale) {
  const float32x4_t vs = vdupq_n_f32(scale);
  for_each_pixel<16>(
      rows, n, src, sstep, 1, dst, dstep, 1,
      [&](const uint8_t* s, float* d) {
        float32x4_t f[4];
        widen_u8x16(vld1q_u8(s), f);
        for (int i = 0; i < 4; ++i) vst1q_f32(d + 4 * i, vmulq_f32(f[i], vs));
      },
      [&](const uint8_t* s, float* d) { d[0] = static_cast<float>(s[0]) * scale; });
}

// Sixteen floats are scaled and rounded as four quads, then narrowed together into one byte
// vector. The one-value step uses scale_round_u8, which has to round as the vector helper does, or
// the last values of a row would differ from the others.
void f32_to_u8_run(int rows, int n, int sstep, const float* src, int dstep, uint8_t* dst,
                   float scale) {
  const float32x4_t vs = vdupq_n_f32(scale);
  for_each_pixel<16>(
      rows, n, src, sstep, 1, dst, dstep, 1,
      [&](const float* s, uint8_t* d) {
        uint32x4_t r[4];
        for (int i = 0; i < 4; ++i) r[i] = scale_round_u32x4(vld1q_f32(s + 4 * i), vs);
        vst1q_u8(d, narrow_u32x16(r));
      },
      [&](const float* s, uint8_t* d) { d[0] = scale_round_u8(s[0], scale); });
}

// S and D set the element sizes for the checks, the steps and the pointer casts alike. Columns are
// passed in pixels, because the kernel does the multiplication by cn itself; scale is handed on as
// given.
template <class S, class D, class Kernel>
mvr_status run_scale(const FastImageMat* src, const FastImageMat* dst, int cn, float scale,
                     Kernel kernel) {
  const mvr_status st = check_d({Use{src, cn, sizeof(S)}}, {Use{dst, cn, sizeof(D)}});
  if (st != MVR_SUCCESS) return st;
  kernel(src->rows, src->cols, step_elems(src, sizeof(S)), static_cast<const S*>(src->data),
         step_elems(dst, sizeof(D)), static_cast<D*>(dst->data), scale);
  return MVR_SUCCESS;
}

}  // namespace

// cn is both pasted into the names and used as a number, so it must be a literal digit. The
// product cols * cn is an int and has to fit one. Five columns of 3 channels make a run of 15
// values, less than one vector step.
#define VELRIX_U8_TO_F32(cn)                                                                 \
  void velrix_u8_to_f32_c##cn##_kernel(int rows, int cols, int sstep, const uint8_t* src,    \
                                       int dstep, float* dst, float scale) {                 \
    u8_to_f32_run(rows, cols * cn, sstep, src, dstep, dst, scale);                           \
  }                                                                                          \
  mvr_status velrix_u8_to_f32_c##cn(const FastImageMat* src, const FastImageMat* dst,        \
                                    float scale) {                                           \
    return run_scale<uint8_t, float>(src, dst, cn, scale, velrix_u8_to_f32_c##cn##_kernel); \
  }
#define VELRIX_F32_TO_U8(cn)                                                                 \
  void velrix_f32_to_u8_c##cn##_kernel(int rows, int cols, int sstep, const float* src,      \
                                       int dstep, uint8_t* dst, float scale) {               \
    f32_to_u8_run(rows, cols * cn, sstep, src, dstep, dst, scale);                           \
  }                                                                                          \
  mvr_status velrix_f32_to_u8_c##cn(const FastImageMat* src, const FastImageMat* dst,        \
                                    float scale) {                                           \
    return run_scale<float, uint8_t>(src, dst, cn, scale, velrix_f32_to_u8_c##cn##_kernel); \
  }

VELRIX_U8_TO_F32(1)
VELRIX_U8_TO_F32(3)
VELRIX_U8_TO_F32(4)
VELRIX_F32_TO_U8(1)
VELRIX_F32_TO_U8(3)
VELRIX_F32_TO_U8(4)

void velrix_u8_plane_to_f32_c3_kernel(int rows, int cols, int sstep, const uint8_t* src,
                                      int dstep, float* dst, float scale) {
  // Only element 3 * c is written, so the two floats after it keep what they held. For source
  // bytes 10, 20 and scale 0.5, d[0] becomes 5 and d[3] becomes 10.
  for (int r = 0; r < rows; ++r) {
    const uint8_t* s = src + static_cast<int64_t>(r) * sstep;
    float* d = dst + static_cast<int64_t>(r) * dstep;
    for (int c = 0; c < cols; ++c) d[3 * c] = static_cast<float>(s[c]) * scale;
  }
}
