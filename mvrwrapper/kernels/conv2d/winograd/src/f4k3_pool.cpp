// F(4x4,3x3) on the dynamic thread pool: whole blocks per task when the
// channels are few, or every block split by input channels (copies and input
// transforms) and then by output channels (products and output transforms).
//
// Workspace: T scratch slices of 2448 floats; one transformed-input area per
// block; T worker buffers; the block plan; the task records. A task the pool
// refuses is marked in its record and run on the calling thread, as worker 0,
// once the pool has drained.
#include <algorithm>
#include <cstdint>

#include "mvr_winograd.h"
#include "mvr_winograd_f4k3.h"

static_assert(sizeof(mvr_f4k3_task) <= MVR_F4K3_TASK_RECORD_BYTES,
              "task records must fit the room the workspace size reserves");
static_assert(MVR_F4K3_TASK_RECORD_BYTES % alignof(mvr_f4k3_task) == 0,
              "the record stride keeps records aligned");

namespace {

constexpr int kScratch = 2448;

using Task = void (*)(void*, int);

const Task kTransformTasks[4] = {nullptr, mvr_conv2d_winograd_f4k3_mt_transform_full_block,
                                 mvr_conv2d_winograd_f4k3_mt_transform_full_width_block,
                                 mvr_conv2d_winograd_f4k3_mt_transform_any_block};
const Task kProductTasks[4] = {nullptr, mvr_conv2d_winograd_f4k3_mt_full_block,
                               mvr_conv2d_winograd_f4k3_mt_full_width_block,
                               mvr_conv2d_winograd_f4k3_mt_any_block};
const Task kBlockTasks[4] = {nullptr, mvr_conv2d_winograd_f4k3_mt_block_full,
                             mvr_conv2d_winograd_f4k3_mt_block_full_width,
                             mvr_conv2d_winograd_f4k3_mt_block_any};

struct Layout {
  float* scratch;
  float* areas;
  float* buffers;
  mvr_winograd_block_record* plan;
  mvr_f4k3_task* records;
  int n;
};

// Regions in order; every size is a multiple of 8 bytes, so the plan and
// the records stay aligned.
Layout lay_out(void* workspace, int T, const mvr_f4k3_geometry& g, int ph, int pw,
               int64_t buffer_floats) {
  Layout l;
  l.scratch = static_cast<float*>(workspace);
  l.areas = l.scratch + int64_t(kScratch) * T;
  l.plan = nullptr;
  l.n = 0;
  const int n = mvr_conv2d_count_input_blocks(0, 0, -pw, g.WP - pw, -ph, g.HP - ph, 50, 3);
  l.buffers = l.areas + n * g.Bt;
  l.plan = reinterpret_cast<mvr_winograd_block_record*>(l.buffers + T * buffer_floats);
  l.records = reinterpret_cast<mvr_f4k3_task*>(l.plan + n);
  l.n = mvr_conv2d_plan_input_blocks(-pw, g.WP - pw, -ph, g.HP - ph, 50, g.OW, g.OH, 3, l.plan);
  return l;
}

struct Call {
  dmtl_pool* pool;
  mvr_f4k3_add_task_fn add;
  const float* input;
  int H, W, C, ph, pw;
  const float* weights;
  const float* bias;
  int K;
  float* output;
};

// The record fields every task of a block shares.
mvr_f4k3_task block_task(const Call& c, const mvr_f4k3_geometry& g, const Layout& l,
                         const mvr_winograd_block_record& b, int64_t stride) {
  mvr_f4k3_task t{};
  t.bias = c.bias;
  t.buffers = l.buffers;
  t.scratch = l.scratch;
  t.buffer_stride = stride;
  t.C = c.C;
  t.H = c.H;
  t.W = c.W;
  t.colEnd = g.WP - c.pw;
  t.rowEnd = g.HP - c.ph;
  t.row = b.row;
  t.col = b.col;
  t.BR = b.bh;
  t.BQ = b.bw;
  t.R = std::min(b.bh - 2, g.OH - b.out_row);
  t.Q = std::min(b.bw - 2, g.OW - b.out_col);
  t.OH = g.OH;
  t.OW = g.OW;
  t.pad_h = c.ph;
  t.pad_w = c.pw;
  t.kind = mvr_conv2d_winograd_f4k3_block_kind(t.R, t.Q);
  t.out = c.output + int64_t(b.out_row) * g.OW + b.out_col;
  return t;
}

void queue(const Call& c, Task fn, mvr_f4k3_task* t) {
  t->refused = c.add(c.pool, fn, t) != MVR_SUCCESS;
}

// Waits for the pool, then runs what it refused. 12 when the wait failed:
// workers may still be running, so nothing more is started.
mvr_status drain(dmtl_pool* pool, mvr_f4k3_task* records, int64_t count, const Task* bodies) {
  if (dmtl_wait(pool) != MVR_SUCCESS) return MVR_FAILED_EXECUTION;
  for (int64_t i = 0; i < count; ++i) {
    if (records[i].refused) bodies[records[i].kind](&records[i], 0);
  }
  return MVR_SUCCESS;
}

float* worker_scratch(const mvr_f4k3_task* t, int worker) {
  return t->scratch + int64_t(kScratch) * worker;
}

void transform_body(const mvr_f4k3_task* t, int worker) {
  float* buffer = t->buffers + t->buffer_stride * worker;
  mvr_conv2d_zero_pad_block(t->input, t->H, t->W, t->c_start, t->c_end, t->colEnd, t->rowEnd,
                            t->row, t->col, 50, buffer);
  const int N = mvr_conv2d_winograd_f4k3_block_tiles(t->kind, t->R, t->Q);
  mvr_conv2d_winograd_f4k3_block_inputs(t->kind, buffer, t->BR, t->BQ, t->c_start, t->c_end,
                                        t->CC, N, worker_scratch(t, worker), t->V);
}

void product_body(const mvr_f4k3_task* t, int worker) {
  const mvr_f4k3_block_job job{t->kind, t->C,  t->CC,      t->k_start,
                               t->k_end, t->KC, t->R,       t->Q,
                               t->OH,   t->OW,  t->weights, t->bias,
                               t->V,    t->buffers + t->buffer_stride * worker,
                               worker_scratch(t, worker), t->out};
  mvr_conv2d_winograd_f4k3_block_products(&job);
}

mvr_status block_parallel(const Call& c, void* workspace) {
  const mvr_f4k3_geometry g = mvr_conv2d_winograd_f4k3_geometry(c.H, c.W, c.C, c.ph, c.pw);
  const int T = dmtl_thread_count(c.pool);
  // One buffer per worker: the block copy, then the products of up to 144
  // output channels.
  const int64_t Wb = std::max<int64_t>(2500 * int64_t(c.C), 20736 * ((int64_t(c.K) + 3) / 4));
  const Layout l = lay_out(workspace, T, g, c.ph, c.pw, Wb);
  int64_t queued = 0;
  for (int b = 0; b < l.n; ++b) {
    mvr_f4k3_task t = block_task(c, g, l, l.plan[b], Wb);
    if (t.kind == 0) continue;
    t.input = c.input;
    t.weights = c.weights;
    t.V = l.areas + b * g.Bt;
    t.c_start = 0;
    t.c_end = c.C;
    t.CC = 384;
    t.k_start = 0;
    t.k_end = c.K;
    t.KC = 144;
    l.records[queued] = t;
    queue(c, kBlockTasks[t.kind], &l.records[queued]);
    ++queued;
  }
  return drain(c.pool, l.records, queued, kBlockTasks);
}

// Channel ranges [start, end) of T tasks over [0, total) in steps of step,
// the last task taking the rest; empty ranges are not queued.
template <typename Fill>
int64_t queue_ranges(const Call& c, int T, int total, int step, mvr_f4k3_task* records,
                     int64_t queued, const Task* bodies, const mvr_f4k3_task& base, Fill fill) {
  int start = 0;
  for (int t = 0; t < T && start < total; ++t) {
    const int end = t == T - 1 ? total : int(std::min<int64_t>(int64_t(start) + step, total));
    mvr_f4k3_task r = base;
    fill(&r, start, end);
    records[queued] = r;
    queue(c, bodies[r.kind], &records[queued]);
    ++queued;
    start = end;
  }
  return queued;
}

mvr_status channel_parallel(const Call& c, void* workspace) {
  const mvr_f4k3_geometry g = mvr_conv2d_winograd_f4k3_geometry(c.H, c.W, c.C, c.ph, c.pw);
  const int T = dmtl_thread_count(c.pool);
  const mvr_f4k3_ranges rg = mvr_conv2d_winograd_f4k3_ranges(T, c.C, c.K);
  const int64_t in_stride = 2500 * rg.ICmax, out_stride = 5184 * rg.OCmax;
  const Layout l = lay_out(workspace, T, g, c.ph, c.pw, std::max(in_stride, out_stride));
  // Transform phase: each task copies and transforms its input channels.
  int64_t queued = 0;
  for (int b = 0; b < l.n; ++b) {
    mvr_f4k3_task base = block_task(c, g, l, l.plan[b], in_stride);
    if (base.kind == 0) continue;
    base.V = l.areas + b * g.Bt;
    base.CC = rg.CC;
    queued = queue_ranges(c, T, c.C, rg.in_step, l.records, queued, kTransformTasks, base,
                          [&](mvr_f4k3_task* r, int start, int end) {
                            r->c_start = start;
                            r->c_end = end;
                            r->input = c.input + int64_t(start) * c.H * c.W;
                          });
  }
  mvr_status st = drain(c.pool, l.records, queued, kTransformTasks);
  if (st != MVR_SUCCESS) return st;
  // Product phase over the finished transforms; records are reused.
  queued = 0;
  for (int b = 0; b < l.n; ++b) {
    mvr_f4k3_task base = block_task(c, g, l, l.plan[b], out_stride);
    if (base.kind == 0) continue;
    base.V = l.areas + b * g.Bt;
    base.CC = rg.CC;
    base.KC = rg.KC;
    queued = queue_ranges(c, T, c.K, rg.out_step, l.records, queued, kProductTasks, base,
                          [&](mvr_f4k3_task* r, int start, int end) {
                            r->k_start = start;
                            r->k_end = end;
                            r->weights = c.weights + int64_t(start) * 36 * 4 * g.CB;
                          });
  }
  return drain(c.pool, l.records, queued, kProductTasks);
}

}  // namespace

