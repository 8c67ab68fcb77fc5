// The bilinear affine warp the entry points call against its reference path
// (every pixel through the per-channel loop), bit for bit, guards and row
// padding included. Where the build has no native path both names run the
// reference and the tables pass trivially.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "velrix_native_kit.h"
#include "velrix_warp_kernels.h"

namespace {

using velrix_test::F32;
using velrix_test::GuardedImage;
using velrix_test::Layout;
using velrix_test::U8;

template <class T>
using Affine = bool (*)(int32_t, int32_t, int32_t, const T*, int32_t, int32_t, int32_t, T*,
                        const float*, int32_t, int32_t);

// Matrices mapping destination to source: a turn that leaves parts of the
// destination outside the source, a shrink, a stretch with a fractional
// offset, and an exact shift.
struct Matrix {
  float m[6];
};
Matrix turn(float degrees, float cx, float cy, float scale) {
  const float a = degrees * 3.14159265f / 180.0f;
  const float c = std::cos(a) * scale, s = std::sin(a) * scale;
  return {{c, -s, cx - c * cx + s * cy, s, c, cy - s * cx - c * cy}};
}

template <class T>
void expect_same(const GuardedImage& src, int dst_cols, int dst_rows, size_t pad, const Matrix& m,
                 int32_t border, Affine<T> native, Affine<T> reference) {
  const int32_t e = static_cast<int32_t>(sizeof(T));
  const int ch = src.layout().channels;
  GuardedImage dst(Layout{ch, e}, dst_cols, dst_rows, pad);
  // Skipped pixels keep what the destination held.
  dst.fill([](int r, int i) { return (r * 7 + i) % 251; });
  velrix_test::expect_same_paths(dst, [&](bool is_native, GuardedImage& out) {
    ASSERT_TRUE((is_native ? native : reference)(
        src.rows(), src.cols(), static_cast<int32_t>(src.step()) / e,
        reinterpret_cast<const T*>(src.row(0)), out.rows(), out.cols(),
        static_cast<int32_t>(out.step()) / e, reinterpret_cast<T*>(out.row(0)), m.m, ch, border));
  });
}

}  // namespace

TEST(AffineNative, MatchesReferenceOverWidthsAndOddHeights) {
  std::mt19937 rng(39);
  for (const auto& shape : velrix_test::native_shapes()) {
    const int w = shape.cols, h = shape.rows;
    const Matrix matrices[] = {turn(15.0f, w / 2.0f, h / 2.0f, 1.0f), turn(-40.0f, 0.3f, 0.7f, 0.6f),
                               {{1.37f, 0.0f, -0.4f, 0.0f, 0.83f, 0.25f}},
                               {{1.0f, 0.0f, 1.0f, 0.0f, 1.0f, -1.0f}}};
    SCOPED_TRACE(testing::Message() << w << "x" << h);
    for (int ch : {1, 3, 4}) {
      GuardedImage bytes(U8(ch), w, h, shape.pad), floats(F32(ch), w, h, shape.pad);
      bytes.fill_random(rng);
      floats.fill_random(rng, -2.0, 300.0);
      for (const Matrix& m : matrices)
        for (int32_t border : {0, 5}) {
          SCOPED_TRACE(testing::Message() << "ch " << ch << " border " << border << " m0 " << m.m[0]);
          expect_same<uint8_t>(bytes, w, h, shape.pad, m, border, velrix_warp_affine_bilinear_u8,
                               velrix_warp_affine_bilinear_u8_reference);
          expect_same<float>(floats, w, h, shape.pad, m, border, velrix_warp_affine_bilinear_f32,
                             velrix_warp_affine_bilinear_f32_reference);
        }
    }
  }
}

TEST(AffineNative, MatchesReferenceOnPhotoFrame) {
  const auto byte = [](uint8_t v, int) { return v; };
  const auto unit = [](uint8_t v, int) { return v / 255.0; };
  const int w = velrix_test::kPhotoCols, h = velrix_test::kPhotoRows;
  const Matrix m = turn(15.0f, w / 2.0f, h / 2.0f, 1.0f);
  const Matrix crop = {{720.0f / 256.0f, 0.0f, 280.0f, 0.0f, 720.0f / 256.0f, 0.0f}};
  const GuardedImage bytes = velrix_test::photo_image(U8(4), byte);
  const GuardedImage floats = velrix_test::photo_image(F32(4), unit);
  expect_same<uint8_t>(bytes, w, h, 0, m, 0, velrix_warp_affine_bilinear_u8,
                       velrix_warp_affine_bilinear_u8_reference);
  expect_same<uint8_t>(bytes, 256, 256, 8, crop, 5, velrix_warp_affine_bilinear_u8,
                       velrix_warp_affine_bilinear_u8_reference);
  expect_same<float>(floats, w, h, 0, m, 0, velrix_warp_affine_bilinear_f32,
                     velrix_warp_affine_bilinear_f32_reference);
}
