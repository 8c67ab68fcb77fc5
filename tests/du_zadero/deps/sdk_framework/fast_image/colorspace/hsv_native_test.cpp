// The HSV kernels the entry points call against their 128-bit reference path,
// bit for bit, guards and row padding included. Where the build has no native
// path both names run the reference and the tables pass trivially.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "cs_native_kit.h"
#include "hsv_avx2.h"
#include "hsv_units.h"
#include "reciprocal_estimate.h"
#include "velrix_colorspace_kernels.h"

namespace {

using velrix_test::CsFlavours;
using velrix_test::F32;
using velrix_test::GuardedImage;
using velrix_test::U8;

const CsFlavours<uint8_t> kBytes[] = {
    VELRIX_CS_FLAVOURS(bgr24_to_hsv, 3, 3, true), VELRIX_CS_FLAVOURS(bgra_to_hsv, 4, 3, true),
    VELRIX_CS_FLAVOURS(hsv_to_bgr24, 3, 3, false), VELRIX_CS_FLAVOURS(hsv_to_bgra, 3, 4, false)};
const CsFlavours<float> kFloats[] = {VELRIX_CS_FLAVOURS(bgr_to_hsv_f32, 3, 3, true),
                                     VELRIX_CS_FLAVOURS(bgra_to_hsv_f32, 4, 3, true),
                                     VELRIX_CS_FLAVOURS(hsv_to_bgr_f32, 3, 3, false),
                                     VELRIX_CS_FLAVOURS(hsv_to_bgra_f32, 3, 4, false)};

// Colour channels mostly in 0 ... 1 (hue in degrees for HSV sources), with
// ties between channels, signed zeros, negatives, denormals, huge values,
// infinities and NaNs mixed in: the reciprocal estimate's other inputs.
void fill_floats(GuardedImage& img, bool hsv_source, std::mt19937& rng) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const int ch = img.layout().channels;
  velrix_test::fill_with_specials(
      img, rng, 6, {0.0, -0.0, -0.25, 1e-40, 3e38, inf, nan, 0.5},
      [&](int i) { return hsv_source && i % ch == 0 ? 360.0 * unit(rng) : unit(rng); });
}

}  // namespace

TEST(HsvNative, MatchesReferenceOverWidthsAndOddHeights) {
  velrix_test::expect_same_cs_over_shapes(
      kBytes, kFloats,
      [](GuardedImage& img, bool forward, std::mt19937& rng) { fill_floats(img, !forward, rng); });
}

// Byte sources take their factors from tables of the largest and the
// smallest byte, and their hue rounds without a clamp: every one of the 2^24
// colours, one row per (b, g) pair holding every r. Three-byte pixels only
// (the reference takes 10 s of a sanitized build); four-byte ones load into
// the same block and meet it in the tests above and below.
TEST(HsvNative, ByteSourcesMatchReferenceOnEveryColour) {
  const CsFlavours<uint8_t>& f = kBytes[0];
  GuardedImage src(U8(3), 256, 256 * 256);
  for (int y = 0; y < 256 * 256; ++y)
    for (int r = 0; r < 256; ++r) {
      uint8_t* px = &src.u8(y, 3 * r);
      px[0] = static_cast<uint8_t>(y >> 8);
      px[1] = static_cast<uint8_t>(y);
      px[2] = static_cast<uint8_t>(r);
    }
  velrix_test::expect_same_cs(f, src);
}

