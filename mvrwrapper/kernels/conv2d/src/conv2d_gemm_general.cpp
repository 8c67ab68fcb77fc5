// General packed-product variant: any kernel, stride, padding and dilation.
// The output is walked in tiles of up to 12 x 12 pixels; each tile's padded
// input is copied densely, packed into right panels (one 12-column panel per
// output row for a full-width tile, ordinary panels over N*Q pixels for an
// edge tile) and multiplied with the converted weights in row blocks of 144
// output channels. Every product accumulates from +0 in (channel, kernel
// row, kernel column) order, block after block; the bias is added on store.
#include "conv2d_gemm_general.h"

#include <cstring>

#include "mvr_conv2d_internal.h"
#include "conv2d_gemm_one_column.h"
#include "mvr_sgemm_packed.h"

namespace {

using conv2d::round_up4;

// Writes 12 floats of one tile row read every `stride` floats.
template <int kStride>
inline void gather12(const float* src, float* dst) {
  if (kStride == 1) {
    std::memcpy(dst, src, 12 * sizeof(float));
  } else {
    for (int i = 0; i < 12; ++i) dst[i] = src[i * kStride];
  }
}

// Strides 1 to 4 reach loops whose step is a compile-time constant, which matters because packing
// calls this once per kernel tap and output row. The source must be readable up to 11 * stride
// floats past its start.
inline void gather12(const float* src, int stride, float* dst) {
  switch (stride) {
    case 1:
      gather12<1>(src, dst);
      break;
    case 2:
      gather12<2>(src, dst);
      break;
    case 3:
      gather12<3>(src, dst);
      break;
    case 4:
      gather12<4>(src, dst);
      break;
    default:
      for (int i = 0; i < 12; ++i) dst[i] = src[int64_t{i} * stride];
  }
}

inline void gather(const float* src, int stride, int count, float* dst) {
  if (stride == 1) {
    std::memcpy(dst, src, sizeof(float) * count);
  } else {
    for (int i = 0; i < count; ++i) dst[i] = src[int64_t{i} * stride];
  }
}

}  // namespace

