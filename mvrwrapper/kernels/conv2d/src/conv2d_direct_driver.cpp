// The one driver of the direct families: workspace sizes, the single-thread
// walk, and the static-pool forms with their three work splits.
//
// Single thread: one accumulator, then one block buffer.
// Pool, small input: one block buffer (IB); T accumulators; k task records.
//   The calling thread copies each block, then the pool runs its k
//   output-channel blocks.
// Pool, c_out <= 16: T block buffers (IB each); T accumulators; n block
//   records. One task per block copies and computes it.
// Pool, c_out >= 17: n block buffers (IB each); T accumulators; n block
//   records; n k task records. All blocks are copied, then every
//   (block, output-channel block) pair is a task.
// Each task takes its worker's accumulator (and block buffer), so no two
// running tasks share scratch, and every output sums in the same order in
// every form.
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>

#include "conv2d_direct.h"
#include "conv2d_util.h"

namespace conv2d {
namespace direct {

namespace {

struct Walk {
  int H_out, W_out, c4;
  int col_start, col_end, row_start, row_end;
};

int round_up(int x, int m) { return (x + m - 1) / m * m; }

Walk make_walk(const Family& f, int H_in, int W_in, int P_h, int P_w, int c_out) {
  Walk w;
  w.H_out = (H_in + 2 * P_h - f.K) / f.S + 1;
  w.W_out = (W_in + 2 * P_w - f.K) / f.S + 1;
  w.c4 = round_up4(c_out);
  int m_r = 1, m_c = 1;
  f.multiples(c_out, &m_r, &m_c);
  w.row_start = -P_h;
  w.col_start = -P_w;
  w.row_end = f.S * (round_up(w.H_out, m_r) - 1) + f.K - P_h;
  w.col_end = f.S * (round_up(w.W_out, m_c) - 1) + f.K - P_w;
  return w;
}

int64_t buffer_bytes(const Family& f, int c_in) {
  return int64_t{c_in} * f.b * f.b * 4 + f.slack;
}
int64_t rounded_buffer(const Family& f, int c_in) { return (buffer_bytes(f, c_in) + 63) / 64 * 64; }

// Task-record slots per block: one per output-channel block (the 5x5
// stride-2 size keeps one spare slot for remainders of 13 to 15).
int64_t channel_slots(const Family& f, int c_out) {
  if (!f.tail_8_then_4) return (int64_t{c_out} + 15) / 16;
  const int r = c_out % 16;
  return c_out / 16 + (r == 0 ? 0 : r <= 8 ? 1 : 2);
}

bool small_input(const Family& f, int H_in, int W_in) { return H_in < f.small && W_in < f.small; }

int outputs(int extent, const Family& f) { return (extent - f.K) / f.S + 1; }

int kernel_index(int B) { return B / 4 - 1; }

// One output-channel block of width B over a copied block.
void compute_channel_block(const Family& f, int B, const float* block, int block_rows,
                           int block_cols, int c_in, const float* weights, float* accumulator,
                           int rows, int cols, float* output, int H_out, int W_out, int nch,
                           const float* bias) {
  const int L = outputs(block_rows, f), M = outputs(block_cols, f);
  std::memset(accumulator, 0, sizeof(float) * size_t(L) * M * B);
  const mvr_direct_kernel_fn k = f.kernels[kernel_index(B)];
  const int64_t plane = int64_t{block_rows} * block_cols;
  const int64_t per_channel = int64_t{f.K} * f.K * B;
  int c = 0;
  for (; c + 8 <= c_in; c += 8) k(block + c * plane, L, M, 8, weights + c * per_channel, accumulator);
  if (c < c_in) k(block + c * plane, L, M, c_in - c, weights + c * per_channel, accumulator);
  f.stores[kernel_index(B)](accumulator, bias, rows, cols, output, H_out, W_out, nch, M);
}

// Every output-channel block of one copied block.
void compute_block(const Family& f, const float* block, int block_rows, int block_cols, int c_in,
                   const float* converted, int c_out, int c4, float* accumulator, float* output,
                   int H_out, int W_out, int out_row, int out_col, const float* bias) {
  const int L = outputs(block_rows, f), M = outputs(block_cols, f);
  const int rows = std::min(L, H_out - out_row), cols = std::min(M, W_out - out_col);
  const int64_t taps = int64_t{f.K} * f.K * c_in;
  const int64_t plane = int64_t{H_out} * W_out;
  float* at = output + int64_t{out_row} * W_out + out_col;
  for (int o = 0; o < c4;) {
    const int B = block_width(f, o, c4);
    compute_channel_block(f, B, block, block_rows, block_cols, c_in, converted + o * taps,
                          accumulator, rows, cols, at + o * plane, H_out, W_out,
                          std::min(B, c_out - o), bias + o);
    o += B;
  }
}

// The output position after a block; it returns to column 0 once the
// block row has reached the output's width (blocks of the rounded walk can
// step past W_out).
void advance_output(const Family& f, int block_rows, int block_cols, int W_out, int* out_row,
                    int* out_col) {
  *out_col += outputs(block_cols, f);
  if (*out_col >= W_out) {
    *out_col = 0;
    *out_row += outputs(block_rows, f);
  }
}

}  // namespace

int workspace_32(int64_t bytes) { return bytes < 0 || bytes > INT_MAX ? -1 : int(bytes); }

int64_t workspace_bytes(const Family& f, int T, int H_in, int W_in, int c_in, int P_h, int P_w,
                        int c_out) {
  if (T <= 1) return f.acc_bytes + buffer_bytes(f, c_in);
  const int64_t IB = rounded_buffer(f, c_in), k = channel_slots(f, c_out);
  if (small_input(f, H_in, W_in)) return IB + T * f.acc_bytes + k * MVR_DIRECT_TASK_RECORD_BYTES;
  const Walk w = make_walk(f, H_in, W_in, P_h, P_w, c_out);
  const int64_t n = mvr_conv2d_direct_count_blocks(f.K, f.K, f.S, f.S, w.col_start, w.col_end,
                                                   w.row_start, w.row_end, f.b);
  if (c_out <= 16) return T * (IB + f.acc_bytes) + n * MVR_DIRECT_BLOCK_RECORD_BYTES;
  return T * f.acc_bytes +
         n * (IB + k * MVR_DIRECT_TASK_RECORD_BYTES + MVR_DIRECT_BLOCK_RECORD_BYTES);
}

mvr_status forward(const Family& f, const float* input, int H_in, int W_in, int c_in, int P_h,
                   int P_w, const float* converted, int c_out, void* workspace, float* output,
                   const float* bias) {
  const Walk w = make_walk(f, H_in, W_in, P_h, P_w, c_out);
  float* accumulator = static_cast<float*>(workspace);
  float* buffer = float_at(workspace, f.acc_bytes);
  int row_pos = w.row_start, col_pos = w.col_start, out_row = 0, out_col = 0, br = 0, bc = 0;
  while (f.copy(input, H_in, W_in, c_in, w.col_start, w.col_end, w.row_start, w.row_end, &row_pos,
                &col_pos, buffer, &br, &bc)) {
    compute_block(f, buffer, br, bc, c_in, converted, c_out, w.c4, accumulator, output, w.H_out,
                  w.W_out, out_row, out_col, bias);
    advance_output(f, br, bc, w.W_out, &out_row, &out_col);
  }
  return MVR_SUCCESS;
}

namespace {

// Task records of every output-channel block of one copied block, written
// from the first slot on; each is added to the batch when there is one.
void add_channel_tasks(const Family& f, StaticBatch* batch, char* slots, const float* block, int br,
                       int bc, int c_in, const float* converted, int c_out, int c4,
                       float* accumulators, float* output, int H_out, int W_out, int out_row,
                       int out_col, const float* bias) {
  const int L = outputs(br, f), M = outputs(bc, f);
  const int64_t taps = int64_t{f.K} * f.K * c_in;
  const int64_t plane = int64_t{H_out} * W_out;
  int j = 0;
  for (int o = 0; o < c4; ++j) {
    mvr_direct_task_record t{};
    t.block = block;
    t.block_rows = br;
    t.block_cols = bc;
    t.B = block_width(f, o, c4);
    t.weights = converted + o * taps;
    t.accumulator = accumulators;
    t.H_out = H_out;
    t.W_out = W_out;
    t.L = L;
    t.M = M;
    t.rows = std::min(L, H_out - out_row);
    t.cols = std::min(M, W_out - out_col);
    t.c_in = c_in;
    t.nch = std::min(t.B, c_out - o);
    t.output = output + o * plane + int64_t{out_row} * W_out + out_col;
    t.bias = bias + o;
    char* slot = slots + int64_t{j} * MVR_DIRECT_TASK_RECORD_BYTES;
    store_record(slot, t);
    if (batch != nullptr) batch->add(f.channel_task, slot);
    o += t.B;
  }
}

// Output area of a planned block: a full block's outputs each way, or what
// is left of the output at its edges. Only the two positions are read (a
// whole record is some hundred bytes, and large frames plan thousands).
int64_t block_area(const Family& f, const Walk& w, const char* record) {
  int out_row = 0, out_col = 0;
  std::memcpy(&out_row, record + offsetof(mvr_direct_block_record, out_row), sizeof(int));
  std::memcpy(&out_col, record + offsetof(mvr_direct_block_record, out_col), sizeof(int));
  const int full = outputs(f.b, f);
  return int64_t{std::max(0, std::min(full, w.H_out - out_row))} *
         std::max(0, std::min(full, w.W_out - out_col));
}

void no_block(void*, int) {}

// Blocks go to the workers in runs of consecutive blocks, cut at equal
// shares of the output area (edge blocks are smaller), the largest run on
// the calling thread's list (it starts first). Dealt in block order, the
// pool's turn gave each worker every T-th block (or channel block), whose
// areas summed unevenly, and the blocks that ran at the same time lay side
// by side, writing the same cache lines of each output row at their shared
// edge: with 12-column blocks (3x3 stride 2), nearly every line of a row
// is shared. Runs keep concurrent blocks a run apart. On four threads,
// against one: 3x3 stride 2, 3 -> 32 channels, 300 x 300 input 0.95 ->
// 0.50-0.56; 5x5, 3 -> 16 channels, 64 x 64 0.56-0.62 -> 0.43.
struct Runs {
  int parts = 0, longest = 0;
  int first[MVR_POOL_MAX_THREADS], count[MVR_POOL_MAX_THREADS], order[MVR_POOL_MAX_THREADS];
};

Runs cut_runs(const Family& f, const Walk& w, const char* records, int n, int threads) {
  auto area_of = [&](int i) {
    return block_area(f, w, records + int64_t{i} * MVR_DIRECT_BLOCK_RECORD_BYTES);
  };
  Runs r;
  if (n < 1) return r;  // no block, no run
  int64_t total = 0;
  for (int i = 0; i < n; ++i) total += area_of(i);
  r.parts = std::max(1, std::min({threads, n, MVR_POOL_MAX_THREADS}));
  int64_t area[MVR_POOL_MAX_THREADS];
  int64_t sum = 0;
  for (int part = 0, i = 0; part < r.parts; ++part) {
    // The cut nearest this part's share, leaving a block for each later part.
    const int64_t target = total * (part + 1) / r.parts, before = sum;
    r.first[part] = i;
    sum += area_of(i++);
    for (int64_t next = 0; i < n - (r.parts - 1 - part); sum += next, ++i) {
      next = area_of(i);
      if (sum + next / 2 >= target) break;
    }
    if (part == r.parts - 1) {
      for (; i < n; ++i) sum += area_of(i);
    }
    r.count[part] = i - r.first[part];
    area[part] = sum - before;
    r.longest = std::max(r.longest, r.count[part]);
    // Largest area first, in block order among equals.
    int at = part;
    for (; at > 0 && area[r.order[at - 1]] < area[part]; --at) r.order[at] = r.order[at - 1];
    r.order[at] = part;
  }
  return r;
}

// Adds `per_block` tasks of each block, task (i, j) with argument
// argument(i, j), a run to each of the pool's lists: runs are added
// interleaved, and a run that has ended gives an empty task so that each
// run keeps its place in the turn.
template <class Argument>
void deal_runs(const Runs& r, StaticBatch* batch, mvr_task_fn task, int per_block,
               Argument argument) {
  for (int t = 0; t < r.longest * per_block; ++t)
    for (int k = 0; k < r.parts; ++k) {
      const int run = r.order[k];
      if (t < r.count[run] * per_block)
        batch->add(task, argument(r.first[run] + t / per_block, t % per_block));
      else
        batch->add(&no_block, nullptr);
    }
}

}  // namespace

mvr_status forward_pool(const Family& f, smtl_pool* pool, int T, const float* input, int H_in,
                        int W_in, int c_in, int P_h, int P_w, const float* converted, int c_out,
                        void* workspace, float* output, const float* bias) {
  const Walk w = make_walk(f, H_in, W_in, P_h, P_w, c_out);
  const int64_t IB = rounded_buffer(f, c_in);
  StaticBatch batch(pool);

  if (small_input(f, H_in, W_in)) {
    float* buffer = static_cast<float*>(workspace);
    float* accumulators = float_at(workspace, IB);
    char* slots = byte_offset(workspace, IB + T * f.acc_bytes);
    int row_pos = w.row_start, col_pos = w.col_start, out_row = 0, out_col = 0, br = 0, bc = 0;
    while (f.copy(input, H_in, W_in, c_in, w.col_start, w.col_end, w.row_start, w.row_end,
                  &row_pos, &col_pos, buffer, &br, &bc)) {
      add_channel_tasks(f, &batch, slots, buffer, br, bc, c_in, converted, c_out, w.c4,
                        accumulators, output, w.H_out, w.W_out, out_row, out_col, bias);
      if (batch.finish() != MVR_SUCCESS) return MVR_FAILED_EXECUTION;
      advance_output(f, br, bc, w.W_out, &out_row, &out_col);
    }
    return MVR_SUCCESS;
  }

  const int n = mvr_conv2d_direct_count_blocks(f.K, f.K, f.S, f.S, w.col_start, w.col_end,
                                               w.row_start, w.row_end, f.b);
  const bool one_channel_block = c_out <= 16;
  // Buffers: T per-worker ones, or one per block.
  const int64_t buffers = one_channel_block ? T : n;
  float* accumulators = float_at(workspace, buffers * IB);
  char* records = byte_offset(workspace, buffers * IB + T * f.acc_bytes);
  mvr_conv2d_direct_plan_blocks(f.K, f.K, f.S, f.S, w.col_start, w.col_end, w.row_start, w.row_end,
                                f.b, records);
  for (int i = 0; i < n; ++i) {
    char* slot = records + int64_t{i} * MVR_DIRECT_BLOCK_RECORD_BYTES;
    mvr_direct_block_record r = load_record<mvr_direct_block_record>(slot);
    r.input = input;
    r.H_in = H_in;
    r.W_in = W_in;
    r.c_in = c_in;
    r.col_start = w.col_start;
    r.col_end = w.col_end;
    r.row_start = w.row_start;
    r.row_end = w.row_end;
    r.buffer = one_channel_block ? static_cast<float*>(workspace) : float_at(workspace, i * IB);
    r.output = output;
    r.H_out = w.H_out;
    r.W_out = w.W_out;
    r.accumulator = accumulators;
    r.c_out = c_out;
    r.c4 = w.c4;
    r.converted = converted;
    r.bias = bias;
    store_record(slot, r);
  }
  // Channel blocks of every block (the same for all blocks).
  int per_block = 1;
  if (!one_channel_block) {
    per_block = 0;
    for (int o = 0; o < w.c4; o += block_width(f, o, w.c4)) ++per_block;
  }
  // Runs where a block has fewer tasks than the pool has workers; with
  // more, the tasks of one block (different output planes) are what run at
  // the same time, dealt in turn as they come. The same runs in both
  // phases below: a worker computes the blocks it copied.
  const int threads = smtl_thread_count(pool);
  const bool in_runs = per_block < threads;
  const Runs runs = in_runs ? cut_runs(f, w, records, n, threads) : Runs{};
  auto deal = [&](mvr_task_fn task, int tasks_per_block, auto argument) {
    if (in_runs) return deal_runs(runs, &batch, task, tasks_per_block, argument);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < tasks_per_block; ++j) batch.add(task, argument(i, j));
  };
  deal(one_channel_block ? f.block_task : f.copy_task, 1, [records](int i, int) {
    return static_cast<void*>(records + int64_t{i} * MVR_DIRECT_BLOCK_RECORD_BYTES);
  });
  if (batch.finish() != MVR_SUCCESS) return MVR_FAILED_EXECUTION;
  if (one_channel_block) return MVR_SUCCESS;

