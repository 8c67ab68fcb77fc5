// Permute, Reverse, Tile, Exchange and the sub-pixel shuffles.
#include <cmath>
#include <cstring>

#include "mvr_op_rearrange.h"
#include "mvr_vec_math.h"

extern "C" {

mvr_status mvr_permute_workspace_size(const mvr_kernel_context* ctx, int32_t, const uint64_t* order,
                                      const mvr_tensor_desc* in, const mvr_tensor_desc* out, size_t* bytes) {
  if (ctx == nullptr || order == nullptr || in == nullptr || out == nullptr || bytes == nullptr)
    return MVR_INVALID_ARGUMENTS;
  if (in->data_type != MVR_FLOAT32) return MVR_NOT_SUPPORTED;
  *bytes = 16 * in->ndims;
  return MVR_SUCCESS;
}

mvr_status mvr_permute_forward(const mvr_kernel_context*, int32_t, const uint64_t* order, const float* alpha_ptr,
                               const mvr_tensor_desc* in, const float* x, const float* beta_ptr,
                               const mvr_tensor_desc* out, float* y, void* workspace) {
  if (in->data_type != MVR_FLOAT32) return MVR_NOT_SUPPORTED;
  const uint64_t nd = in->ndims;
  if (nd < 1 || nd > MVR_MAX_DIMS) return MVR_INVALID_ARGUMENTS;
  for (uint64_t j = 0; j < nd; ++j)
    if (order[j] >= nd) return MVR_INVALID_ARGUMENTS;
  uint64_t* in_stride = static_cast<uint64_t*>(workspace);
  uint64_t* out_stride = in_stride + nd;
  for (uint64_t j = 0; j < nd; ++j) {
    in_stride[j] = in->strides[j];
    out_stride[j] = out->strides[j];
  }
  const float alpha = alpha_ptr == nullptr ? 1.0f : *alpha_ptr;
  const float beta = beta_ptr == nullptr ? 0.0f : *beta_ptr;
  // With packed output strides the coordinates of consecutive elements
  // follow an odometer over the output dims, so the source offset can be
  // stepped instead of divided out.
  bool packed = out_stride[0] == 1;
  for (uint64_t j = 1; j < nd; ++j) packed = packed && out_stride[j] == out_stride[j - 1] * out->dims[j - 1];
  if (packed && out->count != 0) {
    uint64_t coord[MVR_MAX_DIMS] = {};
    const uint64_t inner = out->dims[0], step = in_stride[order[0]];
    uint64_t src = 0;
    for (uint64_t i = 0; i < out->count; i += inner) {
      const float* s = x + src;
      float* d = y + i;
      if (beta != 0.0f) {
        for (uint64_t k = 0; k < inner; ++k) d[k] = alpha * s[k * step] + beta * d[k];
      } else {
        for (uint64_t k = 0; k < inner; ++k) d[k] = alpha * s[k * step] + 0.0f;
      }
      for (uint64_t j = 1; j < nd; ++j) {
        src += in_stride[order[j]];
        if (++coord[j] < out->dims[j]) break;
        src -= in_stride[order[j]] * coord[j];
        coord[j] = 0;
      }
    }
    return MVR_SUCCESS;
  }
  for (uint64_t i = 0; i < out->count; ++i) {
    uint64_t rem = i, src = 0;
    for (uint64_t j = nd; j-- > 0;) {
      const uint64_t c = rem / out_stride[j];
      rem %= out_stride[j];
      src += in_stride[order[j]] * c;
    }
    // Adding +0 turns a negative zero into a positive one, as the blend does.
    y[i] = beta != 0.0f ? alpha * x[src] + beta * y[i] : alpha * x[src] + 0.0f;
  }
  return MVR_SUCCESS;
}

mvr_status mvr_reverse_forward(const mvr_kernel_context* ctx, const float* alpha_ptr, const mvr_tensor_desc* ind_desc,
                               const float* ind, const mvr_tensor_desc* in, const float* x, const float* beta_ptr,
                               const mvr_tensor_desc* out, float* y) {
  if (ctx == nullptr || ind_desc == nullptr || ind == nullptr || in == nullptr || x == nullptr || out == nullptr ||
      y == nullptr)
    return MVR_INVALID_ARGUMENTS;
  if (in->data_type != MVR_FLOAT32) return MVR_NOT_SUPPORTED;
  const float alpha = alpha_ptr == nullptr ? 1.0f : *alpha_ptr;
  const float beta = beta_ptr == nullptr ? 0.0f : *beta_ptr;
  const int64_t S = static_cast<int64_t>(ind_desc->dims[2]), T = static_cast<int64_t>(ind_desc->dims[3]);
  const uint64_t block = in->dims[0] * in->dims[1];
  for (int64_t s = 0; s < S; ++s) {
    int64_t t = 0;
    while (t < T) {
      const float v = ind[t * S + s];
      if (v == 0.0f) break;
      const double neg = -static_cast<double>(v);
      // A length that is not a positive count cannot describe a segment.
      if (!(neg >= 1.0) || neg > static_cast<double>(T)) return MVR_UNKNOWN_ERROR;
      const int64_t L = static_cast<int64_t>(neg);
      int64_t ones = 0;
      while (t + 1 + ones < T && ind[(t + 1 + ones) * S + s] == 1.0f) ++ones;
      if (ones != L - 1) return MVR_UNKNOWN_ERROR;
      for (int64_t i = 0; i < L; ++i)
        mvr_vec_axpby_f32(block, x + static_cast<uint64_t>((t + L - 1 - i) * S + s) * block,
                          y + static_cast<uint64_t>((t + i) * S + s) * block, alpha, beta);
      t += L;
    }
  }
  return MVR_SUCCESS;
}

mvr_status mvr_tile_forward(const mvr_kernel_context*, const mvr_tile_param* p, const mvr_tensor_desc* in,
                            const float* x, const mvr_tensor_desc*, float* y) {
  if (in->data_type != MVR_FLOAT32) return MVR_NOT_SUPPORTED;
  if (p->axis > 3) return MVR_INVALID_ARGUMENTS;
  uint64_t block = 1, outer = 1;
  for (size_t i = 0; i <= p->axis; ++i) block *= in->dims[i];
  for (size_t i = p->axis + 1; i < 4; ++i) outer *= in->dims[i];
  const uint64_t R = p->tiles;
  // An empty tensor has no data to copy: its pointers may be null.
  if (block == 0) return MVR_SUCCESS;
  for (uint64_t b = 0; b < outer * R; ++b) std::memcpy(y + b * block, x + (b / R) * block, block * sizeof(float));
  return MVR_SUCCESS;
}

mvr_status mvr_exchange_forward_check(const mvr_kernel_context* ctx, const mvr_tensor_desc* in,
                                      const mvr_tensor_desc* out) {
  if (ctx == nullptr || in == nullptr || out == nullptr) return MVR_INVALID_ARGUMENTS;
  return in->data_type == MVR_FLOAT32 ? MVR_SUCCESS : MVR_NOT_SUPPORTED;
}

mvr_status mvr_exchange_forward(const mvr_kernel_context*, const mvr_tensor_desc* in, const float* x,
                                const mvr_tensor_desc*, float* y) {
  if (in->data_type != MVR_FLOAT32) return MVR_NOT_SUPPORTED;
  const uint64_t W = in->dims[0], R = in->dims[1] * in->dims[2] * in->dims[3];
  for (uint64_t w = 0; w < W; ++w)
    for (uint64_t i = 0; i < R; ++i) y[w * R + i] = x[i * W + w];
  return MVR_SUCCESS;
}

mvr_status mvr_subpixel_forward_check(const mvr_kernel_context* ctx, const mvr_subpixel_param* p,
                                      const mvr_tensor_desc* in, const mvr_tensor_desc* out) {
  if (in == nullptr) return MVR_INVALID_ARGUMENTS;
  if (in->data_type != MVR_FLOAT32) return MVR_NOT_SUPPORTED;
  if (ctx == nullptr || p == nullptr || out == nullptr) return MVR_INVALID_ARGUMENTS;
  return MVR_SUCCESS;
}

mvr_status mvr_subpixel_forward(const mvr_kernel_context*, const mvr_subpixel_param* p, const mvr_tensor_desc* in,
                                const float* x, const mvr_tensor_desc* out, float* y) {
  if (in->data_type != MVR_FLOAT32 || (p->subpixel_mode != 0 && p->subpixel_mode != 1)) return MVR_NOT_SUPPORTED;
  const uint64_t s = p->scale;
  if (s == 0) return MVR_INVALID_ARGUMENTS;
  const uint64_t W = in->dims[0], H = in->dims[1], C = in->dims[2];
  const uint64_t Wo = out->dims[0], Ho = out->dims[1], Co = out->dims[2], N = out->dims[3];
  for (uint64_t n = 0; n < N; ++n)
    for (uint64_t c = 0; c < Co; ++c)
      for (uint64_t yy = 0; yy < Ho; ++yy)
        for (uint64_t xx = 0; xx < Wo; ++xx) {
          uint64_t sc, sy, sx;
          if (p->subpixel_mode == 1) {  // space to depth
            const uint64_t q = c % (s * s);
            sc = c / (s * s);
            sy = yy * s + q / s;
            sx = xx * s + q % s;
          } else {
            const uint64_t dy = yy % s, dx = xx % s;
            sc = p->channel_order == 1 ? c * s * s + dy * s + dx : (dy * s + dx) * Co + c;
            sy = yy / s;
            sx = xx / s;
          }
          y[((n * Co + c) * Ho + yy) * Wo + xx] = x[((n * C + sc) * H + sy) * W + sx];
        }
  return MVR_SUCCESS;
}

}  // extern "C"
