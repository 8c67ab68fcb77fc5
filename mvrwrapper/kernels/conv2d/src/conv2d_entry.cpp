// The four convolution entry points: they validate the layer once, then
// dispatch by algorithm id, looping over images and groups for the
// per-group algorithms.
#include <climits>
#include <cstdint>

#include "conv2d_gemm_1x1.h"
#include "mvr_conv2d.h"
#include "mvr_conv2d_direct.h"
#include "mvr_conv2d_internal.h"

namespace {

constexpr uint32_t kFloat32 = 101;
constexpr int64_t kWorkspaceLimit = int64_t{1} << 31;

int lo32(uint64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

bool is_f32(const mvr_tensor_desc* d) { return d->data_type == kFloat32; }

bool names_algorithm(int id) {
  return id == 2 || id == 3 || id == 4 || id == 6 || id == 7 || id == 8;
}

// The layer as the routines see it. C_in and C_out are per group here.
struct Layer {
  int N = 0, G, C_in, H_in = 0, W_in = 0, C_out, H_out = 0, W_out = 0;
  int K_h, K_w, S_h, S_w, P_h, P_w, D_h, D_w, kind;
  int T = 1;
  bool rectify = false;   // MVR_CONV2D_RECTIFY
  bool rectify6 = false;  // MVR_CONV2D_RECTIFY6
  bool sum = false;       // MVR_CONV2D_SUM
  // The activation code of the direct kernels (direct::Activation).
  int activation() const { return rectify ? 1 : rectify6 ? 2 : 0; }
  bool dilated() const { return kind != 1; }
  bool depthwise(int id) const { return id == 3 && G >= 2 && C_in == 1 && C_out == 1; }
  bool is_3x3() const { return K_h == 3 && K_w == 3; }
  int64_t in_group() const { return int64_t{C_in} * H_in * W_in; }
  int64_t out_group() const { return int64_t{C_out} * H_out * W_out; }
};

// Parameter and weights: what every entry point needs. False when they do
// not describe a convolution the routines can run (divisions by zero,
// negative paddings, a kind that would send conversion and forward to
// different variants, a weight count that is not the product of its dims).
bool read_param(const mvr_conv_param* param, const mvr_tensor_desc* weights, Layer* l) {
  if (param->num_spatial_dims != 2) return false;
  l->P_w = lo32(param->pad_w);
  l->P_h = lo32(param->pad_h);
  l->S_w = lo32(param->stride_w);
  l->S_h = lo32(param->stride_h);
  l->D_w = lo32(param->dilation_w);
  l->D_h = lo32(param->dilation_h);
  l->G = lo32(param->group);
  l->kind = param->conv_kind;
  l->rectify = (param->conv_flag & MVR_CONV2D_RECTIFY) != 0;
  l->rectify6 = (param->conv_flag & MVR_CONV2D_RECTIFY6) != 0;
  l->sum = (param->conv_flag & MVR_CONV2D_SUM) != 0;
  if (l->rectify && l->rectify6) return false;
  l->K_w = lo32(weights->dims[0]);
  l->K_h = lo32(weights->dims[1]);
  l->C_in = lo32(weights->dims[2]);
  const int C_out_all = lo32(weights->dims[3]);
  if (l->G < 1 || l->S_h < 1 || l->S_w < 1 || l->D_h < 1 || l->D_w < 1) return false;
  if (l->P_h < 0 || l->P_w < 0) return false;
  if (l->kind != (l->D_h == 1 && l->D_w == 1 ? 1 : 2)) return false;
  if (l->K_h < 1 || l->K_w < 1 || l->C_in < 1 || C_out_all < 1) return false;
  if (C_out_all % l->G != 0) return false;
  l->C_out = C_out_all / l->G;
  const int64_t count = int64_t{l->K_w} * l->K_h * l->C_in * C_out_all;
  if (count > INT_MAX || weights->count != static_cast<uint64_t>(count)) return false;
  return true;
}

// The whole layer, for the check and the forward: input channels must split
// into the groups and the output dims must be the ones the shape rule gives,
// since the drivers derive the output extent from the input and would
// otherwise write past a smaller output.
bool read_layer(const mvr_kernel_context* ctx, const mvr_tensor_desc* input,
                const mvr_conv_param* param, const mvr_tensor_desc* weights,
                const mvr_tensor_desc* output, Layer* l) {
  if (!read_param(param, weights, l)) return false;
  l->T = ctx->threads < 1 ? 1 : ctx->threads;
  l->W_in = lo32(input->dims[0]);
  l->H_in = lo32(input->dims[1]);
  l->N = lo32(input->dims[3]);
  if (l->W_in < 1 || l->H_in < 1 || l->N < 0) return false;
  if (input->dims[2] != uint64_t(l->G) * uint64_t(l->C_in)) return false;
  const int64_t E_h = int64_t{l->D_h} * (l->K_h - 1) + 1, E_w = int64_t{l->D_w} * (l->K_w - 1) + 1;
  const int64_t span_h = int64_t{l->H_in} + 2 * int64_t{l->P_h} - E_h;
  const int64_t span_w = int64_t{l->W_in} + 2 * int64_t{l->P_w} - E_w;
  if (span_h < 0 || span_w < 0) return false;
  const int64_t H_out = span_h / l->S_h + 1, W_out = span_w / l->S_w + 1;
  // Padded extents and tile sizes stay within 32 bits.
  if (int64_t{l->H_in} + 2 * int64_t{l->P_h} > INT_MAX / 2 ||
      int64_t{l->W_in} + 2 * int64_t{l->P_w} > INT_MAX / 2 || E_h > INT_MAX / 4 ||
      E_w > INT_MAX / 4 || int64_t{l->S_h} * 12 > INT_MAX / 4 || int64_t{l->S_w} * 12 > INT_MAX / 4)
    return false;
  if (output->dims[0] != uint64_t(W_out) || output->dims[1] != uint64_t(H_out) ||
      output->dims[2] != uint64_t(l->G) * uint64_t(l->C_out) || output->dims[3] != input->dims[3])
    return false;
  l->H_out = static_cast<int>(H_out);
  l->W_out = static_cast<int>(W_out);
  return true;
}

// Shapes whose sizes leave the 32-bit range of the routines (pixel counts,
// depths, converted sizes) are not supported.
bool within_range(const Layer& l) {
  return int64_t{l.H_in} * l.W_in <= INT_MAX && int64_t{l.H_out} * l.W_out <= INT_MAX &&
         int64_t{l.C_in} * l.K_h * l.K_w <= INT_MAX / 4;
}

// A kernel that steps by its own size, with no padding or dilation (a 2x2
// layer of stride 2), reads every input once: its sums are those of a 1x1
// product over the input rearranged into K_h K_w channels per channel
// (channel c, kernel row y, column x becomes channel (c K_h + y) K_w + x,
// the order in which the sums take their terms, and the converted weights'
// order too). Algorithm 4 runs it so: the packed general walk and the
// unfolding took 2-3 times as long on the iris network's 2x2 layers.
bool tiles_input(const Layer& l) {
  return !l.dilated() && l.K_h == l.S_h && l.K_w == l.S_w && (l.K_h > 1 || l.K_w > 1) &&
         l.P_h == 0 && l.P_w == 0;
}

// The 1x1 layer over the rearranged input.
Layer rearranged(const Layer& l) {
  Layer e = l;
  e.C_in = l.C_in * l.K_h * l.K_w;
  e.H_in = l.H_out;
  e.W_in = l.W_out;
  e.K_h = e.K_w = e.S_h = e.S_w = 1;
  return e;
}

// The layer algorithm 4 sizes, converts and runs.
Layer packed_form(const Layer& l) { return tiles_input(l) ? rearranged(l) : l; }

// Bytes of the rearranged input at the front of the workspace (64-byte
// aligned), 0 for other layers.
int64_t rearranged_bytes(const Layer& l) {
  if (!tiles_input(l)) return 0;
  return (4 * int64_t{l.C_in} * l.K_h * l.K_w * l.H_out * l.W_out + 63) / 64 * 64;
}

// One group's input rearranged (see tiles_input).
void rearrange(const Layer& l, const float* in, float* out) {
  const int64_t plane = int64_t{l.H_in} * l.W_in;
  for (int c = 0; c < l.C_in; ++c)
    for (int ky = 0; ky < l.K_h; ++ky)
      for (int kx = 0; kx < l.K_w; ++kx)
        for (int y = 0; y < l.H_out; ++y) {
          const float* src = in + c * plane + int64_t{y * l.S_h + ky} * l.W_in + kx;
          for (int x = 0; x < l.W_out; ++x) out[x] = src[int64_t{x} * l.S_w];
          out += l.W_out;
        }
}

// Workspace bytes rounded up to 64, or -1 when they reach 2^31.
int64_t rounded(int64_t bytes) {
  if (bytes < 0 || bytes >= kWorkspaceLimit) return -1;
  return (bytes + 63) / 64 * 64;
}

// Whether the forward of id writes the layer's outputs as the activation
// after it would as it stores them: the depthwise form; the stride-1 1x1
// product where it runs as the direct product or on the caller (any thread
// count), the stride-2 one on one thread; the packed product's row form.
//
// The ReLU layer keeps a NaN as it is in its vectors, but writes the
// default +NaN for one in the last (count mod 4) floats of the tensor, which
// it takes one at a time (on a pool too: its ranges end on multiples of 16
// but for the last one), while the products keep it everywhere: a -NaN
// there (the x86 result of inf - inf) would differ. So these take a ReLU
// only on tensors of whole quads, as a network's nearly always are. (The
// ReLU6 layer writes the default NaN for every NaN, as they do.)
bool activates(int id, const Layer& layer) {
  if (layer.depthwise(id)) return true;
  if (id != 4) return false;
  if (layer.rectify && (int64_t{layer.N} * layer.G * layer.out_group()) % 4 != 0) return false;
  const Layer l = packed_form(layer);
  const mvr_conv2d_gemm_variant_id v =
      mvr_conv2d_gemm_variant(l.K_h, l.K_w, l.S_h, l.S_w, l.P_h, l.P_w, l.dilated());
  if (v == MVR_GEMM_VARIANT_1X1S1)
    return l.T < 2 || conv2d::pool_activates(l.T, l.H_in, l.W_in, l.C_in, l.C_out);
  if (v == MVR_GEMM_VARIANT_1X1S2) return l.T < 2;
  return v == MVR_GEMM_VARIANT_GENERAL &&
         mvr_conv2d_gemm_general_rectifies(l.T, l.H_in, l.W_in, l.C_in, l.K_h, l.K_w, l.S_h, l.S_w,
                                           l.P_h, l.P_w, l.D_h, l.D_w, l.C_out) != 0;
}

// Whether id runs the layer as the direct 1x1 product, which adds a sum
// term as it stores: on one thread where the product fits it, on a pool
// where the pool's plan runs it.
bool sums(int id, const Layer& l) {
  if (id != 4 || l.G != 1 || l.activation() != 0 || tiles_input(l) ||
      mvr_conv2d_gemm_variant(l.K_h, l.K_w, l.S_h, l.S_w, l.P_h, l.P_w, l.dilated()) !=
          MVR_GEMM_VARIANT_1X1S1)
    return false;
  if (l.T >= 2) return conv2d::pool_sums(l.T, l.H_in, l.W_in, l.C_in, l.C_out);
  return conv2d::direct_1x1_fits(l.C_in, l.C_out);
}

bool tile_kernel_ok(int id, int K_h, int K_w) {
  if (K_h != K_w) return false;
  return K_h == 3 || (id == 7 && K_h == 5);
}

// Raw workspace bytes of an id for the layer, or -1 when the id does not
// take it.
int64_t workspace_for(int id, const Layer& l, bool* unrounded) {
  *unrounded = false;
  if (!l.dilated()) {
    if (l.depthwise(id)) {
      const mvr_conv2d_depthwise_routines* dw = mvr_conv2d_depthwise_routines_get();
      if (dw == nullptr) return -1;
      int applies = 0, bytes = 0;
      (l.is_3x3() ? dw->check3x3 : dw->check)(l.T, l.H_in, l.W_in, l.K_h, l.K_w, l.S_h, l.S_w,
                                               l.P_h, l.P_w, l.G, &applies, &bytes);
      *unrounded = true;
      return applies ? bytes : -1;
    }
    if (id == 3) {
      const mvr_conv2d_direct_routines* d = mvr_conv2d_direct_routines_get();
      if (d == nullptr || !d->applicable(l.T, l.H_in, l.W_in, l.C_in, l.K_h, l.K_w, l.S_h, l.S_w,
                                         l.P_h, l.P_w, l.C_out))
        return -1;
      return d->workspace_size(l.T, l.H_in, l.W_in, l.C_in, l.S_h, l.S_w, l.P_h, l.P_w, l.K_h,
                               l.K_w, l.C_out);
    }
    if (id >= 6) {
      const mvr_conv2d_tile_routines* t = mvr_conv2d_tile_routines_for(id, l.K_h, l.K_w);
      if (t == nullptr || !t->applicable(l.H_in, l.W_in, l.C_in, l.K_h, l.K_w, l.S_h, l.S_w))
        return -1;
      return t->workspace_size(l.T, l.H_in, l.W_in, l.C_in, l.P_h, l.P_w, l.C_out);
    }
  }
  if (id == 4) {
    const Layer e = packed_form(l);
    if (!mvr_conv2d_gemm_applicable(e.T, e.K_h, e.K_w, e.S_h, e.S_w)) return -1;
    const int64_t bytes = mvr_conv2d_gemm_workspace_size(e.T, e.H_in, e.W_in, e.C_in, e.K_h, e.K_w,
                                                         e.S_h, e.S_w, e.P_h, e.P_w, e.D_h, e.D_w,
                                                         e.C_out);
    return bytes < 0 ? bytes : rearranged_bytes(l) + bytes;
  }
  if (id == 2) {
    return mvr_conv2d_im2col_workspace_size(l.T, l.H_in, l.W_in, l.C_in, l.H_out, l.W_out, l.K_h,
                                            l.K_w, l.S_h, l.S_w, l.P_h, l.P_w, l.C_out);
  }
  return -1;
}

// Converted bytes of one group, -1 for an id without a size for the layer.
int64_t group_weight_bytes(int id, const Layer& l) {
  const int64_t ci4 = (l.C_in + 3) / 4, co4 = (l.C_out + 3) / 4;
  switch (id) {
    case 2:
      return 0;
    case 3:
      return 16 * int64_t{l.K_h} * l.K_w * l.C_in * co4;
    case 4: {
      const Layer e = packed_form(l);
      return mvr_conv2d_gemm_weight_size(e.C_in, e.K_h, e.K_w, e.S_h, e.S_w, e.P_h, e.P_w,
                                         e.dilated(), e.C_out);
    }
    case 6:
      return 1024 * co4 * ci4;
    case 7:
      if (l.K_h == 3 && l.K_w == 3) return 2304 * co4 * ci4;
      if (l.K_h == 5 && l.K_w == 5) return 4096 * co4 * ci4;
      return 0;
    case 8:
      return 4096 * co4 * ci4;
    default:
      return -1;
  }
}

// Converted bytes of the whole layer (status 0) or the refusal status.
mvr_status converted_bytes(int id, const Layer& l, int64_t* bytes) {
  *bytes = 0;
  if (!names_algorithm(id)) return MVR_INVALID_ARGUMENTS;
  if (l.depthwise(id)) {
    const bool known = l.K_h == l.K_w && l.K_h >= 3 && l.K_h <= 6;
    *bytes = known ? 16 * int64_t{l.K_h} * l.K_w * ((int64_t{l.G} + 3) / 4) : 0;
    return MVR_SUCCESS;
  }
  if (id != 2 && id != 4 && l.dilated()) return MVR_INVALID_ARGUMENTS;
  *bytes = group_weight_bytes(id, l) * l.G;
  return MVR_SUCCESS;
}

// One group of algorithm 4, by the variant that sized and converted it.
using KxkForward = void (*)(const float*, int, int, int, int, int, const float*, const float*, int,
                           void*, float*);
using KxkForwardPool = mvr_status (*)(dmtl_pool*, const float*, int, int, int, int, int,
                                      const float*, const float*, int, void*, float*);

mvr_status forward_kxk(const mvr_kernel_context* ctx, const Layer& l, KxkForwardPool pooled,
                       KxkForward single, const float* in, const float* w, const float* b,
                       void* workspace, float* out) {
  if (l.T >= 2) {
    return pooled(ctx->dynamic_pool, in, l.H_in, l.W_in, l.C_in, l.P_h, l.P_w, w, b, l.C_out,
                  workspace, out);
  }
  single(in, l.H_in, l.W_in, l.C_in, l.P_h, l.P_w, w, b, l.C_out, workspace, out);
  return MVR_SUCCESS;
}

mvr_status forward_packed_form(const mvr_kernel_context* ctx, const Layer& l, const float* in,
                               const float* w, const float* b, void* workspace, float* out) {
  switch (mvr_conv2d_gemm_variant(l.K_h, l.K_w, l.S_h, l.S_w, l.P_h, l.P_w, l.dilated())) {
    case MVR_GEMM_VARIANT_1X1S1:
      if (l.T >= 2) {
        return mvr_conv2d_gemm1x1s1_forward_pool(ctx->dynamic_pool, ctx->static_pool, in, l.H_in,
                                                 l.W_in, l.C_in, w, b, l.C_out, l.activation(),
                                                 workspace, out);
      }
      mvr_conv2d_gemm1x1s1_forward(in, l.H_in, l.W_in, l.C_in, w, b, l.C_out, l.activation(),
                                   workspace, out);
      return MVR_SUCCESS;
    case MVR_GEMM_VARIANT_1X1S2:
      if (l.T >= 2) {
        return mvr_conv2d_gemm1x1s2_forward_pool(ctx->dynamic_pool, ctx->static_pool, in, l.H_in,
                                                 l.W_in, l.C_in, w, b, l.C_out, workspace, out);
      }
      mvr_conv2d_gemm1x1s2_forward(in, l.H_in, l.W_in, l.C_in, w, b, l.C_out, l.activation(),
                                   workspace, out);
      return MVR_SUCCESS;
    case MVR_GEMM_VARIANT_3X3:
      return forward_kxk(ctx, l, l.S_h == 1 ? &mvr_conv2d_gemm3x3s1_forward_pool
                                             : &mvr_conv2d_gemm3x3s2_forward_pool,
                         l.S_h == 1 ? &mvr_conv2d_gemm3x3s1_forward : &mvr_conv2d_gemm3x3s2_forward,
                         in, w, b, workspace, out);
    case MVR_GEMM_VARIANT_5X5:
      return forward_kxk(ctx, l, l.S_h == 1 ? &mvr_conv2d_gemm5x5s1_forward_pool
                                             : &mvr_conv2d_gemm5x5s2_forward_pool,
                         l.S_h == 1 ? &mvr_conv2d_gemm5x5s1_forward : &mvr_conv2d_gemm5x5s2_forward,
                         in, w, b, workspace, out);
    default:
      if (l.T >= 2) {
        return mvr_conv2d_gemm_general_forward_pool(
            ctx->dynamic_pool, in, l.H_in, l.W_in, l.C_in, l.K_h, l.K_w, l.S_h, l.S_w, l.P_h, l.P_w,
            l.D_h, l.D_w, w, b, l.C_out, workspace, out, l.activation());
      }
      mvr_conv2d_gemm_general_forward(in, l.H_in, l.W_in, l.C_in, l.K_h, l.K_w, l.S_h, l.S_w, l.P_h,
                                      l.P_w, l.D_h, l.D_w, w, b, l.C_out, workspace, out,
                                      l.activation());
      return MVR_SUCCESS;
  }
}

mvr_status forward_packed_group(const mvr_kernel_context* ctx, const Layer& l, const float* in,
                                const float* w, const float* b, void* workspace, float* out) {
  if (!tiles_input(l)) return forward_packed_form(ctx, l, in, w, b, workspace, out);
  float* buffer = static_cast<float*>(workspace);
  rearrange(l, in, buffer);
  return forward_packed_form(ctx, rearranged(l), buffer, w, b,
                             static_cast<char*>(workspace) + rearranged_bytes(l), out);
}

mvr_status forward_group_algorithm(const mvr_kernel_context* ctx, int id, const Layer& l,
                                   const float* input, const float* converted, int64_t group_len,
                                   const float* bias, void* workspace, float* output) {
  const mvr_conv2d_direct_routines* direct = mvr_conv2d_direct_routines_get();
  const mvr_conv2d_tile_routines* tile = mvr_conv2d_tile_routines_for(id, l.K_h, l.K_w);
  const bool pooled = l.T >= 2;
  for (int n = 0; n < l.N; ++n) {
    for (int g = 0; g < l.G; ++g) {
      const int64_t ng = int64_t{n} * l.G + g;
      const float* in = input + ng * l.in_group();
      float* out = output + ng * l.out_group();
      const float* w = converted + g * group_len;
      const float* b = bias + int64_t{g} * l.C_out;
      mvr_status st = MVR_SUCCESS;
      if (id == 4) {
        st = forward_packed_group(ctx, l, in, w, b, workspace, out);
      } else if (id == 3) {
        st = pooled ? direct->forward_pool(ctx->static_pool, l.T, in, l.H_in, l.W_in, l.C_in, l.S_h,
                                           l.S_w, l.P_h, l.P_w, w, l.K_h, l.K_w, l.C_out, workspace,
                                           out, b)
                    : direct->forward(in, l.H_in, l.W_in, l.C_in, l.S_h, l.S_w, l.P_h, l.P_w, w,
                                      l.K_h, l.K_w, l.C_out, workspace, out, b);
      } else {
        st = pooled ? tile->forward_pool(ctx->static_pool, ctx->dynamic_pool, in, l.H_in, l.W_in,
                                         l.C_in, l.P_h, l.P_w, w, b, l.C_out, workspace, out)
                    : tile->forward(in, l.H_in, l.W_in, l.C_in, l.P_h, l.P_w, w, b, l.C_out,
                                    workspace, out);
      }
      if (st != MVR_SUCCESS) return MVR_FAILED_EXECUTION;
    }
  }
  return MVR_SUCCESS;
}

mvr_status forward_depthwise(const mvr_kernel_context* ctx, const Layer& l, const float* input,
                             const float* converted, const float* bias, void* workspace,
                             float* output) {
  const mvr_conv2d_depthwise_routines* dw = mvr_conv2d_depthwise_routines_get();
  for (int n = 0; n < l.N; ++n) {
    const float* in = input + int64_t{n} * l.G * l.H_in * l.W_in;
    float* out = output + int64_t{n} * l.G * l.H_out * l.W_out;
    mvr_status st;
    if (l.is_3x3() && l.activation() == 0) {
      const int s = l.S_h - 1;
      st = l.T >= 2 ? dw->forward3x3_pool[s](ctx->static_pool, in, l.H_in, l.W_in, l.P_h, l.P_w,
                                              converted, bias, l.G, workspace, out)
                    : dw->forward3x3[s](in, l.H_in, l.W_in, l.P_h, l.P_w, converted, bias, l.G,
                                        workspace, out);
    } else if (l.T >= 2) {
      st = dw->forward_pool(l.K_h, l.S_h, l.activation(), ctx->static_pool, in, l.H_in, l.W_in,
                            l.P_h, l.P_w, converted, bias, l.G, workspace, out);
    } else {
      st = dw->forward(l.K_h, l.S_h, l.activation(), in, l.H_in, l.W_in, l.P_h, l.P_w, converted,
                       bias, l.G, workspace, out);
    }
    if (st != MVR_SUCCESS) return MVR_FAILED_EXECUTION;
  }
  return MVR_SUCCESS;
}

// The pools a forward with this id uses exist and have the context's
// worker count (the workspace was sized for it).
bool pools_ready(const mvr_kernel_context* ctx, int id, const Layer& l) {
  if (l.T < 2) return true;
  const bool needs_static = id != 4, needs_dynamic = id == 4 || id >= 6;
  if (needs_static && (ctx->static_pool == nullptr || smtl_thread_count(ctx->static_pool) != l.T))
    return false;
  if (needs_dynamic &&
      (ctx->dynamic_pool == nullptr || dmtl_thread_count(ctx->dynamic_pool) != l.T))
    return false;
  return true;
}

// The forward's checks, in the order its statuses are documented; *l holds
// the layer on success. Nothing to run when l->N is 0.
mvr_status validate_forward(const mvr_kernel_context* context, const mvr_tensor_desc* input_desc,
                            const float* input, const mvr_tensor_desc* weights_desc,
                            const float* weights, const float* bias, const mvr_conv_param* param,
                            int32_t algorithm, const void* workspace, const float* converted,
                            const mvr_tensor_desc* output_desc, const float* output, Layer* out) {
  if (context == nullptr || input_desc == nullptr || weights_desc == nullptr ||
      output_desc == nullptr || param == nullptr)
    return MVR_INVALID_ARGUMENTS;
  if (!is_f32(input_desc)) return MVR_NOT_IMPLEMENTED;
  if (!is_f32(weights_desc) || !is_f32(output_desc)) return MVR_NOT_SUPPORTED;
  const int id = algorithm;
  if (!names_algorithm(id)) return MVR_INVALID_ARGUMENTS;
  Layer& l = *out;
  if (!read_layer(context, input_desc, param, weights_desc, output_desc, &l))
    return MVR_INVALID_ARGUMENTS;
  if (!within_range(l)) return MVR_NOT_SUPPORTED;
  if (l.activation() != 0 && !activates(id, l)) return MVR_NOT_SUPPORTED;

  // Kernels and strides an algorithm cannot compute.
  const bool depthwise = l.depthwise(id);
  if (depthwise && mvr_conv2d_depthwise_supported(l.K_h, l.K_w, l.S_h, l.S_w) == 0)
    return MVR_NOT_SUPPORTED;
  if (id >= 6 && !tile_kernel_ok(id, l.K_h, l.K_w)) return MVR_NOT_SUPPORTED;
  const bool square_3_or_5 = l.K_h == l.K_w && (l.K_h == 3 || l.K_h == 5);
  const bool stride_1_or_2 = l.S_h == l.S_w && (l.S_h == 1 || l.S_h == 2);
  if (id == 3 && !depthwise && !(square_3_or_5 && stride_1_or_2)) return MVR_NOT_SUPPORTED;
  if (id != 2 && id != 4 && l.dilated()) return MVR_NOT_SUPPORTED;
  // Algorithms whose component is not linked in.
  if ((depthwise && mvr_conv2d_depthwise_routines_get() == nullptr) ||
      (id == 3 && !depthwise && mvr_conv2d_direct_routines_get() == nullptr) ||
      (id >= 6 && mvr_conv2d_tile_routines_for(id, l.K_h, l.K_w) == nullptr))
    return MVR_NOT_IMPLEMENTED;

  if (l.N == 0) return MVR_SUCCESS;
  if (input == nullptr || output == nullptr || workspace == nullptr) return MVR_INVALID_ARGUMENTS;
  if (id == 2 ? weights == nullptr : (converted == nullptr || bias == nullptr))
    return MVR_INVALID_ARGUMENTS;
  if (!pools_ready(context, id, l)) return MVR_INVALID_ARGUMENTS;
  return MVR_SUCCESS;
}

}  // namespace

extern "C" {

mvr_status mvr_conv2d_check_algorithm(const mvr_kernel_context* context,
                                      const mvr_tensor_desc* input, const mvr_tensor_desc* weights,
                                      const mvr_tensor_desc* output, const mvr_conv_param* param,
                                      const int32_t* algorithm, int64_t* workspace_bytes) {
  if (context == nullptr || input == nullptr || weights == nullptr || output == nullptr ||
      param == nullptr || algorithm == nullptr || workspace_bytes == nullptr)
    return MVR_INVALID_ARGUMENTS;
  const int id = *algorithm;
  if (!is_f32(input) || !is_f32(weights) || !is_f32(output)) return MVR_NOT_SUPPORTED;
  if (!names_algorithm(id)) return MVR_NOT_SUPPORTED;
  Layer l;
  if (!read_layer(context, input, param, weights, output, &l)) return MVR_INVALID_ARGUMENTS;
  if (!within_range(l)) return MVR_NOT_SUPPORTED;
  if (l.activation() != 0 && !activates(id, l)) return MVR_NOT_SUPPORTED;
  if (l.sum && !sums(id, l)) return MVR_NOT_SUPPORTED;
  bool unrounded = false;
  const int64_t raw = workspace_for(id, l, &unrounded);
  if (raw < 0 || raw >= kWorkspaceLimit) return MVR_NOT_SUPPORTED;
  // The converted weights of one group are addressed with 32-bit counts too.
  if (group_weight_bytes(id, l) >= kWorkspaceLimit) return MVR_NOT_SUPPORTED;
  *workspace_bytes = unrounded ? raw : rounded(raw);
  return MVR_SUCCESS;
}

mvr_status mvr_conv2d_converted_weight_size(const mvr_kernel_context*, const mvr_conv_param* param,
                                            const mvr_tensor_desc* weights, int32_t algorithm,
                                            int64_t* bytes) {
  if (bytes == nullptr) return MVR_INVALID_ARGUMENTS;
  *bytes = 0;
  if (param == nullptr || weights == nullptr || !is_f32(weights)) return MVR_INVALID_ARGUMENTS;
  Layer l;
  if (!read_param(param, weights, &l)) return MVR_INVALID_ARGUMENTS;
  return converted_bytes(algorithm, l, bytes);
}

int32_t mvr_conv2d_weights_serve_threads(const mvr_conv_param* param,
                                         const mvr_tensor_desc* weights, int32_t algorithm,
                                         int32_t converted_threads, int32_t threads) {
  Layer l;
  if (param == nullptr || weights == nullptr || !names_algorithm(algorithm) ||
      !read_param(param, weights, &l))
    return 0;
  const int from = converted_threads < 1 ? 1 : converted_threads, to = threads < 1 ? 1 : threads;
  if (from == to || algorithm == 2 || algorithm == 3) return 1;
  if (algorithm != 4) return 0;
  l = packed_form(l);
  const mvr_conv2d_gemm_variant_id v =
      mvr_conv2d_gemm_variant(l.K_h, l.K_w, l.S_h, l.S_w, l.P_h, l.P_w, l.dilated());
  int R_from, A_from, R_to, A_to;
  mvr_conv2d_gemm_blocks(v, from, l.C_in, l.C_out, l.K_h, l.K_w, &R_from, &A_from);
  mvr_conv2d_gemm_blocks(v, to, l.C_in, l.C_out, l.K_h, l.K_w, &R_to, &A_to);
  return R_from == R_to && A_from == A_to ? 1 : 0;
}

mvr_status mvr_conv2d_convert_weights(const mvr_kernel_context* context,
                                      const mvr_conv_param* param, const mvr_tensor_desc* weights,
                                      int32_t algorithm, const float* source, void* scratch,
                                      float* converted) {
  if (context == nullptr || param == nullptr || weights == nullptr) return MVR_INVALID_ARGUMENTS;
  if (!is_f32(weights)) return MVR_INVALID_ARGUMENTS;
  Layer l;
  if (!read_param(param, weights, &l)) return MVR_INVALID_ARGUMENTS;
  l.T = context->threads < 1 ? 1 : context->threads;
  const int id = algorithm;
  int64_t bytes = 0;
  const mvr_status sized = converted_bytes(id, l, &bytes);
  if (sized != MVR_SUCCESS) return sized;
  if (id == 2) return MVR_SUCCESS;

  const bool depthwise = l.depthwise(id);
  const mvr_conv2d_depthwise_routines* dw = mvr_conv2d_depthwise_routines_get();
  const mvr_conv2d_direct_routines* direct = mvr_conv2d_direct_routines_get();
  const mvr_conv2d_tile_routines* tile = mvr_conv2d_tile_routines_for(id, l.K_h, l.K_w);
  if ((depthwise && dw == nullptr) || (!depthwise && id == 3 && direct == nullptr) ||
      (id >= 6 && tile == nullptr))
    return MVR_NOT_IMPLEMENTED;
  if (source == nullptr || (converted == nullptr && bytes > 0)) return MVR_INVALID_ARGUMENTS;
  if (id >= 6 && scratch == nullptr) return MVR_INVALID_ARGUMENTS;

  if (depthwise) {
    if (l.is_3x3())
      dw->convert_weights3x3(source, l.K_h, l.K_w, l.G, converted);
    else
      dw->convert_weights(source, l.K_h, l.G, converted);
    return MVR_SUCCESS;
  }
  const int64_t group_len = bytes / 4 / l.G;
  const int64_t source_len = static_cast<int64_t>(weights->count) / l.G;
  for (int g = 0; g < l.G; ++g) {
    const float* src = source + g * source_len;
    float* dst = converted + g * group_len;
    if (id == 4) {
      const Layer e = packed_form(l);
      mvr_conv2d_gemm_convert_weights(e.T, src, e.C_in, e.K_h, e.K_w, e.S_h, e.S_w, e.P_h, e.P_w,
                                      e.dilated(), e.C_out, dst);
    } else if (id == 3) {
      direct->convert_weights(src, l.C_out, l.C_in, l.K_h, l.K_w, l.S_h, l.S_w, dst);
    } else {
      tile->convert_weights(l.T, src, l.C_in, l.C_out, scratch, dst);
    }
  }
  return MVR_SUCCESS;
}

mvr_status mvr_conv2d_forward(const mvr_kernel_context* context, const mvr_tensor_desc* input_desc,
                              const float* input, const mvr_tensor_desc* weights_desc,
                              const float* weights, const mvr_tensor_desc*, const float* bias,
                              const mvr_conv_param* param, int32_t algorithm, void* workspace,
                              const float* converted, const mvr_tensor_desc* output_desc,
                              float* output) {
  Layer l;
  const mvr_status valid =
      validate_forward(context, input_desc, input, weights_desc, weights, bias, param, algorithm,
                       workspace, converted, output_desc, output, &l);
  if (valid != MVR_SUCCESS) return valid;
  if (l.sum) return MVR_NOT_SUPPORTED;
  if (l.N == 0) return MVR_SUCCESS;
  const int id = algorithm;
  if (id == 2) {
    mvr_kernel_context single = *context;
    single.threads = l.T;
    return mvr_conv2d_im2col_forward(&single, l.N, l.G, l.C_in, l.H_in, l.W_in, l.C_out, l.H_out,
                                     l.W_out, l.K_h, l.K_w, l.P_h, l.P_w, l.S_h, l.S_w, l.D_h,
                                     l.D_w, input, weights, bias, workspace, output);
  }
  if (l.depthwise(id))
    return forward_depthwise(context, l, input, converted, bias, workspace, output);
  int64_t bytes = 0;
  converted_bytes(id, l, &bytes);
  return forward_group_algorithm(context, id, l, input, converted, bytes / 4 / l.G, bias, workspace,
                                 output);
}

mvr_status mvr_conv2d_forward_sum(const mvr_kernel_context* context,
                                  const mvr_tensor_desc* input_desc, const float* input,
                                  const mvr_tensor_desc* weights_desc, const float* weights,
                                  const mvr_tensor_desc*, const float* bias,
                                  const mvr_conv_param* param, int32_t algorithm, void* workspace,
                                  const float* converted, const mvr_conv2d_addend* addend,
                                  const mvr_tensor_desc* output_desc, float* output) {
  Layer l;
  const mvr_status valid =
      validate_forward(context, input_desc, input, weights_desc, weights, bias, param, algorithm,
                       workspace, converted, output_desc, output, &l);
  if (valid != MVR_SUCCESS) return valid;
  if (!l.sum || !sums(algorithm, l)) return MVR_NOT_SUPPORTED;
  if (addend == nullptr || addend->channels < 0 || addend->channels > l.C_out ||
      (addend->data == nullptr && addend->channels > 0 && l.N > 0) ||
      (addend->slopes != nullptr && addend->rectify != 0))
    return MVR_INVALID_ARGUMENTS;
  if (addend->slopes != nullptr && l.T >= 2) return MVR_NOT_SUPPORTED;
  const int64_t P = int64_t{l.H_out} * l.W_out;
  conv2d::SumTerm term{addend->data, static_cast<int>(addend->channels), addend->addend_first != 0,
                       addend->rectify != 0, addend->slopes};
  for (int n = 0; n < l.N; ++n) {
    term.addend = addend->data + n * addend->channels * P;
    if (l.T >= 2) {
      const mvr_status s = conv2d::direct_1x1_pool_sum(
          context->dynamic_pool, context->static_pool, input + n * l.in_group(), l.H_in, l.W_in,
          l.C_in, converted, bias, l.C_out, output + n * l.out_group(), &term);
      if (s != MVR_SUCCESS) return s;
      continue;
    }
    conv2d::direct_1x1(input + n * l.in_group(), P, l.C_in, l.C_out, converted, bias,
                       output + n * l.out_group(), &term);
  }
  return MVR_SUCCESS;
}

}  // extern "C"
