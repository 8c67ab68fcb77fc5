// Small helpers for the colour-space tests: convert a list of pixels laid out
// in one row (so the first 8 go through a vector block and the rest through
// the per-pixel tail) and read the results back.
#pragma once

#include <array>
#include <vector>

#include "velrix_test_kit.h"

namespace cs_test {

using Px = std::array<int, 3>;
using Fn = mvr_status (*)(const FastImageMat*, const FastImageMat*);

// Converts the pixels as one row; returns the first three channels of each.
inline std::vector<Px> convert_row(Fn fn, const std::vector<Px>& in, int src_ch = 3,
                                   int dst_ch = 3, int alpha = 0) {
  const int n = static_cast<int>(in.size());
  velrix_test::GuardedImage src(velrix_test::U8(src_ch), n, 1), dst(velrix_test::U8(dst_ch), n, 1);
  for (int i = 0; i < n; ++i) {
    for (int c = 0; c < 3; ++c) src.u8(0, i * src_ch + c) = static_cast<uint8_t>(in[i][c]);
    if (src_ch == 4) src.u8(0, i * 4 + 3) = static_cast<uint8_t>(alpha + i);
  }
  EXPECT_EQ(MVR_SUCCESS, fn(src.hdr(), dst.hdr()));
  EXPECT_TRUE(dst.guards_intact());
  std::vector<Px> out(n);
  for (int i = 0; i < n; ++i) {
    for (int c = 0; c < 3; ++c) out[i][c] = dst.u8(0, i * dst_ch + c);
    if (dst_ch == 4) {
      EXPECT_EQ(255, dst.u8(0, i * 4 + 3));
    }
  }
  return out;
}

struct Table {
  Px in, out;
};

inline void expect_table(Fn fn, const std::vector<Table>& table, int src_ch = 3, int dst_ch = 3) {
  std::vector<Px> in;
  for (const Table& t : table) in.push_back(t.in);
  // Each row of the table both inside a block and in the tail.
  const size_t n = table.size();
  std::vector<Px> row;
  for (size_t k = 0; k < 16 + n; ++k) row.push_back(in[k % n]);
  const std::vector<Px> got = convert_row(fn, row, src_ch, dst_ch);
  for (size_t k = 0; k < row.size(); ++k) {
    const Px& want = table[k % n].out;
    EXPECT_EQ(got[k], want) << "pixel " << k << " from (" << row[k][0] << ", " << row[k][1]
                            << ", " << row[k][2] << ")";
  }
}

}  // namespace cs_test
