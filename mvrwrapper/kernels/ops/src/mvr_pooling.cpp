// Pooling forwards. Max and max-with-index give the same values whatever
// variant the choice rule picks, so they run one cell-by-cell path. The
// averages differ between variants in the grouping of their additions and in
// multiplying by a reciprocal, so each variant keeps its own order.
#include <algorithm>
#include <cfloat>
#include <cstdint>

#include "dz/simd.h"
#include "mvr_lane_ops.h"
#include "mvr_op_pooling.h"
#include "mvr_op_split.h"
#include "mvr_pool_window.h"

#if defined(__AVX2__) && !DZ_NATIVE_NEON
#include <immintrin.h>
#define DZ_POOL_AVX2 1
#else
#define DZ_POOL_AVX2 0
#endif

namespace {

struct Geometry {
  int64_t images, channels;
  int H, W, oH, oW, kH, kW, sH, sW, pH, pW;
};

enum Variant { kNone, kGeneric, kStride1, kStride2, kStride3, kStride4, k3x3Stride2 };

Geometry geometry(const mvr_pooling_param* p, const mvr_tensor_desc* in, const mvr_tensor_desc* out) {
  Geometry g;
  g.images = static_cast<int64_t>(in->dims[3]);
  g.channels = static_cast<int64_t>(in->dims[2]);
  g.H = static_cast<int>(in->dims[1]);
  g.W = static_cast<int>(in->dims[0]);
  g.oH = static_cast<int>(out->dims[1]);
  g.oW = static_cast<int>(out->dims[0]);
  g.kH = static_cast<int>(p->kernel_h);
  g.kW = static_cast<int>(p->kernel_w);
  g.sH = static_cast<int>(p->stride_h);
  g.sW = static_cast<int>(p->stride_w);
  g.pH = static_cast<int>(p->pad_h);
  g.pW = static_cast<int>(p->pad_w);
  return g;
}

Variant choose(const Geometry& g) {
  if (g.kH == 3 && g.kW == 3 && g.sH == 2 && g.sW == 2) return k3x3Stride2;
  if (g.sW > 4) return kGeneric;
  if (g.sW < 1 || g.sH < 1) return kNone;
  if (g.kW % g.sW != 0 || g.kH % g.sH != 0) return kGeneric;
  return static_cast<Variant>(kStride1 + g.sW - 1);
}

using Span = mvr_ops::PoolSpan;

// Method 1 counts the padding.
Span span(int64_t start, int k, int in, int pad, int method) {
  return mvr_ops::pool_span(start, k, in, pad, method == 1);
}

// Lane j of the window column kx for four output columns starting at r.
inline float32x4_t column_lanes(const float* r, int sW, int kx, int kW) {
  if (sW == 1) return vld1q_f32(r + kx);
  if (sW == 2) {
    // Deinterleaving loads stay inside the four windows: a pair (kx, kx + 1)
    // ends at the last lane's window, and an odd last column is the second
    // half of the pair before it.
    if (kx + 1 < kW) return vld2q_f32(r + kx).val[0];
    if (kx >= 1) return vld2q_f32(r + kx - 1).val[1];
  }
  const float t[4] = {r[kx], r[sW + kx], r[2 * sW + kx], r[3 * sW + kx]};
  return vld1q_f32(t);
}

// Four output columns whose windows lie inside the row; the comparison keeps
// the scalar rule (a value replaces the maximum only when greater, so NaN
// never enters) and its row-major order.
void max_middle4(const Geometry& g, const float* in, const Span& ry, int cs, float* out) {
  float32x4_t m = vdupq_n_f32(-FLT_MAX);
  for (int y = ry.first; y < ry.end; ++y) {
    const float* r = in + static_cast<int64_t>(y) * g.W + cs;
    if (g.sW == 2) {
      for (int kx = 0; kx < g.kW; kx += 2) {
        if (kx + 1 < g.kW) {
          const float32x4x2_t v = vld2q_f32(r + kx);
          m = vbslq_f32(vcltq_f32(m, v.val[0]), v.val[0], m);
          m = vbslq_f32(vcltq_f32(m, v.val[1]), v.val[1], m);
        } else {
          const float32x4_t v = column_lanes(r, g.sW, kx, g.kW);
          m = vbslq_f32(vcltq_f32(m, v), v, m);
        }
      }
    } else {
      for (int kx = 0; kx < g.kW; ++kx) {
        const float32x4_t v = column_lanes(r, g.sW, kx, g.kW);
        m = vbslq_f32(vcltq_f32(m, v), v, m);
      }
    }
  }
  vst1q_f32(out, m);
}

#if DZ_POOL_AVX2
// x86's maximum max(v, m) is (v > m ? v : m): the scalar rule, a value taken
// only when the maximum is below it (so NaN never enters), in one
// instruction.
inline __m256 take_greater(__m256 m, __m256 v) { return _mm256_max_ps(v, m); }

// Eight output columns of a 2-wide, stride-2 window inside the row: the
// steps of max_middle4 (the even then the odd column of each row) on eight
// lanes. The lanes hold the columns as the in-lane shuffles leave them
// (0 1 4 5 | 2 3 6 7); one 64-bit swap at the end puts them in order.
void max_middle8_k2s2(const Geometry& g, const float* in, const Span& ry, int cs, float* out) {
  __m256 m = _mm256_set1_ps(-FLT_MAX);
  for (int y = ry.first; y < ry.end; ++y) {
    const float* r = in + static_cast<int64_t>(y) * g.W + cs;
    const __m256 a = _mm256_loadu_ps(r), b = _mm256_loadu_ps(r + 8);
    m = take_greater(m, _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
    m = take_greater(m, _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
  }
  _mm256_storeu_ps(out, _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(m), 0xD8)));
}

// Eight output columns of a 3-wide, stride-2 window inside the row (pooling
// after a convolution, as in the classifiers' stems): columns 0, 1 and 2 of
// each window in that order, as max_middle4 takes them. Every load stays
// inside the eight windows (input columns cs .. cs + 16).
void max_middle8_k3s2(const Geometry& g, const float* in, const Span& ry, int cs, float* out) {
  __m256 m = _mm256_set1_ps(-FLT_MAX);
  // Lanes as max_middle8_k2s2 keeps them: (a0 a2 b0 b2 | a4 a6 b4 b6) and
  // the odd ones, put in order at the end.
  for (int y = ry.first; y < ry.end; ++y) {
    const float* r = in + static_cast<int64_t>(y) * g.W + cs;
    const __m256 a = _mm256_loadu_ps(r), b = _mm256_loadu_ps(r + 8);
    // Columns 2 .. 9 and 9 .. 16: the evens of the first, the odds of the
    // second are the windows' third columns 2, 4, .., 16.
    const __m256 c = _mm256_loadu_ps(r + 2), d = _mm256_loadu_ps(r + 9);
    const __m256 e = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
    const __m256 o = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
    const __m256 t = _mm256_shuffle_ps(c, d, _MM_SHUFFLE(3, 1, 2, 0));
    m = take_greater(take_greater(take_greater(m, e), o), t);
  }
  _mm256_storeu_ps(out, _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(m), 0xD8)));
}

