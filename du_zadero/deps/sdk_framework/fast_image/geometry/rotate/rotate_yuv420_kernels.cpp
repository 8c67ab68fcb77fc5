// Quarter turns of whole 4:2:0 frames. With rows = 3H/2 of the frame:
// luma height H = 2 * rows / 3, chroma height rows / 3, chroma width cols / 2.
// Semi-planar chroma turns as two-byte pixels, so every U/V pair moves as one
// unit. I420 chroma is a sequence of half rows packed two to a step (U rows,
// then V rows); unless both frames are contiguous the planes are gathered
// into packed scratch planes, turned there and scattered back half row by
// half row.
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "velrix_rotate_kernels.h"

namespace {

// Offset of half row m of a chroma area that starts at the chroma pointer.
inline ptrdiff_t half_row(int32_t cols, int32_t step, int32_t m) {
  // Two half rows share each step, so an odd m starts halfway along its row. With cols 8 and step
  // 10, half rows 0, 1, 2, 3 start at 0, 4, 10, 14: the spacing is uneven once the step exceeds
  // cols.
  return static_cast<ptrdiff_t>(m / 2) * step + (m % 2) * (cols / 2);
}

// Reorders the arguments for the one-channel kernel. That kernel acts only on angles 90, 180 and
// 270; with any other value dst is left as it was.
void rotate_plane(int32_t angle, int32_t rows, int32_t cols, int32_t src_step,
                  const uint8_t* src, int32_t dst_rows, int32_t dst_cols, int32_t dst_step,
                  uint8_t* dst) {
  velrix_rotate_u8_c1_kernel(rows, cols, src_step, src, dst_rows, dst_cols, dst_step, dst, angle);
}

// Scratch memory of the padded path, released on every return.
struct Scratch {
  // Stays null when nothing needs to be allocated; std::free accepts null. The struct owns the
  // block, so a copy of it would free the same memory twice.
  uint8_t* block = nullptr;
  ~Scratch() { std::free(block); }
};

// Gathers U and V, turns the luma directly between the frames, then turns and scatters one chroma
// plane at a time. A source of 6 rows and 8 cols has 2 x 4 chroma planes; turned by 90 into 12
// rows and 4 cols they become 4 x 2. The block is then 24 bytes: U at 0, V at 8, the turned plane
// at 16.
bool planar_through_scratch(int32_t rows, int32_t cols, int32_t src_step, const uint8_t* src_luma,
                            const uint8_t* src_chroma, int32_t dst_rows, int32_t dst_cols,
                            int32_t dst_step, uint8_t* dst_luma, uint8_t* dst_chroma,
                            int32_t angle) {
  const int32_t chroma_rows = rows / 3, chroma_cols = cols / 2;
  // A destination below 3 rows or 2 cols has no room for a chroma sample, so only luma is written.
  const bool chroma_out = dst_rows >= 3 && dst_cols >= 2;
  const int32_t out_rows = dst_rows / 3, out_cols = dst_cols / 2;
  // The U and V planes gathered packed, and one turned plane at a time.
  const size_t plane = static_cast<size_t>(chroma_rows) * static_cast<size_t>(chroma_cols);
  const size_t turned = chroma_out ? static_cast<size_t>(out_rows) * out_cols : 0;
  Scratch scratch;
  // malloc(0) may return null, which would be mistaken for a failed allocation; a frame without
  // chroma skips it and still succeeds.
  if (2 * plane + turned > 0) {
    scratch.block = static_cast<uint8_t*>(std::malloc(2 * plane + turned));
    // Leaves before the first write to the destination, which keeps the promise that a false
    // result means nothing was written.
    if (!scratch.block) return false;
  }
  uint8_t* planes[2] = {scratch.block, scratch.block + plane};
  // Shared by both planes, so U has to be scattered before V is turned.
  uint8_t* out = scratch.block + 2 * plane;
  if (rows >= 3) {
    for (int32_t i = 0; i < chroma_rows; ++i) {
      const size_t at = static_cast<size_t>(i) * chroma_cols;
      // U is half rows 0 to chroma_rows - 1 and V follows without a gap. With 3 chroma rows V
      // begins at half row 3, in the middle of a step, so it cannot be addressed as a plane
      // starting on a row of its own.
      std::memcpy(planes[0] + at, src_chroma + half_row(cols, src_step, i), chroma_cols);
      std::memcpy(planes[1] + at, src_chroma + half_row(cols, src_step, chroma_rows + i),
                  chroma_cols);
    }
  }
  // Luma rows are a full step apart, so the kernel handles their padding and no scratch copy is
  // needed.
  rotate_plane(angle, 2 * rows / 3, cols, src_step, src_luma, 2 * dst_rows / 3, dst_cols,
               dst_step, dst_luma);
  if (chroma_out) {
    for (int p = 0; p < 2; ++p) {
      // The scratch planes are packed, so their step equals their width.
      rotate_plane(angle, chroma_rows, chroma_cols, chroma_cols, planes[p], out_rows, out_cols,
                   out_cols, out);
      // Copies only the half rows themselves; padding bytes past dst_cols in the destination keep
      // their values.
      for (int32_t i = 0; i < out_rows; ++i)
        std::memcpy(dst_chroma + half_row(dst_cols, dst_step, p * out_rows + i),
                    out + static_cast<size_t>(i) * out_cols, out_cols);
    }
  }
  return true;
}

}  // namespace

