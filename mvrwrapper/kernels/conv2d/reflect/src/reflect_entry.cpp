// Reflection-padded convolution entry points: the layer is validated once,
// the algorithm's row of the driver table sizes the workspace, and the
// forward calls the row's one-thread or pool driver per image and group.
#include <climits>
#include <cstdint>
#include <initializer_list>

#include "mvr_conv2d.h"
#include "mvr_conv2d_direct.h"
#include "mvr_conv2d_reflect.h"
#include "mvr_winograd.h"
#include "mvr_winograd_reflect.h"

namespace {

constexpr uint32_t kFloat32 = 101;

// The drivers and sizes of one algorithm; a row without a forward is not
// built into this library.
struct Row {
  int algorithm;
  int (*applicable)(int, int, int, int, int, int, int);
  int64_t (*workspace_size)(int, int, int, int, int, int, int);
  int64_t (*weight_size)(int, int);
  mvr_status (*forward)(const float*, int, int, int, int, int, const float*, const float*, int,
                        void*, float*);
  // T: the thread count the workspace was sized for.
  mvr_status (*forward_mt)(int T, smtl_pool*, dmtl_pool*, const float*, int, int, int, int, int,
                           const float*, const float*, int, void*, float*);
};

using TileForwardMt = mvr_status (*)(smtl_pool*, dmtl_pool*, const float*, int, int, int, int,
                                     int, const float*, const float*, int, void*, float*);

// The tile-transform pool drivers size their work from the pools.
template <TileForwardMt F>
mvr_status tile_mt(int, smtl_pool* s, dmtl_pool* d, const float* in, int H, int W, int Cg, int pH,
                   int pW, const float* w, const float* b, int Og, void* ws, float* out) {
  return F(s, d, in, H, W, Cg, pH, pW, w, b, Og, ws, out);
}

// Id 3: the convolution core's mirror-padded direct 3x3 stride-1 drivers.
// Tiny images whose unpadded size is under the kernel are left to the other
// ids (the applicability test here does not see the pads).
int direct_applicable(int H, int W, int Cg, int kH, int kW, int sH, int sW) {
  return mvr_conv2d_direct_applicable(1, H, W, Cg, kH, kW, sH, sW, 0, 0, 1);
}
int64_t direct_workspace(int T, int H, int W, int Cg, int pH, int pW, int Og) {
  return mvr_conv2d_direct3x3s1_workspace_size(T, H, W, Cg, pH, pW, Og);
}
int64_t direct_weights(int Cg, int Og) { return mvr_conv2d_direct_weight_size(3, 3, 1, 1, Cg, Og); }
mvr_status direct_forward(const float* in, int H, int W, int Cg, int pH, int pW, const float* w,
                          const float* b, int Og, void* ws, float* out) {
  return mvr_conv2d_direct_reflect_forward(in, H, W, Cg, 1, 1, pH, pW, w, 3, 3, Og, ws, out, b);
}
mvr_status direct_forward_mt(int T, smtl_pool* s, dmtl_pool*, const float* in, int H, int W,
                             int Cg, int pH, int pW, const float* w, const float* b, int Og,
                             void* ws, float* out) {
  return mvr_conv2d_direct_reflect_forward_pool(s, T, in, H, W, Cg, 1, 1, pH, pW, w, 3, 3, Og, ws,
                                                out, b);
}

const Row kRows[] = {
    // A depthwise-shaped layer (G > 1, one input and one output channel per
    // group) is refused for 3: its converted weights are the depthwise
    // layout (see depthwise_shaped).
    {3, direct_applicable, direct_workspace, direct_weights, direct_forward, direct_forward_mt},
    {6, mvr_conv2d_winograd_f2k3_applicable, mvr_conv2d_winograd_f2k3_workspace_size,
     mvr_conv2d_winograd_f2k3_weight_size, mvr_conv2d_reflect_winograd_f2k3_forward,
     tile_mt<mvr_conv2d_reflect_winograd_f2k3_forward_mt>},
    {7, mvr_conv2d_winograd_f4_applicable, mvr_conv2d_winograd_f4k3_workspace_size,
     mvr_conv2d_winograd_f4k3_weight_size, mvr_conv2d_reflect_winograd_f4k3_forward,
     tile_mt<mvr_conv2d_reflect_winograd_f4k3_forward_mt>},
    {8, mvr_conv2d_winograd_f6k3_applicable, mvr_conv2d_winograd_f6k3_workspace_size,
     mvr_conv2d_winograd_f6k3_weight_size, mvr_conv2d_reflect_winograd_f6k3_forward,
     tile_mt<mvr_conv2d_reflect_winograd_f6k3_forward_mt>},
};

const Row* row_of(int algorithm) {
  for (const Row& r : kRows) {
    if (r.algorithm == algorithm) return &r;
  }
  return nullptr;
}

bool fits_int(uint64_t v) { return v <= uint64_t(INT_MAX); }

// The layer with per-group channel counts, all checked to fit an int.
struct Layer {
  int N, H, W, G, Cg, Og, kH, kW, sH, sW, pH, pW;
  int64_t OH() const { return int64_t(H) + 2 * int64_t(pH) - 2; }
  int64_t OW() const { return int64_t(W) + 2 * int64_t(pW) - 2; }
};

// 7 for a layer whose numbers cannot describe a reflection-padded 3x3
// convolution the drivers could run without reading or writing past the
// tensors; 1 for one the mirrored drivers do not take. The group count is
// tested before anything divides by it.
mvr_status read_layer(const mvr_tensor_desc* in, const mvr_tensor_desc* w,
                      const mvr_tensor_desc* out, const mvr_conv_param* p, Layer* l) {
  if (p->group == 0 || !fits_int(p->group)) return MVR_INVALID_ARGUMENTS;
  for (uint64_t v : {in->dims[0], in->dims[1], in->dims[2], in->dims[3], w->dims[0], w->dims[1],
                     w->dims[2], w->dims[3], p->pad_h, p->pad_w, p->stride_h, p->stride_w}) {
    if (!fits_int(v)) return MVR_INVALID_ARGUMENTS;
  }
  l->W = int(in->dims[0]);
  l->H = int(in->dims[1]);
  l->N = int(in->dims[3]);
  l->kW = int(w->dims[0]);
  l->kH = int(w->dims[1]);
  l->Cg = int(w->dims[2]);
  l->G = int(p->group);
  l->sH = int(p->stride_h);
  l->sW = int(p->stride_w);
  l->pH = int(p->pad_h);
  l->pW = int(p->pad_w);
  const uint64_t OC = w->dims[3];
  if (l->H < 1 || l->W < 1 || l->Cg < 1 || OC < 1 || OC % p->group != 0) {
    return MVR_INVALID_ARGUMENTS;
  }
  l->Og = int(OC / p->group);
  if (in->dims[2] != uint64_t(l->Cg) * p->group || out->dims[2] != OC ||
      out->dims[3] != in->dims[3]) {
    return MVR_INVALID_ARGUMENTS;
  }
  if (l->kH != 3 || l->kW != 3 || l->sH != 1 || l->sW != 1) return MVR_NOT_SUPPORTED;
  if (int64_t(out->dims[1]) != l->OH() || int64_t(out->dims[0]) != l->OW()) {
    return MVR_INVALID_ARGUMENTS;
  }
  // The mirror takes padded row -k from input row k: pads must stay inside.
  if (l->pH >= l->H || l->pW >= l->W) return MVR_NOT_SUPPORTED;
  return MVR_SUCCESS;
}

bool plain(const mvr_conv_param* p) { return p->dilation_h == 1 && p->dilation_w == 1; }

bool depthwise_shaped(const Layer& l) { return l.G > 1 && l.Cg == 1 && l.Og == 1; }

}  // namespace

