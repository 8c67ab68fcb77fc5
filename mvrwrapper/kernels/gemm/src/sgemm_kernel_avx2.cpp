// x86 AVX2 micro-kernel tiles. SSE/AVX2 has 16 vector registers, too few for
// the 24 accumulators of the NEON tile, so here a tile is held by columns: one
// 8-lane accumulator per column of the tile (12 for an 8x12 tile), updated per
// depth with the 8 packed A values times one broadcast B value. Every
// accumulator still receives exactly one fused multiply-add per depth in depth
// order, fma(a[i], b[j], acc[i][j]), so results equal the NEON tiles bit for
// bit; only the slot's row-major tiles are transposed on entry and exit.
#include "sgemm_kernel_walk.h"

#if defined(__AVX2__) && defined(__FMA__) && !defined(__aarch64__) && !defined(MVR_GEMM_FORCE_NEON)
#include <immintrin.h>

namespace mvr_gemm_detail {
namespace {

// Vector of one tile column: 8 rows in a __m256, 4 rows in a __m128.
template <int H>
struct Column;

template <>
struct Column<8> {
  using V = __m256;
  static V load(const float* p) { return _mm256_loadu_ps(p); }
  static V broadcast(const float* p) { return _mm256_broadcast_ss(p); }
  static V fma(V a, V b, V c) { return _mm256_fmadd_ps(a, b, c); }
  // Columns 4q .. 4q+3 of the row-major 8 x w tile at s: rows i and i+4 share
  // a register, so one in-lane 4x4 transpose serves both halves.
  static void transpose_lanes(V& r0, V& r1, V& r2, V& r3) {
    const V t0 = _mm256_unpacklo_ps(r0, r1), t1 = _mm256_unpackhi_ps(r0, r1);
    const V t2 = _mm256_unpacklo_ps(r2, r3), t3 = _mm256_unpackhi_ps(r2, r3);
    r0 = _mm256_shuffle_ps(t0, t2, 0x44);
    r1 = _mm256_shuffle_ps(t0, t2, 0xEE);
    r2 = _mm256_shuffle_ps(t1, t3, 0x44);
    r3 = _mm256_shuffle_ps(t1, t3, 0xEE);
  }
  static void load_quad(const float* s, int w, V* out) {
    out[0] = _mm256_loadu2_m128(s + 4 * w, s);
    out[1] = _mm256_loadu2_m128(s + 5 * w, s + w);
    out[2] = _mm256_loadu2_m128(s + 6 * w, s + 2 * w);
    out[3] = _mm256_loadu2_m128(s + 7 * w, s + 3 * w);
    transpose_lanes(out[0], out[1], out[2], out[3]);
  }
  static void store_quad(float* s, int w, const V* in) {
    V r0 = in[0], r1 = in[1], r2 = in[2], r3 = in[3];
    transpose_lanes(r0, r1, r2, r3);
    _mm256_storeu2_m128(s + 4 * w, s, r0);
    _mm256_storeu2_m128(s + 5 * w, s + w, r1);
    _mm256_storeu2_m128(s + 6 * w, s + 2 * w, r2);
    _mm256_storeu2_m128(s + 7 * w, s + 3 * w, r3);
  }
};

template <>
struct Column<4> {
  using V = __m128;
  static V load(const float* p) { return _mm_loadu_ps(p); }
  static V broadcast(const float* p) { return _mm_broadcast_ss(p); }
  static V fma(V a, V b, V c) { return _mm_fmadd_ps(a, b, c); }
  static void load_quad(const float* s, int w, V* out) {
    __m128 r0 = _mm_loadu_ps(s), r1 = _mm_loadu_ps(s + w);
    __m128 r2 = _mm_loadu_ps(s + 2 * w), r3 = _mm_loadu_ps(s + 3 * w);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    out[0] = r0;
    out[1] = r1;
    out[2] = r2;
    out[3] = r3;
  }
  static void store_quad(float* s, int w, const V* in) {
    __m128 r0 = in[0], r1 = in[1], r2 = in[2], r3 = in[3];
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    _mm_storeu_ps(s, r0);
    _mm_storeu_ps(s + w, r1);
    _mm_storeu_ps(s + 2 * w, r2);
    _mm_storeu_ps(s + 3 * w, r3);
  }
};

template <int H, int W>
struct Avx2Tile {
  static void run(const float* a, const float* b, float* slot, int depth) {
    using C = Column<H>;
    typename C::V acc[W];
#pragma GCC unroll 3
    for (int q = 0; q < W / 4; ++q) C::load_quad(slot + 4 * q, W, acc + 4 * q);
    for (int k = 0; k < depth; k += 2) {
#pragma GCC unroll 2
      for (int kk = k; kk < k + 2; ++kk) {
        const typename C::V av = C::load(a + kk * H);
        const float* bk = b + kk * W;
#pragma GCC unroll 12
        for (int j = 0; j < W; ++j) acc[j] = C::fma(av, C::broadcast(bk + j), acc[j]);
      }
    }
#pragma GCC unroll 3
    for (int q = 0; q < W / 4; ++q) C::store_quad(slot + 4 * q, W, acc + 4 * q);
  }
};

}  // namespace

void walk_native(const float* a, const float* b, float* slot, int rows, int columns, int depth) {
  walk<Avx2Tile>(a, b, slot, rows, columns, depth);
}

}  // namespace mvr_gemm_detail

#else

namespace mvr_gemm_detail {
void walk_native(const float* a, const float* b, float* slot, int rows, int columns, int depth) {
  walk_neon(a, b, slot, rows, columns, depth);
}
}  // namespace mvr_gemm_detail

#endif
