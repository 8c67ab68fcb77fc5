// Workspace size, block strategies, the single-thread block walk and the two
// thread-pool plans of the algorithm-7 and algorithm-8 variants, written once
// over the tile shape (see winograd_tile_stages.h).
//
// Besides M and A a variant supplies KS (kernel side), kScratch (floats of
// one worker's scratch: area A of 4 A A floats, then B, which also stages the
// any-block output), kScratchRoom (floats per worker the workspace size
// counts, at least kScratch), kMinBytes and strategy().
//
// Single-thread workspace: scratch, one block's transformed input, then the
// input copy, which the block's products replace once its input transform is
// done. Pool workspace: T scratch rooms; one transformed-input area per
// block; T worker buffers; the block plan; the task records. A task the pool
// refuses is marked in its record and run on the calling thread, as worker
// 0, once the pool has drained.
#ifndef MVR_WINOGRAD_TILE_DRIVER_H
#define MVR_WINOGRAD_TILE_DRIVER_H

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "mvr_winograd_tile.h"
#include "winograd_tile_stages.h"

// Computes a convolution block by block: a padded copy of a block is cut into overlapping tiles
// and transformed, multiplied point by point with stored weights, and written back as output
// pixels plus bias. One thread does this in forward; with a pool, forward_mt gives either whole
// blocks to workers or splits the channels of the blocks, in a transform phase and a product phase
// with a wait between them. Tasks are described by records inside the caller's workspace, which
// must stay put until drain returns. The sizes counted by workspace_size and the regions cut by
// lay_out have to change together.
static_assert(sizeof(mvr_winograd_tile_task) <= MVR_WINOGRAD_TILE_TASK_RECORD_BYTES,
              "task records must fit the room the workspace size reserves");
static_assert(MVR_WINOGRAD_TILE_TASK_RECORD_BYTES % alignof(mvr_winograd_tile_task) == 0,
              "the record stride keeps records aligned");

namespace mvr_winograd {

using Task = void (*)(void*, int);

// The named pool tasks of a variant, indexed by kind 1..3.
struct TaskSet {
  // Run in the first phase of channel_parallel. Entry 0 stands for an empty block and stays null;
  // the plans skip kind 0 before they look up a task.
  Task transform[4];
  // Run in the second phase of channel_parallel, once the transforms have been waited for.
  Task product[4];
  // Transform and products of one block in a single call, used by block_parallel. Drain indexes
  // the same table by the record's kind to rerun a refused task.
  Task block[4];
};

// Holds compile-time constants and static functions only. The state of a call lives in the
// workspace, the records and the Call, so concurrent calls need separate workspaces.
template <class V>
struct TileDriver {
  using St = TileStages<V>;
  // M is the output side of a tile, A the side of its input window, P the points of a window and E
  // the overlap of neighbouring windows. With M = 6 and KS = 3, for instance, E = 2, A = 8 and P =
  // 64.
  static constexpr int M = V::M, A = V::A, P = A * A, E = V::KS - 1;
  // Twelve tiles a side make a full block. With M = 6 and E = 2 that is 72 output pixels from 74
  // input pixels.
  static constexpr int OB = 12 * M, BS = OB + E;  // output and input block sides
  // Area A takes the first 4 * P floats of a worker's scratch, so B starts right behind it; for P
  // = 64 that is float 256.
  static constexpr int kB = 4 * P;                // offset of scratch area B
  static_assert(A == M + E, "window = tile + kernel - 1");
  // The staging holds one output plane of a full block, 144 tiles of M by M values. With M = 6 and
  // P = 64 the scratch needs at least 256 + 5184 = 5440 floats.
  static_assert(V::kScratch >= kB + M * M * 144, "scratch holds the any-block staging");

  // ---- Geometry, kinds, strategies ----------------------------------------

  static mvr_winograd_tile_geometry geometry(int H, int W, int C, int ph, int pw) {
    // All sizes follow from the padded input: OH and OW are the true output size, TH and TW the
    // tiles covering it, HP and WP the input those tiles read.
    mvr_winograd_tile_geometry s;
    s.OH = H + 2 * ph - E;
    s.OW = W + 2 * pw - E;
    // Rounds up, so the last tile may reach past the output. With M = 6, E = 2 and OW = 28 there
    // are 5 tiles, and WP = 32 is 2 columns more than the padded input has. Blocks clip their
    // output to OH and OW to drop the surplus.
    s.TH = (s.OH + M - 1) / M;
    s.TW = (s.OW + M - 1) / M;
    s.HP = M * s.TH + E;
    s.WP = M * s.TW + E;
    s.CB = (int64_t(C) + 3) / 4;
    // The only block is then full width but short, so it has 12 tiles in each of its TH tile rows.
    // This must agree with block_tiles for kind 2.
    if (s.OH < OB && s.OW == OB) {
      s.P = 12 * int64_t(s.TH);
    } else if (s.OH < OB && s.OW < OB) {
      // Rounded up to a multiple of 4 as block_tiles does for kind 3: 5 by 3 tiles count as 16,
      // not 15. A smaller value here would let the transformed input overrun its area.
      s.P = (int64_t(s.TH) * s.TW + 3) / 4 * 4;
    } else {
      // A full block's 12 by 12 tiles, an upper bound for the smaller blocks at the right and
      // bottom edges too.
      s.P = 144;
    }
    // Floats of one block's transformed input: P points for each tile and channel, the channels
    // rounded up to fours through CB. C = 10 gives CB = 3 and room for 12 channels.
    s.Bt = int64_t(P) * 4 * s.P * s.CB;
    // The copy keeps the exact channel count; only the transformed data is rounded up to fours.
    s.copy = block_plane(s) * C;
    return s;
  }

  // Floats per channel of the largest block's input copy: the padded map when
  // it is one block narrower than a full one, else a full block.
  static int64_t block_plane(const mvr_winograd_tile_geometry& s) {
    // With M = 6 and E = 2, an output of 30 by 72 needs 32 * 74 = 2368 floats per channel rather
    // than the 74 * 74 = 5476 of a full block. If either test fails, the full block is the upper
    // bound.
    return s.OH < OB && s.OW <= OB ? int64_t(s.HP) * s.WP : int64_t(BS) * BS;
  }

  // Input and output channel chunks of a whole-block pool task: one chunk of
  // up to 384 inputs and 144 outputs at a time, or with the strategy's
  // channel half the chunks the weights were converted in.
  static void whole_block_chunks(int S, int T, int C, int K, int* CC, int* KC) {
    *CC = 384;
    *KC = 144;
    // True for strategies 1 and 3. The chunk sizes here depend on the thread count, and
    // block_products reads the weights strictly in chunk order, so the weights must have been
    // converted for the same T, C and K.
    if (S & 1) {
      const mvr_winograd_tile_ranges r = mvr_conv2d_winograd_tile_ranges(T, C, K);
      *CC = r.CC;
      *KC = r.KC;
    }
  }