// The same on n <= 4 columns, reading and writing only theirs: the middle
// of a 12 x 12 plane is four columns and a 6 x 6 plane has three, which
// cell by cell cost more than the 96 x 96 plane's eight at a time.
void max_middle_k2s2_part(const Geometry& g, const float* in, const Span& ry, int cs, int n, float* out) {
  const __m128i lane = _mm_setr_epi32(0, 1, 2, 3);
  const __m128i first = _mm_cmpgt_epi32(_mm_set1_epi32(2 * n), lane);
  const __m128i second = _mm_cmpgt_epi32(_mm_set1_epi32(2 * n - 4), lane);
  __m128 m = _mm_set1_ps(-FLT_MAX);
  for (int y = ry.first; y < ry.end; ++y) {
    const float* r = in + static_cast<int64_t>(y) * g.W + cs;
    const __m128 a = _mm_maskload_ps(r, first), b = _mm_maskload_ps(r + 4, second);
    const __m128 e = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 o = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
    m = _mm_max_ps(o, _mm_max_ps(e, m));  // as take_greater
  }
  _mm_maskstore_ps(out, _mm_cmpgt_epi32(_mm_set1_epi32(n), lane), m);
}
#endif

void max_plane(const Geometry& g, const float* in, float* out, int32_t* idx) {
  // Output columns whose windows need no column clipping.
  const int inner_first = g.sW >= 1 ? (g.pW + g.sW - 1) / g.sW : g.oW;
  const int reach = g.W + g.pW - g.kW;
  const int inner_end = g.sW >= 1 && reach >= 0 ? std::min(reach / g.sW + 1, g.oW) : 0;
  for (int oy = 0; oy < g.oH; ++oy) {
    const Span ry = span(static_cast<int64_t>(oy) * g.sH - g.pH, g.kH, g.H, g.pH, 2);
    int ox = 0;
    for (; ox < g.oW; ++ox) {
      if (idx == nullptr && ry.first < ry.end && ox >= inner_first && ox < inner_end) {
#if DZ_POOL_AVX2
        if (g.sW == 2 && g.kW == 2) {
          for (; ox + 8 <= inner_end; ox += 8)
            max_middle8_k2s2(g, in, ry, ox * g.sW - g.pW,
                             out + static_cast<int64_t>(oy) * g.oW + ox);
          for (; ox < inner_end; ox += 4)
            max_middle_k2s2_part(g, in, ry, ox * g.sW - g.pW, std::min(4, inner_end - ox),
                                 out + static_cast<int64_t>(oy) * g.oW + ox);
          ox = inner_end;
        } else if (g.sW == 2 && g.kW == 3) {
          for (; ox + 8 <= inner_end; ox += 8)
            max_middle8_k3s2(g, in, ry, ox * g.sW - g.pW, out + static_cast<int64_t>(oy) * g.oW + ox);
        }
#endif
        for (; ox + 4 <= inner_end; ox += 4)
          max_middle4(g, in, ry, ox * g.sW - g.pW, out + static_cast<int64_t>(oy) * g.oW + ox);
        if (ox >= g.oW) break;
      }
      const Span rx = span(static_cast<int64_t>(ox) * g.sW - g.pW, g.kW, g.W, g.pW, 2);
      float m = -FLT_MAX;
      if (idx == nullptr) {
        // The same rule without the index: std::max(m, v) is (m < v ? v : m),
        // one instruction instead of a branch that random values mispredict
        // half the time (the border cells of a 12 x 12 plane cost more than
        // its middle otherwise).
        for (int y = ry.first; y < ry.end; ++y)
          for (int x = rx.first; x < rx.end; ++x) m = std::max(m, in[static_cast<int64_t>(y) * g.W + x]);
        out[static_cast<int64_t>(oy) * g.oW + ox] = m;
        continue;
      }
      int32_t at = 0;
      for (int y = ry.first; y < ry.end; ++y) {
        for (int x = rx.first; x < rx.end; ++x) {
          const float v = in[static_cast<int64_t>(y) * g.W + x];
          if (m < v) {
            m = v;
            at = y * g.W + x;
          }
        }
      }
      out[static_cast<int64_t>(oy) * g.oW + ox] = m;
      if (idx != nullptr) idx[static_cast<int64_t>(oy) * g.oW + ox] = at;
    }
  }
}

