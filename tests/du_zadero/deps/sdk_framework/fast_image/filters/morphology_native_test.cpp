// Erode and dilate as the entry points call them against their 128-bit
// reference path, byte for byte (floats bit for bit), guards and row padding
// included, for rectangles (the separable path) and other elements. Where
// the build has no native path both names run the reference and the table
// passes trivially.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "velrix_filters_kernels.h"
#include "velrix_native_kit.h"

namespace {

using velrix_test::F32;
using velrix_test::GuardedImage;
using velrix_test::Layout;
using velrix_test::U8;

template <class T>
using MorphKernel = bool (*)(int32_t, int32_t, int32_t, const T*, int32_t, int32_t,
                             const uint8_t*, int32_t, T*);

template <class T>
struct Flavours {
  const char* name;
  int channels;
  MorphKernel<T> native, reference;
};

#define FLAVOURS(op, type, ch) \
  { #op "_" #type, ch, velrix_##op##_##type##_kernel, velrix_##op##_##type##_reference_kernel }
const Flavours<uint8_t> kBytes[] = {FLAVOURS(erode, u8_c1, 1),  FLAVOURS(erode, u8_c3, 3),
                                    FLAVOURS(erode, u8_c4, 4),  FLAVOURS(dilate, u8_c1, 1),
                                    FLAVOURS(dilate, u8_c3, 3), FLAVOURS(dilate, u8_c4, 4)};
const Flavours<float> kFloats[] = {FLAVOURS(erode, f32_c1, 1), FLAVOURS(dilate, f32_c4, 4)};
#undef FLAVOURS

struct Element {
  int rows, cols;
  std::vector<uint8_t> on;
};
// Rectangles of ones take the separable path; the cross and the ring do not.
// Native byte rectangles regroup their folds (doubling along rows, pairs of
// output rows), so odd and even sizes both appear.
std::vector<Element> elements() {
  std::vector<Element> e = {{3, 3, std::vector<uint8_t>(9, 1)},
                            {9, 9, std::vector<uint8_t>(81, 1)},
                            {1, 5, std::vector<uint8_t>(5, 1)},
                            // Even sizes: a window that is a power of two, and
                            // rows too few to pair.
                            {4, 8, std::vector<uint8_t>(32, 1)},
                            {2, 6, std::vector<uint8_t>(12, 1)},
                            {5, 5, {}},
                            {3, 4, {1, 1, 1, 1, 1, 0, 0, 1, 1, 1, 1, 1}}};
  for (int i = 0; i < 25; ++i) e[5].on.push_back(i / 5 == 2 || i % 5 == 2);
  return e;
}

template <class T>
void expect_same(const Flavours<T>& f, const GuardedImage& src, const Element& el) {
  const int32_t e = static_cast<int32_t>(sizeof(T));
  const GuardedImage dst(Layout{f.channels, e}, src.cols(), src.rows());
  velrix_test::expect_same_paths(dst, [&](bool native, GuardedImage& out) {
    ASSERT_TRUE((native ? f.native : f.reference)(
        src.rows(), src.cols(), static_cast<int32_t>(src.step()) / e,
        reinterpret_cast<const T*>(src.row(0)), el.rows, el.cols, el.on.data(),
        static_cast<int32_t>(out.step()) / e, reinterpret_cast<T*>(out.row(0))));
  });
}

}  // namespace

TEST(MorphologyNative, MatchesReferenceOverWidthsAndOddHeights) {
  std::mt19937 rng(39);
  const std::vector<Element> els = elements();
  for (const auto& shape : velrix_test::native_shapes()) {
    SCOPED_TRACE(testing::Message() << shape.cols << "x" << shape.rows);
    for (const Element& el : els) {
      SCOPED_TRACE(testing::Message() << "element " << el.rows << "x" << el.cols);
      for (const auto& f : kBytes) {
        SCOPED_TRACE(f.name);
        GuardedImage src(U8(f.channels), shape.cols, shape.rows, shape.pad);
        src.fill_random(rng);
        expect_same(f, src, el);
      }
      for (const auto& f : kFloats) {
        SCOPED_TRACE(f.name);
        GuardedImage src(F32(f.channels), shape.cols, shape.rows, shape.pad);
        src.fill_random(rng, -300.0, 300.0);
        src.set_f32(0, 0, NAN);
        expect_same(f, src, el);
      }
    }
  }
}

TEST(MorphologyNative, MatchesReferenceOnPhotoFrame) {
  const std::vector<Element> els = elements();
  for (const auto& f : kBytes) {
    SCOPED_TRACE(f.name);
    const GuardedImage src =
        velrix_test::photo_image(U8(f.channels), [](uint8_t v, int) { return v; });
    expect_same(f, src, els[1]);
    expect_same(f, src, els[5]);
  }
}
