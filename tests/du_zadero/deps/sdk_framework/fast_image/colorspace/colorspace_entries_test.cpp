/*
 * Checks the status that six colour conversion entry points return for valid and faulty headers,
 * not the pixels they write. One list of faults on a 5 x 3 image is shared by byte and float
 * entries with three or four channels. For each entry the list is copied, its success results are
 * replaced by that entry's own valid status, and the shared table runner makes the calls.
 */
#include <gtest/gtest.h>

#include "velrix_colorspace.h"
#include "velrix_test_kit.h"

namespace {

using velrix_test::Call;
using velrix_test::F32;
using velrix_test::StatusCase;
using velrix_test::U8;

using Fn = mvr_status (*)(const FastImageMat*, const FastImageMat*);

// Wraps an edit of one header as an edit of the call, on the destination when dst is true. Both
// arguments are captured by value because the returned function outlives this call.
std::function<void(Call&)> edit(bool dst, std::function<void(FastImageMat&)> e) {
  return [dst, e](Call& c) { e(dst ? c.dst[0] : c.src[0]); };
}

// The sizes set here count as faults only against the 5 x 3 images of the test below. The case
// without rows edits both headers, since a change to one alone would be a size mismatch.
std::vector<StatusCase> shape_cases() {
  return {
      {"null destination header", velrix_test::null_dst_header(), MVR_INVALID_ARGUMENTS},
      {"source dims 0", velrix_test::src_dims0(), MVR_NOT_INITIALIZED},
      {"destination dims 0", velrix_test::dst_dims0(), MVR_NOT_INITIALIZED},
      {"source step one element short", velrix_test::src_step_short(), MVR_INVALID_ARGUMENTS},
      {"destination step one element short", velrix_test::dst_step_short(),
       MVR_INVALID_ARGUMENTS},
      {"rows differ", edit(true, [](FastImageMat& m) { m.rows = 2; }), MVR_INVALID_ARGUMENTS},
      {"cols differ", edit(true, [](FastImageMat& m) { m.cols = 4; }), MVR_INVALID_ARGUMENTS},
      {"no rows", both(edit(false, [](FastImageMat& m) { m.rows = 0; }),
                       edit(true, [](FastImageMat& m) { m.rows = 0; })),
       MVR_SUCCESS},
  };
}

TEST(ColorspaceEntries, Statuses) {
  struct Entry {
    const char* name;
    Fn fn;
    velrix_test::Layout src, dst;
    mvr_status valid;
  };
  const Entry entries[] = {
      {"bgra_to_ycrcb", velrix_bgra_to_ycrcb, U8(4), U8(3), MVR_SUCCESS},
      {"hsv_to_bgra", velrix_hsv_to_bgra, U8(3), U8(4), MVR_SUCCESS},
      {"bgr_to_lab_f32", velrix_bgr_to_lab_f32, F32(3), F32(3), MVR_SUCCESS},
      {"ycrcb_to_bgra_f32", velrix_ycrcb_to_bgra_f32, F32(3), F32(4), MVR_SUCCESS},
      {"reserved_u8_c4_to_c3", velrix_reserved_u8_c4_to_c3, U8(4), U8(3), MVR_NOT_IMPLEMENTED},
      {"reserved_f32_c3_to_c4", velrix_reserved_f32_c3_to_c4, F32(3), F32(4),
       MVR_NOT_IMPLEMENTED},
  };
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.name);
    auto call = [&e](Call& c) { return e.fn(c.s[0], c.d[0]); };
    // A fresh list for each entry, because the loop below overwrites its expected values.
    std::vector<StatusCase> cases = shape_cases();
    // Validate-only entry points answer 2 wherever a converting one answers 0.
    for (StatusCase& c : cases)
      if (c.want == MVR_SUCCESS) c.want = e.valid;
    velrix_test::run_status_table(e.src, e.dst, 5, 3, call, cases, e.valid);
  }
}

}  // namespace