  // Floats of one worker buffer in a whole-block plan: the block's copy, then
  // the products of one output chunk over the largest block's tiles.
  static int64_t whole_block_buffer(const mvr_winograd_tile_geometry& s, int S, int T, int C,
                                    int K) {
    int CC, KC;
    whole_block_chunks(S, T, C, K, &CC, &KC);
    // The larger of the two uses is enough because they never overlap in time: the copy is dead
    // once the block's transform has finished. Output channels are rounded up to fours but never
    // beyond one chunk, so K = 10 with KC = 144 reserves 12 channels.
    return std::max(block_plane(s) * C, int64_t(P) * s.P * std::min(ceil4(K), KC));
  }

  static bool whole_blocks(int S, int T, int H, int W, int ph, int pw) {
    // Strategy 2 always means whole blocks and strategies 0 and 1 never do. Only 3 goes on to
    // decide from the number of blocks and threads.
    if (S != 3) return S == 2;
    // Only HP and WP are used from this geometry and neither depends on the channel count, so 0 is
    // passed for it.
    const mvr_winograd_tile_geometry s = geometry(H, W, 0, ph, pw);
    // workspace_size and forward_mt both ask this function, so the plan that runs is the plan the
    // workspace was sized for, provided both see the same thread count.
    return mvr_conv2d_winograd_whole_blocks(
        S, mvr_conv2d_count_input_blocks(H, W, -pw, s.WP - pw, -ph, s.HP - ph, BS, V::KS), T);
  }

  static int block_kind(int R, int Q) {
    // A block that gives no output row or column. The callers skip it, or run_block returns at
    // once.
    if (R < 1 || Q < 1) return 0;
    // Width decides first: only a full-width block can be kind 1 or 2. With OB = 72, R = 72 and Q
    // = 72 is kind 1, R = 30 and Q = 72 is kind 2, while R = 72 and Q = 30 is kind 3.
    if (Q == OB) return R == OB ? 1 : 2;
    return 3;
  }

  static int block_tiles(int kind, int R, int Q) {
    // Clipped tiles count as whole ones, since their full window is still transformed.
    const int TR = (R + M - 1) / M, TQ = (Q + M - 1) / M;
    switch (kind) {
      case 1:
        return 144;
      case 2:
        // Full-width rows have 12 tiles each: with M = 6, R = 28 gives 5 tile rows and 60 tiles.
        return 12 * TR;
      case 3:
        // Rounded up to fours, so R = 30 and Q = 15 with M = 6 gives 5 * 3 = 15 tiles and a count
        // of 16. The transform, the products and the output stage must all use this padded count,
        // because it is a stride in V and in the products.
        return ceil4(TR * TQ);
      default:
        // Kind 0 has no tiles, and block_products returns early on the zero.
        return 0;
    }
  }

  // ---- Block strategies ---------------------------------------------------

  static void block_inputs(int kind, const float* copy, int BR, int BQ, int c_start, int c_end,
                           int CC, int N, float* scratch, float* Vt) {
    // The two scratch areas are overwritten for each chunk; nothing in them has to survive from
    // one chunk to the next.
    float* W = scratch;
    float* B = scratch + kB;
    const int64_t plane = int64_t(BR) * BQ;
    // block_products later walks the same channels in steps of CC from channel 0. Both sides must
    // cut them at the same places, so a caller that passes part of the channels has to start on a
    // multiple of CC.
    for (int c0 = c_start; c0 < c_end; c0 += CC) {
      const int n = std::min(CC, c_end - c0);
      // The copy begins at channel c_start, so it is indexed relative to it, while V below is
      // indexed by the absolute channel. That lets several tasks, each with its own copy, fill
      // separate regions of one shared area.
      const float* x = copy + int64_t(c0 - c_start) * plane;
      // For P = 64, N = 60 and c0 = 32 the region starts 122880 floats into V.
      float* region = Vt + int64_t(P) * N * c0;
      if (kind == 1) {
        St::full_block(x, n, W, B, region);
      } else if (kind == 2) {
        // A short block is transformed one tile row at a time. BR was built as M * rows + E, so
        // the division is exact: 32 input rows with M = 6 and E = 2 make 5 tile rows.
        for (int i = 0; i < (BR - E) / M; ++i) {
          // Consecutive tile rows start M input rows apart, so their windows share E rows. The
          // copy's rows are BS wide here, which holds only for full-width blocks. In the region,
          // each tile row takes 12 tiles of ceil4(n) channels.
          St::tile_row(x + M * BS * i, BR, n, W, B, region + int64_t(12) * i * ceil4(n));
        }
      } else if (kind == 3) {
        St::any_block(x, BR, BQ, n, W, B, region);
      }
    }
  }

  static void block_products(const mvr_winograd_tile_job* j) {
    // Computed from R and Q exactly as for the transform. A different count here would read V with
    // the wrong stride.
    const int N = block_tiles(j->kind, j->R, j->Q);
    if (N == 0) return;
    // The weights pointer already stands at k_start and only moves forward, whereas bias and out
    // are indexed by the absolute output channel. A caller that moves k_start must therefore move
    // the weights but leave the other two alone.
    const float* w = j->weights;
    for (int k0 = j->k_start; k0 < j->k_end; k0 += j->KC) {
      // The last chunk is padded to fours: m = 10 gives Mr = 12. The two surplus channels are
      // computed but not written to the output.
      const int m = std::min(j->KC, j->k_end - k0), Mr = ceil4(m);
      // The input chunks below add their share to the same products, so the sum has to start from
      // zero for each output chunk. In a whole-block run this also overwrites the gathered copy,
      // which is no longer needed by then.
      std::memset(j->products, 0, sizeof(float) * size_t(P) * size_t(Mr) * size_t(N));
      for (int c0 = 0; c0 < j->C; c0 += j->CC) {
        // Weights and V both hold the rounded channel count, so the final chunk of 10 channels is
        // processed as 12.
        const int Cc = ceil4(std::min(j->CC, j->C - c0));
        St::point_products(w, int64_t(Mr) * Cc, j->V + int64_t(P) * N * c0, Mr, N, Cc,
                           j->products);
        // Weights lie by output chunk, then input chunk, with P * Mr * Cc floats for each pair.
        // Changing KC or CC without converting the weights again would pair inputs with the wrong
        // weights.
        w += int64_t(P) * Mr * Cc;
      }
      // Distance in floats between the same tile and channel at two neighbouring transform points;
      // P such planes fill the products buffer.
      const int64_t PS = int64_t(Mr) * N;
      // Output goes out in groups of up to 8 channels: m = 10 gives one group of 8 and one of 2.
      for (int g = 0; g < m; g += 8) {
        const int count = std::min(8, m - g);
        // Within a point's plane, channel group g starts after g * N floats, as each channel takes
        // one float per tile.
        const float* slice = j->products + int64_t(g) * N;
        // The out pointer marks the block's top left pixel in channel 0; stepping by whole OH * OW
        // planes keeps that position in each channel.
        float* out = j->out + int64_t(k0 + g) * j->OH * j->OW;
        const float* b = j->bias + k0 + g;
        if (j->kind == 3) {
          // This kind needs the staging in scratch area B. The input transform used that area too
          // but is finished by now.
          St::output_any_block(slice, count, PS, j->scratch + kB, b, j->R, j->Q, j->OH, j->OW,
                               out);
        } else {
          St::output_full_width(slice, count, PS, b, j->R, j->OH, j->OW, out);
        }
      }
    }
  }