float window_sum(const float* in, int W, const Span& ry, const Span& rx) {
  float sum = 0.0f;
  for (int y = ry.first; y < ry.end; ++y)
    for (int x = rx.first; x < rx.end; ++x) sum += in[static_cast<int64_t>(y) * W + x];
  return sum;
}

void avg_generic_plane(const Geometry& g, int method, const float* in, float* out) {
  for (int oy = 0; oy < g.oH; ++oy) {
    const Span ry = span(static_cast<int64_t>(oy) * g.sH - g.pH, g.kH, g.H, g.pH, method);
    for (int ox = 0; ox < g.oW; ++ox) {
      const Span rx = span(static_cast<int64_t>(ox) * g.sW - g.pW, g.kW, g.W, g.pW, method);
      const float count = mvr_ops::pool_count(ry, rx);
      out[static_cast<int64_t>(oy) * g.oW + ox] = window_sum(in, g.W, ry, rx) / count;
    }
  }
}

// One middle window row added to acc in the variant's grouping.
float add_row(Variant v, int kW, const float* r, float acc) {
  switch (v) {
    case kStride1:
      for (int i = 0; i < kW; ++i) acc = acc + r[i];
      break;
    case kStride2:
      for (int i = 0; i < kW; i += 2) acc = acc + (r[i] + r[i + 1]);
      break;
    case kStride3:
      for (int i = 0; i < kW; i += 3) acc = (acc + r[i + 2]) + (r[i] + r[i + 1]);
      break;
    case kStride4:
      for (int i = 0; i < kW; i += 4) acc = acc + ((r[i] + r[i + 1]) + (r[i + 2] + r[i + 3]));
      break;
    default:  // 3x3 stride 2: one triple
      acc = (acc + (r[0] + r[1])) + r[2];
      break;
  }
  return acc;
}

