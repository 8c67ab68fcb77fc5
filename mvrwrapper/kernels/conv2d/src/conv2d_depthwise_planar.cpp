// Planar depthwise walk: see conv2d_depthwise_planar.h.
#include "conv2d_depthwise_planar.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "conv2d_direct_kernels.h"

namespace conv2d {
namespace depthwise {
namespace {

// Vector flavours: the direct kernels' loads and fused steps, plus the
// even/odd split of 2 W floats that stride 2 needs.
// Zeros after each padded row: a stride-2 vector of a 3x3 loads one float
// past the last tap it uses (the odd column after the last even one).
constexpr int kRowSlack = 4;

struct PlanarNeon : direct::Neon4 {
  static void load_even_odd(const float* p, T* even, T* odd) {
    const float32x4x2_t v = vld2q_f32(p);
    *even = v.val[0];
    *odd = v.val[1];
  }
};

#if MVR_DIRECT_AVX2
struct PlanarAvx : direct::Avx8 {
  static void load_even_odd(const float* p, T* even, T* odd) {
    const __m256 a = _mm256_loadu_ps(p), b = _mm256_loadu_ps(p + 8);
    // Per 128-bit lane (a0 a2 b0 b2 | a4 a6 b4 b6); the 64-bit swap of the
    // middle pairs puts the eight in order.
    const __m256 e = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
    const __m256 o = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
    *even = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(e), 0xD8));
    *odd = _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(o), 0xD8));
  }
};
#endif

struct Plane {
  const float* input;
  int H_in, W_in, P_h, P_w;
  const float* taps;
  float bias;
  int H_out, W_out;
  float* scratch;
  float* output;
  int ring;  // rows the scratch holds: the whole padded plane, or kRing
  int activation;
  int pitch() const { return W_in + 2 * P_w + kRowSlack; }
  // Stride 2 keeps each padded row as its even columns, then its odd ones
  // from half() on: a vector of every other column is then one plain load.
  int half() const { return pitch() / 2; }
};

// A row of a small plane is a few vectors, so it is written with 4-float
// stores rather than three library calls per row (which cost more than the
// convolution of a 12 x 12 plane): spans of 4 to 8 zeros as two stores, the
// second ending at the span's end over the first; longer ones (whole
// padding rows) in one call.
inline void zero_span(float* dst, int n) {
  if (n > 8) {
    std::memset(dst, 0, sizeof(float) * size_t(n));
    return;
  }
  const float32x4_t zero = vdupq_n_f32(0.0f);
  vst1q_f32(dst, zero);
  vst1q_f32(dst + n - 4, zero);
}

// n floats of src in vector copies, the last one ending at n (8-float ones
// where the build has them and n >= 8: the padding copy is a third of a
// layer's time, and they took 3-5% off one); below 4, one by one. Long rows
// too go in vector stores: at stride 2 the row is read back at once for its
// even/odd split, and a library string copy's stores made those loads wait
// (7-10% of a stride-2 layer on a first-generation Zen).
inline void copy_floats(float* dst, const float* src, int n) {
  if (n < 4) {
    for (int i = 0; i < n; ++i) dst[i] = src[i];
    return;
  }
#if MVR_DIRECT_AVX2
  if (n >= 8) {
    for (int i = 0; i + 8 < n; i += 8) _mm256_storeu_ps(dst + i, _mm256_loadu_ps(src + i));
    _mm256_storeu_ps(dst + n - 8, _mm256_loadu_ps(src + n - 8));
    return;
  }
#endif
  for (int i = 0; i + 4 < n; i += 4) vst1q_f32(dst + i, vld1q_f32(src + i));
  vst1q_f32(dst + n - 4, vld1q_f32(src + n - 4));
}

