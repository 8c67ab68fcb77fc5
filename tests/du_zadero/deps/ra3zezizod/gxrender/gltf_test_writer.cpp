/*
 * Builds small glTF 2.0 assets in memory. Each added array goes to the end of one shared byte
 * buffer, while a buffer view and an accessor describing it go into the JSON document, and the
 * accessor's index is returned. The bytes enter the document only at the end, as a base64 data
 * URI, so arrays must be added before that. A free function can then take the finished text,
 * parsed again, and repack it as a binary container.
 */
#include "gltf_test_writer.h"

#include "base64_text.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace gxtest {

std::string Base64(const std::vector<uint8_t>& bytes) { return Base64(bytes.data(), bytes.size()); }

std::string BinaryGltf(nlohmann::json doc, size_t least, uint32_t claimed) {
  const std::string uri = doc["buffers"][0]["uri"];
  const std::string text = uri.substr(uri.find(',') + 1);
  int capacity = dovoradad::base64_decoded_size(static_cast<int>(text.size()));
  std::string bin(static_cast<size_t>(capacity), '\0');
  dovoradad::base64_decode(text.data(), static_cast<int>(text.size()), reinterpret_cast<unsigned char*>(&bin[0]),
                           &capacity);
  // The binary chunk is rounded up to four bytes with zeros: 5 decoded bytes become 8.
  bin.resize((static_cast<size_t>(capacity) + 3) / 4 * 4, '\0');
  doc["buffers"][0].erase("uri");
  std::string json = doc.dump();
  // Trailing spaces are legal JSON whitespace, so the chunk still parses after padding. With
  // `least` 10, a shorter text grows to 10 and then to 12.
  json.resize(std::max(json.size(), least), ' ');
  json.resize((json.size() + 3) / 4 * 4, ' ');
  auto le32 = [](size_t v) {
    return std::string{static_cast<char>(v & 0xff), static_cast<char>(v >> 8 & 0xff),
                       static_cast<char>(v >> 16 & 0xff), static_cast<char>(v >> 24 & 0xff)};
  };
  // 28 is the 12-byte file header plus two 8-byte chunk headers. `claimed` inflates the JSON
  // chunk's length only; the total stays true.
  return "glTF" + le32(2) + le32(28 + json.size() + bin.size()) + le32(json.size() + claimed) + "JSON" + json +
         le32(bin.size()) + std::string("BIN\0", 4) + bin;
}

GltfWriter::GltfWriter() {
  doc_["asset"] = {{"version", "2.0"}};
  doc_["bufferViews"] = nlohmann::json::array();
  doc_["accessors"] = nlohmann::json::array();
}

int GltfWriter::AddView(const void* data, size_t size) {
  const size_t offset = bytes_.size();
  bytes_.resize(offset + size);
  std::memcpy(bytes_.data() + offset, data, size);
  while (bytes_.size() % 4) bytes_.push_back(0);
  // The length leaves out the padding: three 16-bit values give 6 here, yet the next view starts 8
  // bytes on.
  doc_["bufferViews"].push_back({{"buffer", 0}, {"byteOffset", offset}, {"byteLength", size}});
  return static_cast<int>(doc_["bufferViews"].size()) - 1;
}

int GltfWriter::AddAccessor(int view, int component_type, size_t count, const char* type) {
  doc_["accessors"].push_back({{"bufferView", view}, {"componentType", component_type}, {"count", count}, {"type", type}});
  return static_cast<int>(doc_["accessors"].size()) - 1;
}

static size_t Components(const char* type) {
  const std::string t(type);
  // VEC4 takes the final branch.
  return t == "SCALAR" ? 1 : t == "VEC2" ? 2 : t == "VEC3" ? 3 : t == "MAT4" ? 16 : 4;
}

int GltfWriter::AddFloats(const std::vector<float>& values, const char* type, bool with_bounds) {
  const size_t n = Components(type);
  const int index = AddAccessor(AddView(values.data(), values.size() * sizeof(float)), 5126, values.size() / n, type);
  if (with_bounds) {
    // The bounds start inverted, so the first value of each component replaces both.
    std::vector<float> lo(n, std::numeric_limits<float>::max()), hi(n, -std::numeric_limits<float>::max());
    for (size_t i = 0; i < values.size(); ++i) {
      lo[i % n] = std::min(lo[i % n], values[i]);
      hi[i % n] = std::max(hi[i % n], values[i]);
    }
    doc_["accessors"][index]["min"] = lo;
    doc_["accessors"][index]["max"] = hi;
  }
  return index;
}

int GltfWriter::AddUShorts(const std::vector<uint16_t>& values, const char* type) {
  return AddAccessor(AddView(values.data(), values.size() * sizeof(uint16_t)), 5123, values.size() / Components(type),
                     type);
}

int GltfWriter::AddIndices(const std::vector<uint32_t>& values) {
  return AddAccessor(AddView(values.data(), values.size() * sizeof(uint32_t)), 5125, values.size(), "SCALAR");
}

std::string GltfWriter::Finish() {
  doc_["buffers"] = nlohmann::json::array(
      {{{"byteLength", bytes_.size()}, {"uri", "data:application/octet-stream;base64," + Base64(bytes_)}}});
  return doc_.dump();
}

}  // namespace gxtest
