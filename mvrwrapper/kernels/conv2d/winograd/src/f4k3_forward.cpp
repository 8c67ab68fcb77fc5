// F(4x4,3x3) tile convolution on one thread: workspace size, block strategies
// and the block walk. Blocks cover up to 48 x 48 outputs from 50 x 50 inputs.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "mvr_winograd.h"
#include "mvr_winograd_f4k3.h"

namespace {

// Every worker's slice starts at a multiple of this count, and the single-thread path puts the
// transformed inputs directly after the one slice it uses.
constexpr int kScratch = 2448;  // floats per worker: area A (144) then B (2304)

// Rounds up to a multiple of 4, so 5 gives 8; the result is a padded count, not a number of
// groups.
int ceil4(int n) { return (n + 3) / 4 * 4; }

// The block walk and the per-block strategy choice of the single-thread
// driver; chunks of 384 input and 144 output channels.
void run_block(int kind, const float* copy, int BR, int BQ, int C, float* scratch,
               const float* weights, const float* bias, int K, float* V, float* products, int R,
               int Q, int OH, int OW, float* out) {
  if (kind == 0) return;
  const int N = mvr_conv2d_winograd_f4k3_block_tiles(kind, R, Q);
  // All inputs must be transformed into V before the products start, because callers may pass the
  // same memory as copy and products, and the product step begins by zeroing it.
  mvr_conv2d_winograd_f4k3_block_inputs(kind, copy, BR, BQ, 0, C, 384, N, scratch, V);
  const mvr_f4k3_block_job job{kind, C,   384,     0,       K,        144,     R,   Q,
                               OH,   OW,  weights, bias,    V,        products, scratch, out};
  mvr_conv2d_winograd_f4k3_block_products(&job);
}

}  // namespace