// Padded row iy of the input (zeros above and below it).
void pad_row(const Plane& p, int iy, float* row) {
  const int pitch = p.pitch();
  if (iy < 0 || iy >= p.H_in) {
    zero_span(row, pitch);
    return;
  }
  // A left border of up to 4 is one zero vector at the row's start (the
  // copy then writes over what lies past the border); the right one (the
  // slack included) is at least 4 long.
  if (p.P_w > 4)
    zero_span(row, p.P_w);
  else if (p.P_w > 0)
    vst1q_f32(row, vdupq_n_f32(0.0f));
  copy_floats(row + p.P_w, p.input + int64_t{iy} * p.W_in, p.W_in);
  zero_span(row + p.P_w + p.W_in, pitch - p.P_w - p.W_in);
}

// Padded rows of a large plane live in a ring of kRing rows, each written
// one output row before the first output row that reads it: a whole padded
// plane (39 KiB for 128 x 72) and the output plane overflow the first-level
// cache, and its rows came back from the second level when read (the
// detector's 128 x 72 layers 13-20% faster in the ring). A row written just
// before its first reads made those loads wait on the stores they overlap
// (a 14 x 14 layer 45% slower), hence the step ahead. kRing covers the
// rows a step reads (K, or K + 1 for a stride-1 pair of output rows) and
// those of the next step (S, or 2). A plane of at
// most kWholePlaneBytes padded (56 x 56 and less) is written whole first:
// the ring gained nothing there and cost a 14 x 14 layer a tenth.
constexpr int kRing = 8;
constexpr int64_t kWholePlaneBytes = 16384;
static_assert((kRing & (kRing - 1)) == 0, "a row's slot is its low bits");

int ring_rows(int H_in, int W_in, int P_h, int P_w) {
  const int64_t Hp = int64_t{H_in} + 2 * P_h;
  const int64_t bytes = Hp * (int64_t{W_in} + 2 * P_w + kRowSlack) * int64_t{sizeof(float)};
  return bytes <= kWholePlaneBytes ? static_cast<int>(Hp) : kRing;
}

inline float* ring_row(const Plane& p, int y) {
  return p.scratch + int64_t{p.ring == kRing ? y & (kRing - 1) : y} * p.pitch();
}

// Padded row y (input row y - P_h). At stride 2 it is padded in the spare
// row past the ring, then split into its even and odd columns, whole
// vectors of each (the last one again from half - W).
template <class V, int S>
void pad_ring_row(const Plane& p, int y) {
  float* row = ring_row(p, y);
  const int iy = y - p.P_h;
  if (S == 1 || iy < 0 || iy >= p.H_in) {
    pad_row(p, iy, row);
    return;
  }
  float* spare = p.scratch + int64_t{p.ring} * p.pitch();
  pad_row(p, iy, spare);
  const int h = p.half();
  typename V::T even, odd;
  for (int i = 0;; i += V::W) {
    const int at = std::min(i, h - V::W);
    V::load_even_odd(spare + 2 * at, &even, &odd);
    V::store(row + at, even);
    V::store(row + h + at, odd);
    if (at == h - V::W) break;
  }
}

// Where the K padded rows of an output row lie: evenly spaced in a whole
// padded plane, or in their ring slots.
struct PlaneRows {
  const float* first;
  int64_t pitch;
  const float* row(int kh) const { return first + kh * pitch; }
};
template <int K>
struct RingRows {
  const float* at[K];
  const float* row(int kh) const { return at[kh]; }
};

