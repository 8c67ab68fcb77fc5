// 3 x 3 float box filter without a padded copy: interior pixels add their nine
// neighbours tile by tile (horizontal 3-sums formed once per tile and shared by
// up to three output rows), border pixels use closed reflect-101 formulas in
// which the mirrored neighbours appear as doubled terms. Channels are
// interleaved and never mixed: every formula runs per value with stride CH.
#include <cstdint>

#include "dz/simd.h"
#include "velrix_filters_kernels.h"

namespace {

constexpr int32_t kTileRows = 32;
constexpr int32_t kTileCols = 64;

// H(y, x) over n consecutive values starting at p (neighbours CH apart).
template <int CH>
void horizontal3(const float* p, float* out, int64_t n) {
  int64_t e = 0;
  for (; e + 4 <= n; e += 4) {
    const float32x4_t l = vld1q_f32(p + e - CH), m = vld1q_f32(p + e), r = vld1q_f32(p + e + CH);
    vst1q_f32(out + e, vaddq_f32(vaddq_f32(l, m), r));
  }
  for (; e < n; ++e) out[e] = (p[e - CH] + p[e]) + p[e + CH];
}

void vertical3(const float* a, const float* b, const float* c, float* out, int64_t n, float s) {
  const float32x4_t vs = vdupq_n_f32(s);
  int64_t e = 0;
  for (; e + 4 <= n; e += 4) {
    const float32x4_t v =
        vaddq_f32(vaddq_f32(vld1q_f32(a + e), vld1q_f32(b + e)), vld1q_f32(c + e));
    vst1q_f32(out + e, vmulq_f32(v, vs));
  }
  for (; e < n; ++e) out[e] = s * ((a[e] + b[e]) + c[e]);
}

template <int CH>
void box3x3(int32_t rows, int32_t cols, int32_t src_step, const float* src, int32_t dst_step,
            float* dst, int32_t normalize) {
  // The float nearest to 1/9, the same value the generic path derives.
  const float s = normalize ? static_cast<float>(1.0 / 9.0) : 1.0f;
  auto in = [&](int32_t y) { return src + static_cast<int64_t>(y) * src_step; };
  auto out = [&](int32_t y) { return dst + static_cast<int64_t>(y) * dst_step; };

  float tile[(kTileRows + 2) * kTileCols * CH];
  constexpr int64_t kTileStride = static_cast<int64_t>(kTileCols) * CH;
  for (int32_t y0 = 1; y0 <= rows - 2; y0 += kTileRows) {
    const int32_t b = rows - 1 - y0 < kTileRows ? rows - 1 - y0 : kTileRows;
    for (int32_t x0 = 1; x0 <= cols - 2; x0 += kTileCols) {
      const int32_t w = cols - 1 - x0 < kTileCols ? cols - 1 - x0 : kTileCols;
      const int64_t n = static_cast<int64_t>(w) * CH;
      for (int32_t r = 0; r < b + 2; ++r)
        horizontal3<CH>(in(y0 - 1 + r) + static_cast<int64_t>(x0) * CH, tile + r * kTileStride, n);
      for (int32_t r = 0; r < b; ++r)
        vertical3(tile + r * kTileStride, tile + (r + 1) * kTileStride,
                  tile + (r + 2) * kTileStride, out(y0 + r) + static_cast<int64_t>(x0) * CH, n, s);
    }
  }

  const int64_t last = static_cast<int64_t>(cols - 1) * CH;
  auto H = [&](int32_t y, int64_t e) {
    const float* p = in(y);
    return (p[e - CH] + p[e]) + p[e + CH];
  };
  auto L = [&](int32_t y, int c) {
    const float* p = in(y);
    return p[c] + (p[CH + c] + p[CH + c]);
  };
  auto R = [&](int32_t y, int c) {
    const float* p = in(y);
    return p[last + c] + (p[last - CH + c] + p[last - CH + c]);
  };
  // Top and bottom rows: row -1 reads row 1, row `rows` reads row rows - 2.
  for (int pass = 0; pass < 2; ++pass) {
    const int32_t y = pass == 0 ? 0 : rows - 1;
    const int32_t yn = pass == 0 ? 1 : rows - 2;
    float* o = out(y);
    for (int c = 0; c < CH; ++c) o[c] = s * ((L(y, c) + L(yn, c)) + L(yn, c));
    for (int64_t e = CH; e < last; ++e) {
      const float h = H(yn, e);
      o[e] = s * (H(y, e) + (h + h));
    }
    for (int c = 0; c < CH; ++c) o[last + c] = s * ((R(y, c) + R(yn, c)) + R(yn, c));
  }
  // Left and right columns: column -1 reads column 1, column `cols` reads cols - 2.
  for (int32_t y = 1; y <= rows - 2; ++y)
    for (int c = 0; c < CH; ++c) out(y)[c] = s * ((L(y - 1, c) + L(y, c)) + L(y + 1, c));
  for (int32_t y = 1; y <= rows - 2; ++y)
    for (int c = 0; c < CH; ++c) out(y)[last + c] = s * ((R(y - 1, c) + R(y, c)) + R(y + 1, c));
}

}  // namespace

#define VELRIX_BOX3X3_KERNEL(ch)                                                               \
  void velrix_box_filter3x3_f32_c##ch##_kernel(int32_t rows, int32_t cols, int32_t src_step,   \
                                               const float* src, int32_t dst_step, float* dst, \
                                               int32_t normalize) {                            \
    box3x3<ch>(rows, cols, src_step, src, dst_step, dst, normalize);                           \
  }
VELRIX_BOX3X3_KERNEL(1)
VELRIX_BOX3X3_KERNEL(3)
VELRIX_BOX3X3_KERNEL(4)
#undef VELRIX_BOX3X3_KERNEL
