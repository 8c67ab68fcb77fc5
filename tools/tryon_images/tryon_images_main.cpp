// Writes the hair-colour lookup tables into a folder:
//   dz_tryon_images <folder>  ->  <folder>/hairDarkBrightness.png,
//                                 <folder>/hairLightBrightness.png
#include <cstdio>
#include <string>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

#include "tryon_images_generator.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: dz_tryon_images <folder>\n");
    return 1;
  }
  const std::string folder = argv[1];
  for (const auto& entry : {std::make_pair("/hairDarkBrightness.png", tryon_images::HairDarkBrightness()),
                            std::make_pair("/hairLightBrightness.png", tryon_images::HairLightBrightness())}) {
    const tryon_images::Table& t = entry.second;
    if (!stbi_write_png((folder + entry.first).c_str(), t.width, t.height, 4, t.pixels.data(), t.width * 4)) {
      std::fprintf(stderr, "dz_tryon_images: cannot write into %s\n", folder.c_str());
      return 1;
    }
  }
  return 0;
}
