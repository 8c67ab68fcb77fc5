// Float arithmetic: values with products rounded before sums, mixed steps,
// in-place use, and the checks of every header the rows go through.
#include <cmath>

#include "velrix_arith.h"
#include "velrix_test_kit.h"

using namespace velrix_test;

namespace {

using Two = mvr_status (*)(const FastImageMat*, const FastImageMat*, const FastImageMat*);
using One = mvr_status (*)(const FastImageMat*, const FastImageMat*, float);

struct ArithCase {
  const char* name;
  Two two;
  One one;
  int cn;
  float (*ref)(float a, float b, float d);  // b is the scalar for one-image forms
};

float add(float a, float b, float) { return a + b; }
float mul(float a, float b, float) { return a * b; }
float dvd(float a, float b, float) { return a / b; }
float mla(float a, float b, float d) {
  const float p = a * b;
  return d + p;
}
float mls(float a, float b, float d) {
  const float p = a * b;
  return d - p;
}

const ArithCase kCases[] = {
    {"add_c1", velrix_add_f32_c1, nullptr, 1, add},  {"add_c3", velrix_add_f32_c3, nullptr, 3, add},
    {"add_c4", velrix_add_f32_c4, nullptr, 4, add},  {"mul_c1", velrix_mul_f32, nullptr, 1, mul},
    {"mul_c3", velrix_mul_f32_c3, nullptr, 3, mul},  {"mul_c4", velrix_mul_f32_c4, nullptr, 4, mul},
    {"div_c1", velrix_div_f32, nullptr, 1, dvd},     {"div_c3", velrix_div_f32_c3, nullptr, 3, dvd},
    {"div_c4", velrix_div_f32_c4, nullptr, 4, dvd},  {"mla_c1", velrix_mla_f32, nullptr, 1, mla},
    {"mla_c3", velrix_mla_f32_c3, nullptr, 3, mla},  {"mla_c4", velrix_mla_f32_c4, nullptr, 4, mla},
    {"mls_c1", velrix_mls_f32, nullptr, 1, mls},     {"mls_c3", velrix_mls_f32_c3, nullptr, 3, mls},
    {"mls_c4", velrix_mls_f32_c4, nullptr, 4, mls},
    {"add_scalar_c1", nullptr, velrix_add_scalar_f32, 1, add},
    {"add_scalar_c3", nullptr, velrix_add_scalar_f32_c3, 3, add},
    {"add_scalar_c4", nullptr, velrix_add_scalar_f32_c4, 4, add},
    {"scale_c1", nullptr, velrix_scale_f32, 1, mul},
    {"scale_c3", nullptr, velrix_scale_f32_c3, 3, mul},
    {"scale_c4", nullptr, velrix_scale_f32_c4, 4, mul},
};

constexpr float kScalar = -1.37f;

TEST(VelrixArith, ValuesWithMixedSteps) {
  std::mt19937 rng(4);
  for (const ArithCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const int cols = 13, rows = 3;
    GuardedImage a(F32(c.cn), cols, rows, 40), b(F32(c.cn), cols, rows, 0),
        d(F32(c.cn), cols, rows, 8);
    a.fill_random(rng, -3, 3);
    b.fill_random(rng, -3, 3);
    d.fill_random(rng, -3, 3);
    const GuardedImage d0 = d;
    FastImageMat am = a.mat(), bm = b.mat(), dm = d.mat();
    ASSERT_EQ(c.two ? c.two(&am, &bm, &dm) : c.one(&am, &dm, kScalar), 0);
    EXPECT_TRUE(d.guards_intact());
    for (int r = 0; r < rows; ++r)
      for (int i = 0; i < cols * c.cn; ++i) {
        const float want = c.ref(a.f32(r, i), c.two ? b.f32(r, i) : kScalar, d0.f32(r, i));
        ASSERT_EQ(d.f32(r, i), want) << r << "," << i;
      }
  }
}

TEST(VelrixArith, NoElementDependsOnItsColumn) {
  for (const ArithCase& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.two) {
      const Two fn = c.two;
      column_sweep({F32(c.cn), F32(c.cn)}, {F32(c.cn)},
                   [fn](Call& k) { return fn(k.s[0], k.s[1], k.d[0]); });
    } else {
      const One fn = c.one;
      column_sweep(F32(c.cn), F32(c.cn), [fn](Call& k) { return fn(k.s[0], k.d[0], kScalar); });
    }
  }
}

