// Crop with an optional scale. Scale 1 is a row-by-row block copy; other
// scales convert 16 bytes or 4 floats per vector step with per-value tails
// that compute the same.
#include "velrix_crop.h"

#include <cstring>

#include "velrix_pixel_math.h"

using namespace velrix;

namespace {

// The row offset is widened to 64 bits before the multiply, so a large y times sstep cannot
// overflow int. The step counts elements of T and x counts pixels: y = 2, x = 5, sstep = 640 and
// CN = 3 give 1280 + 15 = element 1295.
template <class T, int CN>
const T* window(int y, int x, int sstep, const T* src) {
  return src + static_cast<int64_t>(y) * sstep + static_cast<int64_t>(x) * CN;
}

// Source and destination rows must not overlap, because each row goes through memcpy.
template <class T, int CN>
void copy_rows(int y, int x, int sstep, const T* src, int drows, int dcols, int dstep, T* dst) {
  const T* s = window<T, CN>(y, x, sstep, src);
  const size_t bytes = static_cast<size_t>(dcols) * CN * sizeof(T);
  // A crop of zero width leaves here, since memcpy needs valid pointers even for a count of zero.
  // Zero height needs no test: the loop below simply does not run.
  if (bytes == 0) return;
  for (int r = 0; r < drows; ++r)
    std::memcpy(dst + static_cast<int64_t>(r) * dstep, s + static_cast<int64_t>(r) * sstep, bytes);
}

// Bytes of one, three and four channels round: s * scale + 0.5, limited.
template <int CN>
void scale_round_rows(int y, int x, int sstep, const uint8_t* src, int drows, int dcols,
                      int dstep, uint8_t* dst, float scale) {
  const float32x4_t vs = vdupq_n_f32(scale);
  // All channels share one scale, so a row is walked as dcols * CN single values and one body
  // serves one, three and four channels. Ten pixels of three channels are 30 values: one vector
  // step of 16 and 14 tail values.
  for_each_pixel<16>(
      drows, dcols * CN, window<uint8_t, CN>(y, x, sstep, src), sstep, 1, dst, dstep, 1,
      [&](const uint8_t* s, uint8_t* d) { vst1q_u8(d, scale_round_u8x16(vld1q_u8(s), vs)); },
      [&](const uint8_t* s, uint8_t* d) { d[0] = scale_round_u8(s[0], scale); });
}

// The chroma-pair crop truncates s * scale without the half.
void scale_trunc_rows_c2(int y, int x, int sstep, const uint8_t* src, int drows, int dcols,
                         int dstep, uint8_t* dst, float scale) {
  const float32x4_t vs = vdupq_n_f32(scale);
  // Truncation differs from the rounding crop only when the product has a fraction: 101 * 0.5 =
  // 50.5 becomes 50 here and 51 there. Whole scales, the only ones the byte entry points accept,
  // give whole products, so the two rules then agree.
  auto conv = [&](float32x4_t v) { return clamp_trunc_u32x4(vmulq_f32(v, vs)); };
  for_each_pixel<16>(
      drows, dcols * 2, window<uint8_t, 2>(y, x, sstep, src), sstep, 1, dst, dstep, 1,
      [&](const uint8_t* s, uint8_t* d) {
        float32x4_t f[4];
        // Sixteen bytes become four vectors of four floats, are scaled and truncated lane by lane,
        // and are packed back into sixteen bytes in the same order.
        widen_u8x16(vld1q_u8(s), f);
        uint32x4_t r[4];
        for (int i = 0; i < 4; ++i) r[i] = conv(f[i]);
        vst1q_u8(d, narrow_u32x16(r));
      },
      [&](const uint8_t* s, uint8_t* d) {
        // The tail must keep the same rule as the vector body, or a value would change with its
        // distance from the end of the row.
        const float p = static_cast<float>(s[0]) * scale;
        d[0] = clamp_trunc_u8(p);
      });
}

// Float values are multiplied without rounding or limiting, so results may leave the range of the
// input.
template <int CN>
void scale_rows_f32(int y, int x, int sstep, const float* src, int drows, int dcols, int dstep,
                    float* dst, float scale) {
  const float32x4_t vs = vdupq_n_f32(scale);
  for_each_pixel<4>(
      drows, dcols * CN, window<float, CN>(y, x, sstep, src), sstep, 1, dst, dstep, 1,
      [&](const float* s, float* d) { vst1q_f32(d, vmulq_f32(vld1q_f32(s), vs)); },
      [&](const float* s, float* d) { d[0] = s[0] * scale; });
}

// Common path of the entry points. The crop size is not an argument: it is the destination's own
// rows and cols, read from the source starting at the offset.
template <class T, int CN, class Kernel>
mvr_status run_crop(const FastImageMat* src, VelrixPoint o, float scale, const FastImageMat* dst,
                    Kernel kernel) {
  const Use s{src, CN, sizeof(T)}, d{dst, CN, sizeof(T)};
  mvr_status st = check_s({s}, {d}, kNoShape);
  if (st != MVR_SUCCESS) return st;
  // An offset equal to the source's rows or cols passes this test; the next one then lets it
  // through only with a destination of zero extent on that axis.
  if (o.x < 0 || o.y > src->rows || o.x > src->cols || o.y < 0) return MVR_INVALID_ARGUMENTS;
  // The sum is taken in 64 bits because a large offset plus the width could wrap in int and pass.
  // With 640 source columns and a 100-wide crop, x = 540 reaches exactly 640 and passes, while x =
  // 541 is rejected.
  if (static_cast<int64_t>(o.x) + dst->cols > src->cols ||
      static_cast<int64_t>(o.y) + dst->rows > src->rows)
    return MVR_INVALID_ARGUMENTS;
  // Both steps are walked by the kernel; negative sizes would turn into huge
  // copies.
  if (!fits(s) || !fits(d)) return MVR_INVALID_ARGUMENTS;
  // The offset is passed as y then x, the order the kernels expect, and both steps are converted
  // to elements of T first.
  kernel(o.y, o.x, step_elems(src, sizeof(T)), static_cast<const T*>(src->data), dst->rows,
         dst->cols, step_elems(dst, sizeof(T)), static_cast<T*>(dst->data), scale);
  return MVR_SUCCESS;
}

}  // namespace

