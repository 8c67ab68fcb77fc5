// Comparing a kernel's native x86 path with its 128-bit reference path: the
// image shapes both run over (every width from 1 to 67, odd heights, row
// padding that varies with the width) and the bundled photograph as a
// camera-sized frame of natural content.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "velrix_photo.h"
#include "velrix_test_kit.h"

namespace velrix_test {

struct NativeShape {
  int cols, rows;
  size_t pad;  // bytes after every row
};

inline const std::vector<NativeShape>& native_shapes() {
  static const std::vector<NativeShape> shapes = [] {
    std::vector<NativeShape> s;
    for (int w = 1; w <= 67; ++w) s.push_back({w, 1 + 2 * (w % 4), kRowPadBytes + 4 * (w % 5)});
    return s;
  }();
  return shapes;
}

constexpr int kPhotoCols = 1280, kPhotoRows = 720;

// The photograph in `layout`: value k of a pixel is map(byte, k), where byte is
// the photo's channel k (channels past the third take the first).
inline GuardedImage photo_image(Layout layout,
                                const std::function<double(uint8_t, int)>& map) {
  // map is a function of a byte and its channel: tabulated here, the frame
  // written by the kit, which compiles optimised.
  std::vector<double> table(static_cast<size_t>(layout.channels) * 256);
  for (int k = 0; k < layout.channels; ++k)
    for (int b = 0; b < 256; ++b) table[k * 256 + b] = map(static_cast<uint8_t>(b), k);
  GuardedImage img(layout, kPhotoCols, kPhotoRows);
  if (!photo_values(kPhotoCols, kPhotoRows, layout.channels, layout.elem_size, table.data(),
                    img.row(0), img.step()))
    ADD_FAILURE() << "tests/data/astronaut.png not readable";
  return img;
}

// Runs `run(native, dst)` on two copies of dst, native first; the whole
// buffers (pixels, padding and guards) must match and the guards must hold.
template <class Run>
void expect_same_paths(const GuardedImage& dst, Run&& run) {
  GuardedImage native = dst, reference = dst;
  run(true, native);
  run(false, reference);
  EXPECT_TRUE(native.raw() == reference.raw());
  EXPECT_TRUE(native.guards_intact());
}

}  // namespace velrix_test
