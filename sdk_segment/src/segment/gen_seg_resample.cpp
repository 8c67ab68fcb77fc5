// Resampling of region maps into the output maps' windows: one coordinate
// mapping (destination pixel centre -> frame -> scaled crop -> network output
// with aligned corners), bilinear or bicubic, float or byte destination.
#include <algorithm>
#include <cmath>
#include <vector>

#include "dz/saturate.h"
#include "segment/gen_seg.h"

namespace {

int RoundAway(double v) { return dz::saturate_f64_to_i32(std::round(v)); }

struct Axis {
  int first = 0, last = -1;     // window, inclusive
  std::vector<int> taps;        // per window position: taps_per entries
  std::vector<float> weights;   // normalised weights (bicubic) or fraction (bilinear)
  bool unit_step = false;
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
  const int per = cubic ? 4 : 2;
  ax.taps.resize(static_cast<size_t>(count) * per);
  ax.weights.resize(static_cast<size_t>(count) * per);
  for (int i = 0; i < count; ++i) {
    const int x = ax.first + i;
    const float X = static_cast<float>(
        align * ((static_cast<double>(nr) / cn) * ((x + 0.5) * ni / n - o) - 0.5));
    const float fl = std::floor(X);
    const int c = std::isfinite(fl) ? dz::saturate_f32_to_i32(fl) : 0;
    int* t = &ax.taps[static_cast<size_t>(i) * per];
    float* w = &ax.weights[static_cast<size_t>(i) * per];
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
      continue;
    }
    if (copy) {
      t[0] = t[1] = t[2] = t[3] = std::clamp(c, 0, ns - 1);
      w[0] = 1.0f;
      w[1] = w[2] = w[3] = 0.0f;
      continue;
    }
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
  return ax;
}

template <typename Out, typename Store>
void Resample(const float* src, int Ws, int Hs, Out* dst, int W, int H, const float* R, int Wi,
              int Hi, int Wr, int Hr, bool cubic, Store store) {
  if (src == nullptr || dst == nullptr || Ws < 1 || Hs < 1 || W < 1 || H < 1 || Wi < 1 || Hi < 1)
    return;
  const bool copy = MakeAxis(W, Ws, Wi, Wr, R, 0, false, false).unit_step &&
                    MakeAxis(H, Hs, Hi, Hr, R, 1, false, false).unit_step;
  const Axis xs = MakeAxis(W, Ws, Wi, Wr, R, 0, cubic, copy);
  const Axis ys = MakeAxis(H, Hs, Hi, Hr, R, 1, cubic, copy);
  const int cols = xs.last - xs.first + 1;
  if (cols <= 0 || ys.last < ys.first) return;
  const int per = cubic ? 4 : 2;
  // Source rows interpolated along x, each at most once per call.
  std::vector<float> rows(static_cast<size_t>(Hs) * cols);
  std::vector<char> done(Hs, 0);
  auto row = [&](int r) -> const float* {
    float* out = &rows[static_cast<size_t>(r) * cols];
    if (done[r]) return out;
    done[r] = 1;
    const float* s = src + static_cast<size_t>(r) * Ws;
    for (int i = 0; i < cols; ++i) {
      const int* t = &xs.taps[static_cast<size_t>(i) * per];
      const float* w = &xs.weights[static_cast<size_t>(i) * per];
      if (copy) {
        out[i] = s[t[0]];
      } else if (!cubic) {
        const float a = s[t[0]], b = s[t[1]];
        out[i] = a + w[0] * (b - a);
      } else {
        out[i] = w[0] * s[t[0]] + w[1] * s[t[1]] + w[2] * s[t[2]] + w[3] * s[t[3]];
      }
    }
    return out;
  };
  for (int y = ys.first; y <= ys.last; ++y) {
    const int i = y - ys.first;
    const int* t = &ys.taps[static_cast<size_t>(i) * per];
    const float* w = &ys.weights[static_cast<size_t>(i) * per];
    Out* d = dst + static_cast<size_t>(y) * W + xs.first;
    if (copy) {
      const float* a = row(t[0]);
      for (int x = 0; x < cols; ++x) d[x] = store(a[x]);
    } else if (!cubic) {
      const float* a = row(t[0]);
      const float* b = row(t[1]);
      for (int x = 0; x < cols; ++x) d[x] = store(a[x] + w[0] * (b[x] - a[x]));
    } else {
      const float* r0 = row(t[0]);
      const float* r1 = row(t[1]);
      const float* r2 = row(t[2]);
      const float* r3 = row(t[3]);
      for (int x = 0; x < cols; ++x)
        d[x] = store(w[0] * r0[x] + w[1] * r1[x] + w[2] * r2[x] + w[3] * r3[x]);
    }
  }
}

float StoreFloat(float v) { return v; }

}  // namespace

uint8_t seg_encode_byte(float s) {
  float v = s + 5.0f;
  if (!(v > 0.0f)) v = 0.0f;
  if (v > 10.0f) v = 10.0f;
  return static_cast<uint8_t>(static_cast<int>(25.5f * v));
}

void resize_map_bilinear(const float* src, int Ws, int Hs, float* dst, int W, int H,
                         const float* R, int Wi, int Hi, int Wr, int Hr) {
  Resample(src, Ws, Hs, dst, W, H, R, Wi, Hi, Wr, Hr, false, StoreFloat);
}

void resize_map_bicubic(const float* src, int Ws, int Hs, float* dst, int W, int H,
                        const float* R, int Wi, int Hi, int Wr, int Hr) {
  Resample(src, Ws, Hs, dst, W, H, R, Wi, Hi, Wr, Hr, true, StoreFloat);
}

void resize_map_bilinear_u8(const float* src, int Ws, int Hs, uint8_t* dst, int W, int H,
                            const float* R, int Wi, int Hi, int Wr, int Hr) {
  Resample(src, Ws, Hs, dst, W, H, R, Wi, Hi, Wr, Hr, false, seg_encode_byte);
}

void resize_map_bicubic_u8(const float* src, int Ws, int Hs, uint8_t* dst, int W, int H,
                           const float* R, int Wi, int Hi, int Wr, int Hr) {
  Resample(src, Ws, Hs, dst, W, H, R, Wi, Hi, Wr, Hr, true, seg_encode_byte);
}
