#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "velrix_test_kit.h"
#include "velrix_warp.h"

namespace warp_affine_test {
namespace {

using velrix_test::Call;
using velrix_test::F32;
using velrix_test::GuardedImage;
using velrix_test::StatusCase;
using velrix_test::U8;

constexpr float kIdentity[6] = {1, 0, 0, 0, 1, 0};

void coded(GuardedImage& img) {
  img.fill([](int r, int i) { return (r * 31 + i * 7 + 5) % 251; });
}

TEST(WarpAffine, Statuses) {
  static float matrix[6] = {1, 0, 0, 0, 1, 0};
  for (int code : {0, 1}) {
    SCOPED_TRACE(code);
    auto call = [code](Call& c) { return velrix_warp_affine_u8_c3(c.s[0], matrix, code, c.d[0], 0); };
    const std::vector<StatusCase> cases = {
        {"null source data", velrix_test::null_src_data(), MVR_NULL_POINTER},
        {"null destination data", velrix_test::null_dst_data(), MVR_NULL_POINTER},
        {"source dims 0", velrix_test::src_dims0(), MVR_NOT_INITIALIZED},
        {"destination dims 0", velrix_test::dst_dims0(), MVR_NOT_INITIALIZED},
        // Rows that cannot hold their pixels, and sources the fixed-point
        // positions cannot address.
        {"source step short", velrix_test::src_step_short(), MVR_INVALID_ARGUMENTS},
        {"destination step short", velrix_test::dst_step_short(), MVR_INVALID_ARGUMENTS},
        {"source too wide", [code](Call& c) {
           c.src[0].cols = code == 0 ? (1 << 19) + 1 : 32768;
           c.src[0].step = static_cast<uint64_t>(c.src[0].cols) * 3;
         },
         MVR_INVALID_ARGUMENTS},
    };
    velrix_test::run_status_table(U8(3), U8(3), 9, 5, call, cases);
  }
  // Unknown codes and a null matrix write nothing.
  GuardedImage src(U8(1), 4, 4), dst(U8(1), 4, 4);
  const auto before = dst.raw();
  for (int code : {2, 3, -1})
    EXPECT_EQ(MVR_NOT_IMPLEMENTED, velrix_warp_affine_u8_c1(src.hdr(), kIdentity, code, dst.hdr(), 0));
  EXPECT_EQ(MVR_NULL_POINTER, velrix_warp_affine_u8_c1(src.hdr(), nullptr, 1, dst.hdr(), 0));
  EXPECT_EQ(before, dst.raw());
}

// Identity at sizes around the tiles: nearest and bilinear copy the source
// exactly (floats too: an exact pixel position weighs the full 32768), and a
// larger destination gets 0 beyond the source.
TEST(WarpAffine, IdentityCopiesAcrossTileBoundaries) {
  for (int size : {31, 32, 33, 65}) {
    SCOPED_TRACE(size);
    GuardedImage u8src(U8(3), size, size + 1), f32src(F32(1), size, size + 1);
    coded(u8src);
    f32src.fill([](int r, int i) { return (r * 13 + i) * 0.37 - 5.0; });
    for (int code : {0, 1}) {
      GuardedImage u8dst(U8(3), size + 2, size + 2), f32dst(F32(1), size, size + 1);
      ASSERT_EQ(MVR_SUCCESS, velrix_warp_affine_u8_c3(u8src.hdr(), kIdentity, code, u8dst.hdr(), 0));
      ASSERT_EQ(MVR_SUCCESS, velrix_warp_affine_f32_c1(f32src.hdr(), kIdentity, code, f32dst.hdr(), 0));
      EXPECT_EQ(f32src.pixels(), f32dst.pixels()) << "code " << code;
      for (int r = 0; r < size + 2; ++r)
        for (int i = 0; i < (size + 2) * 3; ++i) {
          const bool inside = r < size + 1 && i < size * 3;
          ASSERT_EQ(u8dst.u8(r, i), inside ? u8src.u8(r, i) : 0) << "code " << code << " " << r << "," << i;
        }
      EXPECT_TRUE(u8dst.guards_intact());
    }
  }
}

// Border mode 5 leaves pixels whose neighbourhood leaves the source as they
// were: with the identity, the last row and column keep the marker.
TEST(WarpAffine, BorderMode5KeepsTheMarker) {
  for (int size : {31, 32, 33, 65}) {
    GuardedImage src(U8(4), size, size), dst(U8(4), size, size);
    coded(src);
    ASSERT_EQ(MVR_SUCCESS, velrix_warp_affine_u8_c4(src.hdr(), kIdentity, 1, dst.hdr(), 5));
    for (int r = 0; r < size; ++r)
      for (int i = 0; i < size * 4; ++i) {
        const bool edge = r == size - 1 || i >= (size - 1) * 4;
        ASSERT_EQ(dst.u8(r, i), edge ? velrix_test::kMarker : src.u8(r, i)) << r << "," << i;
      }
  }
}

// A half-pixel shift blends horizontal neighbours with the rounded mean; the
// last column blends with 0 (mode 0) or stays untouched (mode 5).
TEST(WarpAffine, HalfPixelTranslation) {
  const float shift[6] = {1, 0, 0.5f, 0, 1, 0};
  for (int size : {31, 32, 33, 65}) {
    SCOPED_TRACE(size);
    GuardedImage src(U8(1), size, 3), dst(U8(1), size, 3), kept(U8(1), size, 3);
    coded(src);
    ASSERT_EQ(MVR_SUCCESS, velrix_warp_affine_u8_c1(src.hdr(), shift, 1, dst.hdr(), 0));
    ASSERT_EQ(MVR_SUCCESS, velrix_warp_affine_u8_c1(src.hdr(), shift, 1, kept.hdr(), 5));
    for (int r = 0; r < 2; ++r)
      for (int c = 0; c < size; ++c) {
        const int p0 = src.u8(r, c), p1 = c + 1 < size ? src.u8(r, c + 1) : 0;
        EXPECT_EQ(dst.u8(r, c), (p0 * 16384 + p1 * 16384 + 16384) >> 15) << r << "," << c;
        EXPECT_EQ(kept.u8(r, c), c == size - 1 ? velrix_test::kMarker : dst.u8(r, c));
      }
  }
}

TEST(WarpAffine, NearestHalfPixelEdges) {
  GuardedImage src(U8(1), 4, 2), dst(U8(1), 1, 1);
  src.fill([](int, int) { return 200; });
  const float at_half[6] = {1, 0, -0.5f, 0, 1, 0};
  const float past_half[6] = {1, 0, -0.51f, 0, 1, 0};
  ASSERT_EQ(MVR_SUCCESS, velrix_warp_affine_u8_c1(src.hdr(), at_half, 0, dst.hdr(), 0));
  EXPECT_EQ(dst.u8(0, 0), 200);
  ASSERT_EQ(MVR_SUCCESS, velrix_warp_affine_u8_c1(src.hdr(), past_half, 0, dst.hdr(), 0));
  EXPECT_EQ(dst.u8(0, 0), 0);
}

// Rotation by 15 degrees with scale 0.9 against bilinear sampling in double
// precision: positions are rounded to 1/32 pixel, so values may differ a little.
TEST(WarpAffine, RotationMatchesReferenceSampling) {
  const double a = 15.0 * M_PI / 180.0, s = 1.0 / 0.9;
  const float m[6] = {static_cast<float>(s * std::cos(a)), static_cast<float>(-s * std::sin(a)), 3.0f,
                      static_cast<float>(s * std::sin(a)), static_cast<float>(s * std::cos(a)), -4.0f};
  // Square and wide destinations: one and several tile columns and rows.
  for (const auto& size : {std::pair{65, 65}, std::pair{300, 70}}) {
    // Plain copies: a lambda may not capture a structured binding in C++17.
    const int w = size.first, h = size.second;
    SCOPED_TRACE(w);
    GuardedImage src(U8(1), w, h), dst(U8(1), w, h);
    src.fill([](int r, int c) { return 128 + 100 * std::sin(r * 0.2) * std::cos(c * 0.15); });
    ASSERT_EQ(MVR_SUCCESS, velrix_warp_affine_u8_c1(src.hdr(), m, 1, dst.hdr(), 0));
    auto at = [&](int r, int c) { return (r >= 0 && r < h && c >= 0 && c < w) ? src.u8(r, c) : 0; };
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const double px = m[0] * x + m[1] * y + m[2], py = m[3] * x + m[4] * y + m[5];
        const int ix = static_cast<int>(std::floor(px)), iy = static_cast<int>(std::floor(py));
        const double fx = px - ix, fy = py - iy;
        const double want = (1 - fx) * (1 - fy) * at(iy, ix) + fx * (1 - fy) * at(iy, ix + 1) +
                            (1 - fx) * fy * at(iy + 1, ix) + fx * fy * at(iy + 1, ix + 1);
        ASSERT_NEAR(dst.u8(y, x), want, 8.0) << y << "," << x;
      }
  }
}

// The fixed-point rules written out per pixel: column terms rounded to
// nearest, row terms rounded (nearest) or truncated (bilinear), positions in
// 1/1024 pixel, bilinear weights from the 1/32 table in units of 1/32768.
struct FixedPointWarp {
  const float* m;
  int src_cols, src_rows, channels;
  bool bytes;
  std::function<float(int, int)> at;  // source value at (row, index), 0 outside

