// The HSV kernels the entry points call against their 128-bit reference path,
// bit for bit, guards and row padding included. Where the build has no native
// path both names run the reference and the tables pass trivially.
#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "velrix_colorspace_kernels.h"
#include "velrix_native_kit.h"

namespace {

using velrix_test::F32;
using velrix_test::GuardedImage;
using velrix_test::Layout;
using velrix_test::U8;

template <class T>
using CsKernel = void (*)(int32_t, int32_t, int32_t, const T*, int32_t, T*);

template <class T>
struct Flavours {
  const char* name;
  int src_ch, dst_ch;
  bool to_hsv;
  CsKernel<T> native, reference;
};

#define FLAVOURS(name, s, d, fwd) \
  { #name, s, d, fwd, velrix_##name##_kernel, velrix_##name##_reference_kernel }
const Flavours<uint8_t> kBytes[] = {
    FLAVOURS(bgr24_to_hsv, 3, 3, true), FLAVOURS(bgra_to_hsv, 4, 3, true),
    FLAVOURS(hsv_to_bgr24, 3, 3, false), FLAVOURS(hsv_to_bgra, 3, 4, false)};
const Flavours<float> kFloats[] = {
    FLAVOURS(bgr_to_hsv_f32, 3, 3, true), FLAVOURS(bgra_to_hsv_f32, 4, 3, true),
    FLAVOURS(hsv_to_bgr_f32, 3, 3, false), FLAVOURS(hsv_to_bgra_f32, 3, 4, false)};
#undef FLAVOURS

template <class T>
void expect_same(const Flavours<T>& f, const GuardedImage& src) {
  const int32_t e = static_cast<int32_t>(sizeof(T));
  const GuardedImage dst(Layout{f.dst_ch, e}, src.cols(), src.rows());
  velrix_test::expect_same_paths(dst, [&](bool native, GuardedImage& out) {
    (native ? f.native : f.reference)(src.rows(), src.cols(), static_cast<int32_t>(src.step()) / e,
                                      reinterpret_cast<const T*>(src.row(0)),
                                      static_cast<int32_t>(out.step()) / e,
                                      reinterpret_cast<T*>(out.row(0)));
  });
}

// Colour channels mostly in 0 ... 1 (hue in degrees for HSV sources), with
// ties between channels, signed zeros, negatives, denormals, huge values,
// infinities and NaNs mixed in: the reciprocal estimate's other inputs.
void fill_floats(GuardedImage& img, bool hsv_source, std::mt19937& rng) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::uniform_int_distribution<int> pick(0, 47);
  const double specials[] = {0.0,   -0.0, -0.25, 1e-40, 3e38, std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN(), 0.5};
  const int ch = img.layout().channels;
  img.fill([&](int, int i) {
    const int p = pick(rng);
    if (p < 8) return specials[p];
    return hsv_source && i % ch == 0 ? 360.0 * unit(rng) : unit(rng);
  });
}

}  // namespace

TEST(HsvNative, MatchesReferenceOverWidthsAndOddHeights) {
  std::mt19937 rng(39);
  for (const auto& shape : velrix_test::native_shapes()) {
    SCOPED_TRACE(testing::Message() << shape.cols << "x" << shape.rows);
    for (const auto& f : kBytes) {
      SCOPED_TRACE(f.name);
      GuardedImage src(U8(f.src_ch), shape.cols, shape.rows, shape.pad);
      src.fill_random(rng);
      expect_same(f, src);
    }
    for (const auto& f : kFloats) {
      SCOPED_TRACE(f.name);
      GuardedImage src(F32(f.src_ch), shape.cols, shape.rows, shape.pad);
      fill_floats(src, !f.to_hsv, rng);
      expect_same(f, src);
    }
  }
}

// The photograph into HSV, and its HSV image (from the reference path) back.
TEST(HsvNative, MatchesReferenceOnPhotoFrame) {
  const auto byte = [](uint8_t v, int) { return v; };
  const auto unit = [](uint8_t v, int) { return v / 255.0; };
  const GuardedImage bytes3 = velrix_test::photo_image(U8(3), byte);
  const GuardedImage floats3 = velrix_test::photo_image(F32(3), unit);
  for (const auto& f : kBytes) {
    SCOPED_TRACE(f.name);
    if (f.to_hsv) {
      expect_same(f, velrix_test::photo_image(U8(f.src_ch), byte));
    } else {
      GuardedImage hsv(U8(3), bytes3.cols(), bytes3.rows());
      velrix_bgr24_to_hsv_reference_kernel(bytes3.rows(), bytes3.cols(), static_cast<int32_t>(bytes3.step()),
                                           bytes3.row(0), static_cast<int32_t>(hsv.step()), hsv.row(0));
      expect_same(f, hsv);
    }
  }
  for (const auto& f : kFloats) {
    SCOPED_TRACE(f.name);
    if (f.to_hsv) {
      expect_same(f, velrix_test::photo_image(F32(f.src_ch), unit));
    } else {
      GuardedImage hsv(F32(3), floats3.cols(), floats3.rows());
      velrix_bgr_to_hsv_f32_reference_kernel(
          floats3.rows(), floats3.cols(), static_cast<int32_t>(floats3.step()) / 4,
          reinterpret_cast<const float*>(floats3.row(0)), static_cast<int32_t>(hsv.step()) / 4,
          reinterpret_cast<float*>(hsv.row(0)));
      expect_same(f, hsv);
    }
  }
}