  // One block on the calling thread; chunks of 384 input and 144 output
  // channels.
  static void run_block(int kind, const float* copy, int BR, int BQ, int C, float* scratch,
                        const float* weights, const float* bias, int K, float* Vt,
                        float* products, int R, int Q, int OH, int OW, float* out) {
    // Nothing is read or written for an empty block.
    if (kind == 0) return;
    const int N = block_tiles(kind, R, Q);
    // The whole transform must come before the products: forward passes the same memory as copy
    // and products, and the first memset in block_products wipes it.
    block_inputs(kind, copy, BR, BQ, 0, C, 384, N, scratch, Vt);
    // The weights are read in chunks of 384 by 144 here, so they must be stored in that order.
    const mvr_winograd_tile_job job{kind, C,  384,     0,    K,  144,      R,       Q,
                                    OH,   OW, weights, bias, Vt, products, scratch, out};
    block_products(&job);
  }

  // Input side needed for R output rows, rounded up to whole tiles: with M = 6 and E = 2, R = 28
  // gives 5 * 6 + 2 = 32. The same formula serves for columns.
  static int block_rows(int R) { return M * ((R + M - 1) / M) + E; }

  // Channels [first, end) of the block at (row, col) of the padded image:
  // zeros around the input, or the input mirrored about its border.
  static void gather(bool reflect, const float* src, int H, int W, int ph, int pw, int first,
                     int end, int colEnd, int rowEnd, int row, int col, float* dst) {
    // Both gathers treat src as starting at channel first, so a caller that passes a later first
    // must advance src by that many H * W planes itself.
    if (reflect) {
      mvr_conv2d_reflect_pad_block(src, H, W, ph, pw, first, end, colEnd, rowEnd, row, col, BS,
                                   dst);
    } else {
      mvr_conv2d_zero_pad_block(src, H, W, first, end, colEnd, rowEnd, row, col, BS, dst);
    }
  }

  // ---- Workspace size and the single-thread driver -------------------------

  static int64_t workspace_size(int threads, int H, int W, int C, int ph, int pw, int K) {
    const mvr_winograd_tile_geometry s = geometry(H, W, C, ph, pw);
    // The strategy is chosen from the output size, as in forward_mt, so equal arguments lead to
    // the same plan.
    const int S = V::strategy(C, K, s.OH, s.OW);
    int64_t bytes;
    // Matches the fallback in forward_mt, which runs forward when the strategy is 0 or fewer than
    // two workers exist.
    if (threads < 2 || S == 0) {
      // One output chunk of products, at most 144 channels, rounded up to fours: K = 10 needs 12.
      const int64_t OCs = K > 144 ? 144 : ceil4(K);
      // The copy and the products share one region, hence the maximum and not the sum. The factor
      // 4 turns floats into bytes.
      bytes = 4 * (V::kScratchRoom + s.Bt + std::max(s.copy, int64_t(P) * s.P * OCs));
    } else {
      // Both pool plans: per-worker scratch, transformed inputs, per-worker
      // copy/product buffers, block records and task records.
      const int64_t T = threads;
      // Counted over the padded extents HP and WP, shifted by the pads so that coordinate 0 is the
      // input's first row or column.
      const int64_t N =
          mvr_conv2d_count_input_blocks(H, W, -pw, s.WP - pw, -ph, s.HP - ph, BS, V::KS);
      int64_t buffer, areas, tasks;
      if (whole_blocks(S, threads, H, W, ph, pw)) {
        // Each block runs whole on one worker: at most one area per worker.
        buffer = whole_block_buffer(s, S, threads, C, K);
        // With 6 blocks and 4 workers, 4 areas are enough, because a worker finishes one block
        // before it takes the next. With 3 blocks there are 3 areas, one for each block.
        areas = std::min(N, T);
        tasks = N;
      } else {
        const mvr_winograd_tile_ranges r = mvr_conv2d_winograd_tile_ranges(threads, C, K);
        // Unlike the whole-block case, a buffer holds only one task's channel range, either its
        // input copy or its products.
        buffer = std::max(block_plane(s) * r.ICmax, int64_t(P) * s.P * r.OCmax);
        // The product phase starts only after the transforms of all blocks, so each block's
        // transformed input has to stay alive and needs its own area.
        areas = N;
        // At most one task per worker and block in each phase: 4 workers and 6 blocks need 24
        // records. The second phase reuses the records of the first, so they are counted once.
        tasks = T * N;
      }
      bytes = 4 * (V::kScratchRoom * T + areas * s.Bt + T * buffer) +
              N * int64_t(sizeof(mvr_winograd_block_record)) +
              tasks * MVR_WINOGRAD_TILE_TASK_RECORD_BYTES;
    }
    // Small inputs still report at least the variant's minimum size.
    return std::max<int64_t>(bytes, V::kMinBytes);
  }

