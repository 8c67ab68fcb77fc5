// F(2x2,3x3) on the dynamic thread pool, zero- or reflection-padded: whole
// blocks per task when the channels are few, or every block split by input
// channels (copies and transforms) and then by output channels (products and
// output transforms).
//
// Workspace: T scratch slices of 576 floats; one transformed-input area per
// block; T worker buffers (gathered block, then accumulator); the block plan;
// the task records. A task the pool refuses is marked in its record and run
// on the calling thread, as worker 0, once the pool has drained.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "mvr_winograd.h"
#include "mvr_winograd_f2k3.h"
#include "mvr_winograd_reflect.h"

// Records are placed at these fixed strides and not at sizeof, and the workspace size counts the
// same constants. A field that outgrew the stride would make neighbouring records overlap.
static_assert(sizeof(mvr_f2k3_block_task) <= MVR_F2K3_BLOCK_TASK_BYTES,
              "block task records must fit the room the workspace size reserves");
static_assert(sizeof(mvr_f2k3_input_task) <= MVR_F2K3_CHANNEL_TASK_BYTES,
              "input task records must fit the room the workspace size reserves");
static_assert(sizeof(mvr_f2k3_output_task) <= MVR_F2K3_CHANNEL_TASK_BYTES,
              "output task records must fit the room the workspace size reserves");
static_assert(MVR_F2K3_BLOCK_TASK_BYTES % alignof(mvr_f2k3_block_task) == 0 &&
                  MVR_F2K3_CHANNEL_TASK_BYTES % alignof(mvr_f2k3_output_task) == 0,
              "record strides keep records aligned");

