/*
 * Computes expected results for the Winograd tests with plain scalar loops. A Variant ties a
 * coefficient table to the library's size and convert functions; kernel_transform applies that
 * table, and convert_reference lays the transforms out in blocks sized by expected_blocks.
 * f2k3_reference carries the same transforms through a whole forward pass, while direct_reference
 * bypasses them and sums in double. The float paths keep a fixed order of operations, because
 * regrouping a sum can change its last bits. The pool helpers at the end share the counter
 * offered.
 */
#include "winograd_oracle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "mvr_winograd.h"

namespace wino_test {
namespace {

// Each table has t rows of k coefficients, read as G[i * k + a]. Row order decides plane order, so
// the rows of kG2 must stay in step with the rows input_tile produces.
const double kG2[] = {1, 0, 0, 0.5, 0.5, 0.5, 0.5, -0.5, 0.5, 0, 0, 1};
const double kG43[] = {1.0 / 4,  0,         0,        -1.0 / 6, -1.0 / 6,  -1.0 / 6,
                       -1.0 / 6, 1.0 / 6,   -1.0 / 6, 1.0 / 24, 1.0 / 12,  1.0 / 6,
                       1.0 / 24, -1.0 / 12, 1.0 / 6,  0,        0,         1};
// Rows 1 to 6 are a scale times the powers of 1, -1, 2, -2, 1/2 and -1/2: row 3 is 1/90 * (1, 2,
// 4).
const double kG63[] = {1,         0,          0,         -2.0 / 9,  -2.0 / 9,  -2.0 / 9,
                       -2.0 / 9,  2.0 / 9,    -2.0 / 9,  1.0 / 90,  1.0 / 45,  2.0 / 45,
                       1.0 / 90,  -1.0 / 45,  2.0 / 45,  32.0 / 45, 16.0 / 45, 8.0 / 45,
                       32.0 / 45, -16.0 / 45, 8.0 / 45,  0,         0,         1};
// Rows 5 and 6 are scaled by 4/45 where kG63 has 32/45, so rows cannot be copied between the two
// tables.
const double kG45[] = {1,         0,         0,         0,          0,          //
                       -2.0 / 9,  -2.0 / 9,  -2.0 / 9,  -2.0 / 9,   -2.0 / 9,   //
                       -2.0 / 9,  2.0 / 9,   -2.0 / 9,  2.0 / 9,    -2.0 / 9,   //
                       1.0 / 90,  1.0 / 45,  2.0 / 45,  4.0 / 45,   8.0 / 45,   //
                       1.0 / 90,  -1.0 / 45, 2.0 / 45,  -4.0 / 45,  8.0 / 45,   //
                       4.0 / 45,  2.0 / 45,  1.0 / 45,  1.0 / 90,   1.0 / 180,  //
                       4.0 / 45,  -2.0 / 45, 1.0 / 45,  -1.0 / 90,  1.0 / 180,  //
                       0,         0,         0,         0,          1};

// A coefficient of 1 adds without multiplying and a coefficient of 0 leaves acc alone, so an
// infinite x under a zero coefficient cannot turn the sum into NaN.
float step(float acc, double coefficient, float x) {
  const float c = static_cast<float>(coefficient);
  if (c == 1.0f) return acc + x;
  if (c > 0) return acc + c * x;
  if (c < 0) return acc - (-c) * x;
  return acc;
}

// Rounds a non-negative count up to a multiple of 4: 5 gives 8, 8 stays 8, 0 stays 0.
int r4(int n) { return (n + 3) / 4 * 4; }

// Scalar input transform of one 4 x 4 window: columns first, then rows.
void input_tile(const float d[4][4], float v[16]) {
  float z[4][4];
  for (int k = 0; k < 4; ++k) {
    z[0][k] = d[0][k] - d[2][k];
    z[1][k] = d[1][k] + d[2][k];
    z[2][k] = d[2][k] - d[1][k];
    // The last difference is d1 - d3, which is why f2k3_reference subtracts this plane in its
    // output step. Changing the sign here alone would break the second output row.
    z[3][k] = d[1][k] - d[3][k];
  }
  for (int u = 0; u < 4; ++u) {
    v[4 * u + 0] = z[u][0] - z[u][2];
    v[4 * u + 1] = z[u][1] + z[u][2];
    v[4 * u + 2] = z[u][2] - z[u][1];
    v[4 * u + 3] = z[u][1] - z[u][3];
  }
}

}  // namespace

const Variant& f2k3() {
  // The static local is built on the first call, so the returned reference stays valid and tests
  // may keep its address. The scratch size here and in the other variants equals 160 bytes per
  // plane, 16 * 160 = 2560.
  static const Variant v{"f2k3", 3, 4, kG2, mvr_conv2d_winograd_f2k3_weight_size,
                         mvr_conv2d_winograd_f2k3_convert_weights, 2560};
  return v;
}
const Variant& f4k3() {
  static const Variant v{"f4k3", 3, 6, kG43, mvr_conv2d_winograd_f4k3_weight_size,
                         mvr_conv2d_winograd_f4k3_convert_weights, 5760};
  return v;
}
const Variant& f4k5() {
  static const Variant v{"f4k5", 5, 8, kG45, mvr_conv2d_winograd_f4k5_weight_size,
                         mvr_conv2d_winograd_f4k5_convert_weights, 10240};
  return v;
}
const Variant& f6k3() {
  static const Variant v{"f6k3", 3, 8, kG63, mvr_conv2d_winograd_f6k3_weight_size,
                         mvr_conv2d_winograd_f6k3_convert_weights, 10240};
  return v;
}

std::vector<float> random_floats(size_t n, uint32_t seed, float lo, float hi) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(lo, hi);
  std::vector<float> v(n);
  for (float& x : v) x = d(rng);
  return v;
}

