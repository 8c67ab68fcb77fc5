/*
 * Scores each pixel or patch of one image against horizontally displaced ones in a second image,
 * giving one output plane per displacement. Two routes lead there: when product_path holds, a
 * matrix product per image row yields all pixel pairs at once and the wanted diagonals are read
 * out; otherwise patches are compared one by one on bordered copies. Both routes first make
 * pixel-interleaved copies, optionally normalised, and split their work by rows over the pool. The
 * workspace is shared by all parts, so each part writes only its own rows, matrix and scratch
 * block.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "mvr_gemm.h"
#include "mvr_op3_correlation.h"
#include "mvr_vec_math.h"
#include "ops3_common.h"
#include "ops3_patch.h"

namespace {

struct Geometry {
  int64_t w, h, c, n;
  int64_t k, v, s1, s2, md, pad, shift;
  int64_t wo, ho, d_count, start;  // start: first displacement
  int64_t pw, ph;                  // padded copy
};

Geometry geometry(const mvr_tensor_desc* in, const mvr_tensor_desc* out, const mvr_correlation1d_param* p) {
  Geometry g;
  g.w = static_cast<int64_t>(in->dims[0]);
  g.h = static_cast<int64_t>(in->dims[1]);
  g.c = static_cast<int64_t>(in->dims[2]);
  g.n = static_cast<int64_t>(in->dims[3]);
  g.k = static_cast<int64_t>(p->kernel_size);
  // Half the kernel, used as the border above and below only: displacement is horizontal, so rows
  // need no more than the patch's own reach. The sides use pad instead.
  g.v = (g.k - 1) / 2;
  g.s1 = static_cast<int64_t>(p->stride_1);
  g.s2 = static_cast<int64_t>(p->stride_2);
  g.md = static_cast<int64_t>(p->max_displacement);
  g.pad = static_cast<int64_t>(p->pad);
  g.shift = p->pad_shift;
  g.wo = static_cast<int64_t>(out->dims[0]);
  g.ho = static_cast<int64_t>(out->dims[1]);
  g.d_count = static_cast<int64_t>(out->dims[2]);
  const int64_t reach = g.s2 == 0 ? 0 : g.md / g.s2;
  // Counted in steps of stride_2. With max_displacement 4 and stride_2 2 the search starts at -2,
  // so five output channels cover offsets -4, -2, 0, 2 and 4. The number of displacements comes
  // from the output's channels, not from this range.
  g.start = p->single_direction == 1 ? 0 : -reach;
  g.pw = g.w + 2 * g.pad;
  g.ph = g.h + 2 * g.v;
  return g;
}

// With one-pixel patches and unit strides a score is a plain dot product over channels, which is
// what lets a row be done as one matrix product.
bool product_path(const mvr_correlation1d_param* p) {
  return p->kernel_size == 1 && p->stride_1 == 1 && p->stride_2 == 1 && p->pad == p->max_displacement &&
         p->correlation_type == 0;
}

// Never below 1. The size function and the forward both use this value, so the padded copies start
// at the same offset in each.
int threads_of(const mvr_kernel_context* ctx) { return ctx != nullptr && ctx->threads > 1 ? ctx->threads : 1; }

size_t product_ws(const Geometry& g) {
  return static_cast<size_t>(mvr_sgemm_nt_workspace_size(1, static_cast<int>(g.w), static_cast<int>(g.w),
                                                         static_cast<int>(g.c), static_cast<int>(g.c),
                                                         static_cast<int>(g.c), static_cast<int>(g.w)));
}

// Rows [y0, y1) of a planar image into the pixel-interleaved copy, `left`
// columns in and `top` rows down; columns that fall outside are dropped.
void copy_rows(const float* src, const Geometry& g, int64_t y0, int64_t y1, int64_t top, int64_t left,
               int64_t width, float* dst) {
  for (int64_t y = y0; y < y1; ++y) {
    float* row = dst + (y + top) * width * g.c;
    // Only the rows in the range are cleared, so parallel ranges do not touch each other's rows.
    // Border rows above and below are left to the caller.
    std::memset(row, 0, sizeof(float) * width * g.c);
    for (int64_t x = 0; x < g.w; ++x) {
      const int64_t px = x + left;
      // A pad_shift larger than pad makes left negative: with left = -1, input column 0 is dropped
      // and column 1 lands in copy column 0.
      if (px < 0 || px >= width) continue;
      for (int64_t ch = 0; ch < g.c; ++ch) row[px * g.c + ch] = src[(ch * g.h + y) * g.w + x];
    }
  }
}

// Mean removal and RMS normalisation of every pixel of `rows` rows.
void normalise(float* rows, int64_t pixels, int64_t c) {
  // The mean has to go first, so that the RMS taken next is the standard deviation over the
  // channels. The small eps keeps an all-zero border pixel at zero instead of 0 / 0.
  mvr_row_sub_mean_f32(0, static_cast<int>(pixels), static_cast<int>(c), static_cast<int>(c), rows, rows);
  mvr_row_rms_normalize_f32(static_cast<uint64_t>(pixels), static_cast<uint64_t>(c), static_cast<uint64_t>(c), rows,
                            rows, 1e-9f);
}

}  // namespace

extern "C" {

mvr_status mvr_correlation1d_workspace_size(const mvr_kernel_context* ctx, const mvr_tensor_desc* input,
                                            const mvr_tensor_desc* output, const mvr_correlation1d_param* param,
                                            size_t* bytes) {
  if (ctx == nullptr || input == nullptr || output == nullptr || param == nullptr || bytes == nullptr)
    return MVR_INVALID_ARGUMENTS;
  if (!ops3::is_f32(input)) return MVR_NOT_IMPLEMENTED;
  const Geometry g = geometry(input, output, param);
  // Per thread there is one w x w matrix and one product scratch block; the padded copies and the
  // gathered scores are shared.
  const int64_t t = threads_of(ctx);
  *bytes = static_cast<size_t>(4 * (t * g.w * g.w + 4 * g.c * g.pw * g.ph + g.wo * g.ho * g.d_count)) +
           static_cast<size_t>(t) * product_ws(g) + (t != 1 ? 88 * static_cast<size_t>(t) : 0);
  return MVR_SUCCESS;
}

mvr_status mvr_correlation1d_forward(const mvr_kernel_context* ctx, const float* alpha_ptr,
                                     const mvr_tensor_desc* input, const float* input0, const float* input1,
                                     const mvr_correlation1d_param* param, const void*, void* workspace,
                                     const float* beta_ptr, const mvr_tensor_desc* output, float* out) {
  if (!ops3::is_f32(input)) return MVR_NOT_SUPPORTED;
  const int type = param->correlation_type;
  // Other types return success without writing the output.
  if (type != 0 && type != 1) return MVR_SUCCESS;
  const Geometry g = geometry(input, output, param);
  const int parts = ops3::pool_threads(ctx);
  float* matrices = static_cast<float*>(workspace);
  float* copy0 = matrices + threads_of(ctx) * g.w * g.w;
  float* copy1 = copy0 + g.c * g.pw * g.ph;
  // Skips four copy-sized areas, though only the first two are used here; the size function counts
  // the same four.
  float* gathered = copy0 + 4 * g.c * g.pw * g.ph;
  char* gemm_ws = reinterpret_cast<char*>(gathered + g.wo * g.ho * g.d_count);
  const size_t gemm_block = product_ws(g);
  const int64_t plane = g.wo * g.ho;
  mvr_status st = MVR_SUCCESS;
  for (int64_t img = 0; img < g.n && st == MVR_SUCCESS; ++img) {
    const float* a = input0 + img * g.c * g.h * g.w;
    const float* b = input1 + img * g.c * g.h * g.w;
    float* o = out + img * g.d_count * plane;
    if (product_path(param)) {
      // These copies have no border, so row y sits at y * w * c and each range can normalise the
      // rows it has just copied.
      st = ops3::run_ranges(ctx, g.h, parts, [&](int64_t y0, int64_t y1, int) {
        copy_rows(a, g, y0, y1, 0, 0, g.w, copy0);
        copy_rows(b, g, y0, y1, 0, 0, g.w, copy1);
        if (param->mvn != 0) {
          normalise(copy0 + y0 * g.w * g.c, (y1 - y0) * g.w, g.c);
          normalise(copy1 + y0 * g.w * g.c, (y1 - y0) * g.w, g.c);
        }
      });
      // A failed run may have left rows uncopied, so the products must not start.
      if (st != MVR_SUCCESS) return st;
      const float inv_c = 1.0f / static_cast<float>(g.c);
      st = ops3::run_ranges(ctx, g.h, parts, [&](int64_t y0, int64_t y1, int part) {
        float* m = matrices + part * g.w * g.w;
        const int w = static_cast<int>(g.w), c = static_cast<int>(g.c);
        for (int64_t y = y0; y < y1; ++y) {
          // m[x * w + col] becomes the dot product of pixel x of the first image and pixel col of
          // the second, scaled by 1 / c.
          mvr_sgemm_nt(1, w, w, c, c, copy0 + y * g.w * g.c, c, copy1 + y * g.w * g.c, inv_c, 0.0f,
                       gemm_ws + gemm_block * part, w, m);
          for (int64_t d = 0; d < g.d_count; ++d)
            for (int64_t x = 0; x < g.wo && x < g.w; ++x) {
              // Each displacement reads one diagonal of the matrix. With max_displacement 2, no
              // shift, w = 5 and x = 3, d = 0 to 4 reads columns 1 to 5; column 5 lies outside the
              // row and gives 0.
              const int64_t col = x + g.shift - g.md + d;
              o[(d * g.ho + y) * g.wo + x] = (col >= 0 && col < g.w) ? m[x * g.w + col] : 0.0f;
            }
        }
      });
      continue;
    }
    // General path: zero-bordered copies with v rows above and below and the
    // horizontal padding shifted by pad_shift.
    const int64_t left = g.pad - g.shift;
    // copy_rows clears only the image rows, so the v border rows at each end are zeroed here for
    // every image. With kernel_size 1, v is 0 and nothing is cleared.
    std::memset(copy0, 0, sizeof(float) * g.v * g.pw * g.c);
    std::memset(copy1, 0, sizeof(float) * g.v * g.pw * g.c);
    std::memset(copy0 + (g.v + g.h) * g.pw * g.c, 0, sizeof(float) * g.v * g.pw * g.c);
    std::memset(copy1 + (g.v + g.h) * g.pw * g.c, 0, sizeof(float) * g.v * g.pw * g.c);
    st = ops3::run_ranges(ctx, g.h, parts, [&](int64_t y0, int64_t y1, int) {
      copy_rows(a, g, y0, y1, g.v, left, g.pw, copy0);
      copy_rows(b, g, y0, y1, g.v, left, g.pw, copy1);
    });
    if (st != MVR_SUCCESS) return st;
    // Runs over the whole copy, so it has to wait until every range has been copied.
    if (param->mvn != 0) {
      normalise(copy0, g.pw * g.ph, g.c);
      normalise(copy1, g.pw * g.ph, g.c);
    }
    const int64_t n = g.k * g.c, stride = g.pw * g.c;
    const float divisor = static_cast<float>(g.k * g.k * g.c);
    const float alpha = alpha_ptr != nullptr ? *alpha_ptr : 1.0f;
    const float beta = beta_ptr != nullptr ? *beta_ptr : 0.0f;
    st = ops3::run_ranges(ctx, g.ho, parts, [&](int64_t i0, int64_t i1, int) {
      for (int64_t i = i0; i < i1; ++i)
        for (int64_t j = 0; j < g.wo; ++j) {
          const int64_t x1 = g.md + j * g.s1;
          // No vertical offset is added: with kernel_size 3 the first patch covers copy rows 0 to
          // 2, and its centre, row 1, is input row 0.
          const float* pa = copy0 + (i * g.s1 * g.pw + x1) * g.c;
          float* dst = gathered + (i * g.wo + j) * g.d_count;
          for (int64_t d = 0; d < g.d_count; ++d) {
            // The farthest step left is at most max_displacement, which x1 already includes, so
            // the column stays at or above 0.
            const float* pb = copy1 + (i * g.s1 * g.pw + x1 + g.s2 * (g.start + d)) * g.c;
            dst[d] = type == 0 ? ops3::compare<0>(pa, pb, g.k, n, stride, divisor)
                               : ops3::compare<1>(pa, pb, g.k, n, stride, divisor);
          }
        }
      // A range reads back only the scores it has just gathered, so the move into planes needs no
      // second run. With wo = 4, ho = 2 and 3 displacements, pixel (1, 2) at d = 1 moves from
      // gathered[19] to o[14].
      for (int64_t i = i0; i < i1; ++i)
        for (int64_t j = 0; j < g.wo; ++j)
          for (int64_t d = 0; d < g.d_count; ++d) {
            const float val = gathered[(i * g.wo + j) * g.d_count + d];
            float& y = o[(d * g.ho + i) * g.wo + j];
            y = beta != 0.0f ? val * alpha + y * beta : val * alpha;
          }
    });
  }
  return st;
}

}  // extern "C"
