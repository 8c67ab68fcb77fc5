// Packed-product convolution for 3x3 and 5x5 kernels with stride 1 or 2 and
// any padding. The tile walk, padded tile copy, product loop and stores are
// the general variant's; what differs is the channel block (32 channels for
// 3x3, 16 for 5x5, or the thread-split block when output channels are split
// among workers) and packers with the kernel and stride fixed at compile
// time. Results are bit-identical to every other form: each product
// accumulates from +0 in (channel, kernel row, kernel column) order.
#include <algorithm>
#include <cstring>

#include "conv2d_gemm_general.h"
#include "mvr_conv2d_internal.h"

namespace {

using conv2d::GeneralPlan;
using conv2d::round_up4;

// Writes 12 floats of one tile row, every kS-th from src.
template <int kS>
inline void take12(const float* src, float* dst) {
  // kS is a template constant, so the branch costs nothing per call. With a stride above 1 the
  // last float read is src[11 * kS], so a caller must have that many columns left in the row.
  if (kS == 1) {
    std::memcpy(dst, src, 12 * sizeof(float));
  } else {
    for (int i = 0; i < 12; ++i) dst[i] = src[kS * i];
  }
}

// Packs a tile whose rows hold exactly the columns that 12 outputs need. Each output row becomes
// one panel of 12 columns: for each channel, then kernel row, then kernel column, 12 floats lie
// side by side. That order must match the depth order of the converted weights.
template <int kK, int kS>
void pack_tile(const float* tile, int r, int channels, float* panels) {
  // Twelve outputs start 11 strides apart and the last reaches kK columns: 11 * 2 + 3 = 25 for a
  // 3x3 kernel with stride 2. The last tap's 12th float is then column 24, the end of the row.
  constexpr int L = 11 * kS + kK;
  // Without this return a tile shorter than the kernel could still count as one output row,
  // because division truncates toward zero: r = 2, kK = 3, kS = 2 gives -1 / 2 + 1 = 1.
  if (r < kK) return;
  const int N = (r - kK) / kS + 1;
  const int depth = channels * kK * kK;
  const int pad = round_up4(depth) - depth;
  const int64_t plane = int64_t{r} * L;
  for (int j = 0; j < N; ++j) {
    for (int ch = 0; ch < channels; ++ch) {
      const float* rows = tile + ch * plane + kS * j * L;
      for (int ky = 0; ky < kK; ++ky) {
        for (int kx = 0; kx < kK; ++kx, panels += 12) take12<kS>(rows + ky * L + kx, panels);
      }
    }
    // Each panel is filled up to a depth that is a multiple of 4. With 3 channels and a 3x3 kernel
    // the depth is 27, so one row of 12 zeros follows; without it the next panel would start in
    // the wrong place.
    std::memset(panels, 0, sizeof(float) * 12 * pad);
    panels += 12 * pad;
  }
}

// Packs a tile of any width c. Its N x Q output pixels are numbered row by row and cut into panels
// of 12, so a panel can span output rows. Going through scratch, which needs kK * kK * W floats,
// turns those broken runs into plain copies.
template <int kK, int kS>
void pack_edge_tile(const float* tile, int r, int c, int channels, float* scratch,
                    float* panels) {
  constexpr int KK = kK * kK;
  if (r < kK || c < kK) return;
  const int N = (r - kK) / kS + 1, Q = (c - kK) / kS + 1;
  // The pixel count is rounded up to a multiple of 4, leaving a last panel 0, 4 or 8 wide. For N =
  // 3 and Q = 5, P is 15 and W is 16: one full panel and a last one of width 4.
  const int P = N * Q, W = round_up4(P);
  const int K = round_up4(channels * KK);
  const int full = W / 12, last = W - 12 * full;
  float* const last_panel = panels + int64_t{12} * K * full;
  // Clears the W - P filler pixels at the end of each scratch row. Once is enough for all
  // channels, since the unfolding below writes just the first P entries of a row.
  for (int t = 0; t < KK; ++t) std::memset(scratch + t * W + P, 0, sizeof(float) * (W - P));
  const int64_t plane = int64_t{r} * c;
  for (int ch = 0; ch < channels; ++ch) {
    // Unfold the channel: one scratch row of W pixels per kernel tap.
    for (int ky = 0; ky < kK; ++ky) {
      for (int kx = 0; kx < kK; ++kx) {
        float* row = scratch + (ky * kK + kx) * W;
        for (int j = 0; j < N; ++j) {
          const float* src = tile + ch * plane + int64_t{kS * j + ky} * c + kx;
          for (int col = 0; col < Q; ++col) row[j * Q + col] = src[kS * col];
        }
      }
    }
    // Deals each scratch row out to the panels at depth d. A full panel steps 12 floats per depth
    // and starts 12 * K floats after the one before; the last panel steps by its own width.
    for (int t = 0; t < KK; ++t) {
      const int d = ch * KK + t;
      const float* row = scratch + t * W;
      for (int q = 0; q < full; ++q) {
        std::memcpy(panels + int64_t{12} * K * q + d * 12, row + 12 * q, 12 * sizeof(float));
      }
      if (last > 0) std::memcpy(last_panel + d * last, row + 12 * full, sizeof(float) * last);
    }
  }
  // Zeros the up to 3 depth steps between the real depth and K in each panel, full or narrow, so
  // the product never reads stale workspace there.
  const int depth = channels * KK;
  for (int q = 0; q < full; ++q) {
    std::memset(panels + int64_t{12} * K * q + depth * 12, 0, sizeof(float) * 12 * (K - depth));
  }
  if (last > 0) std::memset(last_panel + depth * last, 0, sizeof(float) * last * (K - depth));
}

struct Variant {
  int k, s, B_c;
  mvr_conv2d_gemm_variant_id id;
  void (*pack_full)(const float*, int, int, float*);
  void (*pack_edge)(const float*, int, int, int, float*, float*);
};

// The plan of one call: the general variant's geometry with this variant's
// channel block A (B_c, or the thread-split block of the channel-parallel
// form, exactly as the weights were converted).
GeneralPlan make_plan(const Variant& v, int A, const float* input, int H_in, int W_in, int C_in,
                      int P_h, int P_w, const float* weights, const float* bias, int C_out,
                      float* output) {
  GeneralPlan p = conv2d::make_general_plan(input, H_in, W_in, C_in, v.k, v.k, v.s, v.s, P_h, P_w,
                                            1, 1, weights, bias, C_out);
  // These fields replace what the general plan chose for its own blocking. For C_in = 70 and A =
  // 32 there are 2 full blocks and a tail of 6 channels. A must be positive, and K_total has to be
  // computed from the same A.
  p.output = output;
  p.A = A;
  p.full_blocks = C_in / A;
  p.tail = C_in % A;
  p.K_total = mvr_conv2d_gemm_total_depth(C_in, A, p.KK);
  p.pack_full = v.pack_full;
  p.pack_edge = v.pack_edge;
  return p;
}

void forward(const Variant& v, const float* input, int H_in, int W_in, int C_in, int P_h, int P_w,
             const float* weights, const float* bias, int C_out, void* workspace, float* output) {
  GeneralPlan p =
      make_plan(v, v.B_c, input, H_in, W_in, C_in, P_h, P_w, weights, bias, C_out, output);
  conv2d::forward_tiles(p, workspace);
}

// The strategy picked here also fixes which weight layout is read: blocks of B_c for the serial
// and tile-parallel paths, blocks of B, which depends on T, for the channel-parallel one. The
// weights must have been converted to match.
mvr_status kxk_forward_pool(const Variant& v, dmtl_pool* pool, const float* input, int H_in,
                            int W_in, int C_in, int P_h, int P_w, const float* weights,
                            const float* bias, int C_out, void* workspace, float* output) {
  const int T = dmtl_thread_count(pool);
  const int H_out = (H_in + 2 * P_h - v.k) / v.s + 1;
  const int W_out = (W_in + 2 * P_w - v.k) / v.s + 1;
  const int s = mvr_conv2d_gemm_strategy(v.id, T, C_in, C_out, H_out, W_out);
  if (T < 2 || s == 0) {
    forward(v, input, H_in, W_in, C_in, P_h, P_w, weights, bias, C_out, workspace, output);
    return MVR_SUCCESS;
  }
  if (s == 2) {
    GeneralPlan p =
        make_plan(v, v.B_c, input, H_in, W_in, C_in, P_h, P_w, weights, bias, C_out, output);
    return conv2d::forward_tile_parallel(pool, T, p, workspace);
  }
  // Channel-parallel: row blocks t_b and channel blocks B of the converted
  // weights; T packing ranges of w_i blocks each, the last to C_in.
  int t_b, parts, q;
  mvr_conv2d_gemm_split_rows(T, C_out, &t_b, &parts);
  const int B = mvr_conv2d_gemm_split_channels(v.id, T, C_in, t_b, v.k * v.k, &q);
  const int w_i = q / T;
  // g is the channels of a regular range and e those of the last one, which can be larger. With T
  // = 4 and g = 32, C_in = 140 gives f = 4 and e = 140 - 96 = 44, while C_in = 100 gives f = 3 and
  // e = 4. The larger of g and e is passed on as the widest range. The division relies on q being
  // at least T.
  const int g = w_i * B, f = C_in / g;
  const int e = f < T ? C_in - f * g : C_in - (T - 1) * g;
  GeneralPlan p = make_plan(v, B, input, H_in, W_in, C_in, P_h, P_w, weights, bias, C_out, output);
  return conv2d::forward_channel_parallel(pool, T, s, p, workspace, std::max(g, e), w_i, T);
}

}  // namespace

