/*
 * Places each feature point in a simplex of the permutohedral lattice and filters value matrices
 * over the vertices found. BuildImpl hashes the d + 1 corners of each point's simplex into a
 * table, then records every vertex's two neighbours along each of the d + 1 directions.
 * ConvolveImpl uses only those stored arrays: it splats values onto vertices, blurs along one
 * direction after another and slices back to the points. A build must therefore come before any
 * convolution, and one build serves many. The template arguments fix the sizes at compile time,
 * with 0 meaning that the size is read at run time.
 */
#include "densecrf/permutohedral.h"

#include <cmath>
#include <cstring>

#include "dz/saturate.h"

// Twice as many slots as expected entries keeps the table at most half full. For 400 elements
// there are 800 slots and room for 410 keys; the minimum of 2 keeps the modulo valid when there
// are no elements.
LatticeHashTable::LatticeHashTable(int key_size, int64_t elements)
    : key_size_(key_size), capacity_(std::max<int64_t>(2, 2 * elements)) {
  keys_.assign(static_cast<size_t>(key_size) * (capacity_ / 2 + 10), 0);
  slots_.assign(capacity_, -1);
}

template <int KS>
uint64_t LatticeHashTable::Hash(const int16_t* key) const {
  const int n = KS != 0 ? KS : key_size_;
  uint64_t h = 0;
  for (int k = 0; k < n; ++k)
    h = (h + static_cast<uint64_t>(static_cast<int64_t>(key[k]))) * 1664525u;
  return h;
}

// Doubles the slots and places the entries again. Entry indices do not change, so indices already
// handed out stay valid, but pointers obtained from key() do not, because the key storage moves.
void LatticeHashTable::grow() {
  const int64_t old = capacity_;
  capacity_ *= 2;
  std::vector<int16_t> keys(static_cast<size_t>(key_size_) * (old + 10), 0);
  std::copy(keys_.begin(), keys_.end(), keys.begin());
  keys_.swap(keys);
  std::vector<int32_t> slots(capacity_, -1);
  for (int32_t e : slots_) {
    if (e < 0) continue;
    // The stored keys are all different, so probing for a free slot is enough and no keys are
    // compared.
    uint64_t s = Hash(key(e)) % static_cast<uint64_t>(capacity_);
    while (slots[s] != -1) s = (s + 1) % static_cast<uint64_t>(capacity_);
    slots[s] = e;
  }
  slots_.swap(slots);
}

template <int KS>
int LatticeHashTable::findOrInsert(const int16_t* k, bool create) {
  // Keeps at least one slot empty, without which the probe for an absent key would not end. This
  // also runs for pure lookups, so even a call with create false can move the key storage.
  if (2 * static_cast<int64_t>(filled_) >= capacity_) grow();
  const int n = KS != 0 ? KS : key_size_;
  uint64_t s = Hash<KS>(k) % static_cast<uint64_t>(capacity_);
  for (;;) {
    const int32_t e = slots_[s];
    if (e == -1) break;
    const int16_t* stored = key(e);
    bool same = true;
    for (int i = 0; i < n; ++i) same = same && stored[i] == k[i];
    if (same) return e;
    s = (s + 1) % static_cast<uint64_t>(capacity_);
  }
  if (!create) return -1;
  std::memcpy(&keys_[static_cast<size_t>(filled_) * key_size_], k, sizeof(int16_t) * n);
  slots_[s] = filled_;
  return filled_++;
}

// The template body lives in this source file, so callers elsewhere can link only against the
// sizes instantiated here.
template int LatticeHashTable::findOrInsert<0>(const int16_t*, bool);
template int LatticeHashTable::findOrInsert<3>(const int16_t*, bool);
template int LatticeHashTable::findOrInsert<6>(const int16_t*, bool);

