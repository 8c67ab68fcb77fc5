/*
 * Writes images as 24-bit BMP files through a single writer, save_bgr_to_bmp. The RGB, RGBA and
 * BGRA entries first copy their pixels into a packed BGR buffer, and grey images are expanded to
 * BGRA before that. The writer checks that the sizes fit the header's 32-bit fields, fills a
 * 54-byte header and then writes the rows from last to first. A failure at any step gives 0, and a
 * file already opened is still closed.
 */
#include "utils/bmp_writer.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "dz/regular_file.h"
#include "utils/log.h"

namespace dovoradad {

namespace {

void put_u16(unsigned char* p, uint32_t v) {
  // Shifting bytes out one by one gives little-endian fields whatever the byte order of the host.
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}

void put_u32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// The file and info headers hold 32-bit sizes: anything larger cannot be stored.
bool valid_size(int width, int height, uint64_t* row_size, uint64_t* image_size) {
  // Must come before the casts below, where a negative side would turn into a huge unsigned
  // number.
  if (width <= 0 || height <= 0) return false;
  *row_size = (static_cast<uint64_t>(width) * 3 + 3) / 4 * 4;
  *image_size = *row_size * static_cast<uint64_t>(height);
  // A 5 x 2 image has rows of 15 bytes padded to 16, so 32 bytes of pixels and a file of 86.
  return *image_size + 54 <= 0xFFFFFFFFull;
}

// Rearranges packed pixels of `channels` bytes into packed BGR, taking the
// bytes at order[0..2] of each pixel as blue, green, red.
int save_reordered(int width, int height, const unsigned char* src, int channels,
                   const int order[3], const char* path) {
  // The writer tests the sides again, but the allocation below already depends on them.
  if (src == nullptr || width <= 0 || height <= 0) return 0;
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  std::vector<unsigned char> bgr(pixels * 3);
  for (size_t i = 0; i < pixels; ++i) {
    // A fourth byte, where channels is 4, is never read, so alpha is lost.
    const unsigned char* p = src + i * channels;
    bgr[i * 3 + 0] = p[order[0]];
    bgr[i * 3 + 1] = p[order[1]];
    bgr[i * 3 + 2] = p[order[2]];
  }
  return save_bgr_to_bmp(width, height, bgr.data(), path);
}

}  // namespace

int save_bgr_to_bmp(int width, int height, const unsigned char* bgr, const char* path) {
  uint64_t row_size = 0, image_size = 0;
  // valid_size fills row_size and image_size, which the header and the padding below rely on.
  if (bgr == nullptr || path == nullptr || !valid_size(width, height, &row_size, &image_size)) {
    DZ_LOGE("invalid image to save to bmp: %d x %d", width, height);
    return 0;
  }
  // Fields not set below stay zero, among them the compression field, which marks the pixels as
  // uncompressed.
  unsigned char header[54] = {0};
  header[0] = 'B';
  header[1] = 'M';
  put_u32(header + 2, static_cast<uint32_t>(54 + image_size));
  // Pixels start right after the 14-byte file header and the 40-byte info header.
  put_u32(header + 10, 54);
  put_u32(header + 14, 40);
  put_u32(header + 18, static_cast<uint32_t>(width));
  // A positive height tells readers that the bottom row comes first, so it has to agree with the
  // row loop below.
  put_u32(header + 22, static_cast<uint32_t>(height));
  put_u16(header + 26, 1);
  put_u16(header + 28, 24);
  put_u32(header + 34, static_cast<uint32_t>(image_size));

  std::FILE* f = nullptr;
  const dz::FileOpen opened = dz::OpenRegularFileForWriting(path, true, &f);
  if (opened != dz::FileOpen::kOpened) {
    DZ_LOGE("open file failed: %s: %s", path ? path : "(null)", dz::FileOpenWhy(opened));
    return 0;
  }
  bool ok = std::fwrite(header, 1, sizeof(header), f) == sizeof(header);
  const size_t row_bytes = static_cast<size_t>(width) * 3;
  const unsigned char padding[3] = {0, 0, 0};
  // Between 0 and 3, so the three zero bytes above are enough: 5 pixels take 15 bytes and 1 of
  // padding.
  const size_t pad = static_cast<size_t>(row_size) - row_bytes;
  // The first short write clears ok and stops the loop, but control still reaches the close.
  for (int y = height - 1; ok && y >= 0; --y) {
    ok = std::fwrite(bgr + static_cast<size_t>(y) * row_bytes, 1, row_bytes, f) == row_bytes &&
         (pad == 0 || std::fwrite(padding, 1, pad, f) == pad);
  }
  // A failed close can still lose buffered data, so it counts as a failed write.
  if (std::fclose(f) != 0) ok = false;
  if (!ok) {
    DZ_LOGE("write file failed: %s", path);
    return 0;
  }
  return 1;
}

int save_bgra_to_bmp(int width, int height, const unsigned char* bgra, const char* path) {
  static const int order[3] = {0, 1, 2};
  return save_reordered(width, height, bgra, 4, order, path);
}

int save_rgba_to_bmp(int width, int height, const unsigned char* rgba, const char* path) {
  // Blue is the third byte of an RGBA pixel and red the first, so the order is reversed.
  static const int order[3] = {2, 1, 0};
  return save_reordered(width, height, rgba, 4, order, path);
}

int save_rgb_to_bmp(int width, int height, const unsigned char* rgb, const char* path) {
  static const int order[3] = {2, 1, 0};
  return save_reordered(width, height, rgb, 3, order, path);
}

int save_image_to_bmp(const gx_image_t* image, const char* path) {
  if (image == nullptr) return 0;
  const int w = image->width, h = image->height;
  switch (image->pixel_format) {
    case GX_PIX_FMT_GRAY8: {
      // A stride below the width would make rows overlap and the last one run past the data.
      if (image->data == nullptr || w <= 0 || h <= 0 || image->stride < w) return 0;
      std::vector<unsigned char> bgra(static_cast<size_t>(w) * h * 4);
      for (int y = 0; y < h; ++y) {
        // Steps by stride, not width, so bytes after the visible part of a row are left out.
        const unsigned char* row = image->data + static_cast<size_t>(y) * image->stride;
        for (int x = 0; x < w; ++x) {
          unsigned char* p = &bgra[(static_cast<size_t>(y) * w + x) * 4];
          // Equal blue, green and red keep the grey level.
          p[0] = p[1] = p[2] = row[x];
          p[3] = 255;
        }
      }
      return save_bgra_to_bmp(w, h, bgra.data(), path);
    }
    case GX_PIX_FMT_BGRA8888: return save_bgra_to_bmp(w, h, image->data, path);
    case GX_PIX_FMT_BGR888: return save_bgr_to_bmp(w, h, image->data, path);
    case GX_PIX_FMT_RGBA8888: return save_rgba_to_bmp(w, h, image->data, path);
    case GX_PIX_FMT_RGB888: return save_rgb_to_bmp(w, h, image->data, path);
    default:
      DZ_LOGE("unsupported format save to bmp: %d", static_cast<int>(image->pixel_format));
      return 0;
  }
}

}  // namespace dovoradad
