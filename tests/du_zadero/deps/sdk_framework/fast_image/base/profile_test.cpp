// The order of checks of the five profiles decides which status a call with
// several faults returns; these cases pin each order down.
#include "velrix_test_kit.h"

using namespace velrix;
using namespace velrix_test;

namespace {

// One valid call: a three-channel source and a one-channel destination, both 4 x 2. Cases edit the
// headers sm and dm, not the images. The images are declared first because members initialise in
// declaration order and the headers are built from them.
struct Pair {
  GuardedImage s{U8(3), 4, 2}, d{U8(1), 4, 2};
  FastImageMat sm = s.mat(), dm = d.mat();
  // A null header cannot be made by editing sm or dm, so the flags swap the pointer itself just
  // before the check.
  mvr_status run(Profile p, bool null_src = false, bool null_dst = false) {
    const FastImageMat* sp = null_src ? nullptr : &sm;
    const FastImageMat* dp = null_dst ? nullptr : &dm;
    return check_profile(p, {u8(sp, 3)}, {u8(dp, 1)});
  }
};

// The five statuses are what profiles D, H, P, S and N return for the same edited pair, in that
// order.
struct ProfileCase {
  const char* name;
  std::function<void(Pair&)> edit;
  bool null_src, null_dst;
  mvr_status d, h, p, s, n;
};

TEST(VelrixProfiles, OrderOfChecks) {
  // Value-initialising clears dims and data together, so this header has two faults at once: D and
  // N report the null data (6), while H, P and S report the dims (14).
  const auto zero_dst = [](Pair& x) { x.dm = FastImageMat{}; };
  const std::vector<ProfileCase> cases = {
      {"valid", [](Pair&) {}, false, false, 0, 0, 0, 0, 0},
      {"null destination header", [](Pair&) {}, false, true, 6, 7, 6, 7, 6},
      {"null source header", [](Pair&) {}, true, false, 6, 7, 6, 7, 6},
      {"dims 0 with data", [](Pair& x) { x.sm.dims = 0; }, false, false, 14, 14, 14, 14, 0},
      {"dims 0 and null data", [](Pair& x) { x.sm.dims = 0, x.sm.data = nullptr; }, false, false,
       6, 14, 14, 14, 6},
      {"zero-filled destination", zero_dst, false, false, 6, 14, 14, 14, 6},
      {"null source data", [](Pair& x) { x.sm.data = nullptr; }, false, false, 6, 6, 6, 6, 6},
      {"null data, bad size", [](Pair& x) { x.dm.data = nullptr, x.dm.rows = 3; }, false, false,
       6, 6, 6, 6, 6},
      {"dims 0, bad size", [](Pair& x) { x.dm.dims = 0, x.dm.cols = 3; }, false, false, 14, 14,
       14, 14, 7},
      {"u8 step one short", [](Pair& x) { x.sm.step = 11; }, false, false, 7, 7, 7, 7, 7},
      {"negative cols", [](Pair& x) { x.sm.cols = x.dm.cols = -1; }, false, false, 7, 7, 7, 7, 7},
      {"rows differ", [](Pair& x) { x.dm.rows = 1; }, false, false, 7, 7, 7, 7, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // This order must match both want and the letters in "DHPSN", as one index reads all three.
    const Profile ps[] = {Profile::D, Profile::H, Profile::P, Profile::S, Profile::N};
    const mvr_status want[] = {c.d, c.h, c.p, c.s, c.n};
    for (int i = 0; i < 5; ++i) {
      // Built anew for each profile, because edit changes the headers in place.
      Pair x;
      c.edit(x);
      EXPECT_EQ(x.run(ps[i], c.null_src, c.null_dst), want[i]) << "profile " << "DHPSN"[i];
    }
  }
}

TEST(VelrixProfiles, FloatStepIsCountedInWholeFloats) {
  GuardedImage a(F32(3), 5, 2), b(F32(3), 5, 2);
  FastImageMat am = a.mat(), bm = b.mat();
  // A row needs 5 * 3 = 15 floats. 59 bytes hold only 14 whole ones and fail; the 63 bytes tried
  // next hold 15, with the 3 spare bytes ignored.
  am.step = 5 * 3 * 4 - 1;
  EXPECT_EQ(check_d({f32(&am, 3)}, {f32(&bm, 3)}), MVR_INVALID_ARGUMENTS);
  am.step = 5 * 3 * 4 + 3;
  EXPECT_EQ(check_d({f32(&am, 3)}, {f32(&bm, 3)}), MVR_SUCCESS);
  EXPECT_EQ(step_elems(&am, 4), 15);
}

TEST(VelrixProfiles, BuilderFillsEveryField) {
  uint8_t buf[64];
  FastImageMat m;
  // With a non-zero pattern underneath, a checked field that the builder skipped shows up, even
  // one expected to be 0.
  std::memset(&m, 0x5A, sizeof(m));
  velrix_mat_wrap(&m, 3, 1, 5, 4, 0, buf);
  // The step argument of 0 asks for packed rows: 5 columns of 3 one-byte channels, 15 bytes.
  EXPECT_EQ(m.step, 15u);
  EXPECT_EQ(m.dims, 2u);
  EXPECT_EQ(m.aux_flag, 0);
  EXPECT_EQ(m.owns_buffer, 0);
  EXPECT_EQ(m.total_pixels, 20u);
  EXPECT_EQ(m.total_bytes, 60u);
  EXPECT_EQ(m.buffer_begin, buf);
  EXPECT_EQ(m.buffer_end, buf + 60);
  // An explicit step is kept: a row needs only 3 * 2 * 4 = 24 bytes, but total_bytes counts the
  // padding too, 2 * 32 = 64.
  const FastImageMat f = velrix_mat_f32(2, 3, 2, 32, buf);
  EXPECT_EQ(f.elem_size, 4u);
  EXPECT_EQ(f.total_bytes, 64u);
}

}  // namespace

namespace {

TEST(VelrixProfiles, OwningHeaders) {
  FastImageMat m;
  ASSERT_EQ(velrix_mat_alloc(&m, 3, 4, 5, 7), 0);
  EXPECT_EQ(m.owns_buffer, 1);
  EXPECT_EQ(m.step, 60u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(m.data) % 64, 0u);
  static_cast<float*>(m.data)[5 * 3 * 7 - 1] = 1.0f;  // the last float is ours
  velrix_mat_release(&m);
  EXPECT_EQ(m.data, nullptr);
  EXPECT_EQ(m.buffer_begin, nullptr);
  velrix_mat_release(&m);  // a second release does nothing
  // 4 channels * 4 bytes * 2^30 * 2^30 is 2^64, which wraps to 0 in 64 bits; it has to be reported
  // as a failed allocation, not served as a tiny one. The header is left with dims 0.
  EXPECT_EQ(velrix_mat_alloc(&m, 4, 4, 1 << 30, 1 << 30), MVR_FAILED_ALLOCATION);
  EXPECT_EQ(m.dims, 0u);
  EXPECT_EQ(velrix_mat_alloc(&m, 1, 1, -1, 3), MVR_FAILED_ALLOCATION);
}

}  // namespace
