// 16-bit projective warps and the rectangle-to-image warp built on them.
// The destination is cleared once and visited in 32 x 32 tiles; every pixel
// is computed on its own from the matrix, in single precision.
#include <cstring>
#include <vector>

#include "AffineTransform2D.h"
#include "dz/saturate.h"
#include "internal_cpu/imgbase_extras.h"

namespace imgbase {

namespace {

constexpr int kTile = 32;
constexpr unsigned short kDefaultBorder16 = 32767;

inline void SourcePos(const float* M, int x, int y, float& sx, float& sy) {
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  const float w = M[6] * fx + M[7] * fy + M[8];
  sx = (M[0] * fx + M[1] * fy + M[2]) / w;
  sy = (M[3] * fx + M[4] * fy + M[5]) / w;
}

// Truncation toward zero that stays defined for any float.
inline int Trunc(float v) { return dz::saturate_f32_to_i32(v); }

// A source coordinate split into its truncated index and the fraction.
struct AxisPos {
  int i = 0;
  float f = 0.f;
  bool nan = false;
  AxisPos() = default;
  explicit AxisPos(float s) : i(Trunc(s)), f(s - static_cast<float>(i)), nan(!(s == s)) {}
};

inline int Clamp(int v, int hi) { return v < 0 ? 0 : (v > hi ? hi : v); }

template <typename PixelFn>
void VisitTiles(CImageRef<unsigned short>& dst, PixelFn fn) {
  IMGBASE_ASSERT(!dst.IsNull(), "!dst.IsNull()");
  std::memset(dst.RawData(), 0, static_cast<size_t>(dst.Height()) * dst.Stride());
  for (int ty = 0; ty < dst.Height(); ty += kTile) {
    const int yEnd = ty + kTile < dst.Height() ? ty + kTile : dst.Height();
    for (int tx = 0; tx < dst.Width(); tx += kTile) {
      const int xEnd = tx + kTile < dst.Width() ? tx + kTile : dst.Width();
      for (int y = ty; y < yEnd; ++y) {
        unsigned short* row = dst.Row(y);
        for (int x = tx; x < xEnd; ++x) fn(x, y, row[x]);
      }
    }
  }
}

}  // namespace

template <>
void warpPerspectiveBilinear<unsigned short, unsigned short>(const CImageRef<unsigned short>& src,
                                                             CImageRef<unsigned short>& dst,
                                                             const float* M, int border,
                                                             const unsigned short* borderValue) {
  const unsigned short fill = borderValue != nullptr ? *borderValue : kDefaultBorder16;
  const int W = src.Width(), H = src.Height();
  // Callers pass indices inside the source, so rows are addressed directly.
  const unsigned char* base = src.RawData();
  const ptrdiff_t stride = src.Stride();
  auto sample = [&](int x0, int x1, int y0, int y1, float fx, float fy) {
    const unsigned short* r0 = reinterpret_cast<const unsigned short*>(base + y0 * stride);
    const unsigned short* r1 = reinterpret_cast<const unsigned short*>(base + y1 * stride);
    const float v = fx * fy * r1[x1] + (1 - fx) * fy * r1[x0] + (1 - fx) * (1 - fy) * r0[x0] +
                    fx * (1 - fy) * r0[x1];
    return static_cast<unsigned short>(dz::saturate_i32_to_u16(Trunc(v)));
  };
  auto pixel = [&](const AxisPos& ax, const AxisPos& ay, unsigned short& out) {
    if (ax.i >= 0 && ax.i < W - 1 && ay.i >= 0 && ay.i < H - 1) {
      out = sample(ax.i, ax.i + 1, ay.i, ay.i + 1, ax.f, ay.f);
    } else if (border == WARP_BORDER_REPLICATE) {
      // Non-finite positions have no edge to repeat.
      if (ax.nan || ay.nan || W <= 0 || H <= 0) return;
      out = sample(Clamp(ax.i, W - 1), Clamp(ax.i + 1, W - 1), Clamp(ay.i, H - 1),
                   Clamp(ay.i + 1, H - 1), ax.f, ay.f);
    } else if (border == WARP_BORDER_CONSTANT) {
      out = fill;
    }
  };
  // An axis-aligned affine matrix gives every column one source x and every
  // row one source y: the same floats the per-pixel formula yields (the zero
  // terms add exact zeros and the division by w = 1 is exact), computed once.
  if (M[1] == 0.f && M[3] == 0.f && M[6] == 0.f && M[7] == 0.f && M[8] == 1.f) {
    IMGBASE_ASSERT(!dst.IsNull(), "!dst.IsNull()");
    std::vector<AxisPos> xs(static_cast<size_t>(dst.Width()));
    for (int x = 0; x < dst.Width(); ++x) xs[x] = AxisPos(M[0] * static_cast<float>(x) + M[2]);
    for (int y = 0; y < dst.Height(); ++y) {
      const AxisPos ay(M[4] * static_cast<float>(y) + M[5]);
      unsigned short* row = dst.Row(y);
      for (int x = 0; x < dst.Width(); ++x) {
        row[x] = 0;
        pixel(xs[x], ay, row[x]);
      }
    }
    return;
  }
  VisitTiles(dst, [&](int x, int y, unsigned short& out) {
    float sx, sy;
    SourcePos(M, x, y, sx, sy);
    pixel(AxisPos(sx), AxisPos(sy), out);
  });
}

template <>
void warpPerspectiveNearest<unsigned short>(const CImageRef<unsigned short>& src,
                                            CImageRef<unsigned short>& dst, const float* M,
                                            int border, const unsigned short* borderValue) {
  const unsigned short fill = borderValue != nullptr ? *borderValue : kDefaultBorder16;
  const int W = src.Width(), H = src.Height();
  VisitTiles(dst, [&](int x, int y, unsigned short& out) {
    float sx, sy;
    SourcePos(M, x, y, sx, sy);
    const int xi = Trunc(sx + 0.5f), yi = Trunc(sy + 0.5f);
    if (xi >= 0 && yi >= 0 && xi < W && yi < H) {
      out = src.Row(yi)[xi];
    } else if (border == WARP_BORDER_CONSTANT) {
      out = fill;
    }
  });
}

template <typename T>
void warpRectToImage(const CImageRef<T>& src, CImageRef<T>& dst, const Rect& rect, bool bilinear,
                     float* matrices, int rotation) {
  IMGBASE_ASSERT(dst.RawData() != 0, "_dst.RawData() != 0");
  IMGBASE_ASSERT(src.RawData() != 0, "_src.RawData()!=0");
  float M[9];
  get_rect_crop_affine(dst.Width(), dst.Height(), rect, rotation, M);
  // Bilinear samples at the last rows and columns repeat the edge instead of
  // filling with the border value: an enlargement covers them from inside
  // the source.
  if (bilinear) {
    warpPerspectiveBilinear<T, T>(src, dst, M, WARP_BORDER_REPLICATE, nullptr);
  } else {
    warpPerspectiveNearest<T>(src, dst, M, WARP_BORDER_CONSTANT, nullptr);
  }
  if (matrices != nullptr) {
    for (int k = 0; k < 9; ++k) matrices[k] = M[k];
    invertMatrix3x3(M, matrices + 9);
  }
}

template void warpRectToImage<unsigned short>(const CImageRef<unsigned short>&,
                                              CImageRef<unsigned short>&, const Rect&, bool,
                                              float*, int);

}  // namespace imgbase
