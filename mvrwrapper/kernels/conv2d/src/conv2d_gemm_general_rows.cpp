// Row form of the general packed product for layers whose converted weights
// are one panel (one channel block, at most 144 output channels): the first
// layer of an image network, a few input channels under a wide kernel. The
// tile form copies, packs and unpacks every 12 x 12 output tile, which costs
// as much as the product when the depth is that small. Here each padded
// input row is split once into its S_w column phases (a ring of K_h rows per
// channel), so that the inputs of 8 consecutive outputs for one tap are 8
// consecutive floats, and the weights are read in place.
//
// Every output still takes its fused multiply-adds from +0 in (channel,
// kernel row, kernel column) order, then the bias, as the packed walk does.
// Steps whose weights are zero for every output channel are left out: the
// walk's padding of the depth to a multiple of 4, and the taps a kernel grown
// by a zero row and column (a stride-2 kernel made even) never uses. A
// product 0 x v added to a sum that started at +0 never changes it (such a
// sum is never -0) as long as v is finite, so the zero taps are kept, in
// place, when the input holds an infinity or a NaN: both give the same bits.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "conv2d_direct_kernels.h"
#include "conv2d_gemm_general.h"

namespace conv2d {
namespace {

constexpr int kRowsWidest = 24;  // outputs of the widest tile
// The most (channel, kernel row) pairs a row walk keeps pointers for.
constexpr int kMaxRowPairs = 64;
// The most multiply-add steps (channel, kernel row, kernel column) it takes.
constexpr int kMaxSteps = 512;

// One multiply-add step: the (channel, kernel row) pair whose ring slot it
// reads, the offset of its phase and column within the slot, and its depth
// in the converted weights.
struct RowTap {
  int pair, offset, k;
};

struct RowWalk {
  const GeneralPlan* p;
  int depth, m4;  // the panel's depth and rows
  int L;          // floats of one phase row: the strip's outputs plus the kernel's reach
  int strip;      // output columns per strip, a multiple of kRowsWidest
  float* ring;    // C_in x K_h slots x S_w phases x L floats
  // Per (channel, kernel row): phase 0 of its slot for the current output row.
  const float* rows[kMaxRowPairs];
  const RowTap* taps = nullptr;  // the steps every output takes, in depth order
  int tap_count = 0;
  // Per step, its input at strip column 0 of the current output row: found
  // once per row rather than through its ring slot in every tile (the palm
  // detector's first layer 5% faster on one thread).
  const float* step_in[kMaxSteps];
  // Weights of output channel o at depth 0; depth k is k * *h floats on.
  const float* weights_of(int o, int* h) const {
    const int g = o / 8;
    *h = g * 8 + 8 <= m4 ? 8 : 4;
    return p->weights + int64_t{g} * 8 * depth + o % 8;
  }
};

// Output channels o .. o + 3 (those below C_out stored) at strip columns
// x .. x + NV V::W - 1 of output row oy; the strip starts at output column
// sx.
template <class V, int NV>
void rows_tile(const RowWalk& r, int o, int oy, int sx, int x) {
  using T = typename V::T;
  const GeneralPlan& p = *r.p;
  int h;
  const float* w = r.weights_of(o, &h);
  T acc[4][NV];
  for (int i = 0; i < 4; ++i)
    for (int v = 0; v < NV; ++v) acc[i][v] = V::dup(0.f);
  for (int i = 0; i < r.tap_count; ++i) {
    const RowTap& t = r.taps[i];
    const float* in = r.step_in[i] + x;
    const float* wk = w + int64_t{t.k} * h;
    T xv[NV];
    for (int v = 0; v < NV; ++v) xv[v] = V::load(in + v * V::W);
    for (int i = 0; i < 4; ++i) {
      const T wv = V::dup(wk[i]);
      for (int v = 0; v < NV; ++v) acc[i][v] = V::fma(acc[i][v], wv, xv[v]);
    }
  }
  for (int i = 0; i < 4 && o + i < p.C_out; ++i) {
    const T b = V::dup(p.bias[o + i]);
    float* out = p.output + (o + i) * p.plane_out() + int64_t{oy} * p.W_out + sx + x;
    for (int v = 0; v < NV; ++v) {
      const T y = V::add(acc[i][v], b);
      V::store(out + v * V::W, direct::activate<V>(y, p.activation));
    }
  }
}

// Strip columns from x in steps of NV V::W while whole steps fit before
// `end`; returns the first column left.
template <class V, int NV>
int rows_run(const RowWalk& r, int oy, int sx, int x, int end) {
  constexpr int step = NV * V::W;
  for (; x + step <= end; x += step)
    for (int o = 0; o < r.p->C_out; o += 4) rows_tile<V, NV>(r, o, oy, sx, x);
  return x;
}

// Input columns first, first + S, ... of one row into dst[lo, hi).
// `end`: the row's columns.
template <int S>
void rows_gather(const float* src, int64_t end, int64_t first, int64_t lo, int64_t hi,
                 float* dst) {
  (void)end;
  for (int64_t j = lo; j < hi; ++j) dst[j] = src[first + j * S];
}

#if MVR_DIRECT_AVX2
// Every second column by shuffles, 8 at a time while the 16 columns read lie
// in the row: a stride-2 first layer's phase rows took 8% of its time one at
// a time.
template <>
void rows_gather<2>(const float* src, int64_t end, int64_t first, int64_t lo, int64_t hi,
                    float* dst) {
  int64_t j = lo;
  for (; j + 8 <= hi && first + 2 * j + 16 <= end; j += 8) {
    const __m256 a = _mm256_loadu_ps(src + first + 2 * j);
    const __m256 b = _mm256_loadu_ps(src + first + 2 * j + 8);
    const __m256 even = _mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));  // 0 2 8 10 | 4 6 12 14
    _mm256_storeu_ps(dst + j, _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(even), 0xD8)));
  }
  for (; j < hi; ++j) dst[j] = src[first + j * 2];
}
#endif

