// The camera-path row kernels against their 128-bit reference flavours: byte
// for byte over widths 1..67 and the rows of a 1280x720 frame of the bundled
// photograph, with guard bytes around every output. Where the build has no
// native flavour both names run the same code and the tables pass trivially.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "ColorRowKernels.h"
#include "velrix_photo.h"

namespace native_rows_test {
namespace {

// Room on each side of an output to catch stray writes of up to 64 bytes, a whole wide vector
// store included.
constexpr size_t kGuard = 64;
constexpr uint8_t kMarker = 0xA5;

// Output buffers of `bytes` bytes between guards; `run` fills them through
// the native (true) or reference (false) kernel.
using Run = std::function<void(bool native, std::vector<uint8_t*>& outs)>;

// Runs both flavours into separate but identically prepared buffers. The whole buffers are
// compared, guards included, so checking the marker in the native one also covers the reference
// one whenever they are equal.
void expect_same(const std::vector<size_t>& sizes, const Run& run) {
  auto make = [&](std::vector<std::vector<uint8_t>>& bufs, std::vector<uint8_t*>& ptrs) {
    for (size_t n : sizes) bufs.emplace_back(n + 2 * kGuard, kMarker);
    for (auto& b : bufs) ptrs.push_back(b.data() + kGuard);
  };
  std::vector<std::vector<uint8_t>> native, reference;
  std::vector<uint8_t*> pn, pr;
  make(native, pn);
  make(reference, pr);
  run(true, pn);
  run(false, pr);
  for (size_t i = 0; i < sizes.size(); ++i) {
    // A plain truth check keeps a mismatch from printing thousands of bytes.
    EXPECT_TRUE(native[i] == reference[i]) << "output " << i;
    for (size_t g = 0; g < kGuard; ++g) {
      ASSERT_EQ(native[i][g], kMarker) << "guard before output " << i;
      ASSERT_EQ(native[i][kGuard + sizes[i] + g], kMarker) << "guard after output " << i;
    }
  }
}

std::vector<uint8_t> random_bytes(std::mt19937& rng, size_t n) {
  // Drawn as int because the standard does not allow this distribution over 8-bit types.
  std::uniform_int_distribution<int> d(0, 255);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(d(rng));
  return v;
}

constexpr int kPhotoW = 1280, kPhotoH = 720;

// The photograph as 4-byte pixels (byte 3 = 255), rows packed.
std::vector<uint8_t> photo4() {
  const std::vector<uint8_t> rgb = velrix_test::photo_rgb(kPhotoW, kPhotoH);
  std::vector<uint8_t> out;
  if (rgb.empty()) {
    // A fatal assertion cannot be used in a function that returns a value, so the failure is
    // recorded here and the empty result makes the callers stop.
    ADD_FAILURE() << "tests/data/astronaut.png not readable";
    return out;
  }
  out.resize(static_cast<size_t>(kPhotoW) * kPhotoH * 4);
  for (size_t i = 0; i < rgb.size() / 3; ++i) {
    for (int k = 0; k < 3; ++k) out[4 * i + k] = rgb[3 * i + k];
    out[4 * i + 3] = 255;
  }
  return out;
}

using YRow = void (*)(const uint8_t*, uint8_t*, int);
using UvRow = void (*)(const uint8_t*, int, uint8_t*, uint8_t*, int);
// One pixel layout with its native and reference kernels side by side. The bytes per pixel also
// decide the stride and which form of the photograph is fed in.
struct Encoder {
  const char* name;
  int bpp;
  YRow y, y_reference;
  UvRow uv, uv_reference;
};
// Token pasting derives all four kernel names from the layout: bgra gives bgra_to_y_row,
// bgra_to_uv_row and their _reference twins, and the same word becomes the printed name.
#define ENCODER(n, bpp) \
  Encoder { #n, bpp, n##_to_y_row, n##_to_y_row_reference, n##_to_uv_row, n##_to_uv_row_reference }
const Encoder kEncoders[] = {ENCODER(bgra, 4), ENCODER(argb, 4),  ENCODER(rgba, 4),
                             ENCODER(abgr, 4), ENCODER(bgr24, 3), ENCODER(rgb24, 3)};
#undef ENCODER

void check_encoder(const Encoder& e, const uint8_t* top, int stride, int w) {
  // Chroma is halved with rounding up, so an odd last column still gets a sample: width 5 gives 3.
  const size_t cw = static_cast<size_t>(w + 1) / 2;
  expect_same({static_cast<size_t>(w)}, [&](bool native, std::vector<uint8_t*>& o) {
    (native ? e.y : e.y_reference)(top, o[0], w);
  });
  expect_same({cw, cw}, [&](bool native, std::vector<uint8_t*>& o) {
    (native ? e.uv : e.uv_reference)(top, stride, o[0], o[1], w);
  });
}

TEST(NativeRgbToYuvRows, MatchReferenceOverWidths) {
  std::mt19937 rng(43);
  for (const Encoder& e : kEncoders) {
    for (int w = 1; w <= 67; ++w) {
      SCOPED_TRACE(std::string(e.name) + " width " + std::to_string(w));
      // Two rows with padding between them; stride 0 is an odd last row.
      const int stride = e.bpp * w + 12;
      const std::vector<uint8_t> src = random_bytes(rng, static_cast<size_t>(2 * stride));
      check_encoder(e, src.data(), stride, w);
      // With stride 0 the second row is the first one again, which is how a lone last row is
      // averaged with itself.
      check_encoder(e, src.data(), 0, w);
    }
  }
}

TEST(NativeRgbToYuvRows, MatchReferenceOnPhotoFrame) {
  const std::vector<uint8_t> px4 = photo4();
  const std::vector<uint8_t> px3 = velrix_test::photo_rgb(kPhotoW, kPhotoH);
  ASSERT_FALSE(px4.empty());
  ASSERT_FALSE(px3.empty());
  for (const Encoder& e : kEncoders) {
    SCOPED_TRACE(e.name);
    // The bytes are in RGB order whatever layout the encoder expects. Colours may be swapped, but
    // both flavours see the same input and the test compares just those two.
    const uint8_t* px = e.bpp == 4 ? px4.data() : px3.data();
    const int stride = e.bpp * kPhotoW;
    // Rows are taken in pairs because the chroma kernel reads two; the last pair is 718 and 719.
    for (int r = 0; r + 1 < kPhotoH; r += 2) check_encoder(e, px + r * stride, stride, kPhotoW);
  }
}

using NvRow = void (*)(const uint8_t*, const uint8_t*, uint8_t*, int);
using I420Row = void (*)(const uint8_t*, const uint8_t*, const uint8_t*, uint8_t*, int);

// Takes the chroma both interleaved and as separate planes, since the two NV kernels read uv and
// the I420 one reads u and v. All of them write four bytes per pixel.
void check_decoders(const uint8_t* y, const uint8_t* uv, const uint8_t* u, const uint8_t* v,
                    int w) {
  const std::vector<size_t> out = {static_cast<size_t>(4 * w)};
  const NvRow nv[][2] = {{nv12_to_bgra_row, nv12_to_bgra_row_reference},
                         {nv21_to_bgra_row, nv21_to_bgra_row_reference}};
  // Both NV kernels get the same interleaved bytes although they disagree on which comes first;
  // that changes the colours, not the agreement being tested.
  for (const auto& k : nv)
    expect_same(out, [&](bool native, std::vector<uint8_t*>& o) { k[native ? 0 : 1](y, uv, o[0], w); });
  expect_same(out, [&](bool native, std::vector<uint8_t*>& o) {
    (native ? i420_to_argb_row : i420_to_argb_row_reference)(y, u, v, o[0], w);
  });
}

TEST(NativeYuvToRgbRows, MatchReferenceOverWidths) {
  std::mt19937 rng(44);
  for (int w = 1; w <= 67; ++w) {
    SCOPED_TRACE("width " + std::to_string(w));
    const size_t cw = static_cast<size_t>(w + 1) / 2;
    // The interleaved row needs 2 * cw bytes, which is w + 1 for an odd width: the last pixel
    // still has a full pair.
    const auto y = random_bytes(rng, w), uv = random_bytes(rng, 2 * cw);
    const auto u = random_bytes(rng, cw), v = random_bytes(rng, cw);
    check_decoders(y.data(), uv.data(), u.data(), v.data(), w);
  }
}

TEST(NativeYuvToRgbRows, MatchReferenceOnPhotoFrame) {
  const std::vector<uint8_t> px = photo4();
  ASSERT_FALSE(px.empty());
  // The photograph's own planes through the reference encoders.
  const size_t cw = kPhotoW / 2;
  std::vector<uint8_t> y(static_cast<size_t>(kPhotoW) * kPhotoH), u(cw * kPhotoH / 2),
      v(cw * kPhotoH / 2), uv(2 * cw);
  // Two luma rows share one chroma row, so the loop advances by two and calls the luma encoder
  // twice and the chroma encoder once.
  for (int r = 0; r < kPhotoH; r += 2) {
    const uint8_t* row = px.data() + static_cast<size_t>(r) * 4 * kPhotoW;
    rgba_to_y_row_reference(row, &y[static_cast<size_t>(r) * kPhotoW], kPhotoW);
    rgba_to_y_row_reference(row + 4 * kPhotoW, &y[static_cast<size_t>(r + 1) * kPhotoW], kPhotoW);
    rgba_to_uv_row_reference(row, 4 * kPhotoW, &u[r / 2 * cw], &v[r / 2 * cw], kPhotoW);
  }
  for (int r = 0; r < kPhotoH; ++r) {
    // Evaluated from the left, so the integer division comes first: rows 6 and 7 both start at 3 *
    // 640 = 1920. Reordering the factors would give odd rows a wrong offset.
    const size_t c = r / 2 * cw;
    // Rebuilds the interleaved row from the planes, so all decoders work on the same chroma.
    for (size_t j = 0; j < cw; ++j) uv[2 * j] = u[c + j], uv[2 * j + 1] = v[c + j];
    check_decoders(&y[static_cast<size_t>(r) * kPhotoW], uv.data(), &u[c], &v[c], kPhotoW);
  }
}

}  // namespace
}  // namespace native_rows_test
