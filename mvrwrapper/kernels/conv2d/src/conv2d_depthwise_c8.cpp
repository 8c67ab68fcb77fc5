// 8-channel depthwise walk: see conv2d_depthwise_c8.h.
#include "conv2d_depthwise_c8.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "conv2d_direct_kernels.h"

namespace conv2d {
namespace depthwise {

#if MVR_DIRECT_AVX2
namespace {

constexpr int kC8Ring = 8;  // padded rows kept: K + S of them are live at a time
static_assert((kC8Ring & (kC8Ring - 1)) == 0, "a row's slot is its low bits");

// Pixels of a padded row: what the outputs read, and at least what eight
// outputs read (a map under eight wide is computed eight wide and stored in
// part).
int c8_row_pixels(int K, int S, int W_out) { return S * (std::max(W_out, 8) - 1) + K; }

using mvr_lane::transpose8;

// Lanes 0 to n - 1 set.
inline __m256i first_lanes(int n) {
  return _mm256_cmpgt_epi32(_mm256_set1_epi32(n), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
}

// The first n (under eight) lanes of v to dst: a masked store is slow on
// some cores, and a library copy of a few bytes costs a call.
inline void store_first(float* dst, __m256 v, int n) {
  __m128 q = _mm256_castps256_ps128(v);
  if (n & 4) {
    _mm_storeu_ps(dst, q);
    q = _mm256_extractf128_ps(v, 1);
    dst += 4;
  }
  if (n & 2) {
    _mm_storel_pi(reinterpret_cast<__m64*>(dst), q);
    q = _mm_movehl_ps(q, q);
    dst += 2;
  }
  if (n & 1) _mm_store_ss(dst, q);
}

struct C8Block {
  const float* planes[8];  // a block of fewer channels repeats its last plane
  int H_in, W_in, P_h, P_w;
  int pitch;  // pixels of a padded row
  float* ring;
};

inline float* c8_ring_row(const C8Block& b, int y) {
  return b.ring + int64_t{y & (kC8Ring - 1)} * b.pitch * 8;
}

// Padded row y (input row y - P_h) as 8-channel pixels: zeros left of and
// past the input, its columns eight pixels at a time (the last eight again
// from the end), a row under eight through masked loads.
void pack_c8_row(const C8Block& b, int y) {
  float* dst = c8_ring_row(b, y);
  const int iy = y - b.P_h;
  if (iy < 0 || iy >= b.H_in) {
    std::memset(dst, 0, sizeof(float) * 8 * size_t(b.pitch));
    return;
  }
  const int left = std::min(b.P_w, b.pitch);
  const int n = std::max(0, std::min(b.W_in, b.pitch - left));
  std::memset(dst, 0, sizeof(float) * 8 * size_t(left));
  const int64_t offset = int64_t{iy} * b.W_in;
  float* out = dst + int64_t{left} * 8;
  if (n >= 8) {
    for (int x = 0;; x += 8) {
      const int at = std::min(x, n - 8);
      __m256 r[8];
      for (int l = 0; l < 8; ++l) r[l] = _mm256_loadu_ps(b.planes[l] + offset + at);
      transpose8(r);
      for (int p = 0; p < 8; ++p) _mm256_storeu_ps(out + (at + p) * 8, r[p]);
      if (at == n - 8) break;
    }
  } else if (n > 0) {
    // A row under eight: its n values of each plane through a masked load,
    // which reads nothing past them.
    const __m256i mask = first_lanes(n);
    __m256 r[8];
    for (int l = 0; l < 8; ++l) r[l] = _mm256_maskload_ps(b.planes[l] + offset, mask);
    transpose8(r);
    for (int p = 0; p < n; ++p) _mm256_storeu_ps(out + p * 8, r[p]);
  }
  std::memset(out + int64_t{n} * 8, 0, sizeof(float) * 8 * size_t(b.pitch - left - n));
}

// Eight output pixels of row oy from column x: each tap's weights are
// loaded once for the eight sums, and each sum takes the taps in order.
// The sums stay in registers until the end (written to `acc` after every
// step they were, since `acc` might alias the rows).
template <int K, int S>
__attribute__((always_inline)) inline void c8_eight_at(const float* const rows[K], const __m256* w,
                                                        __m256 bias, int x, __m256 acc[8]) {
  __m256 a0 = bias, a1 = bias, a2 = bias, a3 = bias, a4 = bias, a5 = bias, a6 = bias, a7 = bias;
  for (int kh = 0; kh < K; ++kh) {
    const float* r = rows[kh] + int64_t{S} * x * 8;
    for (int kw = 0; kw < K; ++kw) {
      const __m256 wk = w[kh * K + kw];
      const float* p = r + kw * 8;
      a0 = _mm256_fmadd_ps(wk, _mm256_loadu_ps(p + 0 * S * 8), a0);
      a1 = _mm256_fmadd_ps(wk, _mm256_loadu_ps(p + 1 * S * 8), a1);
      a2 = _mm256_fmadd_ps(wk, _mm256_loadu_ps(p + 2 * S * 8), a2);
      a3 = _mm256_fmadd_ps(wk, _mm256_loadu_ps(p + 3 * S * 8), a3);
      a4 = _mm256_fmadd_ps(wk, _mm256_loadu_ps(p + 4 * S * 8), a4);
      a5 = _mm256_fmadd_ps(wk, _mm256_loadu_ps(p + 5 * S * 8), a5);
      a6 = _mm256_fmadd_ps(wk, _mm256_loadu_ps(p + 6 * S * 8), a6);
      a7 = _mm256_fmadd_ps(wk, _mm256_loadu_ps(p + 7 * S * 8), a7);
    }
  }
  acc[0] = a0;
  acc[1] = a1;
  acc[2] = a2;
  acc[3] = a3;
  acc[4] = a4;
  acc[5] = a5;
  acc[6] = a6;
  acc[7] = a7;
}

template <int Activation>
inline __m256 activated(__m256 v) {
  return direct::activate<direct::Avx8>(v, Activation);
}

// Whole: eight channels and rows of eight or more, every step stores eight
// planes' eight values (settled at compile time: the branch kept the
// transposed sums from staying in registers).
template <int K, int S, int Activation, bool Whole>
void c8_walk(const C8Block& b, const __m256* w, __m256 bias, int channels, int H_out, int W_out,
             float* output) {
  const int used = S * (H_out - 1) + K;  // padded rows the outputs read
  const int64_t plane = int64_t{H_out} * W_out;
  int packed = 0;
  for (int oy = 0; oy < H_out; ++oy) {
    // This row's padded rows and the next one's: a row stored just before
    // it is read made those loads wait on the stores.
    for (const int through = std::min(used, S * (oy + 1) + K); packed < through; ++packed)
      pack_c8_row(b, packed);
    const float* rows[K];
    for (int kh = 0; kh < K; ++kh) rows[kh] = c8_ring_row(b, S * oy + kh);
    float* out = output + int64_t{oy} * W_out;
    for (int x = 0;; x += 8) {
      const int at = std::max(0, std::min(x, W_out - 8));
      __m256 acc[8];
      c8_eight_at<K, S>(rows, w, bias, at, acc);
      transpose8(acc);
      if (Whole) {
        float* o = out + at;
        for (int l = 0; l < 8; ++l, o += plane) _mm256_storeu_ps(o, activated<Activation>(acc[l]));
      } else {
        for (int l = 0; l < channels; ++l) {
          const __m256 v = activated<Activation>(acc[l]);
          if (W_out >= 8)
            _mm256_storeu_ps(out + l * plane + at, v);
          else
            store_first(out + l * plane, v, W_out);
        }
      }
      if (at + 8 >= W_out) break;
    }
  }
}

template <int K, int S, int Activation>
void c8_walk(const C8Block& b, const __m256* w, __m256 bias, int channels, int H_out, int W_out,
             float* output) {
  if (channels == 8 && W_out >= 8)
    c8_walk<K, S, Activation, true>(b, w, bias, channels, H_out, W_out, output);
  else
    c8_walk<K, S, Activation, false>(b, w, bias, channels, H_out, W_out, output);
}

template <int K, int S>
void c8_walk(const C8Block& b, const __m256* w, __m256 bias, int channels, int activation,
             int H_out, int W_out, float* output) {
  if (activation == direct::kRectify)
    c8_walk<K, S, direct::kRectify>(b, w, bias, channels, H_out, W_out, output);
  else if (activation == direct::kRectify6)
    c8_walk<K, S, direct::kRectify6>(b, w, bias, channels, H_out, W_out, output);
  else
    c8_walk<K, S, direct::kNoActivation>(b, w, bias, channels, H_out, W_out, output);
}

}  // namespace

// Stride 2 always (the planar walk splits every padded row in its even and
// odd columns first: a palm detector layer of 32 x 128 x 80 took 0.70 of
// the time, smaller ones 0.45-0.55). At stride 1 up to 128 outputs a row:
// at 128 the two walks ran alike alone, and in the palm detector its seven
// 32 x 128 x 80 layers took 0.96-1.00 ms this way against 1.13-1.16
// planar; at 256 the planar walk's whole vectors ran 10% faster than the
// two transposes a pixel costs here. At 112 and less this ran at 0.85 of
// the planar time, 0.25-0.45 on the 10 x 16 and 5 x 8 maps of 256 channels.
bool c8_fits(int S, int W_out) { return S == 2 || W_out <= 128; }

int64_t c8_scratch_bytes(int K, int S, int W_out) {
  return 32 + int64_t{kC8Ring} * c8_row_pixels(K, S, W_out) * 8 * int64_t{sizeof(float)};
}

void c8_block(int K, int S, int activation, const float* input, int H_in, int W_in, int P_h,
              int P_w, const float* taps, const float* bias, int channels, int H_out, int W_out,
              void* scratch, float* output) {
  C8Block b;
  const int64_t in_plane = int64_t{H_in} * W_in;
  for (int l = 0; l < 8; ++l) b.planes[l] = input + std::min(l, channels - 1) * in_plane;
  b.H_in = H_in;
  b.W_in = W_in;
  b.P_h = P_h;
  b.P_w = P_w;
  b.pitch = c8_row_pixels(K, S, W_out);
  b.ring = reinterpret_cast<float*>((reinterpret_cast<uintptr_t>(scratch) + 31) & ~uintptr_t{31});
  // Taps of the two 4-channel halves side by side; a missing half is zero.
  __m256 w[36];
  const float* upper = taps + 4 * K * K;
  for (int t = 0; t < K * K; ++t) {
    const __m128 lo = _mm_loadu_ps(taps + 4 * t);
    const __m128 hi = channels > 4 ? _mm_loadu_ps(upper + 4 * t) : _mm_setzero_ps();
    w[t] = _mm256_set_m128(hi, lo);
  }
  alignas(32) float lanes[8] = {};
  for (int l = 0; l < channels; ++l) lanes[l] = bias[l];
  const __m256 bv = _mm256_load_ps(lanes);
  if (S == 1) {
    if (K == 5)
      c8_walk<5, 1>(b, w, bv, channels, activation, H_out, W_out, output);
    else
      c8_walk<3, 1>(b, w, bv, channels, activation, H_out, W_out, output);
    return;
  }
  switch (K) {
    case 4:
      c8_walk<4, 2>(b, w, bv, channels, activation, H_out, W_out, output);
      break;
    case 6:
      c8_walk<6, 2>(b, w, bv, channels, activation, H_out, W_out, output);
      break;
    default:
      c8_walk<3, 2>(b, w, bv, channels, activation, H_out, W_out, output);
      break;
  }
}

#else  // no 8-float vectors: the planar walk and the 4-channel blocks

bool c8_fits(int, int) { return false; }
int64_t c8_scratch_bytes(int, int, int) { return 0; }
void c8_block(int, int, int, const float*, int, int, int, int, const float*, const float*, int, int,
              int, void*, float*) {}

#endif

}  // namespace depthwise
}  // namespace conv2d