// DC = 0: the dimension is read at run time (the general path); otherwise the
// unrolled path for that dimension, whose last weight correction rounds in
// single precision.
template <int DC>
void PermutohedralLattice::BuildImpl(const Eigen::MatrixXf& features) {
  const int d = DC != 0 ? DC : static_cast<int>(features.rows());
  const int N = static_cast<int>(features.cols());
  dimension = d;
  pointCount = N;
  const int d1 = d + 1;
  std::vector<float> s(d);
  // Axis scales that fit the features to the lattice's blur width. For d = 3, a is about 3.266 and
  // s is about 2.309, 1.333, 0.943.
  const float a = static_cast<float>(d1 * std::sqrt(2.0 / 3.0));
  for (int k = 0; k < d; ++k)
    s[k] = static_cast<float>(static_cast<double>(a) * (1.0 / std::sqrt((k + 1.0) * (k + 2.0))));
  std::vector<int16_t> canonical(static_cast<size_t>(d1) * d1);
  // Row r holds the offsets of simplex corner r, indexed by a coordinate's rank. For d = 3 the
  // rows are (0,0,0,0), (1,1,1,-3), (2,2,-2,-2) and (3,-1,-1,-1); each sums to 0, so corners stay
  // on the lattice plane.
  for (int r = 0; r <= d; ++r)
    for (int c = 0; c <= d; ++c) canonical[r * d1 + c] = static_cast<int16_t>(c <= d - r ? r : r - d1);
  LatticeHashTable table(d, static_cast<int64_t>(N) * d1);
  offsets.assign(static_cast<size_t>(N) * d1, 0);
  barycentric.assign(static_cast<size_t>(N) * d1, 0.0f);
  std::vector<float> e(d1), b(d1 + 1);
  std::vector<int> r0(d1), rank(d1);
  std::vector<int16_t> key(std::max(d, 1));
  const float q = 1.0f / d1, g = static_cast<float>(d1);
  for (int i = 0; i < N; ++i) {
    const float* x = features.data() + static_cast<size_t>(i) * features.rows();
    float sum = 0.0f;
    // Lifts the point to d + 1 coordinates that sum to zero, using a running sum instead of a
    // matrix product. With d = 2 and scaled inputs 1 and 2, e becomes (3, 1, -4).
    for (int k = d; k >= 1; --k) {
      const float c = x[k - 1] * s[k - 1];
      e[k] = sum - static_cast<float>(k) * c;
      sum = sum + c;
    }
    e[0] = sum;
    int t = 0;
    for (int k = 0; k <= d; ++k) {
      const float v = q * e[k];
      const float up = g * std::ceil(v), down = g * std::floor(v);
      // Picks the nearest multiple of d + 1, the lower one on a tie: with d = 3, 5 lies between 4
      // and 8 and gives 4. t adds up the multiples, showing how far the rounded point is off the
      // zero-sum plane.
      r0[k] = dz::saturate_f32_to_i32(up - e[k] < e[k] - down ? up : down);
      t = dz::saturate_f32_to_i32(static_cast<float>(t) + q * static_cast<float>(r0[k]));
    }
    std::fill(rank.begin(), rank.end(), 0);
    for (int k = 0; k < d; ++k)
      for (int m = k + 1; m <= d; ++m) {
        // Rank 0 goes to the largest remainder and equal remainders rank the earlier coordinate
        // first. Each pair raises exactly one rank, so finite input yields a permutation of 0..d.
        if (e[k] - static_cast<float>(r0[k]) < e[m] - static_cast<float>(r0[m])) ++rank[k];
        else ++rank[m];
      }
    for (int k = 0; k <= d; ++k) {
      // Brings the rounded point back to sum zero by moving the coordinates with the most extreme
      // remainders. For d = 3 and t = 1, rank 3 becomes 4, which wraps to 0 while r0 drops by 4.
      rank[k] += t;
      if (rank[k] < 0) {
        rank[k] += d1;
        r0[k] += d1;
      } else if (rank[k] > d) {
        rank[k] -= d1;
        r0[k] -= d1;
      }
    }
    std::fill(b.begin(), b.end(), 0.0f);
    for (int k = 0; k <= d; ++k) {
      // Ranks outside 0..d only come from non-finite features.
      const int slot = std::min(std::max(d - rank[k], 0), d);
      const float w = (e[k] - static_cast<float>(r0[k])) * q;
      // The weights are differences of neighbouring sorted remainders. Slot d also writes b[d +
      // 1], hence the extra element; folding that into b[0] with the added 1 below makes the d + 1
      // weights sum to 1, up to rounding.
      b[slot] += w;
      b[slot + 1] -= w;
    }
    if constexpr (DC != 0) {
      b[0] = b[0] + (b[d1] + 1.0f);
    } else {
      b[0] = static_cast<float>(static_cast<double>(b[0]) + (static_cast<double>(b[d1]) + 1.0));
    }
    for (int r = 0; r <= d; ++r) {
      for (int k = 0; k < d; ++k) {
        const int rk = std::min(std::max(rank[k], 0), d);
        // Only d coordinates are stored, since the last follows from the zero sum.
        key[k] = dz::saturate_i32_to_i16(r0[k] + canonical[r * d1 + rk]);
      }
      offsets[static_cast<size_t>(i) * d1 + r] = table.template findOrInsert<DC>(key.data(), true);
      barycentric[static_cast<size_t>(i) * d1 + r] = b[r];
    }
  }
  vertexCount = table.filled();
  blurNeighbours.assign(static_cast<size_t>(d1) * vertexCount, {-1, -1});
  std::vector<int16_t> ka(std::max(d, 1)), kb(std::max(d, 1));
  for (int j = 0; j <= d; ++j) {
    for (int v = 0; v < vertexCount; ++v) {
      // Fetched anew for each vertex because a lookup below may grow the table and move the keys.
      const int16_t* kv = table.key(v);
      for (int k = 0; k < d; ++k) {
        ka[k] = static_cast<int16_t>(kv[k] - 1);
        kb[k] = static_cast<int16_t>(kv[k] + 1);
      }
      if (j < d) {
        // Direction j changes its own coordinate by d and all others by 1 the opposite way,
        // keeping the sum at zero. For j = d the odd one out is the coordinate that is not stored,
        // so no entry is replaced.
        ka[j] = static_cast<int16_t>(kv[j] + d);
        kb[j] = static_cast<int16_t>(kv[j] - d);
      }
      // Looks up without inserting, so the vertex set stays fixed; an absent neighbour is stored
      // as -1.
      const int ia = table.template findOrInsert<DC>(ka.data(), false);
      const int ib = table.template findOrInsert<DC>(kb.data(), false);
      blurNeighbours[static_cast<size_t>(j) * vertexCount + v] = {ia, ib};
    }
  }
}