namespace conv2d {

GeneralPlan make_general_plan(const float* input, int H_in, int W_in, int C_in, int K_h, int K_w,
                              int S_h, int S_w, int P_h, int P_w, int D_h, int D_w,
                              const float* weights, const float* bias, int C_out) {
  // The zero initialisation is relied on: null packers make pack_blocks take the general ones, and
  // zero slice strides suit the single-thread form. The output, the activation and the workspace
  // areas are left for the caller to set.
  GeneralPlan p{};
  p.input = input;
  p.H_in = H_in;
  p.W_in = W_in;
  p.C_in = C_in;
  p.K_h = K_h;
  p.K_w = K_w;
  p.S_h = S_h;
  p.S_w = S_w;
  p.P_h = P_h;
  p.P_w = P_w;
  p.D_h = D_h;
  p.D_w = D_w;
  p.weights = weights;
  p.bias = bias;
  p.C_out = C_out;
  p.E_h = D_h * (K_h - 1) + 1;
  p.E_w = D_w * (K_w - 1) + 1;
  p.H_out = (H_in + 2 * P_h - p.E_h) / S_h + 1;
  p.W_out = (W_in + 2 * P_w - p.E_w) / S_w + 1;
  p.R_t = 11 * S_h + p.E_h;
  p.C_t = 11 * S_w + p.E_w;
  p.KK = K_h * K_w;
  // The weights must have been converted with this same block, since multiply_rows steps through
  // them by the depths that follow from it.
  p.A = mvr_conv2d_gemm_base_channel_block(MVR_GEMM_VARIANT_GENERAL, K_h, K_w);
  p.full_blocks = C_in / p.A;
  p.tail = C_in % p.A;
  p.K_total = mvr_conv2d_gemm_total_depth(C_in, p.A, p.KK);
  p.shift = S_w > K_w ? 4 : 0;
  return p;
}

// Both pointers belong to first_block, not to block 0: `tile` starts at that block's first channel
// and `panels` at its own place in the tile's panel area. This lets compute_tile pack everything
// in one call and a pool task pack just its range.
void pack_blocks(const GeneralPlan& p, const float* tile, int r, int c, int N, int Q,
                 int first_block, int block_count, float* scratch, float* panels) {
  const int width = tile_width(N, Q);
  for (int b = first_block; b < first_block + block_count; ++b) {
    const int n = p.block_channels(b);
    // Q reaches 12 only when c is at least 11 * S_w + E_w, the row length that the full-tile
    // packer rebuilds for itself, so c is passed only for edge tiles.
    if (Q == 12) {
      if (p.pack_full != nullptr) {
        p.pack_full(tile, r, n, panels);
      } else {
        mvr_conv2d_gemm_pack_tile(tile, r, n, p.K_h, p.K_w, p.S_h, p.S_w, p.D_h, p.D_w, panels);
      }
    } else if (p.pack_edge != nullptr) {
      p.pack_edge(tile, r, c, n, scratch, panels);
    } else {
      mvr_conv2d_gemm_pack_edge_tile(tile, r, c, n, p.K_h, p.K_w, p.S_h, p.S_w, p.D_h, p.D_w,
                                     scratch, panels);
    }
    tile += int64_t{n} * r * c;
    panels += int64_t{width} * p.block_depth(b);
  }
}

// The weights are read straight through: for each row block, all channel blocks in turn. 150
// channels with M = 144 run as 144 rows and then 6, which are multiplied as 8 and stored as 6.
// `lo` must therefore start a row block, or the weights and the rows would no longer line up.
void multiply_rows(const GeneralPlan& p, const float* weights, int lo, int hi, int M,
                   const float* panels, int N, int Q, int oy0, int ox0, float* accumulator,
                   float* scratch) {
  const int width = tile_width(N, Q);
  float* origin = p.output_at(oy0, ox0);
  for (int o = lo; o < hi; o += M) {
    const int rows = std::min(M, hi - o);
    const int m4 = round_up4(rows);
    // Cleared once per row block, not per channel block, because the products of all channel
    // blocks add into the same accumulator.
    std::memset(accumulator, 0, sizeof(float) * m4 * width);
    const float* right = panels;
    for (int b = 0; b < p.blocks(); ++b) {
      const int depth = p.block_depth(b);
      packed_product(m4, width, N * Q, depth, weights, right, accumulator);
      weights += int64_t{m4} * depth;
      right += int64_t{width} * depth;
    }
    float* out = origin + o * p.plane_out();
    if (Q == 12) {
      mvr_conv2d_gemm_store_tile(accumulator, N, rows, p.bias + o, p.H_out, p.W_out, out);
    } else {
      mvr_conv2d_gemm_store_edge_tile(accumulator, N, Q, rows, p.bias + o, scratch, p.H_out,
                                      p.W_out, out);
    }
  }
}

void compute_tile(const GeneralPlan& p, int worker, int y0, int x0, int oy0, int ox0, int r,
                  int c) {
  const int N = p.rows_of(r), Q = p.columns_of(c);
  // A tile smaller than the kernel extent yields no output: 2 rows under an undilated 3x3 kernel
  // with stride 1 give (2 + 1 - 3) / 1 = 0.
  if (N < 1 || Q < 1) return;
  float* scratch = p.scratch + worker * p.scratch_stride;
  float* panels = p.panels + worker * p.panel_stride;
  float* shared = p.shared + worker * p.shared_stride;
  float* tile = shared + p.shift;
  mvr_conv2d_gemm_copy_padded_tile(p.input, p.H_in, p.W_in, 0, p.C_in, p.x_limit(), p.y_limit(), y0,
                                   x0, p.K_h, p.K_w, p.S_h, p.S_w, p.D_h, p.D_w, tile);
  pack_blocks(p, tile, r, c, N, Q, 0, p.blocks(), scratch, panels);
  // The accumulator takes over the shared area once the tile is packed.
  multiply_rows(p, p.weights, 0, p.C_out, 144, panels, N, Q, oy0, ox0, shared, scratch);
}

// Cuts the workspace into the three areas that mvr_conv2d_gemm_workspace_size adds up for one
// thread; a change to one size must be made in both places. Only worker 0 is used.
void forward_tiles(GeneralPlan& p, void* workspace) {
  p.scratch = static_cast<float*>(workspace);
  p.panels = p.scratch + scratch_floats(p);
  p.shared = p.panels + panel_floats(p);
  walk_tiles(-p.P_w, p.x_limit(), -p.P_h, p.y_limit(), p.W_out, p.R_t, p.C_t, p.E_h, p.E_w, p.S_h,
             p.S_w, [&](int y0, int x0, int oy0, int ox0, int r, int c) {
               compute_tile(p, 0, y0, x0, oy0, ox0, r, c);
             });
}

}  // namespace conv2d