  static mvr_status forward(bool reflect, const float* input, int H, int W, int C, int ph,
                            int pw, const float* weights, const float* bias, int K,
                            void* workspace, float* output) {
    const mvr_winograd_tile_geometry s = geometry(H, W, C, ph, pw);
    float* scratch = static_cast<float*>(workspace);
    // The single-thread regions lie back to back: scratch, then Bt floats of transformed input,
    // then the region that serves as copy and products.
    float* Vt = scratch + V::kScratch;
    float* X = Vt + s.Bt;
    // An input smaller than the kernel even after padding has no output; this counts as success
    // and leaves output untouched.
    if (s.OH < 1 || s.OW < 1) return MVR_SUCCESS;
    // Pads the whole input in one go, without the block walk. The right and bottom amounts include
    // the filler up to whole tiles: W = 28, pw = 1 and WP = 32 gives 1 on the left and 3 on the
    // right.
    if (s.HP <= BS && s.WP <= BS) {
      // The whole padded input is one block.
      (reflect ? mvr_conv2d_reflect_pad_input : mvr_conv2d_zero_pad_input)(
          input, H, W, C, pw, s.WP - W - pw, ph, s.HP - H - ph, X);
      // X is passed both as copy and as products, which works because run_block finishes the
      // transform first.
      run_block(block_kind(s.OH, s.OW), X, s.HP, s.WP, C, scratch, weights, bias, K, Vt, X,
                s.OH, s.OW, s.OH, s.OW, output);
      return MVR_SUCCESS;
    }
    mvr_winograd_block_walk walk;
    // The walk covers the padded image in input coordinates, starting at -pw and -ph, and yields
    // blocks of at most BS a side.
    mvr_winograd_block_walk_start(&walk, -pw, s.WP - pw, -ph, s.HP - ph, BS, s.OW, s.OH, V::KS);
    mvr_winograd_block_record r;
    while (mvr_winograd_block_walk_next(&walk, &r)) {
      // X held the previous block's products, so it is filled anew for each block. For an edge
      // block the copy shrinks to what is left before the padded end.
      gather(reflect, input, H, W, ph, pw, 0, C, s.WP - pw, s.HP - ph, r.row, r.col, X);
      // A block of bh input rows yields bh - E output rows, cut at the image's end. With E = 2, a
      // last block with bh = 32 and out_row = 72 in an output of 100 rows gives R = min(30, 28) =
      // 28.
      const int R = std::min(r.bh - E, s.OH - r.out_row), Q = std::min(r.bw - E, s.OW - r.out_col);
      run_block(block_kind(R, Q), X, r.bh, r.bw, C, scratch, weights, bias, K, Vt, X, R, Q, s.OH,
                s.OW, output + int64_t(r.out_row) * s.OW + r.out_col);
    }
    return MVR_SUCCESS;
  }

  // ---- Thread-pool plans ----------------------------------------------------

  struct Layout {
    // One scratch area for each worker; worker_scratch picks it.
    float* scratch;
    // Transformed inputs, Bt floats apart.
    float* areas;
    // Per-worker buffers. Their spacing is carried in each record as buffer_stride, because the
    // two phases of channel_parallel use different strides.
    float* buffers;
    // The blocks with their positions in the input and the output, written once by lay_out and
    // then only read.
    mvr_winograd_block_record* plan;
    mvr_winograd_tile_task* records;
    // Number of blocks in the plan. Some may prove empty, so it can exceed the number of queued
    // tasks.
    int n;
    bool by_worker;  // areas go by worker, not by block
  };

  // Regions in order; every size is a multiple of 8 bytes, so the plan and
  // the records stay aligned. Up to max_areas transformed-input areas: with
  // more blocks than that, the areas go by worker.
  static Layout lay_out(void* workspace, int T, const mvr_winograd_tile_geometry& g, int ph, int pw,
                        int64_t buffer_floats, int max_areas) {
    Layout l;
    l.scratch = static_cast<float*>(workspace);
    // The scratch region takes kScratchRoom floats per worker, the same room workspace_size
    // counts.
    l.areas = l.scratch + int64_t(V::kScratchRoom) * T;
    const int n = mvr_conv2d_count_input_blocks(0, 0, -pw, g.WP - pw, -ph, g.HP - ph, BS, V::KS);
    // channel_parallel passes INT32_MAX, so its areas always go by block. block_parallel passes T:
    // 6 blocks on 4 workers go by worker, 3 blocks go by block.
    l.by_worker = n > max_areas;
    // Only as many areas as can be in use at a time are skipped over, the same count as in
    // workspace_size.
    l.buffers = l.areas + std::min(n, max_areas) * g.Bt;
    l.plan = reinterpret_cast<mvr_winograd_block_record*>(l.buffers + T * buffer_floats);
    // The records directly follow n block records. They are indexed at their real size, which the
    // first static_assert keeps within the bytes reserved for each.
    l.records = reinterpret_cast<mvr_winograd_tile_task*>(l.plan + n);
    l.n = mvr_conv2d_plan_input_blocks(-pw, g.WP - pw, -ph, g.HP - ph, BS, g.OW, g.OH, V::KS,
                                       l.plan);
    return l;
  }

  // The arguments of one forward call, held by pointer and not owned. The input, weights, bias,
  // output and pool have to outlive the call's drain.
  struct Call {
    dmtl_pool* pool;
    // The function that hands a task to the pool. It is a parameter, so a caller can supply its
    // own in place of dmtl_add_task.
    mvr_winograd_add_task_fn add;
    // Zero-padded or mirrored tasks. It has to agree with reflect, since the fallback to forward
    // looks at the flag and the pool plans use the table.
    const TaskSet* tasks;
    bool reflect;  // mirror padding: the tasks gather with the record's pads
    const float* input;
    int H, W, C, ph, pw;
    const float* weights;
    const float* bias;
    int K;
    float* output;
  };

  // The record fields every task of a block shares.
  static mvr_winograd_tile_task block_task(const Call& c, const mvr_winograd_tile_geometry& g,
                                           const Layout& l, const mvr_winograd_block_record& b,
                                           int64_t stride) {
    // Zero-initialised, so by_worker is false and V, weights, input and the channel ranges are
    // empty until the plan sets those its tasks use.
    mvr_winograd_tile_task t{};
    t.bias = c.bias;
    t.buffers = l.buffers;
    t.scratch = l.scratch;
    t.buffer_stride = stride;
    t.C = c.C;
    t.H = c.H;
    t.W = c.W;
    // Block ends in input coordinates, tile filler included. The gathers cut an edge block at
    // them.
    t.colEnd = g.WP - c.pw;
    t.rowEnd = g.HP - c.ph;
    t.row = b.row;
    t.col = b.col;
    t.BR = b.bh;
    t.BQ = b.bw;
    // The same clipping as in forward, so both paths write the same pixels for a block.
    t.R = std::min(b.bh - E, g.OH - b.out_row);
    t.Q = std::min(b.bw - E, g.OW - b.out_col);
    t.OH = g.OH;
    t.OW = g.OW;
    t.pad_h = c.ph;
    t.pad_w = c.pw;
    t.kind = block_kind(t.R, t.Q);
    // Points at channel 0 even for a task with a later k_start, because block_products adds the
    // channel offset itself.
    t.out = c.output + int64_t(b.out_row) * g.OW + b.out_col;
    return t;
  }