void kernel_transform(const Variant& v, const float* g, float* U) {
  const int k = v.k, t = v.t;
  // Holds G * g as t rows of k, sized for the largest t (8) and the largest k (5) among the
  // variants; a bigger variant needs a bigger array.
  float T[8 * 5];
  for (int i = 0; i < t; ++i) {
    for (int b = 0; b < k; ++b) {
      float acc = 0.0f;
      for (int a = 0; a < k; ++a) acc = step(acc, v.G[i * k + a], g[a * k + b]);
      T[i * k + b] = acc;
    }
  }
  for (int i = 0; i < t; ++i) {
    for (int j = 0; j < t; ++j) {
      float acc = 0.0f;
      // The second pass multiplies by G transposed, so row j of G is combined with row i of T.
      // Starting from +0 makes a kernel of -0 values come out as +0.
      for (int b = 0; b < k; ++b) acc = step(acc, v.G[j * k + b], T[i * k + b]);
      U[i * t + j] = acc;
    }
  }
}

std::vector<float> kernel_transforms(const Variant& v, const std::vector<float>& src) {
  const size_t kk = size_t(v.k) * v.k, P = size_t(v.t) * v.t, n = src.size() / kk;
  std::vector<float> U(n * P);
  for (size_t i = 0; i < n; ++i) kernel_transform(v, &src[i * kk], &U[i * P]);
  return U;
}

void expected_blocks(int threads, int Cin, int Cout, int* bCo, int* bCi) {
  *bCo = 144;
  *bCi = 384;
  // One thread, or fewer than 16 channels on either side, keeps the fixed 144 x 384 blocks.
  if (threads < 2 || Cin < 16 || Cout < 16) return;
  // Finds the smallest j that brings the output share down to 144. With 4 threads and Cout 200, j
  // stays 1 and the share of 50 rounds up to 52.
  int64_t j = 1;
  while (Cout / (j * threads) > 144) ++j;
  *bCo = std::max(4, r4(int(Cout / (j * threads))));
  // The area limit 55296 is 144 * 384. With 2 threads, Cin 2000 and bCo 144, shares of 1000 and
  // 500 are too large, and k = 3 gives 333, rounded to 336.
  int64_t k = 1;
  while (int64_t(r4(int(Cin / (k * threads)))) * *bCo > 55296) ++k;
  *bCi = std::max(std::min(16, r4(Cin)), r4(int(Cin / (k * threads))));
}