// The exact float comparison is sound for a scale of 1 converted from an integer. Copying gives
// the same bytes as scaling would, since s * 1 + 0.5 truncates back to s.
void velrix_crop_u8_c1_kernel(int y, int x, int sstep, const uint8_t* src, int drows, int dcols,
                              int dstep, uint8_t* dst, float scale) {
  if (scale == 1.0f)
    copy_rows<uint8_t, 1>(y, x, sstep, src, drows, dcols, dstep, dst);
  else
    scale_round_rows<1>(y, x, sstep, src, drows, dcols, dstep, dst, scale);
}
void velrix_crop_u8_c2_kernel(int y, int x, int sstep, const uint8_t* src, int drows, int dcols,
                              int dstep, uint8_t* dst, float scale) {
  if (scale == 1.0f)
    copy_rows<uint8_t, 2>(y, x, sstep, src, drows, dcols, dstep, dst);
  else
    scale_trunc_rows_c2(y, x, sstep, src, drows, dcols, dstep, dst, scale);
}
// Always takes the arithmetic path, even at scale 1; the dispatcher below tests for the copy case.
void velrix_crop_scale_u8_c3_kernel(int y, int x, int sstep, const uint8_t* src, int drows,
                                    int dcols, int dstep, uint8_t* dst, float scale) {
  scale_round_rows<3>(y, x, sstep, src, drows, dcols, dstep, dst, scale);
}
void velrix_crop_u8_c3_kernel(int y, int x, int sstep, const uint8_t* src, int drows, int dcols,
                              int dstep, uint8_t* dst, float scale) {
  if (scale == 1.0f)
    copy_rows<uint8_t, 3>(y, x, sstep, src, drows, dcols, dstep, dst);
  else
    velrix_crop_scale_u8_c3_kernel(y, x, sstep, src, drows, dcols, dstep, dst, scale);
}
// The scale parameter is unnamed and ignored, kept so the signature matches the other kernels. A
// direct call copies whatever scale it is given.
void velrix_crop_copy_u8_c4_kernel(int y, int x, int sstep, const uint8_t* src, int drows,
                                   int dcols, int dstep, uint8_t* dst, float) {
  copy_rows<uint8_t, 4>(y, x, sstep, src, drows, dcols, dstep, dst);
}
void velrix_crop_scale_u8_c4_kernel(int y, int x, int sstep, const uint8_t* src, int drows,
                                    int dcols, int dstep, uint8_t* dst, float scale) {
  scale_round_rows<4>(y, x, sstep, src, drows, dcols, dstep, dst, scale);
}
void velrix_crop_u8_c4_kernel(int y, int x, int sstep, const uint8_t* src, int drows, int dcols,
                              int dstep, uint8_t* dst, float scale) {
  if (scale == 1.0f)
    velrix_crop_copy_u8_c4_kernel(y, x, sstep, src, drows, dcols, dstep, dst, scale);
  else
    velrix_crop_scale_u8_c4_kernel(y, x, sstep, src, drows, dcols, dstep, dst, scale);
}