extern "C" {

// Sizes for a 3x3 kernel at stride 1. The padded input is stretched at the bottom and right to
// whole 4x4 tiles: H = 10 with ph = 1 gives OH = 10, TH = 3 and HP = 14.
mvr_f4k3_geometry mvr_conv2d_winograd_f4k3_geometry(int H, int W, int C, int ph, int pw) {
  mvr_f4k3_geometry s;
  s.OH = H + 2 * ph - 2;
  s.OW = W + 2 * pw - 2;
  s.TH = (H + 2 * ph + 1) / 4;
  s.TW = (W + 2 * pw + 1) / 4;
  s.HP = 4 * s.TH + 2;
  s.WP = 4 * s.TW + 2;
  s.CB = (int64_t(C) + 3) / 4;
  // P is the tile capacity of one block's transformed input. Small outputs reserve just their own
  // tiles, in groups of 4 or full rows of 12; anything larger reserves the 12 x 12 tiles of a full
  // block.
  if (s.OH <= 47 && s.OW == 48) {
    s.P = 12 * int64_t(s.TH);
  } else if (s.OH <= 47 && s.OW <= 47) {
    s.P = (int64_t(s.TH) * s.TW + 3) / 4 * 4;
  } else {
    s.P = 144;
  }
  // 36 transform positions times P tiles times 4 * CB padded channels, in floats.
  s.Bt = 144 * s.P * s.CB;
  s.copy = s.OH <= 47 && s.OW <= 48 ? int64_t(s.HP) * s.WP * C : 2500 * int64_t(C);
  return s;
}

mvr_f4k3_ranges mvr_conv2d_winograd_f4k3_ranges(int T, int C, int K) {
  // The conversion's channel blocks (at least 4 channels each, so more
  // workers than channels still advance).
  const mvr_winograd_blocks b = mvr_conv2d_winograd_channel_blocks(T, C, K);
  mvr_f4k3_ranges r;
  r.CC = b.bCi;
  r.KC = b.bCo;
  r.in_step = int(std::min<int64_t>(int64_t(b.k) * b.bCi, C));
  r.out_step = int(std::min<int64_t>(int64_t(b.j) * b.bCo, K));
  // The last task takes whatever the other T - 1 tasks leave, so its share can exceed the regular
  // step and has to be covered by the worker buffer.
  r.ICmax = std::max<int64_t>(int64_t(b.k) * b.bCi, C - int64_t(b.k) * b.bCi * (T - 1));
  r.OCmax = std::max<int64_t>(b.bCo, (std::max<int64_t>(0, K - int64_t(b.bCo) * (int64_t(b.j) * T - 1)) + 3) / 4 * 4);
  return r;
}

// A height of 48 counts only together with a width of 48: 48 x 40 outputs are kind 3, while 20 x
// 48 are kind 2. Kind 0 marks an empty block, which callers skip.
int mvr_conv2d_winograd_f4k3_block_kind(int R, int Q) {
  if (R < 1 || Q < 1) return 0;
  if (Q == 48) return R == 48 ? 1 : 2;
  return 3;
}

int mvr_conv2d_winograd_f4k3_block_tiles(int kind, int R, int Q) {
  const int TR = (R + 3) / 4, TQ = (Q + 3) / 4;
  switch (kind) {
    case 1:
      return 144;
    case 2:
      return 12 * TR;
    case 3:
      // Partial blocks pad the tile count to a multiple of 4: R = 5 and Q = 9 give 2 * 3 = 6
      // tiles, stored as 8.
      return ceil4(TR * TQ);
    default:
      return 0;
  }
}

// copy holds only channels c_start..c_end-1, while V is addressed by absolute channel. Tasks with
// disjoint channel ranges can therefore fill one block's V, provided each chunk starts at a
// multiple of 4 so that padded channels do not overlap.
void mvr_conv2d_winograd_f4k3_block_inputs(int kind, const float* copy, int BR, int BQ,
                                           int c_start, int c_end, int CC, int N, float* scratch,
                                           float* V) {
  float* A = scratch;
  float* B = scratch + 144;
  const int64_t plane = int64_t(BR) * BQ;
  for (int c0 = c_start; c0 < c_end; c0 += CC) {
    const int n = std::min(CC, c_end - c0);
    const float* x = copy + int64_t(c0 - c_start) * plane;
    float* region = V + int64_t(36) * N * c0;
    if (kind == 1) {
      mvr_winograd_f4k3_input_transform_full_block(x, n, A, B, region);
    } else if (kind == 2) {
      for (int i = 0; i < (BR - 2) / 4; ++i) {
        // Neighbouring tile rows start 4 input rows of 50 floats apart, hence 200, and each fills
        // one panel of 12 tiles by ceil4(n) channels.
        mvr_winograd_f4k3_input_transform_tile_row(x + 200 * i, BR, n, A, B,
                                                   region + int64_t(12) * i * ceil4(n));
      }
    } else if (kind == 3) {
      mvr_winograd_f4k3_input_transform_any_block(x, BR, BQ, n, A, B, region);
    }
  }
}

void mvr_conv2d_winograd_f4k3_block_products(const mvr_f4k3_block_job* j) {
  const int N = mvr_conv2d_winograd_f4k3_block_tiles(j->kind, j->R, j->Q);
  if (N == 0) return;
  // The weights must already point at those of k_start, whereas bias and out are indexed by the
  // absolute output channel below.
  const float* w = j->weights;
  for (int k0 = j->k_start; k0 < j->k_end; k0 += j->KC) {
    const int m = std::min(j->KC, j->k_end - k0), M = ceil4(m);
    // Cleared once per output chunk, not per input chunk, since the products of all input chunks
    // are summed here.
    std::memset(j->products, 0, sizeof(float) * size_t(36) * size_t(M) * size_t(N));
    for (int c0 = 0; c0 < j->C; c0 += j->CC) {
      const int Cc = ceil4(std::min(j->CC, j->C - c0));
      mvr_winograd_f4k3_point_products(w, int64_t(M) * Cc, j->V + int64_t(36) * N * c0, M, N, Cc,
                                       j->products);
      // Weights are read strictly in order, output chunk by output chunk and input chunk within
      // it, so KC and CC must match the chunking used when they were packed.
      w += int64_t(36) * M * Cc;
    }
    const int64_t PS = int64_t(M) * N;
    // Output channels leave in groups of up to 8; with m = 13 the groups hold 8 and 5. PS is the
    // distance between transform positions and stays the same for the shorter group.
    for (int g = 0; g < m; g += 8) {
      const int count = std::min(8, m - g);
      const float* slice = j->products + int64_t(g) * N;
      float* out = j->out + int64_t(k0 + g) * j->OH * j->OW;
      const float* b = j->bias + k0 + g;
      if (j->kind == 3) {
        // Area B is free for reuse here because the input transforms of this block are finished.
        mvr_winograd_f4k3_output_transform_any_block(slice, count, PS, j->scratch + 144, b, j->R,
                                                     j->Q, j->OH, j->OW, out);
      } else {
        mvr_winograd_f4k3_output_transform_full_width(slice, count, PS, b, j->R, j->OH, j->OW,
                                                      out);
      }
    }
  }
}

void mvr_conv2d_winograd_f4k3_full_block(const float* copy, int C, float* scratch,
                                         const float* weights, const float* bias, int K,
                                         float* V, float* products, int OH, int OW, float* out) {
  run_block(1, copy, 50, 50, C, scratch, weights, bias, K, V, products, 48, 48, OH, OW, out);
}

void mvr_conv2d_winograd_f4k3_full_width_block(const float* copy, int C, float* scratch,
                                               const float* weights, const float* bias, int K,
                                               float* V, float* products, int R, int OH, int OW,
                                               float* out) {
  // The input height is rebuilt from whole tiles: R = 5 needs 2 tile rows, so 10 input rows.
  run_block(2, copy, 4 * ((R + 3) / 4) + 2, 50, C, scratch, weights, bias, K, V, products, R, 48,
            OH, OW, out);
}

void mvr_conv2d_winograd_f4k3_any_block(const float* copy, int C, float* scratch,
                                        const float* weights, const float* bias, int K, float* V,
                                        float* products, int R, int Q, int OH, int OW,
                                        float* out) {
  run_block(3, copy, 4 * ((R + 3) / 4) + 2, 4 * ((Q + 3) / 4) + 2, C, scratch, weights, bias, K,
            V, products, R, Q, OH, OW, out);
}

// Returns bytes, and must cover the buffers exactly as the forward paths lay them out; change both
// together.
int64_t mvr_conv2d_winograd_f4k3_workspace_size(int threads, int H, int W, int C, int ph, int pw,
                                                int K) {
  const mvr_f4k3_geometry s = mvr_conv2d_winograd_f4k3_geometry(H, W, C, ph, pw);
  const int S = mvr_conv2d_winograd_f4k3_strategy(C, K, s.OH, s.OW);
  int64_t bytes;
  if (threads < 2 || S == 0) {
    const int64_t OCs = K > 144 ? 144 : ceil4(K);
    // The input copy and the products share one buffer, so only the larger of the two is counted.
    bytes = 4 * (kScratch + s.Bt + std::max(s.copy, 36 * s.P * OCs));
  } else {
    // Both pool plans: per-worker scratch, every block's transformed input,
    // per-worker copy/product buffers, block records and task records.
    const int64_t T = threads;
    const int64_t N =
        S == 1 ? 1
               : mvr_conv2d_count_input_blocks(H, W, -pw, s.WP - pw, -ph, s.HP - ph, 50, 3);
    int64_t ICmax, OCmax, tasks;
    if (S == 2) {
      ICmax = C;
      OCmax = ceil4(K);
      tasks = N;
    } else {
      const mvr_f4k3_ranges r = mvr_conv2d_winograd_f4k3_ranges(threads, C, K);
      ICmax = r.ICmax;
      OCmax = r.OCmax;
      // Each block is split into at most T channel ranges per phase, and the product phase reuses
      // the records of the transform phase.
      tasks = T * N;
    }
    // 2500 is a 50 x 50 input plane and 5184 is 36 positions times 144 tiles, each per channel.
    bytes = 4 * (kScratch * T + N * s.Bt + T * std::max(2500 * ICmax, 5184 * OCmax)) +
            N * int64_t(sizeof(mvr_winograd_block_record)) + tasks * MVR_F4K3_TASK_RECORD_BYTES;
  }
  return std::max<int64_t>(bytes, MVR_WINOGRAD_F4K3_SCRATCH_BYTES);
}

mvr_status mvr_conv2d_winograd_f4k3_forward(const float* input, int H, int W, int C, int ph,
                                            int pw, const float* weights, const float* bias,
                                            int K, void* workspace, float* output) {
  const mvr_f4k3_geometry s = mvr_conv2d_winograd_f4k3_geometry(H, W, C, ph, pw);
  float* scratch = static_cast<float*>(workspace);
  float* V = scratch + kScratch;
  // X holds first the padded copy and then the products of each block.
  float* X = V + s.Bt;
  if (s.OH < 1 || s.OW < 1) return MVR_SUCCESS;
  if (s.HP <= 50 && s.WP <= 50) {
    // The whole padded input is one block.
    mvr_conv2d_zero_pad_input(input, H, W, C, pw, s.WP - W - pw, ph, s.HP - H - ph, X);
    run_block(mvr_conv2d_winograd_f4k3_block_kind(s.OH, s.OW), X, s.HP, s.WP, C, scratch,
              weights, bias, K, V, X, s.OH, s.OW, s.OH, s.OW, output);
    return MVR_SUCCESS;
  }
  mvr_winograd_block_walk walk;
  mvr_winograd_block_walk_start(&walk, -pw, s.WP - pw, -ph, s.HP - ph, 50, s.OW, s.OH, 3);
  mvr_winograd_block_record r;
  while (mvr_winograd_block_walk_next(&walk, &r)) {
    mvr_conv2d_zero_pad_block(input, H, W, 0, C, s.WP - pw, s.HP - ph, r.row, r.col, 50, X);
    // Blocks cover whole tiles, which can reach past the real output, so the size is clipped: with
    // OH = 50, a block starting at output row 48 yields just 2 rows, even if it is 6 input rows
    // high.
    const int R = std::min(r.bh - 2, s.OH - r.out_row), Q = std::min(r.bw - 2, s.OW - r.out_col);
    // V and X are overwritten by every block, so blocks run one after another. Rows are written
    // with the full output width as stride, from the block's own corner.
    run_block(mvr_conv2d_winograd_f4k3_block_kind(R, Q), X, r.bh, r.bw, C, scratch, weights, bias,
              K, V, X, R, Q, s.OH, s.OW, output + int64_t(r.out_row) * s.OW + r.out_col);
  }
  return MVR_SUCCESS;
}

}  // extern "C"