// The native float blocks take only channels whose bits, unsigned, are at
// most 0x7E7FFFFF (no sign, below 2^126); the others go to the 128-bit block.
// Channels just inside and just outside that range, -0 and negatives, and
// channels that put v + eps or d + eps at the edges of the estimate's table
// (exponent fields 252, 253 and 0, both signs), at every position of a block.
// Rows of 41 pixels hold a group of four blocks, one more block and a tail
// pixel: row r puts the triple in block r, so it meets every block of a group
// and the block after.
TEST(HsvNative, FloatBlocksAtTheEstimateRangeEdges) {
  const float big = std::ldexp(1.5f, 125), edge = std::ldexp(1.0f, 126), eps = velrix_hsv::kEps;
  const float top = std::nextafter(edge, 0.0f);
  const float triples[][3] = {{big, 0.0f, 0.25f},   {0.5f, -big, 0.0f},   {-big, -big, -big},
                              {edge, 0.0f, 0.0f},   {0.0f, -edge, 0.5f},  {-eps, -eps, -eps},
                              {-edge, -big, -big},  {0.25f, 0.5f, 0.75f}, {top, 0.0f, top},
                              {0.5f, top, 0.25f},   {-0.0f, 0.5f, 0.25f}, {0.5f, 0.25f, -0.0f},
                              {0.0f, 1e-45f, 0.0f}, {1e-45f, 0.0f, top}};
  std::mt19937 rng(48);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (const auto& f : kFloats) {
    if (!f.forward) continue;
    for (const auto& t : triples)
      for (int at = 0; at < 8; ++at) {
        SCOPED_TRACE(testing::Message() << f.name << " " << t[0] << " " << t[1] << " " << t[2]
                                        << " at " << at);
        GuardedImage src(F32(f.src_ch), 41, 5);
        src.fill([&](int, int) { return unit(rng); });
        for (int r = 0; r < 5; ++r)
          for (int k = 0; k < 3; ++k) src.set_f32(r, (at + 8 * r) * f.src_ch + k, t[k]);
        velrix_test::expect_same_cs(f, src);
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
    if (f.forward) {
      velrix_test::expect_same_cs(f, velrix_test::photo_image(U8(f.src_ch), byte));
    } else {
      GuardedImage hsv(U8(3), bytes3.cols(), bytes3.rows());
      velrix_bgr24_to_hsv_reference_kernel(bytes3.rows(), bytes3.cols(),
                                           static_cast<int32_t>(bytes3.step()), bytes3.row(0),
                                           static_cast<int32_t>(hsv.step()), hsv.row(0));
      velrix_test::expect_same_cs(f, hsv);
    }
  }
  for (const auto& f : kFloats) {
    SCOPED_TRACE(f.name);
    if (f.forward) {
      velrix_test::expect_same_cs(f, velrix_test::photo_image(F32(f.src_ch), unit));
    } else {
      GuardedImage hsv(F32(3), floats3.cols(), floats3.rows());
      velrix_bgr_to_hsv_f32_reference_kernel(
          floats3.rows(), floats3.cols(), static_cast<int32_t>(floats3.step()) / 4,
          reinterpret_cast<const float*>(floats3.row(0)), static_cast<int32_t>(hsv.step()) / 4,
          reinterpret_cast<float*>(hsv.row(0)));
      velrix_test::expect_same_cs(f, hsv);
    }
  }
}

#if VELRIX_CS_AVX2
// The native estimate takes the table entry and the exponent from a division
// by the midpoint of the input's table interval: every entry at every
// exponent it serves and both signs, against the 128-bit estimate.
TEST(HsvNative, ReciprocalEstimateCoversEveryTableEntry) {
  for (uint32_t exponent = 1; exponent <= 252; ++exponent)
    for (uint32_t sign : {0u, 0x80000000u})
      for (uint32_t index = 0; index < 256; index += 8) {
        alignas(32) float in[8], got[8], want[8];
        for (uint32_t j = 0; j < 8; ++j) {
          const uint32_t bits = sign | exponent << 23 | (index + j) << 15 | (j * 977u & 0x7FFF);
          std::memcpy(&in[j], &bits, 4);
        }
        _mm256_store_ps(got, velrix_hsv_avx2::reciprocal_estimate(_mm256_load_ps(in)));
        for (int h = 0; h < 2; ++h)
          vst1q_f32(want + 4 * h, velrix_cs::reciprocal_estimate(vld1q_f32(in + 4 * h)));
        EXPECT_EQ(0, std::memcmp(got, want, sizeof got)) << "index " << index << " exponent " << exponent;
      }
}
#endif

// Byte decoding over every (H, S, V) triple, out-of-range hues included.
TEST(HsvNative, ByteDecodingMatchesReferenceOnEveryByteTriple) {
  velrix_test::expect_same_cs_on_every_byte_triple(kBytes[2]);
}