extern "C" {

#define MVR_F4K3_TASK(name, body)                                        \
  void mvr_conv2d_winograd_f4k3_##name(void* record, int worker) {       \
    body(static_cast<const mvr_f4k3_task*>(record), worker);             \
  }
MVR_F4K3_TASK(mt_transform_full_block, transform_body)
MVR_F4K3_TASK(mt_transform_full_width_block, transform_body)
MVR_F4K3_TASK(mt_transform_any_block, transform_body)
MVR_F4K3_TASK(mt_full_block, product_body)
MVR_F4K3_TASK(mt_full_width_block, product_body)
MVR_F4K3_TASK(mt_any_block, product_body)
#undef MVR_F4K3_TASK

// A whole block on one worker: its buffer holds the copy, then the products.
static void whole_block(const mvr_f4k3_task* t, int worker) {
  transform_body(t, worker);
  product_body(t, worker);
}
void mvr_conv2d_winograd_f4k3_mt_block_full(void* record, int worker) {
  whole_block(static_cast<const mvr_f4k3_task*>(record), worker);
}
void mvr_conv2d_winograd_f4k3_mt_block_full_width(void* record, int worker) {
  whole_block(static_cast<const mvr_f4k3_task*>(record), worker);
}
void mvr_conv2d_winograd_f4k3_mt_block_any(void* record, int worker) {
  whole_block(static_cast<const mvr_f4k3_task*>(record), worker);
}

