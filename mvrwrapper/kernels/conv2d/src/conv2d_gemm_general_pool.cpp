// General packed-product variant on the dynamic pool. Few channels and a
// small output run on the caller; a large output with few channels runs one
// task per tile (all output channels each); many channels split packing by
// channel block and products by output-channel range, all tiles' panels kept
// alive between the two phases. Each task touches only its worker's slices.
#include <cstddef>
#include <cstring>

#include "conv2d_gemm_general.h"
#include "mvr_conv2d_internal.h"

namespace {

using conv2d::GeneralPlan;
using conv2d::load_record;
using conv2d::round_up4;
using conv2d::store_record;

// These are the spacings of the records in the workspace, not just upper limits.
// mvr_conv2d_gemm_workspace_size uses the same 152, 120 and 96 as literals, so raising one here
// alone would write past the end of the workspace.
constexpr int64_t kTileTaskBytes = 152;
constexpr int64_t kGeneralPackTaskBytes = 120;
constexpr int64_t kGeneralProductTaskBytes = 96;

// The plan is held by pointer and shared by all tasks, so it must stay alive and unchanged until
// the pool has run them.
struct TileTask {
  const GeneralPlan* plan;
  int32_t y0, x0, oy0, ox0, r, c;
};

struct GeneralPackTask {
  const GeneralPlan* plan;
  float* panels;  // the first block's panels inside its tile's panel area
  int32_t y0, x0, r, c, block, count;
};

struct GeneralProductTask {
  const GeneralPlan* plan;
  const float* panels;  // the tile's panel area
  int32_t oy0, ox0, N, Q, lo, hi, M;
};

// A record larger than its slot would overwrite the start of the next task's record.
static_assert(sizeof(TileTask) <= kTileTaskBytes, "tile task outgrows its reserved bytes");
static_assert(sizeof(GeneralPackTask) <= kGeneralPackTaskBytes,
              "packing task outgrows its reserved bytes");
static_assert(sizeof(GeneralProductTask) <= kGeneralProductTaskBytes,
              "product task outgrows its bytes");
// The tile list is indexed in steps of 32 bytes, and the channel-parallel form keeps a panel
// pointer in each entry's slot.
static_assert(sizeof(mvr_conv2d_tile_entry) == 32 && sizeof(void*) <= 8,
              "a tile entry is 32 bytes with a pointer-sized slot");

void mvr_conv2d_gemm_general_tile_task(void* argument, int worker) {
  const auto t = load_record<TileTask>(argument);
  conv2d::compute_tile(*t.plan, worker, t.y0, t.x0, t.oy0, t.ox0, t.r, t.c);
}

void mvr_conv2d_gemm_general_pack_task(void* argument, int worker) {
  const auto t = load_record<GeneralPackTask>(argument);
  const GeneralPlan& p = *t.plan;
  if (t.count == 0) return;
  // Blocks before this one are all full, so the first channel is a plain multiple of A, while the
  // end is clipped for the tail. With A = 49 and C_in = 64, block 1 covers channels 49 to 63.
  const int first = t.block * p.A;
  const int end = std::min(p.C_in, (t.block + t.count) * p.A);
  float* tile = p.shared + worker * p.shared_stride + p.shift;
  // The input pointer is already moved to channel `first`, so the copied planes start at the
  // beginning of the worker's tile area, where pack_blocks expects its first block.
  mvr_conv2d_gemm_copy_padded_tile(p.input + first * p.plane_in(), p.H_in, p.W_in, first, end,
                                   p.x_limit(), p.y_limit(), t.y0, t.x0, p.K_h, p.K_w, p.S_h, p.S_w,
                                   p.D_h, p.D_w, tile);
  conv2d::pack_blocks(p, tile, t.r, t.c, p.rows_of(t.r), p.columns_of(t.c), t.block, t.count,
                      p.scratch + worker * p.scratch_stride, t.panels);
}

void mvr_conv2d_gemm_general_gemm_task(void* argument, int worker) {
  const auto t = load_record<GeneralProductTask>(argument);
  const GeneralPlan& p = *t.plan;
  // lo * K_total finds the right weights only because lo is a multiple of M and M a multiple of 4:
  // every row before lo then takes exactly K_total floats. The shared slice that held input tiles
  // during packing now serves as the accumulator.
  conv2d::multiply_rows(p, p.weights + t.lo * p.K_total, t.lo, t.hi, t.M, t.panels, t.N, t.Q, t.oy0,
                        t.ox0, p.shared + worker * p.shared_stride,
                        p.scratch + worker * p.scratch_stride);
}

mvr_conv2d_tile_entry read_entry(const char* list, int i) {
  return load_record<mvr_conv2d_tile_entry>(list + int64_t{32} * i);
}

}  // namespace