template <int DC, int VC>
void PermutohedralLattice::ConvolveImpl(Eigen::MatrixXf& out, const Eigen::MatrixXf& in,
                                        bool reverse) const {
  const int d = DC != 0 ? DC : dimension;
  const int V = VC != 0 ? VC : static_cast<int>(in.rows());
  const int N = static_cast<int>(in.cols());
  const int d1 = d + 1;
  const size_t rows = static_cast<size_t>(vertexCount) + 2;
  // Vertex v lives in row v + 1. Row 0 stands for absent neighbours and has to stay zero in both
  // buffers, as they are swapped after each blur step.
  std::vector<float> A(rows * V, 0.0f), B(rows * V, 0.0f);
  const int n = std::min(N, pointCount);
  for (int i = 0; i < n; ++i) {
    const float* x = in.data() + static_cast<size_t>(i) * in.rows();
    for (int j = 0; j <= d; ++j) {
      const size_t o = static_cast<size_t>(offsets[static_cast<size_t>(i) * d1 + j]) + 1;
      const float w = barycentric[static_cast<size_t>(i) * d1 + j];
      for (int k = 0; k < V; ++k) A[o * V + k] += w * x[k];
    }
  }
  for (int step = 0; step <= d; ++step) {
    // With absent neighbours the steps need not commute, so running them in the opposite order
    // gives the transposed filter rather than the same one.
    const int j = reverse ? d - step : step;
    const auto* nb = blurNeighbours.data() + static_cast<size_t>(j) * vertexCount;
    for (int v = 0; v < vertexCount; ++v) {
      const size_t ia = static_cast<size_t>(nb[v].first + 1) * V;
      const size_t ib = static_cast<size_t>(nb[v].second + 1) * V;
      const size_t c = static_cast<size_t>(v + 1) * V;
      for (int k = 0; k < V; ++k) B[c + k] = A[c + k] + 0.5f * (A[ia + k] + A[ib + k]);
    }
    A.swap(B);
  }
  // The input was fully consumed by the splat, which is what lets out and in be the same matrix.
  // No read of in's values may be added after this point.
  if (out.rows() != in.rows() || out.cols() != in.cols()) out = 0 * in;
  // Scales down the gain of the blur passes; for d = 3 the factor is 1 / 1.125, about 0.889.
  const float alpha = static_cast<float>(1.0 / (1.0 + std::pow(2.0, -d)));
  for (int i = 0; i < N; ++i) {
    float* y = out.data() + static_cast<size_t>(i) * out.rows();
    for (int k = 0; k < V; ++k) y[k] = 0.0f;
    // Columns beyond the points of the last build have no weights and stay zero.
    if (i >= n) continue;
    for (int j = 0; j <= d; ++j) {
      const size_t o = static_cast<size_t>(offsets[static_cast<size_t>(i) * d1 + j]) + 1;
      const float w = barycentric[static_cast<size_t>(i) * d1 + j];
      for (int k = 0; k < V; ++k) y[k] += alpha * (w * A[o * V + k]);
    }
  }
}

