// Unfolding plus matrix product: each group's input is unfolded into a
// column matrix (K = C_in K_h K_w rows of H_out W_out) and multiplied by the
// group's weight rows as they are; the bias is added per image afterwards.
// A 1x1 stride-1 unpadded kernel multiplies the input planes directly.
#include <algorithm>

#include "conv2d_util.h"
#include "mvr_conv2d_internal.h"
#include "mvr_gemm.h"
#include "mvr_op3_im2col.h"
#include "mvr_op3_matrix.h"

// Records sit at these fixed strides and the workspace size counts them, so a larger struct would
// run into the next task's slot. With 8-byte pointers the GEMM record takes 48 + 8 + 32 = 88
// bytes, an exact fit.
static_assert(sizeof(mvr_im2col_gemm_task_record) <= MVR_IM2COL_GEMM_RECORD_BYTES,
              "GEMM task record outgrows its reserved bytes");
static_assert(sizeof(mvr_im2col_unfold_task_record) <= MVR_IM2COL_UNFOLD_RECORD_BYTES,
              "unfold task record outgrows its reserved bytes");

namespace {

using conv2d::byte_offset;
using conv2d::load_record;
using conv2d::store_record;

// True when the column matrix would equal the input planes, C_in rows of H_in W_in pixels.
// Dilation does not matter to a kernel of one element. The size query and both forwards must
// decide alike, since the answer moves regions in the workspace.
bool is_shortcut(int K_h, int K_w, int S_h, int S_w, int P_h, int P_w) {
  return K_h == 1 && K_w == 1 && S_h == 1 && S_w == 1 && P_h == 0 && P_w == 0;
}

int64_t gemm_bytes(int m, int n, int K) { return mvr_sgemm_nn_workspace_size(1, m, n, K, K, n, n); }

// How the pool form cuts the product: column strips when HW >= M, else row
// strips; `share` is ceil(units / T).
struct Split {
  bool by_columns;
  int units, share;
  // Bytes of one task's GEMM area, sized for the largest strip so that all areas lie at equal
  // steps.
  int64_t task_gemm;
};

// T must be positive. With T = 4, M = 32 and HW = 49 the cut is by columns and share is 13;
// share_of then hands out 12, 12, 12 and 13 columns.
Split split_for(int T, int M, int HW, int K) {
  Split s;
  s.by_columns = HW >= M;
  s.units = s.by_columns ? HW : M;
  s.share = (s.units + T - 1) / T;
  s.task_gemm = s.by_columns ? gemm_bytes(M, s.share, K) : gemm_bytes(s.share, HW, K);
  return s;
}

// Units of task j: the first T*share - units tasks get one fewer.
int share_of(int j, int T, int share, int units) {
  // The counts add up to `units` exactly. With fewer units than tasks the first ones get 0 (T = 4
  // and 2 units give 0, 0, 1, 1), which is why the callers skip empty tasks.
  return j < T * share - units ? share - 1 : share;
}

void im2col_forward_single(int N, int G, int C_in, int H_in, int W_in, int C_out, int H_out,
                           int W_out, int K_h, int K_w, int P_h, int P_w, int S_h, int S_w, int D_h,
                           int D_w, const float* input, const float* weights, const float* bias,
                           void* workspace, float* output) {
  const int HW = H_out * W_out;
  const int K = C_in * K_h * K_w;
  const bool shortcut = is_shortcut(K_h, K_w, S_h, S_w, P_h, P_w);
  // The column matrix follows the GEMM scratch, as the one-thread size adds them up. The shortcut
  // reserves no bytes for it and leaves this pointer unused.
  float* columns = conv2d::float_at(workspace, gemm_bytes(C_out, HW, K));
  const int64_t in_group = int64_t{C_in} * H_in * W_in;
  const int64_t out_group = int64_t{C_out} * HW;
  for (int n = 0; n < N; ++n) {
    float* out_image = output + int64_t{n} * G * out_group;
    for (int g = 0; g < G; ++g) {
      const float* in = input + (int64_t{n} * G + g) * in_group;
      const float* B = in;
      if (!shortcut) {
        mvr_im2col_f32(in, C_in, H_in, W_in, K_h, K_w, P_h, P_w, S_h, S_w, D_h, D_w, H_out, W_out,
                       columns);
        B = columns;
      }
      mvr_sgemm_nn(C_out, HW, K, weights + int64_t{g} * C_out * K, K, B, HW, workspace, 1.0f, 0.0f,
                   out_image + g * out_group, HW);
    }
    // Runs once per image, after all its groups: the groups' outputs are contiguous, so they form
    // one matrix of G C_out rows with one bias value per row.
    if (bias != nullptr) {
      mvr_scale_add_row_bias(1, uint64_t(G) * C_out, HW, HW, bias, out_image, 1.0f, 1.0f);
    }
  }
}

// Each group takes up to two batches, unfolding and then the product, one after the other because
// all groups share the column matrix and the record slots. A failed batch returns at once, leaving
// the output partly written and the current image without its bias.
mvr_status im2col_forward_pool(smtl_pool* pool, int T, int N, int G, int C_in, int H_in, int W_in,
                               int C_out, int H_out, int W_out, int K_h, int K_w, int P_h, int P_w,
                               int S_h, int S_w, int D_h, int D_w, const float* input,
                               const float* weights, const float* bias, void* workspace,
                               float* output) {
  const int HW = H_out * W_out;
  const int K = C_in * K_h * K_w;
  const bool shortcut = is_shortcut(K_h, K_w, S_h, S_w, P_h, P_w);
  const Split split = split_for(T, C_out, HW, K);

  // Workspace: T GEMM areas, the column matrix, T GEMM records, T unfold records.
  int64_t at = split.task_gemm * T;
  float* columns = conv2d::float_at(workspace, at);
  // With the shortcut the records directly follow the GEMM areas; this has to match the terms
  // summed by mvr_conv2d_im2col_workspace_size.
  if (!shortcut) at += int64_t{4} * K * HW;
  char* gemm_records = byte_offset(workspace, at);
  char* unfold_records = gemm_records + int64_t{MVR_IM2COL_GEMM_RECORD_BYTES} * T;

  const int64_t in_group = int64_t{C_in} * H_in * W_in;
  const int64_t out_group = int64_t{C_out} * HW;
  // Floats of the column matrix that belong to one input channel, K_h K_w rows of HW. Splitting
  // the unfolding by channels thus gives each task its own block of rows.
  const int64_t col_plane = int64_t{K_h} * K_w * HW;
  const int unfold_share = (C_in + T - 1) / T;
  conv2d::StaticBatch batch(pool);

  for (int n = 0; n < N; ++n) {
    float* out_image = output + int64_t{n} * G * out_group;
    for (int g = 0; g < G; ++g) {
      const float* in = input + (int64_t{n} * G + g) * in_group;
      const float* B = in;
      if (!shortcut) {
        int first = 0;
        for (int j = 0; j < T; ++j) {
          const int count = share_of(j, T, unfold_share, C_in);
          if (count > 0) {
            const mvr_im2col_unfold_task_record r{in + first * int64_t{H_in} * W_in,
                                                  count,
                                                  H_in,
                                                  W_in,
                                                  K_h,
                                                  K_w,
                                                  P_h,
                                                  P_w,
                                                  S_h,
                                                  S_w,
                                                  D_h,
                                                  D_w,
                                                  H_out,
                                                  W_out,
                                                  columns + first * col_plane};
            char* slot = unfold_records + int64_t{MVR_IM2COL_UNFOLD_RECORD_BYTES} * j;
            store_record(slot, r);
            batch.add(&mvr_conv2d_im2col_unfold_task, slot);
          }
          first += count;
        }
        // The product reads every row of the column matrix, so all unfold tasks must be done
        // before the first GEMM task is queued.
        if (batch.finish() != MVR_SUCCESS) return MVR_FAILED_EXECUTION;
        B = columns;
      }
      const float* A = weights + int64_t{g} * C_out * K;
      float* C = out_image + g * out_group;
      int offset = 0;
      for (int j = 0; j < T; ++j) {
        const int count = share_of(j, T, split.share, split.units);
        if (count > 0) {
          mvr_im2col_gemm_task_record r{};
          r.rows = split.by_columns ? C_out : count;
          r.columns = split.by_columns ? count : HW;
          r.depth = K;
          r.lda = K;
          // Both strides stay HW even for a column strip, because the strip is a window into the
          // full-width matrices.
          r.ldb = HW;
          r.ldc = HW;
          r.alpha = 1.0f;
          r.beta = 0.0f;
          // The scratch goes with the task, not with the worker that runs it, so products running
          // at the same time never share an area, and a refused task can run on the calling
          // thread.
          r.workspace = byte_offset(workspace, split.task_gemm * j);
          // A column strip keeps all of A and shifts B and C by `offset` floats. A row strip keeps
          // all of B and shifts A by `offset` rows of K and C by `offset` rows of HW. Either way
          // the tasks write separate parts of C.
          r.a = split.by_columns ? A : A + int64_t{offset} * K;
          r.b = split.by_columns ? B + offset : B;
          r.c = split.by_columns ? C + offset : C + int64_t{offset} * HW;
          char* slot = gemm_records + int64_t{MVR_IM2COL_GEMM_RECORD_BYTES} * j;
          store_record(slot, r);
          batch.add(&mvr_conv2d_im2col_gemm_task, slot);
        }
        offset += count;
      }
      if (batch.finish() != MVR_SUCCESS) return MVR_FAILED_EXECUTION;
    }
    if (bias != nullptr) {
      mvr_scale_add_row_bias(1, uint64_t(G) * C_out, HW, HW, bias, out_image, 1.0f, 1.0f);
    }
  }
  return MVR_SUCCESS;
}

}  // namespace

