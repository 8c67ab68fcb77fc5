// 4:2:0 conversions that move bytes without arithmetic: grey in and out of
// the luma plane, and re-packing of the chroma among I420, NV12 and NV21.
#include <cstring>
#include <utility>

#include "cvt_color_common.h"
#include "internal_cpu/internal_funcs.h"

namespace sdk_cv {

void internal_cpu_cvt_color_gray8_to_yuv420(const IMat& in, IMat& out, const Context&) {
  const size_t A = internal_cpu::PixelCount(out);
  internal_cpu::ForEachImage(in, out, [&](const uint8_t* s, uint8_t* d) {
    std::memcpy(d, s, A);
    // 128 is the zero point of chroma, so the picture stays grey. U and V get the same value, so
    // one fill suits planar and interleaved outputs: a 4 x 2 image has 8 luma bytes, then 4 bytes
    // of 128.
    std::memset(d + A, 128, A / 2);
  });
}

void internal_cpu_cvt_color_yuv420_to_gray8(const IMat& in, IMat& out, const Context&) {
  // Counted on the grey output, so the copy ends before the chroma and the chroma order does not
  // matter.
  const size_t A = internal_cpu::PixelCount(out);
  internal_cpu::ForEachImage(in, out, [&](const uint8_t* s, uint8_t* d) { std::memcpy(d, s, A); });
}

void internal_cpu_cvt_color_yuv420sp_to_yuv420p(const IMat& in, IMat& out, const Context&) {
  DZ_ASSERT(in.Contiguous() && out.Contiguous());
  internal_cpu::RequireEvenSizes(in, out);
  const size_t A = internal_cpu::PixelCount(in);
  const bool vFirst = in.Format() == PIX_FMT_NV21;
  internal_cpu::ForEachImage(in, out, [&](const uint8_t* s, uint8_t* d) {
    std::memcpy(d, s, A);
    const uint8_t* c = s + A;
    uint8_t* u = d + A;
    uint8_t* v = d + A + A / 4;
    // NV21 pairs begin with V, so the destinations are exchanged and the loop stays the same. Any
    // input format other than NV21 is read as U first.
    if (vFirst) std::swap(u, v);
    for (size_t j = 0; j < A / 4; ++j) {
      u[j] = c[2 * j];
      v[j] = c[2 * j + 1];
    }
  });
}

void internal_cpu_cvt_color_yuv420p_to_yuv420sp(const IMat& in, IMat& out, const Context&) {
  DZ_ASSERT(in.Contiguous() && out.Contiguous());
  internal_cpu::RequireEvenSizes(in, out);
  const size_t A = internal_cpu::PixelCount(in);
  const bool vFirst = out.Format() == PIX_FMT_NV21;
  internal_cpu::ForEachImage(in, out, [&](const uint8_t* s, uint8_t* d) {
    std::memcpy(d, s, A);
    const uint8_t* first = s + A;
    const uint8_t* second = s + A + A / 4;
    // From here first means the plane that supplies the leading byte of each pair: V for NV21, U
    // otherwise.
    if (vFirst) std::swap(first, second);
    uint8_t* c = d + A;
    for (size_t j = 0; j < A / 4; ++j) {
      c[2 * j] = first[j];
      c[2 * j + 1] = second[j];
    }
  });
}

void internal_cpu_cvt_color_swap_uv_yuv420sp(const IMat& in, IMat& out, const Context&) {
  DZ_ASSERT(in.Contiguous() && out.Contiguous());
  internal_cpu::RequireEvenSizes(in, out);
  const size_t A = internal_cpu::PixelCount(in);
  internal_cpu::ForEachImage(in, out, [&](const uint8_t* s, uint8_t* d) {
    // In-place use skips the copy, as memcpy must not get overlapping ranges. The buffers must
    // therefore be identical or fully separate.
    if (d != s) std::memcpy(d, s, A * 3 / 2);
    uint8_t* c = d + A;
    // The exchange is its own inverse, so it serves NV12 to NV21 and back.
    for (size_t j = 0; j < A / 4; ++j) std::swap(c[2 * j], c[2 * j + 1]);
  });
}

}  // namespace sdk_cv
