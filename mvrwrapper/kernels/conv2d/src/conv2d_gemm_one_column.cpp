// The packed product of a tile holding one output pixel (a map of 1 x 1,
// such as a head that folds a 3 x 3 map into a vector): its right panel is
// 4 floats wide with one real column. The microkernel computes all four
// columns, four rows or columns to a chain, and waits on each chain's
// latency; here eight rows lie in the vector lanes and up to eight row
// panels run side by side, each element still taking the K fused
// multiply-adds in increasing depth on top of what it held, so the column
// gets the microkernel's bits. The three padding columns, which no store
// reads, keep what they held.
#include "conv2d_gemm_one_column.h"

#include <cstdint>

#include "conv2d_direct_kernels.h"

namespace conv2d {
namespace {

using direct::Neon4;
#if MVR_DIRECT_AVX2
using Wide = direct::Avx8;
#else
using Wide = direct::Neon4;
#endif

// Column 0 of rows i < h of G row panels of h rows (panel g's group k at
// h (K g + k) floats, its rows at result[4 (8 g + i)]).
template <class V, int h, int G>
void panels(int K, const float* left, const float* right, float* result) {
  using T = typename V::T;
  constexpr int NV = h / V::W;
  T acc[G][NV];
  for (int g = 0; g < G; ++g)
    for (int v = 0; v < NV; ++v) {
      float held[V::W];
      for (int l = 0; l < V::W; ++l) held[l] = result[4 * (8 * g + v * V::W + l)];
      acc[g][v] = V::load(held);
    }
  for (int k = 0; k < K; ++k) {
    const T x = V::dup(right[4 * k]);
    for (int g = 0; g < G; ++g)
      for (int v = 0; v < NV; ++v)
        acc[g][v] = V::fma(acc[g][v], V::load(left + int64_t{h} * (int64_t{K} * g + k) + v * V::W), x);
  }
  for (int g = 0; g < G; ++g)
    for (int v = 0; v < NV; ++v) {
      float sums[V::W];
      V::store(sums, acc[g][v]);
      for (int l = 0; l < V::W; ++l) result[4 * (8 * g + v * V::W + l)] = sums[l];
    }
}

template <int G>
void full_panels(int K, const float* left, const float* right, float* result) {
  panels<Wide, 8, G>(K, left, right, result);
}

}  // namespace

void packed_one_column(int M, int K, const float* left, const float* right, float* result) {
  const int full = M / 8;
  int p = 0;
  for (; p + 8 <= full; p += 8) full_panels<8>(K, left + int64_t{8} * K * p, right, result + 32 * p);
  const float* l = left + int64_t{8} * K * p;
  float* r = result + 32 * p;
  switch (full - p) {
    case 1: full_panels<1>(K, l, right, r); break;
    case 2: full_panels<2>(K, l, right, r); break;
    case 3: full_panels<3>(K, l, right, r); break;
    case 4: full_panels<4>(K, l, right, r); break;
    case 5: full_panels<5>(K, l, right, r); break;
    case 6: full_panels<6>(K, l, right, r); break;
    case 7: full_panels<7>(K, l, right, r); break;
    default: break;
  }
  if (M % 8 == 4) panels<Neon4, 4, 1>(K, left + int64_t{8} * K * full, right, result + 32 * full);
}

}  // namespace conv2d