extern "C" {

// Must mirror the layout the forwards use for the same T: one thread needs no records, and the
// shortcut needs neither column matrix nor unfold records. With T = 4, K = 27 and HW = 100 the
// matrix takes 10800 bytes and the records 4 x (88 + 72) = 640, on top of four GEMM areas.
int64_t mvr_conv2d_im2col_workspace_size(int T, int H_in, int W_in, int C_in, int H_out, int W_out,
                                         int K_h, int K_w, int S_h, int S_w, int P_h, int P_w,
                                         int C_out) {
  (void)H_in;
  (void)W_in;
  if (T <= 0) return 0;
  const int HW = H_out * W_out;
  const int K = C_in * K_h * K_w;
  const bool shortcut = is_shortcut(K_h, K_w, S_h, S_w, P_h, P_w);
  const int64_t col = shortcut ? 0 : int64_t{4} * K * HW;
  if (T == 1) return gemm_bytes(C_out, HW, K) + col;
  const Split split = split_for(T, C_out, HW, K);
  const int64_t records = shortcut ? MVR_IM2COL_GEMM_RECORD_BYTES
                                   : MVR_IM2COL_GEMM_RECORD_BYTES + MVR_IM2COL_UNFOLD_RECORD_BYTES;
  return T * (split.task_gemm + records) + col;
}

mvr_status mvr_conv2d_im2col_forward(const mvr_kernel_context* context, int N, int G, int C_in,
                                     int H_in, int W_in, int C_out, int H_out, int W_out, int K_h,
                                     int K_w, int P_h, int P_w, int S_h, int S_w, int D_h, int D_w,
                                     const float* input, const float* weights, const float* bias,
                                     void* workspace, float* output) {
  const int T = context->threads;
  // Nothing is written for a thread count below 1, in step with the workspace size of 0.
  if (T < 1) return MVR_SUCCESS;
  if (T == 1) {
    im2col_forward_single(N, G, C_in, H_in, W_in, C_out, H_out, W_out, K_h, K_w, P_h, P_w, S_h, S_w,
                          D_h, D_w, input, weights, bias, workspace, output);
    return MVR_SUCCESS;
  }
  return im2col_forward_pool(context->static_pool, T, N, G, C_in, H_in, W_in, C_out, H_out, W_out,
                             K_h, K_w, P_h, P_w, S_h, S_w, D_h, D_w, input, weights, bias,
                             workspace, output);
}

// The record is copied out first because its slot may be unaligned. The worker index is ignored,
// as the record already names the scratch area. The narrowing casts lose nothing: the forward
// filled these fields from int values.
void mvr_conv2d_im2col_gemm_task(void* record, int) {
  const auto r = load_record<mvr_im2col_gemm_task_record>(record);
  mvr_sgemm_nn_api(1, int(r.rows), int(r.columns), int(r.depth), int(r.lda), r.a, int(r.ldb), r.b,
                   r.alpha, r.beta, r.workspace, int(r.ldc), r.c);
}

void mvr_conv2d_im2col_unfold_task(void* record, int) {
  const auto r = load_record<mvr_im2col_unfold_task_record>(record);
  mvr_im2col_f32(r.input, r.channels, r.H_in, r.W_in, r.K_h, r.K_w, r.P_h, r.P_w, r.S_h, r.S_w,
                 r.D_h, r.D_w, r.H_out, r.W_out, r.columns);
}

}  // extern "C"
