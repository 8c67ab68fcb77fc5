// The YCrCb kernels the entry points call against their per-pixel reference,
// bit for bit, guards and row padding included. Where the build has no
// native path both names run the reference and the tables pass trivially.
#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <vector>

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

// Every one of the 2^24 byte triples, both ways: a constant one off in a
// lane changes only some hundredths of the colours (often none of a photo
// or of random samples), so nothing short of the whole cube is proof. One
// 256 x 256 plane (first channel along the row, second down the rows) per
// value of the third channel.
TEST(YcrcbNative, MatchesReferenceOnEveryByteTriple) {
  std::vector<uint8_t> src(256 * 256 * 3), native(src.size()), reference(src.size());
  for (const auto* f : {&kBytes[0], &kBytes[2]}) {  // the 3-channel forms, to and from
    SCOPED_TRACE(f->name);
    size_t differing = 0;
    for (int i = 0; i < 256 * 256; ++i) {
      src[i * 3 + 0] = static_cast<uint8_t>(i & 255);
      src[i * 3 + 1] = static_cast<uint8_t>(i >> 8);
    }
    for (int third = 0; third < 256; ++third) {
      for (int i = 0; i < 256 * 256; ++i) src[i * 3 + 2] = static_cast<uint8_t>(third);
      f->native(256, 256, 256 * 3, src.data(), 256 * 3, native.data());
      f->reference(256, 256, 256 * 3, src.data(), 256 * 3, reference.data());
      if (native == reference) continue;
      for (size_t k = 0; k < src.size(); ++k) {
        if (native[k] != reference[k] && differing++ == 0) {
          ADD_FAILURE() << "first difference at (" << (k / 3) % 256 << ", " << k / 3 / 256 << ", "
                        << third << ") channel " << k % 3 << ": " << int(native[k]) << " vs "
                        << int(reference[k]);
        }
      }
    }
    EXPECT_EQ(differing, 0u);
  }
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
