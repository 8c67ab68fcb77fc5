// Weight file reader: both layouts, the structural failures, and inputs
// whose counts promise more than the file holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "largest_allocation.h"
#include "mvrwrapper/weight_file.h"
#include "weight_file_writer.h"

namespace hpc {
namespace mvrwrapper {
namespace {

using mvr_test::getU32;
using mvr_test::putU32;
using mvr_test::WeightFileV1;

bool read(const std::string& bytes, WeightMap& out) {
  MemoryInputStream stream(bytes.data(), bytes.size());
  return readWeightFile(stream, out);
}

// A stream that hands out at most three bytes per read, as a pipe might.
class TrickleStream : public MemoryInputStream {
 public:
  using MemoryInputStream::MemoryInputStream;
  size_t read(void* buffer, size_t n) override { return MemoryInputStream::read(buffer, n < 3 ? n : 3); }
};

// Counts read calls: a reader that loops over a count without consuming
// input shows here.
class CountingStream : public MemoryInputStream {
 public:
  using MemoryInputStream::MemoryInputStream;
  size_t read(void* buffer, size_t n) override {
    ++reads;
    return MemoryInputStream::read(buffer, n);
  }
  size_t reads = 0;
};

WeightFileV1 sampleV1() {
  WeightFileV1 f;
  f.names = {"fc", "conv1", "bn"};
  f.records = {{1, {{1, 2, 3}}}, {0, {{0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f}, {-1, -2}}}, {2, {}}};
  return f;
}

TEST(WeightFile, Version0) {
  WeightMap map;
  EXPECT_TRUE(read(mvr_test::writeWeightFileV0({}), map));
  EXPECT_TRUE(map.empty());

  // A repeated name keeps its first values; all values are consumed, so
  // the entry after it is read right.
  const std::string bytes = mvr_test::writeWeightFileV0(
      {{"conv1", {1, 2}}, {"conv1", {3, 4, 5}}, {"fc", {6}}, {"empty", {}}});
  EXPECT_TRUE(read(bytes, map));
  EXPECT_EQ((WeightMap{{"conv1", {1, 2}}, {"fc", {6}}, {"empty", {}}}), map);

  // Bytes after a complete file are left in the stream.
  WeightMap again;
  EXPECT_TRUE(read(bytes + "tail", again));
  EXPECT_EQ(map, again);

  // Names already in the map keep their values.
  WeightMap existing{{"fc", {42}}};
  EXPECT_TRUE(read(bytes, existing));
  EXPECT_EQ(std::vector<float>{42}, existing["fc"]);
}

TEST(WeightFile, Version1) {
  WeightMap map;
  ASSERT_TRUE(read(mvr_test::writeWeightFile(sampleV1()), map));
  EXPECT_EQ((WeightMap{{"bn", {}}, {"conv1", {1, 2, 3}}, {"fc", {0.5f, 1.5f, 2.5f, 3.5f, 4.5f, 5.5f, -1, -2}}}),
            map);

  // A later record of a remembered name is consumed but ignored.
  WeightFileV1 twice = sampleV1();
  twice.records.push_back({1, {{9, 9}}});
  twice.records.push_back({2, {{7}}});
  WeightMap m2;
  ASSERT_TRUE(read(mvr_test::writeWeightFile(twice), m2));
  EXPECT_EQ(map, m2);

  // Short entries: missing trailing bytes read as 0.
  WeightFileV1 shortEntries = sampleV1();
  shortEntries.sectionEntrySize = 16;
  shortEntries.blobEntrySize = 8;
  WeightMap m3;
  ASSERT_TRUE(read(mvr_test::writeWeightFile(shortEntries), m3));
  EXPECT_EQ(map, m3);

  // Partial reads of the stream change nothing.
  const std::string bytes = mvr_test::writeWeightFile(sampleV1());
  TrickleStream trickle(bytes.data(), bytes.size());
  WeightMap m4;
  ASSERT_TRUE(readWeightFile(trickle, m4));
  EXPECT_EQ(map, m4);
}

TEST(WeightFile, Version1LastEntryOfATypeCounts) {
  WeightFileV1 f = sampleV1();
  // Earlier name tables, record tables and data areas that would fail.
  f.leadingSections = {{1, 0, 4, 9}, {2, 0, 8, 1}, {7, 0, 0, 0}};
  f.leadingBlobs = {{3, 1}, {5, 0}};
  WeightMap map, expect;
  ASSERT_TRUE(read(mvr_test::writeWeightFile(f), map));
  ASSERT_TRUE(read(mvr_test::writeWeightFile(sampleV1()), expect));
  EXPECT_EQ(expect, map);
}

TEST(WeightFile, StructuralFailures) {
  const std::string v1 = mvr_test::writeWeightFile(sampleV1());
  const uint32_t sections = getU32(v1, 8);
  const uint32_t recordsAt = getU32(v1, sections + 20 + 4);
  const struct {
    const char* what;
    size_t at;
    uint32_t value;
  } patches[] = {
      {"section entry size 21", 16, 21},
      {"blob entry size 17", 28, 17},
      {"section entries of 0 bytes", 16, 0},
      {"blob entries of 0 bytes", 28, 0},
      {"section table past the end", 8, 0xFFFFFFF0u},
      {"blob table past the end", 20, static_cast<uint32_t>(v1.size() + 1)},
      {"no name table", sections, 4},
      {"no record table", sections + 20, 4},
      {"no data entry", sections + 40, 4},
      {"name count", sections + 12, 2},
      {"record count", sections + 20 + 12, 4},
      {"record count below the records", sections + 20 + 12, 2},
      {"record table shorter than its records", sections + 20 + 8, 20},
      {"record table ending one word into a record", sections + 20 + 8, 32},
      {"name index out of range", recordsAt, 3},
      {"k overruns the table", recordsAt + 4, 0xFFFFFFFFu},
      {"the last record's k one past the table", recordsAt + 32, 1},
      {"value count past the data", recordsAt + 8, 0x40000000u},
      {"data area past the end", sections + 44, static_cast<uint32_t>(v1.size() + 8)},
  };
  for (const auto& p : patches) {
    std::string bytes = v1;
    putU32(bytes, p.at, p.value);
    WeightMap map;
    EXPECT_FALSE(read(bytes, map)) << p.what;
  }

  for (const char* preamble :
       {"\x06\x01\x00\x01", "\x07\x00\x00\x00", "\x07\x01\x00\x00", "\x06\x02\x00\x00", "\x06\x00\x01\x00", "\x06\x01\x01\x00"}) {
    std::string bytes = v1;
    bytes.replace(0, 4, preamble, 4);
    WeightMap map;
    EXPECT_FALSE(read(bytes, map)) << int(preamble[0]) << int(preamble[1]) << int(preamble[2]) << int(preamble[3]);
  }

  // A file with no names and no records still needs both tables, each where
  // the file has bytes.
  const std::string empty = mvr_test::writeWeightFile(WeightFileV1{});
  WeightMap whole;
  EXPECT_TRUE(read(empty, whole));
  const uint32_t emptySections = getU32(empty, 8);
  const struct {
    const char* what;
    uint32_t at, value;
  } emptyPatches[] = {
      {"no name table", emptySections, 4},
      {"no record table", emptySections + 20, 4},
      {"name table past the end", emptySections + 4, 0xFFFFFF00u},
      {"record table past the end", emptySections + 24, 0xFFFFFF00u},
  };
  for (const auto& p : emptyPatches) {
    std::string bytes = empty;
    putU32(bytes, p.at, p.value);
    WeightMap map;
    EXPECT_FALSE(read(bytes, map)) << p.what;
  }
}

TEST(WeightFile, EveryTruncationFails) {
  const std::string files[] = {
      mvr_test::writeWeightFileV0({{"conv1", {1, 2}}, {"fc", {3, 4, 5}}}),
      mvr_test::writeWeightFile(sampleV1()),
  };
  for (const std::string& full : files) {
    for (size_t n = 0; n < full.size(); ++n) {
      WeightMap map;
      EXPECT_FALSE(read(full.substr(0, n), map)) << n << " of " << full.size();
    }
  }
}

// Counts that promise gigabytes in a small file fail without any allocation
// larger than one read chunk (64 KiB).
TEST(WeightFile, HugeCountsInATinyFile) {
  std::vector<std::string> files;
  // Version 0: 4 billion headers; then one header promising 4 billion values.
  std::string v0 = mvr_test::writeWeightFileV0({{"a", {1}}});
  putU32(v0, 8, 0xFFFFFFFFu);
  files.push_back(v0);
  std::string v0Values = mvr_test::writeWeightFileV0({{"a", {1, 2, 3, 4}}});
  putU32(v0Values, 14, 0xFFFFFFFFu);
  files.push_back(v0Values);
  // Version 1: section and blob counts, table sizes and value counts at 2^32 - 1.
  const std::string v1 = mvr_test::writeWeightFile(sampleV1());
  const uint32_t sections = getU32(v1, 8);
  const uint32_t recordsAt = getU32(v1, sections + 20 + 4);
  for (const size_t at : {size_t{12}, size_t{24}, size_t{sections + 8}, size_t{sections + 28},
                          size_t{recordsAt + 8}}) {
    std::string bytes = v1;
    putU32(bytes, at, 0xFFFFFFFFu);
    files.push_back(bytes);
  }
  // 2^32 - 1 section entries of 0 bytes: refused at once, not looped over.
  std::string empty = v1;
  putU32(empty, 12, 0xFFFFFFFFu);
  putU32(empty, 16, 0);
  files.push_back(empty);
  for (const std::string& bytes : files) {
    EXPECT_LE(bytes.size(), 200u);
    WeightMap map;
    CountingStream stream(bytes.data(), bytes.size());
    bool ok = true;
    size_t largest = 0;
    {
      dz_test::LargestAllocation watch;
      ok = readWeightFile(stream, map);
      largest = watch.bytes();
    }
    EXPECT_FALSE(ok);
    EXPECT_LE(largest, size_t{64 * 1024});
    EXPECT_LT(stream.reads, 100u);
  }
}

}  // namespace
}  // namespace mvrwrapper
}  // namespace hpc
