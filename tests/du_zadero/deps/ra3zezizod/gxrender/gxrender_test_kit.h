// Shared pieces of the engine tests: a thread-safe capture of the engine's
// reports, scratch files and encoded test images.
#pragma once

#include "base64_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace gxtest {

// Installs itself as the engine's log callback for its lifetime.
class ReportCapture {
 public:
  ReportCapture();
  ~ReportCapture();
  std::vector<std::string> lines() const;
  int Count(const std::string& line) const;
  bool Contains(const std::string& fragment) const;
  void Clear();
};

// A fresh scratch folder per test.
std::string ScratchDir();
void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> EncodePNG(int width, int height, int channels, const std::vector<uint8_t>& pixels);
std::vector<uint8_t> EncodeJPEG(int width, int height, const std::vector<uint8_t>& rgb);
// RGBA pixels where every pixel is `rgba`.
std::vector<uint8_t> Solid(int width, int height, uint8_t r, uint8_t g, uint8_t b, uint8_t a);

}  // namespace gxtest
