#include "effect3d/model_side_files.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <nlohmann/json.hpp>

#include "dz/text_mark.h"

#include "utils/package/file_name_helpers.h"

namespace dovoradad {
namespace ar {
namespace effect {

namespace {

using Json = nlohmann::json;

void AddName(std::string name, std::vector<std::string>& out) {
  std::replace(name.begin(), name.end(), '\\', '/');
  while (name.compare(0, 2, "./") == 0) name.erase(0, 2);
  if (name.empty() || name[0] == '/' || name.compare(0, 5, "data:") == 0 ||
      name.find("://") != std::string::npos)
    return;
  if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(std::move(name));
}

// The "uri" of every buffer and image of a glTF document.
void GltfNames(const char* text, size_t size, std::vector<std::string>& out) {
  const Json document = Json::parse(text, text + size, nullptr, false);
  if (!document.is_object()) return;
  for (const char* list : {"buffers", "images"}) {
    const auto entries = document.find(list);
    if (entries == document.end() || !entries->is_array()) continue;
    for (const Json& entry : *entries) {
      if (!entry.is_object()) continue;
      const auto uri = entry.find("uri");
      if (uri != entry.end() && uri->is_string()) AddName(uri->get<std::string>(), out);
    }
  }
}

uint32_t ReadU32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A binary glTF: 12-byte header, then the JSON chunk (length, "JSON", text).
void GlbNames(const unsigned char* data, size_t size, std::vector<std::string>& out) {
  if (size < 20 || std::memcmp(data, "glTF", 4) != 0 || std::memcmp(data + 16, "JSON", 4) != 0)
    return;
  const uint64_t length = ReadU32(data + 12);
  if (length > size - 20) return;
  GltfNames(reinterpret_cast<const char*>(data + 20), static_cast<size_t>(length), out);
}

// "mtllib <name>" lines; the name runs to the end of its line, as the
// importer reads it (blanks after it included, a carriage return not).
void ObjNames(const char* text, size_t size, std::vector<std::string>& out) {
  const char* const end = text + size;
  for (const char* line = text; line < end;) {
    const char* stop = static_cast<const char*>(std::memchr(line, '\n', size_t(end - line)));
    if (!stop) stop = end;
    const char* p = line;
    while (p < stop && (*p == ' ' || *p == '\t')) ++p;
    if (stop - p > 7 && std::memcmp(p, "mtllib", 6) == 0 && (p[6] == ' ' || p[6] == '\t')) {
      const char* first = p + 7;
      const char* last = stop;
      while (first < last && (*first == ' ' || *first == '\t')) ++first;
      if (last > first && last[-1] == '\r') --last;
      AddName(std::string(first, last), out);
    }
    line = stop + 1;
  }
}

}  // namespace

std::vector<std::string> ModelSideFiles(const std::string& modelPath, const unsigned char* data,
                                        size_t size) {
  std::vector<std::string> names;
  if (!data || size == 0) return names;
  // A first "mtllib" line behind a byte order mark names its file too.
  const size_t mark = dz::Utf8MarkLength(data, size);
  const char* text = reinterpret_cast<const char*>(data) + mark;
  size -= mark;
  if (EndsWithIgnoreCase(modelPath, ".gltf"))
    GltfNames(text, size, names);
  else if (EndsWithIgnoreCase(modelPath, ".glb"))
    GlbNames(data + mark, size, names);
  else if (EndsWithIgnoreCase(modelPath, ".obj"))
    ObjNames(text, size, names);
  return names;
}

}  // namespace effect
}  // namespace ar
}  // namespace dovoradad
