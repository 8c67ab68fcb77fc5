// The 8-bit bilinear and area resizes against their per-pixel reference, byte
// for byte: 1, 2, 3 and 4 channels, sources of widths 1..67 with odd heights
// and padded rows, reductions and enlargements (area enlargements take the
// bilinear pass with area coefficients), destinations with padded rows and
// guard bytes; then the photograph's 1280x720 frame to detection sizes.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "ImageResize.h"
#include "velrix_photo.h"

using namespace imgbase;

namespace {

constexpr int kGuard = 64;
constexpr uint8_t kMarker = 0xA5;

void expect_same(const std::vector<uint8_t>& src, int sw, int sh, size_t sstep, int dw, int dh,
                 int cn, bool area) {
  const size_t dstep = static_cast<size_t>(dw) * cn + 3;
  const size_t bytes = dstep * dh;
  std::vector<uint8_t> out[2];
  for (int native = 0; native < 2; ++native) {
    out[native].assign(bytes + 2 * kGuard, kMarker);
    uint8_t* d = out[native].data() + kGuard;
    if (native)
      resizeInterleaved(src.data(), sw, sh, sstep, d, dw, dh, dstep, cn, area);
    else
      resizeInterleavedReference(src.data(), sw, sh, sstep, d, dw, dh, dstep, cn, area);
  }
  ASSERT_TRUE(out[0] == out[1]) << sw << "x" << sh << " -> " << dw << "x" << dh << " cn " << cn
                                << (area ? " area" : " bilinear");
  for (int g = 0; g < kGuard; ++g) {
    ASSERT_EQ(out[1][g], kMarker);
    ASSERT_EQ(out[1][kGuard + bytes + g], kMarker);
  }
}

}  // namespace

TEST(ResizeNative, MatchesReferenceOverSourceSizes) {
  std::mt19937 rng(39);
  std::uniform_int_distribution<int> byte(0, 255);
  for (const int cn : {1, 2, 3, 4})
    for (int sw = 1; sw <= 67; ++sw) {
      const int sh = 1 + 2 * (sw % 6);
      const size_t sstep = static_cast<size_t>(sw) * cn + sw % 4;
      std::vector<uint8_t> src(sstep * sh);
      for (auto& b : src) b = static_cast<uint8_t>(byte(rng));
      // Halves, thirds, odd factors, just-below-one and enlargements.
      for (const int dw : {1, (sw + 1) / 2, (sw + 2) / 3, sw > 1 ? sw - 1 : 1, sw + 5, 2 * sw + 1})
        for (const int dh : {1, (sh + 1) / 2, 2 * sh + 3})
          for (const bool area : {false, true}) expect_same(src, sw, sh, sstep, dw, dh, cn, area);
    }
}

TEST(ResizeNative, MatchesReferenceOnThePhotograph) {
  const int w = 1280, h = 720;
  const std::vector<uint8_t> rgb = velrix_test::photo_rgb(w, h);
  ASSERT_FALSE(rgb.empty());
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4), grey(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i) {
    for (int c = 0; c < 3; ++c) rgba[4 * i + c] = rgb[3 * i + c];
    rgba[4 * i + 3] = 255;
    grey[i] = rgb[3 * i + 1];
  }
  for (const bool area : {false, true})
    for (const auto& size : {std::pair<int, int>{320, 180}, {640, 360}, {227, 227}, {1500, 900}}) {
      expect_same(grey, w, h, w, size.first, size.second, 1, area);
      expect_same(rgb, w, h, 3 * w, size.first, size.second, 3, area);
      expect_same(rgba, w, h, 4 * w, size.first, size.second, 4, area);
    }
}
