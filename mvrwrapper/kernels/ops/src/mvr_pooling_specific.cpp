// Fixed-output-size pooling. The average keeps four lane sums per window row
// (columns taken four at a time from the first clipped column) plus one sum
// for the leftovers, combined as t + (l3 + (l2 + (l0 + l1))), so the result
// is the same bits as the four-lane vector form.
#include <algorithm>
#include <cfloat>

#include "mvr_op_pooling.h"
#include "mvr_pool_window.h"

namespace {

using Window = mvr_ops::PoolSpan;

// The padding counts.
Window window(int64_t start, int k, int in, int pad) { return mvr_ops::pool_span(start, k, in, pad, true); }

// The five sums run on through all the rows of the window and are combined once at the end. A row
// six columns wide puts columns 0 to 3 in l0 to l3 and columns 4 and 5 in t. Addition order
// decides the rounding, so reordering the loop or the final expression changes result bits.
float lane_average(const float* in, int W, const Window& ry, const Window& rx) {
  float t = 0.0f, l0 = 0.0f, l1 = 0.0f, l2 = 0.0f, l3 = 0.0f;
  const int width = rx.end - rx.first;
  for (int y = ry.first; y < ry.end; ++y) {
    const float* r = in + static_cast<int64_t>(y) * W;
    int x = rx.first;
    if (width >= 4) {
      for (; x + 4 <= rx.end; x += 4) {
        l0 = l0 + r[x];
        l1 = l1 + r[x + 1];
        l2 = l2 + r[x + 2];
        l3 = l3 + r[x + 3];
      }
    }
    for (; x < rx.end; ++x) t = t + r[x];
  }
  return (t + (l3 + (l2 + (l0 + l1)))) / mvr_ops::pool_count(ry, rx);
}

// Starts from the lowest finite float, so an empty window returns -FLT_MAX. A NaN never wins,
// because m < v is false for it.
float window_max(const float* in, int W, const Window& ry, const Window& rx) {
  float m = -FLT_MAX;
  for (int y = ry.first; y < ry.end; ++y)
    for (int x = rx.first; x < rx.end; ++x) {
      const float v = in[static_cast<int64_t>(y) * W + x];
      if (m < v) m = v;
    }
  return m;
}

}  // namespace

extern "C" {

// Pooling needs no scratch memory, so the size is zero whatever the parameters. The input
// descriptor is unnamed and may be null.
mvr_status mvr_pooling_specific_workspace_size(const mvr_kernel_context* ctx, const mvr_pooling_specific_param* p,
                                               const mvr_tensor_desc*, const mvr_tensor_desc* out, size_t* bytes) {
  if (ctx == nullptr || p == nullptr || out == nullptr || bytes == nullptr) return MVR_INVALID_ARGUMENTS;
  *bytes = 0;
  return MVR_SUCCESS;
}

void mvr_pooling_specific_forward_unchecked(const mvr_pooling_specific_param* p, const mvr_tensor_desc* in,
                                            const float* x, const mvr_tensor_desc* out, float* y) {
  // Method 0 takes the maximum and method 1 the average.
  if (p->pool_method != 0 && p->pool_method != 1) return;
  const int W = static_cast<int>(in->dims[0]), H = static_cast<int>(in->dims[1]);
  const int oW = static_cast<int>(out->dims[0]), oH = static_cast<int>(out->dims[1]);
  const int kW = static_cast<int>(p->kernel_w), kH = static_cast<int>(p->kernel_h);
  const int sW = static_cast<int>(p->stride_w), sH = static_cast<int>(p->stride_h);
  const int pW = static_cast<int>(p->pad_w), pH = static_cast<int>(p->pad_h);
  const int64_t planes = static_cast<int64_t>(in->dims[2] * in->dims[3]);
  for (int64_t plane = 0; plane < planes; ++plane) {
    // Planes are stored one after another, so channels and images are walked as a single run of
    // planes.
    const float* src = x + plane * H * W;
    float* dst = y + plane * oH * oW;
    for (int oy = 0; oy < oH; ++oy) {
      // The window starts before the image by the padding: with stride 2 and padding 1, output
      // rows 0, 1 and 2 start at input rows -1, 1 and 3. The row span serves the whole output row,
      // so it is worked out once here.
      const Window ry = window(static_cast<int64_t>(oy) * sH - pH, kH, H, pH);
      for (int ox = 0; ox < oW; ++ox) {
        const Window rx = window(static_cast<int64_t>(ox) * sW - pW, kW, W, pW);
        dst[static_cast<int64_t>(oy) * oW + ox] =
            p->pool_method == 0 ? window_max(src, W, ry, rx) : lane_average(src, W, ry, rx);
      }
    }
  }
}

mvr_status mvr_pooling_specific_forward(const mvr_kernel_context*, const mvr_pooling_specific_param* p,
                                        const mvr_tensor_desc* in, const float* x, const mvr_tensor_desc* out,
                                        float* y) {
  // The data type is tested only here; a direct caller of the unchecked form must have made sure
  // of float32 itself.
  if (in->data_type != MVR_FLOAT32) return MVR_NOT_SUPPORTED;
  mvr_pooling_specific_forward_unchecked(p, in, x, out, y);
  return MVR_SUCCESS;
}

}  // extern "C"
