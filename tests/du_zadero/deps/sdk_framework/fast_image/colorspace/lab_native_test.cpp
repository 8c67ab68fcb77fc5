// Lab decoding, and float encoding, as the entry points call them against
// their per-pixel reference, bit for bit, guards and row padding included.
// Where the build has no native path both names run the reference and the
// tables pass trivially.
#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "cs_native_kit.h"
#include "velrix_colorspace_kernels.h"

namespace {

using velrix_test::CsFlavours;
using velrix_test::F32;
using velrix_test::GuardedImage;
using velrix_test::U8;

const CsFlavours<uint8_t> kBytes[] = {VELRIX_CS_FLAVOURS(lab_to_bgr24, 3, 3, false),
                                      VELRIX_CS_FLAVOURS(lab_to_bgra, 3, 4, false)};
const CsFlavours<float> kFloats[] = {VELRIX_CS_FLAVOURS(lab_to_bgr_f32, 3, 3, false),
                                     VELRIX_CS_FLAVOURS(lab_to_bgra_f32, 3, 4, false),
                                     VELRIX_CS_FLAVOURS(bgr_to_lab_f32, 3, 3, true),
                                     VELRIX_CS_FLAVOURS(bgra_to_lab_f32, 4, 3, true)};

// Lab sources: L* in 0 ... 100 and a*, b* in -128 ... 127 around both branch
// points of the decoding (L* near 8, f near 0.2069); colour sources in
// 0 ... 1. Out-of-range values and specials (signed zeros, huge values,
// infinities, NaNs) mixed into both.
void fill_floats(GuardedImage& img, bool lab_source, std::mt19937& rng) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  velrix_test::fill_with_specials(
      img, rng, 5, {0.0, -0.0, 7.999625, 8.0, 3e38, -inf, nan, -300.0}, [&](int i) {
        if (!lab_source) return 1.2 * unit(rng) - 0.1;
        return i % 3 == 0 ? 100.0 * unit(rng) : 255.0 * unit(rng) - 128.0;
      });
}

}  // namespace

TEST(LabNative, MatchesReferenceOverWidthsAndOddHeights) {
  velrix_test::expect_same_cs_over_shapes(
      kBytes, kFloats,
      [](GuardedImage& img, bool forward, std::mt19937& rng) { fill_floats(img, !forward, rng); });
}

// The photograph into Lab, and its Lab image (from the encoder) back.
TEST(LabNative, MatchesReferenceOnPhotoFrame) {
  const GuardedImage bytes3 = velrix_test::photo_image(U8(3), [](uint8_t v, int) { return v; });
  const GuardedImage floats3 =
      velrix_test::photo_image(F32(3), [](uint8_t v, int) { return v / 255.0; });
  GuardedImage lab8(U8(3), bytes3.cols(), bytes3.rows());
  velrix_bgr24_to_lab_kernel(bytes3.rows(), bytes3.cols(), static_cast<int32_t>(bytes3.step()),
                             bytes3.row(0), static_cast<int32_t>(lab8.step()), lab8.row(0));
  GuardedImage lab32(F32(3), floats3.cols(), floats3.rows());
  velrix_bgr_to_lab_f32_reference_kernel(
      floats3.rows(), floats3.cols(), static_cast<int32_t>(floats3.step()) / 4,
      reinterpret_cast<const float*>(floats3.row(0)), static_cast<int32_t>(lab32.step()) / 4,
      reinterpret_cast<float*>(lab32.row(0)));
  for (const auto& f : kBytes) {
    SCOPED_TRACE(f.name);
    velrix_test::expect_same_cs(f, lab8);
  }
  for (const auto& f : kFloats) {
    SCOPED_TRACE(f.name);
    if (f.forward)
      velrix_test::expect_same_cs(
          f, velrix_test::photo_image(F32(f.src_ch), [](uint8_t v, int) { return v / 255.0; }));
    else
      velrix_test::expect_same_cs(f, lab32);
  }
}

// Byte decoding over every (L, a, b) triple.
TEST(LabNative, ByteDecodingMatchesReferenceOnEveryByteTriple) {
  velrix_test::expect_same_cs_on_every_byte_triple(kBytes[0]);
}