extern "C" {

mvr_status mvr_conv2d_reflect_check_algorithm(const mvr_kernel_context* context,
                                              const mvr_tensor_desc* input,
                                              const mvr_tensor_desc* weights,
                                              const mvr_tensor_desc* output,
                                              const mvr_conv_param* param,
                                              const int32_t* algorithm,
                                              int64_t* workspace_bytes) {
  if (context == nullptr || input == nullptr || weights == nullptr || output == nullptr ||
      param == nullptr || algorithm == nullptr || workspace_bytes == nullptr) {
    return MVR_INVALID_ARGUMENTS;
  }
  if (!plain(param) || input->data_type != kFloat32) return MVR_NOT_SUPPORTED;
  const Row* row = row_of(*algorithm);
  if (row == nullptr) return MVR_NOT_SUPPORTED;
  Layer l;
  const mvr_status st = read_layer(input, weights, output, param, &l);
  if (st != MVR_SUCCESS) return st;
  if (row->forward == nullptr) return MVR_NOT_SUPPORTED;  // not built
  if (*algorithm == 3 && depthwise_shaped(l)) return MVR_NOT_SUPPORTED;
  if (!row->applicable(l.H, l.W, l.Cg, l.kH, l.kW, l.sH, l.sW)) return MVR_NOT_SUPPORTED;
  const int64_t raw = row->workspace_size(context->threads, l.H, l.W, l.Cg, l.pH, l.pW, l.Og);
  const int64_t converted = row->weight_size(l.Cg, l.Og) * l.G;
  if (raw < 0 || raw > INT_MAX || converted > INT_MAX) return MVR_NOT_SUPPORTED;
  *workspace_bytes = (raw + 63) / 64 * 64;
  return MVR_SUCCESS;
}

mvr_status mvr_conv2d_reflect_forward(const mvr_kernel_context* context,
                                      const mvr_tensor_desc* input_desc, const float* input,
                                      const mvr_tensor_desc* weights_desc, const float* weights,
                                      const mvr_tensor_desc* bias_desc, const float* bias,
                                      const mvr_conv_param* param, int32_t algorithm,
                                      void* workspace, const float* converted,
                                      const mvr_tensor_desc* output_desc, float* output) {
  (void)weights;
  (void)bias_desc;
  if (input_desc == nullptr) return MVR_INVALID_ARGUMENTS;
  if (input_desc->data_type != kFloat32) return MVR_NOT_IMPLEMENTED;
  const Row* row = row_of(algorithm);
  if (row == nullptr || row->forward == nullptr) return MVR_NOT_IMPLEMENTED;
  if (context == nullptr || weights_desc == nullptr || output_desc == nullptr ||
      param == nullptr || input == nullptr || bias == nullptr || workspace == nullptr ||
      converted == nullptr || output == nullptr) {
    return MVR_INVALID_ARGUMENTS;
  }
  Layer l;
  if (!plain(param) || read_layer(input_desc, weights_desc, output_desc, param, &l) != 0) {
    return MVR_INVALID_ARGUMENTS;
  }
  if (!row->applicable(l.H, l.W, l.Cg, l.kH, l.kW, l.sH, l.sW)) return MVR_INVALID_ARGUMENTS;
  if (algorithm == 3 && depthwise_shaped(l)) return MVR_INVALID_ARGUMENTS;
  // Every group reads its own slice: without the size there are no slices.
  int64_t S = 0;
  if (mvr_conv2d_converted_weight_size(context, param, weights_desc, algorithm, &S) != 0 ||
      S <= 0) {
    return MVR_INVALID_ARGUMENTS;
  }
  const int T = context->threads;
  if (T < 1 || (T >= 2 && context->dynamic_pool == nullptr)) return MVR_INVALID_ARGUMENTS;
  const int64_t Sg = S / 4 / l.G;
  const int64_t in_step = int64_t(l.W) * l.H * l.Cg;
  const int64_t out_step = l.OW() * l.OH() * l.Og;
  for (int n = 0; n < l.N; ++n) {
    for (int g = 0; g < l.G; ++g) {
      const int64_t ng = int64_t(n) * l.G + g;
      const float* x = input + ng * in_step;
      const float* w = converted + g * Sg;
      const float* b = bias + int64_t(g) * l.Og;
      float* y = output + ng * out_step;
      const mvr_status st =
          T == 1 ? row->forward(x, l.H, l.W, l.Cg, l.pH, l.pW, w, b, l.Og, workspace, y)
                 : row->forward_mt(T, context->static_pool, context->dynamic_pool, x, l.H, l.W,
                                   l.Cg, l.pH, l.pW, w, b, l.Og, workspace, y);
      if (st != MVR_SUCCESS) return MVR_FAILED_EXECUTION;
    }
  }
  return MVR_SUCCESS;
}

}  // extern "C"