mvr_status mvr_conv2d_winograd_f4k3_channel_parallel(dmtl_pool* pool, int S, const float* input,
                                                     int H, int W, int C, int ph, int pw,
                                                     const float* weights, const float* bias,
                                                     int K, void* workspace, float* output) {
  (void)S;  // the block plan already gives one block when S is 1
  return channel_parallel(Call{pool, dmtl_add_task, input, H, W, C, ph, pw, weights, bias, K,
                               output},
                          workspace);
}

mvr_status mvr_conv2d_winograd_f4k3_block_parallel(dmtl_pool* pool, const float* input, int H,
                                                   int W, int C, int ph, int pw,
                                                   const float* weights, const float* bias, int K,
                                                   void* workspace, float* output) {
  return block_parallel(Call{pool, dmtl_add_task, input, H, W, C, ph, pw, weights, bias, K,
                             output},
                        workspace);
}

mvr_status mvr_conv2d_winograd_f4k3_forward_mt_with(dmtl_pool* pool, mvr_f4k3_add_task_fn add,
                                                    const float* input, int H, int W, int C,
                                                    int ph, int pw, const float* weights,
                                                    const float* bias, int K, void* workspace,
                                                    float* output) {
  const mvr_f4k3_geometry g = mvr_conv2d_winograd_f4k3_geometry(H, W, C, ph, pw);
  const int S = mvr_conv2d_winograd_f4k3_strategy(C, K, g.OH, g.OW);
  // Fewer than two workers is one thread: the layout divides by the count.
  if (S == 0 || g.OH < 1 || g.OW < 1 || dmtl_thread_count(pool) < 2) {
    return mvr_conv2d_winograd_f4k3_forward(input, H, W, C, ph, pw, weights, bias, K, workspace,
                                            output);
  }
  const Call c{pool, add, input, H, W, C, ph, pw, weights, bias, K, output};
  return S == 2 ? block_parallel(c, workspace) : channel_parallel(c, workspace);
}

mvr_status mvr_conv2d_winograd_f4k3_forward_mt(smtl_pool* static_pool, dmtl_pool* dynamic_pool,
                                               const float* input, int H, int W, int C, int ph,
                                               int pw, const float* weights, const float* bias,
                                               int K, void* workspace, float* output) {
  (void)static_pool;
  return mvr_conv2d_winograd_f4k3_forward_mt_with(dynamic_pool, dmtl_add_task, input, H, W, C, ph,
                                                  pw, weights, bias, K, workspace, output);
}

}  // extern "C"
