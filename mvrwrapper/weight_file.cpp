// Weight file reader. Every count and offset comes from the file and is
// checked before use; nothing is allocated ahead of the bytes that back it.
#include "mvrwrapper/weight_file.h"

#include <cstdint>
#include <cstring>
#include <utility>

namespace hpc {
namespace mvrwrapper {
namespace {

// Values (and table bytes) are read this many at a time, so a count larger
// than the file costs at most one chunk before the short read shows.
constexpr size_t kChunkValues = 16 * 1024;
constexpr size_t kChunkBytes = kChunkValues * 4;
constexpr size_t kSectionEntrySize = 20;
constexpr size_t kBlobEntrySize = 16;

bool readFully(InputStream& stream, void* buffer, size_t n) {
  unsigned char* p = static_cast<unsigned char*>(buffer);
  while (n > 0) {
    const size_t got = stream.read(p, n);
    if (got == 0 || got > n) return false;
    p += got;
    n -= got;
  }
  return true;
}

uint32_t loadU32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

bool readU32(InputStream& stream, uint32_t& out) {
  unsigned char bytes[4];
  if (!readFully(stream, bytes, 4)) return false;
  out = loadU32(bytes);
  return true;
}

// Appends n little-endian float32 values to values (or skips them when
// values is null).
bool readFloats(InputStream& stream, uint64_t n, std::vector<float>* values) {
  std::vector<unsigned char> chunk(n < kChunkValues ? static_cast<size_t>(n) * 4 : kChunkBytes);
  unsigned char* buffer = chunk.data();
  while (n > 0) {
    const size_t m = n < kChunkValues ? static_cast<size_t>(n) : kChunkValues;
    if (!readFully(stream, buffer, m * 4)) return false;
    if (values != nullptr) {
      const size_t at = values->size();
      values->resize(at + m);
      for (size_t i = 0; i < m; ++i) {
        const uint32_t bits = loadU32(buffer + 4 * i);
        std::memcpy(&(*values)[at + i], &bits, 4);
      }
    }
    n -= m;
  }
  return true;
}

// Reads n bytes into out in chunks.
bool readBytes(InputStream& stream, uint64_t n, std::vector<unsigned char>& out) {
  out.clear();
  while (n > 0) {
    const size_t m = n < kChunkBytes ? static_cast<size_t>(n) : kChunkBytes;
    const size_t at = out.size();
    out.resize(at + m);
    if (!readFully(stream, out.data() + at, m)) return false;
    n -= m;
  }
  return true;
}

bool seekTo(InputStream& stream, uint32_t offset) { return stream.seek(offset, 0) == offset; }

bool readVersion0(InputStream& stream, WeightMap& out) {
  uint32_t reserved, count;
  if (!readU32(stream, reserved) || !readU32(stream, count)) return false;
  // Headers grow with the bytes read (at least five per header), never with
  // the count alone.
  std::vector<std::pair<std::string, uint32_t>> headers;
  for (uint32_t i = 0; i < count; ++i) {
    std::string name;
    for (int c = stream.getc(); c != 0; c = stream.getc()) {
      if (c < 0) return false;
      name.push_back(static_cast<char>(c));
    }
    uint32_t n;
    if (!readU32(stream, n)) return false;
    headers.emplace_back(std::move(name), n);
  }
  for (const auto& header : headers) {
    const bool fresh = out.find(header.first) == out.end();
    std::vector<float> values;
    if (!readFloats(stream, header.second, fresh ? &values : nullptr)) return false;
    if (fresh) out.emplace(header.first, std::move(values));
  }
  return true;
}

struct Section {
  uint32_t type = 0, offset = 0, size = 0, count = 0;
  bool found = false;
};

// Reads `count` entries of `entrySize` bytes (at most `maxSize`, missing
// trailing bytes 0) and calls take(words) for each. Entries of 0 bytes all
// have type 0, so no table of them can hold what the reader looks for; they
// are refused at once instead of looping up to 2^32 times over nothing.
template <class Take>
bool readTable(InputStream& stream, uint32_t offset, uint32_t count, uint32_t entrySize,
               size_t maxSize, Take take) {
  if (entrySize == 0 || entrySize > maxSize || !seekTo(stream, offset)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    unsigned char entry[kSectionEntrySize] = {};
    if (!readFully(stream, entry, entrySize)) return false;
    take(entry);
  }
  return true;
}

bool readVersion1(InputStream& stream, WeightMap& out) {
  unsigned char header[28];
  if (!readFully(stream, header, sizeof header)) return false;
  const uint32_t sectionOffset = loadU32(header + 4);
  const uint32_t sectionCount = loadU32(header + 8);
  const uint32_t sectionSize = loadU32(header + 12);
  const uint32_t blobOffset = loadU32(header + 16);
  const uint32_t blobCount = loadU32(header + 20);
  const uint32_t blobSize = loadU32(header + 24);

  Section names, records;
  if (!readTable(stream, sectionOffset, sectionCount, sectionSize, kSectionEntrySize,
                 [&](const unsigned char* e) {
                   Section s{loadU32(e), loadU32(e + 4), loadU32(e + 8), loadU32(e + 12), true};
                   if (s.type == 1) names = s;
                   if (s.type == 2) records = s;
                 }))
    return false;
  if (!names.found || !records.found) return false;

  bool haveData = false;
  uint32_t dataOffset = 0;
  if (!readTable(stream, blobOffset, blobCount, blobSize, kBlobEntrySize,
                 [&](const unsigned char* e) {
                   if (loadU32(e) != 3) return;
                   haveData = true;
                   dataOffset = loadU32(e + 4);
                 }))
    return false;
  if (!haveData) return false;

  std::vector<unsigned char> bytes;
  if (!seekTo(stream, names.offset) || !readBytes(stream, names.size, bytes)) return false;
  std::vector<std::string> nameList;
  for (size_t start = 0; start < bytes.size();) {
    const void* zero = std::memchr(bytes.data() + start, 0, bytes.size() - start);
    const size_t end = zero != nullptr ? static_cast<size_t>(static_cast<const unsigned char*>(zero) - bytes.data())
                                       : bytes.size();
    nameList.emplace_back(reinterpret_cast<const char*>(bytes.data() + start), end - start);
    start = end + 1;
  }
  if (nameList.size() != names.count) return false;

  if (!seekTo(stream, records.offset) || !readBytes(stream, records.size, bytes)) return false;
  const size_t words = bytes.size() / 4;
  auto word = [&](size_t i) { return loadU32(bytes.data() + 4 * i); };
  // Record starts; every bound is compared by subtraction so a large k
  // cannot wrap.
  std::vector<size_t> starts;
  for (size_t pos = 0; pos < words;) {
    if (words - pos < 2) return false;
    const uint32_t k = word(pos + 1);
    if (k > words - pos - 2) return false;
    if (starts.size() == records.count) return false;
    starts.push_back(pos);
    pos += 2 + static_cast<size_t>(k);
  }
  if (starts.size() != records.count) return false;

  if (!seekTo(stream, dataOffset)) return false;
  std::map<std::string, std::vector<float>> remembered;
  for (const size_t pos : starts) {
    const uint32_t index = word(pos);
    if (index >= nameList.size()) return false;
    const uint32_t k = word(pos + 1);
    auto it = remembered.find(nameList[index]);
    const bool fresh = it == remembered.end();
    std::vector<float> values;
    for (uint32_t g = 0; g < k; ++g) {
      if (!readFloats(stream, word(pos + 2 + g), fresh ? &values : nullptr)) return false;
    }
    if (fresh) remembered.emplace(nameList[index], std::move(values));
  }
  for (auto& entry : remembered) out.emplace(entry.first, std::move(entry.second));
  return true;
}

}  // namespace

bool readWeightFile(InputStream& stream, WeightMap& out) {
  unsigned char preamble[4];
  if (!readFully(stream, preamble, 4)) return false;
  if (preamble[0] != 6 || preamble[2] != 0 || preamble[3] != 0) return false;
  if (preamble[1] == 0) return readVersion0(stream, out);
  if (preamble[1] == 1) return readVersion1(stream, out);
  return false;
}

}  // namespace mvrwrapper
}  // namespace hpc