// Covers one to three channels; the four-channel form is written out below because its copy half
// is a kernel of its own.
#define VELRIX_CROP_F32_KERNEL(cn)                                                            \
  void velrix_crop_f32_c##cn##_kernel(int y, int x, int sstep, const float* src, int drows,   \
                                      int dcols, int dstep, float* dst, float scale) {        \
    if (scale == 1.0f)                                                                        \
      copy_rows<float, cn>(y, x, sstep, src, drows, dcols, dstep, dst);                       \
    else                                                                                      \
      scale_rows_f32<cn>(y, x, sstep, src, drows, dcols, dstep, dst, scale);                  \
  }
VELRIX_CROP_F32_KERNEL(1)
VELRIX_CROP_F32_KERNEL(2)
VELRIX_CROP_F32_KERNEL(3)

void velrix_crop_copy_f32_c4_kernel(int y, int x, int sstep, const float* src, int drows,
                                    int dcols, int dstep, float* dst, float) {
  copy_rows<float, 4>(y, x, sstep, src, drows, dcols, dstep, dst);
}
void velrix_crop_f32_c4_kernel(int y, int x, int sstep, const float* src, int drows, int dcols,
                               int dstep, float* dst, float scale) {
  if (scale == 1.0f)
    velrix_crop_copy_f32_c4_kernel(y, x, sstep, src, drows, dcols, dstep, dst, scale);
  else
    scale_rows_f32<4>(y, x, sstep, src, drows, dcols, dstep, dst, scale);
}

// The kernel's name is pasted from the entry's, so each entry needs a kernel called name_kernel.
// Byte entries take a whole-number scale: 0 clears the crop, and scales too large for float to
// hold exactly still saturate every nonzero byte to 255.
#define VELRIX_CROP_ENTRY(name, T, CN, ScaleT)                                              \
  mvr_status name(const FastImageMat* src, VelrixPoint offset, ScaleT scale,                 \
                  const FastImageMat* dst) {                                                 \
    return run_crop<T, CN>(src, offset, static_cast<float>(scale), dst, name##_kernel);     \
  }
VELRIX_CROP_ENTRY(velrix_crop_u8_c1, uint8_t, 1, uint32_t)
VELRIX_CROP_ENTRY(velrix_crop_u8_c2, uint8_t, 2, uint32_t)
VELRIX_CROP_ENTRY(velrix_crop_u8_c3, uint8_t, 3, uint32_t)
VELRIX_CROP_ENTRY(velrix_crop_u8_c4, uint8_t, 4, uint32_t)
VELRIX_CROP_ENTRY(velrix_crop_f32_c1, float, 1, float)
VELRIX_CROP_ENTRY(velrix_crop_f32_c2, float, 2, float)
VELRIX_CROP_ENTRY(velrix_crop_f32_c3, float, 3, float)
VELRIX_CROP_ENTRY(velrix_crop_f32_c4, float, 4, float)
