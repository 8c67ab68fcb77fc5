// Scale conversions, split and merge.
#include <cmath>
#include <limits>

#include "velrix_convert.h"
#include "velrix_test_kit.h"

using namespace velrix_test;

namespace {

using ScaleEntry = mvr_status (*)(const FastImageMat*, const FastImageMat*, float);

uint8_t to_byte(float v, float scale = 1.0f) {
  // One value at several columns: the vector block and the tail must agree.
  const int cols = 19;
  std::vector<float> in(cols, v);
  std::vector<uint8_t> out(cols, 0xEE);
  FastImageMat s = velrix_mat_f32(1, cols, 1, 0, in.data());
  FastImageMat d = velrix_mat_u8(1, cols, 1, 0, out.data());
  EXPECT_EQ(velrix_f32_to_u8_c1(&s, &d, scale), 0);
  for (int c = 1; c < cols; ++c) EXPECT_EQ(out[c], out[0]) << "value " << v << " column " << c;
  return out[0];
}

TEST(VelrixScaleConvert, FloatToByteRounding) {
  struct C {
    float v;
    uint8_t want;
  };
  const C cases[] = {{254.5f, 255}, {254.49f, 254}, {0.5f, 1},     {2.5f, 3},
                     {-0.4f, 0},    {-0.6f, 0},     {1e9f, 255},   {-1e9f, 0},
                     {NAN, 0},      {INFINITY, 255}, {-INFINITY, 0}, {32768.0f, 255},
                     {-32769.0f, 0}, {255.0f, 255}, {127.49998f, 127}};
  for (const C& c : cases) EXPECT_EQ(to_byte(c.v), c.want) << c.v;
  // The product is rounded before the half is added.
  EXPECT_EQ(to_byte(100.0f, 0.5f), 50);
  EXPECT_EQ(to_byte(3.0f, 0.5f), 2);
}

TEST(VelrixScaleConvert, ByteToFloat) {
  const int cols = 400;
  GuardedImage src(U8(1), cols, 1), dst(F32(1), cols, 1);
  src.fill([](int, int i) { return i % 256; });
  FastImageMat s = src.mat(), d = dst.mat();
  ASSERT_EQ(velrix_u8_to_f32_c1(&s, &d, 1.0f / 255.0f), 0);
  EXPECT_EQ(dst.f32(0, 255), 1.0f);
  EXPECT_EQ(dst.f32(0, 128), 0.50196081f);
  EXPECT_EQ(dst.f32(0, 256 + 128), 0.50196081f);
}

TEST(VelrixScaleConvert, SweepAndStatus) {
  struct E {
    const char* name;
    ScaleEntry fn;
    Layout src, dst;
  };
  const E entries[] = {{"u8_to_f32_c1", velrix_u8_to_f32_c1, U8(1), F32(1)},
                       {"u8_to_f32_c3", velrix_u8_to_f32_c3, U8(3), F32(3)},
                       {"u8_to_f32_c4", velrix_u8_to_f32_c4, U8(4), F32(4)},
                       {"f32_to_u8_c1", velrix_f32_to_u8_c1, F32(1), U8(1)},
                       {"f32_to_u8_c3", velrix_f32_to_u8_c3, F32(3), U8(3)},
                       {"f32_to_u8_c4", velrix_f32_to_u8_c4, F32(4), U8(4)}};
  const std::vector<StatusCase> cases = {
      {"null source data", null_src_data(), 6},
      {"null destination data", null_dst_data(), 6},
      {"null destination header", null_dst_header(), 6},
      {"null data before dims", both(src_dims0(), null_dst_data()), 6},
      {"source dims 0", src_dims0(), 14},
      {"destination dims 0", dst_dims0(), 14},
      {"source step short", src_step_short(), 7},
      {"destination step short", dst_step_short(), 7},
      {"cols differ", [](Call& c) { c.src[0].cols += 1; }, 7},
      {"rows differ", [](Call& c) { c.dst[0].rows -= 1; }, 7},
  };
  // Values around the rounding points and beyond the byte range.
  const ValueGen gen = [](std::mt19937& rng, const Layout& l) {
    if (l.elem_size == 1) return static_cast<double>(rng() % 256);
    static const double special[] = {254.5, 254.49, -0.6, 1e9, -1e9, 0.5, 70000, -40000};
    return (rng() % 4 == 0) ? special[rng() % 8]
                            : std::uniform_real_distribution<double>(-10, 270)(rng);
  };
  for (const E& e : entries) {
    SCOPED_TRACE(e.name);
    const ScaleEntry fn = e.fn;
    const CallFn call = [fn](Call& c) { return fn(c.s[0], c.d[0], 0.75f); };
    column_sweep(e.src, e.dst, call, gen);
    run_status_table(e.src, e.dst, 10, 3, call, cases);
  }
}

TEST(VelrixPlanar, MergeThenSplitRoundTrips) {
  const int cols = 21, rows = 3;
  std::mt19937 rng(11);
  for (int cn : {3, 4}) {
    for (bool is_float : {false, true}) {
      if (!is_float && cn == 4) continue;
      SCOPED_TRACE(std::to_string(cn) + (is_float ? " floats" : " bytes"));
      const Layout pl = is_float ? F32(1) : U8(1), pk = is_float ? F32(cn) : U8(cn);
      // Planes share one step, as merge addresses them all with the first.
      std::vector<GuardedImage> planes, back;
      for (int k = 0; k < cn; ++k) {
        planes.emplace_back(pl, cols, rows);
        planes[k].fill_random(rng, -5, 5);
        back.emplace_back(pl, cols, rows);
      }
      GuardedImage packed(pk, cols, rows);
      std::vector<FastImageMat> ph, bh;
      for (auto& p : planes) ph.push_back(p.mat());
      for (auto& p : back) bh.push_back(p.mat());
      FastImageMat m = packed.mat();
      if (is_float) {
        ASSERT_EQ((cn == 3 ? velrix_merge_f32_c3 : velrix_merge_f32_c4)(ph.data(), &m), 0);
        ASSERT_EQ((cn == 3 ? velrix_split_f32_c3 : velrix_split_f32_c4)(&m, bh.data()), 0);
      } else {
        ASSERT_EQ(velrix_merge_u8_c3(ph.data(), &m), 0);
        ASSERT_EQ(velrix_split_u8_c3(&m, bh.data()), 0);
      }
      for (int k = 0; k < cn; ++k) {
        EXPECT_EQ(planes[k].pixels(), back[k].pixels());
        EXPECT_TRUE(back[k].guards_intact());
        for (int r = 0; r < rows; ++r)
          for (int c = 0; c < cols; ++c)
            ASSERT_EQ(packed.value(r, c * cn + k), planes[k].value(r, c));
      }
      EXPECT_TRUE(packed.guards_intact());
    }
  }
}

// The row kernels on their own: value k of pixel c in row r of the packed
// image is plane k's (r, c); padded steps on both sides.
template <class T, int CN>
void expect_kernels_split_and_merge(
    void (*split)(int, int, int, const T*, int, T* const*),
    void (*merge)(int, int, int, const T* const*, int, T*)) {
  const int rows = 2, cols = 5, sstep = cols * CN + 3, pstep = cols + 2;
  std::vector<T> packed(static_cast<size_t>(rows) * sstep), planes(CN * rows * pstep, T(99));
  for (size_t i = 0; i < packed.size(); ++i) packed[i] = static_cast<T>(i % 97);
  T* ptrs[CN];
  for (int k = 0; k < CN; ++k) ptrs[k] = planes.data() + k * rows * pstep;
  split(rows, cols, sstep, packed.data(), pstep, ptrs);
  for (int k = 0; k < CN; ++k)
    for (int r = 0; r < rows; ++r) {
      for (int c = 0; c < cols; ++c)
        ASSERT_EQ(ptrs[k][r * pstep + c], packed[r * sstep + c * CN + k]) << k << " " << r << " " << c;
      EXPECT_EQ(ptrs[k][r * pstep + cols], T(99));
    }
  std::vector<T> back(packed.size(), T(7));
  const T* cptrs[CN];
  for (int k = 0; k < CN; ++k) cptrs[k] = ptrs[k];
  merge(rows, cols, pstep, cptrs, sstep, back.data());
  for (int r = 0; r < rows; ++r) {
    for (int i = 0; i < cols * CN; ++i) ASSERT_EQ(back[r * sstep + i], packed[r * sstep + i]) << r << " " << i;
    EXPECT_EQ(back[r * sstep + cols * CN], T(7));
  }
}

TEST(VelrixScaleConvert, BytePlaneIntoFirstOfThreeFloats) {
  // Row r, column c of the plane becomes value 3c of float row r, scaled; the
  // other two values of each pixel and the row padding stay.
  const int rows = 3, cols = 4, sstep = 6, dstep = 3 * cols + 2;
  std::vector<uint8_t> plane(rows * sstep);
  for (size_t i = 0; i < plane.size(); ++i) plane[i] = static_cast<uint8_t>(10 * i + 1);
  std::vector<float> out(rows * dstep, -1.0f);
  velrix_u8_plane_to_f32_c3_kernel(rows, cols, sstep, plane.data(), dstep, out.data(), 0.5f);
  for (int r = 0; r < rows; ++r)
    for (int i = 0; i < dstep; ++i) {
      const bool first = i % 3 == 0 && i < 3 * cols;
      EXPECT_EQ(out[r * dstep + i], first ? 0.5f * plane[r * sstep + i / 3] : -1.0f) << r << " " << i;
    }
}

TEST(VelrixPlanar, RowKernelsSplitAndMerge) {
  expect_kernels_split_and_merge<uint8_t, 3>(velrix_split_u8_c3_kernel, velrix_merge_u8_c3_kernel);
  expect_kernels_split_and_merge<uint8_t, 4>(velrix_split_u8_c4_kernel, velrix_merge_u8_c4_kernel);
  expect_kernels_split_and_merge<float, 3>(velrix_split_f32_c3_kernel, velrix_merge_f32_c3_kernel);
  expect_kernels_split_and_merge<float, 4>(velrix_split_f32_c4_kernel, velrix_merge_f32_c4_kernel);
}

TEST(VelrixPlanar, SplitIntoStackedPlanes) {
  std::vector<uint8_t> src(4 * 15);
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i);
  std::vector<uint8_t> out(12 * 5 + 8, 0xEE);
  FastImageMat s = velrix_mat_u8(3, 5, 4, 0, src.data());
  FastImageMat p = velrix_mat_u8(1, 5, 12, 5, out.data());
  ASSERT_EQ(velrix_split_u8_c3(&s, &p), 0);
  for (int k = 0; k < 3; ++k)
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 5; ++c) EXPECT_EQ(out[k * 20 + r * 5 + c], src[r * 15 + c * 3 + k]);
  EXPECT_EQ(out[60], 0xEE);
  p.rows = 8;
  EXPECT_EQ(velrix_split_u8_c3(&s, &p), 7);

  // Four float planes stacked at a 20-byte step: plane 3 at 240 bytes.
  std::vector<float> fsrc(4 * 16), fout(16 * 5 + 4, -7.0f);
  for (size_t i = 0; i < fsrc.size(); ++i) fsrc[i] = static_cast<float>(i);
  FastImageMat fs = velrix_mat_f32(4, 4, 4, 0, fsrc.data());
  FastImageMat fp = velrix_mat_f32(1, 4, 16, 20, fout.data());
  ASSERT_EQ(velrix_split_f32_c4(&fs, &fp), 0);
  EXPECT_EQ(fout[60], fsrc[3]);
  EXPECT_EQ(fout[61], fsrc[7]);
  EXPECT_EQ(fout[80], -7.0f);
}