extern "C" {

void mvr_conv2d_gemm_pack_tile(const float* tile, int r, int channels, int K_h, int K_w, int S_h,
                               int S_w, int D_h, int D_w, float* panels) {
  const int E_h = D_h * (K_h - 1) + 1, E_w = D_w * (K_w - 1) + 1;
  const int C_t = 11 * S_w + E_w;
  const int N = (r + S_h - E_h) / S_h;
  const int depth = channels * K_h * K_w;
  const int pad = round_up4(depth) - depth;
  const int64_t plane = int64_t{r} * C_t;
  for (int j = 0; j < N; ++j) {
    for (int ch = 0; ch < channels; ++ch) {
      for (int kh = 0; kh < K_h; ++kh) {
        // Channel plane first, then the top input row of output row j, then the dilated kernel
        // row. With S_h = 2 and D_h = 1, output row 3 and kernel row 1 read tile row 7.
        const float* row = tile + ch * plane + int64_t{j * S_h + kh * D_h} * C_t;
        for (int kw = 0; kw < K_w; ++kw, panels += 12) gather12(row + kw * D_w, S_w, panels);
      }
    }
    // Zero steps bring the panel to the depth handed to packed_product. 49 channels of 3x3 have
    // depth 441, so 3 steps fill it to 444 and the next output row's panel starts right behind.
    std::memset(panels, 0, sizeof(float) * 12 * pad);
    panels += 12 * pad;
  }
}

void mvr_conv2d_gemm_store_tile(const float* accumulator, int N, int channels, const float* bias,
                                int H_out, int W_out, float* output) {
  const int64_t plane = int64_t{H_out} * W_out;
  const int64_t width = 12 * int64_t{N};
  // The accumulator is laid out in groups of 8 rows, each holding N result tiles of h x 12. The
  // last group is 4 or 8 high: 13 channels give 8 and then 5 in tiles of 8, whose 3 spare rows are
  // never stored.
  for (int p8 = 0; p8 < channels; p8 += 8) {
    const int rows = std::min(8, channels - p8);
    const int h = rows == 8 ? 8 : round_up4(rows);
    const float* panel = accumulator + p8 * width;
    for (int j = 0; j < N; ++j) {
      const float* tile = panel + j * h * 12;
      for (int i = 0; i < rows; ++i) {
        float* out = output + (p8 + i) * plane + int64_t{j} * W_out;
        const float b = bias[p8 + i];
        for (int col = 0; col < 12; ++col) out[col] = tile[i * 12 + col] + b;
      }
    }
  }
}

// An edge tile's N * Q pixels are strung into one row and cut into panels without regard to output
// rows. 5 x 5 pixels make 25, rounded to W = 28: two panels of 12 and one of 4.
void mvr_conv2d_gemm_pack_edge_tile(const float* tile, int r, int c, int channels, int K_h, int K_w,
                                    int S_h, int S_w, int D_h, int D_w, float* scratch,
                                    float* panels) {
  const int E_h = D_h * (K_h - 1) + 1, E_w = D_w * (K_w - 1) + 1;
  const int N = (r + S_h - E_h) / S_h, Q = (c + S_w - E_w) / S_w;
  const int W = round_up4(N * Q);
  const int o = K_h * K_w;
  const int K = round_up4(channels * o);
  const int full = W / 12, last = W - 12 * full;
  float* const last_panel = panels + int64_t{12} * K * full;
  for (int t = 0; t < o; ++t) {
    // Clearing the spare pixel columns once is enough, as the gathers below write only the first N
    // * Q floats of each scratch row.
    std::memset(scratch + t * W + N * Q, 0, sizeof(float) * (W - N * Q));
  }
  const int64_t plane = int64_t{r} * c;
  for (int ch = 0; ch < channels; ++ch) {
    for (int kh = 0; kh < K_h; ++kh) {
      for (int kw = 0; kw < K_w; ++kw) {
        float* row = scratch + (kh * K_w + kw) * W;
        for (int j = 0; j < N; ++j) {
          const float* src = tile + ch * plane + int64_t{j * S_h + kh * D_h} * c + kw * D_w;
          gather(src, S_w, Q, row + j * Q);
        }
      }
    }
    for (int t = 0; t < o; ++t) {
      // Depth runs by channel, kernel row and kernel column, as in the full-width packer, so the
      // same converted weights serve both kinds of tile.
      const int k = ch * o + t;
      const float* row = scratch + t * W;
      for (int q = 0; q < full; ++q) {
        std::memcpy(panels + int64_t{12} * K * q + k * 12, row + 12 * q, 12 * sizeof(float));
      }
      if (last > 0) std::memcpy(last_panel + k * last, row + 12 * full, sizeof(float) * last);
    }
  }
  const int depth = channels * o;
  for (int q = 0; q < full; ++q) {
    // The same depth padding as for a full-width tile, done once per panel after the last channel.
    std::memset(panels + int64_t{12} * K * q + depth * 12, 0, sizeof(float) * 12 * (K - depth));
  }
  if (last > 0) {
    std::memset(last_panel + depth * last, 0, sizeof(float) * last * (K - depth));
  }
}

void mvr_conv2d_gemm_store_edge_tile(const float* accumulator, int N, int Q, int channels,
                                     const float* bias, float* scratch, int H_out, int W_out,
                                     float* output) {
  const int64_t plane = int64_t{H_out} * W_out;
  const int W = round_up4(N * Q);
  const int full = W / 12, last = W - 12 * full;
  // Untiling needs 8 scratch rows of up to 144 floats, which is why a scratch slice is sized for
  // at least 8 rows even when the kernel has fewer taps.
  for (int p8 = 0; p8 < channels; p8 += 8) {
    const int rows = std::min(8, channels - p8);
    const int h = rows == 8 ? 8 : round_up4(rows);
    const float* panel = accumulator + int64_t{p8} * W;
    // Untile the group's result tiles into rows of W pixels, bias added.
    for (int i = 0; i < rows; ++i) {
      const float b = bias[p8 + i];
      float* dst = scratch + i * W;
      for (int q = 0; q < full; ++q) {
        const float* tile = panel + q * h * 12 + i * 12;
        for (int jj = 0; jj < 12; ++jj) dst[12 * q + jj] = tile[jj] + b;
      }
      // The narrow tile's rows lie `last` floats apart, not 12. It follows `full` tiles of h * 12
      // floats.
      const float* tail = panel + full * h * 12 + i * last;
      for (int jj = 0; jj < last; ++jj) dst[12 * full + jj] = tail[jj] + b;
    }
    for (int i = 0; i < rows; ++i) {
      for (int j = 0; j < N; ++j) {
        // Copies exactly Q pixels per output row. The W - N * Q spare columns stay in scratch, so
        // nothing is written beyond the tile's own columns.
        std::memcpy(output + (p8 + i) * plane + int64_t{j} * W_out, scratch + i * W + j * Q,
                    sizeof(float) * Q);
      }
    }
  }
}

void mvr_conv2d_gemm_general_forward(const float* input, int H_in, int W_in, int C_in, int K_h,
                                     int K_w, int S_h, int S_w, int P_h, int P_w, int D_h, int D_w,
                                     const float* weights, const float* bias, int C_out,
                                     void* workspace, float* output, int activation) {
  conv2d::GeneralPlan p = conv2d::make_general_plan(input, H_in, W_in, C_in, K_h, K_w, S_h, S_w,
                                                    P_h, P_w, D_h, D_w, weights, bias, C_out);
  p.output = output;
  p.activation = activation;
  // Only the row form honours the activation; the tile form stores plain outputs.
  // mvr_conv2d_gemm_general_rectifies tells which of the two applies, so its conditions must
  // follow this choice.
  if (conv2d::general_rows_fit(p)) {
    conv2d::general_rows(p, workspace);
  } else {
    conv2d::forward_tiles(p, workspace);
  }
}

}  // extern "C"