  static int rn(float v) { return static_cast<int>(std::nearbyint(v)); }
  int ax(int x) const { return rn(m[0] * static_cast<float>(x) * 1024.0f); }
  int ay(int x) const { return rn(m[3] * static_cast<float>(x) * 1024.0f); }
  bool inside(int c, int r) const { return c >= 0 && c < src_cols && r >= 0 && r < src_rows; }

  float nearest(int x, int y, int k) const {
    const int X = rn((m[1] * static_cast<float>(y) + m[2]) * 1024.0f) + 512 + ax(x);
    const int Y = rn((m[4] * static_cast<float>(y) + m[5]) * 1024.0f) + 512 + ay(x);
    if (X < 0 || Y < 0 || (X >> 10) >= src_cols || (Y >> 10) >= src_rows) return 0.0f;
    return at(Y >> 10, (X >> 10) * channels + k);
  }

  // An exact pixel position weighs the full 32768 (the identity warp is exact).
  static float coef(float w) { return std::trunc(w * 32768.0f); }

  float bilinear(int x, int y, int k) const {
    const int X = static_cast<int>(std::trunc((m[1] * static_cast<float>(y) + m[2]) * 1024.0f)) +
                  16 + ax(x);
    const int Y = static_cast<int>(std::trunc((m[4] * static_cast<float>(y) + m[5]) * 1024.0f)) +
                  16 + ay(x);
    const int sx = X >> 10, sy = Y >> 10;
    const float tx = static_cast<float>((X >> 5) & 31) / 32.0f;
    const float ty = static_cast<float>((Y >> 5) & 31) / 32.0f;
    const float c[4] = {coef((1.0f - tx) * (1.0f - ty)), coef(tx * (1.0f - ty)),
                        coef((1.0f - tx) * ty), coef(tx * ty)};
    auto p = [&](int c0, int r0) { return inside(c0, r0) ? at(r0, c0 * channels + k) : 0.0f; };
    const float S = ((p(sx, sy) * c[0] + p(sx + 1, sy) * c[1]) + p(sx, sy + 1) * c[2]) +
                    p(sx + 1, sy + 1) * c[3];
    if (bytes) return static_cast<float>(static_cast<int>(std::trunc(S + 16384.0f)) >> 15);
    return S * (1.0f / 32768.0f);
  }
};

// Rotation with scale and a fractional shift, pinned exactly: byte images of
// one and three channels and float images, both samplings.
TEST(WarpAffine, RotationMatchesTheFixedPointRulesExactly) {
  const double a = 15.0 * M_PI / 180.0, s = 1.0 / 0.9;
  const float m[6] = {static_cast<float>(s * std::cos(a)), static_cast<float>(-s * std::sin(a)), 3.3f,
                      static_cast<float>(s * std::sin(a)), static_cast<float>(s * std::cos(a)), -4.7f};
  const int w = 70, h = 40;
  struct Kind {
    velrix_test::Layout kind;
    int channels;
    bool bytes;
    mvr_status (*entry)(const FastImageMat*, const float*, int32_t, const FastImageMat*, int32_t);
  };
  const Kind kinds[] = {{U8(1), 1, true, velrix_warp_affine_u8_c1},
                        {U8(3), 3, true, velrix_warp_affine_u8_c3},
                        {F32(1), 1, false, velrix_warp_affine_f32_c1}};
  for (const Kind& kind : kinds) {
    for (int code : {0, 1}) {
      SCOPED_TRACE(std::to_string(kind.channels) + (kind.bytes ? " u8" : " f32") + " code " +
                   std::to_string(code));
      GuardedImage src(kind.kind, w, h), dst(kind.kind, w, h);
      src.fill([](int r, int i) { return 128 + 100 * std::sin(r * 0.2) * std::cos(i * 0.15); });
      ASSERT_EQ(MVR_SUCCESS, kind.entry(src.hdr(), m, code, dst.hdr(), 0));
      const FixedPointWarp ref{m, w, h, kind.channels, kind.bytes, [&](int r, int i) {
                                 return kind.bytes ? static_cast<float>(src.u8(r, i)) : src.f32(r, i);
                               }};
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
          for (int k = 0; k < kind.channels; ++k) {
            const float want = code == 0 ? ref.nearest(x, y, k) : ref.bilinear(x, y, k);
            const float got =
                kind.bytes ? static_cast<float>(dst.u8(y, x * kind.channels + k)) : dst.f32(y, x);
            ASSERT_EQ(got, want) << y << "," << x << "," << k;
          }
    }
  }
}

// Matrices far outside any image neither overflow the fixed-point positions
// nor read outside the source.
TEST(WarpAffine, HugeAndNonFiniteMatricesStayInside) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
  const float matrices[][6] = {{1e12f, 0, 0, 0, 1e12f, 0}, {1, 0, -3e9f, 0, 1, 5e9f},
                               {inf, 0, 0, 0, 1, 0},       {nan, nan, nan, nan, nan, nan}};
  GuardedImage src(U8(1), 16, 16), dst(U8(1), 40, 3);
  coded(src);
  for (const auto& m : matrices)
    for (int code : {0, 1}) {
      ASSERT_EQ(MVR_SUCCESS, velrix_warp_affine_u8_c1(src.hdr(), m, code, dst.hdr(), 0));
      EXPECT_TRUE(dst.guards_intact());
    }
}

}  // namespace
}  // namespace warp_affine_test