TEST(VelrixPlanar, StatusOfMergeAndSplit) {
  std::vector<StatusCase> merge_cases = {
      {"null first plane data", null_src_data(0), 6},
      {"null later plane data", null_src_data(2), 6},
      {"null destination data", null_dst_data(), 6},
      {"first plane dims 0", src_dims0(0), 14},
      {"destination dims 0", dst_dims0(), 14},
      {"later plane rows differ", [](Call& c) { c.src[1].rows -= 1; }, 7},
      {"destination cols differ", [](Call& c) { c.dst[0].cols -= 1; }, 7},
      {"first plane step short", src_step_short(0), 7},
      {"destination step short", dst_step_short(), 7},
  };
  const CallFn merge = [](Call& c) { return velrix_merge_f32_c3(c.src.data(), c.d[0]); };
  run_status_table({F32(1), F32(1), F32(1)}, {{9, 2}, {9, 2}, {9, 2}}, {F32(3)}, {{9, 2}}, merge,
                   merge_cases);
  const CallFn merge_null = [](Call& c) { return velrix_merge_u8_c3(nullptr, c.d[0]); };
  run_status_table({U8(1)}, {{9, 2}}, {U8(3)}, {{9, 2}}, merge_null, {}, MVR_NULL_POINTER);

  std::vector<StatusCase> split_cases = {
      {"null source header", null_src_header(), 6},
      {"null source data", null_src_data(), 6},
      {"null later plane data", null_dst_data(1), 6},
      {"later plane cols differ", [](Call& c) { c.dst[2].cols -= 1; }, 7},
      {"source step short", src_step_short(), 7},
      {"plane step short", dst_step_short(0), 7},
      {"plane rows neither R nor 3R", [](Call& c) { c.dst[0].rows = 5; }, 7},
  };
  const CallFn split = [](Call& c) { return velrix_split_u8_c3(c.s[0], c.dst.data()); };
  run_status_table({U8(3)}, {{9, 2}}, {U8(1), U8(1), U8(1)}, {{9, 2}, {9, 2}, {9, 2}}, split,
                   split_cases);
  // One row still needs planes as wide as the image.
  run_status_table({U8(3)}, {{9, 1}}, {U8(1), U8(1), U8(1)}, {{9, 1}, {9, 1}, {9, 1}}, split,
                   {{"plane step short, one row", dst_step_short(0), 7}});
  const CallFn split_null = [](Call& c) { return velrix_split_f32_c4(c.s[0], nullptr); };
  run_status_table({F32(4)}, {{9, 2}}, {F32(1)}, {{9, 2}}, split_null, {}, MVR_NULL_POINTER);
}

}  // namespace
