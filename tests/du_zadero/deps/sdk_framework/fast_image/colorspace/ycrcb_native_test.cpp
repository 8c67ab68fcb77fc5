// The YCrCb kernels the entry points call against their per-pixel reference,
// bit for bit, guards and row padding included. Where the build has no
// native path both names run the reference and the tables pass trivially.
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

const CsFlavours<uint8_t> kBytes[] = {VELRIX_CS_FLAVOURS(bgr24_to_ycrcb, 3, 3, true),
                                      VELRIX_CS_FLAVOURS(bgra_to_ycrcb, 4, 3, true),
                                      VELRIX_CS_FLAVOURS(ycrcb_to_bgr24, 3, 3, false),
                                      VELRIX_CS_FLAVOURS(ycrcb_to_bgra, 3, 4, false)};
const CsFlavours<float> kFloats[] = {VELRIX_CS_FLAVOURS(bgr_to_ycrcb_f32, 3, 3, true),
                                     VELRIX_CS_FLAVOURS(bgra_to_ycrcb_f32, 4, 3, true),
                                     VELRIX_CS_FLAVOURS(ycrcb_to_bgr_f32, 3, 3, false),
                                     VELRIX_CS_FLAVOURS(ycrcb_to_bgra_f32, 3, 4, false)};

// Values mostly in 0 ... 1 with signed zeros, out-of-range values, huge
// values, infinities and NaNs mixed in.
void fill_floats(GuardedImage& img, bool, std::mt19937& rng) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  velrix_test::fill_with_specials(img, rng, 6, {0.0, -0.0, -0.25, 1.5, 3e38, inf, nan, 0.5},
                                  [&](int) { return unit(rng); });
}

}  // namespace

// Random bytes reach both clamps of the colour differences and of the
// decoded channels; floats carry the specials.
TEST(YcrcbNative, MatchesReferenceOverWidthsAndOddHeights) {
  velrix_test::expect_same_cs_over_shapes(kBytes, kFloats, fill_floats);
}

// Both ways over the whole byte cube: a constant one off in a lane changed
// 3736 of the 2^24 colours and none of the photograph.
TEST(YcrcbNative, MatchesReferenceOnEveryByteTriple) {
  velrix_test::expect_same_cs_on_every_byte_triple(kBytes[0]);
  velrix_test::expect_same_cs_on_every_byte_triple(kBytes[2]);
}

TEST(YcrcbNative, MatchesReferenceOnPhotoFrame) {
  for (const auto& f : kBytes) {
    SCOPED_TRACE(f.name);
    velrix_test::expect_same_cs(
        f, velrix_test::photo_image(U8(f.src_ch), [](uint8_t v, int) { return v; }));
  }
  for (const auto& f : kFloats) {
    SCOPED_TRACE(f.name);
    velrix_test::expect_same_cs(
        f, velrix_test::photo_image(F32(f.src_ch), [](uint8_t v, int) { return v / 255.0; }));
  }
}
