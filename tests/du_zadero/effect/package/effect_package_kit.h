// Test kit of the effect package suites: images, buffers, temporary package
// folders and archive patching.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "utils/package/memory_buffer.h"

namespace dz_test {

using Members = std::vector<std::pair<std::string, std::string>>;

// RGBA pixels of a w x h test pattern: (x, y, x ^ y, 255) in bytes.
std::vector<unsigned char> PatternPixels(int width, int height);
// The pattern as a PNG file.
std::string PatternPng(int width, int height);
// A grey PNG: small file, full decoding cost.
std::string SolidPng(int width, int height);

// A PNG of w x h RGBA pixels (rows packed).
std::string RgbaPng(int width, int height, const std::vector<unsigned char>& pixels);
// A PNG of one colour.
std::string ColourPng(int width, int height, unsigned char r, unsigned char g, unsigned char b,
                      unsigned char a);

// One 4 x 4 ETC2 RGB8 block of one colour: individual mode, both halves base
// 0x8 (136), table 0, every pixel index 0 (+2): every channel 138.
std::string SolidEtc2RgbBlock();
// The RGBA8 (EAC) block: alpha 255 in front of the colour block.
std::string SolidEtc2RgbaBlock();
// A w x h image (sides rounded up to blocks) of such blocks.
std::string SolidEtc2Image(int width, int height, bool rgba);

// Members of a 2D sticker part "<package>/<part>": its frame files
// "<package>/<part>/<part>_NNN.<ext>", one per entry of `frames`.
Members StickerPartFrames(const std::string& package, const std::string& part,
                          const std::vector<std::string>& frames, const std::string& ext = "png");
// The tile sheet of a part: "<package>/<part>.png" (the part's folder name
// with an image extension).
Members StickerTileSheet(const std::string& package, const std::string& part,
                         const std::string& png);

std::shared_ptr<dovoradad::ar::GXMemoryBuffer> ToBuffer(const std::string& bytes);

// A zip of the members (package description first when given).
std::string ZipOf(const Members& members, bool store = false);

// Overwrites the stated compressed and uncompressed sizes of every central
// directory record of a zip.
std::string WithStatedSizes(std::string zip, uint32_t size);
// Overwrites only the stated uncompressed size, of the named member's record
// or, for an empty name, of every record.
std::string WithStatedInflatedSize(std::string zip, uint32_t size, const std::string& member = "");

// Sets the encrypted bit of the named member's local and central headers,
// as an archiver writes it for a member it encrypted.
std::string WithEncryptedFlag(std::string zip, const std::string& member);

// A fresh folder under the temporary folder, removed with its contents.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  // Writes `bytes` to path() + "/" + relative, making the folders between.
  void Write(const std::string& relative, const std::string& bytes) const;
  void Link(const std::string& target, const std::string& relative) const;

 private:
  std::string path_;
};

}  // namespace dz_test