// Fills a ring slot with padded input row y (zeros above, below and beside
// the input) split into its column phases, for the strip at output sx.
void rows_fill_slot(const RowWalk& r, int c, int y, int sx, float* slot) {
  const GeneralPlan& p = *r.p;
  const float* src = p.input + (int64_t{c} * p.H_in + y) * p.W_in;
  for (int ph = 0; ph < p.S_w; ++ph) {
    float* dst = slot + int64_t{ph} * r.L;
    // Input column of phase entry j: first + j S_w; entries [lo, hi) fall
    // inside the row.
    const int64_t first = int64_t{sx} * p.S_w + ph - p.P_w;
    int64_t lo = 0, hi = 0;
    if (y >= 0 && y < p.H_in && first < p.W_in) {
      lo = first >= 0 ? 0 : (-first + p.S_w - 1) / p.S_w;
      hi = (p.W_in - first + p.S_w - 1) / p.S_w;
    }
    hi = std::min<int64_t>(hi, r.L);
    lo = std::min(lo, hi);
    std::fill(dst, dst + lo, 0.f);
    switch (p.S_w) {
      case 1:
        rows_gather<1>(src, p.W_in, first, lo, hi, dst);
        break;
      case 2:
        rows_gather<2>(src, p.W_in, first, lo, hi, dst);
        break;
      case 3:
        rows_gather<3>(src, p.W_in, first, lo, hi, dst);
        break;
      default:
        rows_gather<4>(src, p.W_in, first, lo, hi, dst);
    }
    std::fill(dst + hi, dst + r.L, 0.f);
  }
}

