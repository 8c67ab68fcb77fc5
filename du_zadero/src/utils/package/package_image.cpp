#include <climits>
#include <cstdlib>
#include <new>

#include "dz/image_bytes.h"
#include "utils/log.h"
#include "utils/package/memory_buffer.h"

// stb_image compiled into this unit only, with internal linkage, so no other
// copy in the process can clash with it.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#include "dz/stb_image_unit.h"

namespace dovoradad {
namespace ar {
namespace {

// Four bytes per pixel must fit an int: the record's stride and every byte
// count built from it are int.
bool PixelBytesFit(int width, int height) {
  if (width <= 0 || height <= 0) return false;
  return static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4u <= INT_MAX;
}

}  // namespace

bool DecodePackageImage(const std::shared_ptr<GXMemoryBuffer>& buffer, GXImagePtr& out) {
  return DecodePackageImage(buffer, out, 4, 0);
}

bool DecodePackageImage(const std::shared_ptr<GXMemoryBuffer>& buffer, GXImagePtr& out,
                        int channels, int maxSide, uint64_t maxPixelBytes) {
  if (!buffer || !buffer->data || (channels != 3 && channels != 4)) return false;
  if (buffer->size > static_cast<uint64_t>(INT_MAX)) {
    DZ_LOGE("image file of %llu bytes is too large to decode",
            static_cast<unsigned long long>(buffer->size));
    return false;
  }
  const int size = static_cast<int>(buffer->size);
  if (!dz::JpegHuffmanTablesFit(buffer->data, buffer->size)) {
    DZ_LOGE("decode image failed: JPEG Huffman table of more than 256 codes");
    return false;
  }
  int width = 0, height = 0, infoChannels = 0;
  // The header is read first so that a declared size is refused before the
  // decoder allocates for it.
  if (!stbi_info_from_memory(buffer->data, size, &width, &height, &infoChannels)) {
    DZ_LOGE("decode image failed: %s", stbi_failure_reason());
    return false;
  }
  if (!PixelBytesFit(width, height) || (maxSide > 0 && (width > maxSide || height > maxSide))) {
    DZ_LOGE("image of %d x %d pixels is too large to decode", width, height);
    return false;
  }
  // Both sides are positive and below 2^31 here: the product fits.
  const uint64_t pixelBytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) *
                              static_cast<uint64_t>(channels);
  if (pixelBytes > maxPixelBytes) {
    DZ_LOGE("image of %d x %d pixels needs %llu bytes, over the package budget of %llu bytes",
            width, height, static_cast<unsigned long long>(pixelBytes),
            static_cast<unsigned long long>(maxPixelBytes));
    return false;
  }
  if (!dz::ImageBytesHoldPixels(buffer->data, buffer->size, width, height)) {
    // The same first words as the decoder's own refusals, which callers look for.
    DZ_LOGE("decode image failed: image of %d x %d pixels in %d bytes is shorter than its header",
            width, height, size);
    return false;
  }
  dz::StbReadCgbiAsStraightRgba();
  int fileChannels = 0;
  unsigned char* pixels =
      stbi_load_from_memory(buffer->data, size, &width, &height, &fileChannels, channels);
  if (!pixels) {
    DZ_LOGE("decode image failed: %s", stbi_failure_reason());
    return false;
  }
  if (!PixelBytesFit(width, height) || (maxSide > 0 && (width > maxSide || height > maxSide))) {
    stbi_image_free(pixels);
    DZ_LOGE("image of %d x %d pixels is too large to decode", width, height);
    return false;
  }
  gx_image_t* image = new (std::nothrow) gx_image_t();
  if (!image) {
    stbi_image_free(pixels);
    DZ_LOGE("decode image failed: out of memory");
    return false;
  }
  image->data = pixels;  // stb allocates with malloc; the deleter frees it
  image->pixel_format = channels == 4 ? GX_PIX_FMT_RGBA8888 : GX_PIX_FMT_RGB888;
  image->width = width;
  image->height = height;
  image->stride = width * channels;
  out = GXImagePtr(image, GXImagePtrDeleter());
  return true;
}

}  // namespace ar
}  // namespace dovoradad
