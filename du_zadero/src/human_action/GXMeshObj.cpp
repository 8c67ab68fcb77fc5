// The standard mesh file: "vt" texture coordinates, "f" faces of v/t
// corners and one "#head_regions [n0, n1, ...]" line of face counts. Lines
// are read as OBJ exporters write them: words separated by any run of
// blanks or tabs, CRLF line ends, a UTF-8 byte order mark before the text.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <istream>
#include <limits>
#include <memory>
#include <new>
#include <streambuf>
#include <string>

#include "dz/regular_file.h"
#include "dz/text_mark.h"
#include "human_action/GXMesh.h"
#include "utils/log.h"
#include "utils/string_helpers.h"

namespace dovoradad {

namespace {

// Read-only stream buffer over the caller's bytes (no copy).
class gx_membuf : public std::streambuf {
 public:
  gx_membuf(const char* bytes, size_t length) {
    char* p = const_cast<char*>(bytes);
    setg(p, p, p + length);
  }
};

struct ParsedObj {
  std::vector<std::array<float, 2>> texcoords;
  std::vector<MeshTriangle> faces;
  std::vector<int32_t> map;
  std::vector<int32_t> regionEnds;
  bool hasRegions = false;
  int64_t highestTexture = -1;  // highest 0-based texture index a face names
  int64_t vertexLines = 0;      // "v" lines so far, what a relative v counts back from
};

// A negative OBJ index counts back from the last line of its kind read so
// far (-1 is the latest): the 1-based index it stands for, below 1 when it
// reaches before the first. Skipping them as out of range left faces
// pointing at texture coordinate 0.
int64_t Absolute(int64_t index, int64_t so_far) { return index < 0 ? so_far + index + 1 : index; }

bool StartsWith(const std::string& line, const char* prefix) {
  return line.compare(0, std::strlen(prefix), prefix) == 0;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// The words of a line, one at a time. Splitting at single spaces read a
// tab-separated line as no line at all, and took a run of spaces for an
// empty number (0), so every later texture coordinate shifted or read
// wrong. Read one at a time, a face line of millions of corners (three
// count) costs no string per corner.
class Words {
 public:
  explicit Words(const std::string& line) : line_(line) {}
  bool next(std::string& word) {
    while (at_ < line_.size() && IsBlank(line_[at_])) ++at_;
    const size_t start = at_;
    while (at_ < line_.size() && !IsBlank(line_[at_])) ++at_;
    word.assign(line_, start, at_ - start);
    return at_ > start;
  }

 private:
  const std::string& line_;
  size_t at_ = 0;
};

void ParseRegions(const std::string& line, ParsedObj& obj) {
  const size_t open = line.find('['), close = line.rfind(']');
  if (open == std::string::npos || close == std::string::npos || close < open) return;
  std::vector<int32_t> ends;
  int64_t sum = 0;
  // The counts between the commas, read one at a time as the words are (a
  // comma at the end ends the list).
  std::string piece;
  for (size_t at = open + 1; at < close;) {
    const size_t comma = std::min(line.find(',', at), close);
    piece.assign(line, at, comma - at);
    at = comma + 1;
    // A negative count or a total past the int32 range makes no regions;
    // the count is checked before it is added, so the sum stays in range.
    const int64_t count = string_to_int64(piece);
    if (count < 0 || count > INT32_MAX) return;
    sum += count;
    if (sum > INT32_MAX) return;
    ends.push_back(static_cast<int32_t>(sum));
  }
  obj.regionEnds = std::move(ends);
  obj.hasRegions = true;
}

void ParseFace(Words& words, size_t buffer_length, ParsedObj& obj) {
  MeshTriangle face = {0, 0, 0};
  size_t corners = 0;
  std::string piece;
  // The record holds three corners; more are dropped.
  while (corners < 3 && words.next(piece)) {
    // v/t, v/t/n: the parts after the second are never read.
    const size_t slash = piece.find('/');
    if (slash == std::string::npos) continue;
    const size_t end = piece.find('/', slash + 1);
    const std::string parts[2] = {piece.substr(0, slash),
                                  piece.substr(slash + 1, end == std::string::npos ? end : end - slash - 1)};
    // Both parts are 1-based (or relative) and read in 64 bits, so each is
    // checked against its range before anything is subtracted (the file's
    // counts are far from the int64 limits). t names a texture coordinate:
    // no file of this length holds more "vt" lines than bytes. v names a
    // detected vertex (the model's size is checked where the mesh is
    // remapped); a v of 0 or below would store -1, the "unset" mark, or
    // overflow, and let a later corner decide the entry.
    const int64_t v = Absolute(string_to_int64(parts[0]), obj.vertexLines);
    const int64_t t = Absolute(string_to_int64(parts[1]), static_cast<int64_t>(obj.texcoords.size()));
    if (t < 1 || static_cast<uint64_t>(t) > buffer_length) continue;
    if (v < 1 || v > INT32_MAX) continue;
    face[corners++] = static_cast<int32_t>(t - 1);
    obj.highestTexture = std::max(obj.highestTexture, t - 1);
    const size_t entry = static_cast<size_t>(t - 1);
    if (obj.map.size() <= entry) obj.map.resize(entry + 1, -1);
    if (obj.map[entry] == -1) obj.map[entry] = static_cast<int32_t>(v - 1);
  }
  obj.faces.push_back(face);
}

}  // namespace

int GXMesh::loadStandardObj(const char* bytes, int length) {
  if (bytes == nullptr || length <= 0) return -1;
  ParsedObj obj;
  const size_t mark = dz::Utf8MarkLength(bytes, static_cast<size_t>(length));
  gx_membuf buffer(bytes + mark, static_cast<size_t>(length) - mark);
  std::istream in(&buffer);
  std::string line;
  while (std::getline(in, line)) {
    Words words(line);
    std::string key, u, v;
    if (!words.next(key)) continue;
    if (key[0] == '#') {
      if (StartsWith(key, "#head_regions")) ParseRegions(line, obj);
    } else if (key == "v") {
      ++obj.vertexLines;
    } else if (key == "vt") {
      if (words.next(u) && words.next(v)) obj.texcoords.push_back({string_to_float(u), string_to_float(v)});
    } else if (key == "f") {
      ParseFace(words, static_cast<size_t>(length), obj);
    }
  }
  if (obj.highestTexture >= static_cast<int64_t>(obj.texcoords.size())) {
    DZ_LOGE("standard obj: a face names texture coordinate %lld of %zu\n",
            static_cast<long long>(obj.highestTexture + 1), obj.texcoords.size());
    return -1;
  }
  std::lock_guard<std::mutex> guard(lock_);
  texcoords_ = std::move(obj.texcoords);
  standardFaces_ = std::move(obj.faces);
  textureIndexMap_ = std::move(obj.map);
  if (obj.hasRegions) regionEnds_ = std::move(obj.regionEnds);
  return 0;
}

int GXMesh::loadStandardObjFile(const char* path) {
  if (path == nullptr) return -1;
  FILE* opened = nullptr;
  uint64_t size = 0;
  const dz::FileOpen result = dz::OpenRegularFile(path, &opened, &size);
  if (result != dz::FileOpen::kOpened) {
    DZ_LOGE("fail to read file %s because %s\n", path, dz::FileOpenWhy(result));
    return dz::FileOpenCode(result);
  }
  std::unique_ptr<FILE, int (*)(FILE*)> file(opened, &std::fclose);
  if (size > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) {
    DZ_LOGE("fail to read file %s because %s\n", path, "it is larger than 2^31 - 1 bytes");
    return -7;
  }
  if (size == 0) return -7;
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[static_cast<size_t>(size)]);
  if (!buffer) {
    DZ_LOGE("failed to allocate Buffer temp buffer");
    return -7;
  }
  if (std::fread(buffer.get(), 1, static_cast<size_t>(size), file.get()) != static_cast<size_t>(size)) {
    DZ_LOGE("failed to read Buffer: %s\n", path);
    return -7;
  }
  return loadStandardObj(buffer.get(), static_cast<int>(size));
}

}  // namespace dovoradad