// Output rows [oy0, oy1); the ring is the walk's own.
template <class V>
void rows_walk(RowWalk& r, int oy0, int oy1) {
  const GeneralPlan& p = *r.p;
  const int64_t slot_floats = int64_t{p.S_w} * r.L;
  int held[kMaxRowPairs];  // padded input row each slot holds, per (channel, slot)
  for (int sx = 0; sx < p.W_out; sx += r.strip) {
    const int end = std::min(r.strip, p.W_out - sx);
    for (int i = 0; i < p.C_in * p.K_h; ++i) held[i] = -1;
    for (int oy = oy0; oy < oy1; ++oy) {
      for (int c = 0; c < p.C_in; ++c) {
        for (int kh = 0; kh < p.K_h; ++kh) {
          const int yp = oy * p.S_h + kh;  // padded row, >= 0
          const int s = c * p.K_h + yp % p.K_h;
          float* slot = r.ring + s * slot_floats;
          if (held[s] != yp) {
            rows_fill_slot(r, c, yp - p.P_h, sx, slot);
            held[s] = yp;
          }
          r.rows[c * p.K_h + kh] = slot;
        }
      }
      for (int i = 0; i < r.tap_count; ++i)
        r.step_in[i] = r.rows[r.taps[i].pair] + r.taps[i].offset;
      // Widest tiles, then 2-vector ones: a row that would end in a lone
      // vector ends in two 2-vector tiles instead, which keep twice as many
      // multiply-adds in flight.
      const int s3 = 3 * V::W;
      int wide = end / s3 * s3;
      if (end - wide == V::W && wide >= s3) wide -= s3;
      int x = rows_run<V, 3>(r, oy, sx, 0, wide);
      x = rows_run<V, 2>(r, oy, sx, x, end);
      x = rows_run<V, 1>(r, oy, sx, x, end);
      if (V::W > 4) x = rows_run<direct::Neon4, 1>(r, oy, sx, x, end);
      rows_run<direct::Scalar1, 1>(r, oy, sx, x, end);
    }
  }
}

// True when every float is finite: 0 x v adds nothing to +0 only then.
template <class V>
bool rows_all_finite(const float* x, int64_t n) {
  using T = typename V::T;
  const T zero = V::dup(0.f);
  // Four sums in turn: one waited on each multiply-add (6% of a first
  // layer's time).
  T acc[4] = {zero, zero, zero, zero};
  int64_t i = 0;
  for (; i + 4 * V::W <= n; i += 4 * V::W)
    for (int j = 0; j < 4; ++j) acc[j] = V::fma(acc[j], zero, V::load(x + i + j * V::W));
  for (; i + V::W <= n; i += V::W) acc[0] = V::fma(acc[0], zero, V::load(x + i));
  float lanes[8];
  V::store(lanes, V::add(V::add(acc[0], acc[1]), V::add(acc[2], acc[3])));
  float sum = 0.f;
  for (int l = 0; l < V::W; ++l) sum += lanes[l];
  for (; i < n; ++i) sum = std::fma(0.f, x[i], sum);
  return sum == 0.f;
}

// The steps in depth order, those whose weights are all zero left out unless
// `all`, kept in `store`.
void rows_taps(RowWalk& r, bool all, std::vector<RowTap>* store) {
  const GeneralPlan& p = *r.p;
  std::vector<RowTap>& taps = *store;
  taps.clear();
  for (int c = 0, k = 0; c < p.C_in; ++c)
    for (int kh = 0; kh < p.K_h; ++kh)
      for (int kw = 0; kw < p.K_w; ++kw, ++k) {
        bool used = all;
        for (int o = 0; o < p.C_out && !used; ++o) {
          int h;
          used = r.weights_of(o, &h)[int64_t{k} * h] != 0.f;
        }
        if (used) taps.push_back({c * p.K_h + kh, kw % p.S_w * r.L + kw / p.S_w, k});
      }
  r.taps = taps.data();
  r.tap_count = static_cast<int>(taps.size());
}

// The walk's geometry in `floats` of workspace, or false when the layer is
// not one it takes.
bool plan_rows(const GeneralPlan& p, int64_t floats, RowWalk* r) {
  if (p.D_h != 1 || p.D_w != 1 || p.S_w > 4 || p.C_out > 144 || p.blocks() != 1) return false;
  if (int64_t{p.C_in} * p.K_h > kMaxRowPairs) return false;
  if (int64_t{p.C_in} * p.K_h * p.K_w > kMaxSteps) return false;
  const int reach = (p.K_w - 1) / p.S_w;
  const int64_t per_column = int64_t{p.C_in} * p.K_h * p.S_w;
  const int64_t fit = floats / per_column - reach;  // strip columns the area holds
  const int64_t whole = (int64_t{p.W_out} + kRowsWidest - 1) / kRowsWidest * kRowsWidest;
  const int64_t strip = std::min(whole, fit / kRowsWidest * kRowsWidest);
  if (strip < kRowsWidest) return false;
  r->p = &p;
  r->depth = p.block_depth(0);
  r->m4 = round_up4(p.C_out);
  r->strip = static_cast<int>(strip);
  r->L = r->strip + reach;
  return true;
}

