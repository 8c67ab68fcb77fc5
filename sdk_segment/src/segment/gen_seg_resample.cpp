// Resampling of region maps into the output maps' windows: one coordinate
// mapping (destination pixel centre -> frame -> scaled crop -> network output
// with aligned corners), bilinear or bicubic, float or byte destination.
// Source rows pass along x once each, into a few row slots; destination rows
// blend them.
#include <algorithm>
#include <cmath>
#include <vector>

#include "dz/saturate.h"
#include "segment/gen_seg.h"

#if defined(__AVX2__)
#include <immintrin.h>
#define SEG_RESAMPLE_AVX2 1
#else
#define SEG_RESAMPLE_AVX2 0
#endif

namespace {

// The row pass of this build: gathers on x86, the scalar pass elsewhere.
constexpr bool kNative = SEG_RESAMPLE_AVX2 != 0;

int RoundAway(double v) { return dz::saturate_f64_to_i32(std::round(v)); }

struct Axis {
  int first = 0, last = -1;     // window, inclusive
  int count = 0;                // window positions
  // Tap j of window position i at [j * count + i]: per-tap planes, so a
  // vector of positions reads each tap's sources and weights in one load.
  std::vector<int> taps;
  std::vector<float> weights;   // normalised weights (bicubic) or fraction (bilinear)
  bool unit_step = false;
  // The vector row pass's plan, the same for every source row: per block of
  // eight positions, the first source pixel of the eight its taps lie within
  // (-1 where they don't), and each tap's lane within them, laid out as taps.
  std::vector<int> block_base;
  std::vector<int> lanes;
};

float CubicKernel(float d) {
  d = std::fabs(d);
  if (d <= 1.0f) return 1.25f * d * d * d - 2.25f * d * d + 1.0f;
  if (d <= 2.0f) return -0.75f * d * d * d + 3.75f * d * d - 6.0f * d + 3.0f;
  return 0.0f;
}

// One axis of the mapping: dst n pixels, source ns, frame ni, scaled crop nr,
// normalised extent [a, b] (or the whole axis).
Axis MakeAxis(int n, int ns, int ni, int nr, const float* R, int lo, bool cubic, bool copy) {
  Axis ax;
  double a = 0.0, b = 1.0;
  int o = 0, cn = ni;
  if (R != nullptr) {
    a = R[lo];
    b = R[lo + 2];
    ax.first = std::max(0, static_cast<int>(std::floor((n - 1) * a)));
    ax.last = std::min(n - 1, static_cast<int>(std::ceil((n - 1) * b)));
    o = RoundAway((ni - 1) * a);
    cn = std::max(1, RoundAway((ni - 1) * b) - o + 1);
  } else {
    ax.last = n - 1;
  }
  // A one-pixel crop or network axis maps everything onto source pixel 0.
  const double align = nr > 1 ? static_cast<double>(ns - 1) / (nr - 1) : 0.0;
  const double step = align * (static_cast<double>(ni) / n) * (static_cast<double>(nr) / cn);
  ax.unit_step = static_cast<float>(step) == 1.0f;
  const int count = std::max(0, ax.last - ax.first + 1);
  ax.count = count;
  const int per = cubic ? 4 : 2;
  ax.taps.resize(static_cast<size_t>(count) * per);
  ax.weights.resize(static_cast<size_t>(count) * per);
  for (int i = 0; i < count; ++i) {
    const int x = ax.first + i;
    const float X = static_cast<float>(
        align * ((static_cast<double>(nr) / cn) * ((x + 0.5) * ni / n - o) - 0.5));
    const float fl = std::floor(X);
    const int c = std::isfinite(fl) ? dz::saturate_f32_to_i32(fl) : 0;
    int t[4];
    float w[4];
    if (!cubic) {
      float f = X - fl;
      int c0 = c, c1 = c + 1;
      if (c0 < 0) {
        c0 = c1 = 0;
        f = 0.0f;
      } else if (c0 >= ns - 1) {
        c0 = c1 = ns - 1;
        f = 0.0f;
      }
      t[0] = c0;
      t[1] = c1;
      w[0] = f;
      w[1] = 0.0f;
    } else if (copy) {
      t[0] = t[1] = t[2] = t[3] = std::clamp(c, 0, ns - 1);
      w[0] = 1.0f;
      w[1] = w[2] = w[3] = 0.0f;
    } else {
      const float tt = X - fl;
      const float k[4] = {CubicKernel(tt + 1), CubicKernel(tt), CubicKernel(1 - tt), CubicKernel(2 - tt)};
      float sum = 0.0f;
      for (int j = 0; j < 4; ++j) {
        int p = c - 1 + j;
        float wj = k[j];
        if (p < 0) {
          p = 0;
          wj = 0.0001f;
        } else if (p >= ns) {
          p = ns - 1;
          wj = 0.0001f;
        }
        t[j] = p;
        w[j] = wj;
        sum += wj;
      }
      for (int j = 0; j < 4; ++j) w[j] /= sum;
    }
    for (int j = 0; j < per; ++j) {
      ax.taps[static_cast<size_t>(j) * count + i] = t[j];
      ax.weights[static_cast<size_t>(j) * count + i] = w[j];
    }
  }
  return ax;
}

// Positions [begin, end) of one source row along x: a copy of the nearest
// source pixel, a + f (b - a), or w0 s0 + w1 s1 + w2 s2 + w3 s3 summed left
// to right.
void RowScalar(const float* s, const Axis& xs, bool cubic, bool copy, float* out, int begin, int end) {
  const int n = xs.count;
  const int* t = xs.taps.data();
  const float* w = xs.weights.data();
  for (int i = begin; i < end; ++i) {
    if (copy) {
      out[i] = s[t[i]];
    } else if (!cubic) {
      const float a = s[t[i]], b = s[t[n + i]];
      out[i] = a + w[i] * (b - a);
    } else {
      out[i] = w[i] * s[t[i]] + w[n + i] * s[t[n + i]] + w[2 * n + i] * s[t[2 * n + i]] +
               w[3 * n + i] * s[t[3 * n + i]];
    }
  }
}

// Plans the vector row pass of an axis over `ns` source pixels: a block of
// eight positions runs in vectors where every tap of its positions lies
// within the eight source pixels from its first position's first tap (an
// enlargement). Source rows all share it, so it is worked out once.
void PlanBlocks(Axis& xs, int ns, bool cubic, bool copy) {
  const int n = xs.count;
  const int per = copy ? 1 : cubic ? 4 : 2;
  xs.block_base.assign(static_cast<size_t>(n / 8), -1);
  xs.lanes.assign(xs.taps.size(), 0);
  for (int b = 0; b < n / 8; ++b) {
    const int base = xs.taps[static_cast<size_t>(b) * 8];
    bool within = base >= 0 && base + 8 <= ns;
    for (int j = 0; j < per && within; ++j)
      for (int k = 0; k < 8; ++k) {
        const size_t at = static_cast<size_t>(j) * n + static_cast<size_t>(b) * 8 + k;
        const int lane = xs.taps[at] - base;
        within = within && lane >= 0 && lane < 8;
        xs.lanes[at] = lane;
      }
    if (within) xs.block_base[b] = base;
  }
}

// The same eight positions at a time where the plan allows: one load of the
// eight source pixels and a lane permute per tap, then the same operations
// in the same order per element, so the same bits. Other blocks run the
// scalar pass. It is built once per kind (copy, two taps, four), so that
// its block loop keeps the lanes in registers.
template <int kTaps>
void RowNativeOf(const float* s, const Axis& xs, float* out) {
  constexpr bool copy = kTaps == 1, cubic = kTaps == 4;
  const int n = xs.count;
  int i = 0;
#if SEG_RESAMPLE_AVX2
  const int* lanes = xs.lanes.data();
  const float* w = xs.weights.data();
  for (; i + 8 <= n; i += 8) {
    const int base = xs.block_base[static_cast<size_t>(i / 8)];
    if (base < 0) {
      RowScalar(s, xs, cubic, copy, out, i, i + 8);
      continue;
    }
    __m256i lane[kTaps];
    for (int j = 0; j < kTaps; ++j)
      lane[j] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes + j * n + i));
    const __m256 near = _mm256_loadu_ps(s + base);
    auto source = [&](int j) { return _mm256_permutevar8x32_ps(near, lane[j]); };
    auto weight = [&](int j) { return _mm256_loadu_ps(w + j * n + i); };
    if constexpr (copy) {
      _mm256_storeu_ps(out + i, source(0));
    } else if constexpr (!cubic) {
      const __m256 a = source(0), b = source(1);
      _mm256_storeu_ps(out + i, _mm256_add_ps(a, _mm256_mul_ps(weight(0), _mm256_sub_ps(b, a))));
    } else {
      __m256 sum = _mm256_add_ps(_mm256_mul_ps(weight(0), source(0)), _mm256_mul_ps(weight(1), source(1)));
      sum = _mm256_add_ps(sum, _mm256_mul_ps(weight(2), source(2)));
      _mm256_storeu_ps(out + i, _mm256_add_ps(sum, _mm256_mul_ps(weight(3), source(3))));
    }
  }