// Four middle output columns, one per lane, each summed in the variant's
// grouping exactly as add_row does for one column.
void avg_middle4(const Geometry& g, Variant v, const float* in, const Span& ry, int cs, float count, float* out) {
  float32x4_t acc = vdupq_n_f32(0.0f);
  const auto lanes = [&](const float* r, int kx) { return column_lanes(r, g.sW, kx, g.kW); };
  for (int y = ry.first; y < ry.end; ++y) {
    const float* r = in + static_cast<int64_t>(y) * g.W + cs;
    switch (v) {
      case kStride1:
        for (int i = 0; i < g.kW; ++i) acc = vaddq_f32(acc, lanes(r, i));
        break;
      case kStride2:
        for (int i = 0; i < g.kW; i += 2) acc = vaddq_f32(acc, vaddq_f32(lanes(r, i), lanes(r, i + 1)));
        break;
      case kStride3:
        for (int i = 0; i < g.kW; i += 3)
          acc = vaddq_f32(vaddq_f32(acc, lanes(r, i + 2)), vaddq_f32(lanes(r, i), lanes(r, i + 1)));
        break;
      case kStride4:
        for (int i = 0; i < g.kW; i += 4)
          acc = vaddq_f32(acc, vaddq_f32(vaddq_f32(lanes(r, i), lanes(r, i + 1)),
                                         vaddq_f32(lanes(r, i + 2), lanes(r, i + 3))));
        break;
      default:
        acc = vaddq_f32(vaddq_f32(acc, vaddq_f32(lanes(r, 0), lanes(r, 1))), lanes(r, 2));
        break;
    }
  }
  vst1q_f32(out, vmulq_f32(vdupq_n_f32(1.0f / count), acc));
}

