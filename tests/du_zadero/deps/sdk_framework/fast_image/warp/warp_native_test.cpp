// The bilinear affine and perspective warps the entry points call against
// their reference paths (every pixel through the per-channel loop), bit for
// bit, guards and row padding included. Where the build has no native path both names run the
// reference and the tables pass trivially.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "velrix_native_kit.h"
#include "velrix_warp_kernels.h"

namespace {

using velrix_test::F32;
using velrix_test::GuardedImage;
using velrix_test::Layout;
using velrix_test::U8;

// Steps are counted in elements of T, not bytes. The last two arguments are the channel count and
// the border mode.
template <class T>
using Affine = bool (*)(int32_t, int32_t, int32_t, const T*, int32_t, int32_t, int32_t, T*,
                        const float*, int32_t, int32_t);

// Matrices mapping destination to source: a turn that leaves parts of the
// destination outside the source, a shrink, a stretch with a fractional
// offset, and an exact shift.
struct Matrix {
  // Two rows of three: source x is m[0] * x + m[1] * y + m[2], and source y uses m[3] to m[5]
  // likewise.
  float m[6];
};
// Turns about (cx, cy): the offsets cancel there, so that point maps to itself. The scale is
// source pixels per destination pixel; at 0.6, ten destination pixels span six source pixels.
Matrix turn(float degrees, float cx, float cy, float scale) {
  const float a = degrees * 3.14159265f / 180.0f;
  const float c = std::cos(a) * scale, s = std::sin(a) * scale;
  return {{c, -s, cx - c * cx + s * cy, s, c, cy - s * cx - c * cy}};
}

// T must match the element type of src, because the row pointers are cast to it and its size sets
// the destination layout.
template <class T>
void expect_same(const GuardedImage& src, int dst_cols, int dst_rows, size_t pad, const Matrix& m,
                 int32_t border, Affine<T> native, Affine<T> reference) {
  // Divides the byte steps into element steps. A row of 7 float pixels with 4 channels is 112
  // bytes without padding, or 28 elements. The step must be a multiple of this size, or the
  // division would lose the remainder.
  const int32_t e = static_cast<int32_t>(sizeof(T));
  const int ch = src.layout().channels;
  GuardedImage dst(Layout{ch, e}, dst_cols, dst_rows, pad);
  // Skipped pixels keep what the destination held.
  dst.fill([](int r, int i) { return (r * 7 + i) % 251; });
  // The flag picks the kernel and the arguments are otherwise the same, so a difference can come
  // only from the path taken.
  velrix_test::expect_same_paths(dst, [&](bool is_native, GuardedImage& out) {
    ASSERT_TRUE((is_native ? native : reference)(
        src.rows(), src.cols(), static_cast<int32_t>(src.step()) / e,
        reinterpret_cast<const T*>(src.row(0)), out.rows(), out.cols(),
        static_cast<int32_t>(out.step()) / e, reinterpret_cast<T*>(out.row(0)), m.m, ch, border));
  });
}

// Unlike the affine kernels, these return nothing and take neither channels nor border mode; the
// channel count is fixed by the kernel chosen.
template <class T>
using Perspective = void (*)(int32_t, int32_t, int32_t, const T*, int32_t, int32_t, int32_t, T*,
                             const float*);

// A tilt (W varies across the image), the same tilt reaching past W = 0, and
// a plain turn written as a 3 x 3 matrix.
std::vector<std::array<float, 9>> tilts(int w, int h) {
  // Turning about the centre moves the corners outside the source, while W stays 1.
  const Matrix t = turn(15.0f, w / 2.0f, h / 2.0f, 1.0f);
  // In the second matrix W is 0.3 * x / w + 0.1 * y - 0.4. At x = 0 it is -0.4 in row 0 and
  // reaches 0 around row 4, so images with more rows than that cross the change of sign.
  return {{1.1f, 0.2f, -1.5f, -0.1f, 0.9f, 0.5f, 0.002f, -0.003f, 1.0f},
          {0.8f, 0.0f, 0.25f, 0.05f, 1.2f, -0.75f, 0.3f / w, 0.1f, -0.4f},
          {t.m[0], t.m[1], t.m[2], t.m[3], t.m[4], t.m[5], 0.0f, 0.0f, 1.0f}};
}

// The counterpart of expect_same for kernels without a status: there is no result to assert, so
// the comparison of the two outputs is the whole check.
template <class T>
void expect_same_perspective(const GuardedImage& src, int dst_cols, int dst_rows, size_t pad,
                             const float* m, Perspective<T> native, Perspective<T> reference) {
  const int32_t e = static_cast<int32_t>(sizeof(T));
  const GuardedImage dst(Layout{src.layout().channels, e}, dst_cols, dst_rows, pad);
  velrix_test::expect_same_paths(dst, [&](bool is_native, GuardedImage& out) {
    (is_native ? native : reference)(src.rows(), src.cols(), static_cast<int32_t>(src.step()) / e,
                                     reinterpret_cast<const T*>(src.row(0)), out.rows(), out.cols(),
                                     static_cast<int32_t>(out.step()) / e,
                                     reinterpret_cast<T*>(out.row(0)), m);
  });
}

// Nearest and bilinear, bytes and floats, of the two 4-channel sources.
void expect_same_perspectives(const GuardedImage& bytes, const GuardedImage& floats, int dst_cols,
                              int dst_rows, size_t pad, const float* m) {
  // Each kernel must be paired with the reference of the same sampling and type. Bytes alone would
  // not be enough, as rounding can absorb a small difference that floats still show.
  expect_same_perspective<uint8_t>(bytes, dst_cols, dst_rows, pad, m,
                                   velrix_warp_perspective_bilinear_u8_c4_kernel,
                                   velrix_warp_perspective_bilinear_u8_c4_reference_kernel);
  expect_same_perspective<float>(floats, dst_cols, dst_rows, pad, m,
                                 velrix_warp_perspective_bilinear_f32_c4_kernel,
                                 velrix_warp_perspective_bilinear_f32_c4_reference_kernel);
  expect_same_perspective<uint8_t>(bytes, dst_cols, dst_rows, pad, m,
                                   velrix_warp_perspective_nearest_u8_c4_kernel,
                                   velrix_warp_perspective_nearest_u8_c4_reference_kernel);
  expect_same_perspective<float>(floats, dst_cols, dst_rows, pad, m,
                                 velrix_warp_perspective_nearest_f32_c4_kernel,
                                 velrix_warp_perspective_nearest_f32_c4_reference_kernel);
}

}  // namespace