std::vector<float> convert_reference(const Variant& v, int threads, const std::vector<float>& U,
                                     int Cin, int Cout) {
  const int P = v.t * v.t;
  int bCo, bCi;
  expected_blocks(threads, Cin, Cout, &bCo, &bCi);
  // Zero fill supplies the padding lanes, since the loops below write only real channels. Block
  // sizes are multiples of 4, so only the last block in each direction is padded and the chunks
  // fill dst exactly.
  std::vector<float> dst(size_t(P) * r4(Cin) * r4(Cout), 0.0f);
  size_t base = 0;
  for (int co0 = 0; co0 < Cout; co0 += bCo) {
    const int nco = std::min(bCo, Cout - co0), M4 = r4(nco);
    for (int ci0 = 0; ci0 < Cin; ci0 += bCi) {
      const int nci = std::min(bCi, Cin - ci0), K4 = r4(nci);
      const size_t E = size_t(M4) * K4;
      for (int m = 0; m < nco; ++m) {
        const int m0 = m / 8 * 8;
        // Panels are 8 outputs wide, except a final one of 4 when M4 is an odd multiple of 4. For
        // nco = 10, M4 is 12: outputs 0 to 7 use h = 8, outputs 8 and 9 use h = 4.
        const int h = (M4 % 8 == 4 && m >= M4 - 4) ? 4 : 8;
        for (int kc = 0; kc < nci; ++kc) {
          const float* u = &U[(size_t(co0 + m) * Cin + ci0 + kc) * P];
          for (int p = 0; p < P; ++p) {
            // With nco = 10 and nci = 5, K4 is 8, so output 9 of input 2 lands at 8 * 8 + 2 * 4 +
            // 1 = 73 within its plane of 96.
            dst[base + p * E + size_t(m0) * K4 + size_t(kc) * h + (m - m0)] = u[p];
          }
        }
      }
      base += P * E;
    }
  }
  return dst;
}

std::vector<float> f2k3_reference(const std::vector<float>& input, int H, int W, int Cin,
                                  int pad_h, int pad_w, const std::vector<float>& weights,
                                  const std::vector<float>& bias, int Cout) {
  const int OH = H + 2 * pad_h - 2, OW = W + 2 * pad_w - 2;
  std::vector<float> out(size_t(std::max(OH, 0)) * std::max(OW, 0) * Cout, 0.0f);
  if (OH <= 0 || OW <= 0) return out;
  std::vector<float> U(size_t(Cout) * r4(Cin) * 16, 0.0f);  // [o][c][p]
  for (int o = 0; o < Cout; ++o) {
    for (int c = 0; c < Cin; ++c) {
      kernel_transform(f2k3(), &weights[(size_t(o) * Cin + c) * 9], &U[(size_t(o) * r4(Cin) + c) * 16]);
    }
  }
  auto at = [&](int c, int y, int x) {
    return y < 0 || y >= H || x < 0 || x >= W ? 0.0f : input[(size_t(c) * H + y) * W + x];
  };
  std::vector<float> V(size_t(r4(Cin)) * 16);
  // Tiles advance by 2 while their windows span 4, and the count rounds up so an odd last row
  // still gets a tile.
  for (int ti = 0; ti < (OH + 1) / 2; ++ti) {
    for (int tj = 0; tj < (OW + 1) / 2; ++tj) {
      std::fill(V.begin(), V.end(), 0.0f);
      for (int c = 0; c < Cin; ++c) {
        float d[4][4];
        for (int r = 0; r < 4; ++r) {
          for (int q = 0; q < 4; ++q) d[r][q] = at(c, 2 * ti + r - pad_h, 2 * tj + q - pad_w);
        }
        input_tile(d, &V[size_t(c) * 16]);
      }
      for (int o = 0; o < Cout; ++o) {
        float m[16];
        for (int p = 0; p < 16; ++p) {
          float acc = 0.0f;
          for (int c = 0; c < r4(Cin); ++c) {
            acc = std::fma(U[(size_t(o) * r4(Cin) + c) * 16 + p], V[size_t(c) * 16 + p], acc);
          }
          m[p] = acc;
        }
        float s[2][4];
        for (int b = 0; b < 4; ++b) {
          // In one dimension, data 1, 2, 3, 4 with kernel 1, 1, 1 gives products -2, 7.5, 0.5, -2.
          // The sums are -2 + 7.5 + 0.5 = 6 and 7.5 - 0.5 + 2 = 9, the direct results.
          s[0][b] = (m[b] + m[4 + b]) + m[8 + b];
          s[1][b] = (m[4 + b] - m[8 + b]) - m[12 + b];
        }
        for (int a = 0; a < 2; ++a) {
          // Bias joins after the three-term sum is complete; adding it earlier could round
          // differently.
          const float y[2] = {bias[o] + ((s[a][0] + s[a][1]) + s[a][2]),
                              bias[o] + ((s[a][1] - s[a][2]) - s[a][3])};
          for (int b = 0; b < 2; ++b) {
            const int oy = 2 * ti + a, ox = 2 * tj + b;
            // Drops the half of a tile beyond an odd edge: with OH = 5 the third tile covers rows
            // 4 and 5, and row 5 is discarded.
            if (oy < OH && ox < OW) out[(size_t(o) * OH + oy) * OW + ox] = y[b];
          }
        }
      }
    }
  }
  return out;
}

