// The half turn against its copying reference: byte for byte, guards and row
// padding included, over widths 1..67, odd heights, every pixel type and a
// 1280x720 frame of the bundled photograph.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "velrix_photo.h"
#include "velrix_rotate_kernels.h"
#include "velrix_test_kit.h"

namespace {

using velrix_test::GuardedImage;
using velrix_test::Layout;

// Signature shared by the rotation kernels: rows, columns, step and data of the source, then the
// same for the destination. The step counts elements of T, so float callers must divide a byte
// step by 4.
template <class T>
using Kernel = void (*)(int32_t, int32_t, int32_t, const T*, int32_t, int32_t, int32_t, T*);

// One pixel type with its two kernels. Just one pair of pointers is set, the byte pair or the
// float pair, and layout.elem_size tells which, so it has to be checked before calling.
struct HalfTurn {
  const char* name;
  Layout layout;
  Kernel<uint8_t> native_u8, reference_u8;
  Kernel<float> native_f32, reference_f32;
};

#define U8_TURN(sfx, cn) \
  HalfTurn { #sfx, velrix_test::U8(cn), velrix_rotate180_##sfx##_kernel, velrix_rotate180_##sfx##_reference_kernel, nullptr, nullptr }
#define F32_TURN(sfx, cn) \
  HalfTurn { #sfx, velrix_test::F32(cn), nullptr, nullptr, velrix_rotate180_##sfx##_kernel, velrix_rotate180_##sfx##_reference_kernel }
const HalfTurn kTurns[] = {U8_TURN(u8_c1, 1),   U8_TURN(u8_c2, 2),   U8_TURN(u8_c3, 3),
                           U8_TURN(u8_c4, 4),   F32_TURN(f32_c1, 1), F32_TURN(f32_c2, 2),
                           F32_TURN(f32_c3, 3), F32_TURN(f32_c4, 4)};
#undef U8_TURN
#undef F32_TURN

void expect_same(const HalfTurn& k, const GuardedImage& src) {
  // A half turn keeps the size, so the outputs have the source's columns and rows. Copying one
  // from the other gives both the same padding and guard bytes to start from.
  GuardedImage native(k.layout, src.cols(), src.rows()), reference = native;
  const int e = k.layout.elem_size;
  auto run = [&](bool nat, GuardedImage& d) {
    if (e == 1) {
      (nat ? k.native_u8 : k.reference_u8)(src.rows(), src.cols(), static_cast<int32_t>(src.step()),
                                            src.row(0), d.rows(), d.cols(),
                                            static_cast<int32_t>(d.step()), d.row(0));
    } else {  // steps in floats
      (nat ? k.native_f32 : k.reference_f32)(
          src.rows(), src.cols(), static_cast<int32_t>(src.step() / 4),
          reinterpret_cast<const float*>(src.row(0)), d.rows(), d.cols(),
          static_cast<int32_t>(d.step() / 4), reinterpret_cast<float*>(d.row(0)));
    }
  };
  run(true, native);
  run(false, reference);
  EXPECT_TRUE(native.raw() == reference.raw());
  // Checking one image is enough: the raw bytes were just compared, so a reference that broke its
  // guards would differ from an intact native result.
  EXPECT_TRUE(native.guards_intact());
}

TEST(NativeHalfTurn, MatchesReferenceOverWidthsAndOddHeights) {
  std::mt19937 rng(47);
  // An odd height has a middle row that lands on itself reversed: with 3 rows, row 1 maps to row
  // 1, and with a single row that is the whole image.
  for (const HalfTurn& k : kTurns)
    for (int rows : {1, 3, 5})
      for (int cols = 1; cols <= 67; ++cols) {
        SCOPED_TRACE(std::string(k.name) + " " + std::to_string(cols) + "x" +
                     std::to_string(rows));
        GuardedImage src(k.layout, cols, rows);
        src.fill_random(rng, -100, 100);
        expect_same(k, src);
      }
}

TEST(NativeHalfTurn, MatchesReferenceOnPhotoFrame) {
  const int W = 1280, H = 720;
  const std::vector<uint8_t> rgb = velrix_test::photo_rgb(W, H);
  ASSERT_FALSE(rgb.empty());
  for (const HalfTurn& k : kTurns) {
    // The photograph is used for all byte layouts and one-channel floats; floats with two to four
    // channels are skipped.
    if (k.layout.elem_size != 1 && k.layout.channels != 1) continue;  // the sweep covers them
    SCOPED_TRACE(k.name);
    const int cn = k.layout.channels;
    GuardedImage src(k.layout, W, H);
    // The second remainder wraps a fourth channel back to red. With four channels, element 7 is
    // pixel 1, channel 3, and reads the red value of pixel 1.
    src.fill([&](int r, int i) { return rgb[(static_cast<size_t>(r) * W + i / cn) * 3 + i % cn % 3]; });
    expect_same(k, src);
  }
}

}  // namespace