void velrix_rotate_yuv420_semiplanar_split_kernel(int32_t rows, int32_t cols, int32_t src_step,
                                                  const uint8_t* src_luma,
                                                  const uint8_t* src_chroma, int32_t dst_rows,
                                                  int32_t dst_cols, int32_t dst_step,
                                                  uint8_t* dst_luma, uint8_t* dst_chroma,
                                                  int32_t angle) {
  rotate_plane(angle, 2 * rows / 3, cols, src_step, src_luma, 2 * dst_rows / 3, dst_cols,
               dst_step, dst_luma);
  // The width is halved because it counts U/V pairs, while the steps stay whole because they count
  // bytes.
  velrix_rotate_u8_c2_kernel(rows / 3, cols / 2, src_step, src_chroma, dst_rows / 3,
                             dst_cols / 2, dst_step, dst_chroma, angle);
}

void velrix_rotate_yuv420_semiplanar_kernel(int32_t rows, int32_t cols, int32_t src_step,
                                            const uint8_t* src, int32_t dst_rows,
                                            int32_t dst_cols, int32_t dst_step, uint8_t* dst,
                                            int32_t angle) {
  // Chroma starts right after the luma rows, padding included: 6 rows with step 10 give 4 luma
  // rows and chroma at byte 40.
  velrix_rotate_yuv420_semiplanar_split_kernel(
      rows, cols, src_step, src, src + static_cast<ptrdiff_t>(2 * rows / 3) * src_step, dst_rows,
      dst_cols, dst_step, dst, dst + static_cast<ptrdiff_t>(2 * dst_rows / 3) * dst_step, angle);
}

bool velrix_rotate_yuv420_planar_split_kernel(int32_t rows, int32_t cols, int32_t src_step,
                                              const uint8_t* src_luma, const uint8_t* src_chroma,
                                              int32_t dst_rows, int32_t dst_cols,
                                              int32_t dst_step, uint8_t* dst_luma,
                                              uint8_t* dst_chroma, int32_t angle) {
  // Takes the scratch path even when step equals cols, so the allocation can fail for contiguous
  // frames too.
  return planar_through_scratch(rows, cols, src_step, src_luma, src_chroma, dst_rows, dst_cols,
                                dst_step, dst_luma, dst_chroma, angle);
}

bool velrix_rotate_yuv420_planar_kernel(int32_t rows, int32_t cols, int32_t src_step,
                                        const uint8_t* src, int32_t dst_rows, int32_t dst_cols,
                                        int32_t dst_step, uint8_t* dst, int32_t angle) {
  const int32_t h = 2 * rows / 3, dst_h = 2 * dst_rows / 3;
  const uint8_t* src_chroma = src + static_cast<ptrdiff_t>(h) * src_step;
  uint8_t* dst_chroma = dst + static_cast<ptrdiff_t>(dst_h) * dst_step;
  // Padding on either side is enough to need the scratch path, because the unevenly spaced half
  // rows of a padded plane cannot be described by a single step.
  if (src_step != cols || dst_step != dst_cols) {
    return planar_through_scratch(rows, cols, src_step, src, src_chroma, dst_rows, dst_cols,
                                  dst_step, dst, dst_chroma, angle);
  }
  // Contiguous frames: each plane is a packed image of its own.
  const int32_t cr = rows / 3, cc = cols / 2, dcr = dst_rows / 3, dcc = dst_cols / 2;
  rotate_plane(angle, h, cols, cols, src, dst_h, dst_cols, dst_cols, dst);
  rotate_plane(angle, cr, cc, cc, src_chroma, dcr, dcc, dcc, dst_chroma);
  // V follows U directly: in a contiguous 6 x 8 frame luma takes 32 bytes, U starts at 32 and V at
  // 40.
  rotate_plane(angle, cr, cc, cc, src_chroma + static_cast<ptrdiff_t>(cr) * cc, dcr, dcc, dcc,
               dst_chroma + static_cast<ptrdiff_t>(dcr) * dcc);
  return true;
}

bool velrix_rotate_yuv420sp_kernel(int32_t rows, int32_t cols, int32_t src_step,
                                   const uint8_t* src, int32_t dst_rows, int32_t dst_cols,
                                   int32_t dst_step, uint8_t* dst, int32_t angle, int32_t flag) {
  if (flag == 0) {
    velrix_rotate_yuv420_semiplanar_kernel(rows, cols, src_step, src, dst_rows, dst_cols,
                                           dst_step, dst, angle);
    // The semi-planar kernel returns void and has no failure to report, so false can come only
    // from the planar branch.
    return true;
  }
  return velrix_rotate_yuv420_planar_kernel(rows, cols, src_step, src, dst_rows, dst_cols,
                                            dst_step, dst, angle);
}

bool velrix_rotate_yuv420_split_kernel(int32_t rows, int32_t cols, int32_t src_step,
                                       const uint8_t* src_luma, const uint8_t* src_chroma,
                                       int32_t dst_rows, int32_t dst_cols, int32_t dst_step,
                                       uint8_t* dst_luma, uint8_t* dst_chroma, int32_t angle,
                                       int32_t flag) {
  // Same choice as in the single-buffer form, but the chroma pointers come from the caller instead
  // of being derived from the luma size.
  if (flag == 0) {
    velrix_rotate_yuv420_semiplanar_split_kernel(rows, cols, src_step, src_luma, src_chroma,
                                                 dst_rows, dst_cols, dst_step, dst_luma,
                                                 dst_chroma, angle);
    return true;
  }
  return velrix_rotate_yuv420_planar_split_kernel(rows, cols, src_step, src_luma, src_chroma,
                                                  dst_rows, dst_cols, dst_step, dst_luma,
                                                  dst_chroma, angle);
}