  // A queued task may already be reading its record (a whole block copies
  // it), so the flag is written before the hand-over and again only for a
  // task the pool refused, which no worker holds.
  static void queue(const Call& c, Task fn, mvr_winograd_tile_task* t) {
    // Also clears a mark left by the transform phase when a record is reused for the products.
    t->refused = 0;
    if (c.add(c.pool, fn, t) != MVR_SUCCESS) t->refused = 1;
  }

  // Waits for the pool, then runs what it refused. 12 when the wait failed:
  // workers may still be running, so nothing more is started.
  static mvr_status drain(dmtl_pool* pool, mvr_winograd_tile_task* records, int64_t count,
                          const Task* bodies) {
    // Besides detecting failure, the wait is what makes the records' flags and the worker buffers
    // free for the calling thread.
    if (dmtl_wait(pool) != MVR_SUCCESS) return MVR_FAILED_EXECUTION;
    for (int64_t i = 0; i < count; ++i) {
      // Worker 0's scratch and buffer are idle at this point, so the calling thread can borrow
      // them. Refused tasks run one after another.
      if (records[i].refused) bodies[records[i].kind](&records[i], 0);
    }
    return MVR_SUCCESS;
  }

  static float* worker_scratch(const mvr_winograd_tile_task* t, int worker) {
    // Each worker gets its own area, so worker has to stay below the thread count the workspace
    // was sized for.
    return t->scratch + int64_t(V::kScratch) * worker;
  }

  static void transform_body(const mvr_winograd_tile_task* t, int worker, bool reflect) {
    // Filled anew by each task; only the result in V is kept after this call.
    float* buffer = t->buffers + t->buffer_stride * worker;
    gather(reflect, t->input, t->H, t->W, t->pad_h, t->pad_w, t->c_start, t->c_end, t->colEnd,
           t->rowEnd, t->row, t->col, buffer);
    const int N = block_tiles(t->kind, t->R, t->Q);
    // Writes just the regions of channels c_start to c_end, so tasks of one block can fill its
    // shared area at the same time.
    block_inputs(t->kind, buffer, t->BR, t->BQ, t->c_start, t->c_end, t->CC, N,
                 worker_scratch(t, worker), t->V);
  }

  static void product_body(const mvr_winograd_tile_task* t, int worker) {
    // The products land in the worker's buffer and V is only read, so tasks for different output
    // channels of a block can share it. They write separate output planes.
    const mvr_winograd_tile_job job{t->kind,  t->C,  t->CC,      t->k_start,
                                    t->k_end, t->KC, t->R,       t->Q,
                                    t->OH,    t->OW, t->weights, t->bias,
                                    t->V,     t->buffers + t->buffer_stride * worker,
                                    worker_scratch(t, worker), t->out};
    block_products(&job);
  }

  // A whole block on one worker: its buffer holds the copy, then the products.
  static void whole_block(const mvr_winograd_tile_task* t, int worker, bool reflect) {
    if (t->by_worker) {
      // The record holds the start of all areas, because which worker takes the block is unknown
      // when it is queued. The offset is put into a private copy and the shared record stays as it
      // was.
      mvr_winograd_tile_task own = *t;
      // The area size is not in the record, so it is worked out again from the same arguments.
      // With worker = 2 the block uses the third area.
      own.V += worker * geometry(t->H, t->W, t->C, t->pad_h, t->pad_w).Bt;
      transform_body(&own, worker, reflect);
      product_body(&own, worker);
      return;
    }
    // With no more blocks than workers, V already points at an area of the block's own.
    transform_body(t, worker, reflect);
    // Reuses the buffer that held the copy. This has to follow the transform, which is the last
    // step to read it.
    product_body(t, worker);
  }

  static mvr_status block_parallel(const Call& c, void* workspace) {
    const mvr_winograd_tile_geometry g = geometry(c.H, c.W, c.C, c.ph, c.pw);
    const int T = dmtl_thread_count(c.pool);
    const int S = V::strategy(c.C, c.K, g.OH, g.OW);
    int CC, KC;
    whole_block_chunks(S, T, c.C, c.K, &CC, &KC);
    // One buffer per worker: the block copy, then the products of one
    // output chunk.
    const int64_t Wb = whole_block_buffer(g, S, T, c.C, c.K);
    // A block runs whole on one worker, so each worker needs one area at a
    // time.
    const Layout l = lay_out(workspace, T, g, c.ph, c.pw, Wb, T);
    int64_t queued = 0;
    for (int b = 0; b < l.n; ++b) {
      mvr_winograd_tile_task t = block_task(c, g, l, l.plan[b], Wb);
      // Empty blocks take no record, so the records stay dense and drain can walk the first queued
      // ones.
      if (t.kind == 0) continue;
      t.input = c.input;
      t.weights = c.weights;
      // By worker, each record gets the common start and whole_block adds the offset; otherwise
      // block b owns area b.
      t.V = l.by_worker ? l.areas : l.areas + b * g.Bt;
      // Must match the choice of V on the line above, or workers would share an area or step past
      // the last one.
      t.by_worker = l.by_worker;
      t.c_start = 0;
      t.c_end = c.C;
      t.CC = CC;
      t.k_start = 0;
      t.k_end = c.K;
      t.KC = KC;
      // The local t ends with this iteration, so the task is given the copy in the workspace.
      l.records[queued] = t;
      queue(c, c.tasks->block[t.kind], &l.records[queued]);
      ++queued;
    }
    // Uses the table the tasks were queued from, so a refused block runs the same body on the
    // calling thread.
    return drain(c.pool, l.records, queued, c.tasks->block);
  }

  // Channel ranges [start, end) of T tasks over [0, total) in steps of step,
  // the last task taking the rest; empty ranges are not queued.
  template <typename Fill>
  static int64_t queue_ranges(const Call& c, int T, int total, int step,
                              mvr_winograd_tile_task* records, int64_t queued, const Task* bodies,
                              const mvr_winograd_tile_task& base, Fill fill) {
    // Example with total = 100 and step = 32: four tasks get [0, 32), [32, 64), [64, 96) and [96,
    // 100). A total of 40 ends after [0, 32) and [32, 40), with two tasks only.
    int start = 0;
    for (int t = 0; t < T && start < total; ++t) {
      // The last range can be longer than step: three tasks over 100 channels end with [64, 100).
      // Buffers sized by step alone would be too small for it. The sum is formed in 64 bits so
      // that it cannot overflow before the clamp.
      const int end = t == T - 1 ? total : int(std::min<int64_t>(int64_t(start) + step, total));
      mvr_winograd_tile_task r = base;
      // Sets the fields that depend on the range; the rest comes from the block's base record.
      fill(&r, start, end);
      records[queued] = r;
      queue(c, bodies[r.kind], &records[queued]);
      ++queued;
      start = end;
    }
    // The running count across blocks, which the caller passes back in for the next block and
    // finally to drain.
    return queued;
  }

