// The UTF-8 byte order mark some editors and exporters write before a text
// file. It is no content, yet a reader that does not expect it takes it for
// part of the first word: the OBJ readers dropped the first line (shifting
// every index after it), the glTF and ASCII FBX readers refused the file.
// Every reader of text models and meshes skips it first.
#pragma once

#include <cstddef>
#include <cstring>

namespace dz {

// 3 when `bytes` start with the mark, else 0.
inline size_t Utf8MarkLength(const void* bytes, size_t size) {
  return bytes != nullptr && size >= 3 && std::memcmp(bytes, "\xEF\xBB\xBF", 3) == 0 ? 3 : 0;
}

}  // namespace dz
