// Arbitrary bytes as the data words of a compressed blob: the first four
// bytes give the element count (below 2^20), the rest are the words.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "imgproc/cv_common_exception.h"
#include "weight_formats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  uint32_t elements = 0;
  std::memcpy(&elements, data, 4);
  std::vector<uint32_t> words((size - 4) / 4);
  if (!words.empty()) std::memcpy(words.data(), data + 4, words.size() * 4);
  try {
    protector::ExpandBlob(words, elements & 0xFFFFF);
  } catch (const CV_Common_DEV_Exception&) {
  }
  return 0;
}
