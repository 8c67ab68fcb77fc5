// 1x1 stride-1 product straight on the planar layout: the input planes are
// read in place and the outputs written with the bias, with no right panels
// to pack and no accumulator to clear or copy out. Tiles of 4 output
// channels x 3 vectors of pixels, then one step of 2 vectors where it fits;
// each input channel's vectors serve the 4 channels. The pixels left after
// that take tiles with the output channels in the vector lanes instead.
// The converted weights are the single-thread ones: row blocks of 144
// output channels, each in depth blocks of 256 input channels (one left
// panel when C_out <= 144 and C_in <= 256, the layers the single-thread
// forward runs this way), or any other row and depth blocks the packer lays
// out (a pool's channel split: row blocks of R, depth blocks of A, a
// multiple of 4). Every output still takes its fused multiply-adds from +0
// in channel order, block after block, over the padded depth (the padding
// channels' zeros included), then the bias, as the packed walk does, so
// both give the same bits.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "conv2d_direct_kernels.h"
#include "conv2d_gemm_1x1.h"

namespace conv2d {
namespace {

using direct::Neon4;
using direct::Scalar1;
#if MVR_DIRECT_AVX2
using direct::Avx8;
#endif


struct Panel {
  const float* input;
  int64_t P;    // plane size
  int64_t end;  // the walk stops before this pixel
  int C_in, depth;  // input channels, padded depth round_up(C_in, 4)
  int C_out;
  int o_begin, o_end;  // the output channels the walk computes
  int R, A;            // the weights' row and depth blocks
  const float* weights;
  const float* bias;
  float* output;
  const SumTerm* sum = nullptr;  // added as outputs are stored, or none
  int activation = 0;            // without a sum: direct::Activation
  // Weight of output channel o at the first channel c0 of a depth block of
  // `block` channels (padded); channel k of the block is (k - c0) h floats
  // further. Whole row blocks before o's hold R rows each.
  const float* row(int o, int c0, int block, int* h) const {
    const int first = o / R * R, local = o - first;
    const int m4 = round_up4(std::min(R, C_out - first));
    const int g = local / 8;
    *h = g * 8 + 8 <= m4 ? 8 : 4;
    return weights + int64_t{first} * depth + int64_t{m4} * c0 + int64_t{g} * 8 * block +
           local % 8;
  }
};

// Output value v of channel o at pixel `at` (and the lanes after it) as it
// is stored: v itself, or its sum with the addend. v is never -0 (a chain
// of fused multiply-adds from +0, then the bias: an exact zero there is
// +0), so +0 + v is v, and (+0 + a) + v is a + v: -0 and +0 in a give the
// same sum with any v, and a NaN comes out of either quietened. The sum is
// never -0 either (that takes two), so the maximum with +0 rectifies it,
// and a PReLU after the sum gets the bits it gets there.
//
// A PReLU's result is the same value in every lane form; only a NaN sum's
// result differs: +qNaN from the eight-lane and scalar forms, the 4-float
// form's NaN from that one. The sum layer on one thread takes each plane in
// eight-lane blocks (in four-float steps without AVX2), then at most one
// four-float step, then one value at a time, so a value the scalar tail
// here stores takes the form the sum layer gives its position. (On a pool
// the sum layer's ranges cut planes anywhere: a PReLU sum is taken on one
// thread only.)
float prelu_in_plane(float v, float slope, int64_t j, int64_t P) {
#if MVR_DIRECT_AVX2
  const int64_t blocks = P / 8 * 8;
  const bool four = j >= blocks && j < blocks + 4 && P - blocks >= 4;
#else
  const bool four = j < P / 4 * 4;
#endif
  if (four) return vgetq_lane_f32(Neon4::prelu(vdupq_n_f32(v), vdupq_n_f32(slope)), 0);
  return Scalar1::prelu(v, slope);
}

// The form is settled once per output row of a tile (Store) rather than per
// vector: read per vector, the sum's fields were loaded again after every
// store (the 128 x 72 layers of the detector 3-4% slower).
struct Store {
  const float* addend = nullptr;  // the addend at the row's first pixel, or none
  bool addend_first = false, rectify = false, prelu = false;
  int activation = 0;  // a ReLU6 (direct::kRectify6) taken without a sum
  float slope = 0.f;
  int64_t at, P;
  Store(const Panel& p, int o, int64_t at) : at(at), P(p.P) {
    if (p.sum == nullptr) {
      // v is never -0 (see above): a ReLU writes the maximum with +0.
      rectify = p.activation == direct::kRectify;
      activation = p.activation == direct::kRectify6 ? direct::kRectify6 : 0;
      return;
    }
    if (o < p.sum->channels) addend = p.sum->addend + int64_t{o} * p.P + at;
    addend_first = p.sum->addend_first;
    rectify = p.sum->rectify;
    prelu = p.sum->slopes != nullptr;
    if (prelu) slope = p.sum->slopes[o];
  }
  // The value of the pixel `i` lanes on.
  template <class V>
  typename V::T operator()(int64_t i, typename V::T v) const {
    if (addend != nullptr) {
      const typename V::T a = V::load(addend + i);
      v = addend_first ? V::add(a, v) : V::add(v, a);
    }
    if (prelu) {
      if constexpr (V::W == 1) return prelu_in_plane(v, slope, at + i, P);
      return V::prelu(v, V::dup(slope));
    }
    if (activation != 0) return V::rectify6(v);
    return rectify ? V::rectify_signed(v) : v;
  }
};

template <class V>
typename V::T finish(const Panel& p, int o, int64_t at, typename V::T v) {
  return Store(p, o, at).template operator()<V>(0, v);
}

// How a whole quad of outputs is stored when its four rows take the same
// form: all four inside the addend's channels or all past them. Settled at
// compile time, the quad's sums go out with no per-row tests and no field
// read again after a store (a vector store may alias anything, so the
// compiler reloads the panel's fields after each one): a 32-channel layer
// of the palm detector 7% faster alone on one thread with its sum and ReLU,
// 12% without the sum (2% in the whole network, whose data come from the
// third-level cache). The operations and their order per output are
// Store's.
enum QuadAct : int { kQuadPlain = 0, kQuadRectify = 1, kQuadRectify6 = 2, kQuadPrelu = 3 };

// 0 .. 3 the QuadAct without an addend, 4 .. 7 with one added after the
// value, 8 .. 11 with it added first; -1 where the rows differ or a row
// lies past C_out (the per-row stores take those).
int quad_form(const Panel& p, int o) {
  if (o + 4 > p.C_out) return -1;
  if (p.sum == nullptr) {
    if (p.activation == direct::kRectify6) return kQuadRectify6;
    return p.activation == direct::kRectify ? kQuadRectify : kQuadPlain;
  }
  const int act = p.sum->slopes != nullptr ? kQuadPrelu : p.sum->rectify ? kQuadRectify : kQuadPlain;
  if (o >= p.sum->channels) return act;
  if (o + 4 > p.sum->channels) return -1;
  return (p.sum->addend_first ? 8 : 4) + act;
}

// Inlined into the tile, else the accumulators go through memory.
template <class V, int NV, int Form>
[[gnu::always_inline]] inline void store_quad(const Panel& p, int o, int64_t p0, typename V::T (&acc)[4][NV]) {
  constexpr int act = Form % 4;
  constexpr bool add = Form >= 4, first = Form >= 8;
  const int64_t P = p.P;
  const float* bias = p.bias + o;
  float* out = p.output + int64_t{o} * P + p0;
  const float* addend = add ? p.sum->addend + int64_t{o} * P + p0 : nullptr;
  const float* slopes = act == kQuadPrelu ? p.sum->slopes + o : nullptr;
  // Every load before the first store: an addend plane a multiple of 4 KiB
  // from its output plane would otherwise wait on the row stored before it.
  for (int r = 0; r < 4; ++r) {
    const typename V::T b = V::dup(bias[r]);
    for (int v = 0; v < NV; ++v) {
      typename V::T x = V::add(acc[r][v], b);
      if constexpr (add) {
        const typename V::T a = V::load(addend + r * P + v * V::W);
        x = first ? V::add(a, x) : V::add(x, a);
      }
      if constexpr (act == kQuadRectify) x = V::rectify_signed(x);
      if constexpr (act == kQuadRectify6) x = V::rectify6(x);
      if constexpr (act == kQuadPrelu) x = V::prelu(x, V::dup(slopes[r]));
      acc[r][v] = x;
    }
  }
  for (int r = 0; r < 4; ++r)
    for (int v = 0; v < NV; ++v) V::store(out + r * P + v * V::W, acc[r][v]);
}

template <class V, int NV>
[[gnu::always_inline]] inline bool store_whole_quad(const Panel& p, int o, int64_t p0, typename V::T (&acc)[4][NV]) {
  switch (quad_form(p, o)) {
    case 0: store_quad<V, NV, 0>(p, o, p0, acc); return true;
    case 1: store_quad<V, NV, 1>(p, o, p0, acc); return true;
    case 2: store_quad<V, NV, 2>(p, o, p0, acc); return true;
    case 3: store_quad<V, NV, 3>(p, o, p0, acc); return true;
    case 4: store_quad<V, NV, 4>(p, o, p0, acc); return true;
    case 5: store_quad<V, NV, 5>(p, o, p0, acc); return true;
    case 7: store_quad<V, NV, 7>(p, o, p0, acc); return true;
    case 8: store_quad<V, NV, 8>(p, o, p0, acc); return true;
    case 9: store_quad<V, NV, 9>(p, o, p0, acc); return true;
    case 11: store_quad<V, NV, 11>(p, o, p0, acc); return true;
    default: return false;  // -1: the rows differ
  }
}

// Where a group of four outputs finds its weights in the first depth
// block (Panel::row), found once per walk rather than once per tile.
struct GroupWeights {
  const float* w = nullptr;
  int h = 0;
};

// Output channels o .. o + 3 (those below C_out stored) at pixels p0 ..
// p0 + NV V::W - 1, whose input channel k is read at x + k x_step; `first`:
// the group's weights in the first depth block, or none.
template <class V, int NV>
void tile(const Panel& p, int o, int64_t p0, const float* x, int64_t x_step,
          GroupWeights first = GroupWeights()) {
  using T = typename V::T;
  // The addend's lines arrive while the products run.
  if (p.sum != nullptr)
    for (int r = 0; r < 4 && o + r < p.sum->channels; ++r) {
      const float* a = p.sum->addend + int64_t{o + r} * p.P + p0;
      __builtin_prefetch(a);
      __builtin_prefetch(a + NV * V::W - 1);
    }
  T acc[4][NV];
  for (int r = 0; r < 4; ++r)
    for (int v = 0; v < NV; ++v) acc[r][v] = V::dup(0.f);
  const T zero = V::dup(0.f);
  for (int c0 = 0; c0 < p.C_in; c0 += p.A) {
    const int block = c0 + p.A <= p.C_in ? p.A : p.depth - c0;
    const int real = std::min(p.C_in, c0 + block);
    int h = first.h;
    const float* w = c0 == 0 && first.w != nullptr ? first.w : p.row(o, c0, block, &h);
    for (int k = c0; k < real; ++k, x += x_step, w += h) {
      T xv[NV];
      for (int v = 0; v < NV; ++v) xv[v] = V::load(x + v * V::W);
      for (int r = 0; r < 4; ++r) {
        const T wv = V::dup(w[r]);
        for (int v = 0; v < NV; ++v) acc[r][v] = V::fma(acc[r][v], wv, xv[v]);
      }
    }
    for (int k = real; k < c0 + block; ++k, w += h)
      for (int r = 0; r < 4; ++r)
        for (int v = 0; v < NV; ++v) acc[r][v] = V::fma(acc[r][v], V::dup(w[r]), zero);
  }
  if (store_whole_quad<V, NV>(p, o, p0, acc)) return;
  // Unrolled with a test per row, so that the accumulators stay in
  // registers: a loop bounded by C_out indexed them from memory, every one
  // stored and loaded back after the products (layers over 24-36 input
  // channels 8-10% slower).
#pragma GCC unroll 4
  for (int r = 0; r < 4; ++r) {
    if (o + r >= p.C_out) break;
    const T b = V::dup(p.bias[o + r]);
    float* out = p.output + int64_t{o + r} * p.P + p0;
    const Store store(p, o + r, p0);
    for (int v = 0; v < NV; ++v)
      V::store(out + v * V::W, store.template operator()<V>(v * V::W, V::add(acc[r][v], b)));
  }
}

// Pixels from p0 in steps of NV V::W while whole steps fit; returns the
// first pixel left.
// Input channels whose pixels of one step are gathered side by side first.
constexpr int kGatherChannels = 128;

// S steps of pixels from p0: their inputs gathered side by side, then each
// group of four outputs over the S steps in turn.
template <class V, int NV, int S>
[[gnu::always_inline]] inline void block(const Panel& p, int64_t p0, float* gathered,
                                         const GroupWeights* groups) {
  constexpr int step = NV * V::W, width = S * step;
  for (int k = 0; k < p.C_in; ++k)
    for (int v = 0; v < width / V::W; ++v)
      V::store(gathered + k * width + v * V::W, V::load(p.input + k * p.P + p0 + v * V::W));
  for (int o = p.o_begin, g = 0; o < p.o_end; o += 4, ++g)
    for (int s = 0; s < S; ++s)
      tile<V, NV>(p, o, p0 + s * step, gathered + s * step, width,
                  groups != nullptr ? groups[g] : GroupWeights());
}

// A step of more input channels read from their planes spans more lines
// than the first-level cache holds beside the weights and outputs (two
// partly used lines a channel, or its whole plane when that is smaller), so
// each group of outputs fetched them again. Gathered side by side in an
// area of the thread's, layers of 256 to 1024 input channels ran 10-25%
// faster alone, and the hand network's of 288 to 672 channels 8-23% faster
// in the network. The copy pays only over several groups (the palm
// detector's heads of two and three groups ran slower with it).
constexpr int64_t kStepLinesBytes = 24 * 1024;
constexpr int kWideGatherChannels = 1024;
constexpr int kWideGatherGroups = 4;

// The calling thread's area of at least `floats` floats on whole cache
// lines, kept for its later layers, where the walk's steps gather their
// inputs there; else null (and when it cannot be had). Out of line, as is
// the walk that uses it: the narrow layers' walk keeps its code.
[[gnu::noinline]] float* wide_gather_area(const Panel& p, int step) {
  const int groups = (p.o_end - p.o_begin + 3) / 4;
  const int64_t line_bytes = std::min<int64_t>(p.P * int64_t{sizeof(float)}, 128);
  if (p.C_in > kWideGatherChannels || groups < kWideGatherGroups ||
      p.C_in * line_bytes <= kStepLinesBytes)
    return nullptr;
  struct Free {
    void operator()(float* f) const { std::free(f); }
  };
  thread_local std::unique_ptr<float, Free> area;
  thread_local size_t held = 0;
  const size_t floats = size_t(kWideGatherChannels) * step;
  if (held < floats) {
    area.reset(static_cast<float*>(std::aligned_alloc(64, floats * sizeof(float))));
    held = area != nullptr ? floats : 0;
  }
  return area.get();
}

template <class V, int NV>
[[gnu::noinline]] int64_t run_wide(const Panel& p, int64_t p0, float* gathered,
                                   const GroupWeights* groups) {
  constexpr int step = NV * V::W;
  for (; p0 + step <= p.end; p0 += step) block<V, NV, 1>(p, p0, gathered, groups);
  return p0;
}

// Most output groups a walk looks its weights up for once.
constexpr int kGroupsLooked = 64;

template <class V, int NV>
int64_t run(const Panel& p, int64_t p0) {
  constexpr int step = NV * V::W;
  // The weights of each group of outputs, looked up once: a lookup takes a
  // division, and a tile of few input channels not many more cycles (the
  // detector's networks and the alignment network 1-3% faster on one
  // thread).
  GroupWeights looked[kGroupsLooked];
  const GroupWeights* groups = nullptr;
  if ((p.o_end - p.o_begin + 3) / 4 <= kGroupsLooked) {
    for (int o = p.o_begin, g = 0; o < p.o_end; o += 4, ++g)
      looked[g].w = p.row(o, 0, std::min(p.A, p.depth), &looked[g].h);
    groups = looked;
  }
  if (float* area = wide_gather_area(p, step)) return run_wide<V, NV>(p, p0, area, groups);
  // With several output groups the step's inputs are read once per group:
  // from the planes they would all sit in the same few cache sets when the
  // plane size is a multiple of 4 KiB (a 128 x 72 map), evicting each other,
  // so they are gathered next to each other first.
  const bool gather = p.o_end - p.o_begin > 4 && p.C_in <= kGatherChannels;
  if (!gather) {
    for (; p0 + step <= p.end; p0 += step)
      for (int o = p.o_begin, g = 0; o < p.o_end; o += 4, ++g)
        tile<V, NV>(p, o, p0, p.input + p0, p.P, groups != nullptr ? groups[g] : GroupWeights());
    return p0;
  }
  // The outputs collide the same way: one step writes a line and a half of
  // every output plane, and a line evicted half written is read back for
  // the next step. Where planes are a multiple of 2 KiB apart, each group
  // of outputs takes four steps in turn, whole lines in consecutive sets:
  // the detector's two networks and the alignment network 6-8% faster on
  // one thread (no change on planes 1 KiB apart).
  alignas(64) float gathered[kGatherChannels * step];
  if ((p.P * sizeof(float)) % 2048 == 0) {
    if (p.C_in * 4 <= kGatherChannels)
      for (; p0 + 4 * step <= p.end; p0 += 4 * step) block<V, NV, 4>(p, p0, gathered, groups);
    if (p.C_in * 2 <= kGatherChannels)
      for (; p0 + 2 * step <= p.end; p0 += 2 * step) block<V, NV, 2>(p, p0, gathered, groups);
  }
  for (; p0 + step <= p.end; p0 += step) block<V, NV, 1>(p, p0, gathered, groups);
  return p0;
}

// The last pixels, fewer than one 2-vector step (a 3 x 3 map is nothing
// else), turned around: the output channels of one weight group
// lie in the vector lanes, and each pixel keeps its own accumulator. With
// pixel vectors, four accumulators per tile wait on each other's latency
// and the scalar tail on a 3 x 3 map runs a quarter as fast; here up to 12
// pixels make as many independent sums, each input value broadcast once per
// group. The group's weights are read where the converted layout keeps
// them: NH vectors of V::W channels, h floats apart per input channel (h 8,
// or 4 at the end of a row block or for the half of a group a channel
// range starts in). Every output takes the same fused multiply-adds in the
// same order as in tile(), then the same bias add.
constexpr int kChannelTilePixels = 12;

template <class V, int NH, int N>
void channel_tile(const Panel& p, int o, int64_t p0) {
  using T = typename V::T;
  constexpr int lanes = NH * V::W;
  T acc[N][NH];
  for (int j = 0; j < N; ++j)
    for (int v = 0; v < NH; ++v) acc[j][v] = V::dup(0.f);
  const T zero = V::dup(0.f);
  const float* x = p.input + p0;
  for (int c0 = 0; c0 < p.C_in; c0 += p.A) {
    const int block = c0 + p.A <= p.C_in ? p.A : p.depth - c0;
    const int real = std::min(p.C_in, c0 + block);
    int h;
    const float* w = p.row(o, c0, block, &h);
    int k = c0;
    for (; k < real; ++k, w += h) {
      T wv[NH];
      for (int v = 0; v < NH; ++v) wv[v] = V::load(w + v * V::W);
      const float* xk = x + int64_t{k} * p.P;
      for (int j = 0; j < N; ++j) {
        const T xv = V::dup(xk[j]);
        for (int v = 0; v < NH; ++v) acc[j][v] = V::fma(acc[j][v], wv[v], xv);
      }
    }
    for (; k < c0 + block; ++k, w += h)
      for (int v = 0; v < NH; ++v) {
        const T wv = V::load(w + v * V::W);
        for (int j = 0; j < N; ++j) acc[j][v] = V::fma(acc[j][v], wv, zero);
      }
  }
  const int stored = std::min(lanes, p.C_out - o);
  float b[lanes] = {};
  for (int r = 0; r < stored; ++r) b[r] = p.bias[o + r];
  T bv[NH];
  for (int v = 0; v < NH; ++v) bv[v] = V::load(b + v * V::W);
  for (int j = 0; j < N; ++j) {
    float sums[lanes];
    for (int v = 0; v < NH; ++v) V::store(sums + v * V::W, V::add(acc[j][v], bv[v]));
    for (int r = 0; r < stored; ++r)
      p.output[int64_t{o + r} * p.P + p0 + j] = finish<Scalar1>(p, o + r, p0 + j, sums[r]);
  }
}

template <class V, int NH>
void channel_tile(const Panel& p, int o, int64_t p0, int n) {
  switch (n) {
    case 1: return channel_tile<V, NH, 1>(p, o, p0);
    case 2: return channel_tile<V, NH, 2>(p, o, p0);
    case 3: return channel_tile<V, NH, 3>(p, o, p0);
    case 4: return channel_tile<V, NH, 4>(p, o, p0);
    case 5: return channel_tile<V, NH, 5>(p, o, p0);
    case 6: return channel_tile<V, NH, 6>(p, o, p0);
    case 7: return channel_tile<V, NH, 7>(p, o, p0);
    case 8: return channel_tile<V, NH, 8>(p, o, p0);
    case 9: return channel_tile<V, NH, 9>(p, o, p0);
    case 10: return channel_tile<V, NH, 10>(p, o, p0);
    case 11: return channel_tile<V, NH, 11>(p, o, p0);
    default: return channel_tile<V, NH, kChannelTilePixels>(p, o, p0);
  }
}

// Pixels p0 .. p.end - 1 in at most two runs of up to 12, over the walk's
// output channels in groups of 8 where a whole group lies in the range
// (one vector of V, or two of 4 floats), else of 4 (the quads tile() would
// take).
template <class V>
void by_channels(const Panel& p, int64_t p0) {
  const int64_t n = p.end - p0;
  if (n <= 0) return;
  const int runs = static_cast<int>((n + kChannelTilePixels - 1) / kChannelTilePixels);
  for (int r = 0; r < runs; ++r) {
    const int64_t first = p0 + n * r / runs, last = p0 + n * (r + 1) / runs;
    const int count = static_cast<int>(last - first);
    for (int o = p.o_begin; o < p.o_end;) {
      int h;
      p.row(o, 0, std::min(p.A, p.depth), &h);
      const bool whole8 = h == 8 && (o - o / p.R * p.R) % 8 == 0 && o + 8 <= p.o_end;
      if (whole8) {
        channel_tile<V, 8 / V::W>(p, o, first, count);
        o += 8;
      } else {
        channel_tile<Neon4, 1>(p, o, first, count);
        o += 4;
      }
    }
  }
}

// Maps of 16 more than a multiple of 24 pixels (the small detector's 8 x 5 to
// 64 x 40) take their last 16 in one 2-vector step: turned around, with its
// scalar stores, the 8 x 5 layers took 1.7 times as long.
template <class V>
void walk(const Panel& p, int64_t begin) {
  by_channels<V>(p, run<V, 2>(p, run<V, 3>(p, begin)));
}

}  // namespace

bool direct_1x1_fits(int C_in, int C_out) { return C_in <= 256 && C_out <= 144; }

void direct_1x1(const float* input, int64_t P, int C_in, int C_out, const float* weights,
                const float* bias, float* output, const SumTerm* sum, int activation) {
  if (sum == nullptr && activation == 0) {
    direct_1x1_range(input, P, 0, P, C_in, C_out, weights, bias, output);
    return;
  }
  Panel p{input,
          P,
          P,
          C_in,
          round_up4(C_in),
          C_out,
          0,
          C_out,
          kWeightRowBlock,
          kWeightDepthBlock,
          weights,
          bias,
          output};
  p.sum = sum;
  p.activation = activation;
#if MVR_DIRECT_AVX2
  walk<Avx8>(p, 0);
#else
  walk<Neon4>(p, 0);
#endif
}

void direct_1x1_range(const float* input, int64_t P, int64_t begin, int64_t end, int C_in,
                      int C_out, const float* weights, const float* bias, float* output) {
  direct_1x1_block(input, P, begin, end, C_in, C_out, 0, C_out, kWeightRowBlock,
                   kWeightDepthBlock, weights, bias, output);
}

void direct_1x1_block(const float* input, int64_t P, int64_t begin, int64_t end, int C_in,
                      int C_out, int o_begin, int o_end, int R, int A, const float* weights,
                      const float* bias, float* output, const SumTerm* sum, int activation) {
  Panel p{input, P, end, C_in, round_up4(C_in), C_out, o_begin, o_end, R, A, weights, bias, output};
  p.sum = sum;
  p.activation = sum == nullptr ? activation : 0;
#if MVR_DIRECT_AVX2
  walk<Avx8>(p, begin);
#else
  walk<Neon4>(p, begin);
#endif
}

void direct_1x1_neon(const float* input, int64_t P, int C_in, int C_out, const float* weights,
                     const float* bias, float* output) {
  const Panel p{input, P, P, C_in, round_up4(C_in), C_out, 0, C_out, kWeightRowBlock,
                kWeightDepthBlock, weights, bias, output};
  walk<Neon4>(p, 0);
}

}  // namespace conv2d