#if MVR_DIRECT_AVX2
using Widest = direct::Avx8;
#else
using Widest = direct::Neon4;
#endif

// The walk of one task on the pool: its output rows and its own ring.
struct RowsPart {
  RowWalk walk;
  int oy0, oy1;
};

void rows_part(void* argument, int) {
  auto* t = static_cast<RowsPart*>(argument);
  rows_walk<Widest>(t->walk, t->oy0, t->oy1);
}

// Multiply-adds a part of the pool's row walk should hold at least (as the
// direct 1x1 product's ranges).
constexpr int64_t kRowsPartWork = 65536;

}  // namespace

bool general_rows_fit(const GeneralPlan& p) {
  RowWalk r;
  return plan_rows(p, scratch_floats(p) + panel_floats(p), &r);
}

void general_rows(const GeneralPlan& p, void* workspace) {
  RowWalk r;
  plan_rows(p, scratch_floats(p) + panel_floats(p), &r);
  r.ring = static_cast<float*>(workspace);
  std::vector<RowTap> taps;
  rows_taps(r, !rows_all_finite<Widest>(p.input, p.C_in * p.plane_in()), &taps);
  rows_walk<Widest>(r, 0, p.H_out);
}

mvr_status general_rows_pool(dmtl_pool* pool, int T, const GeneralPlan& p, void* workspace) {
  RowWalk r;
  const int64_t per = scratch_floats(p) + panel_floats(p);
  plan_rows(p, per, &r);
  // A kernel hands its callers a status, never an exception.
  std::vector<RowTap> taps;
  std::vector<RowsPart> tasks;
  try {
    rows_taps(r, !rows_all_finite<Widest>(p.input, p.C_in * p.plane_in()), &taps);
    const int64_t work = int64_t{p.C_out} * p.W_out * p.H_out * std::max(1, r.tap_count);
    tasks.resize(static_cast<size_t>(std::min<int64_t>({T, p.H_out, work / kRowsPartWork})));
  } catch (const std::bad_alloc&) {
    return MVR_FAILED_ALLOCATION;
  }
  const int parts = static_cast<int>(tasks.size());
  if (parts < 2) {
    r.ring = static_cast<float*>(workspace);
    rows_walk<Widest>(r, 0, p.H_out);
    return MVR_SUCCESS;
  }
  mvr_status status = MVR_SUCCESS;
  for (int k = 0; k < parts; ++k) {
    RowsPart& t = tasks[static_cast<size_t>(k)];
    t.walk = r;
    t.walk.ring = static_cast<float*>(workspace) + k * per;
    t.oy0 = static_cast<int>(int64_t{p.H_out} * k / parts);
    t.oy1 = static_cast<int>(int64_t{p.H_out} * (k + 1) / parts);
    if (dynamic_add(pool, &rows_part, &t) != MVR_SUCCESS) {
      status = MVR_FAILED_EXECUTION;
      break;
    }
  }
  // Tasks already handed over read the records: wait for them either way.
  if (dynamic_wait(pool) != MVR_SUCCESS) status = MVR_FAILED_EXECUTION;
  return status;
}

void general_rows_neon(const GeneralPlan& p, void* workspace) {
  RowWalk r;
  plan_rows(p, scratch_floats(p) + panel_floats(p), &r);
  r.ring = static_cast<float*>(workspace);
  std::vector<RowTap> taps;
  rows_taps(r, !rows_all_finite<direct::Neon4>(p.input, p.C_in * p.plane_in()), &taps);
  rows_walk<direct::Neon4>(r, 0, p.H_out);
}

}  // namespace conv2d
