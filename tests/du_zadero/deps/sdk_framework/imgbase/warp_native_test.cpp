// The bilinear patch warp against its reference flavour (no native blocks),
// byte for byte: grey, 3- and 4-byte pixels, the three borders, sources of widths
// 1..67 with odd heights and padded rows, destinations with padded rows and
// guard bytes, matrices that rotate, scale, tilt, extrapolate slightly past
// the edges and put W at or below 0; then patches out of the photograph.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "WarpPespective.h"
#include "velrix_photo.h"

using namespace imgbase;

namespace {

// Guard bytes on each side of the output hold the marker, so a write before the first row or past
// the last one shows up.
constexpr int kGuard = 64;
constexpr uint8_t kMarker = 0xA5;

struct Matrix {
  float m[9];
};

std::vector<Matrix> matrices(int sw, int sh, int dw, int dh) {
  const float s = static_cast<float>(sw) / dw, a = 0.3f;
  const float c = s * std::cos(a), d = s * std::sin(a);
  // Matrices map patch to source: s = 1280 / 256 = 5 source pixels per patch pixel for the wide
  // photo patch. The second one puts patch pixel (0, 0) at (-0.6, -0.4), inside the band where
  // samples are extrapolated. In the last, W = 1 - 2x / dw, so with dw = 40 it is 0 at x = 20 and
  // negative after.
  return {{{c, -d, sw * 0.3f, d, c, -sh * 0.1f, 0.0f, 0.0f, 1.0f}},
          {{s, 0.0f, -0.6f, 0.0f, static_cast<float>(sh) / dh, -0.4f, 0.0f, 0.0f, 1.0f}},
          {{c, -d, sw * 0.5f, d, c, 0.0f, 1e-2f / sw, 5e-3f, 1.0f}},
          // W crosses 0 inside the patch.
          {{1.0f, 0.2f, 0.0f, 0.1f, 1.0f, 0.0f, -2.0f / dw, 0.0f, 1.0f}}};
}

template <typename P>
void expect_same(const std::vector<uint8_t>& src, int sw, int sh, int sstride, int dw, int dh,
                 const float* m, int border) {
  constexpr int C = static_cast<int>(sizeof(P));
  // Five spare bytes per row: nine 3-byte pixels give a stride of 32.
  const int dstride = dw * C + 5;
  const size_t bytes = static_cast<size_t>(dstride) * dh;
  std::vector<uint8_t> out[2];
  CImageRef<P> s(src.data(), sw, sh, sstride);
  P border_value;
  // Filling every byte alike gives each channel 77, whatever the pixel's field order.
  std::memset(&border_value, 77, sizeof border_value);
  for (int native = 0; native < 2; ++native) {
    // Both buffers start as markers, so row padding compares equal unless one flavour writes into
    // it.
    out[native].assign(bytes + 2 * kGuard, kMarker);
    CImageRef<P> d(out[native].data() + kGuard, dw, dh, dstride);
    if (native)
      warpPerspectiveBilinear(s, d, m, border, &border_value);
    else
      warpPerspectiveBilinearReference(s, d, m, border, &border_value);
  }
  // This covers the guards too, which is why checking them in out[1] alone is enough for both.
  ASSERT_TRUE(out[0] == out[1]) << "border " << border;
  for (int g = 0; g < kGuard; ++g) {
    ASSERT_EQ(out[1][g], kMarker);
    ASSERT_EQ(out[1][kGuard + bytes + g], kMarker);
  }
}

template <typename P>
void sweep_sources(std::mt19937& rng) {
  constexpr int C = static_cast<int>(sizeof(P));
  std::uniform_int_distribution<int> byte(0, 255);
  for (int sw = 1; sw <= 67; ++sw) {
    // Width 7 with 3-byte pixels gives height 5 and stride 24; heights run over 1, 3, 5, 7, 9 and
    // padding over 0 to 3 bytes.
    const int sh = 1 + 2 * (sw % 5), sstride = sw * C + sw % 4;
    std::vector<uint8_t> src(static_cast<size_t>(sstride) * sh);
    for (auto& b : src) b = static_cast<uint8_t>(byte(rng));
    for (const int dw : {9, 40}) {
      const int dh = 7;
      for (const Matrix& m : matrices(sw, sh, dw, dh))
        for (int border : {WARP_BORDER_ZERO, WARP_BORDER_CONSTANT, WARP_BORDER_REPLICATE}) {
          // A failed ASSERT only leaves expect_same and the sweep goes on, so the trace tells
          // which size failed.
          SCOPED_TRACE(testing::Message() << sw << "x" << sh << " -> " << dw);
          expect_same<P>(src, sw, sh, sstride, dw, dh, m.m, border);
        }
    }
  }
}

}  // namespace

TEST(WarpBilinearNative, MatchesReferenceOverSourceSizes) {
  // The fixed seed repeats the same pixels on each run; the three sweeps share one generator, so
  // their order matters.
  std::mt19937 rng(39);
  sweep_sources<unsigned char>(rng);
  sweep_sources<Pixel_BGR_888>(rng);
  sweep_sources<Pixel_RGBA_8888>(rng);
}

TEST(WarpBilinearNative, MatchesReferenceOnPhotoPatches) {
  const int w = 1280, h = 720;
  const std::vector<uint8_t> rgb = velrix_test::photo_rgb(w, h);
  // The loops below index rgb without a size check, so an empty photo has to stop the test here.
  ASSERT_FALSE(rgb.empty());
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
  for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
    for (int c = 0; c < 3; ++c) rgba[4 * i + c] = rgb[3 * i + c];
    rgba[4 * i + 3] = 255;
  }
  std::vector<uint8_t> grey(static_cast<size_t>(w) * h);
  // Weights 1, 2, 1 over 4 stay within a byte: (10, 20, 30) gives 80 / 4 = 20.
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<uint8_t>((rgb[3 * i] + 2 * rgb[3 * i + 1] + rgb[3 * i + 2]) / 4);
  for (const int patch : {112, 256})
    for (const Matrix& m : matrices(w, h, patch, patch)) {
      expect_same<unsigned char>(grey, w, h, w, patch, patch, m.m, WARP_BORDER_ZERO);
      expect_same<Pixel_BGR_888>(rgb, w, h, w * 3, patch, patch, m.m, WARP_BORDER_CONSTANT);
      expect_same<Pixel_RGBA_8888>(rgba, w, h, w * 4, patch, patch, m.m, WARP_BORDER_REPLICATE);
    }
}