namespace {

// Same rounding as for the workspace size, 6 to 8 for example; the buffer sizes computed here must
// come out equal to the ones reserved there.
int64_t round_up4(int64_t n) { return (n + 3) / 4 * 4; }

// Typed pointers into the caller's workspace. Nothing here is owned or freed, and the pointers are
// valid only as long as that workspace.
struct Layout {
  float* scratch;
  float* areas;
  float* buffers;
  mvr_winograd_block_record* plan;
  unsigned char* records;
};

// Regions in order: T scratch slices, `areas` transformed-input areas, T
// worker buffers, the plan of n blocks and the task records. Every size is a
// multiple of 8 bytes, so the plan and the records stay aligned for their
// pointers.
Layout lay_out(void* workspace, int T, int n, int areas, int64_t V, int64_t buffer_floats) {
  Layout l;
  l.scratch = static_cast<float*>(workspace);
  l.areas = l.scratch + int64_t(576) * T;
  // V is in bytes and the pointers step in floats, hence the division by 4. The number of areas is
  // the caller's choice: one per block for the channel split, at most one per worker for whole
  // blocks.
  l.buffers = l.areas + areas * (V / 4);
  l.plan = reinterpret_cast<mvr_winograd_block_record*>(l.buffers + T * buffer_floats);
  l.records = reinterpret_cast<unsigned char*>(l.plan + n);
  return l;
}

// Input rows behind r output rows: r is rounded up to whole tiles, plus 2 for the kernel, so 5
// rows need 8. It must agree with the rows that the block's tile count is based on.
int block_rows(int kind, int r) { return kind == MVR_F2K3_FULL ? 26 : 2 * ((r + 1) / 2) + 2; }
// Only partial blocks are narrower than 26: 7 output columns need 2 * 4 + 2 = 10 input columns.
int block_cols(int kind, int c) { return kind == MVR_F2K3_PARTIAL ? 2 * ((c + 1) / 2) + 2 : 26; }

using Task = void (*)(void*, int);

// The named tasks of one padding, indexed by block kind.
struct Tasks {
  // Slot 0 is null because a record whose kind is still zero is never handed out. The other
  // entries must follow the order of the block kind values.
  Task block[4], input[4], output[4];
};

const Tasks kZeroTasks = {
    {nullptr, mvr_conv2d_winograd_f2k3_block_task_full, mvr_conv2d_winograd_f2k3_block_task_strip,
     mvr_conv2d_winograd_f2k3_block_task_partial},
    {nullptr, mvr_conv2d_winograd_f2k3_input_task_full, mvr_conv2d_winograd_f2k3_input_task_strip,
     mvr_conv2d_winograd_f2k3_input_task_partial},
    {nullptr, mvr_conv2d_winograd_f2k3_output_task_full,
     mvr_conv2d_winograd_f2k3_output_task_strip, mvr_conv2d_winograd_f2k3_output_task_partial}};
// Mirrored copies; the product phase is the zero-padded one.
const Tasks kReflectTasks = {
    {nullptr, mvr_conv2d_reflect_winograd_f2k3_mt_block_full,
     mvr_conv2d_reflect_winograd_f2k3_mt_block_full_width,
     mvr_conv2d_reflect_winograd_f2k3_mt_block_any},
    {nullptr, mvr_conv2d_reflect_winograd_f2k3_mt_transform_full_block,
     mvr_conv2d_reflect_winograd_f2k3_mt_transform_full_width_block,
     mvr_conv2d_reflect_winograd_f2k3_mt_transform_any_block},
    {nullptr, mvr_conv2d_winograd_f2k3_output_task_full,
     mvr_conv2d_winograd_f2k3_output_task_strip, mvr_conv2d_winograd_f2k3_output_task_partial}};

// Hands tasks to the pool through add, which callers can replace. A failed hand-over is not an
// error here; it only marks the record for drain.
struct Queue {
  dmtl_pool* pool;
  mvr_f2k3_add_task_fn add;
  const Tasks* tasks;
  // Read only when falling back to the one-thread forward. The pool tasks carry their padding in
  // the function chosen from the table.
  bool reflect;
  // Written before the hand-over, as in the tile driver: a queued task may
  // already be reading its record.
  void operator()(Task fn, void* record, int32_t* refused) const {
    *refused = 0;
    // Writing the mark after the call is harmless to workers, since a task that was refused has no
    // worker reading its record.
    if (add(pool, fn, record) != MVR_SUCCESS) *refused = 1;
  }
};

// Waits for the pool, then runs what it refused. 12 when the wait failed:
// workers may still be running, so nothing more is started.
template <typename Record>
mvr_status drain(dmtl_pool* pool, unsigned char* records, int64_t count, int64_t stride,
                 const Task* bodies) {
  // Everything queued must be over before the loop below, because the refused tasks use worker 0's
  // buffer and scratch, which that worker may have been filling.
  if (dmtl_wait(pool) != MVR_SUCCESS) return MVR_FAILED_EXECUTION;
  for (int64_t i = 0; i < count; ++i) {
    auto* r = reinterpret_cast<Record*>(records + i * stride);
    // Records skipped while queuing were zeroed, so they keep kind zero and are passed over here;
    // without the kind test an empty slot could reach the null table entry.
    if (r->kind != MVR_F2K3_NO_BLOCK && r->refused) bodies[r->kind](r, 0);
  }
  return MVR_SUCCESS;
}

// One worker's share of a block's output channels. The worker number selects a private accumulator
// and scratch slice, so it must lie in 0 to T - 1.
void output_body(void* record, int worker) {
  const auto* t = static_cast<const mvr_f2k3_output_task*>(record);
  if (t->first >= t->end) return;
  // Filled by position, so the order must follow the fields of mvr_f2k3_outputs. The accumulator
  // is the same worker buffer that the input phase used for gathered planes.
  const mvr_f2k3_outputs job{t->kind,    t->first, t->end,  t->Mc,
                             t->Kc,      t->Cin,   t->N,    t->rows,
                             t->cols,    t->OH,    t->OW,   t->weights,
                             t->X,       t->bias,  t->buffers + int64_t(worker) * t->buffer_stride,
                             t->scratch + int64_t(576) * worker, t->out};
  mvr_conv2d_winograd_f2k3_block_outputs(&job);
}

// Channels [first, end) of a block into the buffer, zero- or mirror-padded.
void gather(bool reflect, const float* input, int H, int W, int pad_h, int pad_w, int first,
            int end, int colEnd, int rowEnd, int row, int col, float* buffer) {
  if (reflect) {
    mvr_conv2d_reflect_pad_block(input, H, W, pad_h, pad_w, first, end, colEnd, rowEnd, row, col,
                                 26, buffer);
  } else {
    mvr_conv2d_zero_pad_block(input, H, W, first, end, colEnd, rowEnd, row, col, 26, buffer);
  }
}

// Copies and transforms one range of input channels. The buffer holds just that range, starting at
// its front, while t->X already points to the range's place in the block's area.
void input_body(void* record, int worker, bool reflect) {
  const auto* t = static_cast<const mvr_f2k3_input_task*>(record);
  if (t->first >= t->end) return;
  float* buffer = t->buffers + int64_t(worker) * t->buffer_stride;
  gather(reflect, t->input, t->H, t->W, t->pad_h, t->pad_w, t->first, t->end, t->colEnd,
         t->rowEnd, t->row, t->col, buffer);
  mvr_conv2d_winograd_f2k3_block_inputs(t->kind, buffer, t->R, t->Q, t->end - t->first, t->Kc,
                                        t->N, t->X);
}

// Takes a whole block from copy to output on one worker, so tasks need no ordering among
// themselves.
void block_body(void* record, int worker, bool reflect) {
  const auto* t = static_cast<const mvr_f2k3_block_task*>(record);
  float* buffer = t->buffers + int64_t(worker) * t->buffer_stride;
  gather(reflect, t->input, t->H, t->W, t->pad_h, t->pad_w, 0, t->Cin, t->colEnd, t->rowEnd,
         t->row, t->col, buffer);
  // With a stride of zero the block has its own area and the worker number has no effect;
  // otherwise workers share one base and each uses the area of its number.
  float* X = t->X + worker * t->x_stride;
  mvr_conv2d_winograd_f2k3_block_inputs(t->kind, buffer, block_rows(t->kind, t->rows),
                                        block_cols(t->kind, t->cols), t->Cin, t->Kc, t->N, X);
  // The buffer is passed on as the accumulator. The gathered block in it is no longer needed once
  // X has been filled.
  const mvr_f2k3_outputs job{t->kind, 0,       t->Cout, t->Mc,
                             t->Kc,   t->Cin,  t->N,    t->rows,
                             t->cols, t->OH,   t->OW,   t->weights,
                             X,       t->bias, buffer,  t->scratch + int64_t(576) * worker,
                             t->out};
  mvr_conv2d_winograd_f2k3_block_outputs(&job);
}

// First output range [first, end) of task t when ranges of `width` channels
// go to T tasks; the last task takes whatever is left.
void task_range(int t, int T, int64_t width, int total, int* first, int* end) {
  *first = int(std::min<int64_t>(t * width, total));
  *end = t == T - 1 ? total : int(std::min<int64_t>((t + 1) * width, total));
  // Keeps a range from running backwards. For T 4 and width 16, a total of 40 gives 0-16, 16-32,
  // 32-40 and an empty 40-40, while a total of 100 gives the last task 48-100.
  if (*end < *first) *end = *first;
}

mvr_status spatial(Queue q, const float* input, int H, int W, int Cin, int pad_h, int pad_w,
                   const float* weights, const float* bias, int Cout, void* workspace,
                   float* output) {
  // One task per block. The workspace must have been sized for this pool's thread count and for
  // the whole-block split, since the layout below relies on both.
  dmtl_pool* pool = q.pool;
  const int T = dmtl_thread_count(pool);
  const mvr_f2k3_geometry g = mvr_conv2d_winograd_f2k3_geometry(H, W, Cin, pad_h, pad_w, Cout);
  const int n = mvr_conv2d_count_input_blocks(H, W, -pad_w, g.colEnd, -pad_h, g.rowEnd, 26, 3);
  // The chunk sizes fix the order in which the packed weights are read and also the size of the
  // accumulator, so they come from the same function that the workspace size uses.
  const mvr_f2k3_chunks ch = mvr_conv2d_winograd_f2k3_whole_block_chunks(
      mvr_conv2d_winograd_f2k3_strategy(Cin, Cout, g.OH, g.OW), T, Cin, Cout);
  // The worker buffer holds the block's copy, then its products of one
  // output chunk at a time.
  const int64_t E = std::max<int64_t>(g.plane * Cin, 16 * g.tiles * ch.Mc);
  // A block runs whole on one worker, so each worker needs one area at a
  // time: with more blocks than workers they take areas by worker, not one
  // per block (a 256 x 256 map of 16 channels held 17 MB of transformed
  // input for four workers).
  const bool by_worker = n > T;
  const Layout l = lay_out(workspace, T, n, std::min(n, T), g.V, E);
  // The plan is complete before the first task is queued; from then on it is only read.
  mvr_conv2d_plan_input_blocks(-pad_w, g.colEnd, -pad_h, g.rowEnd, 26, g.OW, g.OH, 3, l.plan);
  for (int i = 0; i < n; ++i) {
    const mvr_winograd_block_record& b = l.plan[i];
    // The plan covers whole tiles, so the last block may reach one row or column past the real
    // output; the minimum cuts that off.
    const int r = std::min(b.bh - 2, g.OH - b.out_row);
    const int c = std::min(b.bw - 2, g.OW - b.out_col);
    auto* t = reinterpret_cast<mvr_f2k3_block_task*>(l.records + int64_t(i) * MVR_F2K3_BLOCK_TASK_BYTES);
    *t = mvr_f2k3_block_task{};
    // A block with nothing left to compute keeps this kind in its otherwise zeroed record, and
    // drain skips it.
    t->kind = mvr_conv2d_winograd_f2k3_block_kind(r, c);
    if (t->kind == MVR_F2K3_NO_BLOCK) continue;
    t->input = input;
    t->weights = weights;
    t->bias = bias;
    // With 9 blocks and 4 workers all records share the base and worker 2 uses area 2. With 3
    // blocks, block 2 gets area 2 whichever worker runs it.
    t->X = by_worker ? l.areas : l.areas + i * (g.V / 4);
    t->x_stride = by_worker ? g.V / 4 : 0;
    t->buffers = l.buffers;
    t->scratch = l.scratch;
    // Each block writes its own rectangle of the output, so workers need no lock on it.
    t->out = output + int64_t(b.out_row) * g.OW + b.out_col;
    t->H = H;
    t->W = W;
    t->row = b.row;
    t->col = b.col;
    t->colEnd = g.colEnd;
    t->rowEnd = g.rowEnd;
    t->Cin = Cin;
    t->Cout = Cout;
    t->Kc = ch.Kc;
    t->Mc = ch.Mc;
    t->OH = g.OH;
    t->OW = g.OW;
    t->rows = r;
    t->cols = c;
    t->N = mvr_conv2d_winograd_f2k3_block_tiles(t->kind, r, c);
    t->buffer_stride = int32_t(E);
    t->pad_h = pad_h;
    t->pad_w = pad_w;
    // Has to come after every field is set, because a worker may start on the record at once.
    q(q.tasks->block[t->kind], t, &t->refused);
  }
  // The wait is needed even when nothing was refused: tasks still use the workspace, input and
  // output, which belong to the caller.
  return drain<mvr_f2k3_block_task>(pool, l.records, n, MVR_F2K3_BLOCK_TASK_BYTES,
                                    q.tasks->block);
}

// The plan covers one block (strategy 1) or many (3) alike.
mvr_status channels(Queue q, const float* input, int H, int W, int Cin, int pad_h, int pad_w,
                    const float* weights, const float* bias, int Cout, void* workspace,
                    float* output) {
  // Two phases with a wait between them: first each block is split by input channels into T tasks,
  // then by output channels into T tasks. Blocks are all queued together within a phase.
  dmtl_pool* pool = q.pool;
  const int T = dmtl_thread_count(pool);
  const mvr_f2k3_geometry g = mvr_conv2d_winograd_f2k3_geometry(H, W, Cin, pad_h, pad_w, Cout);
  const mvr_winograd_blocks bl = mvr_conv2d_winograd_channel_blocks(T, Cin, Cout);
  // A share is a whole number of chunks, bCi 32 and k 2 giving 64 channels. Every task therefore
  // starts on a chunk boundary, and the product phase finds the same chunks as if one task had
  // transformed them all.
  const int64_t in_width = int64_t(bl.bCi) * bl.k, out_width = int64_t(bl.bCo) * bl.j;
  // Largest number of input planes one task gathers. The last task takes the remainder: Cin 300
  // with shares of 64 and T 4 gives max(64, 108) = 108.
  const int64_t F = std::max<int64_t>(in_width, Cin - in_width * (T - 1));
  const int64_t rest = Cout - int64_t(bl.bCo) * (int64_t(bl.j) * T - 1);
  const int64_t G = std::max<int64_t>(bl.bCo, rest > 0 ? round_up4(rest) : 0);
  // One buffer serves both phases, so it takes the larger need. The formula repeats the one in the
  // workspace size and has to change together with it.
  const int64_t E = std::max(g.plane * F, 16 * g.tiles * G);
  const int n = mvr_conv2d_count_input_blocks(H, W, -pad_w, g.colEnd, -pad_h, g.rowEnd, 26, 3);
  // One area per block, because all blocks are transformed before any products are computed and
  // must be held at the same time.
  const Layout l = lay_out(workspace, T, n, n, g.V, E);
  mvr_conv2d_plan_input_blocks(-pad_w, g.colEnd, -pad_h, g.rowEnd, 26, g.OW, g.OH, 3, l.plan);
  // One slot for every pair of block and task, including those left empty: with T 4, task 2 of
  // block 1 is record 6. Both phases use the same slots.
  const int64_t count = int64_t(n) * T;
  const int64_t stride = MVR_F2K3_CHANNEL_TASK_BYTES;

  for (int i = 0; i < n; ++i) {
    mvr_winograd_block_record& b = l.plan[i];
    float* area = l.areas + i * (g.V / 4);
    // Keeps the block's area pointer in the plan for the second phase. Copying the bytes avoids
    // accessing slot through a pointer type it was not declared with.
    std::memcpy(b.slot, &area, sizeof area);
    const int r = std::min(b.bh - 2, g.OH - b.out_row);
    const int c = std::min(b.bw - 2, g.OW - b.out_col);
    const int kind = mvr_conv2d_winograd_f2k3_block_kind(r, c);
    const int N = mvr_conv2d_winograd_f2k3_block_tiles(kind, r, c);
    for (int k = 0; k < T; ++k) {
      auto* t = reinterpret_cast<mvr_f2k3_input_task*>(l.records + (int64_t(i) * T + k) * stride);
      *t = mvr_f2k3_input_task{};
      task_range(k, T, in_width, Cin, &t->first, &t->end);
      // Small channel counts leave some tasks with no range. Their records stay zeroed, so drain
      // does not run them either.
      if (kind == MVR_F2K3_NO_BLOCK || t->first >= t->end) continue;
      t->kind = kind;
      t->input = input + int64_t(t->first) * H * W;
      // 16 floats per tile and channel: with N 144, a range starting at channel 64 begins 147456
      // floats into the area. Tasks of one block therefore fill separate parts.
      t->X = area + int64_t(16) * N * t->first;
      t->buffers = l.buffers;
      t->H = H;
      t->W = W;
      t->row = b.row;
      t->col = b.col;
      t->colEnd = g.colEnd;
      t->rowEnd = g.rowEnd;
      // The product phase below uses the same bCi; a different value would make it look for the
      // chunks in the wrong places.
      t->Kc = bl.bCi;
      t->R = block_rows(kind, r);
      t->Q = block_cols(kind, c);
      t->N = N;
      t->buffer_stride = int32_t(E);
      t->pad_h = pad_h;
      t->pad_w = pad_w;
      q(q.tasks->input[kind], t, &t->refused);
    }
  }
  mvr_status status =
      drain<mvr_f2k3_input_task>(pool, l.records, count, stride, q.tasks->input);
  // Every product task reads all input channels of its block, so no phase two without a finished
  // phase one. After a failed wait workers may still read these records, which the next loop would
  // overwrite.
  if (status != MVR_SUCCESS) return status;

  // Packed weights take 16 floats for each input channel, rounded up to four, per output channel.
  // Cin 10 gives 16 * 12 = 192, so a range starting at output 32 begins at float 6144.
  const int64_t weight_row = 16 * round_up4(Cin);
  for (int i = 0; i < n; ++i) {
    const mvr_winograd_block_record& b = l.plan[i];
    float* area;
    // Gets back the area pointer stored by the first phase.
    std::memcpy(&area, b.slot, sizeof area);
    const int r = std::min(b.bh - 2, g.OH - b.out_row);
    const int c = std::min(b.bw - 2, g.OW - b.out_col);
    const int kind = mvr_conv2d_winograd_f2k3_block_kind(r, c);
    for (int k = 0; k < T; ++k) {
      auto* t = reinterpret_cast<mvr_f2k3_output_task*>(l.records + (int64_t(i) * T + k) * stride);
      *t = mvr_f2k3_output_task{};
      task_range(k, T, out_width, Cout, &t->first, &t->end);
      if (kind == MVR_F2K3_NO_BLOCK || t->first >= t->end) continue;
      t->kind = kind;
      t->weights = weights + weight_row * t->first;
      // Shared by all output tasks of the block, which only read it.
      t->X = area;
      // Bias and output stay at channel 0 because the output loop adds the absolute channel
      // itself; only the weights are moved ahead to the task's first channel.
      t->bias = bias;
      t->buffers = l.buffers;
      t->scratch = l.scratch;
      t->out = output + int64_t(b.out_row) * g.OW + b.out_col;
      t->Mc = bl.bCo;
      t->Kc = bl.bCi;
      t->Cin = Cin;
      t->OH = g.OH;
      t->OW = g.OW;
      t->rows = r;
      t->cols = c;
      t->N = mvr_conv2d_winograd_f2k3_block_tiles(kind, r, c);
      t->buffer_stride = int32_t(E);
      // The output tasks are the same functions for both paddings, since padding matters only
      // while the block is gathered.
      q(q.tasks->output[kind], t, &t->refused);
    }
  }
  // The final wait; its failure is returned as the result, and the output may then be incomplete.
  return drain<mvr_f2k3_output_task>(pool, l.records, count, stride, q.tasks->output);
}

// The strategy's plan, or the one-thread forward of the same padding.
mvr_status pool_forward(Queue q, const float* input, int H, int W, int Cin, int pad_h, int pad_w,
                        const float* weights, const float* bias, int Cout, void* workspace,
                        float* output) {
  const mvr_f2k3_geometry g = mvr_conv2d_winograd_f2k3_geometry(H, W, Cin, pad_h, pad_w, Cout);
  // Strategy 0 means that the work is not split, and it takes the one-thread path even on a large
  // pool.
  const int s = mvr_conv2d_winograd_f2k3_strategy(Cin, Cout, g.OH, g.OW);
  // Fewer than two workers is one thread: the blocking and the layout would
  // otherwise divide by the worker count.
  if (s == 0 || dmtl_thread_count(q.pool) < 2) {
    return (q.reflect ? mvr_conv2d_reflect_winograd_f2k3_forward
                      : mvr_conv2d_winograd_f2k3_forward)(input, H, W, Cin, pad_h, pad_w, weights,
                                                          bias, Cout, workspace, output);
  }
  const int n = mvr_conv2d_count_input_blocks(H, W, -pad_w, g.colEnd, -pad_h, g.rowEnd, 26, 3);
  // The same test with the same three values decides the workspace size. It has to match, because
  // the channel split needs an area for every block while the whole-block split reserves no more
  // than one per worker.
  if (mvr_conv2d_winograd_whole_blocks(s, n, dmtl_thread_count(q.pool))) {
    return spatial(q, input, H, W, Cin, pad_h, pad_w, weights, bias, Cout, workspace, output);
  }
  return channels(q, input, H, W, Cin, pad_h, pad_w, weights, bias, Cout, workspace, output);
}

}  // namespace

