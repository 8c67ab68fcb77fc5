/*
 * Decodes the bundled photograph once, scales it to a requested size by picking source pixels, and
 * writes it out through a lookup table as bytes or floats. An empty vector is the failure signal
 * all the way up: a failed decode leaves no pixels, photo_rgb then returns nothing, and
 * photo_values returns false before touching dst.
 */
#include "velrix_photo.h"

#include <cstring>
#include <string>

// stb_image compiled into this unit only, with internal linkage.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

namespace velrix_test {

namespace {

struct Decoded {
  std::vector<uint8_t> rgb;
  int w = 0, h = 0;
};

// Decoded once per program: the tests ask for the frame many times.
const Decoded& decoded_photo() {
  // A failed load is cached as well, so later calls do not try the file again.
  static const Decoded photo = [] {
    Decoded d;
    const std::string path = std::string(DZ_TEST_DATA_DIR) + "/astronaut.png";
    int n = 0;
    // The final 3 forces RGB output whatever the file holds; n only receives the file's own
    // channel count.
    stbi_uc* px = stbi_load(path.c_str(), &d.w, &d.h, &n, 3);
    if (px) d.rgb.assign(px, px + static_cast<size_t>(d.w) * d.h * 3);
    stbi_image_free(px);
    return d;
  }();
  return photo;
}

}  // namespace

std::vector<uint8_t> photo_rgb(int cols, int rows) {
  const Decoded& photo = decoded_photo();
  if (photo.rgb.empty() || cols < 1 || rows < 1) return {};
  const int w = photo.w, h = photo.h;
  const uint8_t* px = photo.rgb.data();
  std::vector<uint8_t> out(static_cast<size_t>(cols) * rows * 3);
  for (int r = 0; r < rows; ++r) {
    // Rounding down keeps sr below h: with h = 4 and rows = 6 the source rows are 0, 0, 1, 2, 2,
    // 3. The product is taken in 64 bits so that it cannot overflow int.
    const int sr = static_cast<int>(static_cast<int64_t>(r) * h / rows);
    for (int c = 0; c < cols; ++c) {
      const int sc = static_cast<int>(static_cast<int64_t>(c) * w / cols);
      for (int k = 0; k < 3; ++k)
        out[(static_cast<size_t>(r) * cols + c) * 3 + k] = px[(static_cast<size_t>(sr) * w + sc) * 3 + k];
    }
  }
  return out;
}

bool photo_values(int cols, int rows, int channels, int elem_size, const double* table,
                  uint8_t* dst, size_t step) {
  const std::vector<uint8_t> rgb = photo_rgb(cols, rows);
  if (rgb.empty()) return false;
  for (int r = 0; r < rows; ++r) {
    uint8_t* row = dst + step * static_cast<size_t>(r);
    for (int c = 0; c < cols; ++c)
      for (int k = 0; k < channels; ++k) {
        // A fourth channel reads the photo's first channel but still goes through its own 256
        // table entries, so table needs channels * 256 values.
        const double v =
            table[k * 256 + rgb[(static_cast<size_t>(r) * cols + c) * 3 + (k < 3 ? k : 0)]];
        const size_t i = static_cast<size_t>(c) * channels + k;
        if (elem_size == 4) {
          const float f = static_cast<float>(v);
          // Copied bytewise because dst is a plain byte buffer with no promise of float alignment.
          std::memcpy(row + 4 * i, &f, 4);
        } else {
          // The conversion drops the fraction, and table values must fit a byte, since converting
          // an out-of-range double is undefined.
          row[i] = static_cast<uint8_t>(v);
        }
      }
  }
  return true;
}

}  // namespace velrix_test
