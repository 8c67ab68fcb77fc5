// 1x1 packed-product variants without padding. The input planes already are
// the right operand (depth = input channel, column = pixel), so pixels are
// taken in runs of 144 and channels in depth blocks of 256; stride 2 first
// gathers every second row and column into a compact buffer. Every product
// accumulates from +0 in channel order, block after block; the bias is added
// on store.
#include "conv2d_gemm_1x1.h"

#include <algorithm>
#include <cstring>

#include "mvr_conv2d_internal.h"
#include "conv2d_direct_kernels.h"
#include "conv2d_gemm_one_column.h"
#include "mvr_sgemm_packed.h"

namespace conv2d {

void subsample(const float* input, int H_in, int W_in, int first, int end, float* buffer) {
  const int H_out = (H_in + 1) / 2, W_out = (W_in + 1) / 2;
  const int64_t plane = int64_t{H_in} * W_in;
  const int64_t P = int64_t{H_out} * W_out;
  for (int c = first; c < end; ++c) {
    const float* src = input + c * plane;
    float* dst = buffer + c * P;
    for (int i = 0; i < H_out; ++i, dst += W_out) {
      const float* row = src + int64_t{2 * i} * W_in;
      for (int j = 0; j < W_out; ++j) dst[j] = row[2 * j];
    }
  }
}

void pack_pixels(const OneByOnePlan& p, int64_t p0, int first, int end, int block, float* area) {
  const int n_p = block_pixels(p, p0);
  if (n_p == 0) return;
  const int width = round_up4(n_p);
  for (int c0 = first; c0 < end; c0 += block) {
    const int n_c = std::min(block, end - c0);
    mvr_conv2d_gemm1x1_pack(p.source + c0 * p.P + p0, p.P, n_p, n_c,
                            area + int64_t{c0} * width);
  }
}

void multiply_pixels(const OneByOnePlan& p, const float* weights, int lo, int hi, int M, int block,
                     int64_t p0, const float* area, float* accumulator) {
  const int n_p = block_pixels(p, p0);
  if (n_p == 0) return;
  const int width = round_up4(n_p);
  for (int o = lo; o < hi; o += M) {
    const int rows = std::min(M, hi - o);
    const int m4 = round_up4(rows);
    std::memset(accumulator, 0, sizeof(float) * m4 * width);
    for (int c0 = 0; c0 < p.C_in; c0 += block) {
      const int depth = c0 + block <= p.C_in ? block : p.K_pad - c0;
      packed_product(m4, width, n_p, depth, weights, area + int64_t{c0} * width, accumulator);
      weights += int64_t{m4} * depth;
    }
    mvr_conv2d_gemm1x1_store(accumulator, rows, n_p, p.bias + o, p.P, p.activation,
                             p.output + o * p.P + p0);
  }
}

}  // namespace conv2d

namespace {

void one_by_one_forward_single(const conv2d::OneByOnePlan& p, float* panels, float* accumulator) {
  for (int64_t p0 = 0; p0 < p.P; p0 += conv2d::kPixelBlock) {
    conv2d::pack_pixels(p, p0, 0, p.C_in, 256, panels);
    conv2d::multiply_pixels(p, p.weights, 0, p.C_out, 144, 256, p0, panels, accumulator);
  }
}

// Panel area and accumulator of the single-thread layout, then the
// subsampled buffer.
void single_layout(const conv2d::OneByOnePlan& p, void* workspace, float** panels,
                   float** accumulator, float** buffer) {
  const int64_t width = std::min<int64_t>(conv2d::round_up4(p.P), 144);
  *panels = static_cast<float*>(workspace);
  *accumulator = *panels + p.K_pad * width;
  *buffer = *accumulator + std::min(conv2d::round_up4(p.C_out), 144) * width;
}

}  // namespace

extern "C" {

void mvr_conv2d_gemm1x1_pack(const float* source, int64_t P, int n_p, int n_c, float* panels) {
  const int depth = conv2d::round_up4(n_c);
  int g = 0;
  for (; g + 12 <= n_p; g += 12) {
    for (int c = 0; c < n_c; ++c, panels += 12) {
      std::memcpy(panels, source + c * P + g, 12 * sizeof(float));
    }
    std::memset(panels, 0, sizeof(float) * 12 * (depth - n_c));
    panels += 12 * (depth - n_c);
  }
  const int rest = n_p - g;
  if (rest == 0) return;
  const int w = conv2d::round_up4(rest);
  for (int c = 0; c < n_c; ++c, panels += w) {
    std::memcpy(panels, source + c * P + g, sizeof(float) * rest);
    std::memset(panels + rest, 0, sizeof(float) * (w - rest));
  }
  std::memset(panels, 0, sizeof(float) * w * (depth - n_c));
}

void mvr_conv2d_gemm1x1_store(const float* accumulator, int n_c, int n_p, const float* bias,
                              int64_t P, int activation, float* output) {
  using conv2d::direct::activate;
  using conv2d::direct::Scalar1;
  const int width = conv2d::round_up4(n_p);
  const int full = n_p / 12;
  for (int p8 = 0; p8 < n_c; p8 += 8) {
    const int rows = std::min(8, n_c - p8);
    const int h = rows > 4 ? 8 : 4;
    const float* panel = accumulator + int64_t{p8} * width;
    for (int i = 0; i < rows; ++i) {
      const float b = bias[p8 + i];
      float* out = output + (p8 + i) * P;
      for (int q = 0; q < full; ++q) {
        const float* tile = panel + q * h * 12 + i * 12;
        for (int j = 0; j < 12; ++j) out[12 * q + j] = activate<Scalar1>(tile[j] + b, activation);
      }
      const int rest = n_p - 12 * full;
      if (rest > 0) {
        const int w = width - 12 * full;
        const float* tile = panel + full * h * 12 + i * w;
        for (int j = 0; j < rest; ++j)
          out[12 * full + j] = activate<Scalar1>(tile[j] + b, activation);
      }
    }
  }
}

void mvr_conv2d_gemm1x1s1_forward(const float* input, int H_in, int W_in, int C_in,
                                  const float* weights, const float* bias, int C_out,
                                  int activation, void* workspace, float* output) {
  // Straight on the planes for any channel counts: the packed walk's
  // panels and accumulator only cost more (the 14 x 14 and 7 x 7
  // expansions of the hand landmark network to 288-672 channels ran at 15
  // GMAC/s packed and 26 direct), and the bits are the same.
  (void)workspace;
  conv2d::direct_1x1(input, int64_t{H_in} * W_in, C_in, C_out, weights, bias, output, nullptr,
                     activation);
}

void mvr_conv2d_gemm1x1s2_forward(const float* input, int H_in, int W_in, int C_in,
                                  const float* weights, const float* bias, int C_out,
                                  int activation, void* workspace, float* output) {
  const int64_t P = int64_t{(H_in + 1) / 2} * ((W_in + 1) / 2);
  conv2d::OneByOnePlan p{nullptr, P,    C_in,   C_out,     conv2d::round_up4(C_in),
                         weights, bias, output, activation};
  float *panels, *accumulator, *buffer;
  single_layout(p, workspace, &panels, &accumulator, &buffer);
  conv2d::subsample(input, H_in, W_in, 0, C_in, buffer);
  p.source = buffer;
  one_by_one_forward_single(p, panels, accumulator);
}

}  // extern "C"
