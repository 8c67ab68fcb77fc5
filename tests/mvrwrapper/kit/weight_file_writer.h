// Writes weight files in both layouts, so tests build their inputs from
// values they chose.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace mvr_test {

using WeightEntry = std::pair<std::string, std::vector<float>>;

// Flat layout: preamble 6,0,0,0; reserved; count; (name, 0, n) headers; the
// values entry after entry.
std::string writeWeightFileV0(const std::vector<WeightEntry>& entries);

struct WeightRecord {
  uint32_t nameIndex;
  std::vector<std::vector<float>> groups;
};

// Sectioned layout: preamble 6,1,0,0, the 28-byte header, then name table,
// record table, section table, blob table and data area in that order.
struct WeightFileV1 {
  std::vector<std::string> names;
  std::vector<WeightRecord> records;
  uint32_t sectionEntrySize = 20;
  uint32_t blobEntrySize = 16;
  // Section entries (type, offset, size, count) written before the real
  // ones, and blob entries (type, offset) before the data entry.
  std::vector<std::array<uint32_t, 4>> leadingSections;
  std::vector<std::array<uint32_t, 2>> leadingBlobs;
};

std::string writeWeightFile(const WeightFileV1& file);

// Little-endian 32-bit word at byte offset `at`.
void putU32(std::string& bytes, size_t at, uint32_t value);
uint32_t getU32(const std::string& bytes, size_t at);

}  // namespace mvr_test