// N vectors of one output row from column x, their multiply-adds
// interleaved: each output's chain is K K fused steps long, and one vector
// at a time waits on the latency of each. Six at a time at stride 1 (with
// the nine taps, fifteen registers: a 128 x 72 layer 12% faster than four
// at a time, which made the networks 1% faster than one), four at stride 2
// (sixteen taps for a 4 x 4). At stride 2 a row's taps are columns 2x to
// 2x + K - 1 of the split row.
template <class V, int K, int S, int N, class Rows>
void vectors_at(const Plane& p, const Rows& rows, const typename V::T* w, typename V::T b, int x,
                float* out) {
  using T = typename V::T;
  T acc[N];
  for (int n = 0; n < N; ++n) acc[n] = b;
  for (int kh = 0; kh < K; ++kh) {
    const T* wr = w + kh * K;
    const float* src = rows.row(kh) + x;
    if (S == 1) {
      for (int kw = 0; kw < K; ++kw)
        for (int n = 0; n < N; ++n) acc[n] = V::fma(acc[n], wr[kw], V::load(src + kw + n * V::W));
    } else {
      // The row's taps broadcast here rather than all of a 4 x 4 held in
      // registers beside the sums (which spilled: the 128 x 72 layer 7%
      // slower). Tap kw reads column 2 x + kw: the even half's x + kw / 2
      // for an even kw, the odd half's for an odd one.
      const float* odd = src + p.half();
      const float* t = p.taps + kh * K;
      for (int kw = 0; kw < K; ++kw) {
        const T wk = V::dup(t[kw]);
        const float* from = (kw % 2 == 0 ? src : odd) + kw / 2;
        for (int n = 0; n < N; ++n) acc[n] = V::fma(acc[n], wk, V::load(from + n * V::W));
      }
    }
  }
  for (int n = 0; n < N; ++n) V::store(out + x + n * V::W, direct::activate<V>(acc[n], p.activation));
}

// One output row in whole vectors; a last partial vector is computed again
// from W_out - V::W, which writes the same values over the overlap. The
// padding is written out as zeros, so every output takes the same vector
// steps, borders included.
template <class V, int K, int S, class Rows>
void output_row(const Plane& p, const Rows& rows, const typename V::T* w, typename V::T b,
                float* out) {
  int x = 0;
  if (S == 1)
    for (; x + 6 * V::W <= p.W_out; x += 6 * V::W) vectors_at<V, K, S, 6>(p, rows, w, b, x, out);
  for (; x + 4 * V::W <= p.W_out; x += 4 * V::W) vectors_at<V, K, S, 4>(p, rows, w, b, x, out);
  for (; x + V::W <= p.W_out; x += V::W) vectors_at<V, K, S, 1>(p, rows, w, b, x, out);
  if (x < p.W_out) vectors_at<V, K, S, 1>(p, rows, w, b, p.W_out - V::W, out);
}

// Two output rows of a stride-1 5 x 5 layer at once, N vectors each: the
// K + 1 padded rows they read are loaded once per tap column, and each
// vector feeds the tap of the upper row and the one above it of the lower
// row. Each sum still takes its taps in order. A 5 x 5 layer of 28 x 28
// maps ran a fifth faster so than one row at a time; a 3 x 3 one ran 5-15%
// slower (its 3 x 3 maps of this size are bound by the memory traffic of
// the plane, not by the multiply-adds: 1.1 of them a byte).
template <class V, int K, int N, class Rows>
void pair_at(const Plane& p, const Rows& rows, const typename V::T* w, typename V::T b, int x,
             float* upper, float* lower) {
  using T = typename V::T;
  T a0[N], a1[N];
  for (int n = 0; n < N; ++n) a0[n] = a1[n] = b;
  for (int r = 0; r <= K; ++r) {
    const float* src = rows.row(r) + x;
    for (int kw = 0; kw < K; ++kw)
      for (int n = 0; n < N; ++n) {
        const T v = V::load(src + kw + n * V::W);
        if (r < K) a0[n] = V::fma(a0[n], w[r * K + kw], v);
        if (r > 0) a1[n] = V::fma(a1[n], w[(r - 1) * K + kw], v);
      }
  }
  for (int n = 0; n < N; ++n) {
    V::store(upper + x + n * V::W, direct::activate<V>(a0[n], p.activation));
    V::store(lower + x + n * V::W, direct::activate<V>(a1[n], p.activation));
  }
}

template <class V, int K, class Rows>
void output_pair(const Plane& p, const Rows& rows, const typename V::T* w, typename V::T b,
                 float* upper, float* lower) {
  int x = 0;
  for (; x + 3 * V::W <= p.W_out; x += 3 * V::W) pair_at<V, K, 3>(p, rows, w, b, x, upper, lower);
  for (; x + V::W <= p.W_out; x += V::W) pair_at<V, K, 1>(p, rows, w, b, x, upper, lower);
  if (x < p.W_out) pair_at<V, K, 1>(p, rows, w, b, p.W_out - V::W, upper, lower);
}

