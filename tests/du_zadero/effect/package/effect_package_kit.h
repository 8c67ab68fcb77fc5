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

std::shared_ptr<dovoradad::ar::GXMemoryBuffer> ToBuffer(const std::string& bytes);

// A zip of the members (package description first when given).
std::string ZipOf(const Members& members, bool store = false);

// Overwrites the stated compressed and uncompressed sizes of every central
// directory record of a zip.
std::string WithStatedSizes(std::string zip, uint32_t size);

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
