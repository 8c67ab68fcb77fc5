// Separable convolution: a vertical pass into one row buffer with 256-entry
// margins holding the edge values, then a horizontal pass without bounds tests.
#include "Convolution2D.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "dz/saturate.h"

namespace imgbase {

namespace {

constexpr int kMargin = 256;

// Acc: accumulator of the passes; Store converts the horizontal sum.
template <typename TIn, typename TOut, typename K, typename Acc, typename Store>
void separable(const CImageRef<TIn>& src, CImageRef<TOut>& dst, const K* kh, const K* kv,
               int width, Store store) {
  IMGBASE_ASSERT(src.Width() <= dst.Width() && src.Height() <= dst.Height(),
                 "src.Width() <= dst.Width() && src.Height() <= dst.Height()");
  IMGBASE_ASSERT(width < CONV2D_MAX_SIZE, "ksize < CONV2D_MAX_SIZE");
  const int w = src.Width(), h = src.Height();
  if (w <= 0 || h <= 0 || width <= 0) return;
  std::vector<Acc> buf(static_cast<size_t>(w) + 2 * kMargin), sum(static_cast<size_t>(w));
  Acc* T = buf.data() + kMargin;
  Acc* U = sum.data();
  const int half = width / 2;
  // Both passes run tap by tap over whole rows, so each element still sums its
  // taps in order from 0 while the inner loops stay simple for the vectoriser.
  for (int y = 0; y < h; ++y) {
    std::fill(T, T + w, Acc(0));
    for (int i = 0; i < width; ++i) {
      const int sy = std::min(std::max(y - half + i, 0), h - 1);
      const TIn* S = src.Row(sy);
      const Acc k = static_cast<Acc>(kv[i]);
      for (int x = 0; x < w; ++x) T[x] = T[x] + k * static_cast<Acc>(S[x]);
    }
    for (int m = 1; m <= kMargin; ++m) {
      T[-m] = T[0];
      T[w - 1 + m] = T[w - 1];
    }
    std::fill(U, U + w, Acc(0));
    for (int k = 0; k < width; ++k) {
      const Acc c = static_cast<Acc>(kh[k]);
      const Acc* t = T - half + k;
      for (int x = 0; x < w; ++x) U[x] = U[x] + c * t[x];
    }
    TOut* D = dst.Row(y);
    for (int x = 0; x < w; ++x) D[x] = store(U[x]);
  }
}

inline unsigned char store_fixed(int64_t u) {
  return static_cast<unsigned char>(u < 0 ? 0 : (u < 255 * 65536 ? u >> 16 : 255));
}

}  // namespace

void convolve2D(const CImageRef<unsigned char>& src, CImageRef<unsigned char>& dst,
                const int* kh, const int* kv, int width) {
  // 32-bit sums when the kernels cannot overflow them (every kernel of this
  // library), 64-bit otherwise.
  int64_t sv = 0, sh = 0;
  const bool valid = width > 0 && width < CONV2D_MAX_SIZE;
  for (int i = 0; valid && i < width; ++i) {
    sv += std::abs(static_cast<int64_t>(kv[i]));
    sh += std::abs(static_cast<int64_t>(kh[i]));
  }
  if (valid && sv * sh * 255 < (int64_t(1) << 31)) {
    separable<unsigned char, unsigned char, int, int32_t>(src, dst, kh, kv, width,
                                                         [](int32_t u) { return store_fixed(u); });
  } else {
    separable<unsigned char, unsigned char, int, int64_t>(src, dst, kh, kv, width, store_fixed);
  }
}

void convolve2D(const CImageRef<float>& src, CImageRef<float>& dst, const float* kh,
                const float* kv, int width) {
  separable<float, float, float, float>(src, dst, kh, kv, width, [](float u) { return u; });
}

void convolve2DFloatKernel(const CImageRef<unsigned char>& src, CImageRef<unsigned char>& dst,
                           const float* kh, const float* kv, int width) {
  separable<unsigned char, unsigned char, float, float>(src, dst, kh, kv, width, [](float u) {
    return dz::saturate_i32_to_u8(dz::saturate_f32_to_i32(u));
  });
}

void gaussianKernel(float* out, int n, float sigma) {
  if (sigma <= 0.000001f) sigma = ((n - 1) * 0.5f - 1.0f) * 0.3f + 0.8f;
  const float centre = (n - 1) * 0.5f;
  const float s2 = sigma * sigma;
  float sum = 0.0f;
  for (int i = 0; i < n; ++i) {
    const float d = static_cast<float>(i) - centre;
    out[i] = std::exp(-0.5f * d * d / s2);
  }
  for (int i = 0; i < n; ++i) sum += out[i];
  for (int i = 0; i < n; ++i) out[i] /= sum;
}

namespace {
void int_gaussian(int* taps, int width, float sigma) {
  float k[CONV2D_MAX_SIZE];
  gaussianKernel(k, width, sigma);
  for (int i = 0; i < width; ++i) taps[i] = dz::saturate_f32_to_i32(k[i] * 256.0f + 0.5f);
}
}  // namespace

void gaussianBlur(const CImageRef<unsigned char>& src, CImageRef<unsigned char>& dst, int width,
                  float sigma) {
  IMGBASE_ASSERT(width <= CONV2D_MAX_SIZE, "width <= CONV2D_MAX_SIZE");
  if (width <= 0) return;
  int taps[CONV2D_MAX_SIZE];
  int_gaussian(taps, width, sigma);
  convolve2D(src, dst, taps, taps, width);
}

void gaussianBlur(const CImageRef<float>& src, CImageRef<float>& dst, int width, float sigma) {
  IMGBASE_ASSERT(width <= CONV2D_MAX_SIZE, "width <= CONV2D_MAX_SIZE");
  if (width <= 0) return;
  float k[CONV2D_MAX_SIZE];
  gaussianKernel(k, width, sigma);
  convolve2D(src, dst, k, k, width);
}

void extractChannel(CImageRef<unsigned char>& dst, const CImageRef<Pixel_BGR_888>& src,
                    int channel, int dstOffset) {
  IMGBASE_ASSERT(src.Width() == dst.Width(), "srcImg.Width()==Width()");
  IMGBASE_ASSERT(src.Height() == dst.Height(), "srcImg.Height()==Height()");
  for (int r = 0; r < src.Height(); ++r) {
    const unsigned char* s = src.RowBytes(r) + channel;
    unsigned char* d = dst.Row(r) + dstOffset;
    for (int c = 0; c < src.Width() - dstOffset; ++c) d[c] = s[3 * c];
  }
}

void insertChannel(CImageRef<Pixel_BGR_888>& dst, const CImageRef<unsigned char>& src,
                   int srcOffset, int channel) {
  IMGBASE_ASSERT(src.Width() == dst.Width(), "srcImg.Width()==Width()");
  IMGBASE_ASSERT(src.Height() == dst.Height(), "srcImg.Height()==Height()");
  for (int r = 0; r < src.Height(); ++r) {
    const unsigned char* s = src.Row(r) + srcOffset;
    unsigned char* d = dst.RowBytes(r) + channel;
    for (int c = 0; c < src.Width() - srcOffset; ++c) d[3 * c] = s[c];
  }
}

// Each channel is blurred in place on its plane, so the vertical pass of row y
// reads rows above it that already hold filtered values; the system's blurred
// colour images are made that way and kept so.
void gaussianBlurBGR(const CImageRef<Pixel_BGR_888>& src, CImageRef<Pixel_BGR_888>& dst,
                     int width, float sigma) {
  IMGBASE_ASSERT(width <= CONV2D_MAX_SIZE, "width <= CONV2D_MAX_SIZE");
  if (width <= 0) return;
  CImageRef<unsigned char> plane(src.Width(), src.Height());
  if (!plane.Allocate()) return;
  int taps[CONV2D_MAX_SIZE];
  for (int c = 0; c < 3; ++c) {
    extractChannel(plane, src, c, 0);
    int_gaussian(taps, width, sigma);
    convolve2D(plane, plane, taps, taps, width);
    insertChannel(dst, plane, 0, c);
  }
  plane.Free();
}

void boxBlur(const CImageRef<unsigned char>& src, CImageRef<unsigned char>& dst, int width) {
  IMGBASE_ASSERT(width <= CONV2D_MAX_SIZE, "width <= CONV2D_MAX_SIZE");
  if (width <= 0) return;
  float k[CONV2D_MAX_SIZE];
  for (int i = 0; i < width; ++i) k[i] = 1.0f / static_cast<float>(width);
  convolve2DFloatKernel(src, dst, k, k, width);
}

namespace {
void deriv_kernel(int s, int order, bool normalize, float* out) {
  if (s == 3) {
    const int k0[3] = {1, 2, 1}, k1[3] = {-1, 0, 1}, k2[3] = {1, -2, 1};
    const int* k = order == 0 ? k0 : (order == 1 ? k1 : k2);
    const float scale = normalize ? 1.0f / static_cast<float>(1 << std::max(s - order - 1, 0)) : 1.0f;
    for (int i = 0; i < 3; ++i) out[i] = static_cast<float>(k[i]) * scale;
    return;
  }
  if (s == 1) {
    out[0] = 1.0f;
    return;
  }
  std::vector<long long> k(s + 1, 0);
  k[0] = 1;
  for (int i = 0; i < s - order - 1; ++i)
    for (int j = s; j >= 1; --j) k[j] += k[j - 1];
  for (int i = 0; i < order; ++i) {
    for (int j = s; j >= 1; --j) k[j] = k[j - 1] - k[j];
    k[0] = -k[0];
  }
  const float scale =
      normalize && s - order - 1 > 0 ? std::ldexp(1.0f, -(s - order - 1)) : 1.0f;
  for (int i = 0; i < s; ++i) out[i] = static_cast<float>(k[i]) * scale;
}
}  // namespace

int getDerivKernels(int dx, int dy, int ksize, bool normalize, float* kx, float* ky) {
  // The kernel arrays of the callers hold CONV2D_MAX_SIZE taps.
  if (ksize < 1 || ksize >= CONV2D_MAX_SIZE) return 0;
  const int sx = (ksize == 1 && dx > 0) ? 3 : ksize;
  const int sy = (ksize == 1 && dy > 0) ? 3 : ksize;
  if (ksize % 2 == 0 || ksize > 31)
    std::fprintf(stderr, "The kernel size must be odd and not larger than 31");
  IMGBASE_ASSERT(dx >= 0 && dy >= 0 && dx + dy > 0, "dx >= 0 && dy >= 0 && dx + dy > 0");
  deriv_kernel(sx, dx, normalize, kx);
  deriv_kernel(sy, dy, normalize, ky);
  return 1;
}

void sobel(const CImageRef<unsigned char>& src, CImageRef<unsigned char>& dst, int dx, int dy,
           int ksize) {
  IMGBASE_ASSERT(dx <= CONV2D_MAX_SIZE && dy <= CONV2D_MAX_SIZE,
                 "dx <= CONV2D_MAX_SIZE && dy <= CONV2D_MAX_SIZE");
  float kx[CONV2D_MAX_SIZE], ky[CONV2D_MAX_SIZE];
  if (!getDerivKernels(dx, dy, ksize, false, kx, ky)) return;
  // Size 1 gives a three-tap derivative beside a one-tap smoothing kernel; the
  // single tap becomes the centre of three so one width serves both passes.
  const int width = ksize == 1 ? 3 : ksize;
  if (ksize == 1) {
    if (dx == 0) kx[0] = 0.0f, kx[1] = 1.0f, kx[2] = 0.0f;
    if (dy == 0) ky[0] = 0.0f, ky[1] = 1.0f, ky[2] = 0.0f;
  }
  int ih[CONV2D_MAX_SIZE], iv[CONV2D_MAX_SIZE];
  for (int i = 0; i < width; ++i) {
    ih[i] = dz::saturate_f32_to_i32(kx[i] * 256.0f + 0.5f);
    iv[i] = dz::saturate_f32_to_i32(ky[i] * 256.0f + 0.5f);
  }
  convolve2D(src, dst, ih, iv, width);
}

void medianBlur(const CImageRef<unsigned char>& src, CImageRef<unsigned char>& dst, int m) {
  IMGBASE_ASSERT(m % 2 != 0, "m % 2 != 0");
  const int w = src.Width(), h = src.Height(), r = m / 2;
  if (w <= 0 || h <= 0 || m <= 0) return;
  std::vector<unsigned char> win(static_cast<size_t>(m) * m);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      size_t n = 0;
      for (int i = -r; i <= r; ++i) {
        const unsigned char* s = src.Row(std::min(std::max(y + i, 0), h - 1));
        for (int j = -r; j <= r; ++j) win[n++] = s[std::min(std::max(x + j, 0), w - 1)];
      }
      std::sort(win.begin(), win.end());
      dst.Row(y)[x] = win[win.size() / 2];
    }
}

}  // namespace imgbase
