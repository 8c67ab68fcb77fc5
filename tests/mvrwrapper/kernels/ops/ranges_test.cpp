#include <atomic>
#include <cstdint>
#include <vector>

#include "mvr_op_ranges.h"
#include "ops_test_util.h"

using namespace mvr_test;

namespace {

struct Visits {
  std::vector<std::atomic<int>> count;
  std::atomic<int> calls{0};
  explicit Visits(int64_t n) : count(static_cast<size_t>(n)) {}
  static void mark(void* argument, int64_t first, int64_t end) {
    Visits* v = static_cast<Visits*>(argument);
    v->calls.fetch_add(1);
    for (int64_t i = first; i < end; ++i) v->count[static_cast<size_t>(i)].fetch_add(1);
  }
};

}  // namespace

// Every unit is visited exactly once, whatever the thread count and work per
// unit; small jobs stay whole on the calling thread; refusals.
TEST(MvrRunRanges, CoversEachUnitOnceAndRefusesBadArguments) {
  for (int threads : {1, 2, 4}) {
    Context ctx(threads);
    for (int64_t units : {int64_t{1}, int64_t{7}, int64_t{192}, int64_t{100003}}) {
      for (int64_t work : {int64_t{0}, int64_t{1}, int64_t{6144}}) {
        Visits v(units);
        ASSERT_EQ(mvr_run_ranges(ctx.ctx, units, work, &Visits::mark, &v), 0);
        for (int64_t i = 0; i < units; ++i)
          ASSERT_EQ(v.count[static_cast<size_t>(i)].load(), 1)
              << threads << " threads, " << units << " units, work " << work << ", unit " << i;
        if (threads == 1 || units * (work < 1 ? 1 : work) < 2 * MVR_MIN_PART_WORK) {
          EXPECT_EQ(v.calls.load(), 1) << threads << " " << units << " " << work;
        }
      }
    }
    Visits none(1);
    EXPECT_EQ(mvr_run_ranges(ctx.ctx, 0, 1, &Visits::mark, &none), 0);
    EXPECT_EQ(none.calls.load(), 0);
    EXPECT_EQ(mvr_run_ranges(ctx.ctx, -1, 1, &Visits::mark, &none), 7);
    EXPECT_EQ(mvr_run_ranges(ctx.ctx, 5, -1, &Visits::mark, &none), 7);
    EXPECT_EQ(mvr_run_ranges(ctx.ctx, 5, 1, nullptr, &none), 7);
  }
  EXPECT_EQ(mvr_run_ranges(nullptr, 5, 1, &Visits::mark, nullptr), 7);
}