void avg_fast_plane(const Geometry& g, Variant v, int method, const float* in, float* out) {
  const int left = (g.pW + g.sW - 1) / g.sW;
  const int u = (g.W + g.pW - g.kW) / g.sW - left - 3;
  const int middle = u > 3 ? 4 * (u / 4) : 0;
  const int middle_end = std::min(left + middle, g.oW);
  for (int oy = 0; oy < g.oH; ++oy) {
    const Span ry = span(static_cast<int64_t>(oy) * g.sH - g.pH, g.kH, g.H, g.pH, method);
    float* o = out + static_cast<int64_t>(oy) * g.oW;
    for (int ox = 0; ox < g.oW; ++ox) {
      const int cs = ox * g.sW - g.pW;
      const Span rx = span(cs, g.kW, g.W, g.pW, method);
      const float count = mvr_ops::pool_count(ry, rx);
      if (ry.first >= ry.end) {
        o[ox] = 0.0f / count;
      } else if (ox >= left && ox + 4 <= middle_end) {
        avg_middle4(g, v, in, ry, cs, count, o + ox);
        ox += 3;
      } else if (ox >= left && ox < middle_end) {
        float acc = 0.0f;
        for (int y = ry.first; y < ry.end; ++y) acc = add_row(v, g.kW, in + static_cast<int64_t>(y) * g.W + cs, acc);
        o[ox] = (1.0f / count) * acc;
      } else {
        o[ox] = (1.0f / count) * window_sum(in, g.W, ry, rx);
      }
    }
  }
}

enum Kind { kMax, kMaxIndex, kAverage };

#if DZ_POOL_AVX2
using mvr_lane::transpose8;

// The sequential sums of G groups of eight whole planes (`at` values each):
// eight values of each plane of a group transposed so that vector k holds
// value k of every plane, then added in order, so each lane takes its
// plane's additions in the scalar loop's order. One plane at a time waits
// on the latency of every addition; G groups keep G chains in flight.
template <int G>
void plane_sums8(const float* in, int64_t in_plane, int64_t at, float* sums) {
  __m256 acc[G];
  for (int q = 0; q < G; ++q) acc[q] = _mm256_setzero_ps();
  int64_t i = 0;
  for (; i + 8 <= at; i += 8)
    for (int q = 0; q < G; ++q) {
      __m256 r[8];
      for (int p = 0; p < 8; ++p) r[p] = _mm256_loadu_ps(in + (8 * q + p) * in_plane + i);
      transpose8(r);
      for (int k = 0; k < 8; ++k) acc[q] = _mm256_add_ps(acc[q], r[k]);
    }
  for (int q = 0; q < G; ++q) _mm256_storeu_ps(sums + 8 * q, acc[q]);
  for (; i < at; ++i)
    for (int p = 0; p < 8 * G; ++p) sums[p] += in[p * in_plane + i];
}
#endif

// A single output cell per plane (global pooling): no window has a middle
// run, so each plane is one sequential sum. Eight planes are summed side by
// side to break the dependency chain; each keeps its own order. Whole planes
// go sixteen or eight at a time through transposed vectors where the build
// has AVX2 (a 16 x 128 x 128 input took a third of the time).
void global_average(const Geometry& g, int method, bool fast, const float* x, float* y, int64_t c0, int64_t c1) {
  const Span ry = span(-g.pH, g.kH, g.H, g.pH, method), rx = span(-g.pW, g.kW, g.W, g.pW, method);
  const float count = mvr_ops::pool_count(ry, rx);
  const int64_t in_plane = static_cast<int64_t>(g.H) * g.W;
  constexpr int kGroup = 8;
#if DZ_POOL_AVX2
  const bool whole = ry.first == 0 && ry.end == g.H && rx.first == 0 && rx.end == g.W;
#endif
  for (int64_t n = 0; n < g.images; ++n) {
    for (int64_t c = c0; c < c1; c += kGroup) {
      const int planes = static_cast<int>(std::min<int64_t>(kGroup, c1 - c));
      const float* in = x + (n * g.channels + c) * in_plane;
      float sum[2 * kGroup] = {};
      int done = 0;  // planes summed
#if DZ_POOL_AVX2
      if (whole && planes == kGroup) {
        if (c + 2 * kGroup <= c1) {
          plane_sums8<2>(in, in_plane, in_plane, sum);
          done = 2 * kGroup;
        } else {
          plane_sums8<1>(in, in_plane, in_plane, sum);
          done = kGroup;
        }
      }
#endif
      if (done == 0) {
        for (int yy = ry.first; yy < ry.end; ++yy)
          for (int xx = rx.first; xx < rx.end; ++xx) {
            const int64_t at = static_cast<int64_t>(yy) * g.W + xx;
            for (int p = 0; p < planes; ++p) sum[p] += in[p * in_plane + at];
          }
        done = planes;
      }
      float* out = y + n * g.channels + c;
      for (int p = 0; p < done; ++p) out[p] = fast ? (1.0f / count) * sum[p] : sum[p] / count;
      c += done - planes;
    }
  }
}

