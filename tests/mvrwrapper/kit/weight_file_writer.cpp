/*
 * Turns lists of floats into weight file bytes in either of two layouts, and patches or reads
 * single words of the result. Both writers go through appendU32, which emits the low byte first
 * whatever the host's byte order. The sectioned writer first fills separate name, record and data
 * buffers, works out the table offsets from their sizes, and then appends the parts in that same
 * order, so a part moved in the output needs its offset moved too.
 */
#include "weight_file_writer.h"

#include <cstring>

namespace mvr_test {
namespace {

void appendU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

void appendFloats(std::string& out, const std::vector<float>& values) {
  for (const float v : values) {
    uint32_t bits;
    // The bits are copied, not converted, so NaN payloads and the sign of -0 reach the file
    // unchanged.
    std::memcpy(&bits, &v, 4);
    appendU32(out, bits);
  }
}

// The first `size` bytes of the given words (0 beyond them).
void appendEntry(std::string& out, std::vector<uint32_t> words, uint32_t size) {
  std::string full;
  for (const uint32_t w : words) appendU32(full, w);
  // Cuts or pads the entry: five words are 20 bytes, so size 24 adds four zero bytes and size 16
  // drops the last word.
  full.resize(size, '\0');
  out += full;
}

}  // namespace

void putU32(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

uint32_t getU32(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

std::string writeWeightFileV0(const std::vector<WeightEntry>& entries) {
  // The length is given because the literal holds zero bytes, at the first of which the string
  // would otherwise end.
  std::string out("\x06\x00\x00\x00", 4);
  appendU32(out, 0);
  appendU32(out, static_cast<uint32_t>(entries.size()));
  for (const auto& e : entries) {
    out += e.first;
    out.push_back('\0');
    appendU32(out, static_cast<uint32_t>(e.second.size()));
  }
  for (const auto& e : entries) appendFloats(out, e.second);
  return out;
}

std::string writeWeightFile(const WeightFileV1& file) {
  std::string names;
  for (const auto& n : file.names) {
    names += n;
    names.push_back('\0');
  }
  std::string records;
  std::string data;
  for (const auto& r : file.records) {
    appendU32(records, r.nameIndex);
    appendU32(records, static_cast<uint32_t>(r.groups.size()));
    for (const auto& g : r.groups) {
      appendU32(records, static_cast<uint32_t>(g.size()));
      appendFloats(data, g);
    }
  }
  // 4 preamble bytes and the seven header words below, 28 bytes, come before the names.
  const uint32_t namesAt = 32;
  const uint32_t recordsAt = namesAt + static_cast<uint32_t>(names.size());
  const uint32_t sectionsAt = recordsAt + static_cast<uint32_t>(records.size());
  const uint32_t sectionCount = static_cast<uint32_t>(file.leadingSections.size()) + 2;
  const uint32_t blobsAt = sectionsAt + sectionCount * file.sectionEntrySize;
  const uint32_t blobCount = static_cast<uint32_t>(file.leadingBlobs.size()) + 1;
  const uint32_t dataAt = blobsAt + blobCount * file.blobEntrySize;

  std::string out("\x06\x01\x00\x00", 4);
  for (const uint32_t w : {0u, sectionsAt, sectionCount, file.sectionEntrySize, blobsAt, blobCount,
                           file.blobEntrySize})
    appendU32(out, w);
  out += names;
  out += records;
  for (const auto& s : file.leadingSections) appendEntry(out, {s[0], s[1], s[2], s[3], 0}, file.sectionEntrySize);
  appendEntry(out, {1, namesAt, static_cast<uint32_t>(names.size()), static_cast<uint32_t>(file.names.size()), 0},
              file.sectionEntrySize);
  appendEntry(out, {2, recordsAt, static_cast<uint32_t>(records.size()),
                    static_cast<uint32_t>(file.records.size()), 0},
              file.sectionEntrySize);
  for (const auto& b : file.leadingBlobs) appendEntry(out, {b[0], b[1], 0, 0}, file.blobEntrySize);
  appendEntry(out, {3, dataAt, 0, 0}, file.blobEntrySize);
  out += data;
  return out;
}

}  // namespace mvr_test