#endif
  RowScalar(s, xs, cubic, copy, out, i, n);
}

void RowNative(const float* s, const Axis& xs, bool cubic, bool copy, float* out) {
  if (copy) {
    RowNativeOf<1>(s, xs, out);
  } else if (cubic) {
    RowNativeOf<4>(s, xs, out);
  } else {
    RowNativeOf<2>(s, xs, out);
  }
}

// `outside`, when given, is stored into every map pixel outside the window
// (all of them when there is none).
template <typename Out, typename Store>
void Resample(const float* src, int Ws, int Hs, Out* dst, int W, int H, const float* R, int Wi,
              int Hi, int Wr, int Hr, bool cubic, bool native, const float* outside, Store store) {
  if (dst == nullptr || W < 1 || H < 1) return;
  const int64_t plane = static_cast<int64_t>(W) * H;
  if (src == nullptr || Ws < 1 || Hs < 1 || Wi < 1 || Hi < 1) {
    if (outside != nullptr) std::fill(dst, dst + plane, store(*outside));
    return;
  }
  const bool copy = MakeAxis(W, Ws, Wi, Wr, R, 0, false, false).unit_step &&
                    MakeAxis(H, Hs, Hi, Hr, R, 1, false, false).unit_step;
  Axis xs = MakeAxis(W, Ws, Wi, Wr, R, 0, cubic, copy);
  if (native && kNative) PlanBlocks(xs, Ws, cubic, copy);
  const Axis ys = MakeAxis(H, Hs, Hi, Hr, R, 1, cubic, copy);
  const int cols = xs.count;
  if (cols <= 0 || ys.count <= 0) {
    if (outside != nullptr) std::fill(dst, dst + plane, store(*outside));
    return;
  }
  if (outside != nullptr) {
    const Out o = store(*outside);
    std::fill(dst, dst + static_cast<int64_t>(ys.first) * W, o);
    std::fill(dst + static_cast<int64_t>(ys.last + 1) * W, dst + plane, o);
    for (int y = ys.first; y <= ys.last; ++y) {
      Out* d = dst + static_cast<int64_t>(y) * W;
      std::fill(d, d + xs.first, o);
      std::fill(d + xs.last + 1, d + W, o);
    }
  }
  const int per = cubic ? 4 : 2;
  const int taps_y = ys.count;
  // Source rows interpolated along x. The window's rows step down through
  // the source, so four slots hold every row one destination row needs; a
  // row is computed once while its slot keeps it.
  constexpr int kSlots = 4;
  std::vector<float> slots(static_cast<size_t>(kSlots) * cols);
  int held[kSlots] = {-1, -1, -1, -1};
  int need[4] = {-1, -1, -1, -1};
  auto row = [&](int r) -> const float* {
    for (int k = 0; k < kSlots; ++k)
      if (held[k] == r) return &slots[static_cast<size_t>(k) * cols];
    // A slot none of this destination row's taps holds: there is one, as
    // r is among the taps and not held.
    int k = 0;
    for (; k < kSlots; ++k)
      if (std::find(need, need + per, held[k]) == need + per) break;
    float* out = &slots[static_cast<size_t>(k) * cols];
    const float* s = src + static_cast<size_t>(r) * Ws;
    if (native) {
      RowNative(s, xs, cubic, copy, out);
    } else {
      RowScalar(s, xs, cubic, copy, out, 0, cols);
    }
    held[k] = r;
    return out;
  };
  for (int y = ys.first; y <= ys.last; ++y) {
    const int i = y - ys.first;
    float w[4];
    for (int j = 0; j < per; ++j) {
      need[j] = ys.taps[static_cast<size_t>(j) * taps_y + i];
      w[j] = ys.weights[static_cast<size_t>(j) * taps_y + i];
    }
    Out* d = dst + static_cast<size_t>(y) * W + xs.first;
    if (copy) {
      const float* a = row(need[0]);
      for (int x = 0; x < cols; ++x) d[x] = store(a[x]);
    } else if (!cubic) {
      const float* a = row(need[0]);
      const float* b = row(need[1]);
      for (int x = 0; x < cols; ++x) d[x] = store(a[x] + w[0] * (b[x] - a[x]));
    } else {
      const float* r0 = row(need[0]);
      const float* r1 = row(need[1]);
      const float* r2 = row(need[2]);
      const float* r3 = row(need[3]);
      for (int x = 0; x < cols; ++x)
        d[x] = store(w[0] * r0[x] + w[1] * r1[x] + w[2] * r2[x] + w[3] * r3[x]);
    }
  }
}

