// Local convolution and heat-map decoding.
#include <cstring>

#include "mvr_op_local_conv.h"

extern "C" {

mvr_status mvr_local_conv_workspace_size(const mvr_kernel_context* ctx, const mvr_local_conv_param* p,
                                         const mvr_tensor_desc* in, const mvr_tensor_desc* w,
                                         const mvr_tensor_desc* out, size_t* bytes) {
  if (ctx == nullptr || p == nullptr || in == nullptr || w == nullptr || out == nullptr || bytes == nullptr)
    return MVR_INVALID_ARGUMENTS;
  if (in->data_type != MVR_FLOAT32) return MVR_NOT_IMPLEMENTED;
  *bytes = 4 * in->dims[2] * (in->dims[1] + 2 * p->pad) * (in->dims[0] + 2 * p->pad);
  return MVR_SUCCESS;
}

mvr_status mvr_local_conv_forward(const mvr_kernel_context*, const mvr_local_conv_param* p, const mvr_tensor_desc* in,
                                  const float* x, const mvr_tensor_desc* wd, const float* weight, void* workspace,
                                  const mvr_tensor_desc* out, float* y) {
  if (p->stride_1 != 1 || p->stride_2 != 1) return MVR_NOT_IMPLEMENTED;
  const uint64_t k = p->kernel_size, taps = k * k;
  const uint64_t oW = out->dims[0], oH = out->dims[1];
  if (wd->dims[0] * wd->dims[1] != oW * oH || in->dims[2] != out->dims[2] ||
      wd->dims[2] != (p->bias ? taps + 1 : taps))
    return MVR_INVALID_ARGUMENTS;
  if (in->data_type != MVR_FLOAT32) return MVR_NOT_IMPLEMENTED;
  const uint64_t W = in->dims[0], H = in->dims[1], C = in->dims[2], pad = p->pad;
  const uint64_t pW = W + 2 * pad, pH = H + 2 * pad;
  // Only the first image is read, and the taps must stay inside the padded copy.
  if (in->dims[3] > 1 || out->dims[3] > 1 || k == 0 || oW + k - 1 > pW || oH + k - 1 > pH)
    return MVR_INVALID_ARGUMENTS;
  float* padded = static_cast<float*>(workspace);
  std::memset(padded, 0, C * pH * pW * sizeof(float));
  for (uint64_t c = 0; c < C; ++c)
    for (uint64_t r = 0; r < H; ++r)
      std::memcpy(padded + (c * pH + r + pad) * pW + pad, x + (c * H + r) * W, W * sizeof(float));
  const uint64_t plane = oW * oH;
  for (uint64_t c = 0; c < C; ++c) {
    float* o = y + c * plane;
    if (p->bias) std::memcpy(o, weight + taps * plane, plane * sizeof(float));
    else std::memset(o, 0, plane * sizeof(float));
    // Tap by tap over whole output rows: each element still sums its taps in
    // (ky, kx) order.
    for (uint64_t ky = 0; ky < k; ++ky)
      for (uint64_t kx = 0; kx < k; ++kx) {
        const float* wp = weight + (ky * k + kx) * plane;
        for (uint64_t r = 0; r < oH; ++r) {
          const float* src = padded + (c * pH + r + ky) * pW + kx;
          const float* wr = wp + r * oW;
          float* orow = o + r * oW;
          for (uint64_t i = 0; i < oW; ++i) orow[i] = orow[i] + wr[i] * src[i];
        }
      }
  }
  return MVR_SUCCESS;
}

mvr_status mvr_heatmap2coord_forward(const mvr_kernel_context*, const mvr_tensor_desc* in, const float* x,
                                     const mvr_heatmap2coord_param* p, const mvr_tensor_desc*, float* y) {
  if (in->data_type != MVR_FLOAT32) return MVR_NOT_SUPPORTED;
  const int64_t W = static_cast<int64_t>(in->dims[0]), H = static_cast<int64_t>(in->dims[1]);
  const int64_t maps = static_cast<int64_t>(in->dims[2] * in->dims[3]);
  for (int64_t m = 0; m < maps; ++m) {
    const float* map = x + m * W * H;
    float peak = -1000000.0f;
    int64_t ix = -1000000000, iy = -1000000000;
    for (int64_t r = 0; r < H; ++r)
      for (int64_t c = 0; c < W; ++c)
        if (peak < map[r * W + c]) {
          peak = map[r * W + c];
          ix = c;
          iy = r;
        }
    float fx = static_cast<float>(ix), fy = static_cast<float>(iy);
    if (p->coord_reposition) {
      if (ix > 0 && ix < W - 1) {
        const float left = map[iy * W + ix - 1], right = map[iy * W + ix + 1];
        if (left > right) fx -= 0.25f;
        else if (left < right) fx += 0.25f;
      }
      if (iy > 0 && iy < H - 1) {
        const float up = map[(iy - 1) * W + ix], down = map[(iy + 1) * W + ix];
        if (up > down) fy -= 0.25f;
        else if (up < down) fy += 0.25f;
      }
    }
    float* o = y + m * 3;
    o[0] = ((fx + 0.5f) * static_cast<float>(p->coord_w)) / static_cast<float>(W);
    o[1] = ((fy + 0.5f) * static_cast<float>(p->coord_h)) / static_cast<float>(H);
    o[2] = peak;
  }
  return MVR_SUCCESS;
}

}  // extern "C"