  static mvr_status channel_parallel(const Call& c, void* workspace) {
    const mvr_winograd_tile_geometry g = geometry(c.H, c.W, c.C, c.ph, c.pw);
    const int T = dmtl_thread_count(c.pool);
    const mvr_winograd_tile_ranges rg = mvr_conv2d_winograd_tile_ranges(T, c.C, c.K);
    // The transform phase needs room for one range's input copy, the product phase for its
    // products. Each phase spaces the workers' buffers by its own stride, and the region is sized
    // for the larger one.
    const int64_t in_stride = block_plane(g) * rg.ICmax;
    const int64_t out_stride = int64_t(P) * g.P * rg.OCmax;
    const Layout l =
        lay_out(workspace, T, g, c.ph, c.pw, std::max(in_stride, out_stride), INT32_MAX);
    // Transform phase: each task copies and transforms its input channels.
    int64_t queued = 0;
    for (int b = 0; b < l.n; ++b) {
      mvr_winograd_tile_task base = block_task(c, g, l, l.plan[b], in_stride);
      if (base.kind == 0) continue;
      // One area per block, shared by the block's tasks and read again in the second phase.
      base.V = l.areas + b * g.Bt;
      // The product phase must use the same CC, since it defines where each chunk's region begins
      // in V.
      base.CC = rg.CC;
      queued = queue_ranges(c, T, c.C, rg.in_step, l.records, queued, c.tasks->transform, base,
                            [&](mvr_winograd_tile_task* r, int start, int end) {
                              r->c_start = start;
                              r->c_end = end;
                              // The gather counts source planes from c_start, so the input is
                              // advanced here, while c_start still selects the region in V.
                              r->input = c.input + int64_t(start) * c.H * c.W;
                            });
    }
    // A product sums over all input channels, so it can't start until the tasks of its block have
    // finished. This single wait covers the transforms of all blocks.
    mvr_status st = drain(c.pool, l.records, queued, c.tasks->transform);
    // After a failed wait workers may still be using the records, so the second phase must not
    // overwrite them.
    if (st != MVR_SUCCESS) return st;
    // Product phase over the finished transforms; records are reused.
    queued = 0;
    for (int b = 0; b < l.n; ++b) {
      // The block's record is built again with the other stride. The input copies are dead by now,
      // so the buffers may be spaced differently.
      mvr_winograd_tile_task base = block_task(c, g, l, l.plan[b], out_stride);
      if (base.kind == 0) continue;
      base.V = l.areas + b * g.Bt;
      base.CC = rg.CC;
      base.KC = rg.KC;
      queued = queue_ranges(c, T, c.K, rg.out_step, l.records, queued, c.tasks->product, base,
                            [&](mvr_winograd_tile_task* r, int start, int end) {
                              r->k_start = start;
                              r->k_end = end;
                              // One output channel takes P * 4 * CB weight floats, inputs rounded
                              // up to fours. The offset fits only when start is a multiple of 4,
                              // because stored chunks are padded to fours. Bias and out are not
                              // advanced, as block_products offsets them itself.
                              r->weights = c.weights + int64_t(start) * P * 4 * g.CB;
                            });
    }
    // The call returns only after the last product task has ended, so the workspace is free again
    // on success.
    return drain(c.pool, l.records, queued, c.tasks->product);
  }

  static mvr_status forward_mt(const Call& c, void* workspace) {
    const mvr_winograd_tile_geometry g = geometry(c.H, c.W, c.C, c.ph, c.pw);
    const int S = V::strategy(c.C, c.K, g.OH, g.OW);
    // Fewer than two workers is one thread: the layout divides by the count.
    if (S == 0 || g.OH < 1 || g.OW < 1 || dmtl_thread_count(c.pool) < 2) {
      // The workspace and the mirror flag pass straight through, so the result follows the same
      // padding rule as the pool plans.
      return forward(c.reflect, c.input, c.H, c.W, c.C, c.ph, c.pw, c.weights, c.bias, c.K,
                     workspace, c.output);
    }
    // The workspace must have been sized for this pool's thread count: the count decides the plan
    // as well as the number of scratch areas, buffers and records.
    return whole_blocks(S, dmtl_thread_count(c.pool), c.H, c.W, c.ph, c.pw)
               ? block_parallel(c, workspace)
               : channel_parallel(c, workspace);
  }
};

}  // namespace mvr_winograd