// The stores as types rather than function pointers: each destination row
// loop then inlines its store and runs in vectors (the same operations per
// pixel, so the same bits); through a pointer it called out once a pixel.
struct StoreFloat {
  float operator()(float v) const { return v; }
};
struct StoreByte {
  uint8_t operator()(float v) const { return seg_encode_byte(v); }
};

}  // namespace

uint8_t seg_encode_byte(float s) {
  float v = s + 5.0f;
  if (!(v > 0.0f)) v = 0.0f;
  if (v > 10.0f) v = 10.0f;
  return static_cast<uint8_t>(static_cast<int>(25.5f * v));
}

void resize_map_bilinear(const float* src, int Ws, int Hs, float* dst, int W, int H,
                         const float* R, int Wi, int Hi, int Wr, int Hr, const float* outside) {
  Resample(src, Ws, Hs, dst, W, H, R, Wi, Hi, Wr, Hr, false, kNative, outside, StoreFloat{});
}

void resize_map_bicubic(const float* src, int Ws, int Hs, float* dst, int W, int H,
                        const float* R, int Wi, int Hi, int Wr, int Hr, const float* outside) {
  Resample(src, Ws, Hs, dst, W, H, R, Wi, Hi, Wr, Hr, true, kNative, outside, StoreFloat{});
}

void resize_map_bilinear_u8(const float* src, int Ws, int Hs, uint8_t* dst, int W, int H,
                            const float* R, int Wi, int Hi, int Wr, int Hr, const float* outside) {
  Resample(src, Ws, Hs, dst, W, H, R, Wi, Hi, Wr, Hr, false, kNative, outside, StoreByte{});
}

void resize_map_bicubic_u8(const float* src, int Ws, int Hs, uint8_t* dst, int W, int H,
                           const float* R, int Wi, int Hi, int Wr, int Hr, const float* outside) {
  Resample(src, Ws, Hs, dst, W, H, R, Wi, Hi, Wr, Hr, true, kNative, outside, StoreByte{});
}

void resize_map_reference(const float* src, int Ws, int Hs, float* dst, int W, int H, const float* R,
                          int Wi, int Hi, int Wr, int Hr, bool cubic) {
  Resample(src, Ws, Hs, dst, W, H, R, Wi, Hi, Wr, Hr, cubic, false, nullptr, StoreFloat{});
}
