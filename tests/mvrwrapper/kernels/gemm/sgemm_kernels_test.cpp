// Packed layouts, micro-kernels and the slot store.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "gemm_test_util.h"
#include "guarded_copy.h"
#include "mvr_gemm_kernels.h"

using gemm_test::bits;
using gemm_test::first_bit_difference;
using gemm_test::random_floats;

namespace {

// Adding 3 and clearing the two low bits rounds a count up to a multiple of 4: 5 becomes 8, while
// 4 stays 4.
int round4(int x) { return (x + 3) & ~3; }

// Expected packed A panel: groups of 8 rows, a last group of 4 or 8 rows.
std::vector<float> model_pack_a(const std::vector<float>& a_rows, int r, int Kc) {
  // a_rows is r x Kc, row-major.
  const int D = round4(Kc);
  std::vector<float> out;
  for (int g0 = 0; g0 < r; g0 += 8) {
    // The last group is 4 high only when at most 4 rows remain: 12 rows give groups of 8 and 4,
    // but 13 leave 5, which round up to a second group of 8. The panel therefore holds round4(r) x
    // D floats.
    const int h = r - g0 >= 8 ? 8 : round4(r - g0);
    for (int k = 0; k < D; ++k) {
      for (int i = 0; i < h; ++i) {
        const int row = g0 + i;
        // Rows of one depth sit next to each other, and padding is stored as explicit zeros. With
        // r = 3 and Kc = 5 the panel is 4 x 8 = 32 floats, 15 of them data.
        out.push_back(row < r && k < Kc ? a_rows[row * Kc + k] : 0.0f);
      }
    }
  }
  return out;
}

// Expected packed B panel: tiles of 12 columns, a last one of 4, 8 or 12.
std::vector<float> model_pack_b(const std::vector<float>& b_cols, int Kc, int c) {
  // b_cols is Kc x c, row-major.
  const int D = round4(Kc);
  std::vector<float> out;
  for (int t0 = 0; t0 < c; t0 += 12) {
    // 17 columns make tiles of 12 and 8, since the 5 left over round up to 8; 21 columns make two
    // tiles of 12, the second with 3 padding columns.
    const int w = c - t0 >= 12 ? 12 : round4(c - t0);
    for (int k = 0; k < D; ++k) {
      for (int j = 0; j < w; ++j) {
        const int col = t0 + j;
        out.push_back(col < c && k < Kc ? b_cols[k * c + col] : 0.0f);
      }
    }
  }
  return out;
}

TEST(SgemmPack, APanelsPadRowsAndDepths) {
  const int sizes[][2] = {{1, 1}, {3, 5}, {4, 4}, {5, 1}, {6, 7}, {7, 9}, {8, 2},
                          {12, 8}, {13, 6}, {21, 13}, {72, 33}};
  const int pad = 5;
  for (const auto& s : sizes) {
    const int r = s[0], Kc = s[1];
    const auto logical = random_floats(size_t(r) * Kc, r * 100 + Kc);
    const std::vector<float> want = model_pack_a(logical, r, Kc);
    // A stored M x K with a wider stride, and A stored K x M.
    const int lda = Kc + pad, ldat = r + pad;
    // The stride gaps hold NaN, so a packer that steps by the wrong stride or reads past a row
    // brings NaN into its panel and fails the bit comparison.
    std::vector<float> a(size_t(r) * lda, NAN), at(size_t(Kc) * ldat, NAN);
    for (int i = 0; i < r; ++i) {
      for (int k = 0; k < Kc; ++k) {
        a[i * lda + k] = logical[i * Kc + k];
        at[k * ldat + i] = logical[i * Kc + k];
      }
    }
    // The destination starts at 42 rather than 0, so padding that a packer forgets to write shows
    // up as a difference. The 8 extra floats catch writes past the end.
    std::vector<float> got(want.size() + 8, 42.0f), got_t(want.size() + 8, 42.0f);
    mvr_sgemm_pack_a_panel(a.data(), lda, r, Kc, got.data());
    mvr_sgemm_pack_at_panel(at.data(), ldat, r, Kc, got_t.data());
    EXPECT_EQ(first_bit_difference(got.data(), want.data(), want.size()), "") << r << "x" << Kc;
    EXPECT_EQ(first_bit_difference(got_t.data(), want.data(), want.size()), "") << r << "x" << Kc;
    for (size_t i = want.size(); i < got.size(); ++i) {
      ASSERT_EQ(got[i], 42.0f) << "pack_a wrote past its panel, " << r << "x" << Kc;
      ASSERT_EQ(got_t[i], 42.0f) << "pack_at wrote past its panel, " << r << "x" << Kc;
    }
  }
}

TEST(SgemmPack, BPanelsPadColumnsAndDepths) {
  const int sizes[][2] = {{1, 1},  {5, 4},  {1, 5},  {3, 8},   {2, 9},  {7, 10},
                          {9, 11}, {4, 12}, {6, 21}, {13, 17}, {33, 72}};
  const int pad = 3;
  for (const auto& s : sizes) {
    const int Kc = s[0], c = s[1];
    const auto logical = random_floats(size_t(Kc) * c, Kc * 100 + c);
    const std::vector<float> want = model_pack_b(logical, Kc, c);
    // The same logical matrix is stored twice, by rows with stride c + pad and by columns with
    // stride Kc + pad. Both packers have to produce one identical panel from it.
    const int ldb = c + pad, ldbt = Kc + pad;
    std::vector<float> b(size_t(Kc) * ldb, NAN), bt(size_t(c) * ldbt, NAN);
    for (int k = 0; k < Kc; ++k) {
      for (int j = 0; j < c; ++j) {
        b[k * ldb + j] = logical[k * c + j];
        bt[j * ldbt + k] = logical[k * c + j];
      }
    }
    std::vector<float> got(want.size() + 8, 42.0f), got_t(want.size() + 8, 42.0f);
    mvr_sgemm_pack_b_panel(b.data(), ldb, Kc, c, got.data());
    mvr_sgemm_pack_bt_panel(bt.data(), ldbt, Kc, c, got_t.data());
    EXPECT_EQ(first_bit_difference(got.data(), want.data(), want.size()), "") << Kc << "x" << c;
    EXPECT_EQ(first_bit_difference(got_t.data(), want.data(), want.size()), "") << Kc << "x" << c;
    for (size_t i = want.size(); i < got.size(); ++i) {
      ASSERT_EQ(got[i], 42.0f) << "pack_b wrote past its panel, " << Kc << "x" << c;
      ASSERT_EQ(got_t[i], 42.0f) << "pack_bt wrote past its panel, " << Kc << "x" << c;
    }
  }
}

// Slot index of element (i, j) of an R4 x C4 sub-block.
size_t slot_index(int i, int j, int R4, int C4) {
  // A slot stores its 8-row groups one after another, each cut into 12-column tiles that are
  // row-major inside. In a 16 x 20 slot, element (9, 13) has g0 = 8, t0 = 12, h = 8 and w = 8, so
  // its index is 8 * 20 + 8 * 12 + 1 * 8 + 1 = 265. R4 and C4 must already be multiples of 4,
  // because h and w are not rounded here.
  const int g0 = i / 8 * 8;
  const int h = R4 - g0 >= 8 ? 8 : 4;
  const int t0 = j / 12 * 12;
  const int w = C4 - t0 >= 12 ? 12 : C4 - t0;
  return size_t(g0) * C4 + size_t(h) * t0 + size_t(i - g0) * w + (j - t0);
}

// Every kernel shape: the slot gets, per element, a fused multiply-add per
// depth in depth order on top of what it held; host and NEON tiles agree.
TEST(SgemmMicrokernel, FusedChainIntoSlotForEveryShape) {
  // The shapes mix full 8 x 12 tiles with 4-row tails and with 4- and 8-column tails; 20 x 20 ends
  // in a tile that is short both ways, 4 x 8.
  const int shapes[][2] = {{8, 12}, {16, 24}, {8, 20}, {16, 32}, {8, 16}, {8, 28},
                           {4, 12}, {12, 36}, {4, 8},  {20, 20}, {4, 4},  {12, 16}};
  const int depths[] = {2, 4, 28, 64};
  for (const auto& s : shapes) {
    for (const int depth : depths) {
      const int R4 = s[0], C4 = s[1];
      const auto a_log = random_floats(size_t(R4) * depth, R4 + depth);
      const auto b_log = random_floats(size_t(depth) * C4, C4 * 7 + depth);
      // Panels laid out by hand: the packers only make depths that are
      // multiples of 4, the kernels also take depth 2.
      std::vector<float> pa(size_t(R4) * depth), pb(size_t(depth) * C4);
      // Earlier groups are full, so group g0 starts at g0 * depth. With R4 = 12 and depth 4, row 9
      // at depth 2 lands at 8 * 4 + 2 * 4 + 1 = 41.
      for (int g0 = 0; g0 < R4; g0 += 8) {
        const int h = R4 - g0 >= 8 ? 8 : 4;
        for (int k = 0; k < depth; ++k)
          for (int i = 0; i < h; ++i) pa[g0 * depth + k * h + i] = a_log[(g0 + i) * depth + k];
      }
      for (int t0 = 0; t0 < C4; t0 += 12) {
        const int w = C4 - t0 >= 12 ? 12 : C4 - t0;
        for (int k = 0; k < depth; ++k)
          for (int j = 0; j < w; ++j) pb[t0 * depth + k * w + j] = b_log[k * C4 + t0 + j];
      }
      // A nonzero start makes a kernel that overwrites the slot, instead of adding to it, fail.
      const auto start = random_floats(size_t(R4) * C4, 99);
      std::vector<float> want(start.size());
      for (int i = 0; i < R4; ++i) {
        for (int j = 0; j < C4; ++j) {
          const size_t at = slot_index(i, j, R4, C4);
          // The chain begins at the old slot value. Summing the products first and adding that
          // value last would round differently and could change the bits.
          float acc = start[at];
          for (int k = 0; k < depth; ++k) acc = std::fma(a_log[i * depth + k], b_log[k * C4 + j], acc);
          want[at] = acc;
        }
      }
      // Each kernel accumulates in place, so each gets its own copy of the starting slot.
      std::vector<float> host(start), neon(start);
      mvr_sgemm_microkernel(pa.data(), pb.data(), host.data(), R4, C4, depth);
      mvr_sgemm_microkernel_neon(pa.data(), pb.data(), neon.data(), R4, C4, depth);
      EXPECT_EQ(first_bit_difference(host.data(), want.data(), want.size()), "")
          << R4 << "x" << C4 << " depth " << depth;
      EXPECT_EQ(first_bit_difference(neon.data(), want.data(), want.size()), "")
          << "neon " << R4 << "x" << C4 << " depth " << depth;
      // The instrumented build leaves the host's tiles uninstrumented (they
      // are most of a network's run time there): pages the tiles cannot
      // touch check their reach.
      using Guarded = dz_test::GuardedCopy<float>;
      for (const auto side : {Guarded::kBefore, Guarded::kAfter}) {
        // The copies are made anew for each side because the previous call has already added its
        // products to the slot.
        const Guarded ga(pa, side), gb(pb, side), gs(start, side);
        ASSERT_TRUE(ga.data() && gb.data() && gs.data());
        mvr_sgemm_microkernel(ga.data(), gb.data(), gs.data(), R4, C4, depth);
        EXPECT_EQ(first_bit_difference(gs.data(), want.data(), want.size()), "")
            << "guarded " << (side == Guarded::kAfter ? "after " : "before ") << R4 << "x" << C4
            << " depth " << depth;
      }
    }
  }
}

// fma(1 + 2^-12, 1 - 2^-12, -1) is -2^-24 when fused and 0 when the product is
// rounded first: both kernel flavours must take the fused path.
TEST(SgemmMicrokernel, MultiplyAddIsFused) {
  // At 4 x 4 each panel is a single group, so index 0 is row 0 or column 0 at depth 0. With the
  // other entries zero, the second depth adds nothing to slot element 0.
  std::vector<float> pa(4 * 2, 0.0f), pb(2 * 4, 0.0f);
  pa[0] = 1.0f + std::ldexp(1.0f, -12);
  pb[0] = 1.0f - std::ldexp(1.0f, -12);
  std::vector<float> host(16, -1.0f), neon(16, -1.0f);
  mvr_sgemm_microkernel(pa.data(), pb.data(), host.data(), 4, 4, 2);
  mvr_sgemm_microkernel_neon(pa.data(), pb.data(), neon.data(), 4, 4, 2);
  EXPECT_EQ(host[0], -std::ldexp(1.0f, -24));
  EXPECT_EQ(neon[0], -std::ldexp(1.0f, -24));
}

TEST(SgemmMicrokernel, CountsItCannotTileDoNothing) {
  // With ones in both panels, any depth that is processed would lift a 3 in the slot. The buffers
  // also cover a full 8 x 12 call at depth 4, which takes 32, 48 and 96 floats.
  std::vector<float> pa(64, 1.0f), pb(96, 1.0f), slot(96, 3.0f);
  mvr_sgemm_microkernel(pa.data(), pb.data(), slot.data(), 6, 12, 4);
  mvr_sgemm_microkernel(pa.data(), pb.data(), slot.data(), 8, 10, 4);
  mvr_sgemm_microkernel(pa.data(), pb.data(), slot.data(), 8, 12, 3);
  mvr_sgemm_microkernel(pa.data(), pb.data(), slot.data(), 0, 12, 4);
  for (float v : slot) ASSERT_EQ(v, 3.0f);
}

// rows and columns are the real counts of the sub-block; the slot it is read from is laid out for
// both rounded up to 4.
struct StoreCase {
  int rows, columns;
  float alpha, beta;
};

TEST(SgemmStoreSlot, WritesExactlyTheSubBlockByTheThreeRules) {
  const StoreCase cases[] = {{7, 11, 1.0f, 0.0f}, {7, 11, -1.5f, 0.0f}, {7, 11, 0.75f, 1.25f},
                             {1, 1, 1.0f, 0.0f},  {13, 25, 2.0f, 0.0f}, {16, 24, 1.0f, -1.0f},
                             {5, 6, 1.0f, 1.0f},  {20, 3, 0.3f, 0.0f}};
  for (const auto& c : cases) {
    // A 7 x 11 block comes from an 8 x 12 slot whose padding holds random values, so copying too
    // much would disturb the sentinels in C.
    const int R4 = round4(c.rows), C4 = round4(c.columns);
    const auto slot = random_floats(size_t(R4) * C4, c.rows * 31 + c.columns);
    const int ldc = c.columns + 3, rows_total = c.rows + 2;
    auto C = random_floats(size_t(rows_total) * ldc, 5);
    // With beta 0 the old contents must not enter the result: even 0 * NaN is NaN, so a store that
    // reads them is caught.
    if (c.beta == 0.0f) {
      for (int i = 0; i < c.rows; ++i) {
        for (int j = 0; j < c.columns; ++j) C[(i + 1) * ldc + j] = std::numeric_limits<float>::quiet_NaN();
      }
    }
    // Copied after the NaN fill, so the expected values start from the same old contents as the
    // tested call.
    std::vector<float> want(C);
    for (int i = 0; i < c.rows; ++i) {
      for (int j = 0; j < c.columns; ++j) {
        float& w = want[(i + 1) * ldc + j];
        // The index uses the rounded counts, since they fix the tile widths: 25 columns give C4 =
        // 28 and a last tile 4 wide, of which only column 24 is stored.
        w = gemm_test::gemm_store(slot[slot_index(i, j, R4, C4)], w, c.alpha, c.beta);
      }
    }
    // Row 0 and the last row of C, and the columns past the sub-block, are sentinels.
    mvr_sgemm_store_slot(slot.data(), c.rows, c.columns, C.data() + ldc, ldc, c.alpha, c.beta);
    EXPECT_EQ(first_bit_difference(C.data(), want.data(), C.size()), "")
        << c.rows << "x" << c.columns << " alpha " << c.alpha << " beta " << c.beta;
  }
}

}  // namespace