// Defines one variant's constant record and its C entry points. The store functions forward to the
// shared ones unchanged, because storing does not depend on the kernel or stride.
#define MVR_CONV2D_GEMM_KXK_DEFINE(name, K, S, BC, ID)                                           \
  namespace {                                                                                   \
  const Variant kVariant##name{K, S, BC, ID, &pack_tile<K, S>, &pack_edge_tile<K, S>};          \
  }                                                                                             \
  extern "C" {                                                                                  \
  void mvr_conv2d_gemm##name##_pack_tile(const float* tile, int r, int channels,                \
                                         float* panels) {                                       \
    pack_tile<K, S>(tile, r, channels, panels);                                                 \
  }                                                                                             \
  void mvr_conv2d_gemm##name##_pack_edge_tile(const float* tile, int r, int c, int channels,    \
                                              float* scratch, float* panels) {                  \
    pack_edge_tile<K, S>(tile, r, c, channels, scratch, panels);                                \
  }                                                                                             \
  void mvr_conv2d_gemm##name##_store_tile(const float* accumulator, int N, int channels,        \
                                          const float* bias, int H_out, int W_out,              \
                                          float* output) {                                      \
    mvr_conv2d_gemm_store_tile(accumulator, N, channels, bias, H_out, W_out, output);           \
  }                                                                                             \
  void mvr_conv2d_gemm##name##_store_edge_tile(const float* accumulator, int N, int Q,           \
                                               int channels, const float* bias, float* scratch, \
                                               int H_out, int W_out, float* output) {           \
    mvr_conv2d_gemm_store_edge_tile(accumulator, N, Q, channels, bias, scratch, H_out, W_out,   \
                                    output);                                                    \
  }                                                                                             \
  void mvr_conv2d_gemm##name##_forward(const float* input, int H_in, int W_in, int C_in,        \
                                       int P_h, int P_w, const float* weights,                  \
                                       const float* bias, int C_out, void* workspace,           \
                                       float* output) {                                         \
    forward(kVariant##name, input, H_in, W_in, C_in, P_h, P_w, weights, bias, C_out,            \
            workspace, output);                                                                 \
  }                                                                                             \
  mvr_status mvr_conv2d_gemm##name##_forward_pool(                                              \
      dmtl_pool* pool, const float* input, int H_in, int W_in, int C_in, int P_h, int P_w,      \
      const float* weights, const float* bias, int C_out, void* workspace, float* output) {     \
    return kxk_forward_pool(kVariant##name, pool, input, H_in, W_in, C_in, P_h, P_w, weights,   \
                            bias, C_out, workspace, output);                                    \
  }                                                                                             \
  }

// Both strides of a kernel share one id, so stride reaches the strategy choice just through the
// output size. A full block has depth 32 * 9 = 288 or 16 * 25 = 400, both multiples of 4, so at
// these block sizes a full block needs no depth padding.
MVR_CONV2D_GEMM_KXK_DEFINE(3x3s1, 3, 1, 32, MVR_GEMM_VARIANT_3X3)
MVR_CONV2D_GEMM_KXK_DEFINE(3x3s2, 3, 2, 32, MVR_GEMM_VARIANT_3X3)
MVR_CONV2D_GEMM_KXK_DEFINE(5x5s1, 5, 1, 16, MVR_GEMM_VARIANT_5X5)
MVR_CONV2D_GEMM_KXK_DEFINE(5x5s2, 5, 2, 16, MVR_GEMM_VARIANT_5X5)
