/*
 * Builds a cube's vertices and indices in memory, packs them into one byte buffer and returns a
 * glTF JSON text that carries this buffer inside itself as a base64 data URI. The geometry has to
 * come first, because the lengths, offsets and counts in the JSON are computed from it; the
 * encoded bytes are filled in last.
 */
#include "cube_gltf.h"

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

std::string Base64(const std::vector<uint8_t>& bytes) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < bytes.size(); i += 3) {
    // Three bytes form a 24-bit group that is cut into four 6-bit characters; bytes past the end
    // count as zero here and become '=' below. The single byte 0x4D gives 0x4D0000, so alphabet
    // positions 19 and 16, and the text TQ==.
    const uint32_t n = (uint32_t(bytes[i]) << 16) | (i + 1 < bytes.size() ? uint32_t(bytes[i + 1]) << 8 : 0) |
                       (i + 2 < bytes.size() ? uint32_t(bytes[i + 2]) : 0);
    out += kAlphabet[(n >> 18) & 63];
    out += kAlphabet[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(n >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[n & 63] : '=';
  }
  return out;
}

}  // namespace

// A unit cube (-1..1): four vertices per face so every face keeps its own
// normal; positions, then normals, then 16-bit indices in one buffer.
std::string CubeGltf() {
  std::vector<float> positions, normals;
  std::vector<uint16_t> indices;
  for (int axis = 0; axis < 3; ++axis) {
    for (int sign : {1, -1}) {
      const int u = (axis + 1) % 3, v = (axis + 2) % 3;
      const uint16_t base = uint16_t(positions.size() / 3);
      const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
      for (const auto& c : corners) {
        float p[3], n[3] = {0, 0, 0};
        p[axis] = float(sign);
        // Mirroring u on the negative side keeps both triangles counter-clockwise seen from
        // outside. For axis 0 and sign -1 the first edges run along -y and +z, whose cross product
        // points to -x, as the normal does; without the factor the winding would contradict the
        // normal.
        p[u] = c[0] * float(sign);
        p[v] = c[1];
        n[axis] = float(sign);
        positions.insert(positions.end(), p, p + 3);
        normals.insert(normals.end(), n, n + 3);
      }
      for (uint16_t k : {0, 1, 2, 0, 2, 3}) indices.push_back(uint16_t(base + k));
    }
  }
  std::vector<uint8_t> buffer;
  auto append = [&](const void* data, size_t size) {
    const auto* b = static_cast<const uint8_t*>(data);
    buffer.insert(buffer.end(), b, b + size);
  };
  append(positions.data(), positions.size() * 4);
  append(normals.data(), normals.size() * 4);
  append(indices.data(), indices.size() * 2);
  const size_t count = positions.size() / 3, p_size = positions.size() * 4, i_size = indices.size() * 2;
  char text[2048];
  std::snprintf(text, sizeof text,
                R"({"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}],
  "nodes": [{"name": "cube", "mesh": 0}],
  "meshes": [{"name": "cube", "primitives": [{"attributes": {"POSITION": 0, "NORMAL": 1}, "indices": 2, "material": 0}]}],
  "materials": [{"name": "paint"}],
  "buffers": [{"byteLength": %zu, "uri": "data:application/octet-stream;base64,%s"}],
  "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": %zu}, {"buffer": 0, "byteOffset": %zu, "byteLength": %zu},
                  {"buffer": 0, "byteOffset": %zu, "byteLength": %zu}],
  "accessors": [{"bufferView": 0, "componentType": 5126, "count": %zu, "type": "VEC3", "min": [-1, -1, -1], "max": [1, 1, 1]},
                {"bufferView": 1, "componentType": 5126, "count": %zu, "type": "VEC3"},
                {"bufferView": 2, "componentType": 5123, "count": %zu, "type": "SCALAR"}]})",
                buffer.size(), "%s", p_size, p_size, p_size, 2 * p_size, i_size, count, count, indices.size());
  std::string json = text;
  // The format call was handed a literal "%s" for the URI, so the placeholder survives it and the
  // encoded data takes no room in the fixed text array.
  json.replace(json.find("%s"), 2, Base64(buffer));
  return json;
}

