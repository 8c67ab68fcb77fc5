// Resize of whole 4:2:0 frames plane by plane through the one- and
// two-channel kernels of each method; each plane picks its own path.
#include <initializer_list>

#include "resize_common.h"

using namespace velrix;
using namespace velrix::resize;

namespace {

using Kernel = mvr_status (*)(int, int, int, const uint8_t*, int, int, int, uint8_t*);
// One resize method as its one- and two-channel kernels, so the plane logic below is written once
// and takes the method as data. Both fields have the same type, so a swapped pair would still
// compile: the one-channel kernel goes first.
struct Method {
  Kernel c1, c2;
};
constexpr Method kBilinear{velrix_resize_bilinear_c1_kernel, velrix_resize_bilinear_c2_kernel};
constexpr Method kNearest{velrix_resize_nearest_c1_kernel, velrix_resize_nearest_c2_kernel};
constexpr Method kArea{velrix_resize_area_c1_kernel, velrix_resize_area_c2_kernel};

// A const header still gives writable bytes, so this serves sources and destinations alike; the
// kernels take the source back as const.
uint8_t* bytes(const FastImageMat* m) { return static_cast<uint8_t*>(m->data); }

// Sizes come from each plane's own header. Rows and columns count pixels, but the step counts
// bytes, also for a two-channel plane. Callers run plane_ok on both planes first, since the
// kernels need a source that is not empty.
mvr_status run_plane(Kernel k, const FastImageMat* s, const FastImageMat* d) {
  return k(s->rows, s->cols, step_elems(s, 1), bytes(s), d->rows, d->cols, step_elems(d, 1),
           bytes(d));
}

// A plane the kernels walk: its step holds its rows; a source plane also has
// at least one row and column.
bool plane_ok(const FastImageMat* m, int cn, bool source) {
  // An empty destination passes.
  return fits(Use{m, cn, 1}) && (!source || (m->rows >= 1 && m->cols >= 1));
}

// Tests against 0, not 1, because the remainder of a negative odd number is -1.
bool odd(int32_t v) { return v % 2 != 0; }

// One header per frame. I420 chroma is addressed at a stride of cols / 2
// right after the luma, which only matches the two-half-rows-per-step layout
// of the decoders and rotation when step = cols, so that is required.
mvr_status frame(const FastImageMat* src, const FastImageMat* dst, const Method& m, bool i420) {
  mvr_status st = check_p({Use{src, 1, 1}}, {Use{dst, 1, 1}}, kNoShape);
  if (st != MVR_SUCCESS) return st;
  // A header counts luma and chroma rows together, three rows for every two of luma: 1080 rows are
  // 720 of luma and 360 of chroma. A count that leaves 2 over a multiple of 3 gives an odd height
  // and is refused below (5 rows give 3); one row over is accepted and not used (1081 still gives
  // 720).
  const int32_t hs = (2 * src->rows) / 3, hd = (2 * dst->rows) / 3;
  if (odd(src->cols) || odd(hs) || odd(dst->cols) || odd(hd)) return MVR_INVALID_ARGUMENTS;
  // With the even test above, a source that passes has at least 2 columns and 2 luma rows, so its
  // halved chroma planes are not empty either. This also runs before the unsigned casts below,
  // where a negative width would turn into a huge one.
  if (src->cols < 1 || hs < 1 || dst->cols < 0 || hd < 0) return MVR_INVALID_ARGUMENTS;
  if (!plane_ok(src, 1, true) || !plane_ok(dst, 1, false)) return MVR_INVALID_ARGUMENTS;
  if (i420 && (src->step != static_cast<uint64_t>(src->cols) ||
               dst->step != static_cast<uint64_t>(dst->cols)))
    return MVR_INVALID_ARGUMENTS;
  // Luma and interleaved chroma share this step, because a row of cols / 2 pairs takes as many
  // bytes as a luma row.
  const int ss = step_elems(src, 1), ds = step_elems(dst, 1);
  // All argument checks of this function are done before this first write. If a later kernel
  // fails, the planes already resized stay in the destination.
  st = m.c1(hs, src->cols, ss, bytes(src), hd, dst->cols, ds, bytes(dst));
  if (st != MVR_SUCCESS) return st;
  const int sch = src->rows / 3, dch = dst->rows / 3;
  // Widened to 64 bits before multiplying, as the byte offset of a large frame can exceed an int.
  const uint8_t* sc = bytes(src) + static_cast<int64_t>(hs) * ss;
  uint8_t* dc = bytes(dst) + static_cast<int64_t>(hd) * ds;
  const int sw = src->cols / 2, dw = dst->cols / 2;
  // NV12 and NV21 differ only in the order of the two chroma bytes. A pair is resized as two
  // channels and keeps its order, so one path serves both.
  if (!i420) return m.c2(sch, sw, ss, sc, dch, dw, ds, dc);
  st = m.c1(sch, sw, sw, sc, dch, dw, dw, dc);
  if (st != MVR_SUCCESS) return st;
  // V starts right after the sch rows of sw bytes that hold U. For 1280 x 720, U is at 921600 and
  // V at 921600 + 1280 * 360 / 2 = 1152000.
  return m.c1(sch, sw, sw, sc + (static_cast<int64_t>(src->cols) * sch) / 2, dch, dw, dw,
              dc + (static_cast<int64_t>(dst->cols) * dch) / 2);
}

// Separate headers let luma and chroma have unrelated steps and addresses, so no offsets are
// derived here.
mvr_status planes_nv(const FastImageMat* sy, const FastImageMat* suv, const FastImageMat* dy,
                     const FastImageMat* duv, const Method& m) {
  mvr_status st = check_p({Use{sy, 1, 1}, Use{suv, 2, 1}}, {Use{dy, 1, 1}, Use{duv, 2, 1}}, kNoShape);
  if (st != MVR_SUCCESS) return st;
  if (odd(dy->cols) || odd(dy->rows)) return MVR_INVALID_ARGUMENTS;
  // The halves round down: a source luma 641 columns wide goes with 320 chroma columns. The
  // destination luma is already known to be even.
  if (suv->cols != sy->cols / 2 || duv->cols != dy->cols / 2) return MVR_INVALID_ARGUMENTS;
  if (!plane_ok(sy, 1, true) || !plane_ok(suv, 2, true) || !plane_ok(dy, 1, false) ||
      !plane_ok(duv, 2, false))
    return MVR_INVALID_ARGUMENTS;
  st = run_plane(m.c1, sy, dy);
  return st != MVR_SUCCESS ? st : run_plane(m.c2, suv, duv);
}

// Works like planes_nv, with U and V each going through the one-channel kernel.
mvr_status planes_i420(const FastImageMat* sy, const FastImageMat* su, const FastImageMat* sv,
                       const FastImageMat* dy, const FastImageMat* du, const FastImageMat* dv,
                       const Method& m) {
  mvr_status st = check_p({Use{sy, 1, 1}, Use{su, 1, 1}, Use{sv, 1, 1}},
                          {Use{dy, 1, 1}, Use{du, 1, 1}, Use{dv, 1, 1}}, kNoShape);
  if (st != MVR_SUCCESS) return st;
  if (odd(dy->cols) || odd(dy->rows)) return MVR_INVALID_ARGUMENTS;
  if (su->cols != sv->cols || du->cols != dv->cols) return MVR_INVALID_ARGUMENTS;
  if (su->cols != sy->cols / 2 || du->cols != dy->cols / 2) return MVR_INVALID_ARGUMENTS;
  for (const FastImageMat* s : {sy, su, sv})
    if (!plane_ok(s, 1, true)) return MVR_INVALID_ARGUMENTS;
  for (const FastImageMat* d : {dy, du, dv})
    if (!plane_ok(d, 1, false)) return MVR_INVALID_ARGUMENTS;
  st = run_plane(m.c1, sy, dy);
  if (st == MVR_SUCCESS) st = run_plane(m.c1, su, du);
  // The U widths are used for V too; the check above made them equal. Rows and steps are still V's
  // own.
  if (st == MVR_SUCCESS)
    st = m.c1(sv->rows, su->cols, step_elems(sv, 1), bytes(sv), dv->rows, du->cols,
              step_elems(dv, 1), bytes(dv));
  return st;
}

}  // namespace