TEST(VelrixArith, DivisionByZeroAndInPlace) {
  float a[] = {1.0f, 0.0f, -1.0f}, b[] = {0.0f, 0.0f, 0.0f}, d[3];
  FastImageMat am = velrix_mat_f32(1, 3, 1, 0, a), bm = velrix_mat_f32(1, 3, 1, 0, b),
               dm = velrix_mat_f32(1, 3, 1, 0, d);
  ASSERT_EQ(velrix_div_f32(&am, &bm, &dm), 0);
  EXPECT_EQ(d[0], INFINITY);
  EXPECT_TRUE(std::isnan(d[1]));
  EXPECT_EQ(d[2], -INFINITY);
  // dst = dst + dst * b with dst the first source.
  float x[] = {2.0f, 3.0f, -1.0f}, y[] = {0.5f, 2.0f, 4.0f};
  FastImageMat xm = velrix_mat_f32(1, 3, 1, 0, x), ym = velrix_mat_f32(1, 3, 1, 0, y);
  ASSERT_EQ(velrix_mla_f32(&xm, &ym, &xm), 0);
  EXPECT_EQ(x[0], 3.0f);
  EXPECT_EQ(x[1], 9.0f);
  EXPECT_EQ(x[2], -5.0f);
}

TEST(VelrixArith, StatusTables) {
  const auto rows0 = [](Call& c) {
    for (auto& m : c.src) m.rows = 0;
    for (auto& m : c.dst) m.rows = 0;
  };
  const std::vector<StatusCase> two = {
      {"no rows", rows0, 0},
      {"negative rows", [](Call& c) { c.src[0].rows = c.src[1].rows = c.dst[0].rows = -2; }, 0},
      {"no rows, short steps", both(rows0, src_step_short(1)), 0},
      {"null destination header", null_dst_header(), 6},
      {"null destination data", null_dst_data(), 6},
      {"null first source data", null_src_data(0), 6},
      {"null second source header", null_src_header(1), 6},
      {"null second source data", null_src_data(1), 6},
      {"dims are not read", both(src_dims0(0), dst_dims0()), 0},
      {"destination one column short", [](Call& c) { c.dst[0].cols -= 1; }, 7},
      {"second source of another height", [](Call& c) { c.src[1].rows += 1; }, 7},
      {"second source step short", src_step_short(1), 7},
      {"destination step short", dst_step_short(), 7},
      {"negative cols", [](Call& c) { c.src[0].cols = c.src[1].cols = c.dst[0].cols = -3; }, 7},
  };
  const std::vector<StatusCase> one = {
      {"no rows", rows0, 0},
      {"null destination header", null_dst_header(), 6},
      {"null source header", null_src_header(), 6},
      {"null source data", null_src_data(), 6},
      {"rows differ", [](Call& c) { c.dst[0].rows -= 1; }, 7},
      {"source step short", src_step_short(), 7},
  };
  for (const ArithCase& c : kCases) {
    SCOPED_TRACE(c.name);
    if (c.two) {
      const Two fn = c.two;
      run_status_table({F32(c.cn), F32(c.cn)}, {{7, 2}, {7, 2}}, {F32(c.cn)}, {{7, 2}},
                       [fn](Call& k) { return fn(k.s[0], k.s[1], k.d[0]); }, two);
    } else {
      const One fn = c.one;
      run_status_table(F32(c.cn), F32(c.cn), 7, 2,
                       [fn](Call& k) { return fn(k.s[0], k.d[0], 2.0f); }, one);
    }
  }
}

}  // namespace
