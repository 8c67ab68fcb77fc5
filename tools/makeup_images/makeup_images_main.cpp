// Writes the makeup renderer's built-in images into a folder:
//   dz_makeup_images <folder>  ->  <folder>/eyeMask.png, <folder>/noisePoint.png
#include <cstdio>
#include <string>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

#include "makeup_images_generator.h"

namespace {

// Needs pixels to hold width * height * 4 bytes, rows packed without padding: 290 pixels make a
// stride of 1160 bytes. stb reports failure as 0, turned into false here.
bool WritePng(const std::string& path, const makeup_images::RgbaImage& image) {
  return stbi_write_png(path.c_str(), image.width, image.height, 4, image.pixels.data(),
                        image.width * 4) != 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: dz_makeup_images <folder>\n");
    return 1;
  }
  const std::string folder = argv[1];
  // The folder must already exist, as writing a PNG doesn't create it. If the first image fails
  // the second isn't tried; if the second fails the first stays on disk.
  if (!WritePng(folder + "/eyeMask.png", makeup_images::EyeMask()) ||
      !WritePng(folder + "/noisePoint.png", makeup_images::NoisePoint())) {
    std::fprintf(stderr, "dz_makeup_images: cannot write into %s\n", folder.c_str());
    return 1;
  }
  return 0;
}
