// F(2x2,3x3) geometry, workspace size, block kernels and the one-thread
// forward, zero- or reflection-padded. The padded input is cut into blocks of
// at most 26 x 26 inputs (24 x 24 outputs, 144 tiles); each block's tiles are
// transformed once and reused by every output-channel chunk.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "mvr_winograd.h"
#include "mvr_winograd_f2k3.h"
#include "mvr_winograd_reflect.h"

namespace {

// Integer division rounds up to a multiple of 4: 5 gives 8, 8 stays 8 and 0 stays 0. Buffers are
// sized in whole groups of four channels or tiles with it.
int64_t round_up4(int64_t n) { return (n + 3) / 4 * 4; }

}  // namespace

extern "C" {

mvr_f2k3_geometry mvr_conv2d_winograd_f2k3_geometry(int H, int W, int Cin, int pad_h, int pad_w,
                                                    int Cout) {
  mvr_f2k3_geometry g{};
  const int Hp = H + 2 * pad_h, Wp = W + 2 * pad_w;
  g.OH = Hp - 2;
  g.OW = Wp - 2;
  // Output rows divided by two, rounded up: Hp 7 leaves 5 output rows, and (7 - 1) / 2 gives the 3
  // tile rows that cover them.
  g.tH = (Hp - 1) / 2;
  g.tW = (Wp - 1) / 2;
  // End of the padded rows in input coordinates, stretched to whole tiles. H 5 with pad_h 1 has 3
  // tile rows and ends at 7, so rows -1 to 6 are read, one more than the padding itself supplies.
  g.rowEnd = 2 * g.tH + 2 - pad_h;
  g.colEnd = 2 * g.tW + 2 - pad_w;
  g.Kb = (Cin + 3) / 4;
  g.M144 = Cout >= 145 ? 144 : int(round_up4(Cout));
  const int64_t Kb = g.Kb, tH = g.tH, tW = g.tW, M = g.M144;
  // Only an output that fits in a single short block gets smaller buffers. Every other shape, even
  // 24 rows by 10 columns, reserves the full 144 tiles and 26 x 26 inputs.
  if (g.OH <= 23 && g.OW == 24) {
    g.tiles = 12 * tH;
    g.plane = (2 * tH + 2) * 26;
  } else if (g.OH <= 23 && g.OW <= 23) {
    g.tiles = (tH * tW + 3) / 4 * 4;
    g.plane = (2 * tH + 2) * (2 * tW + 2);
  } else {
    g.tiles = 144;
    g.plane = 676;
  }
  // These three sizes are in bytes. A tile takes 16 floats per channel, so a group of four
  // channels takes 256 bytes; Cin 5 on 20 tiles needs 2 * 20 * 256 = 10240.
  g.V = Kb * g.tiles * 256;
  g.IN = g.plane * Cin * 4;
  g.ACC = g.tiles * M * 64;
  return g;
}

mvr_f2k3_chunks mvr_conv2d_winograd_f2k3_whole_block_chunks(int strategy, int T, int Cin,
                                                            int Cout) {
  // Odd strategies take the channel split's chunk sizes. The others use fixed caps of 384 inputs
  // and 144 outputs, so Cin 400 gives 384 while Cin 10 gives 12.
  if (strategy & 1) {
    const mvr_winograd_blocks b = mvr_conv2d_winograd_channel_blocks(T, Cin, Cout);
    return {b.bCi, b.bCo};
  }
  return {Cin >= 385 ? 384 : int(round_up4(Cin)), Cout >= 145 ? 144 : int(round_up4(Cout))};
}

// Takes output rows and columns, not input sizes. The order of the tests matters: 24 x 24 would
// also pass the strip test, while 24 rows of 10 columns is partial because strips need the full
// width.
int mvr_conv2d_winograd_f2k3_block_kind(int r, int c) {
  if (r == 24 && c == 24) return MVR_F2K3_FULL;
  if (c == 24 && r >= 1) return MVR_F2K3_STRIP;
  if (r >= 1 && c >= 1) return MVR_F2K3_PARTIAL;
  return MVR_F2K3_NO_BLOCK;
}

int mvr_conv2d_winograd_f2k3_block_tiles(int kind, int r, int c) {
  switch (kind) {
    case MVR_F2K3_FULL:
      return 144;
    case MVR_F2K3_STRIP:
      return 12 * ((r + 1) / 2);
    case MVR_F2K3_PARTIAL:
      // Rounding fills the last batch of four tiles: 5 x 5 outputs need 3 * 3 = 9 tiles and take
      // room for 12.
      return int(round_up4(int64_t((r + 1) / 2) * ((c + 1) / 2)));
    default:
      return 0;
  }
}

// Transforms nc channel planes of R x Q inputs, stored one after another, in chunks of Kc. A chunk
// starting at channel c lands at 16 * N * c, so Kc must be a multiple of 4; otherwise a chunk's
// rounded-up channels would run into the next one.
void mvr_conv2d_winograd_f2k3_block_inputs(int kind, const float* block, int R, int Q, int nc,
                                           int Kc, int N, float* X) {
  const int64_t plane = int64_t(R) * Q;
  for (int c = 0; c < nc; c += Kc) {
    const int n = std::min(Kc, nc - c);
    const float* s = block + c * plane;
    float* d = X + int64_t(16) * N * c;
    if (kind == MVR_F2K3_FULL) {
      mvr_conv2d_winograd_f2k3_input_transform_block(s, n, d);
    } else if (kind == MVR_F2K3_STRIP) {
      for (int r = 0; r < (R - 2) / 2; ++r) {
        // Each tile row starts two input rows of 26 further on, hence 52. The destination moves by
        // 12 tiles times the channels rounded up to four: n 10 gives 3 groups and a step of 144
        // floats.
        mvr_conv2d_winograd_f2k3_input_transform_row(s + 52 * r, R, n,
                                                     d + int64_t(48) * r * ((n + 3) / 4));
      }
    } else if (kind == MVR_F2K3_PARTIAL) {
      mvr_conv2d_winograd_f2k3_input_transform_tiles(s, R, Q, n, d);
    }
  }
}

// For each output chunk, sums the products over all input chunks in acc, then turns acc into
// output pixels in panels of eight channels. Mc and Kc must be the sizes the weights were packed
// with, because w simply walks forward through them.
void mvr_conv2d_winograd_f2k3_block_outputs(const mvr_f2k3_outputs* job) {
  const int N = job->N;
  const int64_t plane = int64_t(job->OH) * job->OW;
  const float* w = job->weights;
  for (int u = job->first; u < job->end; u += job->Mc) {
    const int channels = std::min(job->Mc, job->end - u);
    const int M = int(round_up4(channels));
    // Cleared once per output chunk and not per input chunk, since the products of successive
    // input chunks add up here.
    std::memset(job->acc, 0, sizeof(float) * size_t(16) * M * N);
    // Input chunks in the conversion's order; the last holds the rest.
    for (int c = 0; c < job->Cin; c += job->Kc) {
      const int K = int(round_up4(std::min(job->Kc, job->Cin - c)));
      mvr_conv2d_winograd_f2k3_batch_products(w, int64_t(M) * K, job->X + int64_t(16) * N * c, M,
                                              N, K, job->acc);
      w += int64_t(16) * M * K;
    }
    // With 10 channels there are two panels, of 8 and then 2. A panel starts 8 * g * N floats into
    // acc, and S is the distance between successive transform coefficients.
    for (int g = 0; 8 * g < channels; ++g) {
      const int m = std::min(8, channels - 8 * g);
      const float* panel = job->acc + int64_t(8) * g * N;
      // The bias and output pointers refer to channel 0 and are indexed by the absolute channel,
      // whereas the weights pointer already stands at channel first.
      const float* bias = job->bias + u + 8 * g;
      float* out = job->out + (u + 8 * g) * plane;
      const int64_t S = int64_t(M) * N;
      if (job->kind == MVR_F2K3_PARTIAL) {
        mvr_conv2d_winograd_f2k3_output_transform_tiles(panel, m, S, job->scratch, bias,
                                                        job->rows, job->cols, job->OH, job->OW,
                                                        out);
      } else {
        mvr_conv2d_winograd_f2k3_output_transform_rows(panel, m, S, bias, job->rows, job->OH,
                                                       job->OW, out);
      }
    }
  }
}

// Runs both phases for one block with chunks of 384 inputs and 144 outputs. The block must be
// packed as R x Q planes: a strip of 5 rows has R 2 * 3 + 2 = 8 and Q 26.
static void run_block(int kind, const float* block, int Cin, const float* weights,
                      const float* bias, int Cout, float* X, float* acc, float* scratch, int rows,
                      int cols, int OH, int OW, float* out) {
  const int N = mvr_conv2d_winograd_f2k3_block_tiles(kind, rows, cols);
  const int R = kind == MVR_F2K3_FULL ? 26 : 2 * ((rows + 1) / 2) + 2;
  const int Q = kind == MVR_F2K3_PARTIAL ? 2 * ((cols + 1) / 2) + 2 : 26;
  // Must finish before the products start: block and acc may be the same memory, and clearing acc
  // then destroys the gathered inputs.
  mvr_conv2d_winograd_f2k3_block_inputs(kind, block, R, Q, Cin, 384, N, X);
  const mvr_f2k3_outputs job{kind, 0, Cout, 144, 384, Cin, N, rows, cols, OH, OW,
                             weights, X, bias, acc, scratch, out};
  mvr_conv2d_winograd_f2k3_block_outputs(&job);
}

void mvr_conv2d_winograd_f2k3_full_block(const float* block, int Cin, const float* weights,
                                         const float* bias, int Cout, float* X, float* acc,
                                         int OH, int OW, float* out) {
  // No scratch is passed for full and strip blocks, since only the partial output transform takes
  // it.
  run_block(MVR_F2K3_FULL, block, Cin, weights, bias, Cout, X, acc, nullptr, 24, 24, OH, OW,
            out);
}

void mvr_conv2d_winograd_f2k3_strip_block(const float* block, int Cin, const float* weights,
                                          const float* bias, int Cout, float* X, float* acc,
                                          int rows, int OH, int OW, float* out) {
  run_block(MVR_F2K3_STRIP, block, Cin, weights, bias, Cout, X, acc, nullptr, rows, 24, OH, OW,
            out);
}

void mvr_conv2d_winograd_f2k3_partial_block(const float* block, int Cin, const float* weights,
                                            const float* bias, int Cout, float* X, float* acc,
                                            float* scratch, int rows, int cols, int OH, int OW,
                                            float* out) {
  run_block(MVR_F2K3_PARTIAL, block, Cin, weights, bias, Cout, X, acc, scratch, rows, cols, OH,
            OW, out);
}

// Returns bytes. The terms must mirror the way the forwards carve up the workspace, and the thread
// count must be that of the pool used later.
int64_t mvr_conv2d_winograd_f2k3_workspace_size(int threads, int H, int W, int Cin, int pad_h,
                                                int pad_w, int Cout) {
  const mvr_f2k3_geometry g = mvr_conv2d_winograd_f2k3_geometry(H, W, Cin, pad_h, pad_w, Cout);
  const int s = mvr_conv2d_winograd_f2k3_strategy(Cin, Cout, g.OH, g.OW);
  const int64_t T = threads < 2 ? 1 : threads;
  int64_t size;
  // The one-thread layout: 576 scratch floats, the transformed input, and one buffer shared by the
  // gathered block and the accumulator, hence the maximum and not the sum.
  if (T == 1 || s == 0) {
    size = 2304 + g.V + std::max(g.IN, g.ACC);
  } else {
    const int64_t n =
        mvr_conv2d_count_input_blocks(H, W, -pad_w, g.colEnd, -pad_h, g.rowEnd, 26, 3);
    const bool whole = mvr_conv2d_winograd_whole_blocks(s, n, int(T));
    int64_t F, G, R;
    if (whole) {
      F = Cin;
      // A block's products go through the buffer one output chunk at a time.
      G = mvr_conv2d_winograd_f2k3_whole_block_chunks(s, int(T), Cin, Cout).Mc;
      R = int64_t(MVR_F2K3_BLOCK_TASK_BYTES) * n;
    } else {
      const mvr_winograd_blocks b = mvr_conv2d_winograd_channel_blocks(int(T), Cin, Cout);
      // The last worker takes every channel left over, so its share can be the largest: Cin 300 in
      // shares of 64 over 4 workers leaves 300 - 192 = 108.
      F = std::max<int64_t>(int64_t(b.bCi) * b.k, Cin - int64_t(b.bCi) * b.k * (T - 1));
      const int64_t rest = Cout - int64_t(b.bCo) * (b.j * T - 1);
      G = std::max<int64_t>(b.bCo, rest > 0 ? round_up4(rest) : 0);
      R = int64_t(MVR_F2K3_CHANNEL_TASK_BYTES) * T * n;
    }
    // Whole blocks run on one worker each: at most one area per worker (see
    // the pool forward).
    const int64_t areas = whole ? std::min(n, T) : n;
    size = 2304 * T + areas * g.V + T * 4 * std::max(g.plane * F, 16 * g.tiles * G) + 32 * n + R;
  }
  return std::max<int64_t>(size, MVR_WINOGRAD_F2K3_SCRATCH_BYTES);
}

// Zero padding, or the input mirrored about its border.
static mvr_status forward_padded(bool reflect, const float* input, int H, int W, int Cin,
                                 int pad_h, int pad_w, const float* weights, const float* bias,
                                 int Cout, void* workspace, float* output) {
  const mvr_f2k3_geometry g = mvr_conv2d_winograd_f2k3_geometry(H, W, Cin, pad_h, pad_w, Cout);
  // An input too small for a 3 x 3 kernel has no output; this counts as success and leaves output
  // untouched.
  if (g.OH <= 0 || g.OW <= 0) return MVR_SUCCESS;
  float* scratch = static_cast<float*>(workspace);
  float* X = scratch + 576;
  float* buffer = X + g.V / 4;
  // The right and bottom padding is widened to complete the last tile: W 5 with pad_w 1 has tW 3,
  // so 8 - 5 - 1 = 2 columns are added on the right.
  if (2 * g.tH + 2 <= 26 && 2 * g.tW + 2 <= 26) {
    // The whole padded input is one block.
    (reflect ? mvr_conv2d_reflect_pad_input : mvr_conv2d_zero_pad_input)(
        input, H, W, Cin, pad_w, 2 * g.tW + 2 - W - pad_w, pad_h, 2 * g.tH + 2 - H - pad_h,
        buffer);
    const int kind = mvr_conv2d_winograd_f2k3_block_kind(g.OH, g.OW);
    run_block(kind, buffer, Cin, weights, bias, Cout, X, buffer, scratch, g.OH, g.OW, g.OH, g.OW,
              output);
    return MVR_SUCCESS;
  }
  mvr_winograd_block_walk walk;
  mvr_winograd_block_walk_start(&walk, -pad_w, g.colEnd, -pad_h, g.rowEnd, 26, g.OW, g.OH, 3);
  mvr_winograd_block_record b;
  while (mvr_winograd_block_walk_next(&walk, &b)) {
    // Clips the outputs that exist only because the tiles were rounded up. A block with bh 4 at
    // out_row 24 of a 25-row output gives min(2, 1) = 1 row.
    const int r = std::min(b.bh - 2, g.OH - b.out_row);
    const int c = std::min(b.bw - 2, g.OW - b.out_col);
    const int kind = mvr_conv2d_winograd_f2k3_block_kind(r, c);
    if (kind == MVR_F2K3_NO_BLOCK) continue;
    if (reflect) {
      mvr_conv2d_reflect_pad_block(input, H, W, pad_h, pad_w, 0, Cin, g.colEnd, g.rowEnd, b.row,
                                   b.col, 26, buffer);
    } else {
      mvr_conv2d_zero_pad_block(input, H, W, 0, Cin, g.colEnd, g.rowEnd, b.row, b.col, 26,
                                buffer);
    }
    // The output pointer is the block's top-left pixel in channel 0; OH and OW stay those of the
    // whole image because they set the strides between rows and channels.
    run_block(kind, buffer, Cin, weights, bias, Cout, X, buffer, scratch, r, c, g.OH, g.OW,
              output + int64_t(b.out_row) * g.OW + b.out_col);
  }
  return MVR_SUCCESS;
}

mvr_status mvr_conv2d_winograd_f2k3_forward(const float* input, int H, int W, int Cin,
                                            int pad_h, int pad_w, const float* weights,
                                            const float* bias, int Cout, void* workspace,
                                            float* output) {
  return forward_padded(false, input, H, W, Cin, pad_h, pad_w, weights, bias, Cout, workspace,
                        output);
}

mvr_status mvr_conv2d_reflect_winograd_f2k3_forward(const float* input, int H, int W, int Cin,
                                                    int pad_h, int pad_w, const float* weights,
                                                    const float* bias, int Cout,
                                                    void* workspace, float* output) {
  return forward_padded(true, input, H, W, Cin, pad_h, pad_w, weights, bias, Cout, workspace,
                        output);
}

}  // extern "C"
