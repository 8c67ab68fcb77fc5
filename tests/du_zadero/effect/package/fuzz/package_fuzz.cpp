// Feeds arbitrary bytes to the effect package container as an archive with
// its description, then reads every listed file and decodes it as a package
// image. Nothing may crash, leak or read out of bounds; a file that reads
// must hold bytes, and a decoded image must be a well-formed RGBA record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "effect/package/zip_parse.h"
#include "utils/log.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  dovoradad::Logger::instance().set_threshold(5);  // failures are expected, keep quiet
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto bytes = std::make_shared<dovoradad::ar::GXMemoryBuffer>(size);
  if (size > 0) std::memcpy(bytes->data, data, size);
  dovoradad::ZipParse parser;
  parser.LoadZipBuffer(bytes, -1.0f, true);
  for (const std::string& path : parser.GetFileList()) {
    dovoradad::ZipParse::BufferPtr file;
    if (!parser.ReadFile(path, file)) continue;
    if (!file || !file->data || file->size == 0) std::abort();
    dovoradad::ar::GXImagePtr image;
    if (dovoradad::ar::DecodePackageImage(file, image)) {
      if (!image->data || image->width <= 0 || image->height <= 0 || image->stride != image->width * 4 ||
          image->pixel_format != GX_PIX_FMT_RGBA8888)
        std::abort();
    }
  }
  return 0;
}