namespace conv2d {

// The workspace holds T scratch slices, T panel slices, T shared slices, the tile list and the
// task records, in that order. Tasks pick slices by worker index, which must lie below T. Tiles
// write separate parts of the output, so they may finish in any order.
mvr_status forward_tile_parallel(dmtl_pool* pool, int T, GeneralPlan& p, void* workspace) {
  p.scratch_stride = conv2d::scratch_floats(p);
  p.panel_stride = conv2d::panel_floats(p);
  const int64_t acc = 144 * int64_t{std::min(round_up4(p.C_out), 144)};
  // A slice must hold the padded input tile or, later, one accumulator, whichever is larger. The
  // shift is in floats here and in bytes in the workspace size.
  p.shared_stride = std::max(int64_t{p.C_in} * p.R_t * p.C_t + p.shift, acc);
  p.scratch = static_cast<float*>(workspace);
  p.panels = p.scratch + T * p.scratch_stride;
  p.shared = p.panels + T * p.panel_stride;
  char* list = reinterpret_cast<char*>(p.shared + T * p.shared_stride);
  // The count fixes where the records begin, so it must be taken over the same walk that the
  // listing below makes.
  const int n =
      mvr_conv2d_gemm_count_tiles(p.H_in, p.W_in, -p.P_w, p.x_limit(), -p.P_h, p.y_limit(), p.R_t,
                                  p.C_t, p.K_h, p.K_w, p.S_h, p.S_w, p.D_h, p.D_w);
  char* args = list + int64_t{32} * n;
  mvr_conv2d_gemm_list_tiles(-p.P_w, p.x_limit(), -p.P_h, p.y_limit(), p.W_out, p.R_t, p.C_t, p.K_h,
                             p.K_w, p.S_h, p.S_w, p.D_h, p.D_w, list);
  for (int i = 0; i < n; ++i) {
    const mvr_conv2d_tile_entry e = read_entry(list, i);
    // Skipped tiles leave their slot unused, since records are placed by tile index; n slots are
    // therefore always enough.
    if (p.rows_of(e.r) < 1 || p.columns_of(e.c) < 1) continue;
    char* slot = args + kTileTaskBytes * i;
    store_record(slot, TileTask{&p, e.y0, e.x0, e.oy0, e.ox0, e.r, e.c});
    if (conv2d::dynamic_add(pool, &mvr_conv2d_gemm_general_tile_task, slot) != MVR_SUCCESS)
      return MVR_FAILED_EXECUTION;
  }
  return conv2d::dynamic_wait(pool);
}

mvr_status forward_channel_parallel(dmtl_pool* pool, int T, int s, GeneralPlan& p,
                                    void* workspace, int64_t Z, int group, int packers) {
  int M, parts;
  mvr_conv2d_gemm_split_rows(T, p.C_out, &M, &parts);
  // Row blocks per thread. C_out = 1000 with T = 4 gives M = 128 and 8 parts, so k = 2.
  const int k = parts / T;
  const int64_t A_r = std::max<int64_t>(M, round_up4(p.C_out - M * (parts - 1)));

  // With strategy 1 the output fits the walk's first tile, which is the only
  // one used.
  const int n =
      s == 1 ? 1
             : mvr_conv2d_gemm_count_tiles(p.H_in, p.W_in, -p.P_w, p.x_limit(), -p.P_h, p.y_limit(),
                                           p.R_t, p.C_t, p.K_h, p.K_w, p.S_h, p.S_w, p.D_h, p.D_w);
  p.scratch_stride = conv2d::scratch_floats(p);
  p.panel_stride = conv2d::panel_floats(p);
  p.shared_stride = std::max(int64_t{p.R_t} * p.C_t * Z + p.shift, A_r * 144);
  p.scratch = static_cast<float*>(workspace);
  p.panels = p.scratch + T * p.scratch_stride;
  // Panel areas are counted per tile, not per worker, because a product task may run on a
  // different worker from the one that packed its input.
  p.shared = p.panels + n * p.panel_stride;
  char* list = reinterpret_cast<char*>(p.shared + T * p.shared_stride);
  char* args = list + int64_t{32} * n;
  // The single entry starts in the top left padding and covers the whole padded input, capped at
  // one tile. A 12 x 12 input with a 3x3 kernel, stride 1 and padding 1 gives 14 rows, exactly
  // R_t.
  if (s == 1) {
    const mvr_conv2d_tile_entry first{-p.P_h,
                                      -p.P_w,
                                      0,
                                      0,
                                      std::min(p.H_in + 2 * p.P_h, p.R_t),
                                      std::min(p.W_in + 2 * p.P_w, p.C_t),
                                      {0, 0}};
    store_record(list, first);
  } else {
    mvr_conv2d_gemm_list_tiles(-p.P_w, p.x_limit(), -p.P_h, p.y_limit(), p.W_out, p.R_t, p.C_t,
                               p.K_h, p.K_w, p.S_h, p.S_w, p.D_h, p.D_w, list);
  }
  // Each tile's entry records where its panels live.
  for (int i = 0; i < n; ++i) {
    float* area = p.panels + i * p.panel_stride;
    // Copied as bytes, because the list is raw workspace memory and not an array of entry objects.
    std::memcpy(list + int64_t{32} * i + offsetof(mvr_conv2d_tile_entry, slot), &area,
                sizeof(area));
  }
  auto panels_of = [&](int i) {
    float* area;
    std::memcpy(&area, list + int64_t{32} * i + offsetof(mvr_conv2d_tile_entry, slot),
                sizeof(area));
    return area;
  };

  // Phase 1: pack every channel block of every tile with output. Ranges
  // past the last block are empty; their tasks do nothing.
  int64_t task = 0;
  for (int i = 0; i < n; ++i) {
    const mvr_conv2d_tile_entry e = read_entry(list, i);
    const int N = p.rows_of(e.r), Q = p.columns_of(e.c);
    if (N < 1 || Q < 1) continue;
    float* area = panels_of(i);
    const int width = conv2d::tile_width(N, Q);
    for (int j = 0; j < packers; ++j) {
      const int b = std::min(j * group, p.blocks());
      // The last packer takes whatever is left. Five blocks with a group of 2 and 4 packers start
      // at 0, 2, 4 and 5 and hold 2, 2, 1 and 0 blocks.
      const int count = j == packers - 1 ? p.blocks() - b : std::min(group, p.blocks() - b);
      char* slot = args + kGeneralPackTaskBytes * task++;
      // All blocks before b are full ones, so each takes the padded depth of A channels times the
      // tile's width. This matches the way pack_blocks and multiply_rows step, and keeps the
      // tasks' ranges apart.
      float* block_panels = area + int64_t{b} * round_up4(p.A * p.KK) * width;
      store_record(slot, GeneralPackTask{&p, block_panels, e.y0, e.x0, e.r, e.c, b, count});
      if (conv2d::dynamic_add(pool, &mvr_conv2d_gemm_general_pack_task, slot) != MVR_SUCCESS)
        return MVR_FAILED_EXECUTION;
    }
  }
  // Each product reads the panels of all channel blocks, so no product may start before every
  // packing task is done. The wait also frees the record slots and the shared slices for reuse.
  if (conv2d::dynamic_wait(pool) != MVR_SUCCESS) return MVR_FAILED_EXECUTION;

  // Phase 2: per tile, T output-channel ranges of k*M channels (the last
  // range ends at C_out).
  task = 0;
  const int64_t range = int64_t{k} * M;
  for (int i = 0; i < n; ++i) {
    const mvr_conv2d_tile_entry e = read_entry(list, i);
    const int N = p.rows_of(e.r), Q = p.columns_of(e.c);
    if (N < 1 || Q < 1) continue;
    for (int w = 0; w < T; ++w) {
      // Ranges are clipped because rounding M up can exhaust the channels early. With T = 64 and
      // C_out = 65, M is 4 and k is 1: worker range 16 holds only channel 64, and the later ones
      // are empty and skipped.
      const int lo = static_cast<int>(std::min<int64_t>(w * range, p.C_out));
      const int hi =
          w == T - 1 ? p.C_out : static_cast<int>(std::min<int64_t>((w + 1) * range, p.C_out));
      if (lo >= hi) continue;
      // Numbering restarts at 0, so the product records overwrite the finished packing records;
      // this is why the workspace size takes the larger of the two areas.
      char* slot = args + kGeneralProductTaskBytes * task++;
      store_record(slot, GeneralProductTask{&p, panels_of(i), e.oy0, e.ox0, N, Q, lo, hi, M});
      if (conv2d::dynamic_add(pool, &mvr_conv2d_gemm_general_gemm_task, slot) != MVR_SUCCESS) {
        return MVR_FAILED_EXECUTION;
      }
    }
  }
  return conv2d::dynamic_wait(pool);
}

}  // namespace conv2d

