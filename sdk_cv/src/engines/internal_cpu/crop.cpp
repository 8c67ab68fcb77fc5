// Crop: copies the output-sized window at (left, top). Packed formats move
// whole pixels row by row through both images' row steps; 4:2:0 formats copy
// the luma window and the matching half-size chroma window.
#include <cstring>

#include "internal_common.h"
#include "internal_cpu/internal_funcs.h"

namespace sdk_cv {

namespace {

// The pixel size comes from the format, never from the row step, so a padded
// input cannot make a row copy larger than the output's row.
void CropPacked(const IMat& in, int left, int top, IMat& out) {
  const size_t pixel = static_cast<size_t>(internal_cpu::PixelBytes(in));
  const size_t rowBytes = pixel * static_cast<size_t>(out.Cols());
  if (pixel == 0 || rowBytes == 0 || out.Rows() <= 0) return;
  const ptrdiff_t inStep = internal_cpu::RowStep(in), outStep = internal_cpu::RowStep(out);
  for (int i = 0; i < in.Number(); ++i) {
    const uint8_t* src = in.ImageData(i) + static_cast<ptrdiff_t>(top) * inStep +
                         static_cast<ptrdiff_t>(left) * static_cast<ptrdiff_t>(pixel);
    uint8_t* dst = out.ImageData(i);
    for (int j = 0; j < out.Rows(); ++j) {
      std::memcpy(dst + j * outStep, src + j * inStep, rowBytes);
    }
  }
}

void CopyWindow(const uint8_t* src, size_t srcStride, uint8_t* dst, size_t dstStride,
                size_t rowBytes, int rows) {
  for (int j = 0; j < rows; ++j) std::memcpy(dst + j * dstStride, src + j * srcStride, rowBytes);
}

}  // namespace

void internal_cpu_crop_u8(const IMat& in, int left, int top, IMat& out, const Context&) {
  CropPacked(in, left, top, out);
}

void internal_cpu_crop_u16(const IMat& in, int left, int top, IMat& out, const Context&) {
  CropPacked(in, left, top, out);
}

void internal_cpu_crop_grayf32(const IMat& in, int left, int top, IMat& out, const Context&) {
  CropPacked(in, left, top, out);
}

namespace {

// The checks, the luma window and the half-size chroma window shared by the
// two 4:2:0 crops. An odd origin starts the chroma window at the sample below.
struct Yuv420Crop {
  size_t R, C, R2, C2;
  int u0, u1, v0, v1;
  Yuv420Crop(const IMat& in, int left, int top, const IMat& out)
      : R(in.Rows()), C(in.Cols()), R2(out.Rows()), C2(out.Cols()), u0(left / 2),
        u1((left + out.Cols()) / 2), v0(top / 2), v1((top + out.Rows()) / 2) {
    DZ_ASSERT(in.Rows() % 2 == 0 && in.Cols() % 2 == 0 && out.Rows() % 2 == 0 &&
              out.Cols() % 2 == 0);
    DZ_ASSERT(in.Contiguous() && out.Contiguous());
  }
  void Luma(const uint8_t* src, int left, int top, uint8_t* dst) const {
    CopyWindow(src + top * C + left, C, dst, C2, C2, static_cast<int>(R2));
  }
};

}  // namespace

void internal_cpu_crop_yuv420sp(const IMat& in, int left, int top, IMat& out, const Context&) {
  const Yuv420Crop w(in, left, top, out);
  const size_t pairs = 2 * static_cast<size_t>(w.u1 - w.u0);
  for (int i = 0; i < in.Number(); ++i) {
    const uint8_t* src = in.ImageData(i);
    uint8_t* dst = out.ImageData(i);
    w.Luma(src, left, top, dst);
    CopyWindow(src + w.R * w.C + w.v0 * w.C + 2 * static_cast<size_t>(w.u0), w.C,
               dst + w.R2 * w.C2, pairs, pairs, w.v1 - w.v0);
  }
}

void internal_cpu_crop_yuv420p(const IMat& in, int left, int top, IMat& out, const Context&) {
  const Yuv420Crop w(in, left, top, out);
  const size_t width = static_cast<size_t>(w.u1 - w.u0);
  const size_t inU = w.R * w.C, inV = inU + (w.R / 2) * (w.C / 2);
  const size_t outU = w.R2 * w.C2, outV = outU + (w.R2 / 2) * (w.C2 / 2);
  const size_t origin = w.v0 * (w.C / 2) + static_cast<size_t>(w.u0);
  for (int i = 0; i < in.Number(); ++i) {
    const uint8_t* src = in.ImageData(i);
    uint8_t* dst = out.ImageData(i);
    w.Luma(src, left, top, dst);
    CopyWindow(src + inU + origin, w.C / 2, dst + outU, width, width, w.v1 - w.v0);
    CopyWindow(src + inV + origin, w.C / 2, dst + outV, width, width, w.v1 - w.v0);
  }
}

}  // namespace sdk_cv