std::vector<double> direct_reference(const std::vector<float>& input, int H, int W, int Cin,
                                     int pad_h, int pad_w, const std::vector<float>& weights,
                                     const std::vector<float>& bias, int Cout,
                                     std::vector<double>* scale, int k) {
  const int OH = H + 2 * pad_h - (k - 1), OW = W + 2 * pad_w - (k - 1);
  std::vector<double> out(size_t(OH) * OW * Cout);
  scale->assign(out.size(), 0.0);
  for (int o = 0; o < Cout; ++o) {
    for (int y = 0; y < OH; ++y) {
      for (int x = 0; x < OW; ++x) {
        // mag adds absolute values, so it stays large when terms cancel: products 1 and -1 without
        // bias give sum 0 but mag 2, still a usable base for an error bound.
        double sum = bias[o], mag = std::fabs(bias[o]);
        for (int c = 0; c < Cin; ++c) {
          for (int a = 0; a < k; ++a) {
            for (int b = 0; b < k; ++b) {
              const int iy = y + a - pad_h, ix = x + b - pad_w;
              if (iy < 0 || iy >= H || ix < 0 || ix >= W) continue;
              // Widening before the multiply keeps the product of two floats exact; only the
              // additions round.
              const double p = double(weights[((size_t(o) * Cin + c) * k + a) * k + b]) *
                               input[(size_t(c) * H + iy) * W + ix];
              sum += p;
              mag += std::fabs(p);
            }
          }
        }
        out[(size_t(o) * OH + y) * OW + x] = sum;
        (*scale)[(size_t(o) * OH + y) * OW + x] = mag;
      }
    }
  }
  return out;
}

Pool make_pool(int T) {
  // EXPECT_EQ does not stop on failure, so p starts as null: unique_ptr skips its deleter for a
  // null pointer.
  dmtl_pool* p = nullptr;
  EXPECT_EQ(dmtl_init(&p, T), 0);
  return Pool(p);
}

std::atomic<int> offered{0};
mvr_status refuse_every_second(dmtl_pool* pool, mvr_task_fn fn, void* argument) {
  // fetch_add returns the old count, so from 0 the first task is queued and the second refused.
  // Refused tasks count too, and the parity carries over until a caller resets offered.
  if (offered.fetch_add(1) % 2 == 1) return MVR_FAILED_ALLOCATION;
  return dmtl_add_task(pool, fn, argument);
}

}  // namespace wino_test
