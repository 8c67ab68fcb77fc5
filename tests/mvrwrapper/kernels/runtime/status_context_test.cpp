/*
 * Checks the small runtime services around the kernels: status texts, data type sizes, aligned
 * memory, thread contexts, work splitting and the timer. Status functions return 0 on success, and
 * the context calls here answer 7 to a bad argument or an unmatched release. The memory calls
 * follow another convention: uniARMMalloc yields true or false and uniARMFree yields 1. A context
 * is created, optionally held and released in pairs, then destroyed.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "mvr_data_type.h"
#include "mvr_kernel_context.h"
#include "mvr_memory.h"
#include "mvr_status.h"
#include "mvr_timer.h"

TEST(MvrStatus, TextsIncludingSharedAndEmptyOnes) {
  EXPECT_STREQ(mvr_status_string(0), "Success");
  EXPECT_STREQ(mvr_status_string(6), mvr_status_string(3));
  EXPECT_STREQ(mvr_status_string(10), "Operation not permited");
  EXPECT_STREQ(mvr_status_string(19), "Ill-defined problem/task");
  EXPECT_STREQ(mvr_status_string(255), "Other unknown error");
  // Codes without a text give an empty string, not a null pointer; EXPECT_STREQ tells the two
  // apart.
  EXPECT_STREQ(mvr_status_string(20), "");
  EXPECT_STREQ(mvr_status_string(-1), "");
}

TEST(MvrDataType, SizesAndSets) {
  // Pairs of type code and bytes per element. The last two codes, 2 and 100, have no size and must
  // give 0.
  const struct { uint32_t code; size_t size; } table[] = {
      {0, 1}, {1, 1}, {11, 1}, {51, 1}, {21, 2}, {61, 2}, {91, 2}, {31, 4}, {71, 4},
      {101, 4}, {121, 4}, {4, 8}, {8, 8}, {111, 8}, {141, 8}, {151, 16}, {2, 0}, {100, 0}};
  for (const auto& row : table) EXPECT_EQ(mvr_data_type_size(row.code), row.size) << row.code;
  EXPECT_TRUE(mvr_data_type_in_float_set(111));
  // Code 51 separates the sets: it is outside the float set but inside the byte-or-float one.
  EXPECT_FALSE(mvr_data_type_in_float_set(51));
  EXPECT_TRUE(mvr_data_type_in_byte_or_float_set(51));
  EXPECT_TRUE(mvr_data_type_in_general_set(71));
  EXPECT_FALSE(mvr_data_type_in_general_set(121));
  EXPECT_TRUE(mvr_data_type_is_f32_or_111(111));
  EXPECT_FALSE(mvr_data_type_is_f32_or_111(91));
}

TEST(MvrMemory, SizesRoundUpToAlignedBlocks) {
  // Starts as a non-null value so that the null seen afterwards must have been written by the
  // zero-size call, which still reports success.
  void* p = reinterpret_cast<void*>(1);
  ASSERT_TRUE(uniARMMalloc(&p, 0));
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(uniARMFree(nullptr), 1);
  // The sizes sit around the 64-byte step: 1, 63 and 64 round to 64, 65 to 128 and 1000 to 1024.
  for (size_t n : {size_t{1}, size_t{63}, size_t{64}, size_t{65}, size_t{1000}}) {
    void* block = nullptr;
    ASSERT_TRUE(uniARMMalloc(&block, n));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 64, 0u);
    // The whole rounded length is usable (AddressSanitizer checks the writes).
    const size_t usable = (n + 63) / 64 * 64;
    std::memset(block, 0xAB, usable);
    EXPECT_EQ(uniARMFree(block), 1);
  }
  void* huge = nullptr;
  // Adding 63 to this size wraps around to 52, which would round down to a block of 0 bytes, so
  // the request has to be refused before rounding.
  EXPECT_FALSE(uniARMMalloc(&huge, SIZE_MAX - 10));
  EXPECT_FALSE(uniARMMalloc(nullptr, 64));
}

TEST(MvrKernelContext, PoolsOnlyForTwoOrMoreThreads) {
  mvr_kernel_context* ctx = nullptr;
  ASSERT_EQ(mvr_kernel_context_create(&ctx, 1), 0);
  EXPECT_EQ(ctx->threads, 1);
  EXPECT_EQ(ctx->static_pool, nullptr);
  EXPECT_EQ(ctx->dynamic_pool, nullptr);
  // Holding a context without pools holds nothing.
  EXPECT_EQ(mvr_kernel_context_hold(ctx), 0);
  // Without pools there is no hold count to run out, so release succeeds here, unlike the
  // unmatched release on the three-thread context below.
  EXPECT_EQ(mvr_kernel_context_release(ctx), 0);
  EXPECT_EQ(mvr_kernel_context_destroy(ctx), 0);

  ASSERT_EQ(mvr_kernel_context_create(&ctx, 3), 0);
  ASSERT_NE(ctx->static_pool, nullptr);
  ASSERT_NE(ctx->dynamic_pool, nullptr);
  EXPECT_EQ(smtl_thread_count(ctx->static_pool), 3);
  EXPECT_EQ(dmtl_thread_count(ctx->dynamic_pool), 3);
  // A hold covers both pools, and a release without one is refused.
  EXPECT_EQ(mvr_kernel_context_hold(ctx), 0);
  EXPECT_EQ(mvr_kernel_context_release(ctx), 0);
  EXPECT_EQ(mvr_kernel_context_release(ctx), 7);
  // Asking each pool directly shows that the single context release ended the hold on both; a
  // leftover hold in either would return 0.
  EXPECT_EQ(smtl_release(ctx->static_pool), 7);
  EXPECT_EQ(dmtl_release(ctx->dynamic_pool), 7);
  EXPECT_EQ(mvr_kernel_context_hold(nullptr), 7);
  EXPECT_EQ(mvr_kernel_context_release(nullptr), 7);
  EXPECT_EQ(mvr_kernel_context_destroy(ctx), 0);
}

TEST(MvrKernelContext, Refusals) {
  mvr_kernel_context* ctx = nullptr;
  EXPECT_EQ(mvr_kernel_context_create(nullptr, 2), 7);
  EXPECT_EQ(mvr_kernel_context_create(&ctx, 0), 7);
  EXPECT_EQ(mvr_kernel_context_create(&ctx, -1), 7);
  // The pools hold 128 workers; a larger count must not overflow them.
  EXPECT_EQ(mvr_kernel_context_create(&ctx, 129), 7);
  // None of the refused calls may leave a pointer behind, so the caller has nothing to destroy.
  EXPECT_EQ(ctx, nullptr);
  EXPECT_EQ(mvr_kernel_context_destroy(nullptr), 7);

  mvr_sim_context* sim = nullptr;
  EXPECT_EQ(mvr_sim_context_create(nullptr, 1), 7);
  ASSERT_EQ(mvr_sim_context_create(&sim, 1), 0);
  EXPECT_EQ(sim->threads, 1);
  EXPECT_EQ(mvr_sim_context_destroy(sim), 0);
  EXPECT_EQ(mvr_sim_context_destroy(nullptr), 7);
}

TEST(MvrKernelContext, WorkSplitFirstRangesLarger) {
  // Ranges are half-open, and the first n mod parts of them get one extra unit. For 10 over 4 the
  // base is 2 with 2 left over, giving lengths 3, 3, 2, 2. With fewer units than parts the last
  // ranges are empty but still valid.
  const struct { int64_t n; int parts; std::string expected; } table[] = {
      {10, 4, "0-3 3-6 6-8 8-10 "}, {2, 4, "0-1 1-2 2-2 2-2 "}, {7, 1, "0-7 "}, {0, 3, "0-0 0-0 0-0 "}};
  for (const auto& row : table) {
    std::string got;
    for (int i = 0; i < row.parts; ++i) {
      int64_t first, end;
      // Each part's range is computed from its index alone, so workers can call this
      // independently.
      mvr_split_range(row.n, row.parts, i, &first, &end);
      got += std::to_string(first) + "-" + std::to_string(end) + " ";
    }
    EXPECT_EQ(got, row.expected) << row.n << " over " << row.parts;
  }
}

// A job is cut into no more parts than threads or units, and none smaller
// than the hand-off is worth; one thread or a missing context never splits.
TEST(MvrKernelContext, SplitPartsLeaveEveryPartEnoughWork) {
  mvr_kernel_context* four = nullptr;
  mvr_kernel_context* one = nullptr;
  ASSERT_EQ(mvr_kernel_context_create(&four, 4), 0);
  ASSERT_EQ(mvr_kernel_context_create(&one, 1), 0);
  // The rows are written in terms of the constant, so those near the threshold follow it if it
  // changes.
  const int64_t m = MVR_MIN_PART_WORK;
  // The expected count is the smallest of threads, units and total work divided by m, but at least
  // 1. So 2 * m - 1 units of work 1 stay whole, while 64 units of m / 32 make 2 * m and give two
  // parts. The INT64_MAX row requires that the product of units and work does not overflow into a
  // small count.
  const struct { const mvr_kernel_context* ctx; int64_t units, work; int parts; } table[] = {
      {four, 1000000, 1, 4},  {four, 3, 1000000, 3},   {four, 2 * m - 1, 1, 1},
      {four, 2 * m, 1, 2},    {four, 64, m / 8, 4},    {four, 64, m / 32, 2},
      {four, 0, m, 1},        {four, -5, m, 1},        {four, 8, 0, 1},
      {four, INT64_MAX, INT64_MAX, 4}, {one, 1000000, m, 1}, {nullptr, 1000000, m, 1}};
  for (const auto& row : table)
    EXPECT_EQ(mvr_split_parts(row.ctx, row.units, row.work), row.parts)
        << row.units << " units of " << row.work;
  EXPECT_EQ(mvr_kernel_context_destroy(four), 0);
  EXPECT_EQ(mvr_kernel_context_destroy(one), 0);
}

TEST(MvrTimer, Monotonic) {
  const double a = wall_time_seconds();
  const double b = wall_time_seconds();
  // Two readings may be equal on a coarse clock, so only going backwards fails.
  EXPECT_GE(b - a, 0.0);
  EXPECT_GT(a, 0.0);
}