// Runs one kind over the planes of channels [c0, c1) of every image.
void run_channels(const Geometry& g, Kind kind, int method, Variant v, const float* x, float* y, int32_t* idx,
                  int64_t c0, int64_t c1) {
  const int64_t in_plane = static_cast<int64_t>(g.H) * g.W, out_plane = static_cast<int64_t>(g.oH) * g.oW;
  // The vector variants assume their left border fits in the output row.
  const bool fast = v != kGeneric && (g.pW + g.sW - 1) / g.sW <= g.oW;
  if (kind == kAverage && g.oH == 1 && g.oW == 1) {
    global_average(g, method, fast, x, y, c0, c1);
    return;
  }
  for (int64_t n = 0; n < g.images; ++n) {
    for (int64_t c = c0; c < c1; ++c) {
      const int64_t plane = n * g.channels + c;
      const float* in = x + plane * in_plane;
      float* out = y + plane * out_plane;
      if (kind != kAverage) max_plane(g, in, out, kind == kMaxIndex ? idx + plane * out_plane : nullptr);
      else if (fast) avg_fast_plane(g, v, method, in, out);
      else avg_generic_plane(g, method, in, out);
    }
  }
}

mvr_status pool(const mvr_kernel_context* ctx, const mvr_pooling_param* p, const mvr_tensor_desc* in,
                const float* x, const mvr_tensor_desc* out, float* y, int32_t* idx, Kind kind) {
  if (in->data_type != MVR_FLOAT32) return MVR_NOT_SUPPORTED;
  if (ctx == nullptr || ctx->threads < 1) return MVR_SUCCESS;
  const Geometry g = geometry(p, in, out);
  const Variant v = choose(g);
  if (v == kNone) return MVR_SUCCESS;
  const int method = p->pool_method;
  return mvr_ops::run_split(ctx, g.channels, [&](int64_t c0, int64_t c1) {
    run_channels(g, kind, method, v, x, y, idx, c0, c1);
  }, g.images * g.oH * g.oW * g.kH * g.kW);
}

// Task record of the thread-pool dispatch, counted in the interleaved
// workspace once per group of four images.
constexpr int kPoolingTaskRecordBytes = 20 * static_cast<int>(sizeof(int));

// Sizes are reported as 32-bit ints: one computed in 64 bits that does not
// fit is answered with status 1 (not planned) instead of a wrapped count.
mvr_status report_bytes(int64_t value, int* bytes) {
  if (value > INT32_MAX) return MVR_NOT_SUPPORTED;
  *bytes = static_cast<int>(value);
  return MVR_SUCCESS;
}

}  // namespace

