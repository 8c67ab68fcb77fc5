// Memory input stream: reads, single bytes and seeks stay inside the bytes
// it was given, and a stream of no data holds nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "mvrwrapper/input_stream.h"

namespace hpc {
namespace mvrwrapper {
namespace {

TEST(MemoryInputStream, SeeksStayInsideTheBytes) {
  const unsigned char bytes[10] = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
  struct Row {
    size_t before;  // bytes read first
    size_t offset;
    int whence;
    size_t at;  // position the seek gives
  };
  const Row rows[] = {
      {0, 4, 0, 4},  {3, 4, 0, 4},  {3, 4, 1, 7},         {3, 7, 1, 10},       {3, 8, 1, 10},
      {0, 11, 0, 10}, {5, 0, 2, 10}, {5, 3, 2, 10},        {2, SIZE_MAX, 1, 10}, {0, 0, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.before) + " " + std::to_string(row.offset) + " " + std::to_string(row.whence));
    MemoryInputStream stream(bytes, sizeof bytes);
    std::vector<unsigned char> first(row.before);
    ASSERT_EQ(row.before, stream.read(first.data(), row.before));
    EXPECT_EQ(row.at, stream.seek(row.offset, row.whence));
    unsigned char rest[16] = {};
    const size_t left = sizeof bytes - row.at;
    EXPECT_EQ(left, stream.read(rest, sizeof rest));
    for (size_t i = 0; i < left; ++i) EXPECT_EQ(bytes[row.at + i], rest[i]) << i;
    EXPECT_EQ(-1, stream.getc());
    EXPECT_EQ(0u, stream.read(rest, 1));
  }
}

TEST(MemoryInputStream, NoDataHoldsNothing) {
  MemoryInputStream stream(nullptr, 8);
  unsigned char buffer[8] = {};
  EXPECT_EQ(-1, stream.getc());
  EXPECT_EQ(0u, stream.read(buffer, sizeof buffer));
  EXPECT_EQ(0u, stream.seek(4, 0));
  EXPECT_EQ(0u, stream.seek(0, 2));
}

}  // namespace
}  // namespace mvrwrapper
}  // namespace hpc
