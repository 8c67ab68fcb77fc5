// Whether an encoded image's bytes can hold the pixels its header declares.
// Decoders fill whatever a short file lacks, so a header of a few dozen bytes
// would otherwise make them allocate and write gigabytes. Uncompressed BMP
// and binary PNM store every pixel: their pixel data must be there. For other
// formats no valid file packs more pixels into a byte than kMaxPixelsPerByte
// (deflate tops out near 1032:1 on 1-bit rows, LZW and Huffman codes far
// below that). A PNG chunk must also fit in the file: the decoder grows its
// compressed-data buffer to a chunk's stated length before it reads the
// chunk, so a few bytes stating 1 GiB would have it allocate 1 GiB and then
// fail anyway.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace dz {

constexpr uint64_t kMaxPixelsPerByte = 32768;

inline uint32_t ImageLittleEndian(const unsigned char* p, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

inline uint32_t ImageBigEndian32(const unsigned char* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// False when a chunk before the end chunk states more data than the file has
// left. The CRC after the data is not asked for: the decoder reads missing
// bytes as zero there and still decodes.
inline bool PngChunksFit(const unsigned char* data, size_t size) {
  size_t offset = 8;  // signature
  while (size - offset >= 8) {
    const uint64_t length = ImageBigEndian32(data + offset);
    if (length > size - offset - 8) return false;
    if (std::memcmp(data + offset + 4, "IEND", 4) == 0) break;
    if (size - offset - 8 - length < 4) break;
    offset += 12 + static_cast<size_t>(length);
  }
  return true;
}

// The JPEG decoder builds each Huffman table from its 16 code counts without
// checking that they add up to at most 256 codes, and writes past the table
// when they do: a DHT segment of a few bytes is enough, and reading the
// header alone builds the tables. No valid table has more than 256 codes.
// This walks the markers as the decoder does (bytes between segments and
// entropy-coded data are skipped up to the next marker; it stops at the end
// of the image) and is false when a table it reaches has more. A table the
// decoder refuses for its class or slot ends that segment.
inline bool JpegHuffmanTablesFit(const unsigned char* data, size_t size) {
  // The decoder takes fill bytes (0xFF) before the start marker too.
  if (size < 2 || data[0] != 0xFF) return true;
  uint64_t at = 1;
  while (at < size && data[at] == 0xFF) ++at;
  if (at >= size || data[at] != 0xD8) return true;
  ++at;
  // The decoder reads zeros past the end of the file.
  const auto byte = [&](uint64_t i) -> uint64_t { return i < size ? data[i] : 0; };
  while (at < size) {
    if (data[at] != 0xFF) {
      ++at;
      continue;
    }
    while (at < size && data[at] == 0xFF) ++at;  // fill bytes
    if (at >= size) break;
    const unsigned marker = data[at++];
    if (marker == 0xD9) break;  // end of image
    // A stuffed zero in entropy-coded data, TEM, restarts and SOI carry no length.
    if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;
    const uint64_t length = byte(at) << 8 | byte(at + 1);
    if (marker == 0xC4) {
      int64_t left = static_cast<int64_t>(length) - 2;
      for (uint64_t table = at + 2; left > 0;) {
        const uint64_t classAndSlot = byte(table);
        if ((classAndSlot >> 4) > 1 || (classAndSlot & 15) > 3) break;
        uint64_t codes = 0;
        for (uint64_t i = 1; i <= 16; ++i) codes += byte(table + i);
        if (codes > 256) return false;
        left -= static_cast<int64_t>(17 + codes);
        table += 17 + codes;
      }
    }
    at += length;
  }
  return true;
}

// TGA is the one format the decoders read without a signature, so bytes
// that carry none of the others' are TGA. Its densest form is a run-length
// packet of 128 pixels in two bytes (header and a one-byte index): a header
// of a few bytes declaring millions of pixels otherwise had the decoder fill
// them all from nothing.
constexpr uint64_t kMaxTgaPixelsPerByte = 64;

inline bool HasImageSignature(const unsigned char* data, size_t size) {
  static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  static const unsigned char kPic[4] = {0x53, 0x80, 0xF6, 0x34};
  const auto starts = [&](const void* magic, size_t n) {
    return size >= n && std::memcmp(data, magic, n) == 0;
  };
  return starts(kPng, 8) || starts("BM", 2) || starts("\xFF\xD8", 2) || starts("GIF8", 4) ||
         starts("8BPS", 4) || starts("#?", 2) || starts(kPic, 4) ||
         (size >= 2 && data[0] == 'P' && data[1] >= '1' && data[1] <= '7');
}

inline bool ImageBytesHoldPixels(const unsigned char* data, size_t size, int width, int height) {
  if (data == nullptr || width <= 0 || height <= 0) return false;
  const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  if (size >= 30 && data[0] == 'B' && data[1] == 'M') {
    const uint64_t offset = ImageLittleEndian(data + 10, 4);
    const bool os2 = ImageLittleEndian(data + 14, 4) == 12;
    const uint64_t bits = ImageLittleEndian(data + (os2 ? 24 : 28), 2);
    const uint32_t compression = os2 || size < 34 ? 0 : ImageLittleEndian(data + 30, 4);
    // Plain rows (bit fields included): every row is stored, padded to 4
    // bytes; the last row's padding may be missing.
    if (compression == 0 || compression == 3 || compression == 6) {
      const uint64_t row = (static_cast<uint64_t>(width) * bits + 31) / 32 * 4;
      const uint64_t last = (static_cast<uint64_t>(width) * bits + 7) / 8;
      return offset + row * static_cast<uint64_t>(height - 1) + last <= size;
    }
  }
  static const unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (size >= 8 && std::memcmp(data, kPngSignature, 8) == 0 && !PngChunksFit(data, size))
    return false;
  if (size >= 2 && data[0] == 'P' && (data[1] == '5' || data[1] == '6'))
    return pixels * (data[1] == '6' ? 3 : 1) <= size;
  if (!HasImageSignature(data, size))
    return pixels <= static_cast<uint64_t>(size) * kMaxTgaPixelsPerByte;
  return pixels <= static_cast<uint64_t>(size) * kMaxPixelsPerByte;
}

}  // namespace dz
