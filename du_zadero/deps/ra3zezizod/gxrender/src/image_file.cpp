// Image decoding on stb_image, compiled into this unit only.
#include <atomic>
#include <cstdint>
#include <cstdlib>

#include "dz/image_bytes.h"
#include "gxrender/file_path.h"
#include "gxrender/report.h"

namespace {
std::atomic<size_t> g_largest_allocation{0};

// Raises the recorded maximum without a lock. A failed exchange reloads seen, so a thread noting
// 300 while another stores 500 sees 500 and stops. Relaxed order is enough because the number
// guards no other data.
void NoteAllocation(size_t size) {
  size_t seen = g_largest_allocation.load(std::memory_order_relaxed);
  while (size > seen && !g_largest_allocation.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
  }
}
void* ImageMalloc(size_t size) {
  NoteAllocation(size);
  return std::malloc(size);
}
// Notes the whole new block size, not the growth.
void* ImageRealloc(void* p, size_t size) {
  NoteAllocation(size);
  return std::realloc(p, size);
}
}  // namespace

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
// These macros must stand before the stb_image include, which picks them up for its own
// allocations. Blocks come from malloc and realloc, hence the plain free.
#define STBI_MALLOC(size) ImageMalloc(size)
#define STBI_REALLOC(p, size) ImageRealloc(p, size)
#define STBI_FREE(p) std::free(p)
#include "dz/stb_image_unit.h"

namespace gxrender {

// With reset, reading and zeroing are one atomic step, so a size noted in between is not lost.
size_t LargestImageAllocationForTesting(bool reset) {
  return reset ? g_largest_allocation.exchange(0) : g_largest_allocation.load();
}

// The checks run from cheap to costly, and pixels are decoded only after the header's dimensions
// have passed. On failure the result is null, width and height are set to 0 and reason is set; on
// success reason becomes null. Each out pointer may be null.
unsigned char* DecodeImageFromMemory(const unsigned char* data, size_t size, int* width, int* height,
                                     int wanted_channels, const char** reason) {
  const char* why = nullptr;
  unsigned char* pixels = nullptr;
  int w = 0, h = 0, channels = 0;
  // stb_image takes the length as an int, so larger sizes must stop here before the casts below.
  if (!data || size == 0 || size > INT32_MAX) {
    why = "no image data";
  } else if (wanted_channels < 1 || wanted_channels > 4) {
    why = "unsupported channel count";
  } else if (!dz::JpegHuffmanTablesFit(data, size)) {
    why = "JPEG Huffman table of more than 256 codes";
  } else if (!stbi_info_from_memory(data, static_cast<int>(size), &w, &h, &channels)) {
    why = stbi_failure_reason();
  } else if (w <= 0 || h <= 0 || w > kMaxImageSide || h > kMaxImageSide ||
             static_cast<uint64_t>(w) * static_cast<uint64_t>(h) * static_cast<uint64_t>(wanted_channels) >=
                 (uint64_t{1} << 31)) {
    // The product is formed in 64 bits and must stay below 2^31: 32768 by 16384 with 4 channels is
    // exactly 2^31 and is refused.
    why = "image too large";
  } else if (!dz::ImageBytesHoldPixels(data, size, w, h)) {
    why = "image data shorter than its header declares";
  } else {
    dz::StbReadCgbiAsStraightRgba();
    pixels = stbi_load_from_memory(data, static_cast<int>(size), &w, &h, &channels, wanted_channels);
    if (!pixels) why = stbi_failure_reason();
  }
  if (width) *width = pixels ? w : 0;
  if (height) *height = pixels ? h : 0;
  if (reason) *reason = why;
  return pixels;
}

unsigned char* LoadImageFile(const char* path, int* width, int* height, int wanted_channels) {
  int size = 0;
  unsigned char* bytes = ReadFileToBuffer(path, &size);
  if (!bytes) {
    GX3D_REPORT("==== de3rido error ==== Load image %s failed!", path ? path : "(null)");
    return nullptr;
  }
  unsigned char* pixels = DecodeImageFromMemory(bytes, static_cast<size_t>(size), width, height, wanted_channels);
  if (!pixels) GX3D_REPORT("==== de3rido error ==== stbi load image %s failed", path);
  // The encoded bytes are done with after decoding, whether it worked or not; the pixels pass to
  // the caller.
  std::free(bytes);
  return pixels;
}

unsigned char* LoadImageFileRGBA(const char* path, int* width, int* height) {
  return LoadImageFile(path, width, height, 4);
}
unsigned char* LoadImageFileRGB(const char* path, int* width, int* height) {
  return LoadImageFile(path, width, height, 3);
}
unsigned char* LoadImageFileGray(const char* path, int* width, int* height) {
  return LoadImageFile(path, width, height, 1);
}
unsigned char* LoadImageFile(const std::string& path, int* width, int* height) {
  return LoadImageFile(path.c_str(), width, height, 4);
}

}  // namespace gxrender
