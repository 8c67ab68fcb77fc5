// Packed colour -> I420, BT.601 limited range with 20-bit weights:
//   Y = (269484R + 528482G + 102760B + 16*2^20 + 2^19) >> 20
//   U = (-155188R - 305135G + 460324B + 128*2^20 + 2^19) >> 20
//   V = (460324R - 385875G - 74448B + 128*2^20 + 2^19) >> 20
// U and V come from the top-left pixel of each 2x2 block (no averaging).
#include <cstddef>

#include "velrix_yuv_kernels.h"
#include "yuv_pixels.h"

namespace {

constexpr int32_t kYr = 269484, kYg = 528482, kYb = 102760;
constexpr int32_t kUr = -155188, kUg = -305135, kUb = 460324;
constexpr int32_t kVr = 460324, kVg = -385875, kVb = -74448;
constexpr int32_t kRound = 1 << 19;
constexpr int32_t kLumaBias = (16 << 20) + kRound;
constexpr int32_t kChromaBias = (128 << 20) + kRound;

inline uint8_t weigh(int32_t r, int32_t g, int32_t b, int32_t wr, int32_t wg, int32_t wb,
                     int32_t bias) {
  return velrix_yuv::clamp_u8((wr * r + wg * g + wb * b + bias) >> 20);
}

inline int32x4_t widen(uint16x8_t v, int high) {
  return vreinterpretq_s32_u32(vmovl_u16(high ? vget_high_u16(v) : vget_low_u16(v)));
}

// 8 results from 8 pixels given as 16-bit lanes.
inline uint8x8_t weigh8(uint16x8_t r, uint16x8_t g, uint16x8_t b, int32_t wr, int32_t wg,
                        int32_t wb, int32_t bias) {
  int16x4_t n[2];
  for (int h = 0; h < 2; ++h) {
    int32x4_t s = vaddq_s32(vdupq_n_s32(bias), vmulq_n_s32(widen(r, h), wr));
    s = vaddq_s32(s, vmulq_n_s32(widen(g, h), wg));
    s = vaddq_s32(s, vmulq_n_s32(widen(b, h), wb));
    n[h] = vqmovn_s32(vshrq_n_s32(s, 20));
  }
  return vqmovun_s16(vcombine_s16(n[0], n[1]));
}

template <int kBytes>
void encode_row_pair(const I420EncodeCoeffs* c, int32_t cols, const uint8_t* top,
                     const uint8_t* bottom, uint8_t* luma, uint8_t* u, uint8_t* v,
                     int32_t luma_step) {
  const int32_t bi = c->blue_index;
  uint8_t* luma1 = luma + luma_step;
  int32_t x = 0;
  for (; x + 16 <= cols; x += 16) {
    uint16x8_t r[2], g[2], b[2];
    for (int row = 0; row < 2; ++row) {
      const uint8_t* src = row ? bottom : top;
      uint8_t* dst = row ? luma1 : luma;
      for (int h = 0; h < 2; ++h) {
        uint16x8_t c0, c1, c2;
        velrix_yuv::load8_wide<kBytes>(src + (x + 8 * h) * kBytes, &c0, &c1, &c2);
        r[h] = bi == 0 ? c2 : c0;
        g[h] = c1;
        b[h] = bi == 0 ? c0 : c2;
        vst1_u8(dst + x + 8 * h, weigh8(r[h], g[h], b[h], kYr, kYg, kYb, kLumaBias));
      }
      if (row == 0) {
        // Even columns of the top row carry the chroma of their block.
        const uint16x8_t re = vuzpq_u16(r[0], r[1]).val[0];
        const uint16x8_t ge = vuzpq_u16(g[0], g[1]).val[0];
        const uint16x8_t be = vuzpq_u16(b[0], b[1]).val[0];
        vst1_u8(u + x / 2, weigh8(re, ge, be, kUr, kUg, kUb, kChromaBias));
        vst1_u8(v + x / 2, weigh8(re, ge, be, kVr, kVg, kVb, kChromaBias));
      }
    }
  }
  for (; x < cols; x += 2) {
    for (int i = 0; i < 2; ++i) {
      const uint8_t* p = top + (x + i) * kBytes;
      const uint8_t* q = bottom + (x + i) * kBytes;
      luma[x + i] = weigh(p[2 - bi], p[1], p[bi], kYr, kYg, kYb, kLumaBias);
      luma1[x + i] = weigh(q[2 - bi], q[1], q[bi], kYr, kYg, kYb, kLumaBias);
    }
    const uint8_t* p = top + x * kBytes;
    u[x / 2] = weigh(p[2 - bi], p[1], p[bi], kUr, kUg, kUb, kChromaBias);
    v[x / 2] = weigh(p[2 - bi], p[1], p[bi], kVr, kVg, kVb, kChromaBias);
  }
}

// Row k of the chroma area of a one-header I420 frame: two half rows per step.
inline ptrdiff_t chroma_half_row(int32_t rows, int32_t cols, int32_t step, int32_t k) {
  return (static_cast<ptrdiff_t>(rows) + k / 2) * step + (k % 2) * (cols / 2);
}

void encode_frame(int32_t blue_index, int32_t pixel_bytes, int32_t rows, int32_t cols,
                  int32_t src_step, const uint8_t* src, uint8_t* y, int32_t y_step, uint8_t* u,
                  int32_t u_step, uint8_t* v, int32_t v_step, bool one_header) {
  if (rows < 2) return;
  I420EncodeCoeffs coeffs;
  velrix_make_i420_encode_coeffs(blue_index, &coeffs);
  for (int32_t k = 0; 2 * k + 1 < rows; ++k) {
    const ptrdiff_t r = 2 * static_cast<ptrdiff_t>(k);
    uint8_t* urow = u + k * static_cast<ptrdiff_t>(u_step);
    uint8_t* vrow = v + k * static_cast<ptrdiff_t>(v_step);
    if (one_header) {
      urow = y + chroma_half_row(rows, cols, y_step, k);
      vrow = y + chroma_half_row(rows, cols, y_step, rows / 2 + k);
    }
    velrix_i420_encode_row_pair(&coeffs, cols, pixel_bytes, src + r * src_step,
                                src + (r + 1) * src_step, y + r * y_step, urow, vrow, y_step);
  }
}

}  // namespace

