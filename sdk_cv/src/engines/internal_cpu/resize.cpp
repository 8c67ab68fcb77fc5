// Resize: whole images (or whole 4:2:0 planes) handed to the image base
// library's bilinear or area resampling; 16-bit grey through the rectangle warp.
#include "ImageResize.h"
#include "internal_common.h"
#include "internal_cpu/imgbase_extras.h"
#include "internal_cpu/internal_funcs.h"

namespace sdk_cv {

namespace {

// Argument order is source, its width and height, destination, its width and height, then the two
// row steps. There is no channel count, so a chroma call differs from a luma call only in its
// step-to-width ratio.
template <typename T>
using Resampler = void (*)(const T*, int, int, T*, int, int, int, int);

// The resampler the interpolation selects; anything but bilinear and area is
// refused.
template <typename T>
Resampler<T> Pick(InterpType type) {
  if (type == INTERP_BILINEAR) return &imgbase::resizeBilinear;
  if (type != INTERP_AREA) DZ_ASSERT(!"unregistered interpolation method");
  return &imgbase::resizeArea;
}

// One call per image with the format's channel count and both images' row
// steps, so padded rows and views keep their channels and only the output's
// window is written.
template <typename T>
void ResizeWhole(const IMat& in, IMat& out, InterpType type) {
  // Checked before the loop because the library call below receives just a flag for area: without
  // this test an unknown type would pass as bilinear. It also applies to an empty batch.
  if (type != INTERP_BILINEAR && type != INTERP_AREA) {
    DZ_ASSERT(!"unregistered interpolation method");
  }
  // The count comes from the input format and describes both images, so the output must have the
  // same number of channels.
  const int channels = FormatChannels(in.Format());
  const size_t inStep = static_cast<size_t>(internal_cpu::RowStep(in));
  const size_t outStep = static_cast<size_t>(internal_cpu::RowStep(out));
  for (int i = 0; i < in.Number(); ++i) {
    imgbase::resizeInterleaved(reinterpret_cast<const T*>(in.ImageData(i)), in.Cols(), in.Rows(),
                               inStep, reinterpret_cast<T*>(out.ImageData(i)), out.Cols(),
                               out.Rows(), outStep, channels, type == INTERP_AREA);
  }
}

}  // namespace

void internal_cpu_resize_u8(const IMat& in, IMat& out, InterpType type, const Context&) {
  ResizeWhole<unsigned char>(in, out, type);
}

// Shares its body with the grey float version; the channel count read from the format is what
// separates them.
void internal_cpu_resize_f32c3(const IMat& in, IMat& out, InterpType type, const Context&) {
  ResizeWhole<float>(in, out, type);
}

void internal_cpu_resize_grayf32(const IMat& in, IMat& out, InterpType type, const Context&) {
  ResizeWhole<float>(in, out, type);
}

// Both 4:2:0 versions address planes by Rows() x Cols() arithmetic instead of row steps, hence the
// contiguity check. Even sizes are required because chroma has half the rows and columns, and an
// odd size would lose one to the integer division.
void internal_cpu_resize_yuv420sp(const IMat& in, IMat& out, InterpType type, const Context&) {
  DZ_ASSERT(in.Contiguous() && out.Contiguous());
  DZ_ASSERT(in.Rows() % 2 == 0 && in.Cols() % 2 == 0 && out.Rows() % 2 == 0 &&
            out.Cols() % 2 == 0);
  Resampler<unsigned char> resample = Pick<unsigned char>(type);
  const int R = in.Rows(), C = in.Cols(), R2 = out.Rows(), C2 = out.Cols();
  for (int i = 0; i < in.Number(); ++i) {
    const uint8_t* src = in.ImageData(i);
    uint8_t* dst = out.ImageData(i);
    // For a 640 x 480 input, luma takes 307200 bytes and chroma starts right there as 320 x 240
    // pairs. A row of pairs is still 640 bytes, so the chroma call keeps the steps C and C2.
    resample(src, C, R, dst, C2, R2, C, C2);
    // Interleaved chroma: half the width in pixels of two channels.
    resample(src + static_cast<size_t>(R) * C, C / 2, R / 2, dst + static_cast<size_t>(R2) * C2,
             C2 / 2, R2 / 2, C, C2);
  }
}

void internal_cpu_resize_yuv420p(const IMat& in, IMat& out, InterpType type, const Context&) {
  DZ_ASSERT(in.Contiguous() && out.Contiguous());
  DZ_ASSERT(in.Rows() % 2 == 0 && in.Cols() % 2 == 0 && out.Rows() % 2 == 0 &&
            out.Cols() % 2 == 0);
  Resampler<unsigned char> resample = Pick<unsigned char>(type);
  const int R = in.Rows(), C = in.Cols(), R2 = out.Rows(), C2 = out.Cols();
  const size_t inY = static_cast<size_t>(R) * C, outY = static_cast<size_t>(R2) * C2;
  // Bytes in one chroma plane. A 640 x 480 image gives 76800, so the planes start at offsets
  // 307200 and 384000.
  const size_t inQ = static_cast<size_t>(R / 2) * (C / 2);
  const size_t outQ = static_cast<size_t>(R2 / 2) * (C2 / 2);
  for (int i = 0; i < in.Number(); ++i) {
    const uint8_t* src = in.ImageData(i);
    uint8_t* dst = out.ImageData(i);
    resample(src, C, R, dst, C2, R2, C, C2);
    resample(src + inY, C / 2, R / 2, dst + outY, C2 / 2, R2 / 2, C / 2, C2 / 2);
    resample(src + inY + inQ, C / 2, R / 2, dst + outY + outQ, C2 / 2, R2 / 2, C / 2, C2 / 2);
  }
}

// Steps are computed as two bytes per column, which holds only for rows without padding.
void internal_cpu_resize_gray16(const IMat& in, IMat& out, InterpType type, const Context&) {
  DZ_ASSERT(in.Contiguous() && out.Contiguous());
  if (type != INTERP_BILINEAR) DZ_ASSERT(!"unregistered interpolation method");
  // The rectangle covers the full source, so the warp becomes a resize. The later arguments ask
  // for bilinear sampling, no returned matrices and no rotation; in bilinear mode the warp repeats
  // the source edge, so the constant border value never shows.
  const imgbase::Rect whole{0, 0, in.Cols(), in.Rows()};
  for (int i = 0; i < in.Number(); ++i) {
    imgbase::CImageRef<unsigned short> src(in.ImageData(i), in.Cols(), in.Rows(),
                                           in.Cols() * 2);
    imgbase::CImageRef<unsigned short> dst(out.ImageData(i), out.Cols(), out.Rows(),
                                           out.Cols() * 2);
    imgbase::warpRectToImage(src, dst, whole, true, nullptr, 0);
  }
}

}  // namespace sdk_cv
