// Byte blocks and decoded images shared between the package code, its caches
// and the effect modules without copying.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "du_zadero_image.h"

namespace dovoradad {

class GXBuiltinResourceStore;

namespace ar {

// A block of bytes that releases itself. Always held through shared pointers;
// filled once right after construction and read-only afterwards.
struct GXMemoryBuffer {
  using ReleaseFunction = void (*)(void*);

  // Allocates n bytes with malloc (allocated = true). n = 0, or a failed
  // allocation (logged), leaves data null and size 0; the caller checks data.
  explicit GXMemoryBuffer(uint64_t n);
  // Adopts memory (allocated = false); a null release leaves it alone.
  GXMemoryBuffer(void* data, uint64_t size, ReleaseFunction release);
  ~GXMemoryBuffer();

  GXMemoryBuffer(const GXMemoryBuffer&) = delete;
  GXMemoryBuffer& operator=(const GXMemoryBuffer&) = delete;

  unsigned char* data = nullptr;
  uint64_t size = 0;
  bool allocated = false;
  ReleaseFunction release = nullptr;
};

// Frees a decoded image record and its malloc'd pixels.
struct GXImagePtrDeleter {
  void operator()(gx_image_t* image) const;
};

using GXImagePtr = std::shared_ptr<gx_image_t>;

// The deciphered bytes of a built-in resource. False (out untouched) when the
// store or the codec fail or the resource is empty.
bool LoadBuiltinResource(const std::string& name, std::shared_ptr<GXMemoryBuffer>& out);
// The same from a given store.
bool LoadBuiltinResource(GXBuiltinResourceStore& store, const std::string& name,
                         std::shared_ptr<GXMemoryBuffer>& out);

// Decodes an image file into a four-channel RGBA record (format 6, stride
// width * 4). False (out untouched) for anything that is not a decodable
// image, or one whose pixel bytes would not fit an int.
bool DecodePackageImage(const std::shared_ptr<GXMemoryBuffer>& buffer, GXImagePtr& out);
// The same with 3 (RGB, format 7, stride width * 3) or 4 channels; maxSide > 0
// also refuses an image with a side above it, and one whose decoded pixels
// would take more than maxPixelBytes, before decoding.
bool DecodePackageImage(const std::shared_ptr<GXMemoryBuffer>& buffer, GXImagePtr& out,
                        int channels, int maxSide, uint64_t maxPixelBytes = UINT64_MAX);

}  // namespace ar
}  // namespace dovoradad