extern "C" {

mvr_status mvr_conv2d_gemm_general_forward_pool(dmtl_pool* pool, const float* input, int H_in,
                                                int W_in, int C_in, int K_h, int K_w, int S_h,
                                                int S_w, int P_h, int P_w, int D_h, int D_w,
                                                const float* weights, const float* bias, int C_out,
                                                void* workspace, float* output, int activation) {
  const int T = dmtl_thread_count(pool);
  GeneralPlan p = conv2d::make_general_plan(input, H_in, W_in, C_in, K_h, K_w, S_h, S_w, P_h, P_w,
                                            D_h, D_w, weights, bias, C_out);
  p.output = output;
  p.activation = activation;
  // T and the output size must be the same ones the workspace was sized for, since each strategy
  // lays the workspace out differently.
  const int s =
      mvr_conv2d_gemm_strategy(MVR_GEMM_VARIANT_GENERAL, T, C_in, C_out, p.H_out, p.W_out);
  // The single-thread forward reports no status, so success is returned directly.
  if (T < 2 || s == 0) {
    mvr_conv2d_gemm_general_forward(input, H_in, W_in, C_in, K_h, K_w, S_h, S_w, P_h, P_w, D_h, D_w,
                                    weights, bias, C_out, workspace, output, activation);
    return MVR_SUCCESS;
  }
  if (s == 2) {
    // A layer the row form takes (one panel: the single-thread weights)
    // splits its output rows instead of its tiles, as it runs faster than
    // the tiles on one thread.
    if (conv2d::general_rows_fit(p)) return conv2d::general_rows_pool(pool, T, p, workspace);
    return conv2d::forward_tile_parallel(pool, T, p, workspace);
  }
  // One packing task per channel block.
  const int64_t Z = std::max(p.A * p.full_blocks, p.tail);
  return conv2d::forward_channel_parallel(pool, T, s, p, workspace, Z, 1, p.blocks());
}

// Returns 1 when the forward for these arguments ends in the row form and so applies the
// activation itself, and 0 when the caller receives plain outputs.
int mvr_conv2d_gemm_general_rectifies(int T, int H_in, int W_in, int C_in, int K_h, int K_w,
                                      int S_h, int S_w, int P_h, int P_w, int D_h, int D_w,
                                      int C_out) {
  // The choice the forwards above make, on the plan's shapes alone.
  const GeneralPlan p = conv2d::make_general_plan(nullptr, H_in, W_in, C_in, K_h, K_w, S_h, S_w,
                                                  P_h, P_w, D_h, D_w, nullptr, nullptr, C_out);
  if (!conv2d::general_rows_fit(p)) return 0;
  if (T < 2) return 1;
  const int s =
      mvr_conv2d_gemm_strategy(MVR_GEMM_VARIANT_GENERAL, T, C_in, C_out, p.H_out, p.W_out);
  // Strategy 0 falls back to the single-thread forward and 2 to the pool's row form. Strategies 1
  // and 3 split channels and multiply by tiles, which ignores the activation even for a layer that
  // fits the row form.
  return s == 0 || s == 2 ? 1 : 0;
}

}  // extern "C"
