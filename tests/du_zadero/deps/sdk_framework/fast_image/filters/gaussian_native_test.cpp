// The Gaussian kernels the entry points call against their 128-bit reference
// path, bit for bit, guards and row padding included. Where the build has no
// native path both names run the reference and the table passes trivially.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "velrix_filters_kernels.h"
#include "velrix_native_kit.h"

namespace {

using velrix_test::F32;
using velrix_test::GuardedImage;
using velrix_test::Layout;
using velrix_test::U8;

// Arguments are rows, columns, source stride, source, kernel size, destination stride, destination
// and sigma. Strides count elements, not bytes, and the kernel returns true when it has run.
template <class T>
using GaussKernel = bool (*)(int32_t, int32_t, int32_t, const T*, int32_t, int32_t, T*, float);

template <class T>
struct Flavours {
  const char* name;
  int channels;
  GaussKernel<T> native, reference;
};

// The type token becomes the label and is pasted into both function names, so a pair cannot mix
// two formats.
#define FLAVOURS(type, ch) \
  { #type, ch, velrix_gaussian_blur_##type##_kernel, velrix_gaussian_blur_##type##_reference_kernel }
const Flavours<uint8_t> kBytes[] = {FLAVOURS(u8_c1, 1), FLAVOURS(u8_c3, 3), FLAVOURS(u8_c4, 4)};
const Flavours<float> kFloats[] = {FLAVOURS(f32_c1, 1), FLAVOURS(f32_c3, 3), FLAVOURS(f32_c4, 4)};
#undef FLAVOURS

template <class T>
void expect_same_blur(const Flavours<T>& f, const GuardedImage& src, int k, float sigma) {
  // Image steps are in bytes, so dividing by the element size gives the stride: a float row of 80
  // bytes has stride 20.
  const int32_t e = static_cast<int32_t>(sizeof(T));
  const GuardedImage dst(Layout{f.channels, e}, src.cols(), src.rows());
  velrix_test::expect_same_paths(dst, [&](bool native, GuardedImage& out) {
    const auto fn = native ? f.native : f.reference;
    // A failed fatal check leaves just this lambda, not the calling test.
    ASSERT_TRUE(fn(src.rows(), src.cols(), static_cast<int32_t>(src.step()) / e,
                   reinterpret_cast<const T*>(src.row(0)), k,
                   static_cast<int32_t>(out.step()) / e, reinterpret_cast<T*>(out.row(0)), sigma));
  });
}

// Float sources hold signed values, zeros of both signs, infinities and NaNs.
void fill_floats(GuardedImage& img, std::mt19937& rng) {
  std::uniform_real_distribution<double> d(-1.0, 2.0);
  // Values 0 to 3 out of 64 pick a special, so about one value in sixteen is unusual and ordinary
  // sums still occur.
  std::uniform_int_distribution<int> pick(0, 63);
  // 1e30 stays finite when weighted but swallows ordinary neighbours in a float sum, so it shows
  // differences in summation order.
  const double specials[] = {-0.0, std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN(), 1e30};
  img.fill([&](int, int) {
    const int p = pick(rng);
    return p < 4 ? specials[p] : d(rng);
  });
}

}  // namespace

TEST(GaussianNative, MatchesReferenceOverWidthsAndOddHeights) {
  std::mt19937 rng(39);
  for (const auto& shape : velrix_test::native_shapes()) {
    const int rows = shape.rows + 8;  // room for the largest kernel below
    for (int k : {3, 7, 9}) {
      // A kernel wider than the image would reflect past its far edge.
      if (k > shape.cols) continue;
      for (float sigma : {0.0f, 2.0f}) {
        SCOPED_TRACE(testing::Message() << shape.cols << "x" << rows << " k " << k << " s " << sigma);
        for (const auto& f : kBytes) {
          SCOPED_TRACE(f.name);
          GuardedImage src(U8(f.channels), shape.cols, rows, shape.pad);
          src.fill_random(rng);
          expect_same_blur(f, src, k, sigma);
        }
        for (const auto& f : kFloats) {
          SCOPED_TRACE(f.name);
          GuardedImage src(F32(f.channels), shape.cols, rows, shape.pad);
          fill_floats(src, rng);
          expect_same_blur(f, src, k, sigma);
        }
      }
    }
  }
}

TEST(GaussianNative, MatchesReferenceOnPhotoFrame) {
  // Bytes pass unchanged, while the float images get them scaled to 0 to 1, for example 51 to 0.2.
  const auto byte = [](uint8_t v, int) { return v; };
  const auto unit = [](uint8_t v, int) { return v / 255.0; };
  for (const auto& f : kBytes) {
    SCOPED_TRACE(f.name);
    const GuardedImage src = velrix_test::photo_image(U8(f.channels), byte);
    // Seven taps take the grey path that rounds early; five taps with a sigma give a second set of
    // weights below.
    expect_same_blur(f, src, 7, 0.0f);
    expect_same_blur(f, src, 5, 2.0f);
  }
  for (const auto& f : kFloats) {
    SCOPED_TRACE(f.name);
    const GuardedImage src = velrix_test::photo_image(F32(f.channels), unit);
    expect_same_blur(f, src, 9, 0.0f);
  }
}