// The driver-side entry points of MVR_WINOGRAD_TILE_DRIVER_API and the public
// workspace size and forwards of one variant, over TileDriver<Traits>.
#define MVR_WINOGRAD_TILE_DRIVERS(tag, Traits)                                                 \
  namespace {                                                                                  \
  using Drv = mvr_winograd::TileDriver<Traits>;                                                \
  }                                                                                            \
  extern "C" {                                                                                 \
  void mvr_conv2d_winograd_##tag##_block_products(const mvr_winograd_tile_job* job) {          \
    Drv::block_products(job);                                                                  \
  }                                                                                            \
  void mvr_conv2d_winograd_##tag##_block_inputs(int kind, const float* copy, int BR, int BQ,   \
                                                int c_start, int c_end, int CC, int N,         \
                                                float* scratch, float* V) {                    \
    Drv::block_inputs(kind, copy, BR, BQ, c_start, c_end, CC, N, scratch, V);                  \
  }                                                                                            \
  int mvr_conv2d_winograd_##tag##_block_kind(int R, int Q) { return Drv::block_kind(R, Q); }   \
  int mvr_conv2d_winograd_##tag##_block_tiles(int kind, int R, int Q) {                        \
    return Drv::block_tiles(kind, R, Q);                                                       \
  }                                                                                            \
  void mvr_conv2d_winograd_##tag##_full_block(const float* copy, int C, float* scratch,        \
                                              const float* weights, const float* bias, int K,  \
                                              float* V, float* products, int OH, int OW,       \
                                              float* out) {                                    \
    Drv::run_block(1, copy, Drv::BS, Drv::BS, C, scratch, weights, bias, K, V, products,       \
                   Drv::OB, Drv::OB, OH, OW, out);                                             \
  }                                                                                            \
  void mvr_conv2d_winograd_##tag##_full_width_block(                                           \
      const float* copy, int C, float* scratch, const float* weights, const float* bias,       \
      int K, float* V, float* products, int R, int OH, int OW, float* out) {                   \
    Drv::run_block(2, copy, Drv::block_rows(R), Drv::BS, C, scratch, weights, bias, K, V,      \
                   products, R, Drv::OB, OH, OW, out);                                         \
  }                                                                                            \
  void mvr_conv2d_winograd_##tag##_any_block(const float* copy, int C, float* scratch,         \
                                             const float* weights, const float* bias, int K,   \
                                             float* V, float* products, int R, int Q, int OH,  \
                                             int OW, float* out) {                             \
    Drv::run_block(3, copy, Drv::block_rows(R), Drv::block_rows(Q), C, scratch, weights, bias, \
                   K, V, products, R, Q, OH, OW, out);                                         \
  }                                                                                            \
  mvr_winograd_tile_geometry mvr_conv2d_winograd_##tag##_geometry(int H, int W, int C, int ph, \
                                                                  int pw) {                    \
    return Drv::geometry(H, W, C, ph, pw);                                                     \
  }                                                                                            \
  int64_t mvr_conv2d_winograd_##tag##_workspace_size(int threads, int H, int W, int C, int ph, \
                                                     int pw, int K) {                          \
    return Drv::workspace_size(threads, H, W, C, ph, pw, K);                                   \
  }                                                                                            \
  mvr_status mvr_conv2d_winograd_##tag##_forward(const float* input, int H, int W, int C,      \
                                                 int ph, int pw, const float* weights,         \
                                                 const float* bias, int K, void* workspace,    \
                                                 float* output) {                              \
    return Drv::forward(false, input, H, W, C, ph, pw, weights, bias, K, workspace, output);   \
  }                                                                                            \
  void mvr_conv2d_winograd_##tag##_mt_transform_full_block(void* r, int w) {                   \
    Drv::transform_body(static_cast<const mvr_winograd_tile_task*>(r), w, false);              \
  }                                                                                            \
  void mvr_conv2d_winograd_##tag##_mt_transform_full_width_block(void* r, int w) {             \
    Drv::transform_body(static_cast<const mvr_winograd_tile_task*>(r), w, false);              \
  }                                                                                            \
  void mvr_conv2d_winograd_##tag##_mt_transform_any_block(void* r, int w) {                    \
    Drv::transform_body(static_cast<const mvr_winograd_tile_task*>(r), w, false);              \
  }                                                                                            \
  void mvr_conv2d_winograd_##tag##_mt_full_block(void* r, int w) {                             \
    Drv::product_body(static_cast<const mvr_winograd_tile_task*>(r), w);                       \
  }                                                                                            \
  void mvr_conv2d_winograd_##tag##_mt_full_width_block(void* r, int w) {                       \
    Drv::product_body(static_cast<const mvr_winograd_tile_task*>(r), w);                       \
  }                                                                                            \
  void mvr_conv2d_winograd_##tag##_mt_any_block(void* r, int w) {                              \
    Drv::product_body(static_cast<const mvr_winograd_tile_task*>(r), w);                       \
  }                                                                                            \
  void mvr_conv2d_winograd_##tag##_mt_block_full(void* r, int w) {                             \
    Drv::whole_block(static_cast<const mvr_winograd_tile_task*>(r), w, false);                 \
  }                                                                                            \
  void mvr_conv2d_winograd_##tag##_mt_block_full_width(void* r, int w) {                       \
    Drv::whole_block(static_cast<const mvr_winograd_tile_task*>(r), w, false);                 \
  }                                                                                            \
  void mvr_conv2d_winograd_##tag##_mt_block_any(void* r, int w) {                              \
    Drv::whole_block(static_cast<const mvr_winograd_tile_task*>(r), w, false);                 \
  }                                                                                            \
  }                                                                                            \
  namespace {                                                                                  \
  const mvr_winograd::TaskSet kTasks = {                                                       \
      {nullptr, mvr_conv2d_winograd_##tag##_mt_transform_full_block,                           \
       mvr_conv2d_winograd_##tag##_mt_transform_full_width_block,                              \
       mvr_conv2d_winograd_##tag##_mt_transform_any_block},                                    \
      {nullptr, mvr_conv2d_winograd_##tag##_mt_full_block,                                     \
       mvr_conv2d_winograd_##tag##_mt_full_width_block,                                        \
       mvr_conv2d_winograd_##tag##_mt_any_block},                                              \
      {nullptr, mvr_conv2d_winograd_##tag##_mt_block_full,                                     \
       mvr_conv2d_winograd_##tag##_mt_block_full_width, mvr_conv2d_winograd_##tag##_mt_block_any}}; \
  Drv::Call make_call(dmtl_pool* pool, mvr_winograd_add_task_fn add, const float* input, int H, \
                      int W, int C, int ph, int pw, const float* weights, const float* bias,   \
                      int K, float* output) {                                                  \
    return Drv::Call{pool, add, &kTasks, false, input, H, W, C, ph, pw, weights, bias, K,      \
                     output};                                                                  \
  }                                                                                            \
  }                                                                                            \
  extern "C" {                                                                                 \
  mvr_status mvr_conv2d_winograd_##tag##_channel_parallel(                                     \
      dmtl_pool* pool, int S, const float* input, int H, int W, int C, int ph, int pw,         \
      const float* weights, const float* bias, int K, void* workspace, float* output) {        \
    (void)S; /* the block plan already gives one block when S is 1 */                          \
    return Drv::channel_parallel(                                                              \
        make_call(pool, dmtl_add_task, input, H, W, C, ph, pw, weights, bias, K, output),      \
        workspace);                                                                            \
  }                                                                                            \
  mvr_status mvr_conv2d_winograd_##tag##_block_parallel(                                       \
      dmtl_pool* pool, const float* input, int H, int W, int C, int ph, int pw,                \
      const float* weights, const float* bias, int K, void* workspace, float* output) {        \
    return Drv::block_parallel(                                                                \
        make_call(pool, dmtl_add_task, input, H, W, C, ph, pw, weights, bias, K, output),      \
        workspace);                                                                            \
  }                                                                                            \
  mvr_status mvr_conv2d_winograd_##tag##_forward_mt_with(                                      \
      dmtl_pool* pool, mvr_winograd_add_task_fn add, const float* input, int H, int W, int C,  \
      int ph, int pw, const float* weights, const float* bias, int K, void* workspace,         \
      float* output) {                                                                         \
    return Drv::forward_mt(                                                                    \
        make_call(pool, add, input, H, W, C, ph, pw, weights, bias, K, output), workspace);    \
  }                                                                                            \
  mvr_status mvr_conv2d_winograd_##tag##_forward_mt(                                           \
      smtl_pool* static_pool, dmtl_pool* dynamic_pool, const float* input, int H, int W,       \
      int C, int ph, int pw, const float* weights, const float* bias, int K, void* workspace,  \
      float* output) {                                                                         \
    (void)static_pool;                                                                         \
    return mvr_conv2d_winograd_##tag##_forward_mt_with(dynamic_pool, dmtl_add_task, input, H,  \
                                                       W, C, ph, pw, weights, bias, K,         \
                                                       workspace, output);                     \
  }                                                                                            \
  }