template <class V, int K, int S>
void plane(const Plane& p) {
  using T = typename V::T;
  T w[K * K];
  for (int t = 0; t < K * K; ++t) w[t] = V::dup(p.taps[t]);
  const T b = V::dup(p.bias);
  const int used = S * (p.H_out - 1) + K;  // padded rows the outputs read
  // Output rows two at a time for a 5 x 5 (the last one alone when H_out
  // is odd).
  const int step = S == 1 && K == 5 ? 2 : 1;
  if (p.ring != kRing) {
    for (int y = 0; y < used; ++y) pad_ring_row<V, S>(p, y);
    for (int oy = 0; oy < p.H_out; oy += step) {
      float* out = p.output + int64_t{oy} * p.W_out;
      const PlaneRows rows{ring_row(p, S * oy), p.pitch()};
      if (step == 2 && oy + 1 < p.H_out)
        output_pair<V, K>(p, rows, w, b, out, out + p.W_out);
      else
        output_row<V, K, S>(p, rows, w, b, out);
    }
    return;
  }
  int padded = 0;  // padded rows written so far
  for (int oy = 0; oy < p.H_out; oy += step) {
    const bool pair = step == 2 && oy + 1 < p.H_out;
    // The rows these outputs read, and those of the next step: written one
    // step ahead of their first reads.
    const int through = S * (oy + 2 * step - 1) + K;
    for (; padded < std::min(through, used); ++padded) pad_ring_row<V, S>(p, padded);
    RingRows<K + 1> rows;
    for (int kh = 0; kh <= K; ++kh) rows.at[kh] = ring_row(p, S * oy + kh);
    float* out = p.output + int64_t{oy} * p.W_out;
    if (pair)
      output_pair<V, K>(p, rows, w, b, out, out + p.W_out);
    else
      output_row<V, K, S>(p, rows, w, b, out);
  }
}

template <class V>
void dispatch(int K, int S, const Plane& p) {
  if (S == 1) {
    if (K == 5)
      plane<V, 5, 1>(p);
    else
      plane<V, 3, 1>(p);
    return;
  }
  switch (K) {
    case 4:
      plane<V, 4, 2>(p);
      break;
    case 6:
      plane<V, 6, 2>(p);
      break;
    default:
      plane<V, 3, 2>(p);
      break;
  }
}

}  // namespace

int64_t planar_scratch_floats(int S, int H_in, int W_in, int P_h, int P_w) {
  // The padded rows kept and the spare row the stride-2 split pads into.
  return int64_t{ring_rows(H_in, W_in, P_h, P_w) + (S == 2 ? 1 : 0)} *
         (int64_t{W_in} + 2 * P_w + kRowSlack);
}

void planar_plane(int K, int S, int activation, const float* input, int H_in, int W_in, int P_h,
                  int P_w, const float* taps, float bias, int H_out, int W_out, float* scratch,
                  float* output) {
  const Plane p{input, H_in,   W_in,   P_h, P_w, taps, bias, H_out, W_out, scratch,
                output, ring_rows(H_in, W_in, P_h, P_w), activation};
#if MVR_DIRECT_AVX2
  if (W_out >= 8) {
    dispatch<PlanarAvx>(K, S, p);
    return;
  }
#endif
  dispatch<PlanarNeon>(K, S, p);
}

void planar_plane_neon(int K, int S, int activation, const float* input, int H_in, int W_in,
                       int P_h, int P_w, const float* taps, float bias, int H_out, int W_out,
                       float* scratch, float* output) {
  const Plane p{input, H_in,   W_in,   P_h, P_w, taps, bias, H_out, W_out, scratch,
                output, ring_rows(H_in, W_in, P_h, P_w), activation};
  dispatch<PlanarNeon>(K, S, p);
}

}  // namespace depthwise
}  // namespace conv2d
