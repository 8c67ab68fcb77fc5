// Applicability, converted-weight sizes, tile strategies, channel blocking and
// block plans of the tile-transform family.
#include <algorithm>
#include <cstdint>

#include "mvr_winograd.h"
#include "mvr_winograd_frame.h"
#include "mvr_winograd_tile.h"

namespace {

int64_t round_up4(int64_t n) { return (n + 3) / 4 * 4; }

int64_t weight_bytes(int Cin, int Cout, int64_t block_bytes) {
  if (Cin < 1 || Cout < 1) return 0;
  return (int64_t(Cin) + 3) / 4 * ((int64_t(Cout) + 3) / 4) * block_bytes;
}

// The channel split pays once the products are worth sharing: 16 inputs and
// 16 outputs are enough. Below 64 of each the pool used to take whole blocks
// only, which left a small map (one or a few blocks, the largest far larger
// than the rest) on one worker while the others waited.
int strategy(int Cin, int Cout, int OH, int OW, int side) {
  return (Cin >= 16 && Cout >= 16 ? 1 : 0) + (OH < side && OW < side ? 0 : 2);
}

}  // namespace

extern "C" {

int mvr_conv2d_winograd_f2k3_applicable(int, int, int, int kh, int kw, int stride_h,
                                        int stride_w) {
  return stride_h == 1 && stride_w == 1 && kh == 3 && kw == 3;
}

int mvr_conv2d_winograd_f4_applicable(int, int, int, int kh, int kw, int stride_h,
                                      int stride_w) {
  return stride_h == 1 && stride_w == 1 && ((kh == 3 && kw == 3) || (kh == 5 && kw == 5));
}

int mvr_conv2d_winograd_f6k3_applicable(int, int, int, int kh, int kw, int stride_h,
                                        int stride_w) {
  return stride_h == 1 && stride_w == 1 && kh == 3 && kw == 3;
}

int64_t mvr_conv2d_winograd_f2k3_weight_size(int Cin, int Cout) {
  return weight_bytes(Cin, Cout, 1024);
}
int64_t mvr_conv2d_winograd_f4k3_weight_size(int Cin, int Cout) {
  return weight_bytes(Cin, Cout, 2304);
}
int64_t mvr_conv2d_winograd_f4k5_weight_size(int Cin, int Cout) {
  return weight_bytes(Cin, Cout, 4096);
}
int64_t mvr_conv2d_winograd_f6k3_weight_size(int Cin, int Cout) {
  return weight_bytes(Cin, Cout, 4096);
}

int mvr_conv2d_winograd_f2k3_strategy(int Cin, int Cout, int OH, int OW) {
  return strategy(Cin, Cout, OH, OW, 24);
}
int mvr_conv2d_winograd_f4k3_strategy(int Cin, int Cout, int OH, int OW) {
  return strategy(Cin, Cout, OH, OW, 48);
}
int mvr_conv2d_winograd_f4k5_strategy(int Cin, int Cout, int OH, int OW) {
  return strategy(Cin, Cout, OH, OW, 48);
}
int mvr_conv2d_winograd_f6k3_strategy(int Cin, int Cout, int OH, int OW) {
  return strategy(Cin, Cout, OH, OW, 72);
}

int mvr_conv2d_winograd_whole_blocks(int strategy, int64_t blocks, int threads) {
  return strategy == 2 || (strategy == 3 && blocks >= 2 * int64_t(threads));
}

mvr_winograd_blocks mvr_conv2d_winograd_channel_blocks(int threads, int Cin, int Cout) {
  mvr_winograd_blocks b{144, 1, 384, 1};
  // Every variant's selector agrees on the channel half of the strategy.
  if (threads < 2 || (mvr_conv2d_winograd_f2k3_strategy(Cin, Cout, 0, 0) & 1) == 0) return b;
  const int64_t T = threads;
  int64_t j = 1;
  while (Cout / (j * T) + 3 > 147) ++j;
  // A thread count above the channel count would give empty blocks and a
  // chunk walk that never moves on: keep at least 4 channels.
  const int64_t bCo = std::max<int64_t>(4, round_up4(Cout / (j * T)));
  int64_t k = 1;
  while (round_up4(Cin / (k * T)) * bCo > 55296) ++k;
  // Input blocks of at least 16 channels (all of them when fewer): every
  // block is one more pass over the products, and 4-channel passes cost a
  // 16 -> 64 layer a third more than it saves on a shared transform.
  const int64_t bCi =
      std::max<int64_t>(std::min<int64_t>(16, round_up4(Cin)), round_up4(Cin / (k * T)));
  b.bCo = int(bCo);
  b.j = int(j);
  b.bCi = int(bCi);
  b.k = int(k);
  return b;
}

mvr_winograd_tile_ranges mvr_conv2d_winograd_tile_ranges(int T, int C, int K) {
  // The conversion's channel blocks (at least 4 channels each, so more
  // workers than channels still advance).
  const mvr_winograd_blocks b = mvr_conv2d_winograd_channel_blocks(T, C, K);
  mvr_winograd_tile_ranges r;
  r.CC = b.bCi;
  r.KC = b.bCo;
  r.in_step = int(std::min<int64_t>(int64_t(b.k) * b.bCi, C));
  r.out_step = int(std::min<int64_t>(int64_t(b.j) * b.bCo, K));
  r.ICmax = std::max<int64_t>(int64_t(b.k) * b.bCi, C - int64_t(b.k) * b.bCi * (T - 1));
  r.OCmax = std::max<int64_t>(
      b.bCo, (std::max<int64_t>(0, K - int64_t(b.bCo) * (int64_t(b.j) * T - 1)) + 3) / 4 * 4);
  return r;
}

void mvr_winograd_block_walk_start(mvr_winograd_block_walk* w, int col0, int colEnd, int row0,
                                   int rowEnd, int bs, int OW, int OH, int k) {
  *w = mvr_winograd_block_walk{col0, colEnd, rowEnd, bs, k, OW, OH, row0, col0, 0, 0};
}

int mvr_winograd_block_walk_next(mvr_winograd_block_walk* w, mvr_winograd_block_record* r) {
  if (w->row + w->k > w->rowEnd) return 0;
  const int bh = std::min(w->rowEnd - w->row, w->bs);
  const int bw = std::min(w->colEnd - w->col, w->bs);
  r->row = w->row;
  r->col = w->col;
  r->out_row = w->out_row;
  r->out_col = w->out_col;
  r->bh = bh;
  r->bw = bw;
  // Neighbouring blocks overlap by k - 1 inputs; outputs tile without overlap.
  if (w->col + bw < w->colEnd) {
    w->col += bw - w->k + 1;
  } else {
    w->row += bh - w->k + 1;
    w->col = w->col0;
  }
  w->out_col += std::min(bw - w->k + 1, w->OW - w->out_col);
  if (w->out_col >= w->OW) {
    w->out_col = 0;
    w->out_row += std::min(bh - w->k + 1, w->OH - w->out_row);
  }
  return 1;
}

int mvr_conv2d_plan_input_blocks(int col0, int colEnd, int row0, int rowEnd, int bs, int OW,
                                 int OH, int k, mvr_winograd_block_record* records) {
  mvr_winograd_block_walk w;
  mvr_winograd_block_walk_start(&w, col0, colEnd, row0, rowEnd, bs, OW, OH, k);
  int n = 0;
  while (mvr_winograd_block_walk_next(&w, &records[n])) ++n;
  return n;
}

int mvr_conv2d_count_input_blocks(int, int, int col0, int colEnd, int row0, int rowEnd, int bs,
                                  int k) {
  mvr_winograd_block_walk w;
  mvr_winograd_block_walk_start(&w, col0, colEnd, row0, rowEnd, bs, 0, 0, k);
  mvr_winograd_block_record r;
  int n = 0;
  while (mvr_winograd_block_walk_next(&w, &r)) ++n;
  return n;
}

}  // extern "C"
