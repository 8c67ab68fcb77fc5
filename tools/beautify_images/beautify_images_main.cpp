// Writes the beautify filters' built-in images into a folder as <name>.png;
// the standard-face masks are drawn over the standard points of the folder's
// 2DFaceKeyPoints.bin.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

#include "beautify_images_generator.h"

namespace {

// The stride assumes tightly packed rows, as the generator stores them. stbi_write_png returns 0
// on failure.
bool Write(const std::string& folder, const beautify_images::Image& image) {
  const std::string path = folder + "/" + image.name + ".png";
  if (stbi_write_png(path.c_str(), image.width, image.height, image.channels, image.pixels.data(),
                     image.width * image.channels))
    return true;
  std::fprintf(stderr, "dz_beautify_images: cannot write %s\n", path.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: dz_beautify_images <folder>\n");
    return 1;
  }
  const std::string folder = argv[1];
  // A file that cannot be opened is not reported here: it reads as an empty record, gives no
  // points, and makes the first mask below fail.
  std::ifstream file(folder + "/2DFaceKeyPoints.bin", std::ios::binary);
  const std::vector<uint8_t> record((std::istreambuf_iterator<char>(file)),
                                    std::istreambuf_iterator<char>());
  const std::vector<float> points = beautify_images::StandardPointsFromRecord(record);
  beautify_images::Image smooth, sharpen, retouch;
  // All masks are built before anything is written, so unusable points leave the folder unchanged.
  if (!beautify_images::StandardFaceMask(points, smooth) ||
      !beautify_images::SharpenFaceMask(points, sharpen) ||
      !beautify_images::BeautifyMask(points, retouch)) {
    std::fprintf(stderr, "dz_beautify_images: no standard points in %s\n", folder.c_str());
    return 1;
  }
  // The chain stops at the first failed write; images written before it stay in the folder, and
  // later ones are not attempted.
  const bool ok =
      Write(folder, beautify_images::SquareTable("clearTable", beautify_images::ClearColour)) &&
      Write(folder, beautify_images::SquareTable("brightFace", beautify_images::BrightColour)) &&
      Write(folder, smooth) && Write(folder, sharpen) && Write(folder, retouch) &&
      Write(folder, beautify_images::AppleHighlight()) &&
      Write(folder, beautify_images::WhitenLookup());
  return ok ? 0 : 1;
}
