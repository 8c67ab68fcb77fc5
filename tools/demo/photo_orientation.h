// A camera that is held on its side stores the picture as its sensor saw it
// and writes in the JPEG's Exif block how to turn it for showing (the
// orientation tag, 1 to 8); every picture viewer turns it. Read as stored,
// such a portrait has its face on its side, and the face demos found none.
// Header only, with nothing of the library: the tests build it without the
// demos.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace demo_photo {

namespace detail {

inline uint32_t ReadWord(const unsigned char* p, int bytes, bool big_endian) {
  uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) {
    const uint32_t byte = p[big_endian ? i : bytes - 1 - i];
    value = (value << 8) | byte;
  }
  return value;
}

// The orientation tag of an Exif block's TIFF data, or 1.
inline int TiffOrientation(const unsigned char* tiff, uint64_t size) {
  if (size < 8) return 1;
  bool big_endian = false;
  if (tiff[0] == 'M' && tiff[1] == 'M') {
    big_endian = true;
  } else if (!(tiff[0] == 'I' && tiff[1] == 'I')) {
    return 1;
  }
  if (ReadWord(tiff + 2, 2, big_endian) != 42) return 1;
  const uint64_t ifd = ReadWord(tiff + 4, 4, big_endian);
  if (ifd + 2 > size) return 1;
  const uint64_t entries = ReadWord(tiff + ifd, 2, big_endian);
  for (uint64_t i = 0; i < entries; ++i) {
    const uint64_t at = ifd + 2 + i * 12;
    if (at + 12 > size) return 1;
    const unsigned char* entry = tiff + at;
    if (ReadWord(entry, 2, big_endian) != 0x0112) continue;
    // A SHORT, one of it, held in the first two bytes of the value field.
    if (ReadWord(entry + 2, 2, big_endian) != 3 || ReadWord(entry + 4, 4, big_endian) != 1) return 1;
    const uint32_t value = ReadWord(entry + 8, 2, big_endian);
    return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
  }
  return 1;
}

}  // namespace detail

// The Exif orientation of a JPEG file's bytes (1 to 8), 1 for a picture
// without one or not a JPEG; malformed blocks count as none.
inline int ExifOrientation(const unsigned char* data, size_t size) {
  if (data == nullptr || size < 4 || data[0] != 0xFF || data[1] != 0xD8) return 1;
  uint64_t at = 2;
  while (at + 4 <= size) {
    if (data[at] != 0xFF) return 1;
    const unsigned char marker = data[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    // The image data begins (start of scan) or the file ends: no Exif block
    // comes after.
    if (marker == 0xDA || marker == 0xD9) return 1;
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
      at += 2;
      continue;
    }
    const uint64_t length = detail::ReadWord(data + at + 2, 2, true);
    if (length < 2 || at + 2 + length > size) return 1;
    const unsigned char* payload = data + at + 4;
    const uint64_t payload_size = length - 2;
    if (marker == 0xE1 && payload_size >= 6 && std::memcmp(payload, "Exif\0\0", 6) == 0)
      return detail::TiffOrientation(payload + 6, payload_size - 6);
    at += 2 + length;
  }
  return 1;
}

// Turns RGBA pixels as stored into the picture as shown under `orientation`
// (1 to 8; others leave it): orientations 5 to 8 exchange width and height.
inline void TurnUpright(std::vector<unsigned char>& rgba, int& width, int& height, int orientation) {
  if (orientation < 2 || orientation > 8) return;
  const int w = width, h = height;
  const bool sideways = orientation >= 5;
  const int out_w = sideways ? h : w, out_h = sideways ? w : h;
  std::vector<unsigned char> out(rgba.size());
  for (int y = 0; y < out_h; ++y)
    for (int x = 0; x < out_w; ++x) {
      int sx = x, sy = y;  // the stored pixel shown at (x, y)
      switch (orientation) {
        case 2: sx = w - 1 - x; break;                      // mirrored
        case 3: sx = w - 1 - x; sy = h - 1 - y; break;      // half turn
        case 4: sy = h - 1 - y; break;                      // flipped
        case 5: sx = y; sy = x; break;                      // transposed
        case 6: sx = y; sy = h - 1 - x; break;              // a quarter turn clockwise
        case 7: sx = w - 1 - y; sy = h - 1 - x; break;      // transversed
        default: sx = w - 1 - y; sy = x; break;             // a quarter turn anticlockwise
      }
      std::memcpy(&out[(static_cast<size_t>(y) * out_w + x) * 4],
                  &rgba[(static_cast<size_t>(sy) * w + sx) * 4], 4);
    }
  rgba.swap(out);
  width = out_w;
  height = out_h;
}

}  // namespace demo_photo
