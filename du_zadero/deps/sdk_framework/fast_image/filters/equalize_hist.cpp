// Histogram equalisation of GRAY8 images: each level becomes its rank in the
// cumulative histogram, scaled so the darkest level present maps to 0 and the
// brightest to 255.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "velrix_filters.h"
#include "velrix_filters_kernels.h"
#include "velrix_image.h"

void velrix_equalize_hist_u8_c1_kernel(int32_t rows, int32_t cols, int32_t src_step,
                                       const uint8_t* src, int32_t dst_step, uint8_t* dst) {
  if (rows <= 0 || cols <= 0) return;
  // Four interleaved histograms keep repeated levels from serialising on one
  // counter. Counts are 64-bit: rows x cols may exceed 32 bits.
  uint64_t hist[4][256];
  std::memset(hist, 0, sizeof(hist));
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* s = src + static_cast<int64_t>(y) * src_step;
    int32_t x = 0;
    for (; x + 4 <= cols; x += 4) {
      ++hist[0][s[x]];
      ++hist[1][s[x + 1]];
      ++hist[2][s[x + 2]];
      ++hist[3][s[x + 3]];
    }
    for (; x < cols; ++x) ++hist[0][s[x]];
  }
  uint64_t count[256];
  for (int v = 0; v < 256; ++v) count[v] = hist[0][v] + hist[1][v] + hist[2][v] + hist[3][v];

  const uint64_t n = static_cast<uint64_t>(rows) * static_cast<uint64_t>(cols);
  int vmin = 0;
  while (count[vmin] == 0) ++vmin;  // n > 0, so some level is present
  uint8_t lut[256] = {};
  // A single-level image has nothing above vmin: every pixel maps to 0, and the
  // factor 255 / 0 is never formed.
  if (n > count[vmin]) {
    const float f = 255.0f / static_cast<float>(n - count[vmin]);
    uint64_t sum = 0;
    for (int v = vmin + 1; v < 256; ++v) {
      sum += count[v];
      const float level = std::round(f * static_cast<float>(sum));  // halves away from zero
      lut[v] = static_cast<uint8_t>(level > 255.0f ? 255.0f : level);
    }
  }
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* s = src + static_cast<int64_t>(y) * src_step;
    uint8_t* d = dst + static_cast<int64_t>(y) * dst_step;
    for (int32_t x = 0; x < cols; ++x) d[x] = lut[s[x]];
  }
}

mvr_status velrix_equalize_hist_u8_c1(const FastImageMat* src, const FastImageMat* dst) {
  const velrix::Use s[] = {velrix::u8(src, 1)};
  const velrix::Use d[] = {velrix::u8(dst, 1)};
  // No same-size rule: the destination only has to hold the source's pixels.
  mvr_status st = velrix::check_s(s, d, velrix::kStepFit);
  if (st != MVR_SUCCESS) return st;
  if (!velrix::empty(src) && (dst->rows < src->rows || dst->cols < src->cols))
    return MVR_INVALID_ARGUMENTS;
  velrix_equalize_hist_u8_c1_kernel(src->rows, src->cols, velrix::step_elems(src, 1),
                                    static_cast<const uint8_t*>(src->data),
                                    velrix::step_elems(dst, 1), static_cast<uint8_t*>(dst->data));
  return MVR_SUCCESS;
}
