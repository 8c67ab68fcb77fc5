// The kernels the entry points call against their 128-bit reference paths:
// byte for byte, guards and row padding included, over every width from 1 to
// 67, odd heights and a 1280x720 frame of the bundled photograph. Where the
// build has no native flavour both names run the reference and the tables
// pass trivially.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "velrix_photo.h"
#include "velrix_test_kit.h"
#include "velrix_yuv_kernels.h"

namespace yuv_native_test {
namespace {

using velrix_test::GuardedImage;
using velrix_test::U8;

using OneHeaderKernel = void (*)(int32_t, int32_t, int32_t, const uint8_t*, int32_t, uint8_t*);
using NvDecodePlanes = void (*)(int32_t, int32_t, int32_t, const uint8_t*, const uint8_t*,
                                int32_t, uint8_t*);
using I420DecodePlanes = void (*)(int32_t, int32_t, int32_t, int32_t, int32_t, const uint8_t*,
                                  const uint8_t*, const uint8_t*, int32_t, uint8_t*);
using I420EncodePlanes = void (*)(int32_t, int32_t, int32_t, const uint8_t*, int32_t, int32_t,
                                  int32_t, uint8_t*, uint8_t*, uint8_t*);
using NvEncodePlanes = void (*)(int32_t, int32_t, int32_t, const uint8_t*, int32_t, uint8_t*,
                                uint8_t*);

// The kernels take their steps as int32_t, so step() is narrowed here in one place.
int32_t step32(const GuardedImage& g) { return static_cast<int32_t>(g.step()); }
// Rounds up to an even byte count, 5 to 6 while 6 stays 6, because an interleaved chroma row holds
// whole two-byte pairs even when the width is odd.
int even_up(int v) { return (v + 1) & ~1; }
// One chroma row serves two luma rows, and an odd last luma row still needs its own: 7 rows give 4
// and 1 row gives 1.
int chroma_rows(int rows) { return (rows + 1) / 2; }

// Both are even, so the photo tests can halve them exactly to 640 and 360 for the chroma planes.
constexpr int kPhotoW = 1280, kPhotoH = 720;

// The photograph as packed pixels of `bytes` bytes (alpha 255), padded rows.
GuardedImage photo_packed(int bytes) {
  const std::vector<uint8_t> rgb = velrix_test::photo_rgb(kPhotoW, kPhotoH);
  GuardedImage img(U8(bytes), kPhotoW, kPhotoH);
  // ADD_FAILURE marks the test as failed without leaving it, since the ASSERT macros cannot be
  // used in a function that returns a value. The caller therefore carries on with an image of the
  // right size that holds no photograph.
  if (rgb.empty()) {
    ADD_FAILURE() << "tests/data/astronaut.png not readable";
    return img;
  }
  // The source has no row padding, so row 1, column 2 starts at (1280 + 2) * 3 = 3846, while the
  // target is addressed through its own step. Bytes go in as R, G, B whatever the kernel's name
  // says; the bgr and bgra kernels see red and blue swapped, which is harmless because both
  // flavours get the same input.
  for (int r = 0; r < kPhotoH; ++r)
    for (int c = 0; c < kPhotoW; ++c)
      for (int k = 0; k < bytes; ++k)
        img.u8(r, c * bytes + k) = k < 3 ? rgb[(static_cast<size_t>(r) * kPhotoW + c) * 3 + k] : 255;
  return img;
}

// Both flavours on copies of the same destination; the whole buffers must
// match and the guards must hold.
template <class Run>
void expect_same(const GuardedImage& dst, Run&& run) {
  // Both copies start from the same bytes, so a stray write into the padding by one flavour shows
  // up as a difference just like a wrong pixel.
  GuardedImage native = dst, reference = dst;
  run(true, native);
  run(false, reference);
  // Equality alone would pass if both flavours overran the image in the same way, which is why the
  // guards are checked as well. Checking one copy is enough: when the buffers are equal, the other
  // copy's guards are in the same state.
  EXPECT_TRUE(native.raw() == reference.raw());
  EXPECT_TRUE(native.guards_intact());
}

// One table row: a conversion with its native and reference kernels, in the form that takes a
// single frame pointer and in the form that takes separate planes. Here `bytes` is the size of a
// destination pixel and sizes the output image, so it has to agree with the format in the name.
struct NvDecoder {
  const char* name;
  int bytes;
  OneHeaderKernel native, reference;
  NvDecodePlanes native_planes, reference_planes;
};

// Builds the four kernel names from one token, so a row cannot pair the native kernel of one
// format with the reference of another: nv12_to_rgb24 becomes velrix_nv12_to_rgb24_kernel, its
// _reference_kernel and the two _planes_ forms. The initialisers are positional and must follow
// the field order of the struct.
#define NV_DECODER(name, bytes)                                                        \
  NvDecoder {                                                                          \
    #name, bytes, velrix_##name##_kernel, velrix_##name##_reference_kernel,            \
        velrix_##name##_planes_kernel, velrix_##name##_planes_reference_kernel         \
  }
const NvDecoder kNvDecoders[] = {
    NV_DECODER(nv12_to_rgb24, 3), NV_DECODER(nv12_to_bgr24, 3), NV_DECODER(nv12_to_rgba, 4),
    NV_DECODER(nv12_to_bgra, 4),  NV_DECODER(nv21_to_rgb24, 3), NV_DECODER(nv21_to_bgr24, 3),
    NV_DECODER(nv21_to_rgba, 4),  NV_DECODER(nv21_to_bgra, 4),
};
#undef NV_DECODER

TEST(NativeNvDecode, MatchesReferenceOverWidthsAndOddHeights) {
  // A fixed seed repeats the same generator sequence on each run, so a failing size can be
  // reproduced.
  std::mt19937 rng(39);
  for (const NvDecoder& k : kNvDecoders) {
    // With an odd height the last luma row has a chroma row to itself: 7 rows read chroma rows 0
    // to 3, the last of them for a single luma row.
    for (int rows : {1, 3, 7}) {
      for (int cols = 1; cols <= 67; ++cols) {
        // The checks sit inside expect_same, so without this trace a failure would not tell which
        // kernel and size it belongs to.
        SCOPED_TRACE(std::string(k.name) + " " + std::to_string(cols) + "x" +
                     std::to_string(rows));
        // Odd widths read the chroma pair at bytes cols-1 and cols.
        GuardedImage src(U8(1), even_up(cols), rows + chroma_rows(rows));
        src.fill_random(rng);
        GuardedImage dst(U8(k.bytes), cols, rows);
        // Mind the argument order: the kernels take rows before cols, whereas GuardedImage is
        // built with the width first.
        expect_same(dst, [&](bool native, GuardedImage& d) {
          (native ? k.native : k.reference)(rows, cols, step32(src), src.row(0), step32(d),
                                            d.row(0));
        });
      }
    }
  }
}

TEST(NativeNvDecode, MatchesReferenceOnPhotoFrame) {
  GuardedImage rgb = photo_packed(3);
  // Confirms that filling the photograph stayed inside its image before the kernels read from it.
  ASSERT_TRUE(rgb.guards_intact());
  // The photograph's own NV21 planes.
  GuardedImage luma(U8(1), kPhotoW, kPhotoH), chroma(U8(1), kPhotoW, kPhotoH / 2);
  // The planes form has one step for luma and chroma together, so the chroma image is given the
  // full luma width: 640 pairs fill 1280 bytes.
  velrix_rgb24_to_nv21_planes_reference_kernel(kPhotoH, kPhotoW, step32(rgb), rgb.row(0),
                                               step32(luma), luma.row(0), chroma.row(0));
  // The nv12 kernels are fed these NV21 planes too and so take U for V. The colours come out wrong
  // in the same way for both flavours, and the comparison still holds.
  for (const NvDecoder& k : kNvDecoders) {
    SCOPED_TRACE(k.name);
    GuardedImage dst(U8(k.bytes), kPhotoW, kPhotoH);
    expect_same(dst, [&](bool native, GuardedImage& d) {
      (native ? k.native_planes : k.reference_planes)(kPhotoH, kPhotoW, step32(luma),
                                                      luma.row(0), chroma.row(0), step32(d),
                                                      d.row(0));
    });
  }
}

// Mirrors NvDecoder for the other direction: `bytes` is now the size of a source pixel, and the
// planes form writes two outputs that share one step.
struct NvEncoder {
  const char* name;
  int bytes;
  OneHeaderKernel native, reference;
  NvEncodePlanes native_planes, reference_planes;
};

#define NV_ENCODER(name, bytes)                                                        \
  NvEncoder {                                                                          \
    #name, bytes, velrix_##name##_kernel, velrix_##name##_reference_kernel,            \
        velrix_##name##_planes_kernel, velrix_##name##_planes_reference_kernel         \
  }
const NvEncoder kNvEncoders[] = {
    NV_ENCODER(rgb24_to_nv12, 3), NV_ENCODER(bgr24_to_nv12, 3), NV_ENCODER(rgba_to_nv12, 4),
    NV_ENCODER(bgra_to_nv12, 4),  NV_ENCODER(rgb24_to_nv21, 3), NV_ENCODER(bgr24_to_nv21, 3),
    NV_ENCODER(rgba_to_nv21, 4),  NV_ENCODER(bgra_to_nv21, 4),
};
#undef NV_ENCODER

TEST(NativeNvEncode, MatchesReferenceOverWidthsAndOddHeights) {
  std::mt19937 rng(40);
  for (const NvEncoder& k : kNvEncoders) {
    for (int rows : {1, 3, 7}) {
      for (int cols = 1; cols <= 67; ++cols) {
        SCOPED_TRACE(std::string(k.name) + " " + std::to_string(cols) + "x" +
                     std::to_string(rows));
        // The source is exactly `cols` wide even when that is odd, so the last chroma pair has to
        // be formed from a single column of pixels.
        GuardedImage src(U8(k.bytes), cols, rows);
        src.fill_random(rng);
        // Odd widths write the chroma pair at bytes cols-1 and cols.
        GuardedImage dst(U8(1), even_up(cols), rows + chroma_rows(rows));
        expect_same(dst, [&](bool native, GuardedImage& d) {
          (native ? k.native : k.reference)(rows, cols, step32(src), src.row(0), step32(d),
                                            d.row(0));
        });
      }
    }
  }
}

TEST(NativeNvEncode, MatchesReferenceOnPhotoFrame) {
  for (const NvEncoder& k : kNvEncoders) {
    SCOPED_TRACE(k.name);
    GuardedImage src = photo_packed(k.bytes);
    // One image holds both planes, luma in rows 0 to 719 and chroma in rows 720 to 1079. A single
    // comparison then covers both, and the shared step is right for each.
    GuardedImage planes(U8(1), kPhotoW, kPhotoH + kPhotoH / 2);
    expect_same(planes, [&](bool native, GuardedImage& d) {
      (native ? k.native_planes : k.reference_planes)(kPhotoH, kPhotoW, step32(src), src.row(0),
                                                      step32(d), d.row(0),
                                                      d.row(kPhotoH));
    });
  }
}

// Differs from the NV tables in the planes form, which takes a step each for Y, U and V ahead of
// the three plane pointers.
struct I420Decoder {
  const char* name;
  int bytes;
  OneHeaderKernel native, reference;
  I420DecodePlanes native_planes, reference_planes;
};

#define I420_DECODER(name, bytes)                                                      \
  I420Decoder {                                                                        \
    #name, bytes, velrix_##name##_kernel, velrix_##name##_reference_kernel,            \
        velrix_##name##_planes_kernel, velrix_##name##_planes_reference_kernel         \
  }
const I420Decoder kI420Decoders[] = {
    I420_DECODER(i420_to_rgb24, 3), I420_DECODER(i420_to_bgr24, 3),
    I420_DECODER(i420_to_rgba, 4), I420_DECODER(i420_to_bgra, 4)};
#undef I420_DECODER

// I420 comes in whole 2x2 blocks: even widths 2..66 and even heights, the
// rows of a one-header frame holding the luma then two half rows per row.
TEST(NativeI420Decode, MatchesReferenceOverWidthsAndRowPairs) {
  std::mt19937 rng(41);
  for (const I420Decoder& k : kI420Decoders) {
    // Six rows give three U half rows and three V half rows, packed two to a frame row, so V
    // begins in the middle of a row. With two rows, U and V simply share one row.
    for (int rows : {2, 6}) {
      for (int cols = 2; cols <= 66; cols += 2) {
        SCOPED_TRACE(std::string(k.name) + " " + std::to_string(cols) + "x" +
                     std::to_string(rows));
        // The two quarter-size planes add half the luma height: 6 rows of luma make a frame of 9
        // rows.
        GuardedImage src(U8(1), cols, rows + rows / 2);
        src.fill_random(rng);
        GuardedImage dst(U8(k.bytes), cols, rows);
        expect_same(dst, [&](bool native, GuardedImage& d) {
          (native ? k.native : k.reference)(rows, cols, step32(src), src.row(0), step32(d),
                                            d.row(0));
        });
      }
    }
  }
}

TEST(NativeI420Decode, MatchesReferenceOnPhotoFrame) {
  GuardedImage rgb = photo_packed(3);
  GuardedImage y(U8(1), kPhotoW, kPhotoH), u(U8(1), kPhotoW / 2, kPhotoH / 2),
      v(U8(1), kPhotoW / 2, kPhotoH / 2);
  // The planes are made once by the reference encoder, so a difference found below can only come
  // from the decoders. U and V are separate images of half width and pass their own steps.
  velrix_rgb24_to_i420_planes_reference_kernel(kPhotoH, kPhotoW, step32(rgb), rgb.row(0),
                                               step32(y), step32(u), step32(v), y.row(0),
                                               u.row(0), v.row(0));
  for (const I420Decoder& k : kI420Decoders) {
    SCOPED_TRACE(k.name);
    GuardedImage dst(U8(k.bytes), kPhotoW, kPhotoH);
    expect_same(dst, [&](bool native, GuardedImage& d) {
      (native ? k.native_planes : k.reference_planes)(kPhotoH, kPhotoW, step32(y), step32(u),
                                                      step32(v), y.row(0), u.row(0), v.row(0),
                                                      step32(d), d.row(0));
    });
  }
}

// Sample values the I420 tests combine: both ends, the luma floor of 16, the
// chroma middle of 128 and their neighbours, where exact sums sit closest to
// a rounding or clamping edge.
const uint8_t kI420Levels[16] = {0,   1,   15,  16,  17,  63,  127, 128,
                                 129, 191, 234, 235, 236, 240, 254, 255};

// Every pair of the chroma levels in each chroma row, luma running through
// all 256 values along and across the rows; every row height from 1 to 4 and
// the widths whose last columns fall in each part of the row loop.
TEST(NativeI420Decode, MatchesReferenceOnEveryChromaLevelPairAndLuma) {
  // 512 columns give 256 chroma samples per row, just enough for the 16 * 16 pairs of levels.
  constexpr int kW = 512, kH = 32;
  GuardedImage y(U8(1), kW, kH), u(U8(1), kW / 2, kH / 2), v(U8(1), kW / 2, kH / 2);
  for (int r = 0; r < kH; ++r)
    for (int c = 0; c < kW; ++c) y.u8(r, c) = static_cast<uint8_t>(c + 37 * r);
  for (int r = 0; r < kH / 2; ++r)
    for (int c = 0; c < kW / 2; ++c) {
      // U steps through the levels on each sample and V on each 16th, shifted by one level per
      // row. At column 35 of row 0 that is U = level 3 = 16 and V = level 2 = 15; in row 1 V moves
      // on to level 3.
      u.u8(r, c) = kI420Levels[c % 16];
      v.u8(r, c) = kI420Levels[(c / 16 + r) % 16];
    }
  for (const I420Decoder& k : kI420Decoders) {
    for (int rows = 1; rows <= 4; ++rows) {
      // Multiples of 32 with the even widths on either side, plus the full width, which is the
      // only one that reaches all 256 pairs within a row.
      for (int cols : {2, 30, 32, 34, 62, 64, 66, 94, 96, 98, 126, 128, 130, kW}) {
        SCOPED_TRACE(std::string(k.name) + " " + std::to_string(cols) + "x" +
                     std::to_string(rows));
        // The loop value 4 selects the full 32 rows, so the heights run 1, 2, 3 and 32, though the
        // trace prints 4 for the last. Kernels must be given `h`, not `rows`.
        GuardedImage dst(U8(k.bytes), cols, rows == 4 ? kH : rows);
        const int h = dst.rows();
        expect_same(dst, [&](bool native, GuardedImage& d) {
          (native ? k.native_planes : k.reference_planes)(h, cols, step32(y), step32(u),
                                                          step32(v), y.row(0), u.row(0),
                                                          v.row(0), step32(d), d.row(0));
        });
      }
    }
  }
}

// The planes form takes one source step, then three destination steps, then the three destination
// pointers; `bytes` is the size of a source pixel.
struct I420Encoder {
  const char* name;
  int bytes;
  OneHeaderKernel native, reference;
  I420EncodePlanes native_planes, reference_planes;
};

#define I420_ENCODER(name, bytes)                                                      \
  I420Encoder {                                                                        \
    #name, bytes, velrix_##name##_kernel, velrix_##name##_reference_kernel,            \
        velrix_##name##_planes_kernel, velrix_##name##_planes_reference_kernel         \
  }
const I420Encoder kI420Encoders[] = {
    I420_ENCODER(rgb24_to_i420, 3), I420_ENCODER(bgr24_to_i420, 3),
    I420_ENCODER(rgba_to_i420, 4), I420_ENCODER(bgra_to_i420, 4)};
#undef I420_ENCODER

TEST(NativeI420Encode, MatchesReferenceOverWidthsAndRowPairs) {
  std::mt19937 rng(42);
  for (const I420Encoder& k : kI420Encoders) {
    for (int rows : {2, 6}) {
      for (int cols = 2; cols <= 66; cols += 2) {
        SCOPED_TRACE(std::string(k.name) + " " + std::to_string(cols) + "x" +
                     std::to_string(rows));
        GuardedImage src(U8(k.bytes), cols, rows);
        src.fill_random(rng);
        // The output image has room for exactly the frame, luma plus half as many rows, so a
        // kernel that writes a chroma row too many hits the guard.
        GuardedImage dst(U8(1), cols, rows + rows / 2);
        expect_same(dst, [&](bool native, GuardedImage& d) {
          (native ? k.native : k.reference)(rows, cols, step32(src), src.row(0), step32(d),
                                            d.row(0));
        });
      }
    }
  }
}

TEST(NativeI420Encode, MatchesReferenceOnPhotoFrame) {
  for (const I420Encoder& k : kI420Encoders) {
    SCOPED_TRACE(k.name);
    // Loaded anew for each kernel because the pixel size changes between 3 and 4 bytes.
    GuardedImage src = photo_packed(k.bytes);
    // Luma, then U and V side by side under it.
    GuardedImage planes(U8(1), kPhotoW, kPhotoH + kPhotoH / 2);
    expect_same(planes, [&](bool native, GuardedImage& d) {
      // All three planes use the step of the one image. Each row from 720 on holds 640 bytes of U
      // and then 640 bytes of V, so V starts at u + 640 and neither plane overwrites the other.
      uint8_t* u = d.row(kPhotoH);
      (native ? k.native_planes : k.reference_planes)(kPhotoH, kPhotoW, step32(src), src.row(0),
                                                      step32(d), step32(d), step32(d), d.row(0),
                                                      u, u + kPhotoW / 2);
    });
  }
}

// Every combination of the levels above as the colour that carries a block's
// chroma (the other three pixels of the block hold the same colour turned),
// through every encoder and row heights 2 and 4 at widths that end in each
// part of the row loop.
TEST(NativeI420Encode, MatchesReferenceOnEveryLevelColour) {
  // 256 blocks across and 16 down make 4096 blocks, one for each of the 16 * 16 * 16 colours.
  constexpr int kW = 512, kH = 32;
  for (const I420Encoder& k : kI420Encoders) {
    GuardedImage src(U8(k.bytes), kW, kH);
    for (int r = 0; r < kH; ++r)
      for (int c = 0; c < kW; ++c) {
        // `turn` numbers the pixels of a 2x2 block from 0 to 3 and rotates the channels by that
        // amount. A colour (a, b, c) gives abc and bca on top, cab and again abc below, because a
        // turn of 3 is a full rotation.
        const int bx = c / 2, by = r / 2, turn = (r % 2) * 2 + c % 2;
        // Block 35 in block row 4, for instance, takes levels 3, 2 and 4, the colour (16, 15, 17).
        const uint8_t colour[3] = {kI420Levels[bx % 16], kI420Levels[bx / 16],
                                   kI420Levels[by]};
        // In four-byte formats the alpha varies with the block as well, unlike the constant 255 of
        // the photograph, so a flavour that lets alpha leak into the sums is noticed.
        for (int ch = 0; ch < k.bytes; ++ch)
          src.u8(r, c * k.bytes + ch) = ch < 3 ? colour[(ch + turn) % 3] : kI420Levels[bx % 16];
      }
    // Heights 2 and 4 only reach the first one or two block rows; the full height is what brings
    // in all values of the third channel.
    for (int rows : {2, 4, kH}) {
      for (int cols : {2, 30, 32, 34, 62, 64, 66, 94, 96, 98, 126, 128, 130, kW}) {
        SCOPED_TRACE(std::string(k.name) + " " + std::to_string(cols) + "x" +
                     std::to_string(rows));
        GuardedImage planes(U8(1), cols, rows + rows / 2);
        expect_same(planes, [&](bool native, GuardedImage& d) {
          uint8_t* uv = d.row(rows);
          (native ? k.native_planes : k.reference_planes)(rows, cols, step32(src), src.row(0),
                                                          step32(d), step32(d), step32(d),
                                                          d.row(0), uv, uv + cols / 2);
        });
      }
    }
  }
}

}  // namespace
}  // namespace yuv_native_test