void PermutohedralLattice::buildGeneral(const Eigen::MatrixXf& f) { BuildImpl<0>(f); }

// Fixed sizes round the first weight differently from the general path, so the last bits of the
// weights can differ from buildGeneral.
void PermutohedralLattice::build(const Eigen::MatrixXf& f) {
  if (f.rows() == 3) BuildImpl<3>(f);
  else if (f.rows() == 6) BuildImpl<6>(f);
  else BuildImpl<0>(f);
}

void PermutohedralLattice::convolveGeneral(Eigen::MatrixXf& out, const Eigen::MatrixXf& in,
                                           bool reverse) const {
  ConvolveImpl<0, 0>(out, in, reverse);
}

namespace {

template <int D>
bool ConvolveFixed(const PermutohedralLattice& l, Eigen::MatrixXf& out, const Eigen::MatrixXf& in,
                   bool reverse) {
  // Returns false when there is no fixed version for this row count, and the caller then runs the
  // general one. Zero rows only need the output shaped.
  switch (in.rows()) {
    case 0:
      if (out.rows() != in.rows() || out.cols() != in.cols()) out = 0 * in;
      return true;
    case 1: l.ConvolveImpl<D, 1>(out, in, reverse); return true;
    case 2: l.ConvolveImpl<D, 2>(out, in, reverse); return true;
    case 3: l.ConvolveImpl<D, 3>(out, in, reverse); return true;
    default: return false;
  }
}

}  // namespace

void PermutohedralLattice::convolve(Eigen::MatrixXf& out, const Eigen::MatrixXf& in,
                                    bool reverse) const {
  bool done = false;
  // Dimension 1 is built by the general path yet convolved by a fixed one, which works because
  // both paths share the same array layout.
  if (dimension == 1) done = ConvolveFixed<1>(*this, out, in, reverse);
  else if (dimension == 3) done = ConvolveFixed<3>(*this, out, in, reverse);
  else if (dimension == 6) done = ConvolveFixed<6>(*this, out, in, reverse);
  if (!done) ConvolveImpl<0, 0>(out, in, reverse);
}

Eigen::MatrixXf PermutohedralLattice::convolved(const Eigen::MatrixXf& in, bool reverse) const {
  Eigen::MatrixXf out;
  convolve(out, in, reverse);
  return out;
}
