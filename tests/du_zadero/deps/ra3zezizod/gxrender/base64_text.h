// Base64 text of a byte buffer for the tests' inline glTF buffers, through the
// library's encoder.
#pragma once

#include <cstddef>
#include <string>

#include "utils/base64.h"

namespace gxtest {

// Standard base64 with padding (inline glTF buffers).
inline std::string Base64(const void* data, size_t size) {
  // Test buffers stay far below the encoder's int limit.
  if (size == 0) return std::string();
  int capacity = dovoradad::base64_encoded_size(static_cast<int>(size));
  std::string out(static_cast<size_t>(capacity), '\0');
  if (!dovoradad::base64_encode(static_cast<const unsigned char*>(data), static_cast<int>(size), &out[0], &capacity))
    return std::string();
  out.resize(static_cast<size_t>(capacity));
  return out;
}

}  // namespace gxtest
