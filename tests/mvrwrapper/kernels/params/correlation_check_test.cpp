// Get and check rules of the two correlation families, which share their
// window description and its checks.
#include <gtest/gtest.h>

#include "mvr_correlation1d_param.h"
#include "mvr_correlation_param.h"
#include "param_test_util.h"

namespace {

// Each field gets a value of its own where possible, so a getter that swaps two of them is caught.
TEST(CorrelationParams, GetReturnsEveryFieldAndSkipsNullOuts) {
  mvr_correlation_param* p = nullptr;
  ASSERT_EQ(mvr_correlation_param_create(&p), 0);
  ASSERT_EQ(mvr_correlation_param_init(p, 3, 5, 2, 4, 8, 1), 0);
  size_t pad = 0, ks = 0, s1 = 0, s2 = 0, md = 0;
  // Starts at a value that is never stored, so an output left unwritten shows up.
  int32_t type = -1;
  ASSERT_EQ(mvr_correlation_param_get(p, &pad, &ks, &s1, &s2, &md, &type), 0);
  EXPECT_EQ(pad, 3u);
  EXPECT_EQ(ks, 5u);
  EXPECT_EQ(s1, 2u);
  EXPECT_EQ(s2, 4u);
  EXPECT_EQ(md, 8u);
  EXPECT_EQ(type, 1);
  EXPECT_EQ(mvr_correlation_param_get(p, nullptr, nullptr, nullptr, nullptr, &md, nullptr), 0);
  EXPECT_EQ(mvr_correlation_param_get(nullptr, &pad, &ks, &s1, &s2, &md, &type), 7);
  mvr_correlation_param_destroy(p);

  mvr_correlation1d_param* q = nullptr;
  ASSERT_EQ(mvr_correlation1d_param_create(&q), 0);
  ASSERT_EQ(mvr_correlation1d_param_init(q, 1, 3, 1, 2, 6, 1, -2, 1, 0), 0);
  int32_t single = 0, shift = 0;
  uint8_t mvn = 0;
  // The shared variables still hold 3, 5, 2, 4, 8 and type 1 from the first family. Every value
  // expected below differs from its predecessor, so a field the getter fails to write cannot pass
  // by accident.
  ASSERT_EQ(mvr_correlation1d_param_get(q, &pad, &ks, &s1, &s2, &md, &single, &shift, &mvn, &type), 0);
  EXPECT_EQ(pad, 1u);
  EXPECT_EQ(ks, 3u);
  EXPECT_EQ(s1, 1u);
  EXPECT_EQ(s2, 2u);
  EXPECT_EQ(md, 6u);
  EXPECT_EQ(single, 1);
  EXPECT_EQ(shift, -2);
  EXPECT_EQ(mvn, 1);
  EXPECT_EQ(type, 0);
  mvr_correlation1d_param_destroy(q);
}

// One row of the rule table; expected is the status of the check call, 0 for accepted and 7 for
// refused.
struct WindowCase {
  size_t kernel_size, stride_1, stride_2, max_displacement;
  int32_t type;
  int expected;
};

// The window rules hold for both families: strides and displacement non-zero,
// an odd kernel, a known comparison type.
TEST(CorrelationParams, CheckRulesForBothFamilies) {
  // The first two rows are valid and cover both comparison types. Each later row breaks one rule:
  // even kernel, zero stride_1, zero stride_2, zero displacement, type 2.
  const WindowCase cases[] = {
      {1, 1, 1, 2, 0, 0}, {3, 1, 1, 2, 1, 0}, {2, 1, 1, 2, 0, 7}, {1, 0, 1, 2, 0, 7},
      {1, 1, 0, 2, 0, 7}, {1, 1, 1, 0, 0, 7}, {1, 1, 1, 2, 2, 7},
  };
  const mvr_tensor_desc in = desc4(16, 12, 4, 2);
  // Displacement 2 at stride 1 gives 5 positions per axis, hence 5 * 5 = 25 channels. The same
  // output descriptor is used for both families.
  const mvr_tensor_desc out = desc4(16, 12, 25, 2);
  mvr_correlation_param* p = nullptr;
  mvr_correlation1d_param* q = nullptr;
  ASSERT_EQ(mvr_correlation_param_create(&p), 0);
  ASSERT_EQ(mvr_correlation1d_param_create(&q), 0);
  for (const auto& c : cases) {
    // Init must return 0 even for the bad rows: it stores the values, and refusing them is left to
    // the check call.
    ASSERT_EQ(mvr_correlation_param_init(p, 0, c.kernel_size, c.stride_1, c.stride_2, c.max_displacement, c.type), 0);
    EXPECT_EQ(mvr_correlation_check(p, &in, &out), c.expected)
        << "k " << c.kernel_size << " s " << c.stride_1 << "/" << c.stride_2 << " d " << c.max_displacement;
    ASSERT_EQ(mvr_correlation1d_param_init(q, 0, c.kernel_size, c.stride_1, c.stride_2, c.max_displacement, 0, 0, 0,
                                           c.type),
              0);
    EXPECT_EQ(mvr_correlation1d_check(q, &in, &out), c.expected)
        << "1d k " << c.kernel_size << " s " << c.stride_1 << "/" << c.stride_2 << " d " << c.max_displacement;
  }
  // Descriptor rules: the output keeps the input's type and batch.
  ASSERT_EQ(mvr_correlation_param_init(p, 0, 1, 1, 1, 2, 0), 0);
  // The table ended on a refused type, so p was set to valid values again; the 7s below can then
  // only come from the descriptors.
  const mvr_tensor_desc other_batch = desc4(16, 12, 25, 1);
  EXPECT_EQ(mvr_correlation_check(p, &in, &other_batch), 7);
  EXPECT_EQ(mvr_correlation_check(p, &in, nullptr), 7);
  mvr_correlation_param_destroy(p);
  mvr_correlation1d_param_destroy(q);
}

}  // namespace
