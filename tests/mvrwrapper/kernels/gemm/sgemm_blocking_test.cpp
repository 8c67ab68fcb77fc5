// Blocking rule and workspace queries.
#include <gtest/gtest.h>

#include "mvr_gemm.h"
#include "mvr_gemm_kernels.h"

namespace {

// One problem size and the blocking expected for it. In the table, Mb and Nb are whole multiples
// of the steps Ms and Ns.
struct BlockingCase {
  int M, N, K;
  mvr_sgemm_blocking want;
};

TEST(SgemmBlocking, StepTablesAndBlocks) {
  // The expected Kb is K rounded up to a multiple of 32 and capped at 384: 40 gives 64, 129 gives
  // 160, 4096 gives 384.
  const BlockingCase cases[] = {
      {1, 1, 1, {32, 216, 216, 216, 216}},
      {100, 100, 32, {32, 216, 216, 216, 216}},
      {184, 192, 40, {64, 184, 192, 184, 192}},  // exactly one step each way
      {185, 193, 40, {64, 184, 192, 368, 384}},  // one past: two steps
      {1079, 5, 40, {64, 184, 192, 1104, 192}},  // one row block of 1104 rows
      {1080, 5, 40, {64, 184, 192, 920, 192}},   // split into 920 + 160 rows
      {10, 2000, 40, {64, 184, 192, 184, 960}},
      {8, 8, 128, {128, 136, 168, 136, 168}},
      {8, 8, 129, {160, 128, 144, 128, 144}},
      {8, 8, 383, {384, 72, 72, 72, 72}},
      {8, 8, 384, {384, 72, 72, 72, 72}},
      {512, 512, 4096, {384, 72, 72, 576, 576}},
      {1080, 1080, 385, {384, 72, 72, 1080, 1080}},
  };
  for (const auto& c : cases) {
    mvr_sgemm_blocking b;
    // A return of 1 means b was filled, so the test stops here otherwise and never compares unset
    // fields.
    ASSERT_EQ(mvr_sgemm_get_blocking(c.M, c.N, c.K, &b), 1);
    EXPECT_EQ(b.Kb, c.want.Kb) << c.M << "x" << c.N << "x" << c.K;
    EXPECT_EQ(b.Ms, c.want.Ms) << c.M << "x" << c.N << "x" << c.K;
    EXPECT_EQ(b.Ns, c.want.Ns) << c.M << "x" << c.N << "x" << c.K;
    EXPECT_EQ(b.Mb, c.want.Mb) << c.M << "x" << c.N << "x" << c.K;
    EXPECT_EQ(b.Nb, c.want.Nb) << c.M << "x" << c.N << "x" << c.K;
    // Three areas of floats: Kb * Mb, Kb * Nb and Mb * Nb. For 1 x 1 x 1 that is 4 * (32 * 432 +
    // 216 * 216) = 241920 bytes.
    const int64_t bytes =
        4 * (int64_t(b.Kb) * (b.Mb + b.Nb) + int64_t(b.Mb) * b.Nb);
    EXPECT_EQ(mvr_sgemm_nn_workspace_size(1, c.M, c.N, c.K, c.K, c.N, c.N), bytes);
  }
}

TEST(SgemmBlocking, SizeQueriesAgreeAndIgnoreLeadingDimensions) {
  const int shapes[][3] = {{16, 12544, 27}, {1079, 7, 40}, {3, 5, 1000}, {9, 1, 1}};
  for (const auto& s : shapes) {
    const int64_t nn = mvr_sgemm_nn_workspace_size(1, s[0], s[1], s[2], s[2], s[1], s[1]);
    EXPECT_GT(nn, 0);
    // The first argument and the last three vary on purpose, down to 0; the size may depend only
    // on M, N and K, which lets one query serve all four products.
    EXPECT_EQ(mvr_sgemm_tn_workspace_size(0, s[0], s[1], s[2], 7, 9, 11), nn);
    EXPECT_EQ(mvr_sgemm_nt_workspace_size(1, s[0], s[1], s[2], 1, 1, 1), nn);
    EXPECT_EQ(mvr_sgemm_tt_workspace_size(5, s[0], s[1], s[2], 0, 0, 0), nn);
  }
}

TEST(SgemmBlocking, ZeroOrNegativeSizesNeedNoWorkspace) {
  // K = 0 must not index the step tables at -1.
  EXPECT_EQ(mvr_sgemm_nn_workspace_size(1, 4, 4, 0, 0, 4, 4), 0);
  // Each remaining query makes a different size zero or negative, so the check on M, N and K is
  // exercised separately.
  EXPECT_EQ(mvr_sgemm_tn_workspace_size(1, 0, 4, 4, 0, 4, 4), 0);
  EXPECT_EQ(mvr_sgemm_nt_workspace_size(1, 4, 0, 4, 4, 4, 0), 0);
  EXPECT_EQ(mvr_sgemm_tt_workspace_size(1, 4, 4, -3, 4, 4, 4), 0);
  mvr_sgemm_blocking b;
  // A return of 0 reports that no blocking exists, so b is not read afterwards.
  EXPECT_EQ(mvr_sgemm_get_blocking(4, 4, 0, &b), 0);
}

}  // namespace