// Defines six entry points for one method. The frame bodies use the names src and dst, which
// VELRIX_RESIZE_ENTRY must declare. The first argument is pasted into the function names, so it
// has to be spelled as callers expect.
#define VELRIX_FRAME_DEFS(method, M)                                                           \
  VELRIX_RESIZE_ENTRY(velrix_resize_##method##_nv12) { return frame(src, dst, M, false); }     \
  VELRIX_RESIZE_ENTRY(velrix_resize_##method##_nv21) { return frame(src, dst, M, false); }     \
  VELRIX_RESIZE_ENTRY(velrix_resize_##method##_i420) { return frame(src, dst, M, true); }      \
  mvr_status velrix_resize_##method##_nv12_planes(const FastImageMat* src_y,                   \
                                                  const FastImageMat* src_uv,                  \
                                                  const FastImageMat* dst_y,                   \
                                                  const FastImageMat* dst_uv) {                \
    return planes_nv(src_y, src_uv, dst_y, dst_uv, M);                                         \
  }                                                                                            \
  mvr_status velrix_resize_##method##_nv21_planes(const FastImageMat* src_y,                   \
                                                  const FastImageMat* src_vu,                  \
                                                  const FastImageMat* dst_y,                   \
                                                  const FastImageMat* dst_vu) {                \
    return planes_nv(src_y, src_vu, dst_y, dst_vu, M);                                         \
  }                                                                                            \
  mvr_status velrix_resize_##method##_i420_planes(                                             \
      const FastImageMat* src_y, const FastImageMat* src_u, const FastImageMat* src_v,         \
      const FastImageMat* dst_y, const FastImageMat* dst_u, const FastImageMat* dst_v) {       \
    return planes_i420(src_y, src_u, src_v, dst_y, dst_u, dst_v, M);                           \
  }
VELRIX_FRAME_DEFS(bilinear, kBilinear)
VELRIX_FRAME_DEFS(nearest, kNearest)
VELRIX_FRAME_DEFS(area, kArea)