  // Every block is copied: one task per (block, output-channel block).
  const int64_t k = channel_slots(f, c_out);
  char* slots = records + int64_t{n} * MVR_DIRECT_BLOCK_RECORD_BYTES;
  for (int i = 0; i < n; ++i) {
    const mvr_direct_block_record r =
        load_record<mvr_direct_block_record>(records + int64_t{i} * MVR_DIRECT_BLOCK_RECORD_BYTES);
    add_channel_tasks(f, nullptr, slots + i * k * MVR_DIRECT_TASK_RECORD_BYTES, r.buffer,
                      r.block_rows, r.block_cols, c_in, converted, c_out, w.c4, accumulators,
                      output, w.H_out, w.W_out, r.out_row, r.out_col, bias);
  }
  deal(f.channel_task, per_block, [slots, k](int i, int j) {
    return static_cast<void*>(slots + (i * k + j) * MVR_DIRECT_TASK_RECORD_BYTES);
  });
  return batch.finish();
}

void channel_task(const Family& f, void* record, int worker) {
  const mvr_direct_task_record t = load_record<mvr_direct_task_record>(record);
  if ((t.B != 16 && t.B != 12 && t.B != 8 && t.B != 4) || f.kernels[kernel_index(t.B)] == nullptr)
    return;
  float* accumulator = float_at(t.accumulator, worker * f.acc_bytes);
  compute_channel_block(f, t.B, t.block, t.block_rows, t.block_cols, t.c_in, t.weights,
                        accumulator, t.rows, t.cols, t.output, t.H_out, t.W_out, t.nch, t.bias);
}

void block_task(const Family& f, void* record, int worker) {
  const mvr_direct_block_record r = load_record<mvr_direct_block_record>(record);
  float* buffer = float_at(r.buffer, worker * rounded_buffer(f, r.c_in));
  float* accumulator = float_at(r.accumulator, worker * f.acc_bytes);
  int row_pos = r.row_pos, col_pos = r.col_pos, br = 0, bc = 0;
  if (!f.copy(r.input, r.H_in, r.W_in, r.c_in, r.col_start, r.col_end, r.row_start, r.row_end,
              &row_pos, &col_pos, buffer, &br, &bc))
    return;
  compute_block(f, buffer, br, bc, r.c_in, r.converted, r.c_out, r.c4, accumulator, r.output,
                r.H_out, r.W_out, r.out_row, r.out_col, r.bias);
}

void copy_task(const Family& f, void* record) {
  mvr_direct_block_record r = load_record<mvr_direct_block_record>(record);
  f.copy(r.input, r.H_in, r.W_in, r.c_in, r.col_start, r.col_end, r.row_start, r.row_end,
         &r.row_pos, &r.col_pos, r.buffer, &r.block_rows, &r.block_cols);
  store_record(record, r);
}

}  // namespace direct
}  // namespace conv2d
