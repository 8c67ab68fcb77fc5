// A model held in memory: the model bytes, its material side document, the
// package's decoded images and its other files. Pointers are borrowed from
// whoever made the layout; a default layout means "read from the file path".
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace gxrender {

struct PackImage {
  unsigned char* pixels = nullptr;  // RGBA
  int32_t width = 0;
  int32_t height = 0;
};

struct PackFile {
  const unsigned char* data = nullptr;
  uint64_t size = 0;
};

struct ModelLayout {
  const unsigned char* modelData = nullptr;
  uint64_t modelSize = 0;
  const unsigned char* sideData = nullptr;
  uint32_t sideSize = 0;
  std::map<std::string, PackImage> images;
  std::map<std::string, PackFile> files;
};

}  // namespace gxrender