TEST(PerspectiveNative, MatchesReferenceOverWidthsAndOddHeights) {
  // The fixed seed makes a failure repeatable. One generator runs through the whole loop, so
  // adding or reordering shapes changes the data of the shapes after it.
  std::mt19937 rng(39);
  for (const auto& shape : velrix_test::native_shapes()) {
    const int w = shape.cols, h = shape.rows;
    SCOPED_TRACE(testing::Message() << w << "x" << h);
    GuardedImage bytes(U8(4), w, h, shape.pad), floats(F32(4), w, h, shape.pad);
    bytes.fill_random(rng);
    // The range goes below 0 and above 255, so a float path that limited values to the byte range
    // would differ.
    floats.fill_random(rng, -2.0, 300.0);
    for (const auto& m : tilts(w, h)) {
      // m0 and m7 together tell the three tilts apart in a failure message.
      SCOPED_TRACE(testing::Message() << "m0 " << m[0] << " m7 " << m[7]);
      // Destinations wider than the source reach the 8-pixel blocks sooner.
      for (int dw : {w, w + 9}) expect_same_perspectives(bytes, floats, dw, h, shape.pad, m.data());
    }
  }
}

TEST(PerspectiveNative, MatchesReferenceOnPhotoFrame) {
  const int w = velrix_test::kPhotoCols, h = velrix_test::kPhotoRows;
  const GuardedImage bytes = velrix_test::photo_image(U8(4), [](uint8_t v, int) { return v; });
  // Scales the photo's bytes to 0 to 1, a different float range from the random images.
  const GuardedImage floats =
      velrix_test::photo_image(F32(4), [](uint8_t v, int) { return v / 255.0; });
  for (const auto& m : tilts(w, h)) expect_same_perspectives(bytes, floats, w, h, 0, m.data());
}

TEST(AffineNative, MatchesReferenceOverWidthsAndOddHeights) {
  std::mt19937 rng(39);
  for (const auto& shape : velrix_test::native_shapes()) {
    const int w = shape.cols, h = shape.rows;
    // The first matrix depends on the image size, so the set is rebuilt for each shape. The last
    // one reads source (x + 1, y - 1): the weights are exact, while row 0 and the last column fall
    // outside the source.
    const Matrix matrices[] = {turn(15.0f, w / 2.0f, h / 2.0f, 1.0f), turn(-40.0f, 0.3f, 0.7f, 0.6f),
                               {{1.37f, 0.0f, -0.4f, 0.0f, 0.83f, 0.25f}},
                               {{1.0f, 0.0f, 1.0f, 0.0f, 1.0f, -1.0f}}};
    SCOPED_TRACE(testing::Message() << w << "x" << h);
    for (int ch : {1, 3, 4}) {
      GuardedImage bytes(U8(ch), w, h, shape.pad), floats(F32(ch), w, h, shape.pad);
      bytes.fill_random(rng);
      floats.fill_random(rng, -2.0, 300.0);
      // Border 0 writes 0 for the missing neighbours, and 5 leaves such pixels as they were, so
      // both ways of handling the edge are compared for each matrix.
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
  // Each destination pixel steps 720 / 256 = 2.8125 source pixels. Columns 0 to 255 read x from
  // 280 to 997.1875, and rows read y from 0 to 717.1875.
  const Matrix crop = {{720.0f / 256.0f, 0.0f, 280.0f, 0.0f, 720.0f / 256.0f, 0.0f}};
  const GuardedImage bytes = velrix_test::photo_image(U8(4), byte);
  const GuardedImage floats = velrix_test::photo_image(F32(4), unit);
  expect_same<uint8_t>(bytes, w, h, 0, m, 0, velrix_warp_affine_bilinear_u8,
                       velrix_warp_affine_bilinear_u8_reference);
  // Here the destination is smaller than the source and has padded rows, which the full-frame
  // calls do not cover.
  expect_same<uint8_t>(bytes, 256, 256, 8, crop, 5, velrix_warp_affine_bilinear_u8,
                       velrix_warp_affine_bilinear_u8_reference);
  expect_same<float>(floats, w, h, 0, m, 0, velrix_warp_affine_bilinear_f32,
                     velrix_warp_affine_bilinear_f32_reference);
}