// The reflection-padded drivers of one variant (after MVR_WINOGRAD_TILE_DRIVERS
// in the same file): the same walk, plans and strategies with mirrored block
// copies; the product phase runs the zero-padded variant's own tasks.
#define MVR_WINOGRAD_TILE_REFLECT_DRIVERS(tag)                                                 \
  extern "C" {                                                                                 \
  mvr_status mvr_conv2d_reflect_winograd_##tag##_forward(                                      \
      const float* input, int H, int W, int C, int ph, int pw, const float* weights,           \
      const float* bias, int K, void* workspace, float* output) {                              \
    return Drv::forward(true, input, H, W, C, ph, pw, weights, bias, K, workspace, output);    \
  }                                                                                            \
  void mvr_conv2d_reflect_winograd_##tag##_mt_transform_full_block(void* r, int w) {           \
    Drv::transform_body(static_cast<const mvr_winograd_tile_task*>(r), w, true);               \
  }                                                                                            \
  void mvr_conv2d_reflect_winograd_##tag##_mt_transform_full_width_block(void* r, int w) {     \
    Drv::transform_body(static_cast<const mvr_winograd_tile_task*>(r), w, true);               \
  }                                                                                            \
  void mvr_conv2d_reflect_winograd_##tag##_mt_transform_any_block(void* r, int w) {            \
    Drv::transform_body(static_cast<const mvr_winograd_tile_task*>(r), w, true);               \
  }                                                                                            \
  void mvr_conv2d_reflect_winograd_##tag##_mt_block_full(void* r, int w) {                     \
    Drv::whole_block(static_cast<const mvr_winograd_tile_task*>(r), w, true);                  \
  }                                                                                            \
  void mvr_conv2d_reflect_winograd_##tag##_mt_block_full_width(void* r, int w) {               \
    Drv::whole_block(static_cast<const mvr_winograd_tile_task*>(r), w, true);                  \
  }                                                                                            \
  void mvr_conv2d_reflect_winograd_##tag##_mt_block_any(void* r, int w) {                      \
    Drv::whole_block(static_cast<const mvr_winograd_tile_task*>(r), w, true);                  \
  }                                                                                            \
  }                                                                                            \
  namespace {                                                                                  \
  const mvr_winograd::TaskSet kReflectTasks = {                                                \
      {nullptr, mvr_conv2d_reflect_winograd_##tag##_mt_transform_full_block,                   \
       mvr_conv2d_reflect_winograd_##tag##_mt_transform_full_width_block,                      \
       mvr_conv2d_reflect_winograd_##tag##_mt_transform_any_block},                            \
      {nullptr, mvr_conv2d_winograd_##tag##_mt_full_block,                                     \
       mvr_conv2d_winograd_##tag##_mt_full_width_block,                                        \
       mvr_conv2d_winograd_##tag##_mt_any_block},                                              \
      {nullptr, mvr_conv2d_reflect_winograd_##tag##_mt_block_full,                             \
       mvr_conv2d_reflect_winograd_##tag##_mt_block_full_width,                                \
       mvr_conv2d_reflect_winograd_##tag##_mt_block_any}};                                     \
  Drv::Call make_reflect_call(dmtl_pool* pool, mvr_winograd_add_task_fn add,                   \
                              const float* input, int H, int W, int C, int ph, int pw,         \
                              const float* weights, const float* bias, int K, float* output) { \
    return Drv::Call{pool, add, &kReflectTasks, true, input, H, W, C, ph, pw, weights, bias,   \
                     K, output};                                                               \
  }                                                                                            \
  }                                                                                            \
  extern "C" {                                                                                 \
  mvr_status mvr_conv2d_reflect_winograd_##tag##_channel_parallel(                             \
      dmtl_pool* pool, int S, const float* input, int H, int W, int C, int ph, int pw,         \
      const float* weights, const float* bias, int K, void* workspace, float* output) {        \
    (void)S;                                                                                   \
    return Drv::channel_parallel(make_reflect_call(pool, dmtl_add_task, input, H, W, C, ph,    \
                                                   pw, weights, bias, K, output),              \
                                 workspace);                                                   \
  }                                                                                            \
  mvr_status mvr_conv2d_reflect_winograd_##tag##_block_parallel(                               \
      dmtl_pool* pool, const float* input, int H, int W, int C, int ph, int pw,                \
      const float* weights, const float* bias, int K, void* workspace, float* output) {        \
    return Drv::block_parallel(make_reflect_call(pool, dmtl_add_task, input, H, W, C, ph, pw,  \
                                                 weights, bias, K, output),                    \
                               workspace);                                                     \
  }                                                                                            \
  mvr_status mvr_conv2d_reflect_winograd_##tag##_forward_mt_with(                              \
      dmtl_pool* pool, mvr_winograd_add_task_fn add, const float* input, int H, int W, int C,  \
      int ph, int pw, const float* weights, const float* bias, int K, void* workspace,         \
      float* output) {                                                                         \
    return Drv::forward_mt(                                                                    \
        make_reflect_call(pool, add, input, H, W, C, ph, pw, weights, bias, K, output),        \
        workspace);                                                                            \
  }                                                                                            \
  mvr_status mvr_conv2d_reflect_winograd_##tag##_forward_mt(                                   \
      smtl_pool* static_pool, dmtl_pool* dynamic_pool, const float* input, int H, int W,       \
      int C, int ph, int pw, const float* weights, const float* bias, int K, void* workspace,  \
      float* output) {                                                                         \
    (void)static_pool;                                                                         \
    return mvr_conv2d_reflect_winograd_##tag##_forward_mt_with(                                \
        dynamic_pool, dmtl_add_task, input, H, W, C, ph, pw, weights, bias, K, workspace,      \
        output);                                                                               \
  }                                                                                            \
  }

#endif
