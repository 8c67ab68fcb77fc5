/*
 * Writes a CgBI PNG, with premultiplied BGRA rows in a raw deflate stream, and checks a decoder
 * against it. CgbiDisagreement encodes a small test picture with CgbiPng, decodes it and compares
 * the result with the straight-alpha RGBA it started from. An empty result means agreement;
 * otherwise the text gives the wrong size or the first pixel that is off.
 */
#include <zlib.h>

#include <cstdlib>
#include <string>

#include "picture_kit.h"

namespace dz_test {
namespace {

// Most significant byte first, as PNG stores its integers: 13 becomes 0, 0, 0, 13.
void Word(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void Chunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& body) {
  Word(png, static_cast<uint32_t>(body.size()));
  // Taken after the length is written, because the CRC covers the type and body but not the
  // length.
  const size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), body.begin(), body.end());
  Word(png, static_cast<uint32_t>(crc32(0, &png[start], static_cast<uInt>(png.size() - start))));
}

}  // namespace

std::vector<uint8_t> CgbiPng(int width, int height, const std::vector<uint8_t>& rgba) {
  std::vector<uint8_t> rows;
  for (int y = 0; y < height; ++y) {
    rows.push_back(0);  // no filter
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
      // Adding 127 rounds to nearest: 230 at alpha 128 gives 29567 / 255 = 115. At alpha 0 the
      // colour is lost.
      const auto premultiplied = [&](int c) { return static_cast<uint8_t>((p[c] * p[3] + 127) / 255); };
      rows.insert(rows.end(), {premultiplied(2), premultiplied(1), premultiplied(0), p[3]});
    }
  }
  z_stream stream{};
  // Negative window bits leave out the zlib header and checksum.
  deflateInit2(&stream, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);  // raw deflate
  // A buffer of deflateBound's size lets the single Z_FINISH call below complete the stream.
  std::vector<uint8_t> packed(deflateBound(&stream, static_cast<uLong>(rows.size())));
  stream.next_in = rows.data();
  stream.avail_in = static_cast<uInt>(rows.size());
  stream.next_out = packed.data();
  stream.avail_out = static_cast<uInt>(packed.size());
  deflate(&stream, Z_FINISH);
  packed.resize(stream.total_out);
  deflateEnd(&stream);
  std::vector<uint8_t> header;
  Word(header, static_cast<uint32_t>(width));
  Word(header, static_cast<uint32_t>(height));
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  Chunk(png, "CgBI", {0x50, 0x00, 0x20, 0x06});
  Chunk(png, "IHDR", header);
  Chunk(png, "IDAT", packed);
  Chunk(png, "IEND", {});
  return png;
}

std::string CgbiDisagreement(const PictureDecoder& decode) {
  const int width = 7, height = 5;
  const uint8_t alphas[4] = {255, 128, 64, 0};
  const uint8_t colours[3][3] = {{230, 40, 90}, {20, 200, 160}, {250, 250, 10}};
  std::vector<uint8_t> picture;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // The two index patterns differ, so the 35 pixels pair each colour with each alpha.
      const uint8_t* c = colours[(x + y) % 3];
      picture.insert(picture.end(), {c[0], c[1], c[2], alphas[(x + 2 * y) % 4]});
    }
  int w = 0, h = 0;
  const std::vector<uint8_t> ours = decode(CgbiPng(width, height, picture), &w, &h);
  // Checked first, so the loop below can index both buffers alike.
  if (w != width || h != height || ours.size() != picture.size())
    return "decoded " + std::to_string(w) + " x " + std::to_string(h) + " in " +
           std::to_string(ours.size()) + " bytes";
  for (size_t i = 0; i < ours.size(); i += 4) {
    const int alpha = picture[i + 3];
    // Premultiplied bytes keep a colour to within 255 / (2 alpha).
    const int tolerance = alpha == 0 ? 255 : 1 + 128 / alpha;
    for (int c = 0; c < 4; ++c) {
      // Alpha must match exactly. Colours may differ by 1 at alpha 255, 2 at 128 and 3 at 64; at
      // alpha 0 any colour passes.
      if (std::abs(ours[i + c] - picture[i + c]) <= (c == 3 ? 0 : tolerance)) continue;
      return "pixel " + std::to_string(i / 4 % width) + ", " + std::to_string(i / 4 / width) +
             " channel " + std::to_string(c) + " is " + std::to_string(ours[i + c]) + ", not " +
             std::to_string(picture[i + c]);
    }
  }
  return "";
}

}  // namespace dz_test
