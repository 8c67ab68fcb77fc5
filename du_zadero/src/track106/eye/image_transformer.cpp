// The classifier's plain image helpers besides its warp: grey conversion,
// bilinear resizes and per-channel standardisation.
#include <cmath>
#include <cstddef>

#include "track106/eye/eye_state.h"

namespace dovoradad {
namespace live {

// The output rows are packed, `cols` bytes each, whatever the stride of the source; null pointers
// or an empty size leave `grey` untouched.
void ImageTransformer::bgrToGrey(const unsigned char* bgr, int rows, int cols, int stride,
                                 unsigned char* grey) {
  if (bgr == nullptr || grey == nullptr || rows < 1 || cols < 1) return;
  const size_t step = stride > 0 ? static_cast<size_t>(stride) : static_cast<size_t>(cols) * 3;
  for (int r = 0; r < rows; ++r) {
    const unsigned char* s = bgr + step * static_cast<size_t>(r);
    unsigned char* o = grey + static_cast<size_t>(r) * static_cast<size_t>(cols);
    for (int c = 0; c < cols; ++c, s += 3) {
      // The three weights add up to 65536, so the shift by 16 is the division that normalises
      // them: a white pixel gives 255 * 65536 >> 16 = 255. The sum never exceeds 32 bits, and the
      // fraction is cut off, not rounded.
      const uint32_t y = 7472u * s[0] + 38469u * s[1] + 19595u * s[2];
      o[c] = static_cast<unsigned char>(y >> 16);
    }
  }
}

bool ImageTransformer::resizeBilinear(const unsigned char* src, int rows, int cols, int stride,
                                      unsigned char* out, int out_rows, int out_cols,
                                      int out_stride, int channels) {
  if (src == nullptr || out == nullptr || (channels != 1 && channels != 3) || rows < 1 ||
      cols < 1 || out_rows < 1 || out_cols < 1)
    return false;
  const int64_t row = int64_t{cols} * channels, out_row = int64_t{out_cols} * channels;
  // Zero means packed rows. A negative stride is not replaced, so it fails the check below
  // together with strides shorter than a row.
  const int64_t step = stride == 0 ? row : stride;
  const int64_t out_step = out_stride == 0 ? out_row : out_stride;
  if (step < row || out_step < out_row) return false;
  // Dividing by the output size, not by the output size minus one, keeps positions short of the
  // last pixel. Going from 4 columns to 6, sx is 0.5 and the last output column reads position
  // 2.5, half of column 2 and half of column 3.
  const double sx = static_cast<double>(cols - 1) / out_cols;
  const double sy = static_cast<double>(rows - 1) / out_rows;
  for (int i = 0; i < out_rows; ++i) {
    // Positions stay below the last row and column, so the next one exists
    // except in a one-pixel side, which repeats itself.
    const double y = sy * i;
    const int y0 = static_cast<int>(y), y1 = y0 + 1 < rows ? y0 + 1 : y0;
    const double fy = y - y0;
    unsigned char* o = out + out_step * i;
    for (int j = 0; j < out_cols; ++j) {
      const double x = sx * j;
      const int x0 = static_cast<int>(x), x1 = x0 + 1 < cols ? x0 + 1 : x0;
      const double fx = x - x0;
      const unsigned char* a = src + step * y0;
      const unsigned char* b = src + step * y1;
      for (int k = 0; k < channels; ++k) {
        const double v = (1 - fx) * (1 - fy) * a[x0 * channels + k] +
                         fx * (1 - fy) * a[x1 * channels + k] +
                         (1 - fx) * fy * b[x0 * channels + k] + fx * fy * b[x1 * channels + k];
        // The four weights add up to 1, so the mix stays within the byte range and needs no clamp;
        // the cast drops the fraction.
        o[j * channels + k] = static_cast<unsigned char>(v);
      }
    }
  }
  return true;
}

// Works in place on interleaved values, one channel at a time. Mean and deviation are both
// complete before the first value is overwritten. A channel holding 1 and 3 has mean 2 and
// deviation 1 and becomes -1 and 1.
bool ImageTransformer::standardize(float* values, int64_t pixels, int channels) {
  if (values == nullptr || pixels < 1 || channels < 1) return false;
  for (int k = 0; k < channels; ++k) {
    double sum = 0;
    for (int64_t p = 0; p < pixels; ++p) sum += values[p * channels + k];
    const double mean = sum / static_cast<double>(pixels);
    double squares = 0;
    for (int64_t p = 0; p < pixels; ++p) {
      const double d = values[p * channels + k] - mean;
      squares += d * d;
    }
    double deviation = std::sqrt(squares / static_cast<double>(pixels));
    // A flat channel would otherwise divide by zero; with 1 its values become about 0. The negated
    // comparison also catches a NaN deviation.
    if (!(deviation >= 1e-8)) deviation = 1;
    for (int64_t p = 0; p < pixels; ++p) {
      float& v = values[p * channels + k];
      v = static_cast<float>((v - mean) / deviation);
    }
  }
  return true;
}

}  // namespace live
}  // namespace dovoradad
