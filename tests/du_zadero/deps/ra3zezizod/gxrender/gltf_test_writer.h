// Writes small glTF 2.0 documents (JSON with one base64 buffer) for model
// import tests and benchmarks: accessors from plain arrays, nodes, meshes,
// skins and animations are added to doc() by the caller.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace gxtest {

class GltfWriter {
 public:
  GltfWriter();
  // Each returns the accessor index. `type` is "SCALAR", "VEC2", "VEC3" or "VEC4".
  int AddFloats(const std::vector<float>& values, const char* type, bool with_bounds = false);
  int AddUShorts(const std::vector<uint16_t>& values, const char* type);
  int AddIndices(const std::vector<uint32_t>& values);
  nlohmann::json& doc() { return doc_; }
  // The finished document; the writer can't be used afterwards.
  std::string Finish();

 private:
  int AddView(const void* data, size_t size);
  int AddAccessor(int view, int component_type, size_t count, const char* type);

  nlohmann::json doc_;
  std::vector<uint8_t> bytes_;
};

std::string Base64(const std::vector<uint8_t>& bytes);

// A finished document as a binary glTF: its inline buffer moved to the
// binary chunk, the JSON chunk padded with spaces to at least `least` bytes
// and to a multiple of four, and `claimed` bytes more in that chunk's length
// than it holds.
std::string BinaryGltf(nlohmann::json doc, size_t least = 0, uint32_t claimed = 0);

}  // namespace gxtest
