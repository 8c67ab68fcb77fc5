#include "velrix_photo.h"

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

std::vector<uint8_t> photo_rgb(int cols, int rows) {
  const std::string path = std::string(DZ_TEST_DATA_DIR) + "/astronaut.png";
  int w = 0, h = 0, n = 0;
  stbi_uc* px = stbi_load(path.c_str(), &w, &h, &n, 3);
  if (!px || cols < 1 || rows < 1) {
    if (px) stbi_image_free(px);
    return {};
  }
  std::vector<uint8_t> out(static_cast<size_t>(cols) * rows * 3);
  for (int r = 0; r < rows; ++r) {
    const int sr = static_cast<int>(static_cast<int64_t>(r) * h / rows);
    for (int c = 0; c < cols; ++c) {
      const int sc = static_cast<int>(static_cast<int64_t>(c) * w / cols);
      for (int k = 0; k < 3; ++k)
        out[(static_cast<size_t>(r) * cols + c) * 3 + k] = px[(static_cast<size_t>(sr) * w + sc) * 3 + k];
    }
  }
  stbi_image_free(px);
  return out;
}

}  // namespace velrix_test