extern "C" {

mvr_status mvr_pooling_max_workspace_size(const mvr_kernel_context* ctx, const mvr_pooling_param* p,
                                          const mvr_tensor_desc* in, const mvr_tensor_desc* out, int* bytes) {
  if (ctx == nullptr || p == nullptr || out == nullptr || bytes == nullptr) return MVR_INVALID_ARGUMENTS;
  const bool interleaved = p->kernel_w == p->kernel_h && (p->kernel_w == 2 || p->kernel_w == 3) &&
                           in != nullptr && in->data_type == MVR_FLOAT32 && p->stride_w == 2 && p->stride_h == 2;
  if (!interleaved) {
    *bytes = 0;
    return MVR_SUCCESS;
  }
  // In 64 bits: a 5180 x 5180 input pooled 3 x 3 on four threads already
  // needs more than an int holds (the count used to wrap). Each factor is
  // below 2^31, so no product of two of them overflows.
  const uint64_t limit = INT32_MAX;
  if (out->dims[0] > limit || out->dims[1] > limit || in->dims[3] > limit) return MVR_NOT_SUPPORTED;
  const int64_t oH = static_cast<int64_t>(out->dims[1]), oW = static_cast<int64_t>(out->dims[0]);
  const int64_t T = ctx->threads;
  int64_t per_thread;
  if (p->kernel_w == 3) {
    const int64_t bh = (oH + 3) / 4, bw = (oW + 3) / 4;
    const int64_t cells = (8 * bh + 1) * (8 * bw + 1) + (4 * bh) * (4 * bw);
    if (cells > INT32_MAX) return MVR_NOT_SUPPORTED;
    per_thread = 16 * cells;
  } else {
    const int64_t cells = oH * oW;
    if (cells > INT32_MAX) return MVR_NOT_SUPPORTED;
    per_thread = 80 * cells;
  }
  if (T > 0 && per_thread > (INT32_MAX - 16) / T) return MVR_NOT_SUPPORTED;
  int64_t size = 16 + T * per_thread;
  if (T >= 2) size += kPoolingTaskRecordBytes * ((static_cast<int64_t>(in->dims[3]) + 3) / 4);
  return report_bytes(size, bytes);
}

mvr_status mvr_pooling_max_index_workspace_size(const mvr_kernel_context* ctx, const mvr_pooling_param* p,
                                                const mvr_tensor_desc*, const mvr_tensor_desc* out, int* bytes) {
  if (ctx == nullptr || p == nullptr || out == nullptr || bytes == nullptr) return MVR_INVALID_ARGUMENTS;
  if (out->count > INT32_MAX / 4) return MVR_NOT_SUPPORTED;
  return report_bytes(4 * static_cast<int64_t>(out->count), bytes);
}

mvr_status mvr_pooling_workspace_size(const mvr_kernel_context* ctx, const mvr_pooling_param* p,
                                      const mvr_tensor_desc* in, const mvr_tensor_desc* out, int* bytes) {
  if (ctx == nullptr || p == nullptr || out == nullptr || bytes == nullptr) return MVR_INVALID_ARGUMENTS;
  if (p->pool_method == 0) return mvr_pooling_max_workspace_size(ctx, p, in, out, bytes);
  *bytes = 0;
  return MVR_SUCCESS;
}

mvr_status mvr_pooling_forward_max(const mvr_kernel_context* ctx, const mvr_pooling_param* p,
                                   const mvr_tensor_desc* in, const float* x, const mvr_tensor_desc* out, float* y,
                                   void*) {
  return pool(ctx, p, in, x, out, y, nullptr, kMax);
}

mvr_status mvr_pooling_forward_max_index(const mvr_kernel_context* ctx, const mvr_pooling_param* p,
                                         const mvr_tensor_desc* in, const float* x, const mvr_tensor_desc* out,
                                         float* y, int32_t* indices) {
  return pool(ctx, p, in, x, out, y, indices, kMaxIndex);
}

mvr_status mvr_pooling_forward_avg(const mvr_kernel_context* ctx, const mvr_pooling_param* p,
                                   const mvr_tensor_desc* in, const float* x, const mvr_tensor_desc* out, float* y) {
  if (in->data_type != MVR_FLOAT32) return MVR_NOT_SUPPORTED;
  if (p->pool_method != 1 && p->pool_method != 2) return MVR_SUCCESS;
  return pool(ctx, p, in, x, out, y, nullptr, kAverage);
}

mvr_status mvr_pooling_forward(const mvr_kernel_context* ctx, const mvr_pooling_param* p, const float*,
                               const mvr_tensor_desc* in, const float* x, const float*, const mvr_tensor_desc* out,
                               float* y, void* workspace) {
  if (p->pool_method != 0) return mvr_pooling_forward_avg(ctx, p, in, x, out, y);
  return mvr_pooling_forward_max(ctx, p, in, x, out, y, workspace);
}

}  // extern "C"
