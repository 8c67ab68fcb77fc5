// Whole-image entry checks, refused scratch memory, and 4:2:0 frames.
#include "resize_common.h"
#include "resize_ref.h"
#include "velrix_resize.h"

using namespace velrix_test;

namespace {

using Entry = mvr_status (*)(const FastImageMat*, const FastImageMat*);

struct Named {
  const char* name;
  Entry fn;
  Layout l;
};
const Named kWhole[] = {
    {"bilinear_u8_c1", velrix_resize_bilinear_u8_c1, U8(1)},
    {"bilinear_u8_c2", velrix_resize_bilinear_u8_c2, U8(2)},
    {"bilinear_u8_c3", velrix_resize_bilinear_u8_c3, U8(3)},
    {"bilinear_u8_c4", velrix_resize_bilinear_u8_c4, U8(4)},
    {"bilinear_f32_c1", velrix_resize_bilinear_f32_c1, F32(1)},
    {"bilinear_f32_c2", velrix_resize_bilinear_f32_c2, F32(2)},
    {"bilinear_f32_c3", velrix_resize_bilinear_f32_c3, F32(3)},
    {"bilinear_f32_c4", velrix_resize_bilinear_f32_c4, F32(4)},
    {"nearest_u8_c1", velrix_resize_nearest_u8_c1, U8(1)},
    {"nearest_u8_c2", velrix_resize_nearest_u8_c2, U8(2)},
    {"nearest_u8_c3", velrix_resize_nearest_u8_c3, U8(3)},
    {"nearest_u8_c4", velrix_resize_nearest_u8_c4, U8(4)},
    {"nearest_f32_c1", velrix_resize_nearest_f32_c1, F32(1)},
    {"nearest_f32_c2", velrix_resize_nearest_f32_c2, F32(2)},
    {"nearest_f32_c3", velrix_resize_nearest_f32_c3, F32(3)},
    {"nearest_f32_c4", velrix_resize_nearest_f32_c4, F32(4)},
    {"area_u8_c1", velrix_resize_area_u8_c1, U8(1)},
    {"area_u8_c2", velrix_resize_area_u8_c2, U8(2)},
    {"area_u8_c3", velrix_resize_area_u8_c3, U8(3)},
    {"area_u8_c4", velrix_resize_area_u8_c4, U8(4)},
    {"area_f32_c1", velrix_resize_area_f32_c1, F32(1)},
    {"area_f32_c2", velrix_resize_area_f32_c2, F32(2)},
    {"area_f32_c3", velrix_resize_area_f32_c3, F32(3)},
    {"area_f32_c4", velrix_resize_area_f32_c4, F32(4)},
};

TEST(VelrixResizeEntry, StatusTables) {
  const std::vector<StatusCase> cases = {
      {"null source data", null_src_data(), 6},
      {"null destination data", null_dst_data(), 6},
      {"null data before dims", both(src_dims0(), null_dst_data()), 6},
      {"null source header", null_src_header(), 6},
      {"source dims 0", src_dims0(), 14},
      {"destination dims 0", dst_dims0(), 14},
      {"source without rows", [](Call& c) { c.src[0].rows = 0; }, 7},
      {"source without columns", [](Call& c) { c.src[0].cols = 0; }, 7},
      {"source step short", src_step_short(), 7},
      {"destination step short", dst_step_short(), 7},
      {"negative destination rows", [](Call& c) { c.dst[0].rows = -1; }, 7},
      {"destination without rows", [](Call& c) { c.dst[0].rows = 0; }, 0},
      {"destination without columns", [](Call& c) { c.dst[0].cols = 0; }, 0},
  };
  for (const Named& e : kWhole) {
    SCOPED_TRACE(e.name);
    const Entry fn = e.fn;
    // Shrinking along x and growing along y reaches the table paths.
    run_status_table({e.l}, {{21, 6}}, {e.l}, {{9, 11}}, [fn](Call& c) { return fn(c.s[0], c.d[0]); },
                     cases);
  }
}

void* refuse(size_t) { return nullptr; }

TEST(VelrixResizeEntry, RefusedScratchIsReportedAndWritesNothing) {
  struct Restore {
    ~Restore() { velrix::resize::g_scratch_alloc = std::malloc; }
  } restore;
  velrix::resize::g_scratch_alloc = refuse;
  for (const Named& e : kWhole) {
    SCOPED_TRACE(e.name);
    GuardedImage s(e.l, 21, 6), d(e.l, 9, 11);
    const std::vector<uint8_t> before = d.raw();
    FastImageMat sm = s.mat(), dm = d.mat();
    EXPECT_EQ(e.fn(&sm, &dm), MVR_FAILED_ALLOCATION);
    EXPECT_TRUE(d.raw() == before);
  }
  // The shortcuts need no scratch.
  GuardedImage s(U8(4), 16, 8), d(U8(4), 4, 2);
  FastImageMat sm = s.mat(), dm = d.mat();
  EXPECT_EQ(velrix_resize_bilinear_u8_c4(&sm, &dm), 0);
}

// A packed NV12 or I420 frame of w x h luma with random bytes.
GuardedImage frame(int w, int rows, std::mt19937& rng, size_t pad = 0) {
  GuardedImage f(U8(1), w, rows, pad);
  f.fill_random(rng);
  return f;
}

TEST(VelrixFrameResize, WholeFrameMatchesPlaneKernels) {
  std::mt19937 rng(4);
  using FrameFn = Entry;
  using I420Planes = mvr_status (*)(const FastImageMat*, const FastImageMat*, const FastImageMat*,
                                    const FastImageMat*, const FastImageMat*, const FastImageMat*);
  struct M {
    FrameFn nv12, nv21, i420;
    Entry c1;
    Entry c2;
    I420Planes i420_planes;
  };
  const M methods[] = {
      {velrix_resize_bilinear_nv12, velrix_resize_bilinear_nv21, velrix_resize_bilinear_i420,
       velrix_resize_bilinear_u8_c1, velrix_resize_bilinear_u8_c2, velrix_resize_bilinear_i420_planes},
      {velrix_resize_nearest_nv12, velrix_resize_nearest_nv21, velrix_resize_nearest_i420,
       velrix_resize_nearest_u8_c1, velrix_resize_nearest_u8_c2, velrix_resize_nearest_i420_planes},
      {velrix_resize_area_nv12, velrix_resize_area_nv21, velrix_resize_area_i420,
       velrix_resize_area_u8_c1, velrix_resize_area_u8_c2, velrix_resize_area_i420_planes},
  };
  for (const M& m : methods) {
    // 128 x 72 luma (rows 108, plus one stray row ignored) to 64 x 36 and 42 x 30.
    for (int dw : {64, 40}) {
      const int dh = dw == 64 ? 36 : 30;
      GuardedImage src = frame(128, 109, rng), a(U8(1), dw, dh * 3 / 2, 0), b(U8(1), dw, dh * 3 / 2, 0);
      FastImageMat sm = src.mat(), am = a.mat(), bm = b.mat();
      ASSERT_EQ(m.nv12(&sm, &am), 0);
      ASSERT_EQ(m.nv21(&sm, &bm), 0);
      EXPECT_EQ(a.pixels(), b.pixels());
      // Luma and the pair plane on their own.
      FastImageMat sy = velrix_mat_u8(1, 128, 72, src.step(), src.row(0));
      FastImageMat suv = velrix_mat_u8(2, 64, 36, src.step(), src.row(72));
      std::vector<uint8_t> y(dw * dh), uv(dw * dh / 2);
      FastImageMat dy = velrix_mat_u8(1, dw, dh, 0, y.data()), duv = velrix_mat_u8(2, dw / 2, dh / 2, 0, uv.data());
      ASSERT_EQ(m.c1(&sy, &dy), 0);
      ASSERT_EQ(m.c2(&suv, &duv), 0);
      EXPECT_TRUE(std::equal(y.begin(), y.end(), a.row(0)));
      EXPECT_TRUE(std::equal(uv.begin(), uv.end(), a.row(dh)));
      // I420: U then V packed at cols / 2.
      GuardedImage i = frame(128, 108, rng), o(U8(1), dw, dh * 3 / 2, 0);
      FastImageMat im = i.mat(), om = o.mat();
      ASSERT_EQ(m.i420(&im, &om), 0);
      FastImageMat su = velrix_mat_u8(1, 64, 36, 64, i.row(72));
      FastImageMat sv = velrix_mat_u8(1, 64, 36, 64, i.row(72) + 64 * 36);
      std::vector<uint8_t> u(dw * dh / 4), v(dw * dh / 4);
      FastImageMat du = velrix_mat_u8(1, dw / 2, dh / 2, 0, u.data());
      FastImageMat dv = velrix_mat_u8(1, dw / 2, dh / 2, 0, v.data());
      ASSERT_EQ(m.c1(&su, &du), 0);
      ASSERT_EQ(m.c1(&sv, &dv), 0);
      EXPECT_TRUE(std::equal(u.begin(), u.end(), o.row(dh)));
      EXPECT_TRUE(std::equal(v.begin(), v.end(), o.row(dh) + dw * dh / 4));
      // The same three planes through the per-plane form.
      std::vector<uint8_t> py(dw * dh), pu(dw * dh / 4), pv(dw * dh / 4);
      FastImageMat iy = velrix_mat_u8(1, 128, 72, 128, i.row(0));
      FastImageMat qy = velrix_mat_u8(1, dw, dh, 0, py.data()), qu = velrix_mat_u8(1, dw / 2, dh / 2, 0, pu.data()),
                   qv = velrix_mat_u8(1, dw / 2, dh / 2, 0, pv.data());
      ASSERT_EQ(m.i420_planes(&iy, &su, &sv, &qy, &qu, &qv), 0);
      EXPECT_TRUE(std::equal(py.begin(), py.end(), o.row(0)));
      EXPECT_EQ(pu, u);
      EXPECT_EQ(pv, v);
      EXPECT_TRUE(o.guards_intact());
    }
  }
}

TEST(VelrixFrameResize, WholeFrameChecks) {
  const std::vector<StatusCase> cases = {
      {"null destination header", null_dst_header(), 6},
      {"null destination before dims", both(null_dst_header(), src_dims0()), 6},
      {"zero-filled destination", [](Call& c) { c.dst[0] = FastImageMat{}; }, 14},
      {"source dims 0", src_dims0(), 14},
      {"null source header", null_src_header(), 6},
      {"null source data", null_src_data(), 6},
      {"rows 1081 style: one stray row", [](Call& c) { c.src[0].rows += 1; }, 0},
      {"odd width", [](Call& c) { c.src[0].cols -= 1; }, 7},
      {"odd destination luma height", [](Call& c) { c.dst[0].rows = 11; }, 7},
      {"source without rows", [](Call& c) { c.src[0].rows = 1; }, 7},
      {"source step short", src_step_short(), 7},
      {"negative destination width", [](Call& c) { c.dst[0].cols = -2; }, 7},
  };
  const Entry nv[] = {velrix_resize_bilinear_nv12, velrix_resize_nearest_nv21, velrix_resize_area_nv12};
  for (Entry fn : nv) {
    std::vector<StatusCase> all = cases;
    all.push_back({"padded rows are fine for NV", [](Call&) {}, 0});
    run_status_table({U8(1)}, {{32, 24}}, {U8(1)}, {{16, 12}}, [fn](Call& c) { return fn(c.s[0], c.d[0]); },
                     all);
  }
  // I420 in one header needs step = cols: the kit's images are padded.
  const Entry i420[] = {velrix_resize_bilinear_i420, velrix_resize_nearest_i420, velrix_resize_area_i420};
  for (Entry fn : i420) {
    const CallFn call = [fn](Call& c) { return fn(c.s[0], c.d[0]); };
    run_status_table({U8(1)}, {{32, 24}}, {U8(1)}, {{16, 12}}, call, {}, MVR_INVALID_ARGUMENTS);
    // Packed frames pass; an odd width still fails.
    std::vector<uint8_t> a(32 * 24), b(16 * 12);
    FastImageMat sm = velrix_mat_u8(1, 32, 24, 0, a.data()), dm = velrix_mat_u8(1, 16, 12, 0, b.data());
    EXPECT_EQ(fn(&sm, &dm), 0);
    sm.cols = 30;
    sm.step = 30;
    EXPECT_EQ(fn(&sm, &dm), 0);
    sm.cols = 31;
    sm.step = 31;
    EXPECT_EQ(fn(&sm, &dm), 7);
  }
}

TEST(VelrixFrameResize, OddRowCounts) {
  // rows 27 gives a luma of 18 rows and 9 chroma rows; rows 25 a luma of 16.
  std::mt19937 rng(3);
  GuardedImage src = frame(32, 27, rng), dst(U8(1), 16, 12);
  FastImageMat sm = src.mat(), dm = dst.mat();
  EXPECT_EQ(velrix_resize_bilinear_nv12(&sm, &dm), 0);
  sm.rows = 25;
  EXPECT_EQ(velrix_resize_bilinear_nv21(&sm, &dm), 0);
  EXPECT_TRUE(dst.guards_intact());
}

TEST(VelrixFrameResize, PerPlaneChecks) {
  const CallFn nv = [](Call& c) { return velrix_resize_bilinear_nv21_planes(c.s[0], c.s[1], c.d[0], c.d[1]); };
  run_status_table({U8(1), U8(2)}, {{64, 8}, {32, 4}}, {U8(1), U8(2)}, {{640 / 20, 6}, {16, 3}}, nv,
                   {{"null destination chroma", null_dst_header(1), 6},
                    {"null source chroma header", null_src_header(1), 6},
                    {"source chroma dims 0", src_dims0(1), 14},
                    {"destination chroma one pair too wide", [](Call& c) { c.dst[1].cols += 1; }, 7},
                    {"odd destination luma rows", [](Call& c) { c.dst[0].rows = 5; }, 7},
                    {"source chroma without rows", [](Call& c) { c.src[1].rows = 0; }, 7},
                    {"chroma step short", src_step_short(1), 7},
                    {"null destination luma data", null_dst_data(0), 6},
                    {"empty destination", [](Call& c) { c.dst[0].rows = c.dst[1].rows = 0; }, 0}});
  const CallFn i420 = [](Call& c) {
    return velrix_resize_area_i420_planes(c.s[0], c.s[1], c.s[2], c.d[0], c.d[1], c.d[2]);
  };
  run_status_table({U8(1), U8(1), U8(1)}, {{641, 8}, {320, 4}, {320, 4}}, {U8(1), U8(1), U8(1)},
                   {{64, 6}, {32, 3}, {32, 3}}, i420,
                   {{"null destination V", null_dst_header(2), 6},
                    {"destination V dims 0", dst_dims0(2), 14},
                    {"source U and V widths differ", [](Call& c) { c.src[2].cols -= 1; }, 7},
                    {"destination U not half the luma", [](Call& c) { c.dst[1].cols = c.dst[2].cols = 31; }, 7},
                    {"null source V data", null_src_data(2), 6},
                    {"source V without rows", [](Call& c) { c.src[2].rows = 0; }, 7}});
}

}  // namespace