void velrix_make_i420_encode_coeffs(int32_t blue_index, I420EncodeCoeffs* c) {
  c->blue_index = blue_index;
  for (int i = 0; i < 4; ++i) {
    c->luma_r[i] = kYr;
    c->luma_g[i] = kYg;
    c->luma_b[i] = kYb;
    c->luma_offset[i] = 16 << 20;
    c->chroma_offset[i] = 128 << 20;
    c->rounding[i] = kRound;
  }
}

void velrix_i420_encode_row_pair(const I420EncodeCoeffs* coeffs, int32_t cols,
                                 int32_t pixel_bytes, const uint8_t* src_top,
                                 const uint8_t* src_bottom, uint8_t* luma, uint8_t* u,
                                 uint8_t* v, int32_t luma_step) {
  if (pixel_bytes == 4) {
    encode_row_pair<4>(coeffs, cols, src_top, src_bottom, luma, u, v, luma_step);
  } else {
    encode_row_pair<3>(coeffs, cols, src_top, src_bottom, luma, u, v, luma_step);
  }
}

#define VELRIX_DEFINE_I420_ENCODE(name, bytes, blue)                                         \
  void velrix_##name##_kernel(int32_t rows, int32_t cols, int32_t src_step,                  \
                              const uint8_t* src, int32_t dst_step, uint8_t* dst) {          \
    encode_frame(blue, bytes, rows, cols, src_step, src, dst, dst_step, nullptr, 0, nullptr, \
                 0, true);                                                                   \
  }                                                                                          \
  void velrix_##name##_planes_kernel(int32_t rows, int32_t cols, int32_t src_step,           \
                                     const uint8_t* src, int32_t y_step, int32_t u_step,     \
                                     int32_t v_step, uint8_t* y, uint8_t* u, uint8_t* v) {   \
    encode_frame(blue, bytes, rows, cols, src_step, src, y, y_step, u, u_step, v, v_step,    \
                 false);                                                                     \
  }

VELRIX_DEFINE_I420_ENCODE(rgb24_to_i420, 3, 2)
VELRIX_DEFINE_I420_ENCODE(bgr24_to_i420, 3, 0)
VELRIX_DEFINE_I420_ENCODE(rgba_to_i420, 4, 2)
VELRIX_DEFINE_I420_ENCODE(bgra_to_i420, 4, 0)