extern "C" {

// The three block kinds share one body per phase; the kind is in the record.
#define MVR_F2K3_TASK(name, body) \
  void mvr_conv2d_##name(void* record, int worker) { body(record, worker); }
// The pool passes only a record and a worker number, so the padding is fixed in the function
// itself instead of being another argument.
#define MVR_F2K3_COPY_TASK(name, body, reflect) \
  void mvr_conv2d_##name(void* record, int worker) { body(record, worker, reflect); }
MVR_F2K3_COPY_TASK(winograd_f2k3_block_task_full, block_body, false)
MVR_F2K3_COPY_TASK(winograd_f2k3_block_task_strip, block_body, false)
MVR_F2K3_COPY_TASK(winograd_f2k3_block_task_partial, block_body, false)
MVR_F2K3_COPY_TASK(winograd_f2k3_input_task_full, input_body, false)
MVR_F2K3_COPY_TASK(winograd_f2k3_input_task_strip, input_body, false)
MVR_F2K3_COPY_TASK(winograd_f2k3_input_task_partial, input_body, false)
MVR_F2K3_TASK(winograd_f2k3_output_task_full, output_body)
MVR_F2K3_TASK(winograd_f2k3_output_task_strip, output_body)
MVR_F2K3_TASK(winograd_f2k3_output_task_partial, output_body)
MVR_F2K3_COPY_TASK(reflect_winograd_f2k3_mt_block_full, block_body, true)
MVR_F2K3_COPY_TASK(reflect_winograd_f2k3_mt_block_full_width, block_body, true)
MVR_F2K3_COPY_TASK(reflect_winograd_f2k3_mt_block_any, block_body, true)
MVR_F2K3_COPY_TASK(reflect_winograd_f2k3_mt_transform_full_block, input_body, true)
MVR_F2K3_COPY_TASK(reflect_winograd_f2k3_mt_transform_full_width_block, input_body, true)
MVR_F2K3_COPY_TASK(reflect_winograd_f2k3_mt_transform_any_block, input_body, true)
#undef MVR_F2K3_COPY_TASK
#undef MVR_F2K3_TASK

mvr_status mvr_conv2d_winograd_f2k3_forward_spatial(dmtl_pool* pool, const float* input, int H,
                                                    int W, int Cin, int pad_h, int pad_w,
                                                    const float* weights, const float* bias,
                                                    int Cout, void* workspace, float* output) {
  // Goes straight to the whole-block split, without the choice of strategy or the fallback for
  // fewer than two workers that pool_forward makes.
  return spatial(Queue{pool, dmtl_add_task, &kZeroTasks, false}, input, H, W, Cin, pad_h, pad_w,
                 weights, bias, Cout, workspace, output);
}

mvr_status mvr_conv2d_winograd_f2k3_forward_channels(dmtl_pool* pool, int strategy,
                                                     const float* input, int H, int W, int Cin,
                                                     int pad_h, int pad_w, const float* weights,
                                                     const float* bias, int Cout,
                                                     void* workspace, float* output) {
  (void)strategy;
  // The strategy has no effect: the channel split is worked out again from the thread count and
  // the channel counts.
  return channels(Queue{pool, dmtl_add_task, &kZeroTasks, false}, input, H, W, Cin, pad_h, pad_w,
                  weights, bias, Cout, workspace, output);
}

mvr_status mvr_conv2d_reflect_winograd_f2k3_block_parallel(dmtl_pool* pool, const float* input,
                                                           int H, int W, int Cin, int pad_h,
                                                           int pad_w, const float* weights,
                                                           const float* bias, int Cout,
                                                           void* workspace, float* output) {
  // The mirrored table changes how blocks are gathered; planning, layout and products are shared
  // with zero padding.
  return spatial(Queue{pool, dmtl_add_task, &kReflectTasks, true}, input, H, W, Cin, pad_h,
                 pad_w, weights, bias, Cout, workspace, output);
}

mvr_status mvr_conv2d_reflect_winograd_f2k3_channel_parallel(
    dmtl_pool* pool, int strategy, const float* input, int H, int W, int Cin, int pad_h,
    int pad_w, const float* weights, const float* bias, int Cout, void* workspace,
    float* output) {
  (void)strategy;
  // Only the input tasks differ from the zero-padded channel split, and the strategy argument is
  // ignored here too.
  return channels(Queue{pool, dmtl_add_task, &kReflectTasks, true}, input, H, W, Cin, pad_h,
                  pad_w, weights, bias, Cout, workspace, output);
}

mvr_status mvr_conv2d_winograd_f2k3_forward_pool(smtl_pool* static_pool,
                                                 dmtl_pool* dynamic_pool, const float* input,
                                                 int H, int W, int Cin, int pad_h, int pad_w,
                                                 const float* weights, const float* bias,
                                                 int Cout, void* workspace, float* output) {
  (void)static_pool;
  // Only the dynamic pool is used; the static one is accepted and ignored.
  return mvr_conv2d_winograd_f2k3_forward_pool_with(dynamic_pool, dmtl_add_task, input, H, W, Cin,
                                                    pad_h, pad_w, weights, bias, Cout, workspace,
                                                    output);
}

// Takes the hand-over function as an argument. When add reports a failure, the task runs on the
// calling thread after the wait, so refusals alone do not make the forward fail.
mvr_status mvr_conv2d_winograd_f2k3_forward_pool_with(dmtl_pool* dynamic_pool,
                                                      mvr_f2k3_add_task_fn add,
                                                      const float* input, int H, int W, int Cin,
                                                      int pad_h, int pad_w, const float* weights,
                                                      const float* bias, int Cout,
                                                      void* workspace, float* output) {
  return pool_forward(Queue{dynamic_pool, add, &kZeroTasks, false}, input, H, W, Cin, pad_h,
                      pad_w, weights, bias, Cout, workspace, output);
}

mvr_status mvr_conv2d_reflect_winograd_f2k3_forward_mt(smtl_pool* static_pool,
                                                       dmtl_pool* dynamic_pool,
                                                       const float* input, int H, int W, int Cin,
                                                       int pad_h, int pad_w,
                                                       const float* weights, const float* bias,
                                                       int Cout, void* workspace, float* output) {
  (void)static_pool;
  return mvr_conv2d_reflect_winograd_f2k3_forward_mt_with(dynamic_pool, dmtl_add_task, input, H,
                                                          W, Cin, pad_h, pad_w, weights, bias,
                                                          Cout, workspace, output);
}

mvr_status mvr_conv2d_reflect_winograd_f2k3_forward_mt_with(
    dmtl_pool* dynamic_pool, mvr_f2k3_add_task_fn add, const float* input, int H, int W, int Cin,
    int pad_h, int pad_w, const float* weights, const float* bias, int Cout, void* workspace,
    float* output) {
  // Here the reflect flag matters: it sends the one-thread fallback to the mirrored forward, so
  // both paths pad alike.
  return pool_forward(Queue{dynamic_pool, add, &kReflectTasks, true}, input, H, W, Cin, pad_h,
                      pad_w, weights, bias, Cout, workspace, output);
}

}  // extern "C"
