#include "gltf_document_check.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "scene_json.h"

namespace gxrender {
namespace {

uint32_t GltfLe32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// The JSON text of a glTF document, or false when the bytes are not one.
// A binary document keeps its JSON in the first chunk after the 12-byte
// header; a chunk longer than the bytes is left to the importer, which
// refuses it.
bool GltfJsonText(const unsigned char* bytes, size_t size, std::string* json) {
  if (size >= 20 && std::memcmp(bytes, "glTF", 4) == 0) {
    const uint64_t length = GltfLe32(bytes + 12);
    if (std::memcmp(bytes + 16, "JSON", 4) != 0 || 20 + length > size) return false;
    json->assign(reinterpret_cast<const char*>(bytes + 20), static_cast<size_t>(length));
    return true;
  }
  size_t i = 0;
  while (i < size && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n'))
    ++i;
  if (i == size || bytes[i] != '{') return false;
  json->assign(reinterpret_cast<const char*>(bytes + i), size - i);
  return true;
}

const char kNoNode[] = "a glTF animation channel names no node of the document";

}  // namespace

const char* GltfDocumentFault(const void* data, size_t size) {
  std::string json;
  if (data == nullptr || !GltfJsonText(static_cast<const unsigned char*>(data), size, &json))
    return nullptr;
  picojson::value root;
  std::string error;
  const char* refused = nullptr;
  // Other text the JSON reader refuses is refused by the importer as well;
  // the importer's reader reads a member named twice (as its first) and
  // recurses through any nesting.
  if (!scenejson::Parse(json.data(), json.data() + json.size(), &root, &error, true, &refused)) return refused;
  if (!root.is<picojson::object>()) return nullptr;
  const picojson::object& document = root.get<picojson::object>();
  if (scenejson::Object(document, "asset") == nullptr) return nullptr;
  const picojson::array* animations = scenejson::Array(document, "animations");
  if (animations == nullptr) return nullptr;
  const picojson::array* nodes = scenejson::Array(document, "nodes");
  const double nodeCount = nodes ? static_cast<double>(nodes->size()) : 0.0;
  for (const picojson::value& animation : *animations) {
    if (!animation.is<picojson::object>()) continue;
    const picojson::array* channels = scenejson::Array(animation.get<picojson::object>(), "channels");
    if (channels == nullptr) continue;
    for (const picojson::value& channel : *channels) {
      if (!channel.is<picojson::object>()) continue;
      const picojson::object* target = scenejson::Object(channel.get<picojson::object>(), "target");
      double node = -1.0;
      if (target == nullptr || !scenejson::Number(*target, "node", &node) || !(node >= 0.0 && node < nodeCount))
        return kNoNode;
    }
  }
  return nullptr;
}

}  // namespace gxrender
